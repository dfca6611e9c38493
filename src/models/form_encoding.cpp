/*
 * Encodes and decodes "name=value&name=value" text as raw bytes. decode splits at "&" and "="
 * before it unescapes the parts, so an encoded "%26" or "%3D" stays data and does not separate
 * anything. fieldsOf builds on both directions: it decodes a body, encodes the result again and
 * accepts the body if the two match.
 */
#include "models/form_encoding.h"

namespace form_encoding {

QByteArray component(const QByteArray& bytes) {
    static const char hex[] = "0123456789ABCDEF";
    QByteArray out;
    out.reserve(bytes.size() * 3);
    for (const char ch : bytes) {
        // Unsigned, so that a byte above 0x7F gives table indexes from 0 to 15: 0xC3 becomes
        // "%C3". A negative char would index outside `hex`.
        const auto c = static_cast<unsigned char>(ch);
        if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
            c == '-' || c == '.' || c == '_' || c == '~') {
            out.append(char(c));
        } else if (c == ' ') {
            out.append('+');
        } else {
            out.append('%').append(hex[c >> 4]).append(hex[c & 0xF]);
        }
    }
    return out;
}

}  // namespace form_encoding

namespace form_encoding {

namespace {

int hexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

QByteArray decodeComponent(QByteArrayView text) {
    QByteArray out;
    out.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (c == '+') {
            out.append(' ');
        } else if (c == '%' && i + 2 < text.size() && hexValue(text[i + 1]) >= 0 &&
                   hexValue(text[i + 2]) >= 0) {
            // "%2B" gives 2 * 16 + 11 = 43, a "+". Skipping both digits keeps the result from
            // being decoded twice: "%252B" becomes "%2B".
            out.append(char(hexValue(text[i + 1]) * 16 + hexValue(text[i + 2])));
            i += 2;
        } else {
            out.append(c);
        }
    }
    return out;
}

}  // namespace

// A linear search keeps the order of first appearance: "a=1&b=2&a=3" decodes to a=3, b=2.
void set(Fields& fields, const QByteArray& name, const QByteArray& value) {
    for (auto& field : fields) {
        if (field.first == name) {
            field.second = value;
            return;
        }
    }
    fields.append({name, value});
}

Fields decode(QByteArrayView text) {
    Fields fields;
    while (!text.isEmpty()) {
        const qsizetype amp = text.indexOf('&');
        const QByteArrayView pair = amp < 0 ? text : text.first(amp);
        text = amp < 0 ? QByteArrayView() : text.sliced(amp + 1);
        if (pair.isEmpty()) continue;
        // The first "=" splits the pair, so "a=b=c" is the name "a" with the value "b=c".
        const qsizetype eq = pair.indexOf('=');
        if (eq < 0) {
            set(fields, decodeComponent(pair), QByteArray());
        } else {
            set(fields, decodeComponent(pair.first(eq)), decodeComponent(pair.sliced(eq + 1)));
        }
    }
    return fields;
}

QByteArray encode(const Fields& fields) {
    QByteArray out;
    for (const auto& [name, value] : fields) {
        if (!out.isEmpty()) out.append('&');
        out.append(component(name)).append('=').append(component(value));
    }
    return out;
}

std::optional<OrderedMap> fieldsOf(const QString& body) {
    const QByteArray bytes = body.toUtf8();
    QList<OrderedMap::Entry> entries;
    Fields again;
    for (const auto& [name, value] : decode(bytes)) {
        if (name.isEmpty()) return std::nullopt;  // a row without a name is never sent
        entries.append({QString::fromUtf8(name), QString::fromUtf8(value)});
        // Built from the QString forms, so bytes that are not UTF-8 come back changed and fail the
        // comparison below.
        again.append({entries.last().first.toUtf8(), entries.last().second.toUtf8()});
    }
    // "a=%20" is refused here, since it encodes back as "a=+"; so is "a", which comes back as
    // "a=".
    if (encode(again) != bytes) return std::nullopt;
    return OrderedMap::fromUniqueEntries(std::move(entries));
}

}  // namespace form_encoding
