/*
 * Turns the argument list of brindlewick-run into a CliOptions and holds its help text. The parser
 * walks the list once from left to right: a flag writes its field, and two local helpers fetch its
 * value and may move the index past it. The first problem found is kept in the error field and
 * ends the walk. After the walk, export paths add their reporters and a missing source becomes an
 * error. Nothing is printed and no file is opened here, so the caller must look at help, version
 * and error before it uses the rest.
 */
#include "cli/cli_options.h"

#include <QSet>

#include <limits>

namespace cli_options {

namespace {

// Parses as 64 bits first, so a number too large for int is refused instead of wrapping. On
// failure *out keeps its old value, which leaves the option's default in place.
bool toInt(const QString& text, int minimum, int* out) {
    bool ok = false;
    const qlonglong value = text.toLongLong(&ok);
    if (!ok || value < minimum || value > std::numeric_limits<int>::max()) return false;
    *out = int(value);
    return true;
}

// Splits at the first "=", so "TOKEN=a=b" gives TOKEN and "a=b", and "TOKEN=" gives an empty
// value. A missing name or a missing "=" is refused.
bool toPair(const QString& text, QList<QPair<QString, QString>>* out) {
    const qsizetype eq = text.indexOf(u'=');
    if (eq <= 0) return false;
    out->append({text.left(eq), text.mid(eq + 1)});
    return true;
}

}  // namespace

CliOptions parse(const QStringList& arguments) {
    CliOptions o;
    // Keeps the first message; a later call does not replace it.
    const auto fail = [&](const QString& why) {
        if (o.error.isEmpty()) o.error = why;
    };
    // The index is shared with the helpers below: value() advances it when it takes the next
    // argument, so that argument is not read again as a flag or a source.
    for (qsizetype i = 0; i < arguments.size() && o.error.isEmpty(); ++i) {
        QString arg = arguments.at(i);
        std::optional<QString> inlineValue;
        // Cuts at the first "=", so "--env-var=A=b" becomes the flag "--env-var" with the value
        // "A=b". Short flags are not split: "-n=3" stays whole and ends as an unknown option.
        if (arg.startsWith(u"--") && arg.contains(u'=')) {
            inlineValue = arg.mid(arg.indexOf(u'=') + 1);
            arg = arg.left(arg.indexOf(u'='));
        }
        // The flag's value: after "=", or the next argument.
        const auto value = [&]() -> std::optional<QString> {
            // An inline value wins even when it is empty, as in "--folder=", and the next argument
            // is then left alone.
            if (inlineValue) return inlineValue;
            if (i + 1 >= arguments.size()) {
                fail(QStringLiteral("%1 needs a value").arg(arg));
                return std::nullopt;
            }
            // The next argument is taken whatever it looks like, a leading dash included.
            return arguments.at(++i);
        };
        const auto number = [&](int minimum, int* out) {
            // When the value is missing, value() has already reported it, so only a value that
            // does not parse is reported here.
            if (const auto v = value(); v && !toInt(*v, minimum, out)) {
                fail(QStringLiteral("%1 takes a whole number of at least %2, not \"%3\"")
                         .arg(arg)
                         .arg(minimum)
                         .arg(*v));
            }
        };
        // Switches test this so that "--bail=1" matches no branch of its own and is reported as an
        // unknown option.
        const bool takesNoValue = !inlineValue;
        if (arg == u"-h" || arg == u"--help") {
            o.help = true;
        } else if (arg == u"--version") {
            o.version = true;
        } else if (arg == u"-e" || arg == u"--environment") {
            if (const auto v = value()) o.environment = *v;
        } else if (arg == u"-g" || arg == u"--globals") {
            if (const auto v = value()) o.globals = *v;
        } else if (arg == u"-n" || arg == u"--iteration-count") {
            // The minimum is 1 because 0 in this field means that no count was given.
            number(1, &o.iterations);
        } else if (arg == u"-d" || arg == u"--iteration-data") {
            if (const auto v = value()) o.iterationData = *v;
        } else if (arg == u"--folder") {
            if (const auto v = value()) o.folders.append(*v);
        } else if (arg == u"--env-var" || arg == u"--global-var") {
            if (const auto v = value();
                v && !toPair(*v, arg == u"--env-var" ? &o.envVars : &o.globalVars)) {
                fail(QStringLiteral("%1 takes NAME=VALUE, not \"%2\"").arg(arg, *v));
            }
        } else if (arg == u"--delay-request") {
            number(0, &o.delayRequestMs);
        } else if (arg == u"--timeout-request") {
            number(0, &o.timeoutRequestMs);
        } else if (arg == u"--timeout-script") {
            number(1, &o.timeoutScriptMs);
        } else if (arg == u"--bail" && takesNoValue) {
            o.bail = true;
        } else if ((arg == u"-k" || arg == u"--insecure") && takesNoValue) {
            o.insecure = true;
        } else if (arg == u"-r" || arg == u"--reporters") {
            if (const auto v = value()) {
                // The list replaces the default "cli" and the list of an earlier -r. Order is kept
                // and repeats are dropped: "json,cli,json" gives json, then cli.
                o.reporters.clear();
                for (const QString& r : v->split(u',', Qt::SkipEmptyParts)) {
                    const QString name = r.trimmed();
                    if (name != u"cli" && name != u"json" && name != u"junit") {
                        fail(QStringLiteral("Unknown reporter \"%1\": use cli, json or junit")
                                 .arg(name));
                    } else if (!o.reporters.contains(name)) {
                        o.reporters.append(name);
                    }
                }
            }
        } else if (arg == u"--reporter-json-export") {
            if (const auto v = value()) o.jsonExport = *v;
        } else if (arg == u"--reporter-junit-export") {
            if (const auto v = value()) o.junitExport = *v;
        } else if (arg == u"--no-color" && takesNoValue) {
            o.noColor = true;
        } else if (arg == u"--verbose" && takesNoValue) {
            o.verbose = true;
        } else if (arg == u"--") {
            // After "--" the arguments are taken as sources even with a leading dash. This loop
            // uses up the outer index, so the walk ends here.
            for (++i; i < arguments.size(); ++i) {
                if (!o.source.isEmpty()) fail(QStringLiteral("Only one collection can be run"));
                o.source = arguments.at(i);
            }
        } else if (arg.startsWith(u'-') && arg.size() > 1) {
            // The original argument is quoted, with its "=value" part, since arg may have been
            // cut. A lone "-" does not come here and counts as a source.
            fail(QStringLiteral("Unknown option %1").arg(arguments.at(i)));
        } else if (o.source.isEmpty()) {
            o.source = arg;
        } else {
            fail(QStringLiteral("Only one collection can be run, not \"%1\" as well").arg(arg));
        }
    }
    // An export path asks for its report even when -r does not name it.
    if (!o.jsonExport.isEmpty() && !o.reporters.contains(u"json"))
        o.reporters.append(QStringLiteral("json"));
    if (!o.junitExport.isEmpty() && !o.reporters.contains(u"junit")) {
        o.reporters.append(QStringLiteral("junit"));
    }
    // Checked last, because the source may stand anywhere on the line and help or version need
    // none.
    if (o.error.isEmpty() && !o.help && !o.version && o.source.isEmpty()) {
        o.error = QStringLiteral("Name a collection file or a folder of the saved tree to run");
    }
    return o;
}

QString usage() {
    return QStringLiteral(
        "Usage: brindlewick-run <collection.json | saved/tree/path> [options]\n"
        "\n"
        "Runs every request of a Postman collection (v2.0, v2.1) or of a folder of the\n"
        "saved tree (\"Billing API/Invoices\"), with its scripts and tests.\n"
        "\n"
        "  -e, --environment FILE|NAME  a Postman environment file, or a stored environment\n"
        "  -g, --globals FILE           a Postman globals file\n"
        "  -n, --iteration-count N      iterations (default: one per data row, or one)\n"
        "  -d, --iteration-data FILE    CSV with a header row, or a JSON array of objects\n"
        "      --folder NAME            only the requests of this folder (repeatable)\n"
        "      --env-var NAME=VALUE     set an environment variable (repeatable)\n"
        "      --global-var NAME=VALUE  set a global variable (repeatable)\n"
        "      --delay-request MS       wait between requests\n"
        "      --timeout-request MS     limit each request (rounded up to whole seconds)\n"
        "      --timeout-script MS      limit each script (default 5000)\n"
        "      --bail                   stop at the first failure\n"
        "  -k, --insecure               do not verify TLS certificates\n"
        "  -r, --reporters LIST         cli, json, junit (default cli)\n"
        "      --reporter-json-export FILE\n"
        "      --reporter-junit-export FILE\n"
        "      --no-color               no colours (also when NO_COLOR is set)\n"
        "      --verbose                every request and test, with headers and timings\n"
        "      --version, -h, --help\n"
        "\n"
        "Exit codes: 0 every request answered and every test passed; 1 a test or assertion\n"
        "failed (or a script failed); 2 bad options or unreadable input; 3 a request could\n"
        "not be sent (connection, TLS, timeout); 4 an internal error; 130 interrupted\n"
        "(Ctrl+C), with the reports of what ran written.\n");
}

}  // namespace cli_options
