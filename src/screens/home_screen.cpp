#include "screens/home_screen.h"

#include "look/palette.h"
#include "look/theme.h"
#include "widgets/app_menu_bar.h"
#include "widgets/request_panel.h"
#include "widgets/request_tab_bar.h"
#include "widgets/request_tabs.h"
#include "widgets/response_viewer.h"
#include "widgets/sidebar.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QVBoxLayout>

namespace {

// A 1-pixel line in the divider colour of the theme in force.
class Divider final : public QWidget {
public:
    explicit Divider(QWidget* parent) : QWidget(parent) { setFixedHeight(1); }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter(this).fillRect(rect(), theme::dividerColor(look::isDark(palette())));
    }
};

// The editor tabs above, the response viewer below, the divider between, and the two
// always of the same height whatever they contain: the split is fixed, with no handle,
// and neither view's preferred or minimum size moves it.
class EqualHalves final : public QWidget {
public:
    EqualHalves(QWidget* top, QWidget* bottom, QWidget* parent)
        : QWidget(parent), _top(top), _divider(new Divider(this)), _bottom(bottom) {
        top->setParent(this);
        bottom->setParent(this);
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    }

    QSize sizeHint() const override { return {400, 400}; }
    QSize minimumSizeHint() const override { return {0, 0}; }

protected:
    void resizeEvent(QResizeEvent*) override {
        const int w = width();
        // With an odd height the spare pixel stays empty below, so the halves match exactly.
        const int half = qMax(0, (height() - 1) / 2);
        _top->setGeometry(0, 0, w, half);
        _divider->setGeometry(0, half, w, 1);
        _bottom->setGeometry(0, half + 1, w, half);
    }

private:
    QWidget* _top;
    QWidget* _divider;
    QWidget* _bottom;
};

}  // namespace

HomeScreen::HomeScreen(RequestProvider& requestProvider, ThemeProvider& themeProvider,
                       QWidget* parent)
    : QWidget(parent), _menuBar(new AppMenuBar(requestProvider, themeProvider, this)) {
    // The window itself is see-through (it was the splash's), so the screen paints the
    // theme's window background over all of it.
    setAutoFillBackground(true);
    setBackgroundRole(QPalette::Window);

    auto* screen = new QVBoxLayout(this);
    screen->setContentsMargins(0, 0, 0, 0);
    screen->setSpacing(0);
    screen->addWidget(_menuBar);

    auto* row = new QHBoxLayout();
    row->setSpacing(0);
    screen->addLayout(row, 1);
    row->addWidget(new Sidebar(requestProvider, this));

    auto* column = new QVBoxLayout();
    column->setSpacing(0);
    row->addLayout(column, 1);
    column->addWidget(new RequestTabBar(requestProvider, this));
    column->addWidget(new RequestPanel(requestProvider, this));
    column->addWidget(new EqualHalves(new RequestTabs(requestProvider),
                                      new ResponseViewer(requestProvider), this),
                      1);
}
