// A scripted session in the real program: the application root, its window and views,
// the preferences and key files in their real places (the harness points the XDG
// directories elsewhere), driven with key and mouse events like a user would.
//
//   secrets_session work     three requests with Basic credentials: typed, sent, saved
//   secrets_session again    after a restart: each saved request reopened, sent, saved
//   secrets_session damaged  start on damaged stored data and show the warning
//
// Every phase ends through File > Exit. Lines on stdout say what was done and repeat
// every message box the program showed, so the harness sees every message it printed
// or showed. See secrets_test.cpp for the checks.
#include "providers/cookie_provider.h"
#include "providers/environment_provider.h"
#include "providers/request_provider.h"
#include "screens/my_app.h"
#include "screens/screen_stack.h"
#include "screens/window_configuration.h"
#include "secrets_fixture.h"
#include "support/loopback_server.h"

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QDialog>
#include <QElapsedTimer>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include <cstdio>
#include <cstdlib>
#include <functional>

using namespace Qt::StringLiterals;

namespace {

void say(const QString& line) {
    std::printf("%s\n", line.toUtf8().constData());
    std::fflush(stdout);
}

[[noreturn]] void giveUp(const QString& why) {
    std::fprintf(stderr, "secrets_session: %s\n", why.toUtf8().constData());
    std::fflush(stderr);
    std::_Exit(3);
}

void waitUntil(const std::function<bool()>& done, const QString& what, int timeoutMs = 30000) {
    QElapsedTimer clock;
    clock.start();
    while (!done()) {
        if (clock.elapsed() > timeoutMs) giveUp(u"timed out waiting for "_s + what);
        QTest::qWait(20);
    }
}

class Session final {
public:
    Session(MyApp& app, LoopbackServer& server) : _app(app), _server(server) {
        // Message boxes are read out and answered as a user would.
        auto* watch = new QTimer(&_app);
        QObject::connect(watch, &QTimer::timeout, watch, [this] {
            for (QWidget* w : QApplication::topLevelWidgets()) {
                auto* box = qobject_cast<QMessageBox*>(w);
                if (!box || !box->isVisible() || _answered.contains(box)) continue;
                _answered.append(box);
                say(u"shown: "_s + box->windowTitle() + u" | "_s + box->text());
                box->accept();
            }
            // Message boxes that belong to the window.
            for (QMessageBox* box : _app.window().findChildren<QMessageBox*>()) {
                if (!box->isVisible() || _answered.contains(box)) continue;
                _answered.append(box);
                say(u"shown: "_s + box->windowTitle() + u" | "_s + box->text());
                box->accept();
            }
        });
        watch->start(50);
    }

    void waitForMainWindow() {
        waitUntil([this] { return field(u"urlField"_s) && field(u"urlField"_s)->isVisible(); },
                  u"the main window"_s);
        QTest::qWait(300);  // the fade-in and the warning check after it
    }

    // Types a new request with credentials, sends it and saves it under `name`.
    void composeSendSave(const Credentials& c, bool newTab) {
        if (newTab) {
            const qsizetype before = provider().tabs().size();
            action(u"New Request"_s)->trigger();
            waitUntil([&] { return provider().tabs().size() == before + 1; }, u"a new tab"_s);
        }
        replaceText(field(u"urlField"_s),
                    _server.url("/echo/" + c.name.toUtf8().toPercentEncoding()));
        click(button(u"AuthorizationTab"_s));
        auto* type = _app.window().findChild<QComboBox*>(u"authTypeSelector"_s);
        if (!type) giveUp(u"no auth type selector"_s);
        type->setFocus();
        while (type->currentText() != u"Basic Auth") {
            const int before = type->currentIndex();
            QTest::keyClick(type, Qt::Key_Down);
            if (type->currentIndex() == before) giveUp(u"no \"Basic Auth\" entry"_s);
        }
        replaceText(field(u"usernameField"_s), c.username);
        replaceText(field(u"passwordField"_s), c.password);
        if (provider().request().authPassword != c.password)
            giveUp(u"the typed password did not reach the request"_s);
        send();
        saveAsNew(c.name);
        say(u"saved and sent: "_s + c.name);
    }

    // Save, as a user does for an unlinked tab: the button, a name in the dialog, its Save.
    void saveAsNew(const QString& name) {
        click(button(u"saveButton"_s));
        QDialog* dialog = nullptr;
        waitUntil(
            [&] {
                dialog = _app.window().findChild<QDialog*>(u"saveRequestDialog"_s);
                return dialog && dialog->isVisible();
            },
            u"the save dialog"_s);
        replaceText(dialog->findChild<QLineEdit*>(u"requestNameField"_s), name);
        const qsizetype saved = provider().savedItems().size();
        for (QPushButton* b : dialog->findChildren<QPushButton*>()) {
            if (b->text() == u"Save") {
                click(b);
                break;
            }
        }
        waitUntil([&] { return provider().savedItems().size() == saved + 1; }, u"the save"_s);
    }

