#pragma once

#include "models/debt.h"
#include "models/sale.h"

#include <QList>
#include <QString>

#include <optional>

class Clock;
class Database;
class DatabaseHelper;

// Customer credit accounts. A payment and its cash movement are written together or not at
// all; so are a sale charged to an account and the account's new amounts.
class DebtRepository {
public:
    DebtRepository(DatabaseHelper& db, Clock& clock) : db_(db), clock_(clock) {}

    // Opens an unpaid account owing the amount of its first sale.
    Debt createDebt(const QString& saleId, const QString& nombreCliente, double monto);
    // Charges another sale to the account and reopens it; does nothing for an unknown account.
    void addSaleToDebt(const QString& debtId, const QString& saleId, double monto);
    // A partial payment ("efectivo" or "tarjeta") with its "Abono de fiado" movement; does
    // nothing for an unknown account. An amount above what is owed settles the account and
    // is recorded in full.
    void addAbono(const QString& debtId, const QString& metodoPago, double monto);
    // Settles the account with a "Pago de fiado" movement of what was owed; does nothing for
    // an unknown account.
    void markAsPaid(const QString& debtId, const QString& metodoPago);
    // Renames the account and, for an amount above 0, charges it by hand.
    void updateDebt(const QString& debtId, std::optional<double> monto, const QString& nombreCliente);
    // Removes a settled account from the list; its sales stay. An account with money owed is
    // refused: it can only be written off.
    void deleteDebt(const QString& debtId);
    // "Condonar saldo": forgives what the account owes, recording who, when, the amount and
    // the reason, and logs it. Returns the amount forgiven.
    double writeOff(const QString& debtId, const QString& userId, const QString& motivo);

    // Open accounts first, then settled ones; each group by name.
    QList<Debt> getAllDebts();
    // Open accounts by name.
    QList<Debt> getPendingDebts();
    // Open accounts, the largest amount owed first (equal amounts by name); with a limit, only
    // that many, so a panel of the first few never reads every account.
    QList<Debt> getPendingDebtsByAmount(qsizetype limit = -1);
    // How many accounts are open and what they owe in cents, each amount through the cents
    // rule as toCents takes it, summed in SQL without reading each account.
    struct PendingTotals {
        qint64 count = 0;
        qint64 cents = 0;
        bool operator==(const PendingTotals&) const = default;
    };
    PendingTotals getPendingTotals();
    // The sales named in an id_venta text, newest first, each with its lines and listed once.
    QList<Sale> getDebtSalesWithItems(const QString& idVenta);

    // The writes of createDebt and addSaleToDebt on a connection whose transaction the caller
    // runs, so a sale on credit can store its sale and its debt as one unit.
    static Debt insertDebt(Database& db, const QString& debtId, const QString& saleId,
                           const QString& nombreCliente, double monto, const QString& fecha);
    // The account as it stands after the charge; none when it does not exist.
    static std::optional<Debt> chargeSale(Database& db, const QString& debtId,
                                          const QString& saleId, double monto);

private:
    DatabaseHelper& db_;
    Clock& clock_;
};
