#pragma once

#include "core/database/sqlite.h"

// A product sold by weight or free amount; it has no stock.
struct BulkProduct {
    BulkProduct() = default;
    BulkProduct(QString id_, QString nombre_, double precio, QString codigo = QString())
        : id(std::move(id_)), nombre(std::move(nombre_)), precio_base(precio), codigo_bascula(std::move(codigo))
    {
    }

    QString id;
    QString nombre;
    double precio_base = 0;
    // The item code the shop's scale prints on its labels; empty when it has none.
    QString codigo_bascula;

    static BulkProduct fromMap(const Row& row);
    Row toMap() const;
    bool operator==(const BulkProduct&) const = default;
};
