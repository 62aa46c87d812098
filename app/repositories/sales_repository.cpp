/*
 * Stores a sale. It validates the amounts and quantities, takes the next ticket number, inserts
 * the sale row and each of its lines, and subtracts each line's units from its product's stock.
 * For cash or card it also records an incoming cash movement. createSale picks the id and
 * timestamp and runs writeSale inside a transaction, while writeSale expects the caller's
 * transaction to be open already.
 */
#include "repositories/sales_repository.h"

#include "core/amount.h"
#include "core/clock.h"
#include "core/database/database_helper.h"
#include "core/errors.h"
#include "core/ids.h"
#include "models/cash_movement.h"
#include "repositories/cash_repository.h"
#include "repositories/counter_repository.h"

#include <cmath>

namespace {

// Refused before anything is written: such a sale would corrupt the stock or the takings.
void requireValidSale(const QList<SaleItem>& items, double total)
{
    const QString invalid = QStringLiteral("Importe de venta no válido");
    requireMoneyOr(total, invalid);
    for (const SaleItem& item : items) {
        // Quantities must lie in 1..kMaxCount. A zero or negative quantity would add stock through
        // the subtraction below.
        if (item.cantidad < 1 || item.cantidad > kMaxCount) throw AppException(QStringLiteral("Cantidad no válida"));
        requireMoneyOr(item.precio_unitario, invalid);
        requireMoneyOr(item.subtotal, invalid);
    }
}

} // namespace

Sale SalesRepository::writeSale(Database& db, const QString& saleId, const QString& fecha,
                                const QString& sessionId, const QString& userId,
                                const QList<SaleItem>& items, const QString& tipoPago, double total,
                                std::optional<CashMovement>* movement)
{
    requireValidSale(items, total);
    // Cleared first, so a credit sale hands back no movement rather than whatever the caller left
    // there.
    if (movement) movement->reset();
    // The ticket's number is taken in the sale's transaction: a sale that is not stored gives
    // its number back, and no two sales ever share one.
    const qint64 numeroTicket = takeNextNumber(db, QStringLiteral("ticket"));
    db.execute(QStringLiteral("INSERT INTO sales (id, fecha, total, id_usuario, id_caja_sesion, "
                              "tipo_pago, numero_ticket) VALUES (?, ?, ?, ?, ?, ?, ?)"),
               {saleId, fecha, total, userId, sessionId, tipoPago, numeroTicket});
    for (const SaleItem& item : items) {
        db.execute(QStringLiteral("INSERT INTO sale_items (id, id_venta, id_producto, "
                                  "nombre_producto, cantidad, precio_unitario, subtotal) "
                                  "VALUES (?, ?, ?, ?, ?, ?, ?)"),
                   {newUuid(), saleId, item.id_producto, item.nombre_producto, item.cantidad,
                    item.precio_unitario, item.subtotal});
        // Relative, so a stock change made meanwhile elsewhere is never overwritten. A manual
        // line matches no product.
        db.execute(QStringLiteral("UPDATE products SET stock = stock - ? WHERE id = ?"),
                   {item.cantidad, item.id_producto});
    }
    // Only "tarjeta" and "efectivo" produce a cash movement. Any other payment type writes the
    // sale without one.
    const bool card = tipoPago == QLatin1String("tarjeta");
    if (card || tipoPago == QLatin1String("efectivo")) {
        CashMovement m;
        m.id = newUuid();
        m.id_caja_sesion = sessionId;
        m.id_usuario = userId;
        m.monto = total;
        m.tipo = QStringLiteral("entrada");
        m.motivo = QStringLiteral("Venta");
        // The first 8 characters of the sale id, for example "Venta #" followed by those 8
        // characters and " (Tarjeta)" for a card sale.
        m.descripcion = QStringLiteral("Venta #") + saleId.left(8) +
                        (card ? QStringLiteral(" (Tarjeta)") : QString());
        m.fecha = fecha;
        m.metodo_pago = tipoPago;
        CashRepository::insertMovement(db, m);
        // The caller gets a copy only after insertMovement has returned.
        if (movement) *movement = m;
    }

    Sale sale;
    sale.id = saleId;
    sale.fecha = fecha;
    sale.total = total;
    sale.tipo_pago = tipoPago;
    sale.items = items;
    return sale;
}

Sale SalesRepository::createSale(const QString& sessionId, const QString& userId,
                                 const QList<SaleItem>& items, const QString& tipoPago, double total,
                                 std::optional<CashMovement>* movement)
{
    // Checked before the transaction is opened, so an invalid sale is refused without starting
    // one. writeSale checks again for callers that reach it directly.
    requireValidSale(items, total);
    Database& db = db_.database();
    const QString saleId = newUuid();
    // The clock is read once, so the sale and its cash movement carry the same fecha.
    const QString fecha = nowText(clock_);
    // writeSale's Sale comes back as the result of the transaction.
    return inTransaction(db, [&] {
        return writeSale(db, saleId, fecha, sessionId, userId, items, tipoPago, total, movement);
    });
}
