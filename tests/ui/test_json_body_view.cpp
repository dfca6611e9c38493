#include "support/body_samples.h"
#include "text/body_text_index.h"
#include "text/json_lexer.h"
#include "widgets/response/json_body_view.h"

#include <QAccessible>
#include <QApplication>
#include <QClipboard>
#include <QScrollBar>
#include <QSignalSpy>
#include <QtTest>

#include <memory>

using namespace Qt::StringLiterals;
using namespace body_samples;

// The body view over real bytes: what the rows show at the view's width, their colours,
// and large bodies being shown before they are fully indexed.
class TestJsonBodyView : public QObject {
    Q_OBJECT

private:
    std::unique_ptr<JsonBodyView> view;
    qint64 wrap = 0;

    // Pixel height of one row, from what the view reports for a known body.
    qint64 lineHeight() const {
        return (view->contentHeight() - 2 * JsonBodyView::kPadding) / view->rowCount();
    }

    void scrollToRow(qint64 row) {
        view->verticalScrollBar()->setValue(
            static_cast<int>(JsonBodyView::kPadding + row * lineHeight()));
    }

private Q_SLOTS:
    void initTestCase() {
        init();
        wrap = view->wrapColumns();
        QVERIFY(wrap > 20);
        cleanup();
    }
    void init() {
        view = std::make_unique<JsonBodyView>();
        view->resize(600, 400);
        view->show();
        QVERIFY(QTest::qWaitForWindowExposed(view.get()));
    }
    void cleanup() { view.reset(); }

    void rowsAsShown_data() {
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QStringList>("rows");
        const auto n = static_cast<qsizetype>(wrap);
        const QString x(n, u'x');
        QTest::newRow("lines wrap at the width")
            << (QByteArray("\n") + QByteArray(n, 'x') + '\n' + QByteArray(n + 1, 'y') + '\n' +
                QByteArray(3 * n, 'z'))
            << QStringList{
                   u""_s,           x, QString(n, u'y'), u"y"_s, QString(n, u'z'), QString(n, u'z'),
                   QString(n, u'z')};
        QTest::newRow("a tab is eight spaces")
            << QByteArray("a\tb\r\n\t") << QStringList{u"a        b"_s, u"        "_s};
        QTest::newRow("a tab at the edge wraps its spaces")
            << (QByteArray(n - 3, 'x') + "\ty")
            << QStringList{QString(n - 3, u'x') + u"   "_s, u"     y"_s};
        QTest::newRow("one-line JSON stays as sent")
            << QByteArray("{\"a\":[1, 2],\"b\":{}}") << QStringList{u"{\"a\":[1, 2],\"b\":{}}"_s};
        QTest::newRow("wide characters take two columns")
            << (QByteArray(n - 2, 'x') + "\xE6\x97\xA5\xE6\x9C\xAC")
            << QStringList{QString(n - 2, u'x') + u"日"_s, u"本"_s};
    }
    void rowsAsShown() {
        QFETCH(QByteArray, body);
        QFETCH(QStringList, rows);
        view->setBody(body);
        QCOMPARE(view->rowCount(), rows.size());
        QCOMPARE(view->visibleRows(), rows);
    }

    void runsAreColouredAsJson() {
        view->setBody("{\"ok\": true, \"n\": 1.5, \"s\": \"x\"}");
        QStringList seen;
        for (const auto& run : view->visibleRuns()) {
            if (run.cls != JsonTokenClass::Whitespace)
                seen << run.text + u'=' + JsonBodyView::colorFor(run.cls).name().toUpper();
        }
        QCOMPARE(seen,
                 (QStringList{u"{=#F8F8F2"_s, u"\"ok\"=#8BE9FD"_s, u":=#F8F8F2"_s,
                              u"true=#FFB86C"_s, u",=#F8F8F2"_s, u"\"n\"=#8BE9FD"_s, u":=#F8F8F2"_s,
                              u"1.5=#FFB86C"_s, u",=#F8F8F2"_s, u"\"s\"=#8BE9FD"_s, u":=#F8F8F2"_s,
                              u"\"x\"=#F1FA8C"_s, u"}=#F8F8F2"_s}));
    }

