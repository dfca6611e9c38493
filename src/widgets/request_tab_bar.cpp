#include "widgets/request_tab_bar.h"

RequestTabBar::RequestTabBar(RequestProvider&, QWidget* parent) : QWidget(parent) {}
