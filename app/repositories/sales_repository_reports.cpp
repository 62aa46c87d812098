// Report and history reads of SalesRepository. Every range passes start and end, in that
// order, as the two bound parameters; stored timestamps are fixed-width texts, so comparing
// them as strings compares them as times.
#include "repositories/sales_repository.h"

#include "core/amount.h"
#include "core/clock.h"
#include "core/database/database_helper.h"
#include "models/row_reader.h"
#include "repositories/range_products.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cmath>
#include <array>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

namespace {
// Returns and voids come off the figures of the sale they undo: its money (in cents) and its
// lines' units. A voided sale is left out altogether. With none stored, every figure is the
// sale's own, added exactly as before.
const QString kRefunded =
    QStringLiteral("COALESCE((SELECT SUM(cents(r.total)) FROM sale_returns r WHERE r.id_venta = s.id), 0)");
const QString kNetCantidad = QStringLiteral(
    "(si.cantidad - COALESCE((SELECT SUM(ri.cantidad) FROM sale_return_items ri WHERE ri.id_item = si.id), 0))");
// A line's profit in millionths, exactly (see rangeProducts::profitMillionths): %1 is its net
// units.
const QString kProfitMillionths = QStringLiteral(
    "COALESCE(SUM(CASE WHEN p.id IS NULL OR si.id_producto LIKE 'manual_%' THEN %1 * cents(si.precio_unitario) * 1000 "
    "ELSE %1 * (cents(si.precio_unitario) * 10000 - millionths(p.precio_compra)) END), 0) ");
// Fills %1 with the net units and %2 with the refunds above.
QString net(QString sql) { return sql.replace(QLatin1String("%1"), kNetCantidad).replace(QLatin1String("%2"), kRefunded); }

// A NULL aggregate reads as zero.
qint64 countOf(const QVariant& v) { return v.isValid() ? v.toLongLong() : 0; }
// A sum of cents (SQL's cents()) as an amount; sums of money are exact in cents.
double centsOf(const QVariant& v) { return v.isValid() ? fromCents(std::llround(v.toDouble())) : 0.0; }

// The payment statistics' map: the counter's cash and card sales as given, plus the payments
// received on credit accounts in the range and the credit still owed.
QVariantMap withCreditFigures(Database& db, const QString& start, const QString& end, qint64 efectivoCount,
                              qint64 efectivoTotal, qint64 tarjetaCount, qint64 tarjetaTotal)
{
    qint64 deudaTotal = 0;
    qint64 deudaCount = 0;
    // Payments received on credit accounts, whatever session they fell in; anything not paid
    // by card is cash.
    const QList<Row> payments = db.query(
        QStringLiteral("SELECT COALESCE(metodo_pago, 'efectivo') as metodo, COUNT(*) as cantidad, "
                       "COALESCE(SUM(cents(monto)), 0) as total FROM cash_movements WHERE fecha >= ? AND fecha <= ? "
                       "AND tipo = 'entrada' AND motivo IN ('Abono de fiado', 'Pago de fiado') "
                       "GROUP BY COALESCE(metodo_pago, 'efectivo')"),
        {start, end});
    for (const Row& row : payments) {
        const qint64 count = countOf(row.value(QStringLiteral("cantidad")));
        const qint64 total = countOf(row.value(QStringLiteral("total")));
        if (row.value(QStringLiteral("metodo")).toString() == QLatin1String("tarjeta")) {
            tarjetaCount += count;
            tarjetaTotal = addCents(tarjetaTotal, total);
        } else {
            efectivoCount += count;
            efectivoTotal = addCents(efectivoTotal, total);
        }
    }

    // Credit still owed, over every open account regardless of the period.
    const QList<Row> owed = db.query(QStringLiteral(
        "SELECT COUNT(*) as cantidad, COALESCE(SUM(cents(monto_pendiente)), 0) as total FROM debts WHERE pagado = 0"));
    if (!owed.isEmpty()) {
        deudaCount = countOf(owed.first().value(QStringLiteral("cantidad")));
        deudaTotal = countOf(owed.first().value(QStringLiteral("total")));
    }

    return QVariantMap{
        {QStringLiteral("efectivoTotal"), fromCents(efectivoTotal)}, {QStringLiteral("efectivoCount"), efectivoCount},
        {QStringLiteral("tarjetaTotal"), fromCents(tarjetaTotal)},   {QStringLiteral("tarjetaCount"), tarjetaCount},
        {QStringLiteral("deudaTotal"), fromCents(deudaTotal)},       {QStringLiteral("deudaCount"), deudaCount},
    };
}
// The range's sales less the voided ones, newest first, each total less what its returns
// refunded; a sale without returns keeps its stored total as it is. A negative limit reads all.
void forEachNetSale(Database& db, const QString& start, const QString& end, int limit,
                    const std::function<void(const Sale&)>& onSale)
{
    db.forEach(
        net(QStringLiteral("SELECT s.id, s.fecha, CASE WHEN EXISTS (SELECT 1 FROM sale_returns r WHERE r.id_venta = "
                           "s.id) THEN (cents(s.total) - %2) / 100.0 ELSE s.total END, s.tipo_pago, s.id_usuario, "
                           "s.id_caja_sesion FROM sales s WHERE s.fecha >= ? AND s.fecha <= ? AND s.anulada = 0 "
                           "ORDER BY s.fecha DESC LIMIT ?")),
        {start, end, limit}, [&onSale](const Statement& st) { onSale(Sale::fromColumns(st)); });
}
} // namespace

