// Kills crash_driver with SIGKILL at random moments while it stores, and after every
// kill reads the preferences directory back the way the program does at start (a fresh
// RequestProvider). Each read must give a tree and a history that the driver wrote (never
// a mix, never an unreadable file), no older than the last store the driver saw finish.
//
//   crash_harness --driver <path> [--kills N] [--seed S] [--max-delay-ms M] [--keep <dir>]
//
// Prints the figures at the end; exits 1 when any read failed.
#include "providers/request_provider.h"
#include "services/password_protector.h"
#include "services/preferences_store.h"
#include "state_digest.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QHash>
#include <QProcess>
#include <QSet>
#include <QTemporaryDir>
#include <QThread>

#include <cstdio>
#include <random>

using namespace Qt::StringLiterals;

namespace {

struct Options {
    QString driver;
    int kills = 1000;
    quint64 seed = 20240611;
    int maxDelayMs = 250;
    QString keep;  // where to copy the directory of a failed read
};

// What one run of the driver announced.
struct Journal {
    QList<QByteArray> tree;     // digest of tree version n at index n
    QList<QByteArray> history;  // the same for the history
    int durableTree = -1;       // every version up to this one reached the disk
    int durableHistory = -1;
};

Journal readJournal(const QString& path) {
    Journal j;
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) return j;
    const QList<QByteArray> lines = f.readAll().split('\n');
    // The last element is empty after a whole last line, or a line cut off by the kill.
    for (qsizetype i = 0; i + 1 < lines.size(); ++i) {
        const QList<QByteArray> w = lines.at(i).split(' ');
        if (w.size() == 4 && w[0] == "V") {
            QList<QByteArray>& list = w[1] == "tree" ? j.tree : j.history;
            if (w[2].toInt() == list.size()) list.append(w[3]);
        } else if (w.size() == 3 && w[0] == "D") {
            j.durableTree = w[1].toInt();
            j.durableHistory = w[2].toInt();
        }
    }
    return j;
}

enum class Verdict { newest, earlier, lost, unknown };

// `read` against the versions of one key: `before` is what the directory held when the
// run started (on disk, so durable), `written` the versions of this run.
Verdict judge(const QByteArray& read, const QByteArray& before, const QList<QByteArray>& written,
              int durable) {
    if (!written.isEmpty() && written.last() == read) return Verdict::newest;
    for (qsizetype n = written.size() - 1; n >= 0; --n) {
        if (written.at(n) == read) return n >= durable ? Verdict::earlier : Verdict::lost;
    }
    if (read == before) return durable < 0 ? Verdict::earlier : Verdict::lost;
    return Verdict::unknown;
}

struct Figures {
    int kills = 0;
    int reads = 0;
    int killedBeforeReady = 0;
    qint64 treeVersions = 0;
    qint64 historyVersions = 0;
    QSet<QByteArray> treeSeen;
    QSet<QByteArray> historySeen;
    int newest = 0;   // values read back at the newest version named
    int earlier = 0;  // at an earlier one whose store was still in flight
    int losses = 0;   // older than a store that had finished
    int unknown = 0;  // equal to no version written: a mix or damage
    int unreadable = 0;
    int driverFailures = 0;
    QStringList strayFiles;  // files other than the keys
};

bool parse(const QStringList& args, Options* o) {
    for (qsizetype i = 1; i + 1 < args.size(); i += 2) {
        const QString& k = args.at(i);
        const QString& v = args.at(i + 1);
        if (k == u"--driver")
            o->driver = v;
        else if (k == u"--kills")
            o->kills = v.toInt();
        else if (k == u"--seed")
            o->seed = v.toULongLong();
        else if (k == u"--max-delay-ms")
            o->maxDelayMs = v.toInt();
        else if (k == u"--keep")
            o->keep = v;
        else
            return false;
    }
    return args.size() % 2 == 1 && !o->driver.isEmpty() && o->kills > 0 && o->maxDelayMs > 0;
}

void copyDirectory(const QString& from, const QString& to) {
    QDir().mkpath(to);
    for (const QFileInfo& info : QDir(from).entryInfoList(QDir::Files | QDir::Hidden))
        QFile::copy(info.filePath(), to + u'/' + info.fileName());
}

}  // namespace

