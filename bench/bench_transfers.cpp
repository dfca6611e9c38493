// Large bodies both ways, next to the curl command line on the same server:
//
//   1. A 1 GB file uploaded as the whole body (Binary File) against `curl -T`, and as the
//      file part of a multipart form against `curl -F`.
//   2. A 2 GB answer saved with Send and Save to File against `curl -o`.
//
// Each transfer runs in a fresh process (this program re-started with --child, or curl
// under /usr/bin/time), so its peak resident memory is its own; "above rest" is the peak
// during the transfer (the mark reset just before it) less what the process held at its
// start (for curl: its peak for a tiny exchange). The server is a small Python one in a
// process of its own that reads uploads into nothing and writes downloads from one buffer,
// so neither side pays for it. Times are the best of a few rounds.
//
// Usage: bench_transfers [rounds]    (rounds defaults to 3)
#include "models/request_body.h"
#include "services/http_client.h"
#include "services/http_service.h"

#include "bench_table.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <cstdio>
#include <limits>
#include <memory>

using namespace Qt::StringLiterals;

namespace {

constexpr qint64 kUploadSize = 1024LL * 1024 * 1024;
constexpr qint64 kDownloadSize = 2048LL * 1024 * 1024;
constexpr double kMemoryGoalMb = 50;

const char kServer[] = R"PY(
import http.server, socketserver, sys
CHUNK = b"x" * (1 << 20)
class Handler(http.server.BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"
    def log_message(self, *a): pass
    def _drain(self):
        n = 0
        if self.headers.get("Transfer-Encoding", "").lower() == "chunked":
            while True:
                size = int(self.rfile.readline().split(b";")[0], 16)
                if size == 0:
                    while self.rfile.readline() not in (b"\r\n", b"\n", b""): pass
                    break
                while size:
                    got = self.rfile.read(min(size, 1 << 20)); size -= len(got); n += len(got)
                self.rfile.readline()
        else:
            left = int(self.headers.get("Content-Length", "0"))
            while left:
                got = self.rfile.read(min(left, 1 << 20))
                if not got: break
                left -= len(got); n += len(got)
        body = str(n).encode()
        self.send_response(200)
        self.send_header("Content-Length", str(len(body)))
        self.end_headers()
        self.wfile.write(body)
    do_PUT = _drain
    do_POST = _drain
    def do_GET(self):
        size = int(self.path.split("=")[-1]) if "=" in self.path else 0
        self.send_response(200)
        self.send_header("Content-Type", "application/octet-stream")
        self.send_header("Content-Length", str(size))
        self.end_headers()
        while size:
            piece = CHUNK if size >= len(CHUNK) else CHUNK[:size]
            self.wfile.write(piece); size -= len(piece)
class Server(socketserver.ThreadingMixIn, http.server.HTTPServer):
    daemon_threads = True
server = Server(("127.0.0.1", 0), Handler)
print(server.server_address[1], flush=True)
server.serve_forever()
)PY";

double currentRssMb() {
    QFile statm(u"/proc/self/statm"_s);
    if (!statm.open(QIODevice::ReadOnly)) return 0;
    return statm.readAll().split(' ').value(1).toDouble() * 4096.0 / 1048576.0;
}

// In the child: one transfer through HttpService; prints "rest peak ms".
int child(const QString& kind, const QString& url, const QString& path) {
    HttpService service;
    RequestModel request;
    request.url = url;
    if (kind == u"file") {
        request.method = u"PUT"_s;
        request.bodyKind = request_body::kFile;
        request.bodyFile = path;
        request.bodyContentType = u"application/octet-stream"_s;
    } else if (kind == u"multipart") {
        request.method = u"POST"_s;
        request.bodyKind = request_body::kMultipart;
        request.multipartParts = {
            {.name = u"file"_s, .isFile = true, .value = path, .contentType = {}}};
    }
    const QString saveTo = kind == u"download" ? path : QString();
    // Everything the transfer needs is loaded: a first small exchange is not measured.
    {
        RequestModel warm;
        warm.url = url.section(u'?', 0, 0) + u"?size=1"_s;
        QEventLoop loop;
        service.sendRequest(warm, std::make_shared<HttpClient>(),
                            [&](ResponseModel) { loop.quit(); });
        loop.exec();
    }
    // The high-water mark starts again here (Linux: "5" into clear_refs), so the peak is the
    // transfer's, not the start's.
    {
        QFile clear(u"/proc/self/clear_refs"_s);
        if (!clear.open(QIODevice::WriteOnly) || clear.write("5") != 1)
            qFatal("cannot reset the peak memory mark");
    }
    const double rest = currentRssMb();
    ResponseModel response;
    QEventLoop loop;
    QElapsedTimer timer;
    timer.start();
    service.sendRequest(
        request, std::make_shared<HttpClient>(),
        [&](ResponseModel r) {
            response = std::move(r);
            loop.quit();
        },
        {}, saveTo);
    loop.exec();
    const double ms = double(timer.nsecsElapsed()) / 1e6;
    // The server answers with the number of body bytes it read.
    const qint64 read = response.body.trimmed().toLongLong();
    const bool whole = kind == u"file"        ? read == kUploadSize
                       : kind == u"multipart" ? read > kUploadSize
                                              : response.sizeBytes == kDownloadSize;
    if (response.statusCode != 200 || !whole) {
        std::fprintf(stderr, "transfer failed: %s\n", response.body.left(300).constData());
        return 1;
    }
    std::printf("%.1f %.1f %.1f\n", rest,
                std::max(rest, bench::peakMemoryMb(QCoreApplication::applicationPid())), ms);
    return 0;
}

struct Run {
    double aboveRestMb = 0;
    double ms = 0;
};

Run runOurs(const QString& kind, const QString& url, const QString& path) {
    QProcess p;
    p.start(QCoreApplication::applicationFilePath(), {u"--child"_s, kind, url, path});
    if (!p.waitForFinished(-1) || p.exitCode() != 0)
        qFatal("our %s transfer failed: %s", qPrintable(kind),
               p.readAllStandardError().constData());
    const QList<QByteArray> f = p.readAllStandardOutput().trimmed().split(' ');
    return {f.value(1).toDouble() - f.value(0).toDouble(), f.value(2).toDouble()};
}

// curl under /usr/bin/time: its peak resident set (MB) and its wall time (ms).
std::pair<double, double> timedCurl(const QStringList& args) {
    QProcess p;
    p.start(u"/usr/bin/time"_s, QStringList{u"-f"_s, u"%M %e"_s, u"curl"_s, u"-sS"_s, u"--fail"_s,
                                            u"--noproxy"_s, u"*"_s} +
                                    args);
    QElapsedTimer timer;
    timer.start();
    if (!p.waitForFinished(-1) || p.exitCode() != 0)
        qFatal("curl failed: %s", p.readAllStandardError().constData());
    const double ms = double(timer.nsecsElapsed()) / 1e6;
    const QList<QByteArray> lines = p.readAllStandardError().trimmed().split('\n');
    return {lines.last().split(' ').value(0).toDouble() / 1024.0, ms};
}

Run runCurl(const QStringList& args, double restMb) {
    const auto [peak, ms] = timedCurl(args);
    return {std::max(0.0, peak - restMb), ms};
}

template <typename F>
Run best(int rounds, F&& run) {
    Run out{std::numeric_limits<double>::max(), std::numeric_limits<double>::max()};
    for (int i = 0; i < rounds; ++i) {
        const Run r = run();
        out.aboveRestMb = std::min(out.aboveRestMb, r.aboveRestMb);
        out.ms = std::min(out.ms, r.ms);
    }
    return out;
}

void writeFile(const QString& path, qint64 size) {
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly)) qFatal("cannot write %s", qPrintable(path));
    QByteArray block(1 << 20, Qt::Uninitialized);
    for (qsizetype i = 0; i < block.size(); ++i) block[i] = char((i * 131) % 251);
    for (qint64 left = size; left > 0; left -= block.size())
        f.write(block.constData(), std::min<qint64>(left, block.size()));
}

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    if (argc == 5 && QByteArray(argv[1]) == "--child")
        return child(QString::fromLocal8Bit(argv[2]), QString::fromLocal8Bit(argv[3]),
                     QString::fromLocal8Bit(argv[4]));
    const int rounds = argc > 1 ? std::max(1, QByteArray(argv[1]).toInt()) : 3;

    QProcess server;
    server.start(u"python3"_s, {u"-c"_s, QString::fromLatin1(kServer)});
    if (!server.waitForReadyRead(10000)) qFatal("the upload server did not start");
    const QString base = u"http://127.0.0.1:"_s + QString::fromLatin1(server.readLine().trimmed());
    QTemporaryDir dir(QDir::tempPath() + u"/bench_transfers-XXXXXX"_s);
    const QString upload = dir.filePath(u"upload.bin"_s);
    const QString download = dir.filePath(u"download.bin"_s);
    writeFile(upload, kUploadSize);

    // curl's own resident set for a tiny exchange: its rest.
    const double curlRest = timedCurl({base + u"/?size=1"_s, u"-o"_s, u"/dev/null"_s}).first;
    std::printf("Uploads of %lld MB, download of %lld MB, best of %d; curl at rest %.1f MB\n",
                kUploadSize >> 20, kDownloadSize >> 20, rounds, curlRest);

    const Run oursFile = best(rounds, [&] { return runOurs(u"file"_s, base + u"/up"_s, upload); });
    const Run curlFile = best(rounds, [&] {
        return runCurl({u"-T"_s, upload, base + u"/up"_s, u"-o"_s, u"/dev/null"_s}, curlRest);
    });
    const Run oursForm =
        best(rounds, [&] { return runOurs(u"multipart"_s, base + u"/form"_s, upload); });
    const Run curlForm = best(rounds, [&] {
        return runCurl({u"-F"_s, u"file=@"_s + upload, base + u"/form"_s, u"-o"_s, u"/dev/null"_s},
                       curlRest);
    });
    const QString big = base + u"/?size="_s + QString::number(kDownloadSize);
    const Run oursDown = best(rounds, [&] { return runOurs(u"download"_s, big, download); });
    const Run curlDown = best(rounds, [&] { return runCurl({big, u"-o"_s, download}, curlRest); });

    const auto mbps = [](qint64 bytes, double ms) {
        return double(bytes) / 1048576.0 / (ms / 1e3);
    };
    std::printf("  binary upload:    ours %6.0f MB/s, curl -T %6.0f MB/s\n",
                mbps(kUploadSize, oursFile.ms), mbps(kUploadSize, curlFile.ms));
    std::printf("  multipart upload: ours %6.0f MB/s, curl -F %6.0f MB/s\n",
                mbps(kUploadSize, oursForm.ms), mbps(kUploadSize, curlForm.ms));
    std::printf("  download to file: ours %6.0f MB/s, curl -o %6.0f MB/s\n\n",
                mbps(kDownloadSize, oursDown.ms), mbps(kDownloadSize, curlDown.ms));

    bench::printHeader();
    bench::printRow("upload 1 GB file: peak memory above rest", oursFile.aboveRestMb,
                    curlFile.aboveRestMb, "MB", kMemoryGoalMb, "curl -T");
    bench::printRow("upload 1 GB multipart: peak memory above rest", oursForm.aboveRestMb,
                    curlForm.aboveRestMb, "MB", kMemoryGoalMb, "curl -F");
    // Throughput at least 0.8 of curl's: the time at most 1.25 of curl's.
    bench::printRow("upload 1 GB file: time (>= 0.8x curl's speed)", oursFile.ms, curlFile.ms, "ms",
                    curlFile.ms * 1.25, "curl -T");
    bench::printRow("upload 1 GB multipart: time (>= 0.8x speed)", oursForm.ms, curlForm.ms, "ms",
                    curlForm.ms * 1.25, "curl -F");
    bench::printRow("download 2 GB to file: peak memory above rest", oursDown.aboveRestMb,
                    curlDown.aboveRestMb, "MB", kMemoryGoalMb, "curl -o");
    bench::printRow("download 2 GB to file: time", oursDown.ms, curlDown.ms, "ms", std::nullopt,
                    "curl -o");
    server.kill();
    server.waitForFinished();
    return 0;
}
