#include "editor_fixture.h"
#include "models/sample_endpoints.h"
#include "support/loopback_server.h"
#include "widgets/common/busy_spinner.h"
#include "widgets/editor/request_tab_bar.h"

#include "look/palette.h"
#include "look/theme.h"

#include <QClipboard>
#include <QContextMenuEvent>
#include <QLabel>
#include <QMenu>
#include <QSignalSpy>
#include <QToolButton>

using namespace Qt::StringLiterals;

namespace {

// The entries a user sees, left to right.
QList<QAbstractButton*> entries(const RequestTabBar& bar) {
    // A snapshot: after tabs are added, closed or scrolled, call it again, because widgets can be
    // hidden, moved or given to another tab. Entries scrolled out of sight but not hidden are
    // still included, since isVisible() ignores clipping.
    QList<QAbstractButton*> out;
    for (QAbstractButton* b : bar.findChildren<QAbstractButton*>(u"requestTabEntry"_s))
        if (b->isVisible()) out.append(b);
    // findChildren() returns object-tree order, which need not match the screen order once widgets
    // are reused, so the x position decides.
    std::sort(out.begin(), out.end(), [](auto* a, auto* b) { return a->x() < b->x(); });
    return out;
}

QLabel* childLabel(QAbstractButton* entry, const QString& name) {
    return entry->findChild<QLabel*>(name);
}

// Reads the colour the palette asks for. A style sheet can still paint another one, which is why
// the theme test also looks at pixels.
QColor textColor(QLabel* label) {
    return label->palette().color(QPalette::WindowText);
}

// The name is optional because "no name" and "empty name" give different labels: the first falls
// back to the URL, the second stays empty.
RequestModel named(const std::optional<QString>& name, const QString& url,
                   const QString& method = u"GET"_s) {
    RequestModel r;
    r.name = name;
    r.url = url;
    r.method = method;
    return r;
}

}  // namespace

