/*
 * Checks the naming, writing and classifying of response bodies. Naming and classifying are driven
 * by tables: a _data slot fills the rows, and the slot of the same name runs once per row and
 * fetches the columns by name, so the names in both must agree. The write check uses a real
 * temporary directory, which is removed with its contents when the object goes.
 */
#include "models/response_details.h"
#include "services/body_file.h"
#include "text/body_kind.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

using namespace Qt::StringLiterals;

// Saving a body: the name proposed from what the server sent, and the write itself; and
// which bodies are bytes rather than text.
class TestBodyFile : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void proposedName_data() {
        QTest::addColumn<QByteArray>("disposition");  // empty: no such header
        QTest::addColumn<QByteArray>("url");
        QTest::addColumn<QByteArray>("contentType");
        QTest::addColumn<QString>("name");
        // The semicolon inside the quotes belongs to the name and must not end the parameter.
        QTest::newRow("quoted filename")
            << QByteArray("attachment; filename=\"report; 2024.pdf\"")
            << QByteArray("http://h/download") << QByteArray() << u"report; 2024.pdf"_s;
        // The extended form wins although it comes second; %C3%A9 is the UTF-8 for é and %20 a
        // blank.
        QTest::newRow("filename* wins")
            << QByteArray(
                   "attachment; filename=\"plain.txt\"; filename*=UTF-8''caf%C3%A9%20menu.txt")
            << QByteArray("http://h/x") << QByteArray() << u"café menu.txt"_s;
        QTest::newRow("no escape from the folder")
            << QByteArray("attachment; filename=\"../../etc/passwd\"") << QByteArray("http://h/x")
            << QByteArray() << u"passwd"_s;
        // Cutting after the last backslash leaves .bashrc, and the leading dot is expected to go
        // too.
        QTest::newRow("backslashes and dots")
            << QByteArray("attachment; filename=..\\\\..\\\\.bashrc") << QByteArray("http://h/x")
            << QByteArray() << u"bashrc"_s;
        // Nothing usable is left of "..", so the last URL segment is taken, without its query.
        QTest::newRow("only dots falls back to the URL")
            << QByteArray("attachment; filename=\"..\"") << QByteArray("http://h/a/b/data.csv?x=1")
            << QByteArray() << u"data.csv"_s;
        QTest::newRow("URL segment, decoded")
            << QByteArray() << QByteArray("http://h/files/my%20photo.png") << QByteArray()
            << u"my photo.png"_s;
        QTest::newRow("no segment: by type")
            << QByteArray() << QByteArray("http://h/") << QByteArray("application/json")
            << u"response.json"_s;
        // The slashes are encoded, so this is one segment until it is decoded to ../../secret; the
        // folders must be cut off after decoding.
        QTest::newRow("encoded traversal in the URL")
            << QByteArray() << QByteArray("http://h/a/..%2F..%2Fsecret") << QByteArray()
            << u"secret"_s;
    }
    void proposedName() {
        QFETCH(QByteArray, disposition);
        QFETCH(QByteArray, url);
        QFETCH(QByteArray, contentType);
        QFETCH(QString, name);
        ResponseDetails details;
        details.finalUrl = url;
        details.contentType = contentType;
        ResponseHop hop;
        // An empty cell means that the header is absent, not that it is present and blank.
        if (!disposition.isEmpty()) hop.headers.append({"Content-Disposition", disposition});
        details.hops.append(hop);
        QCOMPARE(body_file::proposedName(details), name);
    }

    void writeIsAtomic() {
        QTemporaryDir dir;
        const QString path = dir.filePath(u"body.bin"_s);
        // The explicit length keeps the leading NUL; without it the array would end there and be
        // empty.
        const QByteArray bytes("\x00\x01\xFF binary", 10);
        QString error;
        QVERIFY(body_file::write(path, bytes, &error));
        QFile file(path);
        QVERIFY(file.open(QIODevice::ReadOnly));
        QCOMPARE(file.readAll(), bytes);
        // The target must be the only file left, with no temporary file beside it.
        QCOMPARE(QDir(dir.path()).entryList(QDir::Files), QStringList{u"body.bin"_s});
        // The folder "missing" does not exist, so the write has to fail and say why.
        QVERIFY(!body_file::write(dir.filePath(u"missing/body.bin"_s), bytes, &error));
        QVERIFY(!error.isEmpty());
    }

    void binaryOrText_data() {
        QTest::addColumn<QByteArray>("contentType");
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<bool>("binary");
        QTest::newRow("json") << QByteArray("application/json") << QByteArray("{}") << false;
        QTest::newRow("problem+json")
            << QByteArray("application/problem+json; charset=utf-8") << QByteArray("{}") << false;
        // The +xml suffix outweighs the image/ prefix.
        QTest::newRow("svg is xml") << QByteArray("image/svg+xml") << QByteArray("<svg/>") << false;
        QTest::newRow("png") << QByteArray("image/png") << QByteArray("\x89PNG") << true;
        // The declared type decides here, although the bytes would pass as text.
        QTest::newRow("octet-stream even if ASCII")
            << QByteArray("application/octet-stream") << QByteArray("hello") << true;
        QTest::newRow("pdf") << QByteArray("Application/PDF") << QByteArray("%PDF-1.7") << true;
        // A NUL overrides the text type; the length of 3 keeps it and the b in the array.
        QTest::newRow("text with NUL") << QByteArray("text/plain") << QByteArray("a\0b", 3) << true;
        // A lone E9 is not valid UTF-8, yet a body declared as text stays text.
        QTest::newRow("latin-1 text") << QByteArray("text/plain") << QByteArray("caf\xE9") << false;
        QTest::newRow("untyped UTF-8") << QByteArray() << QByteArray("caf\xC3\xA9") << false;
        // With no type declared the bytes decide, and FF never occurs in UTF-8.
        QTest::newRow("untyped garbage")
            << QByteArray() << QByteArray("\xFF\xFE\xFA\x80 more bytes") << true;
    }
    void binaryOrText() {
        QFETCH(QByteArray, contentType);
        QFETCH(QByteArray, bytes);
        QFETCH(bool, binary);
        QCOMPARE(body_kind::isBinary(contentType, bytes), binary);
    }
};

QTEST_GUILESS_MAIN(TestBodyFile)
#include "test_body_file.moc"
