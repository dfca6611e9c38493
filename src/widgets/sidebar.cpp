/*
 * Builds an empty child widget and keeps no reference to the provider.
 */
#include "widgets/sidebar.h"

Sidebar::Sidebar(RequestProvider&, QWidget* parent) : QWidget(parent) {}
