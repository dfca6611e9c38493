/*
 * Drives the auth editor with keys and clicks and checks both directions: what is typed lands in
 * the provider's active request, and what changes in the provider is shown in the fields. Each
 * test builds its own Auth, a workspace with a started provider and a shown editor, so no tab or
 * credential carries over. Widgets are found by object name, so the tests depend on those names.
 */
#include "editor_fixture.h"
#include "support/loopback_server.h"
#include "widgets/common/flat_combo_box.h"
#include "widgets/common/secret_field.h"
#include "widgets/editor/auth_editor.h"

#include <QLabel>
#include <QPushButton>

#include <QAccessible>

using namespace Qt::StringLiterals;

namespace {

// The workspace is declared first, so its provider exists before the editor takes a reference to
// it and is destroyed only after the editor is gone.
struct Auth {
    support::Workspace ws;
    AuthEditor editor{ws.p()};

    Auth() { QVERIFY(showView(editor, QSize(600, 400))); }
    FlatComboBox* type() { return editor.findChild<FlatComboBox*>(u"authTypeSelector"_s); }
    QLineEdit* username() { return editor.findChild<QLineEdit*>(u"usernameField"_s); }
    QLineEdit* password() { return editor.findChild<QLineEdit*>(u"passwordField"_s); }
    // Presses one arrow key per call whatever the size of steps; only its sign counts. Moving two
    // entries down takes two calls, and passes through the entry between them.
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
        // Starts at "No Auth": the first step lands on "Basic Auth", the second on "Bearer Token".
        a.pick(+1);
        a.pick(+1);
        QCOMPARE(a.ws.p().request().authType, u"Bearer Token"_s);
        QVERIFY(field("tokenField")->isVisible());
        QVERIFY(!a.username()->isVisible());
        // The request is read after each key, so a write put off until editing ends would fail
        // here: "t" is expected first, then "t1".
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
        // The list shows "Header" as a label but the request holds a lower-case word: one step
        // down must store "query".
        QTest::keyClick(place, Qt::Key_Down);
        const RequestModel& r = a.ws.p().request();
        QCOMPARE(r.apiKeyName, std::optional<QString>(u"X-Key"_s));
        QCOMPARE(r.apiKeyValue, std::optional<QString>(u"v9"_s));
        QCOMPARE(r.apiKeyIn, u"query"_s);
        QCOMPARE(r.authToken, std::optional<QString>(u"t1"_s));  // kept while another type is shown

        a.ws.p().addNewTab();
        // The editor now shows the new tab, whose request has no credentials. text() also reads
        // hidden fields, so leftovers from the first tab fail here even when out of sight.
        QVERIFY(field("apiKeyNameField")->text().isEmpty());
        QVERIFY(field("tokenField")->text().isEmpty());
        QCOMPARE(a.type()->currentText(), u"No Auth"_s);
    }

