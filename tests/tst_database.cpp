/*
 * Tests opening the shop's SQLite file through DatabaseHelper: creating a seeded new file,
 * upgrading files shaped like each older schema version, and refusing empty, foreign, read-only or
 * damaged files while leaving their bytes unchanged. Old files are built with a raw Database::open
 * and the helpers createOldSchema, oldSales and backToVersionSeven, then handed to a
 * DatabaseHelper, whose database() call performs the open, upgrade and checks, and throws
 * AppException or DatabaseError on refusal. Further tests cover password install settings from
 * environment variables and the ini file, the journal mode and indexes, reuse of cached
 * statements, number counters, and the background full check that stops writes when damage turns
 * up.
 */
#include "caxora_app.h"
#include "core/database/database_helper.h"
#include "core/errors.h"
#include "core/passwords.h"
#include "providers/database_health_provider.h"
#include "repositories/counter_repository.h"
#include "report_fixtures.h"
#include "test_support.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QTemporaryDir>
#include <QtTest>

#include <tuple>

#include <sqlite3.h>

namespace {
// The tables as an older version of the program left them.
void createOldSchema(Database& db, int version)
{
    // Version 1 has no login columns on users and no monto_original on debts. Each higher version
    // stacks its changes on top, so one call with version n yields the file as version n left it.
    db.executeScript(QStringLiteral(
        "CREATE TABLE users (id TEXT PRIMARY KEY, nombre TEXT NOT NULL, rol TEXT NOT NULL);"
        "CREATE TABLE products (id TEXT PRIMARY KEY, codigo_barras TEXT NOT NULL, nombre TEXT NOT NULL,"
        " stock INTEGER NOT NULL DEFAULT 0, precio_compra REAL NOT NULL DEFAULT 0,"
        " precio_venta REAL NOT NULL DEFAULT 0);"
        "CREATE TABLE cash_sessions (id TEXT PRIMARY KEY, id_usuario_apertura TEXT NOT NULL,"
        " fecha_apertura TEXT NOT NULL, fecha_cierre TEXT, monto_inicial REAL NOT NULL DEFAULT 0,"
        " monto_final_esperado REAL, estado TEXT NOT NULL DEFAULT 'abierta');"
        "CREATE TABLE cash_movements (id TEXT PRIMARY KEY, id_caja_sesion TEXT NOT NULL, id_usuario TEXT NOT NULL,"
        " monto REAL NOT NULL, tipo TEXT NOT NULL, motivo TEXT NOT NULL, descripcion TEXT, fecha TEXT NOT NULL);"
        "CREATE TABLE sales (id TEXT PRIMARY KEY, fecha TEXT NOT NULL, total REAL NOT NULL, id_usuario TEXT NOT NULL,"
        " id_caja_sesion TEXT NOT NULL, tipo_pago TEXT NOT NULL DEFAULT 'efectivo');"
        "CREATE TABLE sale_items (id TEXT PRIMARY KEY, id_venta TEXT NOT NULL, id_producto TEXT NOT NULL,"
        " nombre_producto TEXT NOT NULL, cantidad INTEGER NOT NULL, precio_unitario REAL NOT NULL,"
        " subtotal REAL NOT NULL);"
        "CREATE TABLE debts (id TEXT PRIMARY KEY, id_venta TEXT NOT NULL, nombre_cliente TEXT NOT NULL,"
        " monto_pendiente REAL NOT NULL, pagado INTEGER NOT NULL DEFAULT 0);"
        "INSERT INTO users (id, nombre, rol) VALUES ('u1', 'Ana María', 'admin'), ('u2', 'Luis Pérez Gil', 'cajero');"
        "INSERT INTO products (id, codigo_barras, nombre, stock) VALUES ('p1', '111', 'Arroz', 4);"
        "INSERT INTO cash_movements (id, id_caja_sesion, id_usuario, monto, tipo, motivo, fecha)"
        " VALUES ('m1', 's1', 'u1', 10, 'entrada', 'Venta', '2023-01-01T10:00:00.000');"
        "INSERT INTO debts (id, id_venta, nombre_cliente, monto_pendiente) VALUES ('d1', 'v1', 'Rosa', 80);"));
    // Version 2 stores the clear-text password 'clara1' and monto_original 100. The upgrade tests
    // can then tell kept values from derived ones, since a version-1 file derives 80 from
    // monto_pendiente.
    if (version >= 2) {
        db.executeScript(QStringLiteral(
            "ALTER TABLE users ADD COLUMN usuario TEXT NOT NULL DEFAULT '';"
            "ALTER TABLE users ADD COLUMN password TEXT NOT NULL DEFAULT '';"
            "ALTER TABLE debts ADD COLUMN monto_original REAL NOT NULL DEFAULT 0;"
            "ALTER TABLE debts ADD COLUMN fecha TEXT NOT NULL DEFAULT '';"
            "UPDATE users SET usuario = 'ana', password = 'clara1';"
            "UPDATE debts SET monto_original = 100, fecha = '2023-01-01T10:00:00.000';"));
    }
    // A store name other than the default, so the tests can show a version-3 file keeps it.
    if (version >= 3)
        db.executeScript(QStringLiteral("CREATE TABLE settings (key TEXT PRIMARY KEY, value TEXT NOT NULL);"
                                        "INSERT INTO settings VALUES ('nombre_tienda', 'La Esquina');"));
    if (version >= 4)
        db.executeScript(QStringLiteral(
            "CREATE TABLE bulk_products (id TEXT PRIMARY KEY, nombre TEXT NOT NULL, precio_base REAL NOT NULL DEFAULT 0);"));
    // Every product is withdrawn here, so the tests can show that an existing activo column is
    // kept rather than reset to its default of 1.
    if (version >= 5)
        db.executeScript(QStringLiteral("ALTER TABLE products ADD COLUMN activo INTEGER NOT NULL DEFAULT 1;"
                                        "UPDATE products SET activo = 0;"));
    if (version >= 6)
        db.executeScript(QStringLiteral(
            "ALTER TABLE cash_movements ADD COLUMN metodo_pago TEXT NOT NULL DEFAULT 'efectivo';"
            "INSERT INTO settings VALUES ('pago_tarjeta_activo', '1');"));
    // The version is stamped after the tables, so the file reads as that version only once all its
    // changes are in.
    db.setUserVersion(version);
}

bool hasColumn(Database& db, const QString& table, const QString& column)
{
    return !db.query(QStringLiteral("SELECT name FROM pragma_table_info(?) WHERE name = ?"), {table, column}).isEmpty();
}

QVariant scalar(Database& db, const QString& sql, const Params& params = {})
{
    // Returns the first column of the first row, or a null QVariant when the query returns
    // nothing.
    const QList<Row> rows = db.query(sql, params);
    return rows.isEmpty() ? QVariant() : rows.first().first();
}

// A current file taken back to what version 7 left: without the reports' per-day figures.
void backToVersionSeven(Database& db)
{
    // Only triggers whose names start with "report" are dropped; any other trigger stays.
    for (const Row& row : db.query(QStringLiteral("SELECT name FROM sqlite_master WHERE type = 'trigger' AND name LIKE 'report%'")))
        db.executeScript(QStringLiteral("DROP TRIGGER %1").arg(row.first().toString()));
    // With the report tables, their index and the triggers gone, and user_version set to 7, the
    // next open has to build the figures again from the stored sales.
    db.executeScript(QStringLiteral("DROP TABLE report_days; DROP TABLE report_hours; DROP TABLE report_products; "
                                    "DROP TABLE report_product_keys; DROP INDEX idx_cash_movements_motivo_fecha; "
                                    "PRAGMA user_version = 7;"));
}

// Sales over two years, paid every way, with half-cent prices; from version 7 on also a void
// and a partial return, as the corrections store them.
void oldSales(Database& db, int version)
{
    // Six sales numbered v1 to v6, across four months: 2023-12, 2024-01, 2024-02 and 2024-12. Odd
    // numbers sell p1 and even numbers a manual line (manual_2, manual_4, manual_6). Totals are
    // price times quantity, e.g. 10.005 × 3 = 30.015.
    int n = 0;
    for (const auto& [fecha, tipo, precio, qty] :
         {std::tuple{"2023-12-31T23:59:59.999", "efectivo", 10.005, 3}, {"2024-01-01T00:00:00.000", "tarjeta", 2.675, 2},
          {"2024-01-01T13:30:00.000", "fiado", 1.115, 7}, {"2024-02-29T08:05:00.000", "efectivo", 0.125, 9},
          {"2024-02-29T08:05:00.000", "tarjeta", 99999.995, 1}, {"2024-12-31T18:00:00.000", "efectivo", 4.5, 2}}) {
        const QString id = QStringLiteral("v%1").arg(++n);
        db.execute(QStringLiteral("INSERT INTO sales (id, fecha, total, id_usuario, id_caja_sesion, tipo_pago) "
                                  "VALUES (?, ?, ?, 'u1', 's1', ?)"),
                   {id, QLatin1String(fecha), precio * qty, QLatin1String(tipo)});
        db.execute(QStringLiteral("INSERT INTO sale_items (id, id_venta, id_producto, nombre_producto, cantidad, "
                                  "precio_unitario, subtotal) VALUES (?, ?, ?, 'Arroz', ?, ?, ?)"),
                   {id + QStringLiteral("-1"), id, n % 2 ? QStringLiteral("p1") : QStringLiteral("manual_%1").arg(n), qty,
                    precio, precio * qty});
    }
    // The return tables and the anulada column exist only from version 7, so older files get the
    // sales alone.
    if (version < 7) return;
    // v2 voided whole; v1 had one of its three units returned.
    db.executeScript(QStringLiteral(
        "INSERT INTO sale_returns VALUES ('r1', 1, 'v2', '2024-01-02T09:00:00.000', 'anulacion', 'u1', 'u1', 'Error', "
        "5.35, 'tarjeta', 's1');"
        "INSERT INTO sale_return_items VALUES ('ri1', 'r1', 'v2-1', 'manual_2', 'Arroz', 2, 2.675, 5.35);"
        "UPDATE sales SET anulada = 1 WHERE id = 'v2';"
        "INSERT INTO sale_returns VALUES ('r2', 2, 'v1', '2024-01-03T09:00:00.000', 'devolucion', 'u1', 'u1', 'Roto', "
        "10.01, 'efectivo', 's1');"
        "INSERT INTO sale_return_items VALUES ('ri2', 'r2', 'v1-1', 'p1', 'Arroz', 1, 10.005, 10.005);"));
}

QByteArray readAll(const QString& path)
{
    // A file that cannot be opened gives an empty array, which the byte comparisons then treat as
    // the file's contents.
    QFile f(path);
    f.open(QIODevice::ReadOnly);
    return f.readAll();
}
} // namespace

