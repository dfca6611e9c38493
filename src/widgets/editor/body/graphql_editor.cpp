#include "widgets/editor/body/graphql_editor.h"

#include "look/fonts.h"
#include "look/palette.h"
#include "models/graphql_body.h"
#include "providers/request_provider.h"
#include "widgets/common/field_limits.h"
#include "widgets/common/text_color.h"

#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QStyle>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace {

QLabel* caption(const QString& text, QWidget* parent) {
    auto* label = new QLabel(text, parent);
    label->setFont(look::uiFont(12, QFont::Bold));
    return label;
}

}  // namespace

GraphqlEditor::GraphqlEditor(RequestProvider& provider, QWidget* parent)
    : QWidget(parent),
      _provider(provider),
      _query(new QPlainTextEdit(this)),
      _variables(new QPlainTextEdit(this)),
      _variablesError(new QLabel(this)),
      _operationName(new QLineEdit(this)) {
    setObjectName(u"graphqlEditor"_s);
    setAccessibleName(u"GraphQL"_s);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 4, 0, 0);
    column->setSpacing(6);

    QLabel* queryCaption = caption(u"Query"_s, this);
    column->addWidget(queryCaption);
    _query->setObjectName(u"graphqlQuery"_s);
    _query->setAccessibleName(u"GraphQL query"_s);
    _query->setPlaceholderText(u"query { ... }"_s);
    _query->setFont(look::monospaceFont(13));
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

    connect(_query, &QPlainTextEdit::textChanged, this, [this] {
        if (!_isUpdating) _provider.updateGraphqlQuery(_query->toPlainText());
    });
    connect(_variables, &QPlainTextEdit::textChanged, this, [this] {
        _markVariables();
        if (!_isUpdating) _provider.updateGraphqlVariables(_variables->toPlainText());
    });
    connect(_operationName, &QLineEdit::textEdited, this,
            [this](const QString& text) { _provider.updateGraphqlOperationName(text); });
    connect(&_provider, &RequestProvider::activeTabChanged, this, &GraphqlEditor::reload);
    connect(&_provider, &RequestProvider::tabChanged, this,
            [this](const QString& id, TabFields fields) {
                if (id == _provider.activeTabId() && (fields & TabField::bodyParts)) reload();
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
    _markVariables();
    _isUpdating = false;
}

void GraphqlEditor::_markVariables() {
    const QString error = graphql_body::variablesError(_variables->toPlainText());
    _variablesError->setText(error);
    _variablesError->setVisible(!error.isEmpty());
    _variables->setAccessibleDescription(error);
    if (_variables->property("invalid").toBool() == !error.isEmpty()) return;
    // The border turns red through the sheet's [invalid="true"] rule.
    _variables->setProperty("invalid", !error.isEmpty());
    _variables->style()->unpolish(_variables);
    _variables->style()->polish(_variables);
}
