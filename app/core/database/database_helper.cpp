#include "core/database/database_helper.h"

#include "core/database/file_checks.h"
#include "core/database/report_aggregates.h"
#include "core/errors.h"
#include "core/ids.h"
#include "core/passwords.h"

#include <QDir>
#include <QFile>
#include <QStandardPaths>

#include <sqlite3.h>

#include <cstdio>
#include <memory>

namespace {
struct SeedProduct {
    const char* nombre;
    const char* codigo;
    int stock;
    double compra;
    double venta;
};

const SeedProduct kSeedProducts[] = {
    {"Coca-Cola 600ml", "7501055300120", 50, 12.0, 18.0},
    {"Sabritas Original 45g", "7501011115323", 30, 10.0, 16.0},
    {"Pan Bimbo Blanco", "7441029500127", 20, 35.0, 48.0},
    {"Leche Lala 1L", "7501055363513", 25, 22.0, 28.0},
    {"Galletas Marías 170g", "7501000911615", 40, 8.0, 14.0},
    {"Agua Ciel 1L", "7501055302741", 60, 6.0, 12.0},
    {"Jabón Zote 200g", "7501025403102", 15, 14.0, 22.0},
    {"Atún Dolores 140g", "7501056360108", 3, 18.0, 26.0},
    {"Papel Higiénico Regio 4pz", "7501178103503", 10, 28.0, 39.0},
    {"Aceite 1-2-3 500ml", "7501003332103", 12, 25.0, 35.0},
};

// Upgrade steps whose failure (a column or row that already exists) is expected and ignored.
void guarded(Database& db, const QString& sql, const Params& params = {})
{
    try {
        db.execute(sql, params);
    } catch (const DatabaseError&) {
    }
}
} // namespace

DatabaseHelper::DatabaseHelper(QString path, InstallSettings settings)
    : path_(std::move(path)), settings_(std::move(settings))
{
}

DatabaseHelper::DatabaseHelper(QString path, Database openConnection)
    : path_(std::move(path)),
      settings_(InstallSettings::fromValues(std::nullopt, std::nullopt, std::nullopt, QString())),
      db_(std::move(openConnection))
{
}

QString DatabaseHelper::documentsDirectory()
{
    const QString dir = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    if (dir.isEmpty()) throw AppException(QStringLiteral("No se encontró la carpeta de documentos del usuario."));
    if (!QDir().mkpath(dir))
        throw AppException(QStringLiteral("No se pudo crear la carpeta de documentos %1.").arg(dir));
    return dir;
}

DatabaseHelper& DatabaseHelper::instance()
{
    static std::unique_ptr<DatabaseHelper> helper;
    if (!helper) {
        const QString path = QDir(documentsDirectory()).filePath(QString::fromLatin1(kFileName));
        helper = std::make_unique<DatabaseHelper>(path, InstallSettings::load());
    }
    return *helper;
}

Database& DatabaseHelper::database()
{
    if (!db_.isOpen()) {
        try {
            initDatabase();
        } catch (const DatabaseError& e) {
            db_.close();
            throw DatabaseError(QStringLiteral("%1: %2").arg(QDir::toNativeSeparators(path_),
                                                           QString::fromUtf8(e.what())).toStdString(),
                                e.code());
        } catch (...) {
            db_.close();
            throw;
        }
    }
    return db_;
}

namespace {
bool usersHavePasswords(Database& db)
{
    return !db.query(QStringLiteral("SELECT name FROM pragma_table_info('users') WHERE name = 'password'")).isEmpty();
}
} // namespace

void CheckInterrupt::stop()
{
    std::lock_guard lock(mutex);
    stopped = true;
    if (db) sqlite3_interrupt(db);
}

