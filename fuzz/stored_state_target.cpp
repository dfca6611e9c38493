#include "stored_state_target.h"

#include "fuzz_check.h"
#include "providers/request_provider.h"
#include "services/password_protector.h"
#include "services/preferences_store.h"
#include "services/saved_tree_reader.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <algorithm>
#include <ctime>

#include <nlohmann/json.hpp>

using namespace Qt::StringLiterals;

namespace {

// One directory for the whole run, in memory where the system has it: every input is
// written and read through real files, and a store there costs no disk flush.
struct Workspace {
    QTemporaryDir root{QDir(u"/dev/shm"_s).exists() ? u"/dev/shm/bwk-fuzz-XXXXXX"_s
                                                    : QDir::tempPath() + u"/bwk-fuzz-XXXXXX"_s};
    QString prefsDir = root.filePath(u"config"_s);
    PasswordProtector sealer{root.filePath(u"data"_s)};
    PreferencesStore store{prefsDir};

    explicit Workspace(const char* zone) {
        qputenv("TZ", zone);
        tzset();
    }

    void reset() {
        QDir(prefsDir).removeRecursively();
        QDir().mkpath(prefsDir);
    }
    QByteArray read(const QString& path) const {
        QFile f(path);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }
    QStringList asideCopies(const QString& key) const {
        return QDir(prefsDir).entryList({key + u".unreadable-*"_s}, QDir::Files);
    }
};

bool sameTree(const QList<SidebarItem>& a, const QList<SidebarItem>& b) {
    if (a.size() != b.size()) return false;
    for (qsizetype i = 0; i < a.size(); ++i)
        if (!(a.at(i) == b.at(i))) return false;
    return true;
}

// The fast reader may decline a text, but what it accepts must read exactly as the
// thorough reader reads it.
void checkFastReaderAgrees(const QByteArray& input, const SecretSealer& sealer) {
    const std::optional<QList<SidebarItem>> fast = readSavedTreeFast(input, sealer);
    if (!fast) return;
    QList<SidebarItem> thorough;
    try {
        const auto doc = nlohmann::ordered_json::parse(input.constBegin(), input.constEnd());
        if (!doc.is_array()) fuzzFail(u"the fast reader accepted a text that is not an array"_s);
        for (std::size_t i = 0; i < doc.size(); ++i)
            thorough.append(SidebarItem::fromJson(doc[i], sealer));
    } catch (const std::exception& e) {
        fuzzFail(u"the fast reader accepted a text the thorough one refuses: "_s +
                 QString::fromUtf8(e.what()));
    }
    if (!sameTree(*fast, thorough)) fuzzFail(u"the two readers read the same text differently"_s);
}

Workspace& workspace(const char* zone) {
    static Workspace w(zone);
    return w;
}

// Stored times are local without a zone: in the hour that repeats when clocks go back,
// two instants share one text and the later reads back as the earlier. That follows
// from the stored form itself, so two histories are alike when their entries are equal
// but for instants that share their stored text.
bool sameHistory(const QList<HistoryItem>& a, const QList<HistoryItem>& b) {
    return std::ranges::equal(a, b, [](const HistoryItem& x, const HistoryItem& y) {
        return x.id == y.id && x.request == y.request && x.responseStatus == y.responseStatus &&
               x.timestamp.toIsoString() == y.timestamp.toIsoString();
    });
}

}  // namespace

void fuzzStoredKey(const QString& key, const std::uint8_t* data, std::size_t size,
                   const char* zone) {
    Workspace& w = workspace(zone);
    w.reset();
    const QByteArray input(reinterpret_cast<const char*>(data), qsizetype(size));
    {
        QFile f(w.store.textPath(key));
        if (!f.open(QIODevice::WriteOnly) || f.write(input) != input.size())
            fuzzFail(u"cannot write the input file"_s);
    }
    const bool isTree = key == RequestProvider::kSavedKey;
    if (isTree) checkFastReaderAgrees(input, w.sealer);

    QList<SidebarItem> tree;
    QList<HistoryItem> history;
    {
        RequestProvider provider(w.store, w.sealer);
        QStringList warnings = provider.takeLoadWarnings();
        // Passwords sealed under another key are kept as they are, without a copy.
        warnings.removeAll(u"Saved passwords could not be unlocked; they are kept unchanged"_s);
        if (!warnings.isEmpty()) {
            provider.waitForStores();
            const QStringList copies = w.asideCopies(key);
            if (copies.size() != 1)
                fuzzFail(u"unreadable text was reported but "_s + QString::number(copies.size()) +
                         u" copies were kept aside: "_s + warnings.join(u"; "_s));
            if (w.read(w.prefsDir + u'/' + copies.first()) != input)
                fuzzFail(u"the copy kept aside differs from the unreadable text"_s);
            if (warnings.first().contains(u" could not be read ("_s)) {
                if (w.read(w.store.textPath(key)) != input)
                    fuzzFail(u"loading changed the unreadable stored text"_s);
                return;
            }
            // Entries were left out; what did load goes through the round trip below.
        } else if (!w.asideCopies(key).isEmpty()) {
            fuzzFail(u"a readable text was kept aside"_s);
        }
        // Store what was loaded, as the program does after any change.
        if (isTree) {
            provider.renameItem(u"\u0001 no such entry"_s, u"unused"_s);
        } else {
            provider.addToHistory(RequestModel{.url = u"https://example.test/"_s}, 200);
        }
        tree = provider.savedItems();
        history = provider.history();
        provider.waitForStores();
    }

    RequestProvider reread(w.store, w.sealer);
    const QStringList warnings = reread.takeLoadWarnings();
    if (!warnings.isEmpty())
        fuzzFail(u"text that loaded was stored in a form that does not: "_s +
                 warnings.join(u"; "_s));
    if (isTree && !sameTree(reread.savedItems(), tree))
        fuzzFail(u"the saved tree changed on its way through the store"_s);
    if (!isTree && !sameHistory(reread.history(), history))
        fuzzFail(u"the history changed on its way through the store"_s);
}
