/*
 * Inserts rows for report tests with fixed values for everything a test does not pass: user "u1",
 * stock 10, active products, and a fixed debt date. sale writes a header and, optionally, its
 * lines with computed subtotals. session writes either an open or a closed register depending on
 * the closing date. reportText turns a range report into strings that compare exactly. pdfText
 * runs the external pdftotext tool.
 */
#pragma once

// Rows for report tests, written with plain SQL so each test states exactly what is stored.

#include "core/database/sqlite.h"
#include "repositories/sales_repository.h"

#include <QList>
#include <QProcess>
#include <QString>

namespace fixtures {

// One line of a sale; its stored subtotal is qty * price.
struct Line {
    QString productId;
    QString name;
    qint64 qty;
    double price;
};

inline void sale(Database& db, const QString& id, const QString& fecha, double total, const QString& tipo,
                 const QList<Line>& lines = {}, const QString& sessionId = QStringLiteral("s-open"))
{
    db.execute(QStringLiteral("INSERT INTO sales (id, fecha, total, id_usuario, id_caja_sesion, tipo_pago) "
                              "VALUES (?, ?, ?, ?, ?, ?)"),
               {id, fecha, total, QStringLiteral("u1"), sessionId, tipo});
    // Lines are numbered from 1 within each sale, so sale "v1" with two lines gets line ids
    // "v1-l1" and "v1-l2".
    int n = 0;
    for (const Line& l : lines) {
        db.execute(QStringLiteral("INSERT INTO sale_items (id, id_venta, id_producto, nombre_producto, cantidad, "
                                  "precio_unitario, subtotal) VALUES (?, ?, ?, ?, ?, ?, ?)"),
                   {id + QStringLiteral("-l%1").arg(++n), id, l.productId, l.name, l.qty, l.price, l.qty * l.price});
    }
}

inline void product(Database& db, const QString& id, const QString& name, double compra, double venta)
{
    // Every product starts with stock 10 and the barcode "code-" followed by its id.
    db.execute(QStringLiteral("INSERT INTO products (id, codigo_barras, nombre, stock, precio_compra, precio_venta, "
                              "activo) VALUES (?, ?, ?, 10, ?, ?, 1)"),
               {id, QStringLiteral("code-") + id, name, compra, venta});
}

inline void session(Database& db, const QString& id, const QString& apertura, double inicial,
                    const QString& cierre = QString(), double storedExpected = 0)
{
    // An empty cierre stores an open session: fecha_cierre and monto_final_esperado become NULL,
    // estado becomes "abierta", and storedExpected is ignored.
    const bool closed = !cierre.isEmpty();
    db.execute(QStringLiteral("INSERT INTO cash_sessions (id, id_usuario_apertura, fecha_apertura, fecha_cierre, "
                              "monto_inicial, monto_final_esperado, estado) VALUES (?, ?, ?, ?, ?, ?, ?)"),
               {id, QStringLiteral("u1"), apertura, closed ? QVariant(cierre) : QVariant(), inicial,
                closed ? QVariant(storedExpected) : QVariant(),
                closed ? QStringLiteral("cerrada") : QStringLiteral("abierta")});
}

inline void movement(Database& db, const QString& sessionId, const QString& tipo, const QString& motivo,
                     double monto, const QString& metodo, const QString& fecha)
{
    // The counter is shared by every call in the process, so ids m1, m2 and so on stay unique
    // across tests, but the id a row gets depends on how many movements were written before it.
    static int n = 0;
    db.execute(QStringLiteral("INSERT INTO cash_movements (id, id_caja_sesion, id_usuario, monto, tipo, motivo, "
                              "descripcion, fecha, metodo_pago) VALUES (?, ?, ?, ?, ?, ?, NULL, ?, ?)"),
               {QStringLiteral("m%1").arg(++n), sessionId, QStringLiteral("u1"), monto, tipo, motivo, fecha, metodo});
}

inline void debt(Database& db, const QString& id, const QString& cliente, double original, double pendiente,
                 bool pagado = false)
{
    // The sale id is built as "v-" plus the debt id, and the date is always the same fixed value.
    db.execute(QStringLiteral("INSERT INTO debts (id, id_venta, nombre_cliente, monto_original, monto_pendiente, "
                              "pagado, fecha) VALUES (?, ?, ?, ?, ?, ?, ?)"),
               {id, QStringLiteral("v-") + id, cliente, original, pendiente, pagado ? 1 : 0,
                QStringLiteral("2024-03-01T10:00:00.000")});
}

// Everything a range report holds, as exact texts: two reports are equal when these are.
inline QStringList reportText(const SalesRepository::RangeReport& r)
{
    auto exact = [](const QVariant& v) {
        // Seventeen significant digits reproduce a double exactly, so 0.1 + 0.2 prints as
        // 0.30000000000000004 and differs from 0.3. Values of other types use toString.
        return v.typeId() == QMetaType::Double ? QString::number(v.toDouble(), 'g', 17) : v.toString();
    };
    QStringList out{QStringLiteral("ventas %1 %2 unidades %3 ganancias %4")
                        .arg(r.totals.numVentas)
                        .arg(exact(r.totals.ventasTotales))
                        .arg(r.totals.productosVendidos)
                        .arg(exact(r.totals.ganancias))};
    // Each day's entry is written as its key, a space, and the exact value. The hour and payment
    // entries below follow the same pattern.
    for (auto it = r.byDay.begin(); it != r.byDay.end(); ++it) out << it.key() + QLatin1Char(' ') + exact(*it);
    for (auto it = r.byHour.begin(); it != r.byHour.end(); ++it)
        out << QStringLiteral("%1h ").arg(it.key()) + exact(*it);
    for (const QVariantMap& p : r.topProducts)
        out << QStringLiteral("top %1 %2 %3").arg(exact(p.value("nombre")), exact(p.value("cantidad")), exact(p.value("total")));
    for (auto it = r.paymentStats.begin(); it != r.paymentStats.end(); ++it) out << it.key() + QLatin1Char(' ') + exact(*it);
    return out;
}

// The text of a PDF as pdftotext lays it out.
inline QString pdfText(const QString& path)
{
    QProcess p;
    p.start(QStringLiteral("pdftotext"), {QStringLiteral("-layout"), path, QStringLiteral("-")});
    // Waits at most 30 seconds. If the tool is missing or has not finished, the result is whatever
    // output was already collected, possibly "".
    p.waitForFinished(30000);
    return QString::fromUtf8(p.readAllStandardOutput());
}

} // namespace fixtures
