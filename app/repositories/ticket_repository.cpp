/*
 * Gathers the data that printed tickets need: a sale ticket, a return (correction) ticket and a
 * cash-session closing, each looked up by id and returned empty when its main row is missing. Each
 * method reads its main row, joined to users for a name, then fills in the rest through
 * SalesRepository, SaleReturnRepository or CashRepository, built on the same db_ and clock_, plus
 * direct queries. Credit sales and credit refunds share readAccount to attach the account's
 * customer and balance. Ticket and closing numbers are set only when their column holds a value.
 */
#include "repositories/ticket_repository.h"

#include "core/amount.h"
#include "core/database/database_helper.h"
#include "repositories/cash_repository.h"
#include "repositories/sales_repository.h"

namespace {

// The credit account holding the sale: its customer and what it owes now.
void readAccount(Database& db, const QString& saleId, QString& cliente, std::optional<double>& pendiente)
{
    // An account lists its sales' ids joined by commas.
    const QList<Row> debts = db.query(QStringLiteral("SELECT nombre_cliente, monto_pendiente FROM debts "
                                                     "WHERE ',' || id_venta || ',' LIKE '%,' || ? || ',%' LIMIT 1"),
                                      {saleId});
    // When no account lists the sale, cliente and pendiente keep whatever the caller passed in.
    if (debts.isEmpty()) return;
    cliente = debts.first().value(QStringLiteral("nombre_cliente")).toString();
    pendiente = debts.first().value(QStringLiteral("monto_pendiente")).toDouble();
}

} // namespace

std::optional<SaleTicketRecord> TicketRepository::saleTicket(const QString& saleId)
{
    Database& db = db_.database();
    const QList<Row> rows = db.query(
        QStringLiteral("SELECT s.id, s.fecha, s.total, s.tipo_pago, s.id_usuario, s.id_caja_sesion, s.numero_ticket, "
                       "s.anulada, u.nombre AS cajero FROM sales s LEFT JOIN users u ON u.id = s.id_usuario WHERE s.id = ?"),
        {saleId});
    if (rows.isEmpty()) return std::nullopt;
    const Row& row = rows.first();
    SaleTicketRecord record;
    // The sale's items come from a separate query through a SalesRepository built on the same db_
    // and clock_.
    record.sale = Sale::fromMap(row, SalesRepository(db_, clock_).getSaleItems(saleId));
    const QVariant numero = row.value(QStringLiteral("numero_ticket"));
    if (!numero.isNull() && numero.isValid()) record.numero = numero.toLongLong();
    record.cajero = row.value(QStringLiteral("cajero")).toString();
    // anulada is stored as an integer, and any nonzero value counts as voided.
    record.anulada = row.value(QStringLiteral("anulada")).toLongLong() != 0;
    // Only credit ('fiado') sales look up an account, so other payment types leave cliente and
    // pendiente untouched.
    if (record.sale.tipo_pago == QLatin1String("fiado")) readAccount(db, saleId, record.cliente, record.pendiente);
    return record;
}

