// A large saved tree: how long start-up takes to load it, and how much user-interface
// thread time each tree operation costs, including what it does to the real Sidebar.
//
// The tree: 10,000 entries, about 5 MB of stored JSON, folders four levels deep, every
// folder open (the sidebar's worst case: every row is visible), plus the sample folder.
//
//   load        RequestProvider's constructor on a preferences directory holding the tree
//               (it reads and decodes the tree before it returns), wall and CPU time of
//               the thread (on a shared machine the CPU time is the closer estimate)
//               peer: nlohmann alone parsing the same text, no records made
//   search      one keystroke in the sidebar's Search field, typing "lookup 12" letter by
//               letter and then erasing it (each key filters all 10,000 entries by name and
//               URL, resets the list and repaints the Sidebar); UI-thread CPU, median
//   operations  save, rename, duplicate, delete, move, fold: the provider call, then the
//               events it posts (model reset, layout, paint of the offscreen Sidebar), then
//               a synchronous repaint of the whole Sidebar; measured as CPU time of the
//               user-interface thread (wall time beside it), median over the repeats
//               peer: what storing on the user-interface thread would cost, the tree
//               encoded with nlohmann and written to disk synchronously
//
// Finally the stored text must equal the tree in memory: stores run on the writer thread,
// in the order they were started, each encoding the tree of its own moment.
//
// Usage: bench_saved_tree [repeats]    (default 15)
#include "models/sidebar_item.h"
#include "providers/request_provider.h"
#include "services/password_protector.h"
#include "services/preferences_store.h"
#include "widgets/sidebar/sidebar.h"

#include "bench_support.h"
#include "bench_table.h"
#include "tree_fixture.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QLineEdit>
#include <QSaveFile>
#include <QTemporaryDir>

#include <ctime>
#include <functional>
#include <random>

#include <nlohmann/json.hpp>

using namespace Qt::StringLiterals;
using Json = nlohmann::ordered_json;