QString DatabaseHelper::fullCheck(const QString& path, CheckInterrupt* interrupt)
{
    sqlite3* raw = nullptr;
    if (sqlite3_open_v2(path.toUtf8().constData(), &raw, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK) {
        const QString why = QString::fromUtf8(raw ? sqlite3_errmsg(raw) : "cannot open");
        sqlite3_close(raw);
        return why;
    }
    if (interrupt) {
        std::lock_guard lock(interrupt->mutex);
        if (interrupt->stopped) {
            sqlite3_close(raw);
            return {};
        }
        interrupt->db = raw;
    }
    QString verdict;
    sqlite3_stmt* st = nullptr;
    if (sqlite3_prepare_v2(raw, "PRAGMA quick_check(1)", -1, &st, nullptr) == SQLITE_OK && sqlite3_step(st) == SQLITE_ROW)
        verdict = QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(st, 0)));
    else
        verdict = QString::fromUtf8(sqlite3_errmsg(raw));
    sqlite3_finalize(st);
    if (interrupt) {
        std::lock_guard lock(interrupt->mutex);
        interrupt->db = nullptr;
        if (interrupt->stopped) verdict.clear();
    }
    sqlite3_close(raw);
    return verdict;
}

void DatabaseHelper::refuseWrites(const QString& verdict)
{
    damage_ = verdict;
    if (!db_.isOpen()) return;
    db_.executeScript(QStringLiteral("PRAGMA query_only = 1"));
    // The log stays beside the file instead of being copied into it when the connection closes.
    sqlite3_db_config(db_.handle(), SQLITE_DBCONFIG_NO_CKPT_ON_CLOSE, 1, nullptr);
}

void DatabaseHelper::checkpoint()
{
    if (!db_.isOpen() || !damage_.isEmpty()) return;
    try {
        db_.executeScript(QStringLiteral("PRAGMA wal_checkpoint(TRUNCATE)"));
    } catch (const DatabaseError&) {
        // A reader still busy keeps the log; SQLite finishes the job at the next open.
    }
}

void DatabaseHelper::close()
{
    checkpoint();
    db_.close();
}

void DatabaseHelper::addIndexes(Database& db)
{
    // The range and lookup columns the screens and reports filter on. Created on every open, so
    // files written by older versions gain them; a table a foreign file lacks is skipped.
    static const char* const kIndexes[][3] = {
        {"idx_sales_fecha", "sales", "fecha"},
        {"idx_sale_items_venta", "sale_items", "id_venta"},
        {"idx_cash_movements_sesion", "cash_movements", "id_caja_sesion"},
        {"idx_cash_movements_fecha", "cash_movements", "fecha"},
    };
    for (const auto& [name, table, column] : kIndexes) {
        if (db.query(QStringLiteral("SELECT 1 FROM pragma_table_info(?) WHERE name = ?"),
                     {QLatin1String(table), QLatin1String(column)})
                .isEmpty())
            continue;
        db.executeScript(QStringLiteral("CREATE INDEX IF NOT EXISTS %1 ON %2(%3)")
                             .arg(QLatin1String(name), QLatin1String(table), QLatin1String(column)));
    }
}

