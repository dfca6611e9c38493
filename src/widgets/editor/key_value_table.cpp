/*
 * Draws and edits key/value rows without a widget per cell. KeyValueDelegate paints each cell by
 * its column's kind and makes a line edit or combo box only for the cell being edited; each change
 * in that editor is committed at once, through setModelData, to the model. KeyValueTable turns
 * keys and clicks into actions: _activate flips the check box, asks for a row's removal or opens
 * the editor through editCell. The table does not delete rows itself; it emits removeRequested and
 * leaves that to the listener. Painting and editing share fieldRect, so an editor covers the field
 * it replaces.
 */
#include "widgets/editor/key_value_table.h"

#include "look/fonts.h"
#include "look/icons.h"
#include "look/palette.h"
#include "widgets/common/field_limits.h"
#include "widgets/editor/key_value_model.h"
#include "widgets/editor/variable_tint.h"

#include <QApplication>
#include <QComboBox>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

using namespace Qt::StringLiterals;
using ColumnKind = KeyValueModel::ColumnKind;

namespace {

constexpr int kCheckColumnWidth = 36;
constexpr int kRemoveColumnWidth = 40;
constexpr int kIconSize = 18;

}  // namespace

// ---- KeyValueDelegate ------------------------------------------------------------------

KeyValueDelegate::KeyValueDelegate(const KeyValueModel& model, bool outlined,
                                   const EnvironmentProvider& environments, QObject* parent)
    : QStyledItemDelegate(parent), _rows(model), _outlined(outlined), _environments(environments) {}

KeyValueDelegate::~KeyValueDelegate() = default;

// Used by paint and updateEditorGeometry alike, so an editor opens exactly over the painted field.
// An odd pixel goes below: a 43-pixel cell has 43 - 34 = 9 to spare, 4 above and 5 below, and the
// field stays 34 high.
QRect KeyValueDelegate::fieldRect(const QRect& cell) {
    // A 34-pixel field with 8 pixels between rows and between the two fields, as the rows
    // were drawn when each was a pair of line edits.
    const int inset = (cell.height() - 34) / 2;
    return cell.adjusted(4, inset, -4, -(cell.height() - 34 - inset));
}

void KeyValueDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option,
                             const QModelIndex& index) const {
    const KeyValueModel::Column& column = _rows.columns().at(index.column());
    const bool enabled = _rows.rows().value(index.row()).enabled;
    const auto* view = qobject_cast<const QAbstractItemView*>(option.widget);
    // Keyboard focus in an open editor is not focus in the view, so the accent frame shows only
    // while the table itself has the keyboard.
    const bool current = view && view->hasFocus() && view->currentIndex() == index;
    // The theme's palette: under the view's style sheet the option's palette has the page's
    // ground where the fields want theirs.
    const QPalette pal = QApplication::palette();
    const QColor accent = QColor::fromRgba(look::kAccent);
    // The view paints its cells with one painter, so pens, brushes and fonts set here are put back
    // by restore() at the end.
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);

    switch (column.kind) {
        case ColumnKind::enabled: {
            // A copy, because its rectangle, state and palette are replaced; the state is built
            // from scratch, so hover or selection flags of the cell do not reach the box.
            QStyleOptionViewItem box(option);
            const int side = option.widget ? option.widget->style()->pixelMetric(
                                                 QStyle::PM_IndicatorWidth, &option, option.widget)
                                           : 16;
            box.rect = QRect(0, 0, side, side);
            box.rect.moveCenter(option.rect.center());
            box.state = QStyle::State_Enabled | (enabled ? QStyle::State_On : QStyle::State_Off);
            box.palette = pal;
            QStyle* style = option.widget ? option.widget->style() : QApplication::style();
            style->drawPrimitive(QStyle::PE_IndicatorItemViewItemCheck, &box, painter,
                                 option.widget);
            if (current) {
                painter->setPen(QPen(accent, 1.5));
                painter->setBrush(Qt::NoBrush);
                painter->drawRoundedRect(QRectF(box.rect).adjusted(-3.5, -3.5, 3.5, 3.5), 4, 4);
            }
            break;
        }
        case ColumnKind::remove: {
            QRect icon(0, 0, kIconSize, kIconSize);
            icon.moveCenter(option.rect.center());
            if (current || (option.state & QStyle::State_MouseOver)) {
                painter->setPen(current ? QPen(accent, 1.5) : QPen(Qt::NoPen));
                painter->setBrush(QColor(127, 127, 127, 36));
                painter->drawRoundedRect(QRectF(icon).adjusted(-6, -6, 6, 6), 6, 6);
            }
            look::paintIcon(*painter, look::Icon::trash, icon, QColor::fromRgba(look::kCaption));
            break;
        }
        case ColumnKind::text:
        case ColumnKind::choice: {
            // Half a pixel inwards puts a one-pixel line on pixel centres; on whole coordinates
            // antialiasing would spread it over two pixels.
            const QRectF field = QRectF(fieldRect(option.rect)).adjusted(0.5, 0.5, -0.5, -0.5);
            const QColor line = current ? accent : pal.color(QPalette::Mid);
            // A text that cannot be typed in is not drawn as a field.
            if (column.readOnly) {
                if (current) {
                    painter->setPen(QPen(accent, 1.5));
                    painter->setBrush(Qt::NoBrush);
                    painter->drawRoundedRect(field, 6, 6);
                }
            } else if (_outlined) {
                painter->setPen(QPen(line, 1));
                painter->setBrush(pal.color(QPalette::Base));
                painter->drawRoundedRect(field, 6, 6);
            } else {
                painter->setPen(QPen(line, current ? 2 : 1));
                painter->drawLine(field.bottomLeft(), field.bottomRight());
            }
            const QString text = index.data(Qt::DisplayRole).toString();
            // `hint` here means the cell is empty and the column's name is drawn in its place,
            // such as Key; the model's hint is `note` below.
            const bool hint = text.isEmpty();
            QColor ink = pal.color(hint ? QPalette::PlaceholderText : QPalette::Text);
            // A row that is switched off is greyed: it stays, but is not sent.
            if (!enabled && !hint) ink = pal.color(QPalette::PlaceholderText);
            painter->setPen(ink);
            painter->setFont(look::uiFont(13));
            // Only the first line of a long value is drawn, cut at the field's end.
            const QRectF textRect = field.adjusted(_outlined ? 10 : 2, 0, _outlined ? -10 : -2, 0);
            QRectF textArea = textRect;
            const QString note = index.data(KeyValueModel::kHintRole).toString();
            if (!note.isEmpty()) {
                // A hint at the field's end, in the caption colour, the text cut before it.
                painter->setFont(look::uiFont(11));
                // Measured in the small font set just above, plus 8 pixels of gap: a note 60
                // pixels wide takes 68 from the right of textArea.
                const qreal width = painter->fontMetrics().horizontalAdvance(note) + 8;
                painter->setPen(QColor::fromRgba(look::kCaption));
                painter->drawText(textRect, Qt::AlignVCenter | Qt::AlignRight | Qt::TextSingleLine,
                                  note);
                textArea.setRight(textRect.right() - width);
                // Back to the text font before eliding, since elidedText measures with the
                // painter's current font.
                painter->setFont(look::uiFont(13));
                painter->setPen(ink);
            }
            // Cutting to 4096 characters first keeps a huge value from being searched and measured
            // in full at each repaint. A value of "one", a line feed and "two" is drawn as "one".
            const QString shown = painter->fontMetrics().elidedText(
                hint ? column.name : text.left(4096).section(u'\n', 0, 0), Qt::ElideRight,
                static_cast<int>(textArea.width()));
            painter->drawText(textArea, Qt::AlignVCenter | Qt::AlignLeft | Qt::TextSingleLine,
                              shown);
            break;
        }
    }
    painter->restore();
}

QSize KeyValueDelegate::sizeHint(const QStyleOptionViewItem& option,
                                 const QModelIndex& index) const {
    Q_UNUSED(option)
    const ColumnKind kind = _rows.columns().at(index.column()).kind;
    if (kind == ColumnKind::enabled) return {kCheckColumnWidth, kRowHeight};
    if (kind == ColumnKind::remove) return {kRemoveColumnWidth, kRowHeight};
    return {120, kRowHeight};
}

QWidget* KeyValueDelegate::createEditor(QWidget* parent, const QStyleOptionViewItem& option,
                                        const QModelIndex& index) const {
    Q_UNUSED(option)
    const KeyValueModel::Column& column = _rows.columns().at(index.column());
    if (column.kind == ColumnKind::choice) {
        auto* box = new QComboBox(parent);
        box->addItems(column.choices);
        box->setAccessibleName(column.name);
        // Connected after addItems, because filling an empty box selects its first entry and would
        // commit that over the cell's text.
        connect(box, &QComboBox::currentIndexChanged, this,
                [this, box] { Q_EMIT const_cast<KeyValueDelegate*>(this)->commitData(box); });
        return box;
    }
    // The check box and delete columns get no editor; _activate serves them.
    if (column.kind != ColumnKind::text) return nullptr;
    auto* field = new QLineEdit(parent);
    // A QLineEdit holds 32767 characters by default and cuts longer text, and the cut text could
    // then be committed over the full value.
    field->setMaxLength(kNoLengthLimit);
    field->setObjectName(_outlined ? u"outlinedCell"_s : u"underlinedCell"_s);
    field->setPlaceholderText(column.name);
    field->setAccessibleName(column.name);
    field->setFont(look::uiFont(13));
    field->setFrame(false);
    // Each keystroke is written through at once, as the fields of a form are.
    connect(field, &QLineEdit::textEdited, this,
            [this, field] { Q_EMIT const_cast<KeyValueDelegate*>(this)->commitData(field); });
    VariableTint::attach(field, _environments);
    return field;
}

