// The request's "Settings" page, Settings → "Connection…", and what the tab entry, the
// response band and the Timing tab say about how an exchange travelled: real widgets on a
// real workspace, driven with clicks and keys, against loopback servers.
#include "editor_fixture.h"
#include "providers/cookie_provider.h"
#include "services/preferences_store.h"
#include "support/loopback_proxy.h"
#include "support/loopback_server.h"
#include "support/test_certificates.h"
#include "widgets/editor/request_tab_bar.h"
#include "widgets/editor/request_tabs.h"
#include "widgets/response/response_viewer.h"
#include "widgets/settings/certificates_dialog.h"
#include "widgets/settings/client_certificate_dialog.h"
#include "widgets/settings/connection_dialog.h"
#include "widgets/settings/cookies_dialog.h"
#include "widgets/settings/proxy_dialog.h"
#include "widgets/settings/trust_certificate_dialog.h"

#include <QApplication>
#include <QListWidget>
#include <QSslCertificate>
#include <QTreeWidget>

#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFile>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QTabWidget>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

// Each slot declares its workspace first, so the widgets, servers and dialogs that follow it are
// destroyed before the provider they were handed. Nothing carries over from one slot to the next.
class TestConnectionSettings final : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void settingsPageWritesOnlyWhatChanged();
    void tlsSwitchShowsOnTheTabAndTheBand();
    void connectionDialogStoresTheDefaults();
    void bandAndTimingTellHowItTravelled();
    void trustThisCertificateThenManageIt();
    void cookiesDialogEditsTheJar();
    void proxyDialogAndTheRequestsOwnProxy();
    void clientCertificatesAreAddedAndRemoved();
};

// Compares the whole options object after each edit, not just the edited field. A page that saved
// everything it displays would also store the untouched check boxes, and the comparison would
// fail.
void TestConnectionSettings::settingsPageWritesOnlyWhatChanged() {
    support::Workspace ws;
    RequestTabs tabs(ws.p());
    QVERIFY(showView(tabs));
    // The controls are found by object name, and the page has to be opened first: the test then
    // requires the check box to be visible before driving it.
    QTest::mouseClick(tabs.findChild<QAbstractButton*>(u"SettingsTab"_s), Qt::LeftButton);
    auto* follow = tabs.findChild<QCheckBox*>(u"followRedirects"_s);
    auto* hops = tabs.findChild<QSpinBox*>(u"maxRedirects"_s);
    auto* keep = tabs.findChild<QCheckBox*>(u"keepMethod"_s);
    QVERIFY(follow && hops && keep && follow->isVisible());
    // The defaults in force, none of them the request's own.
    QVERIFY(follow->isChecked());
    // The spin box displays the default in force although the request holds no value of its own.
    QCOMPARE(hops->value(), 5);
    QVERIFY(!keep->isChecked());

    // Two steps up take the displayed 5 to 7. That the step starts from the displayed default, and
    // not from an empty value, is what makes 7 the stored number.
    hops->setFocus();
    QTest::keyClick(hops, Qt::Key_Up);
    QTest::keyClick(hops, Qt::Key_Up);
    QCOMPARE(ws.p().request().options, RequestOptions{.maxRedirects = 7});
    // A check box reacts to clicks on its box and label, not on the blank space of a stretched
    // widget. Eight pixels from the left edge at mid-height hits the box, where the default click
    // at the centre could miss.
    QTest::mouseClick(keep, Qt::LeftButton, {}, QPoint(8, keep->height() / 2));
    QCOMPARE(ws.p().request().options,
             (RequestOptions{.maxRedirects = 7, .keepMethodOnRedirect = true}));
    // Off greys out what only matters while redirects are followed.
    QTest::mouseClick(follow, Qt::LeftButton, {}, QPoint(8, follow->height() / 2));
    QVERIFY(!hops->isEnabled());
    QCOMPARE(ws.p().request().options.followRedirects, false);

    // Going back to the defaults empties the request's options altogether, so the 7 is dropped
    // rather than replaced by a stored 5. The controls must then show the defaults again without
    // writing them back.
    auto* useDefaults = tabs.findChild<QPushButton*>(u"useDefaults"_s);
    QVERIFY(useDefaults->isEnabled());
    QTest::mouseClick(useDefaults, Qt::LeftButton);
    QCOMPARE(ws.p().request().options, RequestOptions{});
    QCOMPARE(hops->value(), 5);
    QVERIFY(follow->isChecked());

    // Another tab shows its own options; switching writes nothing back.
    RequestModel other;
    // This request differs from the first in its HTTP version alone, so the version box tells
    // which tab's options the page is showing.
    other.url = u"http://x/"_s;
    other.options.httpVersion = u"1.0"_s;
    // The first tab's id is taken before the second is added, because adding it also makes it the
    // active one, as the "HTTP/1.0" check below relies on.
    const QString first = ws.p().activeTabId();
    ws.addTab(other);
    auto* version = tabs.findChild<QComboBox*>(u"httpVersion"_s);
    QCOMPARE(version->currentText(), u"HTTP/1.0"_s);
    // Refilling the controls for the first tab changes the version box from "HTTP/1.0" to
    // "Automatic". If that counted as an edit, the first request would end up with options of its
    // own, which the last comparison would catch.
    ws.p().setActiveTab(first);
    QCOMPARE(version->currentText(), u"Automatic"_s);
    QCOMPARE(ws.p().request().options, RequestOptions{});
}

