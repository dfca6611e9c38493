#pragma once

#include "interchange/snippets/snippet_request.h"

#include <QString>

// One function per language, each from the request as sent. Shared by snippets.cpp only.
namespace snippets::generators {

// A multipart or file body only: the others are curl_export's.
[[nodiscard]] QString curlPosix(const SnippetRequest& r);
[[nodiscard]] QString curlWindowsCmd(const SnippetRequest& r);
[[nodiscard]] QString curlPowerShell(const SnippetRequest& r);
[[nodiscard]] QString httpie(const SnippetRequest& r);
[[nodiscard]] QString wget(const SnippetRequest& r);

[[nodiscard]] QString pythonRequests(const SnippetRequest& r);
[[nodiscard]] QString pythonHttpClient(const SnippetRequest& r);
[[nodiscard]] QString javascriptFetch(const SnippetRequest& r);
[[nodiscard]] QString nodeFetch(const SnippetRequest& r);
[[nodiscard]] QString php(const SnippetRequest& r);
[[nodiscard]] QString ruby(const SnippetRequest& r);
[[nodiscard]] QString powerShell(const SnippetRequest& r);

[[nodiscard]] QString go(const SnippetRequest& r);
[[nodiscard]] QString java(const SnippetRequest& r);
[[nodiscard]] QString csharp(const SnippetRequest& r);
[[nodiscard]] QString rust(const SnippetRequest& r);
[[nodiscard]] QString swift(const SnippetRequest& r);

[[nodiscard]] QString http(const SnippetRequest& r);

// "user:password", the text Basic authorization encodes.
[[nodiscard]] QString basicPair(const SnippetRequest& r);
// Base64 of the UTF-8 of `text`.
[[nodiscard]] QString base64(const QString& text);
// Bodies past this size, or holding a NUL, go through a file or a pipe in the shells.
inline constexpr qsizetype kLargestArgument = 64 * 1024;
[[nodiscard]] bool needsPipe(const QByteArray& body);
// The name a file part's file goes by: the last part of its path.
[[nodiscard]] QString fileNameOf(const QString& path);
// A part's Content-Disposition value, as the program (libcurl) writes it.
[[nodiscard]] QString dispositionOf(const SnippetRequest::Part& part);

}  // namespace snippets::generators
