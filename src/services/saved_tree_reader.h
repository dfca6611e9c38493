#pragma once

#include "models/sidebar_item.h"

#include <QByteArray>
#include <QList>

#include <optional>

class SecretSealer;

// Reads the stored saved tree straight into records, without building a JSON document
// first: for a 50 MB tree the document alone costs several times the file's size and
// most of the load time.
//
// It takes only the plain forms the program writes with the fields it knows. Anything else
// (a key it does not know, a value of an unexpected kind, a repeated key, text that is not
// JSON) gives nullopt, and the caller
// reads the text the thorough way (SidebarItem::fromJson), which either accepts it or
// names what is wrong. So both ways agree on every text this one accepts.
//
// Strings that repeat across a tree (methods, content types, header names, short
// values) are shared between records rather than held once per request.
[[nodiscard]] std::optional<QList<SidebarItem>> readSavedTreeFast(const QByteArray& text,
                                                                  const SecretSealer& sealer);
