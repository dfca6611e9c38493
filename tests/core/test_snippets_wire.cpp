// Generated code against the real runtimes. Each request of a table is sent by the
// program to the loopback server; then the snippet of each language whose runtime the
// distribution has is run (one batch per runtime: Go and Java are compiled once for all
// cases) and must put the same method, target, headers and body bytes on the wire,
// leaving out only the headers each runtime adds of its own.
#include "interchange/snippets/snippets.h"
#include "models/request_body.h"
#include "services/http_client.h"
#include "services/http_service.h"
#include "support/loopback_server.h"

#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <algorithm>
#include <memory>

using namespace Qt::StringLiterals;
using snippets::Language;

namespace {

// A request to replay. Its position in the list is its identity: case 3 has a path starting with
// /c3/, a folder c3 under each runtime, and the index 3 in Runtime::cannot. The name only serves
// messages.
struct Case {
    QString name;
    RequestModel request;
};

// A runtime: the file each case is written to, and the shell lines that run one case
// from inside its folder (after `prepare`, run once in the top folder).
struct Runtime {
    Language language;
    QString program;  // must be on PATH
    QString file;
    QString run;
    QString prepare;
    // urllib3 writes every percent escape of the target in upper case (RFC 3986 takes
    // either); only the case of those hex digits is then left out of the comparison.
    bool upperEscapes = false;
    // Cases the runtime cannot send as the program does; its snippet must say so.
    QList<int> cannot = {};
    QString saying = {};
};

// The rows are filled by position, so the order of the fields in Runtime matters here. The numbers
// in `cannot` are case positions: 15 is the multipart form and 7 the UTF-8 header value, and both
// must be adjusted if a case is inserted before them. Go and Java find the program to run from the
// folder name: inside c3 they start ../bin/c3 and the class c3.Main.
QList<Runtime> runtimes() {
    return {
        {Language::curl, u"curl"_s, u"snippet.sh"_s, u"bash snippet.sh"_s, {}},
        {Language::httpie, u"http"_s, u"snippet.sh"_s, u"bash snippet.sh < /dev/null"_s, {}, true},
        {Language::wget,
         u"wget"_s,
         u"snippet.sh"_s,
         u"bash snippet.sh"_s,
         {},
         false,
         {15},
         u"wget cannot send a multipart form"_s},
        {Language::pythonRequests,
         u"/usr/bin/python3"_s,
         u"snippet.py"_s,
         u"/usr/bin/python3 snippet.py"_s,
         {},
         true},
        {Language::pythonHttpClient,
         u"/usr/bin/python3"_s,
         u"snippet.py"_s,
         u"/usr/bin/python3 snippet.py"_s,
         {}},
        {Language::nodeFetch, u"node"_s, u"snippet.mjs"_s, u"node snippet.mjs"_s, {}},
        {Language::goNetHttp, u"go"_s, u"main.go"_s, u"../bin/$(basename \"$PWD\")"_s,
         u"printf 'module snippets\\n\\ngo 1.19\\n' > go.mod && mkdir -p bin && "
         u"GOFLAGS=-mod=mod GOPROXY=off go build -o bin/ ./..."_s},
        {Language::javaHttpClient,
         u"javac"_s,
         u"Main.java"_s,
         u"java -cp ../classes \"$(basename \"$PWD\").Main\""_s,
         u"javac -encoding UTF-8 -d classes */Main.java"_s,
         false,
         {7},
         u"HttpClient sends only ASCII in a header value"_s},
        {Language::phpCurl, u"php"_s, u"snippet.php"_s, u"php snippet.php"_s, {}},
        {Language::rubyNetHttp, u"ruby"_s, u"snippet.rb"_s, u"ruby snippet.rb"_s, {}},
    };
}

// The headers a runtime may add of its own, as the program adds its own: compared only
// when the request names them.
bool isClientDefault(const QByteArray& lower) {
    static const QList<QByteArray> names = {"host",
                                            "content-length",
                                            "user-agent",
                                            "accept",
                                            "accept-encoding",
                                            "connection",
                                            "expect",
                                            "te",
                                            "keep-alive",
                                            "upgrade",
                                            "http2-settings",
                                            "accept-language",
                                            "sec-fetch-mode"};
    return names.contains(lower);
}

// A request reduced to what has to agree between the program and a snippet. The headers are a list
// and not a map, so a repeated header stays visible.
struct Wire {
    QByteArray method;
    QByteArray target;
    QList<QPair<QByteArray, QByteArray>> headers;
    QByteArray body;
};

// A multipart body as its parts, each its headers (sorted, names in lower case) and its
// content: every runtime picks a boundary of its own, and some write a part's headers in
// another order.
QByteArray multipartParts(const QByteArray& body, const QByteArray& contentType) {
    // The 9 added below is the length of "boundary=". Without a boundary the body cannot be split
    // and is returned as it is.
    const qsizetype at = contentType.indexOf("boundary=");
    if (at < 0) return body;
    QByteArray boundary = contentType.mid(at + 9).split(';').first().trimmed();
    // A boundary may be quoted in the header, but the delimiters in the body never carry the
    // quotes.
    if (boundary.startsWith('"')) boundary = boundary.mid(1, boundary.size() - 2);
    QByteArray out;
    const QByteArray delimiter = "--" + boundary;
    qsizetype from = body.indexOf(delimiter);
    // On each pass `from` starts at a delimiter. Take boundary B and the body "--B", CRLF, "X: 1",
    // CRLF, CRLF, "hi", CRLF, "--B--": `from` moves to 3, `next` is 15, and the part is the 10
    // bytes from 5 on, giving "[part x: 1] hi". The next pass starts at 17, moves to 20, sees "--"
    // and stops.
    while (from >= 0) {
        from += delimiter.size();
        if (body.mid(from, 2) == "--") break;
        // The CRLF before a delimiter belongs to the delimiter, so searching for both together
        // keeps it out of the part's content.
        const qsizetype next = body.indexOf(QByteArray("\r\n" + delimiter), from);
        if (next < 0) return "unterminated multipart body";
        const QByteArray part = body.mid(from + 2, next - from - 2);  // after the CRLF
        const qsizetype split = part.indexOf("\r\n\r\n");
        QList<QByteArray> headers;
        // Splitting at the line feed leaves a carriage return at the end of each line, which
        // trimmed() removes.
        for (const QByteArray& line : part.left(split).split('\n')) {
            const QByteArray l = line.trimmed();
            const qsizetype colon = l.indexOf(':');
            if (colon > 0) headers << l.left(colon).toLower() + ": " + l.mid(colon + 1).trimmed();
        }
        // Only the headers within a part are sorted; the parts keep the order in which they were
        // sent.
        std::sort(headers.begin(), headers.end());
        out += "[part " + headers.join(" | ") + "] " + part.mid(split + 4) + '\n';
        // Steps over the CRLF to land on the delimiter, where the top of the loop expects to be.
        from = next + 2;
    }
    return out;
}

// `named`: the header names the request itself sends (beyond any client's defaults).
Wire normalised(const RecordedRequest& r, const QList<QByteArray>& named, bool upperEscapes) {
    Wire w{r.method, r.target, {}, r.body};
    if (upperEscapes) {
        // Rewrites "%c3%bc" as "%C3%BC" and leaves the rest of the target alone. The bound i + 2
        // keeps a percent sign in the last two places from reading past the end.
        for (qsizetype i = 0; i + 2 < w.target.size(); ++i) {
            if (w.target.at(i) != '%') continue;
            w.target[i + 1] = QChar::toUpper(char32_t(w.target.at(i + 1)));
            w.target[i + 2] = QChar::toUpper(char32_t(w.target.at(i + 2)));
        }
    }
    for (const auto& [name, value] : r.headers) {
        const QByteArray lower = name.toLower();
        // These two are dropped even when the request names them. A multipart length, for one,
        // changes with the length of the boundary each client picks.
        if (lower == "host" || lower == "content-length") continue;
        // A client default counts only if the request asked for it: case 0 sets Accept, so there
        // it must match, while elsewhere each client may send its own.
        if (isClientDefault(lower) && !named.contains(lower)) continue;
        // The boundary differs from client to client, so the type is cut down to its bare name and
        // the body replaced by its boundary-free parts.
        if (lower == "content-type" && value.startsWith("multipart/form-data")) {
            w.body = multipartParts(r.body, value);
            w.headers.append({lower, "multipart/form-data"});
            continue;
        }
        w.headers.append({lower, value});
    }
    // Clients send headers in different orders, and sorting takes that out of the comparison.
    std::sort(w.headers.begin(), w.headers.end());
    return w;
}

// Gives the text that is both compared and printed on a mismatch. Percent-encoding makes bytes
// visible that would otherwise vanish in a log, such as %00 for a NUL.
QString describe(const Wire& w) {
    QString out = QString::fromLatin1(w.method + ' ' + w.target) + u'\n';
    for (const auto& [n, v] : w.headers) out += QString::fromUtf8(n + ": " + v) + u'\n';
    out += u"body["_s + QString::number(w.body.size()) + u"]: "_s +
           QString::fromUtf8(w.body.left(300).toPercentEncoding(" {}:\"',$`#@/=&?!*()[]\\"));
    return out;
}

// Turns the callback into a blocking call. True means only that the callback ran, whatever the
// response was, so initTestCase() also checks that the server saw the request.
bool sendWithProgram(const RequestModel& request) {
    bool done = false;
    QEventLoop loop;
    HttpService().sendRequest(request, std::make_shared<HttpClient>(), [&](ResponseModel) {
        done = true;
        loop.quit();
    });
    // Ends the wait after 20 seconds, so a callback that never comes yields false and not a hang.
    QTimer::singleShot(20000, &loop, &QEventLoop::quit);
    // The callback may already have run inside sendRequest(); its quit() would then have come
    // before exec(), and the loop would wait for the timer.
    if (!done) loop.exec();
    return done;
}

QByteArray caseKey(const QByteArray& target) {
    // "/c12/..." -> "c12"
    const qsizetype end = target.indexOf('/', 1);
    // For "/c12/multipart" the second slash is at 4, so three characters from 1 on give "c12".
    // Without a second slash the length is -1, which takes all that remains.
    return target.mid(1, end < 0 ? -1 : end - 1);
}

}  // namespace

