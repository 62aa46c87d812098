/*
 * Wraps the SQLite C interface for the rest of the application. Database owns one connection and a
 * per-connection cache of prepared statements keyed by their SQL text, and registers the cents()
 * and millionths() SQL functions on every connection it opens. Statement either owns a prepared
 * statement or borrows one from that cache, marking it busy until it is destroyed. Transaction
 * begins a transaction, or a savepoint when one is already open, and rolls it back unless commit()
 * is reached. Each failure is thrown as a DatabaseError carrying SQLite's message and its extended
 * result code.
 */
#include "core/database/sqlite.h"

#include "core/amount.h"
#include "core/fine_amount.h"

#include <sqlite3.h>

#include <cerrno>
#include <cmath>
#include <limits>

namespace {
// With a connection, the message is that connection's latest error; without one it is SQLite's
// generic text for rc. The code kept is rc itself, which is an extended code once
// prepareConnection has switched extended codes on.
[[noreturn]] void throwError(sqlite3* db, int rc)
{
    const char* msg = db ? sqlite3_errmsg(db) : sqlite3_errstr(rc);
    throw DatabaseError(msg ? msg : "unknown SQLite error", rc);
}

// cents(x): the application's one conversion of an amount to whole cents, so sums made in
// SQL agree to the cent with the figures the screens compute. NULL stays NULL.
void centsFunction(sqlite3_context* context, int, sqlite3_value** args)
{
    // SQL NULL is tested first because sqlite3_value_double would turn it into 0.0.
    if (sqlite3_value_type(args[0]) == SQLITE_NULL) {
        sqlite3_result_null(context);
        return;
    }
    // The argument is read as REAL, so SQLite converts an integer or numeric text before toCents
    // applies its rounding; text that is not a number reads as 0.0.
    sqlite3_result_int64(context, toCents(sqlite3_value_double(args[0])));
}

// millionths(x): the same rule in millionths, for sums exact beyond the cent. NULL stays NULL.
void millionthsFunction(sqlite3_context* context, int, sqlite3_value** args)
{
    if (sqlite3_value_type(args[0]) == SQLITE_NULL) {
        sqlite3_result_null(context);
        return;
    }
    sqlite3_result_int64(context, toMillionths(sqlite3_value_double(args[0])));
}

// A file that could not be opened; refused permission is told apart (SQLITE_PERM), since only
// then must someone change who may use the file.
[[noreturn]] void throwOpenError(sqlite3* db, int rc)
{
    // The message and the system errno are copied before sqlite3_close, because both live in the
    // handle it frees; sqlite3_open_v2 can hand back a handle even when it fails, so it is closed
    // here.
    const std::string msg = db ? sqlite3_errmsg(db) : sqlite3_errstr(rc);
    const int systemError = db ? sqlite3_system_errno(db) : 0;
    sqlite3_close(db);
    // Masking with 0xff keeps the primary code, so an extended form such as SQLITE_CANTOPEN_ISDIR
    // still counts as CANTOPEN; only a refusal by the operating system becomes SQLITE_PERM.
    const bool denied = (rc & 0xff) == SQLITE_CANTOPEN && (systemError == EACCES || systemError == EPERM);
    throw DatabaseError(msg, denied ? SQLITE_PERM : rc);
}

void prepareConnection(sqlite3* db)
{
    // With extended codes on, every DatabaseError code carries the detail; readers that need the
    // primary code mask it with 0xff, as databaseFailureText does.
    sqlite3_extended_result_codes(db, 1);
    // DETERMINISTIC lets SQLite use the function in index expressions and may let it fold repeated
    // calls; INNOCUOUS lets triggers and views call it even when the schema is not trusted.
    sqlite3_create_function_v2(db, "cents", 1, SQLITE_UTF8 | SQLITE_DETERMINISTIC | SQLITE_INNOCUOUS, nullptr,
                               centsFunction, nullptr, nullptr, nullptr);
    sqlite3_create_function_v2(db, "millionths", 1, SQLITE_UTF8 | SQLITE_DETERMINISTIC | SQLITE_INNOCUOUS, nullptr,
                               millionthsFunction, nullptr, nullptr, nullptr);
}
} // namespace

Statement::Statement(sqlite3* db, const QString& sql) : db_(db)
{
    const QByteArray utf8 = sql.toUtf8();
    // The byte length is passed, so SQLite does not scan for a terminator; any text after the
    // first statement is ignored, and multi-statement text belongs to executeScript.
    const int rc = sqlite3_prepare_v2(db_, utf8.constData(), int(utf8.size()), &stmt_, nullptr);
    if (rc != SQLITE_OK) {
        // On failure stmt_ is normally null already; finalizing a null statement does nothing, so
        // this only releases a partly made one before throwing.
        sqlite3_finalize(stmt_);
        stmt_ = nullptr;
        throwError(db_, rc);
    }
}

