/*
 * Gathers dashboard figures from the sales and cash repositories and writes report files into the
 * documents folder. The figure methods only read through sales_ and cash_. Every export first
 * checks that it may run: _container throws when the service has no container, and _exportClock
 * and _exportBounds go through that check unless an ExportSetup was supplied. Cash balances are
 * always recomputed from a session's movements with expectedCashCents. Each CSV export builds its
 * rows, names the file with reportFileStamp and passes the bytes to writeReportFile, returning the
 * path that call gives back.
 */
#include "services/reports_service.h"

#include "core/amount.h"
#include "core/clock.h"
#include "core/database/database_helper.h"
#include "core/errors.h"
#include "core/format.h"
#include "providers/provider_container.h"
#include "providers/reports_provider.h"
#include "providers/settings_provider.h"
#include "repositories/debt_repository.h"
#include "repositories/product_repository.h"
#include "services/report_files.h"

#include <QDate>
#include <QTime>

#include <algorithm>

// Full service: both repositories share the container's helper and clock. With no setup_, the
// folder comes from the callback and the shop name from the container.
ReportsService::ReportsService(ProviderContainer& container, std::function<QString()> documentsDirectory)
    : container_(&container),
      db_(container.databaseHelper()),
      clock_(container.clock()),
      documentsDirectory_(std::move(documentsDirectory)),
      sales_(container.databaseHelper(), container.clock()),
      cash_(container.databaseHelper(), container.clock())
{
}

// container_ is null and setup_ is empty, so every export reaches _container and throws; only the
// figure methods work.
ReportsService::ReportsService(DatabaseHelper& db, Clock& clock)
    : container_(nullptr), db_(db), clock_(clock), sales_(db, clock), cash_(db, clock)
{
}

// With setup_, the period and debt exports take the folder and shop name from it. The low-stock
// and catalog exports still call _container and throw.
ReportsService::ReportsService(DatabaseHelper& db, Clock& clock, ExportSetup setup)
    : container_(nullptr), setup_(std::move(setup)), db_(db), clock_(clock), sales_(db, clock), cash_(db, clock)
{
}

ReportsService::ExportSetup ReportsService::exportSetup() const
{
    // Reads the folder first, then the shop name through _container, so a figures-only service
    // throws here.
    return ExportSetup{_documentsDirectory(), _container().storeNameProvider().value()};
}

ProviderContainer& ReportsService::_container() const
{
    // The single refusal that every export relies on when no container was given.
    if (!container_) throw AppException(QStringLiteral("Este servicio de reportes solo puede leer cifras."));
    return *container_;
}

Clock& ReportsService::_exportClock() const
{
    // Called only for its throw: with neither setup_ nor a container, an export stops here. Its
    // result is discarded because clock_ is the clock in every case.
    if (!setup_) _container();
    return clock_;
}

QString ReportsService::_storeName() const
{
    return setup_ ? setup_->storeName : _container().storeNameProvider().value();
}

QList<Debt> ReportsService::_pendingDebts()
{
    // A fresh repository is built on each call over db_. The export clock is fetched first, so a
    // figures-only service throws before anything is read.
    return DebtRepository(db_, _exportClock()).getPendingDebts();
}

