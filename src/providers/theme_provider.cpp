#include "providers/theme_provider.h"

#include "services/preferences_store.h"

#include <QString>

namespace {
QString themeKey() {
    return QStringView(ThemeProvider::kThemeKey).toString();
}
}  // namespace

ThemeProvider::ThemeProvider(PreferencesStore& prefs, QObject* parent)
    : QObject(parent), _prefs(prefs) {
    _loadTheme();
}

std::optional<ThemeMode> ThemeProvider::fromStored(qint64 value) {
    switch (value) {
        case 0:
            return ThemeMode::system;
        case 1:
            return ThemeMode::light;
        case 2:
            return ThemeMode::dark;
        default:
            return std::nullopt;
    }
}

// The stored mode is one tiny file, so it is read before the constructor returns: the
// first frame is already drawn in it, and a setTheme made early can never be undone by a
// load finishing later. Nobody listens yet, so there is nobody to notify.
void ThemeProvider::_loadTheme() {
    const std::optional<qint64> stored = _prefs.readInt(themeKey());
    if (!stored) return;
    if (const std::optional<ThemeMode> mode = fromStored(*stored)) _themeMode = *mode;
}

void ThemeProvider::setTheme(ThemeMode mode) {
    _themeMode = mode;
    Q_EMIT changed();
    _prefs.writeInt(themeKey(), static_cast<qint64>(mode));
}
