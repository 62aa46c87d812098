/*
 * A cash movement: one amount entering or leaving a cash session, paid in cash or by card. It can
 * be read from a named row or a positioned statement and written back as a row.
 */
#pragma once

#include "core/database/sqlite.h"

#include <optional>

struct CashMovement {
    QString id;
    QString id_caja_sesion;
    QString id_usuario;
    double monto = 0; // the direction is in tipo
    QString tipo;     // "entrada" or "salida"
    QString motivo;
    std::optional<QString> descripcion;
    QString fecha;
    QString metodo_pago = QStringLiteral("efectivo");

    bool isEntrada() const { return tipo == QLatin1String("entrada"); }
    bool isTarjeta() const { return metodo_pago == QLatin1String("tarjeta"); }
    static CashMovement fromMap(const Row& row);
    // fromColumns reads by this order, so the list and those positions must change together.
    static constexpr const char* kColumns =
        "id, id_caja_sesion, id_usuario, monto, tipo, motivo, descripcion, fecha, metodo_pago";
    static CashMovement fromColumns(const Statement& st);
    Row toMap() const;
    bool operator==(const CashMovement&) const = default;
};
