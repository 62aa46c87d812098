#include "providers/inventory_provider.h"

#include "core/errors.h"
#include "providers/provider_container.h"
#include "repositories/product_repository.h"

#include <memory>

ProductRepository& ProviderContainer::productRepositoryProvider()
{
    return provide<ProductRepository>("productRepositoryProvider",
                                      [this] { return std::make_shared<ProductRepository>(databaseHelper()); });
}

InventoryNotifier& ProviderContainer::inventoryProvider()
{
    return provide<InventoryNotifier>("inventoryProvider", [this] {
        return std::make_shared<InventoryNotifier>(productRepositoryProvider());
    });
}

InventoryNotifier::InventoryNotifier(ProductRepository& repository)
    : ValueHolder(AsyncValue<QList<Product>>::loading()), repository_(repository)
{
    loadProducts();
}

void InventoryNotifier::loadProducts()
{
    set(AsyncValue<QList<Product>>::loading());
    try {
        set(AsyncValue<QList<Product>>::data(repository_.getAll()));
    } catch (const std::exception& e) {
        set(AsyncValue<QList<Product>>::error(errorText(e)));
    } catch (...) {
        set(AsyncValue<QList<Product>>::error(QStringLiteral("Error desconocido al cargar los productos.")));
    }
}

QList<Product> InventoryNotifier::searchByNameOrBarcode(const QString& query)
{
    return repository_.searchByNameOrBarcode(query);
}

std::optional<Product> InventoryNotifier::findByBarcode(const QString& barcode)
{
    return repository_.getByBarcode(barcode);
}

void InventoryNotifier::addProduct(const Product& product)
{
    repository_.insert(product);
    loadProducts();
}

void InventoryNotifier::updateProduct(const Product& product)
{
    repository_.update(product);
    loadProducts();
}

void InventoryNotifier::deleteProduct(const QString& id)
{
    repository_.remove(id);
    loadProducts();
}

void InventoryNotifier::toggleProductActive(const Product& product)
{
    repository_.setActive(product.id, !product.activo);
    loadProducts();
}

void InventoryNotifier::updateStock(const QString& id, qint64 change)
{
    repository_.updateStock(id, change);
    loadProducts();
}