// The tab bar, the request tabs and the response viewer are joined here just by the provider they
// share. A key press in one must therefore reach the labels in the other two through the request's
// options.
void TestConnectionSettings::tlsSwitchShowsOnTheTabAndTheBand() {
    support::Workspace ws;
    // Built without a TLS configuration, so the exchange is plain HTTP. The labels checked below
    // follow the request's option, not the outcome of a handshake.
    LoopbackServer server;
    server.route("/", [](const RecordedRequest&) { return Reply::text(200, "ok"); });
    QWidget window;
    // The window owns the layout and, once they are added to it, the three widgets, so none of
    // them is deleted by hand.
    auto* layout = new QVBoxLayout(&window);
    auto* bar = new RequestTabBar(ws.p());
    auto* tabs = new RequestTabs(ws.p());
    auto* viewer = new ResponseViewer(ws.p());
    layout->addWidget(bar);
    layout->addWidget(tabs);
    layout->addWidget(viewer, 1);
    QVERIFY(showView(window, QSize(1000, 800)));
    ws.p().updateUrl(server.url("/"));
    // A finished exchange comes first, so the band is found hidden beside a real response and
    // later appears without another send.
    ws.p().sendRequest();
    QVERIFY(QTest::qWaitFor([&] { return !ws.p().isLoading(); }, 20000));

    auto* marker = bar->findChild<QLabel*>(u"tabTlsNotVerified"_s);
    auto* band = viewer->findChild<QLabel*>(u"tlsNotVerified"_s);
    QVERIFY(marker && band);
    QVERIFY(!marker->isVisible());
    QVERIFY(!band->isVisible());

    QTest::mouseClick(tabs->findChild<QAbstractButton*>(u"SettingsTab"_s), Qt::LeftButton);
    auto* verify = tabs->findChild<QCheckBox*>(u"verifyTls"_s);
    QVERIFY(verify->isChecked());
    // Space toggles a focused check box, which covers the keyboard path. The same key further down
    // turns verification back on, and both labels must disappear again.
    verify->setFocus();
    QTest::keyClick(verify, Qt::Key_Space);
    QCOMPARE(ws.p().request().options.verifyTls, false);
    QVERIFY(marker->isVisible());
    QCOMPARE(marker->accessibleName(), u"TLS not verified"_s);
    QVERIFY(band->isVisible());
    QCOMPARE(band->text(), u"TLS not verified"_s);
    QTest::keyClick(verify, Qt::Key_Space);
    QVERIFY(!marker->isVisible());
    QVERIFY(!band->isVisible());
}