// initTestCase() builds the cases and records how the program itself sends each one. Every row of
// sameOnTheWire() then has one runtime send them all to the same server and compares against those
// records, so the records must be complete before the first row.
class TestSnippetsWire final : public QObject {
    Q_OBJECT

private:
    LoopbackServer _server;
    QTemporaryDir _dir;
    QList<Case> _cases;
    // The program's own requests under keys such as "c12", the reference for every runtime.
    QHash<QByteArray, RecordedRequest> _fromProgram;

    // The index must equal the position at which the case is then appended to _cases, because the
    // recorded requests, the folders and Runtime::cannot are all looked up by that position.
    RequestModel make(int index, const QString& rest, const QString& method) const {
        RequestModel r;
        r.url = _server.url("/c" + QByteArray::number(index)) + rest;
        r.method = method;
        return r;
    }

    void addCases() {
        const QString hostile =
            u"it's \"quoted\" $HOME ${x} `id` $(whoami) #{x} {$x} \\ \\n %s %% !! ~\n"
            u"line\r\ntab\t é ☕ 🚀 \\u000a '"_s;
        // Stays on one line and within ASCII: a header value cannot hold a line break, and case 7
        // covers other characters separately.
        const QString hostileHeader = u"'\"$HOME `id` \\ #{x} {$x} %s !"_s;

        RequestModel r = make(0, u"/get?a='b'&e=$x&f=(1)*"_s, u"GET"_s);
        r.params = {{u"name"_s, u"a b&c=d"_s}, {u"ü"_s, u"ß \"q\""_s}};
        r.headers = {{u"Accept"_s, u"application/json"_s}, {u"X-Trace"_s, u"abc"_s}};
        r.authType = u"API Key"_s;
        r.apiKeyName = u"api_key"_s;
        r.apiKeyValue = u"k$y'\"`"_s;
        r.apiKeyIn = u"query"_s;
        _cases.append({u"GET, params merged, API key in the query"_s, r});

        r = make(1, u"/post"_s, u"POST"_s);
        r.headers = {{u"X-Hostile"_s, hostileHeader}, {u"X-Empty"_s, QString()}};
        r.body = hostile;
        _cases.append({u"POST, hostile body and header"_s, r});

        r = make(2, u"/put"_s, u"PUT"_s);
        r.authType = u"Basic Auth"_s;
        r.authUsername = u"ann é"_s;
        // The colon is allowed here because Basic credentials are split at the first colon, the
        // one after the user name.
        r.authPassword = u"p'w:\"$1`#{x}"_s;
        r.body = u"{\"k\":\"v\"}"_s;
        _cases.append({u"PUT, Basic with UTF-8 and quotes"_s, r});

        r = make(3, u"/patch"_s, u"PATCH"_s);
        r.authType = u"Bearer Token"_s;
        r.authToken = u"t$k'n\"`x"_s;
        r.body = u"plain text\n"_s;
        r.bodyContentType = u"text/plain"_s;
        _cases.append({u"PATCH, Bearer, text body"_s, r});

        r = make(4, u"/delete"_s, u"DELETE"_s);
        r.authType = u"API Key"_s;
        r.apiKeyName = u"X-Api-Key"_s;
        r.apiKeyValue = u"secret"_s;
        _cases.append({u"DELETE without body, API key header"_s, r});

        r = make(5, u"/empty"_s, u"POST"_s);
        // With the type cleared, a runtime that adds a content-type of its own to an empty POST
        // shows up as a difference.
        r.bodyContentType.clear();
        _cases.append({u"POST without body or type"_s, r});

        r = make(6, u"/nul"_s, u"POST"_s);
        // Besides the bytes 0 and 1, the body ends in a backslash followed by the digit 0, which
        // must arrive as two characters and not as another NUL.
        r.body = u"a"_s + QChar(0) + u"b"_s + QChar(1) + u"c\\0"_s;
        r.bodyContentType = u"application/octet-stream"_s;
        _cases.append({u"NUL in the body"_s, r});

        r = make(7, u"/utf8-header"_s, u"GET"_s);
        r.headers = {{u"X-Name"_s, u"é ☕"_s}};
        _cases.append({u"UTF-8 in a header value"_s, r});

        r = make(8, u"/large"_s, u"POST"_s);
        QString large;
        // Adds numbered lines until the text reaches 102400 characters, so it ends on a whole
        // line.
        for (int i = 0; large.size() < 100 * 1024; ++i)
            large += u"line "_s + QString::number(i) + u" 'q' \"d\" $v `b` \\ %\n"_s;
        r.body = large;
        r.bodyContentType = u"text/plain"_s;
        _cases.append({u"100 KB body"_s, r});

        r = make(9, u"/ü path/x"_s, u"GET"_s);
        r.bodyContentType.clear();
        _cases.append({u"UTF-8 and a space in the path"_s, r});

        r = make(10, u"/head"_s, u"HEAD"_s);
        r.body = u"not sent"_s;
        r.headers = {{u"X-On"_s, u"1"_s}, {u"X-Off"_s, u"0"_s}};
        // Rows are switched off by name: X-Off and off stay in the model's lists but are named
        // here as disabled.
        r.disabledHeaders = {u"X-Off"_s};
        r.params = {{u"on"_s, u"1"_s}, {u"off"_s, u"0"_s}};
        r.disabledParams = {u"off"_s};
        _cases.append({u"HEAD, rows switched off"_s, r});

        r = make(11, u"/options"_s, u"OPTIONS"_s);
        r.bodyContentType.clear();
        _cases.append({u"OPTIONS"_s, r});

        r = make(12, u"/purge"_s, u"PURGE"_s);
        r.body = u"{\"all\": true}"_s;
        _cases.append({u"a method of its own, with a body"_s, r});

        r = make(13, u"/form"_s, u"POST"_s);
        r.bodyKind = request_body::kForm;
        r.bodyContentType = request_body::kFormType;
        r.formFields = {{u"a b"_s, u"c&d=é"_s}, {u"q"_s, u"'\"$`~+%"_s}, {u"off"_s, u"x"_s}};
        r.disabledFormFields = {u"off"_s};
        _cases.append({u"form fields"_s, r});

        r = make(14, u"/graphql"_s, u"POST"_s);
        r.bodyKind = request_body::kGraphql;
        r.graphqlQuery = u"query Q($id: ID!) { item(id: $id) { name } }"_s;
        r.graphqlVariables = u"{\"id\": \"7 'é'\"}"_s;
        r.graphqlOperationName = u"Q"_s;
        _cases.append({u"GraphQL"_s, r});

        // Files with every byte value in them, and a space in the folder's name.
        QDir().mkpath(_dir.filePath(u"the files"_s));
        QByteArray bytes;
        // All 256 values written twice make 512 bytes per file. Among them are NUL, a CR directly
        // followed by LF, and bytes that are not valid UTF-8, so a runtime that reads the file as
        // text would change it.
        for (int i = 0; i < 256; ++i) bytes += char(i);
        const QString picture = _dir.filePath(u"the files/picture.png"_s);
        const QString data = _dir.filePath(u"the files/data.bin"_s);
        for (const QString& path : {picture, data}) {
            QFile f(path);
            f.open(QIODevice::WriteOnly);
            f.write(bytes + bytes);
        }

        // The picture must exist by now at its full path, since the program and the snippets alike
        // send it from there.
        r = make(15, u"/multipart"_s, u"POST"_s);
        r.bodyKind = request_body::kMultipart;
        r.multipartParts = {{.name = u"title"_s, .value = u"cat 'é' $x \"q\""_s},
                            {.name = u"skipped"_s, .value = u"no"_s, .enabled = false},
                            {.name = u"picture"_s,
                             .isFile = true,
                             .value = picture,
                             .contentType = u"image/png"_s}};
        _cases.append({u"multipart form with a file"_s, r});

        r = make(16, u"/file"_s, u"PUT"_s);
        r.bodyKind = request_body::kFile;
        r.bodyFile = data;
        r.bodyContentType = u"application/octet-stream"_s;
        _cases.append({u"a file as the body"_s, r});
    }

