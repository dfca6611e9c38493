// The history pane: day headings under a controllable clock, tiles and their status
// colours, the empty state, and a click that loads an entry without a saved-entry id.
#include "test_sidebar_fixture.h"

#include "widgets/sidebar/history_list.h"
#include "widgets/sidebar/history_list_model.h"
#include "widgets/sidebar/history_list_view.h"
#include "widgets/sidebar/history_tile_delegate.h"

#include <QAbstractItemModelTester>
#include <QHelpEvent>
#include <QLabel>
#include <QSignalSpy>
#include <QToolTip>

using namespace Qt::StringLiterals;

namespace {

HistoryItem entry(const QString& id, const QDateTime& when, std::optional<int> status = 200,
                  const QString& method = u"GET"_s) {
    RequestModel request;
    request.method = method;
    request.url = u"https://history.test/"_s + id;
    return HistoryItem{id, request, Timestamp::fromLocal(when), status};
}

QDateTime at(int month, int day, int hour) {
    return QDateTime(QDate(2024, month, day), QTime(hour, 0));
}

// A history list on a workspace, shown, with its clock at `now`.
struct Pane : fixture::Workspace {
    std::unique_ptr<HistoryList> list;
    QDateTime now;

    explicit Pane(const QList<HistoryItem>& history, QDateTime clock = at(3, 7, 12))
        : Workspace(fixture::standardTree(), history), now(std::move(clock)) {
        list = std::make_unique<HistoryList>(*provider);
        list->setClock([this] { return now; });
        list->resize(238, 600);
        list->show();
        if (!QTest::qWaitForWindowExposed(list.get())) qFatal("the list was not shown");
    }
    ~Pane() { list.reset(); }

    HistoryListView* view() const { return list->findChild<HistoryListView*>(); }
    HistoryListModel* model() const { return qobject_cast<HistoryListModel*>(view()->model()); }
    bool showsEmptyState() const {
        return list->findChild<QLabel*>(u"emptyHistoryText"_s)->isVisible() && !view()->isVisible();
    }
    // Headings as "# label", tiles as their URL's last part.
    QStringList rows() const {
        QStringList out;
        for (int row = 0; row < model()->rowCount(); ++row) {
            const QModelIndex index = model()->index(row);
            out.append(index.data(HistoryListModel::IsHeadingRole).toBool()
                           ? u"# "_s + index.data().toString()
                           : index.data(HistoryListModel::UrlRole).toString().section(u'/', -1));
        }
        return out;
    }
};

}  // namespace

class TestHistoryList final : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void groupsByDayAndRelabelsAtMidnight();
    void statusColours_data();
    void statusColours();
    void emptyStateComesAndGoes();
    void eachSendInsertsOneTileWithoutAReset();
    void clickLoadsTheRequestAndKeepsTheLink();
    void longUrlsShowTheirEndAndATooltip();
    void requestsToOneHostShowTheirPaths();
};

void TestHistoryList::groupsByDayAndRelabelsAtMidnight() {
    // Newest first, but with a clock that was set back once: an entry dated tomorrow, and
    // a second entry of today that is not next to the first.
    Pane pane({entry(u"today1"_s, at(3, 7, 11)), entry(u"yesterday"_s, at(3, 6, 23)),
               entry(u"today2"_s, at(3, 7, 1)), entry(u"twoDaysAgo"_s, at(3, 5, 9)),
               entry(u"future"_s, at(3, 8, 10)), entry(u"january"_s, at(1, 31, 9))});
    QAbstractItemModelTester tester(pane.model(),
                                    QAbstractItemModelTester::FailureReportingMode::QtTest);
    QCOMPARE(pane.rows(),
             (QStringList{u"# Today"_s, u"today1"_s, u"today2"_s, u"# Yesterday"_s, u"yesterday"_s,
                          u"# March 5, 2024"_s, u"twoDaysAgo"_s, u"# March 8, 2024"_s, u"future"_s,
                          u"# January 31, 2024"_s, u"january"_s}));

    // At midnight the list wakes by itself and relabels. The clock is set just before
    // midnight (setClock plans the wake-up from it), then runs on past it.
    pane.now = QDateTime(QDate(2024, 3, 7), QTime(23, 59, 59, 500));
    pane.list->setClock([&pane] { return pane.now; });
    pane.now = at(3, 8, 0).addSecs(5);
    QTRY_COMPARE(pane.rows().mid(0, 6),
                 (QStringList{u"# Yesterday"_s, u"today1"_s, u"today2"_s, u"# March 6, 2024"_s,
                              u"yesterday"_s, u"# March 5, 2024"_s}));
    QVERIFY(pane.rows().contains(u"# Today"_s));  // the entry dated the 8th is today now
}

