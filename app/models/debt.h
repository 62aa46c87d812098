#pragma once

#include "core/database/sqlite.h"

// A customer's credit account.
struct Debt {
    QString id;
    QString id_venta; // sale ids joined by commas, the opening sale first
    QString nombreCliente;
    double monto_original = 0;
    double monto_pendiente = 0;
    bool pagado = false;
    QString fecha;

    // Not clamped: an overpaid account gives more than 100.
    double porcentajePagado() const;
    static Debt fromMap(const Row& row);
    static constexpr const char* kColumns =
        "id, id_venta, nombre_cliente, monto_pendiente, monto_original, pagado, fecha";
    static Debt fromColumns(const Statement& st);
    Row toMap() const;
    bool operator==(const Debt&) const = default;
};
