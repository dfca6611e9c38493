// The script worker: one QJSEngine and a message channel to the program, nothing else.
//
//   program ──stdin──► {"type":"run", id, event, scripts:[{label, source}], context, timeLimitMs}
//           ◄─stdout── {"type":"script", id, index}            as each script starts
//           ◄─stdout── {"type":"send", id, call, request}      pm.sendRequest
//           ──stdin──► {"type":"answer", id, call, response | error}
//           ◄─stdout── {"type":"done", id, errors, timedOut, leaving, result}
//           ◄─stdout── {"type":"ready"} or {"type":"leaving"}  once the built-ins are checked
//
// The check of the built-ins comes after the answer, so it costs the exchange nothing: the
// program writes the next run only once the worker said it is ready. A worker that found
// a change says it leaves, and exits.
//
// One JSON object per line. The engine gets the ECMAScript built-ins and the scripting API
// only: no console, print, gc, Qt, file, process or socket objects are installed. The
// process runs under an address-space limit; a watchdog thread interrupts a script that
// outlasts its budget, and leaves the process when the engine does not stop in time.
// The program kills the process as the last resort and starts another for the next run.

#include "scripting/script_protocol.h"
#include "scripting/worker/library_files.h"
#include "scripting/worker/watchdog.h"

#include <QCoreApplication>
#include <QFile>
#include <QHash>
#include <QJSEngine>
#include <QJSValue>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QObject>
#include <QRandomGenerator>

#include <sys/resource.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <string>

namespace {

void writeLine(const QByteArray& line) {
    // A frame is written whole with one call, so nothing else can come between its parts.
    QByteArray out = line;
    out.append('\n');
    const char* p = out.constData();
    qsizetype left = out.size();
    while (left > 0) {
        const ssize_t n = ::write(STDOUT_FILENO, p, size_t(left));
        if (n <= 0) std::_Exit(script_protocol::kExitChannelLost);
        p += n;
        left -= n;
    }
}

void write(const QJsonObject& o) {
    writeLine(QJsonDocument(o).toJson(QJsonDocument::Compact));
}

// Native helpers for the runtime's own use (reading the packaged libraries); scripts
// never see this object.
class Host final : public QObject {
    Q_OBJECT
public:
    explicit Host(QJSEngine& engine) : _engine(engine) {}

    Q_INVOKABLE QString resolve(const QString& dir, const QString& name) const {
        return library_files::resolve(dir, name);
    }
    Q_INVOKABLE QString read(const QString& file) const {
        const QString text = library_files::read(file);
        if (text.isNull()) {
            _engine.throwError(QStringLiteral("Cannot read module '%1'").arg(file));
        }
        return text;
    }
    Q_INVOKABLE QJSValue compile(const QString& source, const QString& file) const {
        return _engine.evaluate(source, file, 1);
    }
    Q_INVOKABLE QString libraryFile(const QString& name) const {
        const QString file = library_files::libraryFile(name);
        if (file.isEmpty()) {
            _engine.throwError(
                QStringLiteral("Cannot find module '%1': its Debian package is not installed")
                    .arg(name));
        }
        return file;
    }
    // For crypto.getRandomValues (uuid needs it): the system's random source.
    Q_INVOKABLE QJSValue randomBytes(int n) const {
        n = qBound(0, n, 65536);
        QJSValue out = _engine.newArray(uint(n));
        for (int i = 0; i < n; ++i)
            out.setProperty(quint32(i), int(QRandomGenerator::system()->bounded(256)));
        return out;
    }
    Q_INVOKABLE QString cryptoJsDir() const {
        const QString dir = library_files::cryptoJsDir();
        if (dir.isEmpty()) {
            _engine.throwError(
                QStringLiteral("Cannot find module 'crypto-js': libjs-cryptojs is not installed"));
        }
        return dir;
    }

private:
    QJSEngine& _engine;
};

QString resourceText(const QString& path) {
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) return {};
    return QString::fromUtf8(f.readAll());
}

class Worker final {
public:
    Worker() : _host(_engine), _watchdog(_engine) {
        _integrity = _engine.evaluate(resourceText(QStringLiteral(":/scripting/integrity.js")),
                                      QStringLiteral("integrity.js"));
        const QJSValue chai = _engine.evaluate(
            resourceText(QStringLiteral(":/scripting/expect.js")), QStringLiteral("expect.js"));
        const QJSValue factory = _engine.evaluate(
            resourceText(QStringLiteral(":/scripting/runtime.js")), QStringLiteral("runtime.js"));
        if (_integrity.isError() || chai.isError() || factory.isError()) {
            std::fprintf(stderr, "script worker: the runtime failed to load: %s %s %s\n",
                         qPrintable(_integrity.toString()), qPrintable(chai.toString()),
                         qPrintable(factory.toString()));
            std::_Exit(script_protocol::kExitBroken);
        }
        _runtime = factory.call({_engine.newQObject(&_host), chai, _integrity});
        QJSEngine::setObjectOwnership(&_host, QJSEngine::CppOwnership);
        const QJSValue params = _runtime.property(QStringLiteral("params"));
        const int n = params.property(QStringLiteral("length")).toInt();
        for (int i = 0; i < n; ++i) _params.append(params.property(quint32(i)).toString());
    }

