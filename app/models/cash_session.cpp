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

Row CashSession::toMap() const
{
    return Row{{QStringLiteral("id"), id},
               {QStringLiteral("id_usuario_apertura"), id_usuario_apertura},
               {QStringLiteral("fecha_apertura"), fechaApertura},
               {QStringLiteral("fecha_cierre"), fechaCierre ? QVariant(*fechaCierre) : QVariant()},
               {QStringLiteral("monto_inicial"), monto_inicial},
               {QStringLiteral("monto_final_esperado"),
                monto_final_esperado ? QVariant(*monto_final_esperado) : QVariant()},
               {QStringLiteral("estado"), estado}};
}
