/*
 * Stores bulk products, each of which may be tied to the item code printed on a shop scale's
 * labels. Reads map each row through BulkProduct::fromMap. Inserts and updates first pass
 * requireValidBulkProduct, which checks the name, the price, and that any scale code is canonical
 * and not held by another product; an empty code is stored as no value.
 */
#include "repositories/bulk_product_repository.h"

#include "core/amount.h"
#include "core/database/constraint_messages.h"
#include "core/database/database_helper.h"
#include "core/errors.h"
#include "services/scale_label.h"

QList<BulkProduct> BulkProductRepository::getAllBulkProducts()
{
    QList<BulkProduct> products;
    for (const Row& row : helper_.database().query(QStringLiteral("SELECT * FROM bulk_products ORDER BY nombre ASC")))
        products << BulkProduct::fromMap(row);
    return products;
}

std::optional<BulkProduct> BulkProductRepository::findByScaleCode(const QString& code)
{
    const QList<Row> rows = helper_.database().query(
        QStringLiteral("SELECT * FROM bulk_products WHERE codigo_bascula = ?"), {code});
    if (rows.isEmpty()) return std::nullopt;
    return BulkProduct::fromMap(rows.first());
}

std::optional<BulkProduct> BulkProductRepository::findById(const QString& id)
{
    const QList<Row> rows = helper_.database().query(QStringLiteral("SELECT * FROM bulk_products WHERE id = ?"), {id});
    if (rows.isEmpty()) return std::nullopt;
    return BulkProduct::fromMap(rows.first());
}

void BulkProductRepository::requireValidBulkProduct(const BulkProduct& p)
{
    requireNotBlank(p.nombre, QStringLiteral("Nombre"));
    requireMoney(p.precio_base, QStringLiteral("Precio base"));
    // An empty code means the product has no scale link, so the format and ownership checks are
    // skipped.
    if (p.codigo_bascula.isEmpty()) return;
    // Refuses any code that canonicalScaleCode would rewrite; the message tells the user this
    // means digits only, without leading zeros.
    if (canonicalScaleCode(p.codigo_bascula) != p.codigo_bascula)
        throw AppException(QStringLiteral("\"Código de báscula\" lleva solo números, sin ceros a la izquierda."));
    // Another product holding the code is refused, while a product keeping its own code passes
    // because the ids match.
    if (const std::optional<BulkProduct> holder = findByScaleCode(p.codigo_bascula); holder && holder->id != p.id)
        throw AppException(QStringLiteral("El código de báscula %1 ya es de \"%2\".").arg(p.codigo_bascula, holder->nombre));
}

namespace {
QVariant scaleCodeValue(const BulkProduct& p)
{
    // An empty code becomes NULL, and since "codigo_bascula = ?" never matches NULL,
    // findByScaleCode never returns products without a code.
    return p.codigo_bascula.isEmpty() ? QVariant() : QVariant(p.codigo_bascula);
}
} // namespace

void BulkProductRepository::insertBulkProduct(const BulkProduct& product)
{
    requireValidBulkProduct(product);
    explainingConstraints([&] {
        return helper_.database().execute(
            QStringLiteral("INSERT INTO bulk_products (id, nombre, precio_base, codigo_bascula) VALUES (?, ?, ?, ?)"),
            {product.id, product.nombre, product.precio_base, scaleCodeValue(product)});
    });
}

void BulkProductRepository::updateBulkProduct(const BulkProduct& product)
{
    requireValidBulkProduct(product);
    // The id is set to itself and also used as the key, so an update never changes a product's id;
    // an unknown id matches no row and changes nothing.
    helper_.database().execute(
        QStringLiteral("UPDATE bulk_products SET id = ?, nombre = ?, precio_base = ?, codigo_bascula = ? WHERE id = ?"),
        {product.id, product.nombre, product.precio_base, scaleCodeValue(product), product.id});
}

void BulkProductRepository::deleteBulkProduct(const QString& id)
{
    // An id that matches no row deletes nothing.
    helper_.database().execute(QStringLiteral("DELETE FROM bulk_products WHERE id = ?"), {id});
}