    // Every masked field carries an eye toggle named "Show": a click shows the text as
    // typed (and says so to assistive technology as a checked state) without taking the
    // caret from the field; Tab reaches it right after the field, Space masks again.
    void everySecretFieldCanBeRevealed_data() {
        // Each row runs the test once with its own editor. The second column is an object name,
        // not a label: Basic and Digest share one password field, while AWS and OAuth have two
        // secrets each.
        QTest::addColumn<QString>("authType");
        QTest::addColumn<QString>("field");
        QTest::newRow("password") << u"Basic Auth"_s << u"passwordField"_s;
        QTest::newRow("token") << u"Bearer Token"_s << u"tokenField"_s;
        QTest::newRow("api key") << u"API Key"_s << u"apiKeyValueField"_s;
        QTest::newRow("digest password") << u"Digest Auth"_s << u"passwordField"_s;
        QTest::newRow("aws secret key") << u"AWS Signature"_s << u"awsSecretKeyField"_s;
        QTest::newRow("aws session token") << u"AWS Signature"_s << u"awsSessionTokenField"_s;
        QTest::newRow("oauth client secret") << u"OAuth 2.0"_s << u"oauthClientSecret"_s;
        QTest::newRow("oauth access token") << u"OAuth 2.0"_s << u"oauthAccessToken"_s;
    }
    void everySecretFieldCanBeRevealed() {
        QFETCH(QString, authType);
        QFETCH(QString, field);
        Auth a;
        // Set through the provider, so the rows do not depend on the order of entries in the
        // selector.
        a.ws.p().updateAuthType(authType);
        auto* line = a.editor.findChild<QLineEdit*>(field);
        QVERIFY(line && line->isVisible());
        QAbstractButton* toggle = secret_field::revealToggle(line);
        QVERIFY(toggle && toggle->isVisible());
        QCOMPARE(toggle->accessibleName(), u"Show"_s);
        QCOMPARE(toggle->toolTip(), u"Show"_s);
        // Inside the field, at its right end, clear of the text.
        QVERIFY(line->rect().contains(toggle->geometry()));
        QVERIFY(toggle->geometry().left() > line->width() / 2);
        // The text margin must be at least as wide as the button, or long text would run under it.
        QVERIFY(line->textMargins().right() >= toggle->width());

        line->setFocus();
        QTest::keyClicks(line, u"old-token"_s);
        QCOMPARE(line->displayText(), QString(9, QChar(0x2022)));
        QTest::mouseClick(toggle, Qt::LeftButton);
        QCOMPARE(line->displayText(), u"old-token"_s);
        QVERIFY(line->hasFocus());
        QCOMPARE(toggle->toolTip(), u"Hide"_s);
        QAccessibleInterface* face = QAccessible::queryAccessibleInterface(toggle);
        QVERIFY(face->state().checkable);
        QVERIFY(face->state().checked);
        // Goes in at the caret, which must still be at the end: 9 characters plus 4 make the 13
        // bullets expected below.
        QTest::keyClicks(line, u"+new"_s);
        QCOMPARE(line->displayText(), u"old-token+new"_s);

        QTest::keyClick(line, Qt::Key_Tab);
        QVERIFY(toggle->hasFocus());
        QTest::keyClick(toggle, Qt::Key_Space);
        QCOMPARE(line->displayText(), QString(13, QChar(0x2022)));
        // state() is asked again on each call, so the same interface reports the button's new
        // state.
        QVERIFY(!face->state().checked);
        QCOMPARE(line->text(), u"old-token+new"_s);
    }

    // "NTLM Auth" adds its domain to the user and password; "AWS Signature" has fields of its
    // own over the same credentials, and its region and service.
    void ntlmAndAwsFields() {
        Auth a;
        auto field = [&](const char* name) {
            return a.editor.findChild<QLineEdit*>(QString::fromLatin1(name));
        };
        a.ws.p().updateAuthType(u"NTLM Auth"_s);
        QCOMPARE(a.type()->currentText(), u"NTLM Auth"_s);
        QVERIFY(a.username()->isVisible() && field("domainField")->isVisible());
        QVERIFY(!field("awsRegionField")->isVisible());
        QTest::keyClicks(a.username(), u"ann"_s);
        QTest::keyClicks(field("domainField"), u"CORP"_s);
        QCOMPARE(a.ws.p().request().authDetails.domain, u"CORP"_s);

        a.pick(+1);
        QCOMPARE(a.ws.p().request().authType, u"AWS Signature"_s);
        QVERIFY(!a.username()->isVisible() && !field("domainField")->isVisible());
        QCOMPARE(field("awsAccessKeyField")->text(), u"ann"_s);  // the same user name
        // Selects "ann" so that typing replaces it; otherwise the stored name would be a mix of
        // both.
        field("awsAccessKeyField")->selectAll();
        QTest::keyClicks(field("awsAccessKeyField"), u"AKID"_s);
        QTest::keyClicks(field("awsSecretKeyField"), u"sk"_s);
        QTest::keyClicks(field("awsRegionField"), u"eu-west-1"_s);
        QTest::keyClicks(field("awsServiceField"), u"s3"_s);
        const RequestModel& r = a.ws.p().request();
        QCOMPARE(r.authUsername, std::optional<QString>(u"AKID"_s));
        QCOMPARE(r.authPassword, std::optional<QString>(u"sk"_s));
        // The domain typed under NTLM stays in the request although its field is hidden now, so
        // changing the type does not clear it.
        QCOMPARE(r.authDetails, (AuthDetails{u"CORP"_s, u"eu-west-1"_s, u"s3"_s}));
    }