std::optional<CorrectionTicketRecord> TicketRepository::correctionTicket(const QString& returnId)
{
    // The return is loaded by SaleReturnRepository, and an unknown returnId yields no ticket.
    std::optional<SaleReturn> correction = SaleReturnRepository(db_).returnById(returnId);
    if (!correction) return std::nullopt;
    Database& db = db_.database();
    CorrectionTicketRecord record;
    record.correction = *correction;
    const QList<Row> sales = db.query(QStringLiteral("SELECT fecha, numero_ticket FROM sales WHERE id = ?"),
                                      {correction->id_venta});
    // If the original sale is gone, fechaVenta and numeroTicket stay empty, but the ticket is
    // still built.
    if (!sales.isEmpty()) {
        record.fechaVenta = sales.first().value(QStringLiteral("fecha")).toString();
        const QVariant numero = sales.first().value(QStringLiteral("numero_ticket"));
        if (!numero.isNull() && numero.isValid()) record.numeroTicket = numero.toLongLong();
    }
    // Both names go through one cached statement, and an id that matches no user gives an empty
    // name.
    const auto userName = [&db](const QString& id) {
        Statement st = db.cached(QStringLiteral("SELECT nombre FROM users WHERE id = ?"), {id});
        return st.step() ? st.columnText(0) : QString();
    };
    record.realizo = userName(correction->id_usuario);
    record.autorizo = userName(correction->id_autoriza);
    // The refund's movement carries the return's id; a card reversal is no cash.
    Statement cash = db.cached(QStringLiteral("SELECT COALESCE(SUM(cents(monto)), 0) FROM cash_movements "
                                              "WHERE id = ? AND metodo_pago <> 'tarjeta'"),
                               {returnId});
    // COALESCE turns "no matching movement" into 0, so a refund made only by card shows zero cash.
    if (cash.step()) record.efectivoCents = cash.columnInt(0);
    // The account is found by the original sale's id, because accounts list sales, not returns.
    if (correction->metodo_reembolso == QLatin1String("fiado"))
        readAccount(db, correction->id_venta, record.cliente, record.pendiente);
    return record;
}

std::optional<ClosingRecord> TicketRepository::closing(const QString& sessionId)
{
    Database& db = db_.database();
    const QList<Row> rows = db.query(
        QStringLiteral("SELECT c.fecha_apertura, c.fecha_cierre, c.monto_inicial, c.monto_final_esperado, "
                       "c.numero_corte, u.nombre AS cerro FROM cash_sessions c "
                       "LEFT JOIN users u ON u.id = c.id_usuario_cierre WHERE c.id = ? AND c.estado = 'cerrada'"),
        {sessionId});
    // Sessions that are not yet closed ('cerrada') are treated the same as unknown ids.
    if (rows.isEmpty()) return std::nullopt;
    const Row& row = rows.first();
    ClosingRecord r;
    r.sessionId = sessionId;
    const QVariant numero = row.value(QStringLiteral("numero_corte"));
    if (!numero.isNull() && numero.isValid()) r.numero = numero.toLongLong();
    r.fechaApertura = row.value(QStringLiteral("fecha_apertura")).toString();
    r.fechaCierre = row.value(QStringLiteral("fecha_cierre")).toString();
    r.cerradoPor = row.value(QStringLiteral("cerro")).toString();
    r.montoInicial = row.value(QStringLiteral("monto_inicial")).toDouble();
    r.esperado = row.value(QStringLiteral("monto_final_esperado")).toDouble();
    // Cash and card sales and withdrawals for the session come from CashRepository, not from this
    // query.
    CashRepository cash(db_, clock_);
    r.cobrosEfectivo = cash.getSessionCashSalesTotal(sessionId);
    r.cobrosTarjeta = cash.getSessionCardSalesTotal(sessionId);
    r.salidas = cash.getSessionWithdrawals(sessionId);
    // Each query sums in cents, and fromCents turns the result back into an amount; an empty
    // result gives 0.0.
    const auto sum = [&db, &sessionId](const QString& sql) {
        const QList<Row> total = db.query(sql, {sessionId});
        return total.isEmpty() ? 0.0 : fromCents(total.first().value(QStringLiteral("total")).toLongLong());
    };
    r.fiadoOtorgado = sum(QStringLiteral("SELECT COALESCE(SUM(cents(total)), 0) AS total FROM sales "
                                         "WHERE id_caja_sesion = ? AND tipo_pago = 'fiado'"));
    // Credit payments count only when they are 'entrada' movements whose motivo is exactly one of
    // these two texts.
    r.fiadoCobrado = sum(QStringLiteral("SELECT COALESCE(SUM(cents(monto)), 0) AS total FROM cash_movements "
                                        "WHERE id_caja_sesion = ? AND tipo = 'entrada' "
                                        "AND motivo IN ('Abono de fiado', 'Pago de fiado')"));
    return r;
}
