#pragma once

#include <QDateTime>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

struct CheckInterrupt;

// What a backup file holds, shown before it is restored.
struct BackupSummary {
    QString path;
    // When the copy was made: from its name, else the file's own modification time.
    QDateTime fecha;
    int schemaVersion = 0;
    qint64 ventas = 0;
    // The newest sale's stored timestamp and total; empty when the file has no sale.
    QString ultimaVentaFecha;
    qint64 ultimaVentaTotalCents = 0;
    qint64 fiadoPendienteCents = 0;
};

// Copies of the shop's file, made with SQLite's online backup API from a connection of their own
// (never a plain copy of a file in use), checked, and kept in a folder by day and by week. Every
// function is safe on any thread and reports a failure as an AppException in Spanish.
class BackupService {
public:
    // Pages copied per step of the backup: about 1 MB with SQLite's default page size.
    static constexpr int kPagesPerStep = 256;
    static constexpr int kDailyKept = 14;
    static constexpr int kWeeklyKept = 8;

    // "caxora-respaldo-2026-12-16-2130.db" for a copy made at that local time.
    static QString fileName(const QDateTime& at);
    // The time a backup's name carries; empty for any other name.
    static std::optional<QDateTime> timeOfFileName(const QString& name);
    // "Respaldos Caxora" beside the database file.
    static QString defaultFolder(const QString& databasePath);

    // Makes one backup of the database file into folder (created when missing) and returns its
    // path. The copy is written under a temporary name, opened again and checked (integrity,
    // Caxora's tables, the schema version of the original), then renamed into place; a copy
    // that fails is removed and nothing else in the folder changes. progress(done, total) is
    // called with pages after each step. A stop through interrupt ends it as a failure. The
    // message of a failure starts with "No se pudo respaldar: ".
    static QString backUp(const QString& databasePath, const QString& folder, const QDateTime& at,
                          const std::function<void(int done, int total)>& progress = {},
                          CheckInterrupt* interrupt = nullptr);

    // The backups among these names that retention removes: all but the newest of each of the
    // last kDailyKept days and the newest of each of the last kWeeklyKept ISO weeks that have
    // one. Names that are not backups are never listed.
    static QStringList expiredBackups(const QStringList& names);
    // Removes the expired backups of folder, and copies left half-made by an interrupted run;
    // returns the names removed. Call only after the newest backup passed its check.
    static QStringList removeExpired(const QString& folder);
    // The backups in folder, newest first, as full paths.
    static QStringList backupsIn(const QString& folder);

    // Opens a file chosen for restore read-only and checks it as a backup is checked; throws with
    // the reason when it is not a Caxora database or fails the check. Reads nothing else.
    static BackupSummary inspect(const QString& path, CheckInterrupt* interrupt = nullptr);

    // A restore, in two halves. The first copies the chosen file beside the database file as
    // "{database}.restaurar" with the backup API and checks the copy; the program keeps running
    // meanwhile. The message of a failure starts with "No se pudo restaurar: ".
    static QString prepareRestore(const QString& backupPath, const QString& databasePath,
                                  const std::function<void(int done, int total)>& progress = {});
    // The second, with no connection open on the database: the current file is set aside beside
    // it as "tendexa-antes-de-restaurar-{yyyy-MM-dd-HHmm}.db" (never deleted, never replacing
    // another) and the prepared copy takes its place. Returns the set-aside file. On a failure
    // the current file is where it was.
    static QString finishRestore(const QString& preparedPath, const QString& databasePath, const QDateTime& at);
    // Undoes finishRestore when the restored file cannot be opened: the set-aside file goes back.
    static void undoRestore(const QString& asidePath, const QString& databasePath);
};
