/*
 * Shows one hop of a ResponseDetails record at a time in two read-only tables, one for headers and
 * one for cookies. setDetails shares the record, rebuilds the hop list with its signals blocked
 * and calls _showHop for the last hop; later choices reach _showHop through the combo box's
 * currentIndexChanged. The chosen hop is kept only as the combo box's index, which currentHop and
 * rawBlock read back. A null record or a hop out of range empties both tables and disables the
 * copy button.
 */
#include "widgets/response/response_headers_view.h"

#include "look/fonts.h"

#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace {

QTableWidget* makeTable(const QStringList& columns, QWidget* parent) {
    auto* table = new QTableWidget(0, int(columns.size()), parent);
    table->setHorizontalHeaderLabels(columns);
    table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    table->setSelectionBehavior(QAbstractItemView::SelectRows);
    table->setWordWrap(false);
    table->verticalHeader()->setVisible(false);
    table->horizontalHeader()->setStretchLastSection(true);
    table->horizontalHeader()->setSectionResizeMode(0, QHeaderView::ResizeToContents);
    return table;
}

QTableWidgetItem* item(const QByteArray& text) {
    // Header bytes are Latin-1 on the wire; UTF-8 where a server sends it anyway.
    QString shown = QString::fromUtf8(text);
    // fromUtf8 does not fail on bad input but puts U+FFFD in its place, so that character is the
    // sign to decode again. A lone byte 0xE9 gives U+FFFD first, then é as Latin-1, where each
    // byte has a character.
    if (shown.contains(QChar::ReplacementCharacter)) shown = QString::fromLatin1(text);
    return new QTableWidgetItem(shown);
}

}  // namespace

ResponseHeadersView::ResponseHeadersView(QWidget* parent) : QWidget(parent) {
    setAccessibleName(u"Response headers"_s);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(12, 8, 12, 8);
    column->setSpacing(6);

    auto* top = new QHBoxLayout;
    _hops = new QComboBox(this);
    _hops->setObjectName(u"responseHops"_s);
    _hops->setAccessibleName(u"Redirect hop"_s);
    _statusLine = new QLabel(this);
    _statusLine->setObjectName(u"responseStatusLine"_s);
    _statusLine->setTextFormat(Qt::PlainText);
    _statusLine->setTextInteractionFlags(Qt::TextSelectableByMouse);
    _copyAll = new QPushButton(u"Copy all"_s, this);
    _copyAll->setObjectName(u"responseHeadersCopyAll"_s);
    top->addWidget(_hops);
    top->addWidget(_statusLine, 1);
    top->addWidget(_copyAll);
    column->addLayout(top);

    _table = makeTable({u"Name"_s, u"Value"_s}, this);
    _table->setObjectName(u"responseHeaderTable"_s);
    _table->setAccessibleName(u"Response headers"_s);
    column->addWidget(_table, 3);

    _cookiesTitle = new QLabel(u"Cookies"_s, this);
    _cookiesTitle->setFont(look::uiFont(13, QFont::DemiBold));
    column->addWidget(_cookiesTitle);
    _cookies = makeTable({u"Name"_s, u"Value"_s, u"Attributes"_s, u"Cookie jar"_s}, this);
    _cookies->setObjectName(u"responseCookieTable"_s);
    _cookies->setAccessibleName(u"Response cookies"_s);
    column->addWidget(_cookies, 1);

    connect(_hops, &QComboBox::currentIndexChanged, this, &ResponseHeadersView::_showHop);
    connect(_copyAll, &QPushButton::clicked, this,
            [this] { QApplication::clipboard()->setText(QString::fromLatin1(rawBlock())); });
    // Runs last because it touches the widgets made above; null puts them in the "No headers"
    // state.
    setDetails(nullptr);
}

ResponseHeadersView::~ResponseHeadersView() = default;

void ResponseHeadersView::setDetails(std::shared_ptr<const ResponseDetails> details) {
    // Only a non-null repeat stops here. Null goes on, which is how the constructor gets its empty
    // state.
    if (details && details == _details) return;
    _details = std::move(details);
    // The first item added to an empty combo box becomes current, which would signal and draw hop
    // 0 for nothing. The block lasts to the end of the method, so setCurrentIndex below draws
    // nothing either and _showHop has to be called directly.
    const QSignalBlocker block(_hops);
    _hops->clear();
    const qsizetype count = _details ? _details->hops.size() : 0;
    for (qsizetype i = 0; i < count; ++i) {
        const ResponseHop& hop = _details->hops.at(i);
        _hops->addItem(u"%1. %2"_s.arg(i + 1).arg(hop.statusCode));
    }
    _hops->setVisible(count > 1);
    // No hops gives -1, which _showHop takes as nothing to show; three hops give 2, the entry
    // listed as "3.".
    _showHop(int(count) - 1);
    if (count > 0) _hops->setCurrentIndex(int(count) - 1);
}

int ResponseHeadersView::currentHop() const {
    return _hops->currentIndex();
}

void ResponseHeadersView::setCurrentHop(int hop) {
    _hops->setCurrentIndex(hop);
}

QByteArray ResponseHeadersView::rawBlock() const {
    const int hop = _hops->currentIndex();
    if (!_details || hop < 0 || hop >= _details->hops.size()) return {};
    return _details->hops.at(hop).rawBlock();
}

void ResponseHeadersView::_showHop(int hop) {
    _table->setRowCount(0);
    _cookies->setRowCount(0);
    const bool valid = _details && hop >= 0 && hop < _details->hops.size();
    _copyAll->setEnabled(valid);
    if (!valid) {
        _statusLine->setText(u"No headers"_s);
        _cookiesTitle->hide();
        _cookies->hide();
        return;
    }
    const ResponseHop& h = _details->hops.at(hop);
    _statusLine->setText(QString::fromLatin1(h.statusLine));
    _table->setRowCount(int(h.headers.size()));
    int row = 0;
    int cookieRow = 0;
    for (const auto& [name, value] : h.headers) {
        _table->setItem(row, 0, item(name));
        _table->setItem(row, 1, item(value));
        ++row;
        // The name is matched without regard to case. A Set-Cookie line keeps its row in the
        // header table and gets one in the cookie table too.
        if (name.compare("set-cookie", Qt::CaseInsensitive) != 0) continue;
        const ResponseCookie cookie = ResponseCookie::parse(value);
        QByteArrayList attributes;
        // An attribute with no value is shown as its bare name: Secure, and Path with the value /,
        // become "Secure; Path=/".
        for (const auto& [n, v] : cookie.attributes)
            attributes.append(v.isEmpty() ? n : n + '=' + v);
        _cookies->insertRow(cookieRow);
        _cookies->setItem(cookieRow, 0, item(cookie.name));
        _cookies->setItem(cookieRow, 1, item(cookie.value));
        _cookies->setItem(cookieRow, 2, item(attributes.join("; ")));
        // Only the final answer's cookies reach the jar (libcurl reads every hop's, but the
        // jar is read back once, after the last).
        const bool last = hop == _details->hops.size() - 1;
        // The fourth column stays empty for earlier hops and when no jar was used.
        if (_details->cookieJarUsed && last)
            _cookies->setItem(
                cookieRow, 3,
                item(_details->cookiesKept.contains(cookie.name) ? "kept" : "not kept"));
        ++cookieRow;
    }
    _cookiesTitle->setVisible(cookieRow > 0);
    _cookies->setVisible(cookieRow > 0);
}
