/*
 * Tests products and bulk products against a real database file, checking repository queries,
 * relative stock changes and the state holders' signals and failure rules. Before each test, init
 * builds a fresh TestDb and seeds five products, and cleanup destroys it, so no test sees
 * another's changes. Many tests compare the inventory notifier's in-memory list and search against
 * a fresh read from ProductRepository, including order. Those checks catch any drift between the
 * cached list and the table. Other tests break the tables on purpose to confirm that failures
 * propagate without a reload or a spurious change signal.
 */
#include "core/amount.h"
// Products and bulk products over a real database file: the queries, relative stock changes and
// the state holders' load and failure rules.
#include "test_support.h"

#include "core/errors.h"
#include "providers/bulk_products_provider.h"
#include "providers/inventory_provider.h"
#include "repositories/bulk_product_repository.h"
#include "repositories/product_repository.h"

#include <QSignalSpy>
#include <QtTest>

namespace {
// Inserts a row with fixed prices of 10.0 and 15.5. activo defaults to 1, and passing an empty
// QVariant stores NULL, which is how the missing-flag test builds its legacy row.
void addProduct(Database& db, const QString& id, const QString& barcode, const QString& name, qint64 stock,
                QVariant activo = 1)
{
    db.execute(QStringLiteral("INSERT INTO products (id, codigo_barras, nombre, stock, precio_compra, precio_venta, "
                              "activo) VALUES (?, ?, ?, ?, 10.0, 15.5, ?)"),
               {id, barcode, name, stock, activo});
}

// Keeps the order the products came in, so comparing two lists of names also checks their sort
// order.
QStringList names(const QList<Product>& products)
{
    QStringList out;
    for (const Product& p : products) out << p.nombre;
    return out;
}

// Reads the stock straight from the table, bypassing the repository and notifier. The id must
// exist, because the result's first row is read unconditionally.
qint64 stockOf(Database& db, const QString& id)
{
    return db.query(QStringLiteral("SELECT stock FROM products WHERE id = ?"), {id}).first().value("stock").toLongLong();
}
} // namespace

class TestProductStore : public QObject {
    Q_OBJECT

private slots:
    // The seed covers the edge cases: p-cafe and p-cafe2 share barcode 750100, p-velas is inactive
    // (activo 0), and p-pct has a literal "%" in its name. Stocks total 5+2+1+9+3 = 20.
    void init()
    {
        t = std::make_unique<TestDb>();
        t->db().execute(QStringLiteral("DELETE FROM products")); // first-run sample products
        Database& db = t->db();
        addProduct(db, "p-cafe", "750100", "Café molido", 5);
        addProduct(db, "p-azucar", "750200", "Azúcar", 2);
        addProduct(db, "p-cafe2", "750100", "Cafe soluble", 1);
        addProduct(db, "p-velas", "750300", "Velas", 9, 0);
        addProduct(db, "p-pct", "750400", "Descuento 10%", 3);
    }
    // Destroying the TestDb discards the database, so the next init starts from the same five
    // rows.
    void cleanup() { t.reset(); }

    // Inactive products stay visible in full listings but are excluded from every lookup, both in
    // the repository and in the notifier's in-memory search.
    void inactiveProductsAreListedButNeverFound()
    {
        ProductRepository& repo = t->container->productRepositoryProvider();
        QVERIFY(names(repo.getAll()).contains("Velas"));
        QVERIFY(repo.searchByNameOrBarcode("Velas").isEmpty());
        QVERIFY(repo.searchByNameOrBarcode("750300").isEmpty());
        QVERIFY(!repo.getByBarcode("750300").has_value());

        InventoryNotifier& inventory = t->container->inventoryProvider();
        QVERIFY(inventory.value().hasData());
        // The expected order places "Cafe soluble" before "Café molido", so plain e sorts ahead of
        // é, and inactive Velas is still listed.
        QCOMPARE(names(inventory.value().value()),
                 QStringList({"Azúcar", "Cafe soluble", "Café molido", "Descuento 10%", "Velas"}));
        QVERIFY(inventory.searchByNameOrBarcode("Vel").isEmpty());
        QVERIFY(!inventory.findByBarcode("750300").has_value());
    }

