#pragma once

#include "core/database/sqlite.h"

struct User {
    QString id;
    QString nombre;
    QString usuario;
    QString password; // the stored hash, never a clear password
    QString rol;

    bool isAdmin() const { return rol == QLatin1String("admin"); }
    static User fromMap(const Row& row);
    Row toMap() const;
    bool operator==(const User&) const = default;
};
