#pragma once

#include <QWidget>

class AppMenuBar;
class RequestProvider;
class ThemeProvider;

// The main window's one screen. It has no state and no behaviour of its own: it arranges
// the views in a fixed layout, and each view follows the state it shows.
//
//   ┌──────────────── menu bar ────────────────┐
//   │ sidebar │ request tab bar                │
//   │         │ request panel                  │
//   │         │ editor tabs          ┐ equal   │
//   │         │ ─── divider (1 px) ──┤ halves  │
//   │         │ response viewer      ┘         │
//   └─────────┴────────────────────────────────┘
//
// Its views are the first to ask for the RequestProvider.
class HomeScreen final : public QWidget {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(HomeScreen)

public:
    HomeScreen(RequestProvider& requestProvider, ThemeProvider& themeProvider,
               QWidget* parent = nullptr);

    [[nodiscard]] AppMenuBar* menuBar() const { return _menuBar; }

private:
    AppMenuBar* _menuBar;
};
