#include "editor_fixture.h"
#include "widgets/editor/request_panel.h"
#include "widgets/editor/request_tab_bar.h"
#include "widgets/editor/request_tabs.h"

#include <QAbstractSpinBox>
#include <QAccessible>
#include <QComboBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QVBoxLayout>

#include <limits>

using namespace Qt::StringLiterals;

// Screen readers announce a control by its accessible name: every button, field and
// selector of the request editor must have one, on every editor page.
class TestEditorAccessibility : public QObject {
    Q_OBJECT

    static QStringList unnamedControls(const QWidget& root) {
        QStringList out;
        // The search covers all descendants, but hidden ones are skipped below, so a page's
        // controls count only while that page is open.
        for (QWidget* w : root.findChildren<QWidget*>()) {
            const bool control = qobject_cast<QAbstractButton*>(w) || qobject_cast<QLineEdit*>(w) ||
                                 qobject_cast<QComboBox*>(w) || qobject_cast<QPlainTextEdit*>(w);
            // A name made only of blanks counts as missing. Each entry joins class and object
            // name, so a failure tells which control it was.
            if (control && w->isVisible() && w->accessibleName().trimmed().isEmpty())
                out << QString::fromLatin1(w->metaObject()->className()) + u" "_s + w->objectName();
        }
        return out;
    }

private Q_SLOTS:
    void everyControlIsNamed() {
        support::Workspace ws;
        ws.p().updateAuthType(u"Basic Auth"_s);
        ws.p().updateParams(OrderedMap{{u"a"_s, u"1"_s}});
        ws.p().updateHeaders(OrderedMap{{u"h"_s, u"v"_s}});
        ws.p().addNewTab();

        QWidget window;
        auto* layout = new QVBoxLayout(&window);
        layout->addWidget(new RequestTabBar(ws.p()));
        layout->addWidget(new RequestPanel(ws.p(), ws.p().environments()));
        auto* tabs = new RequestTabs(ws.p());
        layout->addWidget(tabs, 1);
        QVERIFY(showView(window, QSize(1000, 700)));
        ws.p().setActiveTab(ws.p().tabs().first().id);

        for (const QString& page :
             {u"Params"_s, u"Authorization"_s, u"Headers"_s, u"Body"_s, u"Settings"_s}) {
            QTest::mouseClick(tabs->findChild<QAbstractButton*>(page + u"Tab"_s), Qt::LeftButton);
            const QStringList unnamed = unnamedControls(window);
            QVERIFY2(unnamed.isEmpty(), qPrintable(page + u": "_s + unnamed.join(u", "_s)));
        }
        // Every single-line field (URL, keys, values, credentials) takes text of any length.
        for (QLineEdit* field : window.findChildren<QLineEdit*>())
            if (!qobject_cast<QAbstractSpinBox*>(field->parent()))  // a number, not text
                QVERIFY2(field->maxLength() == std::numeric_limits<int>::max(),
                         qPrintable(field->accessibleName()));
    }

    // What a screen reader hears: drop-downs by their names with the choice as value, the
    // editor tabs as page tabs whose action shows their page.
    void announcedAsTheyAre() {
        support::Workspace ws;
        ws.p().updateAuthType(u"Basic Auth"_s);
        QWidget window;
        auto* layout = new QVBoxLayout(&window);
        layout->addWidget(new RequestPanel(ws.p(), ws.p().environments()));
        auto* tabs = new RequestTabs(ws.p());
        layout->addWidget(tabs, 1);
        QVERIFY(showView(window, QSize(1000, 700)));

        const auto check = [](QWidget* widget, QAccessible::Role role, const QString& name,
                              const QString& value) {
            QAccessibleInterface* face = QAccessible::queryAccessibleInterface(widget);
            QVERIFY(face);
            QCOMPARE(face->role(), role);
            QCOMPARE(face->text(QAccessible::Name), name);
            if (!value.isNull()) QCOMPARE(face->text(QAccessible::Value), value);
        };
        check(window.findChild<QComboBox*>(u"methodSelector"_s), QAccessible::ComboBox, u"Method"_s,
              u"GET"_s);
        QTest::mouseClick(tabs->findChild<QAbstractButton*>(u"AuthorizationTab"_s), Qt::LeftButton);
        check(window.findChild<QComboBox*>(u"authTypeSelector"_s), QAccessible::ComboBox,
              u"Auth Type"_s, u"Basic Auth"_s);

        // The Body tab's own action, as an assistive tool performs it, shows the body page.
        auto* bodyTab = tabs->findChild<QAbstractButton*>(u"BodyTab"_s);
        check(bodyTab, QAccessible::PageTab, u"Body"_s, QString());
        QAccessibleInterface* face = QAccessible::queryAccessibleInterface(bodyTab);
        QVERIFY(!face->state().selected);
        QVERIFY(face->actionInterface());
        face->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
        QVERIFY(bodyTab->isChecked());
        QVERIFY(face->state().selected);
        auto* selector = window.findChild<QComboBox*>(u"contentTypeSelector"_s);
        QTRY_VERIFY(selector->isVisible());
        check(selector, QAccessible::ComboBox, u"Content Type"_s, selector->currentText());
    }

    // A drop-down holds its entries as a list, the chosen one selected, and is read as its
    // chosen entry; an entry's action chooses it as a click in the popup does, so the
    // request changes with it.
    void dropDownEntriesCanBeReadAndChosen() {
        support::Workspace ws;
        QWidget window;
        (new QVBoxLayout(&window))->addWidget(new RequestPanel(ws.p(), ws.p().environments()));
        QVERIFY(showView(window, QSize(1000, 200)));
        auto* method = window.findChild<QComboBox*>(u"methodSelector"_s);
        QAccessibleInterface* face = QAccessible::queryAccessibleInterface(method);
        QCOMPARE(face->text(QAccessible::Name), u"Method"_s);
        QVERIFY(face->textInterface());
        QCOMPARE(face->textInterface()->text(0, -1), u"GET"_s);
        QCOMPARE(face->childCount(), 1);
        QAccessibleInterface* list = face->child(0);
        QCOMPARE(list->role(), QAccessible::List);
        QCOMPARE(list->parent(), face);
        QStringList entries, selected;
        for (int i = 0; i < list->childCount(); ++i) {
            QAccessibleInterface* entry = list->child(i);
            QCOMPARE(entry->role(), QAccessible::ListItem);
            QCOMPARE(entry->parent(), list);
            QCOMPARE(list->indexOfChild(entry), i);
            entries << entry->text(QAccessible::Name);
            if (entry->state().selected) selected << entry->text(QAccessible::Name);
        }
        QCOMPARE(entries.mid(0, 5),
                 (QStringList{u"GET"_s, u"POST"_s, u"PUT"_s, u"DELETE"_s, u"PATCH"_s}));
        QCOMPARE(entries.size(), method->count());
        QCOMPARE(selected, QStringList{u"GET"_s});

        list->child(1)->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
        QCOMPARE(ws.p().request().method, u"POST"_s);
        QCOMPARE(face->textInterface()->text(0, -1), u"POST"_s);
        QVERIFY(list->child(1)->state().selected);
        QVERIFY(!list->child(0)->state().selected);
        // A stored method none of the entries is read as it is shown.
        ws.p().updateMethod(u"PROPFIND"_s);
        QCOMPARE(face->text(QAccessible::Value), u"PROPFIND"_s);
        QCOMPARE(face->textInterface()->text(0, -1), u"PROPFIND"_s);
    }
};

QTEST_MAIN(TestEditorAccessibility)
#include "test_editor_accessibility.moc"
