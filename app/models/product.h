#pragma once

#include "core/database/sqlite.h"

struct Product {
    QString id; // "" until the repository stores it
    QString codigo_barras;
    QString nombre;
    qint64 stock = 0;
    double precio_compra = 0;
    double precio_venta = 0;
    bool activo = true;

    static Product fromMap(const Row& row);
    // The columns fromColumns reads, in its order, for a SELECT list.
    static constexpr const char* kColumns = "id, codigo_barras, nombre, stock, precio_compra, precio_venta, activo";
    static Product fromColumns(const Statement& st);
    Row toMap() const;
    bool operator==(const Product&) const = default;
};
