/*
 * Edits a GraphQL body as query, variables and operation name, with completion in the query from a
 * fetched schema. Edits go straight to the provider, and its signals lead back to reload(), which
 * fills the fields under _isUpdating so that the filling is not written back. The provider hands
 * out schemas by URL, so both the status line and the completion ask for the one of the active
 * request's URL. Only the last fetch error is kept here, and it is cleared when the active tab or
 * its URL changes.
 */
#include "widgets/editor/body/graphql_editor.h"

#include "look/fonts.h"
#include "look/palette.h"
#include "models/graphql_body.h"
#include "models/graphql_schema.h"
#include "providers/request_provider.h"
#include "widgets/common/field_limits.h"
#include "widgets/common/text_color.h"

#include <QAbstractItemView>
#include <QCompleter>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QStringListModel>
#include <QStyle>
#include <QTextCursor>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace {

QLabel* caption(const QString& text, QWidget* parent) {
    auto* label = new QLabel(text, parent);
    label->setFont(look::uiFont(12, QFont::Bold));
    return label;
}

}  // namespace

// The query field, with completion from the schema of the tab's URL once one was fetched.
class GraphqlQueryEdit final : public QPlainTextEdit {
public:
    GraphqlQueryEdit(RequestProvider& provider, QWidget* parent)
        : QPlainTextEdit(parent), _provider(provider) {}

    [[nodiscard]] QCompleter* completer() const { return _completer; }

protected:
    // The key is first applied to the text, and completion is worked out afterwards, so it sees
    // the new text and cursor.
    void keyPressEvent(QKeyEvent* event) override {
        const bool open = _completer && _completer->popup()->isVisible();
        // The list takes these while it is open.
        if (open && (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter ||
                     event->key() == Qt::Key_Tab || event->key() == Qt::Key_Backtab ||
                     event->key() == Qt::Key_Escape)) {
            // The completer offers each key to this field first and acts itself only on an ignored
            // one. Handled here, Enter would break the line instead of taking the chosen name.
            event->ignore();
            return;
        }
        // Ctrl+Space asks for the list even with no word begun. It is kept from the base class, so
        // it changes no text.
        const bool asked =
            event->key() == Qt::Key_Space && (event->modifiers() & Qt::ControlModifier);
        if (!asked) QPlainTextEdit::keyPressEvent(event);
        const QString typed = event->text();
        // Letters, digits and "_" open or refresh the list. Backspace only refreshes one that is
        // already open, and other keys that reach this point, such as a space or "{", close it.
        const bool inName = !typed.isEmpty() && (typed.at(0).isLetterOrNumber() || typed == u"_");
        if (asked || inName || (open && event->key() == Qt::Key_Backspace))
            _complete(asked);
        else if (open)
            _completer->popup()->hide();
    }

private:
    void _complete(bool asked) {
        // The shared pointer keeps the schema alive to the end of this call. Without a schema for
        // the URL, typing goes on with no list.
        const std::shared_ptr<const GraphqlSchema> schema =
            _provider.graphqlSchema(_provider.request().url);
        if (!schema) return;
        const QString text = toPlainText();
        const int cursor = textCursor().position();
        // Goes in as the cursor and comes back as the place where the chosen name is to begin.
        qsizetype start = cursor;
        const QStringList names = schema->completions(text, cursor, &start);
        if (!_completer) {
            _completer = new QCompleter(this);
            _completer->setWidget(this);
            // The names were already picked for this cursor position, so the completer must not
            // filter them again by a prefix of its own.
            _completer->setCompletionMode(QCompleter::UnfilteredPopupCompletion);
            _completer->setModel(new QStringListModel(_completer));
            _completer->popup()->setAccessibleName(u"Completions"_s);
            connect(_completer, qOverload<const QString&>(&QCompleter::activated), this,
                    [this](const QString& name) {
                        QTextCursor c = textCursor();
                        // KeepAnchor leaves the anchor at the cursor and so selects the part
                        // already typed. In "{ us" with the cursor at 4 and _wordStart 2, "us" is
                        // selected and the inserted name replaces it.
                        c.setPosition(int(_wordStart), QTextCursor::KeepAnchor);
                        c.insertText(name);
                        setTextCursor(c);
                    });
        }
        // An equal start and cursor mean that no letter of a name stands before the cursor. The
        // list then shows only on Ctrl+Space, and deleting a word's last letter closes it.
        if (names.isEmpty() || (!asked && start == cursor)) {
            _completer->popup()->hide();
            return;
        }
        _wordStart = start;
        static_cast<QStringListModel*>(_completer->model())->setStringList(names);
        // The first name is preselected, so Enter takes it without an arrow key.
        _completer->popup()->setCurrentIndex(_completer->model()->index(0, 0));
        // The popup takes its width from this rectangle, and the caret's own is far too narrow:
        // widen it to the names, the scroll bar and a small margin.
        QRect at = cursorRect();
        at.setWidth(_completer->popup()->sizeHintForColumn(0) +
                    _completer->popup()->verticalScrollBar()->sizeHint().width() + 8);
        _completer->complete(at);
    }

