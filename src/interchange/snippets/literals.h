#pragma once

#include <QString>

// String literals of each language, for any text: quotes, "$", backticks, "#{", newlines,
// control characters and NUL are escaped as the language reads them; other characters,
// UTF-8 included, are written as they are (every generated file is UTF-8).
namespace literals {

[[nodiscard]] QString python(const QString& text);
[[nodiscard]] QString javascript(const QString& text);
[[nodiscard]] QString go(const QString& text);
[[nodiscard]] QString java(const QString& text);
[[nodiscard]] QString csharp(const QString& text);
[[nodiscard]] QString php(const QString& text);
[[nodiscard]] QString ruby(const QString& text);
[[nodiscard]] QString rust(const QString& text);
[[nodiscard]] QString swift(const QString& text);
// Single-quoted when the text has no control characters (nothing but quotes to double),
// else double-quoted with backtick escapes.
[[nodiscard]] QString powerShell(const QString& text);
// An argument on a Windows cmd command line: quoted for the C runtime's argument reader,
// then every character cmd would act on escaped with "^" (the quotes too, so cmd never
// sees a quoted stretch in which its escapes stop working).
[[nodiscard]] QString windowsCmd(const QString& text);

[[nodiscard]] bool isAscii(const QString& text);
[[nodiscard]] bool hasControl(const QString& text);

}  // namespace literals