QList<Sale> SalesRepository::getSalesByDateRange(const QString& start, const QString& end)
{
    QList<Sale> sales;
    forEachSaleInRange(start, end, [&sales](const Sale& sale) { sales.append(sale); });
    return sales;
}

void SalesRepository::forEachSaleInRange(const QString& start, const QString& end,
                                         const std::function<void(const Sale&)>& onSale)
{
    db_.database().forEach(
        QStringLiteral("SELECT %1 FROM sales WHERE fecha >= ? AND fecha <= ? ORDER BY fecha DESC")
            .arg(QLatin1String(Sale::kColumns)),
        {start, end}, [&onSale](const Statement& st) { onSale(Sale::fromColumns(st)); });
}

QPair<QString, QString> SalesRepository::todayRange() const
{
    const QDate today = clock_.now().date();
    const QDateTime midnight(today, QTime(0, 0));
    const QDateTime lastMilli(today, QTime(23, 59, 59, 999));
    return {timestampText(midnight), timestampText(lastMilli.toMSecsSinceEpoch() * 1000 + 999)};
}

QList<Sale> SalesRepository::getTodaySales()
{
    const auto [start, end] = todayRange();
    return getSalesByDateRange(start, end);
}

QList<Sale> SalesRepository::getNetSalesByDateRange(const QString& start, const QString& end)
{
    QList<Sale> sales;
    forEachNetSaleInRange(start, end, [&sales](const Sale& sale) { sales.append(sale); });
    return sales;
}

void SalesRepository::forEachNetSaleInRange(const QString& start, const QString& end,
                                            const std::function<void(const Sale&)>& onSale)
{
    forEachNetSale(db_.database(), start, end, -1, onSale);
}

QList<Sale> SalesRepository::getNewestNetSalesInRange(const QString& start, const QString& end, int limit)
{
    QList<Sale> sales;
    forEachNetSale(db_.database(), start, end, std::max(limit, 0), [&sales](const Sale& sale) { sales.append(sale); });
    return sales;
}

qint64 SalesRepository::getProductsSoldInRange(const QString& start, const QString& end)
{
    const QList<Row> rows = db_.database().query(
        net(QStringLiteral("SELECT COALESCE(SUM(%1), 0) as total FROM sale_items si "
                           "JOIN sales s ON si.id_venta = s.id WHERE s.fecha >= ? AND s.fecha <= ? AND s.anulada = 0")),
        {start, end});
    return rows.isEmpty() ? 0 : countOf(rows.first().value(QStringLiteral("total")));
}

