// Commands against the real curl. Each command of tests/support/curl_corpus.txt is run
// by bash with the real curl and imported into the program, which then sends it; both
// arrive at the loopback server and must match in method, target, headers (order aside)
// and body bytes. Then the other way: requests with hostile values are copied as curl
// commands, run, and must arrive exactly as the program sends them.
#include "interchange/curl_export.h"
#include "interchange/curl_import.h"
#include "models/request_body.h"
#include "services/http_client.h"
#include "services/http_service.h"
#include "support/loopback_server.h"
#include "support/test_data.h"

#include <QEventLoop>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <algorithm>
#include <memory>

using namespace Qt::StringLiterals;

// Sends the same request once through the real curl and once through the program, and compares
// what a loopback server recorded from the two. Corpus commands are parsed from text, imported,
// run by bash and sent again; the opposite direction starts from a request, exports it and runs
// the result. Both end in one comparison that reduces the recordings to a common form and prints
// them as text. The server and the temporary home folder are shared by the whole class, so a step
// notes how many requests exist before it acts and then looks at what was added. The upload files
// must be written before either direction runs.
Q_DECLARE_METATYPE(RequestModel)

namespace {

// One command of the corpus with what its "#!" lines say about it. An entry with sameAs is checked
// by comparing two imports and is not sent; for the others the fields decide which notes must
// appear and which parts the comparison leaves out.
struct Entry {
    QString name;
    QString command;
    QString sameAs;
    // The part is "body", "method" or "target", and any other word is taken as a header name.
    // Header names have to be in lower case here, because normalised() lowers the names they are
    // matched with.
    QList<QPair<QString, QString>> differs;  // part, the note that must announce it
    QStringList notes;                       // notes the import must give
    int requests = 1;                        // how many requests curl sends
    bool crlf = false;
};

// Goes line by line: "### " opens an entry, a recognised "#!" line fills a field of the last one,
// and whatever is left, a misspelt "#!" line too, is added to its command. A file that cannot be
// opened gives an empty list, which corpus() catches by its minimum count.
QList<Entry> readCorpus(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) return {};
    QList<Entry> entries;
    static const QRegularExpression differs(u"^#! differs: (\\S+) \"(.*)\"$"_s);
    static const QRegularExpression note(u"^#! note: \"(.*)\"$"_s);
    for (const QString& line : QString::fromUtf8(file.readAll()).split(u'\n')) {
        if (line.startsWith(u"### ")) {
            entries.append(Entry{.name = line.mid(4).trimmed()});
        } else if (entries.isEmpty()) {
            // There is no entry yet to add the line to, and last() must not be called on an empty
            // list, so this branch has to come before those that use it.
            continue;  // the header
        } else if (line.startsWith(u"#! same-as: ")) {
            entries.last().sameAs = line.mid(12).trimmed();
        } else if (const auto m = differs.match(line); m.hasMatch()) {
            entries.last().differs.append({m.captured(1), m.captured(2)});
        } else if (const auto n = note.match(line); n.hasMatch()) {
            entries.last().notes.append(n.captured(1));
        } else if (line.startsWith(u"#! requests: ")) {
            // toInt() gives 0 for text that is not a number, and corpus() would then expect curl
            // to send nothing.
            entries.last().requests = line.mid(13).trimmed().toInt();
        } else if (line == u"#! crlf") {
            entries.last().crlf = true;
        } else {
            entries.last().command += line + u'\n';
        }
    }
    // Lines were added with their newline so that a command over several lines keeps its inner
    // breaks; the trim removes the last newline and the blank lines between entries.
    for (Entry& e : entries) e.command = e.command.trimmed();
    return entries;
}

// What arrived, with the parts each client adds of its own left out: Host and
// Content-Length (the body is compared), curl's and the program's own User-Agent,
// "Accept: */*", curl's "Expect", and the program's Accept-Encoding where curl sent none.
struct Wire {
    QByteArray method;
    QByteArray target;
    QList<QPair<QByteArray, QByteArray>> headers;
    QByteArray body;
};

