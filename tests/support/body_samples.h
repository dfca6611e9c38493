#pragma once

#include "text/json_lexer.h"

#include <QByteArray>
#include <QList>

// Response bodies for the tests of the body's text index and of the view that shows it,
// and the plain, slow readings of a body that those tests compare against.
namespace body_samples {

struct NaiveLine {
    qint64 start = 0;
    qint64 length = 0;
    qint64 columns = 0;
};

// Columns of UTF-8 text as the body view counts them: a tab is eight, a wide character two.
[[nodiscard]] qint64 naiveColumns(const QByteArray& text);

// Lines as a reader counts them: split at "\n", a "\r" before it is part of the break.
[[nodiscard]] QList<NaiveLine> naiveLines(const QByteArray& body);

// The token of every byte of a line, lexed from its start.
[[nodiscard]] QList<JsonToken> tokensOf(const QByteArray& line);

// A body with every kind of line: short and long, ASCII and not, tabs, "\r\n", empty.
[[nodiscard]] QByteArray mixedBody();

// Indented JSON of at least `atLeast` bytes, many short lines.
[[nodiscard]] QByteArray prettyBody(qint64 atLeast);

// JSON of at least `atLeast` bytes on one line.
[[nodiscard]] QByteArray minifiedBody(qint64 atLeast);

}  // namespace body_samples
