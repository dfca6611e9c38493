// A password typed into a URL ("http://user:password@host/") never reaches a file in
// clear: a send moves it into the Basic credentials (sealed like any password), and a URL
// stored with it keeps it sealed apart, to come back whole at the next start.
#include "models/url_userinfo.h"
#include "providers/request_provider.h"
#include "services/password_protector.h"
#include "services/preferences_store.h"
#include "support/loopback_server.h"
#include "support/workspace.h"

#include <QDir>
#include <QFile>
#include <QTest>

using namespace Qt::StringLiterals;

namespace {

const QByteArray kPassword = "url-Pa55word-9";

// Every file the workspace wrote, in one buffer.
QByteArray everythingStored(const QString& folder) {
    QByteArray all;
    for (const QFileInfo& info : QDir(folder).entryInfoList(QDir::Files)) {
        QFile f(info.absoluteFilePath());
        if (f.open(QIODevice::ReadOnly)) all += f.readAll();
    }
    return all;
}

}  // namespace

class TestUrlCredentials final : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void userinfoIsFoundInTheText_data() {
        QTest::addColumn<QString>("url");
        QTest::addColumn<QString>("password");  // "-": none
        QTest::addColumn<QString>("withoutPassword");
        QTest::addColumn<QString>("withoutUserinfo");
        QTest::newRow("user and password")
            << u"https://ann:pw@h.test/x?q=1"_s << u"pw"_s << u"https://ann@h.test/x?q=1"_s
            << u"https://h.test/x?q=1"_s;
        QTest::newRow("user only") << u"https://ann@h.test/"_s << u"-"_s << u"https://ann@h.test/"_s
                                   << u"https://h.test/"_s;
        QTest::newRow("@ in the path, none in the authority")
            << u"http://h.test/a@b"_s << u"-"_s << u"http://h.test/a@b"_s << u"http://h.test/a@b"_s;
        QTest::newRow("colon and @ in the password")
            << u"http://a:p:q@r@h.test:8080/"_s << u"p:q@r"_s << u"http://a@h.test:8080/"_s
            << u"http://h.test:8080/"_s;
        QTest::newRow("a variable for the host")
            << u"http://a:{{pw}}@{{host}}/x"_s << u"{{pw}}"_s << u"http://a@{{host}}/x"_s
            << u"http://{{host}}/x"_s;
        QTest::newRow("no scheme")
            << u"a:b@h.test/"_s << u"-"_s << u"a:b@h.test/"_s << u"a:b@h.test/"_s;
    }
    void userinfoIsFoundInTheText() {
        QFETCH(QString, url);
        QFETCH(QString, password);
        QFETCH(QString, withoutPassword);
        QFETCH(QString, withoutUserinfo);
        const auto info = url_userinfo::find(url);
        QCOMPARE(info && info->password ? *info->password : u"-"_s, password);
        QCOMPARE(url_userinfo::withoutPassword(url), withoutPassword);
        QCOMPARE(url_userinfo::withoutUserinfo(url), withoutUserinfo);
        if (password != u"-") QCOMPARE(url_userinfo::withPassword(withoutPassword, password), url);
    }

    // Sent with no auth of its own: the credentials move to Basic, the server gets them,
    // the history and the tab hold them as Basic fields, and no file holds the password.
    void sendMovesTheCredentialsIntoBasicAuth() {
        LoopbackServer server;
        server.route("/who", [](const RecordedRequest& r) {
            return Reply::json(200,
                               "{\"auth\":\"" + r.header("authorization").value_or("") + "\"}");
        });
        support::Workspace ws;
        RequestProvider& p = ws.p();
        QString url = server.url("/who");
        url.replace(u"http://"_s, u"http://ann%40corp:"_s + QString::fromLatin1(kPassword) + u'@');
        p.updateUrl(url);
        p.sendRequest();
        QTRY_VERIFY(!p.isLoading());
        QCOMPARE(p.response()->statusCode, 200);
        QVERIFY(p.response()->body.contains(
            QByteArray("Basic " + QByteArray("ann@corp:" + kPassword).toBase64())));
        QCOMPARE(p.request().url, server.url("/who"));
        QCOMPARE(p.request().authType, u"Basic Auth"_s);
        QCOMPARE(p.request().authUsername, std::optional(u"ann@corp"_s));
        QCOMPARE(p.request().authPassword, std::optional(QString::fromLatin1(kPassword)));
        QCOMPARE(p.history().first().request.url, server.url("/who"));
        p.saveRequest(u"Who"_s);
        p.waitForStores();
        QVERIFY(!everythingStored(ws.prefs->directory()).contains(kPassword));
    }

    // Where the request has auth of its own, the URL keeps its credentials, sealed apart
    // in every stored form, and they come back after a restart.
    void otherwiseTheUrlKeepsThemSealed() {
        support::Workspace ws;
        RequestProvider& p = ws.p();
        const QString url = u"http://ann:"_s + QString::fromLatin1(kPassword) + u"@127.0.0.1:1/x"_s;
        p.updateAuthType(u"Bearer Token"_s);
        p.updateUrl(url);
        p.saveRequest(u"Kept"_s);
        p.addToHistory(p.request(), 0);
        p.waitForStores();
        const QByteArray stored = everythingStored(ws.prefs->directory());
        QVERIFY(!stored.contains(kPassword));
        QVERIFY(stored.contains("\"url\":\"http://ann@127.0.0.1:1/x\""));
        QVERIFY(stored.contains("\"urlPassword\":\"bwk-secret:v1:"));

        RequestProvider& next = ws.restart();
        QCOMPARE(next.request().url, url);
        QCOMPARE(next.history().first().request.url, url);
        QCOMPARE(next.savedItems().last().request->url, url);
        // Without the key the password stays sealed as it was, and is written back so.
        ws.stop();
        QVERIFY(QFile::remove(ws.keyDirectory() + u"/secret.key"_s));
        ws.sealer = std::make_unique<PasswordProtector>(ws.keyDirectory());
        RequestProvider& locked = ws.start();
        QCOMPARE(locked.request().url, u"http://ann@127.0.0.1:1/x"_s);
        locked.addFolder(u"Another store"_s);
        locked.waitForStores();
        QVERIFY(
            everythingStored(ws.prefs->directory()).contains("\"urlPassword\":\"bwk-secret:v1:"));
    }
};

QTEST_GUILESS_MAIN(TestUrlCredentials)
#include "test_url_credentials.moc"
