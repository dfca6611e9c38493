/*
 * Builds a form from the provider's current exchange defaults and hands the edited values back in
 * one call when OK is pressed. The constructor works in a fixed order: create the widgets, load
 * the stored values into them, then connect the signals. Cancel, Escape or closing the window
 * leaves the provider untouched, since nothing is written before OK.
 */
#include "widgets/settings/connection_dialog.h"

#include "providers/request_provider.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

// show() returns at once, so the caller gets the pointer while the dialog is still open. It
// dangles after the dialog closes, so a caller that keeps it needs a QPointer.
ConnectionDialog* ConnectionDialog::open(RequestProvider& provider, QWidget* parent) {
    auto* dialog = new ConnectionDialog(provider, parent);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setWindowModality(Qt::WindowModal);
    dialog->show();
    return dialog;
}

ConnectionDialog::ConnectionDialog(RequestProvider& provider, QWidget* parent)
    : QDialog(parent), _provider(provider) {
    setWindowTitle(u"Connection"_s);
    setObjectName(u"connectionDialog"_s);
    auto* column = new QVBoxLayout(this);
    auto* intro = new QLabel(
        u"Every request follows these unless its own Settings tab says otherwise."_s, this);
    intro->setWordWrap(true);
    column->addWidget(intro);

    auto* form = new QFormLayout;
    _httpVersion = new QComboBox(this);
    _httpVersion->setObjectName(u"defaultHttpVersion"_s);
    _httpVersion->setAccessibleName(u"HTTP version"_s);
    for (const http_versions::Choice& c : http_versions::choices())
        _httpVersion->addItem(c.label, c.value);
    form->addRow(u"HTTP &version:"_s, _httpVersion);
    _followRedirects = new QCheckBox(u"&Follow redirects"_s, this);
    _followRedirects->setObjectName(u"defaultFollowRedirects"_s);
    _followRedirects->setAccessibleName(u"Follow redirects"_s);
    form->addRow(_followRedirects);
    _maxRedirects = new QSpinBox(this);
    _maxRedirects->setObjectName(u"defaultMaxRedirects"_s);
    _maxRedirects->setAccessibleName(u"Maximum redirects"_s);
    // The range comes before the value is loaded below, because setValue() clamps to it. 0 is a
    // valid entry.
    _maxRedirects->setRange(0, ExchangeDefaults::kMaxRedirectsLimit);
    // The spin box's editor is a child line edit with an accessible name of its own, so both get
    // the same one.
    if (auto* text = _maxRedirects->findChild<QLineEdit*>())
        text->setAccessibleName(u"Maximum redirects"_s);
    form->addRow(u"&Maximum redirects:"_s, _maxRedirects);
    _keepMethod = new QCheckBox(u"&Keep method and body on 301, 302 and 303"_s, this);
    _keepMethod->setObjectName(u"defaultKeepMethod"_s);
    _keepMethod->setAccessibleName(u"Keep method and body on 301, 302 and 303"_s);
    form->addRow(_keepMethod);
    column->addLayout(form);
    column->addStretch(1);

    const ExchangeDefaults& d = _provider.exchangeDefaults();
    // Matches on the item's data, not its label, so labels can be reworded without touching stored
    // settings.
    _httpVersion->setCurrentIndex(_httpVersion->findData(d.httpVersion));
    _followRedirects->setChecked(d.followRedirects);
    _maxRedirects->setValue(d.maxRedirects);
    _keepMethod->setChecked(d.keepMethodOnRedirect);
    const auto followChanged = [this](bool on) {
        _maxRedirects->setEnabled(on);
        _keepMethod->setEnabled(on);
    };
    // The stored state was loaded before the connection exists, so the first enabled state is set
    // by hand. The redirect fields are only greyed out: their values stay and OK still saves them.
    followChanged(d.followRedirects);
    connect(_followRedirects, &QCheckBox::toggled, this, followChanged);

    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    column->addWidget(buttons);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    connect(buttons, &QDialogButtonBox::accepted, this, [this] {
        // The struct is built anew rather than copied from the provider, so a field added to it
        // needs a widget here or OK resets it to its default.
        _provider.setExchangeDefaults(ExchangeDefaults{
            .httpVersion = _httpVersion->currentData().toString(),
            .followRedirects = _followRedirects->isChecked(),
            .maxRedirects = _maxRedirects->value(),
            .keepMethodOnRedirect = _keepMethod->isChecked(),
        });
        accept();
    });
}

ConnectionDialog::~ConnectionDialog() = default;