void DatabaseHelper::initDatabase()
{
    refuseUnwritableFolder(path_);
    refuseEmptyFile(path_);
    // A log or journal left behind means the last run ended without closing the file: only then
    // is the full check worth its time at start-up. Otherwise it runs in the background.
    const bool unclean = QFile::exists(path_ + QStringLiteral("-wal")) || QFile::exists(path_ + QStringLiteral("-journal"));
    fullCheckDone_ = false;
    damage_.clear();
    if (unclean) {
        // A damaged file must be refused as it is, never recreated or repaired.
        const QString verdict = fullCheck(path_);
        if (verdict != QLatin1String("ok"))
            throw DatabaseError(QStringLiteral("el archivo está dañado (%1)").arg(verdict).toStdString(), 11);
        fullCheckDone_ = true;
    }
    db_ = Database::open(path_);
    // Both before the first write, so a refused file stays exactly as it was. The read-only
    // test comes before the first read too: reading a file in write-ahead mode creates its
    // log and index files beside it.
    refuseReadOnlyFile(db_, path_);
    refuseForeignFile(db_, path_);

    const int stored = db_.userVersion();
    if (stored != kSchemaVersion) {
        Transaction tx(db_, Transaction::Mode::Exclusive);
        if (stored == 0)
            onCreate(db_);
        else if (stored < kSchemaVersion)
            onUpgrade(db_, stored);
        hashClearTextPasswords(db_);
        db_.setUserVersion(kSchemaVersion);
        if (settings_.hasGenerated())
            db_.execute(QStringLiteral("INSERT OR REPLACE INTO settings (key, value) VALUES (?, ?)"),
                        {QString::fromLatin1(kPasswordsNoticeKey),
                         QDir::toNativeSeparators(settings_.generatedFilePath())});
        settings_.writeGenerated();
        tx.commit();
    } else if (usersHavePasswords(db_)) {
        // The same test as the hashing step (LIKE would ignore case and let "$ARGON2ID$..." pass).
        bool clearText = false;
        for (const Row& user : db_.query(QStringLiteral("SELECT password FROM users")))
            clearText = clearText || !isPasswordHash(user.value(QStringLiteral("password")).toString());
        if (clearText) {
            Transaction tx(db_, Transaction::Mode::Exclusive);
            hashClearTextPasswords(db_);
            tx.commit();
        }
    }

    // A file opened read-only keeps what it has; it is only read.
    if (sqlite3_db_readonly(db_.handle(), "main") == 1) return;
    {
        Transaction tx(db_, Transaction::Mode::Immediate);
        addIndexes(db_);
        tx.commit();
    }
    // Write-ahead logging: a reader never blocks a sale, and a sale costs one sync of the log.
    // FULL keeps every committed sale durable through a power cut. Where the file system
    // cannot share the log's index, the file stays in its rollback journal.
    const QList<Row> mode = db_.query(QStringLiteral("PRAGMA journal_mode = WAL"));
    if (!mode.isEmpty() && mode.first().first().toString() != QLatin1String("wal"))
        std::fprintf(stderr, "Caxora: %s sigue sin registro de escritura anticipada (modo %s)\n",
                     qPrintable(QDir::toNativeSeparators(path_)), qPrintable(mode.first().first().toString()));
    db_.executeScript(QStringLiteral("PRAGMA synchronous = FULL"));
    // Room for the pages a long report walks again and again (the default is 2 MB).
    db_.executeScript(QStringLiteral("PRAGMA cache_size = -65536"));
}

