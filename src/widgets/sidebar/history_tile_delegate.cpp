/*
 * Paints a history row as a day heading or as a tile with method, URL and status, and offers the
 * whole URL as a tooltip. The drawn URL and the tooltip decision both take their room from
 * _urlWidth. That method works the columns out again from the row's rectangle, so a change to the
 * insets, the status font or the method column in paint must be matched there.
 */
#include "widgets/sidebar/history_tile_delegate.h"

#include "look/fonts.h"
#include "look/palette.h"
#include "widgets/common/elided_url.h"
#include "widgets/sidebar/history_list_model.h"
#include "widgets/sidebar/history_list_view.h"

#include <QAbstractItemView>
#include <QHelpEvent>
#include <QPainter>
#include <QToolTip>

namespace {
constexpr int kSideInset = 8;
constexpr int kTilePadding = 8;
constexpr int kGap = 8;
constexpr qreal kRadius = 8;
}  // namespace

HistoryTileDelegate::HistoryTileDelegate(QObject* parent) : QStyledItemDelegate(parent) {}

QColor HistoryTileDelegate::_getMethodColor(const QString& method) {
    return look::methodColor(method);
}

QSize HistoryTileDelegate::sizeHint(const QStyleOptionViewItem&, const QModelIndex& index) const {
    // Width 0 asks for no room of its own, so a long URL does not widen the list.
    return {0, index.data(HistoryListModel::IsHeadingRole).toBool() ? kHeadingHeight : kTileHeight};
}

void HistoryTileDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option,
                                const QModelIndex& index) const {
    // Every way out, the heading's early return included, must restore the painter, because the
    // view goes on to draw other rows with it.
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    const QRect content = option.rect.adjusted(kSideInset, 0, -kSideInset, 0);

    if (index.data(HistoryListModel::IsHeadingRole).toBool()) {
        painter->setFont(look::resized(option.font, 11, QFont::Bold));
        painter->setPen(QColor::fromRgba(look::kCaption));
        painter->drawText(content.adjusted(kTilePadding, 8, -kTilePadding, 0),
                          Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine,
                          index.data(Qt::DisplayRole).toString());
        painter->restore();
        return;
    }

    // One pixel off the top and bottom leaves 2 pixels between the backgrounds of neighbouring
    // tiles.
    const QRect tile = content.adjusted(0, 1, 0, -1);
    // Null when the widget is of another class; the tile is then drawn with neither press nor
    // focus.
    const auto* view = qobject_cast<const HistoryListView*>(option.widget);
    const bool pressed = view && view->pressedRow() == index.row();
    const bool hovered = option.state & QStyle::State_MouseOver;
    // Focus is outlined only while it was last moved with the keyboard.
    const bool focused = view && view->hasFocus() && (option.state & QStyle::State_HasFocus) &&
                         view->window()->testAttribute(Qt::WA_KeyboardFocusChange);
    if (pressed || hovered) {
        painter->setPen(Qt::NoPen);
        // A held tile is usually under the pointer too, so the pressed tint is chosen first.
        painter->setBrush(QColor::fromRgba(pressed ? look::kPressedTint : look::kHoverTint));
        painter->drawRoundedRect(QRectF(tile), kRadius, kRadius);
    }
    if (focused) {
        painter->setPen(QPen(QColor::fromRgba(look::kAccent), 1));
        painter->setBrush(Qt::NoBrush);
        // Half a pixel inwards centres the 1-pixel pen on the tile's outermost pixels, so the line
        // is crisp and stays inside.
        painter->drawRoundedRect(QRectF(tile).adjusted(0.5, 0.5, -0.5, -0.5), kRadius, kRadius);
    }

    // Method, URL and status share one baseline, centred for the URL's font.
    const QFont urlFont = look::resized(option.font, 12, QFont::Normal);
    const QFontMetrics urlMetrics(urlFont);
    // Centres the span from ascent to descent. With top 0, height 30, ascent 12 and descent 4 the
    // baseline is (30 + 12 - 4) / 2 = 19, so the text runs from 7 to 23 with 7 pixels free on
    // either side.
    const int baseline =
        tile.top() + (tile.height() + urlMetrics.ascent() - urlMetrics.descent()) / 2;
    int left = tile.left() + kTilePadding;
    const int right = tile.right() - kTilePadding;

    // A long method ("DELETE") is set a little smaller so that it stays whole within the
    // column; only an unusually long one is cut.
    const QString method = index.data(HistoryListModel::MethodRole).toString();
    // Three pixels of the column stay clear, so that a full-width method does not touch the URL.
    const int methodRoom = kMethodColumnWidth - 3;
    QFont methodFont = look::resized(option.font, 10, QFont::Bold);
    // Each pass measures the current font before shrinking it: first the starting size, then 9. At
    // 8 the loop ends whether or not the method fits, and the eliding below cuts what is still too
    // wide.
    for (int size = 9; size >= 8 && QFontMetrics(methodFont).horizontalAdvance(method) > methodRoom;
         --size) {
        methodFont.setPixelSize(size);
    }
    painter->setFont(methodFont);
    painter->setPen(_getMethodColor(method));
    painter->drawText(QPoint(left, baseline),
                      QFontMetrics(methodFont).elidedText(method, Qt::ElideRight, methodRoom));
    left += kMethodColumnWidth;

    const QString status = index.data(HistoryListModel::StatusTextRole).toString();
    if (!status.isEmpty()) {
        const QFont statusFont = look::resized(option.font, 11, QFont::Normal);
        const int width = QFontMetrics(statusFont).horizontalAdvance(status);
        painter->setFont(statusFont);
        painter->setPen(index.data(HistoryListModel::StatusColorRole).value<QColor>());
        // QRect's right edge is the last pixel inside, hence the + 1: a status 20 wide ending at
        // pixel 199 starts at 180.
        painter->drawText(QPoint(right - width + 1, baseline), status);
    }

    painter->setFont(urlFont);
    painter->setPen(QColor::fromRgba(look::kDarkGreyText));
    painter->drawText(QPoint(left, baseline), shownUrl(option, index));
    painter->restore();
}

