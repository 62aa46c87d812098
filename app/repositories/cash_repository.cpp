/*
 * Reads and writes cash register sessions and their movements, working every money figure in whole
 * cents. A session is opened with an opening amount and collects movements: withdrawals come
 * through addMovement, and credit payments come from DebtRepository through the static
 * insertMovement on its own connection. closeSession then stores the expected drawer cash and
 * takes a closing number in one transaction. The session readers share one column prefix, and the
 * four total getters share one summing query runner, total.
 */
#include "repositories/cash_repository.h"

#include "core/amount.h"
#include "core/clock.h"
#include "core/database/database_helper.h"
#include "core/errors.h"
#include "core/ids.h"
#include "repositories/counter_repository.h"

#include <cmath>

namespace {

void requireAmount(double monto)
{
    // A negative, non-numeric or absurd amount would make the drawer's expected cash meaningless.
    requireMoneyOr(monto, QStringLiteral("Ingrese un monto válido"));
}

} // namespace

namespace {
// Every session reader appends its own WHERE clause to this prefix; the trailing space is what
// keeps the two pieces apart.
const QString kSessionSelect = QStringLiteral("SELECT %1 FROM cash_sessions ").arg(QLatin1String(CashSession::kColumns));
}

std::optional<CashSession> CashRepository::activeSession(Database& db)
{
    // Matches on the state text alone, so if several rows were ever open, LIMIT 1 returns
    // whichever the table yields first.
    Statement st = db.cached(kSessionSelect + QStringLiteral("WHERE estado = ? LIMIT 1"), {QStringLiteral("abierta")});
    if (!st.step()) return std::nullopt;
    return CashSession::fromColumns(st);
}

void CashRepository::insertMovement(Database& db, const CashMovement& m)
{
    // An absent description is bound as an empty QVariant, which stores NULL rather than an empty
    // string.
    db.execute(QStringLiteral("INSERT INTO cash_movements (id, id_caja_sesion, id_usuario, monto, "
                              "tipo, motivo, descripcion, fecha, metodo_pago) "
                              "VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?)"),
               {m.id, m.id_caja_sesion, m.id_usuario, m.monto, m.tipo, m.motivo,
                m.descripcion ? QVariant(*m.descripcion) : QVariant(), m.fecha, m.metodo_pago});
}

std::optional<CashSession> CashRepository::getActiveSession()
{
    return activeSession(db_.database());
}

CashSession CashRepository::openSession(const QString& userId, double montoInicial)
{
    // Checked before any id or time is generated, so a refused amount writes nothing.
    requireAmount(montoInicial);
    CashSession s;
    s.id = newUuid();
    s.id_usuario_apertura = userId;
    s.fechaApertura = nowText(clock_);
    s.monto_inicial = montoInicial;
    s.estado = QStringLiteral("abierta");
    db_.database().execute(
        QStringLiteral("INSERT INTO cash_sessions (id, id_usuario_apertura, fecha_apertura, "
                       "fecha_cierre, monto_inicial, monto_final_esperado, estado) "
                       "VALUES (?, ?, ?, NULL, ?, NULL, ?)"),
        {s.id, s.id_usuario_apertura, s.fechaApertura, s.monto_inicial, s.estado});
    return s;
}

std::optional<qint64> CashRepository::closeSession(const QString& sessionId, const QString& closedBy)
{
    Database& db = db_.database();
    return inTransaction(db, [&]() -> std::optional<qint64> {
        const std::optional<CashSession> session = getSessionById(sessionId);
        // An unknown session returns before the counter is touched, so no closing number is used
        // up.
        if (!session) return std::nullopt;
        // Card takings and card reversals never touch the drawer; every other entry reaches it,
        // and every other movement leaves it.
        // Summed in cents, so the stored figure is the one every screen shows for this session.
        qint64 expected = toCents(session->monto_inicial);
        // For example, an opening of 500.00 (50000 cents), a cash entry of 120.50 (+12050), a
        // withdrawal of 30.00 (-3000) and a card sale of 200.00 (skipped) give 59050, stored as
        // 590.50; any tipo other than "entrada" subtracts.
        for (const CashMovement& m : getMovements(sessionId)) {
            if (m.metodo_pago == QLatin1String("tarjeta")) continue;
            expected = addCents(expected, m.tipo == QLatin1String("entrada") ? toCents(m.monto) : -toCents(m.monto));
        }
        // The closing's number is taken with the closing, so a failed closing gives it back.
        const qint64 numero = takeNextNumber(db, QStringLiteral("corte"));
        // The session is marked closed only after the number has been taken, so a missing counter
        // throws before the row changes; an empty closedBy is stored as NULL.
        db.execute(QStringLiteral("UPDATE cash_sessions SET estado = ?, fecha_cierre = ?, monto_final_esperado = ?, "
                                  "numero_corte = ?, id_usuario_cierre = ? WHERE id = ?"),
                   {QStringLiteral("cerrada"), nowText(clock_), fromCents(expected), numero,
                    closedBy.isEmpty() ? QVariant() : QVariant(closedBy), sessionId});
        return numero;
    });
}

