/*
 * Builds a form of request options and keeps it in step with the provider in both directions.
 * Provider signals lead to `reload`, which fills the controls from the active request's options
 * and the exchange defaults; a user's edit leads to `_write`, which gathers the controls into a
 * copy of those options and hands it to `updateOptions`. The two would feed each other, so
 * `_isUpdating` silences `_write` while `reload` runs, and `_write` passes on only options that
 * differ from the stored ones.
 */
#include "widgets/editor/request_settings_editor.h"

#include "look/fonts.h"
#include "look/palette.h"
#include "providers/request_provider.h"
#include "widgets/common/field_limits.h"
#include "widgets/common/flat_combo_box.h"
#include "widgets/common/scrolling_column.h"
#include "widgets/common/secret_field.h"
#include "widgets/common/text_color.h"

#include <QCheckBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

// Creates the controls first, then the connections, then fills everything with one `reload`. That
// order matters: both `reload` and `_write` touch nearly every control, so neither may run before
// the last one exists.
RequestSettingsEditor::RequestSettingsEditor(RequestProvider& provider, QWidget* parent)
    : QWidget(parent), _provider(provider) {
    setAccessibleName(u"Request settings"_s);
    QWidget* column = addScrollingColumn(this);
    auto* layout = new QVBoxLayout(column);
    layout->setContentsMargins(16, 12, 16, 12);
    layout->setSpacing(8);

    // Adds the box to the layout as it is made, so the order of the calls below is the order on
    // the page.
    auto checkBox = [column, layout](const QString& text, const QString& name, const QString& tip) {
        auto* box = new QCheckBox(text, column);
        box->setObjectName(name);
        box->setAccessibleName(text);
        box->setToolTip(tip);
        box->setFont(look::uiFont(13));
        layout->addWidget(box);
        return box;
    };
    _verifyTls = checkBox(u"Verify TLS certificates"_s, u"verifyTls"_s,
                          u"Off: any certificate is accepted for this request"_s);

    auto* versionLine = new QHBoxLayout;
    auto* versionCaption = new QLabel(u"HTTP version: "_s, column);
    versionCaption->setFont(look::uiFont(13));
    versionLine->addWidget(versionCaption);
    _httpVersion = new FlatComboBox(column);
    _httpVersion->setObjectName(u"httpVersion"_s);
    _httpVersion->setAccessibleName(u"HTTP version"_s);
    _httpVersion->setFont(look::uiFont(13));
    _httpVersion->setUnderlineColor(QColor::fromRgba(look::kAccent));
    // Each item carries its value as item data. `reload` finds the item by that value and `_write`
    // reads it back, so labels can change freely without touching what is stored.
    for (const http_versions::Choice& c : http_versions::choices())
        _httpVersion->addItem(c.label, c.value);
    versionCaption->setBuddy(_httpVersion);
    versionLine->addWidget(_httpVersion);
    versionLine->addStretch(1);
    layout->addLayout(versionLine);

    _followRedirects = checkBox(u"Follow redirects"_s, u"followRedirects"_s,
                                u"Off: a 3xx answer is shown as it came"_s);
    auto* hopsLine = new QHBoxLayout;
    auto* hopsCaption = new QLabel(u"Maximum redirects: "_s, column);
    hopsCaption->setFont(look::uiFont(13));
    hopsLine->addWidget(hopsCaption);
    _maxRedirects = new QSpinBox(column);
    _maxRedirects->setObjectName(u"maxRedirects"_s);
    _maxRedirects->setAccessibleName(u"Maximum redirects"_s);
    // Set before the first `reload`, because `setValue` clamps to the range in force and a fresh
    // spin box stops at 99.
    _maxRedirects->setRange(0, ExchangeDefaults::kMaxRedirectsLimit);
    // The spin box's own text field is what a screen reader lands on.
    if (auto* text = _maxRedirects->findChild<QLineEdit*>())
        text->setAccessibleName(u"Maximum redirects"_s);
    hopsCaption->setBuddy(_maxRedirects);
    hopsLine->addWidget(_maxRedirects);
    hopsLine->addStretch(1);
    layout->addLayout(hopsLine);
    _keepMethod = checkBox(u"Keep method and body on 301, 302 and 303"_s, u"keepMethod"_s,
                           u"As curl's --post301, --post302 and --post303: a POST stays a POST"_s);
    _sendAuth = checkBox(u"Send auth after redirects to other hosts"_s, u"sendAuthAfterRedirect"_s,
                         u"Off: credentials, Authorization and Cookie headers stay with the "
                         u"first origin, and never go from https to http"_s);
    _sendCookies = checkBox(u"Send cookies from the jar"_s, u"sendCookies"_s,
                            u"Off: the cookie jar is left alone, nothing from it is sent and "
                            u"nothing the answer sets is kept"_s);
    _newConnection = checkBox(u"New connection"_s, u"newConnection"_s,
                              u"A connection of its own, closed afterwards, instead of one kept "
                              u"from an earlier exchange"_s);

    auto* proxyLine = new QHBoxLayout;
    auto* proxyCaption = new QLabel(u"Proxy: "_s, column);
    proxyCaption->setFont(look::uiFont(13));
    proxyLine->addWidget(proxyCaption);
    _proxy = new FlatComboBox(column);
    _proxy->setObjectName(u"proxy"_s);
    _proxy->setAccessibleName(u"Proxy"_s);
    _proxy->setFont(look::uiFont(13));
    _proxy->setUnderlineColor(QColor::fromRgba(look::kAccent));
    // The empty value means the request has no proxy choice of its own: `_write` turns it into an
    // unset option, and `reload` turns an unset option back into this item. It has to stay first,
    // as `reload` falls back to index 0.
    _proxy->addItem(u"Default (Settings → Proxy…)"_s, QString());
    _proxy->addItem(u"No proxy"_s, u"none"_s);
    _proxy->addItem(u"This proxy"_s, u"url"_s);
    proxyCaption->setBuddy(_proxy);
    proxyLine->addWidget(_proxy);
    proxyLine->addStretch(1);
    layout->addLayout(proxyLine);
    _proxyFields = new QWidget(column);
    auto* proxyForm = new QFormLayout(_proxyFields);
    proxyForm->setContentsMargins(0, 0, 0, 0);
    auto proxyField = [this, proxyForm](const QString& caption, const QString& name,
                                        const QString& accessible, const QString& hint) {
        auto* edit = new QLineEdit(_proxyFields);
        // A line edit holds 32767 characters by default and cuts longer text. As `_write` stores
        // all four fields on any change, a cut value would replace the full one.
        edit->setMaxLength(kNoLengthLimit);
        edit->setObjectName(name);
        edit->setAccessibleName(accessible);
        edit->setPlaceholderText(hint);
        edit->setFont(look::uiFont(13));
        proxyForm->addRow(caption, edit);
        return edit;
    };
    _proxyUrl = proxyField(u"Proxy URL:"_s, u"proxyUrl"_s, u"Proxy URL"_s,
                           u"http://proxy.example:3128 or socks5h://127.0.0.1:1080"_s);
    _proxyUser = proxyField(u"Proxy user:"_s, u"proxyUser"_s, u"Proxy user"_s, u"optional"_s);
    _proxyPassword =
        proxyField(u"Proxy password:"_s, u"proxyPassword"_s, u"Proxy password"_s, u"optional"_s);
    secret_field::addRevealToggle(_proxyPassword);
    _proxyBypass = proxyField(u"Bypass proxy for:"_s, u"proxyBypass"_s, u"Bypass proxy for"_s,
                              u"localhost, .internal.example"_s);
    layout->addWidget(_proxyFields);

    auto* footer = new QHBoxLayout;
    _useDefaults = new QPushButton(u"Use Defaults"_s, column);
    _useDefaults->setObjectName(u"useDefaults"_s);
    _useDefaults->setAccessibleName(u"Use Defaults"_s);
    _useDefaults->setToolTip(u"Follow the defaults of Settings → Connection…"_s);
    footer->addWidget(_useDefaults);
    _note = new QLabel(column);
    _note->setObjectName(u"settingsNote"_s);
    _note->setFont(look::uiFont(12));
    setTextColor(_note, QColor::fromRgba(look::kCaption));
    footer->addWidget(_note, 1);
    layout->addLayout(footer);
    layout->addStretch(1);

    // `toggled`, like the spin box's `valueChanged`, also fires when code sets the value, which is
    // why `reload` needs its guard. The combo boxes' `activated` and the fields' `textEdited` come
    // from the user alone.
    for (QCheckBox* box :
         {_verifyTls, _followRedirects, _keepMethod, _sendAuth, _sendCookies, _newConnection})
        connect(box, &QCheckBox::toggled, this, &RequestSettingsEditor::_write);
    connect(_maxRedirects, &QSpinBox::valueChanged, this, &RequestSettingsEditor::_write);
    connect(_httpVersion, &QComboBox::activated, this, &RequestSettingsEditor::_write);
    connect(_proxy, &QComboBox::activated, this, &RequestSettingsEditor::_write);
    for (QLineEdit* edit : {_proxyUrl, _proxyUser, _proxyPassword, _proxyBypass})
        connect(edit, &QLineEdit::textEdited, this, &RequestSettingsEditor::_write);
    // Clears just the four options that have a default to fall back on; TLS, auth, cookies,
    // connection and proxy stay as they are. The controls are not touched here, they follow
    // through `tabChanged`.
    connect(_useDefaults, &QPushButton::clicked, this, [this] {
        RequestOptions o = _provider.request().options;
        o.httpVersion.reset();
        o.followRedirects.reset();
        o.maxRedirects.reset();
        o.keepMethodOnRedirect.reset();
        _provider.updateOptions(o);
    });
    connect(&_provider, &RequestProvider::activeTabChanged, this, &RequestSettingsEditor::reload);
    // Changes to background tabs, or to other fields of the active one, don't concern this page.
    connect(&_provider, &RequestProvider::tabChanged, this,
            [this](const QString& id, TabFields fields) {
                if (id == _provider.activeTabId() && (fields & TabField::options)) reload();
            });
    // A control without a value of the request's own shows the default, so it has to be redrawn
    // when that default moves.
    connect(&_provider, &RequestProvider::exchangeDefaultsChanged, this,
            &RequestSettingsEditor::reload);
    reload();
}

