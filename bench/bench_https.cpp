// How fast are sequential HTTPS exchanges, now that connections and TLS sessions are kept?
//
//   1. 100 sequential small GETs to one HTTPS loopback server through HttpService (a new
//      client for each, as the program sends), per exchange, against curl fetching the same
//      URL 100 times on one command line (which keeps its one connection open).
//   2. The first of them (a new connection and a full handshake), against curl's own
//      time for a single exchange (-w %{time_total}, so its process start is not counted).
//
// The server's certificate is made for the run by a local authority both clients trust
// (the program: as an extra authority file beside the system's; curl: the same bundle as
// one --cacert file), so neither skips verification. The server runs on a thread of its own.
// Wall times are the medians of a few rounds.
//
// Usage: bench_https [N]    (N defaults to 100)
#include "services/curl_library.h"
#include "services/http_client.h"
#include "services/http_service.h"
#include "support/loopback_server.h"
#include "support/test_certificates.h"

#include "bench_support.h"
#include "bench_table.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QProcess>

#include <memory>
#include <vector>

using namespace Qt::StringLiterals;

namespace {

constexpr int kRounds = 5;

ResponseModel exchange(const HttpService& service, const RequestModel& request) {
    ResponseModel result;
    QEventLoop loop;
    auto client = std::make_shared<HttpClient>();
    service.sendRequest(request, client, [&](ResponseModel r) {
        result = std::move(r);
        loop.quit();
    });
    loop.exec();
    client->close();
    return result;
}

struct Ours {
    double firstMs = 0;
    double perExchangeMs = 0;  // over all n, the first included
};

// One round of n exchanges; the first one is a full one (new connection, full handshake).
Ours ours(const HttpService& service, const QString& url, int n) {
    RequestModel request;
    request.url = url;
    Ours out;
    QElapsedTimer timer;
    timer.start();
    for (int i = 0; i < n; ++i) {
        if (exchange(service, request).statusCode != 200) qFatal("exchange failed");
        if (i == 0) out.firstMs = double(timer.nsecsElapsed()) / 1e6;
    }
    out.perExchangeMs = double(timer.nsecsElapsed()) / 1e6 / n;
    return out;
}

// curl fetching `url` n times in one process; its wall time per exchange.
double curlPerExchange(const QString& url, const QString& caFile, int n) {
    QByteArray config;
    for (int i = 0; i < n; ++i)
        config += "url = \"" + url.toUtf8() + "\"\noutput = \"/dev/null\"\n";
    QProcess curl;
    QElapsedTimer timer;
    timer.start();
    curl.start(u"curl"_s, {u"-sS"_s, u"--fail"_s, u"--cacert"_s, caFile, u"-K"_s, u"-"_s});
    curl.write(config);
    curl.closeWriteChannel();
    if (!curl.waitForFinished(600000) || curl.exitCode() != 0)
        qFatal("curl failed: %s", curl.readAllStandardError().constData());
    return double(timer.nsecsElapsed()) / 1e6 / n;
}

// curl's own time for one exchange, its start-up left out.
double curlSingle(const QString& url, const QString& caFile) {
    QProcess curl;
    curl.start(u"curl"_s, {u"-sS"_s, u"--fail"_s, u"--cacert"_s, caFile, u"-o"_s, u"/dev/null"_s,
                           u"-w"_s, u"%{time_total}"_s, url});
    if (!curl.waitForFinished(60000) || curl.exitCode() != 0)
        qFatal("curl failed: %s", curl.readAllStandardError().constData());
    return curl.readAllStandardOutput().trimmed().toDouble() * 1000;
}

}  // namespace

int main(int argc, char* argv[]) {
    QCoreApplication app(argc, argv);
    const int n = argc > 1 ? std::max(2, atoi(argv[1])) : 100;
    // As the program does behind its splash: libcurl is open before the first send.
    CurlLibrary::preload();
    (void)CurlLibrary::api();
    TestCertificates pki;
    const TestCertificates::Issued cert = pki.issued(u"bench"_s);
    // The program trusts the system's authorities and the extra file; curl is given the
    // same bundle, so both load as many certificates for a new connection.
    const QString bundle = pki.folder() + u"/system-and-test-ca.pem"_s;
    {
        QFile out(bundle);
        QFile system(u"/etc/ssl/certs/ca-certificates.crt"_s);
        QFile ca(pki.caPath());
        if (!out.open(QIODevice::WriteOnly) || !system.open(QIODevice::ReadOnly) ||
            !ca.open(QIODevice::ReadOnly))
            qFatal("cannot make the CA bundle for curl");
        out.write(system.readAll() + '\n' + ca.readAll());
    }
    HttpService service;
    TlsSettings tls;
    tls.caFiles = {pki.caPath()};
    service.setTlsSettings(tls);
    ProxySettings direct;
    direct.mode = ProxySettings::kNone;
    service.setProxySettings(direct);

    std::vector<double> oursFirst, oursEach, curlFirst, curlEach;
    for (int round = 0; round < kRounds; ++round) {
        // A server (a port) of its own per round, so that each round's first exchange
        // meets no kept connection or TLS session.
        bench::ServerThread server(
            [](LoopbackServer& s) {
                s.route("/small", [](const RecordedRequest&) {
                    return Reply::json(200, R"({"id":1,"name":"small","ok":true})");
                });
            },
            &cert.serverConfig);
        const QString url = server.url("/small");
        const Ours o = ours(service, url, n);
        oursFirst.push_back(o.firstMs);
        oursEach.push_back(o.perExchangeMs);
        curlEach.push_back(curlPerExchange(url, bundle, n));
        curlFirst.push_back(curlSingle(url, bundle));
    }
    bench::printHeader();
    const double peerEach = bench::median(curlEach);
    const double peerFirst = bench::median(curlFirst);
    bench::printRow(QByteArray::number(n) + " HTTPS GETs, one server: per exchange",
                    bench::median(oursEach), peerEach, "ms", peerEach * 1.2, "curl");
    bench::printRow("HTTPS GET: the first exchange", bench::median(oursFirst), peerFirst, "ms",
                    peerFirst * 1.2, "curl");
    return 0;
}
