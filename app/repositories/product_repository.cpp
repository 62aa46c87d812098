/*
 * Stores the shop's products and changes their stock. Reads build on one SELECT of
 * Product::kColumns; the barcode and search reads hide inactive products (a NULL activo counts as
 * active), while getById and getAll do not. Every write of a whole product runs check first. Stock
 * changes are conditional UPDATEs whose affected-row count, followed by an existence probe, tells
 * a missing product from a refused change. importProducts applies a previewed file all at once or
 * refuses it.
 */
#include "repositories/product_repository.h"

#include "core/amount.h"
#include "core/database/database_helper.h"
#include "core/errors.h"
#include "core/ids.h"

namespace {
// The tail carries the WHERE and ORDER BY parts, with params bound to its placeholders in order.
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
    // The query is wrapped in % on both sides and not escaped, so % or _ typed by the user act as
    // LIKE wildcards; an empty query matches any active product with a non-NULL name.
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

std::optional<Product> ProductRepository::getById(const QString& id)
{
    // No activo filter here: an inactive product is still found by id.
    Statement st = helper_.database().cached(
        QStringLiteral("SELECT %1 FROM products WHERE id = ?").arg(QLatin1String(Product::kColumns)), {id});
    if (!st.step()) return std::nullopt;
    return Product::fromColumns(st);
}

void ProductRepository::check(const Product& p)
{
    // The checks run in this order, so the first broken rule is the one reported.
    requireNotBlank(p.nombre, QStringLiteral("Nombre"));
    requireNotBlank(p.codigo_barras, QStringLiteral("Código de barras"));
    requireStockLevel(p.stock);
    requireMoney(p.precio_compra, QStringLiteral("Precio de compra"));
    requireMoney(p.precio_venta, QStringLiteral("Precio de venta"));
    requireStockMinimo(p.stock_minimo);
}

Product ProductRepository::insert(const Product& product)
{
    check(product);
    Product stored = product;
    // Whatever id the caller set is replaced, and the copy returned carries the new one.
    stored.id = newUuid();
    const Row row = stored.toMap();
    helper_.database().execute(
        QStringLiteral("INSERT INTO products (id, codigo_barras, nombre, stock, precio_compra, precio_venta, activo, "
                       "stock_minimo) VALUES (?, ?, ?, ?, ?, ?, ?, ?)"),
        {row.value(QStringLiteral("id")), row.value(QStringLiteral("codigo_barras")),
         row.value(QStringLiteral("nombre")), row.value(QStringLiteral("stock")),
         row.value(QStringLiteral("precio_compra")), row.value(QStringLiteral("precio_venta")),
         row.value(QStringLiteral("activo")), stored.stock_minimo});
    return stored;
}

void ProductRepository::update(const Product& product)
{
    check(product);
    const Row row = product.toMap();
    // Writes every column, stock included, with no comparison to what is stored; an unknown id
    // changes no row and raises nothing.
    helper_.database().execute(
        QStringLiteral("UPDATE products SET id = ?, codigo_barras = ?, nombre = ?, stock = ?, precio_compra = ?, "
                       "precio_venta = ?, activo = ?, stock_minimo = ? WHERE id = ?"),
        {row.value(QStringLiteral("id")), row.value(QStringLiteral("codigo_barras")),
         row.value(QStringLiteral("nombre")), row.value(QStringLiteral("stock")),
         row.value(QStringLiteral("precio_compra")), row.value(QStringLiteral("precio_venta")),
         row.value(QStringLiteral("activo")), product.stock_minimo, product.id});
}

void ProductRepository::updateEdited(const Product& product, std::optional<qint64> shownStock)
{
    check(product);
    Database& db = helper_.database();
    inTransaction(db, [&] {
        db.execute(QStringLiteral("UPDATE products SET codigo_barras = ?, nombre = ?, precio_compra = ?, "
                                  "precio_venta = ?, activo = ?, stock_minimo = ? WHERE id = ?"),
                   {product.codigo_barras, product.nombre, product.precio_compra, product.precio_venta,
                    product.activo ? 1 : 0, product.stock_minimo, product.id});
        // No shown stock, or an unchanged one, means only the fields above are saved and the
        // stored stock is left as it is.
        if (!shownStock || product.stock == *shownStock) return;
        // Only when the stored stock is still the one the person saw and changed (an old real
        // stock such as 2.9 is shown, and compared, as 2).
        const int changed = db.execute(
            QStringLiteral("UPDATE products SET stock = ? WHERE id = ? AND CAST(stock AS INTEGER) = ?"),
                                       {product.stock, product.id, *shownStock});
        // No row changed while the product still exists means the stock moved since it was shown,
        // for example shown as 2 but a sale left 1; the exception is raised inside the
        // transaction, so the field update above goes with it. A product deleted meanwhile changes
        // nothing and raises nothing.
        if (changed == 0 && !db.query(QStringLiteral("SELECT 1 FROM products WHERE id = ?"), {product.id}).isEmpty())
            throw AppException(QStringLiteral("El stock cambió mientras editaba; revise y vuelva a guardar"));
    });
}

void ProductRepository::remove(const QString& id)
{
    // Deletes the row outright; setActive below only hides it from the barcode and search reads.
    helper_.database().execute(QStringLiteral("DELETE FROM products WHERE id = ?"), {id});
}

void ProductRepository::setActive(const QString& id, bool active)
{
    helper_.database().execute(QStringLiteral("UPDATE products SET activo = ? WHERE id = ?"), {active ? 1 : 0, id});
}

void ProductRepository::updateStock(const QString& id, qint64 change)
{
    // The change itself is checked first, before any row is read or written.
    requireStockChange(change);
    Database& db = helper_.database();
    // One relative UPDATE that only happens when the result stays in range; a stock already
    // stored as a real (an old 2.9) simply moves by the change. Bounded on both sides, the sum
    // can never overflow into a real either.
    const int changed = db.execute(
        QStringLiteral("UPDATE products SET stock = stock + ? WHERE id = ? AND stock + ? BETWEEN ? AND ?"),
        {change, id, change, -kMaxCount, kMaxCount});
    // For example, a stock of 10 with a change of -15 becomes -5 when -5 lies within ±kMaxCount; a
    // result outside that range changes no row and, since the product exists, throws. An unknown
    // id changes nothing and raises nothing.
    if (changed == 0 && !db.query(QStringLiteral("SELECT 1 FROM products WHERE id = ?"), {id}).isEmpty())
        throw AppException(QStringLiteral("El stock debe quedar entre -%1 y %1.").arg(kMaxCount));
}

void ProductRepository::updateStocks(const QList<std::pair<QString, qint64>>& changes)
{
    // Immediate, so the write lock is waited for up front instead of failing on the first
    // update when another connection wrote meanwhile.
    inTransaction(helper_.database(), [&] {
        // Each change runs through updateStock in order; the first refused one throws, so later
        // changes are not attempted and the earlier ones share the transaction's outcome.
        for (const auto& [id, change] : changes) updateStock(id, change);
    });
}

void ProductRepository::importProducts(const QList<Product>& inserts, const QList<Product>& updates)
{
    Database& db = helper_.database();
    // Builds an exception naming the product by name and barcode, so the person can find the row
    // in the file.
    auto about = [](const Product& p, const QString& reason) {
        return AppException(QStringLiteral("Producto \"%1\" (código %2): %3").arg(p.nombre, p.codigo_barras, reason));
    };
    // Validation errors are rethrown with that product's name and code prepended.
    auto checked = [&about](const Product& p) {
        try {
            check(p);
        } catch (const AppException& e) {
            throw about(p, e.message());
        }
    };
    inTransaction(db, [&] {
        // The preview was read before; what changed since then refuses the whole import.
        const QString again = QStringLiteral("cambió en el inventario después de la vista previa; abra el archivo de "
                                             "nuevo para revisar.");
        for (const Product& p : updates) {
            checked(p);
            // Matching on id and barcode together means a product deleted since the preview, or
            // given another barcode, changes no row and refuses the import.
            const int changed = db.execute(
                QStringLiteral("UPDATE products SET nombre = ?, stock = ?, precio_compra = ?, precio_venta = ?, "
                               "activo = ?, stock_minimo = ? WHERE id = ? AND codigo_barras = ?"),
                {p.nombre, p.stock, p.precio_compra, p.precio_venta, p.activo ? 1 : 0, p.stock_minimo, p.id,
                 p.codigo_barras});
            if (changed != 1) throw about(p, again);
        }
        for (const Product& p : inserts) {
            checked(p);
            // A barcode already present refuses the insert, including one added earlier in this
            // same import, so a file listing a new code twice fails.
            if (!db.query(QStringLiteral("SELECT 1 FROM products WHERE codigo_barras = ? LIMIT 1"), {p.codigo_barras})
                     .isEmpty())
                throw about(p, again);
            // Each new product gets a fresh id; any id in the file is ignored.
            db.execute(QStringLiteral("INSERT INTO products (id, codigo_barras, nombre, stock, precio_compra, "
                                      "precio_venta, activo, stock_minimo) VALUES (?, ?, ?, ?, ?, ?, ?, ?)"),
                       {newUuid(), p.codigo_barras, p.nombre, p.stock, p.precio_compra, p.precio_venta,
                        p.activo ? 1 : 0, p.stock_minimo});
        }
    });
}
