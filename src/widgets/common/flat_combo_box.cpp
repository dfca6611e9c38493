/*
 * Paints a combo box by hand in a fixed order: hover shade, elided text, arrow, underline, focus
 * ring, so later parts lie over earlier ones. The hover and focus handlers record flags that the
 * next paint reads, and the colour setters store a colour and ask for a repaint. sizeHint() and
 * paintEvent() rely on the same padding and arrow constants, so a change to one must be matched in
 * the other.
 */
#include "widgets/common/flat_combo_box.h"

#include "widgets/common/accessibility.h"

#include <cmath>

#include <QFocusEvent>
#include <QFontMetricsF>
#include <QPainter>
#include <QPainterPath>
#include <QStyleOptionFocusRect>

namespace {
constexpr int kPadding = 8;
constexpr int kArrowWidth = 8;
constexpr int kArrowGap = 6;
}  // namespace

FlatComboBox::FlatComboBox(QWidget* parent) : QComboBox(parent) {
    accessibility::install();
    setFocusPolicy(Qt::StrongFocus);
    setAttribute(Qt::WA_Hover);
    setSizeAdjustPolicy(QComboBox::AdjustToContents);
}

void FlatComboBox::setTextColor(const QColor& color) {
    _textColor = color;
    update();
}

QColor FlatComboBox::textColor() const {
    return _textColor.isValid() ? _textColor : palette().color(QPalette::Text);
}

void FlatComboBox::setUnderlineColor(const QColor& color) {
    _underlineColor = color;
    update();
}

QSize FlatComboBox::sizeHint() const {
    // Fractional advances: leave a pixel so that the widest entry is never elided.
    const QFontMetricsF metrics(font());
    qreal widest = metrics.horizontalAdvance(placeholderText());
    for (int i = 0; i < count(); ++i)
        widest = std::max(widest, metrics.horizontalAdvance(itemText(i)));
    // A widest text of 50.3 pixels gives 8 + 51 + 1 + 6 + 8 + 8 = 82; paintEvent() takes 30 off
    // again, which leaves 52 for the text.
    return {kPadding + static_cast<int>(std::ceil(widest)) + 1 + kArrowGap + kArrowWidth + kPadding,
            static_cast<int>(std::ceil(metrics.height())) + 12};
}

QSize FlatComboBox::minimumSizeHint() const {
    return sizeHint();
}

void FlatComboBox::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRect area = rect();
    if (_hovered && isEnabled()) {
        QColor shade = textColor();
        shade.setAlpha(20);
        p.fillRect(area, shade);
    }

    const QString text = currentIndex() >= 0 ? currentText() : placeholderText();
    const QColor color = textColor();
    const QRect textRect = area.adjusted(kPadding, 0, -(kPadding + kArrowWidth + kArrowGap), 0);
    p.setFont(font());
    p.setPen(color);
    p.drawText(textRect, Qt::AlignVCenter | Qt::AlignLeft,
               fontMetrics().elidedText(text, Qt::ElideRight, textRect.width()));

    // QRect::right() is one less than the true edge, hence the + 1. At a width of 82, cx is 70 and
    // the arrow spans 66 to 74, leaving 8 pixels of padding.
    const qreal cx = area.right() - kPadding - kArrowWidth / 2.0 + 1;
    const qreal cy = area.center().y() + 1;
    QPainterPath arrow;
    arrow.moveTo(cx - kArrowWidth / 2.0, cy - 2);
    arrow.lineTo(cx + kArrowWidth / 2.0, cy - 2);
    arrow.lineTo(cx, cy + 3);
    arrow.closeSubpath();
    p.setPen(Qt::NoPen);
    p.setBrush(color);
    p.drawPath(arrow);

    // bottom() is the last row inside the rectangle, so starting one above it fills exactly the
    // last two rows.
    if (_underlineColor.isValid())
        p.fillRect(QRect(area.left(), area.bottom() - 1, area.width(), 2), _underlineColor);

    if (hasFocus() && _keyboardFocus) {
        QStyleOptionFocusRect option;
        option.initFrom(this);
        option.rect = area.adjusted(1, 1, -1, -1);
        style()->drawPrimitive(QStyle::PE_FrameFocusRect, &option, &p, this);
    }
}

void FlatComboBox::enterEvent(QEnterEvent* event) {
    _hovered = true;
    update();
    QComboBox::enterEvent(event);
}

void FlatComboBox::focusInEvent(QFocusEvent* event) {
    const Qt::FocusReason reason = event->reason();
    // Settled anew at each focus gain, so a mouse click clears it; it need not be reset on focus
    // loss, since paintEvent() also asks hasFocus().
    _keyboardFocus = reason == Qt::TabFocusReason || reason == Qt::BacktabFocusReason ||
                     reason == Qt::ShortcutFocusReason;
    QComboBox::focusInEvent(event);
}

void FlatComboBox::leaveEvent(QEvent* event) {
    _hovered = false;
    update();
    QComboBox::leaveEvent(event);
}
