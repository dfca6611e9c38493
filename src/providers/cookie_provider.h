#pragma once

#include "models/cookie.h"

#include <QList>
#include <QObject>
#include <QString>

class PreferencesStore;
class SecretSealer;

// The workspace's cookie jar as the views see it: a copy of what libcurl's cookie engine
// holds on the network thread, kept in step after every exchange that set cookies and
// after every edit made here. The jar is stored sealed under `cookie_jar` (cookies are
// credentials), its session cookies left out so that they end with the program.
//
//   RequestProvider ── ensureLoaded() before a send, exchangeSetCookies() after ──┐
//   Settings → "Cookies…" ── setCookies() ──► HttpService::replaceCookies ─► network thread
//                                       ◄── readCookies ── cookiesChanged() ──► views
//
// Nothing is read, opened or posted until the first send or the dialog needs the jar.
// The preferences store and the sealer are borrowed and must outlive this object.
class CookieProvider final : public QObject {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(CookieProvider)

public:
    static inline const QString kCookieJarKey = QStringLiteral("cookie_jar");

    CookieProvider(PreferencesStore& prefs, const SecretSealer& sealer, QObject* parent = nullptr);
    ~CookieProvider() override;

    // The jar as last read back; loads it first when this is the first use.
    [[nodiscard]] const QList<Cookie>& cookies();
    // Hands the stored jar to the engine, once; before the first exchange that uses it.
    void ensureLoaded();
    // An exchange that used the jar got Set-Cookie fields: read the engine's jar again.
    void exchangeSetCookies();
    // Replaces the whole jar (the dialog's add, edit, delete and "Clear All").
    void setCookies(const QList<Cookie>& cookies);

Q_SIGNALS:
    void cookiesChanged();

private:
    void _adopt(const QList<Cookie>& cookies);
    void _store();

    PreferencesStore& _prefs;
    const SecretSealer& _sealer;
    QList<Cookie> _cookies;
    bool _loaded = false;
    // The stored jar could not be opened (another key): it is never overwritten, so that
    // bringing the key back brings the cookies back.
    bool _locked = false;
};