// Follows the defaults from the dialog into the provider, then to the files on disk, and last into
// a restarted workspace.
void TestConnectionSettings::connectionDialogStoresTheDefaults() {
    support::Workspace ws;
    {
        // The dialog lives in a block of its own, so it is gone before the results are read and
        // they can't come from its controls.
        ConnectionDialog dialog(ws.p());
        dialog.show();
        QVERIFY(QTest::qWaitForWindowExposed(&dialog));
        auto* version = dialog.findChild<QComboBox*>(u"defaultHttpVersion"_s);
        auto* hops = dialog.findChild<QSpinBox*>(u"defaultMaxRedirects"_s);
        auto* keep = dialog.findChild<QCheckBox*>(u"defaultKeepMethod"_s);
        QCOMPARE(hops->value(), 5);
        // Picks the entry by its data, "1.1", so the test doesn't depend on the wording or order
        // of the list.
        version->setCurrentIndex(version->findData(u"1.1"_s));
        hops->setValue(9);
        keep->setChecked(true);
        QTest::mouseClick(dialog.findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Ok),
                          Qt::LeftButton);
    }
    // Redirect following was not touched in the dialog, yet it is part of the defaults in force.
    // It is true here without a file having been written for it.
    const ExchangeDefaults stored{.httpVersion = u"1.1"_s,
                                  .followRedirects = true,
                                  .maxRedirects = 9,
                                  .keepMethodOnRedirect = true};
    QCOMPARE(ws.p().exchangeDefaults(), stored);
    // Both waits come before the file is opened, because a write still under way could leave the
    // read with a missing or half-written file.
    ws.p().waitForStores();
    ws.prefs->waitForWrites();
    QFile hops(ws.prefs->intPath(RequestProvider::kMaxRedirectsKey));
    QVERIFY(hops.open(QIODevice::ReadOnly));
    // Trimming makes the check independent of a line break at the end of the file.
    QCOMPARE(hops.readAll().trimmed(), "9");
    // An unchanged setting is not written: its file stays absent.
    QVERIFY(!QFile::exists(ws.prefs->intPath(RequestProvider::kFollowRedirectsKey)));
    // The next start reads them back.
    QCOMPARE(ws.restart().exchangeDefaults(), stored);
}

void TestConnectionSettings::bandAndTimingTellHowItTravelled() {
    support::Workspace ws;
    LoopbackServer server, other;
    other.route("/landing", [](const RecordedRequest&) { return Reply::text(200, "landed"); });
    server.route("/go", [&other](const RecordedRequest&) {
        return Reply::redirect(other.url("/landing").toUtf8());
    });
    ResponseViewer viewer(ws.p());
    QVERIFY(showView(viewer, QSize(900, 500)));
    ws.p().updateUrl(server.url("/go"));
    ws.p().updateAuthType(u"Bearer Token"_s);
    ws.p().updateAuthToken(u"tok"_s);
    ws.p().sendRequest();
    QVERIFY(QTest::qWaitFor([&] { return !ws.p().isLoading(); }, 20000));
    // The band names the target's scheme, host and port but not its path, so "/landing" is absent
    // from the expected text.
    auto* withheld = viewer.findChild<QLabel*>(u"authWithheld"_s);
    QVERIFY(withheld->isVisible());
    QCOMPARE(withheld->text(),
             u"Auth not sent after redirect to http://127.0.0.1:%1"_s.arg(other.port()));
    // Checks the claim at the receiving end: the second server's last request is the redirected
    // one, and it must have arrived without the header.
    QVERIFY(!other.lastRequest().header("authorization"));

    auto* tabs = viewer.findChild<QTabWidget*>(u"responseTabs"_s);
    // The Timing page is brought forward before its label is looked up.
    tabs->setCurrentIndex(2);  // Timing
    auto* connection = viewer.findChild<QLabel*>(u"timingConnection"_s);
    QVERIFY(connection);
    // A new connection to the second server; the next send to it reuses that one.
    QCOMPARE(connection->text(), u"new connection"_s);
    // This send goes straight to the second server, with the token still set. No redirect is
    // involved, so nothing is withheld and the band has to vanish.
    ws.p().updateUrl(other.url("/landing"));
    ws.p().sendRequest();
    QVERIFY(QTest::qWaitFor([&] { return !ws.p().isLoading(); }, 20000));
    // The lookup is part of the retried expression, so each attempt finds the label afresh instead
    // of trusting the pointer taken before the second send.
    QTRY_COMPARE(viewer.findChild<QLabel*>(u"timingConnection"_s)->text(), u"reused connection"_s);
    QVERIFY(!viewer.findChild<QLabel*>(u"authWithheld"_s)->isVisible());
}