void TestHistoryList::statusColours_data() {
    QTest::addColumn<int>("status");  // -1: stored as null
    QTest::addColumn<QString>("text");
    QTest::addColumn<QColor>("colour");
    const QColor green = QColor::fromRgb(0x4CAF50);
    const QColor red = QColor::fromRgb(0xF44336);
    QTest::newRow("absent: nothing shown") << -1 << QString() << QColor();
    QTest::newRow("0: failed, red") << 0 << u"0"_s << red;
    QTest::newRow("199") << 199 << u"199"_s << red;
    QTest::newRow("200") << 200 << u"200"_s << green;
    QTest::newRow("204") << 204 << u"204"_s << green;
    QTest::newRow("299") << 299 << u"299"_s << green;
    QTest::newRow("304") << 304 << u"304"_s << red;
}

void TestHistoryList::statusColours() {
    QFETCH(int, status);
    QFETCH(QString, text);
    QFETCH(QColor, colour);
    // Stored and read back, so an absent status is the stored null.
    Pane pane({entry(u"one"_s, at(3, 7, 9), status < 0 ? std::nullopt : std::optional(status),
                     u"PATCH"_s)});
    const QModelIndex tile = pane.model()->index(1);
    QCOMPARE(tile.data(HistoryListModel::MethodRole).toString(), u"PATCH"_s);
    QCOMPARE(tile.data(HistoryListModel::StatusTextRole).toString(), text);
    QCOMPARE(tile.data(HistoryListModel::StatusColorRole).value<QColor>(), colour);
}

void TestHistoryList::eachSendInsertsOneTileWithoutAReset() {
    // The pane's clock is the real one here: new entries are stamped with it.
    const QDateTime now = QDateTime::currentDateTime();
    Pane pane({entry(u"old"_s, now.addDays(-1))}, now);
    QAbstractItemModelTester tester(pane.model(),
                                    QAbstractItemModelTester::FailureReportingMode::QtTest);
    QSignalSpy inserted(pane.model(), &QAbstractItemModel::rowsInserted);
    QSignalSpy removed(pane.model(), &QAbstractItemModel::rowsRemoved);
    QSignalSpy reset(pane.model(), &QAbstractItemModel::modelReset);
    RequestProvider& p = *pane.provider;
    const auto send = [&](const QString& name) {
        p.addToHistory(RequestModel{.url = u"https://history.test/"_s + name}, 200);
    };
    const auto range = [](const QSignalSpy& spy, qsizetype i) {
        return QPair(spy.at(i).at(1).toInt(), spy.at(i).at(2).toInt());
    };

    // A new day: its heading and the tile, in one insertion at the top.
    send(u"first"_s);
    fixture::endOfTurn();
    QCOMPARE(pane.rows(), (QStringList{u"# Today"_s, u"first"_s, u"# Yesterday"_s, u"old"_s}));
    QCOMPARE(inserted.count(), 1);
    QCOMPARE(range(inserted, 0), QPair(0, 1));
    // The same day: one tile under its heading.
    send(u"second"_s);
    fixture::endOfTurn();
    QCOMPARE(pane.rows(),
             (QStringList{u"# Today"_s, u"second"_s, u"first"_s, u"# Yesterday"_s, u"old"_s}));
    QCOMPARE(inserted.count(), 2);
    QCOMPARE(range(inserted, 1), QPair(1, 1));

    // At the limit the oldest entry leaves, and its day's heading with it.
    while (p.history().size() < RequestProvider::kHistoryLimit) send(u"more"_s);
    fixture::endOfTurn();
    QCOMPARE(removed.count(), 0);
    send(u"newest"_s);
    fixture::endOfTurn();
    QCOMPARE(pane.rows().mid(0, 2), (QStringList{u"# Today"_s, u"newest"_s}));
    QCOMPARE(pane.rows().size(), RequestProvider::kHistoryLimit + 1);
    QVERIFY(!pane.rows().contains(u"# Yesterday"_s));
    QCOMPARE(removed.count(), 1);
    // Rows 50 and 51 were its heading and its tile, under the 49 of today and theirs.
    QCOMPARE(range(removed, 0),
             QPair(RequestProvider::kHistoryLimit, RequestProvider::kHistoryLimit + 1));
    QCOMPARE(reset.count(), 0);

    // Clearing starts again from nothing.
    p.clearHistory();
    fixture::endOfTurn();
    QVERIFY(pane.showsEmptyState());
    QCOMPARE(pane.model()->rowCount(), 0);
}