void DatabaseHelper::onCreate(Database& db)
{
    db.execute(QStringLiteral(
        "CREATE TABLE users ( id TEXT PRIMARY KEY, nombre TEXT NOT NULL, usuario TEXT NOT NULL UNIQUE, "
        "password TEXT NOT NULL, rol TEXT NOT NULL CHECK(rol IN ('admin', 'cajero')) )"));
    db.execute(QStringLiteral("CREATE TABLE settings ( key TEXT PRIMARY KEY, value TEXT NOT NULL )"));
    db.execute(QStringLiteral("INSERT INTO settings (key, value) VALUES (?, ?)"),
               {QStringLiteral("nombre_tienda"), QStringLiteral("Mi Tienda")});
    db.execute(QStringLiteral("INSERT INTO settings (key, value) VALUES (?, ?)"),
               {QStringLiteral("pago_tarjeta_activo"), QStringLiteral("0")});
    db.execute(QStringLiteral(
        "CREATE TABLE products ( id TEXT PRIMARY KEY, codigo_barras TEXT NOT NULL, nombre TEXT NOT NULL, "
        "stock INTEGER NOT NULL DEFAULT 0, precio_compra REAL NOT NULL DEFAULT 0, "
        "precio_venta REAL NOT NULL DEFAULT 0, activo INTEGER NOT NULL DEFAULT 1 )"));
    db.execute(QStringLiteral("CREATE INDEX idx_products_barcode ON products(codigo_barras)"));
    db.execute(QStringLiteral(
        "CREATE TABLE bulk_products ( id TEXT PRIMARY KEY, nombre TEXT NOT NULL, "
        "precio_base REAL NOT NULL DEFAULT 0 )"));
    db.execute(QStringLiteral(
        "CREATE TABLE cash_sessions ( id TEXT PRIMARY KEY, id_usuario_apertura TEXT NOT NULL, "
        "fecha_apertura TEXT NOT NULL, fecha_cierre TEXT, monto_inicial REAL NOT NULL DEFAULT 0, "
        "monto_final_esperado REAL, "
        "estado TEXT NOT NULL DEFAULT 'abierta' CHECK(estado IN ('abierta', 'cerrada')), "
        "FOREIGN KEY (id_usuario_apertura) REFERENCES users(id) )"));
    db.execute(QStringLiteral(
        "CREATE TABLE cash_movements ( id TEXT PRIMARY KEY, id_caja_sesion TEXT NOT NULL, "
        "id_usuario TEXT NOT NULL, monto REAL NOT NULL, "
        "tipo TEXT NOT NULL CHECK(tipo IN ('entrada', 'salida')), motivo TEXT NOT NULL, "
        "descripcion TEXT, fecha TEXT NOT NULL, metodo_pago TEXT NOT NULL DEFAULT 'efectivo', "
        "FOREIGN KEY (id_caja_sesion) REFERENCES cash_sessions(id), "
        "FOREIGN KEY (id_usuario) REFERENCES users(id) )"));
    db.execute(QStringLiteral(
        "CREATE TABLE sales ( id TEXT PRIMARY KEY, fecha TEXT NOT NULL, total REAL NOT NULL, "
        "id_usuario TEXT NOT NULL, id_caja_sesion TEXT NOT NULL, "
        "tipo_pago TEXT NOT NULL DEFAULT 'efectivo', "
        "FOREIGN KEY (id_usuario) REFERENCES users(id), "
        "FOREIGN KEY (id_caja_sesion) REFERENCES cash_sessions(id) )"));
    db.execute(QStringLiteral(
        "CREATE TABLE sale_items ( id TEXT PRIMARY KEY, id_venta TEXT NOT NULL, id_producto TEXT NOT NULL, "
        "nombre_producto TEXT NOT NULL, cantidad INTEGER NOT NULL, precio_unitario REAL NOT NULL, "
        "subtotal REAL NOT NULL, FOREIGN KEY (id_venta) REFERENCES sales(id), "
        "FOREIGN KEY (id_producto) REFERENCES products(id) )"));
    db.execute(QStringLiteral(
        "CREATE TABLE debts ( id TEXT PRIMARY KEY, id_venta TEXT NOT NULL, nombre_cliente TEXT NOT NULL, "
        "monto_original REAL NOT NULL, monto_pendiente REAL NOT NULL, pagado INTEGER NOT NULL DEFAULT 0, "
        "fecha TEXT NOT NULL, FOREIGN KEY (id_venta) REFERENCES sales(id) )"));
    addVersion7(db);
    addVersion8(db, false);
    seedData(db);
}