    void missingActiveFlagCountsAsActive()
    {
        Database& db = t->db();
        // Older rows may lack the flag; the query must treat them as offered for sale.
        db.executeScript(QStringLiteral("DROP TABLE products"));
        db.executeScript(QStringLiteral(
            "CREATE TABLE products (id TEXT PRIMARY KEY, codigo_barras TEXT NOT NULL, nombre TEXT NOT NULL, "
            "stock INTEGER NOT NULL DEFAULT 0, precio_compra REAL NOT NULL DEFAULT 0, "
            "precio_venta REAL NOT NULL DEFAULT 0, activo INTEGER, stock_minimo INTEGER NOT NULL DEFAULT 5)"));
        // The legacy table allows a NULL activo, and this row is inserted with NULL.
        addProduct(db, "p-null", "999", "Sin bandera", 1, QVariant());
        ProductRepository& repo = t->container->productRepositoryProvider();
        QCOMPARE(names(repo.searchByNameOrBarcode("bandera")), QStringList({"Sin bandera"}));
        QVERIFY(repo.getByBarcode("999").has_value());
        // Only the legacy row exists, so first() is that row, and a NULL flag must read back as
        // active.
        QVERIFY(repo.getAll().first().activo);
    }

    // The query is used as a LIKE pattern inside a contains-match: "%" and "_" stay wildcards,
    // case is ignored only for ASCII letters, and blanks are not trimmed.
    void searchPattern_data()
    {
        QTest::addColumn<QString>("query");
        QTest::addColumn<QStringList>("expected");
        QTest::newRow("name part") << "caf" << QStringList({"Cafe soluble", "Café molido"});
        QTest::newRow("trailing percent = without it") << "caf%" << QStringList({"Cafe soluble", "Café molido"});
        // "c%o" needs a c followed later by an o. Azúcar has no o after its c, while "Descuento
        // 10%" matches through "c…o".
        QTest::newRow("percent inside matches anything") << "c%o" << QStringList({"Cafe soluble", "Café molido", "Descuento 10%"});
        // The underscore matches the single character after "Caf", whether e or é, and then the
        // pattern needs a blank. Both café names satisfy this.
        QTest::newRow("underscore is one character") << "Caf_ " << QStringList({"Cafe soluble", "Café molido"});
        QTest::newRow("underscore needs a character") << "Azúcar_" << QStringList();
        QTest::newRow("ascii case ignored") << "AZ" << QStringList({"Azúcar"});
        QTest::newRow("accented case not ignored") << "AZÚ" << QStringList();
        QTest::newRow("barcode part") << "7501" << QStringList({"Cafe soluble", "Café molido"});
        QTest::newRow("not trimmed") << " molido" << QStringList({"Café molido"});
        QTest::newRow("leading blank kept") << " Caf" << QStringList();
        // A lone "%" matches every name, yet Velas is still excluded because it is inactive.
        QTest::newRow("lone percent: every active") << "%" << QStringList({"Azúcar", "Cafe soluble", "Café molido", "Descuento 10%"});
        QTest::newRow("quote is plain text") << "'; DROP TABLE products; --" << QStringList();
    }
    void searchPattern()
    {
        QFETCH(QString, query);
        QFETCH(QStringList, expected);
        QCOMPARE(names(t->container->productRepositoryProvider().searchByNameOrBarcode(query)), expected);
        // Confirms the table still holds all five rows after every query, including the quote row,
        // so the query text never ran as SQL.
        QCOMPARE(t->container->productRepositoryProvider().getAll().size(), 5);
    }

