#pragma once

#include <QtGlobal>

// How far an exchange has come.
struct TransferProgress {
    qint64 received = 0;  // response body bytes so far, content coding undone
    // The body's announced length, comparable with `received`: -1 when the server did not
    // say, or when it said it for the coded bytes (a gzip's length is not its text's).
    qint64 expected = -1;
    qint64 sent = 0;        // request body bytes sent so far
    qint64 sendTotal = -1;  // the request body's length; -1 when there is none
};
