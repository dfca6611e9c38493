#pragma once

class QAbstractButton;
class QLineEdit;

// A masked field with a way to see what it holds: every field of a secret (a password, a
// token, an API key, a secret variable's value) masks its text and carries, at its right
// end inside the field, a small eye toggle. While the toggle is checked the text is shown
// as typed; unchecked, as dots. The toggle is named "Show" for assistive technology, with
// its checked state saying whether the text is shown; its tooltip says what a click does
// ("Show" or "Hide").
//
// The toggle takes the keyboard focus only from Tab (it comes right after its field), so a
// click on it leaves the caret in the field. It is a child of the field and lives as long
// as the field does.
namespace secret_field {

// Masks `field` and adds the toggle; returns it. Calling it again on the same field
// returns the toggle it already has.
QAbstractButton* addRevealToggle(QLineEdit* field);

// The toggle added to `field`, or nullptr when it has none.
[[nodiscard]] QAbstractButton* revealToggle(const QLineEdit* field);

}  // namespace secret_field
