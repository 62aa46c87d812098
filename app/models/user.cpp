/*
 * Reads a User from a map row and writes one back. If usuario or password is null or absent it
 * reads as an empty string, while id, nombre and rol must be present as text.
 */
#include "models/user.h"

#include "models/row_reader.h"

User User::fromMap(const Row& r)
{
    return User{row::text(r, "id"), row::text(r, "nombre"), row::optionalText(r, "usuario").value_or(QString()),
                row::optionalText(r, "password").value_or(QString()), row::text(r, "rol")};
}

Row User::toMap() const
{
    return Row{{QStringLiteral("id"), id},
               {QStringLiteral("nombre"), nombre},
               {QStringLiteral("usuario"), usuario},
               {QStringLiteral("password"), password},
               {QStringLiteral("rol"), rol}};
}
