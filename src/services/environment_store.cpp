#include "services/environment_store.h"

#include "models/json_read_error.h"
#include "models/secret_sealer.h"
#include "services/preferences_store.h"

#include <nlohmann/json.hpp>

using Json = nlohmann::ordered_json;

EnvironmentStore::EnvironmentStore(PreferencesStore& prefs, const SecretSealer& sealer)
    : _prefs(prefs), _sealer(sealer) {}

EnvironmentStore::Loaded EnvironmentStore::load() {
    Loaded loaded;
    const std::optional<QByteArray> text = _prefs.readText(kKey);
    if (!text) return loaded;
    try {
        Json doc;
        try {
            doc = Json::parse(text->constBegin(), text->constEnd());
        } catch (const Json::exception&) {
            throw JsonReadError(QString(), QStringLiteral("not valid JSON"));
        }
        loaded.set = EnvironmentSet::fromJson(doc, _sealer);
    } catch (const JsonReadError& e) {
        const QString copy = _prefs.keepAside(kKey);
        if (!copy.isEmpty()) loaded.keptCopies.append(copy);
        loaded.warnings.append(
            QStringLiteral("Environments could not be read (") + e.message() +
            QStringLiteral("); ") +
            (copy.isEmpty() ? QStringLiteral("the file was left as it is: ") + _prefs.textPath(kKey)
                            : QStringLiteral("a copy was kept in ") + copy));
        return loaded;
    }
    // While the key is still on its way, locked values are opened when it comes.
    if (!_sealer.keyPending() && loaded.set.hasLockedValues())
        loaded.warnings.append(
            QStringLiteral("Secret variables could not be unlocked; they are kept unchanged"));
    return loaded;
}

QByteArray EnvironmentStore::encode(const EnvironmentSet& set, const SecretSealer& sealer) {
    // Invalid UTF-8 in a string becomes U+FFFD; the default handler would throw here.
    const std::string text = set.toJson(sealer).dump(2, ' ', false, Json::error_handler_t::replace);
    return QByteArray(text.data(), static_cast<qsizetype>(text.size()));
}

void EnvironmentStore::store(const EnvironmentSet& set) {
    const SecretSealer* sealer = &_sealer;
    // The callback owns a copy of the set but only points at the sealer, which must outlive it.
    _prefs.writeText(kKey, [set, sealer] { return encode(set, *sealer); });
}
