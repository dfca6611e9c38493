#include "widgets/editor/key_value_editor.h"

#include "look/fonts.h"
#include "look/icons.h"
#include "look/palette.h"
#include "providers/request_provider.h"
#include "widgets/common/field_limits.h"
#include "widgets/common/text_color.h"
#include "widgets/editor/variable_tint.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QToolButton>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

KeyValueEditor::KeyValueEditor(RequestProvider& provider, Look look, QWidget* parent)
    : QWidget(parent),
      _provider(provider),
      _look(std::move(look)),
      _addButton(new QPushButton(_look.addLabel, this)),
      _scrollArea(new QScrollArea(this)),
      _rowsHost(new QWidget),
      _rowsLayout(new QVBoxLayout(_rowsHost)),
      _emptyLabel(_look.emptyText.isEmpty() ? nullptr : new QLabel(_look.emptyText, this)) {
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(16, 8, 16, 8);
    column->setSpacing(6);

    auto* header = new QHBoxLayout;
    header->addStretch(1);
    _addButton->setObjectName(u"addRowButton"_s);
    _addButton->setAccessibleName(_look.addLabel);
    _addButton->setFlat(true);
    _addButton->setAutoDefault(false);
    _addButton->setCursor(Qt::PointingHandCursor);
    _addButton->setFont(look::uiFont(13, QFont::Medium));
    // The theme's text-button colour (the palette's link colour): the accent itself is too
    // dark to read on the dark theme's background.
    _addButton->setStyleSheet(
        u"QPushButton { color: palette(link); border: none; padding: 6px 10px;"
        " border-radius: 6px; background: transparent; }"
        "QPushButton:hover, QPushButton:focus { background: rgba(127, 127, 127, 36); }"_s);
    _tintAddButton();
    header->addWidget(_addButton);
    column->addLayout(header);
    connect(_addButton, &QPushButton::clicked, this, [this] {
        _addPressed();
        // Typing goes on in the row just made.
        if (!_rows.isEmpty()) _rows.constLast().key->setFocus(Qt::OtherFocusReason);
    });

    _scrollArea->setFrameShape(QFrame::NoFrame);
    _scrollArea->setWidgetResizable(true);
    _scrollArea->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    _rowsLayout->setContentsMargins(0, 0, 0, 0);
    _rowsLayout->setSpacing(8);
    _rowsLayout->addStretch(1);
    _scrollArea->setWidget(_rowsHost);
    column->addWidget(_scrollArea, 1);

    if (_emptyLabel) {
        _emptyLabel->setObjectName(u"emptyText"_s);
        _emptyLabel->setAlignment(Qt::AlignCenter);
        _emptyLabel->setWordWrap(true);
        setTextColor(_emptyLabel, QColor::fromRgba(look::kCaption));
        column->addWidget(_emptyLabel, 1);
    }

    connect(&_provider, &RequestProvider::activeTabChanged, this, &KeyValueEditor::_redraw);
    connect(&_provider, &RequestProvider::tabChanged, this,
            [this](const QString& id, TabFields fields) {
                if (fields & _field() && id == _provider.activeTabId()) _redraw();
            });
}

KeyValueEditor::~KeyValueEditor() = default;

void KeyValueEditor::reload() {
    _initControllers();
}

void KeyValueEditor::_redraw() {
    // The rows' own writes leave the two maps equal, so this rebuilds only for another tab
    // or a map replaced elsewhere (a sample, an opened request). Rows left standing over a
    // replaced map would show entries that are not sent, and the next edit would write
    // them back over the new map.
    if (_lastTabId != _provider.activeTabId() || _map() != _mapFromRows()) _initControllers();
}

void KeyValueEditor::_initControllers() {
    _updating = true;
    for (const Row& row : std::as_const(_rows)) {
        _rowsLayout->removeWidget(row.line);
        row.line->hide();
        row.line->deleteLater();  // a row's own signal may be on the stack
    }
    _rows.clear();
    for (const auto& [key, value] : _map()) _appendRow(key, value);
    _lastTabId = _provider.activeTabId();
    _updating = false;
    _showRowsOrEmpty();
}

void KeyValueEditor::_appendEmptyRow() {
    _appendRow(QString(), QString());
    _showRowsOrEmpty();
}

