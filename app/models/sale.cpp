/*
 * Builds sale records and their line items from a map row, or from a statement whose columns
 * follow each kColumns list. The ids of the owning sale, user and session are checked as text but
 * not kept. The items list comes from the caller.
 */
#include "models/sale.h"

#include "models/row_reader.h"

SaleItem SaleItem::fromMap(const Row& r)
{
    // A row that lacks these ids throws, even though the item does not store them.
    row::requireText(r, "id");
    row::requireText(r, "id_venta");
    return SaleItem{row::text(r, "id_producto"), row::text(r, "nombre_producto"), row::integer(r, "cantidad"),
                    row::real(r, "precio_unitario"), row::real(r, "subtotal")};
}

SaleItem SaleItem::fromColumns(const Statement& st)
{
    column::requireText(st, 0, "id");
    column::requireText(st, 1, "id_venta");
    return SaleItem{column::text(st, 2, "id_producto"), column::text(st, 3, "nombre_producto"),
                    column::integer(st, 4, "cantidad"), column::real(st, 5, "precio_unitario"),
                    column::real(st, 6, "subtotal")};
}

Sale Sale::fromColumns(const Statement& st, const QList<SaleItem>& items)
{
    column::requireText(st, 4, "id_usuario");
    column::requireText(st, 5, "id_caja_sesion");
    return Sale{column::text(st, 0, "id"), column::text(st, 1, "fecha"), column::real(st, 2, "total"),
                column::text(st, 3, "tipo_pago"), items};
}

Sale Sale::fromMap(const Row& r, const QList<SaleItem>& items)
{
    row::requireText(r, "id_usuario");
    row::requireText(r, "id_caja_sesion");
    return Sale{row::text(r, "id"), row::text(r, "fecha"), row::real(r, "total"), row::text(r, "tipo_pago"), items};
}