    // The notifier searches the list it holds in memory; it must give the same products, in
    // the same order, as the query over the table, names with accents, "%", "_", capitals,
    // characters beyond the basic plane and equal names included.
    void memorySearchMatchesTheQuery_data()
    {
        QTest::addColumn<QString>("query");
        // The queries cover case pairs, accents, wildcard characters, a backslash, an emoji,
        // blanks, the empty string and a name shared by several products.
        for (const char* q : {"caf", "CAF", "café", "CAFÉ", "é", "É", "%", "caf%", "c%o", "%%", "_", "__", "o_2",
                              "Promo_", "10%", "2% g", "\\", "🍎", "_ Manzana", "ñame", "Ñ", "arroz", "ARROZ", "750",
                              "7501", " ", "", "zz", "'", "dup"})
            QTest::newRow(q[0] ? q : "(empty)") << QString::fromUtf8(q);
    }
    void memorySearchMatchesTheQuery()
    {
        QFETCH(QString, query);
        Database& db = t->db();
        // These rows add edge cases on top of the seed: case pairs, names with a literal "_" or
        // "%", an emoji, Ñ/ñ and a backslash. There are also four equal "Duplicado" names with ids
        // out of insertion order, one of them inactive, so tie ordering must agree too.
        addProduct(db, "p-arroz1", "7501001", "ARROZ Grande", 4);
        addProduct(db, "p-arroz2", "7501002", "arroz chico", 4);
        addProduct(db, "p-promo1", "7502001", "Promo_2x1", 4);
        addProduct(db, "p-promo2", "7502002", "Promo 2x1", 4);
        addProduct(db, "p-leche", "7502003", "Leche 2% grasa", 4);
        addProduct(db, "p-manzana", "7502004", "🍎 Manzana", 4);
        addProduct(db, "p-name1", "7502005", "Ñame", 4);
        addProduct(db, "p-name2", "7502006", "ñame", 4);
        addProduct(db, "p-slash", "7502007", "Vidrio \\ roto", 4);
        addProduct(db, "p-dup-b", "7503001", "Duplicado", 4);
        addProduct(db, "p-dup-a", "7503002", "Duplicado", 4);
        addProduct(db, "p-dup-c", "7503003", "Duplicado", 4, 0);
        addProduct(db, "p-dup-d", "7503004", "Duplicado", 4);
        InventoryNotifier& inventory = t->container->inventoryProvider();
        QVERIFY(inventory.value().hasData());
        // Compares id and stock instead of names, so equal names cannot hide a different order and
        // stale stock in memory would show.
        const auto ids = [](const QList<Product>& products) {
            QStringList out;
            for (const Product& p : products) out << p.id + QLatin1Char(':') + QString::number(p.stock);
            return out;
        };
        QCOMPARE(ids(inventory.searchByNameOrBarcode(query)),
                 ids(t->container->productRepositoryProvider().searchByNameOrBarcode(query)));
        // A change through the notifier is seen by the next search.
        inventory.updateStock(QStringLiteral("p-arroz2"), -3);
        QCOMPARE(ids(inventory.searchByNameOrBarcode(query)),
                 ids(t->container->productRepositoryProvider().searchByNameOrBarcode(query)));
    }

    void sharedBarcode()
    {
        ProductRepository& repo = t->container->productRepositoryProvider();
        const auto found = repo.getByBarcode("750100");
        QVERIFY(found.has_value());
        // Either of the two products sharing the barcode may be returned; the test does not fix
        // which one.
        QVERIFY(found->id == "p-cafe" || found->id == "p-cafe2");
        QCOMPARE(repo.searchByNameOrBarcode("750100").size(), 2);
        QVERIFY(!repo.getByBarcode("75010").has_value()); // exact match only
    }

    void relativeStock()
    {
        ProductRepository& repo = t->container->productRepositoryProvider();
        // Azúcar goes from 2 to −1, so a relative change may leave stock negative.
        repo.updateStock("p-azucar", -3);
        QCOMPARE(stockOf(t->db(), "p-azucar"), -1);
        repo.updateStock("p-azucar", 10);
        QCOMPARE(stockOf(t->db(), "p-azucar"), 9);
        repo.updateStock("no-such-id", 4); // changes nothing, no error
        // Expected sum is cafe 5 + azúcar 9 + cafe2 1 + velas 9 + pct 3 = 27. Inactive rows count,
        // and the unknown id added nothing.
        QCOMPARE(t->db().query("SELECT SUM(stock) AS s FROM products").first().value("s").toLongLong(), 5 + 9 + 1 + 9 + 3);
    }

