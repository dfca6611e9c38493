/*
 * Draws and measures the rows of the saved tree from one set of rectangles. contentRect insets the
 * row, arrowRect cuts the indented arrow cell from it, and labelRect takes what is left. paint
 * lays the row out on those and reads what to show from the model's roles. _nameWidth repeats
 * paint's horizontal steps to find the room left for the name, which both the elided text and the
 * tooltip depend on, so the two must change together.
 */
#include "widgets/sidebar/saved_tree_delegate.h"

#include "look/fonts.h"
#include "look/icons.h"
#include "look/palette.h"
#include "widgets/sidebar/saved_tree_model.h"
#include "widgets/sidebar/saved_tree_view.h"

#include <QAbstractItemView>
#include <QHelpEvent>
#include <QPainter>
#include <QToolTip>

using namespace Qt::StringLiterals;
using look::Icon;

namespace {
constexpr int kSideInset = 8;
// Used at both ends of the label, and again between the icon or method and the name.
constexpr int kLabelPadding = 8;
constexpr int kFolderIconSize = 16;
// Leaves 2 pixels free on either side in the 20-pixel arrow cell.
constexpr int kArrowIconSize = 16;
constexpr qreal kRadius = 6;
}  // namespace

SavedTreeDelegate::SavedTreeDelegate(QObject* parent) : QStyledItemDelegate(parent) {}

QColor SavedTreeDelegate::_getMethodColor(const QString& method) {
    return look::methodColor(method);
}

// A 200 by 32 row at the origin gives a 184 by 30 area at (8, 1); the spare pixel above and below
// keeps the highlights of neighbouring rows apart.
QRect SavedTreeDelegate::contentRect(const QRect& rowRect) {
    return rowRect.adjusted(kSideInset, 1, -kSideInset, -1);
}

QRect SavedTreeDelegate::arrowRect(const QRect& rowRect, int depth) {
    const QRect content = contentRect(rowRect);
    return {content.left() + depth * kIndentPerLevel, content.top(), kArrowWidth, content.height()};
}

// QRect::right() is the last pixel inside, hence the + 1 on both edges: in a 200-pixel row at
// depth 2 the arrow cell covers 40 to 59 and the label starts at 60, 132 wide. Deep nesting can
// push the left edge past the content's, and the width is then held at 0.
QRect SavedTreeDelegate::labelRect(const QRect& rowRect, int depth) {
    const QRect content = contentRect(rowRect);
    const int left = arrowRect(rowRect, depth).right() + 1;
    return {left, content.top(), std::max(0, content.right() + 1 - left), content.height()};
}

QSize SavedTreeDelegate::sizeHint(const QStyleOptionViewItem&, const QModelIndex& index) const {
    const bool zone = index.data(SavedTreeModel::IsDropZoneRole).toBool();
    return {0, zone ? kDropZoneHeight : kRowHeight};
}

void SavedTreeDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option,
                              const QModelIndex& index) const {
    // Null when the option carries no widget or another kind of view; the row is then painted
    // without drop tint or focus ring.
    const auto* view = qobject_cast<const SavedTreeView*>(option.widget);
    const bool dropHover = view && view->dropHoverRow() == index.row();
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);

    // The drop zone has no entry behind it, so it is finished here, before the entry roles are
    // read. It stays blank until a drag is over it.
    if (index.data(SavedTreeModel::IsDropZoneRole).toBool()) {
        if (dropHover) {
            painter->setFont(look::resized(option.font, 11, QFont::Normal));
            painter->setPen(QColor::fromRgba(look::kMutedGrey));
            painter->drawText(option.rect, Qt::AlignCenter, u"Move to Root"_s);
        }
        painter->restore();
        return;
    }

    const int depth = index.data(SavedTreeModel::DepthRole).toInt();
    const bool folder = index.data(SavedTreeModel::IsFolderRole).toBool();
    const bool active = index.data(SavedTreeModel::IsActiveRole).toBool();
    const QRect content = contentRect(option.rect);
    const QRect arrow = arrowRect(option.rect, depth);
    const QRect label = labelRect(option.rect, depth);

    if (dropHover) {
        painter->setPen(Qt::NoPen);
        painter->setBrush(QColor::fromRgba(look::kDropTint));
        painter->drawRoundedRect(QRectF(content), kRadius, kRadius);
    }
    if (folder) {
        const bool expanded = index.data(SavedTreeModel::IsExpandedRole).toBool();
        const QRectF icon(0, 0, kArrowIconSize, kArrowIconSize);
        look::paintIcon(*painter, expanded ? Icon::arrowDown : Icon::arrowRight,
                        icon.translated(QRectF(arrow).center() - icon.center()),
                        QColor::fromRgba(look::kLightCaption));
    }
    // Painted after the drop tint, which covers the arrow too, and before the text, which has to
    // lie on top of both.
    if (active) {
        painter->setPen(Qt::NoPen);
        painter->setBrush(QColor::fromRgba(look::kSelectedBackground));
        painter->drawRoundedRect(QRectF(label), kRadius, kRadius);
    }
    if (view && view->showsKeyboardFocus() && (option.state & QStyle::State_HasFocus)) {
        painter->setPen(QPen(QColor::fromRgba(look::kAccent), 1));
        // The brush may still hold a highlight colour from the steps above and would fill the
        // ring. The half-pixel inset below puts the 1-pixel pen on pixel centres, inside the
        // label.
        painter->setBrush(Qt::NoBrush);
        painter->drawRoundedRect(QRectF(label).adjusted(0.5, 0.5, -0.5, -0.5), kRadius, kRadius);
    }

    // The method and the name share one baseline, centred for the name's font.
    const QFont nameFont = look::resized(option.font, 13, active ? QFont::Medium : QFont::Normal);
    // With a label 30 high, ascent 12 and descent 4, the baseline lies (30 + 12 - 4) / 2 = 19
    // below the top, leaving 7 pixels free above and below the text.
    const QFontMetrics nameMetrics(nameFont);
    const int baseline =
        label.top() + (label.height() + nameMetrics.ascent() - nameMetrics.descent()) / 2;

    int x = label.left() + kLabelPadding;
    if (folder) {
        const QRectF icon(x, label.center().y() - kFolderIconSize / 2.0 + 0.5, kFolderIconSize,
                          kFolderIconSize);
        look::paintIcon(*painter, Icon::folder, icon, QColor::fromRgba(look::kFolderAmber));
        x += kFolderIconSize + kLabelPadding;
    } else {
        const QString method = index.data(SavedTreeModel::MethodRole).toString();
        if (!method.isEmpty()) {
            const QFont font = look::resized(option.font, 10, QFont::Bold);
            painter->setFont(font);
            painter->setPen(_getMethodColor(method));
            painter->drawText(QPoint(x, baseline), method);
            x += QFontMetrics(font).horizontalAdvance(method) + kLabelPadding;
        }
    }

    painter->setFont(nameFont);
    painter->setPen(QColor::fromRgba(active ? look::kAccent : look::kNearBlack));
    painter->drawText(QPoint(x, baseline),
                      nameMetrics.elidedText(index.data(Qt::DisplayRole).toString(), Qt::ElideRight,
                                             _nameWidth(option, index)));
    painter->restore();
}

// Follows the same steps and the same bold 10 method font as paint. For a top-level folder in a
// 200-pixel row the label covers 28 to 191, the name starts at 28 + 8 + 16 + 8 = 60 and may reach
// 183, so it has 124 pixels.
int SavedTreeDelegate::_nameWidth(const QStyleOptionViewItem& option, const QModelIndex& index) {
    const QRect label = labelRect(option.rect, index.data(SavedTreeModel::DepthRole).toInt());
    int x = label.left() + kLabelPadding;
    const int right = label.right() - kLabelPadding;
    if (index.data(SavedTreeModel::IsFolderRole).toBool()) {
        x += kFolderIconSize + kLabelPadding;
    } else if (const QString method = index.data(SavedTreeModel::MethodRole).toString();
               !method.isEmpty()) {
        x += QFontMetrics(look::resized(option.font, 10, QFont::Bold)).horizontalAdvance(method) +
             kLabelPadding;
    }
    return std::max(0, right - x + 1);
}

bool SavedTreeDelegate::helpEvent(QHelpEvent* event, QAbstractItemView* view,
                                  const QStyleOptionViewItem& option, const QModelIndex& index) {
    if (event->type() != QEvent::ToolTip || !index.isValid())
        return QStyledItemDelegate::helpEvent(event, view, option, index);
    // The whole name, only where the row shows it cut (the active row's name is the wider,
    // medium weight).
    const QString name = index.data(Qt::DisplayRole).toString();
    const QFont font = look::resized(option.font, 13, QFont::Medium);
    // The drop zone has no display text, so its width of 0 never exceeds the room and no tooltip
    // appears.
    if (QFontMetrics(font).horizontalAdvance(name) > _nameWidth(option, index)) {
        QToolTip::showText(event->globalPos(), name, view);
    } else {
        QToolTip::hideText();
        event->ignore();
    }
    return true;
}