    // Ctrl+A, Ctrl+C: the clipboard holds exactly the body, whatever it holds.
    void selectAllCopiesTheBody_data() {
        QTest::addColumn<QByteArray>("body");
        QTest::newRow("lines") << QByteArray("{\n  \"a\": 1\n}\n");
        QTest::newRow("tabs, CRLF and UTF-8")
            << QByteArray("a\tb\r\n\xE6\x97\xA5\xF0\x9F\x98\x80 \"\xC3\xA9\"");
        QTest::newRow("wrapped line") << QByteArray(3 * wrap + 5, 'w');
        QTest::newRow("large minified") << minifiedBody(3 << 20);
    }
    void selectAllCopiesTheBody() {
        QFETCH(QByteArray, body);
        view->setBody(body);
        view->setFocus();
        QApplication::clipboard()->clear();
        QTest::keyClick(view.get(), Qt::Key_A, Qt::ControlModifier);
        QTest::keyClick(view.get(), Qt::Key_C, Qt::ControlModifier);
        QCOMPARE(QApplication::clipboard()->text(), QString::fromUtf8(body));
    }

    // Mouse selection: a drag over wrapped rows, a double-clicked word, a shift-click.
    void mouseSelects_data() {
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QPoint>("from");  // (column, row) pressed
        QTest::addColumn<QPoint>("to");    // released, or clicked again
        QTest::addColumn<QString>("how");
        QTest::addColumn<QByteArray>("selected");
        const QByteArray longLine = QByteArray(wrap, 'a') + QByteArray(wrap, 'b');
        QTest::newRow("drag across lines") << QByteArray("abcdef\nghijkl") << QPoint(2, 0)
                                           << QPoint(3, 1) << u"drag"_s << QByteArray("cdef\nghi");
        QTest::newRow("drag across a wrap") << longLine << QPoint(int(wrap) - 2, 0) << QPoint(2, 1)
                                            << u"drag"_s << QByteArray("aabb");
        QTest::newRow("drag backwards") << QByteArray("abcdef") << QPoint(4, 0) << QPoint(1, 0)
                                        << u"drag"_s << QByteArray("bcd");
        QTest::newRow("double-click a word")
            << QByteArray("foo bar_b\xC3\xA4z, qux") << QPoint(6, 0) << QPoint() << u"word"_s
            << QByteArray("bar_b\xC3\xA4z");
        QTest::newRow("shift-click extends") << QByteArray("0123456789") << QPoint(2, 0)
                                             << QPoint(7, 0) << u"shift"_s << QByteArray("23456");
    }
    void mouseSelects() {
        QFETCH(QByteArray, body);
        QFETCH(QPoint, from);
        QFETCH(QPoint, to);
        QFETCH(QString, how);
        QFETCH(QByteArray, selected);
        view->setBody(body);
        // The left edge of a cell: the boundary before its character.
        auto at = [&](QPoint cell) {
            const QRect r = view->cellRect(cell.y(), cell.x());
            return QPoint(r.left() + 1, r.center().y());
        };
        QWidget* port = view->viewport();
        if (how == u"word") {
            QTest::mouseDClick(port, Qt::LeftButton, {}, at(from));
        } else if (how == u"shift") {
            QTest::mouseClick(port, Qt::LeftButton, {}, at(from));
            QTest::mouseClick(port, Qt::LeftButton, Qt::ShiftModifier, at(to));
        } else {
            QTest::mousePress(port, Qt::LeftButton, {}, at(from));
            QMouseEvent move(QEvent::MouseMove, at(to), port->mapToGlobal(at(to)), Qt::NoButton,
                             Qt::LeftButton, Qt::NoModifier);
            QApplication::sendEvent(port, &move);
            QTest::mouseRelease(port, Qt::LeftButton, {}, at(to));
        }
        QCOMPARE(view->selectedBytes(), selected);
        view->copySelection();
        QCOMPARE(QApplication::clipboard()->text(), QString::fromUtf8(selected));
    }