// Runs the whole life of a certificate exception: a refused send, a dialog dismissed with Return,
// a dialog accepted with the button, the automatic resend, and removal from the managed list.
void TestConnectionSettings::trustThisCertificateThenManageIt() {
    support::Workspace ws;
    TestCertificates pki;
    const auto cert = pki.selfSigned(u"dev.local"_s);
    LoopbackServer server(&cert.serverConfig);
    server.route("/", [](const RecordedRequest&) { return Reply::text(200, "ok"); });
    ResponseViewer viewer(ws.p());
    QVERIFY(showView(viewer, QSize(1000, 500)));
    ws.p().updateUrl(server.url("/"));
    ws.p().sendRequest();
    QVERIFY(QTest::qWaitFor([&] { return !ws.p().isLoading(); }, 20000));
    auto* trust = viewer.findChild<QPushButton*>(u"trustCertificate"_s);
    QVERIFY(trust->isVisible());
    // A failed exchange still yields a response object, whose body text ends with the TLS error.
    QVERIFY(ws.p().response()->bodyText().endsWith(u"self-signed certificate"_s));

    // Clicks the trust button and polls the top-level windows until its dialog is visible. The
    // result is null if none appears within the default wait, so callers check it.
    const auto openDialog = [&]() -> TrustCertificateDialog* {
        QTest::mouseClick(trust, Qt::LeftButton);
        TrustCertificateDialog* dialog = nullptr;
        (void)QTest::qWaitFor([&] {
            // The visibility test matters on the second call, when the first dialog may be closed
            // but not yet destroyed and must not be picked up again.
            for (QWidget* w : QApplication::topLevelWidgets())
                if (auto* d = qobject_cast<TrustCertificateDialog*>(w); d && d->isVisible())
                    dialog = d;
            return dialog != nullptr;
        });
        return dialog;
    };
    TrustCertificateDialog* dialog = openDialog();
    QVERIFY(dialog);
    // Captures the dialog pointer by reference. A label's object name is "certificate " plus its
    // caption, as in "certificate Host".
    const auto shown = [&](const QString& label) {
        return dialog->findChild<QLabel*>(u"certificate "_s + label)->text();
    };
    QCOMPARE(shown(u"Host"_s), u"127.0.0.1:"_s + QString::number(server.port()));
    QCOMPARE(shown(u"Subject"_s), u"CN = dev.local"_s);
    QCOMPARE(shown(u"Issuer"_s), u"CN = dev.local"_s);
    // The expected text is worked out from the certificate itself: 32 digest bytes as upper-case
    // hex pairs joined by colons, 95 characters in all.
    QCOMPARE(
        shown(u"SHA-256 fingerprint"_s),
        QString::fromLatin1(
            QSslCertificate(cert.certPem).digest(QCryptographicHash::Sha256).toHex(':').toUpper()));
    // Return does not trust: the safe choice is the default.
    QTest::keyClick(dialog, Qt::Key_Return);
    // The first dialog has to be out of the way before the button is clicked again, and dismissing
    // it must have stored nothing.
    QTRY_VERIFY(!dialog->isVisible());
    QVERIFY(ws.p().tlsSettings().trusted.isEmpty());

    dialog = openDialog();
    QVERIFY(dialog);
    QTest::mouseClick(dialog->findChild<QPushButton*>(u"trustButton"_s), Qt::LeftButton);
    QCOMPARE(ws.p().tlsSettings().trusted.size(), 1);
    // The request goes again, and is answered.
    QVERIFY(QTest::qWaitFor(
        [&] {
            // The status is part of the condition because the failed response is still there right
            // after the click. Without it the wait could end before the resend had begun.
            return ws.p().response() && !ws.p().isLoading() && ws.p().response()->statusCode == 200;
        },
        20000));
    QVERIFY(!trust->isVisible());

    // Created after the exception was stored, so its list has to be filled from the saved
    // settings. Removal is then checked in the settings and in the list.
    CertificatesDialog certificates(ws.p());
    certificates.show();
    QVERIFY(QTest::qWaitForWindowExposed(&certificates));
    QTreeWidget* list = certificates.trustedList();
    QCOMPARE(list->topLevelItemCount(), 1);
    QCOMPARE(list->topLevelItem(0)->text(0), u"127.0.0.1:"_s + QString::number(server.port()));
    QCOMPARE(list->topLevelItem(0)->text(1), u"CN = dev.local"_s);
    // The remove button acts on the current row, so one has to be selected first.
    list->setCurrentItem(list->topLevelItem(0));
    QTest::mouseClick(certificates.findChild<QPushButton*>(u"removeTrusted"_s), Qt::LeftButton);
    QVERIFY(ws.p().tlsSettings().trusted.isEmpty());
    QCOMPARE(list->topLevelItemCount(), 0);

    // The path is passed in directly, which spares the test from driving a file picker.
    certificates.addCaFile(pki.caPath());
    QCOMPARE(certificates.caFileList()->count(), 1);
    QCOMPARE(ws.p().tlsSettings().caFiles, QStringList{pki.caPath()});
    certificates.caFileList()->setCurrentRow(0);
    QTest::mouseClick(certificates.findChild<QPushButton*>(u"removeCaFile"_s), Qt::LeftButton);
    QVERIFY(ws.p().tlsSettings().caFiles.isEmpty());
}