DateRange ReportsService::getDateRange(const Clock& clock, const QString& period,
                                       const std::optional<QDateTime>& customStart,
                                       const std::optional<QDateTime>& customEnd)
{
    // Both bounds are formatted from local times. For "dia" and any unknown name they stay at
    // today's midnight and today's end.
    const QDate today = clock.now().date();
    const QDateTime midnight(today, QTime(0, 0));
    // The last microsecond of today, so a sale stamped in the day's last second is inside.
    QString end = timestampText(QDateTime(today, QTime(23, 59, 59, 999)).toMSecsSinceEpoch() * 1000 + 999);
    QString start = timestampText(midnight);

    // Example: on a Sunday dayOfWeek is 7, so addDays(-6) lands on the previous Monday; on a
    // Monday it adds 0.
    if (period == QLatin1String("semana")) {
        // The week begins on Monday (dayOfWeek 1); Sunday is 7.
        start = timestampText(QDateTime(today.addDays(-(today.dayOfWeek() - 1)), QTime(0, 0)));
    } else if (period == QLatin1String("mes")) {
        start = timestampText(QDateTime(QDate(today.year(), today.month(), 1), QTime(0, 0)));
    } else if (period == QString::fromUtf8("año")) {
        start = timestampText(QDateTime(QDate(today.year(), 1, 1), QTime(0, 0)));
    } else if (period == QLatin1String("personalizado")) {
        // Each custom bound is used only when present and valid, after conversion to local time;
        // otherwise it keeps today's default, so a start alone runs to the end of today.
        if (customStart && customStart->isValid()) start = timestampText(customStart->toLocalTime());
        if (customEnd && customEnd->isValid()) end = timestampText(customEnd->toLocalTime());
    }
    return DateRange{{QStringLiteral("start"), start}, {QStringLiteral("end"), end}};
}

QVariantMap ReportsService::getSummary(const QString& start, const QString& end)
{
    // Counted and summed in SQL, in the list's order, instead of building every sale of the range.
    return _summary(sales_.getRangeTotals(start, end));
}

ReportsService::RangeFigures ReportsService::getRangeFigures(const QString& start, const QString& end)
{
    SalesRepository::RangeReport report = sales_.getRangeReport(start, end);
    return RangeFigures{_summary(report.totals), std::move(report.byHour), std::move(report.byDay),
                        std::move(report.topProducts), std::move(report.paymentStats)};
}

QVariantMap ReportsService::_summary(const SalesRepository::RangeTotals& totals)
{
    double dineroEnCaja = 0.0;
    // The cash figure is the open session's expected drawer cash, not part of the range. It is the
    // same for any range and zero when no session is open.
    if (const std::optional<CashSession> session = cash_.getActiveSession()) {
        const double efectivo = cash_.getSessionCashSalesTotal(session->id);
        const double salidas = cash_.getSessionWithdrawals(session->id);
        // expectedCashCents works in whole cents from the opening amount, cash sales and
        // withdrawals; fromCents turns the result back into an amount.
        dineroEnCaja = fromCents(expectedCashCents(session->monto_inicial, efectivo, salidas));
    }

    return QVariantMap{
        {QStringLiteral("ventasTotales"), totals.ventasTotales},
        {QStringLiteral("numVentas"), totals.numVentas},
        {QStringLiteral("productosVendidos"), totals.productosVendidos},
        {QStringLiteral("dineroEnCaja"), dineroEnCaja},
        {QStringLiteral("ganancias"), totals.ganancias},
    };
}

QVariantMap ReportsService::getCashBalanceInfo()
{
    const std::optional<CashSession> active = cash_.getActiveSession();
    // At most five closed sessions are requested, and each one costs four queries in the loop
    // below.
    const QList<CashSession> closed = cash_.getClosedSessions(5);

    // Every key is present with a zero default, so readers need no existence checks when no
    // session is open.
    QVariantMap info{
        {QStringLiteral("hasActive"), false},
        {QStringLiteral("activeMontoInicial"), 0.0},
        {QStringLiteral("activeSales"), 0.0},
        {QStringLiteral("activeCashSales"), 0.0},
        {QStringLiteral("activeCardSales"), 0.0},
        {QStringLiteral("activeWithdrawals"), 0.0},
        {QStringLiteral("activeBalance"), 0.0},
        {QStringLiteral("activeApertura"), QString()},
    };
    if (active) {
        const double ventas = cash_.getSessionSalesTotal(active->id);
        const double efectivo = cash_.getSessionCashSalesTotal(active->id);
        const double tarjeta = cash_.getSessionCardSalesTotal(active->id);
        const double retiros = cash_.getSessionWithdrawals(active->id);
        info[QStringLiteral("hasActive")] = true;
        info[QStringLiteral("activeMontoInicial")] = active->monto_inicial;
        info[QStringLiteral("activeSales")] = ventas;
        info[QStringLiteral("activeCashSales")] = efectivo;
        info[QStringLiteral("activeCardSales")] = tarjeta;
        info[QStringLiteral("activeWithdrawals")] = retiros;
        info[QStringLiteral("activeBalance")] = fromCents(expectedCashCents(active->monto_inicial, efectivo, retiros));
        info[QStringLiteral("activeApertura")] = active->fechaApertura;
    }

    // Balances are recomputed from the movements, not taken from the stored closing amount.
    QVariantList closedSessions;
    for (const CashSession& session : closed) {
        const double ventas = cash_.getSessionSalesTotal(session.id);
        const double efectivo = cash_.getSessionCashSalesTotal(session.id);
        const double tarjeta = cash_.getSessionCardSalesTotal(session.id);
        const double retiros = cash_.getSessionWithdrawals(session.id);
        // The session is wrapped with QVariant::fromValue so a reader can take it back with
        // value<CashSession>, as the sales PDF does.
        closedSessions.append(QVariantMap{
            {QStringLiteral("session"), QVariant::fromValue(session)},
            {QStringLiteral("ventas"), ventas},
            {QStringLiteral("ventasEfectivo"), efectivo},
            {QStringLiteral("ventasTarjeta"), tarjeta},
            {QStringLiteral("retiros"), retiros},
            {QStringLiteral("balance"), fromCents(expectedCashCents(session.monto_inicial, efectivo, retiros))},
        });
    }
    info[QStringLiteral("closedSessions")] = closedSessions;
    return info;
}

