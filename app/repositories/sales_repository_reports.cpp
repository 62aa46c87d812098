// Report and history reads of SalesRepository. Every range passes start and end, in that
// order, as the two bound parameters; stored timestamps are fixed-width texts, so comparing
// them as strings compares them as times.
#include "repositories/sales_repository.h"

#include "core/amount.h"
#include "core/clock.h"
#include "core/database/database_helper.h"
#include "models/row_reader.h"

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
// Fills %1 with the net units and %2 with the refunds above.
QString net(QString sql) { return sql.replace(QLatin1String("%1"), kNetCantidad).replace(QLatin1String("%2"), kRefunded); }

// A NULL aggregate reads as zero.
qint64 countOf(const QVariant& v) { return v.isValid() ? v.toLongLong() : 0; }
double totalOf(const QVariant& v) { return v.isValid() ? v.toDouble() : 0.0; }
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
    // lines of deleted products are credited a flat 10 %.
    const QList<Row> rows = db_.database().query(
        net(QStringLiteral("SELECT COALESCE( SUM( CASE WHEN p.id IS NULL OR si.id_producto LIKE 'manual_%' "
                           "THEN (%1 * si.precio_unitario * 0.10) "
                           "ELSE (%1 * (si.precio_unitario - p.precio_compra)) END ), 0 ) as ganancia "
                           "FROM sale_items si JOIN sales s ON si.id_venta = s.id LEFT JOIN products p ON "
                           "si.id_producto = p.id WHERE s.fecha >= ? AND s.fecha <= ? AND s.anulada = 0")),
        {start, end});
    return rows.isEmpty() ? 0.0 : totalOf(rows.first().value(QStringLiteral("ganancia")));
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
        net(QStringLiteral("SELECT COALESCE(SUM(%1), 0) as total, "
                           "COALESCE( SUM( CASE WHEN p.id IS NULL OR si.id_producto LIKE 'manual_%' "
                           "THEN (%1 * si.precio_unitario * 0.10) "
                           "ELSE (%1 * (si.precio_unitario - p.precio_compra)) END ), 0 ) as ganancia "
                           "FROM sale_items si JOIN sales s ON si.id_venta = s.id LEFT JOIN products p ON "
                           "si.id_producto = p.id WHERE s.fecha >= ? AND s.fecha <= ? AND s.anulada = 0")),
        {start, end});
    if (st.step()) {
        t.productosVendidos = countOf(st.columnValue(0));
        t.ganancias = totalOf(st.columnValue(1));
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

SalesRepository::RangeReport SalesRepository::getRangeReport(const QString& start, const QString& end)
{
    Database& db = db_.database();
    RangeReport report;

    // The range's sales, oldest first as the date index yields them: the order the grouped
    // queries add them in.
    // Every sum in cents, as the single queries add them.
    qint64 ventas = 0;
    std::array<qint64, 24> byHour{};
    std::array<bool, 24> hourSeen{};
    std::optional<qint64> undatedHour;
    QByteArray day;
    double* dayTotal = nullptr;
    qint64 dayCents = 0;
    qint64 efectivoTotal = 0, tarjetaTotal = 0;
    qint64 efectivoCount = 0, tarjetaCount = 0;
    db.forEach(net(QStringLiteral("SELECT DATE(s.fecha), CAST(strftime('%H', s.fecha) AS INTEGER), s.total, "
                                  "s.tipo_pago, %2 FROM sales s WHERE s.fecha >= ? AND s.fecha <= ? AND s.anulada = 0 "
                                  "ORDER BY s.fecha")),
               {start, end}, [&](const Statement& st) {
                   const qint64 total = toCents(column::real(st, 2, "total")) - st.columnInt(4);
                   ++report.totals.numVentas;
                   if (st.isNull(2)) return;
                   ventas = addCents(ventas, total);
                   const QByteArrayView dayText = st.columnUtf8(0);
                   // Sales come day by day, so the day's entry is looked up once per day.
                   if (!dayTotal || dayText != QByteArrayView(day)) {
                       day = dayText.toByteArray();
                       dayTotal = &report.byDay[QString::fromUtf8(day)];
                       dayCents = toCents(*dayTotal);
                   }
                   dayCents = addCents(dayCents, total);
                   *dayTotal = fromCents(dayCents);
                   if (st.isNull(1)) {
                       undatedHour = addCents(undatedHour.value_or(0), total);
                   } else if (const qint64 hour = st.columnInt(1); hour >= 0 && hour < 24) {
                       byHour[size_t(hour)] = addCents(byHour[size_t(hour)], total);
                       hourSeen[size_t(hour)] = true;
                   }
                   const QByteArrayView tipo = st.columnUtf8(3);
                   if (tipo == QByteArrayView("efectivo")) {
                       ++efectivoCount;
                       efectivoTotal = addCents(efectivoTotal, total);
                   } else if (tipo == QByteArrayView("tarjeta")) {
                       ++tarjetaCount;
                       tarjetaTotal = addCents(tarjetaTotal, total);
                   }
               });
    report.totals.ventasTotales = fromCents(ventas);
    // A sale without a readable hour groups under NULL, which the hour 0 group replaces.
    if (undatedHour) report.byHour.insert(0, fromCents(*undatedHour));
    for (int h = 0; h < 24; ++h)
        if (hourSeen[size_t(h)]) report.byHour.insert(h, fromCents(byHour[size_t(h)]));
    report.paymentStats = withCreditFigures(db, start, end, efectivoCount, efectivoTotal, tarjetaCount, tarjetaTotal);

    // The lines, in the order the grouped queries read them.
    struct Product {
        QVariant nombre;
        bool named = false;
        qint64 cantidad = 0;
        qint64 total = 0; // cents
        // Today's purchase price, when the product still exists and has one.
        std::optional<double> compra;
        bool exists = false;
    };
    // Kept until the purchase prices are known, then added up in this same order.
    struct PricedLine {
        const Product* product;
        qint64 cantidad;
        double precio;
        double line;
        bool manual;
    };
    std::unordered_map<std::string, Product> products;
    std::optional<Product> noId;
    std::vector<PricedLine> priced;
    std::string key;
    db.forEach(net(QStringLiteral("SELECT si.id_producto, si.nombre_producto, %1, si.precio_unitario "
                                  "FROM sale_items si JOIN sales s ON si.id_venta = s.id "
                                  "WHERE s.fecha >= ? AND s.fecha <= ? AND s.anulada = 0")),
               {start, end}, [&](const Statement& st) {
                   const qint64 cantidad = st.columnInt(2);
                   report.totals.productosVendidos += cantidad;

                   Product* product = nullptr;
                   const QByteArrayView id = st.columnUtf8(0);
                   if (st.isNull(0)) {
                       if (!noId) noId.emplace();
                       product = &*noId;
                   } else {
                       key.assign(id.data(), size_t(id.size()));
                       auto it = products.try_emplace(key).first;
                       product = &it->second;
                   }
                   // SQLite keeps the name of the group's first line.
                   if (!product->named) {
                       product->nombre = st.columnValue(1);
                       product->named = true;
                   }
                   product->cantidad += cantidad;
                   if (st.isNull(3)) return;
                   const double precio = st.columnDouble(3);
                   const double line = double(cantidad) * precio;
                   product->total = addCents(product->total, mulCents(toCents(precio), cantidad));
                   // An id of "manual", in any case, and at least one more character, as
                   // LIKE 'manual_%' reads it.
                   const bool manual =
                       id.size() > 6 && QByteArrayView(id.data(), 6).compare("manual", Qt::CaseInsensitive) == 0;
                   priced.push_back({product, cantidad, precio, line, manual});
               });

    // Today's purchase prices of the products sold: one by one for a short range, the whole
    // table in one read for a long one.
    auto setPrice = [](Product& product, const Statement& st, int column) {
        product.exists = true;
        if (!st.isNull(column)) product.compra = st.columnDouble(column);
    };
    auto findProduct = [&](const Statement& st) {
        const QByteArrayView id = st.columnUtf8(0);
        key.assign(id.data(), size_t(id.size()));
        if (auto it = products.find(key); it != products.end()) setPrice(it->second, st, 1);
    };
    std::string wanted;
    if (products.size() <= 2000) {
        // The ids go in as one bound JSON array.
        nlohmann::json ids = nlohmann::json::array();
        for (const auto& [id, product] : products) ids.push_back(id);
        try {
            wanted = ids.dump();
        } catch (const nlohmann::json::exception&) {
            // An id that is not UTF-8 cannot travel as JSON: the whole table is read instead.
            wanted.clear();
        }
    }
    if (!wanted.empty()) {
        db.forEach(QStringLiteral("SELECT id, precio_compra FROM products WHERE id IN (SELECT value FROM json_each(?))"),
                   {QString::fromStdString(wanted)}, findProduct);
    } else {
        db.forEach(QStringLiteral("SELECT id, precio_compra FROM products"), {}, findProduct);
    }
    // Manual lines and lines of deleted products earn 10 %; a product without a purchase
    // price adds nothing.
    for (const PricedLine& l : priced) {
        if (!l.product->exists || l.manual)
            report.totals.ganancias += l.line * 0.10;
        else if (l.product->compra)
            report.totals.ganancias += double(l.cantidad) * (l.precio - *l.product->compra);
    }

    // Most units first; among equals the group read last (the larger id) comes first. The
    // lines without a product id group under NULL, which SQLite reads first.
    using Ranked = std::pair<const std::string*, const Product*>;
    std::vector<Ranked> ranked;
    ranked.reserve(products.size() + 1);
    // Products whose every unit came back are no longer among the sold ones.
    if (noId && noId->cantidad > 0) ranked.emplace_back(nullptr, &*noId);
    for (const auto& [id, product] : products)
        if (product.cantidad > 0) ranked.emplace_back(&id, &product);
    const size_t shown = std::min<size_t>(5, ranked.size());
    std::partial_sort(ranked.begin(), ranked.begin() + qsizetype(shown), ranked.end(),
                      [](const Ranked& a, const Ranked& b) {
                          if (a.second->cantidad != b.second->cantidad) return a.second->cantidad > b.second->cantidad;
                          if (!a.first || !b.first) return b.first == nullptr && a.first != nullptr;
                          return *a.first > *b.first;
                      });
    for (size_t i = 0; i < shown; ++i)
        report.topProducts.append(QVariantMap{
            {QStringLiteral("nombre"), ranked[i].second->nombre},
            {QStringLiteral("cantidad"), ranked[i].second->cantidad},
            {QStringLiteral("total"), fromCents(ranked[i].second->total)},
        });
    return report;
}