// Reduces a recorded request to the parts that must agree. curlSide is null when r came from curl
// itself; for a request of the program it is curl's counterpart, which decides whether the
// program's Accept-Encoding is left out.
Wire normalised(const RecordedRequest& r, const RecordedRequest* curlSide) {
    Wire w{r.method, r.target, {}, r.body};
    // Each libcurl picks its own multipart boundary; the rest of the body must be the same.
    const QByteArray type = r.header("content-type").value_or(QByteArray());
    // "boundary=" is 9 characters long, so for "multipart/form-data; boundary=abc" mid(b + 9)
    // gives "abc". Without a boundary the value stays empty and the replacements below are
    // skipped.
    const qsizetype b = type.indexOf("boundary=");
    const QByteArray boundary = b >= 0 ? type.mid(b + 9) : QByteArray();
    for (const auto& [name, value] : r.headers) {
        const QByteArray lower = name.toLower();
        if (lower == "host" || lower == "content-length" || lower == "expect") continue;
        if (lower == "user-agent" &&
            (value.startsWith("curl/") || value.startsWith("Brindlewick-API-Editor/")))
            continue;
        if (lower == "accept" && value == "*/*") continue;
        // If curl did send Accept-Encoding, the header stays on both sides and its value has to
        // match.
        if (lower == "accept-encoding" && curlSide && !curlSide->header("accept-encoding"))
            continue;
        // The boundary is part of the Content-Type value as well as of the body, so it has to be
        // replaced in both or two equal multipart requests would differ here.
        w.headers.append({lower, lower == "content-type" && !boundary.isEmpty()
                                     ? QByteArray(value).replace(boundary, "BOUNDARY")
                                     : value});
    }
    // Sorting by name and then by value sets the order aside, while a header sent twice still
    // counts twice.
    std::sort(w.headers.begin(), w.headers.end());
    if (!boundary.isEmpty()) w.body.replace(boundary, "BOUNDARY");
    return w;
}

// Puts a request into text for comparing and for the failure message: request line, headers, then
// the size of the body and its first 200 bytes. Newlines in the body are written as \n so that it
// stays on one line.
QString describe(const Wire& w) {
    QString out = QString::fromLatin1(w.method + ' ' + w.target) + u'\n';
    for (const auto& [n, v] : w.headers) out += QString::fromUtf8(n + ": " + v) + u'\n';
    out += u"body["_s + QString::number(w.body.size()) + u"]: "_s +
           QString::fromUtf8(w.body.left(200)).replace(u'\n', u"\\n"_s);
    return out;
}

// Sends the request with a client of its own and waits up to 20 seconds for the callback. The
// response is ignored: a true result says that the exchange ended, not that it succeeded, and the
// caller looks at the server's recording instead.
bool sendWithProgram(const RequestModel& request) {
    bool done = false;
    QEventLoop loop;
    HttpService().sendRequest(request, std::make_shared<HttpClient>(), [&](ResponseModel) {
        done = true;
        loop.quit();
    });
    QTimer::singleShot(20000, &loop, &QEventLoop::quit);
    // The callback may already have run inside sendRequest(). Its quit() has no effect on a loop
    // that is not running yet, so entering the loop then would wait for the timer.
    if (!done) loop.exec();
    return done;
}

}  // namespace

// Qt Test calls initTestCase() first and fills the rows of copyAsCurl() from the slot with the
// same name and "_data".
class TestCurlWire final : public QObject {
    Q_OBJECT

private:
    LoopbackServer _server;
    // Serves as HOME and working directory for the curl runs and holds the upload files and the
    // script. It is removed with its contents when the test object goes.
    QTemporaryDir _home;