    // Runs a script in `dir` and returns an empty string on success, otherwise the reason.
    // `errors` is filled only when the script ran to its end, not when bash failed to start or ran
    // out of time.
    QString shell(const QString& script, const QString& dir, QString* errors) {
        QProcess bash;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        // Drops http_proxy, HTTPS_PROXY, no_proxy and the like, so that a proxy set on the machine
        // cannot come between a runtime and the loopback server.
        for (const QString& key : env.keys())
            if (key.endsWith(u"_proxy", Qt::CaseInsensitive)) env.remove(key);
        // Points tools that follow the XDG convention away from the user's own settings, which
        // could add headers.
        env.insert(u"XDG_CONFIG_HOME"_s, _dir.filePath(u"config"_s));
        bash.setProcessEnvironment(env);
        bash.setWorkingDirectory(dir);
        bash.setStandardInputFile(QProcess::nullDevice());
        bash.start(u"bash"_s, {u"-c"_s, script});
        if (!bash.waitForStarted()) return u"bash did not start"_s;
        // The server answers from this thread's event loop, so wait by spinning it.
        if (!QTest::qWaitFor([&] { return bash.state() == QProcess::NotRunning; }, 240000)) {
            bash.kill();
            bash.waitForFinished();
            return u"timed out"_s;
        }
        *errors = QString::fromUtf8(bash.readAllStandardError()).left(4000);
        return bash.exitCode() == 0 ? QString()
                                    : u"exit code "_s + QString::number(bash.exitCode());
    }

private Q_SLOTS:
    // Qt Test runs this once before the other tests and skips them if it fails.
    void initTestCase() {
        QVERIFY(_dir.isValid());
        addCases();
        _server.setDefaultHandler([](const RecordedRequest&) {
            Reply reply = Reply::text(200, "ok");
            reply.close = true;
            return reply;
        });
        for (qsizetype i = 0; i < _cases.size(); ++i) {
            const qsizetype before = _server.requests().size();
            QVERIFY(sendWithProgram(_cases.at(i).request));
            // Exactly one request per case is required, as otherwise lastRequest() below might not
            // belong to the case it is stored under.
            QVERIFY2(_server.requests().size() == before + 1, qPrintable(_cases.at(i).name));
            _fromProgram.insert("c" + QByteArray::number(i), _server.lastRequest());
        }
    }

