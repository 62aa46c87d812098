#pragma once

#include "core/database/sqlite.h"

// A product sold by weight or free amount; it has no stock.
struct BulkProduct {
    QString id;
    QString nombre;
    double precio_base = 0;
    // The item code the shop's scale prints on its labels; empty when it has none.
    QString codigo_bascula;

    static BulkProduct fromMap(const Row& row);
    Row toMap() const;
    bool operator==(const BulkProduct&) const = default;
};
