// Request bodies of every kind on the wire (forms, multipart with files, a file as the
// whole body, GraphQL), the response limit against bombs and endless bodies, and bodies
// saved to a file. The loopback server records what arrived; multipart bodies are read
// back by Python's own MIME parser, not by ours.
#include "models/request_body.h"
#include "services/http_client.h"
#include "services/http_service.h"
#include "support/loopback_server.h"

#include <QCryptographicHash>
#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <memory>
#include <optional>

using namespace Qt::StringLiterals;

// The refusal table further down has a RequestModel column, and QTest carries column values as
// meta types, so the model has to be declared as one at global scope before it is used there.
Q_DECLARE_METATYPE(RequestModel)

namespace {

// What one exchange has reported so far, shared by the callbacks that fill it and the test that
// reads it. An empty response means the exchange has not finished; progress keeps the reports in
// arrival order; onDone is set just while waitFor is blocking.
struct Outcome {
    std::optional<ResponseModel> response;
    QList<TransferProgress> progress;
    std::function<void()> onDone;
};

// Starts the exchange and returns without waiting for its end. The HttpService is a local that is
// gone by then, so the callbacks hold the shared Outcome by value and nothing here may depend on
// the service staying alive. A negative limit leaves the service's own default in place.
std::shared_ptr<Outcome> start(const RequestModel& request,
                               const std::shared_ptr<HttpClient>& client,
                               const QString& saveTo = {}, qint64 limit = -1) {
    auto outcome = std::make_shared<Outcome>();
    HttpService service;
    if (limit >= 0) service.setResponseLimit(limit);
    service.sendRequest(
        request, client,
        [outcome](ResponseModel r) {
            // Stored before onDone runs, so whoever is woken by it finds the response already set.
            outcome->response = std::move(r);
            if (outcome->onDone) outcome->onDone();
        },
        [outcome](const TransferProgress& p) { outcome->progress.append(p); }, saveTo);
    return outcome;
}

// Blocks in a local event loop until the response is there or the time is up, and returns false on
// timeout. The first check covers a response delivered before anyone waited: onDone was not set
// then, so the loop would sit out the whole timeout.
bool waitFor(const std::shared_ptr<Outcome>& outcome, int timeoutMs = 60000) {
    if (outcome->response) return true;
    QEventLoop loop;
    QTimer::singleShot(timeoutMs, &loop, &QEventLoop::quit);
    outcome->onDone = [&loop] { loop.quit(); };
    loop.exec();
    // The callback refers to the loop on this stack frame. After a timeout the exchange may still
    // finish later, and it must not find a callback to a loop that no longer exists.
    outcome->onDone = nullptr;
    return outcome->response.has_value();
}

// One exchange from start to end on a client of its own. An empty result means it timed out; a
// failed exchange does return a response, with status 0 and the message as its body.
std::optional<ResponseModel> exchange(const RequestModel& request, const QString& saveTo = {},
                                      qint64 limit = -1) {
    auto outcome = start(request, std::make_shared<HttpClient>(), saveTo, limit);
    if (!waitFor(outcome)) return std::nullopt;
    return outcome->response;
}

// Sets just the address, the method and the body kind. Content type, fields, parts and files are
// left to each test, which sets what its kind needs.
RequestModel post(const QString& url, const QString& kind) {
    RequestModel r;
    r.url = url;
    r.method = u"POST"_s;
    r.bodyKind = kind;
    return r;
}

// The same seed gives the same bytes on each run, so a failure can be repeated. The planted text
// is 14 bytes long (2 + 10 + 2) and replaces 14 bytes from offset 10, so the size stays exactly
// what the caller asked for.
QByteArray randomBytes(qsizetype size, quint32 seed) {
    QByteArray bytes(size, Qt::Uninitialized);
    QRandomGenerator generator(seed);
    for (char& c : bytes) c = char(generator.bounded(256));
    // Line ends and a boundary-like line, where a careless writer or parser slips.
    if (size > 64) bytes.replace(10, 14, "\r\n--boundary\r\n");
    return bytes;
}

// Lower-case hex, the same form as Python's hexdigest(), so that the strings from the script can
// be compared directly.
QString sha256(const QByteArray& bytes) {
    return QString::fromLatin1(QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex());
}

// Python's email package reads the body as a MIME message; one object per part.
QJsonArray parseMultipart(const RecordedRequest& request) {
    // The boundary is in the Content-Type header and not in the body, so the script puts that
    // header, passed as its argument, in front of the bytes from stdin. Payloads come back as
    // hashes because JSON cannot carry raw bytes. sys.exit with a text prints it to stderr and
    // ends with code 1, which the caller treats as a failure.
    static const char script[] = R"(
import sys, json, hashlib, email, email.policy
data = sys.stdin.buffer.read()
head = b"MIME-Version: 1.0\r\nContent-Type: " + sys.argv[1].encode() + b"\r\n\r\n"
message = email.message_from_bytes(head + data, policy=email.policy.HTTP)
if not message.is_multipart(): sys.exit("not multipart: " + message.get_content_type())
parts = []
for part in message.iter_parts():
    payload = part.get_payload(decode=True)
    parts.append({"name": part.get_param("name", header="content-disposition"),
                  "filename": part.get_filename(),
                  "type": part.get("content-type"),
                  "sha256": hashlib.sha256(payload).hexdigest()})
print(json.dumps(parts))
)";
    QProcess python;
    python.start(u"python3"_s, {u"-c"_s, QString::fromLatin1(script),
                                QString::fromLatin1(request.header("content-type").value_or(""))});
    python.write(request.body);
    // The script reads stdin up to its end. Without closing the channel it would wait for more
    // input until the 30 second limit below runs out.
    python.closeWriteChannel();
    // Covers a Python that did not start, one that hung and one that rejected the body. The empty
    // array returned then fails the size check in the calling test, with the reason in the log.
    if (!python.waitForFinished(30000) || python.exitCode() != 0) {
        qWarning() << python.readAllStandardError();
        return {};
    }
    return QJsonDocument::fromJson(python.readAllStandardOutput()).array();
}

}  // namespace

