#include "widgets/response_viewer.h"

ResponseViewer::ResponseViewer(RequestProvider&, QWidget* parent) : QWidget(parent) {}
