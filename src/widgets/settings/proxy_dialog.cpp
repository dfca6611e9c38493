/*
 * Lets the user choose between the environment's proxy, none, and one entered by hand, and stores
 * the choice through the provider on OK. The constructor builds the widgets, loads the stored
 * settings, and only then connects the radio buttons to _modeChanged(), which enables the part
 * that belongs to the chosen mode. Nothing reaches the provider before OK, so Cancel needs no
 * undo.
 */
#include "widgets/settings/proxy_dialog.h"

#include "providers/request_provider.h"
#include "widgets/common/secret_field.h"

#include <QComboBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QRadioButton>
#include <QSpinBox>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace {

// What "System" means right now, in words.
QString systemText() {
    // The variables are read when the text is built, once per dialog, so the note does not follow
    // later changes.
    const ProxyEnvironment env = ProxyEnvironment::current();
    QStringList parts;
    // The scheme's own variable wins and the general one fills the gap: with only all_proxy set,
    // both schemes are listed with the same proxy.
    const QString http = env.http.isEmpty() ? env.all : env.http;
    const QString https = env.https.isEmpty() ? env.all : env.https;
    if (!http.isEmpty()) parts.append(u"http: "_s + proxy_rules::shown(http));
    if (!https.isEmpty()) parts.append(u"https: "_s + proxy_rules::shown(https));
    if (parts.isEmpty())
        return u"No proxy variables (http_proxy, https_proxy, all_proxy) are set: requests go "
               u"direct."_s;
    QString text = u"From the environment: "_s + parts.join(u"; "_s);
    // The exceptions matter only beside a proxy, so with no proxy set the early return above
    // leaves them out.
    if (!env.noProxy.isEmpty()) text += u"; not for "_s + env.noProxy;
    return text + u'.';
}

}  // namespace

// Returns while the dialog is still open; the pointer is valid only until it closes.
ProxyDialog* ProxyDialog::open(RequestProvider& provider, QWidget* parent) {
    auto* dialog = new ProxyDialog(provider, parent);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setWindowModality(Qt::WindowModal);
    dialog->show();
    return dialog;
}

