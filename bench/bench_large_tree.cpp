// A saved tree of 100,000 entries (about 50 MB of stored JSON): how long start-up takes
// to load it, and what it costs in memory once loaded.
//
//   load     RequestProvider's constructor on a preferences directory holding the tree
//            (it reads and decodes the tree before it returns), wall time, median
//            peer: nlohmann alone parsing the same text into its own tree, no records
//   memory   resident set growth from before the load to after it, with the provider
//            alive and idle; goal: at most three times the file's size
#include "models/sidebar_item.h"
#include "providers/request_provider.h"
#include "services/password_protector.h"
#include "services/preferences_store.h"
#include "services/workspace_store.h"

#include "bench_table.h"
#include "tree_fixture.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QSaveFile>
#include <QTemporaryDir>

#include <malloc.h>

#include <nlohmann/json.hpp>

using namespace Qt::StringLiterals;

namespace {

constexpr int kEntries = 100'000;

double residentMb() {
    QFile status(u"/proc/self/status"_s);
    if (!status.open(QIODevice::ReadOnly)) return 0;
    for (const QByteArray& line : status.readAll().split('\n'))
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').value(0).toDouble() / 1024.0;
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const int repeats = argc > 1 ? std::max(3, QByteArray(argv[1]).toInt()) : 5;

    QTemporaryDir dir;
    const PasswordProtector sealer(dir.filePath(u"keys"_s));
    PreferencesStore prefs(dir.filePath(u"config"_s));
    qint64 fileBytes = 0;
    {
        QStringList requestIds;
        QStringList folderIds;
        QList<SidebarItem> tree = bench::makeTree(kEntries, requestIds, folderIds);
        tree.append(bench::makeFolder(u"sample_collection"_s, u"🌟 Public Sample APIs"_s));
        const QByteArray text = WorkspaceStore::encodeSavedItems(tree, sealer);
        fileBytes = text.size();
        prefs.writeText(WorkspaceStore::kSavedKey, [text] { return text; });
        prefs.waitForWrites();
    }
    malloc_trim(0);
    const double fileMb = double(fileBytes) / (1024.0 * 1024.0);
    std::printf("tree: %d entries, %.1f MB stored\n", kEntries, fileMb);

    std::vector<double> loadMs;
    std::vector<double> parseMs;
    double growthMb = 0;
    for (int i = 0; i < repeats; ++i) {
        const double before = residentMb();
        QElapsedTimer timer;
        timer.start();
        {
            RequestProvider provider(prefs, sealer);
            loadMs.push_back(double(timer.nsecsElapsed()) / 1e6);
            if (i == 0) {
                growthMb = residentMb() - before;
                std::printf("resident before %.1f MB, with the tree loaded %.1f MB\n", before,
                            before + growthMb);
            }
        }
        malloc_trim(0);

        QFile file(prefs.textPath(WorkspaceStore::kSavedKey));
        if (!file.open(QIODevice::ReadOnly)) return 1;
        const QByteArray text = file.readAll();
        timer.restart();
        {
            const auto doc = nlohmann::ordered_json::parse(text.constBegin(), text.constEnd());
            parseMs.push_back(double(timer.nsecsElapsed()) / 1e6);
        }
        malloc_trim(0);
    }

    bench::printHeader();
    bench::printMedians("saved tree 100,000 entries: start-up load", loadMs, parseMs, "ms", 1000,
                        "nlohmann parse only");
    bench::printRow("saved tree 100,000 entries: memory once loaded", growthMb, fileMb * 3, "MB",
                    fileMb * 3, "3 x file size");
    return 0;
}
