/*
 * Paints a square button whose look depends on a selected flag, a hover flag and whether it is
 * held down. State changes go through small handlers that store a flag and schedule a repaint; the
 * drawing itself happens only in paintEvent, in the order background, focus ring, glyph. The
 * selected flag is separate from the checked state of the base class and changes only through
 * setSelected.
 */
#include "widgets/sidebar_icon.h"

#include <QPainter>

namespace {
constexpr QRgb kSelectedBackground = 0xFFEEF2FF;
constexpr QRgb kHoverBackground = 0xFFF3F4F6;
constexpr QRgb kAccent = 0xFF5D5FEF;
constexpr QRgb kIconGrey = 0xFF6B7280;
}  // namespace

SidebarIcon::SidebarIcon(sidebar_glyphs::Glyph glyph, const QString& accessibleName, int size,
                         QWidget* parent)
    : QAbstractButton(parent), _glyph(glyph), _size(size) {
    setAccessibleName(accessibleName);
    setFixedSize(size, size);
    setCursor(Qt::PointingHandCursor);
    // Reachable with Tab; a mouse click does not move the focus away from the editors.
    setFocusPolicy(Qt::TabFocus);
}

void SidebarIcon::setSelected(bool selected) {
    // Setting the same value again costs no repaint.
    if (_selected == selected) return;
    _selected = selected;
    update();
}

QSize SidebarIcon::sizeHint() const {
    return {_size, _size};
}

void SidebarIcon::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    // The corner radius follows the size: 10 for a button of 40.
    const qreal radius = _size / 4.0;
    painter.setPen(Qt::NoPen);
    // Selected beats hovered and pressed, so only one background is ever drawn.
    if (_selected) {
        painter.setBrush(QColor::fromRgba(kSelectedBackground));
        painter.drawRoundedRect(box, radius, radius);
    } else if (_hovered || isDown()) {
        painter.setBrush(QColor::fromRgba(kHoverBackground));
        painter.drawRoundedRect(box, radius, radius);
    }
    if (hasFocus() && window()->testAttribute(Qt::WA_KeyboardFocusChange)) {
        // The brush is cleared because the background step may have left one set, which would fill
        // the ring.
        painter.setBrush(Qt::NoBrush);
        painter.setPen(QPen(QColor::fromRgba(kAccent), 1.5));
        painter.drawRoundedRect(box.adjusted(0.75, 0.75, -0.75, -0.75), radius, radius);
    }
    // The glyph takes 55 percent of the side. The rectangle starts at the origin and is then moved
    // by the distance between the two centres.
    const qreal glyphSide = _size * 0.55;
    const QRectF glyphRect(QPointF(0, 0), QSizeF(glyphSide, glyphSide));
    sidebar_glyphs::paint(painter, _glyph,
                          glyphRect.translated(QRectF(rect()).center() - glyphRect.center()),
                          QColor::fromRgba(_selected ? kAccent : kIconGrey));
}

void SidebarIcon::enterEvent(QEnterEvent* event) {
    _hovered = true;
    update();
    QAbstractButton::enterEvent(event);
}

void SidebarIcon::leaveEvent(QEvent* event) {
    _hovered = false;
    update();
    QAbstractButton::leaveEvent(event);
}