OrderedMap KeyValueEditor::_mapFromRows() const {
    OrderedMap map;
    for (const Row& row : _rows) {
        const QString key = row.key->text();
        if (key.isEmpty()) continue;
        map.set(key, row.value->text());
    }
    return map;
}

void KeyValueEditor::_appendRow(const QString& key, const QString& value) {
    auto* line = new QWidget(_rowsHost);
    auto* layout = new QHBoxLayout(line);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(8);

    auto* keyField = new QLineEdit(line);
    keyField->setMaxLength(kNoLengthLimit);
    keyField->setText(key);
    keyField->setPlaceholderText(u"Key"_s);
    keyField->setAccessibleName(u"Key"_s);
    _applyFieldStyle(keyField);
    auto* valueField = new QLineEdit(line);
    valueField->setMaxLength(kNoLengthLimit);
    valueField->setText(value);
    valueField->setPlaceholderText(u"Value"_s);
    valueField->setAccessibleName(u"Value"_s);
    _applyFieldStyle(valueField);
    auto* remove = new QToolButton(line);
    remove->setIcon(look::icon(look::Icon::trash, QColor::fromRgba(look::kCaption), 18));
    remove->setIconSize(QSize(18, 18));
    remove->setAutoRaise(true);
    remove->setCursor(Qt::PointingHandCursor);
    remove->setAccessibleName(u"Delete row"_s);
    remove->setToolTip(u"Delete row"_s);

    layout->addWidget(keyField, 1);
    layout->addWidget(valueField, 1);
    layout->addWidget(remove);
    _rowsLayout->insertWidget(static_cast<int>(_rows.size()), line);
    line->show();  // at once, not when the layout gets round to it
    _rows.append(Row{line, keyField, valueField});

    // Every keystroke rebuilds and writes the whole map (unless the rows are being built).
    auto edited = [this] {
        if (!_updating) _rowsEdited();
    };
    connect(keyField, &QLineEdit::textChanged, this, edited);
    connect(valueField, &QLineEdit::textChanged, this, edited);
    VariableTint::attach(keyField, _provider.environments());
    VariableTint::attach(valueField, _provider.environments());
    connect(remove, &QToolButton::clicked, this, [this, line] { _deleteRow(line); });
}

void KeyValueEditor::_deleteRow(QWidget* line) {
    for (qsizetype i = 0; i < _rows.size(); ++i) {
        if (_rows.at(i).line != line) continue;
        _rows.removeAt(i);
        _rowsLayout->removeWidget(line);
        line->hide();
        line->deleteLater();  // its delete button is still delivering the click
        _showRowsOrEmpty();
        _rowsEdited();
        return;
    }
}

void KeyValueEditor::_tintAddButton() {
    const QColor link = palette().color(QPalette::Link);
    if (link == _addIconColor) return;
    _addIconColor = link;
    _addButton->setIcon(look::icon(look::Icon::plus, link, 16));
}

void KeyValueEditor::changeEvent(QEvent* event) {
    QWidget::changeEvent(event);
    if (event->type() == QEvent::PaletteChange) _tintAddButton();
}

void KeyValueEditor::_showRowsOrEmpty() {
    const bool empty = _rows.isEmpty();
    if (_emptyLabel) {
        _scrollArea->setVisible(!empty);
        _emptyLabel->setVisible(empty);
    }
}

void KeyValueEditor::_applyFieldStyle(QLineEdit* field) const {
    field->setMinimumHeight(34);
    field->setFont(look::uiFont(13));
    const QString accent = look::css(QColor::fromRgba(look::kAccent));
    if (_look.outlined) {
        field->setStyleSheet(
            u"QLineEdit { border: 1px solid palette(mid); border-radius: 6px; padding: 0 10px;"
            " background: palette(base); }"
            "QLineEdit:focus { border: 1px solid %1; }"_s.arg(accent));
    } else {
        field->setStyleSheet(
            u"QLineEdit { border: none; border-bottom: 1px solid palette(mid); border-radius: 0;"
            " padding: 0 2px; background: transparent; }"
            "QLineEdit:focus { border-bottom: 2px solid %1; }"_s.arg(accent));
    }
}