void TestConnectionSettings::cookiesDialogEditsTheJar() {
    support::Workspace ws;
    CookieProvider& jar = ws.p().cookieJar();
    // Three cookies over two domains: the tree groups them under two top-level rows, with a and b
    // below 127.0.0.1. None has an expiry, hence "Session" in that column.
    jar.setCookies({Cookie{.domain = u"127.0.0.1"_s, .name = u"a"_s, .value = u"1"_s},
                    Cookie{.domain = u"127.0.0.1"_s, .name = u"b"_s, .value = u"2"_s},
                    Cookie{.domain = u"api.example"_s, .name = u"c"_s, .value = u"3"_s}});
    CookiesDialog dialog(jar);
    dialog.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dialog));
    QTreeWidget* tree = dialog.tree();
    QCOMPARE(tree->topLevelItemCount(), 2);  // by domain
    QCOMPARE(tree->topLevelItem(0)->text(0), u"127.0.0.1"_s);
    QCOMPARE(tree->topLevelItem(0)->childCount(), 2);
    QCOMPARE(tree->topLevelItem(0)->child(0)->text(CookiesDialog::expiresColumn), u"Session"_s);

    // Edited in place.
    tree->topLevelItem(0)->child(1)->setText(CookiesDialog::valueColumn, u"22"_s);
    // The second child is b, which is also at index 1 in the jar, so the edit must have reached
    // that cookie.
    QCOMPARE(jar.cookies().at(1).value, u"22"_s);
    // Deleted.
    tree->setCurrentItem(tree->topLevelItem(0)->child(0));
    // With a deleted, b and c remain and b moves to the front of the jar.
    QTest::mouseClick(dialog.findChild<QPushButton*>(u"deleteCookie"_s), Qt::LeftButton);
    QCOMPARE(jar.cookies().size(), 2);
    QCOMPARE(jar.cookies().first().name, u"b"_s);
    // Clear All.
    QTest::mouseClick(dialog.findChild<QPushButton*>(u"clearCookies"_s), Qt::LeftButton);
    QVERIFY(jar.cookies().isEmpty());
    QCOMPARE(tree->topLevelItemCount(), 0);
}

