// The baseline of the launch and memory benchmarks: a bare Qt window of the given size,
// nothing in it, shown at once.
//
// Usage: bare_window [width height]    (default 600 400, the splash window's size)
#include <QApplication>
#include <QWidget>

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    const int width = argc > 2 ? QByteArray(argv[1]).toInt() : 600;
    const int height = argc > 2 ? QByteArray(argv[2]).toInt() : 400;
    QWidget window;
    window.resize(width, height);
    window.show();
    return QApplication::exec();
}
