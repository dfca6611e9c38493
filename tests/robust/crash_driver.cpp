// Stores the saved tree and the history over and over on a real preferences directory,
// through RequestProvider, until it is killed; see crash_harness.cpp for the other side.
//
//   crash_driver <preferences dir> <key dir> <journal file> <seed>
//
// Each state the store is asked to write is first named in the journal, so the harness
// can tell every state the directory may legitimately hold after a kill:
//
//   V tree <n> <digest>      the n-th tree of this run (0: the one loaded at start)
//   V history <n> <digest>   the same for the history
//   D <n-tree> <n-history>   every store started so far is on disk
//
// The writer thread is held at a gate while a state is made and named, so no store can
// reach the disk before its journal line does. Prints "ready" once the state loaded at
// start is named and on disk.
#include "providers/request_provider.h"
#include "services/password_protector.h"
#include "services/preferences_store.h"
#include "state_digest.h"

#include <QCoreApplication>

#include <fcntl.h>
#include <sys/prctl.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <future>
#include <random>

using namespace Qt::StringLiterals;

namespace {

// Never written by the program itself: the harness holds the writer thread with it.
const QString kGateKey = u"crash_gate"_s;
constexpr int kMaxSteps = 1'000'000;  // a driver whose harness went away still ends
constexpr qsizetype kMaxTreeNodes = 60;

// Holds the store's writer thread (all writes queue behind it) until opened or destroyed.
class WriterGate final {
public:
    explicit WriterGate(PreferencesStore& store) {
        store.writeText(kGateKey, [opened = _promise.get_future().share()] {
            opened.wait();
            return QByteArray("held\n");
        });
    }
    ~WriterGate() { _promise.set_value(); }
    WriterGate(const WriterGate&) = delete;
    WriterGate& operator=(const WriterGate&) = delete;

private:
    std::promise<void> _promise;
};

class Journal final {
public:
    explicit Journal(const QByteArray& path)
        : _fd(::open(path.constData(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600)) {}
    ~Journal() {
        if (_fd >= 0) ::close(_fd);
    }
    Journal(const Journal&) = delete;
    Journal& operator=(const Journal&) = delete;
    [[nodiscard]] bool isOpen() const { return _fd >= 0; }

    // One write per line: a kill leaves whole lines and at most one cut-off last line.
    void line(const QByteArray& text) {
        const QByteArray bytes = text + '\n';
        qsizetype done = 0;
        while (done < bytes.size()) {
            const ssize_t n = ::write(_fd, bytes.constData() + done, size_t(bytes.size() - done));
            if (n <= 0) std::_Exit(3);
            done += n;
        }
    }

private:
    int _fd = -1;
};

class Driver final {
public:
    Driver(PreferencesStore& store, const SecretSealer& sealer, Journal& journal, quint64 seed)
        : _store(store), _sealer(sealer), _journal(journal), _rng(seed) {}

    void run() {
        {
            WriterGate gate(_store);
            _provider = std::make_unique<RequestProvider>(_store, _sealer);  // may seed and store
            nameTree();
            nameHistory();
        }
        markDurable();
        std::fputs("ready\n", stdout);
        std::fflush(stdout);
        for (_step = 1; _step <= kMaxSteps; ++_step) {
            const int dice = pick(100);
            if (dice < 8) {
                markDurable();
                continue;
            }
            WriterGate gate(_store);
            if (dice < 50) {
                changeHistory();
                nameHistory();
            } else {
                changeTree();
                nameTree();
            }
        }
    }

private:
    int pick(int n) { return std::uniform_int_distribution<int>(0, n - 1)(_rng); }

    void nameTree() {
        _journal.line("V tree " + QByteArray::number(++_treeVersion) + ' ' +
                      robust::treeDigest(_provider->savedItems()));
    }
    void nameHistory() {
        _journal.line("V history " + QByteArray::number(++_historyVersion) + ' ' +
                      robust::historyDigest(_provider->history()));
    }
    void markDurable() {
        _provider->waitForStores();
        _journal.line("D " + QByteArray::number(_treeVersion) + ' ' +
                      QByteArray::number(_historyVersion));
    }

    QString randomText(int maxLength) {
        // Multi-byte characters, JSON escapes and a line break, all valid text.
        static const QString alphabet =
            u"abcdefghijklmnopqrstuvwxyz ABC0123456789-_.:/?&=\"\\\n\tüßé€✓🌟漢字"_s;
        const int length = pick(maxLength + 1);
        QString out;
        out.reserve(length * 2);
        for (int i = 0; i < length; ++i) {
            const int at = pick(int(alphabet.size()));
            // Keep surrogate pairs whole.
            if (alphabet.at(at).isLowSurrogate()) {
                out.append(alphabet.at(at - 1)).append(alphabet.at(at));
            } else if (alphabet.at(at).isHighSurrogate()) {
                out.append(alphabet.at(at)).append(alphabet.at(at + 1));
            } else {
                out.append(alphabet.at(at));
            }
        }
        return out;
    }