double SalesRepository::getGananciasInRange(const QString& start, const QString& end)
{
    // Lines of products that still exist earn against today's purchase price; manual lines and
    // lines of deleted products are credited a flat 10 %. Added in whole millionths, so the
    // sum is exact whatever the order of the lines.
    const QList<Row> rows = db_.database().query(
        net(QStringLiteral("SELECT ") + kProfitMillionths
            + QStringLiteral("as ganancia FROM sale_items si JOIN sales s ON si.id_venta = s.id LEFT JOIN products p ON "
                             "si.id_producto = p.id WHERE s.fecha >= ? AND s.fecha <= ? AND s.anulada = 0")),
        {start, end});
    return rows.isEmpty() ? 0.0 : rangeProducts::profitOf(countOf(rows.first().value(QStringLiteral("ganancia"))));
}

QList<QVariantMap> SalesRepository::getTopProductsInRange(const QString& start, const QString& end)
{
    const QList<Row> rows = db_.database().query(
        net(QStringLiteral("SELECT si.nombre_producto as nombre, SUM(%1) as cantidad, "
                           "SUM(%1 * cents(si.precio_unitario)) as total FROM sale_items si "
                           "JOIN sales s ON si.id_venta = s.id WHERE s.fecha >= ? AND s.fecha <= ? AND s.anulada = 0 "
                           "GROUP BY si.id_producto HAVING SUM(%1) > 0 ORDER BY cantidad DESC LIMIT ?")),
        {start, end, 5});
    QList<QVariantMap> products;
    products.reserve(rows.size());
    for (const Row& row : rows) {
        products.append(QVariantMap{
            {QStringLiteral("nombre"), row.value(QStringLiteral("nombre"))},
            {QStringLiteral("cantidad"), countOf(row.value(QStringLiteral("cantidad")))},
            {QStringLiteral("total"), centsOf(row.value(QStringLiteral("total")))},
        });
    }
    return products;
}

QMap<QString, double> SalesRepository::getSalesByDayInRange(const QString& start, const QString& end)
{
    const QList<Row> rows = db_.database().query(
        net(QStringLiteral("SELECT DATE(s.fecha) as dia, SUM(cents(s.total) - %2) as total FROM sales s "
                           "WHERE s.fecha >= ? AND s.fecha <= ? AND s.anulada = 0 GROUP BY dia ORDER BY dia")),
        {start, end});
    QMap<QString, double> byDay;
    for (const Row& row : rows)
        byDay.insert(row.value(QStringLiteral("dia")).toString(), centsOf(row.value(QStringLiteral("total"))));
    return byDay;
}

QMap<int, double> SalesRepository::getSalesByHourInRange(const QString& start, const QString& end)
{
    const QList<Row> rows = db_.database().query(
        net(QStringLiteral("SELECT CAST(strftime('%H', s.fecha) AS INTEGER) as hora, SUM(cents(s.total) - %2) as total "
                           "FROM sales s WHERE s.fecha >= ? AND s.fecha <= ? AND s.anulada = 0 GROUP BY hora "
                           "ORDER BY hora")),
        {start, end});
    QMap<int, double> byHour;
    for (const Row& row : rows)
        byHour.insert(int(countOf(row.value(QStringLiteral("hora")))), centsOf(row.value(QStringLiteral("total"))));
    return byHour;
}

QVariantMap SalesRepository::getPaymentMethodStatsInRange(const QString& start, const QString& end)
{
    Database& db = db_.database();
    qint64 efectivoTotal = 0, tarjetaTotal = 0;
    qint64 efectivoCount = 0, tarjetaCount = 0;

    // Sales paid at the counter; sales on credit are left out here.
    const QList<Row> sales = db.query(
        net(QStringLiteral("SELECT s.tipo_pago, COUNT(*) as cantidad, COALESCE(SUM(cents(s.total) - %2), 0) as total "
                           "FROM sales s WHERE s.fecha >= ? AND s.fecha <= ? AND s.anulada = 0 AND s.tipo_pago IN "
                           "('efectivo', 'tarjeta') GROUP BY s.tipo_pago")),
        {start, end});
    for (const Row& row : sales) {
        const QString tipo = row.value(QStringLiteral("tipo_pago")).toString();
        const qint64 count = countOf(row.value(QStringLiteral("cantidad")));
        const qint64 total = countOf(row.value(QStringLiteral("total")));
        if (tipo == QLatin1String("efectivo")) {
            efectivoCount += count;
            efectivoTotal = addCents(efectivoTotal, total);
        } else if (tipo == QLatin1String("tarjeta")) {
            tarjetaCount += count;
            tarjetaTotal = addCents(tarjetaTotal, total);
        }
    }

    return withCreditFigures(db, start, end, efectivoCount, efectivoTotal, tarjetaCount, tarjetaTotal);
}

