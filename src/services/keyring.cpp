/*
 * Keeps one text per folder in the Secret Service by calling libsecret through function pointers
 * resolved at run time. Lookup, store and clear each start with api(), which loads the library on
 * first use and hands back the same table afterwards; a null pointer in it means there is no
 * keyring to use. The folder, as UTF-8, is the attribute that selects the item. Nothing past the
 * include is compiled on Windows.
 */
#include "services/keyring.h"

// Windows keeps no key (it seals with DPAPI) and has no Secret Service.
#ifndef _WIN32

// libsecret's types and constants only; its functions are looked up at run time.
#include <libsecret/secret.h>

#include <dlfcn.h>

#include <mutex>

namespace {

// Items are found by this schema name and the attribute, so changing either makes keys already
// stored unreachable. The null entry ends the attribute list.
const SecretSchema kSchema = {
    "org.brindlewick.ApiEditor.SealingKey",
    SECRET_SCHEMA_NONE,
    {{"key-folder", SECRET_SCHEMA_ATTRIBUTE_STRING}, {nullptr, SECRET_SCHEMA_ATTRIBUTE_STRING}}};

struct SecretApi {
    decltype(&::secret_password_lookup_sync) lookup = nullptr;
    decltype(&::secret_password_store_sync) store = nullptr;
    decltype(&::secret_password_clear_sync) clear = nullptr;
    decltype(&::secret_password_free) free = nullptr;
    decltype(&::g_error_free) errorFree = nullptr;
    QString loadError;
};

template <typename F>
bool resolve(void* handle, const char* symbol, F* out) {
    void* address = dlsym(handle, symbol);
    if (!address) return false;
    *out = reinterpret_cast<F>(address);
    return true;
}

const SecretApi& api() {
    static SecretApi loaded;
    static std::once_flag once;
    // A failed load also returns normally, so it counts as the one run: the process does not try
    // again, and later callers get the same loadError.
    std::call_once(once, [] {
        void* handle = dlopen("libsecret-1.so.0", RTLD_NOW | RTLD_LOCAL);
        if (!handle) {
            loaded.loadError = QString::fromLocal8Bit(dlerror());
            return;
        }
        // Filled apart from `loaded`, so one missing symbol leaves the shared pointers null
        // instead of a half-filled table.
        SecretApi table;
        if (!resolve(handle, "secret_password_lookup_sync", &table.lookup) ||
            !resolve(handle, "secret_password_store_sync", &table.store) ||
            !resolve(handle, "secret_password_clear_sync", &table.clear) ||
            !resolve(handle, "secret_password_free", &table.free) ||
            !resolve(handle, "g_error_free", &table.errorFree)) {
            // Read before dlclose(), which may replace the pending dlerror() text.
            loaded.loadError = QString::fromLocal8Bit(dlerror());
            dlclose(handle);
            return;
        }
        // Kept open: GLib types registered by the library cannot be unloaded.
        loaded = table;
    });
    return loaded;
}

// Frees `error` and returns its message; the empty result for null is what store() and clear()
// take as no error.
QString takeError(const SecretApi& secret, GError* error) {
    if (!error) return {};
    QString text = QString::fromUtf8(error->message);
    secret.errorFree(error);
    return text;
}

}  // namespace

Keyring::Lookup Keyring::lookup(const QString& folder) {
    const SecretApi& secret = api();
    if (!secret.lookup) return {Outcome::unavailable, {}, secret.loadError};
    GError* error = nullptr;
    const QByteArray folderUtf8 = folder.toUtf8();
    gchar* found =
        secret.lookup(&kSchema, nullptr, &error, "key-folder", folderUtf8.constData(), nullptr);
    // A failed call returns null as well, so the error is tested before null is taken to mean
    // absent.
    if (error) return {Outcome::unavailable, {}, takeError(secret, error)};
    if (!found) return {Outcome::absent, {}, {}};
    Lookup out{Outcome::found, QByteArray(found), {}};
    secret.free(found);  // wipes the text before freeing it
    return out;
}

bool Keyring::store(const QString& folder, const QByteArray& secretText, QString* errorText) {
    const SecretApi& secret = api();
    if (!secret.store) {
        if (errorText) *errorText = secret.loadError;
        return false;
    }
    GError* error = nullptr;
    const QByteArray folderUtf8 = folder.toUtf8();
    const QByteArray label = "Brindlewick API Editor: password sealing key (" + folderUtf8 + ")";
    const gboolean stored =
        secret.store(&kSchema, SECRET_COLLECTION_DEFAULT, label.constData(), secretText.constData(),
                     nullptr, &error, "key-folder", folderUtf8.constData(), nullptr);
    const QString message = takeError(secret, error);
    if (errorText) *errorText = message;
    return stored && message.isEmpty();
}

bool Keyring::clear(const QString& folder) {
    const SecretApi& secret = api();
    if (!secret.clear) return false;
    GError* error = nullptr;
    const QByteArray folderUtf8 = folder.toUtf8();
    // The returned flag is ignored because it is also false when no item matched; only an error
    // counts as failure.
    secret.clear(&kSchema, nullptr, &error, "key-folder", folderUtf8.constData(), nullptr);
    return takeError(secret, error).isEmpty();
}

#endif
