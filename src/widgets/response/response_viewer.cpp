/*
 * Shows the exchange of the active tab on one of four pages: waiting, error, prompt or response.
 * _redraw is the centre: it reads the provider's state, picks the page, empties the body views
 * when the response page is not the one shown, and otherwise fills the summary band, chooses a
 * form for the body and hands over to _syncDetailTabs and _showScripts. Provider signals lead to
 * it, while the tab bar, the Pretty and Console chips and the find button call the smaller steps
 * directly. The binary, headers, timing, console and find widgets are made on first use, so their
 * pointers are tested before use.
 */
#include "widgets/response/response_viewer.h"

#include "widgets/common/file_dialogs.h"
#include "widgets/scripts/script_results_view.h"
#include "widgets/settings/trust_certificate_dialog.h"

#include "look/icons.h"
#include "look/palette.h"
#include "providers/request_provider.h"
#include "services/body_file.h"
#include "text/body_presentation.h"
#include "widgets/common/busy_spinner.h"
#include "widgets/common/text_color.h"
#include "widgets/common/toggle_chip.h"
#include "widgets/response/binary_body_view.h"
#include "widgets/response/find_bar.h"
#include "widgets/response/json_body_view.h"
#include "widgets/response/pretty_json_view.h"
#include "widgets/response/response_headers_view.h"
#include "widgets/response/response_timing_view.h"
#include "widgets/settings/trust_certificate_dialog.h"

#include <QDir>

#include <QHBoxLayout>
#include <QLabel>
#include <QLocale>
#include <QMessageBox>
#include <QPushButton>
#include <QShortcut>
#include <QStackedLayout>
#include <QStackedWidget>
#include <QTabWidget>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace {

// True when a line among the first megabyte is over 1,000 bytes: a minified body.
QLabel* centredLabel(const QString& objectName, QWidget* parent) {
    auto* label = new QLabel(parent);
    label->setObjectName(objectName);
    label->setTextFormat(Qt::PlainText);  // texts from servers and errors are never markup
    label->setAlignment(Qt::AlignCenter);
    // A long error message takes more lines instead of asking for a wider window.
    label->setWordWrap(true);
    label->setContentsMargins(16, 16, 16, 16);
    return label;
}

}  // namespace

// The layout belongs to the viewer itself and shows one page at a time. The signals are connected
// and _redraw is called only after the four pages exist, since _redraw reaches into them.
ResponseViewer::ResponseViewer(RequestProvider& provider, QWidget* parent)
    : QWidget(parent), _provider(provider), _pages(new QStackedLayout(this)) {
    _loadingPage = new QWidget(this);
    auto* loadingLayout = new QVBoxLayout(_loadingPage);
    _spinner = new BusySpinner(QColor::fromRgba(look::kAccent), _loadingPage);
    _spinner->setObjectName(u"responseSpinner"_s);
    loadingLayout->addStretch(1);
    loadingLayout->addWidget(_spinner, 0, Qt::AlignCenter);
    _elapsedLabel = new QLabel(_loadingPage);
    _elapsedLabel->setObjectName(u"responseElapsed"_s);
    _elapsedLabel->setAlignment(Qt::AlignCenter);
    setTextColor(_elapsedLabel, QColor::fromRgba(look::kCaption));
    loadingLayout->addWidget(_elapsedLabel, 0, Qt::AlignCenter);
    loadingLayout->addStretch(1);
    _pages->addWidget(_loadingPage);
    // A wait counts up while it is on screen, and costs nothing once the answer is in.
    _elapsedTick = new QTimer(this);
    // A tenth of a second matches the one decimal that _showProgress prints.
    _elapsedTick->setInterval(100);
    connect(_elapsedTick, &QTimer::timeout, this, &ResponseViewer::_showProgress);

    _errorLabel = centredLabel(u"responseError"_s, this);
    setTextColor(_errorLabel, QColor::fromRgba(look::kAlertRed));
    _pages->addWidget(_errorLabel);

    _promptLabel = centredLabel(u"responsePrompt"_s, this);
    _promptLabel->setText(u"Enter a URL and click Send to see the response."_s);
    _pages->addWidget(_promptLabel);

    _responsePage = _buildResponsePage();
    _pages->addWidget(_responsePage);

    // Only the active tab's exchange is shown: a keystroke, the tree or the history never
    // reach this view.
    connect(&_provider, &RequestProvider::activeTabChanged, this, &ResponseViewer::_redraw);
    connect(&_provider, &RequestProvider::tabChanged, this,
            [this](const QString& id, TabFields fields) {
                // Changes in background tabs are ignored here; their state is read from the
                // provider when they become active.
                if (id != _provider.activeTabId()) return;
                if (fields & tab_fields::kExchange) {
                    _redraw();
                } else if (fields & TabField::options) {
                    // A change of options alone updates this one label, so the body is not chosen
                    // and laid out again.
                    _unverifiedLabel->setVisible(!_provider.request().options.verifyTls);
                }
            });
    // Drops the search kept for a tab that is closed, so that the map does not hold on to it.
    connect(&_provider, &RequestProvider::tabClosed, this,
            [this](const QString& id) { _findQueries.remove(id); });
    connect(&_provider, &RequestProvider::sendProgressed, this, [this](const QString& id) {
        // The timer runs only while the waiting page is up, so its state tells whether there is a
        // label to update. Progress then shows at once, between two ticks.
        if (id == _provider.activeTabId() && _elapsedTick->isActive()) _showProgress();
    });
    // The provider may already hold an exchange, so the first page is chosen from its state
    // without waiting for a signal.
    _redraw();
}

