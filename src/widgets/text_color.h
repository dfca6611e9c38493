#pragma once

class QColor;
class QWidget;

// Sets the colour of a label's text. The application's style sheet takes precedence over
// a widget's palette, so the colour is set through the widget's own style sheet as well.
void setTextColor(QWidget* widget, const QColor& color);