// Each test gets a server of its own from init(), so recorded requests do not carry over. The
// folder lives as long as the object and is shared by the tests, so a file written again under the
// same name replaces the earlier one.
class TestRequestBodies final : public QObject {
    Q_OBJECT

private:
    std::unique_ptr<LoopbackServer> _server;
    QTemporaryDir _dir;

    // Writes a file for a request to send and returns its path, or an empty path when writing
    // failed. The QFile closes as the function returns, which flushes it, so the bytes are on disk
    // before the request is started.
    QString _file(const QString& name, const QByteArray& bytes) {
        const QString path = _dir.filePath(name);
        QFile f(path);
        if (!f.open(QIODevice::WriteOnly) || f.write(bytes) != bytes.size()) return {};
        return path;
    }

private Q_SLOTS:
    // Paths without a route of their own get a 200 from this handler, so tests that look just at
    // what was sent need not set up an answer.
    void init() {
        _server = std::make_unique<LoopbackServer>();
        _server->setDefaultHandler([](const RecordedRequest&) { return Reply::text(200, "ok"); });
    }
    void cleanup() { _server.reset(); }

    void formFieldsAreFormEncoded() {
        RequestModel r = post(_server->url("/form"), request_body::kForm);
        r.bodyContentType = request_body::kFormType;
        r.formFields = OrderedMap{
            {u"a b"_s, u"1&2=3"_s}, {u"caf\u00e9"_s, u"\u20ac+"_s}, {u"empty"_s, QString()}};
        r.body = u"the typed text, not sent"_s;
        QVERIFY(exchange(r));
        const RecordedRequest got = _server->lastRequest();
        // Space becomes +, while & and = inside a value become %26 and %3D so that they cannot
        // split the field. A literal + is sent as %2B, since a bare one would be read as a space.
        // Other characters go as their UTF-8 bytes: é is C3 A9, the euro sign E2 82 AC. An empty
        // value keeps its equals sign.
        QCOMPARE(got.body, "a+b=1%262%3D3&caf%C3%A9=%E2%82%AC%2B&empty=");
        QCOMPARE(got.header("content-type"), "application/x-www-form-urlencoded");
    }

