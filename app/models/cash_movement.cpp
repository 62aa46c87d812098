/*
 * Maps a cash movement to and from storage. fromMap reads a row by column name, fromColumns reads
 * a statement's current row by position, and toMap builds the row to write. Both readers fall back
 * to "efectivo" when the payment method is null or absent.
 */
#include "models/cash_movement.h"

#include "models/row_reader.h"

CashMovement CashMovement::fromMap(const Row& r)
{
    CashMovement m;
    m.id = row::text(r, "id");
    m.id_caja_sesion = row::text(r, "id_caja_sesion");
    m.id_usuario = row::text(r, "id_usuario");
    m.monto = row::real(r, "monto");
    m.tipo = row::text(r, "tipo");
    m.motivo = row::text(r, "motivo");
    m.descripcion = row::optionalText(r, "descripcion");
    m.fecha = row::text(r, "fecha");
    m.metodo_pago = row::optionalText(r, "metodo_pago").value_or(QStringLiteral("efectivo"));
    return m;
}

// Positions 0 to 8 follow the order of kColumns, so a query feeding this must select exactly that
// list in that order.
CashMovement CashMovement::fromColumns(const Statement& st)
{
    CashMovement m;
    m.id = column::text(st, 0, "id");
    m.id_caja_sesion = column::text(st, 1, "id_caja_sesion");
    m.id_usuario = column::text(st, 2, "id_usuario");
    m.monto = column::real(st, 3, "monto");
    m.tipo = column::text(st, 4, "tipo");
    m.motivo = column::text(st, 5, "motivo");
    m.descripcion = column::optionalText(st, 6, "descripcion");
    m.fecha = column::text(st, 7, "fecha");
    m.metodo_pago = column::optionalText(st, 8, "metodo_pago").value_or(QStringLiteral("efectivo"));
    return m;
}

Row CashMovement::toMap() const
{
    // An absent description goes out as an empty QVariant rather than an empty string, keeping
    // "none" apart from blank text.
    return Row{{QStringLiteral("id"), id},
               {QStringLiteral("id_caja_sesion"), id_caja_sesion},
               {QStringLiteral("id_usuario"), id_usuario},
               {QStringLiteral("monto"), monto},
               {QStringLiteral("tipo"), tipo},
               {QStringLiteral("motivo"), motivo},
               {QStringLiteral("descripcion"), descripcion ? QVariant(*descripcion) : QVariant()},
               {QStringLiteral("fecha"), fecha},
               {QStringLiteral("metodo_pago"), metodo_pago}};
}
