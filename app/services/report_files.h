#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

class Clock;

// One CSV field: unchanged unless it holds a comma, a double quote, a CR or an LF; then it is
// quoted and its quotes are doubled.
QString csvField(const QString& value);
// UTF-8 without a byte-order mark, "\r\n" between rows and none after the last.
QByteArray csvDocument(const QList<QStringList>& rows);

// csvDocument's bytes built a row at a time, so a long export keeps no list of rows.
class CsvWriter {
public:
    void addRow(const QStringList& row);
    const QByteArray& bytes() const { return bytes_; }

private:
    QByteArray bytes_;
    bool first_ = true;
};

// The time stamp in report file names: "yyyy-MM-dd_HHmmss" of now.
QString reportFileStamp(const Clock& clock);

// Writes the whole file dir + "/" + fileName, replacing one of the same name, and returns that
// path. The bytes go to a temporary file that is renamed only when complete, so a failure
// leaves no partial file. An unusable folder raises a refusal that names it.
QString writeReportFile(const QString& dir, const QString& fileName, const QByteArray& bytes);