    RequestProvider& _provider;
    QCompleter* _completer = nullptr;  // made at the first completion
    // Start of the text that the open list would replace; set anew each time the list is shown.
    qsizetype _wordStart = 0;
};

GraphqlEditor::GraphqlEditor(RequestProvider& provider, QWidget* parent)
    : QWidget(parent),
      _provider(provider),
      _query(new GraphqlQueryEdit(provider, this)),
      _fetchSchema(new QPushButton(u"Fetch Schema"_s, this)),
      _schemaState(new QLabel(this)),
      _variables(new QPlainTextEdit(this)),
      _variablesError(new QLabel(this)),
      _operationName(new QLineEdit(this)) {
    setObjectName(u"graphqlEditor"_s);
    setAccessibleName(u"GraphQL"_s);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 4, 0, 0);
    column->setSpacing(6);

    QLabel* queryCaption = caption(u"Query"_s, this);
    auto* queryLine = new QHBoxLayout;
    queryLine->addWidget(queryCaption);
    queryLine->addStretch(1);
    _schemaState->setObjectName(u"graphqlSchemaState"_s);
    _schemaState->setFont(look::uiFont(12));
    queryLine->addWidget(_schemaState);
    _fetchSchema->setObjectName(u"fetchSchemaButton"_s);
    _fetchSchema->setAccessibleName(u"Fetch Schema"_s);
    _fetchSchema->setToolTip(u"Ask the server at the URL for its schema, for completion"_s);
    _fetchSchema->setAutoDefault(false);
    queryLine->addWidget(_fetchSchema);
    column->addLayout(queryLine);
    // The state is drawn at once, so that a fetch under way disables the button; the result
    // arrives later through graphqlSchemaFetched.
    connect(_fetchSchema, &QPushButton::clicked, this, [this] {
        _provider.fetchGraphqlSchema();
        _showSchemaState();
    });
    connect(&_provider, &RequestProvider::graphqlSchemaFetched, this,
            [this](const QString& url, const QString& error) {
                // An answer for another URL, say one asked for before a tab switch, must not put
                // its error beside this request.
                if (url != _provider.request().url) return;
                _schemaError = error;
                _showSchemaState();
            });
    _query->setObjectName(u"graphqlQuery"_s);
    _query->setAccessibleName(u"GraphQL query"_s);
    _query->setPlaceholderText(u"query { ... }"_s);
    _query->setFont(look::monospaceFont(13));
    // Tab moves on to the next widget instead of entering a tab character, so the keyboard can
    // leave the field.
    _query->setTabChangesFocus(true);
    queryCaption->setBuddy(_query);
    column->addWidget(_query, 3);

    QLabel* variablesCaption = caption(u"Variables (JSON)"_s, this);
    column->addWidget(variablesCaption);
    _variables->setObjectName(u"graphqlVariables"_s);
    _variables->setAccessibleName(u"GraphQL variables"_s);
    _variables->setPlaceholderText(u"{ \"id\": 1 }"_s);
    _variables->setFont(look::monospaceFont(13));
    _variables->setTabChangesFocus(true);
    _variables->setStyleSheet(u"QPlainTextEdit[invalid=\"true\"] { border: 1px solid %1; }"_s.arg(
        look::css(QColor::fromRgba(look::kAlertRed))));
    variablesCaption->setBuddy(_variables);
    column->addWidget(_variables, 1);
    _variablesError->setObjectName(u"graphqlVariablesError"_s);
    setTextColor(_variablesError, QColor::fromRgba(look::kAlertRed));
    _variablesError->hide();
    column->addWidget(_variablesError);

    QLabel* nameCaption = caption(u"Operation name (optional)"_s, this);
    column->addWidget(nameCaption);
    _operationName->setObjectName(u"graphqlOperationName"_s);
    _operationName->setMaxLength(kNoLengthLimit);
    _operationName->setAccessibleName(u"Operation name"_s);
    nameCaption->setBuddy(_operationName);
    column->addWidget(_operationName);

    // textChanged also fires when reload() sets the text, hence the guard. The operation name uses
    // textEdited, which fires for the user's edits only and needs none.
    connect(_query, &QPlainTextEdit::textChanged, this, [this] {
        if (!_isUpdating) _provider.updateGraphqlQuery(_query->toPlainText());
    });
    connect(_variables, &QPlainTextEdit::textChanged, this, [this] {
        _markVariables();
        if (!_isUpdating) _provider.updateGraphqlVariables(_variables->toPlainText());
    });
    connect(_operationName, &QLineEdit::textEdited, this,
            [this](const QString& text) { _provider.updateGraphqlOperationName(text); });
    // The error belongs to the tab just left. It is cleared before reload(), which draws the
    // schema state.
    connect(&_provider, &RequestProvider::activeTabChanged, this, [this] {
        _schemaError.clear();
        reload();
    });
    connect(&_provider, &RequestProvider::tabChanged, this,
            [this](const QString& id, TabFields fields) {
                if (id != _provider.activeTabId()) return;
                if (fields & TabField::bodyParts) reload();
                // Tested apart from bodyParts because one change may carry both bits. A new URL
                // leaves the fields alone but can mean another schema, and the old error no longer
                // applies.
                if (fields & TabField::url) {
                    _schemaError.clear();
                    _showSchemaState();
                }
            });
    reload();
}