    // Mixes text and file parts, with and without a content type, plus one that is switched off.
    // The file contents hold line ends and a line that looks like a boundary, so a damaged split
    // shows up as a wrong hash.
    void multipartPartsAsAParserReadsThem() {
        const QByteArray png = randomBytes(300'000, 1);
        const QByteArray data = randomBytes(70'000, 2);
        RequestModel r = post(_server->url("/upload"), request_body::kMultipart);
        r.bodyContentType = request_body::kMultipartType;
        r.multipartParts = {
            {.name = u"title"_s, .value = u"caf\u00e9 \"quoted\""_s},
            {.name = u"picture"_s, .isFile = true, .value = _file(u"photo one.png"_s, png)},
            {.name = u"skipped"_s, .value = u"x"_s, .enabled = false},
            {.name = u"data"_s,
             .isFile = true,
             .value = _file(u"blob.dat"_s, data),
             .contentType = u"application/x-custom"_s},
            {.name = u"meta"_s, .value = u"{\"a\":1}"_s, .contentType = u"application/json"_s},
        };
        QVERIFY(exchange(r));
        const RecordedRequest got = _server->lastRequest();
        QVERIFY(
            got.header("content-type").value_or("").startsWith("multipart/form-data; boundary="));
        const QJsonArray parts = parseMultipart(got);
        // Five parts are defined and the disabled one is left out, so later indexes move down by
        // one: "data" is part 2 and "meta" is part 3.
        QCOMPARE(parts.size(), 4);
        auto part = [&](int i) { return parts.at(i).toObject(); };
        QCOMPARE(part(0)[u"name"_s].toString(), u"title"_s);
        // The hash is of the plain UTF-8 text: quotes and the accented letter in a value must
        // arrive without escaping.
        QCOMPARE(part(0)[u"sha256"_s].toString(), sha256(u"caf\u00e9 \"quoted\""_s.toUtf8()));
        QCOMPARE(part(1)[u"name"_s].toString(), u"picture"_s);
        QCOMPARE(part(1)[u"filename"_s].toString(), u"photo one.png"_s);
        QCOMPARE(part(1)[u"type"_s].toString(), u"image/png"_s);  // guessed from the name
        QCOMPARE(part(1)[u"sha256"_s].toString(), sha256(png));
        QCOMPARE(part(2)[u"name"_s].toString(), u"data"_s);
        QCOMPARE(part(2)[u"type"_s].toString(), u"application/x-custom"_s);
        QCOMPARE(part(2)[u"sha256"_s].toString(), sha256(data));
        QCOMPARE(part(3)[u"type"_s].toString(), u"application/json"_s);
        QCOMPARE(part(3)[u"sha256"_s].toString(), sha256("{\"a\":1}"));
    }

    // A content type typed without a boundary would make the body unreadable: libcurl's
    // own, with the boundary, goes instead.
    void multipartTypeWithoutBoundaryIsLibcurls() {
        RequestModel r = post(_server->url("/upload"), request_body::kMultipart);
        r.headers = OrderedMap{{u"Content-Type"_s, u"multipart/form-data"_s}};
        r.multipartParts = {{.name = u"a"_s, .value = u"1"_s}};
        QVERIFY(exchange(r));
        QVERIFY(_server->lastRequest().header("content-type").value_or("").contains("boundary="));
        // A boundary in the header is not enough; it must be the one the body uses. Finding
        // exactly one part shows that the two agree.
        QCOMPARE(parseMultipart(_server->lastRequest()).size(), 1);
    }

    // Sends the same 2,500,000 bytes by POST and by PUT, because both methods must take their body
    // from the file. It uses start() and waitFor() rather than exchange(), as it also needs the
    // progress reports.
    void fileAsTheWholeBody() {
        const QByteArray bytes = randomBytes(2'500'000, 3);
        for (const QString& method : {u"POST"_s, u"PUT"_s}) {
            RequestModel r = post(_server->url("/file"), request_body::kFile);
            r.method = method;
            r.bodyContentType = u"application/zip"_s;
            r.bodyFile = _file(u"archive.zip"_s, bytes);
            auto outcome = start(r, std::make_shared<HttpClient>());
            QVERIFY(waitFor(outcome));
            QCOMPARE(outcome->response->statusCode, 200);
            const RecordedRequest got = _server->lastRequest();
            QCOMPARE(got.method, method.toLatin1());
            QCOMPARE(got.header("content-type"), "application/zip");
            // The size is announced up front, so the file goes out with a known length.
            QCOMPARE(got.header("content-length"), QByteArray::number(bytes.size()));
            QVERIFY(got.body == bytes);
            // Reports (if the exchange took long enough for one) know the whole size.
            for (const TransferProgress& p : outcome->progress)
                QCOMPARE(p.sendTotal, qint64(bytes.size()));
        }
    }

    // Nothing goes out when a file cannot be read, and the message names it.
    void missingOrUnreadableFileIsRefusedBeforeSending_data() {
        QTest::addColumn<RequestModel>("request");
        QTest::addColumn<QString>("error");
        const QString missing = u"/nonexistent/folder/report.pdf"_s;
        // A _data function runs before init(), so no server exists yet and the address is a
        // placeholder. The test puts the real one in after fetching the row.
        RequestModel file = post(u"URL"_s, request_body::kFile);
        file.bodyFile = missing;
        QTest::newRow("body file missing") << file << u"Error: File not found: "_s + missing;
        RequestModel none = post(u"URL"_s, request_body::kFile);
        // With no file chosen the path is empty, so the message ends right after the colon.
        QTest::newRow("no body file chosen") << none << u"Error: File not found: "_s;
        RequestModel part = post(u"URL"_s, request_body::kMultipart);
        // The first part could be sent as it is. One missing file must still stop the whole
        // request, not just its own part.
        part.multipartParts = {{.name = u"a"_s, .value = u"1"_s},
                               {.name = u"doc"_s, .isFile = true, .value = missing}};
        QTest::newRow("part file missing") << part << u"Error: File not found: "_s + missing;
        RequestModel folder = post(u"URL"_s, request_body::kFile);
        // This path exists but is a folder, and it gets the same message as a missing file.
        folder.bodyFile = u"/"_s;
        QTest::newRow("a folder") << folder << u"Error: File not found: /"_s;
    }
    void missingOrUnreadableFileIsRefusedBeforeSending() {
        QFETCH(RequestModel, request);
        QFETCH(QString, error);
        request.url = _server->url("/never");
        const auto response = exchange(request);
        QVERIFY(response);
        // Failures come through the ordinary response callback: status 0, with the message as the
        // body text.
        QCOMPARE(response->statusCode, 0);
        QCOMPARE(response->bodyText(), error);
        QCOMPARE(_server->requests().size(), 0);
    }

    void graphqlIsOneJsonObject() {
        RequestModel r = post(_server->url("/graphql"), request_body::kGraphql);
        r.bodyContentType = u"application/json"_s;
        r.graphqlQuery = u"query Hero($id: ID!) { hero(id: $id) { name } }"_s;
        // Typed as text over several lines, but expected on the wire as a nested object, not as a
        // string. The accented letter checks the encoding on the way.
        r.graphqlVariables = u"{\n  \"id\": \"1\u00e9\"\n}"_s;
        r.graphqlOperationName = u"Hero"_s;
        QVERIFY(exchange(r));
        const RecordedRequest got = _server->lastRequest();
        QCOMPARE(got.header("content-type"), "application/json");
        const QJsonObject body = QJsonDocument::fromJson(got.body).object();
        // QJsonObject returns its keys sorted, so this checks which keys exist and says nothing
        // about their order in the body.
        QCOMPARE(body.keys(), (QStringList{u"operationName"_s, u"query"_s, u"variables"_s}));
        QCOMPARE(body[u"query"_s].toString(), *r.graphqlQuery);
        QCOMPARE(body[u"variables"_s].toObject()[u"id"_s].toString(), u"1\u00e9"_s);
        QCOMPARE(body[u"operationName"_s].toString(), u"Hero"_s);

        // Blank variables and no name: only the query.
        r.graphqlVariables = u"  "_s;
        r.graphqlOperationName = QString();
        QVERIFY(exchange(r));
        QCOMPARE(QJsonDocument::fromJson(_server->lastRequest().body).object().keys(),
                 QStringList{u"query"_s});

        // Variables that are not a JSON object: not sent, and why.
        _server->clearRequests();
        r.graphqlVariables = u"{\n  \"id\": 1,\n}"_s;
        auto response = exchange(r);
        QCOMPARE(response->bodyText(),
                 u"Error: GraphQL: Variables are not valid JSON (line 3, column 1)"_s);
        // Valid JSON this time, but an array, so it passes the parser and is refused by a separate
        // check with its own message.
        r.graphqlVariables = u"[1]"_s;
        response = exchange(r);
        QVERIFY(response->bodyText().contains(u"must be a JSON object"_s));
        // Counted since clearRequests() above, so neither refused set of variables reached the
        // server.
        QCOMPARE(_server->requests().size(), 0);
    }

    // The limit counts decoded bytes as they arrive: a few kilobytes that unfold into a
    // gigabyte, or a body that never ends, stop at the limit with the way out named.
    void limitStopsBombsAndEndlessBodies_data() {
        // An empty fixture name selects the generated body in place of a file. The first row has
        // two layers of coding, so both must be undone while counting.
        QTest::addColumn<QString>("fixture");
        QTest::addColumn<QByteArray>("coding");
        QTest::newRow("gzip of gzip") << u"zeros_1gib.gz.gz"_s << QByteArray("gzip, gzip");
        QTest::newRow("brotli") << u"zeros_1gib.br"_s << QByteArray("br");
        QTest::newRow("zstd") << u"zeros_1gib.zst"_s << QByteArray("zstd");
        QTest::newRow("endless") << QString() << QByteArray();
    }
    void limitStopsBombsAndEndlessBodies() {
        QFETCH(QString, fixture);
        QFETCH(QByteArray, coding);
        Reply reply;
        if (fixture.isEmpty()) {
            // 1 << 40 is 1,099,511,627,776 bytes, far more than the test could read in its time.
            // Sent chunked, it announces no length, so the limit can act just on what has arrived.
            reply = Reply::generated(qint64(1) << 40);
            reply.chunked = true;
        } else {
            QFile f(QFINDTESTDATA(u"../support/bombs/"_s + fixture));
            QVERIFY(f.open(QIODevice::ReadOnly));
            reply = Reply::bytes(200, f.readAll(), "application/octet-stream");
            reply.withHeader("Content-Encoding", coding);
        }
        _server->route("/bomb", [reply](const RecordedRequest&) { return reply; });
        RequestModel r;
        r.url = _server->url("/bomb");
        // 8 << 20 is 8,388,608 bytes, which the message below shows as 8 MB.
        auto outcome = start(r, std::make_shared<HttpClient>(), {}, qint64(8) << 20);
        QVERIFY(waitFor(outcome));
        QCOMPARE(outcome->response->statusCode, 0);
        QCOMPARE(outcome->response->bodyText(),
                 u"Error: Response larger than 8 MB; use Send and Save to File"_s);
        // Progress never set decoded bytes against the coded length.
        for (const TransferProgress& p : outcome->progress) {
            QVERIFY(p.received <= qint64(8) << 20);
            QCOMPARE(p.expected, qint64(-1));
        }
    }

    // Sizes in the text count in powers of 1024: 1 << 30, or 1,073,741,824 bytes, reads as 1 GB
    // and 100 << 20 as 100 MB.
    void defaultLimitIsOneGigabyte() {
        QCOMPARE(HttpService().responseLimit(), qint64(1) << 30);
        QCOMPARE(HttpService::limitText(qint64(1) << 30), u"1 GB"_s);
        QCOMPARE(HttpService::limitText(qint64(100) << 20), u"100 MB"_s);
        QCOMPARE(HttpService::limitText(qint64(4) << 30), u"4 GB"_s);
    }

    void bodySavedToAFile() {
        _server->route("/download", [](const RecordedRequest&) {
            return Reply::generated(3'000'000).withHeader("Content-Type", "text/plain");
        });
        RequestModel r;
        r.url = _server->url("/download");
        QTemporaryDir folder;
        const QString target = folder.filePath(u"saved.txt"_s);
        {
            QFile old(target);
            // The target already holds an older, shorter file. The inner scope closes it before
            // the exchange, and the checks on size and content below show that it was replaced,
            // not appended to.
            QVERIFY(old.open(QIODevice::WriteOnly) && old.write("an older file") > 0);
        }
        // The limit is for memory: a body saved to a file is not held to it.
        const auto response = exchange(r, target, 1000);
        QVERIFY(response);
        QCOMPARE(response->statusCode, 200);
        // The size is still reported although the body in memory stays empty, because the bytes
        // went to the file.
        QCOMPARE(response->sizeBytes, qint64(3'000'000));
        QCOMPARE(response->body, QByteArray());
        QVERIFY(response->details);
        QCOMPARE(response->details->savedTo, target);
        QFile f(target);
        QVERIFY(f.open(QIODevice::ReadOnly));
        const QByteArray saved = f.readAll();
        QCOMPARE(saved.size(), 3'000'000);
        bool pattern = true;
        for (qsizetype i = 0; i < saved.size() && pattern; ++i)
            pattern = saved.at(i) == Reply::generatedByte(i);
        QVERIFY(pattern);
        // Hidden files are listed too, so a temporary file left under a dotted name would be
        // noticed.
        QCOMPARE(QDir(folder.path()).entryList(QDir::Files | QDir::Hidden),
                 QStringList{u"saved.txt"_s});
    }

    // Cancelled or failed half way: the old file stays as it was and no partial file is
    // left beside it.
    void savingThatDoesNotFinishLeavesNoFile() {
        Reply trickle = Reply::generated(10'000'000);
        // In pieces of 64 KiB, 10,000,000 bytes take 153 pieces; at 20 ms each that is about 3
        // seconds, long enough to cancel in the middle.
        trickle.trickleBytes = 64 * 1024;
        trickle.trickleMs = 20;
        _server->route("/slow", [trickle](const RecordedRequest&) { return trickle; });
        Reply broken = Reply::generated(500'000);
        broken.neverFinish = true;
        broken.close = true;
        _server->route("/broken", [broken](const RecordedRequest&) { return broken; });
        QTemporaryDir folder;
        const QString fresh = folder.filePath(u"fresh.bin"_s);

        RequestModel r;
        r.url = _server->url("/slow");
        auto client = std::make_shared<HttpClient>();
        auto outcome = start(r, client, fresh);
        // Waits until some of the body has arrived. Closing the client earlier would test a
        // request that never got to writing.
        QTRY_VERIFY(!outcome->progress.isEmpty() && outcome->progress.last().received > 0);
        client->close();
        QVERIFY(waitFor(outcome));
        QCOMPARE(outcome->response->statusCode, 0);
        // Polled, so the partial file may disappear shortly after the response callback.
        QTRY_COMPARE(QDir(folder.path()).entryList(QDir::Files | QDir::Hidden), QStringList());

        // A server that drops the connection mid-body; a timeout ends its wait.
        HttpService service;
        service.setTimeoutSeconds(2);
        r.url = _server->url("/broken");
        std::optional<ResponseModel> failed;
        // The callback refers to a local variable, so the test has to wait for the answer before
        // it returns. It also passes no progress callback, which the service must accept.
        service.sendRequest(
            r, std::make_shared<HttpClient>(),
            [&](ResponseModel response) { failed = std::move(response); }, nullptr, fresh);
        QTRY_VERIFY_WITH_TIMEOUT(failed.has_value(), 20000);
        QCOMPARE(failed->statusCode, 0);
        QCOMPARE(QDir(folder.path()).entryList(QDir::Files | QDir::Hidden), QStringList());

        // A folder that cannot be written: said at once.
        failed.reset();
        // The earlier result had to be emptied first, otherwise the wait below would end at once
        // on the previous failure. This folder does not exist, so the file cannot be created.
        service.sendRequest(
            r, std::make_shared<HttpClient>(),
            [&](ResponseModel response) { failed = std::move(response); }, nullptr,
            u"/nonexistent/folder/x.bin"_s);
        QTRY_VERIFY(failed.has_value());
        QVERIFY2(
            failed->bodyText().startsWith(u"Error: Could not save to /nonexistent/folder/x.bin"_s),
            failed->body.constData());
    }
};

// Supplies main() with a QCoreApplication, whose event loop the exchanges need, without a display.
// The .moc include below is required because the Q_OBJECT class is defined in a .cpp file.
QTEST_GUILESS_MAIN(TestRequestBodies)
#include "test_request_bodies.moc"