// Marking the cache entry busy stops cached() from handing the same statement to a second user
// until this object's destructor clears the flag.
Statement::Statement(sqlite3* db, sqlite3_stmt* borrowed, bool* busy) : db_(db), stmt_(borrowed), busy_(busy)
{
    *busy_ = true;
}

Statement::~Statement()
{
    if (!stmt_) return;
    // A borrowed statement goes back to the cache; an owned one is destroyed.
    if (busy_) {
        // Back to the connection's cache, ready and holding no read lock or bound text.
        sqlite3_reset(stmt_);
        // Clearing the bindings drops the copies of bound text and blobs, so the cached statement
        // holds no caller data until it is bound again.
        sqlite3_clear_bindings(stmt_);
        *busy_ = false;
    } else {
        sqlite3_finalize(stmt_);
    }
}

// The source is left with no statement and no flag, so its destructor does nothing; the pointer to
// the cache entry's busy flag moves with the statement.
Statement::Statement(Statement&& other) noexcept : db_(other.db_), stmt_(other.stmt_), busy_(other.busy_)
{
    other.stmt_ = nullptr;
    other.busy_ = nullptr;
}

void Statement::fail(int rc) const { throwError(db_, rc); }

void Statement::bind(int index, const QVariant& value)
{
    int rc = SQLITE_OK;
    // An invalid QVariant and a null one of any type are both stored as SQL NULL.
    if (!value.isValid() || value.isNull()) {
        rc = sqlite3_bind_null(stmt_, index);
    } else {
        switch (value.typeId()) {
        case QMetaType::Bool:
            rc = sqlite3_bind_int64(stmt_, index, value.toBool() ? 1 : 0);
            break;
        case QMetaType::Int:
        case QMetaType::UInt:
        case QMetaType::LongLong:
        case QMetaType::Long:
        case QMetaType::Short:
            // Every signed type listed, and UInt, fits in a 64-bit signed integer, so no range
            // check is needed here.
            rc = sqlite3_bind_int64(stmt_, index, value.toLongLong());
            break;
        case QMetaType::ULongLong:
        case QMetaType::ULong:
            // An unsigned value above 2^63-1 would turn negative as qint64, so it is refused
            // instead; for example, 2^63 throws SQLITE_RANGE.
            if (value.toULongLong() > quint64(std::numeric_limits<qint64>::max()))
                throw DatabaseError("integer parameter out of range", SQLITE_RANGE);
            rc = sqlite3_bind_int64(stmt_, index, value.toLongLong());
            break;
        case QMetaType::Double:
        case QMetaType::Float: {
            const double d = value.toDouble();
            // SQLite would store NaN as NULL; no money column may ever hold such a value.
            if (!std::isfinite(d)) throw DatabaseError("valor no válido: no es un número finito", SQLITE_MISMATCH);
            rc = sqlite3_bind_double(stmt_, index, d);
            break;
        }
        case QMetaType::QByteArray: {
            const QByteArray b = value.toByteArray();
            // SQLITE_TRANSIENT makes SQLite copy the bytes, which is needed because b is destroyed
            // at the end of this block.
            rc = sqlite3_bind_blob(stmt_, index, b.constData(), int(b.size()), SQLITE_TRANSIENT);
            break;
        }
        default: {
            // Every other type is bound as its QString form, for example a QString or a QDate,
            // using UTF-8 bytes that SQLite copies before utf8 goes.
            const QByteArray utf8 = value.toString().toUtf8();
            rc = sqlite3_bind_text(stmt_, index, utf8.constData(), int(utf8.size()), SQLITE_TRANSIENT);
            break;
        }
        }
    }
    if (rc != SQLITE_OK) fail(rc);
}

void Statement::bindAll(const Params& params)
{
    // The count must match exactly; SQLite would otherwise run with the unbound placeholders as
    // NULL, or fail on an index past the end.
    if (params.size() != sqlite3_bind_parameter_count(stmt_))
        throw DatabaseError("wrong number of SQL parameters", SQLITE_RANGE);
    for (int i = 0; i < params.size(); ++i) bind(i + 1, params[i]);
}

bool Statement::step()
{
    const int rc = sqlite3_step(stmt_);
    if (rc == SQLITE_ROW) return true;
    if (rc == SQLITE_DONE) return false;
    // Any other code, including a constraint failure, is thrown; the statement is reset later by
    // the destructor or by reset().
    fail(rc);
}

void Statement::reset()
{
    // Bindings are cleared as well, so a rerun must bind its parameters again.
    sqlite3_reset(stmt_);
    sqlite3_clear_bindings(stmt_);
}

