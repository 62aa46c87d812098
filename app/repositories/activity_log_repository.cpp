/*
 * Appends entries to the activity log and reads them back through a filter. The static append
 * works on a connection the caller passes: it looks up the user's current name and stamps the
 * entry with the clock's time. The member overload forwards to it with the repository's own
 * connection and clock. entries() runs a single query in which each empty filter field switches
 * off its own condition.
 */
#include "repositories/activity_log_repository.h"

#include "core/clock.h"
#include "core/database/database_helper.h"
#include "core/amount.h"
#include "core/errors.h"
#include "models/row_reader.h"

// Lists the ten kinds in a fixed order for the log's filter.
QList<QString> activity::kinds()
{
    return {kAnulacion, kDevolucion, kCondonacion, kPrecio, kStock, kProducto,
            kEmpleado,  kCaja,       kAjustes,     kIngreso};
}

void ActivityLogRepository::append(Database& db, const Clock& clock, const QString& userId, const QString& tipo,
                                   const QString& descripcion, const std::optional<QString>& anterior,
                                   const std::optional<QString>& nuevo)
{
    requireNotBlank(tipo, QStringLiteral("Tipo"));
    requireNotBlank(descripcion, QStringLiteral("Descripción"));
    // The name is kept as it was then: a renamed or removed employee's entries still say who.
    QString nombre = userId;
    {
        // If no user row matches, the entry keeps the id itself as the name; the statement's scope
        // ends before the insert runs on the same connection.
        Statement st = db.cached(QStringLiteral("SELECT nombre FROM users WHERE id = ?"), {userId});
        if (st.step()) nombre = st.columnText(0);
    }
    // A missing before or after value is bound as an empty QVariant rather than as empty text.
    db.execute(QStringLiteral("INSERT INTO activity_log (fecha, id_usuario, nombre_usuario, tipo, descripcion, "
                              "valor_anterior, valor_nuevo) VALUES (?, ?, ?, ?, ?, ?, ?)"),
               {nowText(clock), userId, nombre, tipo, descripcion, anterior ? QVariant(*anterior) : QVariant(),
                nuevo ? QVariant(*nuevo) : QVariant()});
}

void ActivityLogRepository::append(const QString& userId, const QString& tipo, const QString& descripcion,
                                   const std::optional<QString>& anterior, const std::optional<QString>& nuevo)
{
    append(db_.database(), clock_, userId, tipo, descripcion, anterior, nuevo);
}

QList<ActivityEntry> ActivityLogRepository::entries(const Filter& filter)
{
    // Example: a Filter with only tipo set to kStock leaves ?1 to ?3 empty and returns every Stock
    // entry, newest fecha first, with equal fecha values ordered by higher id first.
    QList<ActivityEntry> list;
    // Each filter is a bound value; an empty one matches every row.
    db_.database().forEach(
        QStringLiteral("SELECT id, fecha, id_usuario, nombre_usuario, tipo, descripcion, valor_anterior, "
                       "valor_nuevo FROM activity_log WHERE (?1 = '' OR fecha >= ?1) AND (?2 = '' OR fecha <= ?2) "
                       "AND (?3 = '' OR id_usuario = ?3) AND (?4 = '' OR tipo = ?4) ORDER BY fecha DESC, id DESC"),
        {filter.desde, filter.hasta, filter.idUsuario, filter.tipo}, [&](const Statement& st) {
            ActivityEntry e;
            e.id = st.columnInt(0);
            e.fecha = st.columnText(1);
            e.id_usuario = st.columnText(2);
            e.nombre_usuario = st.columnText(3);
            e.tipo = st.columnText(4);
            e.descripcion = st.columnText(5);
            // These two columns may hold no value, so they are read as optionals.
            e.valor_anterior = column::optionalText(st, 6, "valor_anterior");
            e.valor_nuevo = column::optionalText(st, 7, "valor_nuevo");
            list.append(e);
        });
    return list;
}
