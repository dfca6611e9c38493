#include "editor_fixture.h"
#include "widgets/common/flat_combo_box.h"
#include "widgets/editor/auth_editor.h"

using namespace Qt::StringLiterals;

namespace {

struct Auth {
    support::Workspace ws;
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
    // "Bearer Token" shows the masked token; "API Key" its key, masked value and place.
    // Every keystroke and pick is written; a tab switch loads the other tab's fields.
    void bearerAndApiKeyFields() {
        Auth a;
        auto field = [&](const char* name) {
            return a.editor.findChild<QLineEdit*>(QString::fromLatin1(name));
        };
        a.pick(+1);
        a.pick(+1);
        QCOMPARE(a.ws.p().request().authType, u"Bearer Token"_s);
        QVERIFY(field("tokenField")->isVisible());
        QVERIFY(!a.username()->isVisible());
        QCOMPARE(typeAndRecord(
                     field("tokenField"), u"t1"_s, a.ws.p(),
                     [](RequestProvider& p) { return p.request().authToken.value_or(u"-"_s); }),
                 (QStringList{u"t"_s, u"t1"_s}));
        QCOMPARE(field("tokenField")->displayText(), QString(2, QChar(0x2022)));

        a.pick(+1);
        QCOMPARE(a.ws.p().request().authType, u"API Key"_s);
        QVERIFY(!field("tokenField")->isVisible());
        QVERIFY(field("apiKeyNameField")->isVisible());
        QTest::keyClicks(field("apiKeyNameField"), u"X-Key"_s);
        QTest::keyClicks(field("apiKeyValueField"), u"v9"_s);
        auto* place = a.editor.findChild<FlatComboBox*>(u"apiKeyInSelector"_s);
        QCOMPARE(place->currentText(), u"Header"_s);
        place->setFocus();
        QTest::keyClick(place, Qt::Key_Down);
        const RequestModel& r = a.ws.p().request();
        QCOMPARE(r.apiKeyName, std::optional<QString>(u"X-Key"_s));
        QCOMPARE(r.apiKeyValue, std::optional<QString>(u"v9"_s));
        QCOMPARE(r.apiKeyIn, u"query"_s);
        QCOMPARE(r.authToken, std::optional<QString>(u"t1"_s));  // kept while another type is shown

        a.ws.p().addNewTab();
        QVERIFY(field("apiKeyNameField")->text().isEmpty());
        QVERIFY(field("tokenField")->text().isEmpty());
        QCOMPARE(a.type()->currentText(), u"No Auth"_s);
    }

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
