/*
 * Builds an empty widget and makes no use of the provider.
 */
#include "widgets/request_tabs.h"

RequestTabs::RequestTabs(RequestProvider&, QWidget* parent) : QWidget(parent) {}
