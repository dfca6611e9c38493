#pragma once

#include "services/transfer_progress.h"

#include <QElapsedTimer>
#include <QtGlobal>

// How far a tab's newest send has come, for views that show a wait counting up.
struct SendProgress {
    QElapsedTimer started;  // running since the send started
    qint64 received = 0;    // response body bytes so far
    qint64 expected = -1;   // the body's announced length; -1 when not announced
    qint64 sent = 0;        // request body bytes sent so far
    qint64 sendTotal = -1;  // the request body's length; -1 when none
};
