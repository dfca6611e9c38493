// How fast is one exchange through HttpService, next to plain libcurl?
//
//   1. N sequential small exchanges (GET, ~100-byte JSON answer), each on a new client
//      as the program does it, against the curl command line fetching the same URL N
//      times in one process with a fresh connection each time.
//   2. One 100 MB download, against a plain libcurl easy handle writing into memory that
//      it reserved from Content-Length, as the program does (a fair peer). Beside it, the
//      CPU time the UI thread spends between the send and the answer: the transfer runs on
//      the network thread, so this is what landing the body costs the UI.
//
// The loopback server runs on a thread of its own, so the client's thread does nothing
// but the client. Wall times are the best of a few rounds, the CPU time their median.
//
// Usage: bench_http [N]    (N defaults to 500)
#include "services/http_client.h"
#include "services/http_service.h"
#include "support/loopback_server.h"

#include "bench_support.h"
#include "bench_table.h"

#include <curl/curl.h>
#include <sys/resource.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QProcess>
#include <QThread>

#include <cstdio>
#include <ctime>
#include <limits>
#include <memory>

using namespace Qt::StringLiterals;

namespace {

constexpr qint64 kLargeSize = 100LL * 1024 * 1024;
constexpr int kRounds = 3;

// A loopback server living on its own thread.
// One exchange through HttpService on a new client, waiting on a real event loop.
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

// Milliseconds for `n` sequential exchanges through HttpService.
double oursSmall(const bench::ServerThread& server, int n) {
    HttpService service;
    RequestModel request;
    request.url = server.url("/small");
    if (exchange(service, request).statusCode != 200) qFatal("small exchange failed");
    QElapsedTimer timer;
    timer.start();
    for (int i = 0; i < n; ++i) {
        if (exchange(service, request).statusCode != 200) qFatal("small exchange failed");
    }
    return double(timer.nsecsElapsed()) / 1e6;
}

// Milliseconds for one curl process fetching the URL `n` times. "Connection: close" makes
// every transfer open a fresh connection, as each of our clients does.
double curlSmall(const bench::ServerThread& server, int n) {
    QByteArray config;
    for (int i = 0; i < n; ++i) {
        config += "url = \"" + server.url("/small").toUtf8() + "\"\noutput = \"/dev/null\"\n";
    }
    QProcess curl;
    QElapsedTimer timer;
    timer.start();
    curl.start(u"curl"_s,
               {u"-sS"_s, u"--fail"_s, u"-H"_s, u"Connection: close"_s, u"-K"_s, u"-"_s});
    curl.write(config);
    curl.closeWriteChannel();
    if (!curl.waitForFinished(600000) || curl.exitCode() != 0) {
        qFatal("curl failed: %s", curl.readAllStandardError().constData());
    }
    return double(timer.nsecsElapsed()) / 1e6;
}

// The peer's buffer is reserved from Content-Length on the first chunk, as the program
// reserves its own, so neither pays for growing it.
struct PlainSink {
    CURL* easy = nullptr;
    QByteArray body;
    bool sized = false;
};

size_t appendReserved(char* data, size_t size, size_t count, void* out) {
    auto* sink = static_cast<PlainSink*>(out);
    if (!sink->sized) {
        sink->sized = true;
        curl_off_t length = -1;
        if (curl_easy_getinfo(sink->easy, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &length) ==
                CURLE_OK &&
            length > 0)
            sink->body.reserve(qsizetype(length));
    }
    sink->body.append(data, qsizetype(size * count));
    return size * count;
}

// Milliseconds for the large body through a plain libcurl easy handle into memory.
double plainLarge(const bench::ServerThread& server) {
    PlainSink sink;
    sink.easy = curl_easy_init();
    const QByteArray url = server.url("/large").toUtf8();
    curl_easy_setopt(sink.easy, CURLOPT_URL, url.constData());
    curl_easy_setopt(sink.easy, CURLOPT_WRITEFUNCTION, &appendReserved);
    curl_easy_setopt(sink.easy, CURLOPT_WRITEDATA, &sink);
    curl_easy_setopt(sink.easy, CURLOPT_PROXY, "");
    QElapsedTimer timer;
    timer.start();
    const CURLcode rc = curl_easy_perform(sink.easy);
    const double ms = double(timer.nsecsElapsed()) / 1e6;
    curl_easy_cleanup(sink.easy);
    if (rc != CURLE_OK || qint64(sink.body.size()) != kLargeSize)
        qFatal("plain libcurl download failed");
    return ms;
}

struct Landing {
    double wallMs = 0;   // from the send until the answer is in the caller's hands
    double uiCpuMs = 0;  // CPU time of the calling (UI) thread over the same span
};

Landing oursLarge(const bench::ServerThread& server) {
    HttpService service;
    RequestModel request;
    request.url = server.url("/large");
    auto client = std::make_shared<HttpClient>();
    ResponseModel response;
    Landing landing;
    QEventLoop loop;
    QElapsedTimer timer;
    const double cpuAtSend = bench::threadCpuMs();
    timer.start();
    service.sendRequest(request, client, [&](ResponseModel r) {
        landing.uiCpuMs = bench::threadCpuMs() - cpuAtSend;
        landing.wallMs = double(timer.nsecsElapsed()) / 1e6;
        response = std::move(r);
        loop.quit();
    });
    loop.exec();
    client->close();
    if (response.sizeBytes != kLargeSize)
        qFatal("large exchange failed: %s", response.body.left(200).constData());
    return landing;
}

double peakRssMb() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return double(usage.ru_maxrss) / 1024.0;
}