int main(int argc, char* argv[]) {
    QCoreApplication app(argc, argv);
    Options o;
    if (!parse(app.arguments(), &o)) {
        std::fputs(
            "usage: crash_harness --driver <path> [--kills N] [--seed S] "
            "[--max-delay-ms M] [--keep <dir>]\n",
            stderr);
        return 2;
    }
    QTemporaryDir work;
    const QString prefsDir = work.filePath(u"config/brindlewick-api-editor"_s);
    const QString keyDir = work.filePath(u"data/brindlewick-api-editor"_s);
    const QString journalPath = work.filePath(u"journal.txt"_s);
    const PasswordProtector sealer(keyDir);

    std::mt19937_64 rng(o.seed);
    Figures f;
    // An empty directory: the first read seeds the sample folder, as the program would.
    QByteArray treeBefore;
    QByteArray historyBefore;
    QSet<QString> knownFiles;
    QElapsedTimer clock;
    clock.start();

    for (int kill = 1; kill <= o.kills; ++kill) {
        QFile::remove(journalPath);
        QProcess driver;
        driver.setProcessChannelMode(QProcess::SeparateChannels);
        driver.start(o.driver, {prefsDir, keyDir, journalPath, QString::number(rng())});
        if (!driver.waitForStarted(10000)) {
            std::fprintf(stderr, "cannot start %s\n", qPrintable(o.driver));
            return 2;
        }
        // Most kills land in the store loop; one in eight may land during start-up, while
        // the driver loads (and may seed) the directory.
        const bool anyMoment = std::uniform_int_distribution<int>(0, 7)(rng) == 0;
        if (!anyMoment) {
            QElapsedTimer startUp;
            startUp.start();
            while (!driver.canReadLine() && driver.state() == QProcess::Running &&
                   startUp.elapsed() < 30000)
                driver.waitForReadyRead(1000);
        }
        const int delay = std::uniform_int_distribution<int>(0, o.maxDelayMs)(rng);
        const bool endedEarly = driver.waitForFinished(delay);
        if (endedEarly) {
            ++f.driverFailures;
            std::fprintf(stderr, "kill %d: the driver ended by itself (exit %d): %s\n", kill,
                         driver.exitCode(), driver.readAllStandardError().constData());
        } else {
            driver.kill();  // SIGKILL
            driver.waitForFinished(10000);
            ++f.kills;
            if (!driver.readAllStandardOutput().contains("ready")) ++f.killedBeforeReady;
        }

        const Journal journal = readJournal(journalPath);
        f.treeVersions += journal.tree.size();
        f.historyVersions += journal.history.size();

        // Start-up reads each key synchronously: this is the read the user would get.
        PreferencesStore store(prefsDir);
        RequestProvider provider(store, sealer);
        ++f.reads;
        const QStringList warnings = provider.takeLoadWarnings();
        const QByteArray tree = robust::treeDigest(provider.savedItems());
        const QByteArray history = robust::historyDigest(provider.history());

        QStringList problems;
        if (!warnings.isEmpty()) {
            ++f.unreadable;
            problems.append(u"unreadable: "_s + warnings.join(u"; "_s));
        }
        const bool firstRun = kill == 1;
        const Verdict vt =
            judge(tree, firstRun ? QByteArray() : treeBefore, journal.tree, journal.durableTree);
        const Verdict vh = judge(history, firstRun ? QByteArray() : historyBefore, journal.history,
                                 journal.durableHistory);
        for (auto [v, what] : {std::pair{vt, "tree"}, std::pair{vh, "history"}}) {
            switch (v) {
                case Verdict::newest:
                    ++f.newest;
                    break;
                case Verdict::earlier:
                    ++f.earlier;
                    break;
                case Verdict::lost:
                    ++f.losses;
                    problems.append(QString::fromLatin1(what) +
                                    u": older than a store that had finished"_s);
                    break;
                case Verdict::unknown:
                    // Before the first store of an empty directory nothing was written; the
                    // read then seeds or finds nothing, which the next run starts from.
                    if (firstRun && journal.tree.isEmpty() && journal.history.isEmpty()) {
                        ++f.earlier;
                        break;
                    }
                    ++f.unknown;
                    problems.append(QString::fromLatin1(what) + u": equal to no version written"_s);
                    break;
            }
        }
        f.treeSeen.insert(tree);
        f.historySeen.insert(history);

        for (const QString& name : QDir(prefsDir).entryList(QDir::Files | QDir::Hidden)) {
            const bool expected = name == u"saved_requests.json" ||
                                  name == u"request_history.json" || name == u"crash_gate.json" ||
                                  name == u"open_tabs.json";
            if (!expected && !knownFiles.contains(name)) {
                knownFiles.insert(name);
                f.strayFiles.append(name);
            }
        }

        if (!problems.isEmpty()) {
            std::fprintf(stderr, "kill %d: %s\n", kill, qPrintable(problems.join(u"; "_s)));
            if (!o.keep.isEmpty())
                copyDirectory(prefsDir, o.keep + u"/kill-"_s + QString::number(kill));
        }
        // The next run starts from what the program would now find (a seeded tree included).
        provider.waitForStores();
        treeBefore = tree;
        historyBefore = history;
        if (kill % 100 == 0)
            std::fprintf(stderr, "... %d kills, %lld s\n", kill, clock.elapsed() / 1000);
    }

    const QString strayNames = f.strayFiles.isEmpty()
                                   ? QString()
                                   : u"("_s + QStringList(f.strayFiles.mid(0, 5)).join(u", "_s) +
                                         (f.strayFiles.size() > 5 ? u", ...)"_s : u")"_s);
    std::printf(
        "crash safety of the store\n"
        "  kills:                    %d (%d before start-up had finished)\n"
        "  driver runs that ended by themselves: %d\n"
        "  reads after a kill:       %d (tree and history each)\n"
        "  versions written:         tree %lld, history %lld\n"
        "  distinct versions seen:   tree %lld, history %lld\n"
        "  values read at the newest version named:         %d\n"
        "  values read at an earlier version still in flight: %d\n"
        "  unreadable reads:         %d\n"
        "  values equal to no version written (mixes):      %d\n"
        "  losses (older than a finished store):            %d\n"
        "  stray files left in the directory: %lld %s\n"
        "  time: %lld s\n",
        f.kills, f.killedBeforeReady, f.driverFailures, f.reads, f.treeVersions, f.historyVersions,
        qint64(f.treeSeen.size()), qint64(f.historySeen.size()), f.newest, f.earlier, f.unreadable,
        f.unknown, f.losses, qint64(f.strayFiles.size()), qPrintable(strayNames),
        clock.elapsed() / 1000);
    const bool ok = f.unreadable == 0 && f.unknown == 0 && f.losses == 0 && f.driverFailures == 0;
    std::printf("  result: %s\n", ok ? "PASS" : "FAIL");
    return ok ? 0 : 1;
}
