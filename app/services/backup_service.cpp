#include "services/backup_service.h"

#include "core/amount.h"
#include "core/database/database_helper.h"
#include "core/database/file_checks.h"
#include "core/database/sqlite.h"
#include "core/errors.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSet>
#include <QTemporaryFile>
#include <QThread>

#include <sqlite3.h>

#include <algorithm>
#include <filesystem>
#include <system_error>

namespace {

const QString kPrefix = QStringLiteral("caxora-respaldo-");
const QString kTempPattern = QStringLiteral(".caxora-respaldo-XXXXXX.parcial");

QString native(const QString& path) { return QDir::toNativeSeparators(path); }

std::filesystem::path fsPath(const QString& path) { return std::filesystem::path(path.toStdU16String()); }

// The file and what SQLite may have left beside it.
void removeWithCompanions(const QString& path)
{
    for (const char* suffix : {"", "-journal", "-wal", "-shm"}) QFile::remove(path + QLatin1String(suffix));
}

// A temporary file beside its final place that is removed unless kept.
class TempCopy {
public:
    explicit TempCopy(const QString& folder)
    {
        QTemporaryFile file(QDir(folder).filePath(kTempPattern));
        file.setAutoRemove(false);
        if (!file.open())
            throw AppException(QStringLiteral("no se puede escribir en la carpeta %1 (%2)")
                                   .arg(native(folder), file.errorString()));
        path_ = file.fileName();
    }
    ~TempCopy()
    {
        if (!kept_) removeWithCompanions(path_);
    }
    TempCopy(const TempCopy&) = delete;
    TempCopy& operator=(const TempCopy&) = delete;
    const QString& path() const { return path_; }
    // Moves the copy to its final name, replacing a copy of the same minute.
    void moveTo(const QString& target)
    {
        std::error_code error;
        std::filesystem::rename(fsPath(path_), fsPath(target), error);
        // Where renaming cannot replace a file (some Windows file systems), the older copy of
        // the same minute goes first.
        if (error && QFile::exists(target) && QFile::remove(target)) {
            error.clear();
            std::filesystem::rename(fsPath(path_), fsPath(target), error);
        }
        if (error)
            throw AppException(QStringLiteral("no se pudo dejar la copia en %1 (%2)")
                                   .arg(native(target), QString::fromLocal8Bit(error.message().c_str())));
        kept_ = true;
    }

private:
    QString path_;
    bool kept_ = false;
};

// Registers the connection with interrupt while it runs a long statement.
class Interruptible {
public:
    Interruptible(CheckInterrupt* interrupt, Database& db) : interrupt_(interrupt)
    {
        if (!interrupt_) return;
        std::lock_guard lock(interrupt_->mutex);
        interrupt_->db = db.handle();
    }
    ~Interruptible()
    {
        if (!interrupt_) return;
        std::lock_guard lock(interrupt_->mutex);
        interrupt_->db = nullptr;
    }
    Interruptible(const Interruptible&) = delete;
    Interruptible& operator=(const Interruptible&) = delete;

private:
    CheckInterrupt* interrupt_;
};

bool stopped(CheckInterrupt* interrupt)
{
    if (!interrupt) return false;
    std::lock_guard lock(interrupt->mutex);
    return interrupt->stopped;
}

const AppException kStopped(QStringLiteral("se interrumpió"));

// SQLite's first complaint about the file, or "ok".
QString integrityOf(Database& db, CheckInterrupt* interrupt)
{
    Interruptible guard(interrupt, db);
    const QList<Row> rows = db.query(QStringLiteral("PRAGMA integrity_check(1)"));
    return rows.isEmpty() ? QStringLiteral("sin respuesta") : rows.first().first().toString();
}

// The checks every copy passes before it is trusted: a whole file, Caxora's tables, a known
// schema version. Returns that version; throws the reason otherwise.
int checkCopy(const QString& path, CheckInterrupt* interrupt)
{
    Database db = Database::openReadOnly(path);
    const QString verdict = integrityOf(db, interrupt);
    if (stopped(interrupt)) throw kStopped;
    if (verdict != QLatin1String("ok"))
        throw AppException(QStringLiteral("la copia no pasó la revisión de SQLite (%1)").arg(verdict));
    const QStringList missing = missingCaxoraTables(db);
    if (!missing.isEmpty())
        throw AppException(QStringLiteral("a la copia le faltan tablas de Caxora (%1)").arg(missing.join(QStringLiteral(", "))));
    return db.userVersion();
}

// Copies the database at sourcePath into the new file at targetPath with the online backup API,
// a few pages at a time, and leaves the copy as one self-contained file (no log beside it).
// Returns the source's schema version as of the copy.
int copyDatabase(const QString& sourcePath, const QString& targetPath,
                 const std::function<void(int, int)>& progress, CheckInterrupt* interrupt)
{
    Database source = Database::openReadOnly(sourcePath);
    Database target = Database::open(targetPath);
    // No shared-memory index for the copy: it has one user, and a network folder may not offer one.
    target.executeScript(QStringLiteral("PRAGMA locking_mode = EXCLUSIVE"));

    // With a write-ahead log, one read transaction held across the steps gives the copy a single
    // moment of the file while sales go on being written: no step starts the copy again. A file
    // in its rollback journal cannot be read that long without holding sales up, so each step
    // reads on its own and a sale in between starts the copy over.
    const QList<Row> mode = source.query(QStringLiteral("PRAGMA journal_mode"));
    const bool wal = !mode.isEmpty() && mode.first().first().toString() == QLatin1String("wal");
    if (wal) source.executeScript(QStringLiteral("BEGIN"));
    const int version = source.userVersion();
    source.query(QStringLiteral("SELECT COUNT(*) FROM sqlite_master"));

    sqlite3_backup* backup = sqlite3_backup_init(target.handle(), "main", source.handle(), "main");
    if (!backup) throw DatabaseError(sqlite3_errmsg(target.handle()), sqlite3_errcode(target.handle()));
    sqlite3_file* copyFile = nullptr;
    sqlite3_file_control(target.handle(), "main", SQLITE_FCNTL_FILE_POINTER, &copyFile);
    constexpr int kStepsPerSync = 8;
    int steps = 0;
    int rc = SQLITE_OK;
    while (true) {
        rc = sqlite3_backup_step(backup, BackupService::kPagesPerStep);
        if (rc != SQLITE_OK && rc != SQLITE_BUSY && rc != SQLITE_LOCKED) break;
        if (progress) {
            const int total = sqlite3_backup_pagecount(backup);
            progress(total - sqlite3_backup_remaining(backup), total);
        }
        if (stopped(interrupt)) break;
        // Written pages reach the disk every few megabytes, on this thread: left to pile up, the
        // system would hold up every writer to flush them, a sale's own log among them.
        if (++steps % kStepsPerSync == 0 && copyFile && copyFile->pMethods)
            copyFile->pMethods->xSync(copyFile, SQLITE_SYNC_NORMAL);
        // A breath between steps for the disk, and for the writer when the reads hold it up.
        QThread::msleep(wal ? 1 : 10);
    }
    if (rc == SQLITE_DONE && progress) progress(sqlite3_backup_pagecount(backup), sqlite3_backup_pagecount(backup));
    const int finished = sqlite3_backup_finish(backup);
    if (rc != SQLITE_DONE) {
        if (stopped(interrupt)) throw kStopped;
        throw DatabaseError(sqlite3_errstr(rc), rc);
    }
    if (finished != SQLITE_OK) throw DatabaseError(sqlite3_errmsg(target.handle()), finished);
    if (wal) source.executeScript(QStringLiteral("COMMIT"));
    source.close();
    // The pages came with the original's log mode; the copy keeps its changes in itself.
    target.executeScript(QStringLiteral("PRAGMA journal_mode = DELETE"));
    target.close();
    return version;
}

QString sqliteReason(const std::exception& e)
{
    if (const auto* refusal = dynamic_cast<const AppException*>(&e)) return refusal->message();
    return QString::fromUtf8(e.what());
}

} // namespace

