/*
 * Shows one exchange of a run in five tabs, or a hint when there is none. The constructor builds
 * the widgets once, and `display` then refills them for each exchange it is given. It copes with
 * three cases: a request never sent, one sent without an answer, and one answered. Each call
 * overwrites or clears what the previous exchange left, since the same widgets serve every row.
 */
#include "widgets/runner/exchange_detail.h"

#include "look/fonts.h"
#include "look/palette.h"
#include "runner/run_records.h"
#include "scripting/script_records.h"
#include "widgets/common/text_color.h"
#include "widgets/response/json_body_view.h"
#include "widgets/response/response_headers_view.h"
#include "widgets/runner/run_results_model.h"
#include "widgets/scripts/script_results_view.h"

#include <QLabel>
#include <QPlainTextEdit>
#include <QStackedLayout>
#include <QTabWidget>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace {

// As it went out: the request line, the header lines, a blank line and the body (its
// first 256 KB: the body view is for answers, a request's body is read here as text).
QString sentText(const SentRequest& sent) {
    // 262,144, counted in bytes before decoding. A body of 300,000 bytes shows its first 262,144,
    // followed by "… (300000 bytes in all)".
    constexpr qsizetype kShownBody = 256 << 10;
    QString text = sent.method + u' ' + sent.url + u'\n';
    for (const auto& [name, value] : sent.headers) text += name + u": "_s + value + u'\n';
    // Without a body the text ends after the last header line, with no blank line.
    if (!sent.body.isEmpty()) {
        text += u'\n' + QString::fromUtf8(sent.body.left(kShownBody));
        if (sent.body.size() > kShownBody) text += u"\n… (%1 bytes in all)"_s.arg(sent.body.size());
    }
    return text;
}

}  // namespace

ExchangeDetail::ExchangeDetail(QWidget* parent) : QWidget(parent) {
    _hint = new QLabel(u"Select a row to see its request, response and tests."_s, this);
    _hint->setObjectName(u"runDetailHint"_s);
    _hint->setAlignment(Qt::AlignCenter);
    setTextColor(_hint, QColor::fromRgba(look::kCaption));

    _tabs = new QTabWidget(this);
    _tabs->setObjectName(u"runDetailTabs"_s);
    _tabs->setDocumentMode(true);

    _request = new QPlainTextEdit(this);
    _request->setObjectName(u"runSentRequest"_s);
    _request->setAccessibleName(u"Request as sent"_s);
    _request->setReadOnly(true);
    _request->setLineWrapMode(QPlainTextEdit::NoWrap);
    _request->setFont(look::monospaceFont(13));
    _tabs->addTab(_request, u"Request"_s);

    auto* response = new QWidget(this);
    auto* responseColumn = new QVBoxLayout(response);
    responseColumn->setContentsMargins(0, 0, 0, 0);
    responseColumn->setSpacing(0);
    _summary = new QLabel(response);
    _summary->setObjectName(u"runResponseSummary"_s);
    _summary->setContentsMargins(12, 6, 12, 6);
    _summary->setWordWrap(true);
    _summary->setTextInteractionFlags(Qt::TextSelectableByMouse);
    responseColumn->addWidget(_summary);
    _body = new JsonBodyView(response);
    _body->setObjectName(u"runResponseBody"_s);
    responseColumn->addWidget(_body, 1);
    _tabs->addTab(response, u"Response"_s);

    _headers = new ResponseHeadersView(this);
    _tabs->addTab(_headers, u"Headers"_s);
    _tests = new ScriptResultsView(this);
    _tabs->addTab(_tests, u"Tests"_s);
    _console = new ScriptConsoleView(this);
    _tabs->addTab(_console, u"Console"_s);

    // Becomes this widget's own layout, which `display` fetches again through `layout()`.
    auto* pages = new QStackedLayout(this);
    pages->addWidget(_hint);
    pages->addWidget(_tabs);
    // Starts on the hint with empty views, by the same path as a later deselection.
    display(nullptr);
}

ExchangeDetail::~ExchangeDetail() = default;

void ExchangeDetail::display(const RunExchange* e) {
    // The cast is valid only because the constructor installed a QStackedLayout here. Another kind
    // of top-level layout would make it undefined behaviour.
    auto* pages = static_cast<QStackedLayout*>(layout());
    // One side needs the cast: QTabWidget* and QLabel* have no common type for the conditional
    // operator until one of them is a QWidget*.
    pages->setCurrentWidget(e ? static_cast<QWidget*>(_tabs) : _hint);
    // Lets go of the body, details and reports. The request and summary texts stay as they were,
    // out of sight behind the hint.
    if (!e) {
        _body->setBody({});
        _headers->setDetails(nullptr);
        _tests->setReport(nullptr);
        _console->setReport(nullptr);
        return;
    }
    // An empty method marks a request that never went out. The reason then stands in place of the
    // request text.
    _request->setPlainText(e->sent.method.isEmpty() ? u"Not sent: "_s + e->error
                                                    : sentText(e->sent));
    if (e->outcome == RunExchange::Outcome::answered) {
        // Each `arg` fills the lowest marker left, so the order of calls matters: 200, 35 and 1024
        // give "Status: 200   Time: 35 ms   Size: 1024 B".
        _summary->setText(u"Status: %1   Time: %2 ms   Size: %3 B"_s.arg(e->response.statusCode)
                              .arg(e->responseTimeMs)
                              .arg(e->sizeBytes));
        setTextColor(_summary, look::statusColor(e->response.statusCode));
        _body->setBody(e->response.body);
    } else {
        // The exchange's own error text comes first. The outcome's general wording, as the results
        // table's model gives it, is used only when that is empty.
        _summary->setText(e->error.isEmpty() ? RunResultsModel::statusText(*e) : e->error);
        setTextColor(_summary, QColor::fromRgba(look::kAlertRed));
        // Otherwise the body of the row shown before would stand under this row's error.
        _body->setBody({});
    }
    _headers->setDetails(e->response.details);
    // A local gathered from three fields of the exchange. It ends with this call, so the views
    // must not keep the pointers passed below.
    const ScriptReport report{.tests = e->tests, .console = e->console, .errors = e->scriptErrors};
    _tests->setReport(&report);
    _console->setReport(&report);
}

QString ExchangeDetail::requestText() const {
    return _request->toPlainText();
}

QString ExchangeDetail::summaryText() const {
    return _summary->text();
}
