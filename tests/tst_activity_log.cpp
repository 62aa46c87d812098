// The activity log's entries are written in the transaction of the change they describe: a change
// and its entry land together, or neither does.
#include "test_support.h"
#include "money_fixture.h"

#include "core/database/database_helper.h"
#include "core/errors.h"
#include "models/bulk_product.h"
#include "providers/auth_provider.h"
#include "providers/backup_provider.h"
#include "providers/bulk_products_provider.h"
#include "providers/cash_provider.h"
#include "providers/inventory_provider.h"
#include "providers/printer_settings_provider.h"
#include "providers/provider_container.h"
#include "providers/scale_label_provider.h"
#include "providers/settings_provider.h"
#include "repositories/activity_log_repository.h"
#include "repositories/product_repository.h"
#include "repositories/user_repository.h"
#include "services/restock_code.h"

#include <QDir>
#include <QtTest>

#include <algorithm>
#include <functional>
#include <optional>
#include <vector>

namespace {

// The password an employee is given in the cases: it must never reach the log.
const QString kSecret = QStringLiteral("Secreta-987");

// The program state for one case: a fresh database, a store product "arroz" with stock 10 and
// price 12.5, a bulk product "queso" at 80 with scale code 7, and the admin signed in. These
// values are the "before" halves of the expected entries, such as "10 | 7" after the -3 stock
// button.
struct Fixture {
    TestDb t;
    ProviderContainer& c() { return *t.container; }
    // Initialised from t, so it must stay declared after t, since members are initialised in
    // declaration order.
    User admin = money::user(t, QStringLiteral("admin"));