void KeyValueDelegate::setEditorData(QWidget* editor, const QModelIndex& index) const {
    const QString text = index.data(Qt::EditRole).toString();
    if (auto* field = qobject_cast<QLineEdit*>(editor)) {
        // The model echoes each keystroke back; setting the same text again would move the
        // caret to the end and break the field's undo.
        if (field->text() != text) field->setText(text);
    } else if (auto* box = qobject_cast<QComboBox*>(editor)) {
        // findText gives -1 for a text that is not among the choices, and the box is then left as
        // it is. A different entry does emit currentIndexChanged and so a commit, but with the
        // text the model already holds, which setData ignores.
        const int at = box->findText(text);
        if (at >= 0 && at != box->currentIndex()) box->setCurrentIndex(at);
    }
}

// Runs on each commitData. The model drops a text equal to the stored one, so committing again
// when the editor closes writes nothing new.
void KeyValueDelegate::setModelData(QWidget* editor, QAbstractItemModel* model,
                                    const QModelIndex& index) const {
    if (auto* field = qobject_cast<QLineEdit*>(editor))
        model->setData(index, field->text(), Qt::EditRole);
    else if (auto* box = qobject_cast<QComboBox*>(editor))
        model->setData(index, box->currentText(), Qt::EditRole);
}

void KeyValueDelegate::updateEditorGeometry(QWidget* editor, const QStyleOptionViewItem& option,
                                            const QModelIndex& index) const {
    Q_UNUSED(index)
    editor->setGeometry(fieldRect(option.rect));
}

// The base class can toggle a check box on a mouse release by itself. _activate already does that
// for the table, so a second toggle here would undo the first.
bool KeyValueDelegate::editorEvent(QEvent* event, QAbstractItemModel* model,
                                   const QStyleOptionViewItem& option, const QModelIndex& index) {
    Q_UNUSED(event)
    Q_UNUSED(model)
    Q_UNUSED(option)
    Q_UNUSED(index)
    return false;
}

// ---- KeyValueTable ---------------------------------------------------------------------

KeyValueTable::KeyValueTable(KeyValueModel& model, QWidget* parent)
    : QTableView(parent), _rows(model) {
    // The model is set first: the per-column resize modes below need the header to have its
    // sections.
    setModel(&model);
    setFrameShape(QFrame::NoFrame);
    setShowGrid(false);
    setWordWrap(false);
    setSelectionMode(QAbstractItemView::NoSelection);
    // Tab leaves the table instead of walking through its cells; the arrow keys move inside it.
    setTabKeyNavigation(false);
    // A single click is not among the triggers; mouseReleaseEvent opens the editor for it.
    setEditTriggers(QAbstractItemView::AnyKeyPressed | QAbstractItemView::EditKeyPressed |
                    QAbstractItemView::DoubleClicked);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    setMouseTracking(true);
    horizontalHeader()->hide();
    verticalHeader()->hide();
    // Every row is as high as the others: the view then finds rows by arithmetic, and a
    // table of 20,000 rows lays out as fast as one of ten.
    verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    verticalHeader()->setDefaultSectionSize(KeyValueDelegate::kRowHeight);
    horizontalHeader()->setMinimumSectionSize(8);
    for (int c = 0; c < model.columnCount(); ++c) {
        const ColumnKind kind = model.columns().at(c).kind;
        if (kind == ColumnKind::enabled || kind == ColumnKind::remove) {
            horizontalHeader()->setSectionResizeMode(c, QHeaderView::Fixed);
            horizontalHeader()->resizeSection(
                c, kind == ColumnKind::enabled ? kCheckColumnWidth : kRemoveColumnWidth);
        } else {
            horizontalHeader()->setSectionResizeMode(c, QHeaderView::Stretch);
        }
    }
    // Set once: the editors of the cells take the field looks from here.
    const QString accent = look::css(QColor::fromRgba(look::kAccent));
    // The names after # are the object names createEditor gives its line edits, so the two must
    // change together. arg() puts the accent in for both %1.
    setStyleSheet(
        // The cells are drawn on the page's own ground, as the fields were.
        u"QTableView { background: palette(window); border: none; }"
        "QLineEdit#outlinedCell { border: 1px solid %1; border-radius: 6px; padding: 0 9px;"
        " background: palette(base); }"
        "QLineEdit#underlinedCell { border: none; border-bottom: 2px solid %1; border-radius: 0;"
        " padding: 0 2px; background: transparent; }"_s.arg(accent));
}

