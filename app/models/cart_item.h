#pragma once

#include "models/product.h"

// One line of a sales account's cart; never stored. The product is kept as it was when the
// line was created: its price is what is charged and its stock what the sale checks against.
struct CartItem {
    Product producto;
    qint64 cantidad = 1;

    double amount() const { return producto.precio_venta * double(cantidad); }
    bool operator==(const CartItem&) const = default;
};
