#include "widgets/editor/request_tabs.h"

#include "widgets/scripts/assertions_editor.h"
#include "widgets/scripts/scripts_editor.h"

#include "look/fonts.h"
#include "look/palette.h"
#include "models/path_variables.h"
#include "models/request_body.h"
#include "providers/request_provider.h"
#include "services/http_service.h"
#include "widgets/common/accessibility.h"
#include "widgets/common/flat_combo_box.h"
#include "widgets/common/text_color.h"
#include "widgets/editor/auth_editor.h"
#include "widgets/editor/body/body_file_editor.h"
#include "widgets/editor/body/form_fields_editor.h"
#include "widgets/editor/body/graphql_editor.h"
#include "widgets/editor/body/multipart_editor.h"
#include "widgets/editor/exact_plain_text.h"
#include "widgets/editor/params_editor.h"
#include "widgets/editor/path_variables_editor.h"
#include "widgets/editor/request_settings_editor.h"
#include "widgets/editor/variable_highlighter.h"

#include <QAbstractButton>
#include <QButtonGroup>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPlainTextEdit>
#include <QStackedWidget>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

// ---- HeadersEditor ---------------------------------------------------------------------

HeadersEditor::HeadersEditor(RequestProvider& provider, QWidget* parent)
    : MapEditor(provider,
                Look{.addLabel = u"Add Header"_s,
                     .emptyText = {},
                     .outlined = false,
                     .tableName = u"Request Headers"_s},
                parent) {
    setAccessibleName(u"Headers"_s);
    // The program owns the body's length and framing: a row for them is replaced when sent.
    model().setHint([keyColumn = _keyColumn()](const Row& row) -> KeyValueModel::Hint {
        const QString& key = row.cells.value(keyColumn);
        if (!row.enabled || !HttpService::isOwnHeader(key)) return {};
        if (key.compare(u"content-length", Qt::CaseInsensitive) == 0)
            return {u"set when sent"_s,
                    u"Replaced when sent: the program sends the body's true length"_s};
        return {u"set when sent"_s,
                u"Replaced when sent: the program sends the body whole, with its length"_s};
    });
    _initControllers();
}

HeadersEditor::~HeadersEditor() = default;

const OrderedMap& HeadersEditor::_map() const {
    return _provider.request().headers;
}

const QStringList& HeadersEditor::_disabled() const {
    return _provider.request().disabledHeaders;
}

void HeadersEditor::_writeMap(const OrderedMap& map, const QStringList& disabled) {
    _provider.updateHeaders(map, disabled);
}

// ---- RequestTabs -----------------------------------------------------------------------

namespace {

constexpr int kStripHeight = 44;

// The content types offered: the text shown, the value stored and the body's kind. The
// five typed-text types first, then the bodies with editors of their own.
struct ContentTypeEntry {
    QString text;
    QString contentType;
    QString kind;
};
const ContentTypeEntry kContentTypes[] = {
    {u"JSON (application/json)"_s, u"application/json"_s, request_body::kText},
    {u"Text (text/plain)"_s, u"text/plain"_s, request_body::kText},
    {u"XML (application/xml)"_s, u"application/xml"_s, request_body::kText},
    {u"HTML (text/html)"_s, u"text/html"_s, request_body::kText},
    {u"JavaScript (application/javascript)"_s, u"application/javascript"_s, request_body::kText},
    {u"Form URL Encoded (application/x-www-form-urlencoded)"_s, request_body::kFormType,
     request_body::kForm},
    {u"Multipart Form (multipart/form-data)"_s, request_body::kMultipartType,
     request_body::kMultipart},
    {u"Binary File"_s, u"application/octet-stream"_s, request_body::kFile},
    {u"GraphQL"_s, u"application/json"_s, request_body::kGraphql},
};
constexpr int kTextTypes = 5;

// The page of the body stack that shows each kind.
int bodyPageOf(const QString& kind) {
    if (kind == request_body::kForm) return 1;
    if (kind == request_body::kMultipart) return 2;
    if (kind == request_body::kFile) return 3;
    if (kind == request_body::kGraphql) return 4;
    return 0;
}

// One editor tab title: bold accent with an accent underline as wide as the title when
// selected, grey otherwise. Optional extra text (the parameter count) follows the title.
class EditorTabButton final : public QAbstractButton {
public:
    EditorTabButton(const QString& title, QWidget* parent) : QAbstractButton(parent) {
        // Before anything announces the button, so that its interface is made as a tab's.
        accessibility::markAsPageTab(this);
        setText(title);
        setAccessibleName(title);
        setCheckable(true);
        setCursor(Qt::PointingHandCursor);
        setFocusPolicy(Qt::TabFocus);
        setFixedHeight(kStripHeight);

        auto* layout = new QHBoxLayout(this);
        layout->setContentsMargins(16, 0, 16, 0);
        layout->setSpacing(4);
        _title = new QLabel(title, this);
        _title->setAttribute(Qt::WA_TransparentForMouseEvents);
        layout->addWidget(_title);
        connect(this, &QAbstractButton::toggled, this, [this] { _restyle(); });
        _restyle();
    }