namespace {

constexpr int kEntries = 10'000;

QByteArray encode(const QList<SidebarItem>& items, const SecretSealer& sealer) {
    Json array = Json::array();
    for (const SidebarItem& item : items) array.push_back(item.toJson(sealer));
    const std::string text = array.dump(-1, ' ', false, Json::error_handler_t::replace);
    return QByteArray(text.data(), qsizetype(text.size()));
}

int countEntries(const QList<SidebarItem>& items) {
    int n = 0;
    for (const SidebarItem& item : items)
        n += 1 + (item.children ? countEntries(*item.children) : 0);
    return n;
}

struct Timing {
    std::vector<double> cpu;
    std::vector<double> wall;
};

}  // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const int repeats = argc > 1 ? std::max(3, QByteArray(argv[1]).toInt()) : 15;

    QStringList requestIds;
    QStringList folderIds;
    QList<SidebarItem> tree = bench::makeTree(kEntries, requestIds, folderIds);
    // The sample folder stays where a user's tree has it, so loading seeds nothing.
    SidebarItem samples = bench::makeFolder(u"sample_collection"_s, u"🌟 Public Sample APIs"_s);
    tree.append(samples);
    QTemporaryDir dir;
    const PasswordProtector sealer(dir.filePath(u"keys"_s));
    const QByteArray text = encode(tree, sealer);
    const int entries = countEntries(tree);

    PreferencesStore prefs(dir.path());
    {
        QSaveFile file(prefs.textPath(RequestProvider::kSavedKey));
        if (!file.open(QIODevice::WriteOnly) || file.write(text) != text.size() || !file.commit())
            qFatal("cannot write the tree");
    }
    std::printf(
        "Saved tree: %d entries (%d folders, 4 levels, all open), %.1f MB stored; %d repeats\n",
        entries, int(folderIds.size()) + 1, double(text.size()) / 1048576.0, repeats);
    std::printf(
        "(machine shared with other builds: wall times are noisy; CPU times of the UI thread less "
        "so)\n");

    // --- load ---------------------------------------------------------------------------
    std::vector<double> loadMs, loadCpuMs;
    std::vector<double> parseMs, parseCpuMs;
    for (int i = 0; i < repeats; ++i) {
        QElapsedTimer timer;
        double cpu = bench::threadCpuMs();
        timer.start();
        {
            RequestProvider provider(prefs, sealer);
            loadMs.push_back(double(timer.nsecsElapsed()) / 1e6);
            loadCpuMs.push_back(bench::threadCpuMs() - cpu);
            if (countEntries(provider.savedItems()) != entries)
                qFatal("the tree did not load whole");
        }
        cpu = bench::threadCpuMs();
        timer.start();
        QFile file(prefs.textPath(RequestProvider::kSavedKey));
        if (!file.open(QIODevice::ReadOnly)) qFatal("cannot read the tree");
        const QByteArray bytes = file.readAll();
        const Json parsed = Json::parse(bytes.constData(), bytes.constData() + bytes.size());
        parseMs.push_back(double(timer.nsecsElapsed()) / 1e6);
        parseCpuMs.push_back(bench::threadCpuMs() - cpu);
        if (parsed.size() != size_t(tree.size())) qFatal("parse failed");
    }

    // --- the peer for operations: a synchronous store on the UI thread --------------------
    std::vector<double> syncStoreMs;
    for (int i = 0; i < repeats; ++i) {
        QElapsedTimer timer;
        timer.start();
        QSaveFile file(dir.filePath(u"sync_store.json"_s));
        const QByteArray encoded = encode(tree, sealer);
        if (!file.open(QIODevice::WriteOnly) || file.write(encoded) != encoded.size() ||
            !file.commit())
            qFatal("cannot write");
        syncStoreMs.push_back(double(timer.nsecsElapsed()) / 1e6);
    }

    // --- operations on the provider with the Sidebar on it --------------------------------
    RequestProvider provider(prefs, sealer);
    Sidebar sidebar(provider);
    sidebar.resize(Sidebar::kWidth, 900);
    sidebar.show();
    for (int i = 0; i < 5; ++i) QApplication::processEvents();

    const auto measure = [&](Timing& timing, const std::function<void()>& operation) {
        QElapsedTimer wall;
        const double cpu0 = bench::threadCpuMs();
        wall.start();
        operation();
        QApplication::sendPostedEvents();
        QApplication::processEvents();
        sidebar.repaint();
        timing.wall.push_back(double(wall.nsecsElapsed()) / 1e6);
        timing.cpu.push_back(bench::threadCpuMs() - cpu0);
    };

    std::mt19937 random(11);
    const auto pick = [&](const QStringList& ids) { return ids.at(int(random() % ids.size())); };
    QList<std::pair<QByteArray, Timing>> results;
    Timing save, rename, duplicate, remove, move, fold;
    for (int i = 0; i < repeats; ++i) {
        measure(save, [&] { provider.saveRequest(u"Saved from the bench %1"_s.arg(i)); });
        const QString target = pick(requestIds);
        measure(rename, [&] { provider.renameItem(target, u"Renamed %1"_s.arg(i)); });
        measure(duplicate, [&] { provider.duplicateItem(target); });
        const QString moved = pick(requestIds);
        measure(move, [&] { provider.moveItem(moved, pick(folderIds)); });
        // Delete the source of that copy, so the tree keeps its size.
        measure(remove, [&] { provider.deleteItem(target); });
        // Folding a top folder hides or shows about 1,250 rows.
        const QString folder = u"f%1"_s.arg(random() % 8);
        measure(fold, [&] { provider.toggleExpansion(folder); });
        requestIds.removeAll(target);
    }
    results = {{"save", save},     {"rename", rename}, {"duplicate", duplicate},
               {"delete", remove}, {"move", move},     {"fold", fold}};

    // --- search: every key filters the whole tree ------------------------------------------
    auto* search = sidebar.findChild<QLineEdit*>(u"searchField"_s);
    if (!search) qFatal("no search field");
    Timing keystroke;
    const QString query = u"lookup 12"_s;
    for (int i = 0; i < std::max(1, repeats / 5); ++i) {
        for (const QChar c : query) measure(keystroke, [&] { search->insert(QString(c)); });
        while (!search->text().isEmpty()) measure(keystroke, [&] { search->backspace(); });
    }

    // --- stores: the last one leaves the tree of the moment ---------------------------------
    QElapsedTimer drain;
    drain.start();
    provider.waitForStores();
    const double drainMs = double(drain.nsecsElapsed()) / 1e6;
    QFile stored(prefs.textPath(RequestProvider::kSavedKey));
    if (!stored.open(QIODevice::ReadOnly)) qFatal("no stored tree");
    const bool storedMatches = stored.readAll() == encode(provider.savedItems(), sealer);

    std::printf("\n");
    bench::printHeader();
    bench::printRow("saved tree: start-up load, 10k entries, wall", bench::median(loadMs),
                    bench::median(parseMs), "ms", 200, "json parse");
    bench::printRow("saved tree: start-up load, UI-thread CPU", bench::median(loadCpuMs),
                    bench::median(parseCpuMs), "ms", 200, "json parse");
    const double peer = bench::median(syncStoreMs);
    for (const auto& [name, timing] : std::as_const(results)) {
        bench::printRow("saved tree: " + name + ", UI-thread CPU (median)",
                        bench::median(timing.cpu), peer, "ms", 16, "sync store");
    }
    bench::printRow("sidebar search: one keystroke, 10,000 saved entries",
                    bench::median(keystroke.cpu), std::nullopt, "ms", 16);
    std::printf("\ndetails (ms)                 cpu median  cpu max  wall median  wall max\n");
    for (const auto& [name, timing] : std::as_const(results)) {
        std::printf("  %-26s %10.2f %8.2f %12.2f %9.2f\n", name.constData(),
                    bench::median(timing.cpu), bench::maximum(timing.cpu),
                    bench::median(timing.wall), bench::maximum(timing.wall));
    }
    std::printf("  search keystroke: cpu max %.2f, wall median %.2f, wall max %.2f\n",
                bench::maximum(keystroke.cpu), bench::median(keystroke.wall),
                bench::maximum(keystroke.wall));
    std::printf("  load: median %.1f, max %.1f; nlohmann parse alone: median %.1f\n",
                bench::median(loadMs), bench::maximum(loadMs), bench::median(parseMs));
    std::printf("  writer thread drained the last stores in %.1f ms after the operations\n",
                drainMs);
    std::printf("  stored tree after %d operations: %s\n", 6 * repeats,
                storedMatches ? "equal to the tree in memory" : "DIFFERS from the tree in memory");
    return storedMatches ? 0 : 1;
}
