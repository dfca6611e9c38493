#pragma once

class QAbstractButton;

// What assistive technology is told about the program's own controls, where the toolkit's
// defaults mislead:
//   - a drop-down is announced by its accessible name ("Method", "Auth Type"), with the
//     chosen entry as its value and its text, and it holds a list of its entries (the
//     chosen one selected) whose action chooses one; the toolkit names it after the
//     chosen entry on Linux, so the name was never heard, and shows its entries only
//     while the popup is open;
//   - a checkable button marked with `markAsPageTab` is a page tab, and its action
//     clicks it (switching the page), where a check box's action only toggled it.
namespace accessibility {

// Installs the interfaces once per process; cheap to call again.
void install();

// Call first thing in the button's constructor: its interface is made (and kept) the
// first time anything about the button is announced.
void markAsPageTab(QAbstractButton* button);

}  // namespace accessibility
