#pragma once

#include <QList>
#include <QString>

#include <optional>

class Clock;
class Database;
class DatabaseHelper;

// One line of the activity log: who did what, when, and the value before and after.
struct ActivityEntry {
    qint64 id = 0;
    QString fecha;
    QString id_usuario;
    QString nombre_usuario;
    QString tipo;
    QString descripcion;
    std::optional<QString> valor_anterior;
    std::optional<QString> valor_nuevo;
};

// The kinds of entry, as stored and as the log's filter lists them.
namespace activity {
inline const QString kAnulacion = QStringLiteral("Anulación");
inline const QString kDevolucion = QStringLiteral("Devolución");
inline const QString kCondonacion = QStringLiteral("Condonación");
inline const QString kPrecio = QStringLiteral("Precio");
inline const QString kStock = QStringLiteral("Stock");
inline const QString kProducto = QStringLiteral("Producto");
inline const QString kEmpleado = QStringLiteral("Empleado");
inline const QString kCaja = QStringLiteral("Caja");
inline const QString kAjustes = QStringLiteral("Ajustes");
inline const QString kIngreso = QStringLiteral("Ingreso");
QList<QString> kinds();
} // namespace activity

// The append-only log. The file's triggers refuse any change or removal of a row, so the
// only writer here adds.
class ActivityLogRepository {
public:
    ActivityLogRepository(DatabaseHelper& db, Clock& clock) : db_(db), clock_(clock) {}

    // Adds one entry on a connection the caller holds, inside the transaction of the change
    // it records, so a change is never stored without its entry or the other way round.
    static void append(Database& db, const Clock& clock, const QString& userId, const QString& tipo,
                       const QString& descripcion, const std::optional<QString>& anterior = std::nullopt,
                       const std::optional<QString>& nuevo = std::nullopt);
    void append(const QString& userId, const QString& tipo, const QString& descripcion,
                const std::optional<QString>& anterior = std::nullopt,
                const std::optional<QString>& nuevo = std::nullopt);

    struct Filter {
        QString desde; // stored timestamp texts, inclusive; empty: unbounded
        QString hasta;
        QString idUsuario; // empty: everyone
        QString tipo;      // empty: every kind
    };
    // Newest first.
    QList<ActivityEntry> entries(const Filter& filter);

private:
    DatabaseHelper& db_;
    Clock& clock_;
};
