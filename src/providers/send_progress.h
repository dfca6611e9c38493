#pragma once

#include <QElapsedTimer>
#include <QtGlobal>

// How far a tab's newest send has come, for views that show a wait counting up.
struct SendProgress {
    QElapsedTimer started;  // running since the send started
    qint64 received = 0;    // response body bytes so far
    qint64 expected = -1;   // the body's announced length; -1 when not announced
};
