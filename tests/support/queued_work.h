#pragma once

#include <QObject>
#include <QTest>
#include <QTimer>

namespace support {

// Returns once every call queued on this thread so far (a 0 ms timer, a queued connection)
// has run: a marker queued behind them is waited for. What a view defers to "after this
// turn" has then happened, or will not: a check for something that must not happen can
// follow at once, instead of after a guessed wait.
inline bool runQueuedWork() {
    QObject context;
    bool reached = false;
    QTimer::singleShot(0, &context, [&reached] { reached = true; });
    return QTest::qWaitFor([&reached] { return reached; });
}

}  // namespace support
