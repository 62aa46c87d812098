#pragma once

#include "models/user.h"

#include <QList>
#include <QString>
#include <optional>

class DatabaseHelper;

// The accounts of the users table. Database errors are not caught here.
class UserRepository {
public:
    explicit UserRepository(DatabaseHelper& helper) : helper_(helper) {}

    // The account whose usuario matches exactly (case and accents count) and whose stored hash
    // verifies the password; none otherwise.
    std::optional<User> authenticate(const QString& usuario, const QString& password);
    // The two halves of authenticate, so the slow hash check can leave the database's thread:
    // the accounts whose usuario matches exactly, then the one of them the password verifies.
    // matchPassword touches no database and is safe on any thread.
    QList<User> accountsNamed(const QString& usuario);
    static std::optional<User> matchPassword(const QList<User>& accounts, const QString& password);
    // Every account, by nombre in SQLite's text order.
    QList<User> getUsers();
    std::optional<User> getUserById(const QString& id);
    // The account's nombre, or "Desconocido" when no row has that id.
    QString getUserNameById(const QString& id);
    // Inserts a new account with a fresh id and the hash of the password; an existing usuario
    // makes the insert fail.
    User insertUser(const QString& nombre, const QString& password, const QString& rol, const QString& usuario);
    // Writes nombre, usuario and rol; the stored hash changes only when newPassword is not empty.
    void updateUser(const User& user, const QString& newPassword);
    void deleteUser(const QString& id);

private:
    DatabaseHelper& helper_;
};
