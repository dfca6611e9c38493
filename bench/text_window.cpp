// A fairer floor for memory at rest than the bare window: a bare window that draws one line
// of text (so a font is loaded and rasterised, as any window with words in it does) in a
// process that has libcurl loaded and initialised (as the program has, for its first send).
// Nothing else: no layouts, no style sheet, no state.
//
// Usage: text_window [width height]    (default 600 400)
#include <QApplication>
#include <QPainter>
#include <QWidget>

#include <dlfcn.h>

namespace {

class TextWindow final : public QWidget {
protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.drawText(rect(), Qt::AlignCenter, QStringLiteral("Brindlewick API Editor"));
    }
};

void loadCurl() {
    void* curl = dlopen("libcurl.so.4", RTLD_NOW | RTLD_LOCAL);
    if (!curl) qFatal("cannot load libcurl: %s", dlerror());
    using GlobalInit = int (*)(long);
    constexpr long kGlobalDefault = 3;  // CURL_GLOBAL_SSL | CURL_GLOBAL_WIN32
    auto init = reinterpret_cast<GlobalInit>(dlsym(curl, "curl_global_init"));
    if (!init || init(kGlobalDefault) != 0) qFatal("cannot initialise libcurl");
}

}  // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    loadCurl();
    const int width = argc > 2 ? QByteArray(argv[1]).toInt() : 600;
    const int height = argc > 2 ? QByteArray(argv[2]).toInt() : 400;
    TextWindow window;
    window.resize(width, height);
    window.show();
    return QApplication::exec();
}
