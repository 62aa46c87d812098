/*
 * Reads and writes the users table through the helper's database and turns each row into a User
 * with User::fromMap. Sign-in is split in two: accountsNamed runs the query, matchPassword runs
 * the hash checks without touching the database, and authenticate chains the two. Inserts and
 * updates first reject blank fields, then run their statement inside explainingConstraints. Only a
 * password's hash is ever written.
 */
#include "repositories/user_repository.h"

#include "core/amount.h"
#include "core/database/constraint_messages.h"
#include "core/database/database_helper.h"
#include "core/ids.h"
#include "core/passwords.h"

std::optional<User> UserRepository::authenticate(const QString& usuario, const QString& password)
{
    return matchPassword(accountsNamed(usuario), password);
}

QList<User> UserRepository::accountsNamed(const QString& usuario)
{
    // "=" on TEXT uses the BINARY collation, so the match is exact.
    QList<User> accounts;
    for (const Row& row :
         helper_.database().query(QStringLiteral("SELECT * FROM users WHERE usuario = ?"), {usuario}))
        accounts << User::fromMap(row);
    return accounts;
}

std::optional<User> UserRepository::matchPassword(const QList<User>& accounts, const QString& password)
{
    // Several accounts can share a usuario, so the first one whose stored hash verifies the
    // password wins. If none verifies, the result is empty.
    for (const User& account : accounts) {
        if (verifyPassword(password, account.password)) return account;
    }
    if (accounts.isEmpty()) {
        // An unknown user name costs one hash check too, so the answer time does not tell
        // which user names exist.
        static const QString decoy = hashPassword(newUuid());
        verifyPassword(password, decoy);
    }
    return std::nullopt;
}

QList<User> UserRepository::getUsers()
{
    QList<User> users;
    for (const Row& row : helper_.database().query(QStringLiteral("SELECT * FROM users ORDER BY nombre ASC")))
        users << User::fromMap(row);
    return users;
}

std::optional<User> UserRepository::getUserById(const QString& id)
{
    const QList<Row> rows = helper_.database().query(QStringLiteral("SELECT * FROM users WHERE id = ?"), {id});
    // An id with no row gives none rather than an error.
    if (rows.isEmpty()) return std::nullopt;
    return User::fromMap(rows.first());
}

QString UserRepository::getUserNameById(const QString& id)
{
    const QList<Row> rows =
        helper_.database().query(QStringLiteral("SELECT nombre FROM users WHERE id = ?"), {id});
    if (rows.isEmpty()) return QStringLiteral("Desconocido");
    return rows.first().value(QStringLiteral("nombre")).toString();
}

User UserRepository::insertUser(const QString& nombre, const QString& password, const QString& rol,
                                const QString& usuario)
{
    requireNotBlank(nombre, QStringLiteral("Nombre"));
    requireNotBlank(usuario, QStringLiteral("Usuario"));
    requireNotBlank(password, QStringLiteral("Contraseña"));
    // The id is fresh and the password is hashed here, so the returned User carries the hash, not
    // the typed text.
    const User user{newUuid(), nombre, usuario, hashPassword(password), rol};
    explainingConstraints([&] {
        return helper_.database().execute(
            QStringLiteral("INSERT INTO users (id, nombre, usuario, password, rol) VALUES (?, ?, ?, ?, ?)"),
            {user.id, user.nombre, user.usuario, user.password, user.rol});
    });
    return user;
}

void UserRepository::updateUser(const User& user, const QString& newPassword)
{
    requireNotBlank(user.nombre, QStringLiteral("Nombre"));
    requireNotBlank(user.usuario, QStringLiteral("Usuario"));
    Database& db = helper_.database();
    explainingConstraints([&] {
        // An empty newPassword leaves the password column out of the statement, so editing a name
        // or role keeps the old hash.
        if (newPassword.isEmpty())
            return db.execute(QStringLiteral("UPDATE users SET nombre = ?, usuario = ?, rol = ? WHERE id = ?"),
                              {user.nombre, user.usuario, user.rol, user.id});
        return db.execute(QStringLiteral("UPDATE users SET nombre = ?, usuario = ?, rol = ?, password = ? WHERE id = ?"),
                          {user.nombre, user.usuario, user.rol, hashPassword(newPassword), user.id});
    });
}

// The row is removed outright. Any failure from the database is left to the caller.
void UserRepository::deleteUser(const QString& id)
{
    helper_.database().execute(QStringLiteral("DELETE FROM users WHERE id = ?"), {id});
}