// Settings → "Proxy…" chosen with the keyboard and mouse, used by the next send and named
// by the Timing tab; the request's own "No proxy" then goes direct.
void TestConnectionSettings::proxyDialogAndTheRequestsOwnProxy() {
    support::Workspace ws;
    LoopbackProxy proxy;
    // The proxy asks for a user name and password, so the successful send further down also shows
    // that the ones typed into the dialog were used.
    proxy.requireBasic("me", "pw");
    LoopbackServer server;
    server.route("/", [](const RecordedRequest&) { return Reply::text(200, "ok"); });
    {
        ProxyDialog dialog(ws.p());
        dialog.show();
        QVERIFY(QTest::qWaitForWindowExposed(&dialog));
        auto* manual = dialog.findChild<QRadioButton*>(u"proxyManual"_s);
        auto* host = dialog.findChild<QLineEdit*>(u"proxyHost"_s);
        QVERIFY(dialog.findChild<QRadioButton*>(u"proxySystem"_s)->isChecked());
        // The host field stays disabled under the system setting, so the manual choice has to come
        // before any typing.
        QVERIFY(!host->isEnabled());
        QTest::mouseClick(manual, Qt::LeftButton, {}, QPoint(8, manual->height() / 2));
        QVERIFY(host->isEnabled());
        QTest::keyClicks(host, u"127.0.0.1"_s);
        // The loopback proxy's port is known only at run time, so it is set as a value rather than
        // typed.
        dialog.findChild<QSpinBox*>(u"proxyPort"_s)->setValue(proxy.port());
        QTest::keyClicks(dialog.findChild<QLineEdit*>(u"proxyUser"_s), u"me"_s);
        QTest::keyClicks(dialog.findChild<QLineEdit*>(u"proxyPassword"_s), u"pw"_s);
        QCOMPARE(dialog.findChild<QLineEdit*>(u"proxyPassword"_s)->echoMode(), QLineEdit::Password);
        QTest::mouseClick(dialog.findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Ok),
                          Qt::LeftButton);
    }
    QCOMPARE(ws.p().proxySettings().mode, ProxySettings::kManual);
    QCOMPARE(ws.p().proxySettings().password, u"pw"_s);

    ResponseViewer viewer(ws.p());
    QVERIFY(showView(viewer, QSize(900, 500)));
    ws.p().updateUrl(server.url("/"));
    ws.p().sendRequest();
    QVERIFY(QTest::qWaitFor([&] { return !ws.p().isLoading(); }, 20000));
    QCOMPARE(ws.p().response()->body, "ok");
    // The reply would look the same over a direct connection. The proxy's own count shows that the
    // request went through it.
    QCOMPARE(proxy.passed().size(), 1);
    viewer.findChild<QTabWidget*>(u"responseTabs"_s)->setCurrentIndex(2);  // Timing
    QTRY_VERIFY(viewer.findChild<QLabel*>(u"timingProxy"_s));
    QCOMPARE(viewer.findChild<QLabel*>(u"timingProxy"_s)->text(), proxy.url());

    RequestTabs tabs(ws.p());
    QVERIFY(showView(tabs));
    QTest::mouseClick(tabs.findChild<QAbstractButton*>(u"SettingsTab"_s), Qt::LeftButton);
    auto* choice = tabs.findChild<QComboBox*>(u"proxy"_s);
    QVERIFY(choice && choice->isVisible());
    auto* own = tabs.findChild<QLineEdit*>(u"proxyUrl"_s);
    QVERIFY(!own->isEnabled());
    // Setting the index in code doesn't emit activated, which Qt keeps for choices made by the
    // user, so the signal is emitted by hand to stand for one.
    choice->setCurrentIndex(choice->findData(u"none"_s));
    Q_EMIT choice->activated(choice->currentIndex());
    // A stored "none" is a choice of the request's own. Before it was made, the same request
    // followed the program's proxy.
    QCOMPARE(ws.p().request().options.proxy, std::optional<QString>(u"none"_s));
    ws.p().sendRequest();
    QVERIFY(QTest::qWaitFor([&] { return !ws.p().isLoading(); }, 20000));
    QCOMPARE(ws.p().response()->body, "ok");
    // The count is still 1, so the second send bypassed the proxy although the program's setting
    // is unchanged.
    QCOMPARE(proxy.passed().size(), 1);
    QTRY_COMPARE(viewer.findChild<QLabel*>(u"timingProxy"_s)->text(), u"none (direct)"_s);
}