    // Deep inside a minified line the rows are laid out and lexed from a checkpoint; they
    // must read and colour exactly as if the whole line had been lexed from its start.
    // A screen reader reads the body through the text interface: lines and words on
    // demand, the selection as the user made it.
    void readByAssistiveTechnology() {
        const QByteArray body = "{\n  \"name\": \"caf\xC3\xA9\",\n  \"id\": 42\n}";
        view->setBody(body);
        QAccessibleInterface* face = QAccessible::queryAccessibleInterface(view.get());
        QVERIFY(face);
        QCOMPARE(face->text(QAccessible::Name), u"Response body"_s);
        QVERIFY(face->state().readOnly && face->state().multiLine);
        QAccessibleTextInterface* text = face->textInterface();
        QVERIFY(text);
        QCOMPARE(text->characterCount(), int(body.size()));
        int start = -1, end = -1;
        // The second line, asked from its middle, with its line feed.
        QCOMPARE(text->textAtOffset(6, QAccessible::LineBoundary, &start, &end),
                 u"  \"name\": \"café\",\n"_s);
        QCOMPARE(start, 2);
        QCOMPARE(text->textAfterOffset(6, QAccessible::LineBoundary, &start, &end),
                 u"  \"id\": 42\n"_s);
        QCOMPARE(text->textBeforeOffset(6, QAccessible::LineBoundary, &start, &end), u"{\n"_s);
        QCOMPARE(text->textAtOffset(int(body.indexOf("42")) + 1, QAccessible::WordBoundary, &start,
                                    &end),
                 u"42"_s);
        // A character never splits: an offset inside "é" gives all of it.
        const int accent = int(body.indexOf("\xC3\xA9"));
        QCOMPARE(text->textAtOffset(accent + 1, QAccessible::CharBoundary, &start, &end), u"é"_s);
        QCOMPARE(text->text(0, 1), u"{"_s);

        QCOMPARE(text->selectionCount(), 0);
        view->setFocus();
        QTest::keyClick(view.get(), Qt::Key_A, Qt::ControlModifier);
        QCOMPARE(text->selectionCount(), 1);
        text->selection(0, &start, &end);
        QCOMPARE(std::pair(start, end), std::pair(0, int(body.size())));
        text->setSelection(0, 2, 5);
        QCOMPARE(view->selectedBytes(), body.mid(2, 3));
    }

