// The snippets whose runtimes are not in the distribution (C#, Rust, Swift, PowerShell,
// Windows cmd, the browser's fetch, raw HTTP) against reviewed files in
// tests/support/snippets; and what holds for every language: the list, the secrets.
// BRINDLEWICK_WRITE_EXPECTED=1 writes the files anew, for review.
#include "interchange/snippets/snippets.h"
#include "models/request_body.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTest>

using namespace Qt::StringLiterals;
using snippets::Language;

namespace {

// Builds the table anew on each call, each entry a request with the name of the folder that holds
// its expected files. reviewedFiles_data() puts only the name in a row and reviewedFiles() finds
// the request by it again, so the names must stay unique, and renaming one points the test at
// another folder.
QList<QPair<QString, RequestModel>> requests() {
    QList<QPair<QString, RequestModel>> list;
    RequestModel r;
    r.url = u"https://api.example.com/v1/items?a='b'&e=$x"_s;
    r.method = u"POST"_s;
    r.params = {{u"q"_s, u"a b"_s}};
    // Collects what different languages expand inside strings: $HOME and backticks in shells, #{x}
    // in Ruby, %PATH% and ^ in cmd. The curly quotes matter too, because PowerShell accepts them
    // as string delimiters.
    r.headers = {{u"X-Hostile"_s, u"'\"$HOME `id` \\ #{x} {$x} %PATH% ^ & | < > ! “q” ‘s’"_s},
                 {u"X-Empty"_s, QString()},
                 {u"X-Name"_s, u"é ☕"_s}};
    // Once C++ has read the literal, the body holds real line breaks as well as the two characters
    // backslash and n, which a snippet must keep apart.
    r.body = u"{\"text\": \"it's \\\"quoted\\\" $HOME `id` #{x} %s\\n\",\n \"emoji\": \"🚀\"}\n"_s;
    r.authType = u"Bearer Token"_s;
    r.authToken = u"t0k$n"_s;
    list.append({u"hostile_post"_s, r});

    // Starts from a fresh model so that no header, parameter or credential of the previous entry
    // carries over; the list already has its own copy.
    r = RequestModel();
    r.url = u"http://127.0.0.1:8080/users/1"_s;
    r.method = u"PUT"_s;
    r.authType = u"Basic Auth"_s;
    r.authUsername = u"ann"_s;
    r.authPassword = u"hunter2"_s;
    r.body = u"line one\r\nline two\ttab"_s;
    r.bodyContentType = u"text/plain"_s;
    list.append({u"basic_put"_s, r});

    r = RequestModel();
    r.url = u"https://[::1]:8443/blob"_s;
    r.method = u"PATCH"_s;
    // Three characters with a NUL in the middle; code that treats the body as a NUL-terminated
    // string would lose the b.
    r.body = u"a"_s + QChar(0) + u"b"_s;
    r.bodyContentType = u"application/octet-stream"_s;
    r.authType = u"API Key"_s;
    r.apiKeyName = u"key"_s;
    r.apiKeyValue = u"v@l"_s;
    r.apiKeyIn = u"query"_s;
    list.append({u"nul_patch"_s, r});

    r = RequestModel();
    r.url = u"https://example.com/gone"_s;
    r.method = u"DELETE"_s;
    r.bodyContentType.clear();
    list.append({u"plain_delete"_s, r});

    r = RequestModel();
    r.url = u"https://example.com/upload"_s;
    r.method = u"POST"_s;
    r.bodyKind = request_body::kMultipart;
    r.multipartParts = {{.name = u"title"_s, .value = u"it's \"a\" $cat"_s},
                        {.name = u"off"_s, .value = u"not sent"_s, .enabled = false},
                        {.name = u"photo"_s,
                         .isFile = true,
                         .value = u"/data/my photo.png"_s,
                         .contentType = u"image/png"_s},
                        {.name = u"notes"_s, .isFile = true, .value = u"/data/notes.txt"_s}};
    list.append({u"multipart_post"_s, r});

    r = RequestModel();
    r.url = u"https://example.com/blob"_s;
    r.method = u"PUT"_s;
    r.bodyKind = request_body::kFile;
    r.bodyFile = u"/data/archive.tar.gz"_s;
    r.bodyContentType = u"application/gzip"_s;
    list.append({u"file_put"_s, r});
    return list;
}

// Turns a language name into a file name: "C# (HttpClient)" becomes "c___httpclient_.txt", since
// every character that is neither letter nor digit turns into one underscore. Names that differ
// only in case or in which such characters they use would share a file.
QString fileName(Language language) {
    QString name = snippets::name(language).toLower();
    for (QChar& c : name)
        if (!c.isLetterOrNumber()) c = u'_';
    return name + u".txt"_s;
}

}  // namespace

