/*
 * Keeps customer credit accounts ("fiado") in the debts table and writes the cash movements their
 * payments bring. Each public writer validates its input before opening a transaction, then reads
 * the account row with debtRow and updates it, so a refused amount leaves nothing behind. Payments
 * go through insertPayment into the session open at that moment, using CashRepository's static
 * helpers on the same connection. Forgiven balances go to debt_writeoffs and the activity log.
 * Sums and comparisons of amounts are done in cents.
 */
#include "repositories/debt_repository.h"

#include "core/amount.h"
#include "core/clock.h"
#include "core/database/database_helper.h"
#include "core/errors.h"
#include "core/format.h"
#include "core/ids.h"
#include "models/cash_movement.h"
#include "models/row_reader.h"
#include "repositories/activity_log_repository.h"
#include "repositories/cash_repository.h"

#include <QSet>

#include <cmath>

namespace {

// Amounts owed or paid are never negative; a negative one would push what is owed above
// what was ever charged, or count money out of the register as money in.
void requireAmount(double monto)
{
    requireMoneyOr(monto, QStringLiteral("Ingrese un monto válido"));
}

// An account's figure after a charge, in cents; an account may not grow past the largest amount.
double charged(double current, double monto)
{
    // Summing in cents keeps the double from drifting: 99.99 charged 0.02 gives 9999 + 2 = 10001
    // cents, stored as 100.01. The result passes the same money check as an entered amount, so a
    // charge that would push it too high throws before any UPDATE runs.
    const double result = fromCents(addCents(toCents(current), toCents(monto)));
    requireMoneyOr(result, QStringLiteral("El fiado no puede pasar de %1").arg(formatCents(toCents(kMaxAmount))));
    return result;
}

void requireMethod(const QString& metodoPago)
{
    // Any other method would be counted in the session's takings but in neither the cash nor
    // the card figures.
    if (metodoPago != QLatin1String("efectivo") && metodoPago != QLatin1String("tarjeta"))
        throw AppException(QStringLiteral("Método de pago no válido"));
}

std::optional<Row> debtRow(Database& db, const QString& debtId)
{
    // Every column is selected so Debt::fromMap, and the id_venta lookup in chargeSale, see
    // whatever the row holds; an unknown id gives none.
    const QList<Row> rows = db.query(QStringLiteral("SELECT * FROM debts WHERE id = ?"), {debtId});
    if (rows.isEmpty()) return std::nullopt;
    return rows.first();
}

// A payment goes to the session open right now, or to no session at all.
void insertPayment(Database& db, const Clock& clock, const QString& motivo,
                   const QString& descripcion, const QString& metodoPago, double monto)
{
    // Read on the caller's connection, inside its transaction, so the payment and the account
    // update land together.
    const std::optional<CashSession> session = CashRepository::activeSession(db);
    CashMovement m;
    m.id = newUuid();
    // With no open session the movement is still stored, under the literal session id "sin_sesion"
    // and an empty user id.
    m.id_caja_sesion = session ? session->id : QStringLiteral("sin_sesion");
    m.id_usuario = session ? session->id_usuario_apertura : QString();
    m.monto = monto;
    m.tipo = QStringLiteral("entrada");
    m.motivo = motivo;
    m.descripcion = descripcion;
    m.fecha = nowText(clock);
    m.metodo_pago = metodoPago;
    CashRepository::insertMovement(db, m);
}

QString cardSuffix(const QString& metodoPago)
{
    return metodoPago == QLatin1String("tarjeta") ? QStringLiteral(" (Tarjeta)") : QString();
}

} // namespace

Debt DebtRepository::insertDebt(Database& db, const QString& debtId, const QString& saleId,
                                const QString& nombreCliente, double monto, const QString& fecha)
{
    // Both checks run before the INSERT, so a blank name or a refused amount throws with nothing
    // written; a new account owes exactly what it was charged.
    requireAmount(monto);
    requireNotBlank(nombreCliente, QStringLiteral("Nombre del cliente"));
    Debt d;
    d.id = debtId;
    d.id_venta = saleId;
    d.nombreCliente = nombreCliente;
    d.monto_original = monto;
    d.monto_pendiente = monto;
    d.pagado = false;
    d.fecha = fecha;
    db.execute(QStringLiteral("INSERT INTO debts (id, id_venta, nombre_cliente, monto_original, "
                              "monto_pendiente, pagado, fecha) VALUES (?, ?, ?, ?, ?, ?, ?)"),
               {d.id, d.id_venta, d.nombreCliente, d.monto_original, d.monto_pendiente, 0, d.fecha});
    return d;
}