SalesRepository::RangeTotals SalesRepository::getRangeTotals(const QString& start, const QString& end)
{
    Database& db = db_.database();
    RangeTotals t;
    qint64 ventas = 0;
    db.forEach(net(QStringLiteral("SELECT s.total, %2 FROM sales s WHERE s.fecha >= ? AND s.fecha <= ? "
                                  "AND s.anulada = 0 ORDER BY s.fecha DESC")),
               {start, end}, [&](const Statement& st) {
                   ventas = addCents(ventas, toCents(column::real(st, 0, "total")) - st.columnInt(1));
                   ++t.numVentas;
               });
    t.ventasTotales = fromCents(ventas);
    // The same rows and sums as the units and profit queries, read together.
    Statement st = db.cached(
        net(QStringLiteral("SELECT COALESCE(SUM(%1), 0) as total, ") + kProfitMillionths
            + QStringLiteral("as ganancia FROM sale_items si JOIN sales s ON si.id_venta = s.id LEFT JOIN products p ON "
                             "si.id_producto = p.id WHERE s.fecha >= ? AND s.fecha <= ? AND s.anulada = 0")),
        {start, end});
    if (st.step()) {
        t.productosVendidos = countOf(st.columnValue(0));
        t.ganancias = rangeProducts::profitOf(countOf(st.columnValue(1)));
    }
    return t;
}

QList<SaleItem> SalesRepository::getSaleItems(const QString& saleId)
{
    QList<SaleItem> items;
    db_.database().forEach(
        QStringLiteral("SELECT %1 FROM sale_items WHERE id_venta = ?").arg(QLatin1String(SaleItem::kColumns)),
        {saleId}, [&items](const Statement& st) { items.append(SaleItem::fromColumns(st)); });
    return items;
}

namespace {
// One product's sums over (part of) a range.
struct ProductSums {
    qint64 units = 0;
    qint64 cents = 0;
    // The name of its first line, or where the stored figures keep it (period and key).
    QVariant name;
    bool named = false;
    qint64 firstPeriod = 0;
    qint64 key = 0;
};

// What a range report adds up, before it is shaped for the screen: parts of one range (its
// whole days from the stored figures, the cut days at its ends from the sales) add together.
struct Gathered {
    qint64 numVentas = 0;
    qint64 ventas = 0; // cents
    qint64 units = 0;
    qint64 profitMillionths = 0;
    QMap<QString, double> byDay;
    std::array<qint64, 24> byHour{};
    std::array<bool, 24> hourSeen{};
    std::optional<qint64> undatedHour;
    qint64 efectivoCount = 0, efectivoTotal = 0, tarjetaCount = 0, tarjetaTotal = 0;
    std::unordered_map<std::string, ProductSums> products;
    std::optional<ProductSums> noId;

