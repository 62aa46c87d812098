/*
 * Declares a sale and its line items, each with a column list in the order that its fromColumns
 * reads by index.
 */
#pragma once

#include "core/database/sqlite.h"

#include <QList>

struct SaleItem {
    QString id_producto; // may name a deleted product or a "manual_" charge
    QString nombre_producto;
    qint64 cantidad = 0;
    double precio_unitario = 0;
    double subtotal = 0;

    static SaleItem fromMap(const Row& row);
    // Positions 0 and 1 are only checked; fromColumns reads the item's fields from index 2 on.
    static constexpr const char* kColumns =
        "id, id_venta, id_producto, nombre_producto, cantidad, precio_unitario, subtotal";
    static SaleItem fromColumns(const Statement& st);
    bool operator==(const SaleItem&) const = default;
};

struct Sale {
    QString id;
    QString fecha;
    double total = 0;
    QString tipo_pago; // "efectivo", "tarjeta" or "fiado"
    QList<SaleItem> items;

    static Sale fromMap(const Row& row, const QList<SaleItem>& items = {});
    // Selecting with this list lets fromColumns check id_usuario and id_caja_sesion at positions 4
    // and 5.
    static constexpr const char* kColumns = "id, fecha, total, tipo_pago, id_usuario, id_caja_sesion";
    static Sale fromColumns(const Statement& st, const QList<SaleItem>& items = {});
    bool operator==(const Sale&) const = default;
};
