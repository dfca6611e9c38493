// Reading pasted curl commands: the three shells' quoting, then the options, each as a
// table of command in, request and notes out. What the real curl sends for the same
// commands is compared in test_curl_wire.
#include "interchange/curl_export.h"
#include "interchange/curl_import.h"
#include "interchange/shell_words.h"
#include "models/request_body.h"

#include <QTest>

using namespace Qt::StringLiterals;

namespace {

// Words joined by "|" so a table cell shows where each one ends.
QString joinedWords(const QString& text) {
    QStringList words;
    // A word that itself held a bar would read as two, so the tables keep bars out of the expected
    // words.
    for (const QByteArray& w : shell_words::split(text).words) words.append(QString::fromUtf8(w));
    return words.join(u'|');
}

// The body of whichever kind the request sends, as one line.
QString bodyOf(const RequestModel& r) {
    QStringList rows;
    if (r.bodyKind == request_body::kForm) {
        for (const auto& [k, v] : r.formFields) rows.append(k + u'=' + v);
        return u"form: "_s + rows.join(u" | "_s);
    }
    if (r.bodyKind == request_body::kMultipart) {
        for (const MultipartPart& p : r.multipartParts)
            rows.append(p.name + (p.isFile ? u"=@"_s : u"="_s) + p.value +
                        (p.contentType.isEmpty() ? QString() : u" ;type="_s + p.contentType));
        return u"multipart: "_s + rows.join(u" | "_s);
    }
    if (r.bodyKind == request_body::kFile) return u"file: "_s + r.bodyFile.value_or(QString());
    return u"text: "_s + r.body.value_or(u"(none)"_s);
}

// The lines follow the order in which the model holds the headers, so a row fixes that order as
// well as the content.
QString headerLines(const RequestModel& r) {
    QStringList lines;
    for (const auto& [k, v] : r.headers) lines.append(k + u": " + v);
    return lines.join(u'\n');
}

}  // namespace

