/*
 * Sets a widget's text colour in its palette and stores it in a property, from which one shared
 * event filter restores it after a palette or style change.
 */
#include "widgets/text_color.h"

#include <QColor>
#include <QEvent>
#include <QPalette>
#include <QVariant>
#include <QWidget>

namespace {

constexpr char kProperty[] = "_bwkTextColor";

void apply(QWidget* widget, const QColor& color) {
    const QPalette& current = widget->palette();
    // Setting a palette sends another PaletteChange, which leads back here through the filter;
    // this return ends that loop.
    if (current.color(QPalette::WindowText) == color && current.color(QPalette::Text) == color)
        return;
    QPalette palette = current;
    palette.setColor(QPalette::WindowText, color);
    palette.setColor(QPalette::Text, color);
    widget->setPalette(palette);
}

// One filter for every coloured widget: puts the colour back after a repolish.
class Keeper final : public QObject {
public:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::PaletteChange || event->type() == QEvent::StyleChange) {
            auto* widget = static_cast<QWidget*>(watched);
            const QVariant color = widget->property(kProperty);
            if (color.isValid()) apply(widget, color.value<QColor>());
        }
        // The event is only observed, so the widget still handles it itself.
        return false;
    }
};

Keeper& keeper() {
    static Keeper instance;
    return instance;
}

}  // namespace

void setTextColor(QWidget* widget, const QColor& color) {
    // A valid property means that the filter is already installed.
    if (!widget->property(kProperty).isValid()) widget->installEventFilter(&keeper());
    widget->setProperty(kProperty, color);
    apply(widget, color);
}