class TestDatabase : public QObject {
    Q_OBJECT

private slots:
    // A brand-new file must hold exactly the seed users, products and settings, with every other
    // table empty.
    void newFileHoldsExactlyTheSeedData()
    {
        TestDb t;
        Database& db = t.db();
        // A new file is created directly at the current schema version and needs no upgrade.
        QCOMPARE(db.userVersion(), DatabaseHelper::kSchemaVersion);
        // Foreign key enforcement is off on the connection the helper hands out.
        QCOMPARE(scalar(db, QStringLiteral("PRAGMA foreign_keys")).toInt(), 0);

        const QList<Row> users = db.query(QStringLiteral("SELECT * FROM users ORDER BY rowid"));
        QCOMPARE(users.size(), 2);
        QCOMPARE(users[0].value("nombre").toString(), QStringLiteral("Administrador"));
        QCOMPARE(users[0].value("usuario").toString(), QStringLiteral("admin"));
        QCOMPARE(users[0].value("rol").toString(), QStringLiteral("admin"));
        QCOMPARE(users[1].value("nombre").toString(), QStringLiteral("Cajero"));
        QCOMPARE(users[1].value("usuario").toString(), QStringLiteral("cajero"));
        QCOMPARE(users[1].value("rol").toString(), QStringLiteral("cajero"));
        // Seed passwords are stored as hashes. Each one verifies only its own password, which the
        // check of the cashier's password against the admin's hash confirms.
        QVERIFY(isPasswordHash(users[0].value("password").toString()));
        QVERIFY(verifyPassword(QString::fromLatin1(TestDb::kAdminPassword), users[0].value("password").toString()));
        QVERIFY(verifyPassword(QString::fromLatin1(TestDb::kCashierPassword), users[1].value("password").toString()));
        QVERIFY(!verifyPassword(QString::fromLatin1(TestDb::kCashierPassword), users[0].value("password").toString()));
        // Pins the text length of generated user ids.
        QCOMPARE(users[0].value("id").toString().size(), 36);

        const QList<Row> products = db.query(QStringLiteral("SELECT * FROM products ORDER BY rowid"));
        // Ten seed products, with spot checks on the first, fifth, eighth and last rows in
        // insertion order.
        QCOMPARE(products.size(), 10);
        QCOMPARE(products[0].value("nombre").toString(), QStringLiteral("Coca-Cola 600ml"));
        QCOMPARE(products[0].value("codigo_barras").toString(), QStringLiteral("7501055300120"));
        QCOMPARE(products[0].value("stock").toLongLong(), 50);
        QCOMPARE(products[0].value("precio_compra").toDouble(), 12.0);
        QCOMPARE(products[0].value("precio_venta").toDouble(), 18.0);
        QCOMPARE(products[4].value("nombre").toString(), QStringLiteral("Galletas Marías 170g"));
        QCOMPARE(products[7].value("stock").toLongLong(), 3);
        QCOMPARE(products[9].value("nombre").toString(), QStringLiteral("Aceite 1-2-3 500ml"));
        QCOMPARE(products[9].value("precio_venta").toDouble(), 35.0);
        // Every seed product starts active.
        for (const Row& p : products) QCOMPARE(p.value("activo").toLongLong(), 1);

        // Two settings in insertion order; card payment starts disabled with the value "0".
        const QList<Row> settings = db.query(QStringLiteral("SELECT key, value FROM settings ORDER BY rowid"));
        QCOMPARE(settings.size(), 2);
        QCOMPARE(settings[0].value("key").toString(), QStringLiteral("nombre_tienda"));
        QCOMPARE(settings[0].value("value").toString(), QStringLiteral("Mi Tienda"));
        QCOMPARE(settings[1].value("key").toString(), QStringLiteral("pago_tarjeta_activo"));
        QCOMPARE(settings[1].value("value").toString(), QStringLiteral("0"));

        // Tables for activity recorded later must start empty.
        for (const char* table : {"bulk_products", "cash_sessions", "cash_movements", "sales", "sale_items", "debts",
                                  "sale_returns", "sale_return_items", "debt_writeoffs", "activity_log"})
            QCOMPARE(scalar(db, QStringLiteral("SELECT COUNT(*) FROM %1").arg(QLatin1String(table))).toInt(), 0);

        // The barcode index is not unique: a second product may share a barcode.
        db.execute(QStringLiteral("INSERT INTO products (id, codigo_barras, nombre) VALUES ('x', '7501055300120', 'Otra')"));
        // The second product with the same barcode was accepted, yet the index on barcodes exists,
        // so that index is not unique.
        QCOMPARE(scalar(db, QStringLiteral("SELECT COUNT(*) FROM sqlite_master WHERE name = 'idx_products_barcode'")).toInt(), 1);
        // Nothing was generated, so no password file was written.
        QVERIFY(!QFile::exists(t.dir.filePath(QStringLiteral("generated.txt"))));
    }