void ResponseViewer::_showProgress() {
    const std::optional<SendProgress> progress = _provider.sendProgress(_provider.activeTabId());
    // With no send under way for the active tab, the label is emptied so that the figures of an
    // earlier wait do not linger.
    if (!progress) {
        _elapsedLabel->clear();
        return;
    }
    // The C locale gives the same decimal point and unit names on every system. After 2.5 seconds
    // with 1,500,000 of 3,000,000 bytes in, the text ends as "Elapsed: 2.5 s · Received: 1.5 MB of
    // 3.0 MB".
    const QLocale c = QLocale::c();
    QString text =
        u"Elapsed: "_s + c.toString(double(progress->started.elapsed()) / 1000.0, 'f', 1) + u" s"_s;
    const auto size = [&c](qint64 bytes) {
        return c.formattedDataSize(bytes, 1, QLocale::DataSizeSIFormat);
    };
    // A large body going up: how far it is, until the answer starts to come.
    if (progress->sendTotal > 0 && progress->received == 0)
        text += u" \u00B7 Sent: "_s + size(progress->sent) + u" of "_s + size(progress->sendTotal);
    if (progress->received > 0) {
        text += u" \u00B7 Received: "_s + size(progress->received);
        // The expected size is left out unless it is above zero, and the amount received then
        // stands alone.
        if (progress->expected > 0) text += u" of "_s + size(progress->expected);
    }
    _elapsedLabel->setText(text);
}

ResponseViewer::~ResponseViewer() {
    // The tabs announce their pages going while the children are taken down, after this
    // object's own part is gone.
    disconnect(_tabs, nullptr, this, nullptr);
}

// The certificate of the answer on screen, trusted only when the user says so; the request
// then goes again.
void ResponseViewer::_offerTrust() {
    const std::optional<ResponseModel>& response = _provider.response();
    if (!response || !response->untrustedCertificate) return;
    // The dialog stays open after this method returns, and the response may be replaced meanwhile.
    // The shared pointer and the copied tab id keep what the user was asked about, whatever the
    // provider holds by then.
    const std::shared_ptr<const ServerCertificate> certificate = response->untrustedCertificate;
    const QString tabId = _provider.activeTabId();
    auto* dialog = new TrustCertificateDialog(*certificate, window());
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setWindowModality(Qt::WindowModal);
    connect(dialog, &QDialog::accepted, this, [this, certificate, tabId] {
        _provider.trustCertificate(*certificate);
        // Accepting records the certificate in any case, but the request is sent again only if the
        // same tab is still active and nothing is loading. Otherwise sendRequest would act on
        // another tab's request or on top of a running one.
        if (_provider.activeTabId() == tabId && !_provider.isLoading()) _provider.sendRequest();
    });
    // show returns at once, unlike exec, so no nested event loop runs here; WA_DeleteOnClose frees
    // the dialog afterwards.
    dialog->show();
}

