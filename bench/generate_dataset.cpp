// Writes a realistic shop database of several years, deterministic from a seed, for the
// benchmark. The schema and first-run rows come from the program's own DatabaseHelper; every
// other row is plain SQL through the SQLite C API. Indexes the program adds on open are dropped
// again, and the file is left at schema version 7, so it looks like one an older version of the
// program wrote: opening it builds the reports' per-day figures.
//
//   generate_dataset OUT.db [--seed N] [--scale F] [--end yyyy-MM-dd]
//
// Scale 1 gives about 22,000 products, 600,000 sales with 1.6 million lines over 1,825 days,
// 570,000 cash movements in daily sessions and 3,000 credit accounts; 0.01 is a quick run.
#include "core/database/database_helper.h"
#include "core/install_settings.h"

#include <QDate>
#include <QDir>
#include <QFile>
#include <QString>
#include <QTemporaryDir>

#include <sqlite3.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>
#include <vector>

namespace {

// Every failure ends here: the message goes to stderr with the program's name in front, and the
// process exits with status 1. Nothing is rolled back or removed, so a file that is already partly
// written stays on disk.
[[noreturn]] void die(const std::string& what)
{
    std::fprintf(stderr, "generate_dataset: %s\n", what.c_str());
    std::exit(1);
}

// SQLITE_DONE and SQLITE_ROW count as success next to SQLITE_OK. That lets this one helper wrap
// prepare, exec and step results alike. Any other code exits with the given label and SQLite's own
// error message.
void check(sqlite3* db, int rc, const char* what)
{
    if (rc != SQLITE_OK && rc != SQLITE_DONE && rc != SQLITE_ROW)
        die(std::string(what) + ": " + sqlite3_errmsg(db));
}

void exec(sqlite3* db, const char* sql) { check(db, sqlite3_exec(db, sql, nullptr, nullptr, nullptr), sql); }

// Owns one prepared statement for its lifetime. The binders return *this so a whole row is bound
// in one chained expression. run() steps once and then resets, so the same statement serves the
// next row. Reset keeps old bindings, so every call site rebinds every parameter for each row.
class Insert {
public:
    Insert(sqlite3* db, const char* sql) : db_(db)
    {
        check(db, sqlite3_prepare_v2(db, sql, -1, &st_, nullptr), sql);
    }
    ~Insert() { sqlite3_finalize(st_); }
    Insert& text(int i, const std::string& v)
    {
        // SQLITE_TRANSIENT makes SQLite copy the bytes at bind time. Temporaries such as the
        // "Venta #..." description can therefore be destroyed before run().
        sqlite3_bind_text(st_, i, v.data(), int(v.size()), SQLITE_TRANSIENT);
        return *this;
    }
    Insert& null(int i)
    {
        sqlite3_bind_null(st_, i);
        return *this;
    }
    Insert& integer(int i, long long v)
    {
        sqlite3_bind_int64(st_, i, v);
        return *this;
    }
    Insert& real(int i, double v)
    {
        sqlite3_bind_double(st_, i, v);
        return *this;
    }
    void run()
    {
        // An INSERT finishes with SQLITE_DONE, which check accepts. Any constraint error ends the
        // program here.
        check(db_, sqlite3_step(st_), "insert");
        sqlite3_reset(st_);
    }

private:
    sqlite3* db_;
    sqlite3_stmt* st_ = nullptr;
};

using Rng = std::mt19937_64;

// Builds a random lowercase UUID from two 64-bit draws. The first mask forces hex digit 12, the
// start of the third group, to 4. The second forces the top two bits of digit 16, the start of the
// fourth group, to binary 10.
std::string uuid(Rng& rng)
{
    static const char* hex = "0123456789abcdef";
    std::uint64_t a = rng(), b = rng();
    a = (a & 0xFFFFFFFFFFFF0FFFull) | 0x0000000000004000ull; // version 4
    b = (b & 0x3FFFFFFFFFFFFFFFull) | 0x8000000000000000ull; // variant 10
    // The string starts as 36 hyphens, and pos skips one slot before hex digits 8, 12, 16 and 20.
    // For example, digits 0..7 fill positions 0..7 and digit 8 lands at position 9, which leaves
    // hyphens at 8, 13, 18 and 23.
    std::string s(36, '-');
    int pos = 0;
    for (int i = 0; i < 32; ++i) {
        if (i == 8 || i == 12 || i == 16 || i == 20) ++pos;
        const std::uint64_t word = i < 16 ? a : b;
        // Digits are taken most significant nibble first. The i % 16 restarts the shift at 60 when
        // switching from a to b.
        s[pos++] = hex[(word >> (60 - 4 * (i % 16))) & 0xF];
    }
    return s;
}

// Rounds to the nearest half, for example 12.26 → 24.52 → 25 → 12.5 and 12.24 → 24.48 → 24 → 12.0.
double money(double v) { return std::round(v * 2.0) / 2.0; } // prices end in .00 or .50

// Writes a local timestamp with milliseconds and no zone. For example, secondsOfDay 45296 with
// millis 7 gives "T12:34:56.007". Callers keep secondsOfDay below 86400 so the hour stays two
// digits.
std::string stamp(const QDate& d, int secondsOfDay, int millis)
{
    char buf[32];
    std::snprintf(buf, sizeof buf, "%04d-%02d-%02dT%02d:%02d:%02d.%03d", d.year(), d.month(), d.day(),
                  secondsOfDay / 3600, secondsOfDay / 60 % 60, secondsOfDay % 60, millis);
    return buf;
}

// Keeps just what sale lines need: the id and name copied into each line and the selling price.
// compra only seeds venta.
struct Prod {
    std::string id, nombre;
    double compra, venta;
};

// A product name is one type, brand and size drawn independently, from 50 × 40 × 20 = 40,000
// combinations. At scale 1, with 22,000 products, names therefore repeat often.
const std::array kTypes = {"Leche", "Refresco", "Galletas", "Jabón", "Atún", "Café", "Piña en almíbar",
                           "Arroz", "Frijol", "Aceite", "Papel higiénico", "Cerveza", "Agua", "Pan",
                           "Tortillas", "Yogur", "Crema", "Queso", "Jamón", "Salchicha", "Huevo",
                           "Azúcar", "Sal", "Harina", "Pasta", "Sopa", "Chiles", "Salsa", "Mayonesa",
                           "Cereal", "Chocolate", "Dulces", "Chicles", "Pañales", "Shampoo", "Detergente",
                           "Cloro", "Suavizante", "Veladoras", "Cerillos", "Pilas", "Foco", "Té",
                           "Avena", "Néctar", "Jugo", "Mantequilla", "Margarina", "Gelatina", "Pilón"};
const std::array kBrands = {"La Costeña", "Bimbo", "Lala", "Alpura", "Zote", "Dolores", "Nescafé",
                            "Herdez", "Del Valle", "Jumex", "Gamesa", "Marinela", "Sabritas", "Barcel",
                            "Nestlé", "Kellogg's", "Great Value", "Ariel", "Roma", "Suavitel",
                            "Fud", "San Rafael", "Verde Valle", "Knorr", "McCormick", "Ñutrisa",
                            "Maseca", "1-2-3", "Nutrioli", "Yemina", "La Moderna", "Ades", "Santa Clara",
                            "Sello Rojo", "Carlota", "Tío Nacho", "Colgate", "Palmolive", "Pétalo", "Regio"};
const std::array kSizes = {"100g", "200g", "250g", "500g", "1kg", "1L", "600ml", "355ml", "2L", "45g",
                           "170g", "4pz", "12pz", "900g", "1.5L", "2% grasa", "light", "_promo", "chico",
                           "grande"};
// Account names come from 20 × 20 = 400 combinations, so with up to 3,000 accounts they repeat;
// only the id tells accounts apart.
const std::array kCustomers = {"Rosa", "Juan", "María", "Pedro", "Lupita", "José", "Carmen", "Luis",
                               "Ana", "Jorge", "Sofía", "Miguel", "Elena", "Raúl", "Beatriz", "Ramón",
                               "Ñeca", "Toño", "Chuy", "Doña Irma"};
const std::array kSurnames = {"García", "Hernández", "López", "Martínez", "González", "Pérez",
                              "Rodríguez", "Sánchez", "Ramírez", "Cruz", "Flores", "Gómez", "Díaz",
                              "Reyes", "Morales", "Jiménez", "Ruiz", "Vázquez", "Castillo", "Ortiz"};

} // namespace