    Fixture()
    {
        money::storeProduct(t, QStringLiteral("arroz"), QStringLiteral("Arroz"), 10, 12.5);
        // Written with plain SQL rather than through the bulk products provider.
        t.db().execute(QStringLiteral("INSERT INTO bulk_products (id, nombre, precio_base, codigo_bascula) "
                                      "VALUES ('queso', 'Queso', 80, '7')"));
        // Makes admin the acting user; every entry a case adds must carry this id (checked in
        // changeAndEntryLandTogether).
        c().authProvider().signIn(admin);
    }
    // Everything the cases can change, apart from the log.
    QString fingerprint()
    {
        // Builds one text line per row of each table as "table: column=value,…". Two snapshots are
        // equal exactly when these tables hold the same data. activity_log is left out; log size
        // is compared separately.
        QStringList out;
        for (const char* table :
             {"products", "bulk_products", "users", "cash_sessions", "cash_movements", "settings", "counters"}) {
            // ORDER BY 1 fixes the row order, so unchanged data gives the same text every time it
            // is read.
            for (const Row& row : t.db().query(QStringLiteral("SELECT * FROM %1 ORDER BY 1").arg(table))) {
                QStringList cells;
                for (auto it = row.cbegin(); it != row.cend(); ++it) cells << it.key() + '=' + it.value().toString();
                out << table + QStringLiteral(": ") + cells.join(QLatin1Char(','));
            }
        }
        return out.join(QLatin1Char('\n'));
    }
    // The rest of the file reads this list newest first: first() is the latest sign-in, and the
    // entries a change adds are the leading ones.
    QList<ActivityEntry> log() { return ActivityLogRepository(*t.helper, t.clock).entries({}); }
    // Dereferenced without a check, so it is called only while "arroz" still exists.
    Product arroz() { return *c().inventoryProvider().repository().getById(QStringLiteral("arroz")); }
    // Opens with 100, which appears as "$100.00" in the register entries.
    CashSession openRegister() { return c().cashSessionProvider().openSession(admin.id, 100); }
};

// One change made through the program's own stores, and the entries it must leave, oldest first,
// as "tipo | descripción | anterior | nuevo" (a missing value as "-").
struct Case {
    // Also used as the data row's tag, and compared against "backup folder" to select the special
    // check.
    const char* name;
    // Runs before the fingerprint and log size are taken, so its own rows and entries are not
    // counted (for example, opening the register before a withdrawal).
    std::function<void(Fixture&)> prepare;
    // Run twice on the same fixture: once while the log refuses, then again after. It must
    // therefore still succeed from the state the refused attempt left.
    std::function<void(Fixture&)> change;
    // Empty for the backup folder case, whose texts are checked by prefix and suffix instead.
    QStringList entries;
};

// Example: a created product has no previous value, so its line reads "Producto | Producto creado:
// Frijol | - | …".
QString shown(const ActivityEntry& e)
{
    return QStringList{e.tipo, e.descripcion, e.valor_anterior.value_or(QStringLiteral("-")),
                       e.valor_nuevo.value_or(QStringLiteral("-"))}
        .join(QStringLiteral(" | "));
}

const std::vector<Case>& cases()
{
    // Built once on first call; the _data function and the test body index the same vector.
    static const std::vector<Case> table = {
        {"product created", {},
         [](Fixture& f) {
             // Passes an empty id to addProduct.
             f.c().inventoryProvider().addProduct(money::product(QString(), QStringLiteral("Frijol"), 4, 7.25));
         },
         {"Producto | Producto creado: Frijol | - | 750 · $7.25 · stock 4"}},
        {"product price, stock and name edited", {},
         [](Fixture& f) {
             Product p = f.arroz();
             p.precio_venta = 13;
             p.nombre = QStringLiteral("Arroz 1 kg");
             p.stock = 12;
             // The 10 passed here is the stock the edit started from, shown as "10 | 12". One edit
             // yields three entries, in the order Precio, Stock, Producto.
             f.c().inventoryProvider().updateEditedProduct(p, 10);
         },
         {"Precio | Precio de Arroz 1 kg | compra $6.25, venta $12.50 | compra $6.25, venta $13.00",
          "Stock | Stock de Arroz 1 kg | 10 | 12",
          "Producto | Producto modificado: Arroz 1 kg | Arroz · 750arroz | Arroz 1 kg · 750arroz"}},
        {"stock button", {},
         [](Fixture& f) { f.c().inventoryProvider().updateStock(QStringLiteral("arroz"), -3); },
         {"Stock | Stock de Arroz | 10 | 7"}},
        {"restock code", {},
         [](Fixture& f) {
             // The code's quantity 6 is added to the stock: 10 becomes 16.
             applyRestockCode(QStringLiteral("RESTOCK:[{\"id\":\"arroz\",\"q\":6}]"), f.c().inventoryProvider());
         },
         {"Stock | Stock de Arroz | 10 | 16"}},
        {"product imported", {},
         [](Fixture& f) {
             Product p = f.arroz();
             p.precio_venta = 14;
             // First list is new products, second is updated ones. The expected entries are one
             // summary plus a price entry for the updated product, with no creation entry per new
             // product.
             f.c().inventoryProvider().importProducts(
                 {money::product(QStringLiteral("x"), QStringLiteral("Sal"), 3, 5)}, {p});
         },
         {"Producto | Importación de productos | - | 1 nuevos, 1 actualizados",
          "Precio | Precio de Arroz | compra $6.25, venta $12.50 | compra $6.25, venta $14.00"}},
        {"product withdrawn", {},
         [](Fixture& f) { f.c().inventoryProvider().toggleProductActive(f.arroz()); },
         {"Producto | Producto desactivado: Arroz | - | -"}},
        {"product deleted", {},
         [](Fixture& f) { f.c().inventoryProvider().deleteProduct(QStringLiteral("arroz")); },
         {"Producto | Producto eliminado: Arroz | 750arroz | -"}},
        {"bulk product created", {},
         [](Fixture& f) {
             f.c().bulkProductsProvider().addProduct(BulkProduct(QStringLiteral("jamon"), QStringLiteral("Jamón"), 120));
         },
         {"Producto | Producto a granel creado: Jamón | - | $120.00"}},
        {"bulk product edited", {},
         [](Fixture& f) {
             // Price 80 becomes 85.5 and scale code 7 becomes 8. This gives a price entry as well
             // as the modification entry.
             f.c().bulkProductsProvider().updateProduct(
                 BulkProduct(QStringLiteral("queso"), QStringLiteral("Queso fresco"), 85.5, QStringLiteral("8")));
         },
         {"Precio | Precio de Queso fresco (granel) | $80.00 | $85.50",
          "Producto | Producto a granel modificado: Queso fresco | Queso · $80.00 · báscula 7 | "
          "Queso fresco · $85.50 · báscula 8"}},
        {"bulk product deleted", {},
         [](Fixture& f) { f.c().bulkProductsProvider().deleteProduct(QStringLiteral("queso")); },
         {"Producto | Producto a granel eliminado: Queso | $80.00 · báscula 7 | -"}},
        {"employee created", {},
         [](Fixture& f) {
             f.c().employeesProvider().addEmployee(QStringLiteral("Ana"), QStringLiteral("ana"), kSecret,
                                                   QStringLiteral("cajero"));
         },
         {"Empleado | Empleado creado: Ana | - | ana · cajero"}},
        {"employee changed, password too", {},
         [](Fixture& f) {
             User u = money::user(f.t, QStringLiteral("cajero"));
             u.nombre = QStringLiteral("Luis");
             // kSecret is the new password. The entry only says the password changed, and the test
             // body checks that no entry text contains it.
             f.c().employeesProvider().updateEmployee(u, kSecret);
         },
         {"Empleado | Empleado modificado: Luis | Cajero · cajero · cajero | Luis · cajero · cajero · contraseña "
          "cambiada"}},
        {"employee deleted", {},
         [](Fixture& f) { f.c().employeesProvider().deleteEmployee(money::user(f.t, QStringLiteral("cajero")).id); },
         {"Empleado | Empleado eliminado: Cajero | cajero · cajero | -"}},
        {"register opened", {}, [](Fixture& f) { f.openRegister(); }, {"Caja | Apertura de caja | - | $100.00"}},
        {"withdrawal", [](Fixture& f) { f.openRegister(); },
         [](Fixture& f) {
             // Dereferences the session opened by prepare, so this case depends on prepare having
             // run.
             const QString session = f.c().cashSessionProvider().value()->id;
             f.c().cashMovementsProvider().addMovement(std::nullopt, session, f.admin.id, QStringLiteral("Proveedor"),
                                                       30);
         },
         {"Caja | Retiro de caja: Proveedor | - | $30.00"}},
        {"register closed", [](Fixture& f) { f.openRegister(); },
         [](Fixture& f) { f.c().cashSessionProvider().closeSession(f.admin.id); },
         {"Caja | Cierre de caja (efectivo esperado) | $100.00 | $100.00"}},
        {"store name", {}, [](Fixture& f) { f.c().storeNameProvider().update(QStringLiteral("La Esquina")); },
         {"Ajustes | Nombre de la tienda | Mi Tienda | La Esquina"}},
        {"card payment", {}, [](Fixture& f) { f.c().cardPaymentEnabledProvider().setEnabled(true); },
         {"Ajustes | Pago con tarjeta | Desactivado | Activado"}},
        {"backup folder", {},
         [](Fixture& f) { f.c().backupProvider().setFolder(f.t.dir.filePath(QStringLiteral("copias"))); },
         {}}, // its texts hold the temporary folder: checked below
        {"printer", {},
         [](Fixture& f) {
             PrinterSettings s = f.c().printerSettingsProvider().value();
             s.kind = PrinterSettings::Kind::Red;
             s.direccion = QStringLiteral("192.168.1.50:9100");
             s.columnas = 32;
             s.abrirCajon = true;
             // Four fields differ from their defaults, and each gives its own entry, in field
             // order.
             f.c().printerSettingsProvider().update(s);
         },
         {"Ajustes | Impresora: tipo | ninguna | red", "Ajustes | Impresora: dirección | - | 192.168.1.50:9100",
          "Ajustes | Impresora: papel | 48 columnas | 32 columnas", "Ajustes | Impresora: abrir cajón | No | Sí"}},
        {"scale labels", {},
         [](Fixture& f) {
             ScaleLabelLayout layout = f.c().scaleLabelLayoutProvider().value();
             layout.enabled = true;
             layout.prefix = 21;
             layout.value = ScaleLabelLayout::Value::Price;
             // Three fields change, giving three entries.
             f.c().scaleLabelLayoutProvider().update(layout);
         },
         {"Ajustes | Etiquetas de báscula: leer etiquetas | No | Sí", "Ajustes | Etiquetas de báscula: prefijo | 20 | 21",
          "Ajustes | Etiquetas de báscula: valor | peso | precio"}},
    };
    return table;
}

} // namespace