QString HistoryTileDelegate::shownUrl(const QStyleOptionViewItem& option,
                                      const QModelIndex& index) {
    // Host first: URLs of one API share it, and their path and query tell them apart.
    return elideUrl(index.data(HistoryListModel::UrlRole).toString(),
                    QFontMetrics(look::resized(option.font, 12, QFont::Normal)),
                    _urlWidth(option, index));
}

int HistoryTileDelegate::_urlWidth(const QStyleOptionViewItem& option, const QModelIndex& index) {
    const QRect content = option.rect.adjusted(kSideInset, 0, -kSideInset, 0);
    const int left = content.left() + kTilePadding + kMethodColumnWidth;
    int right = content.right() - kTilePadding;
    const QString status = index.data(HistoryListModel::StatusTextRole).toString();
    // For a row 300 wide starting at 0, the right edge is 299 - 8 - 8 = 283. A status 20 wide
    // takes 28 with its gap, so the URL may reach pixel 255; without a status it keeps the full
    // room.
    if (!status.isEmpty())
        right -=
            QFontMetrics(look::resized(option.font, 11, QFont::Normal)).horizontalAdvance(status) +
            kGap;
    // In a very narrow row the edges cross, and the width is then 0 rather than negative.
    return std::max(0, right - left + 1);
}

bool HistoryTileDelegate::helpEvent(QHelpEvent* event, QAbstractItemView* view,
                                    const QStyleOptionViewItem& option, const QModelIndex& index) {
    if (event->type() != QEvent::ToolTip || index.data(HistoryListModel::IsHeadingRole).toBool())
        return QStyledItemDelegate::helpEvent(event, view, option, index);
    // The whole URL, only where the tile shows it cut.
    const QString url = index.data(HistoryListModel::UrlRole).toString();
    const QFont urlFont = look::resized(option.font, 12, QFont::Normal);
    // Measures the uncut URL in the font shownUrl elides with, so the tooltip appears just when
    // the URL is wider than its room.
    if (QFontMetrics(urlFont).horizontalAdvance(url) > _urlWidth(option, index)) {
        QToolTip::showText(event->globalPos(), url, view);
    } else {
        // Takes away a tooltip that may still be showing for another tile.
        QToolTip::hideText();
        event->ignore();
    }
    return true;
}
