#pragma once

class QColor;
class QWidget;

// Sets the colour of a widget's text. Under the application's style sheet a palette alone
// does not hold (the style sheet draws labels with the colours it resolved, and a theme
// change repolishes every widget back to the palette it first had), so the colour is set
// through the widget's own style sheet as well. Nothing is done when the colour is already
// in force: callers set colours only when what they show changes.
void setTextColor(QWidget* widget, const QColor& color);
