#include "models/sale.h"

#include "models/row_reader.h"

SaleItem SaleItem::fromMap(const Row& r)
{
    row::requireText(r, "id");
    row::requireText(r, "id_venta");
    return SaleItem{row::text(r, "id_producto"), row::text(r, "nombre_producto"), row::integer(r, "cantidad"),
                    row::real(r, "precio_unitario"), row::real(r, "subtotal")};
}

Sale Sale::fromMap(const Row& r, const QList<SaleItem>& items)
{
    row::requireText(r, "id_usuario");
    row::requireText(r, "id_caja_sesion");
    return Sale{row::text(r, "id"), row::text(r, "fecha"), row::real(r, "total"), row::text(r, "tipo_pago"), items};
}