std::optional<CashSession> CashRepository::getSessionById(const QString& sessionId)
{
    Statement st = db_.database().cached(kSessionSelect + QStringLiteral("WHERE id = ?"), {sessionId});
    if (!st.step()) return std::nullopt;
    return CashSession::fromColumns(st);
}

QList<CashSession> CashRepository::getClosedSessions(int limit)
{
    QList<CashSession> sessions;
    // SQLite reads a negative LIMIT as no limit, which is how the default of -1 returns every
    // closed session.
    db_.database().forEach(kSessionSelect + QStringLiteral("WHERE estado = ? ORDER BY fecha_cierre DESC LIMIT ?"),
                           {QStringLiteral("cerrada"), limit},
                           [&sessions](const Statement& st) { sessions.append(CashSession::fromColumns(st)); });
    return sessions;
}

QList<CashMovement> CashRepository::getMovements(const QString& sessionId)
{
    QList<CashMovement> movements;
    db_.database().forEach(
        QStringLiteral("SELECT %1 FROM cash_movements WHERE id_caja_sesion = ? ORDER BY fecha DESC")
            .arg(QLatin1String(CashMovement::kColumns)),
        {sessionId}, [&movements](const Statement& st) { movements.append(CashMovement::fromColumns(st)); });
    return movements;
}

CashMovement CashRepository::addMovement(const std::optional<QString>& descripcion,
                                         const QString& sessionId, const QString& userId,
                                         const QString& motivo, double monto)
{
    // Only outgoing cash is recorded here: the type is fixed to "salida" and the method to
    // "efectivo", so every such movement lowers the expected cash at closing.
    requireAmount(monto);
    requireNotBlank(motivo, QStringLiteral("Motivo"));
    CashMovement m;
    m.id = newUuid();
    m.id_caja_sesion = sessionId;
    m.id_usuario = userId;
    m.monto = monto;
    m.tipo = QStringLiteral("salida");
    m.motivo = motivo;
    m.descripcion = descripcion;
    m.fecha = nowText(clock_);
    m.metodo_pago = QStringLiteral("efectivo");
    insertMovement(db_.database(), m);
    return m;
}

double CashRepository::total(const QString& sql, const QString& sessionId)
{
    // The SQL sums whole cents (cents()), so the total is exact and agrees with the screens.
    Statement st = db_.database().cached(sql, {sessionId});
    // A query that yields no row reads as 0.0; the integer cent sum is turned back into money only
    // here.
    return st.step() ? fromCents(st.columnInt(0)) : 0.0;
}

// A refund of a return or void is the movement whose id is the return's: it takes its money
// off the takings of its method instead of counting as a withdrawal.
namespace {
// methodFilter is spliced in right after the session test, and an empty filter keeps every method.
// Sales and credit payments add, and refunds of returns subtract. Example: a cash sale of 100.00,
// a card abono of 50.00 and a cash refund of 20.00 give 130.00 in all, 80.00 in cash and 50.00 on
// card.
QString netTakings(const QString& methodFilter)
{
    return QStringLiteral("SELECT COALESCE(SUM(CASE WHEN tipo = 'entrada' THEN cents(monto) ELSE -cents(monto) END), 0) "
                          "as total FROM cash_movements WHERE id_caja_sesion = ? %1 AND ((tipo = 'entrada' AND "
                          "motivo IN ('Venta', 'Abono de fiado', 'Pago de fiado')) OR (tipo = 'salida' AND "
                          "id IN (SELECT id FROM sale_returns)))")
        .arg(methodFilter);
}
} // namespace

double CashRepository::getSessionSalesTotal(const QString& sessionId)
{
    return total(netTakings(QString()), sessionId);
}

double CashRepository::getSessionCashSalesTotal(const QString& sessionId)
{
    // A movement with no stored method counts as cash here, and never as card below, since the
    // card test is a plain equality that NULL fails.
    return total(netTakings(QStringLiteral("AND COALESCE(metodo_pago, 'efectivo') = 'efectivo'")), sessionId);
}

double CashRepository::getSessionCardSalesTotal(const QString& sessionId)
{
    return total(netTakings(QStringLiteral("AND metodo_pago = 'tarjeta'")), sessionId);
}

double CashRepository::getSessionWithdrawals(const QString& sessionId)
{
    // The complement of the refund branch in netTakings: with a withdrawal of 30.00 and a refund
    // of 20.00 in the session, this returns 30.00.
    return total(QStringLiteral("SELECT COALESCE(SUM(cents(monto)), 0) as total FROM cash_movements "
                                "WHERE id_caja_sesion = ? AND tipo = 'salida' AND id NOT IN (SELECT id FROM sale_returns)"),
                 sessionId);
}