KeyValueTable::~KeyValueTable() = default;

QRect KeyValueTable::cellRect(int row, int column) const {
    return visualRect(_rows.index(row, column));
}

void KeyValueTable::editCell(int row, int column) {
    const QModelIndex index = _rows.index(row, column);
    // A missing row or column, such as -1 from columnOf, gives an invalid index and nothing
    // happens.
    if (!index.isValid()) return;
    // The cell is made current and scrolled into view first, even for a read-only text, so the
    // editor opens where it can be seen.
    setCurrentIndex(index);
    scrollTo(index);
    if (!(index.flags() & Qt::ItemIsEditable)) return;  // a text shown, not typed in
    edit(index);
    if (QWidget* editor = indexWidget(index)) editor->setFocus(Qt::OtherFocusReason);
    // A field is typed on, not replaced: the view would select all of it.
    if (QLineEdit* field = _field(index)) field->end(false);
}

QLineEdit* KeyValueTable::_field(const QModelIndex& index) const {
    return qobject_cast<QLineEdit*>(indexWidget(index));
}

void KeyValueTable::_activate(const QModelIndex& index) {
    if (!index.isValid()) return;
    switch (_rows.columns().at(index.column()).kind) {
        case ColumnKind::enabled: {
            const bool on = index.data(Qt::CheckStateRole).toInt() == Qt::Checked;
            _rows.setData(index, on ? Qt::Unchecked : Qt::Checked, Qt::CheckStateRole);
            break;
        }
        case ColumnKind::remove:
            Q_EMIT removeRequested(index.row());
            break;
        case ColumnKind::text:
        case ColumnKind::choice:
            editCell(index.row(), index.column());
            break;
    }
}

void KeyValueTable::keyPressEvent(QKeyEvent* event) {
    // While an editor is open, or with a modifier held, keys go straight to the base class.
    if (state() != QAbstractItemView::EditingState && event->modifiers() == Qt::NoModifier) {
        const QModelIndex index = currentIndex();
        const ColumnKind kind =
            index.isValid() ? _rows.columns().at(index.column()).kind : ColumnKind::text;
        switch (event->key()) {
            case Qt::Key_Delete:
                // A table without a delete column has rows that come from elsewhere.
                if (index.isValid() && _rows.columnOf(ColumnKind::remove) >= 0)
                    Q_EMIT removeRequested(index.row());
                // Accepted even when nothing can be removed, so a plain Delete does not reach the
                // view's own handling.
                event->accept();
                return;
            case Qt::Key_Space:
                if (kind == ColumnKind::enabled || kind == ColumnKind::remove) {
                    _activate(index);
                    event->accept();
                    return;
                }
                break;
            case Qt::Key_Return:
            case Qt::Key_Enter:
                if (index.isValid()) {
                    _activate(index);
                    event->accept();
                    return;
                }
                break;
            default:
                break;
        }
    }
    QTableView::keyPressEvent(event);
}

void KeyValueTable::mousePressEvent(QMouseEvent* event) {
    // Remembered for the release, which counts as a click only on the same cell.
    _pressed = indexAt(event->position().toPoint());
    QTableView::mousePressEvent(event);
}

void KeyValueTable::mouseReleaseEvent(QMouseEvent* event) {
    const QModelIndex index = indexAt(event->position().toPoint());
    // Validity is checked apart from equality, because a press and a release both outside the
    // cells give two equal invalid indexes. Pressing on one cell and releasing on another does
    // nothing beyond the base handling.
    const bool clicked = event->button() == Qt::LeftButton && index.isValid() && index == _pressed;
    _pressed = QPersistentModelIndex();
    QTableView::mouseReleaseEvent(event);
    if (!clicked) return;
    // A click on a text cell edits it at once, as a click on a field would.
    const ColumnKind kind = _rows.columns().at(index.column()).kind;
    if (kind == ColumnKind::text || kind == ColumnKind::choice) {
        editCell(index.row(), index.column());
        // There is no field for a combo box or a read-only text. Otherwise the caret, which
        // editCell put at the end, moves to the character under the pointer; the position has to
        // be mapped from the viewport to the field first.
        if (QLineEdit* field = _field(index)) {
            const QPoint at = field->mapFrom(viewport(), event->position().toPoint());
            field->setCursorPosition(field->cursorPositionAt(at));
        }
        return;
    }
    if (kind == ColumnKind::enabled) {
        // Only the box itself and a little around it, as a check box takes clicks.
        QRect box = visualRect(index);
        // visualRect is the whole cell, so this leaves out a 4-pixel rim: in the 36-pixel column
        // the middle 28 pixels take the click.
        if (!box.adjusted(4, 4, -4, -4).contains(event->position().toPoint())) return;
    }
    _activate(index);
}