RequestSettingsEditor::~RequestSettingsEditor() = default;

void RequestSettingsEditor::reload() {
    // Without this the first `setChecked` that changes a box would run `_write` with the remaining
    // controls still showing the previous tab, and store that mixture in the new one.
    _isUpdating = true;
    const RequestOptions& o = _provider.request().options;
    const ExchangeDefaults& d = _provider.exchangeDefaults();
    _verifyTls->setChecked(o.verifyTls);
    _httpVersion->setCurrentIndex(_httpVersion->findData(o.httpVersion.value_or(d.httpVersion)));
    // The value in force, not just the request's own, decides whether the three redirect controls
    // below are enabled.
    const bool follow = o.followRedirects.value_or(d.followRedirects);
    _followRedirects->setChecked(follow);
    _maxRedirects->setValue(o.maxRedirects.value_or(d.maxRedirects));
    _maxRedirects->setEnabled(follow);
    _keepMethod->setChecked(o.keepMethodOnRedirect.value_or(d.keepMethodOnRedirect));
    _keepMethod->setEnabled(follow);
    _sendAuth->setChecked(o.sendAuthAfterRedirect);
    _sendAuth->setEnabled(follow);
    _newConnection->setChecked(o.newConnection);
    _sendCookies->setChecked(o.sendCookies);
    // `findData` gives -1 for a value that is not listed; the first item is shown then instead of
    // an empty box.
    _proxy->setCurrentIndex(std::max(0, _proxy->findData(o.proxy.value_or(QString()))));
    // Address, user and password are stored as one URL. They are taken apart here and joined again
    // in `_write`.
    const proxy_rules::Parts parts = proxy_rules::split(o.proxyUrl);
    // Only what differs: setting a field's text moves its caret to the end.
    const auto show = [](QLineEdit* edit, const QString& text) {
        if (edit->text() != text) edit->setText(text);
    };
    show(_proxyUrl, parts.url);
    show(_proxyUser, parts.user);
    show(_proxyPassword, parts.password);
    show(_proxyBypass, o.proxyBypass);
    // An unset proxy equals neither string, so with the default proxy these three fields are
    // disabled while the bypass list stays editable.
    _proxyUrl->setEnabled(o.proxy == u"url");
    _proxyUser->setEnabled(o.proxy == u"url");
    _proxyPassword->setEnabled(o.proxy == u"url");
    _proxyBypass->setEnabled(o.proxy != u"none");
    // Tests whether a value is present, not what it is: an own limit of 0 or an own "don't follow"
    // counts. These are the same four options that Use Defaults resets, and the two lists must
    // stay alike.
    const bool own = o.httpVersion || o.followRedirects || o.maxRedirects || o.keepMethodOnRedirect;
    _useDefaults->setEnabled(own);
    _note->setText(own ? u"This request sets its own version or redirects."_s
                       : u"Version and redirects follow Settings → Connection…"_s);
    _isUpdating = false;
}

