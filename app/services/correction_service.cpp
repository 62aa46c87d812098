/*
 * Voids and item returns of a sale, both run through apply. Inside one inTransaction call, apply
 * checks the user and an administrator authorizer, picks the units that go back, prices them in
 * cents, caps the total at the sale's money not yet refunded, lowers a credit account first for
 * fiado sales, and records a cash movement for the rest. It then stores the return and its lines,
 * restocks products, marks a void, and logs the activity. Only after the transaction returns does
 * afterCorrection update the in-memory lists, and its failures are printed rather than thrown.
 */
#include "services/correction_service.h"

#include "core/amount.h"
#include "core/clock.h"
#include "core/database/database_helper.h"
#include "core/errors.h"
#include "core/format.h"
#include "core/ids.h"
#include "models/debt.h"
#include "providers/cash_provider.h"
#include "providers/inventory_provider.h"
#include "providers/provider_container.h"
#include "repositories/activity_log_repository.h"
#include "repositories/cash_repository.h"
#include "repositories/counter_repository.h"

#include <QHash>

#include <cmath>
#include <cstdio>

namespace {

// Stored in sale_returns.tipo. apply compares against kAnulacion to choose void behaviour: all
// remaining units, the whole remaining money, and the sale marked anulada.
const QString kAnulacion = QStringLiteral("anulacion");
const QString kDevolucion = QStringLiteral("devolucion");

// An empty string means no user has this id. apply treats that as an unknown user, and as not an
// administrator for the authorizer.
QString userRole(Database& db, const QString& userId)
{
    Statement st = db.cached(QStringLiteral("SELECT rol FROM users WHERE id = ?"), {userId});
    return st.step() ? st.columnText(0) : QString();
}

// The credit account that holds the sale; its id_venta lists sale ids joined by commas.
std::optional<Debt> debtOfSale(Database& db, const QString& saleId)
{
    // Both the list (with spaces removed) and the id are wrapped in commas so only whole ids
    // match. The list "a1, b2" becomes ",a1,b2,", which matches '%,b2,%' but not an id "b".
    // Backslash, % and _ in the id are escaped to match literally under LIKE ... ESCAPE. Only the
    // first matching account is used.
    const QList<Row> rows = db.query(QStringLiteral("SELECT * FROM debts WHERE ',' || REPLACE(id_venta, ' ', '') "
                                                    "|| ',' LIKE '%,' || ? || ',%' ESCAPE '\\' LIMIT 1"),
                                     {QString(saleId).replace(QLatin1Char('\\'), QStringLiteral("\\\\"))
                                          .replace(QLatin1Char('%'), QStringLiteral("\\%"))
                                          .replace(QLatin1Char('_'), QStringLiteral("\\_"))});
    if (rows.isEmpty()) return std::nullopt;
    return Debt::fromMap(rows.first());
}

// The refund of some units of a line, in cents: the rest of the line's money when the rest of
// its units go back, so a line returned in parts refunds exactly what was paid for it.
qint64 lineRefund(const ReturnableLine& line, qint64 units)
{
    // Example: a line with subtotal 10.00 (1000 cents) and 3 units. Returning 1 unit gives
    // llround(1000·1/3) = 333. Returning the last 2 gives 1000 − 333 = 667, so the parts add up to
    // exactly 1000.
    const qint64 paid = toCents(line.subtotal);
    if (units >= line.restante()) return std::max<qint64>(0, paid - line.devueltoCents);
    const qint64 share = std::llround(double(paid) * double(units) / double(line.cantidad));
    // The clamp keeps a rounded share from going below zero or above the line's money not yet
    // returned.
    return std::clamp<qint64>(share, 0, std::max<qint64>(0, paid - line.devueltoCents));
}

} // namespace

SaleCorrection CorrectionService::voidSale(const CorrectionRequest& request)
{
    return apply(request, kAnulacion, std::nullopt);
}

SaleCorrection CorrectionService::returnItems(const CorrectionRequest& request, const QList<ReturnRequestLine>& lines)
{
    return apply(request, kDevolucion, lines);
}

