#pragma once

#include "core/amount.h"
#include "models/product.h"

// One line of a sales account's cart; never stored. The product is kept as it was when the
// line was created: its price is what is charged and its stock what the sale checks against.
struct CartItem {
    Product producto;
    qint64 cantidad = 1;

    // What the line charges: the unit price in the cents shown, times the quantity.
    qint64 amountCents() const { return mulCents(toCents(producto.precio_venta), cantidad); }
    double amount() const { return fromCents(amountCents()); }
    bool operator==(const CartItem&) const = default;
};