QColor ResponseViewer::statusColor(int statusCode) {
    return look::statusColor(statusCode);
}

// Builds the band, the tabs and the corner buttons once, for the constructor. Nothing here reads a
// response: labels that apply only to some answers start hidden, and _redraw and _showScripts
// decide when they show.
QWidget* ResponseViewer::_buildResponsePage() {
    auto* page = new QWidget(this);
    auto* column = new QVBoxLayout(page);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    // The band keeps its light grey in the dark theme too, so its texts are set dark here.
    auto* band = new QWidget(page);
    band->setObjectName(u"responseSummary"_s);
    band->setAutoFillBackground(true);
    QPalette bandPalette = band->palette();
    bandPalette.setColor(QPalette::Window, QColor::fromRgba(look::kBandBackground));
    bandPalette.setColor(QPalette::WindowText, QColor::fromRgba(look::kBandText));
    band->setPalette(bandPalette);
    auto* row = new QHBoxLayout(band);
    row->setContentsMargins(16, 8, 16, 8);
    row->setSpacing(24);

    // Labels start in the band's dark text colour; the warnings below are given red on top of it.
    // Plain text matters because some of them show variable names or a host taken from the
    // exchange.
    auto bandLabel = [band](const QString& name) {
        auto* label = new QLabel(band);
        label->setObjectName(name);
        label->setTextFormat(Qt::PlainText);
        setTextColor(label, QColor::fromRgba(look::kBandText));
        return label;
    };
    _statusLabel = bandLabel(u"responseStatus"_s);
    QFont bold = _statusLabel->font();
    bold.setBold(true);
    _statusLabel->setFont(bold);
    _timeLabel = bandLabel(u"responseTime"_s);
    _sizeLabel = bandLabel(u"responseSize"_s);
    row->addWidget(_statusLabel);
    row->addWidget(_timeLabel);
    row->addWidget(_sizeLabel);
    _unresolvedLabel = bandLabel(u"unresolvedVariables"_s);
    setTextColor(_unresolvedLabel, QColor::fromRgba(look::kAlertRed));
    _unresolvedLabel->hide();
    row->addWidget(_unresolvedLabel);
    _testsLabel = bandLabel(u"testsSummary"_s);
    _testsLabel->hide();
    row->addWidget(_testsLabel);
    _authWithheldLabel = bandLabel(u"authWithheld"_s);
    setTextColor(_authWithheldLabel, QColor::fromRgba(look::kAlertRed));
    _authWithheldLabel->hide();
    row->addWidget(_authWithheldLabel);
    _unverifiedLabel = bandLabel(u"tlsNotVerified"_s);
    setTextColor(_unverifiedLabel, QColor::fromRgba(look::kAlertRed));
    _unverifiedLabel->setText(u"TLS not verified"_s);
    _unverifiedLabel->hide();
    row->addWidget(_unverifiedLabel);
    row->addStretch(1);
    _trustButton = new QPushButton(u"Trust This Certificate…"_s, band);
    _trustButton->setObjectName(u"trustCertificate"_s);
    _trustButton->setAccessibleName(u"Trust This Certificate…"_s);
    _trustButton->hide();
    row->addWidget(_trustButton);
    connect(_trustButton, &QPushButton::clicked, this, &ResponseViewer::_offerTrust);
    column->addWidget(band);

    // Body first and chosen until the user picks another: the body looks as it always did,
    // the headers and the timing are one click away.
    _tabs = new QTabWidget(page);
    _tabs->setObjectName(u"responseTabs"_s);
    _tabs->setDocumentMode(true);
    _bodyPage = new QWidget(_tabs);
    auto* bodyColumn = new QVBoxLayout(_bodyPage);
    bodyColumn->setContentsMargins(0, 0, 0, 0);
    bodyColumn->setSpacing(0);
    _bodyStack = new QStackedWidget(_bodyPage);
    _body = new JsonBodyView(_bodyStack);
    _body->setObjectName(u"responseBody"_s);
    _bodyStack->addWidget(_body);
    _pretty = new PrettyJsonView(_bodyStack);
    _pretty->setObjectName(u"responsePretty"_s);
    _bodyStack->addWidget(_pretty);
    bodyColumn->addWidget(_bodyStack, 1);
    _tabs->addTab(_bodyPage, u"Body"_s);
    connect(_body, &JsonBodyView::saveRequested, this, &ResponseViewer::saveBodyAs);
    connect(_pretty, &PrettyJsonView::saveRequested, this, &ResponseViewer::saveBodyAs);
    // The headers and timing views, and the binary view, are made the first time they are
    // shown: most sessions never open them, and their tables and pictures cost more memory
    // than a small body does.
    const auto emptyPage = [this](const QString& name) {
        auto* holder = new QWidget(_tabs);
        holder->setObjectName(name);
        auto* fill = new QVBoxLayout(holder);
        fill->setContentsMargins(0, 0, 0, 0);
        return holder;
    };
    _headersPage = emptyPage(u"responseHeadersPage"_s);
    _tabs->addTab(_headersPage, u"Headers"_s);
    _timingPage = emptyPage(u"responseTimingPage"_s);
    _tabs->addTab(_timingPage, u"Timing"_s);
    _tests = new ScriptResultsView(_tabs);
    _tests->setObjectName(u"responseTests"_s);
    _tabs->addTab(_tests, u"Tests"_s);
    // Connected after the tabs are added, because adding the first one already changes the current
    // tab and would call _syncDetailTabs on a half-built page.
    connect(_tabs, &QTabWidget::currentChanged, this, [this] { _syncDetailTabs(); });
    column->addWidget(_tabs, 1);

    auto* corner = new QWidget(_tabs);
    auto* cornerRow = new QHBoxLayout(corner);
    cornerRow->setContentsMargins(0, 0, 4, 0);
    cornerRow->setSpacing(4);
    _prettyButton = new ToggleChip(u"Pretty"_s, corner);
    _prettyButton->setObjectName(u"responsePrettyToggle"_s);
    _prettyButton->setToolTip(u"Show JSON indented; off shows the body as received"_s);
    connect(_prettyButton, &QAbstractButton::toggled, this, &ResponseViewer::_showBodyForm);
    cornerRow->addWidget(_prettyButton);
    _consoleButton = new ToggleChip(u"Console"_s, corner);
    _consoleButton->setObjectName(u"responseConsoleToggle"_s);
    _consoleButton->setToolTip(u"Show the scripts' console output and errors"_s);
    _consoleButton->setAccessibleName(u"Console"_s);
    // The console is made on the first switch to on and goes below the tabs, at most 180 pixels
    // high, so the body keeps most of the room. It is shown before _showScripts is called, since
    // that fills only a visible console.
    connect(_consoleButton, &QAbstractButton::toggled, this, [this, column, page](bool on) {
        if (on && !_console) {
            _console = new ScriptConsoleView(page);
            _console->setObjectName(u"responseConsole"_s);
            _console->setMaximumHeight(180);
            column->addWidget(_console);
        }
        if (_console) _console->setVisible(on);
        _showScripts();
    });
    cornerRow->addWidget(_consoleButton);
    auto* findButton = new QToolButton(corner);
    findButton->setObjectName(u"responseFind"_s);
    findButton->setIcon(look::themeIcon(look::Icon::search));
    findButton->setToolTip(u"Find in body (Ctrl+F)"_s);
    findButton->setAccessibleName(u"Find in body"_s);
    findButton->setAutoRaise(true);
    cornerRow->addWidget(findButton);
    _tabs->setCornerWidget(corner, Qt::TopRightCorner);
    connect(findButton, &QToolButton::clicked, this, &ResponseViewer::openFind);
    // Only while the response has focus: Ctrl+F in the request editor is not for the body.
    auto* shortcut = new QShortcut(QKeySequence::Find, page);
    shortcut->setContext(Qt::WidgetWithChildrenShortcut);
    connect(shortcut, &QShortcut::activated, this, &ResponseViewer::openFind);
    return page;
}

