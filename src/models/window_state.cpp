/*
 * Writes the window layout as JSON and reads it back tolerantly. Reading starts from the defaults
 * and overwrites a field when its key holds a usable value, so one bad entry does not cost the
 * others.
 */
#include "models/window_state.h"

#include <nlohmann/json.hpp>

#include <algorithm>

using Json = nlohmann::ordered_json;

QByteArray WindowState::toJson() const {
    Json out;
    out["sidebarWidth"] = sidebarWidth;
    out["editorShare"] = editorShare;
    // The key is left out when the frame is unknown, and reading then leaves `geometry` empty.
    if (geometry)
        out["geometry"] = {{"x", geometry->x()},
                           {"y", geometry->y()},
                           {"width", geometry->width()},
                           {"height", geometry->height()}};
    out["maximized"] = maximized;
    return QByteArray::fromStdString(out.dump());
}

WindowState WindowState::fromJson(const QByteArray& text) {
    WindowState state;
    // With exceptions switched off, broken text gives a discarded value, which is not an object,
    // so the defaults are returned.
    const Json in = Json::parse(text.constBegin(), text.constEnd(), nullptr, false);
    if (!in.is_object()) return state;
    const auto number = [&in](const char* key) -> std::optional<double> {
        const auto it = in.find(key);
        if (it == in.end() || !it->is_number()) return std::nullopt;
        return it->get<double>();
    };
    if (const auto width = number("sidebarWidth"))
        state.sidebarWidth = std::clamp(int(*width), kSidebarMinWidth, 4000);
    // Keeps both panes visible: a stored 0.95 becomes 0.9, and 0.02 becomes 0.1.
    if (const auto share = number("editorShare")) state.editorShare = std::clamp(*share, 0.1, 0.9);
    if (const auto it = in.find("geometry"); it != in.end() && it->is_object()) {
        const auto field = [&it](const char* key) -> std::optional<int> {
            const auto f = it->find(key);
            if (f == it->end() || !f->is_number_integer()) return std::nullopt;
            const auto v = f->get<long long>();
            // The range is checked before narrowing to int.
            if (v < -100000 || v > 100000) return std::nullopt;
            return int(v);
        };
        const auto x = field("x"), y = field("y"), w = field("width"), h = field("height");
        // The frame is taken whole or not at all: a width of 199 or a missing "y" leaves
        // `geometry` empty.
        if (x && y && w && h && *w >= 200 && *h >= 150) state.geometry = QRect(*x, *y, *w, *h);
    }
    if (const auto it = in.find("maximized"); it != in.end() && it->is_boolean())
        state.maximized = it->get<bool>();
    return state;
}
