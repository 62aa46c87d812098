#include "repositories/counter_repository.h"

#include "core/database/sqlite.h"
#include "core/errors.h"

qint64 takeNextNumber(Database& db, const QString& counter)
{
    // A relative update under the writer's lock: two writers can never take the same number.
    const QList<Row> rows = db.query(
        QStringLiteral("UPDATE counters SET valor = valor + 1 WHERE nombre = ? RETURNING valor"), {counter});
    if (rows.isEmpty())
        throw AppException(QStringLiteral("No existe el contador \"%1\".").arg(counter));
    return rows.first().value(QStringLiteral("valor")).toLongLong();
}