// One find bar serves all tabs, so its search is put away under the old tab's id and the new tab's
// is brought back. If tab A has the bar open on "foo" and B has no search, going to B stores "foo"
// and closes the bar; going back to A restores it.
void ResponseViewer::_followTabWithFind() {
    const QString& id = _provider.activeTabId();
    // A redraw of the same tab, such as an answer coming in, leaves the bar and its text alone.
    if (id == _findTabId) return;
    if (_find) {
        // isHidden tells whether the bar itself was closed. isVisible would also be false while
        // another page covers it, and an open search would be lost.
        if (_find->isHidden())
            _findQueries.remove(_findTabId);
        else
            _findQueries.insert(_findTabId, _find->query());
        // Looked up after the insert and remove above, which could make an iterator into the map
        // invalid.
        const auto kept = _findQueries.constFind(id);
        if (kept == _findQueries.cend()) {
            _find->close();
            _find->setQuery({});
        } else {
            _find->restore(*kept);
            // The bar now holds this search, so the stored copy goes; it is written again when the
            // tab is left.
            _findQueries.erase(kept);
        }
    }
    _findTabId = id;
}

// Picks the page in a fixed order: loading wins over an error, an error over a missing response,
// and only then is the response shown. It can be called at any time and as often as needed. The
// find bar follows the tab first, so the old tab's search is stored before the body changes.
void ResponseViewer::_redraw() {
    _followTabWithFind();
    const std::optional<ResponseModel>& response = _provider.response();
    QWidget* page = _responsePage;
    if (_provider.isLoading()) {
        page = _loadingPage;
        _showProgress();
        _elapsedTick->start();
    } else if (const std::optional<QString>& error = _provider.error()) {
        _errorLabel->setText(u"Error: "_s + *error);
        page = _errorLabel;
    } else if (!response) {
        page = _promptLabel;
    }
    // Covers each way out of the waiting page, so the timer does not run on behind another page.
    if (page != _loadingPage) _elapsedTick->stop();
    if (page != _responsePage) {
        // A body not on screen is not held here: the tab may be gone, and a new exchange
        // should not have to fit beside the last one.
        _body->setBody(QByteArray());
        _pretty->setBody(QByteArray());
        if (_binary) _binary->setBody({}, {});
        if (_headers) _headers->setDetails(nullptr);
        if (_timing) _timing->setDetails(nullptr);
        // Told after the body has been emptied, so the bar looks at the new state and not at the
        // old text.
        if (_find) _find->bodyChanged();
        _pages->setCurrentWidget(page);
        return;
    }
    // A response is present from here on, since a missing one has chosen the prompt page and
    // returned above.
    const int status = response->statusCode;
    _statusLabel->setText(u"Status: "_s + QString::number(status));
    setTextColor(_statusLabel, statusColor(status));
    _timeLabel->setText(u"Time: "_s + QString::number(response->durationMs) + u" ms"_s);
    _sizeLabel->setText(u"Size: "_s + QString::number(response->sizeBytes) + u" B"_s);
    const QStringList& unresolved = _provider.activeTab().unresolvedVariables;
    _unresolvedLabel->setVisible(!unresolved.isEmpty());
    if (!unresolved.isEmpty())
        _unresolvedLabel->setText(u"Unresolved variables: "_s + unresolved.join(u", "_s));
    const ResponseDetails* details = response->details.get();
    // The details may be null, and an empty name then hides the label just as for an answer where
    // nothing was withheld.
    const QByteArray withheld = details ? details->authWithheldFrom : QByteArray();
    _authWithheldLabel->setVisible(!withheld.isEmpty());
    if (!withheld.isEmpty())
        _authWithheldLabel->setText(u"Auth not sent after redirect to "_s +
                                    QString::fromUtf8(withheld));
    _unverifiedLabel->setVisible(!_provider.request().options.verifyTls);
    _trustButton->setVisible(bool(response->untrustedCertificate));
    using body_presentation::View;
    // With details, the choice rests on the content type and the raw bytes as well as the text;
    // without them there is only the text to go by.
    const body_presentation::Choice choice =
        details ? body_presentation::choose(details->contentType, details->raw, response->body,
                                            _prettyByDefault)
                : body_presentation::chooseForText(response->body, _prettyByDefault);
    View view = choice.view;
    if (view == View::picture || view == View::binary) {
        _ensureBinaryView();
        _binary->setBody(details->raw, details->contentType);  // the same again: no work
        // Whether the bytes are a picture that can be drawn is known only after the view has been
        // given them. If not, the fallback decides, and when that is a text form the branch below
        // empties the binary view again.
        if (view == View::picture && !_binary->showsPicture()) view = choice.fallback;
    }
    if (view == View::picture || view == View::binary) {
        _body->setBody(QByteArray());
        _pretty->setBody(QByteArray());
        _bodyStack->setCurrentWidget(_binary);
        if (_find) _find->close();  // bytes are not searched
        _prettyButton->hide();
    } else {
        if (_binary) _binary->setBody({}, {});
        // Has to be worked out before setBody below, after which the two would match. Comparing
        // the buffer and the size avoids reading the bytes, and a redraw of the same body keeps
        // the Pretty setting the user chose.
        const bool fresh = !response->body.isSharedWith(_body->body()) ||
                           response->body.size() != _body->body().size();
        _body->setBody(response->body);
        _prettyButton->setVisible(choice.prettyOffered);
        if (fresh) {
            // A new body starts in the form that reads best.
            const QSignalBlocker block(_prettyButton);
            _prettyButton->setChecked(view == View::pretty);
        }
        // Needed before _showBodyForm, which returns at once while the binary view is current.
        // Without it, a text answer after a picture would leave the binary view up, already
        // emptied.
        _bodyStack->setCurrentWidget(_body);
        _showBodyForm();
        if (_find) _find->bodyChanged();
    }
    _syncDetailTabs();
    _showScripts();
    _pages->setCurrentWidget(_responsePage);
}

