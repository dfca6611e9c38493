#pragma once

#include <QByteArray>
#include <QRect>

#include <optional>

// How the user shaped the main window: the sidebar's width, the editor's share of the
// height it splits with the response, and the window's place and size. Stored as JSON
// under its own key; an unreadable or partial text gives the defaults for what is
// missing, since losing a layout costs the user one drag.
struct WindowState {
    static constexpr int kSidebarWidth = 300;
    static constexpr int kSidebarMinWidth = 220;

    int sidebarWidth = kSidebarWidth;
    double editorShare = 0.5;       // of the height shared by the editor and the response
    std::optional<QRect> geometry;  // the normal (not maximised) frame, when known
    bool maximized = false;

    [[nodiscard]] QByteArray toJson() const;
    [[nodiscard]] static WindowState fromJson(const QByteArray& text);

    friend bool operator==(const WindowState&, const WindowState&) = default;
};