    void addHour(qint64 hour, qint64 cents)
    {
        if (hour < 0) {
            undatedHour = addCents(undatedHour.value_or(0), cents);
        } else if (hour < 24) {
            byHour[size_t(hour)] = addCents(byHour[size_t(hour)], cents);
            hourSeen[size_t(hour)] = true;
        }
    }
    // Adds a product's sums from another part of the range; the name comes from the earlier.
    static void addProduct(ProductSums& into, const ProductSums& part, bool partIsEarlier)
    {
        into.units += part.units;
        into.cents = addCents(into.cents, part.cents);
        if (partIsEarlier) {
            into.name = part.name;
            into.named = part.named;
            into.firstPeriod = part.firstPeriod;
            into.key = part.key;
        }
    }
    // Adds another part of the range, earlier or later than what is here (parts never overlap).
    void add(const Gathered& later, bool partIsEarlier = false)
    {
        numVentas += later.numVentas;
        ventas = addCents(ventas, later.ventas);
        units += later.units;
        profitMillionths = addCents(profitMillionths, later.profitMillionths);
        for (auto it = later.byDay.begin(); it != later.byDay.end(); ++it)
            byDay.insert(it.key(), fromCents(addCents(toCents(byDay.value(it.key())), toCents(*it))));
        for (size_t h = 0; h < 24; ++h)
            if (later.hourSeen[h]) addHour(qint64(h), later.byHour[h]);
        if (later.undatedHour) addHour(-1, *later.undatedHour);
        efectivoCount += later.efectivoCount;
        efectivoTotal = addCents(efectivoTotal, later.efectivoTotal);
        tarjetaCount += later.tarjetaCount;
        tarjetaTotal = addCents(tarjetaTotal, later.tarjetaTotal);
        for (const auto& [id, sums] : later.products) {
            const auto [it, added] = products.try_emplace(id, sums);
            if (!added) addProduct(it->second, sums, partIsEarlier);
        }
        if (later.noId) {
            if (!noId) noId = later.noId;
            else addProduct(*noId, *later.noId, partIsEarlier);
        }
    }
};

// Today's purchase prices of the products whose ids are given: one by one for a few, the
// whole table in one read for many. found(id, exists, compra) is called for each that exists.
template <class Found>
void readPurchasePrices(Database& db, const std::vector<const std::string*>& ids, const Found& found)
{
    auto onRow = [&](const Statement& st) {
        const QByteArrayView id = st.columnUtf8(0);
        found(id, st.isNull(1) ? std::nullopt : std::optional<double>(st.columnDouble(1)));
    };
    std::string wanted;
    if (ids.size() <= 2000) {
        // The ids go in as one bound JSON array.
        nlohmann::json list = nlohmann::json::array();
        for (const std::string* id : ids) list.push_back(*id);
        try {
            wanted = list.dump();
        } catch (const nlohmann::json::exception&) {
            // An id that is not UTF-8 cannot travel as JSON: the whole table is read instead.
            wanted.clear();
        }
    }
    if (!wanted.empty()) {
        db.forEach(QStringLiteral("SELECT id, precio_compra FROM products WHERE id IN (SELECT value FROM json_each(?))"),
                   {QString::fromStdString(wanted)}, onRow);
    } else {
        db.forEach(QStringLiteral("SELECT id, precio_compra FROM products"), {}, onRow);
    }
}

// The one pass over the range's sales and their lines.
Gathered gatherFromSales(Database& db, const QString& start, const QString& end)
{
    Gathered g;
    // The range's sales, oldest first as the date index yields them: the order the grouped
    // queries add them in. Every sum in cents, as the single queries add them.
    QByteArray day;
    double* dayTotal = nullptr;
    qint64 dayCents = 0;
    db.forEach(net(QStringLiteral("SELECT DATE(s.fecha), CAST(strftime('%H', s.fecha) AS INTEGER), s.total, "
                                  "s.tipo_pago, %2 FROM sales s WHERE s.fecha >= ? AND s.fecha <= ? AND s.anulada = 0 "
                                  "ORDER BY s.fecha")),
               {start, end}, [&](const Statement& st) {
                   const qint64 total = toCents(column::real(st, 2, "total")) - st.columnInt(4);
                   ++g.numVentas;
                   if (st.isNull(2)) return;
                   g.ventas = addCents(g.ventas, total);
                   const QByteArrayView dayText = st.columnUtf8(0);
                   // Sales come day by day, so the day's entry is looked up once per day.
                   if (!dayTotal || dayText != QByteArrayView(day)) {
                       day = dayText.toByteArray();
                       dayTotal = &g.byDay[QString::fromUtf8(day)];
                       dayCents = toCents(*dayTotal);
                   }
                   dayCents = addCents(dayCents, total);
                   *dayTotal = fromCents(dayCents);
                   g.addHour(st.isNull(1) ? -1 : st.columnInt(1), total);
                   const QByteArrayView tipo = st.columnUtf8(3);
                   if (tipo == QByteArrayView("efectivo")) {
                       ++g.efectivoCount;
                       g.efectivoTotal = addCents(g.efectivoTotal, total);
                   } else if (tipo == QByteArrayView("tarjeta")) {
                       ++g.tarjetaCount;
                       g.tarjetaTotal = addCents(g.tarjetaTotal, total);
                   }
               });

    // The lines, in the order the grouped queries read them.
    std::string key;
    db.forEach(net(QStringLiteral("SELECT si.id_producto, si.nombre_producto, %1, si.precio_unitario "
                                  "FROM sale_items si JOIN sales s ON si.id_venta = s.id "
                                  "WHERE s.fecha >= ? AND s.fecha <= ? AND s.anulada = 0")),
               {start, end}, [&](const Statement& st) {
                   const qint64 cantidad = st.columnInt(2);
                   g.units += cantidad;
                   ProductSums* product = nullptr;
                   if (st.isNull(0)) {
                       if (!g.noId) g.noId.emplace();
                       product = &*g.noId;
                   } else {
                       const QByteArrayView id = st.columnUtf8(0);
                       key.assign(id.data(), size_t(id.size()));
                       product = &g.products[key];
                   }
                   // SQLite keeps the name of the group's first line.
                   if (!product->named) {
                       product->name = st.columnValue(1);
                       product->named = true;
                   }
                   product->units += cantidad;
                   if (!st.isNull(3))
                       product->cents = addCents(product->cents, mulCents(toCents(st.columnDouble(3)), cantidad));
               });

    std::vector<const std::string*> ids;
    ids.reserve(g.products.size());
    for (const auto& [id, sums] : g.products) ids.push_back(&id);
    std::unordered_map<std::string, std::optional<double>> prices;
    readPurchasePrices(db, ids, [&](QByteArrayView id, std::optional<double> compra) {
        key.assign(id.data(), size_t(id.size()));
        if (g.products.count(key)) prices[key] = compra;
    });
    // Lines without a product id match no product: they earn 10 %.
    if (g.noId) g.profitMillionths = rangeProducts::profitMillionths(g.noId->units, g.noId->cents, false, false, std::nullopt);
    for (const auto& [id, sums] : g.products) {
        const auto price = prices.find(id);
        const bool exists = price != prices.end();
        g.profitMillionths = addCents(g.profitMillionths, rangeProducts::profitMillionths(sums.units, sums.cents, exists,
                                                                           rangeProducts::isManualId(QByteArrayView(id)),
                                                                           exists ? price->second : std::nullopt));
    }
    return g;
}

// The stored periods that cover first..last exactly, oldest first: whole years as yyyy,
// whole months as yyyymm, the other days as yyyymmdd. Each pair is an inclusive range.
std::vector<std::pair<qint64, qint64>> periodsOf(QDate first, const QDate& last)
{
    auto dayNumber = [](const QDate& d) { return qint64(d.year()) * 10000 + d.month() * 100 + d.day(); };
    auto monthNumber = [](const QDate& d) { return qint64(d.year()) * 100 + d.month(); };
    std::vector<std::pair<qint64, qint64>> periods;
    while (first <= last) {
        if (first.dayOfYear() == 1 && QDate(first.year(), 12, 31) <= last) {
            int year = first.year();
            while (QDate(year + 1, 12, 31) <= last) ++year;
            periods.emplace_back(first.year(), year);
            first = QDate(year + 1, 1, 1);
        } else if (first.day() == 1 && first.addMonths(1).addDays(-1) <= last) {
            QDate month = first;
            while (month.month() < 12 && month.addMonths(2).addDays(-1) <= last) month = month.addMonths(1);
            periods.emplace_back(monthNumber(first), monthNumber(month));
            first = month.addMonths(1);
        } else {
            const QDate to = std::min(QDate(first.year(), first.month(), first.daysInMonth()), last);
            periods.emplace_back(dayNumber(first), dayNumber(to));
            first = to.addDays(1);
        }
    }
    return periods;
}

// The whole days first..last from the figures the writers keep per day.
Gathered gatherFromDays(Database& db, const QDate& first, const QDate& last)
{
    Gathered g;
    const QString from = first.toString(QStringLiteral("yyyy-MM-dd")), to = last.toString(QStringLiteral("yyyy-MM-dd"));
    db.forEach(QStringLiteral("SELECT dia, ventas, total, efectivo_ventas, efectivo_total, tarjeta_ventas, tarjeta_total "
                              "FROM report_days WHERE dia >= ? AND dia <= ?"),
               {from, to}, [&](const Statement& st) {
                   // A day whose every sale was voided has no sales left to show.
                   if (st.columnInt(1) <= 0) return;
                   g.numVentas += st.columnInt(1);
                   g.ventas = addCents(g.ventas, st.columnInt(2));
                   g.byDay.insert(st.columnText(0), fromCents(st.columnInt(2)));
                   g.efectivoCount += st.columnInt(3);
                   g.efectivoTotal = addCents(g.efectivoTotal, st.columnInt(4));
                   g.tarjetaCount += st.columnInt(5);
                   g.tarjetaTotal = addCents(g.tarjetaTotal, st.columnInt(6));
               });
    db.forEach(QStringLiteral("SELECT hora, SUM(ventas), SUM(total) FROM report_hours WHERE dia >= ? AND dia <= ? "
                              "GROUP BY hora"),
               {from, to}, [&](const Statement& st) {
                   if (st.columnInt(1) > 0) g.addHour(st.columnInt(0), st.columnInt(2));
               });

    // Each product's units and cents, from its whole years, whole months and other days.
    std::vector<ProductSums> byKey;
    std::vector<qint64> keys;
    for (const auto& [lo, hi] : periodsOf(first, last)) {
        db.forEach(QStringLiteral("SELECT periodo, clave, unidades, total FROM report_products "
                                  "WHERE periodo >= ? AND periodo <= ?"),
                   {lo, hi}, [&](const Statement& st) {
                       const qint64 key = st.columnInt(1);
                       if (key <= 0) return;
                       if (size_t(key) >= byKey.size()) byKey.resize(std::max(size_t(key) + 1, byKey.size() * 2));
                       ProductSums& sums = byKey[size_t(key)];
                       // Periods come oldest first: the first one seen holds the name.
                       if (sums.firstPeriod == 0) {
                           sums.firstPeriod = st.columnInt(0);
                           sums.key = key;
                           keys.push_back(key);
                       }
                       sums.units += st.columnInt(2);
                       sums.cents = addCents(sums.cents, st.columnInt(3));
                       g.units += st.columnInt(2);
                   });
    }
    if (keys.empty()) return g;

    // The products' ids and today's purchase prices: by key for a short range, the whole
    // table in one read for a long one.
    auto add = [&](qint64 key, QByteArrayView id, bool exists, std::optional<double> compra) {
        if (key <= 0 || size_t(key) >= byKey.size() || byKey[size_t(key)].firstPeriod == 0) return;
        const ProductSums& sums = byKey[size_t(key)];
        g.profitMillionths = addCents(g.profitMillionths, rangeProducts::profitMillionths(sums.units, sums.cents, exists,
                                                                           rangeProducts::isManualId(id), compra));
        g.products.emplace(std::string(id.data(), size_t(id.size())), sums);
    };
    auto compraOf = [](const Statement& st, int column) {
        return st.isNull(column) ? std::nullopt : std::optional<double>(st.columnDouble(column));
    };
    // The products' ids, whether they still exist and their purchase prices, kept beside
    // their keys: by key for a short range, the whole table in one read for a long one.
    g.products.reserve(keys.size());
    auto onKey = [&](const Statement& st) {
        add(st.columnInt(0), st.columnUtf8(1), st.columnInt(2) != 0, compraOf(st, 3));
    };
    const QString keySql = QStringLiteral("SELECT clave, id_producto, existe, compra FROM report_product_keys");
    if (keys.size() <= 2000) {
        QStringList list;
        list.reserve(qsizetype(keys.size()));
        for (const qint64 key : keys) list << QString::number(key);
        db.forEach(keySql + QStringLiteral(" WHERE clave IN (SELECT value FROM json_each(?))"),
                   {QStringLiteral("[%1]").arg(list.join(QLatin1Char(',')))}, onKey);
    } else {
        db.forEach(keySql, {}, onKey);
    }
    return g;
}

// The report the screen shows from what was added up.
SalesRepository::RangeReport shapeReport(Database& db, const Gathered& g, const QString& start, const QString& end)
{
    SalesRepository::RangeReport report;
    report.totals.numVentas = g.numVentas;
    report.totals.ventasTotales = fromCents(g.ventas);
    report.totals.productosVendidos = g.units;
    report.totals.ganancias = rangeProducts::profitOf(g.profitMillionths);
    report.byDay = g.byDay;
    // A sale without a readable hour groups under NULL, which the hour 0 group replaces.
    if (g.undatedHour) report.byHour.insert(0, fromCents(*g.undatedHour));
    for (int h = 0; h < 24; ++h)
        if (g.hourSeen[size_t(h)]) report.byHour.insert(h, fromCents(g.byHour[size_t(h)]));
    report.paymentStats =
        withCreditFigures(db, start, end, g.efectivoCount, g.efectivoTotal, g.tarjetaCount, g.tarjetaTotal);

    // Most units first; among equals the group read last (the larger id) comes first. The
    // lines without a product id group under NULL, which SQLite reads first. Products whose
    // every unit came back are no longer among the sold ones.
    using Ranked = std::pair<const std::string*, const ProductSums*>;
    std::vector<Ranked> ranked;
    ranked.reserve(g.products.size() + 1);
    if (g.noId && g.noId->units > 0) ranked.emplace_back(nullptr, &*g.noId);
    for (const auto& [id, sums] : g.products)
        if (sums.units > 0) ranked.emplace_back(&id, &sums);
    const size_t shown = std::min<size_t>(5, ranked.size());
    std::partial_sort(ranked.begin(), ranked.begin() + qsizetype(shown), ranked.end(),
                      [](const Ranked& a, const Ranked& b) {
                          return rangeProducts::ranksBefore(a.second->units, a.first, b.second->units, b.first);
                      });
    for (size_t i = 0; i < shown; ++i) {
        const ProductSums& sums = *ranked[i].second;
        QVariant name = sums.name;
        if (!sums.named)
            db.forEach(QStringLiteral("SELECT nombre FROM report_products WHERE periodo = ? AND clave = ?"),
                       {sums.firstPeriod, sums.key}, [&](const Statement& st) { name = st.columnValue(0); });
        report.topProducts.append(QVariantMap{
            {QStringLiteral("nombre"), name},
            {QStringLiteral("cantidad"), sums.units},
            {QStringLiteral("total"), fromCents(sums.cents)},
        });
    }
    return report;
}

// The whole days a range covers: from the day of start when start is at or before its
// midnight (else the next day), to the day of end when end is at or after its last
// microsecond (else the day before).
bool wholeDaysOf(const QString& start, const QString& end, QDate& first, QDate& last)
{
    const QString firstDay = start.left(10), lastDay = end.left(10);
    first = QDate::fromString(firstDay, QStringLiteral("yyyy-MM-dd"));
    last = QDate::fromString(lastDay, QStringLiteral("yyyy-MM-dd"));
    if (!first.isValid() || !last.isValid()) return false;
    if (start > firstDay + QStringLiteral("T00:00:00.000")) first = first.addDays(1);
    if (end < lastDay + QStringLiteral("T23:59:59.999999")) last = last.addDays(-1);
    return true;
}
} // namespace

SalesRepository::RangeReport SalesRepository::getRangeReportOnePass(const QString& start, const QString& end)
{
    Database& db = db_.database();
    return shapeReport(db, gatherFromSales(db, start, end), start, end);
}

SalesRepository::RangeReport SalesRepository::getRangeReport(const QString& start, const QString& end)
{
    Database& db = db_.database();
    QDate first, last;
    // A range without a whole day, or one that is not made of dates, is read from its sales.
    if (!wholeDaysOf(start, end, first, last) || first > last) return getRangeReportOnePass(start, end);
    // The cut day at each end from its sales, the whole days between from the stored figures.
    auto dayText = [](const QDate& d) { return d.toString(QStringLiteral("yyyy-MM-dd")); };
    Gathered g = gatherFromDays(db, first, last);
    if (start < dayText(first) + QStringLiteral("T00:00:00.000"))
        g.add(gatherFromSales(db, start, dayText(first.addDays(-1)) + QStringLiteral("T23:59:59.999999")), true);
    if (end > dayText(last) + QStringLiteral("T23:59:59.999999"))
        g.add(gatherFromSales(db, dayText(last.addDays(1)) + QStringLiteral("T00:00:00.000"), end));
    return shapeReport(db, g, start, end);
}
