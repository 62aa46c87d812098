// Times what a shop's user waits for, on a copy of a generated database, through the program's
// own calls and through the same SQL on the raw SQLite C API. Prints median and p95 per row,
// the ratio to raw SQL and the budget. Never part of the test command.
//
//   bench FILE.db [--runs N] [--no-backup | --only-backup]
#include "caxora_app.h"
#include "core/amount.h"
#include "core/clock.h"
#include "core/database/database_helper.h"
#include "core/errors.h"
#include "core/process_memory.h"
#include "main.h"
#include "models/user.h"
#include "providers/auth_provider.h"
#include "providers/cart_provider.h"
#include "providers/cash_provider.h"
#include "providers/inventory_provider.h"
#include "providers/provider_container.h"
#include "providers/reports_provider.h"
#include "providers/sales_provider.h"
#include "repositories/cash_repository.h"
#include "repositories/debt_repository.h"
#include "repositories/product_repository.h"
#include "repositories/sales_repository.h"
#include "screens/inventory_list.h"
#include "screens/inventory_screen.h"
#include "screens/pos_screen.h"
#include "screens/reports_screen.h"
#include "services/backup_service.h"
#include "services/product_import.h"
#include "services/reports_service.h"
#include "services/sync_service.h"
#include "widgets/app_theme.h"
#include "widgets/upgrade_progress.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QTcpServer>
#include <QFileInfo>
#include <QKeyEvent>
#include <QLineEdit>
#include <QProcess>
#include <QTemporaryDir>
#include <QVBoxLayout>

#include <sqlite3.h>

#include <algorithm>
#include <atomic>
#include <thread>
#include <chrono>
#include <cstdio>
#include <functional>
#include <random>
#include <vector>

namespace {

using Clk = std::chrono::steady_clock;

// One row's timing figures in milliseconds: the memory row at the end stores megabytes in the same
// two fields. runs is the number of samples, which statsOf takes from the size of its input.
struct Stats {
    double median = 0, p95 = 0;
    int runs = 0;
};

// Takes the samples by value, so sorting leaves the caller's vector untouched. With no samples it
// returns zeros and runs 0. The median is the value at index n/2, which for an even count is the
// upper of the two middle values. For n = 4 that is index 2, the third smallest.
Stats statsOf(std::vector<double> ms)
{
    std::sort(ms.begin(), ms.end());
    Stats s;
    s.runs = int(ms.size());
    if (ms.empty()) return s;
    s.median = ms[ms.size() / 2];
    // The p95 index is ceil(0.95·n) − 1, kept within the last index. For 31 samples: ceil(29.45) =
    // 30, so index 29, the second largest. For 20 samples: ceil(19) − 1 = 18. For one sample, both
    // median and p95 are index 0.
    s.p95 = ms[std::min(ms.size() - 1, std::size_t(std::ceil(0.95 * double(ms.size())) - 1))];
    return s;
}

// Runs f at least minRuns and at most maxRuns times, stopping early after maxSeconds.
Stats measure(const std::function<void()>& f, int minRuns, int maxRuns, double maxSeconds = 20)
{
    // The warm-up call is never recorded. First-call costs, such as preparing statements in
    // Raw::prepared or filling the program's caches, stay out of the figures. Any side effects of
    // f still happen on this call.
    f(); // warm-up
    std::vector<double> ms;
    const auto start = Clk::now();
    for (int i = 0; i < maxRuns; ++i) {
        const auto t = Clk::now();
        f();
        ms.push_back(std::chrono::duration<double, std::milli>(Clk::now() - t).count());
        // The time limit is checked only once minRuns samples exist. A slow f therefore always
        // runs minRuns + 1 times, warm-up included, and can go past maxSeconds. For example,
        // minRuns 3 with 15 s per call takes about 60 s against a 30 s limit.
        if (i + 1 >= minRuns && std::chrono::duration<double>(Clk::now() - start).count() > maxSeconds) break;
    }
    return statsOf(ms);
}

// The raw connection: every value is read out of every row, so the cost of getting the data
// is counted but no object is built.
class Raw {
public:
    // Opens read-write without SQLITE_OPEN_CREATE, so a missing file fails instead of creating an
    // empty database. Any failure to open aborts the whole run.
    explicit Raw(const QString& path)
    {
        if (sqlite3_open_v2(path.toUtf8().constData(), &db_, SQLITE_OPEN_READWRITE, nullptr) != SQLITE_OK)
            std::abort();
        // The file's triggers keep the reports' per-day figures with the program's conversion
        // to cents: a raw sale pays for that work too.
        sqlite3_create_function_v2(
            db_, "cents", 1, SQLITE_UTF8 | SQLITE_DETERMINISTIC | SQLITE_INNOCUOUS, nullptr,
            [](sqlite3_context* c, int, sqlite3_value** v) {
                // Gives the same answers as the program's conversion. NULL stays NULL, and
                // anything else is read as a double and passed through toCents. The DETERMINISTIC
                // and INNOCUOUS flags are what let SQLite call a function from schema code such as
                // triggers.
                if (sqlite3_value_type(v[0]) == SQLITE_NULL) sqlite3_result_null(c);
                else sqlite3_result_int64(c, toCents(sqlite3_value_double(v[0])));
            },
            nullptr, nullptr, nullptr);
    }
    // Every cached statement is finalized before the close. sqlite3_close_v2 with statements still
    // open would only mark the connection to close later.
    ~Raw()
    {
        for (auto& [sql, st] : cache_) sqlite3_finalize(st);
        sqlite3_close_v2(db_);
    }
    // A linear search of the cache by SQL text. std::string == const char* compares contents, so
    // two equal literals at different addresses share one statement. The first use prepares the
    // statement, and a syntax or schema error prints SQLite's message with the SQL and aborts.
    // Statements stay owned by cache_ until the destructor.
    sqlite3_stmt* prepared(const char* sql)
    {
        for (auto& [text, st] : cache_)
            if (text == sql) return st;
        sqlite3_stmt* st = nullptr;
        if (sqlite3_prepare_v2(db_, sql, -1, &st, nullptr) != SQLITE_OK) {
            std::fprintf(stderr, "raw SQL: %s\n%s\n", sqlite3_errmsg(db_), sql);
            std::abort();
        }
        cache_.emplace_back(sql, st);
        return st;
    }
    // Runs sql with text arguments and reads every column of every row; returns the row count.
    long rows(const char* sql, std::initializer_list<QByteArray> args = {})
    {
        sqlite3_stmt* st = prepared(sql);
        int i = 1;
        // Arguments bind to ?1, ?2, … in list order, and all of them as text. SQLITE_TRANSIENT
        // makes SQLite copy each value, so temporary QByteArrays such as the concatenated ids may
        // be destroyed right after the call.
        for (const QByteArray& a : args) sqlite3_bind_text(st, i++, a.constData(), int(a.size()), SQLITE_TRANSIENT);
        long n = 0;
        int rc;
        while ((rc = sqlite3_step(st)) == SQLITE_ROW) {
            ++n;
            // Each column is read according to its stored type, and the value, or a text's length
            // in bytes, is added to sink_. That makes the fetch of every value part of the timed
            // work. BLOB and NULL columns add nothing.
            for (int c = 0, cols = sqlite3_column_count(st); c < cols; ++c) {
                switch (sqlite3_column_type(st, c)) {
                case SQLITE_INTEGER: sink_ += double(sqlite3_column_int64(st, c)); break;
                case SQLITE_FLOAT: sink_ += sqlite3_column_double(st, c); break;
                case SQLITE_TEXT: sink_ += sqlite3_column_bytes(st, c); break;
                default: break;
                }
            }
        }
        // Anything but SQLITE_DONE after the last row, such as a constraint failure on an INSERT
        // or a busy database, aborts with SQLite's message.
        if (rc != SQLITE_DONE) {
            std::fprintf(stderr, "raw SQL: %s\n%s\n", sqlite3_errmsg(db_), sql);
            std::abort();
        }
        // Resetting and clearing bindings returns the cached statement to a clean state. The next
        // call then starts from the first row with no leftover arguments.
        sqlite3_reset(st);
        sqlite3_clear_bindings(st);
        return n;
    }
    // Returns only the first column of the first row. If there is no row, or the value is NULL,
    // the result is an empty QByteArray: MAX(fecha) over an empty sales table gives NULL and so an
    // empty result.
    QByteArray text(const char* sql, std::initializer_list<QByteArray> args = {})
    {
        sqlite3_stmt* st = prepared(sql);
        int i = 1;
        for (const QByteArray& a : args) sqlite3_bind_text(st, i++, a.constData(), int(a.size()), SQLITE_TRANSIENT);
        QByteArray out;
        if (sqlite3_step(st) == SQLITE_ROW && sqlite3_column_text(st, 0))
            out = QByteArray(reinterpret_cast<const char*>(sqlite3_column_text(st, 0)), sqlite3_column_bytes(st, 0));
        sqlite3_reset(st);
        return out;
    }
    // Collects the first column of every row as bytes, in the query's order.
    QList<QByteArray> column(const char* sql, std::initializer_list<QByteArray> args = {})
    {
        sqlite3_stmt* st = prepared(sql);
        int i = 1;
        for (const QByteArray& a : args) sqlite3_bind_text(st, i++, a.constData(), int(a.size()), SQLITE_TRANSIENT);
        QList<QByteArray> out;
        while (sqlite3_step(st) == SQLITE_ROW)
            out.append(QByteArray(reinterpret_cast<const char*>(sqlite3_column_text(st, 0)), sqlite3_column_bytes(st, 0)));
        sqlite3_reset(st);
        return out;
    }
    // The result code is ignored. It is used here only for BEGIN IMMEDIATE and COMMIT around the
    // raw checkout.
    void exec(const char* sql) { sqlite3_exec(db_, sql, nullptr, nullptr, nullptr); }
    sqlite3* handle() const { return db_; }

private:
    sqlite3* db_ = nullptr;
    std::vector<std::pair<std::string, sqlite3_stmt*>> cache_;
    double sink_ = 0;
};

// A field of /proc/self/status in kB, such as "VmRSS:", "VmHWM:", "RssAnon:" or "RssFile:", read
// through the program's own helper.
long procStatusKb(const char* key) { return processMemoryKb(key); }

// A field of /proc/self/smaps_rollup in kB: "Rss:" counts every resident page, "Anonymous:"
// the program's own; the difference is the mapped files' pages (the database, the libraries).
long smapsRollupKb(const char* key) { return procFieldKb(QStringLiteral("/proc/self/smaps_rollup"), key); }

// On Linux, writing "5" to clear_refs resets the process's peak resident size (VmHWM) to its
// current size. A later read of VmHWM then shows the peak since this call. If the file cannot be
// opened, nothing is reset and the later peak includes everything earlier.
void resetPeakRss()
{
    QFile f(QStringLiteral("/proc/self/clear_refs"));
    if (f.open(QIODevice::WriteOnly)) f.write("5");
}

// One printed table row. Without raw, the raw and ratio columns show "-". budget is compared with
// prog.median alone, and note is printed at the end of the line.
struct Line {
    QString what;
    Stats prog;
    std::optional<Stats> raw;
    double budget;
    QString note;
};

void printRow(const Line& r)
{
    // The ratio is the program's median over the raw median, to one decimal: 3.0 ms against 0.5 ms
    // prints "6.0x". A zero raw median also prints "-" rather than dividing by zero.
    const QString ratio = r.raw && r.raw->median > 0 ? QString::number(r.prog.median / r.raw->median, 'f', 1) + "x"
                                                     : QStringLiteral("-");
    const QString raw = r.raw ? QString::number(r.raw->median, 'f', 3) : QStringLiteral("-");
    std::printf("%-46s %10.3f %10.3f %10s %7s %9.0f  %-4s %s\n", r.what.toUtf8().constData(), r.prog.median,
                r.prog.p95, raw.toUtf8().constData(), ratio.toUtf8().constData(), r.budget,
                r.prog.median <= r.budget ? "ok" : "OVER", r.note.toUtf8().constData());
    // Flushed after each row, so rows appear as they finish even when stdout goes to a pipe or
    // file.
    std::fflush(stdout);
}

// The start of the program up to the drawn login window, as the program does it.
int startupChild()
{
    // QApplication keeps references to argc and argv for its whole life, so they are locals that
    // outlive app. The name is a writable array because argv is char**.
    int argc = 1;
    char name[] = "tendexa";
    char* argv[] = {name, nullptr};
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Caxora"));
    // The same steps as a real start: the database prepared, the providers built over it with the
    // real clock, the theme applied, then the main window.
    DatabaseHelper& helper = prepareDatabase();
    SystemClock clock;
    ProviderContainer container(helper, clock);
    theme::apply(app);
    CaxoraApp window(container);
    window.setGeometry(10, 10, 1280, 720);
    // grab() renders the window into a pixmap, which forces its layout and the painting of a first
    // frame. The process then returns, and the parent's timer stops when it exits.
    window.grab();
    return 0;
}

QByteArray ba(const QString& s) { return s.toUtf8(); }

} // namespace

