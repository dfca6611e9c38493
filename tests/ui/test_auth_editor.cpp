#include "editor_fixture.h"
#include "widgets/auth_editor.h"
#include "widgets/flat_combo_box.h"

using namespace Qt::StringLiterals;

namespace {

struct Auth {
    EditorWorkspace ws;
    AuthEditor editor{ws.p()};

    Auth() { QVERIFY(showView(editor, QSize(600, 400))); }
    FlatComboBox* type() { return editor.findChild<FlatComboBox*>(u"authTypeSelector"_s); }
    QLineEdit* username() { return editor.findChild<QLineEdit*>(u"usernameField"_s); }
    QLineEdit* password() { return editor.findChild<QLineEdit*>(u"passwordField"_s); }
    void pick(int steps) {
        type()->setFocus();
        QTest::keyClick(type(), steps > 0 ? Qt::Key_Down : Qt::Key_Up);
    }
};

}  // namespace

class TestAuthEditor : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void basicFieldsFollowType() {
        Auth a;
        QCOMPARE(a.type()->currentText(), u"No Auth"_s);
        QVERIFY(!a.username()->isVisible());
        QVERIFY(!a.password()->isVisible());

        a.pick(+1);
        QCOMPARE(a.ws.p().request().authType, u"Basic Auth"_s);
        QVERIFY(a.username()->isVisible());
        QVERIFY(a.password()->isVisible());
        QVERIFY(a.username()->text().isEmpty());

        QSignalSpy changes(a.ws.provider.get(), &RequestProvider::changed);
        QCOMPARE(typeAndRecord(
                     a.username(), u"ab"_s, a.ws.p(),
                     [](RequestProvider& p) { return p.request().authUsername.value_or(u"-"_s); }),
                 (QStringList{u"a"_s, u"ab"_s}));
        QCOMPARE(typeAndRecord(
                     a.password(), u"s3"_s, a.ws.p(),
                     [](RequestProvider& p) { return p.request().authPassword.value_or(u"-"_s); }),
                 (QStringList{u"s"_s, u"s3"_s}));
        QCOMPARE(changes.count(), 4);
        QCOMPARE(a.password()->displayText(), QString(2, QChar(0x2022)));  // one "•" per character

        // "No Auth" hides the fields and keeps the credentials; "Basic Auth" shows them again.
        a.pick(-1);
        QVERIFY(!a.username()->isVisible());
        QCOMPARE(a.ws.p().request().authUsername, std::optional<QString>(u"ab"_s));
        a.pick(+1);
        QCOMPARE(a.username()->text(), u"ab"_s);
        QCOMPARE(a.password()->text(), u"s3"_s);
    }

    void switchingTabsReloadsWithoutWritingBack() {
        Auth a;
        a.ws.p().updateAuthType(u"Basic Auth"_s);
        const QString first = a.ws.p().activeTabId();
        QTest::keyClicks(a.username(), u"me"_s);

        RequestModel other;
        other.authType = u"Basic Auth"_s;
        other.authUsername = u"them"_s;
        other.authPassword = u"pw"_s;
        const QString second = a.ws.addTab(other);

        QSignalSpy changes(a.ws.provider.get(), &RequestProvider::changed);
        a.ws.p().setActiveTab(first);
        QCOMPARE(changes.count(), 1);
        QCOMPARE(a.username()->text(), u"me"_s);
        QVERIFY(a.password()->text().isEmpty());
        a.ws.p().setActiveTab(second);
        QCOMPARE(changes.count(), 2);
        QCOMPARE(a.username()->text(), u"them"_s);
        QCOMPARE(a.password()->text(), u"pw"_s);
        // The reloads wrote nothing back: the first tab's password is still absent.
        QCOMPARE(a.ws.p().tabs().first().request.authPassword, std::optional<QString>());
        QCOMPARE(a.ws.p().tabs().first().request.authUsername, std::optional<QString>(u"me"_s));
    }

    // Credentials replaced in the same tab (a sample, an opened request) are shown at once.
    void followsChangesMadeElsewhere() {
        Auth a;
        a.ws.p().updateAuthType(u"Basic Auth"_s);
        QTest::keyClicks(a.username(), u"me"_s);
        QTest::keyClicks(a.password(), u"pw"_s);
        RequestModel opened;
        opened.authType = u"Basic Auth"_s;
        opened.authUsername = u"saved"_s;
        a.ws.p().loadRequest(opened);
        QCOMPARE(a.username()->text(), u"saved"_s);
        QVERIFY(a.password()->text().isEmpty());
        QCOMPARE(a.ws.p().request(), opened);  // nothing written back

        // A stored type outside the two is shown as it is, with no fields.
        a.ws.p().updateAuthType(u"Bearer"_s);
        QCOMPARE(a.type()->currentIndex(), -1);
        QCOMPARE(a.type()->placeholderText(), u"Bearer"_s);
        QVERIFY(!a.username()->isVisible());
    }
};

QTEST_MAIN(TestAuthEditor)
#include "test_auth_editor.moc"
