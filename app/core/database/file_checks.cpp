#include "core/database/file_checks.h"

#include "core/database/sqlite.h"
#include "core/errors.h"

#include <sqlite3.h>

#include <QDir>
#include <QFileInfo>
#include <QStringList>
#include <QTemporaryFile>

namespace {
// The tables of the first schema version, kept by every later one.
const QStringList kCoreTables{QStringLiteral("users"),    QStringLiteral("products"),
                              QStringLiteral("cash_sessions"), QStringLiteral("cash_movements"),
                              QStringLiteral("sales"),    QStringLiteral("sale_items"),
                              QStringLiteral("debts")};

QString native(const QString& path) { return QDir::toNativeSeparators(path); }

[[noreturn]] void refuseFolder(const QString& path)
{
    throw AppException(QStringLiteral("La carpeta %1, donde está la base de datos, es de solo lectura: Caxora no "
                                      "podría guardar ninguna venta. Dé permiso de escritura a la carpeta y vuelva a "
                                      "abrir Caxora.")
                           .arg(native(QFileInfo(path).absolutePath())));
}
} // namespace

void refuseUnwritableFolder(const QString& path)
{
    const QFileInfo file(path);
    if (!QFileInfo(file.absolutePath()).isDir()) return; // SQLite names that failure itself
    // Tried rather than read from the permission bits, which say nothing about read-only
    // mounts or about root.
    QTemporaryFile probe(file.absoluteFilePath() + QStringLiteral(".XXXXXX"));
    if (!probe.open()) refuseFolder(path);
}

void refuseEmptyFile(const QString& path)
{
    // SQLite would take an empty file for a new database and fill it with sample products, so
    // a copy that failed half-way would look like a fresh install.
    const QFileInfo file(path);
    if (!file.exists() || file.size() != 0) return;
    throw AppException(QStringLiteral("El archivo %1 está vacío (0 bytes): no es una base de datos de Caxora. No se "
                                      "modificó. Si copió la base de datos, cópiela de nuevo; para empezar con una "
                                      "tienda nueva, muévalo a otra carpeta o cámbiele el nombre, y Caxora creará una "
                                      "base de datos nueva al abrirse.")
                           .arg(native(path)));
}

void refuseForeignFile(Database& db, const QString& path)
{
    QStringList tables;
    for (const Row& row : db.query(QStringLiteral("SELECT name FROM sqlite_master WHERE type = 'table' "
                                                  "AND name NOT LIKE 'sqlite\\_%' ESCAPE '\\'")))
        tables << row.value(QStringLiteral("name")).toString();
    if (tables.isEmpty()) return; // a new file
    QStringList missing;
    for (const QString& table : kCoreTables)
        if (!tables.contains(table)) missing << table;
    if (missing.isEmpty()) return;
    throw AppException(QStringLiteral("El archivo %1 no es una base de datos de Caxora: tiene tablas de otro programa "
                                      "y le faltan las de Caxora (%2). No se modificó. Muévalo a otra carpeta o "
                                      "cámbiele el nombre, y Caxora creará una base de datos nueva al abrirse.")
                           .arg(native(path), missing.join(QStringLiteral(", "))));
}

void refuseReadOnlyFile(Database& db, const QString& path)
{
    // SQLite opens a file it may not write read-only, without a word.
    if (sqlite3_db_readonly(db.handle(), "main") == 1)
        throw AppException(QStringLiteral("La base de datos %1 es de solo lectura: Caxora no podría guardar ninguna "
                                          "venta. Dé permiso de escritura al archivo y vuelva a abrir Caxora.")
                               .arg(native(path)));
}

QStringList missingCaxoraTables(Database& db)
{
    QStringList missing;
    for (const QString& table : kCoreTables)
        if (db.query(QStringLiteral("SELECT 1 FROM sqlite_master WHERE type = 'table' AND name = ?"), {table}).isEmpty())
            missing << table;
    return missing;
}
