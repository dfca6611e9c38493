/*
 * Paints a checkable button as a pill: fill and outline first, then the focus ring, the mark and
 * the text. The checked, pressed, hovered and enabled states are read from the base class at paint
 * time; the keyboard flag alone is kept here, set by focusInEvent(). sizeHint() and paintEvent()
 * share the padding and mark constants and must agree on them.
 */
#include "widgets/common/toggle_chip.h"

#include "look/palette.h"
#include "look/theme.h"

#include <QFocusEvent>
#include <QPainter>
#include <QPainterPath>

namespace {
constexpr int kPadding = 10;
constexpr int kMark = 10;  // the check mark's box
constexpr int kMarkGap = 5;
}  // namespace

ToggleChip::ToggleChip(const QString& text, QWidget* parent) : QAbstractButton(parent) {
    setText(text);
    setAccessibleName(text);
    setCheckable(true);
    setFocusPolicy(Qt::StrongFocus);
    setAttribute(Qt::WA_Hover);
    setCursor(Qt::PointingHandCursor);
}

QSize ToggleChip::sizeHint() const {
    // One width for both states, so the corner does not shift when it is toggled.
    QFont bolder = font();
    // The bold weight is the one paintEvent() uses when checked. A text 40 pixels wide in it gives
    // 10 + 10 + 5 + 40 + 10 = 75.
    bolder.setWeight(QFont::DemiBold);
    const QFontMetrics metrics(bolder);
    return {kPadding + kMark + kMarkGap + metrics.horizontalAdvance(text()) + kPadding,
            metrics.height() + 10};
}

void ToggleChip::focusInEvent(QFocusEvent* event) {
    const Qt::FocusReason reason = event->reason();
    _keyboardFocus = reason == Qt::TabFocusReason || reason == Qt::BacktabFocusReason ||
                     reason == Qt::ShortcutFocusReason;
    QAbstractButton::focusInEvent(event);
}

void ToggleChip::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QPalette& pal = palette();
    const bool dark = look::isDark(pal);
    const bool on = isChecked();
    const QRectF pill = QRectF(rect()).adjusted(1.5, 1.5, -1.5, -1.5);
    const qreal radius = pill.height() / 2;

    QColor fill = on ? theme::primary(dark) : QColor(Qt::transparent);
    QColor ink = on ? pal.color(QPalette::HighlightedText) : pal.color(QPalette::WindowText);
    if (!on) ink.setAlphaF(0.75f);
    // Comes after the muting of the off state and replaces its 0.75, so a disabled chip has the
    // same ink strength on or off.
    if (!isEnabled()) ink.setAlphaF(0.38f);
    if (isDown() || underMouse()) {
        if (on) {
            fill = isDown() ? fill.darker(115) : fill.darker(106);
        } else {
            // The off fill is transparent and darkening it would show nothing, so a faint tint of
            // the text colour is used instead.
            fill = pal.color(QPalette::WindowText);
            fill.setAlpha(isDown() ? 36 : 18);
        }
    }
    p.setPen(on ? Qt::NoPen : QPen(pal.color(QPalette::Mid), 1));
    p.setBrush(fill);
    p.drawRoundedRect(pill, radius, radius);
    if (hasFocus() && _keyboardFocus) {
        p.setPen(QPen(theme::focusRingColor(dark), 2));
        p.setBrush(Qt::NoBrush);
        // This rectangle lies half a pixel outside the pill on each side, and the radius grows by
        // the same half to keep the curves parallel.
        p.drawRoundedRect(QRectF(rect()).adjusted(1, 1, -1, -1), radius + 0.5, radius + 0.5);
    }

    const qreal markLeft = kPadding;
    const qreal cy = height() / 2.0;
    if (on) {
        QPainterPath mark;
        // With cy at 15 the stroke runs from (10, 15) down to (13.8, 18.6) and up to (20, 10.8).
        mark.moveTo(markLeft, cy);
        mark.lineTo(markLeft + kMark * 0.38, cy + kMark * 0.36);
        mark.lineTo(markLeft + kMark, cy - kMark * 0.42);
        p.setPen(QPen(ink, 1.8, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        p.setBrush(Qt::NoBrush);
        p.drawPath(mark);
    } else {
        // An empty box where the mark goes: off is a state of its own, not a missing mark.
        p.setPen(QPen(ink, 1.2));
        p.setBrush(Qt::NoBrush);
        p.drawRoundedRect(QRectF(markLeft, cy - kMark / 2.0, kMark, kMark), 2.5, 2.5);
    }
    QFont f = font();
    f.setWeight(on ? QFont::DemiBold : QFont::Normal);
    p.setFont(f);
    p.setPen(ink);
    // The text gets 4 pixels more than sizeHint() measured, taken from the right padding, as slack
    // against clipping.
    const QRect textRect = rect().adjusted(kPadding + kMark + kMarkGap, 0, -kPadding + 4, 0);
    p.drawText(textRect, Qt::AlignVCenter | Qt::AlignLeft, text());
}
