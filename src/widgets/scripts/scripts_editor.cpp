/*
 * Two code editors are kept in step with the provider's active request in both directions. Typing
 * goes out through textChanged to the provider; changes of the active tab come back through
 * reload(), with _isUpdating keeping loaded text from being written back as an edit. Error marks
 * come from the tab's script report and are set after the text, because replacing the text clears
 * them.
 */
#include "widgets/scripts/scripts_editor.h"

#include "look/fonts.h"
#include "providers/request_provider.h"
#include "widgets/scripts/code_editor.h"

#include <QLabel>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

ScriptsEditor::ScriptsEditor(RequestProvider& provider, QWidget* parent)
    : QWidget(parent), _provider(provider) {
    setAccessibleName(u"Scripts"_s);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(16, 10, 16, 12);
    column->setSpacing(6);
    auto section = [&](const QString& title, const QString& name, const QString& hint) {
        auto* caption = new QLabel(title, this);
        caption->setFont(look::uiFont(12, QFont::Bold));
        column->addWidget(caption);
        auto* editor = new CodeEditor(this);
        editor->setObjectName(name);
        editor->setAccessibleName(title + u" script"_s);
        editor->setPlaceholderText(hint);
        caption->setBuddy(editor);
        column->addWidget(editor, 1);
        return editor;
    };
    _before = section(scriptEventTitle(ScriptEvent::beforeRequest), u"beforeRequestScript"_s,
                      u"// Runs before the request is sent, e.g.\n"
                      "// pm.variables.set('stamp', Date.now());"_s);
    _after = section(scriptEventTitle(ScriptEvent::afterResponse), u"afterResponseScript"_s,
                     u"// Runs after the response arrived, e.g.\n"
                     "// pm.test('Status is 200', () => pm.response.to.have.status(200));"_s);
    reload();
    connect(_before, &QPlainTextEdit::textChanged, this, [this] {
        if (!_isUpdating) _provider.updatePreRequestScript(_before->toPlainText());
    });
    connect(_after, &QPlainTextEdit::textChanged, this, [this] {
        if (!_isUpdating) _provider.updateTestScript(_after->toPlainText());
    });
    connect(&_provider, &RequestProvider::activeTabChanged, this, &ScriptsEditor::reload);
    connect(&_provider, &RequestProvider::tabChanged, this,
            [this](const QString& id, TabFields fields) {
                // Changes of background tabs are ignored; their scripts and marks are loaded when
                // they become active. If both flags are set, the text is reloaded before the marks
                // are placed.
                if (id != _provider.activeTabId()) return;
                if (fields & TabField::scripts) reload();
                if (fields & TabField::scriptResults) _markErrors();
            });
}

void ScriptsEditor::reload() {
    const RequestModel& r = _provider.request();
    // Has to be worked out before _lastTabId is updated below. On a tab switch the text is set
    // even when it is equal, so that the caret and undo history of the previous tab do not carry
    // over.
    const bool sameTab = _lastTabId == _provider.activeTabId();
    _isUpdating = true;
    // Only a change from elsewhere replaces the text: the caret stays where the user types.
    if (!sameTab || _before->toPlainText() != r.preRequestScript)
        _before->setPlainText(r.preRequestScript);
    if (!sameTab || _after->toPlainText() != r.testScript) _after->setPlainText(r.testScript);
    _isUpdating = false;
    _lastTabId = _provider.activeTabId();
    // The marks belong to the scripts as last sent: an edit here has cleared them.
    if (!sameTab) _markErrors();
}

void ScriptsEditor::_markErrors() {
    const std::optional<ScriptReport>& report = _provider.activeTab().scriptReport;
    int beforeLine = 0, afterLine = 0;
    QString beforeText, afterText;
    if (report) {
        for (const ScriptError& e : report->errors) {
            if (e.label == scriptEventTitle(ScriptEvent::beforeRequest) && !beforeLine) {
                beforeLine = e.line;
                beforeText = e.message;
            } else if (e.label == scriptEventTitle(ScriptEvent::afterResponse) && !afterLine) {
                afterLine = e.line;
                afterText = e.message;
            }
        }
    }
    // Blocks the editors' own signals until the function returns, so marking cannot reach the
    // textChanged handlers that write to the provider.
    const QSignalBlocker b1(_before), b2(_after);
    _before->markError(beforeLine, beforeText);
    _after->markError(afterLine, afterText);
}
