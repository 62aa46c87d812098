#pragma once

#include <QByteArrayView>
#include <QList>
#include <QString>
#include <QVariant>
#include <QVariantMap>
#include <initializer_list>
#include <memory>
#include <stdexcept>
#include <type_traits>
#include <unordered_map>

struct sqlite3;
struct sqlite3_stmt;

// A row as the database layer returns it: column name -> value.
// SQL NULL is an invalid QVariant, INTEGER a qint64, REAL a double, TEXT a QString.
using Row = QVariantMap;
using Params = QList<QVariant>;

// Any SQLite failure, carrying SQLite's own message.
class DatabaseError : public std::runtime_error {
public:
    DatabaseError(const std::string& message, int code)
        : std::runtime_error(message), code_(code) {}
    int code() const { return code_; }

private:
    int code_;
};

class Statement {
public:
    Statement(sqlite3* db, const QString& sql);
    // Borrows a statement kept by its connection; it is reset, not finalized, when this goes.
    Statement(sqlite3* db, sqlite3_stmt* borrowed, bool* busy);
    ~Statement();
    Statement(Statement&& other) noexcept;
    Statement(const Statement&) = delete;
    Statement& operator=(const Statement&) = delete;
    Statement& operator=(Statement&&) = delete;

    // Parameters are 1-based, as in SQLite.
    void bind(int index, const QVariant& value);
    void bindAll(const Params& params);
    // Returns true while a row is available.
    bool step();
    void reset();

    int columnCount() const;
    QString columnName(int column) const;
    bool isNull(int column) const;
    qint64 columnInt(int column) const;
    double columnDouble(int column) const;
    QString columnText(int column) const;
    // The column's UTF-8 bytes without a copy, valid until the next step; empty for NULL.
    QByteArrayView columnUtf8(int column) const;
    QVariant columnValue(int column) const;
    // The kind of value in the column: SQLITE_INTEGER, SQLITE_FLOAT, SQLITE_TEXT, SQLITE_BLOB or SQLITE_NULL.
    int columnType(int column) const;
    Row row() const;

private:
    friend class Database;
    [[noreturn]] void fail(int rc) const;
    sqlite3* db_;
    sqlite3_stmt* stmt_ = nullptr;
    bool* busy_ = nullptr; // set while a borrowed statement is in use
};

class Database {
public:
    Database() = default;
    ~Database();
    Database(Database&& other) noexcept;
    Database& operator=(Database&& other) noexcept;
    Database(const Database&) = delete;
    Database& operator=(const Database&) = delete;

    // Opens (creating if missing) a read-write database file; ":memory:" for an in-memory one.
    static Database open(const QString& path);
    // Opens an existing file for reading only (a worker's own connection beside the writer's).
    // Waits up to busyTimeoutMs for a writer's lock instead of failing at once.
    static Database openReadOnly(const QString& path, int busyTimeoutMs = 5000);

    bool isOpen() const { return db_ != nullptr; }
    void close();

    Statement prepare(const QString& sql);
    // The statement for sql with the parameters bound, prepared once per connection and kept,
    // so a query asked again skips parsing and planning. A statement still in use (a nested
    // query of the same text) is prepared afresh.
    Statement cached(const QString& sql, const Params& params = {});
    // Runs one statement with bound parameters; returns the number of changed rows.
    int execute(const QString& sql, const Params& params = {});
    QList<Row> query(const QString& sql, const Params& params = {});
    // Calls onRow(statement) for each result row, to be read by column index: no map per row.
    template <class F>
    void forEach(const QString& sql, const Params& params, F&& onRow)
    {
        Statement st = cached(sql, params);
        while (st.step()) onRow(static_cast<const Statement&>(st));
    }
    // Runs SQL text without parameters (only for fixed statements written in the code).
    void executeScript(const QString& sql);

    int userVersion();
    void setUserVersion(int version);
    sqlite3* handle() const { return db_; }

private:
    struct Cached {
        sqlite3_stmt* stmt = nullptr;
        bool busy = false;
    };
    struct KeyHash {
        size_t operator()(const QString& s) const noexcept { return qHash(s); }
    };

    explicit Database(sqlite3* db) : db_(db) {}
    void finalizeCache();
    sqlite3* db_ = nullptr;
    // Node-based, so the busy flag a statement points at stays put while the map grows.
    std::unordered_map<QString, Cached, KeyHash> cache_;
};

// Rolls back unless commit() was reached, so an exception leaves nothing half-written. Opened
// while the connection is already inside one, it is a savepoint of that one: a change and what
// is written with it (its activity-log entry) then commit or roll back together.
class Transaction {
public:
    enum class Mode { Deferred, Immediate, Exclusive };
    explicit Transaction(Database& db, Mode mode = Mode::Immediate);
    ~Transaction();
    Transaction(const Transaction&) = delete;
    Transaction& operator=(const Transaction&) = delete;
    void commit();

private:
    Database& db_;
    bool nested_ = false;
    bool done_ = false;
};

// Runs work inside a transaction and commits it; any exception rolls it back and propagates.
template <class F>
auto inTransaction(Database& db, F&& work)
{
    Transaction tx(db);
    if constexpr (std::is_void_v<decltype(work())>) {
        work();
        tx.commit();
    } else {
        auto result = work();
        tx.commit();
        return result;
    }
}
