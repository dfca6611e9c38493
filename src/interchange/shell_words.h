#pragma once

#include <QByteArray>
#include <QList>
#include <QStringList>
#include <QStringView>

// Splits a pasted command line into its words the way the shell it was written for would,
// without running anything: no variable, command or glob is expanded. Three dialects,
// told apart by their line continuations:
//
//   POSIX sh     '…'  "…"  $'…'  \ escapes, backslash-newline continuations
//   Windows cmd  ^ escapes and ^-newline continuations, then the C runtime's "…" and \"
//   PowerShell   '…' ('' inside), "…" (`-escapes, "" inside), backtick continuations
//
// Words are bytes: $'\xff' and the like stand for bytes that need not be UTF-8. Only the
// first command is read; whatever follows a pipe, ";", "&" or an unescaped line break is
// left out and said so in `notes`.
namespace shell_words {

enum class Dialect { posix, cmd, powershell };

struct Words {
    QList<QByteArray> words;
    Dialect dialect = Dialect::posix;
    QStringList notes;
    // POSIX: the text after an unquoted "|", for commands fed by a pipe ("printf … | curl").
    QByteArray pipedInto;
};

[[nodiscard]] Dialect guessDialect(QStringView text);
[[nodiscard]] Words split(QStringView text);
[[nodiscard]] Words split(QStringView text, Dialect dialect);

}  // namespace shell_words
