/*
 * Lists the methods offered, checks a typed one character by character, and words the refusal.
 */
#include "models/http_method.h"

using namespace Qt::StringLiterals;

namespace http_method {

const QStringList& offered() {
    static const QStringList methods = {u"GET"_s,   u"POST"_s, u"PUT"_s,    u"DELETE"_s,
                                        u"PATCH"_s, u"HEAD"_s, u"OPTIONS"_s};
    return methods;
}

bool isToken(QStringView text) {
    if (text.isEmpty()) return false;
    for (const QChar ch : text) {
        // Comparing code units with ASCII ranges keeps out letters such as "é", which
        // QChar::isLetter would accept.
        const char16_t c = ch.unicode();
        const bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') ||
                        (c >= '0' && c <= '9') ||
                        QStringView(u"!#$%&'*+-.^_`|~").contains(QChar(c));
        if (!ok) return false;
    }
    return true;
}

// Blank input gets its own sentence, because quoting it would show the user nothing.
QString refusal(const QString& typed) {
    if (typed.trimmed().isEmpty()) return u"A method cannot be empty"_s;
    return u"Not an HTTP method: \""_s + typed +
           u"\" (use letters, digits and !#$%&'*+-.^_`|~, no spaces)"_s;
}

}  // namespace http_method
