/*
 * Runs a collection from the command line and turns the outcome into an exit code. Options are
 * parsed first, then the input is loaded, and only then is the run built and wired to the
 * reporter. The event loop drives the run until it signals its end; the reports are written after
 * that, from the result. Interrupt signals travel through a pipe into the event loop, so an
 * interrupted run takes the same path to its reports as a complete one.
 */
#include "cli/cli_input.h"
#include "cli/cli_options.h"
#include "cli/cli_reporter.h"
#include "runner/collection_run.h"
#include "runner/run_reports.h"
#include "scripting/script_runner.h"
#include "services/curl_library.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QSocketNotifier>

#include <atomic>
#include <csignal>
#include <cstdio>

#include <fcntl.h>
#include <unistd.h>

// brindlewick-run: the command-line companion of the window, for CI. It links core only
// and needs no display.
namespace {

// These values are the ones the usage text promises, so change both together. 130 is the shell's
// convention of 128 plus signal number 2, SIGINT; SIGTERM ends with it too.
enum ExitCode {
    kPassed = 0,
    kTestFailed = 1,
    kBadInput = 2,
    kNotSent = 3,
    kInternal = 4,
    kInterrupted = 130,
};

int interruptPipe[2] = {-1, -1};

// Runs in signal context, where only a few calls are allowed, so it just writes a byte to wake the
// event loop. SIGINT and SIGTERM share the counter: the second of either exits at once, without
// reports.
void onInterrupt(int) {
    static std::atomic<int> count = 0;
    // A second Ctrl+C does not wait for the run to end cleanly.
    if (count.fetch_add(1) > 0) ::_exit(kInterrupted);
    const char byte = 1;
    [[maybe_unused]] const ssize_t written = ::write(interruptPipe[1], &byte, 1);
}

// Goes to stderr, also for notes, so that stdout holds only the run's own output.
void printError(const QString& text) {
    std::fputs(QStringLiteral("brindlewick-run: %1\n").arg(text).toUtf8().constData(), stderr);
}

QString defaultReportPath(const QString& extension) {
    return QStringLiteral("brindlewick-run-report-%1.%2")
        .arg(QDateTime::currentDateTimeUtc().toString(QStringLiteral("yyyyMMdd-HHmmss")),
             extension);
}

// The order is the rule: a stopped run gives 130 whatever failed, and a request that could not be
// sent gives 3 even when tests failed as well.
int exitCodeFor(const RunResult& result) {
    if (result.stopped) return kInterrupted;
    bool notSent = false;
    bool failed = false;
    for (const RunExchange& ex : result.exchanges) {
        notSent = notSent || ex.outcome == RunExchange::Outcome::failed;
        failed = failed || ex.hasFailure();
    }
    return notSent ? kNotSent : failed ? kTestFailed : kPassed;
}

}  // namespace

