#include "models/timestamp.h"

#include <QRegularExpression>
#include <QTimeZone>
#include <QtNumeric>

#include <chrono>

namespace {
qint64 floorDiv(qint64 a, qint64 b) {
    return a / b - ((a % b != 0) && ((a < 0) != (b < 0)));
}
}  // namespace

Timestamp Timestamp::now() {
    using namespace std::chrono;
    return {duration_cast<microseconds>(system_clock::now().time_since_epoch()).count()};
}

Timestamp Timestamp::fromLocal(const QDateTime& local, int extraMicroseconds) {
    return {local.toMSecsSinceEpoch() * 1000 + extraMicroseconds};
}

QDateTime Timestamp::toLocalDateTime() const {
    return QDateTime::fromMSecsSinceEpoch(floorDiv(usecsSinceEpoch, 1000), Qt::LocalTime);
}

QString Timestamp::toIsoString() const {
    const int micro = static_cast<int>(usecsSinceEpoch - floorDiv(usecsSinceEpoch, 1000) * 1000);
    QString text = toLocalDateTime().toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss.zzz"));
    if (micro != 0) text += QStringLiteral("%1").arg(micro, 3, 10, QLatin1Char('0'));
    return text;
}

std::optional<Timestamp> Timestamp::parseIso(const QString& text) {
    static const QRegularExpression re(QStringLiteral(
        "^([+-]?\\d{4,6})-(\\d{2})-(\\d{2})[Tt ](\\d{2}):(\\d{2})(?::(\\d{2})(?:[.,](\\d+))?)?"
        "\\s*(Z|z|[+-]\\d{2}(?::?\\d{2})?)?$"));
    const QRegularExpressionMatch m = re.match(text);
    if (!m.hasMatch()) return std::nullopt;
    const QDate date(m.captured(1).toInt(), m.captured(2).toInt(), m.captured(3).toInt());
    const int hour = m.captured(4).toInt();
    const int minute = m.captured(5).toInt();
    const int second = m.captured(6).isEmpty() ? 0 : m.captured(6).toInt();
    QString fraction = m.captured(7);
    fraction = fraction.left(6).leftJustified(6, QLatin1Char('0'));
    const int micros = fraction.toInt();
    const QTime time(hour, minute, second, micros / 1000);
    if (!date.isValid() || !time.isValid()) return std::nullopt;

    QDateTime dt;
    const QString zone = m.captured(8);
    if (zone.isEmpty()) {
        dt = QDateTime(date, time, Qt::LocalTime);
        if (!dt.isValid()) {
            // A local time the clocks skipped (spring forward), written by a machine in
            // another zone or before a zone change. It names the instant it would be
            // under the offset in force just before the gap; a day earlier that offset
            // is still in force, as no zone changes its offset twice within a day.
            const QDateTime wall(date, time, Qt::UTC);
            if (!wall.isValid()) return std::nullopt;
            const int before =
                QDateTime(wall.addDays(-1).date(), wall.time(), Qt::LocalTime).offsetFromUtc();
            dt = wall.addSecs(-before);
        }
    } else if (zone == u"Z" || zone == u"z") {
        dt = QDateTime(date, time, Qt::UTC);
    } else {
        const int sign = zone.startsWith(u'-') ? -1 : 1;
        QString digits = zone.mid(1);
        digits.remove(u':');
        const int hh = digits.left(2).toInt();
        const int mm = digits.size() > 2 ? digits.mid(2, 2).toInt() : 0;
        if (hh > 23 || mm > 59) return std::nullopt;
        dt = QDateTime(date, time, QTimeZone(sign * (hh * 3600 + mm * 60)));
    }
    if (!dt.isValid()) return std::nullopt;
    // A year as far out as the six digits allow has no microsecond count in 64 bits.
    qint64 usecs = 0;
    if (qMulOverflow(dt.toMSecsSinceEpoch(), qint64(1000), &usecs) ||
        qAddOverflow(usecs, qint64(micros % 1000), &usecs))
        return std::nullopt;
    return Timestamp{usecs};
}
