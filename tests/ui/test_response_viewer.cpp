/*
 * Drives a real ResponseViewer from the outside: a test scripts replies on a loopback server,
 * sends through the provider, waits, then reads the widgets the viewer shows. QtTest calls init()
 * and cleanup() around each test and each data row, so workspace, server and viewer are new each
 * time. The usual path is a route or default handler, then send(), then answered(), then checks
 * through part(), face(), label() and body(). Handlers have to be set before send(), and nothing
 * about a reply may be read until answered() has run the event loop. The palette and style sheet
 * belong to the application, not to the fixture, so tests that change them also put them back.
 */
#include "look/theme.h"
#include "providers/request_provider.h"
#include "services/password_protector.h"
#include "services/preferences_store.h"
#include "support/loopback_server.h"
#include "support/workspace.h"
#include "text/pretty_json.h"
#include "widgets/common/busy_spinner.h"
#include "widgets/response/binary_body_view.h"
#include "widgets/response/find_bar.h"
#include "widgets/response/hex_body_view.h"
#include "widgets/response/json_body_view.h"
#include "widgets/response/pretty_json_view.h"
#include "widgets/response/response_headers_view.h"
#include "widgets/response/response_timing_view.h"
#include "widgets/response/response_viewer.h"

#include <QAccessible>
#include <QApplication>
#include <QBuffer>
#include <QClipboard>
#include <QComboBox>
#include <QCryptographicHash>
#include <QImage>
#include <QImageReader>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRandomGenerator>
#include <QSignalSpy>
#include <QTabWidget>
#include <QTableWidget>
#include <QToolButton>
#include <QtTest>

#include <cmath>
#include <memory>

using namespace Qt::StringLiterals;

// The response viewer on a real workspace (preferences in a temporary directory) talking
// to the loopback server: which of its four faces it shows, the summary band, and the body
// as received.
class TestResponseViewer : public QObject {
    Q_OBJECT

private:
    // Optional so that init() can build a new workspace for each test and cleanup() can destroy it
    // at a chosen moment.
    std::optional<support::Workspace> ws;
    RequestProvider* provider = nullptr;  // the workspace's
    std::unique_ptr<LoopbackServer> server;
    std::unique_ptr<ResponseViewer> viewer;

    template <typename T>
    T* part(const QString& name) const {
        // The search goes by object name and type through all descendants, hidden ones included. A
        // miss aborts the whole run, so callers use the result without a null check. To assert
        // that a part does not exist yet, call viewer->findChild() directly.
        T* found = viewer->findChild<T*>(name);
        if (!found) qFatal("no part %s", qPrintable(name));
        return found;
    }
    QLabel* label(const QString& name) const { return part<QLabel>(name); }
    JsonBodyView* body() const { return part<JsonBodyView>(u"responseBody"_s); }

