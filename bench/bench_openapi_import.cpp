// Importing an OpenAPI 3.0 description of 5,000 paths (10,000 operations, 50 tags, path,
// query and header parameters, JSON bodies sampled from schemas that refer to each other
// in cycles) into a running workspace with the real Sidebar shown, once written as JSON
// and once as the same tree in block YAML. Each run is a fresh process, so its peak
// memory is its own.
//
//   import  interchange_actions::importOpenApiFile, until its report: read and converted
//           off the UI thread, then the folder and the environment added in one step
//   stall   the event loop's longest gap meanwhile (a 1 ms timer)
//   peak    the process's peak resident set (the window and Qt included)
//   peer    openapi-to-postmanv2 converting the same file in Node.js (time and peak
//           resident set of its process), installed from the npm registry into
//           <build>/bench-peers/openapi on the first run
//
// Usage: bench_openapi_import [repeats]    (default 3)
#include "providers/request_provider.h"
#include "services/password_protector.h"
#include "services/preferences_store.h"
#include "widgets/interchange/interchange_actions.h"
#include "widgets/sidebar/sidebar.h"

#include "bench_table.h"

#include <nlohmann/json.hpp>

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QTimer>

#include <cstdio>
#include <optional>
#include <string>
#include <vector>

using namespace Qt::StringLiterals;
using json = nlohmann::ordered_json;

