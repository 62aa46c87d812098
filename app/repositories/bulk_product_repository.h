#pragma once

#include "models/bulk_product.h"

#include <QList>
#include <QString>

class DatabaseHelper;

// The bulk_products table. Database errors are not caught here.
class BulkProductRepository {
public:
    explicit BulkProductRepository(DatabaseHelper& helper) : helper_(helper) {}

    QList<BulkProduct> getAllBulkProducts();
    // Stores the record under its own id, which the caller supplies.
    void insertBulkProduct(const BulkProduct& product);
    void updateBulkProduct(const BulkProduct& product);
    void deleteBulkProduct(const QString& id);

private:
    DatabaseHelper& helper_;
};