    void sameOnTheWire_data() {
        QTest::addColumn<int>("runtime");
        const QList<Runtime> list = runtimes();
        for (qsizetype i = 0; i < list.size(); ++i)
            QTest::newRow(qPrintable(snippets::name(list.at(i).language))) << int(i);
    }
    void sameOnTheWire() {
        QFETCH(int, runtime);
        const Runtime rt = runtimes().at(runtime);
        // A missing runtime fails the row and does not skip it. The second test accepts a program
        // given as a full path.
        QVERIFY2(!QStandardPaths::findExecutable(rt.program).isEmpty() || QFile::exists(rt.program),
                 qPrintable(rt.program + u" is needed (scripts/install-deps.sh)"_s));

        const QString top = _dir.filePath(QString::number(runtime));
        QVERIFY(QDir().mkpath(top));
        // A failed preparation, such as a compile error, ends the script at once. From "set +e"
        // on, a failing case only sets status, so the remaining cases still run.
        QString script = u"set -e\n"_s;
        if (!rt.prepare.isEmpty()) script += rt.prepare + u'\n';
        script += u"set +e\nstatus=0\n"_s;
        for (qsizetype i = 0; i < _cases.size(); ++i) {
            const QString key = u"c"_s + QString::number(i);
            QVERIFY(QDir(top).mkpath(key));
            QString text = snippets::generate(rt.language, _cases.at(i).request, true);
            // Such a snippet is still written and run with the others, so it has to compile and
            // exit with 0; only the comparison further down leaves it out.
            if (rt.cannot.contains(int(i))) QVERIFY2(text.contains(rt.saying), qPrintable(text));
            // One compilation for all cases: each Java class in a package of its own.
            if (rt.language == Language::javaHttpClient)
                text.prepend(u"package "_s + key + u";\n"_s);
            QFile file(top + u'/' + key + u'/' + rt.file);
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write(text.toUtf8());
            file.close();
            // The parentheses keep the cd within one case. The error file is opened outside them,
            // so c3.err lands beside the folder c3. The braces run in the main shell, which lets
            // status=1 last until the final exit, and what they print reaches the caller through
            // standard error.
            script += u"(cd "_s + key + u" && "_s + rt.run + u") > /dev/null 2> "_s + key +
                      u".err || { status=1; echo \""_s + key + u" failed:\"; cat "_s + key +
                      u".err; } >&2\n"_s;
        }
        script += u"exit $status\n"_s;

        // Removes what the program or an earlier runtime sent, so that whatever arrives next comes
        // from this batch.
        _server.clearRequests();
        QString errors;
        const QString result = shell(script, top, &errors);
        QVERIFY2(result.isEmpty(), qPrintable(result + u'\n' + errors));

        QHash<QByteArray, RecordedRequest> arrived;
        // Requests are matched by the case key in their path, so the order of arrival does not
        // matter.
        for (const RecordedRequest& r : _server.requests()) arrived.insert(caseKey(r.target), r);
        // Differences are gathered and not asserted one by one, so a single run reports every case
        // that deviates.
        bool allSame = true;
        for (qsizetype i = 0; i < _cases.size(); ++i) {
            const QByteArray key = "c" + QByteArray::number(i);
            const QString name = QString::fromLatin1(key) + u": "_s + _cases.at(i).name;
            if (rt.cannot.contains(int(i))) continue;
            if (!arrived.contains(key)) {
                qWarning().noquote() << name << "sent nothing";
                allSame = false;
                continue;
            }
            // Built only to learn which headers the request itself sends; both sides are then
            // normalised with the same names.
            const OutgoingRequest out = HttpService::buildRequest(_cases.at(i).request);
            QList<QByteArray> named;
            for (const auto& h : out.headers) named.append(h.first.toLower());
            const QString ours =
                describe(normalised(_fromProgram.value(key), named, rt.upperEscapes));
            const QString theirs = describe(normalised(arrived.value(key), named, rt.upperEscapes));
            if (ours != theirs) {
                qWarning().noquote() << name << "\nprogram:\n"
                                     << ours << "\n"
                                     << snippets::name(rt.language) << ":\n"
                                     << theirs;
                allSame = false;
            }
        }
        QVERIFY(allSame);
    }
};

QTEST_GUILESS_MAIN(TestSnippetsWire)
#include "test_snippets_wire.moc"
