/*
 * Turns rows of text into CSV bytes and saves report files in one piece. csvField quotes a cell
 * only when it must, CsvWriter joins cells with commas and rows with CRLF as they arrive, and
 * csvDocument runs a whole list through one writer. writeReportFile checks the folder, then writes
 * through QSaveFile so the named file appears only once the write has been committed.
 */
#include "services/report_files.h"

#include "core/clock.h"
#include "core/errors.h"

#include <QDir>
#include <QFileInfo>
#include <QSaveFile>

QString csvField(const QString& value)
{
    // Only the comma counts as a separator here, matching what addRow writes; a semicolon or tab
    // inside a value is left unquoted.
    static const QString special = QStringLiteral(",\"\r\n");
    bool needsQuotes = false;
    for (QChar c : value) {
        if (special.contains(c)) {
            needsQuotes = true;
            break;
        }
    }
    if (!needsQuotes) return value;
    QString quoted = value;
    // Example: He said "hi" becomes "He said ""hi""", and a,b becomes "a,b".
    quoted.replace(QLatin1Char('"'), QStringLiteral("\"\""));
    return QLatin1Char('"') + quoted + QLatin1Char('"');
}

QByteArray csvDocument(const QList<QStringList>& rows)
{
    CsvWriter writer;
    for (const QStringList& row : rows) writer.addRow(row);
    return writer.bytes();
}

void CsvWriter::addRow(const QStringList& row)
{
    // The break goes before every row but the first, so the document has no trailing CRLF. An
    // empty row adds only the break.
    if (!first_) bytes_.append("\r\n");
    first_ = false;
    QString line;
    for (qsizetype i = 0; i < row.size(); ++i) {
        if (i > 0) line.append(QLatin1Char(','));
        line.append(csvField(row[i]));
    }
    bytes_.append(line.toUtf8());
}

QString reportFileStamp(const Clock& clock)
{
    return clock.now().toString(QStringLiteral("yyyy-MM-dd_HHmmss"));
}

QString writeReportFile(const QString& dir, const QString& fileName, const QByteArray& bytes)
{
    const QString path = dir + QLatin1Char('/') + fileName;
    const QString shownDir = QDir::toNativeSeparators(dir);
    // The folder is checked before opening, so a missing folder gets its own message instead of
    // the open error.
    if (dir.isEmpty() || !QFileInfo(dir).isDir())
        throw AppException(QStringLiteral("No se encontró la carpeta de documentos %1").arg(shownDir));

    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        throw AppException(QStringLiteral("No se pudo crear el archivo %1 en la carpeta de documentos %2: %3")
                               .arg(fileName, shownDir, file.errorString()));
    if (file.write(bytes) != bytes.size() || !file.commit()) {
        // The reason is read before cancelWriting, so the message keeps the write or commit error.
        const QString reason = file.errorString();
        file.cancelWriting();
        throw AppException(
            QStringLiteral("No se pudo guardar el archivo %1: %2").arg(QDir::toNativeSeparators(path), reason));
    }
    return path;
}