void DatabaseHelper::addVersion7(Database& db)
{
    // Each product's own low-stock mark; 5 keeps the old meaning of "Bajo" for every product.
    guarded(db, QStringLiteral("ALTER TABLE products ADD COLUMN stock_minimo INTEGER NOT NULL DEFAULT 5"));
    // The item code a shop scale prints on its labels; NULL when the product has none.
    guarded(db, QStringLiteral("ALTER TABLE bulk_products ADD COLUMN codigo_bascula TEXT"));
    db.execute(QStringLiteral("CREATE UNIQUE INDEX IF NOT EXISTS idx_bulk_products_bascula "
                              "ON bulk_products(codigo_bascula) WHERE codigo_bascula IS NOT NULL"));

    // Ticket numbers are given in the sale's own transaction; sales of older versions have none.
    guarded(db, QStringLiteral("ALTER TABLE sales ADD COLUMN numero_ticket INTEGER"));
    // A voided sale stays in the file; who voided it, when and why is in its sale_returns row.
    guarded(db, QStringLiteral("ALTER TABLE sales ADD COLUMN anulada INTEGER NOT NULL DEFAULT 0"));
    db.execute(QStringLiteral("CREATE UNIQUE INDEX IF NOT EXISTS idx_sales_ticket ON sales(numero_ticket) "
                              "WHERE numero_ticket IS NOT NULL"));
    // The closing ("corte") number and who closed the register.
    guarded(db, QStringLiteral("ALTER TABLE cash_sessions ADD COLUMN numero_corte INTEGER"));
    guarded(db, QStringLiteral("ALTER TABLE cash_sessions ADD COLUMN id_usuario_cierre TEXT"));

    // Numbers that are never reused: each is taken with a relative UPDATE inside the
    // transaction that uses it, so a rolled-back write gives its number back.
    db.execute(QStringLiteral("CREATE TABLE IF NOT EXISTS counters ( nombre TEXT PRIMARY KEY, "
                              "valor INTEGER NOT NULL DEFAULT 0 )"));
    for (const char* counter : {"ticket", "devolucion", "corte"})
        db.execute(QStringLiteral("INSERT OR IGNORE INTO counters (nombre, valor) VALUES (?, 0)"),
                   {QLatin1String(counter)});

    // Returns of chosen lines, and voids (a return of everything not yet returned, tipo
    // 'anulacion'). The refund follows the sale's payment type.
    db.execute(QStringLiteral(
        "CREATE TABLE IF NOT EXISTS sale_returns ( id TEXT PRIMARY KEY, numero INTEGER NOT NULL UNIQUE, "
        "id_venta TEXT NOT NULL, fecha TEXT NOT NULL, "
        "tipo TEXT NOT NULL CHECK(tipo IN ('devolucion', 'anulacion')), "
        "id_usuario TEXT NOT NULL, id_autoriza TEXT NOT NULL, motivo TEXT NOT NULL, total REAL NOT NULL, "
        "metodo_reembolso TEXT NOT NULL, id_caja_sesion TEXT, "
        "FOREIGN KEY (id_venta) REFERENCES sales(id), FOREIGN KEY (id_usuario) REFERENCES users(id) )"));
    db.execute(QStringLiteral("CREATE INDEX IF NOT EXISTS idx_sale_returns_venta ON sale_returns(id_venta)"));
    db.execute(QStringLiteral("CREATE INDEX IF NOT EXISTS idx_sale_returns_fecha ON sale_returns(fecha)"));
    db.execute(QStringLiteral(
        "CREATE TABLE IF NOT EXISTS sale_return_items ( id TEXT PRIMARY KEY, id_devolucion TEXT NOT NULL, "
        "id_item TEXT NOT NULL, id_producto TEXT NOT NULL, nombre_producto TEXT NOT NULL, "
        "cantidad INTEGER NOT NULL CHECK(cantidad > 0), precio_unitario REAL NOT NULL, subtotal REAL NOT NULL, "
        "FOREIGN KEY (id_devolucion) REFERENCES sale_returns(id), FOREIGN KEY (id_item) REFERENCES sale_items(id) )"));
    db.execute(QStringLiteral(
        "CREATE INDEX IF NOT EXISTS idx_sale_return_items_devolucion ON sale_return_items(id_devolucion)"));
    db.execute(QStringLiteral("CREATE INDEX IF NOT EXISTS idx_sale_return_items_item ON sale_return_items(id_item)"));

    // What was forgiven on a credit account, by whom and why.
    db.execute(QStringLiteral(
        "CREATE TABLE IF NOT EXISTS debt_writeoffs ( id TEXT PRIMARY KEY, id_deuda TEXT NOT NULL, "
        "nombre_cliente TEXT NOT NULL, monto REAL NOT NULL, motivo TEXT NOT NULL, id_usuario TEXT NOT NULL, "
        "fecha TEXT NOT NULL, FOREIGN KEY (id_deuda) REFERENCES debts(id) )"));

    // Who did what: rows are only ever added. The triggers refuse any change or removal,
    // whoever opens the file.
    db.execute(QStringLiteral(
        "CREATE TABLE IF NOT EXISTS activity_log ( id INTEGER PRIMARY KEY AUTOINCREMENT, fecha TEXT NOT NULL, "
        "id_usuario TEXT NOT NULL, nombre_usuario TEXT NOT NULL, tipo TEXT NOT NULL, descripcion TEXT NOT NULL, "
        "valor_anterior TEXT, valor_nuevo TEXT )"));
    db.execute(QStringLiteral("CREATE INDEX IF NOT EXISTS idx_activity_log_fecha ON activity_log(fecha)"));
    db.execute(QStringLiteral("CREATE TRIGGER IF NOT EXISTS activity_log_no_update BEFORE UPDATE ON activity_log "
                              "BEGIN SELECT RAISE(ABORT, 'La bitácora no se puede modificar'); END"));
    db.execute(QStringLiteral("CREATE TRIGGER IF NOT EXISTS activity_log_no_delete BEFORE DELETE ON activity_log "
                              "BEGIN SELECT RAISE(ABORT, 'La bitácora no se puede modificar'); END"));
}