int main(int argc, char** argv)
{
    if (argc < 2) die("usage: generate_dataset OUT.db [--seed N] [--scale F] [--end yyyy-MM-dd]");
    const QString path = QString::fromLocal8Bit(argv[1]);
    unsigned long long seed = 20240101;
    double scale = 1.0;
    QDate end = QDate::currentDate();
    // Options are read in key/value pairs. A final key with no value after it is not looked at.
    for (int i = 2; i + 1 < argc; i += 2) {
        const std::string key = argv[i];
        // strtoull and strtod return 0 on text they cannot read, so a non-numeric --scale is
        // caught by the check below.
        if (key == "--seed") seed = std::strtoull(argv[i + 1], nullptr, 10);
        else if (key == "--scale") scale = std::strtod(argv[i + 1], nullptr);
        else if (key == "--end") end = QDate::fromString(QString::fromLatin1(argv[i + 1]), Qt::ISODate);
        else die("unknown option " + key);
    }
    // The negated comparison also rejects a NaN scale. An unparseable --end yields an invalid
    // QDate.
    if (!(scale > 0) || !end.isValid()) die("bad --scale or --end");
    // The file must not exist yet, so the schema and first-run rows always come from a fresh
    // helper run.
    if (QFile::exists(path)) die("the file exists already; remove it first: " + path.toStdString());

    const auto t0 = std::chrono::steady_clock::now();
    {
        // Schema, settings, seed users and products exactly as the program writes them.
        QTemporaryDir scratch;
        // The helper lives only inside this block, so it is gone before the file is reopened
        // through the C API. The QTemporaryDir supplies a throwaway path and deletes it when the
        // block ends.
        DatabaseHelper helper(path, InstallSettings::fromValues(QStringLiteral("tienda24"), QStringLiteral("1234"),
                                                                QStringLiteral("9876"),
                                                                scratch.filePath(QStringLiteral("p.txt"))));
        helper.database();
    }

    sqlite3* db = nullptr;
    // No SQLITE_OPEN_CREATE flag, so this fails if the helper did not leave a file at the path.
    if (sqlite3_open_v2(path.toUtf8().constData(), &db, SQLITE_OPEN_READWRITE, nullptr) != SQLITE_OK)
        die("cannot open the new file");
    // DELETE mode removes the rollback journal at commit, so no extra journal file is left beside
    // the output.
    exec(db, "PRAGMA journal_mode=DELETE");
    exec(db, "PRAGMA synchronous=OFF");
    // A negative cache_size is in KiB, so about 400 MB. Together with synchronous OFF and
    // in-memory temp storage, this trades durability for insert speed.
    exec(db, "PRAGMA cache_size=-400000");
    exec(db, "PRAGMA temp_store=MEMORY");
    {
        // Drop the indexes newer versions add, keeping only those of the schema itself.
        std::vector<std::string> extra;
        sqlite3_stmt* st = nullptr;
        // sql IS NOT NULL skips the automatic indexes SQLite makes for UNIQUE and PRIMARY KEY
        // constraints, which cannot be dropped. idx_products_barcode stays as part of version 7's
        // schema.
        check(db, sqlite3_prepare_v2(db, "SELECT name FROM sqlite_master WHERE type = 'index' AND sql IS NOT NULL "
                                         "AND name <> 'idx_products_barcode'", -1, &st, nullptr), "indexes");
        while (sqlite3_step(st) == SQLITE_ROW) extra.emplace_back(reinterpret_cast<const char*>(sqlite3_column_text(st, 0)));
        // The statement is finalized before any DROP runs, because schema changes can fail while a
        // read of sqlite_master is still active.
        sqlite3_finalize(st);
        for (const std::string& name : extra) exec(db, ("DROP INDEX \"" + name + "\"").c_str());
        // Version 7's schema: without the reports' per-day figures and the triggers that keep
        // them, which the program builds when it opens the file (and the benchmark times).
        std::vector<std::string> later;
        // ORDER BY type = 'table' sorts false before true, so every trigger is dropped before the
        // tables. No trigger then outlives a table it refers to. LIKE here ignores ASCII case.
        check(db, sqlite3_prepare_v2(db, "SELECT type, name FROM sqlite_master WHERE name LIKE 'report%' "
                                         "AND type IN ('trigger', 'table') ORDER BY type = 'table'", -1, &st, nullptr),
              "report tables");
        while (sqlite3_step(st) == SQLITE_ROW)
            later.push_back(std::string("DROP ") + reinterpret_cast<const char*>(sqlite3_column_text(st, 0)) + " \""
                            + reinterpret_cast<const char*>(sqlite3_column_text(st, 1)) + "\"");
        sqlite3_finalize(st);
        for (const std::string& sql : later) exec(db, sql.c_str());
        // Marks the file as schema version 7, the level whose layout the drops above restore.
        exec(db, "PRAGMA user_version = 7");
    }

    // Every random value comes from this one generator in a fixed order. The same seed, scale and
    // end therefore give the same file, and any added draw shifts every later value.
    Rng rng(seed);
    auto uni = [&rng](double lo, double hi) { return std::uniform_real_distribution<double>(lo, hi)(rng); };
    // Uses a plain modulo, so n must be nonzero.
    auto pick = [&rng](std::size_t n) { return std::size_t(rng() % n); };

    std::vector<std::string> users;
    {
        sqlite3_stmt* st = nullptr;
        // The users come in insertion order. The cashier pick below skips index 0 and needs at
        // least two users.
        sqlite3_prepare_v2(db, "SELECT id FROM users ORDER BY rowid", -1, &st, nullptr);
        while (sqlite3_step(st) == SQLITE_ROW) users.emplace_back(reinterpret_cast<const char*>(sqlite3_column_text(st, 0)));
        sqlite3_finalize(st);
    }

    // All generated rows go into one transaction. If the program dies before COMMIT, the file
    // keeps the schema and first-run rows but none of these rows.
    exec(db, "BEGIN");
    // Products: a catalogue of brand x type x size names, some withdrawn, a few sharing a barcode.
    const int nProducts = std::max(50, int(std::lround(22000 * scale)));
    std::vector<Prod> products;
    products.reserve(nProducts);
    {
        Insert ins(db, "INSERT INTO products (id, codigo_barras, nombre, stock, precio_compra, precio_venta, activo) "
                       "VALUES (?, ?, ?, ?, ?, ?, ?)");
        for (int i = 0; i < nProducts; ++i) {
            Prod p;
            p.id = uuid(rng);
            std::string nombre = std::string(kTypes[pick(kTypes.size())]) + " " + kBrands[pick(kBrands.size())] + " " +
                                 kSizes[pick(kSizes.size())];
            // Every seventh product gets its index appended, for example i = 14 gives "... #14".
            if (i % 7 == 0) nombre += " #" + std::to_string(i);
            // Products 1, 51, 101, … get a lowercase first byte. Every type name starts with an
            // ASCII letter, so that byte is never part of a multibyte character.
            if (i % 50 == 1) nombre[0] = char(std::tolower(static_cast<unsigned char>(nombre[0])));
            p.nombre = nombre;
            p.compra = money(uni(5, 180));
            p.venta = money(p.compra * uni(1.15, 1.6));
            char code[16];
            // "750" plus ten zero-padded digits makes 13 characters, which fits in the 16-byte
            // buffer with its terminator.
            std::snprintf(code, sizeof code, "750%010llu", (unsigned long long)(rng() % 10000000000ull));
            // Now and then a product shares the barcode of a seed product.
            const std::string barcode = i % 500 == 3 ? std::string("7501055300120") : std::string(code);
            // Stock ranges over 20..499. Products 0, 33, 66, … are inactive but stay in the
            // vector, so sales can still use them.
            ins.text(1, p.id).text(2, barcode).text(3, p.nombre).integer(4, 20 + long(rng() % 480))
                .real(5, p.compra).real(6, p.venta).integer(7, i % 33 == 0 ? 0 : 1).run();
            products.push_back(std::move(p));
        }
    }
    {
        Insert ins(db, "INSERT INTO bulk_products (id, nombre, precio_base) VALUES (?, ?, ?)");
        // Forty bulk items with ids "1700000000000" to "1700000000039". Their names cycle through
        // kTypes.
        for (int i = 0; i < 40; ++i)
            ins.text(1, std::to_string(1700000000000LL + i)).text(2, std::string("Granel ") + kTypes[i % kTypes.size()])
                .real(3, money(uni(10, 90))).run();
    }

    // Popular products sell far more often than the long tail.
    std::vector<double> weights(products.size());
    // Weights repeat every 2,000 products: i % 2000 = 0 gets 1.0 and 1999 gets about 1/935,
    // roughly 0.0011. Products i and i + 2000 are equally likely.
    for (std::size_t i = 0; i < weights.size(); ++i) weights[i] = 1.0 / std::pow(double(i % 2000) + 1.0, 0.9);
    std::discrete_distribution<std::size_t> productDist(weights.begin(), weights.end());
    // Busier evenings: weights for the hours 7..21.
    const std::array<double, 15> hourWeights = {2, 4, 5, 5, 6, 7, 7, 6, 6, 7, 9, 11, 12, 10, 6};
    // Indexes 0..14 map to hours 7..21 when 7 is added below.
    std::discrete_distribution<int> hourDist(hourWeights.begin(), hourWeights.end());
    // Index 0 has weight 0, so a sale never has zero lines. The weights add up to 100, so for
    // example 30% of sales have one line.
    std::discrete_distribution<int> linesDist({0, 30, 25, 20, 12, 8, 5}); // 1..6 lines, mean about 2.7

    // The scale is clamped to 0.01..1 for the day count. Scale 1 gives 1,825 days, and 0.01 or
    // anything smaller gives round(18.25) = 18, never fewer than 2.
    const int days = std::max(2, int(std::lround(1825 * std::min(1.0, std::max(scale, 0.01)))));
    // The daily rate stays near 330 either way: 600,000 / 1,825 ≈ 329 at scale 1, and 6,000 / 18 ≈
    // 333 at 0.01. Smaller scales mostly shorten the history.
    const double salesPerDay = 600000.0 * scale / days;
    const int nDebts = std::max(5, int(std::lround(3000 * scale)));

    // Accounts build up over the whole run and are written only at the end. ventas holds
    // comma-separated sale ids.
    struct Account {
        std::string id, nombre, fecha, ventas;
        double original = 0, pendiente = 0;
    };
    std::vector<Account> accounts;

    Insert session(db, "INSERT INTO cash_sessions (id, id_usuario_apertura, fecha_apertura, fecha_cierre, "
                       "monto_inicial, monto_final_esperado, estado) VALUES (?, ?, ?, ?, ?, ?, ?)");
    Insert sale(db, "INSERT INTO sales (id, fecha, total, id_usuario, id_caja_sesion, tipo_pago) VALUES (?, ?, ?, ?, ?, ?)");
    Insert item(db, "INSERT INTO sale_items (id, id_venta, id_producto, nombre_producto, cantidad, precio_unitario, "
                    "subtotal) VALUES (?, ?, ?, ?, ?, ?, ?)");
    Insert movement(db, "INSERT INTO cash_movements (id, id_caja_sesion, id_usuario, monto, tipo, motivo, descripcion, "
                        "fecha, metodo_pago) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?)");

    long long nSales = 0, nItems = 0, nMovements = 0;
    // The range includes end, so for 18 days first is end minus 17.
    const QDate first = end.addDays(-(days - 1));
    for (int day = 0; day < days; ++day) {
        const QDate date = first.addDays(day);
        const bool last = day == days - 1;
        const std::string sessionId = uuid(rng);
        const std::string cashier = users[1 + pick(users.size() - 1)];
        const double inicial = money(uni(300, 1500));
        double expected = inicial;
        const bool weekend = date.dayOfWeek() >= 6;
        // Two weekend days at 1.3 plus five weekdays at 0.88 gives 7.0, so a week averages seven
        // times salesPerDay.
        std::poisson_distribution<int> count(salesPerDay * (weekend ? 1.3 : 0.88));
        const int todaysSales = count(rng);

        std::vector<int> times(todaysSales);
        // Each time is a drawn hour plus a random second within it. Sorting puts each day's sales
        // in time order.
        for (int& t : times) t = (7 + hourDist(rng)) * 3600 + int(rng() % 3600);
        std::sort(times.begin(), times.end());
        for (int t : times) {
            const std::string saleId = uuid(rng);
            const std::string fecha = stamp(date, t, int(rng() % 1000));
            const int nLines = linesDist(rng);
            double total = 0;
            for (int l = 0; l < nLines; ++l) {
                // About 1% of lines are manual charges, with a fresh "manual_" id that matches no
                // product.
                const bool manual = rng() % 100 == 0;
                const Prod& p = products[productDist(rng)];
                // The quantity is 1 with 77.5% chance: 70% from the first test plus 7.5% when the
                // second draw gives 0. The quantities 2, 3 and 4 get 7.5% each.
                const long qty = 1 + long(rng() % 10 < 7 ? 0 : rng() % 4);
                const double price = manual ? money(uni(5, 80)) : p.venta;
                const std::string pid = manual ? "manual_" + uuid(rng) : p.id;
                item.text(1, uuid(rng)).text(2, saleId).text(3, pid).text(4, manual ? std::string("Cargo manual") : p.nombre)
                    .integer(5, qty).real(6, price).real(7, price * double(qty)).run();
                total += price * double(qty);
                ++nItems;
            }
            // r 0..79 is cash (80%), 80..94 is card (15%) and 95..99 is credit (5%).
            const unsigned r = unsigned(rng() % 100);
            const char* tipo = r < 80 ? "efectivo" : r < 95 ? "tarjeta" : "fiado";
            const bool fiado = r >= 95;
            // The first credit sale always opens an account. Later ones open a new account with a
            // 1 in 10 chance until nDebts exist, and then the sale goes to any existing account.
            if (fiado && int(accounts.size()) < nDebts && (accounts.empty() || rng() % 10 == 0)) {
                Account a;
                a.id = uuid(rng);
                a.nombre = std::string(kCustomers[pick(kCustomers.size())]) + " " + kSurnames[pick(kSurnames.size())];
                a.fecha = fecha;
                accounts.push_back(a);
            }
            sale.text(1, saleId).text(2, fecha).real(3, total).text(4, cashier).text(5, sessionId).text(6, tipo).run();
            ++nSales;
            // Credit sales create no cash movement and leave the expected cash unchanged.
            if (fiado) {
                Account& a = accounts[pick(accounts.size())];
                a.ventas += (a.ventas.empty() ? "" : ",") + saleId;
                a.original += total;
                a.pendiente += total;
            } else {
                const bool card = r >= 80;
                movement.text(1, uuid(rng)).text(2, sessionId).text(3, cashier).real(4, total).text(5, "entrada")
                    .text(6, "Venta").text(7, "Venta #" + saleId.substr(0, 8) + (card ? " (Tarjeta)" : ""))
                    .text(8, fecha).text(9, tipo).run();
                ++nMovements;
                // Card sales are logged as income but not added to the expected cash.
                if (!card) expected += total;
            }
            // Now and then a customer pays something on account.
            if (!accounts.empty() && rng() % 60 == 0) {
                Account& a = accounts[pick(accounts.size())];
                if (a.pendiente > 1) {
                    // Never more than the balance, so pendiente cannot go below zero.
                    const double paid = std::min(a.pendiente, money(uni(20, 300)));
                    a.pendiente -= paid;
                    char desc[160];
                    // snprintf cuts a description that is too long to 159 bytes plus the
                    // terminator.
                    std::snprintf(desc, sizeof desc, "Abono de %s ($%.2f)", a.nombre.c_str(), paid);
                    movement.text(1, uuid(rng)).text(2, sessionId).text(3, cashier).real(4, paid).text(5, "entrada")
                        .text(6, "Abono de fiado").text(7, desc).text(8, stamp(date, std::min(t + 5, 86399), 0))
                        .text(9, "efectivo").run();
                    ++nMovements;
                    expected += paid;
                }
            }
        }
        // One or two withdrawals a day.
        for (int w = 0, n = 1 + int(rng() % 2); w < n; ++w) {
            const double monto = money(uni(50, 600));
            // Withdrawals are stamped 12:00:00 and 13:06:40, which is 12 × 3600 + 4000 seconds.
            movement.text(1, uuid(rng)).text(2, sessionId).text(3, cashier).real(4, monto).text(5, "salida")
                .text(6, w == 0 ? "Pago a proveedor" : "Gastos").null(7).text(8, stamp(date, 12 * 3600 + w * 4000, 0))
                .text(9, "efectivo").run();
            ++nMovements;
            expected -= monto;
        }
        // Sessions open at 06:50, before the earliest possible sale at 07:00.
        session.text(1, sessionId).text(2, cashier).text(3, stamp(date, 7 * 3600 - 600, 0));
        // The last day's session stays open, with no close time and no expected amount. Earlier
        // days close at 22:00 with expected = opening cash + cash sales + cash payments −
        // withdrawals.
        if (last) session.null(4).real(5, inicial).null(6).text(7, "abierta").run();
        else session.text(4, stamp(date, 22 * 3600, 0)).real(5, inicial).real(6, expected).text(7, "cerrada").run();
    }
    {
        Insert debt(db, "INSERT INTO debts (id, id_venta, nombre_cliente, monto_original, monto_pendiente, pagado, fecha) "
                        "VALUES (?, ?, ?, ?, ?, ?, ?)");
        for (const Account& a : accounts) {
            // A remaining balance under 1 counts as paid and is written as 0.
            const bool paid = a.pendiente < 1;
            debt.text(1, a.id).text(2, a.ventas).text(3, a.nombre).real(4, a.original).real(5, paid ? 0 : a.pendiente)
                .integer(6, paid ? 1 : 0).text(7, a.fecha).run();
        }
    }
    exec(db, "COMMIT");
    sqlite3_close(db);

    const double secs = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    // One summary line: the counts, the date range, the seed, the scale and the elapsed seconds
    // since t0, which includes the helper's setup.
    std::printf("%s: %d products, %lld sales, %lld lines, %lld cash movements, %d days (%s to %s), %zu credit "
                "accounts; seed %llu, scale %g; %.1f s\n",
                path.toUtf8().constData(), nProducts, nSales, nItems, nMovements, days,
                first.toString(Qt::ISODate).toUtf8().constData(), end.toString(Qt::ISODate).toUtf8().constData(),
                accounts.size(), seed, scale, secs);
    return 0;
}