class TestSnippets final : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // Pins the names and their order, so adding, renaming or moving a language fails here until
    // the list is updated. Each name must also lead back to its own language, and an unknown name
    // to none.
    void languageList() {
        QStringList names;
        for (const Language l : snippets::languages()) {
            names << snippets::name(l);
            QCOMPARE(snippets::fromName(snippets::name(l)), l);
        }
        QCOMPARE(
            names,
            QStringList({u"cURL"_s, u"cURL (Windows cmd)"_s, u"cURL (PowerShell)"_s, u"HTTPie"_s,
                         u"wget"_s, u"Python (requests)"_s, u"Python (http.client)"_s,
                         u"JavaScript (fetch)"_s, u"Node.js (fetch)"_s, u"Go (net/http)"_s,
                         u"Java (HttpClient)"_s, u"C# (HttpClient)"_s, u"PHP (curl)"_s,
                         u"Ruby (Net::HTTP)"_s, u"Rust (reqwest)"_s, u"Swift (URLSession)"_s,
                         u"PowerShell (Invoke-RestMethod)"_s, u"HTTP"_s}));
        QVERIFY(!snippets::fromName(u"COBOL"_s));
    }

    // No language writes a secret unless asked, and each names the placeholder instead.
    void secretsOnlyWhenAsked_data() {
        QTest::addColumn<int>("language");
        for (const Language l : snippets::languages())
            QTest::newRow(qPrintable(snippets::name(l))) << int(l);
    }
    void secretsOnlyWhenAsked() {
        QFETCH(int, language);
        const auto l = Language(language);
        struct Secret {
            RequestModel request;
            QString secret;
            QString placeholder;
        };
        QList<Secret> cases;
        RequestModel r;
        r.url = u"https://h/x"_s;
        r.method = u"POST"_s;
        r.body = u"{}"_s;
        r.authType = u"Basic Auth"_s;
        r.authUsername = u"ann"_s;
        r.authPassword = u"hunter2"_s;
        cases.append({r, u"hunter2"_s, u"<password>"_s});
        // The model is reused without a reset, so the Basic credentials stay in it while authType
        // moves on; each case looks only for its own secret.
        r.authType = u"Bearer Token"_s;
        r.authToken = u"s3cr3t-token"_s;
        cases.append({r, u"s3cr3t-token"_s, u"<token>"_s});
        r.authType = u"API Key"_s;
        r.apiKeyName = u"X-Key"_s;
        r.apiKeyValue = u"k3y-value"_s;
        cases.append({r, u"k3y-value"_s, u"<api-key>"_s});
        // In a query the placeholder is percent-encoded, so "<" and ">" show up as %3C and %3E.
        r.apiKeyIn = u"query"_s;
        cases.append({r, u"k3y-value"_s, u"%3Capi-key%3E"_s});
        for (const Secret& c : cases) {
            const QString hidden = snippets::generate(l, c.request, false);
            QVERIFY2(!hidden.contains(c.secret), qPrintable(hidden));
            // Basic credentials travel as the Base64 of name and password, a form the plain search
            // above would not notice.
            const QString encoded = QString::fromLatin1((u"ann:"_s + c.secret).toUtf8().toBase64());
            QVERIFY2(!hidden.contains(encoded), qPrintable(hidden));
            // cmd's escapes stand before "<" and ">".
            QString plain = hidden;
            if (l == Language::curlWindowsCmd) plain.remove(u'^');
            QVERIFY2(plain.contains(c.placeholder), qPrintable(hidden));
            // Raw HTTP has no client to encode the credentials, so with secrets on it shows the
            // Base64 form and not the password itself.
            const bool encodedOnly = l == Language::http && c.request.authType == u"Basic Auth";
            QVERIFY(
                snippets::generate(l, c.request, true).contains(encodedOnly ? encoded : c.secret));
        }
    }

    void reviewedFiles_data() {
        QTest::addColumn<QString>("request");
        QTest::addColumn<int>("language");
        const QList<Language> reviewed = {Language::curlWindowsCmd,
                                          Language::curlPowerShell,
                                          Language::javascriptFetch,
                                          Language::csharpHttpClient,
                                          Language::rustReqwest,
                                          Language::swiftUrlSession,
                                          Language::powerShellInvokeRestMethod,
                                          Language::http};
        // Six requests times eight languages give 48 rows, such as "basic_put/HTTP".
        for (const auto& [name, request] : requests())
            for (const Language l : reviewed)
                QTest::newRow(qPrintable(name + u'/' + snippets::name(l))) << name << int(l);
    }
    void reviewedFiles() {
        QFETCH(QString, request);
        QFETCH(int, language);
        RequestModel model;
        for (const auto& [name, r] : requests())
            if (name == request) model = r;
        const QString text = snippets::generate(Language(language), model, true);
        // The folder is located through its README, which therefore has to stay in place.
        const QString dir = QFileInfo(QFINDTESTDATA("../support/snippets/README.md")).path();
        QVERIFY(dir != u".");
        const QString path = dir + u'/' + request + u'/' + fileName(Language(language));
        // Set to any value, even an empty one, the variable makes the row write its file and
        // return before the comparison, so such a run compares nothing; a second run without it
        // does.
        if (qEnvironmentVariableIsSet("BRINDLEWICK_WRITE_EXPECTED")) {
            QDir().mkpath(QFileInfo(path).path());
            QFile out(path);
            QVERIFY(out.open(QIODevice::WriteOnly));
            out.write(text.toUtf8());
            return;
        }
        // Opened without text mode, so line endings count as part of the expected text.
        QFile file(path);
        QVERIFY2(file.open(QIODevice::ReadOnly), qPrintable(path));
        QCOMPARE(text, QString::fromUtf8(file.readAll()));
    }
};

QTEST_GUILESS_MAIN(TestSnippets)
#include "test_snippets.moc"
