/*
 * Percent-encodes byte by byte, so text has to be turned into bytes by the caller first.
 */
#include "models/form_encoding.h"

namespace form_encoding {

QByteArray component(const QByteArray& bytes) {
    static const char hex[] = "0123456789ABCDEF";
    QByteArray out;
    out.reserve(bytes.size() * 3);
    for (const char ch : bytes) {
        // Plain char may be signed, and a negative value would make the hex index below negative.
        const auto c = static_cast<unsigned char>(ch);
        if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
            c == '-' || c == '.' || c == '_' || c == '~') {
            out.append(char(c));
        } else if (c == ' ') {
            out.append('+');
        } else {
            // High half first: byte 0xC3 becomes "%C3".
            out.append('%').append(hex[c >> 4]).append(hex[c & 0xF]);
        }
    }
    return out;
}

}  // namespace form_encoding