class TestActivityLog : public QObject {
    Q_OBJECT
private slots:
    void changeAndEntryLandTogether_data();
    void changeAndEntryLandTogether();
    void signInIsLoggedEvenWhenTheLogRefuses();
    void unchangedSettingsAreNotLogged();
};

void TestActivityLog::changeAndEntryLandTogether_data()
{
    QTest::addColumn<int>("index");
    // Each row carries only the index into cases(), named after the case.
    for (size_t i = 0; i < cases().size(); ++i) QTest::newRow(cases()[i].name) << int(i);
}

// A refused entry (the file refuses it, as a full disk or a broken log would) undoes the change
// it describes: the file is as before and the caller is told. Without the refusal both land, with
// the values a person reads before and after.
void TestActivityLog::changeAndEntryLandTogether()
{
    QFETCH(int, index);
    const Case& c = cases()[size_t(index)];
    Fixture f;
    if (c.prepare) c.prepare(f);
    // Taken after prepare, so only the change itself is measured.
    const QString before = f.fingerprint();
    const qsizetype logged = f.log().size();

    // A TEMP trigger belongs to this connection only. RAISE(ABORT) makes any insert into
    // activity_log fail with the text checked below. If a change and its entry were written in
    // separate transactions, the change would survive and the fingerprint comparison would fail.
    f.t.db().execute(QStringLiteral("CREATE TEMP TRIGGER log_refused BEFORE INSERT ON activity_log "
                                    "BEGIN SELECT RAISE(ABORT, 'bitácora rechazada'); END"));
    QString error;
    try {
        c.change(f);
    } catch (const std::exception& e) {
        // error stays empty when nothing is thrown, and the next check then fails.
        error = errorText(e);
    }
    QVERIFY2(error.contains(QStringLiteral("bitácora rechazada")), qPrintable(error));
    QCOMPARE(f.fingerprint(), before);
    QCOMPARE(f.log().size(), logged);

    // Removing the trigger lets the same change be replayed and logged.
    f.t.db().execute(QStringLiteral("DROP TRIGGER temp.log_refused"));
    c.change(f);
    // Shows the change really altered something; without this, an unchanged fingerprint after the
    // refusal would prove nothing.
    QVERIFY(f.fingerprint() != before);
    // The first size-minus-logged entries are the new ones. For example, 4 entries before and 7
    // after gives mid(0, 3), which is then reversed to oldest first to match Case::entries.
    QList<ActivityEntry> added = f.log().mid(0, f.log().size() - logged);
    std::reverse(added.begin(), added.end());
    QStringList entries;
    for (const ActivityEntry& e : added) {
        entries << shown(e);
        QCOMPARE(e.id_usuario, f.admin.id);
        QVERIFY2(!shown(e).contains(kSecret), qPrintable(shown(e)));
    }
    // The folder path contains the temporary directory, so only the fixed prefix and the cleaned,
    // native-separator path at the end are compared.
    if (QByteArray(c.name) == "backup folder") {
        const QString target = QDir::toNativeSeparators(QDir::cleanPath(f.t.dir.filePath(QStringLiteral("copias"))));
        QCOMPARE(entries.size(), 1);
        QVERIFY2(entries.first().startsWith(QStringLiteral("Ajustes | Carpeta de respaldos | ")), qPrintable(entries.first()));
        QVERIFY2(entries.first().endsWith(QStringLiteral(" | ") + target), qPrintable(entries.first()));
        // Returns before the comparison with the case's empty list.
        return;
    }
    QCOMPARE(entries, c.entries);
}

