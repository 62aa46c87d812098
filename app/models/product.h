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
    // At or below this many units (and above none) the product is low on stock.
    qint64 stock_minimo = kDefaultStockMinimo;
    static constexpr qint64 kDefaultStockMinimo = 5;

    static Product fromMap(const Row& row);
    // The columns fromColumns reads, in its order, for a SELECT list.
    static constexpr const char* kColumns = "id, codigo_barras, nombre, stock, precio_compra, precio_venta, activo, stock_minimo";
    static Product fromColumns(const Statement& st);
    // The phone's inventory columns (stock_minimo is not among them).
    Row toMap() const;
    bool operator==(const Product&) const = default;
};

// How a product stands on stock, the one rule behind the "Bajo" filter and counter, the card's
// colour and the low-stock list: out at 0 or fewer units, low from 1 up to its own minimum,
// normal above it. With the default minimum of 5, 5 units are low everywhere.
enum class StockLevel { Out, Low, Normal };
StockLevel stockLevel(qint64 stock, qint64 minimo);
inline StockLevel stockLevel(const Product& p) { return stockLevel(p.stock, p.stock_minimo); }