namespace {

constexpr int kPaths = 5000;
// Doubles as the modulus for tags and body schemas, so 5,000 paths spread evenly: 100 paths, or
// 200 operations, for each tag.
constexpr int kSchemas = 50;

// Nothing here is random, so repeated runs import the same tree. The JSON type is the ordered one,
// which keeps keys in insertion order, so both written forms list them alike.
json description() {
    json schemas = json::object();
    // A tree node that holds itself twice: every body that reaches it meets a cycle.
    schemas["Node"] = {
        {"type", "object"},
        {"properties",
         {{"id", {{"type", "string"}, {"format", "uuid"}}},
          {"parent", {{"$ref", "#/components/schemas/Node"}}},
          {"children", {{"type", "array"}, {"items", {{"$ref", "#/components/schemas/Node"}}}}}}}};
    for (int s = 0; s < kSchemas; ++s) {
        // The items form a ring through "next": Item0 points to Item1, and Item49 to (49 + 1) % 50
        // = Item0. Following it passes through all 50 schemas before one repeats, a much longer
        // cycle than Node's own.
        const std::string other = "#/components/schemas/Item" + std::to_string((s + 1) % kSchemas);
        // Each item joins Node with its own properties through allOf, so sampling one body has to
        // merge two objects and meets both kinds of cycle.
        schemas["Item" + std::to_string(s)] = {
            {"allOf",
             {{{"$ref", "#/components/schemas/Node"}},
              {{"type", "object"},
               {"required", {"name"}},
               {"properties",
                {{"name", {{"type", "string"}, {"example", "item " + std::to_string(s)}}},
                 {"kind", {{"enum", {"small", "large"}}}},
                 {"created", {{"type", "string"}, {"format", "date-time"}}},
                 {"count", {{"type", "integer"}, {"minimum", 1}}},
                 {"next", {{"$ref", other}}}}}}}}};
    }
    json paths = json::object();
    for (int p = 0; p < kPaths; ++p) {
        // Path 137 gets the tag group37 and the schema Item37. Neighbouring paths land in
        // different tags, so a folder's requests are scattered through the file.
        const std::string tag = "group" + std::to_string(p % kSchemas);
        const std::string schema = "#/components/schemas/Item" + std::to_string(p % kSchemas);
        // Declared on the path and not on an operation, so an importer has to carry the three
        // parameters into both the GET and the POST.
        json params = {
            {{"name", "id"}, {"in", "path"}, {"required", true}, {"schema", {{"type", "string"}}}},
            {{"name", "limit"},
             {"in", "query"},
             {"schema", {{"type", "integer"}, {"default", 20}}}},
            {{"name", "X-Trace"}, {"in", "header"}, {"required", true}, {"example", "t-1"}}};
        // The number keeps each key unique; a repeated key would overwrite an earlier path and
        // lower the operation count. Only the GET has a summary, so the POST offers just its
        // operationId as a name.
        paths["/resources" + std::to_string(p) + "/{id}"] = {
            {"parameters", params},
            {"get",
             {{"tags", {tag}},
              {"summary", "Read resource " + std::to_string(p)},
              {"operationId", "get" + std::to_string(p)},
              {"responses", {{"200", {{"description", "OK"}}}}}}},
            {"post",
             {{"tags", {tag}},
              {"operationId", "update" + std::to_string(p)},
              {"requestBody",
               {{"content", {{"application/json", {{"schema", {{"$ref", schema}}}}}}}}},
              {"responses", {{"200", {{"description", "OK"}}}}}}}};
    }
    // The name "key" under security must match the entry in securitySchemes. In these brace lists
    // a pair that starts with a string becomes an object member, and one more brace level makes a
    // one-element array, as for servers.
    return {{"openapi", "3.0.3"},
            {"info", {{"title", "Big API"}, {"version", "1.0"}}},
            {"servers", {{{"url", "https://api.example.com/v1"}}}},
            {"security", {{{"key", json::array()}}}},
            {"paths", paths},
            {"components",
             {{"schemas", schemas},
              {"securitySchemes",
               {{"key", {{"type", "apiKey"}, {"in", "header"}, {"name", "X-Key"}}}}}}}};
}

// Block YAML of the same tree: keys and strings double-quoted (JSON's escapes are YAML's).
void writeYaml(const json& value, int indent, std::string& out) {
    const std::string pad(size_t(indent), ' ');
    // A bare scalar at the top level would write nothing, since scalars are written only as
    // members of the object or array that holds them. The first call passes the whole description,
    // an object.
    if (value.is_object()) {
        for (auto it = value.begin(); it != value.end(); ++it) {
            // Dumping the key as a JSON string quotes and escapes it. Unquoted, a key such as 200
            // would be read as a number.
            out += pad + json(it.key()).dump() + ":";
            const json& v = it.value();
            // Only a container with content may go on lines of its own. An empty one would recurse
            // without writing anything, and its key would read as null, so the security entry is
            // written inline as "key": [].
            if ((v.is_object() || v.is_array()) && !v.empty()) {
                out += '\n';
                writeYaml(v, indent + 2, out);
            } else {
                out += ' ' + (v.is_object() ? std::string("{}") : v.dump()) + '\n';
            }
        }
    } else if (value.is_array()) {
        for (const json& v : value) {
            if ((v.is_object() || v.is_array()) && !v.empty()) {
                // The dash stands alone and the element follows two columns deeper, so a nested
                // object needs no special case for its first key.
                out += pad + "-\n";
                writeYaml(v, indent + 2, out);
            } else {
                out += pad + "- " + (v.is_object() ? std::string("{}") : v.dump()) + '\n';
            }
        }
    }
}

// One import in this process; prints "RESULT ms=… stall=… peak_kb=… requests=…".
int runChild(const QString& path) {
    // QApplication keeps a reference to argc and uses argv for as long as it lives, so these
    // locals are declared before it and destroyed after it.
    int argc = 1;
    char name[] = "bench_openapi_import";
    char* argv[] = {name, nullptr};
    QApplication app(argc, argv);
    // The stores start empty in a folder of this run's own. Destruction goes in reverse order: the
    // sidebar, the provider, the two objects the provider was given, then the folder.
    QTemporaryDir home;
    PasswordProtector sealer(home.path() + u"/data"_s);
    PreferencesStore prefs(home.path() + u"/config"_s);
    RequestProvider provider(prefs, sealer);
    Sidebar sidebar(provider);
    sidebar.resize(Sidebar::kWidth, 800);
    sidebar.show();
    // Lets the window's first events run before the clock starts, so opening it is not charged to
    // the import.
    app.processEvents();

    QElapsedTimer tick;
    double longest = 0;
    QTimer beat;
    beat.setInterval(1);
    // The timer cannot fire while the UI thread is busy, so the time since the last beat is the
    // length of the gap. An idle loop shows about 1 ms, and a 40 ms block shows as about 40.
    QObject::connect(&beat, &QTimer::timeout, [&] {
        longest = std::max(longest, double(tick.nsecsElapsed()) / 1e6);
        tick.restart();
    });
    bool done = false;
    qsizetype requests = -1;
    QElapsedTimer total;
    total.start();
    // Started ahead of the timer, so the first beat already measures a gap that begins with the
    // import.
    tick.start();
    beat.start();
    // The callback writes to locals by reference, which holds because the loop below does not
    // leave this function until done is set. Errors go to stderr, keeping stdout for the result
    // line.
    interchange_actions::importOpenApiFile(provider, path, nullptr, [&](const OpenApiImport& r) {
        if (!r.folder) std::fprintf(stderr, "failed: %s\n", qPrintable(r.error));
        requests = r.folder ? r.requestCount : -1;
        done = true;
    });
    while (!done) app.processEvents(QEventLoop::WaitForMoreEvents);
    // Paints at once instead of queuing an update, so drawing the imported rows counts in the
    // total.
    sidebar.repaint();
    const double ms = double(total.nsecsElapsed()) / 1e6;
    // Keeps the loop turning for 20 ms after the repaint with the beat still running. Without
    // this, a gap that ends with the repaint would never reach the beat's handler and would be
    // missing from the longest stall.
    QElapsedTimer settle;
    settle.start();
    while (settle.elapsed() < 20) app.processEvents(QEventLoop::WaitForMoreEvents, 5);
    beat.stop();
    // The parent reads this line in resultOf, so it must stay "RESULT " followed by key=value
    // pairs with single spaces between them. The peak is sent in kilobytes, as the peer's script
    // does.
    std::printf("RESULT ms=%.2f stall=%.2f peak_kb=%.0f requests=%lld\n", ms, longest,
                bench::peakMemoryMb(QCoreApplication::applicationPid()) * 1024.0,
                static_cast<long long>(requests));
    std::fflush(stdout);
    // Comes after the figures are taken, so the wait is not timed, and before the temporary folder
    // is removed on return.
    provider.waitForStores();
    // An import that yields no requests counts as a failure too, and the parent drops the figures
    // of a child that exits with 1.
    return requests > 0 ? 0 : 1;
}

// Times are in milliseconds and the peak in megabytes. For the peer, stall is a constant 0 from
// its script and is not reported.
struct Figures {
    double ms = 0;
    double stall = 0;
    double peakMb = 0;
};

std::optional<QMap<QByteArray, double>> resultOf(QProcess& child, const QByteArray& out) {
    if (child.exitStatus() != QProcess::NormalExit || child.exitCode() != 0) return std::nullopt;
    // Output ahead of the marker is skipped, but what follows is all parsed, so the result has to
    // be the last thing printed. "ms=812.40 stall=9.10" gives ms 812.4 and stall 9.1.
    const qsizetype at = out.indexOf("RESULT ");
    if (at < 0) return std::nullopt;
    QMap<QByteArray, double> values;
    for (const QByteArray& pair : out.mid(at + 7).trimmed().split(' ')) {
        const QList<QByteArray> kv = pair.split('=');
        if (kv.size() == 2) values[kv[0]] = kv[1].toDouble();
    }
    return values;
}

std::optional<Figures> runOnce(const QString& program, const QStringList& arguments) {
    QProcess child;
    child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    child.start(program, arguments);
    // Also returns false when the program could not be started, so a machine without node ends up
    // with an empty result here.
    if (!child.waitForFinished(300000)) {
        child.kill();
        // Waits for the killed process to end, so the QProcess is not destroyed while its child
        // still runs.
        child.waitForFinished();
        return std::nullopt;
    }
    const auto values = resultOf(child, child.readAllStandardOutput());
    if (!values) return std::nullopt;
    return Figures{values->value("ms"), values->value("stall"), values->value("peak_kb") / 1024.0};
}

// The peer's converter, installed on first use; empty when it cannot be.
QString peerFolder() {
    const QString dir = QCoreApplication::applicationDirPath() + u"/../bench-peers/openapi"_s;
    const QString module = dir + u"/node_modules/openapi-to-postmanv2"_s;
    // An earlier installation is used as it stands, so npm and the network are needed only when
    // the module's folder is absent.
    if (QFileInfo::exists(module)) return QDir(dir).absolutePath();
    QDir().mkpath(dir);
    std::printf("installing openapi-to-postmanv2 from the npm registry into %s\n",
                qPrintable(QDir(dir).absolutePath()));
    QProcess npm;
    npm.setProcessChannelMode(QProcess::ForwardedChannels);
    npm.start(u"npm"_s, {u"install"_s, u"--no-audit"_s, u"--no-fund"_s, u"--prefix"_s, dir,
                         u"openapi-to-postmanv2"_s});
    if (!npm.waitForFinished(300000) || npm.exitCode() != 0) return {};
    return QFileInfo::exists(module) ? QDir(dir).absolutePath() : QString();
}

// Takes the install folder and the description as its two arguments. The clock starts after the
// converter is loaded, so module loading is left out while reading the file is included. Items
// that hold further items are folders; only the leaves are counted as requests. Node gives maxRSS
// in kilobytes.
constexpr char kPeerScript[] = R"js(
const fs = require('fs');
const Converter = require(process.argv[2] + '/node_modules/openapi-to-postmanv2');
const start = process.hrtime.bigint();
const data = fs.readFileSync(process.argv[3], 'utf8');
Converter.convert({ type: 'string', data }, {}, (err, result) => {
  const ms = Number(process.hrtime.bigint() - start) / 1e6;
  if (err || !result.result) { console.error(err || result.reason); process.exit(1); }
  let n = 0;
  const walk = (items) => items.forEach((i) => (i.item ? walk(i.item) : n++));
  walk(result.output[0].data.item);
  console.log(`RESULT ms=${ms.toFixed(2)} stall=0 peak_kb=${process.resourceUsage().maxRSS} requests=${n}`);
});
)js";

}  // namespace