    // Runs `command` with bash and the real curl: no ~/.curlrc, no proxy, and each $NAME
    // in it standing for the text "$NAME", as the import leaves it.
    bool runWithCurl(const QString& command) {
        QProcess bash;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        // keys() returns a list of its own, so removing from env inside the loop does not disturb
        // the iteration.
        for (const QString& key : env.keys())
            if (key.endsWith(u"_proxy", Qt::CaseInsensitive)) env.remove(key);
        env.insert(u"HOME"_s, _home.path());
        env.insert(u"XDG_CONFIG_HOME"_s, _home.path());
        // Matches upper case names anywhere in the text, inside single quotes too, where bash does
        // not expand them and the extra variable changes nothing.
        static const QRegularExpression variable(u"\\$([A-Z_][A-Z0-9_]*)"_s);
        for (auto it = variable.globalMatch(command); it.hasNext();) {
            const QString name = it.next().captured(1);
            // bash expands a variable once, so with NAME set to the text "$NAME" the command
            // carries "$NAME" literally. PATH keeps its real value because bash needs it to find
            // curl.
            if (name != u"PATH") env.insert(name, u'$' + name);
        }
        bash.setProcessEnvironment(env);
        bash.setWorkingDirectory(_home.path());
        bash.setStandardOutputFile(QProcess::nullDevice());
        bash.setStandardErrorFile(QProcess::nullDevice());
        // From a file: a command with a 1 MB body is too long for one argument.
        QFile script(_home.filePath(u"command.sh"_s));
        if (!script.open(QIODevice::WriteOnly | QIODevice::Truncate)) return false;
        script.write(command.toUtf8());
        // Closing writes out what is still buffered; bash must find the whole script when it
        // starts.
        script.close();
        bash.start(u"bash"_s, {script.fileName()});
        if (!bash.waitForStarted()) return false;
        // The server answers from this thread's event loop, so wait by spinning it.
        return QTest::qWaitFor([&] { return bash.state() == QProcess::NotRunning; }, 30000);
    }

    QString withServer(QString text) const {
        text.replace(u"FILES"_s, _home.path());
        return text.replace(u"LOOPBACK"_s, u"127.0.0.1:"_s + QString::number(_server.port()));
    }