int Statement::columnCount() const { return sqlite3_column_count(stmt_); }

QString Statement::columnName(int column) const
{
    return QString::fromUtf8(sqlite3_column_name(stmt_, column));
}

int Statement::columnType(int column) const { return sqlite3_column_type(stmt_, column); }

bool Statement::isNull(int column) const { return sqlite3_column_type(stmt_, column) == SQLITE_NULL; }

qint64 Statement::columnInt(int column) const { return sqlite3_column_int64(stmt_, column); }

double Statement::columnDouble(int column) const { return sqlite3_column_double(stmt_, column); }

QString Statement::columnText(int column) const
{
    const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(stmt_, column));
    // The length is read after sqlite3_column_text so it counts the UTF-8 bytes just produced; SQL
    // NULL gives a null QString.
    return text ? QString::fromUtf8(text, sqlite3_column_bytes(stmt_, column)) : QString();
}

QByteArrayView Statement::columnUtf8(int column) const
{
    const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(stmt_, column));
    return text ? QByteArrayView(text, sqlite3_column_bytes(stmt_, column)) : QByteArrayView();
}

QVariant Statement::columnValue(int column) const
{
    switch (sqlite3_column_type(stmt_, column)) {
    // Integers come back as qint64 and reals as double, matching the types documented for Row.
    case SQLITE_INTEGER: return QVariant::fromValue<qint64>(columnInt(column));
    case SQLITE_FLOAT: return QVariant::fromValue<double>(columnDouble(column));
    case SQLITE_TEXT: return columnText(column);
    case SQLITE_BLOB: {
        const auto* data = static_cast<const char*>(sqlite3_column_blob(stmt_, column));
        // A zero-length blob may give a null pointer, and QByteArray(nullptr, 0) is then an empty
        // array.
        return QByteArray(data, sqlite3_column_bytes(stmt_, column));
    }
    default: return QVariant();
    }
}

Row Statement::row() const
{
    Row r;
    const int n = columnCount();
    // A QVariantMap holds one value per name, so when two columns share a name, for example two
    // "id" columns from a join, the later one wins.
    for (int i = 0; i < n; ++i) r.insert(columnName(i), columnValue(i));
    return r;
}

Database::~Database() { close(); }

Database::Database(Database&& other) noexcept : db_(other.db_), cache_(std::move(other.cache_))
{
    other.db_ = nullptr;
    other.cache_.clear();
}

Database& Database::operator=(Database&& other) noexcept
{
    if (this != &other) {
        // The current connection and its cached statements are released before the other's are
        // taken, so nothing of the old connection is left behind.
        close();
        db_ = other.db_;
        cache_ = std::move(other.cache_);
        other.db_ = nullptr;
        other.cache_.clear();
    }
    return *this;
}

void Database::finalizeCache()
{
    // Every cached statement is finalized before the connection closes, so none of them keeps the
    // connection alive.
    for (auto& [sql, entry] : cache_) sqlite3_finalize(entry.stmt);
    cache_.clear();
}

Database Database::open(const QString& path)
{
    sqlite3* db = nullptr;
    // READWRITE with CREATE makes a missing file; ":memory:" gives a private in-memory database.
    const int rc = sqlite3_open_v2(path.toUtf8().constData(), &db,
                                   SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr);
    if (rc != SQLITE_OK) throwOpenError(db, rc);
    prepareConnection(db);
    // A report worker's read-only connection may hold a read lock for a moment: a write waits
    // for it instead of failing with "database is locked".
    sqlite3_busy_timeout(db, 5000);
    return Database(db);
}

Database Database::openReadOnly(const QString& path, int busyTimeoutMs)
{
    sqlite3* db = nullptr;
    // Without CREATE, a missing file fails here with SQLITE_CANTOPEN and is not made.
    const int rc = sqlite3_open_v2(path.toUtf8().constData(), &db, SQLITE_OPEN_READONLY, nullptr);
    if (rc != SQLITE_OK) throwOpenError(db, rc);
    prepareConnection(db);
    sqlite3_busy_timeout(db, busyTimeoutMs);
    return Database(db);
}

void Database::close()
{
    finalizeCache();
    if (db_) {
        // db_ is nulled, so close() may run again, as the destructor and move assignment do,
        // without closing twice.
        sqlite3_close_v2(db_);
        db_ = nullptr;
    }
}

Statement Database::prepare(const QString& sql)
{
    if (!db_) throw DatabaseError("database is closed", SQLITE_MISUSE);
    return Statement(db_, sql);
}