void DatabaseHelper::seedData(Database& db)
{
    const QString insertUser = QStringLiteral(
        "INSERT INTO users (id, nombre, usuario, password, rol) VALUES (?, ?, ?, ?, ?)");
    db.execute(insertUser, {newUuid(), QStringLiteral("Administrador"), QStringLiteral("admin"),
                            hashPassword(settings_.value(InstallSettings::Kind::Admin)), QStringLiteral("admin")});
    db.execute(insertUser, {newUuid(), QStringLiteral("Cajero"), QStringLiteral("cajero"),
                            hashPassword(settings_.value(InstallSettings::Kind::Cashier)), QStringLiteral("cajero")});
    for (const SeedProduct& p : kSeedProducts) {
        db.execute(QStringLiteral("INSERT INTO products (id, codigo_barras, nombre, stock, precio_compra, "
                                  "precio_venta) VALUES (?, ?, ?, ?, ?, ?)"),
                   {newUuid(), QString::fromUtf8(p.codigo), QString::fromUtf8(p.nombre), p.stock, p.compra,
                    p.venta});
    }
}

void DatabaseHelper::onUpgrade(Database& db, int oldVersion)
{
    if (oldVersion < 2) {
        guarded(db, QStringLiteral("ALTER TABLE users ADD COLUMN usuario TEXT NOT NULL DEFAULT ''"));
        guarded(db, QStringLiteral("ALTER TABLE users ADD COLUMN password TEXT NOT NULL DEFAULT ''"));
        guarded(db, QStringLiteral("ALTER TABLE debts ADD COLUMN monto_original REAL NOT NULL DEFAULT 0"));
        guarded(db, QStringLiteral("ALTER TABLE debts ADD COLUMN fecha TEXT NOT NULL DEFAULT ''"));
        db.execute(QStringLiteral("UPDATE debts SET monto_original = monto_pendiente WHERE monto_original = 0"));
        const QList<Row> users = db.query(QStringLiteral("SELECT * FROM users"));
        for (const Row& user : users) {
            const QString usuario = user.value(QStringLiteral("nombre")).toString().toLower().remove(QLatin1Char(' '));
            db.execute(QStringLiteral("UPDATE users SET usuario = ?, password = ? WHERE id = ?"),
                       {usuario, hashPassword(settings_.value(InstallSettings::Kind::Upgrade)),
                        user.value(QStringLiteral("id"))});
        }
    }
    if (oldVersion < 3) {
        guarded(db, QStringLiteral("CREATE TABLE IF NOT EXISTS settings ( key TEXT PRIMARY KEY, value TEXT NOT NULL )"));
        guarded(db, QStringLiteral("INSERT INTO settings (key, value) VALUES (?, ?)"),
                {QStringLiteral("nombre_tienda"), QStringLiteral("Mi Tienda")});
    }
    if (oldVersion < 4) {
        guarded(db, QStringLiteral("CREATE TABLE IF NOT EXISTS bulk_products ( id TEXT PRIMARY KEY, "
                                   "nombre TEXT NOT NULL, precio_base REAL NOT NULL DEFAULT 0 )"));
    }
    if (oldVersion < 5) {
        guarded(db, QStringLiteral("ALTER TABLE products ADD COLUMN activo INTEGER NOT NULL DEFAULT 1"));
    }
    if (oldVersion < 6) {
        guarded(db, QStringLiteral(
                        "ALTER TABLE cash_movements ADD COLUMN metodo_pago TEXT NOT NULL DEFAULT 'efectivo'"));
        guarded(db, QStringLiteral("INSERT INTO settings (key, value) VALUES (?, ?)"),
                {QStringLiteral("pago_tarjeta_activo"), QStringLiteral("0")});
    }
    if (oldVersion < 7) addVersion7(db);
    if (oldVersion < 8) addVersion8(db, true);
}

