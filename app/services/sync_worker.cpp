/*
 * Answers the phone sync jobs over a second SQLite connection on the worker thread. run() opens
 * that connection lazily through repository() and sets query_only for each job. It then hands
 * Inventory jobs to inventoryAnswer and Restock jobs to restockAnswer, and any exception becomes a
 * 500 through failed(). WriteTurns coordinates the two connections: windowBusy stamps
 * windowWaitedAtMs_ while the window's connection waits for the lock, and letWindowGoFirst holds a
 * restock back while that stamp is fresh. That atomic stamp is the only state the two threads
 * share.
 */
#include "services/sync_worker.h"

#include "core/database/database_helper.h"
#include "core/errors.h"
#include "repositories/product_repository.h"
#include "services/restock_code.h"

#include <QFile>

#include <nlohmann/json.hpp>
#include <sqlite3.h>

#include <chrono>
#include <thread>

namespace {
using json = nlohmann::ordered_json;

const QByteArray kJsonType = QByteArrayLiteral("application/json; charset=utf-8");
const QByteArray kTextType = QByteArrayLiteral("text/plain; charset=utf-8");

json toJson(const QVariant& value)
{
    // Int and LongLong both become 64-bit JSON integers. Any other valid type falls back to its
    // QString form, and only an invalid QVariant becomes null.
    switch (value.typeId()) {
    case QMetaType::QString: return value.toString().toStdString();
    case QMetaType::Bool: return value.toBool();
    case QMetaType::Int:
    case QMetaType::LongLong: return value.toLongLong();
    case QMetaType::Double: return value.toDouble();
    default: return value.isValid() ? json(value.toString().toStdString()) : json(nullptr);
    }
}

// The failure being handled as a 500: plain text for the inventory, the error object for a
// restock.
SyncAnswer failed(SyncJob::Kind kind)
{
    QString text;
    try {
        // Rethrows the exception being handled, so failed() may only be called from inside a catch
        // block; anywhere else the program terminates.
        throw;
    } catch (const std::exception& e) {
        text = errorText(e);
    } catch (...) {
        text = QStringLiteral("Error desconocido");
    }
    if (kind == SyncJob::Kind::Inventory) return {500, kTextType, text.toUtf8(), false, {}};
    const json error{{"error", text.toStdString()}};
    return {500, kTextType, QByteArray::fromStdString(error.dump(-1, ' ', false, json::error_handler_t::replace)), false,
            {}};
}
qint64 steadyMs()
{
    // steady_clock, so a change to the wall clock cannot make a mark look fresh or stale.
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

// A mark older than this means the window got the lock and stopped waiting.
constexpr qint64 kWaitingMarkMs = 5;

int workerBusy(void*, int attempt)
{
    // About 10 s of 1 ms sleeps; returning 0 makes SQLite give up with SQLITE_BUSY.
    if (attempt >= 10000) return 0;
    sqlite3_sleep(1);
    return 1;
}
} // namespace

void WriteTurns::attachWindow(sqlite3* window)
{
    window_ = window;
    sqlite3_busy_handler(window, &WriteTurns::windowBusy, this);
}

void WriteTurns::release()
{
    // Setting a busy timeout replaces windowBusy, so after this the window no longer stamps and
    // the worker stops yielding to it.
    if (window_) sqlite3_busy_timeout(window_, 5000);
    window_ = nullptr;
}

void WriteTurns::attachWorker(sqlite3* worker)
{
    sqlite3_busy_handler(worker, &workerBusy, nullptr);
}

int WriteTurns::windowBusy(void* turns, int attempt)
{
    if (attempt >= 5000) return 0;
    // Stamped on every retry, so while the window keeps waiting the mark stays about a millisecond
    // old.
    static_cast<WriteTurns*>(turns)->windowWaitedAtMs_.store(steadyMs());
    sqlite3_sleep(1);
    return 1;
}

void WriteTurns::letWindowGoFirst() const
{
    const qint64 start = steadyMs();
    // The initial stamp lies far in the past, so before the window has ever waited this loop ends
    // at once.
    while (steadyMs() - windowWaitedAtMs_.load() < kWaitingMarkMs && steadyMs() - start < 5000)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

SyncAnswer inventoryAnswer(ProductRepository& repository)
{
    try {
        json products = json::array();
        // Column order, so the answer reads like the table.
        static const QStringList order{"id", "codigo_barras", "nombre", "stock", "precio_compra", "precio_venta", "activo"};
        for (const Product& product : repository.getAll()) {
            const Row row = product.toMap();
            json object = json::object();
            for (const QString& key : order)
                if (row.contains(key)) object[key.toStdString()] = toJson(row.value(key));
            // The row's other keys follow the fixed ones in the row's own order; ordered_json
            // keeps insertion order when dumped.
            for (auto it = row.begin(); it != row.end(); ++it)
                if (!order.contains(it.key())) object[it.key().toStdString()] = toJson(it.value());
            products.push_back(std::move(object));
        }
        return {200, kJsonType, QByteArray::fromStdString(products.dump(-1, ' ', false, json::error_handler_t::replace)),
                false, {}};
    } catch (...) {
        return failed(SyncJob::Kind::Inventory);
    }
}

SyncAnswer restockAnswer(ProductRepository& repository, const QByteArray& body)
{
    try {
        // The whole body is parsed before updateStocks, so a malformed element fails the job
        // before any stock is written.
        const RestockList list = readRestockItems(parseRestockElements(body.toStdString()));
        repository.updateStocks(list.changes);
        const json answer{{"status", "success"}, {"itemsAdded", list.sum}};
        return {200, kJsonType, QByteArray::fromStdString(answer.dump()), true, list.changes};
    } catch (...) {
        return failed(SyncJob::Kind::Restock);
    }
}

SyncWorker::SyncWorker(QString databasePath, std::shared_ptr<const WriteTurns> turns)
    : path_(std::move(databasePath)), turns_(std::move(turns))
{
}

SyncWorker::~SyncWorker() = default;

ProductRepository& SyncWorker::repository()
{
    // If opening throws, repository_ stays empty and the next job tries again.
    if (!repository_) {
        // Opening would create a missing file; the window's connection made it long ago.
        if (!QFile::exists(path_))
            throw AppException(QStringLiteral("No se encontró la base de datos %1.").arg(path_));
        Database db = Database::open(path_);
        WriteTurns::attachWorker(db.handle());
        // As durable as the window's own writes: every commit reaches the disk.
        db.executeScript(QStringLiteral("PRAGMA synchronous = FULL"));
        helper_ = std::make_unique<DatabaseHelper>(path_, std::move(db));
        repository_ = std::make_unique<ProductRepository>(*helper_);
    }
    return *repository_;
}

SyncAnswer SyncWorker::run(const SyncJob& job)
{
    ProductRepository* products = nullptr;
    try {
        products = &repository();
        // Set on every job because the connection persists: a job with writable false leaves
        // query_only on until a writable job turns it off.
        helper_->database().executeScript(job.writable ? QStringLiteral("PRAGMA query_only = 0")
                                                       : QStringLiteral("PRAGMA query_only = 1"));
    } catch (...) {
        return failed(job.kind);
    }
    // Only the restock writes, so only it yields to the window.
    if (job.kind == SyncJob::Kind::Inventory) return inventoryAnswer(*products);
    if (turns_) turns_->letWindowGoFirst();
    return restockAnswer(*products, job.body);
}