QString BackupService::fileName(const QDateTime& at)
{
    return kPrefix + at.toString(QStringLiteral("yyyy-MM-dd-HHmm")) + QStringLiteral(".db");
}

std::optional<QDateTime> BackupService::timeOfFileName(const QString& name)
{
    static const QRegularExpression pattern(QStringLiteral("^caxora-respaldo-(\\d{4}-\\d{2}-\\d{2}-\\d{4})\\.db$"));
    const QRegularExpressionMatch match = pattern.match(name);
    if (!match.hasMatch()) return std::nullopt;
    const QDateTime at = QDateTime::fromString(match.captured(1), QStringLiteral("yyyy-MM-dd-HHmm"));
    if (!at.isValid()) return std::nullopt;
    return at;
}

QString BackupService::defaultFolder(const QString& databasePath)
{
    return QDir(QFileInfo(databasePath).absolutePath()).filePath(QStringLiteral("Respaldos Caxora"));
}

QString BackupService::backUp(const QString& databasePath, const QString& folder, const QDateTime& at,
                              const std::function<void(int, int)>& progress, CheckInterrupt* interrupt)
{
    try {
        if (!QFileInfo::exists(databasePath))
            throw AppException(QStringLiteral("no existe la base de datos %1").arg(native(databasePath)));
        if (folder.trimmed().isEmpty()) throw AppException(QStringLiteral("no hay carpeta de respaldos"));
        if (!QDir().mkpath(folder))
            throw AppException(QStringLiteral("no se pudo crear la carpeta %1").arg(native(folder)));
        TempCopy copy(folder);
        const int version = copyDatabase(databasePath, copy.path(), progress, interrupt);
        const int copied = checkCopy(copy.path(), interrupt);
        if (copied != version)
            throw AppException(QStringLiteral("la copia tiene la versión %1 y la base de datos la %2").arg(copied).arg(version));
        const QString target = QDir(folder).filePath(fileName(at));
        copy.moveTo(target);
        return target;
    } catch (const std::exception& e) {
        throw AppException(QStringLiteral("No se pudo respaldar: %1").arg(sqliteReason(e)));
    }
}