    // "OAuth 2.0": the grant decides which fields show; "Get New Access Token" fills the
    // masked token and says so; "Clear Token" empties it.
    void oauthGetsAToken() {
        // Declared before the workspace, so the server is still there when the provider is torn
        // down.
        LoopbackServer server;
        server.route("/token", [](const RecordedRequest&) {
            return Reply::json(200, R"({"access_token":"tok","expires_in":60})");
        });
        Auth a;
        auto field = [&](const char* name) {
            return a.editor.findChild<QLineEdit*>(QString::fromLatin1(name));
        };
        a.ws.p().updateAuthType(u"OAuth 2.0"_s);
        auto* grant = a.editor.findChild<FlatComboBox*>(u"oauthGrantType"_s);
        QCOMPARE(grant->currentText(), u"Client Credentials"_s);
        QVERIFY(field("oauthTokenUrl")->isVisible());
        QVERIFY(!field("oauthAuthUrl")->isVisible() && !field("oauthUsername")->isVisible());
        grant->setFocus();
        QTest::keyClick(grant, Qt::Key_Down);  // Password
        QCOMPARE(a.ws.p().request().oauth2->grantType, OAuth2Settings::kPassword);
        QVERIFY(field("oauthUsername")->isVisible() && field("oauthPassword")->isVisible());
        // Back to "Client Credentials", the grant that shows no user name or password to fill in.
        QTest::keyClick(grant, Qt::Key_Up);
        QTest::keyClicks(field("oauthTokenUrl"), server.url("/token"));
        QTest::keyClicks(field("oauthClientId"), u"app"_s);
        QCOMPARE(a.ws.p().request().oauth2->tokenUrl, server.url("/token"));
        QTest::mouseClick(a.editor.findChild<QPushButton*>(u"oauthGetToken"_s), Qt::LeftButton);
        QTRY_COMPARE(field("oauthAccessToken")->text(), u"tok"_s);
        QCOMPARE(field("oauthAccessToken")->displayText(), QString(3, QChar(0x2022)));
        auto* status = a.editor.findChild<QLabel*>(u"oauthStatus"_s);
        // Only the fixed beginning is compared, since the time that follows depends on when the
        // test runs.
        QVERIFY(status->text().startsWith(u"Token received\nExpires at "_s));
        QTest::mouseClick(a.editor.findChild<QPushButton*>(u"oauthClearToken"_s), Qt::LeftButton);
        QVERIFY(field("oauthAccessToken")->text().isEmpty());
        QVERIFY(a.ws.p().request().oauth2->accessToken.isEmpty());
    }

    // Walks from "No Auth" to "Basic Auth" and back, checking that the type decides which fields
    // are visible without clearing the stored credentials.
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

        // Created after the type was picked, so it counts the typing alone: two keys in each of
        // two fields, one signal per key, makes 4.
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

    // A tab switch fills the fields by code, and a field that took this for typing would write
    // into the request. The signal count shows it: each switch may emit changed once, and a write
    // by the editor would add another.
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
        // Replaces the request without changing tabs, so an editor that reloads only when the tab
        // id changes would keep showing "me" and "pw".
        a.ws.p().loadRequest(opened);
        QCOMPARE(a.username()->text(), u"saved"_s);
        QVERIFY(a.password()->text().isEmpty());
        // The whole request is compared: the password must still be absent, which is not the same
        // as present and empty, as it would be if clearing the field had been written back.
        QCOMPARE(a.ws.p().request(), opened);  // nothing written back

        // A stored type outside the two is shown as it is, with no fields.
        a.ws.p().updateAuthType(u"Bearer"_s);
        // Index -1 means no entry is selected; the unknown name is shown through the placeholder
        // text, so the user sees it without it becoming an entry.
        QCOMPARE(a.type()->currentIndex(), -1);
        QCOMPARE(a.type()->placeholderText(), u"Bearer"_s);
        QVERIFY(!a.username()->isVisible());
    }
};

QTEST_MAIN(TestAuthEditor)
#include "test_auth_editor.moc"