QVariantMap ReportsService::getPaymentMethodStatsInRange(const QString& start, const QString& end)
{
    return sales_.getPaymentMethodStatsInRange(start, end);
}

QList<QVariantMap> ReportsService::getTopProductsInRange(const QString& start, const QString& end)
{
    return sales_.getTopProductsInRange(start, end);
}

QMap<QString, double> ReportsService::getSalesByDayInRange(const QString& start, const QString& end)
{
    return sales_.getSalesByDayInRange(start, end);
}

QMap<int, double> ReportsService::getSalesByHourInRange(const QString& start, const QString& end)
{
    return sales_.getSalesByHourInRange(start, end);
}

QString ReportsService::_documentsDirectory() const
{
    if (setup_) return setup_->directory;
    return documentsDirectory_ ? documentsDirectory_() : DatabaseHelper::documentsDirectory();
}

std::pair<QString, QString> ReportsService::_exportBounds(const std::optional<QString>& start,
                                                         const std::optional<QString>& end) const
{
    // Only a pair of bounds is honoured; a single bound is dropped and the export covers today.
    // The export clock is used, so a figures-only service throws here.
    if (start && end) return {*start, *end};
    const DateRange today = getDateRange(_exportClock(), QStringLiteral("dia"));
    return {today.value(QStringLiteral("start")), today.value(QStringLiteral("end"))};
}

QString ReportsService::exportSalesToCsv(const std::optional<QString>& start, const std::optional<QString>& end)
{
    const auto [from, to] = _exportBounds(start, end);
    CsvWriter csv;
    csv.addRow({QStringLiteral("ID"), QStringLiteral("Fecha"), QStringLiteral("Total"), QStringLiteral("Tipo de Pago")});
    // Each row is written as its net sale is visited rather than after collecting them all; the ID
    // column keeps the first eight characters of the sale id.
    sales_.forEachNetSaleInRange(from, to, [&csv](const Sale& sale) {
        csv.addRow({sale.id.left(8), sale.fecha, formatMoney(sale.total), sale.tipo_pago});
    });
    // The stamp uses the export clock, the same clock the default bounds came from.
    const QString name = QStringLiteral("ventas_%1.csv").arg(reportFileStamp(_exportClock()));
    return writeReportFile(_documentsDirectory(), name, csv.bytes());
}

