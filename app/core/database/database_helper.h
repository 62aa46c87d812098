#pragma once

#include "core/database/sqlite.h"
#include "core/install_settings.h"

#include <QString>

// Owns the one connection to the shop's database file, creating or upgrading it on first use.
class DatabaseHelper {
public:
    static constexpr int kSchemaVersion = 6;
    static constexpr const char* kFileName = "tendexa.db";

    DatabaseHelper(QString path, InstallSettings settings);
    // A helper over a connection opened elsewhere, such as a worker thread's read-only one.
    // It never creates, upgrades or checks the file: the writer's helper did that at start-up.
    DatabaseHelper(QString path, Database openConnection);
    DatabaseHelper(const DatabaseHelper&) = delete;
    DatabaseHelper& operator=(const DatabaseHelper&) = delete;

    // The process-wide helper over "tendexa.db" in the user's documents directory.
    static DatabaseHelper& instance();
    // The documents directory, created when missing; throws when the platform has none.
    static QString documentsDirectory();

    // The open connection; the first call opens the file, creating or upgrading it.
    Database& database();
    const QString& path() const { return path_; }

private:
    void initDatabase();
    void onCreate(Database& db);
    void onUpgrade(Database& db, int oldVersion);
    void seedData(Database& db);
    void hashClearTextPasswords(Database& db);

    QString path_;
    InstallSettings settings_;
    Database db_;
};
