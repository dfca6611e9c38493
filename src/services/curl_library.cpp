#include "services/curl_library.h"

#include <dlfcn.h>

#include <mutex>
#include <thread>

namespace {

// Written once inside std::call_once and only read afterwards, so readers need no lock.
struct Loaded {
    CurlApi api;
    bool ok = false;
    QString error;
};

std::once_flag gOnce;
Loaded gLoaded;

std::mutex gMutex;  // guards gFileName and gLoader
QByteArray gFileName = QByteArrayLiteral("libcurl.so.4");
bool gStarted = false;  // the file name is fixed from here on

// The preload thread, joined at exit so that the process never ends while it is still
// inside the dynamic loader.
struct LoaderThread {
    std::thread thread;
    ~LoaderThread() {
        if (thread.joinable()) thread.join();
    }
};
LoaderThread gLoader;

QByteArray fileName() {
    std::lock_guard lock(gMutex);
    gStarted = true;
    return gFileName;
}

void load() {
    const QByteArray name = fileName();
    if (!CurlLibrary::open(name, &gLoaded.api, &gLoaded.error)) return;
    if (const CURLcode rc = gLoaded.api.globalInit(CURL_GLOBAL_DEFAULT); rc != CURLE_OK) {
        gLoaded.error =
            QStringLiteral("Could not start %1: %2")
                .arg(QString::fromLocal8Bit(name), QString::fromUtf8(gLoaded.api.easyStrerror(rc)));
        return;
    }
    gLoaded.ok = true;
}

template <typename F>
bool resolve(void* handle, const char* symbol, F* out) {
    void* address = dlsym(handle, symbol);
    if (!address) return false;
    // POSIX guarantees that a function's address survives this round trip.
    *out = reinterpret_cast<F>(address);
    return true;
}

}  // namespace

bool CurlLibrary::open(const QByteArray& fileName, CurlApi* api, QString* error) {
    // RTLD_NOW: every relocation is done here, on the loading thread, not lazily on the
    // network thread in the middle of the first exchange.
    void* handle = dlopen(fileName.constData(), RTLD_NOW | RTLD_LOCAL);
    if (!handle) {
        *error = QStringLiteral("Could not load %1: %2")
                     .arg(QString::fromLocal8Bit(fileName), QString::fromLocal8Bit(dlerror()));
        return false;
    }
    CurlApi table;
    const char* missing = nullptr;
    auto need = [&](const char* symbol, auto* slot) {
        if (!missing && !resolve(handle, symbol, slot)) missing = symbol;
    };
    need("curl_global_init", &table.globalInit);
    need("curl_free", &table.free);
    need("curl_easy_init", &table.easyInit);
    need("curl_easy_cleanup", &table.easyCleanup);
    need("curl_easy_setopt", &table.easySetopt);
    need("curl_easy_getinfo", &table.easyGetinfo);
    need("curl_easy_strerror", &table.easyStrerror);
    need("curl_multi_init", &table.multiInit);
    need("curl_multi_cleanup", &table.multiCleanup);
    need("curl_multi_setopt", &table.multiSetopt);
    need("curl_multi_add_handle", &table.multiAddHandle);
    need("curl_multi_remove_handle", &table.multiRemoveHandle);
    need("curl_multi_socket_action", &table.multiSocketAction);
    need("curl_multi_info_read", &table.multiInfoRead);
    need("curl_multi_strerror", &table.multiStrerror);
    need("curl_slist_append", &table.slistAppend);
    need("curl_slist_free_all", &table.slistFreeAll);
    need("curl_url", &table.url);
    need("curl_url_cleanup", &table.urlCleanup);
    need("curl_url_set", &table.urlSet);
    need("curl_url_get", &table.urlGet);
    need("curl_url_strerror", &table.urlStrerror);
    need("curl_share_init", &table.shareInit);
    need("curl_share_cleanup", &table.shareCleanup);
    need("curl_share_setopt", &table.shareSetopt);
    need("curl_mime_init", &table.mimeInit);
    need("curl_mime_free", &table.mimeFree);
    need("curl_mime_addpart", &table.mimeAddpart);
    need("curl_mime_name", &table.mimeName);
    need("curl_mime_data", &table.mimeData);
    need("curl_mime_filedata", &table.mimeFiledata);
    need("curl_mime_filename", &table.mimeFilename);
    need("curl_mime_type", &table.mimeType);
    if (missing) {
        *error = QStringLiteral("Could not load %1: %2")
                     .arg(QString::fromLocal8Bit(fileName), QString::fromLocal8Bit(dlerror()));
        dlclose(handle);
        return false;
    }
    // The library stays open for the life of the process: its functions are in use until
    // the very end, and libcurl does not support being unloaded.
    *api = table;
    return true;
}

void CurlLibrary::preload() {
    std::lock_guard lock(gMutex);
    if (gLoader.thread.joinable()) return;
    gStarted = true;
    gLoader.thread = std::thread([] { std::call_once(gOnce, load); });
}

const CurlApi* CurlLibrary::api() {
    std::call_once(gOnce, load);
    return gLoaded.ok ? &gLoaded.api : nullptr;
}

QString CurlLibrary::loadError() {
    std::call_once(gOnce, load);
    return gLoaded.error;
}

void CurlLibrary::setFileName(const QByteArray& fileName) {
    std::lock_guard lock(gMutex);
    if (!gStarted) gFileName = fileName;
}
