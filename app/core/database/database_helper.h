#pragma once

#include "core/database/sqlite.h"
#include "core/install_settings.h"

#include <QString>

#include <functional>
#include <mutex>

// Lets another thread stop a full check that is running.
struct CheckInterrupt {
    std::mutex mutex;
    sqlite3* db = nullptr; // the checking connection while it is open
    bool stopped = false;
    void stop();
};

// Owns the one connection to the shop's database file, creating or upgrading it on first use.
class DatabaseHelper {
public:
    static constexpr int kSchemaVersion = 8;
    static constexpr const char* kFileName = "tendexa.db";
    // Settings key holding the path of the first passwords file while the login screen should
    // point to it: written when passwords were generated, removed at the first administrator
    // sign-in.
    static constexpr const char* kPasswordsNoticeKey = "aviso_contrasenas_iniciales";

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

    // The open connection; the first call opens the file, creating or upgrading it. Opening
    // checks only what is cheap (header, schema, version); after an unclean shutdown it also
    // runs the full check and refuses a damaged file.
    Database& database();
    const QString& path() const { return path_; }

    // The full check of the file at path on a read-only connection of its own, safe on any
    // thread: "ok", or SQLite's first complaint. A file that cannot be read at all says why.
    // A check stopped through interrupt answers with an empty text.
    static QString fullCheck(const QString& path, CheckInterrupt* interrupt = nullptr);
    // Whether the full check already ran on this opening (it did after an unclean shutdown).
    bool fullCheckDone() const { return fullCheckDone_; }
    // Damage found: from now on the connection refuses every write and the file is never
    // written again, not even by the checkpoint at close.
    void refuseWrites(const QString& verdict);
    const QString& damage() const { return damage_; }
    // Moves what the write-ahead log holds into the file and empties the log; for a clean exit.
    void checkpoint();
    // Checkpoints and closes the connection, as a clean exit does, so the file can be replaced;
    // the next database() opens it again through the checks of start-up.
    void close();

    // Told how far an upgrade that rebuilds stored figures has gone (done of total steps), and
    // called again often while one long step runs, so a window can keep painting meanwhile.
    using UpgradeProgress = std::function<void(int done, int total)>;
    void setUpgradeProgress(UpgradeProgress progress) { upgradeProgress_ = std::move(progress); }
    // Calls the progress function with the step reached (from SQLite's progress handler).
    void reportUpgradeProgress();

private:
    void initDatabase();
    void addIndexes(Database& db);
    void onCreate(Database& db);
    void onUpgrade(Database& db, int oldVersion);
    // What version 7 adds; every statement can run again on a file that already has it.
    static void addVersion7(Database& db);
    // What version 8 adds: the reports' per-day figures, built from the sales already stored.
    void addVersion8(Database& db, bool build);
    void seedData(Database& db);
    void hashClearTextPasswords(Database& db);

    QString path_;
    InstallSettings settings_;
    Database db_;
    bool fullCheckDone_ = false;
    QString damage_;
    UpgradeProgress upgradeProgress_;
    int upgradeDone_ = 0;
    int upgradeTotal_ = 0;
};
