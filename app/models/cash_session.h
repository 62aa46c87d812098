/*
 * Holds one cash-register session: who opened it, when it opened and closed, the opening amount
 * and the amount expected at close. Sessions are read from a map row or a statement and written
 * back as a map.
 */
#pragma once

#include "core/database/sqlite.h"

#include <optional>

struct CashSession {
    QString id;
    QString id_usuario_apertura;
    QString fechaApertura;
    std::optional<QString> fechaCierre; // none while open
    double monto_inicial = 0;
    std::optional<double> monto_final_esperado; // none until closed
    QString estado; // "abierta" or "cerrada"

    static CashSession fromMap(const Row& row);
    static constexpr const char* kColumns = "id, id_usuario_apertura, fecha_apertura, fecha_cierre, monto_inicial, "
                                            "monto_final_esperado, estado";
    static CashSession fromColumns(const Statement& st);
    Row toMap() const;
    bool operator==(const CashSession&) const = default;
};
