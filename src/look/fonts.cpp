#include "look/fonts.h"

#include <QFontDatabase>
#include <QGuiApplication>
#include <QStringList>

#include <fontconfig/fontconfig.h>

using namespace Qt::StringLiterals;

namespace look {

QFont uiFont(int pixelSize, QFont::Weight weight) {
    return resized(QFont(), pixelSize, weight);
}

QFont resized(const QFont& base, int pixelSize, QFont::Weight weight) {
    QFont font = base;
    font.setPixelSize(pixelSize);
    font.setWeight(weight);
    return font;
}

QFont monospaceFont(int pixelSize) {
    static const bool hasConsolas =
        QFontDatabase::families().contains(u"Consolas"_s, Qt::CaseInsensitive);
    QFont font =
        hasConsolas ? QFont(u"Consolas"_s) : QFontDatabase::systemFont(QFontDatabase::FixedFont);
    font.setStyleHint(QFont::Monospace);
    font.setFixedPitch(true);
    font.setPixelSize(pixelSize);
    return font;
}

QFont brandFont(int pixelSize, QFont::Weight weight) {
    // The font is matched when text is first drawn with it; a family missing from the list
    // is passed over there, so the fallback comes out as before without a look-up here.
    return resized(QFont(QStringList{u"Inter"_s, QGuiApplication::font().family()}), pixelSize,
                   weight);
}

// The toolkit asks fontconfig for its one process-wide configuration, which is loaded once
// whoever asks first; a toolkit that asks while this is still loading loads its own copy
// and keeps whichever is ready first, so it never waits on this thread.
FontConfigurationReader::FontConfigurationReader() : _thread([] { FcInit(); }) {}

FontConfigurationReader::~FontConfigurationReader() {
    _thread.join();
}

}  // namespace look
