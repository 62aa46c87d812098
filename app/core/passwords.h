#pragma once

#include <QString>

// Salted argon2id hashes (libsodium's string form, salt and parameters included).
QString hashPassword(const QString& password);
// Constant-time check of a password against a stored hash; false for anything that is not one.
bool verifyPassword(const QString& password, const QString& storedHash);
// True when the stored value is already a hash rather than clear text.
bool isPasswordHash(const QString& stored);
