// cURL for Windows' two shells, HTTPie and wget. The POSIX cURL command is curl_export's.
#include "interchange/curl_export.h"
#include "interchange/snippets/generators.h"
#include "interchange/snippets/literals.h"

#include <QStringList>

#include <functional>
#include <optional>

using namespace Qt::StringLiterals;

namespace snippets::generators {

namespace {

using Quote = std::function<QString(const QString&)>;

// printf's format language for the bytes of a body: "\" and "%" doubled, NUL as \000.
QString printfFormat(const QString& body) {
    QString out;
    out.reserve(body.size() + 16);
    for (const QChar c : body) {
        if (c == u'\\')
            out.append(u"\\\\"_s);
        else if (c == u'%')
            out.append(u"%%"_s);
        else if (c.unicode() == 0)
            out.append(u"\\000"_s);
        else
            out.append(c);
    }
    return out;
}

// One line of a curl command: an option with its value, or (no option) a bare value.
struct Arg {
    QString option;
    std::optional<QString> value;
};

// curl's arguments for the request, unquoted; `bodyFile` stands for a body that cannot go
// as an argument.
QList<Arg> curlArguments(const SnippetRequest& r, const QString& bodyFile) {
    QList<Arg> args;
    const bool hasBody = r.hasBody();
    if (r.method == u"HEAD") {
        args.append({u"-I"_s, {}});
    } else if (r.method != u"GET" && !(r.method == u"POST" && hasBody)) {
        args.append({u"-X"_s, r.method});
    }
    if (r.url.contains(u'[') || r.url.contains(u'{')) args.append({u"-g"_s, {}});
    args.append({QString(), r.url});
    for (const auto& [name, value] : r.headers)
        args.append(
            {u"-H"_s, value.isEmpty() ? QString(name + u';') : QString(name + u": " + value)});
    if (r.basic) args.append({u"-u"_s, basicPair(r)});
    if (r.isMultipart) {
        for (const SnippetRequest::Part& p : r.parts) {
            if (p.isFile) {
                args.append({u"-F"_s, p.name + u"=@\""_s + p.value + u'"' +
                                          (p.contentType.isEmpty() ? QString()
                                                                   : u";type="_s + p.contentType)});
            } else {
                // Taken as it is: "-F" would read a value starting with "@" or "<" as a file.
                args.append({u"--form-string"_s, p.name + u'=' + p.value});
            }
        }
    } else if (r.bodyFile) {
        args.append({u"-H"_s, u"Expect:"_s});
        args.append({u"--data-binary"_s, u'@' + *r.bodyFile});
    } else if (r.body) {
        if (needsPipe(*r.body)) {
            // curl would ask for "100-continue" before a large body; the program never does.
            args.append({u"-H"_s, u"Expect:"_s});
            args.append({u"--data-binary"_s, u'@' + bodyFile});
        } else {
            args.append({u"--data-raw"_s, r.bodyText()});
        }
    }
    return args;
}

QString joinLines(const QString& program, const QList<Arg>& args, const Quote& quote,
                  const QString& continuation) {
    QString out = program;
    for (const Arg& a : args) {
        out += continuation + a.option;
        if (a.value) out += (a.option.isEmpty() ? QString() : u" "_s) + quote(*a.value);
    }
    return out;
}

}  // namespace

QString curlPosix(const SnippetRequest& r) {
    return joinLines(u"curl"_s, curlArguments(r, u"body.bin"_s), curl_export::quoted, u" \\\n  "_s);
}

QString curlWindowsCmd(const SnippetRequest& r) {
    QString out;
    if (r.body && needsPipe(*r.body)) {
        out =
            u"REM The body (%1 bytes) does not fit on a command line: save it as body.bin "
            "beside this command.\n"_s.arg(r.body->size());
    }
    out += joinLines(u"curl.exe"_s, curlArguments(r, u"body.bin"_s), literals::windowsCmd,
                     u" ^\n  "_s);
    return out;
}

QString curlPowerShell(const SnippetRequest& r) {
    QString out;
    const QList<Arg> args = curlArguments(r, u"body.bin"_s);
    for (const Arg& a : args) {
        if (a.value && a.value->contains(u'"')) {
            out +=
                u"# Windows PowerShell 5.1 drops the double quotes inside these arguments; "
                "PowerShell 7.3 or later passes them as they are.\n"_s;
            break;
        }
    }
    if (r.body && needsPipe(*r.body)) {
        out += u"[IO.File]::WriteAllBytes(\"$PWD/body.bin\", [Convert]::FromBase64String('"_s +
               QString::fromLatin1(r.body->toBase64()) + u"'))\n"_s;
    }
    out += joinLines(u"curl.exe"_s, args, literals::powerShell, u" `\n  "_s);
    return out;
}

QString httpie(const SnippetRequest& r) {
    // Item syntax: the separator that comes first wins, so a value that starts with "=" or
    // "@" would turn the item into JSON data or a file; "\\" keeps that character literal.
    auto escaped = [](const QString& text) {
        return text.startsWith(u'=') || text.startsWith(u'@') ? QString(u'\\' + text) : text;
    };
    QStringList args;
    const bool pipe = r.body && needsPipe(*r.body);
    if (r.basic && !r.basic->user.contains(u':'))
        args << u"-a "_s + curl_export::quoted(basicPair(r));
    if (r.body && !pipe) {
        args << u"--raw "_s + curl_export::quoted(r.bodyText());
    }
    if (r.isMultipart) args << u"--multipart"_s;
    // Without it HTTPie reads a body from any input that is not a terminal; a file body
    // is that input.
    if (!pipe && !r.bodyFile) args << u"--ignore-stdin"_s;
    args << r.method << curl_export::quoted(r.url);
    for (const SnippetRequest::Part& p : r.parts) {
        if (p.isFile)
            args << curl_export::quoted(
                p.name + u'@' + p.value +
                (p.contentType.isEmpty() ? QString() : u";type="_s + p.contentType));
        else
            args << curl_export::quoted(p.name + u'=' + p.value);
    }
    for (const auto& [name, value] : r.headers) {
        args << curl_export::quoted(value.isEmpty() ? QString(name + u';')
                                                    : QString(name + u':' + escaped(value)));
    }
    if (r.basic && r.basic->user.contains(u':')) {
        args << curl_export::quoted(u"Authorization:"_s +
                                    escaped(u"Basic "_s + base64(basicPair(r))));
    }
    QString out;
    if (pipe) out = u"printf "_s + curl_export::quoted(printfFormat(r.bodyText())) + u" | "_s;
    out += u"http "_s + args.join(u" \\\n  "_s);
    if (r.bodyFile) out += u" \\\n  < "_s + curl_export::quoted(*r.bodyFile);
    return out;
}

QString wget(const SnippetRequest& r) {
    QStringList args{u"--quiet"_s, u"--output-document=-"_s};
    if (r.method != u"GET") args << u"--method="_s + curl_export::quoted(r.method);
    for (const auto& [name, value] : r.headers)
        args << u"--header="_s + curl_export::quoted(name + u": " + value);
    if (r.basic) {
        args << u"--user="_s + curl_export::quoted(r.basic->user)
             << u"--password="_s + curl_export::quoted(r.basic->password)
             << u"--auth-no-challenge"_s;
    }
    QString out;
    if (r.isMultipart) {
        out = u"# wget cannot send a multipart form: use the cURL or HTTPie command instead.\n"_s;
    } else if (r.bodyFile) {
        args << u"--body-file="_s + curl_export::quoted(*r.bodyFile);
    } else if (r.body) {
        if (needsPipe(*r.body)) {
            out =
                u"printf "_s + curl_export::quoted(printfFormat(r.bodyText())) + u" > body.bin\n"_s;
            args << u"--body-file=body.bin"_s;
        } else {
            args << u"--body-data="_s + curl_export::quoted(r.bodyText());
        }
    }
    args << curl_export::quoted(r.url);
    return out + u"wget "_s + args.join(u" \\\n  "_s);
}

}  // namespace snippets::generators