ProxyDialog::ProxyDialog(RequestProvider& provider, QWidget* parent)
    : QDialog(parent), _provider(provider) {
    setWindowTitle(u"Proxy"_s);
    setObjectName(u"proxyDialog"_s);
    auto* column = new QVBoxLayout(this);
    // The buttons share the dialog as parent, which is what makes Qt treat them as one exclusive
    // group. The helper also appends to the column, so the order of the calls is the order on
    // screen.
    auto radio = [this, column](const QString& text, const QString& name) {
        auto* button = new QRadioButton(text, this);
        button->setObjectName(name);
        // The "&" only marks the keyboard shortcut and would be noise in a spoken name.
        button->setAccessibleName(QString(text).remove(u'&'));
        column->addWidget(button);
        return button;
    };
    _system = radio(u"&System"_s, u"proxySystem"_s);
    _systemNote = new QLabel(systemText(), this);
    _systemNote->setObjectName(u"proxySystemNote"_s);
    _systemNote->setWordWrap(true);
    _systemNote->setContentsMargins(24, 0, 0, 4);
    column->addWidget(_systemNote);
    _none = radio(u"&No proxy"_s, u"proxyNone"_s);
    _manual = radio(u"&Manual"_s, u"proxyManual"_s);

    // One container for all manual fields, so _modeChanged() can enable or disable them with a
    // single call.
    _manualFields = new QWidget(this);
    auto* form = new QFormLayout(_manualFields);
    form->setContentsMargins(24, 0, 0, 0);
    auto line = [this](const QString& name, const QString& accessible, const QString& hint) {
        auto* edit = new QLineEdit(_manualFields);
        edit->setObjectName(name);
        edit->setAccessibleName(accessible);
        edit->setPlaceholderText(hint);
        return edit;
    };
    _type = new QComboBox(_manualFields);
    _type->setObjectName(u"proxyType"_s);
    _type->setAccessibleName(u"Proxy type"_s);
    _type->addItem(u"HTTP"_s, u"http"_s);
    _type->addItem(u"HTTPS"_s, u"https"_s);
    _type->addItem(u"SOCKS5"_s, u"socks5"_s);
    form->addRow(u"&Type:"_s, _type);
    _host = line(u"proxyHost"_s, u"Proxy host"_s, u"proxy.example"_s);
    form->addRow(u"&Host:"_s, _host);
    _port = new QSpinBox(_manualFields);
    _port->setObjectName(u"proxyPort"_s);
    _port->setAccessibleName(u"Proxy port"_s);
    _port->setRange(1, 65535);
    // The starting value for settings without a port; a stored port replaces it further down.
    _port->setValue(3128);
    if (auto* text = _port->findChild<QLineEdit*>()) text->setAccessibleName(u"Proxy port"_s);
    form->addRow(u"&Port:"_s, _port);
    _user = line(u"proxyUser"_s, u"Proxy user"_s, u"optional"_s);
    form->addRow(u"&User:"_s, _user);
    _password = line(u"proxyPassword"_s, u"Proxy password"_s, u"optional"_s);
    secret_field::addRevealToggle(_password);
    form->addRow(u"Pass&word:"_s, _password);
    _bypass = line(u"proxyBypass"_s, u"Bypass proxy for"_s, u"localhost, .internal.example"_s);
    form->addRow(u"&Bypass proxy for:"_s, _bypass);
    column->addWidget(_manualFields);
    column->addStretch(1);

    // System is the fallback: any mode other than kNone or kManual selects it, so one button is
    // always checked.
    const ProxySettings& p = _provider.proxySettings();
    (p.mode == ProxySettings::kNone     ? _none
     : p.mode == ProxySettings::kManual ? _manual
                                        : _system)
        ->setChecked(true);
    // findData() gives -1 for an unknown type; max() turns that into 0, the HTTP entry, so the box
    // is never blank.
    _type->setCurrentIndex(std::max(0, _type->findData(p.type)));
    _host->setText(p.host);
    // A stored port of 0 or less means none was set and leaves the 3128 from above in place.
    if (p.port > 0) _port->setValue(p.port);
    _user->setText(p.user);
    _password->setText(p.password);
    _bypass->setText(p.bypass);
    // Room for a host name and a bypass list of a few entries.
    setMinimumWidth(480);
    // Called by hand because the stored mode was selected before the signals are connected.
    _modeChanged();
    // Switching modes toggles two buttons, one off and one on, so the slot runs twice. It only
    // derives the enabled states from the buttons, so repeating it does no harm.
    for (QRadioButton* button : {_system, _none, _manual})
        connect(button, &QRadioButton::toggled, this, &ProxyDialog::_modeChanged);

    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    column->addWidget(buttons);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    connect(buttons, &QDialogButtonBox::accepted, this, [this] {
        // Starts from the stored settings, so any field not assigned below keeps its value.
        ProxySettings p = _provider.proxySettings();
        p.mode = _none->isChecked()     ? ProxySettings::kNone
                 : _manual->isChecked() ? ProxySettings::kManual
                                        : ProxySettings::kSystem;
        // The manual fields are kept whichever mode is chosen, to come back to.
        p.type = _type->currentData().toString();
        // Host and bypass list are trimmed, while user and password are stored exactly as typed,
        // since a space can be part of them.
        p.host = _host->text().trimmed();
        p.port = _port->value();
        p.user = _user->text();
        p.password = _password->text();
        p.bypass = _bypass->text().trimmed();
        _provider.setProxySettings(p);
        accept();
    });
}

ProxyDialog::~ProxyDialog() = default;

// Disabling the container disables every field in it but keeps their contents, so switching back
// to Manual brings them up again.
void ProxyDialog::_modeChanged() {
    _manualFields->setEnabled(_manual->isChecked());
    _systemNote->setEnabled(_system->isChecked());
}