    // A second open of a current file must neither reseed nor rehash.
    void reopeningChangesNothing()
    {
        TestDb t;
        const QString hash = scalar(t.db(), QStringLiteral("SELECT password FROM users WHERE usuario = 'admin'")).toString();
        t.reopen();
        QCOMPARE(scalar(t.db(), QStringLiteral("SELECT COUNT(*) FROM products")).toInt(), 10);
        // The admin hash is identical after reopening, so a value already hashed is not hashed
        // again.
        QCOMPARE(scalar(t.db(), QStringLiteral("SELECT password FROM users WHERE usuario = 'admin'")).toString(), hash);
    }

    void clearTextInACurrentFileIsHashedOnOpen_data()
    {
        QTest::addColumn<QString>("clear");
        QTest::newRow("digits") << QStringLiteral("4321");
        // Starts with the hash prefix in capitals: if the check for an existing hash ignored case,
        // this clear text would be kept as it stands.
        QTest::newRow("hash prefix in capitals") << QStringLiteral("$ARGON2ID$v=19$clave");
    }

    // Clear text put into a current file's password column is replaced by a hash of it on the next
    // open.
    void clearTextInACurrentFileIsHashedOnOpen()
    {
        QFETCH(QString, clear);
        TestDb t;
        t.db().execute(QStringLiteral("UPDATE users SET password = ? WHERE usuario = 'cajero'"), {clear});
        t.reopen();
        const QString stored =
            scalar(t.db(), QStringLiteral("SELECT password FROM users WHERE usuario = 'cajero'")).toString();
        // Both conditions are needed: the stored value is no longer the clear text, and it still
        // verifies against it.
        QVERIFY(stored != clear);
        QVERIFY(verifyPassword(clear, stored));
    }