std::optional<Debt> DebtRepository::chargeSale(Database& db, const QString& debtId,
                                               const QString& saleId, double monto)
{
    requireAmount(monto);
    const std::optional<Row> row = debtRow(db, debtId);
    if (!row) return std::nullopt;
    Debt d = Debt::fromMap(*row); // an absent monto_original reads as monto_pendiente
    const QVariant current = row->value(QStringLiteral("id_venta"));
    const QString ids = current.isValid() ? current.toString() : QString();
    // id_venta is a comma-joined list of sale ids: a blank one becomes "b2", and "a1" charged sale
    // "b2" becomes "a1,b2"; getDebtSalesWithItems splits it back.
    d.id_venta = ids.trimmed().isEmpty() ? saleId : ids + QLatin1Char(',') + saleId;
    // Both the original and the pending amount grow by the charge, and the account is reopened
    // even if it had been settled.
    d.monto_original = charged(d.monto_original, monto);
    d.monto_pendiente = charged(d.monto_pendiente, monto);
    d.pagado = false;
    db.execute(QStringLiteral("UPDATE debts SET id_venta = ?, monto_original = ?, "
                              "monto_pendiente = ?, pagado = ? WHERE id = ?"),
               {d.id_venta, d.monto_original, d.monto_pendiente, 0, debtId});
    return d;
}

Debt DebtRepository::createDebt(const QString& saleId, const QString& nombreCliente, double monto)
{
    // A single INSERT, so no transaction is opened here.
    return insertDebt(db_.database(), newUuid(), saleId, nombreCliente, monto, nowText(clock_));
}

void DebtRepository::addSaleToDebt(const QString& debtId, const QString& saleId, double monto)
{
    // Checked here as well as in chargeSale so a bad amount is refused before a transaction is
    // opened; an unknown account makes chargeSale return none, which is ignored.
    requireAmount(monto);
    Database& db = db_.database();
    inTransaction(db, [&] { chargeSale(db, debtId, saleId, monto); });
}

void DebtRepository::addAbono(const QString& debtId, const QString& metodoPago, double monto)
{
    requireAmount(monto);
    requireMethod(metodoPago);
    Database& db = db_.database();
    inTransaction(db, [&] {
        const std::optional<Row> row = debtRow(db, debtId);
        if (!row) return;
        const Debt d = Debt::fromMap(*row);
        // In the cents the account shows: paying the shown pending amount settles it.
        const qint64 remainder = toCents(d.monto_pendiente) - toCents(monto);
        // Pending 100.00 paid 40.00 leaves 10000 - 4000 = 6000 cents, stored as 60.00. Paid
        // 120.00, the remainder is -2000, so pending goes to 0 and the account is marked paid,
        // while the movement below still records the full 120.00.
        if (remainder <= 0)
            db.execute(QStringLiteral("UPDATE debts SET monto_pendiente = ?, pagado = ? WHERE id = ?"),
                       {0.0, 1, debtId});
        else
            db.execute(QStringLiteral("UPDATE debts SET monto_pendiente = ?, pagado = ? WHERE id = ?"),
                       {fromCents(remainder), 0, debtId});
        // The movement is written after the account, in the same transaction; its description
        // carries the client's name, the amount and, for card, the card suffix.
        insertPayment(db, clock_, QStringLiteral("Abono de fiado"),
                      QStringLiteral("Abono de ") + d.nombreCliente + QStringLiteral(" (") +
                          formatMoney(monto) + QLatin1Char(')') + cardSuffix(metodoPago),
                      metodoPago, monto);
    });
}

void DebtRepository::markAsPaid(const QString& debtId, const QString& metodoPago)
{
    requireMethod(metodoPago);
    Database& db = db_.database();
    inTransaction(db, [&] {
        const std::optional<Row> row = debtRow(db, debtId);
        if (!row) return;
        // The account is read before it is zeroed, so the movement below can carry what was owed,
        // rounded to cents.
        const Debt d = Debt::fromMap(*row);
        db.execute(QStringLiteral("UPDATE debts SET pagado = ?, monto_pendiente = ? WHERE id = ?"),
                   {1, 0.0, debtId});
        insertPayment(db, clock_, QStringLiteral("Pago de fiado"),
                      QStringLiteral("Pago completo de ") + d.nombreCliente + cardSuffix(metodoPago),
                      metodoPago, roundToCents(d.monto_pendiente));
    });
}

