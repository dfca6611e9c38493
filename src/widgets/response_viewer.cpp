/*
 * Shows one of four stacked pages (spinner, error, prompt, response) for the provider's active
 * tab. The constructor builds the pages once, subscribes to the provider's two change signals and
 * then draws for the first time. From then on `_redraw` reads the provider's state afresh, picks
 * the page and refills the widgets. No exchange is stored in a field here, so the widgets hold
 * what is on screen and the provider stays the source.
 */
#include "widgets/response_viewer.h"

#include "look/palette.h"
#include "providers/request_provider.h"
#include "widgets/busy_spinner.h"
#include "widgets/json_body_view.h"
#include "widgets/response_headers_view.h"
#include "widgets/response_timing_view.h"
#include "widgets/text_color.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QStackedLayout>
#include <QTabWidget>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace {

// Shared by the error and prompt pages. Word wrap matters because an error text can be longer than
// the pane is wide.
QLabel* centredLabel(const QString& objectName, QWidget* parent) {
    auto* label = new QLabel(parent);
    label->setObjectName(objectName);
    label->setTextFormat(Qt::PlainText);  // texts from servers and errors are never markup
    label->setAlignment(Qt::AlignCenter);
    label->setWordWrap(true);
    label->setContentsMargins(16, 16, 16, 16);
    return label;
}

}  // namespace

ResponseViewer::ResponseViewer(RequestProvider& provider, QWidget* parent)
    : QWidget(parent), _provider(provider), _pages(new QStackedLayout(this)) {
    _loadingPage = new QWidget(this);
    auto* loadingLayout = new QVBoxLayout(_loadingPage);
    _spinner = new BusySpinner(QColor::fromRgba(look::kAccent), _loadingPage);
    _spinner->setObjectName(u"responseSpinner"_s);
    loadingLayout->addWidget(_spinner, 0, Qt::AlignCenter);
    _pages->addWidget(_loadingPage);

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
    // The signal comes for any tab and any kind of change, so both tests are needed: the bit mask
    // must contain the exchange bit, and the tab must be the active one. A background tab that
    // finishes loading is drawn later, when activeTabChanged arrives for it.
    connect(&_provider, &RequestProvider::tabChanged, this,
            [this](const QString& id, TabFields fields) {
                if (fields & tab_fields::kExchange && id == _provider.activeTabId()) _redraw();
            });
    // Neither signal need fire after construction. Without this call the stack would stay on the
    // page added first, the spinner, even with nothing loading.
    _redraw();
}

ResponseViewer::~ResponseViewer() = default;

// Forwards to the shared palette function, which the runner's exchange detail calls too, so a
// status has the same colour in both places.
QColor ResponseViewer::statusColor(int statusCode) {
    return look::statusColor(statusCode);
}

QWidget* ResponseViewer::_buildResponsePage() {
    auto* page = new QWidget(this);
    auto* column = new QVBoxLayout(page);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    // The band keeps its light grey in the dark theme too, so its texts are set dark here.
    auto* band = new QWidget(page);
    band->setObjectName(u"responseSummary"_s);
    // Without this the widget would not paint its own Window colour, and the band background set
    // in the palette below would not show.
    band->setAutoFillBackground(true);
    QPalette bandPalette = band->palette();
    bandPalette.setColor(QPalette::Window, QColor::fromRgba(look::kBandBackground));
    bandPalette.setColor(QPalette::WindowText, QColor::fromRgba(look::kBandText));
    band->setPalette(bandPalette);
    auto* row = new QHBoxLayout(band);
    row->setContentsMargins(16, 8, 16, 8);
    row->setSpacing(24);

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
    row->addStretch(1);
    column->addWidget(band);

    // Body first and chosen until the user picks another: the body looks as it always did,
    // the headers and the timing are one click away.
    _tabs = new QTabWidget(page);
    _tabs->setObjectName(u"responseTabs"_s);
    _tabs->setDocumentMode(true);
    _body = new JsonBodyView(_tabs);
    _body->setObjectName(u"responseBody"_s);
    _tabs->addTab(_body, u"Body"_s);
    _headers = new ResponseHeadersView(_tabs);
    _headers->setObjectName(u"responseHeaders"_s);
    _tabs->addTab(_headers, u"Headers"_s);
    _timing = new ResponseTimingView(_tabs);
    _timing->setObjectName(u"responseTiming"_s);
    _tabs->addTab(_timing, u"Timing"_s);
    column->addWidget(_tabs, 1);
    return page;
}

void ResponseViewer::_redraw() {
    // May be empty. It is dereferenced only below the early return.
    const std::optional<ResponseModel>& response = _provider.response();
    QWidget* page = _responsePage;
    if (_provider.isLoading()) {
        page = _loadingPage;
    } else if (const std::optional<QString>& error = _provider.error()) {
        // The branch tests whether the optional holds a value, not whether the text is non-empty,
        // so an empty error text still selects this page.
        _errorLabel->setText(u"Error: "_s + *error);
        page = _errorLabel;
    } else if (!response) {
        page = _promptLabel;
    }
    if (page != _responsePage) {
        // A body not on screen is not held here: the tab may be gone, and a new exchange
        // should not have to fit beside the last one.
        _body->setBody(QByteArray());
        // Cleared along with the body, so that no details of the last exchange stay behind a page
        // that hides them.
        _headers->setDetails(nullptr);
        _timing->setDetails(nullptr);
        _pages->setCurrentWidget(page);
        return;
    }
    // Getting here means `page` never left `_responsePage`. The last branch above would have
    // changed it for an empty optional, so `response` holds a value and `->` is valid.
    const int status = response->statusCode;
    _statusLabel->setText(u"Status: "_s + QString::number(status));
    // The label is reused from one response to the next, so its colour is set every time. Going
    // from 404 to 200 must not leave the red behind.
    setTextColor(_statusLabel, statusColor(status));
    _timeLabel->setText(u"Time: "_s + QString::number(response->durationMs) + u" ms"_s);
    _sizeLabel->setText(u"Size: "_s + QString::number(response->sizeBytes) + u" B"_s);
    _body->setBody(response->body);
    _headers->setDetails(response->details);
    _timing->setDetails(response->details);
    // Switched last, once the labels and tabs hold the new response, so the page never comes up
    // with the previous one's content.
    _pages->setCurrentWidget(_responsePage);
}
