#pragma once

#include "models/cash_movement.h"
#include "models/cash_session.h"
#include "providers/activity_recorder.h"
#include "providers/state.h"
#include "repositories/cash_repository.h"

#include <QList>
#include <QPair>
#include <QString>

#include <optional>

// The figures of a closed session, in the order they are shown.
struct CashClosingSummary {
    QList<QPair<QString, double>> entries; // "montoInicial", "ventasEfectivo", "ventasTarjeta",
                                           // "ventasTotales", "salidas", "montoEsperado"
    QString sessionId;
    std::optional<qint64> numeroCorte; // the closing's number
    // The value under key; 0 when absent.
    double value(const QString& key) const;
    QStringList keys() const;
};

// The open cash session, or none while the register is closed.
class CashSessionNotifier : public StateHolder, public ActivitySource {
    Q_OBJECT
public:
    // Reads the open session at once, so opening can never race the start-up read.
    explicit CashSessionNotifier(CashRepository& repository);

    const std::optional<CashSession>& value() const { return value_; }

    // Refuses with "Ya hay una caja abierta" while a session is held.
    CashSession openSession(const QString& userId, double montoInicial);
    // Refuses with "No hay caja abierta para cerrar" while none is held. closedBy: the user
    // closing, stored with the closing.
    CashClosingSummary closeSession(const QString& closedBy = {});

private:
    void setValue(std::optional<CashSession> session);

    CashRepository& repository_;
    std::optional<CashSession> value_;
};

// The movements of whichever session was loaded last.
class CashMovementsNotifier : public StateHolder, public ActivitySource {
    Q_OBJECT
public:
    CashMovementsNotifier(DatabaseHelper& db, Clock& clock) : repository_(db, clock) {}

    const QList<CashMovement>& value() const { return value_; }

    void loadMovements(const QString& sessionId);
    // After a stored sale of that session: its cash movement (none for a sale on credit) joins
    // the list in memory when that session is the one shown; another session is loaded.
    void applySale(const QString& sessionId, const std::optional<CashMovement>& movement);
    // Records a withdrawal and reloads that session's movements.
    void addMovement(const std::optional<QString>& descripcion, const QString& sessionId,
                     const QString& userId, const QString& motivo, double monto);
    void clearMovements();

private:
    CashRepository repository_;
    QList<CashMovement> value_;
    std::optional<QString> sessionId_; // the session value_ holds, once one was loaded
};
