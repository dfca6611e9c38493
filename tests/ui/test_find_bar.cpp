/*
 * Drives a find bar and a body view together in a shown window and checks what the user would see:
 * hits, count text, selection and visible rows. Each test gives the view a body, then starts a
 * query on the bar, mostly through find(), which returns once the search is over. Results are read
 * back from both sides, since the bar holds hits as byte ranges and the view holds the bytes they
 * point into.
 */
#include "support/body_samples.h"
#include "widgets/response/find_bar.h"
#include "widgets/response/json_body_view.h"

#include <QCheckBox>
#include <QLineEdit>
#include <QSignalSpy>
#include <QVBoxLayout>
#include <QtTest>

#include <memory>

using namespace Qt::StringLiterals;

// Find in the body view: what each option matches, stepping through hits, and a large
// body searched off the window's thread.
class TestFindBar : public QObject {
    Q_OBJECT

private:
    // Owns the two widgets below through Qt's parent-child tree, so both raw pointers are valid
    // only between init() and cleanup().
    std::unique_ptr<QWidget> window;
    JsonBodyView* view = nullptr;
    FindBar* bar = nullptr;

    // Runs `query` and waits until the whole body is searched.
    void find(const BodySearch::Query& query) {
        // The spy has to exist before the query starts, or a search that ends quickly would emit
        // unseen.
        QSignalSpy done(bar, &FindBar::finished);
        bar->setQuery(query);
        // A search that already ended inside setQuery() sends no further signal, and waiting for
        // one would run into the timeout.
        if (bar->isSearching()) QVERIFY(done.wait(60'000));
    }
    QStringList found() const {
        QStringList out;
        for (qint64 i = 0; i < bar->hits().size(); ++i) {
            // Offsets count UTF-8 bytes with `end` exclusive, so the slice is cut from the raw
            // body and decoded afterwards.
            const BodySearch::Hit& h = bar->hits().at(i);
            out << QString::fromUtf8(view->body().mid(h.begin, h.end - h.begin));
        }
        return out;
    }

private Q_SLOTS:
    // Qt Test runs this before every test function and every data row, so no query or body carries
    // over.
    void init() {
        window = std::make_unique<QWidget>();
        auto* column = new QVBoxLayout(window.get());
        view = new JsonBodyView(window.get());
        // The bar takes the view by reference, so the view is created first, although the bar sits
        // above it in the layout.
        bar = new FindBar(*view, window.get());
        column->addWidget(bar);
        column->addWidget(view, 1);
        window->resize(700, 400);
        window->show();
        QVERIFY(QTest::qWaitForWindowExposed(window.get()));
        bar->open();
    }
    void cleanup() { window.reset(); }

    void options_data() {
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("options");  // c: match case, w: whole word, r: regex
        QTest::addColumn<QStringList>("hits");
        QTest::newRow("any case by default") << QByteArray("Foo foo FOO") << u"foo"_s << QString()
                                             << QStringList{u"Foo"_s, u"foo"_s, u"FOO"_s};
        QTest::newRow("match case")
            << QByteArray("Foo foo FOO") << u"foo"_s << u"c"_s << QStringList{u"foo"_s};
        // Only the first and last "cat" count: the underscore in "cat_s" is part of the word,
        // while parentheses end one.
        QTest::newRow("whole word") << QByteArray("cat concat cat_s (cat)") << u"cat"_s << u"w"_s
                                    << QStringList{u"cat"_s, u"cat"_s};
        // The two letters differ in their second UTF-8 byte (84 and A4), so folding ASCII case
        // alone would miss one.
        QTest::newRow("non-ASCII, any case")
            << QByteArray("\xC3\x84rger \xC3\xA4rger") << u"\u00E4rger"_s << QString()
            << QStringList{u"\u00C4rger"_s, u"\u00E4rger"_s};
        QTest::newRow("regex") << QByteArray("{\"id\":12,\"n\":345,\"s\":\"a7\"}") << u"\\d+"_s
                               << u"r"_s << QStringList{u"12"_s, u"345"_s, u"7"_s};
        // The 7 drops out here because the letter before it belongs to the same word.
        QTest::newRow("regex, whole word")
            << QByteArray("{\"id\":12,\"n\":345,\"s\":\"a7\"}") << u"\\d+"_s << u"rw"_s
            << QStringList{u"12"_s, u"345"_s};
        // Without the case option "Error" at the start would match.
        QTest::newRow("regex keeps its case option")
            << QByteArray("Error error ERROR") << u"^e\\w+"_s << u"rc"_s << QStringList{};
        // The search resumes after a hit's end: bytes 0-2 and 2-4 count, 1-3 does not.
        QTest::newRow("overlapping text counts once each")
            << QByteArray("aaaa") << u"aa"_s << QString() << QStringList{u"aa"_s, u"aa"_s};
        QTest::newRow("no hits") << QByteArray("{}") << u"x"_s << QString() << QStringList{};
    }
    void options() {
        QFETCH(QByteArray, body);
        QFETCH(QString, text);
        QFETCH(QString, options);
        QFETCH(QStringList, hits);
        view->setBody(body);
        find({text, options.contains(u'c'), options.contains(u'w'), options.contains(u'r')});
        QCOMPARE(found(), hits);
        QCOMPARE(bar->hitCount(), hits.size());
        // The first hit is current once the search ends, so three hits read "1 of 3".
        QCOMPARE(bar->countText(),
                 hits.isEmpty() ? u"No results"_s : u"1 of %1"_s.arg(hits.size()));
    }

    void invalidRegexSaysSo() {
        view->setBody("(a)");
        // The body contains "(a" literally, so treating the broken pattern as plain text would
        // give a hit and fail the count.
        find({u"(a"_s, false, false, true});
        QCOMPARE(bar->hitCount(), 0);
        QCOMPARE(bar->countText(), u"Invalid expression"_s);
    }

    // Next and previous go round; the current hit is selected and on screen, also when
    // it lies across two wrapped rows far down the body.
    void stepsThroughHits() {
        view->setBody(body_samples::prettyBody(100'000));  // as tall: the scroll bar shows
        const qint64 wrap = view->wrapColumns();
        QByteArray body;
        for (int i = 0; i < 500; ++i) body += "{\"row\": " + QByteArray::number(i) + "}\n";
        // Three columns stay free on the row, so "nee" ends it and "dle" starts the next.
        body += QByteArray(wrap - 3, ' ') + "needle" + '\n';
        body += "needle, last\n";
        view->setBody(body);
        find({u"needle"_s, false, false, false});
        QCOMPARE(bar->hitCount(), 2);
        QCOMPARE(bar->currentHit(), 0);
        QCOMPARE(view->selectedBytes(), "needle");
        // On screen, split over two rows by the wrap.
        const QStringList rows = view->visibleRows();
        bool split = false;
        for (qsizetype i = 0; i + 1 < rows.size(); ++i) {
            const QString head = rows.at(i).trimmed();
            split = split || (!head.isEmpty() && rows.at(i).startsWith(u' ') && head.size() < 6 &&
                              head + rows.at(i + 1) == u"needle"_s);
        }
        QVERIFY2(split, qPrintable(rows.join(u'\n')));
        bar->findNext();
        // The text counts from 1, while currentHit() counts from 0.
        QCOMPARE(bar->countText(), u"2 of 2"_s);
        QVERIFY(view->visibleRows().contains(u"needle, last"_s));
        bar->findNext();
        QCOMPARE(bar->currentHit(), 0);
        bar->findPrevious();
        QCOMPARE(bar->currentHit(), 1);
        QTest::keyClick(bar->findChild<QLineEdit*>(u"findField"_s), Qt::Key_Return,
                        Qt::ShiftModifier);
        QCOMPARE(bar->currentHit(), 0);
    }

    // A large body: the first hit is shown while the count is still running, and a new
    // query replaces the running one without its hits mixing in.
    void largeBodyIsSearchedOffTheThread() {
        QByteArray body = body_samples::minifiedBody(24 << 20);
        // Six bytes replace six, so the size stays the same; upper case makes the hit depend on
        // the default case-insensitive match.
        body.replace(body.size() / 2, 6, "NEEDLE");
        view->setBody(body);
        bar->setQuery({u"name"_s, false, false, false});  // replaced at once
        find({u"needle"_s, false, false, false});
        QCOMPARE(bar->hitCount(), 1);
        QCOMPARE(view->selectedBytes(), "NEEDLE");
        QCOMPARE(bar->countText(), u"1 of 1"_s);
        // The condition never holds, so this just runs the event loop for 50 ms, giving queued
        // results of the replaced search time to be delivered before the count is checked again.
        QCOMPARE(QTest::qWaitFor([] { return false; }, 50), false);  // nothing late arrives
        QCOMPARE(bar->hitCount(), 1);
    }
};

QTEST_MAIN(TestFindBar)
#include "test_find_bar.moc"