    // The one face on screen.
    QString face() const {
        // Collects the visible faces instead of returning the first, so an overlap reads
        // "loading+error" and fails a comparison with a single name. No face at all gives an empty
        // string.
        QStringList shown;
        if (part<BusySpinner>(u"responseSpinner"_s)->isVisible()) shown << u"loading"_s;
        if (label(u"responseError"_s)->isVisible()) shown << u"error"_s;
        if (label(u"responsePrompt"_s)->isVisible()) shown << u"prompt"_s;
        // The band alone is not enough: the text body has to be on screen too. While bytes are
        // shown by the binary view, body() is hidden and this face is not reported.
        if (label(u"responseStatus"_s)->isVisible() && body()->isVisible()) shown << u"response"_s;
        return shown.join(u'+');
    }
    // The colour the label is told to use. drawnIn() checks the colour that is really painted,
    // which a style sheet can change.
    static QColor textColor(const QLabel* l) { return l->palette().color(QPalette::WindowText); }
    // WCAG's contrast ratio of two opaque colours.
    static double contrast(const QColor& a, const QColor& b) {
        // Relative luminance: each sRGB channel is first made linear, then weighted. The weights
        // sum to 1, so black gives 0 and white gives 1.
        const auto luminance = [](const QColor& c) {
            const auto channel = [](double v) {
                return v <= 0.04045 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4);
            };
            return 0.2126 * channel(c.redF()) + 0.7152 * channel(c.greenF()) +
                   0.0722 * channel(c.blueF());
        };
        // The 0.05 keeps the divisor above zero and bounds the ratio: white on black is 1.05 /
        // 0.05 = 21, equal colours give 1. Dividing the larger by the smaller makes the order of
        // the arguments irrelevant.
        const double la = luminance(a) + 0.05, lb = luminance(b) + 0.05;
        return std::max(la, lb) / std::min(la, lb);
    }
    // Whether the label, as drawn, has pixels of exactly this colour (the cores of its
    // glyphs): what the user sees, not what a function returns.
    static bool drawnIn(QLabel* l, QRgb colour) {
        // A fixed 32-bit format makes pixel() comparable whatever format the grab has. The
        // comparison below masks out alpha, and one exact match is enough because antialiased
        // glyph edges are blended with the background.
        const QImage shot = l->grab().toImage().convertToFormat(QImage::Format_RGB32);
        for (int y = 0; y < shot.height(); ++y)
            for (int x = 0; x < shot.width(); ++x)
                if ((shot.pixel(x, y) & 0xFFFFFF) == (colour & 0xFFFFFF)) return true;
        return false;
    }

    // Returns while the exchange is still running. A caller can therefore check the loading face
    // straight away and needs answered() before it reads a result.
    void send(const QString& url) {
        provider->updateUrl(url);
        provider->sendRequest();
    }
    // Runs the event loop until loading ends, for at most 20 s. True means only that the exchange
    // is over: a failed one ends loading as well and arrives with status 0. With nothing sent it
    // is true at once.
    bool answered() {
        return QTest::qWaitFor([&] { return !provider->isLoading(); }, 20'000);
    }

private Q_SLOTS:
    void init() {
        // The provider belongs to the workspace; this pointer is valid only until ws is reset.
        provider = &ws.emplace().p();
        provider->updateMethod(u"GET"_s);
        server = std::make_unique<LoopbackServer>();
        viewer = std::make_unique<ResponseViewer>(*provider);
        viewer->resize(800, 500);
        // isVisible() is false for children of a window that is not shown, so without this face()
        // would be empty in every test.
        viewer->show();
        QVERIFY(QTest::qWaitForWindowExposed(viewer.get()));
    }
    void cleanup() {
        // The viewer was built on a reference to the provider, so it goes before the workspace
        // that owns the provider. The server goes last and so outlives an exchange that is still
        // open, as in the cancel test.
        viewer.reset();
        provider = nullptr;
        ws.reset();
        server.reset();
    }

    void freshTabShowsThePrompt() {
        QCOMPARE(face(), u"prompt"_s);
        QCOMPARE(label(u"responsePrompt"_s)->text(),
                 u"Enter a URL and click Send to see the response."_s);
    }

    // The spinner while the exchange runs, then the band and the body exactly as received.
    void sendingThenAnswered() {
        // More text follows the first object, so this is not one valid JSON document. The rows can
        // then only be the bytes as they came: the newline starts a second row and the leading tab
        // shows as eight spaces.
        const QByteArray sent = "{\"id\":1,\"tags\":[\"a\",\"b\"]}\n\t\"tab\": true";
        server->route("/slow", [&](const RecordedRequest&) {
            Reply reply = Reply::json(200, sent);
            reply.delayMs = 300;
            return reply;
        });
        send(server->url("/slow"));
        // No event loop turn lies between send() and this line, so the loading face has to appear
        // within sendRequest() itself.
        QCOMPARE(face(), u"loading"_s);
        QVERIFY(part<BusySpinner>(u"responseSpinner"_s)->isSpinning());
        QCOMPARE(part<BusySpinner>(u"responseSpinner"_s)->accessibleName(), u"Loading"_s);

        QVERIFY(answered());
        QCOMPARE(face(), u"response"_s);
        QVERIFY(!part<BusySpinner>(u"responseSpinner"_s)->isSpinning());
        const ResponseModel& response = *provider->response();
        QCOMPARE(label(u"responseStatus"_s)->text(), u"Status: 200"_s);
        QVERIFY(label(u"responseStatus"_s)->font().bold());
        // The duration differs from run to run, so the expected text is built from the model and
        // only the wording is fixed here.
        QCOMPARE(label(u"responseTime"_s)->text(), u"Time: %1 ms"_s.arg(response.durationMs));
        QCOMPARE(label(u"responseSize"_s)->text(), u"Size: %1 B"_s.arg(response.sizeBytes));
        QCOMPARE(body()->visibleRows(),
                 (QStringList{u"{\"id\":1,\"tags\":[\"a\",\"b\"]}"_s, u"        \"tab\": true"_s}));
        QCOMPARE(body()->accessibleName(), u"Response body"_s);
        // The band keeps its light grey whatever the theme.
        const QWidget* band = part<QWidget>(u"responseSummary"_s);
        QCOMPARE(band->palette().color(QPalette::Window), QColor::fromRgba(0xFFEEEEEE));
    }

    // A long wait counts up, and a body on its way shows how much of it is in.
    void aWaitCountsUpAndShowsTheBytesArriving() {
        server->route("/trickle", [](const RecordedRequest&) {
            // The first byte comes after 400 ms, then 1'000 bytes every 60 ms: 20 pieces, about
            // 1.2 s. The first span leaves time to see the clock without a byte count, the second
            // to see a partly received body.
            Reply reply = Reply::text(200, {});
            reply.generatedSize = 20'000;
            reply.trickleBytes = 1'000;
            reply.trickleMs = 60;
            reply.delayMs = 400;
            return reply;
        });
        send(server->url("/trickle"));
        QLabel* elapsed = label(u"responseElapsed"_s);
        QVERIFY(elapsed->isVisible());
        QCOMPARE(elapsed->text(), u"Elapsed: 0.0 s"_s);
        // Before any byte: the time alone, counting up.
        QTRY_VERIFY_WITH_TIMEOUT(elapsed->text().startsWith(u"Elapsed: 0.2 s"_s), 2000);
        QVERIFY(!elapsed->text().contains(u"Received"_s));
        // Then what arrived, of the length the server announced.
        QTRY_VERIFY_WITH_TIMEOUT(elapsed->text().contains(u" \u00B7 Received: "_s), 5000);
        // Units are decimal: 20'000 bytes read as 20.0 kB.
        QVERIFY2(elapsed->text().endsWith(u" of 20.0 kB"_s), qPrintable(elapsed->text()));
        QVERIFY(answered());
        QCOMPARE(face(), u"response"_s);
        // Nothing ticks once the answer is in.
        const QString last = elapsed->text();
        // 250 ms is more than two steps of the 0.1 s display, so a timer still running would
        // change the text.
        QTest::qWait(250);
        QCOMPARE(elapsed->text(), last);
    }

    void statusColourBoundaries_data() {
        // The rows sit on both sides of each edge of the green range: 199 and 300 are red, 200 and
        // 299 green. Status 0, the failed exchange, is red too.
        QTest::addColumn<int>("status");
        QTest::addColumn<bool>("green");
        QTest::newRow("0") << 0 << false;
        QTest::newRow("199") << 199 << false;
        QTest::newRow("200") << 200 << true;
        QTest::newRow("299") << 299 << true;
        QTest::newRow("300") << 300 << false;
        QTest::newRow("404") << 404 << false;
        QTest::newRow("500") << 500 << false;
    }
    void statusColourBoundaries() {
        QFETCH(int, status);
        QFETCH(bool, green);
        // The mapping is checked for all rows, before the rows that can be a real answer go on
        // through the server.
        QCOMPARE(ResponseViewer::statusColor(status),
                 QColor::fromRgba(green ? 0xFF4CAF50 : 0xFFF44336));
        if (status == 199) return;  // an interim status over HTTP, never a final answer
        server->setDefaultHandler(
            [status](const RecordedRequest&) { return Reply::json(status, "{}"); });
        // Nothing listens on port 1: the exchange fails and arrives as a status-0 response.
        send(status == 0 ? u"http://127.0.0.1:1/"_s : server->url("/"));
        QVERIFY(answered());
        // A failed exchange still counts as a response: it takes the response face with its
        // message in the body. The error face is what cancelling shows.
        QCOMPARE(face(), u"response"_s);
        QCOMPARE(label(u"responseStatus"_s)->text(), u"Status: %1"_s.arg(status));
        QCOMPARE(textColor(label(u"responseStatus"_s)), ResponseViewer::statusColor(status));
        const QRgb expected = green ? 0xFF4CAF50 : 0xFFF44336;
        QVERIFY(drawnIn(label(u"responseStatus"_s), expected));
        // A theme change keeps the colour (it once fell back to the theme's text colour
        // until the next send).
        for (const bool dark : {true, false}) {
            QApplication::setPalette(theme::palette(dark));
            qApp->setStyleSheet(theme::styleSheet(dark));
            // Lets posted style and palette events reach the label before it is grabbed; otherwise
            // the picture could still show the previous theme.
            QCoreApplication::processEvents();
            QVERIFY2(drawnIn(label(u"responseStatus"_s), expected), dark ? "dark" : "light");
        }
        // The style sheet would stay on the application for the tests that follow. The palette
        // needs no reset, because the loop ends on the light one.
        qApp->setStyleSheet(QString());
        if (status == 0) {
            // The body holds the error message while the size stays at zero: the size counts what
            // was received, not what is displayed.
            QVERIFY(body()->visibleRows().first().startsWith(u"Error: "_s));
            QCOMPARE(label(u"responseSize"_s)->text(), u"Size: 0 B"_s);
        }
    }

    // An error hides the response the cancelled exchange still delivers afterwards.
    void cancelShowsTheErrorEvenAfterTheLateResult() {
        server->route("/never", [](const RecordedRequest&) {
            Reply reply = Reply::json(200, "{\"late\":true}");
            reply.neverFinish = true;
            return reply;
        });
        send(server->url("/never"));
        // Cancelling only after the server has the request makes sure that an exchange is in
        // flight.
        QVERIFY(server->waitForRequests(1));
        provider->cancelRequest();
        QCOMPARE(face(), u"error"_s);
        QCOMPARE(label(u"responseError"_s)->text(), u"Error: Request cancelled by user"_s);
        QCOMPARE(textColor(label(u"responseError"_s)), QColor::fromRgba(0xFFF44336));
        // The cancelled exchange delivers its result later, through the event loop. Without this
        // wait the second face() check would run before the late response and prove nothing.
        QTRY_VERIFY(provider->response().has_value());
        QCOMPARE(face(), u"error"_s);
    }

    void eachTabShowsItsOwnResult() {
        server->route("/a",
                      [](const RecordedRequest&) { return Reply::json(201, "[\"from a\"]"); });
        send(server->url("/a"));
        QVERIFY(answered());
        // Kept before addNewTab(), which makes the new tab the active one. Going back to this id
        // has to bring the old answer back without another request.
        const QString tabA = provider->activeTabId();
        provider->addNewTab();
        QCOMPARE(face(), u"prompt"_s);
        provider->setActiveTab(tabA);
        QCOMPARE(face(), u"response"_s);
        QCOMPARE(label(u"responseStatus"_s)->text(), u"Status: 201"_s);
        QCOMPARE(body()->visibleRows(), QStringList{u"[\"from a\"]"_s});
    }

    void emptyBodyShowsTheBandAndAnEmptyBody() {
        server->setDefaultHandler([](const RecordedRequest&) { return Reply::bytes(204, {}, {}); });
        send(server->url("/"));
        QVERIFY(answered());
        QCOMPARE(face(), u"response"_s);
        QCOMPARE(label(u"responseSize"_s)->text(), u"Size: 0 B"_s);
        // An empty body counts as one empty row, not as no rows.
        QCOMPARE(body()->visibleRows(), QStringList{QString()});
    }

    // A large response is shown from the buffer the workspace holds, not a copy, and a
    // redraw for an unrelated change (a keystroke in the URL) does not index it again.
    // Body first and shown by default; the headers of each hop in wire order with their
    // cookies, the raw block on the clipboard; phases that add up to the total.
    void headersAndTimingTabs() {
        // The redirect gives the response two hops: index 0 is the 302 from /start, index 1 the
        // 200 from /end.
        server->route("/start", [](const RecordedRequest&) {
            return Reply::redirect("/end").withHeader("X-Hop", "first");
        });
        server->route("/end", [](const RecordedRequest&) {
            // The repeated names alternate on purpose of order: a table that merged or grouped
            // equal names would not match the rows expected below.
            return Reply::json(200, "{}")
                .withHeader("Set-Cookie", "a=1; Path=/")
                .withHeader("X-Dup", "one")
                .withHeader("Set-Cookie", "b=2; HttpOnly")
                .withHeader("X-Dup", "two");
        });
        send(server->url("/start"));
        QVERIFY(answered());
        auto* tabs = part<QTabWidget>(u"responseTabs"_s);
        QCOMPARE(tabs->count(), 4);
        // Joining the titles checks their text and their order in one comparison.
        QCOMPARE(tabs->tabText(0) + tabs->tabText(1) + tabs->tabText(2) + tabs->tabText(3),
                 u"BodyHeadersTimingTests"_s);
        QCOMPARE(tabs->currentIndex(), 0);
        QVERIFY(body()->isVisible());

        // Made only when first shown.
        QVERIFY(!viewer->findChild<ResponseHeadersView*>());
        QVERIFY(!viewer->findChild<ResponseTimingView*>());
        tabs->setCurrentIndex(1);
        auto* headers = part<ResponseHeadersView>(u"responseHeaders"_s);
        QVERIFY(headers->isVisible());
        QCOMPARE(headers->accessibleName(), u"Response headers"_s);
        // Flattens a table to one string per row. Each cell needs an item, since item() returns
        // null for a cell that was never given one.
        auto rowsOf = [](const QTableWidget* table) {
            QStringList rows;
            for (int r = 0; r < table->rowCount(); ++r) {
                QStringList cells;
                for (int c = 0; c < table->columnCount(); ++c) cells << table->item(r, c)->text();
                rows << cells.join(u" | "_s);
            }
            return rows;
        };
        auto* table = part<QTableWidget>(u"responseHeaderTable"_s);
        // The view opens on the last hop, so these are the headers of /end, without X-Hop.
        QCOMPARE(rowsOf(table),
                 (QStringList{u"Content-Type | application/json"_s, u"Set-Cookie | a=1; Path=/"_s,
                              u"X-Dup | one"_s, u"Set-Cookie | b=2; HttpOnly"_s, u"X-Dup | two"_s,
                              u"Content-Length | 2"_s}));
        QCOMPARE(rowsOf(part<QTableWidget>(u"responseCookieTable"_s)),
                 (QStringList{u"a | 1 | Path=/ | kept"_s, u"b | 2 | HttpOnly | kept"_s}));
        part<QPushButton>(u"responseHeadersCopyAll"_s)->click();
        QCOMPARE(QApplication::clipboard()->text().toLatin1(),
                 provider->response()->details->hops.last().rawBlock());
        QCOMPARE(part<QComboBox>(u"responseHops"_s)->count(), 2);
        // Choosing the other hop refills the same table, which is why the pointer taken earlier
        // can be read again.
        headers->setCurrentHop(0);
        QCOMPARE(part<QLabel>(u"responseStatusLine"_s)->text(), u"HTTP/1.1 302 Found"_s);
        QVERIFY(rowsOf(table).contains(u"X-Hop | first"_s));

        tabs->setCurrentIndex(2);
        auto* timing = part<ResponseTimingView>(u"responseTiming"_s);
        QVERIFY(timing->isVisible());
        QCOMPARE(timing->accessibleName(), u"Response timing"_s);
        double sum = 0;
        const QList<QLabel*> figures = timing->findChildren<QLabel*>(u"timingFigure"_s);
        QCOMPARE(figures.size(), 7);
        for (const QLabel* f : figures) sum += f->text().chopped(3).toDouble();
        const double total =
            timing->findChild<QLabel*>(u"timingTotal"_s)->text().chopped(3).toDouble();
        // The figures are read back from display text, so their sum may differ slightly from the
        // total through rounding.
        QVERIFY(qAbs(sum - total) < 1.0);
        QCOMPARE(timing->findChild<QLabel*>(u"timingVersion"_s)->text(), u"HTTP/1.1"_s);
        QCOMPARE(timing->findChild<QLabel*>(u"timingAddress"_s)->text(),
                 u"127.0.0.1:%1"_s.arg(server->port()));
    }

    // Minified JSON with a line too long to read opens indented; the form as received is
    // one click away. Short JSON opens as received, as it always did.
    void prettyViewOfMinifiedJson() {
        QByteArray minified = "{\"items\":[";
        // Ten objects of 19 bytes and fifty of 20 add 1'190 bytes without a newline, which makes
        // the body a single very long line.
        for (int i = 0; i < 60; ++i)
            minified += "{\"id\":" + QByteArray::number(i) + ",\"tags\":[]},";
        // The null closes the array after the last comma, so the JSON stays valid. The two escaped
        // bytes are é in UTF-8 and show whether the view decodes text instead of treating bytes as
        // characters.
        minified += "null],\"name\":\"caf\xC3\xA9\"}";
        server->route("/min", [&](const RecordedRequest&) { return Reply::json(200, minified); });
        server->route("/short",
                      [](const RecordedRequest&) { return Reply::json(200, "{\"a\":[1,2]}"); });
        send(server->url("/min"));
        QVERIFY(answered());
        auto* toggle = part<QAbstractButton>(u"responsePrettyToggle"_s);
        auto* pretty = part<PrettyJsonView>(u"responsePretty"_s);
        QVERIFY(toggle->isVisible());
        QVERIFY(toggle->isChecked());
        QVERIFY(pretty->isVisible());
        // Nesting adds two spaces per level, and an empty array stays on its line.
        QCOMPARE(pretty->visibleLines().mid(0, 6),
                 (QStringList{u"{"_s, u"  \"items\": ["_s, u"    {"_s, u"      \"id\": 0,"_s,
                              u"      \"tags\": []"_s, u"    },"_s}));
        // The first lines can be read at once, but the line count is compared only after indexing
        // has ended.
        QTRY_VERIFY(!pretty->isIndexing());
        // The opening brace, the items line, four lines for each of the 60 objects, then null, the
        // closing bracket, the name and the closing brace: 246 lines.
        QCOMPARE(pretty->lineCount(), 1 + 1 + 60 * 4 + 1 + 1 + 1 + 1);
        QTest::keyClick(pretty, Qt::Key_End);
        QCOMPARE(pretty->visibleLines().last(), u"}"_s);
        QVERIFY(pretty->visibleLines().contains(u"  \"name\": \"café\""_s));
        // Emptied first, so that text left from earlier cannot satisfy the comparison below.
        QApplication::clipboard()->clear();
        pretty->setFocus();
        QTest::keyClick(pretty, Qt::Key_C, Qt::ControlModifier);
        // With nothing selected, copying takes the whole indented document, not just the lines on
        // screen. The text may reach the clipboard a little later, hence the retry.
        QTRY_COMPARE(QApplication::clipboard()->text(),
                     QString::fromUtf8(pretty_json::format(minified)));

        toggle->click();
        QCOMPARE(face(), u"response"_s);
        // The one long line is wrapped, so the first row is its first wrapColumns() bytes. Cutting
        // by bytes works here because the only non-ASCII character is near the end.
        QCOMPARE(body()->visibleRows().first(),
                 QString::fromUtf8(minified.left(body()->wrapColumns())));
        QVERIFY(pretty->body().isEmpty());  // only the form on screen holds the body

        send(server->url("/short"));
        QVERIFY(answered());
        QVERIFY(!toggle->isChecked());
        QCOMPARE(body()->visibleRows(), QStringList{u"{\"a\":[1,2]}"_s});
    }

    // The Pretty toggle's two states differ at a glance, in both themes: on is filled
    // (its ink against its fill at least 4.5:1, the fill against the bar 3:1), off is
    // an outline on the bar itself. Assistive technology hears the state as checked.
    void prettyToggleStatesDifferAtAGlance_data() {
        QTest::addColumn<bool>("dark");
        QTest::newRow("light") << false;
        QTest::newRow("dark") << true;
    }
    void prettyToggleStatesDifferAtAGlance() {
        QFETCH(bool, dark);
        QApplication::setPalette(theme::palette(dark));
        qApp->setStyleSheet(theme::styleSheet(dark));
        // Short JSON opens as received, so the toggle starts in its off state.
        server->setDefaultHandler(
            [](const RecordedRequest&) { return Reply::json(200, "{\"a\": 1}"); });
        send(server->url("/"));
        QVERIFY(answered());
        auto* toggle = part<QAbstractButton>(u"responsePrettyToggle"_s);
        QVERIFY(toggle->isVisible() && !toggle->isChecked());
        QCOMPARE(toggle->accessibleName(), u"Pretty"_s);
        // This local hides the face() helper for the rest of the method. Its state is queried
        // again after the click and has to follow the button.
        QAccessibleInterface* face = QAccessible::queryAccessibleInterface(toggle);
        QVERIFY(face->state().checkable);
        QVERIFY(!face->state().checked);
        // The colour most of the chip's inside is painted in.
        const auto ground = [toggle] {
            // Counts the colours in the middle half of the height, two pixels in from each side,
            // to leave out the border and corners. Forcing alpha to opaque makes equal colours
            // share one entry.
            const QImage shot = toggle->grab().toImage();
            QHash<QRgb, int> counts;
            for (int y = shot.height() / 4; y < shot.height() * 3 / 4; ++y)
                for (int x = 2; x < shot.width() - 2; ++x) ++counts[shot.pixel(x, y) | 0xFF000000];
            // Zero can never be a key, because each key has its alpha bits set. It therefore
            // counts as 0 and the first entry replaces it.
            QRgb most = 0;
            for (auto it = counts.cbegin(); it != counts.cend(); ++it)
                if (it.value() > counts.value(most)) most = it.key();
            return QColor::fromRgb(most);
        };
        const QColor bar = toggle->parentWidget()->palette().color(QPalette::Window);
        const QColor offGround = ground();
        // Nearly 1:1, so when off the chip has no fill of its own and the bar shows through.
        QVERIFY2(contrast(offGround, bar) < 1.2, qPrintable(offGround.name()));
        toggle->click();
        QVERIFY(face->state().checked);
        const QColor onGround = ground();
        QVERIFY2(contrast(onGround, bar) >= 3.0,
                 qPrintable(onGround.name() + u" on "_s + bar.name()));
        QVERIFY(contrast(toggle->palette().color(QPalette::HighlightedText), onGround) >= 4.5);
        // Both settings are application-wide and would otherwise carry over into later tests.
        qApp->setStyleSheet(QString());
        QApplication::setPalette(theme::palette(false));
    }

    // What was found belongs to the tab whose body it was found in: another tab's answer
    // shows no count and no marks from it, and Next marks nothing there; back in the
    // first tab the search is as it was.
    void findBelongsToItsTab() {
        QByteArray many = "[";
        // Each element ends in a comma; the final 0 keeps the array valid and adds no match, so
        // exactly 200 are expected.
        for (int i = 0; i < 200; ++i) many += "\"needle\",";
        many += "0]";
        server->route("/many", [&](const RecordedRequest&) { return Reply::json(200, many); });
        server->route("/small", [](const RecordedRequest&) {
            return Reply::json(200, "{\"small\": \"body without the word\"}");
        });
        send(server->url("/many"));
        QVERIFY(answered());
        const QString first = provider->activeTabId();
        viewer->openFind();
        auto* bar = part<FindBar>(u"responseFindBar"_s);
        QSignalSpy done(bar, &FindBar::finished);
        bar->setQuery({.text = u"needle"_s});
        // The search finishes later through the event loop, so the count is polled. The first
        // match becomes the current one without pressing Next.
        QTRY_COMPARE(bar->countText(), u"1 of 200"_s);

        provider->addNewTab();
        QVERIFY(bar->isHidden());
        send(server->url("/small"));
        QVERIFY(answered());
        QCOMPARE(face(), u"response"_s);
        QVERIFY(bar->isHidden());
        QCOMPARE(bar->hitCount(), 0);
        // Called on a hidden bar with no matches, Next must neither select bytes nor bring back
        // marks from the other tab.
        bar->findNext();
        QVERIFY(body()->selectedBytes().isEmpty());
        QVERIFY(!body()->hasHits());
        // Opened here, it starts empty and searches this body only.
        viewer->openFind();
        QCOMPARE(bar->query().text, QString());
        bar->setQuery({.text = u"small"_s});
        QTRY_COMPARE(bar->countText(), u"1 of 1"_s);

        provider->setActiveTab(first);
        QVERIFY(!bar->isHidden());
        QCOMPARE(bar->query().text, u"needle"_s);
        QTRY_COMPARE(bar->countText(), u"1 of 200"_s);
        QVERIFY(body()->hasHits());
        // A new answer in the same tab is searched again for what the bar holds.
        send(server->url("/small"));
        QVERIFY(answered());
        QTRY_COMPARE(bar->countText(), u"No results"_s);
        QVERIFY(!body()->hasHits());
    }

    // Ctrl+F while the response has focus, or the search button, opens the find bar.
    void findOpensFromTheKeyboardAndTheButton() {
        server->setDefaultHandler(
            [](const RecordedRequest&) { return Reply::json(200, "{\"a\": 1, \"b\": [1, 1]}"); });
        send(server->url("/"));
        QVERIFY(answered());
        QVERIFY(!viewer->findChild<FindBar*>());  // made when first opened
        // A widget has keyboard focus only in the active window, which the hasFocus() check below
        // relies on.
        viewer->activateWindow();
        body()->setFocus();
        QTest::keyClick(body(), Qt::Key_F, Qt::ControlModifier);
        auto* bar = part<FindBar>(u"responseFindBar"_s);
        QVERIFY(bar->isVisible());
        auto* field = part<QLineEdit>(u"findField"_s);
        QVERIFY(field->hasFocus());
        // Typing alone starts the search, with no Enter. The body holds the digit 1 three times:
        // once under "a" and twice in the array.
        QTest::keyClicks(field, u"1"_s);
        QTRY_COMPARE(bar->countText(), u"1 of 3"_s);
        QTest::keyClick(field, Qt::Key_Escape);
        QVERIFY(!bar->isVisible());
        part<QToolButton>(u"responseFind"_s)->click();
        QVERIFY(bar->isVisible());
    }

    // A picture shows as one with its size; other bytes as a hex dump of exactly what came.
    void binaryBodies_data() {
        // QtTest runs a data slot before init(), so the workspace, server and viewer do not exist
        // here and rows can use only plain values.
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QByteArray>("contentType");
        QTest::addColumn<QString>("caption");
        QImage image(3, 2, QImage::Format_RGB32);
        image.fill(Qt::red);
        QByteArray png;
        QBuffer buffer(&png);
        buffer.open(QIODevice::WriteOnly);
        image.save(&buffer, "PNG");
        // 4099 is 256 * 16 + 3, so the last row of the hex dump is only partly filled.
        QByteArray noise(4099, Qt::Uninitialized);
        // A fixed seed gives the same bytes on each run, so a failure can be repeated.
        QRandomGenerator rng(7);
        for (char& c : noise) c = char(rng.bounded(256));
        QTest::newRow("png") << png << QByteArray("image/png")
                             << u"Image, 3 \u00D7 2 px, %1 bytes, image/png"_s.arg(png.size());
        QTest::newRow("random bytes") << noise << QByteArray("application/octet-stream")
                                      << u"Binary body, 4099 bytes, application/octet-stream"_s;
        // SVG support comes from an image plugin; where it is absent the row is left out instead
        // of failing.
        if (QImageReader::supportedImageFormats().contains("svg")) {
            const QByteArray svg =
                "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"4\" "
                "height=\"3\"><rect width=\"4\" height=\"3\"/></svg>";
            QTest::newRow("svg drawn")
                << svg << QByteArray("image/svg+xml")
                << u"Image, 4 \u00D7 3 px, %1 bytes, image/svg+xml"_s.arg(svg.size());
        }
        // The bytes rule out the text view, while the declared type rules out the picture, so this
        // PNG is shown as a hex dump.
        QTest::newRow("png bytes said to be text")
            << png << QByteArray("text/plain")
            << u"Binary body, %1 bytes, text/plain"_s.arg(png.size());
    }
    void binaryBodies() {
        QFETCH(QByteArray, bytes);
        QFETCH(QByteArray, contentType);
        QFETCH(QString, caption);
        // A text answer comes first, so that the find bar can be opened over it before the bytes
        // replace it.
        server->setDefaultHandler([](const RecordedRequest&) { return Reply::json(200, "[]"); });
        send(server->url("/"));
        QVERIFY(answered());
        viewer->openFind();  // a find bar left open does not stay over bytes
        server->setDefaultHandler(
            [&](const RecordedRequest&) { return Reply::bytes(200, bytes, contentType); });
        send(server->url("/thing"));
        QVERIFY(answered());
        auto* binary = part<BinaryBodyView>(u"responseBinary"_s);
        QVERIFY(binary->isVisible());
        QVERIFY(!part<FindBar>(u"responseFindBar"_s)->isVisible());
        QVERIFY(!body()->isVisible());
        QCOMPARE(binary->caption(), caption);
        const bool picture = caption.startsWith(u"Image"_s);
        QCOMPARE(binary->showsPicture(), picture);
        if (!picture) {
            auto* hex = part<HexBodyView>(u"responseHex"_s);
            // Division rounded up: 4099 bytes give 4114 / 16 = 257 rows.
            QCOMPARE(hex->rowCount(), (bytes.size() + 15) / 16);
            QCOMPARE(hex->visibleRows().first(), HexBodyView::formatRow(bytes, 0));
            // Fixes the eight-digit offset on its own, since the line above compares the view with
            // the same formatter and would not notice a change in it.
            QVERIFY(hex->visibleRows().first().startsWith(u"00000000  "_s));
        }

        // Saved as sent, under the name the URL suggests.
        QCOMPARE(viewer->proposedFileName(), u"thing"_s);
        // Inside the workspace's own directory, next to its other files.
        const QString path = ws->dir.filePath(u"saved.bin"_s);
        QString error;
        QVERIFY2(viewer->saveBodyTo(path, &error), qPrintable(error));
        QFile saved(path);
        QVERIFY(saved.open(QIODevice::ReadOnly));
        // Equal hashes mean that no byte was converted or dropped on the way to disk.
        QCOMPARE(QCryptographicHash::hash(saved.readAll(), QCryptographicHash::Sha256),
                 QCryptographicHash::hash(bytes, QCryptographicHash::Sha256));

        // And a text answer afterwards shows as text again.
        server->setDefaultHandler([](const RecordedRequest&) { return Reply::json(200, "[1]"); });
        send(server->url("/"));
        QVERIFY(answered());
        QCOMPARE(face(), u"response"_s);
        QCOMPARE(body()->visibleRows(), QStringList{u"[1]"_s});
    }

    void largeBodyIsSharedAndNotIndexedAgain() {
        // Grows to at least 6 MiB, about 150'000 lines of 42 bytes. The newlines keep each line
        // short, so the body opens as received and not in the indented form.
        QByteArray big = "[";
        while (big.size() < (6 << 20)) big += "{\"id\":12345,\"name\":\"a fairly long name\"},\n";
        big += "null]";
        server->setDefaultHandler([&](const RecordedRequest&) { return Reply::json(200, big); });
        // Connected before the request is sent, so that no finished signal can be missed.
        QSignalSpy indexed(body(), &JsonBodyView::indexingFinished);
        send(server->url("/big"));
        QVERIFY(answered());
        QCOMPARE(face(), u"response"_s);
        // Compares addresses, not contents: QByteArray shares its data until one side is modified,
        // so equal pointers prove that no copy was made.
        QCOMPARE(body()->body().constData(), provider->response()->body.constData());
        QCOMPARE(body()->visibleRows().first(),
                 u"[{\"id\":12345,\"name\":\"a fairly long name\"},"_s);
        QTRY_COMPARE_WITH_TIMEOUT(indexed.size(), 1, 60'000);
        // Changes the request only; the response stays the same object, so the viewer has no new
        // body to index.
        provider->updateUrl(server->url("/big?x"));
        QCOMPARE(indexed.size(), 1);
        // The signal count alone would miss a second run that has started but not finished, so
        // this checks that none is under way.
        QVERIFY(!body()->isIndexing());
    }
};

// Supplies main() with an application object and runs the private slots as tests. The .moc include
// has to stay below the class, because Q_OBJECT is used in a .cpp file and the generated code
// needs the full definition.
QTEST_MAIN(TestResponseViewer)
#include "test_response_viewer.moc"