    void deepRowsOfALongLineMatchTheWholeLine() {
        const QByteArray body = minifiedBody(600'000);
        view->setBody(body);
        QTRY_VERIFY(!view->isIndexing());
        const QList<JsonToken> tokens = tokensOf(body);
        const qint64 columns = view->wrapColumns();  // with the scroll bar now shown
        for (const qint64 row : {view->rowCount() / 3, view->rowCount() * 2 / 3}) {
            scrollToRow(row);
            const QList<JsonBodyView::VisibleRun> runs = view->visibleRuns();
            QVERIFY(!runs.isEmpty());
            QCOMPARE(runs.first().row, row);
            for (const auto& run : runs) {
                const qint64 at = run.row * columns + run.column;
                QCOMPARE(run.text, QString::fromLatin1(body.mid(at, run.text.size())));
                for (qsizetype i = 0; i < run.text.size(); ++i)
                    QCOMPARE(tokens[at + i].cls, run.cls);
            }
        }
    }

    // The dark area grows with the text and does not stretch; a long body scrolls.
    void shortBodyIsOnlyAsTallAsItsText() {
        view->setBody("{\n  \"a\": 1\n}");
        QCOMPARE(view->rowCount(), 3);
        QVERIFY(view->contentHeight() < view->viewport()->height() / 2);
        QCOMPARE(view->verticalScrollBar()->maximum(), 0);
        view->setBody(prettyBody(20'000));
        QVERIFY(view->contentHeight() > view->viewport()->height());
        QVERIFY(view->verticalScrollBar()->maximum() > 0);
    }

    void sameBufferIsNotIndexedAgain() {
        QSignalSpy indexed(view.get(), &JsonBodyView::indexingFinished);
        const QByteArray body = prettyBody(50'000);
        view->setBody(body);
        scrollToRow(100);
        const QStringList shown = view->visibleRows();
        view->setBody(QByteArray(body));  // a shared copy: the same buffer
        QCOMPARE(indexed.size(), 1);
        QCOMPARE(view->visibleRows(), shown);                      // and the place is kept
        view->setBody(QByteArray(body.constData(), body.size()));  // equal bytes, a new buffer
        QCOMPARE(indexed.size(), 2);
        QCOMPARE(view->visibleRuns().first().row, 0);
    }

    // A narrower view rewraps; the line at the top stays at the top.
    void resizeKeepsTheTopLine() {
        QByteArray body;
        for (int i = 0; i < 2000; ++i)
            body += QByteArray::number(1000 + i) + ' ' + QByteArray(wrap, '-') + '\n';
        view->setBody(body);
        QCOMPARE(view->rowCount(), 2 * 2000 + 1);
        scrollToRow(2 * 700);
        QVERIFY(view->visibleRows().first().startsWith(u"1700 "_s));
        view->resize(300, 400);
        QTRY_VERIFY(view->wrapColumns() < wrap);
        QVERIFY(view->rowCount() > 2 * 2000 + 1);
        QVERIFY2(view->visibleRows().first().startsWith(u"1700 "_s),
                 qPrintable(view->visibleRows().first()));
    }

    // A body of many megabytes: setBody returns at once with the first screenful ready and
    // the rest indexed on a thread (deliveries come through the event loop, so it must still
    // be indexing when setBody returns); then the scroll range covers all of it and the end
    // can be shown. The index stays small beside the body.
    void largeBodyShowsBeforeItIsIndexed_data() {
        QTest::addColumn<QByteArray>("body");
        QTest::newRow("pretty 12 MB") << prettyBody(12 << 20);
        QTest::newRow("minified 12 MB") << minifiedBody(12 << 20);
    }
    void largeBodyShowsBeforeItIsIndexed() {
        QFETCH(QByteArray, body);
        QSignalSpy indexed(view.get(), &JsonBodyView::indexingFinished);
        view->setBody(body);
        QVERIFY(view->isIndexing());
        const QStringList first = view->visibleRows();
        QVERIFY(first.size() > 10);
        const bool pretty = body.contains('\n');
        QCOMPARE(first.first(),
                 pretty ? u"["_s : QString::fromLatin1(body.left(view->wrapColumns())));

        QVERIFY(indexed.wait(120'000));
        QVERIFY(!view->isIndexing());
        const qint64 columns = view->wrapColumns();  // with the scroll bar now shown
        const QList<NaiveLine> lines = naiveLines(body);
        qint64 rows = 0;
        for (const NaiveLine& line : lines) rows += BodyTextIndex::rowsFor(line.columns, columns);
        QCOMPARE(view->rowCount(), rows);
        QVERIFY(view->textIndex().memoryBytes() < body.size() / 3);

        view->setFocus();
        QTest::keyClick(view.get(), Qt::Key_End);
        const QStringList last = view->visibleRows();
        const qint64 tail = body.size() % columns == 0 ? columns : body.size() % columns;
        QCOMPARE(last.last(), pretty ? u"]"_s : QString::fromLatin1(body.right(tail)));
        QCOMPARE(view->visibleRuns().last().row, rows - 1);
        QTest::keyClick(view.get(), Qt::Key_Home);
        QCOMPARE(view->visibleRows().first(),
                 pretty ? u"["_s : QString::fromLatin1(body.left(columns)));
    }
};

QTEST_MAIN(TestJsonBodyView)
#include "test_json_body_view.moc"
