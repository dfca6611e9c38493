#pragma once

// Utf8Validator: checks bytes for UTF-8 as they arrive, chunk by chunk, so that a body is
// known good (or known bad, and where) the moment its last byte is in, without reading it
// again. A sequence cut by a chunk boundary is carried over to the next chunk.
//
//   feed("caf\xc3")  feed("\xa9 ok")  finish()   ->  firstInvalid() == -1
//   feed("x\xe2\x82")                 finish()   ->  firstInvalid() == 1 (cut short)
//
// Offsets count from the first byte ever fed. An error is reported at the first byte of the
// sequence it breaks, exactly as text_decoding::firstInvalidUtf8 reads a whole buffer (that
// function is this class fed once). Overlong forms, UTF-16 surrogates and code points above
// U+10FFFF are errors. It also remembers the first byte that is not ASCII, which is what
// the single-byte charsets need to know.
#include <QByteArrayView>

class Utf8Validator final {
public:
    void feed(QByteArrayView chunk);
    // The input has ended: a sequence still waiting for bytes is an error.
    void finish();

    // Offset of the first byte that breaks UTF-8, or -1 when none has so far.
    [[nodiscard]] qsizetype firstInvalid() const { return _firstInvalid; }
    // Offset of the first byte >= 0x80, or -1 when every byte so far is ASCII.
    [[nodiscard]] qsizetype firstNonAscii() const { return _firstNonAscii; }
    // Bytes fed so far.
    [[nodiscard]] qsizetype size() const { return _size; }

private:
    qsizetype _size = 0;
    qsizetype _firstInvalid = -1;
    qsizetype _firstNonAscii = -1;
    qsizetype _sequenceStart = 0;  // offset of the lead byte of an unfinished sequence
    int _pending = 0;              // continuation bytes it still needs
    unsigned char _lo = 0x80;      // allowed range of the next continuation byte
    unsigned char _hi = 0xBF;
};
