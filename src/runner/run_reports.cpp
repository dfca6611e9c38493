/*
 * Writes a finished run's records out as a JUnit XML report or as a JSON report, both returned as
 * bytes that write() can put in a file. Each exchange becomes one test suite in the XML and one
 * entry in the JSON's exchanges, in the order of the run. Summary figures come from
 * RunResult::totals(), with the XML adding its own count of cases and errors. Text for the XML
 * goes through xmlSafe(), text for the JSON is turned into UTF-8, and bad bytes in bodies are
 * dealt with when the JSON is dumped.
 */
#include "runner/run_reports.h"

#include "services/atomic_file.h"

#include <nlohmann/json.hpp>

#include <QXmlStreamWriter>

namespace run_reports {

namespace {

using Json = nlohmann::ordered_json;

// XML 1.0 cannot carry control characters (a test name or a server's message may hold
// any): each becomes U+FFFD, so the report stays readable by every parser.
QString xmlSafe(const QString& text) {
    QString out = text;
    for (qsizetype i = 0; i < out.size(); ++i) {
        // Tab, line feed and carriage return are the control characters XML 1.0 allows below 0x20.
        const char16_t c = out.at(i).unicode();
        const bool control = c < 0x20 && c != u'\t' && c != u'\n' && c != u'\r';
        bool lone = false;
        if (QChar::isHighSurrogate(c)) {
            // A high surrogate is good only with a low one right after it. Then the index moves
            // past the low half, so the pair stays whole.
            lone = i + 1 >= out.size() || !QChar::isLowSurrogate(out.at(i + 1).unicode());
            if (!lone) ++i;
        } else if (QChar::isLowSurrogate(c)) {
            // Low halves of good pairs were stepped over above, so one met here has no partner.
            lone = true;
        }
        // U+FFFE and U+FFFF are outside XML 1.0's character range as well. One unit replaces one
        // unit, so the indexes stay right while the loop changes the text.
        if (control || lone || c == 0xFFFE || c == 0xFFFF) out[i] = QChar::ReplacementCharacter;
    }
    return out;
}

QString seconds(qint64 ms) {
    // Milliseconds to seconds with three decimals: 1234 gives 1.234 and 5 gives 0.005.
    // QString::number uses a point whatever the system's locale.
    return QString::number(double(ms) / 1000.0, 'f', 3);
}

QString suiteName(const RunExchange& ex, bool manyIterations) {
    QStringList parts = ex.folderPath;
    parts.append(ex.name);
    QString name = parts.join(QStringLiteral(" / "));
    // Iterations count from 0 inside and from 1 for readers: Billing / Invoices / Get (iteration
    // 2) is iteration 1.
    if (manyIterations) name += QStringLiteral(" (iteration %1)").arg(ex.iteration + 1);
    return name;
}

std::string s(const QString& text) {
    return text.toStdString();
}

Json headersJson(const QList<QPair<QString, QString>>& headers) {
    // An array of pairs, not an object, keeps the order and lets a header such as Set-Cookie
    // appear more than once. Starting from array() makes no headers come out as [] and not null.
    Json out = Json::array();
    for (const auto& [k, v] : headers) out.push_back({{"key", s(k)}, {"value", s(v)}});
    return out;
}

}  // namespace

QByteArray junitXml(const RunResult& result) {
    QByteArray bytes;
    QXmlStreamWriter xml(&bytes);
    xml.setAutoFormatting(true);
    xml.setAutoFormattingIndent(2);
    xml.writeStartDocument();
    const RunTotals totals = result.totals();
    // The root element's attributes must be written before its children, so these figures need a
    // pass of their own over the exchanges.
    int cases = 0;
    int errors = 0;
    for (const RunExchange& ex : result.exchanges) {
        // An exchange without tests still counts as one case, as one is written for it below, and
        // each script error adds a case: 3 tests and 1 script error make 4.
        cases += ex.tests.isEmpty() ? 1 : int(ex.tests.size());
        cases += int(ex.scriptErrors.size());
        errors += int(ex.scriptErrors.size());
        // Failures are assertions that did not hold; errors are scripts or requests that broke.
        // The two are kept in separate attributes.
        if (ex.outcome == RunExchange::Outcome::failed ||
            ex.outcome == RunExchange::Outcome::scriptFailed)
            ++errors;
    }
    xml.writeStartElement(QStringLiteral("testsuites"));
    xml.writeAttribute(QStringLiteral("name"), xmlSafe(result.name));
    xml.writeAttribute(QStringLiteral("tests"), QString::number(cases));
    xml.writeAttribute(QStringLiteral("failures"), QString::number(totals.failedTests));
    xml.writeAttribute(QStringLiteral("errors"), QString::number(errors));
    xml.writeAttribute(QStringLiteral("time"), seconds(result.durationMs));

    // The iteration suffix is added to suite names when some exchange lies beyond iteration 0; a
    // run of one iteration keeps its names plain.
    int last = 0;
    for (const RunExchange& ex : result.exchanges) last = std::max(last, ex.iteration);
    const bool manyIterations = last > 0;
    const QString classPrefix = xmlSafe(result.name);
    int id = 0;
    for (const RunExchange& ex : result.exchanges) {
        // Run, folders and request joined by dots, for example Nightly.Billing.Get, shared by all
        // cases of the suite.
        QStringList classParts{classPrefix};
        classParts.append(ex.folderPath);
        classParts.append(ex.name);
        const QString className = xmlSafe(classParts.join(u'.'));
        const bool sendError = ex.outcome == RunExchange::Outcome::failed ||
                               ex.outcome == RunExchange::Outcome::scriptFailed;
        const int suiteErrors = int(ex.scriptErrors.size()) + (sendError ? 1 : 0);
        int suiteSkipped = 0;
        for (const ScriptTestResult& t : ex.tests) suiteSkipped += t.skipped ? 1 : 0;
        const bool notRun = ex.outcome == RunExchange::Outcome::skipped ||
                            ex.outcome == RunExchange::Outcome::stopped;
        // Without tests there is no skipped test to count, but a skipped case is written for the
        // request itself, so it is added here.
        if (ex.tests.isEmpty() && notRun) ++suiteSkipped;

        xml.writeStartElement(QStringLiteral("testsuite"));
        xml.writeAttribute(QStringLiteral("name"), xmlSafe(suiteName(ex, manyIterations)));
        xml.writeAttribute(QStringLiteral("id"), QString::number(id++));
        xml.writeAttribute(
            QStringLiteral("tests"),
            QString::number((ex.tests.isEmpty() ? 1 : ex.tests.size()) + ex.scriptErrors.size()));
        // failedCount() leaves skipped tests out, so no test is in both this figure and the
        // skipped one.
        xml.writeAttribute(QStringLiteral("failures"), QString::number(ex.failedCount()));
        xml.writeAttribute(QStringLiteral("errors"), QString::number(suiteErrors));
        xml.writeAttribute(QStringLiteral("skipped"), QString::number(suiteSkipped));
        xml.writeAttribute(QStringLiteral("time"), seconds(ex.responseTimeMs));
        // The start of the whole run, the same on each suite; the attribute is left out when the
        // start is unknown.
        if (!result.startedAt.isEmpty()) {
            xml.writeAttribute(QStringLiteral("timestamp"), result.startedAt);
        }

        // Writes a whole case with an error inside, hence the two closing calls. It takes the
        // class name and time from the exchange being written, and the message goes both into the
        // attribute and into the element's text.
        const auto writeError = [&](const QString& name, const QString& message,
                                    const QString& type) {
            xml.writeStartElement(QStringLiteral("testcase"));
            xml.writeAttribute(QStringLiteral("name"), xmlSafe(name));
            xml.writeAttribute(QStringLiteral("classname"), className);
            xml.writeAttribute(QStringLiteral("time"), seconds(ex.responseTimeMs));
            xml.writeStartElement(QStringLiteral("error"));
            xml.writeAttribute(QStringLiteral("type"), type);
            xml.writeAttribute(QStringLiteral("message"), xmlSafe(message));
            xml.writeCharacters(xmlSafe(message));
            xml.writeEndElement();
            xml.writeEndElement();
        };

        if (ex.tests.isEmpty()) {
            // A request without tests still shows in the report: answered, or why not.
            if (sendError) {
                writeError(ex.name, ex.error,
                           ex.outcome == RunExchange::Outcome::failed
                               ? QStringLiteral("RequestError")
                               : QStringLiteral("ScriptError"));
            } else {
                xml.writeStartElement(QStringLiteral("testcase"));
                xml.writeAttribute(QStringLiteral("name"), xmlSafe(ex.name));
                xml.writeAttribute(QStringLiteral("classname"), className);
                xml.writeAttribute(QStringLiteral("time"), seconds(ex.responseTimeMs));
                // An answered request gets a case with no child element, which JUnit readers take
                // as passed. One that did not run gets a skipped element with its reason.
                if (notRun) {
                    xml.writeStartElement(QStringLiteral("skipped"));
                    xml.writeAttribute(QStringLiteral("message"), xmlSafe(ex.error));
                    xml.writeEndElement();
                }
                xml.writeEndElement();
            }
        } else {
            for (const ScriptTestResult& t : ex.tests) {
                xml.writeStartElement(QStringLiteral("testcase"));
                xml.writeAttribute(QStringLiteral("name"), xmlSafe(t.name));
                xml.writeAttribute(QStringLiteral("classname"), className);
                // Every case repeats the response time of the exchange: three tests on a 200 ms
                // answer each say 0.200. Adding up the cases therefore does not give the suite's
                // time.
                xml.writeAttribute(QStringLiteral("time"), seconds(ex.responseTimeMs));
                // Skipped is tested before passed, as in RunTotals, so a skipped test is never
                // written as a failure whatever its passed flag says.
                if (t.skipped) {
                    xml.writeEmptyElement(QStringLiteral("skipped"));
                } else if (!t.passed) {
                    xml.writeStartElement(QStringLiteral("failure"));
                    xml.writeAttribute(QStringLiteral("type"), QStringLiteral("AssertionFailure"));
                    xml.writeAttribute(QStringLiteral("message"), xmlSafe(t.message));
                    xml.writeCharacters(xmlSafe(t.message));
                    xml.writeEndElement();
                }
                xml.writeEndElement();
            }
        }
        // Script errors belong to no single test, so each becomes a case of its own under the
        // error's label, whether or not the exchange has tests.
        for (const ScriptError& e : ex.scriptErrors) {
            writeError(e.label, e.text(), QStringLiteral("ScriptError"));
        }
        if (sendError && !ex.tests.isEmpty()) {
            writeError(ex.name, ex.error, QStringLiteral("RequestError"));
        }
        xml.writeEndElement();
    }
    xml.writeEndElement();
    xml.writeEndDocument();
    // Adds a final line break only if the writer left none, so the report ends in one either way.
    if (!bytes.endsWith('\n')) bytes.append('\n');
    return bytes;
}

QByteArray json(const RunResult& result) {
    const RunTotals t = result.totals();
    Json out;
    // Json is the ordered kind, so keys appear in the report in the order they are set here;
    // moving a line changes the output.
    out["run"] = {{"name", s(result.name)},           {"environment", s(result.environmentName)},
                  {"startedAt", s(result.startedAt)}, {"durationMs", result.durationMs},
                  {"finished", result.finished},      {"stopped", result.stopped},
                  {"bailed", result.bailed}};
    out["totals"] = {{"iterations", t.iterations},
                     {"requests", t.requests},
                     {"failedRequests", t.failedRequests},
                     {"skippedRequests", t.skippedRequests},
                     {"tests", t.tests},
                     {"failedTests", t.failedTests},
                     {"skippedTests", t.skippedTests},
                     {"scriptErrors", t.scriptErrors},
                     {"averageResponseMs", t.averageResponseMs()}};
    Json exchanges = Json::array();
    for (const RunExchange& ex : result.exchanges) {
        Json e;
        // Counted from 1, as in the XML suite names, while RunExchange counts from 0.
        e["iteration"] = ex.iteration + 1;
        e["id"] = s(ex.itemId);
        e["name"] = s(ex.name);
        // Built as an array from the start, so a request directly under the run's root gets [] and
        // not null.
        Json folders = Json::array();
        for (const QString& f : ex.folderPath) folders.push_back(s(f));
        e["folder"] = std::move(folders);
        e["outcome"] = s(runOutcomeName(ex.outcome));
        if (!ex.error.isEmpty()) e["error"] = s(ex.error);
        e["startedAtMs"] = ex.startedAtMs;
        e["request"] = {{"method", s(ex.sent.method)},
                        {"url", s(ex.sent.url)},
                        {"headers", headersJson(ex.sent.headers)}};
        // The key is added only when there is a body. The bytes go in as they are; any that are
        // not UTF-8 are replaced in the dump at the end.
        if (!ex.sent.body.isEmpty()) e["request"]["body"] = ex.sent.body.toStdString();
        // An answered exchange always gets a response. Any other outcome gets one only if a status
        // code and details were recorded, so what did arrive is still reported beside the error.
        if (ex.outcome == RunExchange::Outcome::answered ||
            (ex.response.statusCode != 0 && ex.response.details)) {
            Json r = {{"code", ex.response.statusCode},
                      {"responseTimeMs", ex.responseTimeMs},
                      {"sizeBytes", ex.sizeBytes}};
            if (const auto& d = ex.response.details) {
                // The status text and headers come from the last hop alone; with no hops both keys
                // are left out.
                if (!d->hops.isEmpty()) {
                    const ResponseHop& hop = d->hops.last();
                    const QList<QByteArray> words = hop.statusLine.split(' ');
                    // Drops the protocol and the code and keeps the rest: HTTP/1.1 404 Not Found
                    // gives Not Found, and HTTP/2 200 gives an empty text.
                    r["status"] = words.mid(2).join(' ').toStdString();
                    QList<QPair<QString, QString>> headers;
                    for (const auto& [k, v] : hop.headers) {
                        // Bytes that are not UTF-8 already become U+FFFD here, before
                        // headersJson() sees them.
                        headers.append({QString::fromUtf8(k), QString::fromUtf8(v)});
                    }
                    r["headers"] = headersJson(headers);
                }
                r["httpVersion"] = d->httpVersion.toStdString();
                r["reusedConnection"] = d->reusedConnection;
                const ResponseTiming& tm = d->timing;
                // Microseconds, as measured; the phases add up to `total`.
                r["timingsUs"] = {{"dns", tm.dns},
                                  {"connect", tm.connect},
                                  {"tls", tm.tls},
                                  {"send", tm.send},
                                  {"wait", tm.wait},
                                  {"download", tm.download},
                                  {"redirects", tm.redirects},
                                  {"total", tm.total}};
            }
            // A missing body key does not prove an empty answer: the body is also empty when the
            // run was told not to keep bodies.
            if (!ex.response.body.isEmpty()) r["body"] = ex.response.body.toStdString();
            if (ex.bodyCut) r["bodyCut"] = true;
            e["response"] = std::move(r);
        }
        Json tests = Json::array();
        for (const ScriptTestResult& test : ex.tests) {
            // The same order of tests as in the XML: skipped wins over passed, and what is neither
            // is failed.
            Json j = {{"name", s(test.name)},
                      {"status", test.skipped  ? "skipped"
                                 : test.passed ? "passed"
                                               : "failed"}};
            if (!test.message.isEmpty()) j["message"] = s(test.message);
            tests.push_back(std::move(j));
        }
        // Written even when empty, so readers can count on the key. scriptErrors and console below
        // appear only when they hold something.
        e["tests"] = std::move(tests);
        if (!ex.scriptErrors.isEmpty()) {
            Json errs = Json::array();
            for (const ScriptError& err : ex.scriptErrors) errs.push_back(s(err.text()));
            e["scriptErrors"] = std::move(errs);
        }
        if (!ex.console.isEmpty()) {
            Json console = Json::array();
            for (const ScriptConsoleEntry& c : ex.console) {
                console.push_back({{"level", s(c.level)}, {"text", s(c.text)}});
            }
            e["console"] = std::move(console);
        }
        exchanges.push_back(std::move(e));
    }
    out["exchanges"] = std::move(exchanges);
    // Invalid UTF-8 from a server's body is replaced, never a reason to lose the report.
    const std::string text = out.dump(2, ' ', false, Json::error_handler_t::replace);
    return QByteArray::fromStdString(text + "\n");
}

// Hands everything on to atomic_file::write(); its result and its error text are what the caller
// gets.
bool write(const QString& path, const QByteArray& bytes, QString* error) {
    return atomic_file::write(path, bytes, error);
}

}  // namespace run_reports
