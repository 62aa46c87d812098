/*
 * Maps a cash session between its stored row and the struct. fromMap reads by column name,
 * fromColumns by position, and toMap writes it back. The closing date and the expected final
 * amount are optional, so a row may lack either.
 */
#include "models/cash_session.h"

#include "models/row_reader.h"

CashSession CashSession::fromMap(const Row& r)
{
    CashSession s;
    s.id = row::text(r, "id");
    s.id_usuario_apertura = row::text(r, "id_usuario_apertura");
    s.fechaApertura = row::text(r, "fecha_apertura");
    s.fechaCierre = row::optionalText(r, "fecha_cierre");
    s.monto_inicial = row::real(r, "monto_inicial");
    s.monto_final_esperado = row::optionalReal(r, "monto_final_esperado");
    s.estado = row::text(r, "estado");
    return s;
}

// Positions 0 to 6 must match the caller's select list: id, id_usuario_apertura, fecha_apertura,
// fecha_cierre, monto_inicial, monto_final_esperado, estado.
CashSession CashSession::fromColumns(const Statement& st)
{
    CashSession s;
    s.id = column::text(st, 0, "id");
    s.id_usuario_apertura = column::text(st, 1, "id_usuario_apertura");
    s.fechaApertura = column::text(st, 2, "fecha_apertura");
    s.fechaCierre = column::optionalText(st, 3, "fecha_cierre");
    s.monto_inicial = column::real(st, 4, "monto_inicial");
    s.monto_final_esperado = column::optionalReal(st, 5, "monto_final_esperado");
    s.estado = column::text(st, 6, "estado");
    return s;
}

Row CashSession::toMap() const
{
    // The camel-case date fields go back under their snake_case column names, and absent optionals
    // become empty QVariants.
    return Row{{QStringLiteral("id"), id},
               {QStringLiteral("id_usuario_apertura"), id_usuario_apertura},
               {QStringLiteral("fecha_apertura"), fechaApertura},
               {QStringLiteral("fecha_cierre"), fechaCierre ? QVariant(*fechaCierre) : QVariant()},
               {QStringLiteral("monto_inicial"), monto_inicial},
               {QStringLiteral("monto_final_esperado"),
                monto_final_esperado ? QVariant(*monto_final_esperado) : QVariant()},
               {QStringLiteral("estado"), estado}};
}