void TestConnectionSettings::clientCertificatesAreAddedAndRemoved() {
    support::Workspace ws;
    CertificatesDialog dialog(ws.p());
    dialog.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dialog));
    QTest::mouseClick(dialog.findChild<QPushButton*>(u"addClientCertificate"_s), Qt::LeftButton);
    ClientCertificateDialog* add = nullptr;
    // The assignment sits inside the retried condition, so the search repeats until the dialog
    // exists, and the visibility test is skipped while the pointer is null.
    QTRY_VERIFY((add = dialog.findChild<ClientCertificateDialog*>()) && add->isVisible());
    QPushButton* ok = add->findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Ok);
    QVERIFY(!ok->isEnabled());  // no host, no file yet
    // Typed in mixed case but expected back as "api.example": the host is stored in lower case.
    QTest::keyClicks(add->findChild<QLineEdit*>(u"clientHost"_s), u"API.example"_s);
    add->findChild<QSpinBox*>(u"clientPort"_s)->setValue(8443);
    // The test never creates this file. OK becomes available once the fields are filled, without
    // the certificate having been loaded.
    QTest::keyClicks(add->findChild<QLineEdit*>(u"clientCertFile"_s), u"/certs/client.p12"_s);
    QTest::keyClicks(add->findChild<QLineEdit*>(u"clientPassphrase"_s), u"pw"_s);
    QVERIFY(ok->isEnabled());
    QTest::mouseClick(ok, Qt::LeftButton);
    const ClientCertificate expected{.host = u"api.example"_s,
                                     .port = 8443,
                                     .certFile = u"/certs/client.p12"_s,
                                     .passphrase = u"pw"_s};
    QCOMPARE(ws.p().clientCertificates(), QList<ClientCertificate>{expected});
    QTreeWidget* list = dialog.clientList();
    QCOMPARE(list->topLevelItemCount(), 1);
    QCOMPARE(list->topLevelItem(0)->text(0), u"api.example:8443"_s);
    // A PKCS#12 file can hold the private key along with the certificate, so no key file is given
    // and the column says where the key is.
    QCOMPARE(list->topLevelItem(0)->text(2), u"in the PKCS#12 file"_s);
    list->setCurrentItem(list->topLevelItem(0));
    QTest::mouseClick(dialog.findChild<QPushButton*>(u"removeClientCertificate"_s), Qt::LeftButton);
    QVERIFY(ws.p().clientCertificates().isEmpty());
    QCOMPARE(list->topLevelItemCount(), 0);
}

// Creates the application object and runs the private slots in turn. The moc file is included
// below because the Q_OBJECT class is defined in this source file.
QTEST_MAIN(TestConnectionSettings)
#include "test_connection_settings.moc"