    RequestModel randomRequest() {
        static const QStringList methods = {u"GET"_s, u"POST"_s, u"PUT"_s, u"DELETE"_s, u"PATCH"_s};
        RequestModel r;
        r.url = u"https://api.example.test/items/"_s + QString::number(_step);
        r.method = methods.at(pick(int(methods.size())));
        r.headers.set(u"X-Step"_s, QString::number(_step));
        if (pick(2)) r.headers.set(u"Accept"_s, u"application/json"_s);
        if (pick(2)) r.params.set(u"q"_s, randomText(20));
        if (pick(3)) r.body = randomText(1500);
        if (pick(4)) {
            r.authType = u"Basic Auth"_s;
            r.authUsername = u"user"_s + QString::number(_step);
            r.authPassword = randomText(24);
        }
        return r;
    }

    void changeHistory() {
        if (pick(50) == 0) {
            _provider->clearHistory();
            return;
        }
        static const int statuses[] = {0, 200, 201, 404, 500};
        _provider->addToHistory(randomRequest(), statuses[pick(5)]);
    }

    static void collect(const QList<SidebarItem>& items, QList<const SidebarItem*>& out) {
        for (const SidebarItem& item : items) {
            out.append(&item);
            if (item.children) collect(*item.children, out);
        }
    }

    void changeTree() {
        QList<const SidebarItem*> nodes;
        collect(_provider->savedItems(), nodes);
        QList<const SidebarItem*> movable;  // everything but the sample folder itself
        QList<const SidebarItem*> folders;
        for (const SidebarItem* node : nodes) {
            if (node->id != u"sample_collection") movable.append(node);
            if (node->isFolder()) folders.append(node);
        }
        const QString name = randomText(12) + u" #"_s + QString::number(_step);
        // Copies: the pointers lead into the tree that each operation replaces.
        const auto anyOf = [this](const QList<const SidebarItem*>& list) {
            return list.at(pick(int(list.size())))->id;
        };
        int dice = pick(100);
        if (nodes.size() > kMaxTreeNodes && !movable.isEmpty()) dice = 0;  // trim
        if (dice < 15 && !movable.isEmpty()) {
            _provider->deleteItem(anyOf(movable));
        } else if (dice < 30) {
            _provider->addFolder(name);
        } else if (dice < 50) {
            _provider->loadSample(randomRequest());
            _provider->saveRequest(name);
        } else if (dice < 60 && !nodes.isEmpty()) {
            _provider->renameItem(anyOf(nodes), name);
        } else if (dice < 72 && !movable.isEmpty()) {
            const QString id = anyOf(movable);
            if (folders.isEmpty() || pick(4) == 0) {
                _provider->moveItem(id);
            } else {
                _provider->moveItem(id, anyOf(folders));
            }
        } else if (dice < 80 && !movable.isEmpty()) {
            _provider->duplicateItem(anyOf(movable));
        } else if (dice < 90 && !folders.isEmpty()) {
            _provider->toggleExpansion(anyOf(folders));
        } else {
            // Reopen a saved request, edit it and save it back in place.
            QList<const SidebarItem*> saved;
            for (const SidebarItem* node : nodes)
                if (node->request && !node->isFolder()) saved.append(node);
            if (saved.isEmpty()) {
                _provider->addFolder(name);
                return;
            }
            const SidebarItem item = *saved.at(pick(int(saved.size())));
            _provider->loadRequest(*item.request, item.id);
            _provider->updateBody(randomText(400));
            _provider->updateAuthPassword(randomText(16));
            _provider->updateSavedRequest();
        }
    }

    PreferencesStore& _store;
    const SecretSealer& _sealer;
    Journal& _journal;
    std::mt19937_64 _rng;
    std::unique_ptr<RequestProvider> _provider;
    int _step = 0;
    int _treeVersion = -1;
    int _historyVersion = -1;
};

}  // namespace

int main(int argc, char* argv[]) {
    // Dies with the harness rather than writing on after it is gone.
    ::prctl(PR_SET_PDEATHSIG, SIGKILL);
    QCoreApplication app(argc, argv);
    if (argc != 5) {
        std::fputs("usage: crash_driver <preferences dir> <key dir> <journal> <seed>\n", stderr);
        return 2;
    }
    const PasswordProtector sealer(QString::fromLocal8Bit(argv[2]));
    Journal journal(argv[3]);
    if (!journal.isOpen()) {
        std::fputs("crash_driver: cannot open the journal\n", stderr);
        return 2;
    }
    PreferencesStore store(QString::fromLocal8Bit(argv[1]));
    Driver driver(store, sealer, journal, QByteArray(argv[4]).toULongLong());
    driver.run();
    return 0;
}
