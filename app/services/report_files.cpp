#include "services/report_files.h"

#include "core/clock.h"
#include "core/errors.h"

#include <QDir>
#include <QFileInfo>
#include <QSaveFile>

QString csvField(const QString& value)
{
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
    quoted.replace(QLatin1Char('"'), QStringLiteral("\"\""));
    return QLatin1Char('"') + quoted + QLatin1Char('"');
}

QByteArray csvDocument(const QList<QStringList>& rows)
{
    QStringList lines;
    lines.reserve(rows.size());
    for (const QStringList& row : rows) {
        QStringList fields;
        fields.reserve(row.size());
        for (const QString& field : row) fields.append(csvField(field));
        lines.append(fields.join(QLatin1Char(',')));
    }
    return lines.join(QStringLiteral("\r\n")).toUtf8();
}

QString reportFileStamp(const Clock& clock)
{
    return clock.now().toString(QStringLiteral("yyyy-MM-dd_HHmmss"));
}

QString writeReportFile(const QString& dir, const QString& fileName, const QByteArray& bytes)
{
    const QString path = dir + QLatin1Char('/') + fileName;
    const QString shownDir = QDir::toNativeSeparators(dir);
    if (dir.isEmpty() || !QFileInfo(dir).isDir())
        throw AppException(QStringLiteral("No se encontró la carpeta de documentos %1").arg(shownDir));

    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        throw AppException(QStringLiteral("No se pudo crear el archivo %1 en la carpeta de documentos %2: %3")
                               .arg(fileName, shownDir, file.errorString()));
    if (file.write(bytes) != bytes.size() || !file.commit()) {
        const QString reason = file.errorString();
        file.cancelWriting();
        throw AppException(
            QStringLiteral("No se pudo guardar el archivo %1: %2").arg(QDir::toNativeSeparators(path), reason));
    }
    return path;
}
