// libcurl is opened at run time. When it cannot be, the program still runs and every
// exchange ends as a failure that names the library and the loader's reason. The library
// is opened once per process, so this runs as a process of its own whose file name points
// nowhere.
#include "services/curl_library.h"
#include "services/http_client.h"
#include "services/http_service.h"
#include "support/loopback_server.h"

#include <QEventLoop>
#include <QTest>
#include <QTimer>

#include <memory>
#include <optional>

using namespace Qt::StringLiterals;

namespace {

constexpr char kAbsent[] = "libcurl-absent.so.4";

std::optional<ResponseModel> exchange(const RequestModel& request) {
    auto result = std::make_shared<std::optional<ResponseModel>>();
    QEventLoop loop;
    QTimer::singleShot(20000, &loop, &QEventLoop::quit);
    HttpService().sendRequest(request, std::make_shared<HttpClient>(),
                              [result, &loop](ResponseModel r) {
                                  *result = std::move(r);
                                  loop.quit();
                              });
    if (!*result) loop.exec();
    return *result;
}

}  // namespace

class TestCurlUnavailable final : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase() {
        CurlLibrary::setFileName(kAbsent);
        CurlLibrary::preload();  // as main() does; the failure is kept for every use
    }

    void openSaysWhatIsMissing_data();
    void openSaysWhatIsMissing();
    void everyExchangeFailsNamingTheLibrary();
};

void TestCurlUnavailable::openSaysWhatIsMissing_data() {
    QTest::addColumn<QByteArray>("file");
    QTest::addColumn<QString>("errorStart");  // empty: opens
    QTest::addColumn<QString>("reason");      // part of the loader's text
    QTest::newRow("no such file") << QByteArray(kAbsent)
                                  << u"Could not load %1: "_s.arg(QLatin1StringView(kAbsent))
                                  << u"cannot open shared object file"_s;
    QTest::newRow("a library without libcurl's functions")
        << QByteArray("libc.so.6") << u"Could not load libc.so.6: "_s << u"curl_global_init"_s;
    QTest::newRow("libcurl") << QByteArray("libcurl.so.4") << QString() << QString();
}

void TestCurlUnavailable::openSaysWhatIsMissing() {
    QFETCH(QByteArray, file);
    QFETCH(QString, errorStart);
    QFETCH(QString, reason);
    CurlApi api;
    QString error;
    const bool opened = CurlLibrary::open(file, &api, &error);
    if (errorStart.isEmpty()) {
        QVERIFY2(opened, qPrintable(error));
        QVERIFY(api.easyInit && api.urlStrerror);
        return;
    }
    QVERIFY(!opened);
    QVERIFY2(error.startsWith(errorStart) && error.contains(reason), qPrintable(error));
}

void TestCurlUnavailable::everyExchangeFailsNamingTheLibrary() {
    LoopbackServer server;
    RequestModel request;
    request.url = server.url("/");
    const QString loaderText = CurlLibrary::loadError();
    QVERIFY2(loaderText.startsWith(u"Could not load %1: "_s.arg(QLatin1StringView(kAbsent))) &&
                 loaderText.contains(u"cannot open shared object file"_s),
             qPrintable(loaderText));
    QVERIFY(!CurlLibrary::api());
    QCOMPARE(HttpService::buildRequest(request).error, loaderText);
    for (int i = 0; i < 2; ++i) {  // not retried, not forgotten
        const auto response = exchange(request);
        QVERIFY(response);
        QCOMPARE(response->statusCode, 0);
        QCOMPARE(response->body, "Error: " + loaderText.toUtf8());
        QCOMPARE(response->sizeBytes, qint64(0));
    }
    QCOMPARE(server.requests().size(), 0);
    // A client can still be made and closed.
    auto client = std::make_shared<HttpClient>();
    client->close();
    QVERIFY(client->isClosed());
}

QTEST_GUILESS_MAIN(TestCurlUnavailable)
#include "test_curl_unavailable.moc"