    // Serves runs until the program closes the channel.
    int serve() {
        std::string line;
        while (std::getline(std::cin, line)) {
            const QJsonObject msg = script_protocol::parse(QByteArray::fromStdString(line));
            if (msg.value(QStringLiteral("type")).toString() == QStringLiteral("run")) {
                if (!_run(msg)) return 0;
            }
        }
        return 0;
    }

private:
    // Runs `fn(args…)` under the watchdog; false when the budget ran out.
    bool _guarded(const QJSValue& fn, const QJSValueList& args, QJSValue* result) {
        _watchdog.arm(_timeLimitMs);
        *result = fn.call(args);
        return _watchdog.disarm();
    }

    void _error(QJsonArray& errors, const QString& label, const QJSValue& thrown) {
        if (thrown.isNull() || thrown.isUndefined()) return;
        QJsonObject error;
        error.insert(QStringLiteral("label"), label);
        error.insert(QStringLiteral("line"), thrown.property(QStringLiteral("line")).toInt());
        error.insert(
            QStringLiteral("message"),
            QString(thrown.property(QStringLiteral("name")).toString() + QStringLiteral(": ") +
                    thrown.property(QStringLiteral("message")).toString()));
        errors.append(error);
    }

    // False when the worker must not serve another run (its built-ins were changed).
    bool _run(const QJsonObject& msg) {
        const qint64 id = msg.value(QStringLiteral("id")).toInteger();
        _timeLimitMs = qMax<qint64>(50, msg.value(QStringLiteral("timeLimitMs")).toInteger(5000));
        const QString event = msg.value(QStringLiteral("event")).toString();
        const QJsonArray scripts = msg.value(QStringLiteral("scripts")).toArray();
        const QString context =
            QString::fromUtf8(QJsonDocument(msg.value(QStringLiteral("context")).toObject())
                                  .toJson(QJsonDocument::Compact));

        QJsonArray errors;
        bool timedOut = false;
        const QJSValue invoke = _runtime.property(QStringLiteral("invoke"));
        _runtime.property(QStringLiteral("begin")).call({context});

        for (qsizetype i = 0; i < scripts.size() && !timedOut; ++i) {
            const QJsonObject script = scripts.at(i).toObject();
            const QString label = script.value(QStringLiteral("label")).toString();
            const QString source = script.value(QStringLiteral("source")).toString();
            write({{QStringLiteral("type"), QStringLiteral("script")},
                   {QStringLiteral("id"), id},
                   {QStringLiteral("index"), i}});
            // The script's first line stays line 1: the wrapper opens on it.
            const QString wrapped = QStringLiteral("(function (") + _params.join(u',') +
                                    QStringLiteral(") {") + source + QStringLiteral("\n})");
            // A collection sends the same scripts again and again: each is compiled once.
            const QString key = label + QChar(0) + source;
            QJSValue fn = _compiled.value(key);
            if (fn.isUndefined()) {
                _watchdog.arm(_timeLimitMs);
                fn = _engine.evaluate(wrapped, label, 1);
                if (!_watchdog.disarm()) {
                    timedOut = true;
                    break;
                }
                if (_compiled.size() >= kCompiledKept) _compiled.clear();
                if (!fn.isError()) _compiled.insert(key, fn);
            }
            if (fn.isError()) {
                QJsonObject error;
                error.insert(QStringLiteral("label"), label);
                error.insert(QStringLiteral("line"),
                             fn.property(QStringLiteral("lineNumber")).toInt());
                error.insert(QStringLiteral("message"), fn.toString());
                errors.append(error);
                continue;
            }
            const QJSValue args =
                _runtime.property(QStringLiteral("args")).call({event, label, source});
            QJSValue thrown;
            if (!_guarded(invoke, {fn, args, label}, &thrown)) {
                timedOut = true;
                break;
            }
            _error(errors, label, thrown);
            _runtime.property(QStringLiteral("endScript")).call();
            if (!_drain(id, label, errors)) timedOut = true;
        }
        if (timedOut) {
            _runtime.property(QStringLiteral("consoleError"))
                .call({QStringLiteral("Script stopped: it ran longer than the time limit of %1 ms")
                           .arg(_timeLimitMs)});
        }
        const QString result = _runtime.property(QStringLiteral("finish")).call().toString();
        QJsonObject done{{QStringLiteral("type"), QStringLiteral("done")},
                         {QStringLiteral("id"), id},
                         {QStringLiteral("errors"), errors},
                         {QStringLiteral("timedOut"), timedOut}};
        // The program hands the next run to a fresh worker when this one says it leaves.
        done.insert(QStringLiteral("leaving"), timedOut);
        QByteArray line = QJsonDocument(done).toJson(QJsonDocument::Compact);
        line.chop(1);  // the closing brace: the result is appended as it is
        line += ",\"result\":" + result.toUtf8() + '}';
        writeLine(line);
        if (timedOut) return false;
        const bool clean = _integrity.property(QStringLiteral("check")).call().toBool();
        write(QJsonObject{
            {QStringLiteral("type"), clean ? QStringLiteral("ready") : QStringLiteral("leaving")}});
        return clean;
    }