// The order matters. Start-up runs in child processes before this process's own connection is
// opened. Memory sampling starts after start-up, the clock is fixed to the data's last day before
// the providers are built, and each section reuses the one container and Raw connection.
int main(int argc, char** argv)
{
    // As the program itself does.
    shareOneHeap();
    // Checked before the usage test, so the binary re-run with "--startup-child" as its only
    // argument becomes the start-up child instead of the benchmark.
    if (argc >= 2 && QByteArray(argv[1]) == "--startup-child") return startupChild();
    if (argc < 2) {
        std::fprintf(stderr, "usage: bench FILE.db [--runs N]\n");
        return 2;
    }
    int runs = 31;
    // Options after the file are read in pairs from the third argument. --runs below 3, or a
    // non-number, which atoi reads as 0, gives 3.
    for (int i = 2; i + 1 < argc; i += 2)
        if (QByteArray(argv[i]) == "--runs") runs = std::max(3, atoi(argv[i + 1]));
    // Only the checkout and the backup beside it, for a quick look at the backup's effect.
    bool onlyBackup = false;
    // Unlike --runs, the two flags are looked for at every position after the file name.
    for (int i = 2; i < argc; ++i) onlyBackup = onlyBackup || QByteArray(argv[i]) == "--only-backup";
    // Everything but the backup beside the counter, which takes minutes on a large file.
    bool noBackup = false;
    for (int i = 2; i < argc; ++i) noBackup = noBackup || QByteArray(argv[i]) == "--no-backup";
    // The offscreen platform is chosen only when none is set, so the run needs no display. It must
    // be set before QApplication is built, because the platform plugin is loaded in its
    // constructor.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    // The offscreen platform warns at each size change of the counter's window; the table stays
    // readable without those lines.
    static const QtMessageHandler defaultHandler = qInstallMessageHandler(
        [](QtMsgType type, const QMessageLogContext& context, const QString& message) {
            if (!message.contains(QLatin1String("propagateSizeHints"))) defaultHandler(type, context, message);
        });
    QApplication app(argc, argv);
    theme::apply(app);

    // Work on a copy in a folder laid out as a home directory, so the file itself is never touched.
    QTemporaryDir home;
    QDir(home.path()).mkpath(QStringLiteral("Documents"));
    QDir(home.path()).mkpath(QStringLiteral(".config"));
    const QString path = home.filePath(QStringLiteral("Documents/tendexa.db"));
    if (!QFile::copy(QString::fromLocal8Bit(argv[1]), path)) {
        std::fprintf(stderr, "bench: cannot copy %s\n", argv[1]);
        return 2;
    }

    std::vector<Line> table;
    std::printf("%-46s %10s %10s %10s %7s %9s\n", "row (milliseconds)", "median", "p95", "raw SQL", "ratio",
                "budget");

    // First open: a file written by an older version gains its indexes once, and one older than
    // version 8 its reports' per-day figures (the upgrade's progress calls timed as the window
    // would be turned by them).
    {
        // The schema version is read before the upgrade runs, on a read-only opening, so the
        // report can tell whether this open crossed version 8.
        const int before = Database::openReadOnly(path).userVersion();
        const auto t = Clk::now();
        // The timer covers both the helper's construction and openShowingProgress, the worker open
        // with the progress window turning.
        DatabaseHelper first(path, InstallSettings::fromValues(QStringLiteral("tienda24"), QStringLiteral("1234"),
                                                               QStringLiteral("9876"), home.filePath("p.txt")));
        // As the program opens it: on a worker, the progress window turning meanwhile.
        UpgradeProgressWindow progress;
        openShowingProgress(first, progress);
        const double ms = std::chrono::duration<double, std::milli>(Clk::now() - t).count();
        std::printf("%-46s %10.0f  (one-off, not a budget row)\n", "first open of this file", ms);
        // Printed only when the file started below version 8. The time shown is the whole first
        // open, since the upgrade is not timed apart.
        if (before < 8 && DatabaseHelper::kSchemaVersion >= 8)
            std::printf("%-46s %10.0f  (one-off: version %d to %d with the reports' per-day figures built; "
                        "progress window %s, its longest pause %lld ms)\n",
                        "  of which the upgrade", ms, before, DatabaseHelper::kSchemaVersion,
                        progress.shown() ? "shown" : "not shown", progress.longestPauseMs());
    }

    // Start-up, measured as a whole process: library loading, the database checks at open and
    // the first drawn frame of the login window.
    if (!onlyBackup) {
        // HOME and both XDG folders point into the temporary home. The child's settings, data and
        // database are looked for there, and the user's own are never touched.
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("HOME"), home.path());
        env.insert(QStringLiteral("XDG_CONFIG_HOME"), home.filePath(QStringLiteral(".config")));
        env.insert(QStringLiteral("XDG_DATA_HOME"), home.filePath(QStringLiteral(".local/share")));
        // Each run starts a fresh process, from 3 to 9 runs plus a warm-up, within the default 20
        // s. A run waits at most 60 s for the child, and a child that fails prints its stderr
        // without stopping the timing.
        const Stats s = measure(
            [&] {
                QProcess p;
                p.setProcessEnvironment(env);
                p.start(QString::fromLocal8Bit(argv[0]), {QStringLiteral("--startup-child")});
                p.waitForFinished(60000);
                if (p.exitCode() != 0) std::fprintf(stderr, "%s", p.readAllStandardError().constData());
            },
            3, 9);
        Raw* raw = nullptr;
        // The raw start-up baseline: open the copy, register the cents function, read the schema
        // table and the user version, then close.
        const Stats r = measure(
            [&] {
                raw = new Raw(path);
                raw->rows("SELECT * FROM sqlite_master");
                raw->rows("PRAGMA user_version");
                delete raw;
            },
            3, 9);
        table.push_back({"Start-up to the login window (whole process)", s, r, 400, {}});
        printRow(table.back());
    }

    // The highest own (anonymous) and mapped-file pages from here on, sampled as the rows run.
    std::atomic<bool> sampling{true};
    std::atomic<long> ownPeak{0}, filePeak{0};
    std::thread sampler([&] {
        while (sampling) {
            ownPeak = std::max(ownPeak.load(), procStatusKb("RssAnon:"));
            filePeak = std::max(filePeak.load(), procStatusKb("RssFile:"));
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
    });
    // Guarantees the sampler is stopped and joined on every return from main, including the early
    // ones for a missing cash session and after --only-backup. Destroying a joinable std::thread
    // would terminate the process.
    struct StopSampling {
        std::atomic<bool>& sampling;
        std::thread& sampler;
        ~StopSampling()
        {
            sampling = false;
            if (sampler.joinable()) sampler.join();
        }
    } stopSampling{sampling, sampler};

    // A clock the benchmark moves by hand, so every timestamp the program writes or reads is under
    // its control.
    FixedClock clock(QDateTime::currentDateTime());
    DatabaseHelper helper(path, InstallSettings::fromValues(QStringLiteral("tienda24"), QStringLiteral("1234"),
                                                            QStringLiteral("9876"), home.filePath("p.txt")));
    // Opens the program's connection here, before any row is timed.
    helper.database();
    Raw raw(path);
    // "Today" becomes the day of the newest sale, from the first ten characters (the YYYY-MM-DD
    // part) of its fecha text, at 21:30. The "dia" and "año" reports then cover days the file
    // actually has sales for.
    const QString lastSale = QString::fromUtf8(raw.text("SELECT MAX(fecha) FROM sales"));
    const QDate today = QDate::fromString(lastSale.left(10), Qt::ISODate);
    clock.set(QDateTime(today, QTime(21, 30)));
    ProviderContainer container(helper, clock);
    std::mt19937 rng(7);

    // Barcode scan.
    if (!onlyBackup) {
        // Every 97th row among active products, at most 200 codes, in rowid order. This spreads
        // the lookups over the whole table instead of its first rows.
        const QList<QByteArray> codes = raw.column(
            "SELECT codigo_barras FROM products WHERE activo = 1 AND rowid % 97 = 0 ORDER BY rowid LIMIT 200");
        InventoryNotifier& inventory = container.inventoryProvider();
        int i = 0;
        // Codes are used in turn through i modulo their count. From 20 up to runs·10 calls, 310
        // with the default 31 runs, or until 10 s have passed.
        const Stats s = measure([&] { inventory.findByBarcode(QString::fromUtf8(codes[i++ % codes.size()])); },
                                20, runs * 10, 10);
        i = 0;
        const Stats r = measure(
            [&] {
                // COALESCE(activo, 1) counts a NULL activo as active, though the codes themselves
                // were taken only from rows with activo = 1.
                raw.rows("SELECT * FROM products WHERE codigo_barras = ? AND COALESCE(activo, 1) = 1",
                         {codes[i++ % codes.size()]});
            },
            20, runs * 10, 10);
        table.push_back({"Barcode scan", s, r, 1, {}});
        printRow(table.back());
    }

    // Search as you type; each result is also compared with the query's own answer.
    if (!onlyBackup)
    for (const QString& q : {QStringLiteral("a"), QStringLiteral("ar"), QStringLiteral("leche"),
                             QStringLiteral("jabón"), QStringLiteral("7501"), QStringLiteral("2%"),
                             QStringLiteral("_"), QStringLiteral("zzz")}) {
        // The queries include the LIKE wildcards "%" and "_", an accented word, a digit prefix and
        // a string with no match. The check below then shows whether the program's search answers
        // as this LIKE query does for each.
        InventoryNotifier& inventory = container.inventoryProvider();
        QList<Product> found;
        const Stats s = measure([&] { found = inventory.searchByNameOrBarcode(q); }, 5, runs, 10);
        // Wrapped in "%" on both sides with no escaping, so a "%" or "_" in q acts as a wildcard
        // in the raw query. For "_", any name with at least one character matches.
        const QByteArray pattern = ba(QStringLiteral("%") + q + QStringLiteral("%"));
        const char* sql = "SELECT * FROM products WHERE (nombre LIKE ? OR codigo_barras LIKE ?) AND "
                          "COALESCE(activo, 1) = 1 ORDER BY nombre ASC";
        const Stats r = measure([&] { raw.rows(sql, {pattern, pattern}); }, 5, runs, 10);
        QList<QByteArray> expected = raw.column("SELECT id FROM products WHERE (nombre LIKE ? OR codigo_barras LIKE ?) "
                                                "AND COALESCE(activo, 1) = 1 ORDER BY nombre ASC",
                                                {pattern, pattern});
        // The sizes must match first, then the ids one by one in order. A different order counts
        // as a difference, even with the same set of products.
        bool same = expected.size() == found.size();
        for (qsizetype k = 0; same && k < found.size(); ++k) same = ba(found[k].id) == expected[k];
        // The row's name carries the program's own count of results, and the note flags any
        // mismatch. The budget is 15 ms per search.
        table.push_back({QStringLiteral("Search \"%1\" (%2 found)").arg(q).arg(found.size()), s, r, 15,
                         same ? QString() : QStringLiteral("RESULT DIFFERS FROM THE SQL")});
        printRow(table.back());
    }

    // A scan at the counter, key by key as a wedge scanner types into the scan field: the work of
    // each key (the search as you type and its repaint), and Enter until the window has drawn
    // the new line.
    {
        // Forty active codes from every 89th row. Each one is typed twice, once per round.
        const QList<QByteArray> codes = raw.column(
            "SELECT codigo_barras FROM products WHERE activo = 1 AND rowid % 89 = 0 ORDER BY rowid LIMIT 40");
        QWidget window;
        auto* layout = new QVBoxLayout(&window);
        // PosScreen and the layout are children of window and are deleted with it at the end of
        // this block.
        auto* pos = new PosScreen(container, &window);
        layout->addWidget(pos);
        window.resize(1280, 720);
        window.show();
        // Lets the first show and layout happen before any key is timed.
        QCoreApplication::processEvents();
        // The scan field of the first workspace, which fills cart account 0, the same cart cleared
        // after each scan.
        QLineEdit* field = pos->workspace(0)->searchField();
        field->setFocus();
        // sendEvent delivers the press and release at once. Queued work, such as the search
        // started by the new text, then runs in processEvents. repaint() draws the window now
        // instead of at a later turn of the loop, so each key's time includes its drawing.
        auto send = [field, &window](int key, const QString& text) {
            QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier, text);
            QKeyEvent release(QEvent::KeyRelease, key, Qt::NoModifier, text);
            QCoreApplication::sendEvent(field, &press);
            QCoreApplication::sendEvent(field, &release);
            QCoreApplication::processEvents();
            window.repaint();
        };
        std::vector<double> slowestKey, enterToLine;
        // Two rounds over the codes. Only the second is recorded, so 40 codes give 80 scans and 40
        // samples in each list.
        for (int i = 0; i < 2 * int(codes.size()); ++i) {
            const QString code = QString::fromUtf8(codes[i % codes.size()]);
            double slowest = 0;
            for (const QChar c : code) {
                const auto t = Clk::now();
                send(c.unicode(), QString(c));
                // The slowest single key of this code's characters is kept, not their sum.
                slowest = std::max(slowest, std::chrono::duration<double, std::milli>(Clk::now() - t).count());
            }
            const auto t = Clk::now();
            send(Qt::Key_Return, QStringLiteral("\r"));
            if (i >= int(codes.size())) { // the first round warms the caches
                enterToLine.push_back(std::chrono::duration<double, std::milli>(Clk::now() - t).count());
                slowestKey.push_back(slowest);
            }
            // Emptied after every scan, so the cart never grows from one scan to the next and each
            // Enter adds a line to an empty cart.
            container.cartByAccountProvider(0).clear();
        }
        table.push_back({"Counter scan: slowest key of a scan", statsOf(slowestKey), std::nullopt, 16, {}});
        printRow(table.back());
        table.push_back({"Counter scan: Enter to the line drawn", statsOf(enterToLine), std::nullopt, 50, {}});
        printRow(table.back());
    }

    // Checkout: the cashier's cart of three products, paid in cash, with the cash screen's list loaded.
    {
        // Sixty active products from every 89th row. There is no ORDER BY, so their order is
        // whatever SQLite returns.
        const QList<QByteArray> ids = raw.column("SELECT id FROM products WHERE activo = 1 AND rowid % 89 = 0 LIMIT 60");
        // A cashier is signed in by hand. Its id comes from the file's users table, and the other
        // fields are set directly, without a login.
        std::optional<User> cashier = User{};
        const QByteArray userId = raw.text("SELECT id FROM users WHERE usuario = 'cajero'");
        cashier->id = QString::fromUtf8(userId);
        cashier->nombre = QStringLiteral("Cajero");
        cashier->usuario = QStringLiteral("cajero");
        cashier->rol = QStringLiteral("cajero");
        container.authProvider().set(cashier);
        const std::optional<CashSession> session = container.cashSessionProvider().value();
        // Both the program's checkout and the raw one write into the open cash session, so the run
        // stops with exit status 2 when the file has none.
        if (!session) {
            std::fprintf(stderr, "bench: the file has no open cash session\n");
            return 2;
        }
        // Loads the session's movements so the cash screen's list is in memory, as it would be at
        // the counter. The checkout's refresh then includes updating it.
        container.cashMovementsProvider().loadMovements(session->id);
        // Records only: holding the list itself would make every update in place copy it.
        QHash<QString, Product> byId;
        // Copies of the product records keyed by id, so each cart draws from a hash lookup instead
        // of holding the provider's list.
        for (const Product& p : container.inventoryProvider().value().value()) byId.insert(p.id, p);
        int k = 0;
        // Each cart takes three products at positions k, k+7 and k+14 modulo the list size, and k
        // moves by one per cart. With 60 ids, the first cart uses 0, 7 and 14, and the next uses
        // 1, 8 and 15.
        auto fillCart = [&] {
            for (int j = 0; j < 3; ++j) {
                Product p = byId.value(QString::fromUtf8(ids[(k + j * 7) % ids.size()]));
                // Raised only on this copy, to at least 100, so the cart's stock check never
                // refuses an item. The stored stock is still what the sale decrements.
                p.stock = std::max<qint64>(p.stock, 100); // the recorded stock only gates the check
                container.cartByAccountProvider(0).addProduct(p);
            }
            ++k;
        };
        std::vector<double> ms;
        // runs + 1 sales, with the first dropped as a warm-up. The clock moves one second before
        // each, so every sale is stamped later than the one before.
        for (int i = 0; i < runs + 1; ++i) {
            fillCart();
            clock.advanceMicros(1000000);
            const auto t = Clk::now();
            container.salesProvider().processSale(0, QStringLiteral("efectivo"));
            if (i > 0) ms.push_back(std::chrono::duration<double, std::milli>(Clk::now() - t).count());
        }
        const Stats s = statsOf(ms);
        ms.clear();
        SalesRepository& sales = container.salesRepositoryProvider();
        // The same durable write straight through the repository, without cart or screens. Each
        // sale is three products at positions i, i+5 and i+10, quantity 1, charged at their sale
        // price. total is the sum of those three prices.
        for (int i = 0; i < runs + 1; ++i) {
            QList<SaleItem> items;
            double total = 0;
            for (int j = 0; j < 3; ++j) {
                const Product p = byId.value(QString::fromUtf8(ids[(i + j * 5) % ids.size()]));
                items.append({p.id, p.nombre, 1, p.precio_venta, p.precio_venta});
                total += p.precio_venta;
            }
            clock.advanceMicros(1000000);
            const auto t = Clk::now();
            sales.createSale(session->id, cashier->id, items, QStringLiteral("efectivo"), total);
            if (i > 0) ms.push_back(std::chrono::duration<double, std::milli>(Clk::now() - t).count());
        }
        const Stats saleOnly = statsOf(ms);
        int n = 0;
        // The raw checkout in one transaction: the sale row, three lines each with its stock
        // decrement, and one cash movement. BEGIN IMMEDIATE takes the write lock at the start. n
        // counts every call including the warm-up, so each run's sale, line and movement ids are
        // new.
        const Stats r = measure(
            [&] {
                const QByteArray saleId = ba(QStringLiteral("bench-raw-%1").arg(++n));
                const QByteArray fecha = ba(today.toString(Qt::ISODate) + QStringLiteral("T21:59:00.000"));
                raw.exec("BEGIN IMMEDIATE");
                raw.rows("INSERT INTO sales (id, fecha, total, id_usuario, id_caja_sesion, tipo_pago) "
                         "VALUES (?, ?, '30', ?, ?, 'efectivo')",
                         {saleId, fecha, userId, ba(session->id)});
                for (int j = 0; j < 3; ++j) {
                    const QByteArray pid = ids[(n + j) % ids.size()];
                    raw.rows("INSERT INTO sale_items (id, id_venta, id_producto, nombre_producto, cantidad, "
                             "precio_unitario, subtotal) VALUES (?, ?, ?, 'x', 1, 10, 10)",
                             {saleId + "-" + QByteArray::number(j), saleId, pid});
                    raw.rows("UPDATE products SET stock = stock - 1 WHERE id = ?", {pid});
                }
                raw.rows("INSERT INTO cash_movements (id, id_caja_sesion, id_usuario, monto, tipo, motivo, "
                         "descripcion, fecha, metodo_pago) VALUES (?, ?, ?, 30, 'entrada', 'Venta', 'Venta #x', ?, "
                         "'efectivo')",
                         {saleId + "-m", ba(session->id), userId, fecha});
                raw.exec("COMMIT");
            },
            5, runs, 10);
        table.push_back({"Checkout: sale plus the screens' refresh", s, r, 10, {}});
        printRow(table.back());
        // The durable sale alone is held to the same raw checkout and the same 10 ms budget as the
        // whole checkout.
        table.push_back({"  of which the durable sale alone", saleOnly, r, 10, {}});
        printRow(table.back());
        // What the counter adds to the durable sale (its cart, the lists in memory, the cash
        // screen's list): at most as much again.
        table.push_back({"  checkout over the same UUID-keyed writes", s, saleOnly, 2 * saleOnly.median,
                         QStringLiteral("budget: twice the durable sale alone")});
        printRow(table.back());

        // A backup on its worker thread while the counter keeps selling: no sale may wait for it
        // (budget: the slowest sale under 100 ms, the window never frozen). The same selling
        // without a backup first, for what the machine itself adds.
        if (!noBackup) {
            // What one selling loop saw: each sale's time, the longest extra wait between sales
            // beyond the planned 20 ms, and when the slowest sale began, in ms from the loop's
            // start.
            struct Selling {
                std::vector<double> saleMs;
                double longestGap = 0;
                double slowestAt = 0;
            };
            // Each turn handles pending events, fills a cart and checks it out, then sleeps 20 ms,
            // until going() turns false. All of this runs on the main thread, as the window's loop
            // would.
            const auto sellWhile = [&](const std::function<bool()>& going) {
                Selling out;
                const auto begin = Clk::now();
                auto last = begin;
                while (going()) {
                    QCoreApplication::processEvents();
                    fillCart();
                    clock.advanceMicros(1000000);
                    const auto t = Clk::now();
                    container.salesProvider().processSale(0, QStringLiteral("efectivo"));
                    const double ms = std::chrono::duration<double, std::milli>(Clk::now() - t).count();
                    // Compared with every sale so far before the new one is added, so slowestAt
                    // moves only when this sale is strictly slower than all earlier ones.
                    if (out.saleMs.empty() || ms > *std::max_element(out.saleMs.begin(), out.saleMs.end()))
                        out.slowestAt = std::chrono::duration<double, std::milli>(t - begin).count();
                    out.saleMs.push_back(ms);
                    std::this_thread::sleep_for(std::chrono::milliseconds(20)); // a sale every 20 ms or so
                    const auto now = Clk::now();
                    // The time since the previous turn ended, minus the 20 ms sleep. A turn with a
                    // 3 ms sale and 1 ms of events gives 4 ms. A backup that held the loop would
                    // show here as a large gap.
                    out.longestGap = std::max(out.longestGap, std::chrono::duration<double, std::milli>(now - last).count() - 20);
                    last = now;
                }
                return out;
            };
            const auto slowest = [](const Selling& s) {
                return s.saleMs.empty() ? 0.0 : *std::max_element(s.saleMs.begin(), s.saleMs.end());
            };
            // Ten seconds of the same selling with no backup: the baseline for what the machine
            // itself adds.
            const auto quietEnd = Clk::now() + std::chrono::seconds(10);
            const Selling quiet = sellWhile([&] { return Clk::now() < quietEnd; });

            const QString folder = home.filePath(QStringLiteral("Respaldos"));
            const QDateTime at = clock.now();
            // Shared with the worker thread, hence atomic. failure is a plain QString because it
            // is written only on the worker and read after join().
            std::atomic<bool> finished = false;
            std::atomic<double> copiedAt = 0;
            QString failure;
            const auto started = Clk::now();
            std::thread worker([&] {
                try {
                    // The progress callback runs on the worker. When the copy reports its last
                    // piece (done equals total), it stores how long after the start the copy
                    // finished, with the integrity check still to follow.
                    BackupService::backUp(path, folder, at, [&](int done, int total) {
                        if (done == total)
                            copiedAt = std::chrono::duration<double, std::milli>(Clk::now() - started).count();
                    });
                } catch (const std::exception& e) {
                    failure = errorMessage(e);
                }
                // Set after the try, so the selling loop stops whether the backup succeeded or
                // threw.
                finished = true;
            });
            const Selling busy = sellWhile([&] { return !finished; });
            worker.join();
            const double total = std::chrono::duration<double, std::milli>(Clk::now() - started).count();
            if (!failure.isEmpty()) std::fprintf(stderr, "bench: %s\n", qPrintable(failure));
            // The program column holds the sales during the backup and the raw column the quiet
            // ones, so the ratio is busy over quiet median. The note gives the slowest sales and
            // the longest stalls, against the 100 ms limit.
            table.push_back({QStringLiteral("Sale while a backup runs (%1 sales)").arg(busy.saleMs.size()),
                             statsOf(busy.saleMs), statsOf(quiet.saleMs), 10,
                             QStringLiteral("slowest %1 ms at %2 s (copy done at %3 s), stall %4 ms; without a "
                                            "backup: slowest %5 ms, stall %6 ms (budget 100)")
                                 .arg(slowest(busy), 0, 'f', 1)
                                 .arg(busy.slowestAt / 1000, 0, 'f', 1)
                                 .arg(copiedAt.load() / 1000, 0, 'f', 1)
                                 .arg(busy.longestGap, 0, 'f', 1)
                                 .arg(slowest(quiet), 0, 'f', 1)
                                 .arg(quiet.longestGap, 0, 'f', 1)});
            printRow(table.back());
            std::printf("%-46s %10.0f  (one-off: copy and integrity check of %.0f MB, not a budget row)\n",
                        "Backup of this file on its worker", total, QFileInfo(path).size() / 1048576.0);
            // With --only-backup everything after the backup is skipped. The guard still stops the
            // sampler on this return.
            if (onlyBackup) return 0;
        }

        // Cash screen totals.
        CashRepository& cash = container.cashRepositoryProvider();
        // The cash screen's four totals through the repository, against the four sums below on the
        // raw connection. The budget is 2 ms for all four together.
        const Stats c = measure(
            [&] {
                cash.getSessionSalesTotal(session->id);
                cash.getSessionCashSalesTotal(session->id);
                cash.getSessionCardSalesTotal(session->id);
                cash.getSessionWithdrawals(session->id);
            },
            5, runs, 10);
        const QByteArray sid = ba(session->id);
        const Stats cr = measure(
            [&] {
                raw.rows("SELECT COALESCE(SUM(monto), 0) as total FROM cash_movements WHERE id_caja_sesion = ? AND "
                         "tipo = 'entrada' AND motivo IN ('Venta', 'Abono de fiado', 'Pago de fiado')",
                         {sid});
                raw.rows("SELECT COALESCE(SUM(monto), 0) as total FROM cash_movements WHERE id_caja_sesion = ? AND "
                         "tipo = 'entrada' AND COALESCE(metodo_pago, 'efectivo') = 'efectivo' AND motivo IN "
                         "('Venta', 'Abono de fiado', 'Pago de fiado')",
                         {sid});
                raw.rows("SELECT COALESCE(SUM(monto), 0) as total FROM cash_movements WHERE id_caja_sesion = ? AND "
                         "tipo = 'entrada' AND metodo_pago = 'tarjeta' AND motivo IN ('Venta', 'Abono de fiado', "
                         "'Pago de fiado')",
                         {sid});
                raw.rows("SELECT COALESCE(SUM(monto), 0) as total FROM cash_movements WHERE id_caja_sesion = ? AND "
                         "tipo = 'salida'",
                         {sid});
            },
            5, runs, 10);
        table.push_back({"Cash screen totals (four queries)", c, cr, 2, {}});
        printRow(table.back());
    }

    // Reports: the seven loads of the dashboard, one after another.
    DebtRepository& debts = container.debtRepositoryProvider();
    // What the screen waits for: its own load, on a read-only connection of its own.
    ReportReader reader(path);
    // One full load of the dashboard's figures for range, as of the fixed clock's time. An error
    // is printed but the timing goes on.
    auto dashboard = [&](const DateRange& range) {
        const DashboardFigures figures = DashboardFigures::load(*reader.shared(), range, clock.now());
        if (!figures.error.isEmpty()) std::fprintf(stderr, "bench: %s\n", qPrintable(figures.error));
    };
    // The one-pass figures must be the single queries' answers, exactly.
    // Read as the program reads a period, on the reports' own connection: the window's connection
    // never walks a year.
    auto sameAsSingleQueries = [&](const QString& start, const QString& end) {
        bool same = false;
        reader.shared()->read([&](DatabaseHelper& helper) {
            ReportsService check(helper, clock);
            const ReportsService::RangeFigures f = check.getRangeFigures(start, end);
            same = f.summary == check.getSummary(start, end) && f.salesByHour == check.getSalesByHourInRange(start, end)
                && f.salesByDay == check.getSalesByDayInRange(start, end)
                && f.topProducts == check.getTopProductsInRange(start, end)
                && f.paymentStats == check.getPaymentMethodStatsInRange(start, end);
        });
        return same;
    };
    // The figures read from the stored per-day figures must be the one pass's, exactly.
    auto sameAsOnePass = [&](const QString& start, const QString& end) {
        SalesRepository sales(helper, clock);
        const SalesRepository::RangeReport a = sales.getRangeReport(start, end);
        const SalesRepository::RangeReport b = sales.getRangeReportOnePass(start, end);
        const bool same = a.totals.numVentas == b.totals.numVentas && a.totals.ventasTotales == b.totals.ventasTotales
            && a.totals.productosVendidos == b.totals.productosVendidos && a.totals.ganancias == b.totals.ganancias
            && a.byDay == b.byDay && a.byHour == b.byHour && a.topProducts == b.topProducts
            && a.paymentStats == b.paymentStats;
        if (!same)
            std::fprintf(stderr, "bench: per-day figures differ from the one pass: %.2f/%.2f sales, %.3f/%.3f profit\n",
                         a.totals.ventasTotales, b.totals.ventasTotales, a.totals.ganancias, b.totals.ganancias);
        return same;
    };
    // The raw counterpart: the same twelve queries one after another. start and end are bound as
    // text, so the range selects by the ISO text order of fecha.
    auto rawDashboard = [&](const QByteArray& s, const QByteArray& e) {
        raw.rows("SELECT COUNT(*), COALESCE(SUM(total), 0) FROM sales WHERE fecha >= ? AND fecha <= ?", {s, e});
        raw.rows("SELECT COALESCE(SUM(si.cantidad), 0), COALESCE(SUM(CASE WHEN p.id IS NULL OR si.id_producto LIKE "
                 "'manual_%' THEN (si.cantidad * si.precio_unitario * 0.10) ELSE (si.cantidad * (si.precio_unitario - "
                 "p.precio_compra)) END), 0) FROM sales s JOIN sale_items si ON si.id_venta = s.id LEFT JOIN products "
                 "p ON si.id_producto = p.id WHERE s.fecha >= ? AND s.fecha <= ?",
                 {s, e});
        raw.rows("SELECT * FROM cash_sessions WHERE estado = 'abierta' LIMIT 1");
        raw.rows("SELECT CAST(strftime('%H', fecha) AS INTEGER) as hora, SUM(total) as total FROM sales WHERE fecha "
                 ">= ? AND fecha <= ? GROUP BY hora ORDER BY hora",
                 {s, e});
        raw.rows("SELECT DATE(fecha) as dia, SUM(total) as total FROM sales WHERE fecha >= ? AND fecha <= ? GROUP BY "
                 "dia ORDER BY dia",
                 {s, e});
        raw.rows("SELECT si.nombre_producto as nombre, SUM(si.cantidad) as cantidad, SUM(si.cantidad * "
                 "si.precio_unitario) as total FROM sale_items si JOIN sales s ON si.id_venta = s.id WHERE s.fecha "
                 ">= ? AND s.fecha <= ? GROUP BY si.id_producto ORDER BY cantidad DESC LIMIT 5",
                 {s, e});
        raw.rows("SELECT * FROM debts WHERE pagado = 0 ORDER BY nombre_cliente ASC");
        raw.rows("SELECT * FROM cash_sessions WHERE estado = 'cerrada' ORDER BY fecha_cierre DESC LIMIT 5");
        raw.rows("SELECT tipo_pago, COUNT(*) as cantidad, COALESCE(SUM(total), 0) as total FROM sales WHERE fecha >= "
                 "? AND fecha <= ? AND tipo_pago IN ('efectivo', 'tarjeta') GROUP BY tipo_pago",
                 {s, e});
        raw.rows("SELECT COALESCE(metodo_pago, 'efectivo') as metodo, COUNT(*) as cantidad, COALESCE(SUM(monto), 0) "
                 "as total FROM cash_movements WHERE fecha >= ? AND fecha <= ? AND tipo = 'entrada' AND motivo IN "
                 "('Abono de fiado', 'Pago de fiado') GROUP BY COALESCE(metodo_pago, 'efectivo')",
                 {s, e});
        raw.rows("SELECT COUNT(*) as cantidad, COALESCE(SUM(monto_pendiente), 0) as total FROM debts WHERE pagado = 0");
    };
    // Resident size before any report, printed in the memory line at the end.
    const long rssBefore = procStatusKb("VmRSS:");
    long yearPeak = 0;
    long yearAnonPeak = 0;
    // A custom range of five years as the picker gives it: to the minute, so its first and last
    // days are cut.
    const QDateTime minute(clock.now().date(), QTime(clock.now().time().hour(), clock.now().time().minute()));
    const QString fiveYears = QStringLiteral("custom five years");
    // Three periods with their budgets: 20 ms for a day, 100 ms for "año", 150 ms for the
    // five-year range.
    for (const auto& [period, budget] : {std::pair{QStringLiteral("dia"), 20.0}, {QString::fromUtf8("año"), 100.0},
                                         {fiveYears, 150.0}}) {
        const DateRange range = period == fiveYears
            ? ReportsService::getDateRange(clock, QStringLiteral("personalizado"), minute.addYears(-5), minute)
            : ReportsService::getDateRange(clock, period);
        const QString start = range.value(QStringLiteral("start")), end = range.value(QStringLiteral("end"));
        const long before = procStatusKb("VmRSS:");
        const long anonBefore = procStatusKb("RssAnon:");
        // Resetting the peak here makes VmHWM after the loads show the highest resident size
        // reached during this period's runs only.
        resetPeakRss();
        // The kernel keeps no peak of the program's own (anonymous) memory apart from the
        // pages of the mapped file, so it is sampled while the loads run.
        std::atomic<bool> sampling{true};
        std::atomic<long> anonPeak{anonBefore};
        std::thread sampler([&] {
            while (sampling) {
                anonPeak = std::max(anonPeak.load(), procStatusKb("RssAnon:"));
                std::this_thread::sleep_for(std::chrono::milliseconds(2));
            }
        });
        const Stats s = measure([&] { dashboard(range); }, 3, runs, 30);
        sampling = false;
        sampler.join();
        if (period == QString::fromUtf8("año")) {
            // Kept only for "año". yearPeak counts every resident page, the mapped database
            // included, and yearAnonPeak only the program's own.
            yearPeak = procStatusKb("VmHWM:") - before;
            yearAnonPeak = anonPeak - anonBefore;
        }
        const Stats r = measure([&] { rawDashboard(ba(start), ba(end)); }, 3, runs, 30);
        // The single queries over five years take minutes: that range is held to the one pass,
        // which the shorter ranges hold to the single queries.
        const bool same = sameAsOnePass(start, end) && (period == fiveYears || sameAsSingleQueries(start, end));
        table.push_back({period == fiveYears ? QStringLiteral("Reports custom five years (the seven loads)")
                                             : QStringLiteral("Reports \"%1\" (the seven loads)").arg(period),
                         s, r, budget, same ? QString() : QStringLiteral("RESULT DIFFERS FROM THE SQL")});
        printRow(table.back());
    }

    // A stock "+" in the inventory: the write, the one product read back into the list in
    // memory and the list model's update of its row.
    if (!onlyBackup) {
        // The model is filled once from the list, then on each change of the provider it is given
        // the whole list with the rows that changed. The timing thus includes the model's update
        // of the one row.
        InventoryNotifier& inventory = container.inventoryProvider();
        ProductListModel model;
        model.setProducts(inventory.value().value());
        QObject::connect(&inventory, &StateHolder::changed, &model, [&] {
            if (inventory.value().hasData()) model.setProducts(inventory.value().value(), inventory.updatedRows());
        });
        const QList<QByteArray> ids =
            raw.column("SELECT id FROM products WHERE activo = 1 AND rowid % 89 = 0 ORDER BY rowid LIMIT 200");
        int i = 0;
        // Each call adds 1 to the next of 200 products in turn, from 20 up to runs·10 calls within
        // 10 s. RETURNING * makes the raw update read the changed row back, as the program does.
        const Stats s = measure([&] { inventory.updateStock(QString::fromUtf8(ids[i++ % ids.size()]), 1); }, 20,
                                runs * 10, 10);
        i = 0;
        const Stats r = measure(
            [&] {
                const QByteArray& id = ids[i++ % ids.size()];
                raw.rows("UPDATE products SET stock = stock + 1 WHERE id = ? RETURNING *", {id});
            },
            20, runs * 10, 10);
        // The note shows the model's product count, the size of the list each update works over.
        table.push_back({"Inventory stock \"+\" (list and its model)", s, r, 16,
                         QStringLiteral("%1 products").arg(model.totalCount())});
        printRow(table.back());
    }

    // The first visit to the inventory after sign-in: the screen built over the list already in
    // memory, laid out and drawn. The shell keeps it for later visits.
    if (!onlyBackup) {
        // The host is shown before any screen is built, so each run's show, layout and repaint
        // happen in a visible window.
        QWidget host;
        host.resize(1280, 800);
        auto* hostLayout = new QVBoxLayout(&host);
        host.show();
        std::vector<double> ms;
        // Seven builds with no warm-up dropped: the first build's extra cost, if any, is among the
        // samples.
        for (int run = 0; run < 7; ++run) {
            const auto t = Clk::now();
            auto* screen = new InventoryScreen(container, &host);
            hostLayout->addWidget(screen);
            screen->show();
            QCoreApplication::processEvents();
            host.repaint();
            ms.push_back(std::chrono::duration<double, std::milli>(Clk::now() - t).count());
            // The screen is deleted each time and events handled again, so the next run builds a
            // new screen in an empty layout.
            delete screen;
            QCoreApplication::processEvents();
        }
        table.push_back({"Inventory first visit (built and drawn)", statsOf(ms), std::nullopt, 100,
                         QStringLiteral("%1 products").arg(container.inventoryProvider().value().value().size())});
        printRow(table.back());
    }

    // A year's sales exports from the real reports screen: written on its worker through the
    // reports' own connection while the window's loop turns; its longest turn is what the
    // window would freeze for.
    if (!onlyBackup) {
        ReportsScreen screen(container);
        screen.resize(1280, 800);
        screen.show();
        // Turns the event loop in slices of up to 5 ms while going() holds, for at most 120 s, and
        // returns the longest time between two turns. A turn held by work on the main thread shows
        // as a long gap.
        const auto turnWhile = [&app](const std::function<bool()>& going) {
            QElapsedTimer t;
            t.start();
            qint64 last = 0, longest = 0;
            while (going() && t.elapsed() < 120000) {
                app.processEvents(QEventLoop::AllEvents, 5);
                longest = std::max(longest, t.elapsed() - last);
                last = t.elapsed();
            }
            return double(longest);
        };
        // The year's report is loaded first, so each export starts from a screen with its figures
        // ready.
        screen.selectPeriod(QString::fromUtf8("año"));
        turnWhile([&] { return screen.isLoading(); });
        for (const auto& [name, start] :
             {std::pair{QStringLiteral("PDF"), &ReportsScreen::_exportPdf}, {QStringLiteral("CSV"), &ReportsScreen::_exportCsv}}) {
            std::vector<double> written, pauses;
            for (int run = 0; run < 4; ++run) {
                clock.advanceMicros(1000000); // a file of its own each time
                QElapsedTimer t;
                t.start();
                (screen.*start)();
                const double started = double(t.elapsed());
                pauses.push_back(std::max(started, turnWhile([&] { return screen.isExporting(); })));
                // written runs from the call to the end of the export, in milliseconds from the
                // timer's nanoseconds.
                written.push_back(double(t.nsecsElapsed()) / 1e6);
            }
            table.push_back({QStringLiteral("%1 Ventas \"año\", file written").arg(name), statsOf(written), std::nullopt,
                             1000, {}});
            printRow(table.back());
            table.push_back({"  longest pause of the window meanwhile", statsOf(pauses), std::nullopt, 50,
                             QStringLiteral("p95 column: the worst run")});
            printRow(table.back());
        }
    }

    // The lines of one sale, and one credit account's sales.
    {
        SalesRepository& sales = container.salesRepositoryProvider();
        // Up to 200 sales from every 1013th row, used in turn by both the repository and the raw
        // query.
        const QList<QByteArray> saleIds = raw.column("SELECT id FROM sales WHERE rowid % 1013 = 0 LIMIT 200");
        int i = 0;
        const Stats s = measure([&] { sales.getSaleItems(QString::fromUtf8(saleIds[i++ % saleIds.size()])); },
                                20, runs * 10, 10);
        i = 0;
        const Stats r = measure(
            [&] { raw.rows("SELECT * FROM sale_items WHERE id_venta = ?", {saleIds[i++ % saleIds.size()]}); },
            20, runs * 10, 10);
        table.push_back({"Sale lines of one sale", s, r, 1, {}});
        printRow(table.back());

        // A typical account: the one in the middle by number of sales.
        const QByteArray idVenta = raw.text("SELECT id_venta FROM debts ORDER BY length(id_venta), id LIMIT 1 OFFSET "
                                            "(SELECT COUNT(*) / 2 FROM debts)");
        const QList<QByteArray> pieces = idVenta.split(',');
        // The raw side makes two queries for each sale of the debt: the sale row and its lines.
        const Stats d = measure([&] { debts.getDebtSalesWithItems(QString::fromUtf8(idVenta)); }, 5, runs, 10);
        const Stats dr = measure(
            [&] {
                for (const QByteArray& id : pieces) {
                    raw.rows("SELECT * FROM sales WHERE id = ?", {id});
                    raw.rows("SELECT * FROM sale_items WHERE id_venta = ?", {id});
                }
            },
            5, runs, 10);
        table.push_back({QStringLiteral("One debt's sales (%1 sales)").arg(pieces.size()), d, dr, 1, {}});
        printRow(table.back());
    }

    // Phone restocks of 5,000 lines each, through the real sync service on loopback: the time to
    // the answer, the longest the window's loop stood still meanwhile (the worker writes; the
    // window only reloads the list after the commit), and a counter sale while restocks queue.
    {
        // Listening on port 0 gets a free port from the system. It is closed again at once so the
        // sync service can bind that same port on loopback.
        QTcpServer probe;
        probe.listen(QHostAddress::LocalHost, 0);
        const quint16 port = probe.serverPort();
        probe.close();
        SyncService service(
            helper,
            [&container](const QList<std::pair<QString, qint64>>& changes) {
                container.inventoryProvider().applyStockChanges(changes);
            },
            clock, port, QHostAddress(QHostAddress::LocalHost));
        // The service's console messages are dropped, keeping the table's output clean.
        service.setConsoleSink([](const QString&) {});
        service.startServer();
        const QList<QByteArray> ids = raw.column("SELECT id FROM products ORDER BY rowid LIMIT 5000");
        QByteArrayList elements;
        // One JSON element per product, each adding a quantity of 1. Two ids a and b give
        // [{"id":"a","q":1},{"id":"b","q":1}].
        for (const QByteArray& id : ids) elements << "{\"id\":\"" + id + "\",\"q\":1}";
        const QByteArray body = '[' + elements.join(',') + ']';
        QNetworkAccessManager nam;
        QNetworkRequest request(QUrl(QStringLiteral("http://127.0.0.1:%1/api/restock").arg(port)));
        request.setHeader(QNetworkRequest::ContentTypeHeader, "application/json");
        // Turns the loop until every reply is in; returns the longest single turn.
        const auto turnUntil = [&app](const std::vector<QNetworkReply*>& replies, const std::function<void()>& between) {
            QElapsedTimer t;
            t.start();
            qint64 last = 0, longest = 0;
            while (!std::all_of(replies.begin(), replies.end(), [](QNetworkReply* r) { return r->isFinished(); })
                   && t.elapsed() < 60000) {
                app.processEvents(QEventLoop::AllEvents, 5);
                longest = std::max(longest, t.elapsed() - last);
                if (between) between();
                last = t.elapsed();
            }
            for (QNetworkReply* r : replies) {
                if (r->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt() != 200)
                    std::fprintf(stderr, "bench: restock answered %s\n", r->readAll().constData());
                r->deleteLater();
            }
            return double(longest);
        };
        std::vector<double> answers, pauses, sales;
        // Seven restocks one after another. Each records the time to its answer and the longest
        // turn of the loop while waiting for it.
        for (int run = 0; run < 7; ++run) {
            const auto t = Clk::now();
            QNetworkReply* reply = nam.post(request, body);
            pauses.push_back(turnUntil({reply}, {}));
            answers.push_back(std::chrono::duration<double, std::milli>(Clk::now() - t).count());
        }
        ProductRepository& counter = container.productRepositoryProvider();
        const QString sold = QString::fromUtf8(ids.value(0));
        std::vector<QNetworkReply*> queued;
        // Eight restocks posted at once, so they queue at the service while the loop below keeps
        // selling.
        for (int i = 0; i < 8; ++i) queued.push_back(nam.post(request, body));
        QElapsedTimer gap;
        gap.start();
        turnUntil(queued, [&] {
            // At most one sale every 20 ms. gap restarts only after a sale, so turns in between
            // just handle events.
            if (gap.elapsed() < 20) return; // a customer now and then
            const auto t = Clk::now();
            // One stock decrement in its own transaction on the window's connection, timed while
            // the restocks hold or wait for the write.
            inTransaction(helper.database(), [&] { counter.updateStock(sold, -1); });
            sales.push_back(std::chrono::duration<double, std::milli>(Clk::now() - t).count());
            gap.start();
        });
        table.push_back({"Phone restock of 5,000 lines, answered", statsOf(answers), std::nullopt, 2000, {}});
        printRow(table.back());
        table.push_back({"  longest pause of the window meanwhile", statsOf(pauses), std::nullopt, 100,
                         QStringLiteral("p95 column: the worst run")});
        printRow(table.back());
        table.push_back({"  a sale while 8 such restocks queue", statsOf(sales), std::nullopt, 250,
                         QStringLiteral("%1 sales").arg(sales.size())});
        printRow(table.back());
    }

    // A product import of 20,000 lines: half of them update stored products, half are new.
    // Read and preview run on a worker in the program (their own read-only connection); the
    // write is the one pause of the window: one transaction (the products and their activity-log
    // entries), then the list read again once.
    if (!onlyBackup) {
        // Barcodes that occur exactly once in the table, so each update line matches a single
        // product. At most 10,000 are taken.
        const QList<QByteArray> codes =
            raw.column("SELECT codigo_barras FROM products GROUP BY codigo_barras HAVING COUNT(*) = 1 LIMIT 10000");
        InventoryNotifier& inventory = container.inventoryProvider();
        int run = 0;
        std::vector<double> writes;
        std::vector<double> previews;
        const Stats s = measure(
            [&] {
                ++run;
                QByteArray csv = "codigo_barras,nombre,precio_compra,precio_venta,stock,stock_minimo,activo\r\n";
                for (int i = 0; i < 10000; ++i) {
                    // When the file has fewer unique codes than 10,000, the remaining update lines
                    // use made-up "IMPX" codes.
                    const QByteArray code = i < codes.size() ? codes[i] : "IMPX" + QByteArray::number(i);
                    // The sale price changes with run (13.50, then 14.50, and so on), so every
                    // run's update lines carry new values. Stock cycles from 0 to 39.
                    csv += code + ",Producto importado " + QByteArray::number(i) + ",10.5," +
                           QByteArray::number(12 + run) + ".50," + QByteArray::number(i % 40) + ",5,1\r\n";
                    // New codes carry the run number, so every run inserts products not yet
                    // stored. The name is quoted because it contains a comma.
                    csv += "IMP" + QByteArray::number(run) + "-" + QByteArray::number(i) + ",\"Nuevo, " +
                           QByteArray::number(i) + "\",3.25,7.00,12,4,1\r\n";
                }
                const auto t0 = Clk::now();
                // The preview reads all products through its own read-only connection and plans
                // inserts and updates from the CSV, as the worker does in the program.
                DatabaseHelper reader(path, Database::openReadOnly(path));
                const ImportPlan plan = planProductImport(csv, ProductRepository(reader).getAll());
                const auto t1 = Clk::now();
                // The write the window waits for, timed apart from the preview.
                inventory.importProducts(plan.inserts, plan.updates); // with each product's log entries
                const auto t2 = Clk::now();
                previews.push_back(std::chrono::duration<double, std::milli>(t1 - t0).count());
                writes.push_back(std::chrono::duration<double, std::milli>(t2 - t1).count());
                // Twenty thousand lines should give 20,000 planned rows. Fewer than 19,000 prints
                // a warning but does not stop the run.
                if (plan.inserts.size() + plan.updates.size() < 19000) std::fprintf(stderr, "import: lines lost\n");
            },
            3, 5, 30);
        table.push_back({"Product import of 20,000 lines, whole", s, std::nullopt, 5000,
                         QStringLiteral("%1 products after").arg(inventory.value().value().size())});
        printRow(table.back());
        table.push_back({"  of which the preview (worker)", statsOf(previews), std::nullopt, 5000, {}});
        printRow(table.back());
        table.push_back({"  of which the write (window waits)", statsOf(writes), std::nullopt, 1000, {}});
        printRow(table.back());
    }

    const long rss = procStatusKb("VmRSS:");
    const long peak = procStatusKb("VmHWM:");
    // Resident size now, the program's own part of it, the size before the reports, and the "año"
    // peaks measured above, all converted from kB to MB.
    std::printf("%-46s %10.0f MB now (%.0f MB the program's own, the rest mapped database pages), %.0f MB at start "
                "of reports; \"año\" added at most %.0f MB of the program's "
                "own memory (budget: 200 MB peak), %.0f MB counting the database pages it mapped\n",
                "Memory", rss / 1024.0, procStatusKb("RssAnon:") / 1024.0, rssBefore / 1024.0, yearAnonPeak / 1024.0,
                yearPeak / 1024.0);
    Q_UNUSED(peak);
    // The program's own pages apart from the mapped files' (the database above all), now and at
    // their highest through the run.
    sampling = false;
    sampler.join();
    // Resident minus anonymous is the pages of mapped files, the database among them.
    const long anonymous = smapsRollupKb("Anonymous:");
    const long resident = smapsRollupKb("Rss:");
    std::printf("%-46s %10.0f MB own (anonymous), %.0f MB mapped file pages, now (smaps_rollup)\n", "Memory",
                anonymous / 1024.0, (resident - anonymous) / 1024.0);
    // Median and p95 both hold the sampled peak of anonymous pages in MB, so the table's ok or
    // OVER compares megabytes with the 150 MB budget.
    table.push_back({"Memory peak of the program's own pages (MB)", Stats{ownPeak / 1024.0, ownPeak / 1024.0, 1},
                     std::nullopt, 150,
                     QStringLiteral("MB, not ms; mapped file pages peaked at %1 MB").arg(filePeak / 1024.0, 0, 'f', 0)});
    printRow(table.back());

    // A row is over only when its median exceeds its budget. The exit status is 0 however many
    // rows are over.
    int over = 0;
    for (const Line& r : table) over += r.prog.median > r.budget ? 1 : 0;
    std::printf("%d of %zu rows over budget\n", over, table.size());
    return 0;
}