GraphqlEditor::~GraphqlEditor() = default;

void GraphqlEditor::reload() {
    _isUpdating = true;
    const RequestModel& r = _provider.request();
    // Set only where the text differs: replacing equal text would lose the caret.
    if (_query->toPlainText() != r.graphqlQuery.value_or(QString()))
        _query->setPlainText(r.graphqlQuery.value_or(QString()));
    if (_variables->toPlainText() != r.graphqlVariables.value_or(QString()))
        _variables->setPlainText(r.graphqlVariables.value_or(QString()));
    if (_operationName->text() != r.graphqlOperationName.value_or(QString()))
        _operationName->setText(r.graphqlOperationName.value_or(QString()));
    // Equal text causes no textChanged, so the mark is brought up to date here as well.
    _markVariables();
    _showSchemaState();
    _isUpdating = false;
}

// The cases are in order of priority: a running fetch, then a schema held for the URL, then the
// last error. With none of them the line is blank. A URL of spaces only counts as empty and
// disables the button.
void GraphqlEditor::_showSchemaState() {
    const QString url = _provider.request().url;
    const bool fetching = _provider.isFetchingGraphqlSchema(url);
    _fetchSchema->setEnabled(!fetching && !url.trimmed().isEmpty());
    QString text;
    bool failed = false;
    if (fetching) {
        text = u"Fetching schema\u2026"_s;
    } else if (const auto schema = _provider.graphqlSchema(url)) {
        text = u"Schema: "_s + QString::number(schema->typeNames.size()) + u" types"_s;
    } else if (!_schemaError.isEmpty()) {
        text = u"Schema not fetched: "_s + _schemaError;
        failed = true;
    }
    _schemaState->setText(text);
    _schemaState->setToolTip(text);
    setTextColor(_schemaState, QColor::fromRgba(failed ? look::kAlertRed : look::kCaption));
    _fetchSchema->setAccessibleDescription(text);
}

void GraphqlEditor::_markVariables() {
    const QString error = graphql_body::variablesError(_variables->toPlainText());
    _variablesError->setText(error);
    _variablesError->setVisible(!error.isEmpty());
    _variables->setAccessibleDescription(error);
    // Restyling is done only when validity flips, not at every keystroke; the message above is
    // still renewed, as one error can follow another. An unset property reads as false, so valid
    // text at the start returns here.
    if (_variables->property("invalid").toBool() == !error.isEmpty()) return;
    // The border turns red through the sheet's [invalid="true"] rule.
    _variables->setProperty("invalid", !error.isEmpty());
    // Qt does not reevaluate property selectors by itself when a property changes; without this
    // pair the border would keep its old colour.
    _variables->style()->unpolish(_variables);
    _variables->style()->polish(_variables);
}
