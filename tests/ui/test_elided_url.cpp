#include "widgets/common/elided_url.h"

#include <QFontDatabase>
#include <QFontMetrics>
#include <QtTest>

using namespace Qt::StringLiterals;

// URLs shortened to a width the way lists of requests to one host read best: the scheme
// goes first, then the host from its end, and only then the path, in its middle. Widths
// are counted in cells of a fixed-pitch font, where "…" takes one cell too.
class TestElidedUrl final : public QObject {
    Q_OBJECT

    static QFont cellFont() {
        QFont font = QFontDatabase::systemFont(QFontDatabase::FixedFont);
        font.setPixelSize(12);
        return font;
    }

private Q_SLOTS:
    void initTestCase() {
        const QFontMetrics metrics(cellFont());
        if (metrics.horizontalAdvance(u"\u2026"_s) != metrics.horizontalAdvance(u"a"_s))
            QSKIP("no fixed-pitch font with a one-cell ellipsis");
    }

    void hostGoesFirst_data() {
        QTest::addColumn<QString>("url");
        QTest::addColumn<int>("cells");
        QTest::addColumn<QString>("shown");
        const QString local = u"http://127.0.0.1:8080/status/204"_s;
        QTest::newRow("fits whole") << local << 40 << local;
        QTest::newRow("scheme goes first") << local << 28 << u"127.0.0.1:8080/status/204"_s;
        QTest::newRow("then the host, from its end") << local << 18 << u"127.0.\u2026/status/204"_s;
        QTest::newRow("no room for the host: a leading ellipsis")
            << local << 12 << u"\u2026/status/204"_s;
        QTest::newRow("query kept with the path")
            << u"https://api.example.com/search?q=needle&page=2"_s << 30
            << u"api.ex\u2026/search?q=needle&page=2"_s;
        QTest::newRow("a variable for the host")
            << u"{{base}}/users/7"_s << 12 << u"{{b\u2026/users/7"_s;
        QTest::newRow("no path: the host from its end")
            << u"https://averyveryverylonghost.example.com"_s << 20
            << u"averyveryverylongh\u2026"_s;
    }
    void hostGoesFirst() {
        QFETCH(QString, url);
        QFETCH(int, cells);
        QFETCH(QString, shown);
        const QFontMetrics metrics(cellFont());
        const int width = metrics.horizontalAdvance(QString(cells, u'a'));
        QCOMPARE(elideUrl(url, metrics, width), shown);
    }

    // Narrower still, the path is cut in its middle, and nothing ever overflows.
    void neverWiderThanAsked() {
        const QFontMetrics metrics(cellFont());
        const QString url = u"http://127.0.0.1:8080/status/204?verbose=1"_s;
        for (int cells = 1; cells < 50; ++cells) {
            const int width = metrics.horizontalAdvance(QString(cells, u'a'));
            const QString shown = elideUrl(url, metrics, width);
            QVERIFY2(metrics.horizontalAdvance(shown) <= width, qPrintable(shown));
        }
    }
};

QTEST_MAIN(TestElidedUrl)
#include "test_elided_url.moc"