    // Adds a label right after the title; the caller fills and shows it.
    QLabel* addTrailingLabel() {
        auto* label = new QLabel(this);
        label->setAttribute(Qt::WA_TransparentForMouseEvents);
        static_cast<QHBoxLayout*>(layout())->addWidget(label);
        return label;
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        if (isChecked())
            p.fillRect(QRect(_title->x(), height() - 2, _title->width(), 2),
                       QColor::fromRgba(look::kAccent));
        if (hasFocus()) {
            p.setPen(QPen(QColor::fromRgba(look::kAccent), 1, Qt::DotLine));
            p.drawRect(rect().adjusted(4, 6, -5, -7));
        }
    }

private:
    void _restyle() {
        const bool selected = isChecked();
        _title->setFont(look::uiFont(13, selected ? QFont::Bold : QFont::Normal));
        setTextColor(_title, QColor::fromRgba(selected ? look::kAccent : look::kCaption));
        update();
    }

    QLabel* _title;
};

}  // namespace

RequestTabs::RequestTabs(RequestProvider& provider, QWidget* parent)
    : QWidget(parent),
      _provider(provider),
      _tabController(new QButtonGroup(this)),
      _pages(new QStackedWidget(this)),
      _paramsEditor(new ParamsEditor(provider)) {
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    // White strip, divider below; kept light in the dark theme too.
    auto* strip = new QFrame(this);
    strip->setObjectName(u"editorTabStrip"_s);
    strip->setFixedHeight(kStripHeight + 1);
    strip->setStyleSheet(
        u"QFrame#editorTabStrip { background: white; border: none;"
        " border-bottom: 1px solid %1; }"_s.arg(look::css(QColor::fromRgba(look::kBorder))));
    auto* stripLayout = new QHBoxLayout(strip);
    stripLayout->setContentsMargins(4, 0, 4, 1);
    stripLayout->setSpacing(0);
    const QString titles[] = {u"Params"_s, u"Authorization"_s, u"Headers"_s, u"Body"_s,
                              u"Settings"_s};
    for (int page = paramsPage; page <= settingsPage; ++page) {
        auto* button = new EditorTabButton(titles[page], strip);
        button->setObjectName(titles[page] + u"Tab"_s);
        _tabController->addButton(button, page);
        stripLayout->addWidget(button);
        if (page == paramsPage) {
            _paramsCount = button->addTrailingLabel();
            _paramsCount->setObjectName(u"paramsCount"_s);
            _paramsCount->setFont(look::uiFont(11, QFont::Bold));
            setTextColor(_paramsCount, QColor::fromRgba(look::kCountGreen));
        }
    }
    // Scripts come after the other editors.
    auto* scriptsButton = new EditorTabButton(u"Scripts"_s, strip);
    scriptsButton->setObjectName(u"ScriptsTab"_s);
    _tabController->addButton(scriptsButton, scriptsPage);
    stripLayout->addWidget(scriptsButton);
    auto* assertionsButton = new EditorTabButton(u"Assertions"_s, strip);
    assertionsButton->setObjectName(u"AssertionsTab"_s);
    _tabController->addButton(assertionsButton, assertionsPage);
    stripLayout->addWidget(assertionsButton);
    stripLayout->addStretch(1);
    _tabController->setExclusive(true);
    _tabController->button(paramsPage)->setChecked(true);
    column->addWidget(strip);

    _pages->addWidget(_buildParamsPane());
    _pages->addWidget(new QWidget);  // authorization, made when first shown
    _pages->addWidget(new QWidget);  // headers
    _pages->addWidget(_buildBodyPane());
    _pages->addWidget(new QWidget);  // settings
    _pages->addWidget(new QWidget);  // scripts
    _pages->addWidget(new QWidget);  // assertions
    _pages->setCurrentIndex(paramsPage);
    column->addWidget(_pages, 1);
    connect(_tabController, &QButtonGroup::idClicked, this, &RequestTabs::_select);

    // Load first, then listen, so the first load is not written back.
    _updateBodyController();
    connect(_bodyField, &QPlainTextEdit::textChanged, this, [this] {
        if (_isUpdating) return;
        _shownBody = _bodyText->text();
        _provider.updateBody(_shownBody);
    });
    connect(&_provider, &RequestProvider::activeTabChanged, this, &RequestTabs::_redraw);
    connect(&_provider, &RequestProvider::tabChanged, this,
            [this](const QString& id, TabFields fields) {
                // A URL keystroke, a header or an answer never reaches the body editor.
                if (id != _provider.activeTabId()) return;
                if (fields &
                    (TabFields(TabField::params) | TabField::bodyContentType | TabField::bodyParts))
                    _redrawCountAndType();
                if (fields & TabField::body) _redrawBody();
                if (fields & TabField::url) _redrawPathVariables();
            });
    _redraw();
}

