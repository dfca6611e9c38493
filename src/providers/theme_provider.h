#pragma once

#include <QObject>

#include <optional>

class PreferencesStore;

// Stored form: the enumerator's value is the integer kept under "theme_mode".
enum class ThemeMode { system = 0, light = 1, dark = 2 };

// Holds the chosen colour theme and keeps it across restarts. The root follows `changed`
// and rebuilds the look; the menu bar follows it for its check mark.
// The store is borrowed: it must outlive this object.
class ThemeProvider final : public QObject {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(ThemeProvider)

public:
    static constexpr char16_t kThemeKey[] = u"theme_mode";

    // Starts in system mode and loads the stored mode before returning (see _loadTheme).
    explicit ThemeProvider(PreferencesStore& prefs, QObject* parent = nullptr);

    [[nodiscard]] ThemeMode themeMode() const { return _themeMode; }

    // Applies the mode at once, notifies, then starts storing it. Choosing the mode that
    // is already in force notifies and stores again.
    void setTheme(ThemeMode mode);

    // The mode at a stored position; nullopt for anything but 0, 1 or 2.
    [[nodiscard]] static std::optional<ThemeMode> fromStored(qint64 value);

Q_SIGNALS:
    void changed();

private:
    void _loadTheme();

    PreferencesStore& _prefs;
    ThemeMode _themeMode = ThemeMode::system;
};
