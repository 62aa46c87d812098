#include "core/database/report_aggregates.h"

#include "core/database/sqlite.h"

#include <QStringList>

namespace reportAggregates {
namespace {
// A stamp's day as text, its day as the integer yyyymmdd, and its hour (-1 when unreadable).
QString dayText(const QString& stamp) { return QStringLiteral("substr(%1, 1, 10)").arg(stamp); }
QString dayNumber(const QString& stamp)
{
    return QStringLiteral("CAST(substr(%1, 1, 4) || substr(%1, 6, 2) || substr(%1, 9, 2) AS INTEGER)").arg(stamp);
}
QString hourOf(const QString& stamp)
{
    return QStringLiteral("COALESCE(CAST(strftime('%H', %1) AS INTEGER), -1)").arg(stamp);
}
// What the sale's returns refunded, in cents.
QString refundedOf(const QString& saleId)
{
    return QStringLiteral("COALESCE((SELECT SUM(cents(r.total)) FROM sale_returns r WHERE r.id_venta = %1), 0)")
        .arg(saleId);
}
// A line's units still sold: what was sold less what came back.
QString netUnitsOf(const QString& line)
{
    return QStringLiteral(
               "(%1.cantidad - COALESCE((SELECT SUM(ri.cantidad) FROM sale_return_items ri WHERE ri.id_item = %1.id), 0))")
        .arg(line);
}

// Adds to the day and hour of sale `s` (selected by `from`): `count` sales and `cents` money,
// counted under the sale's payment type. The negative of a figure takes it away.
QStringList addToDays(const QString& from, const QString& count, const QString& cents)
{
    const QString efectivo = QStringLiteral("CASE WHEN s.tipo_pago = 'efectivo' THEN %1 ELSE 0 END");
    const QString tarjeta = QStringLiteral("CASE WHEN s.tipo_pago = 'tarjeta' THEN %1 ELSE 0 END");
    return {
        QStringLiteral("INSERT INTO report_days (dia, ventas, total, efectivo_ventas, efectivo_total, tarjeta_ventas, "
                       "tarjeta_total) SELECT %1, %2, %3, %4, %5, %6, %7 %8 ON CONFLICT(dia) DO UPDATE SET "
                       "ventas = ventas + excluded.ventas, total = total + excluded.total, "
                       "efectivo_ventas = efectivo_ventas + excluded.efectivo_ventas, "
                       "efectivo_total = efectivo_total + excluded.efectivo_total, "
                       "tarjeta_ventas = tarjeta_ventas + excluded.tarjeta_ventas, "
                       "tarjeta_total = tarjeta_total + excluded.tarjeta_total")
            .arg(dayText(QStringLiteral("s.fecha")), count, cents, efectivo.arg(count), efectivo.arg(cents),
                 tarjeta.arg(count), tarjeta.arg(cents), from),
        QStringLiteral("INSERT INTO report_hours (dia, hora, ventas, total) SELECT %1, %2, %3, %4 %5 "
                       "ON CONFLICT(dia, hora) DO UPDATE SET ventas = ventas + excluded.ventas, "
                       "total = total + excluded.total")
            .arg(dayText(QStringLiteral("s.fecha")), hourOf(QStringLiteral("s.fecha")), count, cents, from),
    };
}

// Adds the lines chosen by `lines` (columns clave, nombre, u for units, c for cents, d for the
// day number and f for the sale's stamp) to their product's day, month and year. A period's
// name is its earliest line's (by stamp; the line written first among equal stamps), as the
// one pass over the lines reads it.
QString addToProducts(const QString& lines)
{
    return QStringLiteral("INSERT INTO report_products (periodo, clave, nombre, primera, unidades, total) "
                          "SELECT l.d / v.divisor, l.clave, l.nombre, l.f, l.u, l.c FROM (%1) l, "
                          "(SELECT 1 AS divisor UNION ALL SELECT 100 UNION ALL SELECT 10000) v WHERE true "
                          "ON CONFLICT(periodo, clave) DO UPDATE SET unidades = unidades + excluded.unidades, "
                          "total = total + excluded.total, "
                          "nombre = CASE WHEN excluded.primera < primera THEN excluded.nombre ELSE nombre END, "
                          "primera = MIN(primera, excluded.primera)")
        .arg(lines);
}

QString trigger(const QString& name, const QString& when, const QStringList& statements)
{
    return QStringLiteral("CREATE TRIGGER IF NOT EXISTS %1 %2 BEGIN %3; END").arg(name, when, statements.join(QStringLiteral("; ")));
}

// The lines of sale `saleId`, still sold, as addToProducts reads them; sign -1 takes them away.
QString saleLines(const QString& saleId, const QString& sign)
{
    return QStringLiteral("SELECT k.clave AS clave, si.nombre_producto AS nombre, %1 * %2 AS u, "
                          "%1 * %2 * cents(si.precio_unitario) AS c, %3 AS d, s.fecha AS f FROM sale_items si "
                          "JOIN sales s ON s.id = si.id_venta JOIN report_product_keys k ON k.id_producto = si.id_producto "
                          "WHERE si.id_venta = %4")
        .arg(sign, netUnitsOf(QStringLiteral("si")), dayNumber(QStringLiteral("s.fecha")), saleId);
}

// The whole of a sale not voided (its count, net money and net lines), added or taken away
// when it is voided or brought back.
QStringList wholeSale(const QString& sign)
{
    QStringList statements = addToDays(QStringLiteral("FROM sales s WHERE s.id = NEW.id"), sign,
                                       QStringLiteral("%1 * (cents(s.total) - %2)").arg(sign, refundedOf(QStringLiteral("s.id"))));
    statements << addToProducts(saleLines(QStringLiteral("NEW.id"), sign));
    return statements;
}
} // namespace

void createSchema(Database& db)
{
    db.executeScript(QStringLiteral(
        "CREATE TABLE IF NOT EXISTS report_days ( dia TEXT PRIMARY KEY, ventas INTEGER NOT NULL DEFAULT 0, "
        "total INTEGER NOT NULL DEFAULT 0, efectivo_ventas INTEGER NOT NULL DEFAULT 0, "
        "efectivo_total INTEGER NOT NULL DEFAULT 0, tarjeta_ventas INTEGER NOT NULL DEFAULT 0, "
        "tarjeta_total INTEGER NOT NULL DEFAULT 0 ) WITHOUT ROWID;"
        "CREATE TABLE IF NOT EXISTS report_hours ( dia TEXT NOT NULL, hora INTEGER NOT NULL, "
        "ventas INTEGER NOT NULL DEFAULT 0, total INTEGER NOT NULL DEFAULT 0, PRIMARY KEY (dia, hora) ) WITHOUT ROWID;"
        "CREATE TABLE IF NOT EXISTS report_product_keys ( clave INTEGER PRIMARY KEY, id_producto TEXT NOT NULL UNIQUE, "
        "existe INTEGER NOT NULL DEFAULT 0, compra REAL );"
        "CREATE TABLE IF NOT EXISTS report_products ( periodo INTEGER NOT NULL, clave INTEGER NOT NULL, "
        "nombre TEXT, primera TEXT, unidades INTEGER NOT NULL DEFAULT 0, total INTEGER NOT NULL DEFAULT 0, "
        "PRIMARY KEY (periodo, clave) ) WITHOUT ROWID;"));

    const QStringList triggers = {
        // A new sale and its lines.
        trigger(QStringLiteral("report_sale_added"), QStringLiteral("AFTER INSERT ON sales WHEN NEW.anulada = 0"),
                addToDays(QStringLiteral("FROM sales s WHERE s.id = NEW.id"), QStringLiteral("1"),
                          QStringLiteral("cents(s.total)"))),
        trigger(QStringLiteral("report_line_added"), QStringLiteral("AFTER INSERT ON sale_items"),
                {QStringLiteral("INSERT OR IGNORE INTO report_product_keys (id_producto, existe, compra) "
                                "SELECT NEW.id_producto, p.id IS NOT NULL, p.precio_compra FROM (SELECT 1) "
                                "LEFT JOIN products p ON p.id = NEW.id_producto"),
                 addToProducts(QStringLiteral("SELECT k.clave AS clave, NEW.nombre_producto AS nombre, NEW.cantidad AS u, "
                                              "NEW.cantidad * cents(NEW.precio_unitario) AS c, %1 AS d, s.fecha AS f FROM sales s "
                                              "JOIN report_product_keys k ON k.id_producto = NEW.id_producto "
                                              "WHERE s.id = NEW.id_venta AND s.anulada = 0")
                                   .arg(dayNumber(QStringLiteral("s.fecha"))))}),
        // A return takes its money off its sale's day and hour, and its units off the line's
        // product; a voided sale is already out of the figures.
        trigger(QStringLiteral("report_return_added"), QStringLiteral("AFTER INSERT ON sale_returns"),
                addToDays(QStringLiteral("FROM sales s WHERE s.id = NEW.id_venta AND s.anulada = 0"), QStringLiteral("0"),
                          QStringLiteral("-cents(NEW.total)"))),
        trigger(QStringLiteral("report_returned_line_added"), QStringLiteral("AFTER INSERT ON sale_return_items"),
                {addToProducts(QStringLiteral("SELECT k.clave AS clave, si.nombre_producto AS nombre, -NEW.cantidad AS u, "
                                              "-NEW.cantidad * cents(si.precio_unitario) AS c, %1 AS d, s.fecha AS f FROM sale_items si "
                                              "JOIN sales s ON s.id = si.id_venta "
                                              "JOIN report_product_keys k ON k.id_producto = si.id_producto "
                                              "WHERE si.id = NEW.id_item AND s.anulada = 0")
                                   .arg(dayNumber(QStringLiteral("s.fecha"))))}),
        // A void takes out what is left of the sale (usually only its count: the void's own
        // return took the rest); bringing a sale back adds it again.
        trigger(QStringLiteral("report_sale_voided"),
                QStringLiteral("AFTER UPDATE OF anulada ON sales WHEN OLD.anulada = 0 AND NEW.anulada != 0"),
                wholeSale(QStringLiteral("-1"))),
        // Each sold product's purchase price as it is today, beside its key, so a long report
        // reads them without a lookup per product.
        trigger(QStringLiteral("report_product_added"), QStringLiteral("AFTER INSERT ON products"),
                {QStringLiteral("UPDATE report_product_keys SET existe = 1, compra = NEW.precio_compra "
                                "WHERE id_producto = NEW.id")}),
        trigger(QStringLiteral("report_product_changed"), QStringLiteral("AFTER UPDATE OF id, precio_compra ON products"),
                {QStringLiteral("UPDATE report_product_keys SET existe = 0, compra = NULL "
                                "WHERE id_producto = OLD.id AND OLD.id IS NOT NEW.id"),
                 QStringLiteral("UPDATE report_product_keys SET existe = 1, compra = NEW.precio_compra "
                                "WHERE id_producto = NEW.id")}),
        trigger(QStringLiteral("report_product_removed"), QStringLiteral("AFTER DELETE ON products"),
                {QStringLiteral("UPDATE report_product_keys SET existe = 0, compra = NULL WHERE id_producto = OLD.id")}),
        trigger(QStringLiteral("report_sale_restored"),
                QStringLiteral("AFTER UPDATE OF anulada ON sales WHEN OLD.anulada != 0 AND NEW.anulada = 0"),
                wholeSale(QStringLiteral("1"))),
    };
    for (const QString& sql : triggers) db.executeScript(sql);
}

void build(Database& db, const std::function<void(int, int)>& progress)
{
    db.executeScript(QStringLiteral("DELETE FROM report_days; DELETE FROM report_hours; DELETE FROM report_products;"));
    // One step a month of sales, then the years.
    QStringList months;
    for (const Row& row : db.query(QStringLiteral("SELECT DISTINCT substr(fecha, 1, 7) FROM sales ORDER BY 1")))
        months << row.first().toString();
    const int total = int(months.size()) + 1;
    if (progress) progress(0, total);

    // Each sale once, with its net money; each line once, with its net units.
    const QString sales = QStringLiteral("(SELECT s.fecha AS fecha, s.tipo_pago AS tipo_pago, cents(s.total) - %1 AS neto "
                                         "FROM sales s WHERE s.fecha >= ?1 AND s.fecha < ?2 AND s.anulada = 0)")
                              .arg(refundedOf(QStringLiteral("s.id")));
    const QString byDay = QStringLiteral(
        "INSERT INTO report_days (dia, ventas, total, efectivo_ventas, efectivo_total, tarjeta_ventas, tarjeta_total) "
        "SELECT %1, COUNT(*), SUM(neto), SUM(tipo_pago = 'efectivo'), SUM(CASE WHEN tipo_pago = 'efectivo' THEN neto ELSE 0 END), "
        "SUM(tipo_pago = 'tarjeta'), SUM(CASE WHEN tipo_pago = 'tarjeta' THEN neto ELSE 0 END) FROM %2 GROUP BY 1")
                              .arg(dayText(QStringLiteral("fecha")), sales);
    const QString byHour = QStringLiteral("INSERT INTO report_hours (dia, hora, ventas, total) "
                                          "SELECT %1, %2, COUNT(*), SUM(neto) FROM %3 GROUP BY 1, 2")
                               .arg(dayText(QStringLiteral("fecha")), hourOf(QStringLiteral("fecha")), sales);
    const QString lines = QStringLiteral("(SELECT s.fecha AS fecha, s.rowid AS venta, si.rowid AS linea, "
                                         "si.id_producto AS id_producto, si.nombre_producto AS nombre, "
                                         "%1 AS u, cents(si.precio_unitario) AS precio FROM sales s "
                                         "JOIN sale_items si ON si.id_venta = s.id "
                                         "WHERE s.fecha >= ?1 AND s.fecha < ?2 AND s.anulada = 0)")
                              .arg(netUnitsOf(QStringLiteral("si")));
    const QString keys = QStringLiteral("INSERT OR IGNORE INTO report_product_keys (id_producto, existe, compra) "
                                        "SELECT l.id_producto, p.id IS NOT NULL, p.precio_compra FROM "
                                        "(SELECT DISTINCT id_producto FROM %1) l LEFT JOIN products p ON p.id = l.id_producto")
                             .arg(lines);
    // The bare nombre and fecha beside MIN() are those of the day's first line: earliest stamp,
    // then the sale and the line written first (char(1) sorts a shorter stamp first).
    const QString firstLine = QStringLiteral("MIN(l.fecha || char(1) || printf('%020d', l.venta) || printf('%020d', l.linea))");
    const QString productDays =
        QStringLiteral("INSERT INTO report_products (periodo, clave, nombre, primera, unidades, total) "
                       "SELECT periodo, clave, nombre, fecha, u, c FROM "
                       "(SELECT %1 AS periodo, k.clave AS clave, l.nombre AS nombre, l.fecha AS fecha, ")
            .arg(dayNumber(QStringLiteral("l.fecha")))
        + firstLine
        + QStringLiteral(", SUM(l.u) AS u, SUM(l.u * l.precio) AS c FROM %1 l "
                         "JOIN report_product_keys k ON k.id_producto = l.id_producto GROUP BY 1, 2)")
              .arg(lines);
    // A coarser period from the finer ones inside it, its name from the earliest of them.
    const QString coarser = QStringLiteral(
        "INSERT INTO report_products (periodo, clave, nombre, primera, unidades, total) "
        "SELECT p, clave, nombre, primera, u, c FROM "
        "(SELECT periodo / ?3 AS p, clave, nombre, MIN(primera) AS primera, SUM(unidades) AS u, SUM(total) AS c "
        "FROM report_products WHERE periodo >= ?1 AND periodo <= ?2 GROUP BY 1, 2)");

    int done = 0;
    for (const QString& month : months) {
        // Every stamp beginning with the month's text, and nothing else.
        QString next = month;
        if (!next.isEmpty()) next[next.size() - 1] = QChar(next.at(next.size() - 1).unicode() + 1);
        const Params bounds{month, next};
        if (month.isEmpty()) {
            ++done;
            continue;
        }
        db.execute(byDay, bounds);
        db.execute(byHour, bounds);
        db.execute(keys, bounds);
        db.execute(productDays, bounds);
        bool isMonth = false;
        const int yyyymm = QString(month).remove(QLatin1Char('-')).toInt(&isMonth);
        if (isMonth && month.size() == 7)
            db.execute(coarser, {qint64(yyyymm) * 100, qint64(yyyymm) * 100 + 99, 100});
        if (progress) progress(++done, total);
    }
    // Years from their months (month numbers have six digits, days eight and years four).
    db.execute(coarser, {100000, 999999, 100});
    if (progress) progress(total, total);
}

} // namespace reportAggregates