QStringList BackupService::expiredBackups(const QStringList& names)
{
    QList<std::pair<QDateTime, QString>> backups;
    for (const QString& name : names)
        if (const std::optional<QDateTime> at = timeOfFileName(name)) backups.append({*at, name});
    std::sort(backups.begin(), backups.end(), [](const auto& a, const auto& b) { return a.first > b.first; });

    QSet<QString> kept;
    QSet<QDate> days;
    QSet<int> weeks;
    for (const auto& [at, name] : backups) {
        const QDate day = at.date();
        if (!days.contains(day) && days.size() < kDailyKept) {
            days.insert(day);
            kept.insert(name);
        }
        int isoYear = 0;
        const int week = day.weekNumber(&isoYear);
        const int weekKey = isoYear * 100 + week;
        if (!weeks.contains(weekKey) && weeks.size() < kWeeklyKept) {
            weeks.insert(weekKey);
            kept.insert(name);
        }
    }
    QStringList expired;
    for (const auto& [at, name] : backups)
        if (!kept.contains(name)) expired.append(name);
    return expired;
}

QStringList BackupService::removeExpired(const QString& folder)
{
    QDir dir(folder);
    QStringList removed;
    for (const QString& name : expiredBackups(dir.entryList({kPrefix + QStringLiteral("*.db")}, QDir::Files)))
        if (QFile::remove(dir.filePath(name))) removed.append(name);
    // Copies a killed or powered-off run left half-made; a day is far longer than any backup.
    const QDateTime dayAgo = QDateTime::currentDateTime().addDays(-1);
    const QFileInfoList partial = dir.entryInfoList({QStringLiteral(".caxora-respaldo-*.parcial*")},
                                                    QDir::Files | QDir::Hidden);
    for (const QFileInfo& info : partial)
        if (info.lastModified() < dayAgo && QFile::remove(info.absoluteFilePath())) removed.append(info.fileName());
    return removed;
}

QStringList BackupService::backupsIn(const QString& folder)
{
    QDir dir(folder);
    QList<std::pair<QDateTime, QString>> backups;
    for (const QString& name : dir.entryList({kPrefix + QStringLiteral("*.db")}, QDir::Files))
        if (const std::optional<QDateTime> at = timeOfFileName(name)) backups.append({*at, dir.filePath(name)});
    std::sort(backups.begin(), backups.end(), [](const auto& a, const auto& b) { return a.first > b.first; });
    QStringList paths;
    for (const auto& backup : backups) paths.append(backup.second);
    return paths;
}

