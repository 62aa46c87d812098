/*
 * Reads the returns and voids stored against sales, and a sale's lines together with what has
 * already come back of them. readReturns reads return headers for any WHERE fragment plus its
 * bound values, and readLines then fills in one return's lines with a query of its own. So
 * returnsOfSale and returnById run the header query first and then one line query per return.
 * returnsOfSales and voidedAmong bind all the sale ids as one JSON array, which json_each expands,
 * so the statement text stays the same however many ids are passed.
 */
#include "repositories/sale_return_repository.h"

#include "core/amount.h"
#include "core/database/database_helper.h"

#include <QJsonArray>
#include <QJsonDocument>

QList<ReturnableLine> SaleReturnRepository::returnableLines(Database& db, const QString& saleId)
{
    QList<ReturnableLine> lines;
    // The LEFT JOIN keeps lines that were never returned, and COALESCE turns their empty sums into
    // 0. Refunded money is summed through cents() in whole cents. GROUP BY gives one row per sale
    // line, ordered by rowid. Example: a line of 3 units with two returns of 1 unit each reads
    // devuelto 2, so restante() gives 1.
    db.forEach(QStringLiteral("SELECT si.id, si.id_producto, si.nombre_producto, si.cantidad, si.precio_unitario, "
                              "si.subtotal, COALESCE(SUM(ri.cantidad), 0), COALESCE(SUM(cents(ri.subtotal)), 0) "
                              "FROM sale_items si LEFT JOIN sale_return_items ri ON ri.id_item = si.id "
                              "WHERE si.id_venta = ? GROUP BY si.id ORDER BY si.rowid"),
               {saleId}, [&lines](const Statement& st) {
                   ReturnableLine l;
                   l.id_item = st.columnText(0);
                   l.id_producto = st.columnText(1);
                   l.nombre_producto = st.columnText(2);
                   l.cantidad = st.columnInt(3);
                   l.precio_unitario = st.columnDouble(4);
                   l.subtotal = st.columnDouble(5);
                   l.devuelto = st.columnInt(6);
                   l.devueltoCents = st.columnInt(7);
                   lines.append(l);
               });
    return lines;
}

namespace {
QList<SaleReturn> readReturns(Database& db, const QString& where, const Params& params)
{
    QList<SaleReturn> returns;
    // where is spliced into the text, so params must supply its placeholders in count and order.
    // Returns sharing a fecha are ordered by numero.
    db.forEach(QStringLiteral("SELECT id, numero, id_venta, fecha, tipo, id_usuario, id_autoriza, motivo, total, "
                              "metodo_reembolso, id_caja_sesion FROM sale_returns WHERE %1 ORDER BY fecha, numero")
                   .arg(where),
               params, [&returns](const Statement& st) {
                   SaleReturn r;
                   r.id = st.columnText(0);
                   r.numero = st.columnInt(1);
                   r.id_venta = st.columnText(2);
                   r.fecha = st.columnText(3);
                   r.tipo = st.columnText(4);
                   r.id_usuario = st.columnText(5);
                   r.id_autoriza = st.columnText(6);
                   r.motivo = st.columnText(7);
                   r.total = st.columnDouble(8);
                   r.metodo_reembolso = st.columnText(9);
                   // A NULL session leaves id_caja_sesion as the empty default.
                   if (!st.isNull(10)) r.id_caja_sesion = st.columnText(10);
                   returns.append(r);
               });
    return returns;
}
} // namespace

QList<SaleReturn> SaleReturnRepository::returnsInRange(const QString& start, const QString& end)
{
    return readReturns(db_.database(), QStringLiteral("fecha >= ? AND fecha <= ?"), {start, end});
}

namespace {
void readLines(Database& db, SaleReturn& r)
{
    // Ordering by rowid reads the lines in the order they were inserted.
    db.forEach(QStringLiteral("SELECT id_item, id_producto, nombre_producto, cantidad, precio_unitario, subtotal "
                              "FROM sale_return_items WHERE id_devolucion = ? ORDER BY rowid"),
               {r.id}, [&r](const Statement& st) {
                   r.lines.append({st.columnText(0), st.columnText(1), st.columnText(2), st.columnInt(3),
                                   st.columnDouble(4), st.columnDouble(5)});
               });
}
} // namespace

QList<SaleReturn> SaleReturnRepository::returnsOfSale(const QString& saleId)
{
    Database& db = db_.database();
    QList<SaleReturn> returns = readReturns(db, QStringLiteral("id_venta = ?"), {saleId});
    for (SaleReturn& r : returns) readLines(db, r);
    return returns;
}

std::optional<SaleReturn> SaleReturnRepository::returnById(const QString& returnId)
{
    Database& db = db_.database();
    QList<SaleReturn> found = readReturns(db, QStringLiteral("id = ?"), {returnId});
    // No matching row gives none. Otherwise only the first row found is completed with its lines.
    if (found.isEmpty()) return std::nullopt;
    readLines(db, found.first());
    return found.first();
}

namespace {
// The ids as one bound JSON array.
QString idArray(const QList<QString>& ids)
{
    QJsonArray array;
    for (const QString& id : ids) array.append(id);
    return QString::fromUtf8(QJsonDocument(array).toJson(QJsonDocument::Compact));
}
} // namespace

QHash<QString, QList<SaleReturn>> SaleReturnRepository::returnsOfSales(const QList<QString>& saleIds)
{
    QHash<QString, QList<SaleReturn>> bySale;
    // An empty list returns an empty map without touching the database.
    if (saleIds.isEmpty()) return bySale;
    QList<QString> withReturns;
    // DISTINCT lists each sale with returns once. That sale's full returns, lines included, are
    // then read through returnsOfSale. Sales without returns never become keys.
    db_.database().forEach(QStringLiteral("SELECT DISTINCT id_venta FROM sale_returns WHERE id_venta IN "
                                          "(SELECT value FROM json_each(?))"),
                           {idArray(saleIds)}, [&](const Statement& st) { withReturns.append(st.columnText(0)); });
    for (const QString& id : withReturns) bySale.insert(id, returnsOfSale(id));
    return bySale;
}

QSet<QString> SaleReturnRepository::voidedAmong(const QList<QString>& saleIds)
{
    QSet<QString> voided;
    if (saleIds.isEmpty()) return voided;
    // Only rows flagged anulada = 1 are collected. Ids that match no sale are simply absent from
    // the set.
    db_.database().forEach(QStringLiteral("SELECT id FROM sales WHERE anulada = 1 AND id IN "
                                          "(SELECT value FROM json_each(?))"),
                           {idArray(saleIds)}, [&](const Statement& st) { voided.insert(st.columnText(0)); });
    return voided;
}
