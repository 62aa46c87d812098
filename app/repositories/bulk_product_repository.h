#pragma once

#include "models/bulk_product.h"

#include <QList>
#include <QString>
#include <optional>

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
    std::optional<BulkProduct> findById(const QString& id);
    // The bulk product whose scale item code is code (as stored, without leading zeros).
    std::optional<BulkProduct> findByScaleCode(const QString& code);

private:
    // Name and price as every store checks them; a scale code in its stored form, held by no
    // other bulk product.
    void requireValidBulkProduct(const BulkProduct& p);
    DatabaseHelper& helper_;
};
