/*
 * Hands out increasing decimal ids, using the clock and an atomic that remembers the last one.
 */
#include "models/identifiers.h"

#include <QDateTime>

#include <atomic>

namespace identifiers {

QString newId() {
    static std::atomic<qint64> last{0};
    const qint64 now = QDateTime::currentMSecsSinceEpoch();
    qint64 prev = last.load();
    qint64 next = 0;
    // A failed exchange reloads prev, so next is worked out again from the latest value.
    do {
        next = now > prev ? now : prev + 1;
    } while (!last.compare_exchange_weak(prev, next));
    return QString::number(next);
}

}  // namespace identifiers
