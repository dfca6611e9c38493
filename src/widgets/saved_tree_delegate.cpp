/*
 * Paints the rows of the saved tree and works out where their parts lie. The nesting is not taken
 * from the view's own indentation: the model reports a depth, and the static rectangle helpers
 * derive the arrow's and the label's place from it, each building on contentRect. paint() asks the
 * model's roles what kind of row it has and lays down backgrounds first, then icons and text. The
 * drop hover and the keyboard focus come from the view, so they are left out when the widget is
 * not a SavedTreeView.
 */
#include "widgets/saved_tree_delegate.h"

#include "widgets/saved_tree_model.h"
#include "widgets/saved_tree_view.h"
#include "widgets/sidebar_glyphs.h"

#include <QPainter>

using namespace Qt::StringLiterals;
using sidebar_glyphs::Glyph;

namespace {
constexpr int kSideInset = 8;
constexpr int kLabelPadding = 8;
constexpr int kFolderIconSize = 16;
constexpr int kArrowIconSize = 16;
constexpr qreal kRadius = 6;

// The first byte is the alpha, so these are read with fromRgba; fromRgb would ignore it and paint
// kDropHover as a solid colour.
constexpr QRgb kAccent = 0xFF5D5FEF;
constexpr QRgb kActiveBackground = 0xFFEEF2FF;
constexpr QRgb kNearBlack = 0xFF1F2937;
constexpr QRgb kArrowGrey = 0xFF9CA3AF;
constexpr QRgb kCaptionGrey = 0xFF9E9E9E;
constexpr QRgb kFolderAmber = 0xFFFFC107;
// The toolkit's blue at 10 % opacity.
constexpr QRgb kDropHover = 0x1A2196F3;

QFont sized(const QFont& base, int pixelSize, QFont::Weight weight) {
    QFont font = base;
    font.setPixelSize(pixelSize);
    font.setWeight(weight);
    return font;
}
}  // namespace

SavedTreeDelegate::SavedTreeDelegate(QObject* parent) : QStyledItemDelegate(parent) {}

// The comparison is exact, so "PATCH" and a lower-case "get" both come out grey. These values
// carry no alpha byte, hence fromRgb, which makes them opaque.
QColor SavedTreeDelegate::_getMethodColor(const QString& method) {
    if (method == u"GET") return QColor::fromRgb(0x4CAF50);
    if (method == u"POST") return QColor::fromRgb(0xFF9800);
    if (method == u"PUT") return QColor::fromRgb(0x2196F3);
    if (method == u"DELETE") return QColor::fromRgb(0xF44336);
    return QColor::fromRgb(0x9E9E9E);
}

// A row of 240 by 32 at the origin leaves 224 by 30, starting at (8, 1).
QRect SavedTreeDelegate::contentRect(const QRect& rowRect) {
    return rowRect.adjusted(kSideInset, 1, -kSideInset, -1);
}

QRect SavedTreeDelegate::arrowRect(const QRect& rowRect, int depth) {
    const QRect content = contentRect(rowRect);
    return {content.left() + depth * kIndentPerLevel, content.top(), kArrowWidth, content.height()};
}

// Takes what is left of the content after the arrow. QRect::right() is the last pixel inside, so 1
// is added: content ending at pixel 231 with the label starting at 60 gives 232 - 60 = 172. Deep
// nesting in a narrow row stops at width 0 instead of going negative.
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
    const auto* view = qobject_cast<const SavedTreeView*>(option.widget);
    const bool dropHover = view && view->dropHoverRow() == index.row();
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);

    // A drop zone has no label or icons and stays blank until something is dragged over it. It
    // returns early, so it needs its own restore() to match the save() above.
    if (index.data(SavedTreeModel::IsDropZoneRole).toBool()) {
        if (dropHover) {
            painter->setFont(sized(option.font, 11, QFont::Normal));
            painter->setPen(QColor::fromRgba(kCaptionGrey));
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

    // Drawn first and across the whole content. The active background below is opaque and covers
    // only the label, so on an active row the hover shows just around it.
    if (dropHover) {
        painter->setPen(Qt::NoPen);
        painter->setBrush(QColor::fromRgba(kDropHover));
        painter->drawRoundedRect(QRectF(content), kRadius, kRadius);
    }
    if (folder) {
        const bool expanded = index.data(SavedTreeModel::IsExpandedRole).toBool();
        const QRectF icon(0, 0, kArrowIconSize, kArrowIconSize);
        sidebar_glyphs::paint(*painter, expanded ? Glyph::arrowDown : Glyph::arrowRight,
                              icon.translated(QRectF(arrow).center() - icon.center()),
                              QColor::fromRgba(kArrowGrey));
    }
    if (active) {
        painter->setPen(Qt::NoPen);
        painter->setBrush(QColor::fromRgba(kActiveBackground));
        painter->drawRoundedRect(QRectF(label), kRadius, kRadius);
    }
    if (view && view->showsKeyboardFocus() && (option.state & QStyle::State_HasFocus)) {
        painter->setPen(QPen(QColor::fromRgba(kAccent), 1));
        painter->setBrush(Qt::NoBrush);
        // A pen one pixel wide is centred on its path; moving the path in by half a pixel puts the
        // line on whole pixels and inside the label.
        painter->drawRoundedRect(QRectF(label).adjusted(0.5, 0.5, -0.5, -0.5), kRadius, kRadius);
    }

    // The method and the name share one baseline, centred for the name's font.
    const QFont nameFont = sized(option.font, 13, active ? QFont::Medium : QFont::Normal);
    const QFontMetrics nameMetrics(nameFont);
    // For a label at top 1, 30 high, with ascent 13 and descent 3, this gives 1 + (30 + 13 - 3) /
    // 2 = 21. The text then spans 8 to 24, around the middle at 16.
    const int baseline =
        label.top() + (label.height() + nameMetrics.ascent() - nameMetrics.descent()) / 2;

    int x = label.left() + kLabelPadding;
    const int right = label.right() - kLabelPadding;
    if (folder) {
        const QRectF icon(x, label.center().y() - kFolderIconSize / 2.0 + 0.5, kFolderIconSize,
                          kFolderIconSize);
        sidebar_glyphs::paint(*painter, Glyph::folder, icon, QColor::fromRgba(kFolderAmber));
        x += kFolderIconSize + kLabelPadding;
    } else {
        const QString method = index.data(SavedTreeModel::MethodRole).toString();
        // Without a method the name moves up to the left padding.
        if (!method.isEmpty()) {
            const QFont font = sized(option.font, 10, QFont::Bold);
            painter->setFont(font);
            painter->setPen(_getMethodColor(method));
            painter->drawText(QPoint(x, baseline), method);
            x += QFontMetrics(font).horizontalAdvance(method) + kLabelPadding;
        }
    }

    painter->setFont(nameFont);
    painter->setPen(QColor::fromRgba(active ? kAccent : kNearBlack));
    // Both ends are inside the text, hence the 1: from 68 to 223 there are 156 pixels. A longer
    // name is cut with an ellipsis.
    const int width = std::max(0, right - x + 1);
    painter->drawText(
        QPoint(x, baseline),
        nameMetrics.elidedText(index.data(Qt::DisplayRole).toString(), Qt::ElideRight, width));
    painter->restore();
}