int main(int argc, char** argv) {
    // Must come before the application object below: the child creates a QApplication of its own,
    // and a process may hold only one.
    if (argc > 2 && QByteArray(argv[1]) == "--child")
        return runChild(QString::fromLocal8Bit(argv[2]));
    QCoreApplication app(argc, argv);
    const int repeats = argc > 1 ? std::max(1, atoi(argv[1])) : 3;
    const QString program = QCoreApplication::applicationFilePath();

    QTemporaryDir dir;
    const json doc = description();
    const QString jsonPath = dir.filePath(u"big.json"_s);
    const QString yamlPath = dir.filePath(u"big.yaml"_s);
    {
        // The enclosing block closes both files before their sizes are read and before a child
        // opens them; until then part of the data could still sit in a buffer.
        QFile f(jsonPath);
        if (!f.open(QIODevice::WriteOnly)) return 1;
        f.write(QByteArray::fromStdString(doc.dump()));
        std::string yaml;
        writeYaml(doc, 0, yaml);
        QFile y(yamlPath);
        if (!y.open(QIODevice::WriteOnly)) return 1;
        y.write(yaml.data(), qint64(yaml.size()));
    }
    std::printf("description: %d paths, %d operations; JSON %lld bytes, YAML %lld bytes\n", kPaths,
                2 * kPaths, qlonglong(QFileInfo(jsonPath).size()),
                qlonglong(QFileInfo(yamlPath).size()));

    const QString peer = peerFolder();
    const QString script = dir.filePath(u"peer.js"_s);
    {
        QFile f(script);
        if (!f.open(QIODevice::WriteOnly)) return 1;
        f.write(kPeerScript);
    }
    if (peer.isEmpty()) std::printf("the peer could not be installed: its column stays empty\n");

    struct Rows {
        std::vector<double> ms, stall, peak, peerMs, peerPeak;
    };
    QMap<QString, Rows> rows;
    for (const auto& [format, path] :
         {std::pair{u"JSON"_s, jsonPath}, std::pair{u"YAML"_s, yamlPath}}) {
        Rows& r = rows[format];
        for (int i = 0; i < repeats; ++i) {
            // Starts this same executable in child mode. A failed run adds nothing, so the medians
            // may rest on fewer values than the repeats asked for.
            if (const auto ours = runOnce(program, {u"--child"_s, path})) {
                r.ms.push_back(ours->ms);
                r.stall.push_back(ours->stall);
                r.peak.push_back(ours->peakMb);
                std::printf("%s run %d: import %.1f ms, longest stall %.1f ms, peak %.0f MB\n",
                            qPrintable(format), i + 1, ours->ms, ours->stall, ours->peakMb);
            }
            if (peer.isEmpty()) continue;
            // One peer run per format is enough to see the scale (it takes tens of seconds).
            if (i > 0) continue;
            // Raises the JavaScript heap limit to 8,192 MB for the conversion.
            if (const auto theirs =
                    runOnce(u"node"_s, {u"--max-old-space-size=8192"_s, script, peer, path})) {
                r.peerMs.push_back(theirs->ms);
                r.peerPeak.push_back(theirs->peakMb);
                std::printf("%s peer: %.1f ms, peak %.0f MB\n", qPrintable(format), theirs->ms,
                            theirs->peakMb);
            }
        }
    }
    bench::printHeader();
    for (const QString& format : {u"JSON"_s, u"YAML"_s}) {
        const Rows& r = rows[format];
        const QByteArray label = "OpenAPI 5,000 paths (" + format.toLatin1() + ")";
        bench::printMedians(label + ": import", r.ms, r.peerMs, "ms", 1000, "openapi-to-postmanv2");
        bench::printMedians(label + ": peak memory", r.peak, r.peerPeak, "MB", 200,
                            "openapi-to-postmanv2");
        // The peer column is left empty here because the peer's script prints a fixed 0, which is
        // no measurement.
        bench::printMedians(label + ": longest stall", r.stall, {}, "ms", 50);
    }
    return 0;
}
