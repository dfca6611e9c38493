#pragma once

#include <QString>

class QPlainTextEdit;

// A plain-text field that gives back exactly the text it was given, plus the user's
// edits. The toolkit's own read-back (toPlainText) turns a no-break space into a space
// and U+2028 into a line feed, and the document keeps no carriage returns: a body read
// back that way is not the body that was stored.
//
// Line ends are kept as the text had them: a text whose every line feed follows a
// carriage return is shown with plain line breaks and read back with CR LF (new lines
// typed into it get CR LF too); any other carriage return is shown as "␍" (U+240D) and
// read back as a carriage return.
class ExactPlainText final {
public:
    explicit ExactPlainText(QPlainTextEdit* field) : _field(field) {}

    // Replaces the field's text; drops any selection and leaves the caret at the start.
    void show(const QString& text);
    // The text the field stands for now.
    [[nodiscard]] QString text() const;

private:
    QPlainTextEdit* _field;
    bool _crlf = false;
};
