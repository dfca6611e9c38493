#pragma once

class QColor;
class QWidget;

// Sets the colour of a widget's text through its palette, and keeps it there.
//
// Under an application style sheet a palette set after the widget was polished does not
// last: the next theme change repolishes every widget and puts back the palette it had
// when it was first polished. So the colour is remembered on the widget and set again
// whenever its palette or style changes. No per-widget style sheet is made: each one
// costs tens of kilobytes and a parse, on a path that runs on every change.
void setTextColor(QWidget* widget, const QColor& color);