void ResponseViewer::_showScripts() {
    const std::optional<ScriptReport>& report = _provider.activeTab().scriptReport;
    // A null pointer stands for a tab with no script report, and the tests view is given it as
    // well so that an earlier report does not stay.
    const ScriptReport* r = report ? &*report : nullptr;
    _tests->setReport(r);
    if (_console && _console->isVisible()) _console->setReport(r);
    // The summary appears only when at least one test ran. Three passes out of four read "Tests:
    // 3/4 passed" in red, and four out of four are green.
    const bool counted = r && !r->tests.isEmpty();
    _testsLabel->setVisible(counted);
    if (counted) {
        _testsLabel->setText(u"Tests: "_s + QString::number(r->passedCount()) + u'/' +
                             QString::number(r->tests.size()) + u" passed"_s);
        setTextColor(_testsLabel,
                     QColor::fromRgba(r->passedCount() == r->tests.size() ? look::kCountGreen
                                                                          : look::kAlertRed));
    }
}

// Only the tab on screen is filled: building the header tables for every answer cost
// more than the whole band did, and most answers are only read in the Body tab.
void ResponseViewer::_syncDetailTabs() {
    // While loading or after an error the views get null, even if the provider still has a
    // response. A view whose tab is not current may keep an older record; it catches up when its
    // tab is chosen, as currentChanged leads here.
    const std::optional<ResponseModel>& response = _provider.response();
    std::shared_ptr<const ResponseDetails> details =
        response && !_provider.isLoading() && !_provider.error() ? response->details : nullptr;
    QWidget* shown = _tabs->currentWidget();
    if (shown == _headersPage) {
        if (!_headers) {
            _headers = new ResponseHeadersView(_headersPage);
            _headers->setObjectName(u"responseHeaders"_s);
            _headersPage->layout()->addWidget(_headers);
            _headers->show();  // the page is on screen already
        }
        // Cheap to repeat: the same non-null record returns at once, here and in the timing view.
        _headers->setDetails(details);
    }
    if (shown == _timingPage) {
        if (!_timing) {
            _timing = new ResponseTimingView(_timingPage);
            _timing->setObjectName(u"responseTiming"_s);
            _timingPage->layout()->addWidget(_timing);
            _timing->show();
        }
        _timing->setDetails(details);
    }
}

