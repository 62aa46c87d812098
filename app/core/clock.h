#pragma once

#include <QDateTime>
#include <QtGlobal>

// Where "now" comes from; tests fix it.
class Clock {
public:
    virtual ~Clock() = default;
    // Microseconds since 1970-01-01 UTC.
    virtual qint64 nowMicros() const = 0;
    // Local wall-clock time, to the millisecond.
    QDateTime now() const;
};

class SystemClock : public Clock {
public:
    qint64 nowMicros() const override;
};

class FixedClock : public Clock {
public:
    explicit FixedClock(const QDateTime& local, int extraMicros = 0) { set(local, extraMicros); }
    void set(const QDateTime& local, int extraMicros = 0);
    void advanceMicros(qint64 micros) { micros_ += micros; }
    qint64 nowMicros() const override { return micros_; }

private:
    qint64 micros_ = 0;
};

// The stored timestamp text: local time, "yyyy-MM-ddTHH:mm:ss.zzz", plus three microsecond
// digits only when they are not zero. Fixed width, so string order is time order.
QString timestampText(qint64 micros);
QString timestampText(const QDateTime& local);
QString nowText(const Clock& clock);
// Reads a stored timestamp back as local time; invalid when the text cannot be read.
QDateTime parseTimestamp(const QString& text);