int main(int argc, char* argv[]) {
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("brindlewick-run"));
    QCoreApplication::setApplicationVersion(QStringLiteral(BRINDLEWICK_VERSION));

    const CliOptions options = cli_options::parse(app.arguments().mid(1));
    // Help and version come before the error check, so "--help --bogus" prints the help and
    // returns 0.
    if (options.help) {
        std::fputs(cli_options::usage().toUtf8().constData(), stdout);
        return kPassed;
    }
    if (options.version) {
        std::fputs(BRINDLEWICK_VERSION "\n", stdout);
        return kPassed;
    }
    if (!options.error.isEmpty()) {
        printError(options.error);
        std::fputs("Try brindlewick-run --help\n", stderr);
        return kBadInput;
    }

    // Opening libcurl maps some thirty libraries: on its own thread while the input is read.
    // Every way out waits for it, since leaving while it initialises crashes in the TLS
    // library's exit handlers.
    CurlLibrary::preload();
    // Locals are destroyed in reverse order, so this wait comes after the run and the reporter are
    // gone. The returns above need none, as the preload has not begun there.
    struct AwaitCurl {
        ~AwaitCurl() { static_cast<void>(CurlLibrary::api()); }
    } awaitCurl;
    CliRun input = cli_input::load(options, cli_input::defaultStore());
    if (!input.error.isEmpty()) {
        printError(input.error);
        return input.exitCode;
    }
    if (options.verbose) {
        for (const QString& note : input.notes) printError(note);
    }
    const bool scripts = std::any_of(
        input.plan.items.cbegin(), input.plan.items.cend(),
        [](const RunItem& i) { return !i.beforeScripts.isEmpty() || !i.afterScripts.isEmpty(); });
    // Checked before anything is sent; a plan without scripts runs without the worker.
    if (scripts && !QFileInfo(ScriptRunner::defaultWorkerPath()).isExecutable()) {
        printError(QStringLiteral("The script worker %1 is missing: reinstall the program")
                       .arg(ScriptRunner::defaultWorkerPath()));
        return kInternal;
    }
    // An empty path means that the report was not asked for. Default names are fixed here, so they
    // carry the time before the run.
    const QString jsonPath =
        options.reporters.contains(u"json"_qs)
            ? (options.jsonExport.isEmpty() ? defaultReportPath(u"json"_qs) : options.jsonExport)
            : QString();
    const QString junitPath =
        options.reporters.contains(u"junit"_qs)
            ? (options.junitExport.isEmpty() ? defaultReportPath(u"xml"_qs) : options.junitExport)
            : QString();

    CollectionRun run(input.plan, input.options);
    std::unique_ptr<CliReporter> reporter;
    if (options.reporters.contains(u"cli"_qs)) {
        reporter = std::make_unique<CliReporter>(
            run, CliReporter::styleFor(stdout, options.noColor, options.verbose), stdout);
        QObject::connect(&run, &CollectionRun::started, &app, [&] { reporter->started(); });
        QObject::connect(&run, &CollectionRun::exchangeStarted, &app, [&](int iteration, int item) {
            reporter->exchangeStarted(iteration, item);
        });
        QObject::connect(&run, &CollectionRun::exchangeFinished, &app,
                         [&](int index) { reporter->exchangeFinished(index); });
    }
    // Connected even without the cli reporter, since this is what ends the event loop.
    QObject::connect(&run, &CollectionRun::finished, &app, [&] {
        if (reporter) reporter->finished();
        QCoreApplication::quit();
    });

    // Ctrl+C (and a CI's cancel, which sends SIGTERM or SIGINT) ends the run cleanly: the
    // exchange at work is stopped and the reports of what ran are written.
    std::unique_ptr<QSocketNotifier> interrupts;
    // Non-blocking, so the read loop below ends once the pipe is empty and the handler cannot hang
    // on a full one. The handlers are installed only when the pipe exists; otherwise the signals
    // keep their default effect.
    if (::pipe2(interruptPipe, O_CLOEXEC | O_NONBLOCK) == 0) {
        interrupts = std::make_unique<QSocketNotifier>(interruptPipe[0], QSocketNotifier::Read);
        QObject::connect(interrupts.get(), &QSocketNotifier::activated, &app, [&] {
            char byte = 0;
            while (::read(interruptPipe[0], &byte, 1) > 0) {
            }
            run.stop();
        });
        struct sigaction action = {};
        action.sa_handler = onInterrupt;
        sigemptyset(&action.sa_mask);
        ::sigaction(SIGINT, &action, nullptr);
        ::sigaction(SIGTERM, &action, nullptr);
    }

    run.start();
    QCoreApplication::exec();

    int code = exitCodeFor(run.result());
    for (const auto& [path, bytes] :
         {std::pair{jsonPath, jsonPath.isEmpty() ? QByteArray() : run_reports::json(run.result())},
          std::pair{junitPath,
                    junitPath.isEmpty() ? QByteArray() : run_reports::junitXml(run.result())}}) {
        if (path.isEmpty()) continue;
        const QString dir = QFileInfo(path).absolutePath();
        QDir().mkpath(dir);
        QString error;
        if (!run_reports::write(path, bytes, &error)) {
            printError(QStringLiteral("Cannot write the report %1: %2").arg(path, error));
            // A report that cannot be written replaces the run's own code, even 130, and the other
            // report is still tried.
            code = kBadInput;
        } else if (options.verbose) {
            printError(QStringLiteral("Report written to %1").arg(path));
        }
    }
    return code;
}
