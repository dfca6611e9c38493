#pragma once

// What the fuzz targets share: a way to stop on a broken promise so that libFuzzer keeps
// the input (and the replay test fails on it), and a reader that cuts one input into
// text fields.
#include <QByteArray>
#include <QString>

#include <cstddef>
#include <cstdint>

// Prints `what` and aborts. For properties the code promises, not for inputs it refuses.
[[noreturn]] void fuzzFail(const QString& what);

// Splits an input into fields. A field runs to a backslash followed by any other
// character (the terminator, which the reader hands back); a doubled backslash stands for
// one. So every byte string can be written and seeds stay readable:
//   "POST\;example.com/a\;application/json\;"
class FieldReader final {
public:
    FieldReader(const std::uint8_t* data, std::size_t size)
        : _data(reinterpret_cast<const char*>(data)), _size(size) {}

    [[nodiscard]] bool atEnd() const { return _at >= _size; }
    // The next field; `terminator` gets the character after its closing backslash (0 when
    // the input ended first).
    QByteArray take(char* terminator = nullptr);

private:
    const char* _data;
    std::size_t _size;
    std::size_t _at = 0;
};
