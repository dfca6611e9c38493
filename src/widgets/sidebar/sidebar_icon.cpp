/*
 * Paints a square icon button by hand from its selected flag, its hover flag and the pressed state
 * kept by the base class. The setter and the enter and leave handlers only record a flag and ask
 * for a repaint, and paintEvent turns the flags into colours. A click does not change the
 * selection here, so whoever owns the button has to call setSelected.
 */
#include "widgets/sidebar/sidebar_icon.h"

#include "look/palette.h"

#include <QPainter>

SidebarIcon::SidebarIcon(look::Icon icon, const QString& accessibleName, int size, QWidget* parent)
    : QAbstractButton(parent), _icon(icon), _size(size) {
    setAccessibleName(accessibleName);
    setFixedSize(size, size);
    setCursor(Qt::PointingHandCursor);
    // Reachable with Tab; a mouse click does not move the focus away from the editors.
    setFocusPolicy(Qt::TabFocus);
}

void SidebarIcon::setSelected(bool selected) {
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
    // Half a pixel in from each edge keeps the smoothed outline inside the widget: a size of 40
    // gives a box from 0.5 to 39.5.
    const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    const qreal radius = _size / 4.0;
    painter.setPen(Qt::NoPen);
    // Selection is tested first, so a selected button looks the same with the pointer over it.
    if (_selected) {
        painter.setBrush(QColor::fromRgba(look::kSelectedBackground));
        painter.drawRoundedRect(box, radius, radius);
    } else if (_hovered || isDown()) {
        painter.setBrush(QColor::fromRgba(look::kStripGrey));
        painter.drawRoundedRect(box, radius, radius);
    }
    // The ring appears only when the window's focus last moved by keyboard.
    if (hasFocus() && window()->testAttribute(Qt::WA_KeyboardFocusChange)) {
        painter.setBrush(Qt::NoBrush);
        painter.setPen(QPen(QColor::fromRgba(look::kAccent), 1.5));
        painter.drawRoundedRect(box.adjusted(0.75, 0.75, -0.75, -0.75), radius, radius);
    }
    // With a size of 40 the icon is 22 wide and is shifted by 9 to sit in the centre.
    const qreal glyphSide = _size * 0.55;
    const QRectF glyphRect(QPointF(0, 0), QSizeF(glyphSide, glyphSide));
    look::paintIcon(painter, _icon,
                    glyphRect.translated(QRectF(rect()).center() - glyphRect.center()),
                    QColor::fromRgba(_selected ? look::kAccent : look::kCaption));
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
