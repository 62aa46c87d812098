/*
 * Registers the bulk-product repository and its notifier with the provider container, and
 * implements the notifier's load and edit operations. Each edit runs its repository call and its
 * activity-log entries together inside logged(). It then reloads the whole list from the
 * repository, so the held list shows what is stored rather than what was passed in. Update and
 * delete read the stored record before the change, and update reads it again after, so the log can
 * show old and new values side by side.
 */
#include "providers/bulk_products_provider.h"

#include "core/errors.h"
#include "core/format.h"
#include "providers/provider_container.h"
#include "repositories/activity_log_repository.h"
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
        auto notifier = std::make_shared<BulkProductsNotifier>(bulkProductRepositoryProvider());
        // Attached before the notifier is handed out, so every edit made through it already has
        // the activity log it records into.
        notifier->setActivityLog(databaseHelper(), activityHook());
        return notifier;
    });
}

BulkProductsNotifier::BulkProductsNotifier(BulkProductRepository& repository) : repository_(repository)
{
    // A failed first load is only printed, and the list stays as constructed.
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

namespace {
// What the log shows of a bulk product: its price and, when it has one, its scale code.
QString described(const BulkProduct& p)
{
    QString text = formatMoney(p.precio_base);
    if (!p.codigo_bascula.isEmpty()) text += QStringLiteral(" · báscula ") + p.codigo_bascula;
    return text;
}
} // namespace

void BulkProductsNotifier::addProduct(const BulkProduct& product)
{
    logged([&] {
        repository_.insertBulkProduct(product);
        record(activity::kProducto, QStringLiteral("Producto a granel creado: ") + product.nombre, std::nullopt,
               described(product));
    });
    // Reached only when logged() returned normally; a thrown failure skips the reload and keeps
    // the previous list.
    loadProducts();
}

void BulkProductsNotifier::updateProduct(const BulkProduct& product)
{
    logged([&] {
        // Both reads happen inside the same logged() block as the update, so the entry describes
        // what this update stored. If either read finds nothing, no entry is written, but the
        // update itself still ran.
        const std::optional<BulkProduct> before = repository_.findById(product.id);
        repository_.updateBulkProduct(product);
        const std::optional<BulkProduct> after = repository_.findById(product.id);
        if (!before || !after) return;
        // The price entry and the product entry are independent: a change of both name and price
        // writes two entries.
        if (before->precio_base != after->precio_base)
            record(activity::kPrecio, QStringLiteral("Precio de ") + after->nombre + QStringLiteral(" (granel)"),
                   formatMoney(before->precio_base), formatMoney(after->precio_base));
        if (before->nombre != after->nombre || before->codigo_bascula != after->codigo_bascula)
            record(activity::kProducto, QStringLiteral("Producto a granel modificado: ") + after->nombre,
                   before->nombre + QStringLiteral(" · ") + described(*before),
                   after->nombre + QStringLiteral(" · ") + described(*after));
    });
    loadProducts();
}

void BulkProductsNotifier::deleteProduct(const QString& id)
{
    logged([&] {
        // Read before deleting so the entry can still name the product; an id that was not found
        // deletes with no entry.
        const std::optional<BulkProduct> before = repository_.findById(id);
        repository_.deleteBulkProduct(id);
        if (before)
            record(activity::kProducto, QStringLiteral("Producto a granel eliminado: ") + before->nombre,
                   described(*before));
    });
    loadProducts();
}
