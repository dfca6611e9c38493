/*
 * Aborts the process when a checked property fails, and cuts fuzz input into fields, each call
 * going on from where the last one stopped.
 */
#include "fuzz_check.h"

#include <cstdio>
#include <cstdlib>

void fuzzFail(const QString& what) {
    std::fprintf(stderr, "PROPERTY BROKEN: %s\n", what.toLocal8Bit().constData());
    std::fflush(stderr);
    std::abort();
}

QByteArray FieldReader::take(char* terminator) {
    QByteArray out;
    if (terminator) *terminator = 0;
    while (_at < _size) {
        const char c = _data[_at++];
        // A backslash as the very last byte has no character after it, so it stays in the field as
        // text.
        if (c != '\\' || _at >= _size) {
            out.append(c);
            continue;
        }
        const char next = _data[_at++];
        if (next == '\\') {
            out.append('\\');
            continue;
        }
        if (terminator) *terminator = next;
        break;
    }
    return out;
}
