#include "repositories/product_repository.h"

#include "core/database/database_helper.h"
#include "core/errors.h"
#include "core/ids.h"

namespace {
QList<Product> products(Database& db, const QString& tail, const Params& params = {})
{
    QList<Product> list;
    db.forEach(QStringLiteral("SELECT %1 FROM products ").arg(QLatin1String(Product::kColumns)) + tail, params,
               [&list](const Statement& st) { list.append(Product::fromColumns(st)); });
    return list;
}
} // namespace

QList<Product> ProductRepository::getAll()
{
    return products(helper_.database(), QStringLiteral("ORDER BY nombre ASC"));
}

QList<Product> ProductRepository::searchByNameOrBarcode(const QString& query)
{
    const QString pattern = QStringLiteral("%") + query + QStringLiteral("%");
    return products(helper_.database(),
                    QStringLiteral("WHERE (nombre LIKE ? OR codigo_barras LIKE ?) AND COALESCE(activo, 1) = 1 "
                                   "ORDER BY nombre ASC"),
                    {pattern, pattern});
}

std::optional<Product> ProductRepository::getByBarcode(const QString& barcode)
{
    Statement st = helper_.database().cached(
        QStringLiteral("SELECT %1 FROM products WHERE codigo_barras = ? AND COALESCE(activo, 1) = 1")
            .arg(QLatin1String(Product::kColumns)),
        {barcode});
    if (!st.step()) return std::nullopt;
    return Product::fromColumns(st);
}

Product ProductRepository::insert(const Product& product)
{
    Product stored = product;
    stored.id = newUuid();
    const Row row = stored.toMap();
    helper_.database().execute(
        QStringLiteral("INSERT INTO products (id, codigo_barras, nombre, stock, precio_compra, precio_venta, activo) "
                       "VALUES (?, ?, ?, ?, ?, ?, ?)"),
        {row.value(QStringLiteral("id")), row.value(QStringLiteral("codigo_barras")),
         row.value(QStringLiteral("nombre")), row.value(QStringLiteral("stock")),
         row.value(QStringLiteral("precio_compra")), row.value(QStringLiteral("precio_venta")),
         row.value(QStringLiteral("activo"))});
    return stored;
}

void ProductRepository::update(const Product& product)
{
    const Row row = product.toMap();
    helper_.database().execute(
        QStringLiteral("UPDATE products SET id = ?, codigo_barras = ?, nombre = ?, stock = ?, precio_compra = ?, "
                       "precio_venta = ?, activo = ? WHERE id = ?"),
        {row.value(QStringLiteral("id")), row.value(QStringLiteral("codigo_barras")),
         row.value(QStringLiteral("nombre")), row.value(QStringLiteral("stock")),
         row.value(QStringLiteral("precio_compra")), row.value(QStringLiteral("precio_venta")),
         row.value(QStringLiteral("activo")), product.id});
}

void ProductRepository::remove(const QString& id)
{
    helper_.database().execute(QStringLiteral("DELETE FROM products WHERE id = ?"), {id});
}

void ProductRepository::setActive(const QString& id, bool active)
{
    helper_.database().execute(QStringLiteral("UPDATE products SET activo = ? WHERE id = ?"), {active ? 1 : 0, id});
}

void ProductRepository::updateStock(const QString& id, qint64 change)
{
    Database& db = helper_.database();
    // SQLite turns an integer sum that overflows into a REAL, which would leave a stock no
    // product can be read back with. A savepoint works inside or outside a caller's transaction.
    // Only an integer stock that stops being one has overflowed: a stock already stored as a
    // real (an old 2.9) simply moves by the change, as the relative UPDATE always did.
    const auto kindOf = [&db, &id] {
        const QList<Row> kind =
            db.query(QStringLiteral("SELECT typeof(stock) AS kind FROM products WHERE id = ?"), {id});
        return kind.isEmpty() ? QString() : kind.first().value(QStringLiteral("kind")).toString();
    };
    db.executeScript(QStringLiteral("SAVEPOINT update_stock"));
    try {
        const bool wasInteger = kindOf() == QLatin1String("integer");
        db.execute(QStringLiteral("UPDATE products SET stock = stock + ? WHERE id = ?"), {change, id});
        if (wasInteger && kindOf() != QLatin1String("integer"))
            throw AppException(QStringLiteral("El cambio de existencias está fuera del rango permitido."));
        db.executeScript(QStringLiteral("RELEASE update_stock"));
    } catch (...) {
        db.executeScript(QStringLiteral("ROLLBACK TO update_stock"));
        db.executeScript(QStringLiteral("RELEASE update_stock"));
        throw;
    }
}

void ProductRepository::updateStocks(const QList<std::pair<QString, qint64>>& changes)
{
    // Immediate, so the write lock is waited for up front instead of failing on the first
    // update when another connection wrote meanwhile.
    inTransaction(helper_.database(), [&] {
        for (const auto& [id, change] : changes) updateStock(id, change);
    });
}
