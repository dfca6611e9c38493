// Importing a Postman collection of 10,000 requests (100 folders of 100, each with
// headers, a JSON body and Basic auth; 17.9 MB as the export writes it) into a running workspace
// with the real Sidebar shown: the time from the user's choice to the folder in the tree, and the
// longest stall of the event loop meanwhile (a 1 ms timer's longest gap), so a window
// that is busy importing still draws and answers.
//
//   import  interchange_actions::importCollectionFile, until its report: file read and
//           parsed off the UI thread, then the folder added in one step (one store)
//   peer    nlohmann alone parsing the same file on one thread, no records made
//
// Usage: bench_collection_import [repeats]    (default 5)
#include "interchange/postman_export.h"
#include "providers/request_provider.h"
#include "services/password_protector.h"
#include "services/preferences_store.h"
#include "widgets/interchange/interchange_actions.h"
#include "widgets/sidebar/sidebar.h"

#include "bench_table.h"

#include <nlohmann/json.hpp>

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QTimer>

#include <vector>

using namespace Qt::StringLiterals;

namespace {

constexpr int kFolders = 100;
constexpr int kPerFolder = 100;

QByteArray collection() {
    QList<SidebarItem> folders;
    for (int f = 0; f < kFolders; ++f) {
        QList<SidebarItem> requests;
        for (int r = 0; r < kPerFolder; ++r) {
            RequestModel m;
            m.name = u"Request %1.%2"_s.arg(f).arg(r);
            m.url = u"https://api.example.com/v1/folder%1/items/%2?expand=owner"_s.arg(f).arg(r);
            m.method = r % 2 ? u"POST"_s : u"GET"_s;
            m.headers = {{u"Accept"_s, u"application/json"_s},
                         {u"X-Request-Id"_s, QString::number(r)}};
            m.body = u"{\"name\":\"item %1\",\"tags\":[\"a\",\"b\"],\"count\":%1}"_s.arg(r);
            m.authType = u"Basic Auth"_s;
            m.authUsername = u"user"_s;
            m.authPassword = u"password"_s;
            requests.append(SidebarItem{
                .id = QString::number(f * kPerFolder + r), .name = *m.name, .request = m});
        }
        folders.append(SidebarItem{.id = u"f"_s + QString::number(f),
                                   .name = u"Folder %1"_s.arg(f),
                                   .type = SidebarItemType::folder,
                                   .children = requests});
    }
    return postman_export::collection(u"Big"_s, folders, true);
}

}  // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    const int repeats = argc > 1 ? std::max(1, atoi(argv[1])) : 5;
    QTemporaryDir dir;
    const QString path = dir.filePath(u"big.postman_collection.json"_s);
    {
        QFile f(path);
        if (!f.open(QIODevice::WriteOnly)) return 1;
        f.write(collection());
    }
    std::printf("collection: %lld bytes, %d requests\n", qlonglong(QFileInfo(path).size()),
                kFolders * kPerFolder);

    std::vector<double> totals, stalls, parses;
    for (int i = 0; i < repeats; ++i) {
        QTemporaryDir home;
        PasswordProtector sealer(home.path() + u"/data"_s);
        PreferencesStore prefs(home.path() + u"/config"_s);
        RequestProvider provider(prefs, sealer);
        Sidebar sidebar(provider);
        sidebar.resize(Sidebar::kWidth, 800);
        sidebar.show();
        app.processEvents();

        // The event loop's longest gap while the import runs.
        QElapsedTimer tick;
        double longest = 0;
        QTimer beat;
        beat.setInterval(1);
        QObject::connect(&beat, &QTimer::timeout, [&] {
            longest = std::max(longest, double(tick.nsecsElapsed()) / 1e6);
            tick.restart();
        });
        bool done = false;
        QElapsedTimer total;
        total.start();
        tick.start();
        beat.start();
        interchange_actions::importCollectionFile(
            provider, path, nullptr, [&](const PostmanImport& r) {
                if (!r.folder) std::printf("failed: %s\n", qPrintable(r.error));
                done = true;
            });
        while (!done) app.processEvents(QEventLoop::WaitForMoreEvents);
        sidebar.repaint();
        const double ms = double(total.nsecsElapsed()) / 1e6;
        // One more beat after the folder is in, so the step that added it is counted.
        QElapsedTimer settle;
        settle.start();
        while (settle.elapsed() < 20) app.processEvents(QEventLoop::WaitForMoreEvents, 5);
        beat.stop();
        totals.push_back(ms);
        stalls.push_back(longest);
        provider.waitForStores();

        QFile f(path);
        if (!f.open(QIODevice::ReadOnly)) return 1;
        const QByteArray text = f.readAll();
        QElapsedTimer parse;
        parse.start();
        const auto doc = nlohmann::ordered_json::parse(text.constBegin(), text.constEnd());
        parses.push_back(double(parse.nsecsElapsed()) / 1e6);
        if (doc.is_discarded()) return 1;
        std::printf("run %d: import %.1f ms, longest stall %.1f ms, parse alone %.1f ms\n", i + 1,
                    ms, longest, parses.back());
    }
    bench::printHeader();
    bench::printMedians("Import 10,000-request collection", totals, parses, "ms", 2000,
                        "parse alone");
    bench::printMedians("Import: longest event-loop stall", stalls, {}, "ms", 50);
    return 0;
}
