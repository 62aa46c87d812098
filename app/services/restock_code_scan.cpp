// The scan fields' path, apart from the parser so the parser builds on its own (the fuzz
// targets compile it without the providers).
#include "services/restock_code.h"

#include "providers/inventory_provider.h"

#include <nlohmann/json.hpp>

qint64 applyRestockCode(const QString& scanned, InventoryNotifier& inventory)
{
    const RestockList list = readRestockItems(parseRestockElements(restockPayload(scanned)));
    inventory.restock(list.changes);
    return list.sum;
}
