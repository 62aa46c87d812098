/*
 * Turns SQLite unique and primary-key failures into Spanish messages by matching the column list
 * at the end of the error text against a small table.
 */
#include "core/database/constraint_messages.h"

#include <sqlite3.h>

#include <QLatin1String>

namespace {
struct UniqueColumn {
    const char* column; // "table.column" as SQLite names it
    const char* message;
};

const UniqueColumn kUniqueColumns[] = {
    {"users.usuario", "Ya existe un empleado con ese nombre de usuario"},
    {"bulk_products.id", "Ya existe un producto a granel con ese identificador; vuelva a guardarlo"},
};
} // namespace

QString constraintMessage(const DatabaseError& error)
{
    // Every other error code yields an empty text, which leaves the caller's original error in
    // place.
    if (error.code() != SQLITE_CONSTRAINT_UNIQUE && error.code() != SQLITE_CONSTRAINT_PRIMARYKEY) return {};
    // SQLite words these failures "UNIQUE constraint failed: table.column[, table.column...]".
    const QString text = QString::fromUtf8(error.what());
    const qsizetype colon = text.lastIndexOf(QLatin1String(": "));
    if (colon < 0) return {};
    const QString columns = text.mid(colon + 2);
    for (const UniqueColumn& unique : kUniqueColumns)
        if (columns == QLatin1String(unique.column)) return QString::fromUtf8(unique.message);
    return {};
}
