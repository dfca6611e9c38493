/*
 * Two views turn a ScriptReport into widgets: one lists tests and errors as rows, the other joins
 * console entries and errors into plain text. Each setReport call replaces what was shown before,
 * and the report is read only during the call, so the caller keeps ownership and has to call again
 * when the report changes.
 */
#include "widgets/scripts/script_results_view.h"

#include "look/fonts.h"
#include "look/palette.h"
#include "scripting/script_records.h"

#include <QHeaderView>
#include <QLabel>
#include <QPlainTextEdit>
#include <QTreeWidget>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

ScriptResultsView::ScriptResultsView(QWidget* parent) : QWidget(parent) {
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    _empty = new QLabel(u"This request has no tests. Write them in its Scripts tab."_s, this);
    _empty->setAlignment(Qt::AlignCenter);
    _empty->setObjectName(u"testsEmpty"_s);
    column->addWidget(_empty);
    _list = new QTreeWidget(this);
    _list->setObjectName(u"testResults"_s);
    _list->setAccessibleName(u"Test results"_s);
    _list->setRootIsDecorated(false);
    _list->setColumnCount(3);
    _list->setHeaderLabels({u"Result"_s, u"Test"_s, u"Message"_s});
    _list->header()->setSectionResizeMode(0, QHeaderView::ResizeToContents);
    _list->header()->setSectionResizeMode(1, QHeaderView::Interactive);
    _list->header()->setStretchLastSection(true);
    _list->setColumnWidth(1, 280);
    column->addWidget(_list, 1);
    // Starts in the empty state; both the label and the list must exist by now, as setReport
    // switches between them.
    setReport(nullptr);
}

void ScriptResultsView::setReport(const ScriptReport* report) {
    _list->clear();
    // A report without tests, errors or a running script counts as empty just like null, and the
    // label takes the list's place.
    const bool any =
        report && (!report->tests.isEmpty() || !report->errors.isEmpty() || report->running);
    _empty->setVisible(!any);
    _list->setVisible(any);
    if (!any) return;
    const QColor pass = QColor::fromRgba(look::kCountGreen);
    const QColor fail = QColor::fromRgba(look::kAlertRed);
    for (const ScriptTestResult& t : report->tests) {
        auto* item = new QTreeWidgetItem(_list);
        // The skipped flag is looked at first, so a skipped test reads SKIPPED whatever its passed
        // flag holds.
        item->setText(0, t.skipped ? u"SKIPPED"_s : t.passed ? u"PASS"_s : u"FAIL"_s);
        item->setForeground(0, t.passed ? pass : fail);
        item->setText(1, t.name);
        item->setText(2, t.message);
        item->setToolTip(2, t.message);
    }
    for (const ScriptError& e : report->errors) {
        auto* item = new QTreeWidgetItem(_list);
        item->setText(0, u"ERROR"_s);
        item->setForeground(0, fail);
        item->setText(1,
                      e.label + (e.line > 0 ? u", line "_s + QString::number(e.line) : QString()));
        item->setText(2, e.message);
        item->setToolTip(2, e.text());
    }
    if (report->running) {
        auto* item = new QTreeWidgetItem(_list);
        item->setText(0, u"\u2026"_s);
        item->setText(1, u"Scripts are running"_s);
    }
}

ScriptConsoleView::ScriptConsoleView(QWidget* parent) : QWidget(parent) {
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    _log = new QPlainTextEdit(this);
    _log->setObjectName(u"scriptConsole"_s);
    _log->setAccessibleName(u"Console"_s);
    _log->setReadOnly(true);
    _log->setFont(look::monospaceFont(12));
    _log->setPlaceholderText(
        u"console.log output, pm.sendRequest exchanges and script errors appear here."_s);
    column->addWidget(_log);
}

// Entries of level "log" appear bare and others carry their level, so a "warn" entry with text "b"
// becomes "[warn] b". Errors follow after all console entries, not interleaved with them. Null
// leaves the text empty, which brings the placeholder back.
void ScriptConsoleView::setReport(const ScriptReport* report) {
    QStringList lines;
    if (report) {
        for (const ScriptConsoleEntry& c : report->console) {
            const QString prefix = c.level == u"log"_s ? QString() : u"["_s + c.level + u"] "_s;
            lines.append(prefix + c.text);
        }
        for (const ScriptError& e : report->errors) lines.append(u"[error] "_s + e.text());
    }
    const QString text = lines.join(u'\n');
    // Setting equal text again would needlessly reset the reader's scroll position and selection.
    if (_log->toPlainText() != text) _log->setPlainText(text);
}

QString ScriptConsoleView::text() const {
    return _log->toPlainText();
}