SaleCorrection CorrectionService::apply(const CorrectionRequest& request, const QString& tipo,
                                        const std::optional<QList<ReturnRequestLine>>& chosen)
{
    // Checked before anything is read, so a blank reason never touches the database.
    requireNotBlank(request.motivo, QStringLiteral("Motivo"));
    Database& db = providers_.databaseHelper().database();
    Clock& clock = providers_.clock();
    SaleCorrection result = inTransaction(db, [&] {
        // The user may have any role, but the authorizer's role must be exactly "admin". An
        // administrator can authorize their own correction.
        if (userRole(db, request.userId).isEmpty()) throw AppException(QStringLiteral("Usuario no válido"));
        if (userRole(db, request.authorizerId) != QLatin1String("admin"))
            throw AppException(QStringLiteral("Se requiere la autorización de un administrador"));

        const QList<Row> sales = db.query(
            QStringLiteral("SELECT total, tipo_pago, anulada FROM sales WHERE id = ?"), {request.saleId});
        if (sales.isEmpty()) throw AppException(QStringLiteral("La venta no existe"));
        const Row& sale = sales.first();
        // Once a sale is voided, neither another void nor a return is accepted.
        if (sale.value(QStringLiteral("anulada")).toLongLong() != 0)
            throw AppException(QStringLiteral("La venta ya está anulada"));
        const QString tipoPago = sale.value(QStringLiteral("tipo_pago")).toString();
        const qint64 saleCents = toCents(sale.value(QStringLiteral("total")).toDouble());
        qint64 refundedCents = 0;
        {
            // The total already refunded by earlier voids or returns of this sale, summed in cents
            // by the database.
            Statement st = db.cached(
                QStringLiteral("SELECT COALESCE(SUM(cents(total)), 0) FROM sale_returns WHERE id_venta = ?"),
                {request.saleId});
            if (st.step()) refundedCents = st.columnInt(0);
        }

        // What goes back: every unit not yet returned for a void, the chosen ones otherwise.
        const QList<ReturnableLine> lines = SaleReturnRepository::returnableLines(db, request.saleId);
        QList<QPair<ReturnableLine, qint64>> back;
        // A void takes every line that still has units left, with all of those units.
        if (!chosen) {
            for (const ReturnableLine& line : lines)
                if (line.restante() > 0) back.append({line, line.restante()});
        } else {
            // Repeated requests for the same line are summed. order keeps each line's first
            // appearance, so the record's lines follow the request. Each requested quantity must
            // be between 1 and kMaxCount, and the sum is then checked against the units left.
            QHash<QString, qint64> wanted;
            QList<QString> order;
            for (const ReturnRequestLine& r : *chosen) {
                if (r.cantidad < 1 || r.cantidad > kMaxCount) throw AppException(QStringLiteral("Cantidad no válida"));
                if (!wanted.contains(r.idItem)) order.append(r.idItem);
                wanted[r.idItem] += r.cantidad;
            }
            for (const QString& idItem : order) {
                auto line = std::find_if(lines.begin(), lines.end(),
                                         [&](const ReturnableLine& l) { return l.id_item == idItem; });
                if (line == lines.end()) throw AppException(QStringLiteral("La línea no es de esta venta"));
                if (wanted[idItem] > line->restante())
                    throw AppException(QStringLiteral("No se puede devolver más de lo vendido: de \"%1\" quedan %2")
                                           .arg(line->nombre_producto, QString::number(line->restante())));
                back.append({*line, wanted[idItem]});
            }
        }
        // With an explicit but empty choice the user is asked to choose. A void finds nothing when
        // every unit was already returned.
        if (back.isEmpty())
            throw AppException(chosen ? QStringLiteral("Elija qué devolver")
                                      : QStringLiteral("No queda nada por devolver de esta venta"));

        SaleCorrection c;
        SaleReturn& r = c.record;
        r.id = newUuid();
        // One counter numbers both voids and returns.
        r.numero = takeNextNumber(db, QStringLiteral("devolucion"));
        r.id_venta = request.saleId;
        r.fecha = nowText(clock);
        r.tipo = tipo;
        r.id_usuario = request.userId;
        r.id_autoriza = request.authorizerId;
        r.motivo = request.motivo.trimmed();
        // The refund method starts as the sale's payment type. The refund code below then sends
        // fiado money and any non-card type out as efectivo.
        r.metodo_reembolso = tipoPago;
        qint64 totalCents = 0;
        for (const auto& [line, units] : back) {
            const qint64 cents = lineRefund(line, units);
            totalCents = addCents(totalCents, cents);
            r.lines.append({line.id_item, line.id_producto, line.nombre_producto, units, line.precio_unitario,
                            fromCents(cents)});
        }
        // Never more than what is left of the sale's money; a void gives back all of it.
        const qint64 left = std::max<qint64>(0, saleCents - refundedCents);
        // Example: a 50.00 sale with 20.00 already refunded leaves 3000 cents. A void refunds 3000
        // whatever the lines add up to, and a return whose lines add to 3500 is capped at 3000.
        totalCents = tipo == kAnulacion ? left : std::min(totalCents, left);
        r.total = fromCents(totalCents);

        const std::optional<CashSession> session = CashRepository::activeSession(db);
        if (session) r.id_caja_sesion = session->id;
        // Cash and card refunds leave as one movement whose id is the return's, which tells
        // them apart from withdrawals.
        auto refund = [&](qint64 cents, const QString& metodo) {
            // A zero refund records no movement. A card refund needs no open cash session and is
            // filed under "sin_sesion", but a cash refund does need one. Only cash sets
            // efectivoCents.
            if (cents <= 0) return;
            const bool card = metodo == QLatin1String("tarjeta");
            if (!session && !card)
                throw AppException(QStringLiteral("Abra la caja para devolver el efectivo"));
            CashMovement m;
            // The movement reuses the return's id. Each path calls refund at most once, so a
            // correction has at most one movement.
            m.id = r.id;
            m.id_caja_sesion = session ? session->id : QStringLiteral("sin_sesion");
            m.id_usuario = request.userId;
            m.monto = fromCents(cents);
            m.tipo = QStringLiteral("salida");
            m.motivo = QStringLiteral("Devolución");
            m.descripcion = (tipo == kAnulacion ? QStringLiteral("Anulación #%1 de venta #%2")
                                                : QStringLiteral("Devolución #%1 de venta #%2"))
                                .arg(r.numero)
                                .arg(request.saleId.left(8)) +
                            (card ? QStringLiteral(" (Tarjeta)") : QString());
            m.fecha = r.fecha;
            m.metodo_pago = metodo;
            CashRepository::insertMovement(db, m);
            c.movement = m;
            if (!card) c.efectivoCents = cents;
        };
        // Example: a 3000-cent refund on a fiado sale with 1000 still owed. The debt falls to 0
        // and is marked paid, monto_original drops by 3000 but not below 0, and 2000 goes back in
        // cash. With no account found, the whole refund is cash.
        if (tipoPago == QLatin1String("fiado")) {
            // What is still owed goes down first; money already paid beyond that comes back in cash.
            const std::optional<Debt> debt = debtOfSale(db, request.saleId);
            const qint64 pending = debt ? toCents(debt->monto_pendiente) : 0;
            c.rebajaFiadoCents = std::min(pending, totalCents);
            if (debt) {
                const qint64 newPending = pending - c.rebajaFiadoCents;
                const qint64 newOriginal = std::max<qint64>(0, toCents(debt->monto_original) - totalCents);
                db.execute(QStringLiteral("UPDATE debts SET monto_pendiente = ?, monto_original = ?, pagado = ? "
                                          "WHERE id = ?"),
                           {fromCents(newPending), fromCents(newOriginal), newPending == 0 ? 1 : 0, debt->id});
            }
            refund(totalCents - c.rebajaFiadoCents, QStringLiteral("efectivo"));
        } else {
            refund(totalCents, tipoPago == QLatin1String("tarjeta") ? tipoPago : QStringLiteral("efectivo"));
        }

        db.execute(QStringLiteral("INSERT INTO sale_returns (id, numero, id_venta, fecha, tipo, id_usuario, "
                                  "id_autoriza, motivo, total, metodo_reembolso, id_caja_sesion) "
                                  "VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)"),
                   {r.id, r.numero, r.id_venta, r.fecha, r.tipo, r.id_usuario, r.id_autoriza, r.motivo, r.total,
                    r.metodo_reembolso, session ? QVariant(session->id) : QVariant()});
        for (const SaleReturnLine& line : r.lines) {
            db.execute(QStringLiteral("INSERT INTO sale_return_items (id, id_devolucion, id_item, id_producto, "
                                      "nombre_producto, cantidad, precio_unitario, subtotal) "
                                      "VALUES (?, ?, ?, ?, ?, ?, ?, ?)"),
                       {newUuid(), r.id, line.id_item, line.id_producto, line.nombre_producto, line.cantidad,
                        line.precio_unitario, line.subtotal});
            // Relative, as a sale takes it; a manual or bulk line matches no product.
            if (db.execute(QStringLiteral("UPDATE products SET stock = stock + ? WHERE id = ?"),
                           {line.cantidad, line.id_producto}) > 0)
                c.stock.append({line.id_producto, line.cantidad});
        }
        // Only a void marks the sale. A return of every unit leaves it unvoided, and a later void
        // then finds nothing to return.
        if (tipo == kAnulacion)
            db.execute(QStringLiteral("UPDATE sales SET anulada = 1 WHERE id = ?"), {request.saleId});

        // In the return text %2 comes before %1. Because arg fills the lowest-numbered marker
        // first, the sale id still lands in "de venta #".
        QString what = (tipo == kAnulacion ? QStringLiteral("Venta #%1 anulada (Devolución #%2): %3")
                                           : QStringLiteral("Devolución #%2 de venta #%1: %3"))
                           .arg(request.saleId.left(8))
                           .arg(r.numero)
                           .arg(r.motivo);
        // The authorizer's name is added only when someone other than the user authorized.
        if (request.authorizerId != request.userId) {
            Statement st = db.cached(QStringLiteral("SELECT nombre FROM users WHERE id = ?"), {request.authorizerId});
            if (st.step()) what += QStringLiteral(" — autorizó ") + st.columnText(0);
        }
        // The two amounts are the sale's unrefunded money before and after this correction.
        ActivityLogRepository::append(db, clock, request.userId,
                                      tipo == kAnulacion ? activity::kAnulacion : activity::kDevolucion, what,
                                      formatCents(saleCents - refundedCents),
                                      formatCents(saleCents - refundedCents - totalCents));
        return c;
    });
    // Runs only after inTransaction has returned the correction, so memory is updated only for
    // stored changes.
    afterCorrection(result);
    return result;
}

void CorrectionService::afterCorrection(const SaleCorrection& correction)
{
    // The correction is stored; the lists in memory catch up as after a sale.
    try {
        // A failure here is printed and swallowed, because the correction is already stored and
        // must still be returned to the caller.
        if (!correction.stock.isEmpty()) providers_.inventoryProvider().applyStockChanges(correction.stock);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "Caxora: la lista de productos no se actualizó tras la devolución: %s\n", e.what());
    }
    try {
        // The movement is pushed only when the return has a cash session. A card refund filed
        // under "sin_sesion" stays out of the in-memory lists.
        if (correction.movement && !correction.record.id_caja_sesion.isEmpty())
            providers_.cashMovementsProvider().applySale(correction.movement->id_caja_sesion,
                                                                              correction.movement);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "Caxora: los movimientos de caja no se actualizaron tras la devolución: %s\n", e.what());
    }
}

// The factory hands the container itself to the service, which reaches the database, clock and
// other providers through it.
CorrectionService& ProviderContainer::correctionProvider()
{
    return provide<CorrectionService>("correctionProvider",
                                      [this] { return std::make_shared<CorrectionService>(*this); });
}