    void stockOverflowIsRefused()
    {
        ProductRepository& repo = t->container->productRepositoryProvider();
        // A refused change must leave the row untouched, checked here as stock still 5.
        QVERIFY_THROWS_EXCEPTION(AppException, repo.updateStock("p-cafe", std::numeric_limits<qint64>::max()));
        QCOMPARE(stockOf(t->db(), "p-cafe"), 5);
        // A change in range that would leave the stock past the largest count.
        QVERIFY_THROWS_EXCEPTION(AppException, repo.updateStock("p-cafe", kMaxCount));
        QCOMPARE(stockOf(t->db(), "p-cafe"), 5);
        // 5 + (kMaxCount − 5) lands exactly on kMaxCount and is accepted, so the bound is
        // inclusive. Adding kMaxCount itself would give kMaxCount + 5 and is refused.
        repo.updateStock("p-cafe", kMaxCount - 5);
        QCOMPARE(stockOf(t->db(), "p-cafe"), kMaxCount);
        // Still usable inside a caller's transaction.
        inTransaction(t->db(), [&] { repo.updateStock("p-azucar", -2); });
        QCOMPARE(stockOf(t->db(), "p-azucar"), 0);
        // Inside the transaction Azúcar goes from 0 to 1 successfully, then p-cafe at kMaxCount +
        // 1 throws. The whole transaction rolls back, so Azúcar reads 0 again.
        QVERIFY_THROWS_EXCEPTION(AppException, inTransaction(t->db(), [&] {
            repo.updateStock("p-azucar", 1);
            repo.updateStock("p-cafe", 1);
        }));
        QCOMPARE(stockOf(t->db(), "p-azucar"), 0);
        QVERIFY(names(repo.getAll()).size() == 5);
    }

    void realStockStillMoves()
    {
        // A stock stored as a real by older data reads without its fraction and still takes changes.
        t->db().execute(QStringLiteral("UPDATE products SET stock = 2.9 WHERE id = 'p-azucar'"));
        InventoryNotifier& inventory = t->container->inventoryProvider();
        inventory.updateStock("p-azucar", 5);
        // 2.9 + 5 = 7.9. The relative change keeps the fraction in the table, while the in-memory
        // product shows 7.
        QCOMPARE(t->db().query("SELECT stock FROM products WHERE id = 'p-azucar'").first().value("stock").toDouble(), 7.9);
        QVERIFY(inventory.value().hasData());
        Product shown;
        for (const Product& p : inventory.value().value())
            if (p.id == QLatin1String("p-azucar")) shown = p;
        QCOMPARE(shown.stock, 7);
        // Edited as shown: a price change leaves the real stock alone, a typed count replaces it.
        shown.precio_venta = 23.0;
        // With no shown count the stored 7.9 is left alone; only the price changes.
        inventory.updateEditedProduct(shown, std::nullopt);
        QCOMPARE(t->db().query("SELECT stock FROM products WHERE id = 'p-azucar'").first().value("stock").toDouble(), 7.9);
        const qint64 seen = shown.stock;
        shown.stock = 4;
        // Passing the count that was shown (7) together with the edited 4 makes the typed value
        // replace the stored one.
        inventory.updateEditedProduct(shown, seen);
        QCOMPARE(stockOf(t->db(), "p-azucar"), 4);
    }

    void insertIgnoresTheGivenId_data()
    {
        QTest::addColumn<QString>("givenId");
        QTest::newRow("empty") << QString();
        QTest::newRow("existing id") << QStringLiteral("p-cafe");
    }
    void insertIgnoresTheGivenId()
    {
        QFETCH(QString, givenId);
        // activo is false here so the test can check it is stored as 0.
        Product p{givenId, "111", "Jabón", 7, 3.25, 5.5, false};
        const Product stored = t->container->productRepositoryProvider().insert(p);
        // The new id is a 36-character UUID string, generated whatever id was passed in.
        QCOMPARE(stored.id.size(), 36);
        QVERIFY(stored.id != givenId);
        QVERIFY(!QUuid::fromString(stored.id).isNull());
        const QList<Row> rows = t->db().query("SELECT * FROM products WHERE id = ?", {stored.id});
        QCOMPARE(rows.size(), 1);
        QCOMPARE(Product::fromMap(rows.first()), stored);
        QCOMPARE(rows.first().value("activo").toLongLong(), 0);
        p.id = stored.id;
        QCOMPARE(stored, p);
        // Giving an existing id must not overwrite that product: p-cafe keeps its stock of 5.
        QCOMPARE(stockOf(t->db(), "p-cafe"), 5);
    }

