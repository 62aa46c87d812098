/*
 * Tracks the open cash session and the movements of one session, and builds the summary of a
 * closing. Opening and closing go through the repository inside logged(), together with their
 * activity entry. Only after that succeeds is the held session replaced and changed emitted, so a
 * failure leaves the held value as it was. The movements notifier holds one session's list. It
 * reloads from the repository after a withdrawal or when a sale belongs to another session, and
 * otherwise inserts a sale's movement in place.
 */
#include "providers/cash_provider.h"

#include "core/amount.h"
#include "core/errors.h"
#include "core/format.h"
#include "providers/provider_container.h"
#include "repositories/activity_log_repository.h"

#include <memory>

double CashClosingSummary::value(const QString& key) const
{
    // A linear search returns the first entry with that key. A missing or misspelt key reads as 0
    // rather than failing.
    for (const auto& entry : entries)
        if (entry.first == key) return entry.second;
    return 0;
}

QStringList CashClosingSummary::keys() const
{
    QStringList result;
    for (const auto& entry : entries) result.append(entry.first);
    return result;
}

CashSessionNotifier::CashSessionNotifier(CashRepository& repository) : repository_(repository)
{
    // A failed start-up read leaves the register shown as closed.
    try {
        // Any exception here leaves no session held, so the screens show the register closed.
        value_ = repository_.getActiveSession();
    } catch (const std::exception&) {
        value_.reset();
    }
}

void CashSessionNotifier::setValue(std::optional<CashSession> session)
{
    value_ = std::move(session);
    emit changed();
}

CashSession CashSessionNotifier::openSession(const QString& userId, double montoInicial)
{
    // Only the held value is checked; the repository is not asked again.
    if (value_) throw AppException(QStringLiteral("Ya hay una caja abierta"));
    CashSession session;
    // session is filled inside logged(); setValue below runs only when the open and its entry both
    // succeeded.
    logged([&] {
        session = repository_.openSession(userId, montoInicial);
        record(activity::kCaja, QStringLiteral("Apertura de caja"), std::nullopt, formatMoney(session.monto_inicial));
    });
    setValue(session);
    return session;
}

CashClosingSummary CashSessionNotifier::closeSession(const QString& closedBy)
{
    if (!value_) throw AppException(QStringLiteral("No hay caja abierta para cerrar"));
    const CashSession session = *value_;
    // The figures are read from the held session's id before the close, so the summary describes
    // the session as it stood when closing began.
    const double ventasTotales = repository_.getSessionSalesTotal(session.id);
    const double ventasEfectivo = repository_.getSessionCashSalesTotal(session.id);
    const double ventasTarjeta = repository_.getSessionCardSalesTotal(session.id);
    const double salidas = repository_.getSessionWithdrawals(session.id);
    // The expected cash is computed by expectedCashCents from the initial amount, the cash sales
    // and the withdrawals, then turned back into a double for display and logging.
    const double montoEsperado = fromCents(expectedCashCents(session.monto_inicial, ventasEfectivo, salidas));

    std::optional<qint64> numero;
    logged([&] {
        // The closing number comes back from the repository as optional and is passed into the
        // summary as it is.
        numero = repository_.closeSession(session.id, closedBy);
        record(activity::kCaja, QStringLiteral("Cierre de caja (efectivo esperado)"),
               formatMoney(session.monto_inicial), formatMoney(montoEsperado));
    });
    // The session is cleared only once the close and its entry succeeded; a failure keeps the
    // session held.
    setValue(std::nullopt);

    CashClosingSummary summary;
    summary.sessionId = session.id;
    summary.numeroCorte = numero;
    // Entries are stored in display order, which keys() returns unchanged.
    summary.entries = {{QStringLiteral("montoInicial"), session.monto_inicial},
                       {QStringLiteral("ventasEfectivo"), ventasEfectivo},
                       {QStringLiteral("ventasTarjeta"), ventasTarjeta},
                       {QStringLiteral("ventasTotales"), ventasTotales},
                       {QStringLiteral("salidas"), salidas},
                       {QStringLiteral("montoEsperado"), montoEsperado}};
    return summary;
}

void CashMovementsNotifier::loadMovements(const QString& sessionId)
{
    // If the read throws, neither the list nor sessionId_ changes and no signal is sent.
    value_ = repository_.getMovements(sessionId);
    sessionId_ = sessionId;
    emit changed();
}

void CashMovementsNotifier::applySale(const QString& sessionId, const std::optional<CashMovement>& movement)
{
    // This also catches the case where no session was loaded yet, since an empty sessionId_ never
    // equals a session id. In that case the whole list is read from the repository.
    if (sessionId_ != sessionId) {
        loadMovements(sessionId);
        return;
    }
    if (!movement) return;
    // Newest first, as the repository orders them; a movement stamped like others goes after them.
    qsizetype at = 0;
    while (at < value_.size() && value_[at].fecha >= movement->fecha) ++at;
    value_.insert(at, *movement);
    emit changed();
}

void CashMovementsNotifier::addMovement(const std::optional<QString>& descripcion,
                                        const QString& sessionId, const QString& userId,
                                        const QString& motivo, double monto)
{
    logged([&] {
        // The withdrawal and its entry run in one logged() block; the reload below follows only on
        // success.
        repository_.addMovement(descripcion, sessionId, userId, motivo, monto);
        record(activity::kCaja, QStringLiteral("Retiro de caja: ") + motivo, std::nullopt, formatMoney(monto));
    });
    loadMovements(sessionId);
}

void CashMovementsNotifier::clearMovements()
{
    value_ = {};
    // With sessionId_ cleared, the next applySale reloads whatever session it names.
    sessionId_.reset();
    emit changed();
}

CashRepository& ProviderContainer::cashRepositoryProvider()
{
    return provide<CashRepository>("cashRepositoryProvider", [this] {
        return std::make_shared<CashRepository>(databaseHelper(), clock());
    });
}

CashSessionNotifier& ProviderContainer::cashSessionProvider()
{
    return provide<CashSessionNotifier>("cashSessionProvider", [this] {
        auto notifier = std::make_shared<CashSessionNotifier>(cashRepositoryProvider());
        notifier->setActivityLog(databaseHelper(), activityHook());
        return notifier;
    });
}

CashMovementsNotifier& ProviderContainer::cashMovementsProvider()
{
    return provide<CashMovementsNotifier>("cashMovementsProvider", [this] {
        // This notifier owns its own CashRepository built from the helper and clock, separate from
        // the shared cashRepositoryProvider instance.
        auto notifier = std::make_shared<CashMovementsNotifier>(databaseHelper(), clock());
        notifier->setActivityLog(databaseHelper(), activityHook());
        return notifier;
    });
}