    // Upgrades a version-1 file that also carries a usuario column set to 'viejo' on every user.
    void upgradesFromVersionOne()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("tendexa.db"));
        {
            Database old = Database::open(path);
            createOldSchema(old, 1);
            // An old file whose users table already had a usuario column is still rewritten.
            old.executeScript(QStringLiteral("ALTER TABLE users ADD COLUMN usuario TEXT NOT NULL DEFAULT 'viejo'"));
        }
        // The upgrade runs here, as the helper opens the old file.
        DatabaseHelper helper(path, testInstallSettings(dir.path()));
        Database& db = helper.database();
        QCOMPARE(db.userVersion(), DatabaseHelper::kSchemaVersion);

        const QList<Row> users = db.query(QStringLiteral("SELECT * FROM users ORDER BY id"));
        QCOMPARE(users.size(), 2);
        // Usernames are rebuilt from the display names, lower-cased with the spaces removed and
        // the accents kept: 'Ana María' becomes 'anamaría', replacing 'viejo'.
        QCOMPARE(users[0].value("usuario").toString(), QStringLiteral("anamaría"));
        QCOMPARE(users[1].value("usuario").toString(), QStringLiteral("luispérezgil"));
        // Users without a password get the installation's upgrade password, hashed.
        for (const Row& u : users)
            QVERIFY(verifyPassword(QString::fromLatin1(TestDb::kUpgradePassword), u.value("password").toString()));

        const Row debt = db.query(QStringLiteral("SELECT * FROM debts")).first();
        // Version 1 had no original amount, so it is taken from the pending amount of 80; the date
        // stays empty.
        QCOMPARE(debt.value("monto_original").toDouble(), 80.0);
        QCOMPARE(debt.value("fecha").toString(), QString());

        // The settings table did not exist in version 1, so it is created with the defaults a new
        // file gets.
        QCOMPARE(scalar(db, QStringLiteral("SELECT value FROM settings WHERE key = 'nombre_tienda'")).toString(),
                 QStringLiteral("Mi Tienda"));
        QCOMPARE(scalar(db, QStringLiteral("SELECT value FROM settings WHERE key = 'pago_tarjeta_activo'")).toString(),
                 QStringLiteral("0"));
        // Columns from versions 4 to 6 arrive with their defaults: every product active and every
        // movement paid in cash.
        QVERIFY(hasColumn(db, QStringLiteral("bulk_products"), QStringLiteral("precio_base")));
        QCOMPARE(scalar(db, QStringLiteral("SELECT activo FROM products")).toInt(), 1);
        QCOMPARE(scalar(db, QStringLiteral("SELECT metodo_pago FROM cash_movements")).toString(), QStringLiteral("efectivo"));
        // Upgrades never seed users or products.
        QCOMPARE(scalar(db, QStringLiteral("SELECT COUNT(*) FROM products")).toInt(), 1);
    }

    void upgradesFromLaterVersions_data()
    {
        QTest::addColumn<int>("version");
        QTest::newRow("2") << 2;
        QTest::newRow("3") << 3;
        QTest::newRow("4") << 4;
        QTest::newRow("5") << 5;
        QTest::newRow("6") << 6;
    }

    // Upgrades from versions 2 to 6 keep the values each old version already stored.
    void upgradesFromLaterVersions()
    {
        QFETCH(int, version);
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("tendexa.db"));
        {
            Database old = Database::open(path);
            createOldSchema(old, version);
        }
        DatabaseHelper helper(path, testInstallSettings(dir.path()));
        Database& db = helper.database();
        QCOMPARE(db.userVersion(), DatabaseHelper::kSchemaVersion);
        // The failure message names the table that lacks the column.
        for (const auto& [table, column] :
             {std::pair{"products", "activo"}, {"cash_movements", "metodo_pago"}, {"bulk_products", "nombre"},
              {"settings", "value"}, {"debts", "monto_original"}, {"users", "password"}})
            QVERIFY2(hasColumn(db, QLatin1String(table), QLatin1String(column)), table);

        // Users keep their names; the clear-text password left by the old version is now a hash of it.
        const QList<Row> users = db.query(QStringLiteral("SELECT * FROM users ORDER BY id"));
        // Version 2 and later already have usernames, so 'ana' is kept rather than rebuilt from
        // the name.
        QCOMPARE(users[0].value("usuario").toString(), QStringLiteral("ana"));
        QVERIFY(isPasswordHash(users[0].value("password").toString()));
        QVERIFY(verifyPassword(QStringLiteral("clara1"), users[0].value("password").toString()));
        // The stored 100 is kept, not recomputed from the pending amount of 80.
        QCOMPARE(db.query(QStringLiteral("SELECT * FROM debts")).first().value("monto_original").toDouble(), 100.0);

        // From version 3 on, the old file's store name is kept; before that, the default is
        // seeded.
        const QString expectedStore = version >= 3 ? QStringLiteral("La Esquina") : QStringLiteral("Mi Tienda");
        QCOMPARE(scalar(db, QStringLiteral("SELECT value FROM settings WHERE key = 'nombre_tienda'")).toString(), expectedStore);
        // Two settings in every case: version 2 gets both added, versions 3 to 5 gain only the
        // card-payment flag, and version 6 already has both.
        QCOMPARE(scalar(db, QStringLiteral("SELECT COUNT(*) FROM settings")).toInt(), 2);
        // Version 5 already had activo: the product stays withdrawn.
        QCOMPARE(scalar(db, QStringLiteral("SELECT activo FROM products")).toInt(), version >= 5 ? 0 : 1);
        QCOMPARE(scalar(db, QStringLiteral("SELECT metodo_pago FROM cash_movements")).toString(), QStringLiteral("efectivo"));
        QCOMPARE(scalar(db, QStringLiteral("SELECT COUNT(*) FROM users")).toInt(), 2);
        // Upgrades do not seed users or products, so the old file's single product and two users
        // remain.
        QCOMPARE(scalar(db, QStringLiteral("SELECT COUNT(*) FROM products")).toInt(), 1);
    }

    void laterVersionIsOnlyRenumbered()
    {
        // A later version's file: our tables, and one we do not know, which is kept.
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("tendexa.db"));
        {
            // A current file, built through the helper, is then marked as version 9 with an extra
            // table.
            DatabaseHelper later(path, testInstallSettings(dir.path()));
            later.database().executeScript(QStringLiteral("CREATE TABLE futuro (x INTEGER); PRAGMA user_version = 9;"));
        }
        // Lists all schema object names in sorted order, so that any added or dropped object
        // changes the string.
        const QString schema = QStringLiteral("SELECT group_concat(name) FROM (SELECT name FROM sqlite_master ORDER BY name)");
        QString before;
        {
            Database old = Database::open(path);
            // Read with a raw connection before the helper opens the file, so nothing can touch it
            // first.
            before = scalar(old, schema).toString();
        }
        DatabaseHelper helper(path, testInstallSettings(dir.path()));
        Database& db = helper.database();
        QCOMPARE(db.userVersion(), DatabaseHelper::kSchemaVersion);
        // Only user_version changes: the set of tables, indexes and triggers is identical.
        QCOMPARE(scalar(db, schema).toString(), before);
        QVERIFY(before.contains(QStringLiteral("futuro")));
    }

    // Every way to a current file (new, or upgraded from any older version) ends with the same
    // additions of version 7: their defaults on old rows, the number counters at zero, and a
    // log that refuses to be changed.
    void versionSevenOnEveryPath_data()
    {
        QTest::addColumn<int>("oldVersion"); // 0: a new file
        // Row 0 is a new file; rows 1 to 6 build an old file of that version first.
        for (int v = 0; v <= 6; ++v) QTest::newRow(qPrintable(QStringLiteral("from %1").arg(v))) << v;
    }
    void versionSevenOnEveryPath()
    {
        QFETCH(int, oldVersion);
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("tendexa.db"));
        // Old files also get one sale without a ticket number, to show what version 7's new
        // columns give an existing row.
        if (oldVersion > 0) {
            Database old = Database::open(path);
            createOldSchema(old, oldVersion);
            old.executeScript(QStringLiteral("INSERT INTO sales (id, fecha, total, id_usuario, id_caja_sesion) "
                                             "VALUES ('v1', '2023-01-01T10:00:00.000', 80, 'u1', 's1');"));
        }
        DatabaseHelper helper(path, testInstallSettings(dir.path()));
        Database& db = helper.database();
        QCOMPARE(db.userVersion(), DatabaseHelper::kSchemaVersion);

        for (const auto& [table, column] :
             {std::pair{"products", "stock_minimo"}, {"bulk_products", "codigo_bascula"}, {"sales", "numero_ticket"},
              {"sales", "anulada"}, {"cash_sessions", "numero_corte"}, {"cash_sessions", "id_usuario_cierre"},
              {"sale_returns", "metodo_reembolso"}, {"sale_return_items", "id_item"}, {"debt_writeoffs", "motivo"},
              {"activity_log", "valor_nuevo"}, {"counters", "valor"}})
            QVERIFY2(hasColumn(db, QLatin1String(table), QLatin1String(column)), column);
        // The minimum stock defaults to 5 on every product: the ten seed products of a new file,
        // or the single p1 of an upgraded one.
        QCOMPARE(scalar(db, QStringLiteral("SELECT group_concat(stock_minimo) FROM products")).toString(),
                 oldVersion == 0 ? QStringLiteral("5,5,5,5,5,5,5,5,5,5") : QStringLiteral("5"));
        if (oldVersion > 0) {
            // The existing sale becomes not voided and has no ticket number.
            const Row sale = db.query(QStringLiteral("SELECT anulada, numero_ticket FROM sales")).first();
            QCOMPARE(sale.value("anulada").toInt(), 0);
            QVERIFY(sale.value("numero_ticket").isNull());
        }
        // Exactly three counters, in name order, each at zero.
        QCOMPARE(scalar(db, QStringLiteral("SELECT group_concat(nombre || '=' || valor) FROM "
                                           "(SELECT * FROM counters ORDER BY nombre)")).toString(),
                 QStringLiteral("corte=0,devolucion=0,ticket=0"));

        // Two tickets cannot share a number; sales without one can be many.
        db.execute(QStringLiteral("UPDATE sales SET numero_ticket = NULL"));
        // Old sales are cleared of ticket numbers first, so this insert is the only holder of
        // number 1.
        db.execute(QStringLiteral("INSERT INTO sales (id, fecha, total, id_usuario, id_caja_sesion, numero_ticket) "
                                  "VALUES ('t1', 'x', 1, 'u', 's', 1)"));
        // A second sale with ticket number 1 is refused.
        QVERIFY_THROWS_EXCEPTION(DatabaseError,
                                 db.execute(QStringLiteral("INSERT INTO sales (id, fecha, total, id_usuario, "
                                                           "id_caja_sesion, numero_ticket) VALUES ('t2', 'x', 1, 'u', 's', 1)")));
        // A return line always returns something.
        QVERIFY_THROWS_EXCEPTION(DatabaseError,
                                 db.execute(QStringLiteral("INSERT INTO sale_return_items VALUES ('r', 'd', 'i', 'p', 'n', 0, 1, 0)")));

        // One log entry, which the update and delete below try to change.
        db.execute(QStringLiteral("INSERT INTO activity_log (fecha, id_usuario, nombre_usuario, tipo, descripcion) "
                                  "VALUES ('2024-01-01T00:00:00.000', 'u1', 'Ana', 'inicio_sesion', 'Inició sesión')"));
        // Both an update and a delete must be refused by the database itself, with the message
        // shown below.
        for (const QString& change : {QStringLiteral("UPDATE activity_log SET descripcion = 'otra'"),
                                      QStringLiteral("DELETE FROM activity_log")}) {
            try {
                db.execute(change);
                QFAIL(qPrintable(change + QStringLiteral(" must be refused")));
            } catch (const DatabaseError& e) {
                QVERIFY2(QString::fromUtf8(e.what()).contains(QStringLiteral("La bitácora no se puede modificar")), e.what());
            }
        }
        // The refused changes left the entry as it was written.
        QCOMPARE(scalar(db, QStringLiteral("SELECT descripcion FROM activity_log")).toString(), QStringLiteral("Inició sesión"));
    }

    // From any older version (or a version-7 file with voids and returns) the upgrade builds the
    // per-day figures from the sales already stored: the reports read from them give the one
    // pass's figures, and what the next sale adds follows.
    void reportFiguresAreBuiltOnEveryPath_data()
    {
        QTest::addColumn<int>("oldVersion");
        // Versions 1 to 6 are built from scratch; version 7 comes from a current file taken back
        // to that version.
        for (int v = 1; v <= 7; ++v) QTest::newRow(qPrintable(QStringLiteral("from %1").arg(v))) << v;
    }
    void reportFiguresAreBuiltOnEveryPath()
    {
        QFETCH(int, oldVersion);
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("tendexa.db"));
        // Files below version 7 have no return tables, so they hold sales only.
        if (oldVersion < 7) {
            Database old = Database::open(path);
            createOldSchema(old, oldVersion);
            oldSales(old, oldVersion);
        } else {
            {
                DatabaseHelper current(path, testInstallSettings(dir.path()));
                backToVersionSeven(current.database());
                oldSales(current.database(), oldVersion);
            }
            Database old = Database::open(path);
            // Confirms that no report table, index or trigger remains before the helper opens the
            // file.
            QCOMPARE(scalar(old, QStringLiteral("SELECT COUNT(*) FROM sqlite_master WHERE name LIKE 'report%'")).toInt(), 0);
        }
        DatabaseHelper helper(path, testInstallSettings(dir.path()));
        QList<std::pair<int, int>> steps;
        // Records each distinct (done, total) pair, collapsing consecutive repeats, so the first
        // and last entries show where the progress began and ended.
        helper.setUpgradeProgress([&steps](int done, int total) {
            if (steps.isEmpty() || steps.last() != std::pair{done, total}) steps.append({done, total});
        });
        Database& db = helper.database();
        QCOMPARE(db.userVersion(), DatabaseHelper::kSchemaVersion);
        // One step a month of sales (four months) and one for the years, from 0 to the end.
        QCOMPARE(steps.first(), (std::pair{0, 5}));
        QCOMPARE(steps.last(), (std::pair{5, 5}));
        QVERIFY(scalar(db, QStringLiteral("SELECT COUNT(*) FROM report_products")).toInt() > 0);

        FixedClock clock(QDateTime(QDate(2024, 6, 1), QTime(12, 0)));
        SalesRepository sales(helper, clock);
        // A sale inserted directly after the upgrade, on the busy 2024-02-29, so the comparison
        // below also covers what a later sale adds to the kept figures.
        db.execute(QStringLiteral("INSERT INTO sales (id, fecha, total, id_usuario, id_caja_sesion, tipo_pago) "
                                  "VALUES ('nueva', '2024-02-29T21:00:00.000', 3, 'u1', 's1', 'efectivo')"));
        db.execute(QStringLiteral("INSERT INTO sale_items (id, id_venta, id_producto, nombre_producto, cantidad, "
                                  "precio_unitario, subtotal) VALUES ('nueva-1', 'nueva', 'p1', 'Arroz', 2, 1.5, 3)"));
        // The whole span, one year, a single leap day, and a range across the turn of the year.
        // The end bounds reach past the millisecond timestamps of the last sale of each day.
        for (const auto& [start, end] :
             {std::pair{"2023-01-01T00:00:00.000", "2025-12-31T23:59:59.999999"},
              {"2024-01-01T00:00:00.000", "2024-12-31T23:59:59.999999"},
              {"2024-02-29T00:00:00.000", "2024-02-29T23:59:59.999999"},
              {"2023-12-31T00:00:00.000", "2024-01-01T23:59:59.999999"}}) {
            const QStringList fromDays = fixtures::reportText(sales.getRangeReport(QLatin1String(start), QLatin1String(end)));
            // The report built from kept figures must read exactly like the one built by a pass
            // over the sales.
            QCOMPARE(fromDays, fixtures::reportText(sales.getRangeReportOnePass(QLatin1String(start), QLatin1String(end))));
            // Each range holds sales, so matching all-zero reports cannot pass by accident.
            QVERIFY(fromDays.first() != QStringLiteral("ventas 0 0 unidades 0 ganancias 0"));
        }
    }

    // An upgrade that fails half-way leaves the file as version 7 left it, byte for byte, and the
    // next start tries again.
    void failedUpgradeLeavesTheFileAsItWas()
    {
        // A version-7 file with sales, where a table already holding the report table's name
        // blocks the build.
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("tendexa.db"));
        {
            DatabaseHelper current(path, testInstallSettings(dir.path()));
            backToVersionSeven(current.database());
            oldSales(current.database(), 7);
            // A table of that name the build cannot write into.
            current.database().executeScript(QStringLiteral("CREATE TABLE report_products (x INTEGER)"));
        }
        // The file's bytes are taken before the attempt, so any write by the failed upgrade would
        // show up.
        const QByteArray before = readAll(path);
        {
            DatabaseHelper helper(path, testInstallSettings(dir.path()));
            // The failure comes out of database(), where the upgrade runs.
            QVERIFY_THROWS_EXCEPTION(DatabaseError, helper.database());
        }
        QCOMPARE(readAll(path), before);
        {
            Database old = Database::open(path);
            // Still version 7, and the blocking table is the only object whose name starts with
            // "report".
            QCOMPARE(old.userVersion(), 7);
            QCOMPARE(scalar(old, QStringLiteral("SELECT COUNT(*) FROM sqlite_master WHERE name LIKE 'report%'")).toInt(), 1);
            old.executeScript(QStringLiteral("DROP TABLE report_products"));
        }
        // Once the blocking table is gone, the next open completes the upgrade.
        DatabaseHelper helper(path, testInstallSettings(dir.path()));
        QCOMPARE(helper.database().userVersion(), DatabaseHelper::kSchemaVersion);
    }

    void versionZeroWithTablesRollsBack()
    {
        // Caxora's own tables under version 0: the creation fails on its first table and the
        // file keeps what it had.
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("tendexa.db"));
        {
            Database old = Database::open(path);
            // The version-1 tables, marked as version 0, so the helper takes it for a new file and
            // tries to create its tables.
            createOldSchema(old, 1);
            old.setUserVersion(0);
        }
        const QByteArray before = readAll(path);
        DatabaseHelper helper(path, testInstallSettings(dir.path()));
        // Asked twice, the helper fails both times instead of handing out a connection left in a
        // half-created state.
        for (int attempt = 0; attempt < 2; ++attempt) {
            try {
                helper.database();
                QFAIL("opening must fail");
            } catch (const DatabaseError& e) {
                // The error carries the database's "already exists" text and names the file.
                QVERIFY2(QString::fromUtf8(e.what()).contains(QStringLiteral("already exists")), e.what());
                QVERIFY(QString::fromUtf8(e.what()).contains(path));
            }
        }
        // The failed creation left every byte as it was.
        QCOMPARE(readAll(path), before);
    }

    void otherProgramsFileIsRefusedUntouched_data()
    {
        QTest::addColumn<QString>("schema");
        QTest::addColumn<QString>("missing");
        // The missing tables are listed in a fixed order, leaving out those the file already has.
        QTest::newRow("version 0") << QStringLiteral("CREATE TABLE notas (id INTEGER PRIMARY KEY, texto TEXT);"
                                                     "INSERT INTO notas (texto) VALUES ('comprar pan');")
                                   << QStringLiteral("users, products, cash_sessions, cash_movements, sales, sale_items, debts");
        // A version number the program uses, yet only two of its tables, so users drops out of the
        // list.
        QTest::newRow("own version number")
            << QStringLiteral("CREATE TABLE settings (key TEXT PRIMARY KEY, value TEXT);"
                              "CREATE TABLE users (id TEXT, nombre TEXT); INSERT INTO users VALUES ('a', 'b');"
                              "PRAGMA user_version = 3;")
            << QStringLiteral("products, cash_sessions, cash_movements, sales, sale_items, debts");
        // The current version number is not enough: without the program's tables the file is still
        // refused.
        QTest::newRow("current version number") << QStringLiteral("CREATE TABLE log (t TEXT); PRAGMA user_version = %1;").arg(DatabaseHelper::kSchemaVersion)
                                                << QStringLiteral("users, products, cash_sessions, cash_movements, "
                                                                  "sales, sale_items, debts");
    }

    void otherProgramsFileIsRefusedUntouched()
    {
        QFETCH(QString, schema);
        QFETCH(QString, missing);
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("tendexa.db"));
        {
            Database other = Database::open(path);
            other.executeScript(schema);
        }
        const QByteArray before = readAll(path);
        DatabaseHelper helper(path, testInstallSettings(dir.path()));
        // The refusal repeats on a second call.
        for (int attempt = 0; attempt < 2; ++attempt) {
            try {
                helper.database();
                QFAIL("opening must fail");
            } catch (const AppException& e) {
                QCOMPARE(e.message(),
                         QStringLiteral("El archivo %1 no es una base de datos de Caxora: tiene tablas de otro programa y "
                                        "le faltan las de Caxora (%2). No se modificó. Muévalo a otra carpeta o "
                                        "cámbiele el nombre, y Caxora creará una base de datos nueva al abrirse.")
                             .arg(path, missing));
            }
        }
        // The file's bytes are unchanged and no companion file, such as a journal, is left in the
        // folder.
        QCOMPARE(readAll(path), before);
        QCOMPARE(QDir(dir.path()).entryList(QDir::Files), QStringList{QStringLiteral("tendexa.db")});
    }

    void emptyFileIsRefusedUntouched()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("tendexa.db"));
        // A zero-byte file at the database's path.
        QFile empty(path);
        QVERIFY(empty.open(QIODevice::WriteOnly));
        empty.close();
        DatabaseHelper helper(path, testInstallSettings(dir.path()));
        // Refused on both calls, rather than being filled in as a new shop.
        for (int attempt = 0; attempt < 2; ++attempt) {
            try {
                helper.database();
                QFAIL("an empty file was opened as a new shop");
            } catch (const AppException& e) {
                QCOMPARE(e.message(),
                         QStringLiteral("El archivo %1 está vacío (0 bytes): no es una base de datos de Caxora. No se "
                                        "modificó. Si copió la base de datos, cópiela de nuevo; para empezar con una "
                                        "tienda nueva, muévalo a otra carpeta o cámbiele el nombre, y Caxora creará "
                                        "una base de datos nueva al abrirse.")
                             .arg(path));
            }
        }
        // Still zero bytes, with no companion files left beside it.
        QCOMPARE(QFileInfo(path).size(), qint64(0));
        QCOMPARE(QDir(dir.path()).entryList(QDir::Files), QStringList{QStringLiteral("tendexa.db")});
        // With the file moved away, a new shop starts.
        QVERIFY(QFile::remove(path));
        // With the path free, the same settings create a seeded shop.
        QVERIFY(!DatabaseHelper(path, testInstallSettings(dir.path())).database().query("SELECT id FROM products").isEmpty());
    }

    void readOnlyFileIsReportedAtStart_data()
    {
        QTest::addColumn<bool>("existing");
        QTest::addColumn<bool>("fileReadOnly");
        QTest::addColumn<bool>("folderReadOnly");
        QTest::addColumn<QString>("message");
        // {path} and {folder} are replaced with the real paths when the messages are compared.
        const QString file = QStringLiteral("La base de datos {path} es de solo lectura: Caxora no podría guardar ninguna "
                                            "venta. Dé permiso de escritura al archivo y vuelva a abrir Caxora.");
        const QString folder = QStringLiteral("La carpeta {folder}, donde está la base de datos, es de solo lectura: Caxora no "
                                              "podría guardar ninguna venta. Dé permiso de escritura a la carpeta y "
                                              "vuelva a abrir Caxora.");
        QTest::newRow("read-only file") << true << true << false << file;
        QTest::newRow("read-only folder") << true << false << true << folder;
        // When the folder is read-only, its message is given even though the file is read-only
        // too.
        QTest::newRow("both") << true << true << true << folder;
        // No file yet, in a read-only folder: the folder message is given, and no file may be
        // created.
        QTest::newRow("new file in a read-only folder") << false << false << true << folder;
    }

    void readOnlyFileIsReportedAtStart()
    {
        QFETCH(bool, existing);
        QFETCH(bool, fileReadOnly);
        QFETCH(bool, folderReadOnly);
        QFETCH(QString, message);
        QTemporaryDir dir;
        const QString folder = dir.filePath(QStringLiteral("Documentos"));
        QVERIFY(QDir().mkpath(folder));
        const QString path = folder + QStringLiteral("/tendexa.db");
        // An existing file is first created through the helper with the folder still writable.
        if (existing) DatabaseHelper(path, testInstallSettings(dir.path())).database();
        const QByteArray before = existing ? readAll(path) : QByteArray();
        const auto writable = QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner;
        // The folder keeps read and search permission, so the file stays reachable while writing
        // in the folder is refused.
        QVERIFY(QFile::setPermissions(folder, folderReadOnly ? (QFile::ReadOwner | QFile::ExeOwner) : writable));
        if (existing) QVERIFY(QFile::setPermissions(path, fileReadOnly ? QFile::ReadOwner : (QFile::ReadOwner | QFile::WriteOwner)));
        {
            WithoutRootFileOverride asOrdinaryUser;
            DatabaseHelper helper(path, testInstallSettings(dir.path()));
            try {
                helper.database();
                QFAIL("a database that cannot be written was opened");
            } catch (const AppException& e) {
                // Both placeholders are replaced; a message holds only one of them, so the other
                // replacement does nothing.
                QCOMPARE(e.message(), QString(message).replace("{path}", path).replace("{folder}", folder));
            }
        }
        // Write permission comes back before the checks, so the folder can be listed and the
        // temporary folder removed.
        QFile::setPermissions(folder, writable);
        QCOMPARE(QFileInfo::exists(path), existing);
        if (existing) QCOMPARE(readAll(path), before);
        // Nothing new is left in the folder; when there was no file, none is created.
        QCOMPARE(QDir(folder).entryList(QDir::Files), existing ? QStringList{QStringLiteral("tendexa.db")} : QStringList());
    }

    void foreignOrDamagedFileIsLeftUntouched_data()
    {
        QTest::addColumn<bool>("sqliteHeader");
        QTest::newRow("not a database") << false;
        QTest::newRow("damaged database") << true;
    }

    void foreignOrDamagedFileIsLeftUntouched()
    {
        QFETCH(bool, sqliteHeader);
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("tendexa.db"));
        // A damaged database starts from a good file, so its header is genuine.
        if (sqliteHeader) {
            {
                DatabaseHelper good(path, testInstallSettings(dir.path()));
                good.database();
            }
            // Scribble over every page after the header page.
            QFile f(path);
            QVERIFY(f.open(QIODevice::ReadWrite));
            const qint64 size = f.size();
            // 64 bytes at each 4096-byte offset after the first: a 40960-byte file gets writes at
            // 4096, 8192 and so on up to 36864.
            for (qint64 pos = 4096; pos < size; pos += 4096) {
                f.seek(pos);
                f.write(QByteArray(64, char(0xA5)));
            }
        } else {
            QFile f(path);
            QVERIFY(f.open(QIODevice::WriteOnly));
            // A 36-byte text line written 200 times, 7200 bytes with no database header.
            f.write(QByteArray("Hola, esto no es una base de datos.\n").repeated(200));
        }
        const QByteArray before = readAll(path);
        DatabaseHelper helper(path, testInstallSettings(dir.path()));
        try {
            helper.database();
            QFAIL("opening must fail");
        } catch (const DatabaseError& e) {
            // The error names the file's path.
            QVERIFY2(QString::fromUtf8(e.what()).contains(path), e.what());
        }
        QCOMPARE(readAll(path), before);
    }

    void generatedPasswordsGoToAPrivateFile()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("tendexa.db"));
        const QString file = dir.filePath(QStringLiteral("privado/contrasenas.txt"));
        // No passwords are given, so both are generated and written to the file given as the last
        // value, in a folder that does not exist yet.
        DatabaseHelper helper(path, InstallSettings::fromValues(std::nullopt, std::nullopt, std::nullopt, file));
        Database& db = helper.database();

        QFile f(file);
        QVERIFY(f.open(QIODevice::ReadOnly));
        const QString text = QString::fromUtf8(f.readAll());
        // Neither group nor others may read or write the generated file.
        QCOMPARE(f.permissions() & (QFileDevice::ReadGroup | QFileDevice::ReadOther | QFileDevice::WriteGroup |
                                    QFileDevice::WriteOther),
                 QFileDevice::Permissions());
        // The admin password is lower-case letters followed by digits, eight characters in all;
        // the cashier's is four digits.
        const QRegularExpression admin(QStringLiteral("\"admin\": ([a-z]+[0-9]+)\n"));
        const QRegularExpression cajero(QStringLiteral("\"cajero\": ([0-9]{4})\n"));
        const auto a = admin.match(text);
        const auto c = cajero.match(text);
        QVERIFY2(a.hasMatch() && c.hasMatch(), qPrintable(text));
        QCOMPARE(a.captured(1).size(), 8);
        // Each generated password verifies against the hash stored for its user.
        QVERIFY(verifyPassword(a.captured(1), scalar(db, QStringLiteral("SELECT password FROM users WHERE usuario = 'admin'")).toString()));
        QVERIFY(verifyPassword(c.captured(1), scalar(db, QStringLiteral("SELECT password FROM users WHERE usuario = 'cajero'")).toString()));
        QVERIFY(!text.contains(QStringLiteral("actualizadas")));
    }

    void installSettingsRefuseBadShapes_data()
    {
        QTest::addColumn<QByteArray>("variable");
        QTest::addColumn<QByteArray>("value");
        QTest::addColumn<bool>("accepted");
        // The rows show the accepted shapes: the admin password as eight characters of lower-case
        // letters then digits, the cashier's as exactly four digits (leading zeros allowed), and a
        // non-empty upgrade password. A trailing newline is not trimmed and makes a value fail.
        QTest::newRow("admin ok") << QByteArray("CAXORA_ADMIN_PASSWORD") << QByteArray("tienda24") << true;
        QTest::newRow("admin too short") << QByteArray("CAXORA_ADMIN_PASSWORD") << QByteArray("abc12") << false;
        QTest::newRow("admin digits first") << QByteArray("CAXORA_ADMIN_PASSWORD") << QByteArray("12tienda") << false;
        QTest::newRow("admin capitals") << QByteArray("CAXORA_ADMIN_PASSWORD") << QByteArray("Tienda24") << false;
        QTest::newRow("admin no digits") << QByteArray("CAXORA_ADMIN_PASSWORD") << QByteArray("abcdefgh") << false;
        QTest::newRow("cashier ok") << QByteArray("CAXORA_CASHIER_PASSWORD") << QByteArray("0042") << true;
        QTest::newRow("cashier five digits") << QByteArray("CAXORA_CASHIER_PASSWORD") << QByteArray("12345") << false;
        QTest::newRow("cashier letters") << QByteArray("CAXORA_CASHIER_PASSWORD") << QByteArray("12a4") << false;
        QTest::newRow("upgrade empty") << QByteArray("CAXORA_UPGRADE_PASSWORD") << QByteArray("") << false;
        QTest::newRow("cashier trailing newline")
            << QByteArray("CAXORA_CASHIER_PASSWORD") << QByteArray("1234\n") << false;
        QTest::newRow("admin trailing newline") << QByteArray("CAXORA_ADMIN_PASSWORD") << QByteArray("tienda2\n") << false;
    }

    void installSettingsRefuseBadShapes()
    {
        QFETCH(QByteArray, variable);
        QFETCH(QByteArray, value);
        QFETCH(bool, accepted);
        QTemporaryDir home;
        // Points the configuration folder at an empty temporary folder, so no real ini file takes
        // part in the load.
        qputenv("XDG_CONFIG_HOME", home.path().toUtf8());
        // A refusal must name the variable that carried the bad value.
        qputenv(variable.constData(), value);
        try {
            InstallSettings s = InstallSettings::load();
            QVERIFY(accepted);
        } catch (const AppException& e) {
            QVERIFY(!accepted);
            QVERIFY2(e.message().contains(QString::fromLatin1(variable)), qPrintable(e.message()));
        }
        // The variable is cleared so later rows start without it.
        qunsetenv(variable.constData());
    }

    void installSettingsReadTheIniFile()
    {
        QTemporaryDir home;
        qputenv("XDG_CONFIG_HOME", home.path().toUtf8());
        QDir().mkpath(home.filePath(QStringLiteral("Caxora")));
        QFile ini(home.filePath(QStringLiteral("Caxora/caxora.ini")));
        QVERIFY(ini.open(QIODevice::WriteOnly));
        // A cashier password with a letter in the ini file is refused, and the message names the
        // matching environment variable.
        ini.write("[passwords]\nadmin=tienda24\ncajero=1x34\n");
        ini.close();
        try {
            InstallSettings::load();
            QFAIL("a bad cashier password must stop start-up");
        } catch (const AppException& e) {
            QVERIFY(e.message().contains(QStringLiteral("CAXORA_CASHIER_PASSWORD")));
        }
        QTemporaryDir other;
        // A second, separate configuration folder, so the bad file above is not read again.
        qputenv("XDG_CONFIG_HOME", other.path().toUtf8());
        QDir().mkpath(other.filePath(QStringLiteral("Caxora")));
        QFile good(other.filePath(QStringLiteral("Caxora/caxora.ini")));
        QVERIFY(good.open(QIODevice::WriteOnly));
        good.write("[passwords]\nadmin=tienda24\ncajero=1234\n");
        good.close();
        InstallSettings s = InstallSettings::load();
        // Values from the ini file are accepted as written.
        QCOMPARE(s.value(InstallSettings::Kind::Admin), QStringLiteral("tienda24"));
        QCOMPARE(s.value(InstallSettings::Kind::Cashier), QStringLiteral("1234"));
    }

    // Every open, of a new, an upgraded or a current file whose indexes are gone, leaves the
    // lookup indexes and the write-ahead log in place, with nothing else changed.
    void indexesAndJournalOnEveryOpen_data()
    {
        QTest::addColumn<int>("oldVersion"); // 0: a new file; 6: a current file without the indexes
        QTest::newRow("new file") << 0;
        QTest::newRow("upgraded from 5") << 5;
        QTest::newRow("current file without them") << 6;
    }
    void indexesAndJournalOnEveryOpen()
    {
        QFETCH(int, oldVersion);
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("tendexa.db"));
        // Version 5 gives an upgraded file; version 6 here stands for a current file whose four
        // lookup indexes were dropped.
        if (oldVersion == 5) {
            Database old = Database::open(path);
            createOldSchema(old, 5);
        } else if (oldVersion == 6) {
            DatabaseHelper first(path, testInstallSettings(dir.path()));
            first.database().executeScript(QStringLiteral(
                "DROP INDEX idx_sales_fecha; DROP INDEX idx_sale_items_venta; DROP INDEX idx_cash_movements_sesion; "
                "DROP INDEX idx_cash_movements_fecha;"));
        }
        QString rowsBefore;
        // Row counts are taken with a raw connection before the helper opens the file, to show
        // later that reopening added nothing.
        if (oldVersion == 6) {
            Database plain = Database::open(path);
            rowsBefore = scalar(plain, QStringLiteral("SELECT (SELECT COUNT(*) FROM users) || '/' || "
                                                      "(SELECT COUNT(*) FROM products)")).toString();
        }
        DatabaseHelper helper(path, testInstallSettings(dir.path()));
        Database& db = helper.database();
        QCOMPARE(db.userVersion(), DatabaseHelper::kSchemaVersion);
        // Automatic indexes for primary keys have no SQL text, so only indexes created by
        // statements are listed, by name.
        const QString indexes = scalar(db, QStringLiteral(
            "SELECT group_concat(name || ' ' || tbl_name, ', ') FROM (SELECT name, tbl_name FROM sqlite_master "
            "WHERE type = 'index' AND sql IS NOT NULL AND tbl_name IN ('sales', 'sale_items', 'cash_movements') "
            "ORDER BY name)")).toString();
        // Six indexes, including the ticket and the motivo-and-fecha indexes that belong to the
        // current schema.
        QCOMPARE(indexes, QStringLiteral("idx_cash_movements_fecha cash_movements, idx_cash_movements_motivo_fecha "
                                         "cash_movements, idx_cash_movements_sesion cash_movements, "
                                         "idx_sale_items_venta sale_items, idx_sales_fecha sales, idx_sales_ticket sales"));
        QCOMPARE(scalar(db, QStringLiteral("PRAGMA journal_mode")).toString(), QStringLiteral("wal"));
        QCOMPARE(scalar(db, QStringLiteral("PRAGMA synchronous")).toInt(), 2); // FULL
        // Recreating the indexes changed no rows.
        if (oldVersion == 6)
            QCOMPARE(scalar(db, QStringLiteral("SELECT (SELECT COUNT(*) FROM users) || '/' || "
                                               "(SELECT COUNT(*) FROM products)")).toString(), rowsBefore);
    }

    // A statement kept for reuse is never handed out twice at once, and one left mid-way by a
    // failure is ready again.
    void cachedStatementsNestAndRecover()
    {
        TestDb t;
        Database& db = t.db();
        const QString sql = QStringLiteral("SELECT key FROM settings ORDER BY key");
        QStringList seen;
        // The same SQL nested inside itself: the inner loop needs its own statement, so all four
        // pairings of the two keys come out in order.
        db.forEach(sql, {}, [&](const Statement& outer) {
            db.forEach(sql, {}, [&](const Statement& inner) { seen << outer.columnText(0) + '/' + inner.columnText(0); });
        });
        QCOMPARE(seen, QStringList({"nombre_tienda/nombre_tienda", "nombre_tienda/pago_tarjeta_activo",
                                    "pago_tarjeta_activo/nombre_tienda", "pago_tarjeta_activo/pago_tarjeta_activo"}));
        try {
            // An exception from the callback stops the loop and reaches the caller.
            db.forEach(sql, {}, [](const Statement&) { throw AppException(QStringLiteral("alto")); });
            QFAIL("the failure must come through");
        } catch (const AppException&) {
        }
        // Nothing is left reading: a write on this connection and one on another both commit.
        db.execute(QStringLiteral("UPDATE settings SET value = 'Otra' WHERE key = 'nombre_tienda'"));
        // A second connection to the same file; its committed write must be visible to the first.
        Database other = Database::open(t.path());
        other.execute(QStringLiteral("UPDATE settings SET value = '1' WHERE key = 'pago_tarjeta_activo'"));
        QCOMPARE(db.query(sql).size(), 2);
        QCOMPARE(scalar(db, QStringLiteral("SELECT value FROM settings WHERE key = 'pago_tarjeta_activo'")).toString(),
                 QStringLiteral("1"));
    }

    // Each counter counts on its own; a rolled-back write gives its number back, and an unknown
    // counter is refused rather than numbering from nothing.
    void countersNeverReuseANumber()
    {
        TestDb t;
        Database& db = t.db();
        // Each number is taken inside a transaction; the first ticket is 1.
        QCOMPARE(inTransaction(db, [&] { return takeNextNumber(db, QStringLiteral("ticket")); }), 1);
        try {
            // 2 is taken and the transaction then fails, so the counter goes back.
            inTransaction(db, [&] {
                QCOMPARE(takeNextNumber(db, QStringLiteral("ticket")), 2);
                throw AppException(QStringLiteral("fallo"));
            });
            QFAIL("the failure must come through");
        } catch (const AppException&) {
        }
        // The rolled-back 2 is handed out again.
        QCOMPARE(inTransaction(db, [&] { return takeNextNumber(db, QStringLiteral("ticket")); }), 2);
        // Other counters start at 1 on their own, whatever the ticket counter has reached.
        QCOMPARE(inTransaction(db, [&] { return takeNextNumber(db, QStringLiteral("corte")); }), 1);
        QCOMPARE(inTransaction(db, [&] { return takeNextNumber(db, QStringLiteral("devolucion")); }), 1);
        // An unknown counter name is refused instead of starting at 1.
        QVERIFY_THROWS_EXCEPTION(AppException, takeNextNumber(db, QStringLiteral("otro")));
    }

    // The full check is off the start-up path: a damaged page that the cheap checks at open do
    // not read is found by the check in the background, which stops every write, says so in a
    // persistent red message and leaves the file's bytes as they were. The log it leaves behind
    // makes the next start check at open, and refuse.
    void damageFoundLaterStopsWrites()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("tendexa.db"));
        {
            DatabaseHelper good(path, testInstallSettings(dir.path()));
            Database& db = good.database();
            // 400 sales with ids of about 70 characters fill pages well past the first.
            // Milliseconds come from i modulo 1000 padded to three digits, so i = 7 gives
            // "10:00:00.007".
            for (int i = 0; i < 400; ++i)
                db.execute(QStringLiteral("INSERT INTO sales (id, fecha, total, id_usuario, id_caja_sesion) "
                                          "VALUES (?, ?, 1, 'u', 's')"),
                           {QStringLiteral("venta-%1-").arg(i) + QString(60, QLatin1Char('x')),
                            QStringLiteral("2024-01-01T10:00:00.%1").arg(i % 1000, 3, 10, QLatin1Char('0'))});
        }
        // After a clean close no write-ahead log is left, so the damage below goes into the main
        // file itself.
        QVERIFY(!QFile::exists(path + QStringLiteral("-wal")));
        {
            // The last pages hold the sales just written, which nothing reads at open.
            QFile f(path);
            QVERIFY(f.open(QIODevice::ReadWrite));
            // 64 bytes over the start of the last 4096 bytes of the file.
            f.seek(f.size() - 4096);
            f.write(QByteArray(64, char(0xA5)));
        }
        const QByteArray damaged = readAll(path);
        {
            auto helper = std::make_unique<DatabaseHelper>(path, testInstallSettings(dir.path()));
            helper->database();
            // After a clean end the full check is not run at open, so the damaged page passes the
            // first open.
            QVERIFY(!helper->fullCheckDone());
            FixedClock clock(QDateTime(QDate(2024, 3, 5), QTime(9, 0)));
            ProviderContainer container(*helper, clock);
            CaxoraApp window(container);
            // Before the background check, the damage message is hidden.
            QVERIFY(window.damageBanner()->isHidden());
            DatabaseHealthNotifier& health = container.databaseHealthProvider();
            health.startBackgroundCheck();
            // Waits up to 20 seconds for the background check to report damage.
            QVERIFY(waitUntil([&] { return !health.damage().isEmpty(); }, 20000));
            QVERIFY(!window.damageBanner()->isHidden());
            QVERIFY(window.damageBanner()->text().contains(QStringLiteral("está dañado")));
            QVERIFY(window.damageBanner()->text().contains(QDir::toNativeSeparators(path)));
            // Once damage is known, writes on the helper's connection are refused.
            QVERIFY_THROWS_EXCEPTION(DatabaseError, helper->database().execute(QStringLiteral(
                "UPDATE settings SET value = 'x' WHERE key = 'nombre_tienda'")));
            // Even a checkpoint after the damage is found leaves the file's bytes unchanged.
            helper->checkpoint();
        }
        QCOMPARE(readAll(path), damaged);
        // The next open runs the full check and refuses the file, with an error that mentions the
        // damage.
        DatabaseHelper again(path, testInstallSettings(dir.path()));
        try {
            again.database();
            QFAIL("a damaged file found after an unclean end must be refused at open");
        } catch (const DatabaseError& e) {
            QVERIFY2(QString::fromUtf8(e.what()).contains(QStringLiteral("dañado")), e.what());
        }
        QCOMPARE(readAll(path), damaged);
    }

    // After a run that ended without closing the file, the full check runs at open; a sound
    // file opens with everything the log held.
    void uncleanEndChecksAtOpen()
    {
        // A clean create and close first, so the file exists with its tables.
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("tendexa.db"));
        { DatabaseHelper(path, testInstallSettings(dir.path())).database(); }
        {
            // What a crash leaves: a committed change still in the log.
            sqlite3* raw = nullptr;
            QCOMPARE(sqlite3_open(path.toUtf8().constData(), &raw), SQLITE_OK);
            // Stops SQLite from copying the log into the main file at close, which leaves the
            // committed update only in the -wal file.
            sqlite3_db_config(raw, SQLITE_DBCONFIG_NO_CKPT_ON_CLOSE, 1, nullptr);
            sqlite3_exec(raw, "UPDATE settings SET value = 'En el registro' WHERE key = 'nombre_tienda'", nullptr,
                         nullptr, nullptr);
            sqlite3_close(raw);
        }
        // The log is non-empty, so the next start has to treat the last run as having ended
        // uncleanly.
        QVERIFY(QFileInfo(path + QStringLiteral("-wal")).size() > 0);
        DatabaseHelper helper(path, testInstallSettings(dir.path()));
        Database& db = helper.database();
        // The full check ran during this open.
        QVERIFY(helper.fullCheckDone());
        // The update held only in the log is visible after the open.
        QCOMPARE(scalar(db, QStringLiteral("SELECT value FROM settings WHERE key = 'nombre_tienda'")).toString(),
                 QStringLiteral("En el registro"));
        // Nothing left for the background.
        FixedClock clock(QDateTime(QDate(2024, 3, 5), QTime(9, 0)));
        ProviderContainer container(helper, clock);
        container.databaseHealthProvider().startBackgroundCheck();
        // With the full check already done, starting the background check does not set it checking
        // again.
        QVERIFY(!container.databaseHealthProvider().isChecking());
    }
};

// This test creates the application window and its banner label, so it needs a full GUI
// application rather than the GUI-less main.
QTEST_MAIN(TestDatabase)
#include "tst_database.moc"