class TestCurlImport final : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // Each text is unescaped twice, first by C++ and then by the splitter: \\d in the source
    // reaches the splitter as \d.
    void quoting_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("words");
        // POSIX sh.
        QTest::newRow("single quotes keep everything")
            << u"curl 'a \"$b\" `c` \\d'"_s << u"curl|a \"$b\" `c` \\d"_s;
        // The backslash goes before a quote, a backslash and a dollar sign, but \e keeps both of
        // its characters.
        QTest::newRow("double quotes escape four")
            << u"curl \"a\\\"b\\\\c\\$d\\e\""_s << u"curl|a\"b\\c$d\\e"_s;
        // Hexadecimal \x41 and octal \101 are both 65, the letter A, hence the AA.
        QTest::newRow("ansi-c") << u"curl $'a\\nb\\x41\\101\\u00e9\\'\\\\'"_s
                                << u"curl|a\nbAA\u00e9'\\"_s;
        // Four pieces in three kinds of quoting make one word, because the only blank between them
        // is itself quoted.
        QTest::newRow("adjacent pieces form one word")
            << u"curl -H'a: '\"b\"$'c'"_s << u"curl|-Ha: bc"_s;
        QTest::newRow("backslash-newline") << u"curl \\\n  -s \\\n  x"_s << u"curl|-s|x"_s;
        // The backslash has to take both CR and LF; if it took the CR alone, a stray CR would turn
        // up as a word.
        QTest::newRow("backslash-CRLF") << u"curl \\\r\n  -s \\\r\n  x"_s << u"curl|-s|x"_s;
        QTest::newRow("pipe ends the command") << u"curl x | jq ."_s << u"curl|x"_s;
        QTest::newRow("comment") << u"curl x # fetch it"_s << u"curl|x"_s;
        // The two bars in a row mark the empty word. If it were dropped, x would become the value
        // of -d and the command would have no URL.
        QTest::newRow("empty quotes are a word") << u"curl -d '' x"_s << u"curl|-d||x"_s;
        QTest::newRow("unterminated quote read to the end") << u"curl 'x y"_s << u"curl|x y"_s;
        // Carets before quotes also occur in POSIX values, so they alone must not make the text
        // count as cmd; here they stay as they are.
        QTest::newRow("a cmd-like value in a POSIX command")
            << u"curl \\\n  -H 'a: ^\"b^\"' x"_s << u"curl|-H|a: ^\"b^\"|x"_s;
        // Windows cmd, as browsers write it.
        QTest::newRow("cmd carets and quotes")
            << u"curl ^\"https://h/a?b=1^&c=2^\" ^\r\n  -H ^\"x: ^\\^\"q^\\^\"^\" ^\r\n  --compressed"_s
            << u"curl|https://h/a?b=1&c=2|-H|x: \"q\"|--compressed"_s;
        // The caret uses up one of the two newlines, and the other stays in the value.
        QTest::newRow("cmd caret newline newline is a line break")
            << u"curl ^\"x^\" --data-raw ^\"a^\n\nb^\""_s << u"curl|x|--data-raw|a\nb"_s;
        // Only the carets are removed: %41 must not be decoded to A, and the caret at the end adds
        // no word.
        QTest::newRow("cmd percent escaped")
            << u"curl ^\"x^\" -d ^\"^%^41^\" ^\n"_s << u"curl|x|-d|%41"_s;
        // PowerShell.
        QTest::newRow("powershell backticks")
            << u"curl.exe `\n  -H \"a: `\"b`\"\" `\n  -d 'it''s'"_s
            << u"curl.exe|-H|a: \"b\"|-d|it's"_s;
        // PowerShell reads a doubled quote inside quotes as one quote character; POSIX rules would
        // give {a:1} for the same text.
        QTest::newRow("powershell doubled quotes")
            << u"curl.exe -d \"{\"\"a\"\":1}\" `\r\n x"_s << u"curl.exe|-d|{\"a\":1}|x"_s;
    }
    void quoting() {
        QFETCH(QString, text);
        QFETCH(QString, words);
        QCOMPARE(joinedWords(text), words);
    }

    void options_data() {
        QTest::addColumn<QString>("command");
        QTest::addColumn<QString>("method");
        QTest::addColumn<QString>("url");
        QTest::addColumn<QString>("headers");
        QTest::addColumn<QString>("body");  // "(none)" when absent
        QTest::addColumn<QString>("contentType");
        QTest::addColumn<QString>("auth");  // "type user pass"
        QTest::addColumn<QString>("note");  // a piece every note list must hold ("" none)

        const QString none = u"(none)"_s;
        const QString noAuth = u"No Auth - -"_s;
        QTest::newRow("bare get") << u"curl example.com/a"_s << u"GET"_s
                                  << u"http://example.com/a"_s << u""_s << none << u""_s << noAuth
                                  << u""_s;
        QTest::newRow("data makes POST, form type")
            << u"curl -d a=1 -d b=2 https://h/p"_s << u"POST"_s << u"https://h/p"_s << u""_s
            << u"a=1&b=2"_s << u"application/x-www-form-urlencoded"_s << noAuth << u""_s;
        QTest::newRow("data kinds joined")
            << u"curl --data-raw @raw --data-binary 'b c' --data-urlencode 'q=a b&c' "
               "--data-urlencode '=x y' --data-ascii z h"_s
            << u"POST"_s << u"http://h"_s << u""_s << u"@raw&b c&q=a+b%26c&x+y&z"_s
            << u"application/x-www-form-urlencoded"_s << noAuth << u""_s;
        QTest::newRow("file among other data not read")
            << u"curl -d @body.json -d x=1 h"_s << u"POST"_s << u"http://h"_s << u""_s << u"x=1"_s
            << u"application/x-www-form-urlencoded"_s << noAuth << u"the file was not read"_s;
        QTest::newRow("json joins without separator, sets accept")
            << u"curl --json '{\"a\":1}' --json '{\"b\":2}' h"_s << u"POST"_s << u"http://h"_s
            << u"Accept: application/json"_s << u"{\"a\":1}{\"b\":2}"_s << u"application/json"_s
            << noAuth << u""_s;
        QTest::newRow("header content type becomes the body's")
            << u"curl -X PUT -H 'Content-Type: application/xml' -H 'X-A: 1' -d '<a/>' h"_s
            << u"PUT"_s << u"http://h"_s << u"X-A: 1"_s << u"<a/>"_s << u"application/xml"_s
            << noAuth << u"charset=utf-8"_s;
        QTest::newRow("get moves data into the query")
            << u"curl -G -d a=1 --data-urlencode 'b=x y' 'h/s?x=0'"_s << u"GET"_s
            << u"http://h/s?x=0&a=1&b=x+y"_s << u""_s << none << u""_s << noAuth << u""_s;
        QTest::newRow("head") << u"curl -I h"_s << u"HEAD"_s << u"http://h"_s << u""_s << none
                              << u""_s << noAuth << u""_s;
        QTest::newRow("any method by -X") << u"curl -X MKCOL h/d"_s << u"MKCOL"_s << u"http://h/d"_s
                                          << u""_s << none << u""_s << noAuth << u""_s;
        QTest::newRow("user, agent, referer, cookies")
            << u"curl -u 'ann:p:w' -A ua -e 'http://r/;auto' -b a=1 -b 'b=2' h"_s << u"GET"_s
            << u"http://h"_s << u"User-Agent: ua\nReferer: http://r/\nCookie: a=1;b=2"_s << none
            << u""_s << u"Basic Auth ann p:w"_s << u";auto"_s;
        QTest::newRow("clustered short options and attached values")
            << u"curl -sSLkXPATCH -HX-A:1 -dx --url h"_s << u"PATCH"_s << u"http://h"_s
            << u"X-A: 1"_s << u"x"_s << u"application/x-www-form-urlencoded"_s << noAuth
            << u"-L: no effect here"_s;
        QTest::newRow("opt=value form")
            << u"curl --request=DELETE --header=X-A:\\ 1 h"_s << u"DELETE"_s << u"http://h"_s
            << u"X-A: 1"_s << none << u""_s << noAuth << u""_s;
        QTest::newRow("unknown options listed")
            << u"curl --frobnicate -Q h"_s << u"GET"_s << u"http://h"_s << u""_s << none << u""_s
            << noAuth << u"--frobnicate: unknown option"_s;
        QTest::newRow("empty header value and removed header")
            << u"curl -H 'X-Empty;' -H 'User-Agent:' h"_s << u"GET"_s << u"http://h"_s
            << u"X-Empty: "_s << none << u""_s << noAuth << u"cannot be taken away"_s;
        QTest::newRow("repeated header keeps the last in the first place")
            << u"curl -H 'a: 1' -H 'b: 2' -H 'A: 3' h"_s << u"GET"_s << u"http://h"_s
            << u"a: 3\nb: 2"_s << none << u""_s << noAuth << u"more than once"_s;
        QTest::newRow("user without password")
            << u"curl -u ann h"_s << u"GET"_s << u"http://h"_s << u""_s << none << u""_s
            << u"Basic Auth ann "_s << u"ask for one"_s;
        QTest::newRow("scheme case") << u"curl HTTPS://h/x"_s << u"GET"_s << u"https://h/x"_s
                                     << u""_s << none << u""_s << noAuth << u""_s;
        QTest::newRow("body piped in through printf")
            << u"printf 'a\\000b%%\\\\' | curl \\\n  -X PUT h \\\n  --data-binary @-"_s << u"PUT"_s
            << u"http://h"_s << u""_s << (u"a"_s + QChar(0) + u"b%\\"_s)
            << u"application/x-www-form-urlencoded"_s << noAuth << u""_s;
        QTest::newRow("second url listed")
            << u"curl h/1 h/2"_s << u"GET"_s << u"http://h/1"_s << u""_s << none << u""_s << noAuth
            << u"only the first request"_s;
    }
    void options() {
        QFETCH(QString, command);
        const CurlImport imported = curl_import::parse(command);
        QVERIFY2(imported.request, qPrintable(imported.error));
        const RequestModel& r = *imported.request;
        QTEST(r.method, "method");
        QTEST(r.url, "url");
        QTEST(headerLines(r), "headers");
        QTEST(r.body.value_or(u"(none)"_s), "body");
        QTEST(r.bodyContentType, "contentType");
        QTEST(QString(r.authType + u' ' + r.authUsername.value_or(u"-"_s) + u' ' +
                      r.authPassword.value_or(u"-"_s)),
              "auth");
        QFETCH(QString, note);
        const QString notes = imported.notes.join(u'\n');
        if (note.isEmpty()) {
            // -L and the like are listed; nothing else may be.
            for (const QString& n : imported.notes)
                QVERIFY2(n.contains(u"no effect"), qPrintable(n));
        } else {
            QVERIFY2(notes.contains(note), qPrintable(notes));
        }
    }

    // Forms, files and form-encoded data become the body kinds that send them.
    void bodyKinds_data() {
        QTest::addColumn<QString>("command");
        QTest::addColumn<QString>("method");
        QTest::addColumn<QString>("body");
        QTest::addColumn<QString>("contentType");
        QTest::addColumn<QString>("note");  // "" none but "no effect" ones
        QTest::newRow("-F text, file, type, quoting")
            << u"curl h -F 'a=1;type=text/x' -F 'doc=@\"/t/x;y.PNG\";type=image/x' "
               "-F 'f=@/t/r.bin' -F 'g=@/t/n.txt;headers=X-A: 1' -F 'q=\"a;b\\\"c\"'"_s
            << u"POST"_s
            << u"multipart: a=1 ;type=text/x | doc=@/t/x;y.PNG ;type=image/x | "
               "f=@/t/r.bin ;type=application/octet-stream | g=@/t/n.txt ;type=text/plain | "
               "q=a;b\"c"_s
            << u"multipart/form-data"_s << u"headers=X-A: 1 not carried over"_s;
        QTest::newRow("--form-string literal, -X PUT")
            << u"curl -X PUT h --form-string 'a=@x;type=y' -F 'n=<file'"_s << u"PUT"_s
            << u"multipart: a=@x;type=y"_s << u"multipart/form-data"_s
            << u"the file's text was not read"_s;
        QTest::newRow("-F filename= noted")
            << u"curl h -F 'f=@/t/a.png;filename=b.png'"_s << u"POST"_s
            << u"multipart: f=@/t/a.png ;type=image/png"_s << u"multipart/form-data"_s
            << u"filename=b.png not carried over"_s;
        QTest::newRow("--data-binary @file")
            << u"curl h --data-binary @/t/big.iso -H 'Content-Type: application/x-iso9660-image'"_s
            << u"POST"_s << u"file: /t/big.iso"_s << u"application/x-iso9660-image"_s << u""_s;
        QTest::newRow("-d @file, curl's form type")
            << u"curl h -d @rel/a.txt"_s << u"POST"_s << u"file: rel/a.txt"_s
            << u"application/x-www-form-urlencoded"_s << u"curl would leave out its line breaks"_s;
        QTest::newRow("--json @file") << u"curl h --json @/t/a.json"_s << u"POST"_s
                                      << u"file: /t/a.json"_s << u"application/json"_s << u""_s;
        QTest::newRow("-G with @file stays unread")
            << u"curl -G h -d @/t/q"_s << u"GET"_s << u"text: (none)"_s << u""_s
            << u"the file was not read"_s;
        QTest::newRow("--data-urlencode into the form")
            << u"curl h --data-urlencode 'q=a b&c' --data-urlencode 'n=ü' -d x=1"_s << u"POST"_s
            << u"form: q=a b&c | n=ü | x=1"_s << u"application/x-www-form-urlencoded"_s << u""_s;
        // curl sends the name as typed: "é" raw is no form's spelling of it.
        QTest::newRow("unencoded name stays text")
            << u"curl h --data-urlencode 'é=ü'"_s << u"POST"_s << u"text: é=%C3%BC"_s
            << u"application/x-www-form-urlencoded"_s << u""_s;
        QTest::newRow("form data with its charset")
            << u"curl h -d a=1 -H 'Content-Type: application/x-www-form-urlencoded; charset=UTF-8'"_s
            << u"POST"_s << u"form: a=1"_s << u"application/x-www-form-urlencoded; charset=UTF-8"_s
            << u""_s;
        // What a form would not send byte for byte stays text.
        QTest::newRow("repeated name stays text")
            << u"curl h -d a=1 -d a=2"_s << u"POST"_s << u"text: a=1&a=2"_s
            << u"application/x-www-form-urlencoded"_s << u""_s;
        QTest::newRow("json with the form type stays text")
            << u"curl h -d '{\"a\":1}'"_s << u"POST"_s << u"text: {\"a\":1}"_s
            << u"application/x-www-form-urlencoded"_s << u""_s;
        QTest::newRow("unencoded value stays text")
            << u"curl h --data-raw 'a=b c'"_s << u"POST"_s << u"text: a=b c"_s
            << u"application/x-www-form-urlencoded"_s << u""_s;
        QTest::newRow("-F with -d keeps the form")
            << u"curl h -F a=1 -d b=2"_s << u"POST"_s << u"multipart: a=1"_s
            << u"multipart/form-data"_s << u"curl refuses to send both"_s;
    }
    void bodyKinds() {
        QFETCH(QString, command);
        const CurlImport imported = curl_import::parse(command);
        QVERIFY2(imported.request, qPrintable(imported.error));
        QTEST(imported.request->method, "method");
        QTEST(bodyOf(*imported.request), "body");
        QTEST(imported.request->bodyContentType, "contentType");
        QFETCH(QString, note);
        const QString notes = imported.notes.join(u'\n');
        if (note.isEmpty()) {
            for (const QString& n : imported.notes)
                QVERIFY2(n.contains(u"no effect"), qPrintable(n));
        } else {
            QVERIFY2(notes.contains(note), qPrintable(notes));
        }
    }

    void refusals_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("error");
        QTest::newRow("not curl") << u"wget http://h"_s << u"not a curl command"_s;
        QTest::newRow("no url") << u"curl -s -H 'a: b'"_s << u"names no URL"_s;
        QTest::newRow("empty") << u""_s << u"not a curl command"_s;
        // The option that lacks its value is not the error reported; the missing URL is.
        QTest::newRow("value missing at the end") << u"curl -H"_s << u"names no URL"_s;
    }
    void refusals() {
        QFETCH(QString, text);
        const CurlImport imported = curl_import::parse(text);
        QVERIFY(!imported.request);
        QFETCH(QString, error);
        QVERIFY2(imported.error.contains(error), qPrintable(imported.error));
    }

    // Transport options end up in the request's settings where it holds them, and say the
    // truth where it does not.
    void transportOptions_data() {
        QTest::addColumn<QString>("command");
        QTest::addColumn<QString>("httpVersion");  // "" for the default
        QTest::addColumn<QString>("note");
        QTest::newRow("-k keeps verifying")
            << u"curl -k https://h"_s << u""_s
            << u"-k: not carried over (certificates are still verified"_s;
        QTest::newRow("--http1.1 carried") << u"curl --http1.1 https://h"_s << u"1.1"_s << u""_s;
        QTest::newRow("--http1.0 carried") << u"curl -0 http://h"_s << u"1.0"_s << u""_s;
        QTest::newRow("prior knowledge carried")
            << u"curl --http2-prior-knowledge http://h"_s << u"2"_s << u""_s;
        QTest::newRow("the last version counts")
            << u"curl --http1.1 --http2 https://h"_s << u""_s
            << u"--http2: no effect here (this program offers HTTP/2 on https"_s;
        QTest::newRow("--http2 on http")
            << u"curl --http2 http://h"_s << u""_s << u"Upgrade: h2c"_s;
    }
    void transportOptions() {
        QFETCH(QString, command);
        const CurlImport imported = curl_import::parse(command);
        QVERIFY(imported.request);
        QFETCH(QString, httpVersion);
        QCOMPARE(imported.request->options.httpVersion.value_or(QString()), httpVersion);
        QFETCH(QString, note);
        const QString notes = imported.notes.join(u'\n');
        if (note.isEmpty())
            QVERIFY2(notes.isEmpty(), qPrintable(notes));
        else
            QVERIFY2(notes.contains(note), qPrintable(notes));
    }

    // -x, -U and --noproxy become the request's own proxy; Copy as cURL writes them back,
    // the proxy's password as a placeholder unless secrets are included.
    void proxyOptions_data() {
        QTest::addColumn<QString>("command");
        QTest::addColumn<QString>("proxy");  // "" for the default
        QTest::addColumn<QString>("proxyUrl");
        QTest::addColumn<QString>("bypass");
        QTest::addColumn<QString>("exported");  // what Copy as cURL writes for it
        QTest::newRow("-x") << u"curl -x proxy.example:3128 https://h"_s << u"url"_s
                            << u"proxy.example:3128"_s << u""_s << u"-x proxy.example:3128"_s;
        QTest::newRow("-U before -x, special characters")
            << u"curl -U 'me:p@ss:w' --proxy socks5h://127.0.0.1:1080 https://h"_s << u"url"_s
            << u"socks5h://me:p%40ss%3Aw@127.0.0.1:1080"_s << u""_s << u"-U 'me:<password>'"_s;
        QTest::newRow("--noproxy list")
            << u"curl --noproxy localhost,.corp https://h"_s << u""_s << u""_s
            << u"localhost,.corp"_s << u"--noproxy localhost,.corp"_s;
        QTest::newRow("--noproxy star") << u"curl -x p:1 --noproxy '*' https://h"_s << u"none"_s
                                        << u""_s << u""_s << u"--noproxy '*'"_s;
        QTest::newRow("empty -x") << u"curl -x '' https://h"_s << u"none"_s << u""_s << u""_s
                                  << u"--noproxy '*'"_s;
    }
    void proxyOptions() {
        QFETCH(QString, command);
        QFETCH(QString, proxy);
        QFETCH(QString, proxyUrl);
        QFETCH(QString, bypass);
        QFETCH(QString, exported);
        const CurlImport imported = curl_import::parse(command);
        QVERIFY(imported.request);
        QVERIFY2(imported.notes.isEmpty(), qPrintable(imported.notes.join(u'\n')));
        const RequestOptions& o = imported.request->options;
        QCOMPARE(o.proxy.value_or(QString()), proxy);
        QCOMPARE(o.proxyUrl, proxyUrl);
        QCOMPARE(o.proxyBypass, bypass);
        const QString written = curl_export::command(*imported.request, false);
        QVERIFY2(written.contains(exported), qPrintable(written));
        // Back again, with the secret included, to the same request.
        const CurlImport again = curl_import::parse(curl_export::command(*imported.request, true));
        QVERIFY(again.request);
        QCOMPARE(again.request->options, o);
    }
    // -E/--cert becomes a client certificate for the URL's host and port; its passphrase
    // never shows in a note.
    void clientCertificate_data() {
        QTest::addColumn<QString>("command");
        QTest::addColumn<QString>("place");  // empty: none
        QTest::addColumn<QString>("certFile");
        QTest::addColumn<QString>("keyFile");
        QTest::addColumn<QString>("passphrase");
        QTest::newRow("PEM and key") << u"curl --cert c.pem --key c.key https://h:8443/x"_s
                                     << u"h:8443"_s << u"c.pem"_s << u"c.key"_s << QString();
        QTest::newRow("passphrase after a colon")
            << u"curl -E 'client.p12:s3cr:et' https://API.example/"_s << u"api.example"_s
            << u"client.p12"_s << QString() << u"s3cr:et"_s;
        QTest::newRow("escaped colon, --pass") << u"curl -E 'a\\:b.pem' --pass pw https://h/"_s
                                               << u"h"_s << u"a:b.pem"_s << QString() << u"pw"_s;
        QTest::newRow("Windows drive") << u"curl -E 'C:\\certs\\c.pem' https://h/"_s << u"h"_s
                                       << u"C:\\certs\\c.pem"_s << QString() << QString();
        QTest::newRow("P12 type, other name") << u"curl --cert-type P12 -E client.bin https://h/"_s
                                              << QString() << QString() << QString() << QString();
    }
    void clientCertificate() {
        QFETCH(QString, command);
        QFETCH(QString, place);
        const CurlImport imported = curl_import::parse(command);
        QVERIFY(imported.request);
        QCOMPARE(imported.clientCertificate.has_value(), !place.isEmpty());
        QVERIFY(!imported.notes.join(u'\n').contains(u"s3cr"_s));
        QVERIFY(!imported.notes.isEmpty());
        if (place.isEmpty()) return;
        const ClientCertificate& c = *imported.clientCertificate;
        QCOMPARE(c.place(), place);
        QTEST(c.certFile, "certFile");
        QTEST(c.keyFile, "keyFile");
        QTEST(c.passphrase, "passphrase");
    }

    // --digest, --ntlm and --aws-sigv4 with -u become those auth types, and go back out as
    // curl's own options with the password as a placeholder.
    void libcurlAuth_data() {
        QTest::addColumn<QString>("command");
        QTest::addColumn<QString>("type");
        QTest::addColumn<QString>("user");
        QTest::addColumn<QString>("detail");  // domain, or "region/service"
        QTest::addColumn<QString>("exported");
        QTest::newRow("digest") << u"curl --digest -u ann:pw https://h/"_s << u"Digest Auth"_s
                                << u"ann"_s << QString() << u"--digest \\\n  -u 'ann:<password>'"_s;
        QTest::newRow("ntlm with domain")
            << u"curl --ntlm -u 'CORP\\ann:pw' https://h/"_s << u"NTLM Auth"_s << u"ann"_s
            << u"CORP"_s << u"-u 'CORP\\ann:<password>'"_s;
        QTest::newRow("aws")
            << u"curl --aws-sigv4 aws:amz:eu-west-1:execute-api -u AK:SK https://h/"_s
            << u"AWS Signature"_s << u"AK"_s << u"eu-west-1/execute-api"_s
            << u"--aws-sigv4 aws:amz:eu-west-1:execute-api"_s;
    }
    void libcurlAuth() {
        QFETCH(QString, command);
        QFETCH(QString, type);
        QFETCH(QString, detail);
        QFETCH(QString, exported);
        const CurlImport imported = curl_import::parse(command);
        QVERIFY(imported.request);
        const RequestModel& r = *imported.request;
        QCOMPARE(r.authType, type);
        QTEST(r.authUsername.value_or(QString()), "user");
        QCOMPARE(r.authDetails.domain.isEmpty()
                     ? r.authDetails.awsRegion + (r.authDetails.awsService.isEmpty()
                                                      ? QString()
                                                      : u'/' + r.authDetails.awsService)
                     : r.authDetails.domain,
                 detail);
        QVERIFY(curl_export::hasSecrets(r));
        const QString written = curl_export::command(r, false);
        QVERIFY2(written.contains(exported), qPrintable(written));
        QVERIFY(!written.contains(u":pw'"_s) && !written.contains(u":SK'"_s));
        const CurlImport again = curl_import::parse(curl_export::command(r, true));
        QVERIFY(again.request);
        QCOMPARE(again.request->authType, r.authType);
        QCOMPARE(again.request->authPassword, r.authPassword);
        QCOMPARE(again.request->authDetails, r.authDetails);
    }

    void proxyUserWithoutProxy() {
        const CurlImport imported = curl_import::parse(u"curl -U me:pw https://h"_s);
        QVERIFY(imported.request);
        QVERIFY(!imported.request->options.proxy);
        QVERIFY(imported.notes.join(u'\n').contains(u"-U: not carried over"_s));
        QVERIFY(!imported.notes.join(u'\n').contains(u"pw"_s));
    }

    // curl refuses a broken pattern and sends nothing: the import says so; an IPv6 address
    // in brackets is no pattern.
    void urlPatterns_data() {
        QTest::addColumn<QString>("command");
        QTest::addColumn<QString>("url");
        QTest::addColumn<QString>("note");
        QTest::newRow("unmatched brace")
            << u"curl 'h/{a,b'"_s << u"http://h/{a,b"_s << u"curl refuses this pattern"_s;
        QTest::newRow("backwards range")
            << u"curl 'h/[9-1]'"_s << u"http://h/[9-1]"_s << u"curl refuses this pattern"_s;
        QTest::newRow("ipv6 host") << u"curl 'http://[::1]:8080/[1-3]'"_s
                                   << u"http://[::1]:8080/1"_s << u"expands to 3 URLs"_s;
        QTest::newRow("escaped brackets") << u"curl 'h/\\[x\\]'"_s << u"http://h/[x]"_s << u""_s;
    }
    void urlPatterns() {
        QFETCH(QString, command);
        const CurlImport imported = curl_import::parse(command);
        QVERIFY(imported.request);
        QTEST(imported.request->url, "url");
        QFETCH(QString, note);
        const QString notes = imported.notes.join(u'\n');
        if (note.isEmpty())
            QVERIFY2(notes.isEmpty(), qPrintable(notes));
        else
            QVERIFY2(notes.contains(note), qPrintable(notes));
    }

    void pasteDetection() {
        // Leading blanks, a leading line break and the .exe suffix are all accepted.
        QVERIFY(curl_import::looksLikeCommand(u"  curl https://h"_s));
        QVERIFY(curl_import::looksLikeCommand(u"\ncurl.exe -s h"_s));
        // The word must be curl as a whole and stand at the start, or pasting an ordinary address
        // would be taken for a command.
        QVERIFY(!curl_import::looksLikeCommand(u"curling.example.com"_s));
        QVERIFY(!curl_import::looksLikeCommand(u"https://h/?q=curl x"_s));
    }

    void expansionsAreNotedNotRun() {
        const CurlImport imported =
            curl_import::parse(u"curl -H \"Authorization: Bearer $TOKEN\" h"_s);
        QVERIFY(imported.request);
        // A shell would put the variable's value here; the import keeps the text $TOKEN and names
        // it in a note.
        QCOMPARE(imported.request->headers.value(u"Authorization"_s), u"Bearer $TOKEN"_s);
        QVERIFY(imported.notes.join(u'\n').contains(u"$TOKEN"));
    }
};

QTEST_GUILESS_MAIN(TestCurlImport)
#include "test_curl_import.moc"
