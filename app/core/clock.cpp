/*
 * Turns a Clock's microseconds since the epoch into local QDateTime or the stored fixed-width
 * timestamp text, and reads that text back. Both conversions floor toward earlier time, so
 * instants before 1970 keep the right millisecond.
 */
#include "core/clock.h"

#include <chrono>

QDateTime Clock::now() const
{
    const qint64 us = nowMicros();
    qint64 ms = us / 1000;
    // C++ division truncates toward zero, so it is corrected here: -1500 µs gives -1 ms with
    // remainder -500, and is floored to -2 ms.
    if (us % 1000 < 0) --ms;
    return QDateTime::fromMSecsSinceEpoch(ms);
}

qint64 SystemClock::nowMicros() const
{
    using namespace std::chrono;
    return duration_cast<microseconds>(system_clock::now().time_since_epoch()).count();
}

void FixedClock::set(const QDateTime& local, int extraMicros)
{
    micros_ = local.toMSecsSinceEpoch() * 1000 + extraMicros;
}

QString timestampText(qint64 micros)
{
    qint64 ms = micros / 1000;
    int rest = int(micros % 1000);
    // The remainder is moved into 0..999. -1 µs becomes ms -1 and rest 999.
    if (rest < 0) {
        rest += 1000;
        --ms;
    }
    const QDateTime local = QDateTime::fromMSecsSinceEpoch(ms);
    QString text = local.toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss.zzz"));
    // Microseconds are zero-padded to three digits: rest 7 appends "007".
    if (rest != 0) text += QStringLiteral("%1").arg(rest, 3, 10, QLatin1Char('0'));
    return text;
}

QString timestampText(const QDateTime& local)
{
    return local.toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss.zzz"));
}

QString nowText(const Clock& clock) { return timestampText(clock.nowMicros()); }

QDateTime parseTimestamp(const QString& text)
{
    QString t = text.trimmed();
    // Keep at most milliseconds; QDateTime has no finer unit.
    const qsizetype dot = t.indexOf(QLatin1Char('.'));
    // ".123456" is cut to ".123". The microsecond digits are dropped rather than rounded.
    if (dot >= 0 && t.size() > dot + 4) t.truncate(dot + 4);
    QDateTime dt = QDateTime::fromString(t, Qt::ISODateWithMs);
    if (!dt.isValid()) dt = QDateTime::fromString(t, Qt::ISODate);
    // Text with an offset or UTC marker is converted, so every result is local time.
    if (dt.isValid() && dt.timeSpec() != Qt::LocalTime) dt = dt.toLocalTime();
    return dt;
}
