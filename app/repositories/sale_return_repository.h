#pragma once

#include <QHash>
#include <QList>
#include <QSet>
#include <QString>

#include <optional>

class Database;
class DatabaseHelper;

// A line of a sale with what has already been given back of it.
struct ReturnableLine {
    QString id_item;
    QString id_producto;
    QString nombre_producto;
    qint64 cantidad = 0;
    double precio_unitario = 0;
    double subtotal = 0;
    qint64 devuelto = 0;       // units already returned
    qint64 devueltoCents = 0;  // money already refunded for this line
    qint64 restante() const { return cantidad - devuelto; }
};

// A line of a stored return or void.
struct SaleReturnLine {
    QString id_item;
    QString id_producto;
    QString nombre_producto;
    qint64 cantidad = 0;
    double precio_unitario = 0;
    double subtotal = 0;
};

// A stored return or void, as a ticket or the history shows it.
struct SaleReturn {
    QString id;
    qint64 numero = 0;
    QString id_venta;
    QString fecha;
    QString tipo; // "devolucion" or "anulacion"
    QString id_usuario;
    QString id_autoriza;
    QString motivo;
    double total = 0;
    QString metodo_reembolso; // "efectivo", "tarjeta" or "fiado"
    QString id_caja_sesion;   // empty when no register session took the refund
    QList<SaleReturnLine> lines;
};

// Reads of the returns and voids of sales; they are written by the correction service.
class SaleReturnRepository {
public:
    explicit SaleReturnRepository(DatabaseHelper& db) : db_(db) {}

    // The sale's lines in stored order, each with its returned units and refunded cents.
    static QList<ReturnableLine> returnableLines(Database& db, const QString& saleId);
    // The sale's returns and voids, oldest first, with their lines.
    QList<SaleReturn> returnsOfSale(const QString& saleId);
    // One return or void with its lines; none when it is missing.
    std::optional<SaleReturn> returnById(const QString& returnId);
    // The returns and voids made in a range of stored timestamps (inclusive), oldest first,
    // without their lines.
    QList<SaleReturn> returnsInRange(const QString& start, const QString& end);
    // The returns of those sales (those with none are absent), and the voided ones among them:
    // two queries, whatever the number of sales.
    QHash<QString, QList<SaleReturn>> returnsOfSales(const QList<QString>& saleIds);
    QSet<QString> voidedAmong(const QList<QString>& saleIds);

private:
    DatabaseHelper& db_;
};