    void updateAndDelete()
    {
        InventoryNotifier& inventory = t->container->inventoryProvider();
        Product p = *inventory.findByBarcode("750200");
        p.nombre = "Azúcar morena";
        p.stock = 40;
        p.precio_venta = 22.0;
        p.activo = false;
        // updateProduct writes every field, including an absolute stock of 40 and activo false.
        // The renamed product is still listed because inactive rows appear in the list.
        inventory.updateProduct(p);
        const Product back = Product::fromMap(t->db().query("SELECT * FROM products WHERE id = 'p-azucar'").first());
        QCOMPARE(back, p);
        QVERIFY(names(inventory.value().value()).contains("Azúcar morena"));

        // A sale line naming the product stays as it is.
        inventory.deleteProduct("p-azucar");
        QVERIFY(!names(inventory.value().value()).contains("Azúcar morena"));
        inventory.deleteProduct("p-azucar"); // nothing left to delete: not an error
        // One of the five seeded products was removed, and the second delete changed nothing.
        QCOMPARE(inventory.value().value().size(), 4);
    }

    void toggleUsesTheRecordPassedIn()
    {
        InventoryNotifier& inventory = t->container->inventoryProvider();
        // Position 0 is Azúcar because the list is ordered by name, and it stays there whatever
        // its flag.
        const Product stale = inventory.value().value().at(0); // Azúcar, read as active
        QVERIFY(stale.activo);
        // Changes the flag behind the notifier's back, so the notifier's copy is now stale.
        t->container->productRepositoryProvider().setActive(stale.id, false);
        inventory.toggleProductActive(stale); // writes the opposite of the stale "true"
        QCOMPARE(t->db().query("SELECT activo FROM products WHERE id = ?", {stale.id}).first().value("activo").toLongLong(), 0);
        Product withdrawn = stale;
        withdrawn.activo = false;
        // The passed record says inactive, so toggling writes active, and the in-memory list
        // reflects that.
        inventory.toggleProductActive(withdrawn);
        QVERIFY(inventory.value().value().at(0).activo);
    }

    void singleChangesUpdateTheListInMemory_data()
    {
        QTest::addColumn<QString>("change");
        // Whether the product is changed where it lies, or the list changes shape.
        QTest::addColumn<bool>("inPlace");
        // Only the stock changes, so the product keeps its position in the list.
        QTest::newRow("+") << "plus" << true;
        // Velas goes from 9 to −11. It is inactive yet still in the list, so its row is reported.
        QTest::newRow("-") << "minus" << true;
        QTest::newRow("edit price") << "price" << true;
        QTest::newRow("rename moves it") << "rename" << false;
        QTest::newRow("edit with stock shown") << "edited" << false;
        QTest::newRow("withdraw") << "toggle" << true;
        QTest::newRow("delete") << "delete" << false;
        QTest::newRow("add") << "add" << false;
    }
    // For each change, checks the signal count, the list contents and which rows were reported as
    // changed in place.
    void singleChangesUpdateTheListInMemory()
    {
        QFETCH(QString, change);
        QFETCH(bool, inPlace);
        InventoryNotifier& inventory = t->container->inventoryProvider();
        QList<AsyncValue<QList<Product>>::Kind> kinds;
        std::optional<QList<qsizetype>> rows;
        // Records the state kind and the reported rows at every emission of changed.
        connect(&inventory, &StateHolder::changed, this, [&] {
            kinds << inventory.value().kind();
            rows = inventory.updatedRows();
        });
        // findByBarcode may return either café product; the row search below uses whichever id
        // came back.
        Product cafe = *inventory.findByBarcode("750100");
        qsizetype row = -1;
        // Finds the target's position before the change, which is the row an in-place update must
        // report.
        for (qsizetype i = 0; i < inventory.value().value().size(); ++i)
            if (inventory.value().value()[i].id == (change == "minus" ? QString("p-velas") : cafe.id)) row = i;
        if (change == "plus") inventory.updateStock(cafe.id, 1);
        else if (change == "minus") inventory.updateStock("p-velas", -20);
        else if (change == "price") {
            cafe.precio_venta = 19.25;
            inventory.updateProduct(cafe);
        } else if (change == "rename") {
            cafe.nombre = "Zanahoria";
            cafe.codigo_barras = "ZX-9";
            inventory.updateProduct(cafe);
        } else if (change == "edited") {
            const qint64 shown = cafe.stock;
            cafe.nombre = "Ácido";
            cafe.stock = 7;
            inventory.updateEditedProduct(cafe, shown);
        } else if (change == "toggle") inventory.toggleProductActive(cafe);
        else if (change == "delete") inventory.deleteProduct(cafe.id);
        else inventory.addProduct(Product{"", "222", "Arroz", 1, 1, 2, true});

        // One data state, no loading in between (no list read again), and the list is exactly
        // what a fresh read of the table gives, in the same order, its search keys included.
        using K = AsyncValue<QList<Product>>::Kind;
        // Exactly one emission, already holding data, shows the list was never reloaded.
        QCOMPARE(kinds, QList<K>({K::Data}));
        QCOMPARE(inventory.value().value(), t->container->productRepositoryProvider().getAll());
        QCOMPARE(names(inventory.searchByNameOrBarcode("a")),
                 names(t->container->productRepositoryProvider().searchByNameOrBarcode("a")));
        QCOMPARE(names(inventory.searchByNameOrBarcode("zx")),
                 names(t->container->productRepositoryProvider().searchByNameOrBarcode("zx")));
        // Watchers are told which row changed where it lies, and only while they are told.
        using Rows = std::optional<QList<qsizetype>>;
        // In-place changes report only the target's row, while changes that reshape the list
        // report none.
        QCOMPARE(rows, inPlace ? Rows(QList<qsizetype>{row}) : Rows());
        // The rows are readable only during the emission and cleared afterwards.
        QVERIFY(!inventory.updatedRows());
    }