class TestRequestTabBar : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void labelRule_data() {
        QTest::addColumn<std::optional<QString>>("name");
        QTest::addColumn<QString>("url");
        QTest::addColumn<QString>("label");
        QTest::addColumn<QString>("keptWhole");  // what the entry paints whole, however cut
        const QString start = samples::url(samples::Endpoint::postsItem);
        QTest::newRow("start-up URL: its path kept")
            << std::optional<QString>() << start << start << u"/posts/1"_s;
        QTest::newRow("a local URL: its path kept")
            << std::optional<QString>() << u"http://127.0.0.1:8080/status/204"_s
            << u"http://127.0.0.1:8080/status/204"_s << u"/status/204"_s;
        QTest::newRow("13-character name") << std::optional<QString>(u"Users listing"_s) << start
                                           << u"Users listing"_s << QString();
        QTest::newRow("20 characters whole") << std::optional<QString>(u"abcdefghijklmnopqrst"_s)
                                             << start << u"abcdefghijklmnopqrst"_s << QString();
        QTest::newRow("21 characters cut") << std::optional<QString>(u"abcdefghijklmnopqrstu"_s)
                                           << start << u"abcdefghijklmnopq..."_s << QString();
        QTest::newRow("empty name is present")
            << std::optional<QString>(u""_s) << start << QString() << QString();
        QTest::newRow("no name, no URL")
            << std::optional<QString>() << QString() << u"New Request"_s << QString();
        // Ten characters outside the BMP are twenty UTF-16 units: shown whole.
        const QString tenFaces = QString::fromUtf16(u"\U0001F600").repeated(10);
        QTest::newRow("counted in UTF-16 units")
            << std::optional<QString>(tenFaces) << QString() << tenFaces << QString();
    }

    void labelRule() {
        QFETCH(std::optional<QString>, name);
        QFETCH(QString, url);
        QFETCH(QString, label);
        QFETCH(QString, keptWhole);
        support::Workspace ws;
        ws.p().loadSample(named(name, url));
        RequestTabBar bar(ws.p());
        QVERIFY(showView(bar));
        const auto shown = entries(bar);
        QCOMPARE(shown.size(), 1);
        QCOMPARE(shown.first()->accessibleName(), label);
        // What is painted is the rule's text, or its start with an ellipsis when narrower;
        // a URL gives up its host before its path.
        const QString painted = childLabel(shown.first(), u"tabLabel"_s)->text();
        if (keptWhole.isEmpty())
            QVERIFY2(painted == label ||
                         (painted.endsWith(QChar(0x2026)) && label.startsWith(painted.chopped(1))),
                     qPrintable(painted));
        else
            QVERIFY2(painted.endsWith(keptWhole), qPrintable(painted));
        QCOMPARE(shown.first()->width(), RequestTabBar::kEntryWidth);
        // The painted text fits its label, also once a longer method takes room from it.
        QLabel* labelWidget = childLabel(shown.first(), u"tabLabel"_s);
        const auto fits = [labelWidget] {
            return QFontMetrics(labelWidget->font()).horizontalAdvance(labelWidget->text()) <=
                   labelWidget->width();
        };
        QVERIFY(fits());
        ws.p().updateMethod(u"OPTIONS"_s);
        QTRY_VERIFY(fits());
        QVERIFY(labelWidget->text() == label || labelWidget->text().contains(QChar(0x2026)));
        // Whatever the entry shows less of is in its tooltip, whole.
        const QString whole = name ? *name : url.isEmpty() ? u"New Request"_s : url;
        QCOMPARE(shown.first()->toolTip(), labelWidget->text() == whole ? QString() : whole);
    }

    // The label follows the URL of an unnamed request as it changes.
    void labelFollowsUrl() {
        support::Workspace ws;
        RequestTabBar bar(ws.p());
        QVERIFY(showView(bar));
        ws.p().updateUrl(u"abc"_s);
        QCOMPARE(entries(bar).first()->accessibleName(), u"abc"_s);
        ws.p().updateUrl(QString());
        QCOMPARE(entries(bar).first()->accessibleName(), u"New Request"_s);
    }

    void clickActivatesAndMarksEntry() {
        support::Workspace ws;
        const QString first = ws.p().activeTabId();
        ws.addTab(named(u"Second"_s, u"x"_s, u"DELETE"_s));
        ws.addTab(named(u"Third"_s, u"y"_s, u"PATCH"_s));
        RequestTabBar bar(ws.p());
        QVERIFY(showView(bar));
        auto shown = entries(bar);
        QCOMPARE(shown.size(), 3);

        QTest::mouseClick(shown.at(0), Qt::LeftButton, {}, QPoint(40, 20));
        QCOMPARE(ws.p().activeTabId(), first);
        QLabel* activeLabel = childLabel(shown.at(0), u"tabLabel"_s);
        QLabel* otherLabel = childLabel(shown.at(2), u"tabLabel"_s);
        QCOMPARE(activeLabel->font().weight(), QFont::Medium);
        QCOMPARE(otherLabel->font().weight(), QFont::Normal);
        QVERIFY(textColor(activeLabel).lightness() < textColor(otherLabel).lightness());

        // Method colours: DELETE red, PATCH grey.
        const QColor deleteColour = textColor(childLabel(shown.at(1), u"tabMethod"_s));
        const QColor patchColour = textColor(childLabel(shown.at(2), u"tabMethod"_s));
        QCOMPARE(childLabel(shown.at(1), u"tabMethod"_s)->text(), u"DELETE"_s);
        QVERIFY(deleteColour.hslSaturation() > 150 &&
                (deleteColour.hslHue() < 15 || deleteColour.hslHue() > 345));
        QVERIFY(patchColour.hslSaturation() < 20);
    }

    // A send running in a tab out of sight shows on its entry; the active tab's own wait
    // shows in the response area instead.
    // The colours are the strip's own, picked by the entry's state: they follow a switch
    // of the active tab and outlast a change of theme, which repolishes every widget.
    void entryColoursFollowTheActiveTabAndOutlastAThemeChange() {
        QApplication::setPalette(theme::palette(false));
        qApp->setStyleSheet(theme::styleSheet(false));
        support::Workspace ws;
        const QString first = ws.p().activeTabId();
        const QString second = ws.addTab(named(u"Second"_s, u"x"_s, u"DELETE"_s));
        RequestTabBar bar(ws.p());
        QVERIFY(showView(bar));
        const auto shown = entries(bar);
        const QRgb red = look::methodColor(u"DELETE"_s).rgb();
        const auto check = [&](const QString& activeId) {
            for (int i = 0; i < 2; ++i) {
                QLabel* label = childLabel(shown.at(i), u"tabLabel"_s);
                const bool active = (i == 0 ? first : second) == activeId;
                const QRgb expected = active ? look::kNearBlack : look::kCaption;
                QCOMPARE(textColor(label).rgb(), expected);
                const QImage shot = label->grab().toImage();
                bool drawn = false;
                for (int y = 0; y < shot.height() && !drawn; ++y)
                    for (int x = 0; x < shot.width() && !drawn; ++x)
                        drawn = (shot.pixel(x, y) & 0xFFFFFF) == (expected & 0xFFFFFF);
                QVERIFY2(drawn, qPrintable(u"label %1"_s.arg(i)));
            }
            QCOMPARE(textColor(childLabel(shown.at(1), u"tabMethod"_s)).rgb(), red);
        };
        ws.p().setActiveTab(first);
        check(first);
        ws.p().setActiveTab(second);
        check(second);
        for (const bool dark : {true, false}) {
            QApplication::setPalette(theme::palette(dark));
            qApp->setStyleSheet(theme::styleSheet(dark));
            QCoreApplication::processEvents();
            check(second);
        }
        qApp->setStyleSheet(QString());
    }

    void aBackgroundSendSpinsOnItsEntry() {
        LoopbackServer server;
        server.route("/slow", [](const RecordedRequest&) {
            Reply reply = Reply::text(200, "late");
            reply.delayMs = 600;
            return reply;
        });
        support::Workspace ws;
        const QString first = ws.p().activeTabId();
        ws.p().updateMethod(u"GET"_s);
        ws.p().updateUrl(server.url("/slow"));
        RequestTabBar bar(ws.p());
        QVERIFY(showView(bar));
        const auto spinnerOn = [&](int index) {
            auto* spinner = entries(bar).at(index)->findChild<BusySpinner*>(u"tabBusy"_s);
            return spinner && spinner->isVisible() && spinner->isSpinning();
        };

        ws.p().sendRequest();
        QVERIFY(!spinnerOn(0));  // active: the response area spins
        ws.addTab(named(u"Other"_s, u"x"_s));
        QVERIFY(spinnerOn(0));
        QVERIFY(!spinnerOn(1));
        QCOMPARE(entries(bar).at(0)->findChild<BusySpinner*>(u"tabBusy"_s)->accessibleName(),
                 u"Sending"_s);
        ws.p().setActiveTab(first);
        QVERIFY(!spinnerOn(0));
        ws.p().setActiveTab(ws.p().tabs().constLast().id);
        QVERIFY(spinnerOn(0));
        QTRY_VERIFY_WITH_TIMEOUT(!ws.p().tabs().constFirst().isLoading, 10000);
        QVERIFY(!spinnerOn(0));
    }

    void closeButtons() {
        support::Workspace ws;
        RequestTabBar bar(ws.p());
        QVERIFY(showView(bar));

        // The only tab cannot be closed, though its cross is shown.
        QSignalSpy changes(ws.provider.get(), &RequestProvider::changed);
        auto* lone = entries(bar).first()->findChild<QToolButton*>(u"tabClose"_s);
        QVERIFY(lone->isVisible());
        QCOMPARE(lone->accessibleName(), u"Close tab"_s);
        QTest::mouseClick(lone, Qt::LeftButton);
        QCOMPARE(ws.p().tabs().size(), 1);
        QCOMPARE(changes.count(), 0);

        // Closing the active middle tab activates its right-hand neighbour.
        const QString a = ws.p().activeTabId();
        const QString b = ws.addTab(named(u"B"_s, u"b"_s));
        const QString c = ws.addTab(named(u"C"_s, u"c"_s));
        ws.p().setActiveTab(b);
        QTest::mouseClick(entries(bar).at(1)->findChild<QToolButton*>(u"tabClose"_s),
                          Qt::LeftButton);
        QCOMPARE(ws.p().activeTabId(), c);
        QTRY_COMPARE(entries(bar).size(), 2);
        QCOMPARE(entries(bar).at(1)->accessibleName(), u"C"_s);
        QCOMPARE(childLabel(entries(bar).at(1), u"tabLabel"_s)->font().weight(), QFont::Medium);

        // Closing an inactive tab keeps the active one.
        QTest::mouseClick(entries(bar).at(0)->findChild<QToolButton*>(u"tabClose"_s),
                          Qt::LeftButton);
        QCOMPARE(ws.p().activeTabId(), c);
        QTRY_COMPARE(entries(bar).size(), 1);
        Q_UNUSED(a);
    }

    // A tab's context menu copies that tab's request (not the active one's) as cURL.
    void contextMenuCopiesThatTabAsCurl() {
        support::Workspace ws;
        const QString first = ws.p().activeTabId();
        ws.p().updateUrl(u"https://first.example/a"_s);
        ws.addTab(named(u"Second"_s, u"https://second.example/b"_s, u"DELETE"_s));
        RequestTabBar bar(ws.p());
        QVERIFY(showView(bar));
        QAbstractButton* entry = entries(bar).at(0);
        QContextMenuEvent event(QContextMenuEvent::Mouse, QPoint(30, 20),
                                entry->mapToGlobal(QPoint(30, 20)));
        QApplication::sendEvent(entry, &event);
        QMenu* menu = nullptr;
        QTRY_VERIFY((menu = qobject_cast<QMenu*>(QApplication::activePopupWidget())));
        QStringList texts;
        for (QAction* action : menu->actions()) texts << action->text();
        QCOMPARE(texts, (QStringList{u"Copy as cURL"_s, u"Copy as Code…"_s, u"Request"_s,
                                     u"Close Tab"_s}));
        QStringList request;
        for (QAction* action : menu->actions().at(2)->menu()->actions()) request << action->text();
        QCOMPARE(request, (QStringList{u"Send"_s, u"Send and Save to File…"_s}));
        QApplication::clipboard()->clear();
        menu->actions().first()->trigger();
        menu->close();
        const QString copied = QApplication::clipboard()->text();
        QVERIFY2(copied.startsWith(u"curl "_s) && copied.contains(u"first.example/a"_s),
                 qPrintable(copied));
        QVERIFY(ws.p().activeTabId() != first);  // the menu does not switch tabs
    }

    // Many tabs overflow the strip; the newly active one is scrolled into view.
    // The Request submenu acts on the tab it was opened on: that tab becomes the active one,
    // then it is sent, or its answer is asked to go into a file.
    void requestSubmenuActsOnItsTab() {
        LoopbackServer server;
        support::Workspace ws;
        ws.p().updateUrl(server.url("/first"));
        const QString second = ws.addTab(named(u"Second"_s, server.url("/second"), u"GET"_s));
        ws.p().setActiveTab(ws.p().tabs().first().id);
        RequestTabBar bar(ws.p());
        QVERIFY(showView(bar));
        QSignalSpy saveAsked(&bar, &RequestTabBar::sendAndSaveRequested);
        const auto pick = [&](int entry, int item) {
            QAbstractButton* button = entries(bar).at(entry);
            QContextMenuEvent event(QContextMenuEvent::Mouse, QPoint(30, 20),
                                    button->mapToGlobal(QPoint(30, 20)));
            QApplication::sendEvent(button, &event);
            QMenu* menu = nullptr;
            QTRY_VERIFY((menu = qobject_cast<QMenu*>(QApplication::activePopupWidget())));
            QAction* action = menu->actions().at(2)->menu()->actions().at(item);
            QVERIFY(action->isEnabled());
            menu->close();
            action->trigger();
        };
        pick(1, 1);
        QCOMPARE(ws.p().activeTabId(), second);
        QCOMPARE(saveAsked.count(), 1);
        QVERIFY(server.requests().isEmpty());  // the file is asked for first
        pick(0, 0);
        QVERIFY(server.waitForRequests(1));
        QCOMPARE(server.lastRequest().path(), "/first");
        QCOMPARE(saveAsked.count(), 1);
    }

    void scrollsSideways() {
        support::Workspace ws;
        for (int i = 0; i < 12; ++i) ws.addTab(named(u"Tab %1"_s.arg(i), u"u"_s));
        RequestTabBar bar(ws.p());
        QVERIFY(showView(bar, QSize(500, RequestTabBar::kHeight + 1)));
        auto shown = entries(bar);
        QCOMPARE(shown.size(), 13);
        QTRY_VERIFY(shown.last()->visibleRegion().boundingRect().width() ==
                    RequestTabBar::kEntryWidth);
        ws.p().setActiveTab(ws.p().tabs().first().id);
        QTRY_VERIFY(shown.first()->visibleRegion().boundingRect().width() ==
                    RequestTabBar::kEntryWidth);
        QVERIFY(shown.last()->visibleRegion().isEmpty());
    }

    // Hundreds of tabs keep a few dozen entry widgets; whichever part of the strip is in
    // view shows the right tabs at the right places, and a click there reaches its own tab.
    void manyTabsShareFewEntries() {
        support::Workspace ws;
        for (int i = 1; i < 300; ++i) ws.addTab(named(u"Tab %1"_s.arg(i), u"u"_s));
        RequestTabBar bar(ws.p());
        const int width = 800;
        QVERIFY(showView(bar, QSize(width, RequestTabBar::kHeight + 1)));
        const auto widgets = [&bar] {
            return bar.findChildren<QAbstractButton*>(u"requestTabEntry"_s).size();
        };
        const qsizetype window =
            width / RequestTabBar::kEntryWidth + 2 + 2 * RequestTabBar::kOverscan;
        QVERIFY(widgets() <= window + 8);

        const auto inViewAt = [&bar](int index) -> QAbstractButton* {
            for (QAbstractButton* e : entries(bar))
                if (e->x() == index * RequestTabBar::kEntryWidth && !e->visibleRegion().isEmpty())
                    return e;
            return nullptr;
        };
        // The newest tab is active and in view at the right end.
        QTRY_VERIFY(inViewAt(299));
        QCOMPARE(inViewAt(299)->accessibleName(), u"Tab 299"_s);

        for (const int target : {0, 150, 17, 298}) {
            ws.p().setActiveTab(ws.p().tabs().at(target).id);
            QTRY_VERIFY(inViewAt(target));
            QAbstractButton* shown = inViewAt(target);
            if (target != 0) QCOMPARE(shown->accessibleName(), u"Tab %1"_s.arg(target));
            QCOMPARE(childLabel(shown, u"tabLabel"_s)->font().weight(), QFont::Medium);
            // A click on a neighbour in view activates the neighbour's tab.
            const int neighbour = inViewAt(target - 1) ? target - 1 : target + 1;
            QVERIFY(inViewAt(neighbour));
            QTest::mouseClick(inViewAt(neighbour), Qt::LeftButton, {}, QPoint(30, 20));
            QCOMPARE(ws.p().activeTabId(), ws.p().tabs().at(neighbour).id);
        }
        QVERIFY(widgets() <= window + 8);

        // Closing a tab in view pulls the later ones into their places.
        ws.p().setActiveTab(ws.p().tabs().at(5).id);
        ws.p().closeTab(ws.p().tabs().at(5).id);
        QTRY_VERIFY(inViewAt(5) && inViewAt(5)->accessibleName() == u"Tab 6"_s);
    }
};

// Supplies main() with a QApplication, which the widgets need. The include after it brings in the
// meta-object code for the Q_OBJECT class defined in this source file.
QTEST_MAIN(TestRequestTabBar)
#include "test_request_tab_bar.moc"