// A sign-in has no change to share a transaction with: a refused entry never keeps anyone out.
void TestActivityLog::signInIsLoggedEvenWhenTheLogRefuses()
{
    Fixture f;
    const qsizetype logged = f.log().size();
    f.t.db().execute(QStringLiteral("CREATE TEMP TRIGGER log_refused BEFORE INSERT ON activity_log "
                                    "BEGIN SELECT RAISE(ABORT, 'bitácora rechazada'); END"));
    // The sign-in itself succeeds although its entry is refused, which the unchanged log size
    // below confirms.
    QVERIFY(f.c().authProvider().login(QStringLiteral("cajero"), QString::fromLatin1(TestDb::kCashierPassword)));
    QCOMPARE(f.log().size(), logged);
    f.t.db().execute(QStringLiteral("DROP TRIGGER temp.log_refused"));
    QVERIFY(f.c().authProvider().login(QStringLiteral("admin"), QString::fromLatin1(TestDb::kAdminPassword)));
    // After the trigger is dropped, the admin's sign-in is the newest entry, so it is first().
    QCOMPARE(shown(f.log().first()), QStringLiteral("Ingreso | Inicio de sesión de admin | - | -"));
}

// Saving a settings card as it is writes no entry.
void TestActivityLog::unchangedSettingsAreNotLogged()
{
    Fixture f;
    const qsizetype logged = f.log().size();
    // Each provider is given back its own current value; none of the four may add an entry.
    f.c().printerSettingsProvider().update(f.c().printerSettingsProvider().value());
    f.c().scaleLabelLayoutProvider().update(f.c().scaleLabelLayoutProvider().value());
    f.c().storeNameProvider().update(f.c().storeNameProvider().value());
    f.c().backupProvider().setFolder(f.c().backupProvider().folder());
    QCOMPARE(f.log().size(), logged);
}

QTEST_MAIN(TestActivityLog)
#include "tst_activity_log.moc"