BackupSummary BackupService::inspect(const QString& path, CheckInterrupt* interrupt)
{
    const QFileInfo info(path);
    const QString shown = native(info.absoluteFilePath());
    if (!info.isFile()) throw AppException(QStringLiteral("No existe el archivo %1").arg(shown));
    const AppException foreign(
        QStringLiteral("El archivo %1 no es una base de datos de Caxora. No se cambió nada.").arg(shown));
    BackupSummary summary;
    summary.path = info.absoluteFilePath();
    try {
        Database db = Database::openReadOnly(path);
        if (!missingCaxoraTables(db).isEmpty()) throw foreign;
        summary.schemaVersion = db.userVersion();
        if (summary.schemaVersion < 1) throw foreign;
        const QString verdict = integrityOf(db, interrupt);
        if (stopped(interrupt)) throw kStopped;
        if (verdict != QLatin1String("ok"))
            throw AppException(QStringLiteral("El archivo %1 está dañado (%2). No se cambió nada.").arg(shown, verdict));
        summary.ventas = db.query(QStringLiteral("SELECT COUNT(*) AS n FROM sales")).first().first().toLongLong();
        const QList<Row> last = db.query(QStringLiteral("SELECT fecha, total FROM sales ORDER BY fecha DESC LIMIT 1"));
        if (!last.isEmpty()) {
            summary.ultimaVentaFecha = last.first().value(QStringLiteral("fecha")).toString();
            summary.ultimaVentaTotalCents = toCents(last.first().value(QStringLiteral("total")).toDouble());
        }
        db.forEach(QStringLiteral("SELECT monto_pendiente FROM debts WHERE pagado = 0"), {},
                   [&summary](const Statement& row) { summary.fiadoPendienteCents += toCents(row.columnDouble(0)); });
    } catch (const AppException&) {
        throw;
    } catch (const DatabaseError& e) {
        // Not SQLite at all ("file is not a database"), or unreadable.
        if (e.code() == SQLITE_NOTADB) throw foreign;
        throw AppException(QStringLiteral("No se pudo leer el archivo %1 (%2). No se cambió nada.")
                               .arg(shown, QString::fromUtf8(e.what())));
    }
    summary.fecha = timeOfFileName(info.fileName()).value_or(info.lastModified());
    return summary;
}

QString BackupService::prepareRestore(const QString& backupPath, const QString& databasePath,
                                      const std::function<void(int, int)>& progress)
{
    const QString prepared = databasePath + QStringLiteral(".restaurar");
    try {
        TempCopy copy(QFileInfo(databasePath).absolutePath());
        const int version = copyDatabase(backupPath, copy.path(), progress, nullptr);
        if (checkCopy(copy.path(), nullptr) != version || version < 1)
            throw AppException(QStringLiteral("el archivo no tiene una versión de Caxora"));
        removeWithCompanions(prepared);
        copy.moveTo(prepared);
        return prepared;
    } catch (const std::exception& e) {
        throw AppException(QStringLiteral("No se pudo restaurar: %1").arg(sqliteReason(e)));
    }
}

QString BackupService::finishRestore(const QString& preparedPath, const QString& databasePath, const QDateTime& at)
{
    const auto refuse = [](const QString& why) {
        return AppException(QStringLiteral("No se pudo restaurar: %1. No se cambió nada.").arg(why));
    };
    if (!QFileInfo(preparedPath).isFile()) throw refuse(QStringLiteral("falta la copia preparada"));
    const QFileInfo database(databasePath);
    const QString stem = database.completeBaseName() + QStringLiteral("-antes-de-restaurar-") +
                         at.toString(QStringLiteral("yyyy-MM-dd-HHmm"));
    QString aside = database.dir().filePath(stem + QStringLiteral(".db"));
    for (int n = 2; QFileInfo::exists(aside); ++n) aside = database.dir().filePath(QStringLiteral("%1-%2.db").arg(stem).arg(n));
    // A log left beside the file (a damaged file keeps its own) belongs to it and goes with it:
    // it must never meet the restored file.
    QStringList moved;
    const auto putBack = [&] {
        for (const QString& suffix : moved) QFile::rename(aside + suffix, databasePath + suffix);
    };
    for (const QString& suffix : {QString(), QStringLiteral("-wal"), QStringLiteral("-journal")}) {
        if (!QFile::exists(databasePath + suffix)) continue;
        if (!QFile::rename(databasePath + suffix, aside + suffix)) {
            putBack();
            throw refuse(QStringLiteral("no se pudo apartar %1").arg(native(databasePath + suffix)));
        }
        moved << suffix;
    }
    // The shared memory of the file set aside; SQLite builds it anew for the restored one.
    QFile::remove(databasePath + QStringLiteral("-shm"));
    if (!QFile::rename(preparedPath, databasePath)) {
        putBack();
        throw refuse(QStringLiteral("no se pudo poner el respaldo en %1").arg(native(databasePath)));
    }
    return aside;
}

void BackupService::undoRestore(const QString& asidePath, const QString& databasePath)
{
    removeWithCompanions(databasePath);
    for (const QString& suffix : {QString(), QStringLiteral("-wal"), QStringLiteral("-journal")})
        if (QFile::exists(asidePath + suffix) && !QFile::rename(asidePath + suffix, databasePath + suffix))
            throw AppException(QStringLiteral("No se pudo devolver %1 a su lugar").arg(native(asidePath + suffix)));
}