    // Sends `request` from the program after curl's request arrived; compares the two.
    void compareWithLast(const RecordedRequest& fromCurl, const RequestModel& request,
                         bool skipBody, const QList<QByteArray>& skipHeaders, bool skipTarget,
                         const QString& name) {
        // Exactly one more request has to arrive. With none, lastRequest() would be curl's own and
        // the comparison would match it with itself.
        const qsizetype before = _server.requests().size();
        QVERIFY2(sendWithProgram(request), qPrintable(name));
        QVERIFY2(_server.requests().size() == before + 1, qPrintable(name));
        Wire theirs = normalised(fromCurl, nullptr);
        Wire ours = normalised(_server.lastRequest(), &fromCurl);
        // A part the import announced as different is emptied on both sides, so that the rest of
        // the request is still compared.
        if (skipBody) theirs.body = ours.body = {};
        if (skipTarget) theirs.target = ours.target = {};
        for (Wire* w : {&theirs, &ours}) {
            w->headers.removeIf([&](const auto& h) { return skipHeaders.contains(h.first); });
        }
        const QString a = describe(theirs), b = describe(ours);
        if (a != b) qWarning().noquote() << name << "\ncurl:\n" << a << "\nprogram:\n" << b;
        QCOMPARE(b, a);
    }

private Q_SLOTS:
    void initTestCase() {
        QVERIFY(_home.isValid());
        QProcess curl;
        curl.setStandardOutputFile(QProcess::nullDevice());
        curl.start(u"curl"_s, {u"--version"_s});
        QVERIFY2(curl.waitForFinished() && curl.exitCode() == 0,
                 "the curl command line tool is needed (scripts/install-deps.sh)");
        // The files the corpus's uploads name (FILES stands for this folder).
        QByteArray binary;
        // 7919 is odd, so any 256 consecutive values of i give all 256 byte values, NUL, CR and LF
        // among them. For i = 1 the byte is 7919 % 256 = 239.
        for (int i = 0; i < 70'000; ++i) binary.append(char((i * 7919) % 256));
        // The inserted text is 14 bytes long and replaces 14, so the size stays 70,000. It looks
        // like a multipart delimiter within the data.
        binary.replace(100, 14, "\r\n--boundary\r\n");
        const QList<QPair<QString, QByteArray>> files = {
            {u"upload.txt"_s, "line one\nline two\n"},
            {u"data.bin"_s, binary},
            {u"payload.json"_s, "{\"a\": [1, 2],\n \"b\": \"\u00e9\"}\n"},
            {u"one line.txt"_s, "a=1&b=2"},
            {u"we\"ird; name,1.txt"_s, "odd\r\n"}};
        for (const auto& [name, bytes] : files) {
            QFile f(_home.filePath(name));
            QVERIFY(f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size());
        }
    }

    // Every command of the corpus, on the wire both ways.
    void corpus() {
        const QList<Entry> entries = readCorpus(support::testData(u"curl_corpus.txt"_s));
        // An unreadable corpus reads as an empty list, and without this minimum the loop would
        // pass without testing anything.
        QVERIFY(entries.size() >= 60);
        int onWire = 0, sameAs = 0, announced = 0;
        for (const Entry& e : entries) {
            QString importText = withServer(e.command);
            // The carriage returns go into the imported text alone; the command run by bash
            // further down is made from e.command with plain newlines.
            if (e.crlf) importText.replace(u'\n', u"\r\n"_s);
            const CurlImport imported = curl_import::parse(importText);
            QVERIFY2(imported.request, qPrintable(e.name + u": "_s + imported.error));
            const QString notes = imported.notes.join(u'\n');

            // A command in another shell's syntax cannot be run by bash, so its import is compared
            // with that of the named entry. The two requests must be equal as models, and nothing
            // is sent.
            if (!e.sameAs.isEmpty()) {
                const auto other = std::find_if(entries.begin(), entries.end(),
                                                [&](const Entry& o) { return o.name == e.sameAs; });
                QVERIFY2(other != entries.end(), qPrintable(e.name));
                const CurlImport reference = curl_import::parse(withServer(other->command));
                QVERIFY(reference.request);
                if (!(*imported.request == *reference.request)) {
                    qWarning().noquote()
                        << e.name << "differs from" << e.sameAs << ":"
                        << imported.request->body.value_or(u"-"_s) << "vs"
                        << reference.request->body.value_or(u"-"_s)
                        << imported.request->headers.keys() << reference.request->headers.keys();
                }
                QVERIFY2(*imported.request == *reference.request, qPrintable(e.name));
                ++sameAs;
                continue;
            }

            for (const QString& note : e.notes)
                QVERIFY2(notes.contains(note),
                         qPrintable(e.name + u": no note \""_s + note + u"\" in:\n"_s + notes));
            bool skipBody = false, skipMethod = false, skipTarget = false;
            QList<QByteArray> skipHeaders;
            for (const auto& [part, note] : e.differs) {
                QVERIFY2(notes.contains(note),
                         qPrintable(e.name + u": no note \""_s + note + u"\" in:\n"_s + notes));
                ++announced;
                if (part == u"body")
                    skipBody = true;
                else if (part == u"method")
                    skipMethod = true;
                else if (part == u"target")
                    skipTarget = true;
                else
                    skipHeaders.append(part.toLatin1());
            }
            // compareWithLast() has no way to leave out the method, so for these entries the check
            // ends with the announced notes.
            if (skipMethod) continue;

            QString run = withServer(e.command);
            if (run.startsWith(u"$ ")) run = run.mid(2);  // the prompt is not typed
            const qsizetype before = _server.requests().size();
            QVERIFY(runWithCurl(run));
            // Some commands make curl send more than one request, so the number comes from the
            // entry. The first of them, at index before, is the one compared with the program's.
            QVERIFY2(_server.requests().size() == before + e.requests,
                     qPrintable(e.name + u": curl sent "_s +
                                QString::number(_server.requests().size() - before)));
            const RecordedRequest fromCurl = _server.requests().at(before);
            compareWithLast(fromCurl, *imported.request, skipBody, skipHeaders, skipTarget, e.name);
            // A failed QVERIFY or QCOMPARE in compareWithLast() returns from that function alone,
            // so the failure has to be asked for here to end the loop.
            if (QTest::currentTestFailed()) return;
            ++onWire;
        }
        qInfo(
            "corpus: %lld commands; %d identical on the wire, %d import like their POSIX twin, "
            "%d known differences announced by the import",
            qlonglong(entries.size()), onWire, sameAs, announced);
    }

    // Rows take their URLs from the running server. Most start from a fresh request by make(), so
    // that settings of an earlier row do not leak into the next.
    void copyAsCurl_data() {
        QTest::addColumn<RequestModel>("request");
        auto make = [this](const QString& path, const QString& method) {
            RequestModel r;
            r.url = _server.url(path.toUtf8());
            r.method = method;
            return r;
        };
        const QString hostile =
            u"it's \"quoted\" $HOME `id` $(whoami) \\ %s %% !! ~ \n line\r\n"
            u"tab\t é ☕ 🚀 '"_s;
        RequestModel r = make(u"/q?a='b'&c=\"d\"&e=$x"_s, u"POST"_s);
        // curl removes a header given as "Name:" with nothing after it, so a header with an empty
        // value needs another form in the command.
        r.headers = {{u"X-Hostile"_s, u"'\"$HOME `id` \\ é"_s}, {u"X-Empty"_s, QString()}};
        r.body = hostile;
        QTest::newRow("quotes, dollars, backticks, newlines, utf-8") << r;

        r = make(u"/p"_s, u"PUT"_s);
        r.params = {{u"name"_s, u"a b&c=d"_s}, {u"ü"_s, u"ß"_s}};
        r.body = u"{\"k\":\"v\"}"_s;
        QTest::newRow("params merged, PUT json") << r;

        r = make(u"/big"_s, u"POST"_s);
        QString big;
        big.reserve(1024 * 1024 + 8);
        // The text is plain ASCII, so the 1024 * 1024 characters at which the loop stops are as
        // many bytes in UTF-8. The last line may go a little past that.
        for (int i = 0; big.size() < 1024 * 1024; ++i)
            big += u"line "_s + QString::number(i) + u" 'q' \"d\" $v `b` \\ %\n"_s;
        r.body = big;
        r.bodyContentType = u"text/plain"_s;
        QTest::newRow("1 MB body") << r;

        r = make(u"/nul"_s, u"PATCH"_s);
        // A process argument ends at its first NUL, so these three characters cannot reach curl as
        // a plain argument.
        r.body = u"a"_s + QChar(0) + u"b"_s;
        QTest::newRow("NUL in the body") << r;

        r = make(u"/empty"_s, u"POST"_s);
        r.bodyContentType.clear();
        QTest::newRow("POST without body or type") << r;

        r = make(u"/del"_s, u"DELETE"_s);
        QTest::newRow("DELETE without body") << r;

        r = make(u"/get"_s, u"GET"_s);
        // If one side sent this body and the other left it out, the comparison of bodies would
        // fail.
        r.body = u"ignored"_s;
        r.authType = u"Basic Auth"_s;
        r.authUsername = u"ann é"_s;
        r.authPassword = u"p'w:\"$1"_s;
        QTest::newRow("GET with Basic, body not sent") << r;

        r = make(u"/colon-user"_s, u"GET"_s);
        r.authType = u"Basic Auth"_s;
        // Basic joins the two with a colon, so this goes out as the base64 of "a:b:c", the same
        // bytes as user "a" with password "b:c".
        r.authUsername = u"a:b"_s;
        r.authPassword = u"c"_s;
        QTest::newRow("user name with a colon") << r;

        // curl reads brackets and braces in a URL as patterns of its own unless that is switched
        // off or they are escaped, so the command has to prevent it.
        r = make(u"/glob/[x]/{y}?q=[1]"_s, u"GET"_s);
        QTest::newRow("brackets and braces in the URL") << r;

        r = make(u"/form"_s, u"POST"_s);
        r.bodyKind = request_body::kForm;
        r.bodyContentType = request_body::kFormType;
        r.formFields = {{u"q"_s, u"a b&c=d"_s}, {u"n a&me"_s, u"Zoë ☕ 'x'"_s}, {u"off"_s, u"1"_s}};
        // Names the third field as disabled; a side that sent it all the same would differ in the
        // body.
        r.disabledFormFields = {u"off"_s};
        QTest::newRow("form fields") << r;

        r = make(u"/multi"_s, u"PUT"_s);
        r.bodyKind = request_body::kMultipart;
        // In curl's -F a leading "@" names a file and ";type=" sets the content type. The first
        // part holds both as ordinary text, and the third has a quote and a semicolon in its file
        // name.
        r.multipartParts = {{.name = u"text"_s,
                             .isFile = false,
                             .value = u"@not a file;type=x"_s,
                             .contentType = {}},
                            {.name = u"typed"_s,
                             .isFile = false,
                             .value = u"{\"a\": \"b;c\"}"_s,
                             .contentType = u"application/json"_s},
                            {.name = u"doc"_s,
                             .isFile = true,
                             .value = _home.filePath(u"we\"ird; name,1.txt"_s),
                             .contentType = {}},
                            {.name = u"bin"_s,
                             .isFile = true,
                             .value = _home.filePath(u"data.bin"_s),
                             .contentType = u"application/x-custom"_s}};
        QTest::newRow("multipart with awkward names") << r;

        r = make(u"/file"_s, u"POST"_s);
        r.bodyKind = request_body::kFile;
        r.bodyFile = _home.filePath(u"data.bin"_s);
        r.bodyContentType = u"application/octet-stream"_s;
        QTest::newRow("binary file") << r;

        // Continues with the request of the row before, file included. curl gives a data body a
        // form type by default, so the header shows if the command lets that through.
        r.bodyContentType.clear();
        QTest::newRow("binary file without a type") << r;
    }
    void copyAsCurl() {
        QFETCH(RequestModel, request);
        // The second argument asks for the secrets to be written out; with placeholders the
        // Authorization headers could not match.
        const QString command = curl_export::command(request, true);
        const qsizetype before = _server.requests().size();
        QVERIFY(runWithCurl(command));
        QVERIFY2(_server.requests().size() == before + 1, qPrintable(command.left(300)));
        const RecordedRequest fromCurl = _server.lastRequest();
        compareWithLast(fromCurl, request, false, {}, false,
                        QString::fromLatin1(QTest::currentDataTag()));
        // Byte for byte, not only after leaving out what each client adds: every header
        // the same (User-Agent and Accept-Encoding included) but curl's "Accept: */*".
        const RecordedRequest& ours = _server.lastRequest();
        QCOMPARE(normalised(fromCurl, nullptr).body, normalised(ours, nullptr).body);
        QCOMPARE(fromCurl.target, ours.target);
        auto lines = [](const RecordedRequest& r) {
            QList<QByteArray> out;
            for (const auto& [name, value] : r.headers)
                if (!(name.toLower() == "accept" && value == "*/*"))
                    out.append(name.toLower() + ": " + value);
            // The boundary aside (each libcurl picks its own).
            for (QByteArray& line : out)
                if (line.startsWith("content-type: multipart/"))
                    line.truncate(line.indexOf("boundary="));
            // Sorted because header order is not compared; values and repeated headers still are.
            std::sort(out.begin(), out.end());
            return out;
        };
        QCOMPARE(lines(ours), lines(fromCurl));
    }

    // Works on text alone and sends nothing. The password must be missing both as typed and in the
    // base64 form that a Basic header would carry, since that form is easily turned back.
    void secretsOnlyWhenAsked() {
        RequestModel r;
        r.url = u"https://h/x"_s;
        r.authType = u"Basic Auth"_s;
        r.authUsername = u"ann"_s;
        r.authPassword = u"hunter2"_s;
        QVERIFY(curl_export::hasSecrets(r));
        const QString hidden = curl_export::command(r, false);
        QVERIFY(!hidden.contains(u"hunter2"));
        QVERIFY(!hidden.contains(QString::fromLatin1(QByteArray("ann:hunter2").toBase64())));
        QVERIFY(hidden.contains(u"-u 'ann:<password>'"));
        QVERIFY(curl_export::command(r, true).contains(u"ann:hunter2"));
        // The import of the copy gives the request back, password and all.
        const CurlImport back = curl_import::parse(curl_export::command(r, true));
        QVERIFY(back.request);
        QCOMPARE(back.request->authPassword, r.authPassword);
        QCOMPARE(back.request->url, u"https://h/x"_s);
    }
};

// The class is declared in this source file, so the output of moc has to be included after it;
// without that the meta-object code is missing at link time.
QTEST_GUILESS_MAIN(TestCurlWire)
#include "test_curl_wire.moc"
