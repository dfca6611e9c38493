/*
 * Converts between stored text and what a QPlainTextEdit can hold: show() notes the line-end style
 * in _crlf and swaps the remaining carriage returns for a visible sign, and text() reverses both
 * steps.
 */
#include "widgets/editor/exact_plain_text.h"

#include <QPlainTextEdit>
#include <QTextDocument>

namespace {
constexpr char16_t kShownCarriageReturn = u'\u240D';
}

void ExactPlainText::show(const QString& text) {
    const qsizetype lineFeeds = text.count(u'\n');
    // Two line feeds with only one CR LF pair is a mixed text, so _crlf is false.
    _crlf = lineFeeds > 0 && text.count(QStringLiteral("\r\n")) == lineFeeds;
    QString shown = text;
    if (_crlf) shown.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    shown.replace(u'\r', kShownCarriageReturn);
    _field->setPlainText(shown);
}

QString ExactPlainText::text() const {
    // The raw text keeps every character as it is; blocks are separated by U+2029.
    QString raw = _field->document()->toRawText();
    raw.replace(kShownCarriageReturn, u'\r');
    if (_crlf)
        raw.replace(QChar::ParagraphSeparator, QStringLiteral("\r\n"));
    else
        raw.replace(QChar::ParagraphSeparator, u'\n');
    return raw;
}
