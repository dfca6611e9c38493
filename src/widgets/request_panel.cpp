/*
 * Builds an empty widget that ignores its provider; only the parent is used.
 */
#include "widgets/request_panel.h"

RequestPanel::RequestPanel(RequestProvider&, QWidget* parent) : QWidget(parent) {}
