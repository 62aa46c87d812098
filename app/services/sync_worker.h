#pragma once

#include <QByteArray>
#include <QObject>
#include <QString>

#include <atomic>
#include <memory>

struct sqlite3;

class DatabaseHelper;
class ProductRepository;

// What a phone asked of the sync service.
struct SyncJob {
    enum class Kind { Inventory, Restock };
    Kind kind = Kind::Inventory;
    QByteArray body;
    // False once the window's connection refuses writes (a damaged file): the worker refuses
    // them too.
    bool writable = true;
};

// The answer to a job.
struct SyncAnswer {
    int status = 200;
    QByteArray contentType;
    QByteArray body;
    // A restock was committed: the lists on screen must follow.
    bool stockChanged = false;
    // What it added: (product id, units).
    QList<std::pair<QString, qint64>> changes;
};

// The inventory answer: every product by name as a JSON array of its row maps.
SyncAnswer inventoryAnswer(ProductRepository& repository);
// Reads the whole restock body, then applies every element in one transaction: all of it, or
// nothing with the failure as the error object.
SyncAnswer restockAnswer(ProductRepository& repository, const QByteArray& body);

// Lets the window's writes go first. SQLite's own wait for a lock sleeps longer and longer and can
// miss every short gap between one restock and the next, so a flood of phone requests could keep
// a sale waiting until it fails. Both connections instead look for the lock every millisecond;
// the window's marks that it is waiting, and the worker starts no write while it is.
class WriteTurns {
public:
    // Gives the window's connection this wait (at most 5 s, as before). Undone by release().
    void attachWindow(sqlite3* window);
    // The window's connection waits as SQLite alone would again.
    void release();
    sqlite3* window() const { return window_; }
    // Gives the worker's connection a wait of up to 10 s for the lock.
    static void attachWorker(sqlite3* worker);
    // Worker side, before a write: while the window waits for the lock, lets it go first (at
    // most 5 s).
    void letWindowGoFirst() const;

private:
    static int windowBusy(void* turns, int attempt);
    std::atomic<qint64> windowWaitedAtMs_{-1000000};
    sqlite3* window_ = nullptr;
};

// Answers the sync service's jobs on a thread of its own, over a connection of its own to the
// shop's file, so no phone request holds up the window: the window's connection and this one
// meet only in SQLite's locks (write-ahead log, busy timeout). Created on the service's thread
// and moved to the worker thread; everything else runs there.
class SyncWorker : public QObject {
public:
    SyncWorker(QString databasePath, std::shared_ptr<const WriteTurns> turns);
    ~SyncWorker() override;

    SyncAnswer run(const SyncJob& job);

private:
    ProductRepository& repository();

    QString path_;
    std::shared_ptr<const WriteTurns> turns_;
    std::unique_ptr<DatabaseHelper> helper_;
    std::unique_ptr<ProductRepository> repository_;
};