// Call this before using _binary in a path that must have it; elsewhere a null pointer means that
// no binary body has been shown yet.
void ResponseViewer::_ensureBinaryView() {
    if (_binary) return;
    _binary = new BinaryBodyView(_bodyStack);
    _binary->setObjectName(u"responseBinary"_s);
    _bodyStack->addWidget(_binary);
    connect(_binary, &BinaryBodyView::saveRequested, this, &ResponseViewer::saveBodyAs);
}

QString ResponseViewer::proposedFileName() const {
    const std::optional<ResponseModel>& response = _provider.response();
    // Without details there is no content type or address to build a name from, so a plain text
    // name is used.
    if (!response || !response->details) return u"response.txt"_s;
    return body_file::proposedName(*response->details);
}

// Returns false with the reason in error, which must point to a string because it is written to
// without a check. Nothing is asked of the user here; saveBodyAs does that.
bool ResponseViewer::saveBodyTo(const QString& path, QString* error) const {
    const std::optional<ResponseModel>& response = _provider.response();
    if (!response) {
        *error = u"There is no response to save"_s;
        return false;
    }
    // The bytes as the server sent them; a failed exchange has only its text.
    const QByteArray& bytes = response->details ? response->details->raw : response->body;
    return body_file::write(path, bytes, error);
}

