#include "interchange/snippets/literals.h"

using namespace Qt::StringLiterals;

namespace literals {

namespace {

bool isControl(char16_t c) {
    return c < 0x20 || c == 0x7f;
}

enum class Control { hex2, unicode4, octal3, unicodeBraces, csharp };

struct Style {
    Control control = Control::hex2;
    QStringView extra;  // further characters written with a backslash before them
};

QString hex(char16_t c, int width) {
    return QString::number(c, 16).rightJustified(width, u'0');
}

QString quoted(const QString& text, const Style& style) {
    QString out;
    out.reserve(text.size() + 2);
    out.append(u'"');
    for (const QChar ch : text) {
        const char16_t c = ch.unicode();
        if (c == u'\\' || c == u'"' || style.extra.contains(ch)) {
            out.append(u'\\').append(ch);
        } else if (c == u'\n') {
            out.append(u"\\n");
        } else if (c == u'\r') {
            out.append(u"\\r");
        } else if (c == u'\t') {
            out.append(u"\\t");
        } else if (isControl(c)) {
            switch (style.control) {
                case Control::hex2:
                    out.append(u"\\x"_s + hex(c, 2));
                    break;
                case Control::unicode4:
                case Control::csharp:
                    out.append(u"\\u"_s + hex(c, 4));
                    break;
                case Control::octal3:
                    out.append(u"\\"_s + QString::number(c, 8).rightJustified(3, u'0'));
                    break;
                case Control::unicodeBraces:
                    out.append(u"\\u{"_s + hex(c, 1) + u'}');
                    break;
            }
        } else {
            out.append(ch);
        }
    }
    out.append(u'"');
    return out;
}

}  // namespace

bool isAscii(const QString& text) {
    for (const QChar c : text)
        if (c.unicode() > 0x7f) return false;
    return true;
}

bool hasControl(const QString& text) {
    for (const QChar c : text)
        if (isControl(c.unicode())) return true;
    return false;
}

QString python(const QString& text) {
    return quoted(text, {});
}

QString javascript(const QString& text) {
    // U+2028 and U+2029 end a line in older engines' string literals.
    QString out = quoted(text, {Control::unicode4});
    out.replace(QChar(0x2028), u"\\u2028"_s).replace(QChar(0x2029), u"\\u2029"_s);
    return out;
}

QString go(const QString& text) {
    return quoted(text, {});
}

QString java(const QString& text) {
    // Octal, not \uXXXX: javac turns unicode escapes into characters before it reads the
    // literal, so "\u000a" would end the line inside it.
    return quoted(text, {Control::octal3});
}

QString csharp(const QString& text) {
    return quoted(text, {Control::csharp});
}

QString php(const QString& text) {
    return quoted(text, {Control::hex2, u"$"});
}

QString ruby(const QString& text) {
    return quoted(text, {Control::hex2, u"#"});
}

QString rust(const QString& text) {
    return quoted(text, {Control::unicodeBraces});
}

QString swift(const QString& text) {
    return quoted(text, {Control::unicodeBraces});
}

QString powerShell(const QString& text) {
    // PowerShell reads the typographic quotes as quotes too.
    static const QStringView singles = u"'\u2018\u2019\u201a\u201b";
    static const QStringView doubles = u"\"\u201c\u201d\u201e";
    QString out;
    out.reserve(text.size() + 2);
    if (!hasControl(text)) {
        out.append(u'\'');
        for (const QChar c : text) {
            if (singles.contains(c)) out.append(c);
            out.append(c);
        }
        out.append(u'\'');
        return out;
    }
    out.append(u'"');
    for (const QChar ch : text) {
        const char16_t c = ch.unicode();
        if (c == u'`' || c == u'$' || doubles.contains(ch)) {
            out.append(u'`').append(ch);
        } else if (c == u'\n') {
            out.append(u"`n");
        } else if (c == u'\r') {
            out.append(u"`r");
        } else if (c == u'\t') {
            out.append(u"`t");
        } else if (c == 0) {
            out.append(u"`0");
        } else if (isControl(c)) {
            out.append(u"`u{"_s + hex(c, 1) + u'}');
        } else {
            out.append(ch);
        }
    }
    out.append(u'"');
    return out;
}

QString windowsCmd(const QString& text) {
    // First the C runtime's rules: a run of backslashes is literal unless a quote follows,
    // then each is doubled and the quote escaped.
    QString crt;
    qsizetype backslashes = 0;
    for (const QChar c : text) {
        if (c == u'\\') {
            ++backslashes;
            continue;
        }
        if (c == u'"') {
            crt.append(QString(backslashes * 2 + 1, u'\\')).append(u'"');
        } else {
            crt.append(QString(backslashes, u'\\')).append(c);
        }
        backslashes = 0;
    }
    crt.append(QString(backslashes * 2, u'\\'));

    // Then cmd's: "^" before everything it could act on. "%" is expanded before escapes
    // are read, so a "^" after it breaks the name of a variable instead.
    static const QStringView safe = u" _-:=+~/.,?;*@#[]{}'";
    QString out = u"^\""_s;
    for (qsizetype i = 0; i < crt.size(); ++i) {
        const QChar c = crt.at(i);
        const char16_t u = c.unicode();
        if (u == u'\n') {
            out.append(u"^\n\n");
        } else if (u == u'\r') {
            continue;  // cmd drops it from the line in any case
        } else if (u == u'%') {
            out.append(u'%');
            if (i + 1 < crt.size() && (crt.at(i + 1).isLetterOrNumber() || crt.at(i + 1) == u'_'))
                out.append(u'^');
        } else if (c.isLetterOrNumber() || u > 0x7f || safe.contains(c)) {
            out.append(c);
        } else {
            out.append(u'^').append(c);
        }
    }
    out.append(u"^\"");
    return out;
}

}  // namespace literals