RequestTabs::~RequestTabs() = default;

QWidget* RequestTabs::_buildBodyPane() {
    auto* pane = new QWidget;
    pane->setAccessibleName(u"Body"_s);
    auto* layout = new QVBoxLayout(pane);
    layout->setContentsMargins(16, 10, 16, 12);
    layout->setSpacing(8);

    auto* typeLine = new QHBoxLayout;
    typeLine->setSpacing(2);
    auto* caption = new QLabel(u"Content Type: "_s, pane);
    caption->setFont(look::uiFont(12, QFont::Bold));
    typeLine->addWidget(caption);
    _contentTypeSelector = new FlatComboBox(pane);
    _contentTypeSelector->setObjectName(u"contentTypeSelector"_s);
    _contentTypeSelector->setAccessibleName(u"Content Type"_s);
    _contentTypeSelector->setFont(look::uiFont(12));
    _contentTypeSelector->setUnderlineColor(QColor::fromRgba(look::kAccent));
    for (const ContentTypeEntry& entry : kContentTypes) _contentTypeSelector->addItem(entry.text);
    caption->setBuddy(_contentTypeSelector);
    typeLine->addWidget(_contentTypeSelector);
    typeLine->addStretch(1);
    layout->addLayout(typeLine);
    connect(_contentTypeSelector, &QComboBox::activated, this, [this](int index) {
        if (index < 0) return;
        const ContentTypeEntry& entry = kContentTypes[index];
        const RequestModel& request = _provider.request();
        if (entry.kind == request_body::kText && request.bodyKind.isEmpty()) {
            _provider.updateBodyContentType(entry.contentType);
            return;
        }
        // A file keeps the type it was given or guessed.
        const bool keepType =
            entry.kind == request_body::kFile && request.bodyKind == request_body::kFile;
        _provider.updateBodyKind(entry.kind,
                                 keepType ? request.bodyContentType : entry.contentType);
    });

    _bodyStack = new QStackedWidget(pane);
    _bodyField = new QPlainTextEdit(pane);
    _bodyField->setObjectName(u"bodyField"_s);
    _bodyText = std::make_unique<ExactPlainText>(_bodyField);
    _bodyField->setAccessibleName(u"Request body"_s);
    _bodyField->setPlaceholderText(u"Enter request body..."_s);
    _bodyField->setFont(look::monospaceFont(13));
    _bodyField->setTabChangesFocus(true);
    _bodyField->setStyleSheet(
        u"QPlainTextEdit { border: 1px solid palette(mid); border-radius: 6px; padding: 4px;"
        " background: palette(base); }"
        "QPlainTextEdit:focus { border: 1px solid %1; }"_s.arg(
            look::css(QColor::fromRgba(look::kAccent))));
    VariableHighlighter::attach(_bodyField, _provider.environments());
    _bodyStack->addWidget(_bodyField);
    // The editors of the other kinds, made when a request of that kind is first shown.
    for (int i = 1; i <= 4; ++i) _bodyStack->addWidget(new QWidget);
    layout->addWidget(_bodyStack, 1);
    return pane;
}

QWidget* RequestTabs::_buildParamsPane() {
    _paramsPane = new QWidget;
    _paramsPane->setAccessibleName(u"Params"_s);
    auto* layout = new QVBoxLayout(_paramsPane);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(_paramsEditor, 3);
    return _paramsPane;
}

void RequestTabs::_redrawPathVariables() {
    const bool any = !path_variables::names(_provider.request().url).isEmpty();
    // Made the first time a path has a ":name": most URLs never do.
    if (any && !_pathVariablesEditor) {
        auto* layout = static_cast<QVBoxLayout*>(_paramsPane->layout());
        _pathVariablesTitle = new QLabel(u"Path Variables"_s, _paramsPane);
        _pathVariablesTitle->setObjectName(u"pathVariablesTitle"_s);
        _pathVariablesTitle->setFont(look::uiFont(12, QFont::Bold));
        _pathVariablesTitle->setContentsMargins(16, 8, 16, 0);
        layout->addWidget(_pathVariablesTitle);
        _pathVariablesEditor = new PathVariablesEditor(_provider, _paramsPane);
        layout->addWidget(_pathVariablesEditor, 2);
    }
    if (!_pathVariablesEditor) return;
    _pathVariablesTitle->setVisible(any);
    _pathVariablesEditor->setVisible(any);
}

