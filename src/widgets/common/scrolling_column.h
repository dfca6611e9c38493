#pragma once

class QWidget;

// Fills `owner` with a frameless scroll area that scrolls only up and down and returns the
// column inside it, for a form taller than the pane it sits in. The column is owned by the
// scroll area; the caller gives it its layout.
QWidget* addScrollingColumn(QWidget* owner);
