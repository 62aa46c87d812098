// The scan fields' path, apart from the parser so the parser builds on its own (the fuzz
// targets compile it without the providers).
#include "services/restock_code.h"

#include "providers/inventory_provider.h"
#include "repositories/product_repository.h"

#include <nlohmann/json.hpp>

qint64 applyRestockCode(const QString& scanned, InventoryNotifier& inventory)
{
    const RestockList list = readRestockItems(parseRestockElements(restockPayload(scanned)));
    inventory.repository().updateStocks(list.changes);
    inventory.loadProducts();
    return list.sum;
}