    // An environment with a secret token, made active in the selector; a request that sends
    // it as a Bearer token through `{{token}}`, sent and saved.
    void composeWithEnvironment() {
        EnvironmentProvider& environments = provider().environments();
        environments.addEnvironment(
            u"production"_s,
            {Variable{.name = u"token"_s, .value = environmentToken(), .secret = true}});
        auto* selector = _app.window().findChild<QComboBox*>(u"environmentSelector"_s);
        if (!selector) giveUp(u"no environment selector"_s);
        const int index = selector->findText(u"production"_s);
        if (index < 0) giveUp(u"the new environment is not offered"_s);
        selector->setCurrentIndex(index);
        Q_EMIT selector->activated(index);
        if (!environments.activeEnvironment()) giveUp(u"the environment did not become active"_s);

        const qsizetype before = provider().tabs().size();
        action(u"New Request"_s)->trigger();
        waitUntil([&] { return provider().tabs().size() == before + 1; }, u"a new tab"_s);
        replaceText(field(u"urlField"_s), _server.url("/echo/env"));
        click(button(u"AuthorizationTab"_s));
        auto* type = _app.window().findChild<QComboBox*>(u"authTypeSelector"_s);
        if (!type) giveUp(u"no auth type selector"_s);
        const int bearer = type->findText(u"Bearer Token"_s);
        if (bearer < 0) giveUp(u"no \"Bearer Token\" entry"_s);
        type->setCurrentIndex(bearer);
        Q_EMIT type->activated(bearer);
        replaceText(field(u"tokenField"_s), u"{{token}}"_s);
        send();
        if (!provider().response()->body.contains(environmentToken().toUtf8()))
            giveUp(u"the token did not reach the server"_s);
        saveAsNew(environmentRequestName());
        say(u"saved and sent with the environment: "_s + environmentRequestName());
    }

    // A URL with the credentials in it, typed into two new tabs with no auth chosen: one
    // saved as it is and left open (the URL keeps them), one sent (they move into the
    // Basic credentials) and saved.
    void composeWithUrlCredentials() {
        const Credentials c = urlCredentials();
        for (const bool sent : {false, true}) {
            const qsizetype before = provider().tabs().size();
            action(u"New Request"_s)->trigger();
            waitUntil([&] { return provider().tabs().size() == before + 1; }, u"a new tab"_s);
            QString url = _server.url("/echo/url");
            url.replace(u"http://"_s,
                        u"http://"_s +
                            QString::fromLatin1(c.username.toUtf8().toPercentEncoding()) + u':' +
                            c.password + u'@');
            replaceText(field(u"urlField"_s), url);
            if (sent) {
                send();
                if (provider().request().authPassword != c.password)
                    giveUp(u"the URL's password did not move into the Basic credentials"_s);
            }
            saveAsNew(c.name + (sent ? u" (sent)"_s : u" (kept)"_s));
        }
        say(u"saved with credentials in the URL: "_s + c.name);
    }

    // A login whose cookie the jar keeps; in the next phase it must come back sealed.
    void cookieLogin() {
        const qsizetype before = provider().tabs().size();
        action(u"New Request"_s)->trigger();
        waitUntil([&] { return provider().tabs().size() == before + 1; }, u"a new tab"_s);
        replaceText(field(u"urlField"_s), _server.url("/cookie-login"));
        send();
        waitUntil([&] { return !provider().cookieJar().cookies().isEmpty(); }, u"the cookie jar"_s);
        say(u"logged in with a cookie"_s);
    }

    // A proxy password in the settings (the mode "none", so that nothing is sent through
    // it) and a saved request whose own proxy URL carries one; neither is ever sent.
    void proxyPasswords() {
        ProxySettings proxy;
        proxy.mode = ProxySettings::kNone;
        proxy.host = u"127.0.0.1"_s;
        proxy.port = 9;
        proxy.user = u"proxy-user"_s;
        proxy.password = proxySecret();
        provider().setProxySettings(proxy);
        // For a port nothing listens on: stored, never used.
        provider().setClientCertificate({.host = u"127.0.0.1"_s,
                                         .port = 9,
                                         .certFile = u"/nowhere/client.p12"_s,
                                         .passphrase = clientCertificateSecret()});
        const qsizetype before = provider().tabs().size();
        action(u"New Request"_s)->trigger();
        waitUntil([&] { return provider().tabs().size() == before + 1; }, u"a new tab"_s);
        replaceText(field(u"urlField"_s), _server.url("/echo/proxied"));
        RequestOptions options = provider().request().options;
        options.proxy = u"url"_s;
        options.proxyUrl =
            proxy_rules::join({u"http://127.0.0.1:9"_s, u"me"_s, requestProxySecret()});
        provider().updateOptions(options);
        saveAsNew(u"Proxy API"_s);

        // A saved request with OAuth 2.0 secrets (never sent).
        const qsizetype tabs = provider().tabs().size();
        action(u"New Request"_s)->trigger();
        waitUntil([&] { return provider().tabs().size() == tabs + 1; }, u"a new tab"_s);
        replaceText(field(u"urlField"_s), _server.url("/echo/oauth"));
        provider().updateAuthType(u"OAuth 2.0"_s);
        OAuth2Settings oauth;
        oauth.tokenUrl = _server.url("/token");
        oauth.clientId = u"app"_s;
        oauth.clientSecret = oauthClientSecret();
        oauth.accessToken = oauthAccessToken();
        provider().updateOAuth2(oauth);
        saveAsNew(u"OAuth API"_s);
        say(u"proxy passwords set"_s);
    }