namespace {
int keepPainting(void* helper)
{
    static_cast<DatabaseHelper*>(helper)->reportUpgradeProgress();
    return 0;
}
} // namespace

void DatabaseHelper::reportUpgradeProgress()
{
    if (upgradeProgress_) upgradeProgress_(upgradeDone_, upgradeTotal_);
}

void DatabaseHelper::addVersion8(Database& db, bool build)
{
    // Payments received on credit accounts, found by their reason within a period without
    // walking every sale's cash movement, and read from the index alone.
    db.execute(QStringLiteral("CREATE INDEX IF NOT EXISTS idx_cash_movements_motivo_fecha "
                              "ON cash_movements(motivo, fecha, tipo, metodo_pago, monto)"));
    reportAggregates::createSchema(db);
    if (!build) return;
    // The build reads every sale by date and every line by sale, and each return by sale and
    // line: without those indexes (a file written by something else) it would never end.
    addIndexes(db);
    db.execute(QStringLiteral("CREATE INDEX IF NOT EXISTS idx_sale_returns_venta ON sale_returns(id_venta)"));
    db.execute(QStringLiteral("CREATE INDEX IF NOT EXISTS idx_sale_return_items_item ON sale_return_items(id_item)"));
    if (upgradeProgress_) sqlite3_progress_handler(db.handle(), 20000, keepPainting, this);
    try {
        reportAggregates::build(db, [this](int done, int total) {
            upgradeDone_ = done;
            upgradeTotal_ = total;
            reportUpgradeProgress();
        });
    } catch (...) {
        sqlite3_progress_handler(db.handle(), 0, nullptr, nullptr);
        throw;
    }
    sqlite3_progress_handler(db.handle(), 0, nullptr, nullptr);
}


void DatabaseHelper::hashClearTextPasswords(Database& db)
{
    // Earlier versions may have left clear-text passwords; none may stay at rest.
    if (!usersHavePasswords(db)) return;
    const QList<Row> users = db.query(QStringLiteral("SELECT id, password FROM users"));
    for (const Row& user : users) {
        const QString stored = user.value(QStringLiteral("password")).toString();
        if (isPasswordHash(stored)) continue;
        db.execute(QStringLiteral("UPDATE users SET password = ? WHERE id = ?"),
                   {hashPassword(stored), user.value(QStringLiteral("id"))});
    }
}
