#pragma once

// libcurl, opened at run time. The program does not link it: libcurl and the TLS, LDAP and
// SSH libraries it needs would all be mapped and relocated by the dynamic loader before the
// first frame. Instead main() calls preload() once the splash is up, a background thread
// opens the library, and the first use waits for it only if it is still loading.
//
//   main ── preload() ──► loader thread: dlopen("libcurl.so.4"), dlsym × N, curl_global_init
//                                          │ (once, whoever comes first)
//   network thread ── api() ── waits ──────┘── the table, or nullptr and loadError()
//
// curl.h is still included, for types and constants; every function goes through the table.
// A build that calls a curl_* function directly fails to link, which is the point.
#include <curl/curl.h>

#include <QByteArray>
#include <QString>

// The libcurl functions the program uses, as resolved from the library.
struct CurlApi {
    decltype(&::curl_global_init) globalInit = nullptr;
    decltype(&::curl_free) free = nullptr;
    decltype(&::curl_easy_init) easyInit = nullptr;
    decltype(&::curl_easy_cleanup) easyCleanup = nullptr;
    decltype(&::curl_easy_setopt) easySetopt = nullptr;
    decltype(&::curl_easy_getinfo) easyGetinfo = nullptr;
    decltype(&::curl_easy_strerror) easyStrerror = nullptr;
    decltype(&::curl_multi_init) multiInit = nullptr;
    decltype(&::curl_multi_cleanup) multiCleanup = nullptr;
    decltype(&::curl_multi_setopt) multiSetopt = nullptr;
    decltype(&::curl_multi_add_handle) multiAddHandle = nullptr;
    decltype(&::curl_multi_remove_handle) multiRemoveHandle = nullptr;
    decltype(&::curl_multi_socket_action) multiSocketAction = nullptr;
    decltype(&::curl_multi_info_read) multiInfoRead = nullptr;
    decltype(&::curl_multi_strerror) multiStrerror = nullptr;
    decltype(&::curl_slist_append) slistAppend = nullptr;
    decltype(&::curl_slist_free_all) slistFreeAll = nullptr;
    decltype(&::curl_url) url = nullptr;
    decltype(&::curl_url_cleanup) urlCleanup = nullptr;
    decltype(&::curl_url_set) urlSet = nullptr;
    decltype(&::curl_url_get) urlGet = nullptr;
    decltype(&::curl_url_strerror) urlStrerror = nullptr;
    decltype(&::curl_share_init) shareInit = nullptr;
    decltype(&::curl_share_cleanup) shareCleanup = nullptr;
    decltype(&::curl_share_setopt) shareSetopt = nullptr;
    decltype(&::curl_mime_init) mimeInit = nullptr;
    decltype(&::curl_mime_free) mimeFree = nullptr;
    decltype(&::curl_mime_addpart) mimeAddpart = nullptr;
    decltype(&::curl_mime_name) mimeName = nullptr;
    decltype(&::curl_mime_data) mimeData = nullptr;
    decltype(&::curl_mime_filedata) mimeFiledata = nullptr;
    decltype(&::curl_mime_filename) mimeFilename = nullptr;
    decltype(&::curl_mime_type) mimeType = nullptr;
};

class CurlLibrary final {
public:
    CurlLibrary() = delete;

    // Starts opening the library on a background thread and returns at once. Calling it
    // again does nothing.
    static void preload();

    // The table; waits while the library is still being opened (by preload's thread or,
    // without preload, right here). nullptr when it could not be opened: then loadError()
    // says why. Thread-safe; the outcome is decided once per process.
    [[nodiscard]] static const CurlApi* api();
    [[nodiscard]] static QString loadError();

    // The file the process opens: "libcurl.so.4" unless set before the first preload() or
    // api(); later calls have no effect.
    static void setFileName(const QByteArray& fileName);

    // Opens `fileName` and resolves the whole table into `*api`, without the once-only
    // bookkeeping above and without curl_global_init. False with `*error` naming the file
    // and the loader's reason when the file or one of the functions is missing.
    [[nodiscard]] static bool open(const QByteArray& fileName, CurlApi* api, QString* error);
};
