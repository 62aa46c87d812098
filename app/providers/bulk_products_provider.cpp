#include "providers/bulk_products_provider.h"

#include "core/errors.h"
#include "providers/provider_container.h"
#include "repositories/bulk_product_repository.h"

#include <cstdio>
#include <memory>

BulkProductRepository& ProviderContainer::bulkProductRepositoryProvider()
{
    return provide<BulkProductRepository>("bulkProductRepositoryProvider", [this] {
        return std::make_shared<BulkProductRepository>(databaseHelper());
    });
}

BulkProductsNotifier& ProviderContainer::bulkProductsProvider()
{
    return provide<BulkProductsNotifier>("bulkProductsProvider", [this] {
        return std::make_shared<BulkProductsNotifier>(bulkProductRepositoryProvider());
    });
}

BulkProductsNotifier::BulkProductsNotifier(BulkProductRepository& repository) : repository_(repository)
{
    try {
        loadProducts();
    } catch (const std::exception& e) {
        std::fprintf(stderr, "Error loading bulk products: %s\n", qPrintable(errorText(e)));
        std::fflush(stderr);
    }
}

void BulkProductsNotifier::loadProducts()
{
    set(repository_.getAllBulkProducts());
}

void BulkProductsNotifier::addProduct(const BulkProduct& product)
{
    repository_.insertBulkProduct(product);
    loadProducts();
}

void BulkProductsNotifier::updateProduct(const BulkProduct& product)
{
    repository_.updateBulkProduct(product);
    loadProducts();
}

void BulkProductsNotifier::deleteProduct(const QString& id)
{
    repository_.deleteBulkProduct(id);
    loadProducts();
}