void ResponseViewer::saveBodyAs() {
    if (!_provider.response()) return;
    const QString path = file_dialogs::saveFileName(
        this, u"Save body as"_s, QDir(QDir::homePath()).filePath(proposedFileName()));
    // An empty path means the dialog was cancelled, which is not an error.
    if (path.isEmpty()) return;
    QString error;
    if (!saveBodyTo(path, &error)) {
        // Passing both values to one arg call fills them in together, so a "%2" within the path is
        // not taken for a placeholder.
        QMessageBox::warning(this, u"Save body as"_s,
                             u"The body could not be saved to %1: %2"_s.arg(path, error));
    }
}

// Puts the raw or the indented form on screen, following the Pretty chip. The text comes from
// _body, so _redraw has to give _body the new bytes before calling this.
void ResponseViewer::_showBodyForm() {
    // Bytes shown by the binary view have no such forms. Before that view is made _binary is null,
    // which does not equal the stack's current page, so the method goes on.
    if (_bodyStack->currentWidget() == _binary) return;
    // isHidden is used because _redraw may call this before the response page is on screen, when
    // isVisible would be false for a chip that is offered. A chip hidden for this body counts as
    // off even if still checked.
    const bool pretty = !_prettyButton->isHidden() && _prettyButton->isChecked();
    // Only the form on screen holds the body: the other is given nothing.
    _pretty->setBody(pretty ? _body->body() : QByteArray());
    _bodyStack->setCurrentWidget(pretty ? static_cast<QWidget*>(_pretty) : _body);
}

void ResponseViewer::openFind() {
    // There is no text to search on the other pages or in the binary view, so the shortcut and the
    // button do nothing there.
    if (_pages->currentWidget() != _responsePage || _bodyStack->currentWidget() == _binary) return;
    // Hits are found and marked in the body as received.
    _prettyButton->setChecked(false);
    _tabs->setCurrentWidget(_bodyPage);
    if (!_find) {
        // Made on first use, like the other parts most sessions never open.
        _find = new FindBar(*_body, _bodyPage);
        static_cast<QVBoxLayout*>(_bodyPage->layout())->insertWidget(0, _find);
    }
    _find->open();
}
