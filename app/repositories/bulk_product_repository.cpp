#include "repositories/bulk_product_repository.h"

#include "core/amount.h"
#include "core/database/constraint_messages.h"
#include "core/database/database_helper.h"

QList<BulkProduct> BulkProductRepository::getAllBulkProducts()
{
    QList<BulkProduct> products;
    for (const Row& row : helper_.database().query(QStringLiteral("SELECT * FROM bulk_products ORDER BY nombre ASC")))
        products << BulkProduct::fromMap(row);
    return products;
}

namespace {
void requireValidBulkProduct(const BulkProduct& p)
{
    requireNotBlank(p.nombre, QStringLiteral("Nombre"));
    requireMoney(p.precio_base, QStringLiteral("Precio base"));
}
} // namespace

void BulkProductRepository::insertBulkProduct(const BulkProduct& product)
{
    requireValidBulkProduct(product);
    explainingConstraints([&] {
        return helper_.database().execute(
            QStringLiteral("INSERT INTO bulk_products (id, nombre, precio_base) VALUES (?, ?, ?)"),
            {product.id, product.nombre, product.precio_base});
    });
}

void BulkProductRepository::updateBulkProduct(const BulkProduct& product)
{
    requireValidBulkProduct(product);
    helper_.database().execute(
        QStringLiteral("UPDATE bulk_products SET id = ?, nombre = ?, precio_base = ? WHERE id = ?"),
        {product.id, product.nombre, product.precio_base, product.id});
}

void BulkProductRepository::deleteBulkProduct(const QString& id)
{
    helper_.database().execute(QStringLiteral("DELETE FROM bulk_products WHERE id = ?"), {id});
}