void DebtRepository::updateDebt(const QString& debtId, std::optional<double> monto,
                                const QString& nombreCliente)
{
    // Zero or a negative amount only renames the account, as it always has; anything not a
    // number, or absurdly large, is refused.
    if (monto && *monto > 0) requireAmount(*monto);
    // NaN fails the > 0 test above and would slip past it, so non-finite values are caught
    // separately; a finite zero or negative amount passes on to the rename.
    if (monto && !std::isfinite(*monto)) throw AppException(QStringLiteral("Ingrese un monto válido"));
    requireNotBlank(nombreCliente, QStringLiteral("Nombre del cliente"));
    Database& db = db_.database();
    inTransaction(db, [&] {
        if (monto && *monto > 0) {
            const QList<Row> rows = db.query(
                QStringLiteral("SELECT monto_original, monto_pendiente FROM debts WHERE id = ?"), {debtId});
            if (!rows.isEmpty()) {
                const Row& r = rows.first();
                const double pendiente = r.value(QStringLiteral("monto_pendiente")).toDouble();
                const QVariant original = r.value(QStringLiteral("monto_original"));
                // A NULL monto_original falls back to the pending amount, as Debt::fromMap does,
                // so the manual charge still has a base.
                const double base = original.isValid() ? original.toDouble() : pendiente;
                db.execute(QStringLiteral("UPDATE debts SET nombre_cliente = ?, monto_original = ?, "
                                          "monto_pendiente = ?, pagado = ? WHERE id = ?"),
                           {nombreCliente, charged(base, *monto), charged(pendiente, *monto), 0, debtId});
                // Returning skips the rename-only UPDATE below, since the name was already set in
                // the same statement.
                return;
            }
        }
        // Reached for a non-positive amount or an unknown id; for an unknown id it changes no row
        // and raises nothing.
        db.execute(QStringLiteral("UPDATE debts SET nombre_cliente = ? WHERE id = ?"),
                   {nombreCliente, debtId});
    });
}

void DebtRepository::deleteDebt(const QString& debtId)
{
    Database& db = db_.database();
    inTransaction(db, [&] {
        const std::optional<Row> row = debtRow(db, debtId);
        // An unknown account is not an error here: there is nothing left to delete.
        if (!row) return;
        // Money still owed is never made to disappear without a record.
        if (toCents(Debt::fromMap(*row).monto_pendiente) > 0)
            throw AppException(QStringLiteral("El fiado tiene saldo pendiente: use Condonar saldo"));
        db.execute(QStringLiteral("DELETE FROM debts WHERE id = ?"), {debtId});
    });
}

double DebtRepository::writeOff(const QString& debtId, const QString& userId, const QString& motivo)
{
    requireNotBlank(motivo, QStringLiteral("Motivo"));
    Database& db = db_.database();
    return inTransaction(db, [&] {
        const std::optional<Row> row = debtRow(db, debtId);
        // Unlike the other writers, a missing account throws here, as does one with nothing owed,
        // so the returned amount is always above zero.
        if (!row) throw AppException(QStringLiteral("La cuenta de fiado ya no existe"));
        const Debt d = Debt::fromMap(*row);
        const qint64 owed = toCents(d.monto_pendiente);
        if (owed <= 0) throw AppException(QStringLiteral("El fiado no tiene saldo pendiente"));
        const QString fecha = nowText(clock_);
        // For example, pending 75.50 gives owed 7550 cents: the write-off row stores 75.50 with
        // the trimmed reason, the account goes to 0 and paid, the log records the amount before
        // and after, and 75.50 is returned.
        db.execute(QStringLiteral("INSERT INTO debt_writeoffs (id, id_deuda, nombre_cliente, monto, motivo, "
                                  "id_usuario, fecha) VALUES (?, ?, ?, ?, ?, ?, ?)"),
                   {newUuid(), debtId, d.nombreCliente, fromCents(owed), motivo.trimmed(), userId, fecha});
        db.execute(QStringLiteral("UPDATE debts SET monto_pendiente = ?, pagado = ? WHERE id = ?"), {0.0, 1, debtId});
        ActivityLogRepository::append(db, clock_, userId, activity::kCondonacion,
                                      QStringLiteral("Saldo condonado a %1: %2").arg(d.nombreCliente, motivo.trimmed()),
                                      formatCents(owed), formatCents(0));
        return fromCents(owed);
    });
}

