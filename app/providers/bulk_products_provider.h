#pragma once

#include "models/bulk_product.h"
#include "providers/activity_recorder.h"
#include "providers/state.h"

#include <QList>
#include <QString>

class BulkProductRepository;

// The bulk products by name; empty until the first load succeeds.
class BulkProductsNotifier : public ValueHolder<QList<BulkProduct>>, public ActivitySource {
    Q_OBJECT
public:
    // Starts loading at once; nobody waits for that first load, so its failure only reaches
    // the console.
    explicit BulkProductsNotifier(BulkProductRepository& repository);

    // Replaces the list on success; a failure propagates and keeps the previous list.
    void loadProducts();
    // A failure of the change itself (or of its activity-log entry, written in the same
    // transaction) propagates, nothing is stored, and the list is not reloaded.
    void addProduct(const BulkProduct& product);
    void updateProduct(const BulkProduct& product);
    void deleteProduct(const QString& id);

private:
    BulkProductRepository& repository_;
};