    // Runs timers and pm.sendRequest callbacks until none is left; false on timeout.
    bool _drain(qint64 id, const QString& label, QJsonArray& errors) {
        const QJSValue invoke = _runtime.property(QStringLiteral("invoke"));
        while (true) {
            const QJSValue timer = _runtime.property(QStringLiteral("nextTimer")).call();
            if (timer.isCallable()) {
                QJSValue thrown;
                if (!_guarded(invoke, {timer, _engine.newArray(), label}, &thrown)) return false;
                _error(errors, label, thrown);
                _runtime.property(QStringLiteral("endScript")).call();
                continue;
            }
            const QJsonArray requests =
                QJsonDocument::fromJson(
                    _runtime.property(QStringLiteral("takeRequests")).call().toString().toUtf8())
                    .array();
            for (const QJsonValue& r : requests) {
                QJsonObject o = r.toObject();
                o.insert(QStringLiteral("type"), QStringLiteral("send"));
                o.insert(QStringLiteral("id"), id);
                write(o);
            }
            if (!_runtime.property(QStringLiteral("hasPending")).call().toBool()) return true;
            // Waiting for the program's answer costs no script time.
            std::string line;
            if (!std::getline(std::cin, line)) std::_Exit(0);
            const QByteArray bytes = QByteArray::fromStdString(line);
            const QJsonObject answer = script_protocol::parse(bytes);
            if (answer.value(QStringLiteral("type")).toString() != QStringLiteral("answer"))
                continue;
            const QJSValue cb =
                _runtime.property(QStringLiteral("deliver"))
                    .call({answer.value(QStringLiteral("call")).toInt(), QString::fromUtf8(bytes)});
            if (cb.isCallable()) {
                QJSValue thrown;
                if (!_guarded(invoke, {cb, _engine.newArray(), label}, &thrown)) return false;
                _error(errors, label, thrown);
                _runtime.property(QStringLiteral("endScript")).call();
            }
        }
    }

    static constexpr qsizetype kCompiledKept = 128;

    QJSEngine _engine;
    Host _host;
    QHash<QString, QJSValue> _compiled;
    Watchdog _watchdog;
    QJSValue _integrity;
    QJSValue _runtime;
    QStringList _params;
    qint64 _timeLimitMs = 5000;
};

void limitAddressSpace(int argc, char** argv) {
    long megabytes = script_protocol::kDefaultMemoryLimitMb;
    for (int i = 1; i + 1 < argc; ++i) {
        if (std::strcmp(argv[i], "--memory-limit-mb") == 0)
            megabytes = std::strtol(argv[i + 1], nullptr, 10);
    }
    if (megabytes <= 0) return;
    const rlim_t bytes = rlim_t(megabytes) * 1024 * 1024;
    struct rlimit limit {
        bytes, bytes
    };
    setrlimit(RLIMIT_AS, &limit);
}

}  // namespace

int main(int argc, char** argv) {
    limitAddressSpace(argc, argv);
    // Out of memory is an answer too: the program reports it and starts a fresh worker.
    std::set_new_handler([] { std::_Exit(script_protocol::kExitOutOfMemory); });
    // Qt reports a failed allocation by throwing std::bad_alloc through the engine.
    std::set_terminate([] { std::_Exit(script_protocol::kExitOutOfMemory); });
    qInstallMessageHandler([](QtMsgType type, const QMessageLogContext&, const QString& text) {
        if (type == QtFatalMsg) std::_Exit(script_protocol::kExitOutOfMemory);
        // The engine's compiler warns about the packaged libraries' own style; only
        // real trouble is worth the program's stderr.
        if (type == QtCriticalMsg) std::fprintf(stderr, "script worker: %s\n", qPrintable(text));
    });
    QCoreApplication app(argc, argv);
    Worker worker;
    return worker.serve();
}

#include "main.moc"
