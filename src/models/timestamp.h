#pragma once

#include <QDateTime>
#include <QString>

#include <optional>

// A point in time to the microsecond (QDateTime stops at milliseconds). Shown and
// stored as local date and time.
struct Timestamp {
    qint64 usecsSinceEpoch = 0;

    static Timestamp now();
    static Timestamp fromLocal(const QDateTime& local, int extraMicroseconds = 0);

    // "2024-03-05T14:07:09.123", or "...09.123456" when the microseconds are not zero;
    // local time, no zone designator.
    [[nodiscard]] QString toIsoString() const;
    // ISO 8601 date and time; without a zone it is local time, with one that instant.
    static std::optional<Timestamp> parseIso(const QString& text);

    [[nodiscard]] QDateTime toLocalDateTime() const;

    auto operator<=>(const Timestamp& other) const = default;
};
