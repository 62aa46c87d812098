/*
 * Converts Product records to and from stored rows and rates stock against a minimum. The map and
 * column readers use the same defaults, and toMap leaves out stock_minimo.
 */
#include "models/product.h"

#include "models/row_reader.h"

Product Product::fromMap(const Row& r)
{
    Product p;
    p.id = row::text(r, "id");
    p.codigo_barras = row::text(r, "codigo_barras");
    p.nombre = row::text(r, "nombre");
    p.stock = row::integer(r, "stock");
    p.precio_compra = row::real(r, "precio_compra");
    p.precio_venta = row::real(r, "precio_venta");
    // A null or absent activo counts as active; any stored value other than 1 makes the product
    // inactive.
    p.activo = row::optionalInteger(r, "activo").value_or(1) == 1;
    p.stock_minimo = row::optionalInteger(r, "stock_minimo").value_or(kDefaultStockMinimo);
    return p;
}

Product Product::fromColumns(const Statement& st)
{
    Product p;
    p.id = column::text(st, 0, "id");
    p.codigo_barras = column::text(st, 1, "codigo_barras");
    p.nombre = column::text(st, 2, "nombre");
    p.stock = column::integer(st, 3, "stock");
    p.precio_compra = column::real(st, 4, "precio_compra");
    p.precio_venta = column::real(st, 5, "precio_venta");
    p.activo = column::optionalInteger(st, 6, "activo").value_or(1) == 1;
    p.stock_minimo = column::optionalInteger(st, 7, "stock_minimo").value_or(kDefaultStockMinimo);
    return p;
}

Row Product::toMap() const
{
    return Row{{QStringLiteral("id"), id},
               {QStringLiteral("codigo_barras"), codigo_barras},
               {QStringLiteral("nombre"), nombre},
               {QStringLiteral("stock"), stock},
               {QStringLiteral("precio_compra"), precio_compra},
               {QStringLiteral("precio_venta"), precio_venta},
               {QStringLiteral("activo"), activo ? 1 : 0}};
}

StockLevel stockLevel(qint64 stock, qint64 minimo)
{
    // The order of the checks matters. With a minimum of 0 no product is ever low, because 0 or
    // fewer units is out first and 1 or more is above the minimum. Stock 3 with minimum 5 is low,
    // and 6 is normal.
    if (stock <= 0) return StockLevel::Out;
    if (stock <= minimo) return StockLevel::Low;
    return StockLevel::Normal;
}
