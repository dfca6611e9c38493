/*
 * Masks a line edit and places an eye button inside its right end. The button's checked state
 * decides whether the text shows: each change of it runs _sync(), which switches the field's echo
 * mode and the tooltip. A second helper object listens to the field's events and moves the button
 * when the field is resized. Both are children of the field, and the button is found again by its
 * object name.
 */
#include "widgets/common/secret_field.h"

#include "look/icons.h"
#include "look/palette.h"
#include "look/theme.h"

#include <QAbstractButton>
#include <QEvent>
#include <QLineEdit>
#include <QPainter>

using namespace Qt::StringLiterals;

namespace {

constexpr char kToggleName[] = "revealToggle";
constexpr int kToggleWidth = 28;
constexpr int kInset = 4;  // from the field's right edge

// Painted here rather than left to the style: the style's tool button draws no focus
// ring, and this one is reached from the keyboard.
class RevealToggle final : public QAbstractButton {
public:
    explicit RevealToggle(QLineEdit* field) : QAbstractButton(field), _field(field) {
        setObjectName(QString::fromLatin1(kToggleName));
        setCheckable(true);
        setAccessibleName(u"Show"_s);
        setFocusPolicy(Qt::TabFocus);
        setCursor(Qt::ArrowCursor);
        setAttribute(Qt::WA_Hover);
        // toggled is emitted only on a change, so the unchecked state the button starts in has to
        // be applied by hand.
        _sync();
        connect(this, &QAbstractButton::toggled, this, &RevealToggle::_sync);
    }

    [[nodiscard]] QSize sizeHint() const override { return {kToggleWidth, kToggleWidth}; }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const QPalette& pal = palette();
        const bool dark = look::isDark(pal);
        const QRectF square = QRectF(rect()).adjusted(2, 2, -2, -2);
        if (isDown() || underMouse()) {
            QColor tint = pal.color(QPalette::Text);
            tint.setAlpha(isDown() ? 40 : 20);
            p.setPen(Qt::NoPen);
            p.setBrush(tint);
            p.drawRoundedRect(square, 6, 6);
        }
        if (hasFocus()) {
            p.setPen(QPen(theme::focusRingColor(dark), 2));
            p.setBrush(Qt::NoBrush);
            p.drawRoundedRect(square.adjusted(1, 1, -1, -1), 5, 5);
        }
        // A 28-pixel toggle leaves a square of 24 and an icon of 18; a 20-pixel one leaves 16 and
        // an icon of 12.
        const qreal side = std::min<qreal>(18, square.height() - 4);
        const QRectF iconRect(square.center().x() - side / 2, square.center().y() - side / 2, side,
                              side);
        look::paintIcon(p, isChecked() ? look::Icon::eyeOff : look::Icon::eye, iconRect,
                        look::iconColor(pal));
    }

private:
    void _sync() {
        _field->setEchoMode(isChecked() ? QLineEdit::Normal : QLineEdit::Password);
        setToolTip(isChecked() ? u"Hide"_s : u"Show"_s);
        update();
    }

    QLineEdit* _field;
};

// Keeps the toggle at the field's right end as the field is resized.
class TogglePlacer final : public QObject {
public:
    TogglePlacer(QLineEdit* field, QAbstractButton* toggle)
        : QObject(field), _field(field), _toggle(toggle) {
        field->installEventFilter(this);
        place();
    }

    void place() {
        // A field 36 pixels high gives 36 - 8 = 28, the full size; one 24 high gives 16, which is
        // raised to 20.
        const int side = std::max(20, std::min(kToggleWidth, _field->height() - 2 * kInset));
        _toggle->setGeometry(_field->width() - kInset - side, (_field->height() - side) / 2, side,
                             side);
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (watched == _field &&
            (event->type() == QEvent::Resize || event->type() == QEvent::LayoutDirectionChange))
            place();
        // The event is only observed; returning true would keep the field from handling its own
        // resize.
        return false;
    }

private:
    QLineEdit* _field;
    QAbstractButton* _toggle;
};

}  // namespace

namespace secret_field {

QAbstractButton* addRevealToggle(QLineEdit* field) {
    if (QAbstractButton* existing = revealToggle(field)) return existing;
    field->setEchoMode(QLineEdit::Password);
    auto* toggle = new RevealToggle(field);
    const QMargins margins = field->textMargins();
    // Keeps 32 pixels free so that typed text does not run under the toggle. The early return
    // above also stops a second call from widening the margin again.
    field->setTextMargins(margins.left(), margins.top(), margins.right() + kToggleWidth + kInset,
                          margins.bottom());
    // The pointer is not kept: the field is the placer's parent and deletes it.
    new TogglePlacer(field, toggle);
    QWidget::setTabOrder(field, toggle);
    // A child added to a parent that is already visible stays hidden until it is shown.
    toggle->show();
    return toggle;
}

QAbstractButton* revealToggle(const QLineEdit* field) {
    return field->findChild<QAbstractButton*>(QString::fromLatin1(kToggleName),
                                              Qt::FindDirectChildrenOnly);
}

}  // namespace secret_field