    // Reopens a saved request (as a click in the tree does), points it at this run's
    // server, sends it and saves it again.
    void reopenSendSave(const SidebarItem& item) {
        provider().loadRequest(*item.request, item.id);
        replaceText(field(u"urlField"_s),
                    _server.url("/echo/" + item.name.toUtf8().toPercentEncoding()));
        send();
        click(button(u"saveButton"_s));  // linked: updates the entry in place
        say(u"reopened, sent and saved: "_s + item.name);
    }

    void exitThroughMenu() {
        say(u"exit"_s);
        action(u"Exit"_s)->trigger();
        QTest::qWait(5000);
        giveUp(u"File > Exit did not end the program"_s);
    }

    RequestProvider& provider() { return _app.requestProvider(); }
    [[nodiscard]] qsizetype messagesShown() const { return _answered.size(); }

private:
    QLineEdit* field(const QString& name) const {
        return _app.window().findChild<QLineEdit*>(name);
    }
    QAbstractButton* button(const QString& name) const {
        auto* b = _app.window().findChild<QAbstractButton*>(name);
        if (!b) giveUp(u"no button "_s + name);
        return b;
    }
    QAction* action(const QString& text) const {
        for (QAction* a : _app.window().findChildren<QAction*>())
            if (a->text() == text) return a;
        giveUp(u"no menu item "_s + text);
    }
    static void click(QAbstractButton* b) { QTest::mouseClick(b, Qt::LeftButton); }

    // Select all, then one key event per character (QTest::keyClicks is Latin-1 only).
    static void replaceText(QLineEdit* f, const QString& text) {
        if (!f) giveUp(u"a field is missing"_s);
        f->setFocus();
        QTest::keyClick(f, Qt::Key_A, Qt::ControlModifier);
        QTest::keyClick(f, Qt::Key_Delete);
        for (qsizetype i = 0; i < text.size(); ++i) {
            const qsizetype n = text.at(i).isHighSurrogate() ? 2 : 1;
            const QString ch = text.mid(i, n);
            i += n - 1;
            QKeyEvent press(QEvent::KeyPress, 0, Qt::NoModifier, ch);
            QKeyEvent release(QEvent::KeyRelease, 0, Qt::NoModifier, ch);
            QApplication::sendEvent(f, &press);
            QApplication::sendEvent(f, &release);
        }
        if (f->text() != text) giveUp(u"typing went wrong in "_s + f->objectName());
    }

    void send() {
        const int before = int(_server.requests().size());
        click(button(u"sendButton"_s));
        waitUntil([&] { return int(_server.requests().size()) > before; }, u"the request"_s);
        waitUntil([&] { return !provider().isLoading() && provider().response(); },
                  u"the response"_s);
        if (provider().response()->statusCode != 200) giveUp(u"the send failed"_s);
    }

    MyApp& _app;
    LoopbackServer& _server;
    QList<QMessageBox*> _answered;
};

}  // namespace

int main(int argc, char* argv[]) {
    QApplication application(argc, argv);
    const QString phase = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QString();
    if (phase != u"work" && phase != u"again" && phase != u"damaged") {
        std::fputs("usage: secrets_session work|again|damaged\n", stderr);
        return 2;
    }
    // A server that echoes the authorization it received: the credentials come back in
    // a response body, which the program shows but must never store.
    LoopbackServer server;
    server.setDefaultHandler([](const RecordedRequest& r) {
        return Reply::json(200, "{\"path\":\"" + r.path() + "\",\"authorization\":\"" +
                                    r.header("authorization").value_or("none") + "\"}");
    });
    server.route("/cookie-login", [](const RecordedRequest&) {
        return Reply::text(200, "in").withHeader(
            "Set-Cookie", "sid=" + cookieSecret().toUtf8() + "; Max-Age=86400; Path=/");
    });

    MyApp app;
    window_configuration::applySplash(app.window());
    Session session(app, server);
    session.waitForMainWindow();
    say(u"phase "_s + phase);

    if (phase == u"work") {
        bool first = true;
        for (const Credentials& c : sessionCredentials()) {
            session.composeSendSave(c, !first);
            first = false;
        }
        session.composeWithEnvironment();
        session.composeWithUrlCredentials();
        session.cookieLogin();
        session.proxyPasswords();
    } else if (phase == u"again") {
        for (const SidebarItem& item : QList<SidebarItem>(session.provider().savedItems())) {
            if (item.request && (item.request->authType == u"Basic Auth" ||
                                 item.request->authType == u"Bearer Token"))
                session.reopenSendSave(item);
        }
    } else {
        waitUntil([&] { return session.messagesShown() > 0; }, u"the load warning"_s);
    }
    session.exitThroughMenu();
}
