#pragma once

#include "models/sale.h"

#include <QList>
#include <QString>

class Clock;
class Database;
class DatabaseHelper;

// Sales and their lines. Writing a sale is one transaction with its stock decrements and,
// for money taken at the counter, its cash movement.
class SalesRepository {
public:
    SalesRepository(DatabaseHelper& db, Clock& clock) : db_(db), clock_(clock) {}

    // Records the sale, its lines in order, the relative stock decrements and (for "efectivo"
    // and "tarjeta") the "Venta" cash movement, all in one transaction.
    Sale createSale(const QString& sessionId, const QString& userId, const QList<SaleItem>& items,
                    const QString& tipoPago, double total);

    // The same rows as createSale, written on an open connection inside a transaction the
    // caller already runs (a sale on credit stores its debt in that same transaction).
    // saleId and fecha are chosen by the caller.
    static Sale writeSale(Database& db, const QString& saleId, const QString& fecha,
                          const QString& sessionId, const QString& userId,
                          const QList<SaleItem>& items, const QString& tipoPago, double total);

    // Report and history queries
    // (defined in sales_repository_reports.cpp; keep this block for them)
    // --- begin report and history queries ---
    // --- end report and history queries ---

private:
    DatabaseHelper& db_;
    Clock& clock_;
};
