#pragma once

// One fuzz input as the stored text of one key ("saved_requests" or "request_history"),
// read the way the program reads it at start: a RequestProvider on a real preferences
// directory. Checks what the loader promises:
//
//   unreadable text   -> reported, a byte-exact copy kept aside, the file left as it was
//   readable text     -> what is then stored from it reads back to the same records
#include <QString>

#include <cstddef>
#include <cstdint>

// `zone` is the local time zone of the whole run (the TZ variable), set on the first call.
void fuzzStoredKey(const QString& key, const std::uint8_t* data, std::size_t size,
                   const char* zone = "UTC");