QList<QStringList> ReportsService::lowStockRows(const QList<Product>& products)
{
    // Pointers into products, valid only while the caller's list lives, which covers the whole
    // call.
    QList<const Product*> low;
    for (const Product& p : products)
        if (p.activo && stockLevel(p) == StockLevel::Low) low.append(&p);
    // stable_sort keeps the input order among equal names. QString's operator< compares UTF-16
    // code units, so the order is case-sensitive.
    std::stable_sort(low.begin(), low.end(), [](const Product* a, const Product* b) { return a->nombre < b->nombre; });
    QList<QStringList> rows{{QStringLiteral("Nombre"), QStringLiteral("Código de barras"), QStringLiteral("Stock"),
                             QStringLiteral("Stock mínimo"), QStringLiteral("A pedir")}};
    for (const Product* p : std::as_const(low))
        rows.append({p->nombre, p->codigo_barras, QString::number(p->stock), QString::number(p->stock_minimo),
                     QString::number(2 * p->stock_minimo - p->stock)});
    return rows;
}

QString ReportsService::exportLowStockCsv()
{
    // This export calls _container directly, so it needs a container even when an ExportSetup was
    // given, and it takes its stamp from the container's clock.
    const QList<QStringList> rows = lowStockRows(_container().productRepositoryProvider().getAll());
    const QString name = QStringLiteral("bajo_stock_%1.csv").arg(reportFileStamp(_container().clock()));
    return writeReportFile(_documentsDirectory(), name, csvDocument(rows));
}

namespace {
// A decimal with at most `decimals` places and no trailing zeros ("7.1255", "8.5", "12").
QString plainDecimal(double value, int decimals)
{
    // Example with four decimals: 7.12550 becomes "7.1255" and 12.0000 becomes "12". The point
    // check keeps a whole number with zero decimals, such as "120", from losing its zeros.
    QString text = QString::number(value, 'f', decimals);
    if (text.contains(QLatin1Char('.'))) {
        while (text.endsWith(QLatin1Char('0'))) text.chop(1);
        if (text.endsWith(QLatin1Char('.'))) text.chop(1);
    }
    // A tiny negative such as -0.00001 rounds to "-0.0000", which chops down to "-0"; that text is
    // reported as "0".
    return text == QLatin1String("-0") ? QStringLiteral("0") : text;
}
} // namespace

QList<QStringList> ReportsService::catalogRows(const QList<Product>& products)
{
    QList<QStringList> rows{{QStringLiteral("codigo_barras"), QStringLiteral("nombre"), QStringLiteral("precio_compra"),
                             QStringLiteral("precio_venta"), QStringLiteral("stock"), QStringLiteral("stock_minimo"),
                             QStringLiteral("activo")}};
    // Withdrawn products are included, and activo is written as "1" or "0".
    for (const Product& p : products)
        // A purchase price keeps the four decimals the dialog accepts; a sale price is the cents charged.
        rows.append({p.codigo_barras, p.nombre, plainDecimal(p.precio_compra, 4), amountText(p.precio_venta),
                     QString::number(p.stock), QString::number(p.stock_minimo),
                     p.activo ? QStringLiteral("1") : QStringLiteral("0")});
    return rows;
}

QString ReportsService::exportCatalogCsv()
{
    // Like the low-stock export, this needs the container whatever setup_ holds, and it stamps the
    // name with the container's clock.
    const QList<QStringList> rows = catalogRows(_container().productRepositoryProvider().getAll());
    const QString name = QStringLiteral("catalogo_%1.csv").arg(reportFileStamp(_container().clock()));
    return writeReportFile(_documentsDirectory(), name, csvDocument(rows));
}

QString ReportsService::exportDebtsCsv()
{
    // The export clock is checked inside _pendingDebts, so a figures-only service throws before
    // any row is built.
    const QList<Debt> debts = _pendingDebts();
    QList<QStringList> rows{{QStringLiteral("Cliente"), QStringLiteral("Monto Original"),
                             QStringLiteral("Monto Pendiente"), QStringLiteral("Abonado")}};
    for (const Debt& debt : debts)
        rows.append({debt.nombreCliente, formatMoney(debt.monto_original), formatMoney(debt.monto_pendiente),
                     formatCents(toCents(debt.monto_original) - toCents(debt.monto_pendiente))});
    const QString name = QStringLiteral("deudas_%1.csv").arg(reportFileStamp(_exportClock()));
    return writeReportFile(_documentsDirectory(), name, csvDocument(rows));
}
