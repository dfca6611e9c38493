#pragma once

// The request panel with the response viewer under it, in one window over a real
// workspace: the part of the main window where a request is typed, sent and answered.
#include "editor_fixture.h"
#include "widgets/editor/request_panel.h"
#include "widgets/response/response_viewer.h"

#include <QVBoxLayout>

struct PanelWindow {
    support::Workspace ws;
    QWidget window;
    RequestPanel* panel = new RequestPanel(ws.p(), ws.p().environments());
    ResponseViewer* viewer = new ResponseViewer(ws.p());

    explicit PanelWindow(QSize size = QSize(1000, 600)) {
        auto* layout = new QVBoxLayout(&window);
        layout->addWidget(panel);
        layout->addWidget(viewer, 1);
        QVERIFY(showView(window, size));
    }
};