namespace {

void replacePage(QStackedWidget* stack, int index, QWidget* page) {
    QWidget* placeholder = stack->widget(index);
    stack->insertWidget(index, page);
    stack->removeWidget(placeholder);
    delete placeholder;
}

}  // namespace

void RequestTabs::_ensurePage(int page) {
    QWidget* made = nullptr;
    if (page == authorizationPage && !_authEditor) made = _authEditor = new AuthEditor(_provider);
    if (page == headersPage && !_headersEditor)
        made = _headersEditor = new HeadersEditor(_provider);
    if (page == settingsPage && !_settingsEditor)
        made = _settingsEditor = new RequestSettingsEditor(_provider);
    if (page == scriptsPage && !_scriptsEditor)
        made = _scriptsEditor = new ScriptsEditor(_provider);
    if (page == assertionsPage && !_assertionsEditor)
        made = _assertionsEditor = new AssertionsEditor(_provider);
    if (made) replacePage(_pages, page, made);
}

void RequestTabs::_ensureBodyPage(int index) {
    if (index <= 0 || index >= int(std::size(_bodyPagesMade)) || _bodyPagesMade[index]) return;
    _bodyPagesMade[index] = true;
    QWidget* made = nullptr;
    if (index == 1) made = new FormFieldsEditor(_provider);
    if (index == 2) made = new MultipartEditor(_provider);
    if (index == 3) made = new BodyFileEditor(_provider);
    if (index == 4) made = new GraphqlEditor(_provider);
    if (made) replacePage(_bodyStack, index, made);
}

void RequestTabs::_select(int page) {
    if (page == _pages->currentIndex()) return;
    _ensurePage(page);
    // A page shown again starts from the active request's values.
    if (page == paramsPage) {
        _paramsEditor->reload();
        if (_pathVariablesEditor) _pathVariablesEditor->reload();
    }
    if (page == authorizationPage) _authEditor->reload();
    if (page == headersPage) _headersEditor->reload();
    if (page == scriptsPage) _scriptsEditor->reload();
    if (page == assertionsPage) _assertionsEditor->reload();
    if (page == settingsPage) _settingsEditor->reload();
    _pages->setCurrentIndex(page);
}

void RequestTabs::_redraw() {
    _redrawCountAndType();
    _redrawPathVariables();
    _redrawBody();
}

void RequestTabs::_redrawCountAndType() {
    const RequestModel& request = _provider.request();

    // What will be sent: rows switched off are not counted.
    const qsizetype count = request.params.size() - request.disabledParams.size();
    _paramsCount->setText(count > 0 ? QString::number(count) : QString());
    _paramsCount->setVisible(count > 0);
    _tabController->button(paramsPage)
        ->setAccessibleDescription(count > 0 ? QString::number(count) + u" parameters"_s
                                             : QString());

    int typeIndex = -1;
    if (request.bodyKind.isEmpty()) {
        for (int i = 0; i < kTextTypes; ++i)
            if (kContentTypes[i].contentType == request.bodyContentType) typeIndex = i;
    } else {
        for (int i = kTextTypes; i < int(std::size(kContentTypes)); ++i)
            if (kContentTypes[i].kind == request.bodyKind) typeIndex = i;
    }
    _ensureBodyPage(bodyPageOf(request.bodyKind));
    _bodyStack->setCurrentIndex(bodyPageOf(request.bodyKind));
    if (typeIndex < 0) {
        // A stored value outside the five: shown as it is; picking an entry replaces it.
        _contentTypeSelector->setPlaceholderText(request.bodyContentType);
    }
    _contentTypeSelector->setCurrentIndex(typeIndex);
}

void RequestTabs::_redrawBody() {
    if (_lastTabId != _provider.activeTabId()) {
        _updateBodyController();
        return;
    }
    // The body this editor just wrote comes back as the same shared text: the field holds
    // it already, and reading the whole body back out of it again would cost a copy per
    // keystroke.
    const std::optional<QString>& body = _provider.request().body;
    if (body && body->isSharedWith(_shownBody)) return;
    if (_bodyText->text() != body.value_or(QString())) _updateBodyController();
}

void RequestTabs::_updateBodyController() {
    _isUpdating = true;
    const QString body = _provider.request().body.value_or(QString());
    // Replacing the text drops any selection and leaves the caret at the start.
    if (_bodyText->text() != body) _bodyText->show(body);
    _shownBody = body;
    _lastTabId = _provider.activeTabId();
    _isUpdating = false;
}