namespace {
QList<Debt> debtsWhere(Database& db, const QString& tail)
{
    QList<Debt> debts;
    // The tail is appended as is and binds no parameters, so it may carry only fixed SQL.
    db.forEach(QStringLiteral("SELECT %1 FROM debts ").arg(QLatin1String(Debt::kColumns)) + tail, {},
               [&debts](const Statement& st) { debts.append(Debt::fromColumns(st)); });
    return debts;
}
} // namespace

QList<Debt> DebtRepository::getAllDebts()
{
    return debtsWhere(db_.database(), QStringLiteral("ORDER BY pagado ASC, nombre_cliente ASC"));
}

QList<Debt> DebtRepository::getPendingDebts()
{
    return debtsWhere(db_.database(), QStringLiteral("WHERE pagado = 0 ORDER BY nombre_cliente ASC"));
}

QList<Debt> DebtRepository::getPendingDebtsByAmount(qsizetype limit)
{
    QList<Debt> debts;
    // A limit of -1 is bound as LIMIT -1, which SQLite reads as no limit; rowid breaks ties
    // between equal amounts and names so the order is stable between calls.
    db_.database().forEach(QStringLiteral("SELECT %1 FROM debts WHERE pagado = 0 "
                                          "ORDER BY monto_pendiente DESC, nombre_cliente ASC, rowid ASC LIMIT ?")
                               .arg(QLatin1String(Debt::kColumns)),
                           {qint64(limit)}, [&debts](const Statement& st) { debts.append(Debt::fromColumns(st)); });
    return debts;
}

DebtRepository::PendingTotals DebtRepository::getPendingTotals()
{
    PendingTotals totals;
    // COUNT always yields one row, and COALESCE turns the empty sum into 0, so with no open
    // accounts the totals are {0, 0}.
    Statement st = db_.database().cached(QStringLiteral(
        "SELECT COUNT(*), COALESCE(SUM(cents(monto_pendiente)), 0) FROM debts WHERE pagado = 0"), {});
    if (st.step()) {
        totals.count = st.columnInt(0);
        totals.cents = st.columnInt(1);
    }
    return totals;
}

QList<Sale> DebtRepository::getDebtSalesWithItems(const QString& idVenta)
{
    Params ids;
    QStringList marks;
    // Pieces are trimmed and blanks dropped: " a1, ,b2" yields two ids and two placeholders; an
    // id_venta with no ids returns an empty list without querying.
    for (const QString& piece : idVenta.split(QLatin1Char(','))) {
        const QString id = piece.trimmed();
        if (id.isEmpty()) continue;
        ids.append(id);
        marks.append(QStringLiteral("?"));
    }
    if (ids.isEmpty()) return {};

    Database& db = db_.database();
    // The placeholder list varies with the account, so this one is prepared each time.
    Statement st = db.prepare(QStringLiteral("SELECT %1 FROM sales WHERE id IN (").arg(QLatin1String(Sale::kColumns)) +
                              marks.join(QLatin1Char(',')) + QStringLiteral(") ORDER BY fecha DESC"));
    st.bindAll(ids);
    const QString itemsSql =
        QStringLiteral("SELECT %1 FROM sale_items WHERE id_venta = ?").arg(QLatin1String(SaleItem::kColumns));
    QList<Sale> sales;
    QSet<QString> seen;
    while (st.step()) {
        const QString saleId = column::text(st, 0, "id");
        // Sale ids are read from column 0; seen keeps a sale listed once even if the query yields
        // it more than once.
        if (seen.contains(saleId)) continue;
        seen.insert(saleId);
        QList<SaleItem> items;
        // One item query per sale, run on the same connection while the sales statement is still
        // stepping.
        db.forEach(itemsSql, {saleId}, [&items](const Statement& line) { items.append(SaleItem::fromColumns(line)); });
        sales.append(Sale::fromColumns(st, items));
    }
    return sales;
}
