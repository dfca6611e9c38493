#include "providers/cookie_provider.h"

#include "models/secret_sealer.h"
#include "services/http_service.h"
#include "services/preferences_store.h"

#include <QPointer>

CookieProvider::CookieProvider(PreferencesStore& prefs, const SecretSealer& sealer, QObject* parent)
    : QObject(parent), _prefs(prefs), _sealer(sealer) {}

CookieProvider::~CookieProvider() = default;

const QList<Cookie>& CookieProvider::cookies() {
    ensureLoaded();
    return _cookies;
}

void CookieProvider::ensureLoaded() {
    if (_loaded) return;
    // A key still on its way (the keyring asking the user) leaves the jar for the next use.
    if (_sealer.keyPending()) return;
    _loaded = true;
    const std::optional<QByteArray> stored = _prefs.readText(kCookieJarKey);
    if (!stored || stored->isEmpty()) return;
    const std::optional<QString> text = _sealer.open(QString::fromUtf8(*stored));
    if (!text) {
        _locked = true;
        return;
    }
    _cookies = cookies::fromText(text->toUtf8());
    QList<QByteArray> lines;
    for (const Cookie& c : std::as_const(_cookies)) lines.append(c.toLine());
    // Posted before the send that asked for it, so the engine has the jar when it runs.
    HttpService::replaceCookies(std::move(lines));
    Q_EMIT cookiesChanged();
}

void CookieProvider::exchangeSetCookies() {
    QPointer<CookieProvider> self(this);
    HttpService::readCookies([self](const QList<QByteArray>& lines) {
        if (!self) return;
        QList<Cookie> jar;
        for (const QByteArray& line : lines) {
            Cookie c = Cookie::fromLine(line);
            if (!c.name.isEmpty()) jar.append(std::move(c));
        }
        self->_adopt(jar);
    });
}

void CookieProvider::setCookies(const QList<Cookie>& wanted) {
    ensureLoaded();
    QList<Cookie> jar;
    for (const Cookie& c : wanted)
        if (!c.name.isEmpty() && !c.domain.isEmpty()) jar.append(c);
    QList<QByteArray> lines;
    for (const Cookie& c : std::as_const(jar)) lines.append(c.toLine());
    HttpService::replaceCookies(std::move(lines));
    _adopt(jar);
}

void CookieProvider::_adopt(const QList<Cookie>& jar) {
    if (jar == _cookies) return;
    const QByteArray before = cookies::toText(_cookies);
    _cookies = jar;
    // Only the cookies that outlive the session are stored; a new session cookie costs no
    // write.
    if (cookies::toText(_cookies) != before) _store();
    Q_EMIT cookiesChanged();
}

void CookieProvider::_store() {
    if (_locked || _sealer.keyPending()) return;
    _prefs.writeText(kCookieJarKey, [text = cookies::toText(_cookies), &sealer = _sealer] {
        return text.isEmpty() ? QByteArray() : sealer.seal(QString::fromUtf8(text)).toUtf8();
    });
}
