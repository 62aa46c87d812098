/*
 * Builds Debt records from a map row or from a statement's current row, turns them back into a
 * map, and works out how much of an account is paid. Both readers apply the same defaults, so
 * either source gives the same record.
 */
#include "models/debt.h"

#include "models/row_reader.h"

double Debt::porcentajePagado() const
{
    // The paid share of the original amount: an original of 200 with 50 pending gives 150 / 200 *
    // 100 = 75. A zero or negative original gives 0 instead of dividing.
    if (monto_original > 0) return (monto_original - monto_pendiente) / monto_original * 100;
    return 0;
}

Debt Debt::fromMap(const Row& r)
{
    Debt d;
    d.id = row::text(r, "id");
    d.id_venta = row::text(r, "id_venta");
    d.nombreCliente = row::text(r, "nombre_cliente");
    d.monto_pendiente = row::real(r, "monto_pendiente");
    // An absent or null original amount falls back to the pending one, so the account reads as
    // nothing paid yet.
    d.monto_original = row::optionalReal(r, "monto_original").value_or(d.monto_pendiente);
    d.pagado = row::integer(r, "pagado") == 1;
    d.fecha = row::optionalText(r, "fecha").value_or(QString());
    return d;
}

Debt Debt::fromColumns(const Statement& st)
{
    Debt d;
    d.id = column::text(st, 0, "id");
    d.id_venta = column::text(st, 1, "id_venta");
    d.nombreCliente = column::text(st, 2, "nombre_cliente");
    d.monto_pendiente = column::real(st, 3, "monto_pendiente");
    d.monto_original = column::optionalReal(st, 4, "monto_original").value_or(d.monto_pendiente);
    d.pagado = column::integer(st, 5, "pagado") == 1;
    d.fecha = column::optionalText(st, 6, "fecha").value_or(QString());
    return d;
}

Row Debt::toMap() const
{
    return Row{{QStringLiteral("id"), id},
               {QStringLiteral("id_venta"), id_venta},
               {QStringLiteral("nombre_cliente"), nombreCliente},
               {QStringLiteral("monto_original"), monto_original},
               {QStringLiteral("monto_pendiente"), monto_pendiente},
               {QStringLiteral("pagado"), pagado ? 1 : 0},
               {QStringLiteral("fecha"), fecha}};
}
