#pragma once

#include "models/debt.h"
#include "models/product.h"
#include "repositories/cash_repository.h"
#include "repositories/sales_repository.h"

#include <QDateTime>
#include <QList>
#include <QMap>
#include <QString>
#include <QVariantMap>

#include <functional>
#include <memory>
#include <optional>
#include <utility>

class Clock;
class DatabaseHelper;
class ProviderContainer;

namespace pdf {
class Document;
class Block;
} // namespace pdf

// "start" and "end": stored timestamp texts, both inclusive.
using DateRange = QMap<QString, QString>;

// The figures of the reports and their exports. Every call reads the database afresh.
class ReportsService {
public:
    // documentsDirectory names the folder the exports are written to, asked on each export.
    ReportsService(ProviderContainer& container, std::function<QString()> documentsDirectory);
    // Figures only, over any connection helper: a worker thread reads the dashboard through
    // its own read-only connection this way. The exports need the container and refuse here.
    ReportsService(DatabaseHelper& db, Clock& clock);
    // What the period and debt exports take from the window's side (the folder and the shop's
    // name), read there, so a worker can write the file through its own connection.
    struct ExportSetup {
        QString directory;
        QString storeName;
    };
    ExportSetup exportSetup() const;
    // The period and debt exports over any connection helper, with what exportSetup gave.
    ReportsService(DatabaseHelper& db, Clock& clock, ExportSetup setup);

    // The bounds of a named period: "dia", "semana" (from Monday), "mes", "año" or
    // "personalizado"; any other name acts as "dia". The end is the last instant of today
    // unless a custom end is given.
    static DateRange getDateRange(const Clock& clock, const QString& period,
                                  const std::optional<QDateTime>& customStart = std::nullopt,
                                  const std::optional<QDateTime>& customEnd = std::nullopt);

    // "ventasTotales", "numVentas", "productosVendidos", "dineroEnCaja", "ganancias".
    QVariantMap getSummary(const QString& start, const QString& end);
    // The open session's figures ("hasActive", "active...") and "closedSessions": the five
    // most recently closed, each a map with "session" (a CashSession), "ventas",
    // "ventasEfectivo", "ventasTarjeta", "retiros" and "balance".
    QVariantMap getCashBalanceInfo();
    QVariantMap getPaymentMethodStatsInRange(const QString& start, const QString& end);
    QList<QVariantMap> getTopProductsInRange(const QString& start, const QString& end);
    QMap<QString, double> getSalesByDayInRange(const QString& start, const QString& end);
    QMap<int, double> getSalesByHourInRange(const QString& start, const QString& end);
    // The five range figures above at once (summary, by hour, by day, top products, payment
    // statistics), the same answers read in one pass over the range's sales and one over
    // their lines: what the dashboard loads.
    struct RangeFigures {
        QVariantMap summary;
        QMap<int, double> salesByHour;
        QMap<QString, double> salesByDay;
        QList<QVariantMap> topProducts;
        QVariantMap paymentStats;
    };
    RangeFigures getRangeFigures(const QString& start, const QString& end);

    // Each export writes one whole file into the documents folder and returns its full path.
    // Without both bounds the sales exports cover today.
    QString exportSalesToCsv(const std::optional<QString>& start = std::nullopt,
                             const std::optional<QString>& end = std::nullopt);
    QString exportDebtsCsv();
    QString exportSalesToPdf(const std::optional<QString>& start = std::nullopt,
                             const std::optional<QString>& end = std::nullopt);
    QString exportDebtsPdf();
    // "bajo_stock_{stamp}.csv": the active products low on stock (the rule of stockLevel), by
    // name, to take to the supplier.
    QString exportLowStockCsv();
    // Its rows, header first: name, barcode, stock, minimum and the units that bring the stock
    // up to twice the minimum.
    static QList<QStringList> lowStockRows(const QList<Product>& products);
    // "catalogo_{stamp}.csv": every product, active and withdrawn, in the columns a product
    // import reads (codigo_barras, nombre, precio_compra, precio_venta, stock, stock_minimo,
    // activo), so the file can be edited and read back.
    QString exportCatalogCsv();
    static QList<QStringList> catalogRows(const QList<Product>& products);

private:
    // Report pieces.
    static void _pdfSummaryBoxes(pdf::Document& doc, const QList<std::pair<QString, QString>>& boxes);
    static std::shared_ptr<const pdf::Block> _pdfSummaryBox(const QString& label, const QString& value);
    static std::shared_ptr<const pdf::Block> _pdfKV(const QString& label, const QString& value);
    static std::shared_ptr<const pdf::Block> _pdfKVRow(const QList<std::pair<QString, QString>>& pairs);
    static QString _formatDatePdf(const QString& text);
    static void _pdfSectionHeading(pdf::Document& doc, const QString& title);
    static void _buildPdfBarChart(pdf::Document& doc, const QMap<int, double>& byHour);
    static void _buildPdfPieChart(pdf::Document& doc, const QList<QVariantMap>& products);

    QString _documentsDirectory() const;
    QVariantMap _summary(const SalesRepository::RangeTotals& totals);
    ProviderContainer& _container() const;
    // The clock, shop name and pending debts of an export; a figures-only service refuses.
    Clock& _exportClock() const;
    // A sales export's bounds: both given, or today's.
    std::pair<QString, QString> _exportBounds(const std::optional<QString>& start,
                                              const std::optional<QString>& end) const;
    QString _storeName() const;
    QList<Debt> _pendingDebts();

    ProviderContainer* container_;
    std::optional<ExportSetup> setup_;
    DatabaseHelper& db_;
    Clock& clock_;
    std::function<QString()> documentsDirectory_;
    SalesRepository sales_;
    CashRepository cash_;
};
