#include "screens/app_assets.h"

#include <QFontDatabase>
#include <QGuiApplication>

// The resources live in a static library; registering them by hand makes sure the linker
// keeps them whoever links the library.
static void registerAssets() {
    Q_INIT_RESOURCE(assets);
}

namespace app_assets {

QPixmap logo() {
    static const bool registered = (registerAssets(), true);
    Q_UNUSED(registered);
    return QPixmap(QStringLiteral(":/logo.png"));
}

QFont interFont(int pixelSize, QFont::Weight weight) {
    static const QString family = [] {
        const QString inter = QStringLiteral("Inter");
        return QFontDatabase::families().contains(inter) ? inter : QGuiApplication::font().family();
    }();
    QFont font(family);
    font.setPixelSize(pixelSize);
    font.setWeight(weight);
    return font;
}

}  // namespace app_assets