    // After a sale only the products sold change, where they lie in the list held in memory
    // (its storage is not copied), and watchers are told those rows.
    void aSaleChangesOnlyTheProductsSold()
    {
        InventoryNotifier& inventory = t->container->inventoryProvider();
        inventory.updateStock("p-velas", 1); // the index of rows is made before the list is looked at
        // Saved to prove below that the list's buffer was modified in place rather than
        // reallocated.
        const Product* storage = inventory.value().value().constData();
        QList<AsyncValue<QList<Product>>::Kind> kinds;
        std::optional<QList<qsizetype>> rows;
        connect(&inventory, &StateHolder::changed, this, [&] {
            kinds << inventory.value().kind();
            rows = inventory.updatedRows();
        });
        // The stock is lowered directly in the table, so the notifier list must catch up with the
        // database through applySale alone.
        t->db().execute("UPDATE products SET stock = stock - 3 WHERE id = 'p-velas'");
        t->db().execute("UPDATE products SET stock = stock - 2 WHERE id = 'p-azucar'");
        // Two lines of one product, and a manual line that is no product.
        inventory.applySale({SaleItem{"p-velas", "Velas", 1, 1, 1}, SaleItem{"p-azucar", "Azúcar", 2, 1, 2},
                             SaleItem{"manual_1", "Bolsa", 4, 1, 4}, SaleItem{"p-velas", "Velas", 2, 1, 2}});
        using K = AsyncValue<QList<Product>>::Kind;
        QCOMPARE(kinds, QList<K>({K::Data}));
        QCOMPARE(inventory.value().value(), t->container->productRepositoryProvider().getAll());
        // Azúcar sits at row 0 and Velas at row 4 of the name-ordered list. Velas is reported once
        // despite two lines, and the rows come out ascending even though Velas was sold first.
        QCOMPARE(rows, std::optional(QList<qsizetype>{0, 4}));
        // Same buffer address, so the list was never detached or copied.
        QCOMPARE(inventory.value().value().constData(), storage);
    }