// Only a value the user changed becomes the request's own; the others keep following the
// defaults.
void RequestSettingsEditor::_write() {
    if (_isUpdating) return;
    // Refers to the provider's own options, so the comparisons below see the state before this
    // edit. The changes go into the copy.
    const RequestOptions& old = _provider.request().options;
    const ExchangeDefaults& d = _provider.exchangeDefaults();
    RequestOptions o = old;
    // These four have no default behind them and are simply copied.
    o.verifyTls = _verifyTls->isChecked();
    o.sendAuthAfterRedirect = _sendAuth->isChecked();
    o.newConnection = _newConnection->isChecked();
    o.sendCookies = _sendCookies->isChecked();
    const QString proxy = _proxy->currentData().toString();
    o.proxy = proxy.isEmpty() ? std::nullopt : std::optional<QString>(proxy);
    // Only the address is trimmed; spaces in a user name or password may belong to it.
    o.proxyUrl = proxy_rules::join(
        {_proxyUrl->text().trimmed(), _proxyUser->text(), _proxyPassword->text()});
    // Trimming doesn't hinder typing. "localhost, " trims to the stored "localhost,", so nothing
    // is written and the space stays in the field; the next character makes it an inner space,
    // which is kept.
    o.proxyBypass = _proxyBypass->text().trimmed();
    const QString version = _httpVersion->currentData().toString();
    if (version != old.httpVersion.value_or(d.httpVersion)) o.httpVersion = version;
    if (_followRedirects->isChecked() != old.followRedirects.value_or(d.followRedirects))
        o.followRedirects = _followRedirects->isChecked();
    // Compared with the value shown before. With a default of 10 and nothing own, 10 stays unset
    // and 5 becomes the request's own; going back to 10 then differs from 5 and stores an own 10,
    // so only Use Defaults returns to following.
    if (_maxRedirects->value() != old.maxRedirects.value_or(d.maxRedirects))
        o.maxRedirects = _maxRedirects->value();
    if (_keepMethod->isChecked() != old.keepMethodOnRedirect.value_or(d.keepMethodOnRedirect))
        o.keepMethodOnRedirect = _keepMethod->isChecked();
    // Picking the same combo item again also arrives here, and ends without an update.
    if (!(o == old)) _provider.updateOptions(o);
}
