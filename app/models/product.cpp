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
    p.activo = row::optionalInteger(r, "activo").value_or(1) == 1;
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
