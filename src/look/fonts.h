#pragma once

#include <QFont>

#include <thread>

// The program's fonts, all set in pixels.
namespace look {

// The application font at `pixelSize` and `weight`.
[[nodiscard]] QFont uiFont(int pixelSize, QFont::Weight weight = QFont::Normal);

// `base` (a view's own font, say) at `pixelSize` and `weight`.
[[nodiscard]] QFont resized(const QFont& base, int pixelSize, QFont::Weight weight);

// "Consolas" at `pixelSize`, or the system's fixed-width font where that family is not
// installed. Whether it is installed is asked on the first call and kept; the first
// callers are the editor views, built after the splash has been drawn, so the font
// database is never enumerated before the first frame.
[[nodiscard]] QFont monospaceFont(int pixelSize);

// The brand face "Inter", with the application's default family standing in where it is
// not installed. Built by family name alone, without asking the font database which
// families there are: the splash draws with it in its very first frame.
[[nodiscard]] QFont brandFont(int pixelSize, QFont::Weight weight = QFont::Normal);

// Reads the system's font configuration on a thread of its own while it lives (joined when
// it goes). Made first thing in main: the splash's first text waits on that reading
// (some eight milliseconds), which then runs while the toolkit connects to the display.
class FontConfigurationReader {
public:
    FontConfigurationReader();
    ~FontConfigurationReader();
    FontConfigurationReader(const FontConfigurationReader&) = delete;
    FontConfigurationReader& operator=(const FontConfigurationReader&) = delete;

private:
    std::thread _thread;
};

}  // namespace look
