#pragma once

#include <QByteArray>
#include <QObject>
#include <QString>

#include <memory>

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
    // A restock was committed: the lists on screen must be read again.
    bool stockChanged = false;
};

// The inventory answer: every product by name as a JSON array of its row maps.
SyncAnswer inventoryAnswer(ProductRepository& repository);
// Reads the whole restock body, then applies every element in one transaction: all of it, or
// nothing with the failure as the error object.
SyncAnswer restockAnswer(ProductRepository& repository, const QByteArray& body);

// Answers the sync service's jobs on a thread of its own, over a connection of its own to the
// shop's file, so no phone request holds up the window: the window's connection and this one
// meet only in SQLite's locks (write-ahead log, busy timeout). Created on the service's thread
// and moved to the worker thread; everything else runs there.
class SyncWorker : public QObject {
public:
    explicit SyncWorker(QString databasePath);
    ~SyncWorker() override;

    SyncAnswer run(const SyncJob& job);

private:
    ProductRepository& repository();

    QString path_;
    std::unique_ptr<DatabaseHelper> helper_;
    std::unique_ptr<ProductRepository> repository_;
};