void TestHistoryList::emptyStateComesAndGoes() {
    Pane pane({});
    QVERIFY(pane.showsEmptyState());
    QCOMPARE(pane.list->findChild<QLabel*>(u"emptyHistoryText"_s)->text(), u"No history yet"_s);
    pane.provider->addToHistory(pane.provider->request(), 0);
    QTRY_VERIFY(!pane.showsEmptyState());
    QCOMPARE(pane.rows().size(), 2);  // a heading and the tile
    pane.provider->clearHistory();
    QTRY_VERIFY(pane.showsEmptyState());
}

void TestHistoryList::clickLoadsTheRequestAndKeepsTheLink() {
    Pane pane({entry(u"old"_s, at(3, 7, 9), 201, u"POST"_s)});
    RequestProvider& p = *pane.provider;
    const SidebarItem saved = fixture::standardTree().at(1);  // r1
    p.loadRequest(*saved.request, saved.id);
    const QList<RequestTab> tabsBefore = p.tabs();

    const QRect tile = pane.view()->visualRect(pane.model()->index(1));
    QTest::mouseClick(pane.view()->viewport(), Qt::LeftButton, {}, tile.center());
    QCOMPARE(p.request().url, u"https://history.test/old"_s);
    QCOMPARE(p.request().method, u"POST"_s);
    QCOMPARE(p.activeItemId(), std::optional(u"r1"_s));
    QVERIFY(!p.response());
    QCOMPARE(p.tabs().size(), tabsBefore.size());
    QCOMPARE(p.history().size(), 1);

    // A click on a heading does nothing.
    p.updateUrl(u"https://edited.test"_s);
    const QRect heading = pane.view()->visualRect(pane.model()->index(0));
    QTest::mouseClick(pane.view()->viewport(), Qt::LeftButton, {}, heading.center());
    QCOMPARE(p.request().url, u"https://edited.test"_s);
}

// Hovering a tile whose URL is cut shows the whole URL; a URL that fits has no tooltip.
void TestHistoryList::longUrlsShowTheirEndAndATooltip() {
    const QString longName = u"very/long/path/to/a/resource/that/cannot/fit/orders-2024"_s;
    Pane pane({entry(longName, at(3, 7, 9), 200), entry(u"x"_s, at(3, 7, 8), 200)});
    const auto tooltipAt = [&pane](int row) {
        QToolTip::hideText();
        const QRect tile = pane.view()->visualRect(pane.model()->index(row));
        QHelpEvent help(QEvent::ToolTip, tile.center(),
                        pane.view()->viewport()->mapToGlobal(tile.center()));
        QApplication::sendEvent(pane.view()->viewport(), &help);
        return QToolTip::isVisible() ? QToolTip::text() : QString();
    };
    // The short one first: a hidden tooltip lingers a moment before it goes.
    QCOMPARE(tooltipAt(2), QString());
    QCOMPARE(tooltipAt(1), u"https://history.test/"_s + longName);
}

// Requests to one host read by what differs: the host is shortened first and the path and
// query stay whole ("POST http://127.0…" told none of them apart).
void TestHistoryList::requestsToOneHostShowTheirPaths() {
    const auto local = [](const QString& pathAndQuery, int hour) {
        HistoryItem item = entry(pathAndQuery, at(3, 7, hour), 200, u"POST"_s);
        item.request.url = u"http://127.0.0.1:8080"_s + pathAndQuery;
        return item;
    };
    Pane pane(
        {local(u"/status/204"_s, 9), local(u"/status/200"_s, 8), local(u"/anything?id=7"_s, 7)});
    QStringList tails;
    for (int row = 1; row <= 3; ++row) {
        const QModelIndex index = pane.model()->index(row);
        QStyleOptionViewItem option;
        option.initFrom(pane.view()->viewport());
        option.rect = pane.view()->visualRect(index);
        option.font = pane.view()->font();
        const QString shown = HistoryTileDelegate::shownUrl(option, index);
        const QString url = index.data(HistoryListModel::UrlRole).toString();
        QVERIFY2(shown != url, qPrintable(shown));  // the pane is too narrow for the whole
        tails << url.mid(url.indexOf(u'/', 7));
        QVERIFY2(shown.endsWith(tails.last()), qPrintable(shown));
    }
    QCOMPARE(tails, (QStringList{u"/status/204"_s, u"/status/200"_s, u"/anything?id=7"_s}));
}

QTEST_MAIN(TestHistoryList)
#include "test_history_list.moc"