    void failuresPropagateWithoutReload()
    {
        InventoryNotifier& inventory = t->container->inventoryProvider();
        t->db().executeScript(QStringLiteral("DROP TABLE products"));
        QSignalSpy spy(&inventory, &StateHolder::changed);
        // With the table gone, each write fails with the database's error.
        QVERIFY_THROWS_EXCEPTION(DatabaseError, inventory.updateStock("p-cafe", 1));
        QVERIFY_THROWS_EXCEPTION(DatabaseError, inventory.addProduct(Product{"", "333", "Sal", 1, 1, 2, true}));
        // An empty product is rejected by validation with an AppException before any database
        // call.
        QVERIFY_THROWS_EXCEPTION(AppException, inventory.addProduct(Product{})); // refused before the database
        QVERIFY_THROWS_EXCEPTION(DatabaseError, inventory.toggleProductActive(Product{}));
        // The search reads the list held in memory, so it still answers from it.
        QCOMPARE(names(inventory.searchByNameOrBarcode("caf")), QStringList({"Cafe soluble", "Café molido"}));
        // No failed call emitted changed, so watchers never saw a reload.
        QCOMPARE(spy.count(), 0);
        QVERIFY(inventory.value().hasData()); // the old list stays until a reload

        // A change whose product cannot be read back cannot be logged: it is refused, and undone.
        t->db().executeScript(QStringLiteral("CREATE TABLE products (id TEXT PRIMARY KEY, stock INTEGER)"));
        t->db().execute(QStringLiteral("INSERT INTO products VALUES ('p-cafe', 1)"));
        QVERIFY_THROWS_EXCEPTION(DatabaseError, inventory.updateStock("p-cafe", 1));
        // The stock is still 1, so the write was rolled back.
        QCOMPARE(t->db().query(QStringLiteral("SELECT stock FROM products")).first().value("stock").toInt(), 1);
        QCOMPARE(spy.count(), 0);
        t->db().executeScript(QStringLiteral("DROP TABLE products"));

        inventory.loadProducts(); // never throws: the failure becomes the state
        QVERIFY(inventory.value().hasError());
        QVERIFY(inventory.value().errorMessage().contains("no such table"));
        // Loading emitted changed twice and ended holding the error.
        QCOMPARE(spy.count(), 2);
        // Without a list the search asks the table, and its failure comes through.
        QVERIFY_THROWS_EXCEPTION(DatabaseError, inventory.searchByNameOrBarcode("x"));
    }

    void bulkProducts()
    {
        BulkProductsNotifier& bulk = t->container->bulkProductsProvider();
        // A fresh database holds no bulk products.
        QVERIFY(bulk.value().isEmpty());
        bulk.addProduct(BulkProduct{"1709650029120", "Queso", 120.0});
        bulk.addProduct(BulkProduct{"1709650029121", "Frijol", 32.5});
        QCOMPARE(bulk.value().size(), 2);
        // Two saved within the same millisecond collide on the id: the user reads why, in Spanish.
        try {
            bulk.addProduct(BulkProduct{"1709650029120", "Azúcar", 28.0});
            QFAIL("a second bulk product was stored under a taken id");
        } catch (const AppException& e) {
            QCOMPARE(e.message(),
                     QStringLiteral("Ya existe un producto a granel con ese identificador; vuelva a guardarlo"));
        }
        QCOMPARE(bulk.value().size(), 2);
        // After the rejected add the list holds only Queso and Frijol, with Frijol first.
        QCOMPARE(bulk.value().first().nombre, QStringLiteral("Frijol"));
        QCOMPARE(bulk.value().first().id, QStringLiteral("1709650029121"));
        bulk.updateProduct(BulkProduct{"1709650029120", "Queso fresco", 130.0});
        // Updating keeps the id and replaces the name and price; the updated entry is last in the
        // list.
        QCOMPARE(bulk.value().last(), (BulkProduct{"1709650029120", "Queso fresco", 130.0}));
        bulk.deleteProduct("1709650029121");
        QCOMPARE(bulk.value().size(), 1);

        // A later failed load propagates and keeps the list; a failed change does not reload.
        t->db().executeScript(QStringLiteral("ALTER TABLE bulk_products RENAME TO bulk_gone"));
        QSignalSpy spy(&bulk, &StateHolder::changed);
        // Unlike the inventory notifier, the bulk notifier's loadProducts throws when called
        // directly.
        QVERIFY_THROWS_EXCEPTION(DatabaseError, bulk.loadProducts());
        QVERIFY_THROWS_EXCEPTION(DatabaseError, bulk.addProduct(BulkProduct{"9", "X", 1}));
        QCOMPARE(spy.count(), 0);
        // Neither failure emitted changed, and the one remaining product is still held.
        QCOMPARE(bulk.value().size(), 1);
    }

    void bulkLoadFailureAtCreationOnlyReachesTheConsole()
    {
        // The table is dropped before the provider is created, so the provider's first load fails
        // at construction.
        t->db().executeScript(QStringLiteral("DROP TABLE bulk_products"));
        BulkProductsNotifier& bulk = t->container->bulkProductsProvider(); // must not throw
        QVERIFY(bulk.value().isEmpty());
    }

private:
    // Owned per test, created in init and destroyed in cleanup.
    std::unique_ptr<TestDb> t;
};

// Runs the tests with a core application only, since none of these tests shows widgets.
QTEST_GUILESS_MAIN(TestProductStore)
#include "tst_product_store.moc"
