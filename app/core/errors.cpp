/*
 * Turns any exception into text a person can read. An application refusal gives its own message,
 * and a SQLite failure with a known code gives a Spanish explanation of what to do, with SQLite's
 * raw message written to stderr. Anything else gives its what() text.
 */
#include "core/errors.h"

#include "core/database/sqlite.h"

#include <QDir>

#include <sqlite3.h>

#include <cstdio>
#include <optional>

namespace {

QString userName()
{
    // USERNAME is tried first and USER second; when neither is set, a descriptive phrase stands in
    // for the name in the permission message.
    const QString name = qEnvironmentVariable("USERNAME", qEnvironmentVariable("USER"));
    return name.isEmpty() ? QStringLiteral("que usa Caxora") : name;
}

// The Spanish text of a database failure; the original goes to the log.
std::optional<QString> translated(const std::exception& e)
{
    // Only a DatabaseError is translated; a code with no text returns nullopt, so the caller falls
    // back to the raw message and nothing is logged.
    auto db = dynamic_cast<const DatabaseError*>(&e);
    if (!db) return std::nullopt;
    const QString text = databaseFailureText(db->code());
    if (text.isEmpty()) return std::nullopt;
    std::fprintf(stderr, "Caxora: error de la base de datos (%d): %s\n", db->code(), e.what());
    return text;
}

} // namespace

QString databaseFailureText(int sqliteCode, const QString& path)
{
    const QString file = path.isEmpty() ? QString() : QStringLiteral(" ") + QDir::toNativeSeparators(path);
    // Extended codes are reduced to their primary code, so for example SQLITE_IOERR_WRITE (778) is
    // read as SQLITE_IOERR (10).
    switch (sqliteCode & 0xff) {
    case SQLITE_BUSY:
    case SQLITE_LOCKED:
        return QStringLiteral("La base de datos está ocupada por otro programa; intente de nuevo");
    case SQLITE_FULL:
        return QStringLiteral("El disco está lleno: libere espacio y vuelva a intentar; el cambio no se guardó");
    case SQLITE_READONLY:
        return QStringLiteral("La base de datos%1 es de solo lectura: el cambio no se guardó. Dé permiso de escritura "
                              "al archivo y vuelva a abrir Caxora.")
            .arg(file);
    case SQLITE_CORRUPT:
    case SQLITE_NOTADB:
        return QStringLiteral("La base de datos%1 está dañada o no es una base de datos de Caxora. No se modificó: "
                              "restaure una copia de respaldo.")
            .arg(file);
    case SQLITE_PERM:
    case SQLITE_AUTH:
    case SQLITE_CANTOPEN: {
        // PERM and AUTH get the permission text naming the user. throwOpenError reports an open
        // refused by the operating system as SQLITE_PERM, so that case lands here and not on the
        // CANTOPEN text.
        if ((sqliteCode & 0xff) != SQLITE_CANTOPEN)
            return QStringLiteral("Sin permiso para usar la base de datos%1: el usuario %2 debe poder leer y escribir "
                                  "el archivo y su carpeta.")
                .arg(file, userName());
        return QStringLiteral("No se pudo abrir la base de datos%1: revise que el archivo y su carpeta existan y que "
                              "el disco esté conectado.")
            .arg(file);
    }
    case SQLITE_IOERR:
        return QStringLiteral("Error de lectura o escritura en el disco; el cambio no se guardó. Revise el disco y "
                              "vuelva a intentar.");
    case SQLITE_NOMEM:
        return QStringLiteral("No hay memoria suficiente; cierre otros programas y vuelva a intentar");
    default:
        return QString();
    }
}

QString errorText(const std::exception& e)
{
    // Refusals are checked first and keep their "Exception: " form; errorMessage below gives the
    // same texts without that prefix.
    if (auto app = dynamic_cast<const AppException*>(&e)) return app->toString();
    if (const std::optional<QString> text = translated(e)) return *text;
    return QString::fromUtf8(e.what());
}

QString errorMessage(const std::exception& e)
{
    if (auto app = dynamic_cast<const AppException*>(&e)) return app->message();
    if (const std::optional<QString> text = translated(e)) return *text;
    return QString::fromUtf8(e.what());
}