Statement Database::cached(const QString& sql, const Params& params)
{
    if (!db_) throw DatabaseError("database is closed", SQLITE_MISUSE);
    // Only texts written in the code come here, but a bound keeps a list of generated
    // placeholders from growing the cache without end.
    constexpr std::size_t kMaxCached = 256;
    auto it = cache_.find(sql);
    // On a miss with room left, the statement is prepared and its handle is moved into the entry;
    // the swap leaves fresh empty, so its destructor finalizes nothing. Once 256 texts are cached,
    // a new text gets a one-off statement every time.
    if (it == cache_.end() && cache_.size() < kMaxCached) {
        Statement fresh(db_, sql);
        Cached entry;
        std::swap(entry.stmt, fresh.stmt_);
        it = cache_.emplace(sql, entry).first;
    }
    // A one-off statement is used when the text is not cached or its cached statement is still
    // being stepped, for example the same query run inside a forEach callback. Otherwise the
    // cached one is borrowed, pointing at the entry's busy flag.
    Statement st = (it == cache_.end() || it->second.busy) ? Statement(db_, sql)
                                                            : Statement(db_, it->second.stmt, &it->second.busy);
    // If binding throws, st's destructor still resets the borrowed statement and clears its busy
    // flag.
    st.bindAll(params);
    return st;
}

int Database::execute(const QString& sql, const Params& params)
{
    Statement st = cached(sql, params);
    // Steps to the end and discards any rows, so a statement that returns rows can also be run
    // here.
    while (st.step()) {
    }
    return sqlite3_changes(db_);
}

QList<Row> Database::query(const QString& sql, const Params& params)
{
    Statement st = cached(sql, params);
    QList<Row> rows;
    QStringList names;
    while (st.step()) {
        // The names once per query, not once per row.
        if (names.isEmpty())
            for (int i = 0, n = st.columnCount(); i < n; ++i) names.append(st.columnName(i));
        Row r;
        for (int i = 0; i < names.size(); ++i) r.insert(names[i], st.columnValue(i));
        rows.append(std::move(r));
    }
    return rows;
}

void Database::executeScript(const QString& sql)
{
    if (!db_) throw DatabaseError("database is closed", SQLITE_MISUSE);
    char* err = nullptr;
    // sqlite3_exec runs each statement in the text in turn and stops at the first error; earlier
    // statements stay applied unless a transaction around them is rolled back.
    const int rc = sqlite3_exec(db_, sql.toUtf8().constData(), nullptr, nullptr, &err);
    if (rc != SQLITE_OK) {
        const std::string msg = err ? err : sqlite3_errstr(rc);
        // err was allocated by SQLite, so it is freed with sqlite3_free, and only after its text
        // has been copied into msg.
        sqlite3_free(err);
        throw DatabaseError(msg, rc);
    }
}

int Database::userVersion()
{
    Statement st = prepare(QStringLiteral("PRAGMA user_version"));
    // With no row, the version reads as 0, which is also SQLite's value for a new file.
    return st.step() ? int(st.columnInt(0)) : 0;
}

void Database::setUserVersion(int version)
{
    // PRAGMA takes no bound parameters; the value is an integer from the code, never user text.
    executeScript(QStringLiteral("PRAGMA user_version = %1").arg(version));
}

Transaction::Transaction(Database& db, Mode mode) : db_(db)
{
    // Autocommit off means a transaction is already open on this connection, where BEGIN would
    // fail, so a savepoint is opened and mode is ignored.
    if (db_.isOpen() && sqlite3_get_autocommit(db_.handle()) == 0) {
        nested_ = true;
        db_.executeScript(QStringLiteral("SAVEPOINT nested"));
        return;
    }
    switch (mode) {
    case Mode::Deferred: db_.executeScript(QStringLiteral("BEGIN DEFERRED")); break;
    // IMMEDIATE, the default, takes the write lock at once, so a busy database is found before any
    // work is done rather than at the first write.
    case Mode::Immediate: db_.executeScript(QStringLiteral("BEGIN IMMEDIATE")); break;
    case Mode::Exclusive: db_.executeScript(QStringLiteral("BEGIN EXCLUSIVE")); break;
    }
}

Transaction::~Transaction()
{
    // Only a transaction whose commit() was never reached is undone; a closed connection has
    // nothing left to roll back.
    if (!done_ && db_.isOpen()) {
        try {
            // Undoing a savepoint leaves it open: it is released as well.
            db_.executeScript(nested_ ? QStringLiteral("ROLLBACK TO nested; RELEASE nested") : QStringLiteral("ROLLBACK"));
        } catch (...) {
            // The transaction may already be gone (SQLite rolls back on some errors by itself).
        }
    }
}

void Transaction::commit()
{
    // If COMMIT or RELEASE throws, done_ stays false, so the destructor then rolls back.
    db_.executeScript(nested_ ? QStringLiteral("RELEASE nested") : QStringLiteral("COMMIT"));
    done_ = true;
}
