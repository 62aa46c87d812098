#pragma once

#include "models/cash_movement.h"
#include "models/sale.h"

#include <QList>
#include <QString>

#include <functional>
#include <optional>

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
    // movement, when given, receives the cash movement written (none for a sale on credit).
    Sale createSale(const QString& sessionId, const QString& userId, const QList<SaleItem>& items,
                    const QString& tipoPago, double total, std::optional<CashMovement>* movement = nullptr);

    // The same rows as createSale, written on an open connection inside a transaction the
    // caller already runs (a sale on credit stores its debt in that same transaction).
    // saleId and fecha are chosen by the caller.
    static Sale writeSale(Database& db, const QString& saleId, const QString& fecha,
                          const QString& sessionId, const QString& userId,
                          const QList<SaleItem>& items, const QString& tipoPago, double total,
                          std::optional<CashMovement>* movement = nullptr);

    // Report and history queries
    // (defined in sales_repository_reports.cpp; keep this block for them)
    // --- begin report and history queries ---
    // Ranges compare stored timestamp texts; both bounds are inclusive.
    QList<Sale> getSalesByDateRange(const QString& start, const QString& end);
    // The same sales in the same order, handed over one at a time, so a year's export never
    // holds them all.
    void forEachSaleInRange(const QString& start, const QString& end, const std::function<void(const Sale&)>& onSale);
    QList<Sale> getTodaySales();
    // The same sales less the voided ones, each total less what its returns refunded: what
    // the reports and their exports count.
    QList<Sale> getNetSalesByDateRange(const QString& start, const QString& end);
    // The same net sales one at a time, for exports that must not hold a year of them.
    void forEachNetSaleInRange(const QString& start, const QString& end, const std::function<void(const Sale&)>& onSale);
    // The first `limit` of those (the newest), read without going over the rest.
    QList<Sale> getNewestNetSalesInRange(const QString& start, const QString& end, int limit);
    // Today's range, as getTodaySales reads it: start and end texts.
    QPair<QString, QString> todayRange() const;
    qint64 getProductsSoldInRange(const QString& start, const QString& end);
    double getGananciasInRange(const QString& start, const QString& end);
    // At most five maps: "nombre", "cantidad", "total".
    QList<QVariantMap> getTopProductsInRange(const QString& start, const QString& end);
    // Day text "yyyy-MM-dd" -> total, ascending.
    QMap<QString, double> getSalesByDayInRange(const QString& start, const QString& end);
    // Hour 0-23 -> total, ascending.
    QMap<int, double> getSalesByHourInRange(const QString& start, const QString& end);
    // "efectivoTotal", "efectivoCount", "tarjetaTotal", "tarjetaCount", "deudaTotal", "deudaCount".
    QVariantMap getPaymentMethodStatsInRange(const QString& start, const QString& end);
    // The lines of one sale, in stored order.
    QList<SaleItem> getSaleItems(const QString& saleId);
    // The summary's sales figures without building a record per sale: the count and the sum of
    // the totals (added newest first from 0, as over getSalesByDateRange), and in one pass over
    // the range's lines the units (getProductsSoldInRange) and the profit (getGananciasInRange).
    struct RangeTotals {
        qint64 numVentas = 0;
        double ventasTotales = 0.0;
        qint64 productosVendidos = 0;
        double ganancias = 0.0;
    };
    RangeTotals getRangeTotals(const QString& start, const QString& end);
    // Everything the dashboard shows about a range, read in one pass over its sales and one
    // over their lines, with exactly the answers of the single queries above: the same sums
    // added in the same order, the top five in the same order (ties by product id, last
    // first) under the name SQLite picks (the first line read).
    struct RangeReport {
        RangeTotals totals;
        QMap<QString, double> byDay;
        QMap<int, double> byHour;
        QList<QVariantMap> topProducts;
        // getPaymentMethodStatsInRange's map.
        QVariantMap paymentStats;
    };
    // Read from the stored per-day figures when the range is made of whole days (the
    // dashboard's periods), so its cost follows the days, not the sales; any other range is
    // read by the one pass. Both give the same figures.
    RangeReport getRangeReport(const QString& start, const QString& end);
    // The same report read in one pass over the range's sales and lines.
    RangeReport getRangeReportOnePass(const QString& start, const QString& end);
    // --- end report and history queries ---

private:
    DatabaseHelper& db_;
    Clock& clock_;
};