template <typename F>
double best(F&& run) {
    double min = std::numeric_limits<double>::max();
    for (int i = 0; i < kRounds; ++i) min = std::min(min, run());
    return min;
}

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const int n = argc > 1 ? std::max(2, QByteArray(argv[1]).toInt()) : 500;
    bench::ServerThread server([](LoopbackServer& s) {
        const QByteArray small = R"({"id":1,"name":"bench","tags":["a","b","c"],)"
                                 R"("price":12.5,"active":true,"note":"small body"})";
        s.route("/small", [small](const RecordedRequest&) { return Reply::json(200, small); });
        s.route("/large", [](const RecordedRequest&) { return Reply::generated(kLargeSize); });
    });

    std::printf("Small exchanges: %d sequential GETs of a %s\n", n, "~100-byte JSON body");
    const double ours = best([&] { return oursSmall(server, n); }) / n;
    // One process start is not an exchange: take it out by the difference of two runs.
    const double curlN = best([&] { return curlSmall(server, n); });
    const double curl1 = best([&] { return curlSmall(server, 1); });
    const double curl = (curlN - curl1) / (n - 1);
    std::printf("  HttpService (new client each):       %8.3f ms per exchange\n", ours);
    std::printf("  curl command line (fresh connection): %8.3f ms per exchange\n", curl);
    std::printf("  ratio HttpService / curl:             %8.2f\n\n", ours / curl);

    std::printf("Large download: %lld MB\n", kLargeSize / (1024 * 1024));
    const double baseRss = peakRssMb();
    std::vector<double> uiCpu;
    const double oursBig = best([&] {
        const Landing landing = oursLarge(server);
        uiCpu.push_back(landing.uiCpuMs);
        return landing.wallMs;
    });
    const double oursRss = peakRssMb();
    const double plainBig = best([&] { return plainLarge(server); });
    std::printf("  HttpService:               %8.1f ms  (%6.0f MB/s)\n", oursBig,
                double(kLargeSize) / 1048576.0 / (oursBig / 1000.0));
    std::printf("  plain libcurl into memory: %8.1f ms  (%6.0f MB/s, buffer reserved)\n", plainBig,
                double(kLargeSize) / 1048576.0 / (plainBig / 1000.0));
    std::printf("  ratio HttpService / plain: %8.2f\n", oursBig / plainBig);
    std::printf("  UI-thread CPU while it arrives: %8.2f ms  (median of %d)\n",
                bench::median(uiCpu), kRounds);
    std::printf(
        "  peak memory: %.0f MB before, %.0f MB after HttpService's downloads (body %lld MB)\n",
        baseRss, oursRss, kLargeSize / (1024 * 1024));
    return 0;
}
