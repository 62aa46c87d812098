#pragma once

#include "models/cash_movement.h"
#include "models/cash_session.h"

#include <QList>
#include <QString>

#include <optional>

class Clock;
class Database;
class DatabaseHelper;

// Cash register sessions and their movements. Every operation is a single statement; the
// writers that combine a movement with other rows run their own transactions.
class CashRepository {
public:
    CashRepository(DatabaseHelper& db, Clock& clock) : db_(db), clock_(clock) {}

    // The first open session in storage order; none when the register is closed.
    std::optional<CashSession> getActiveSession();
    // Inserts an open session; refuses a negative or non-numeric opening amount.
    CashSession openSession(const QString& userId, double montoInicial);
    // Stores the closing time, the expected cash computed from the session's movements, who
    // closed (when given) and the next closing number, in one transaction; returns that number,
    // or none (and does nothing) when the session does not exist.
    std::optional<qint64> closeSession(const QString& sessionId, const QString& closedBy = {});
    std::optional<CashSession> getSessionById(const QString& sessionId);
    // Closed sessions, latest closing first; at most limit of them (a negative limit: all).
    QList<CashSession> getClosedSessions(int limit = -1);
    // The session's movements, newest first.
    QList<CashMovement> getMovements(const QString& sessionId);
    // Records a cash withdrawal ("salida", paid out in cash); refuses a negative or
    // non-numeric amount.
    CashMovement addMovement(const std::optional<QString>& descripcion, const QString& sessionId,
                             const QString& userId, const QString& motivo, double monto);

    // Money taken in the session: sales and payments on credit accounts, cash and card, less
    // the refunds of returns and voids paid out in it.
    double getSessionSalesTotal(const QString& sessionId);
    double getSessionCashSalesTotal(const QString& sessionId);
    double getSessionCardSalesTotal(const QString& sessionId);
    // Every "salida" of the session but the refunds of returns and voids.
    double getSessionWithdrawals(const QString& sessionId);

    // The first open session read on a connection the caller holds (inside its transaction).
    static std::optional<CashSession> activeSession(Database& db);
    // Inserts one movement row as given, on a connection the caller holds.
    static void insertMovement(Database& db, const CashMovement& movement);

private:
    double total(const QString& sql, const QString& sessionId);

    DatabaseHelper& db_;
    Clock& clock_;
};
