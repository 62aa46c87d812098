/*
 * Drives the sales flow through processSale and processCreditSale on the sales provider, and
 * through createSale on the repository directly. Each case builds its own Shop, with its own
 * database and clock, and fills per-account carts. It then checks the returned sale, the stored
 * rows, stock, debts, cash movements and the in-memory lists. Refusals are read through
 * money::refusal as message text. After any refused or rolled-back sale, Shop::footprint must
 * match a snapshot taken before, and the cart must still hold its lines.
 */
#include "money_fixture.h"

#include "core/errors.h"
#include "providers/auth_provider.h"
#include "providers/cart_provider.h"
#include "providers/cash_provider.h"
#include "providers/inventory_provider.h"
#include "providers/reports_provider.h"
#include "providers/sales_provider.h"
#include "repositories/cash_repository.h"
#include "repositories/product_repository.h"

#include <QTest>

namespace {

// A shop with two products, a signed-in cashier and an open register.
struct Shop {
    // Each Shop owns a new database, so cases share no rows.
    TestDb t;
    User cajero;
    Product arroz;
    Product frijol;
    // Left empty when the register is not opened.
    std::optional<CashSession> session;

    // Signing in and opening are optional so that each precondition failure can be built. The
    // register opens with 200, which the closing summary later reports as montoInicial.
    explicit Shop(bool signedIn = true, bool open = true)
    {
        cajero = money::user(t, "cajero");
        arroz = money::storeProduct(t, "arroz", "Arroz", 10, 12.50);
        frijol = money::storeProduct(t, "frijol", "Frijol", 5, 7.25);
        if (signedIn) t.container->authProvider().set(cajero);
        if (open) session = t.container->cashSessionProvider().openSession(cajero.id, 200);
        t.clock.advanceMicros(123456); // the sale's time has microseconds
    }
    ProviderContainer& c() { return *t.container; }
    // Each account number has its own cart; a sale on one account clears only that cart.
    CartNotifier& cart(int account = 0) { return c().cartByAccountProvider(account); }
    void add(const Product& p, int units, int account = 0)
    {
        // One addProduct call per unit; units of one product end up as a single cart line.
        for (int i = 0; i < units; ++i) cart(account).addProduct(p);
    }
    // Tables a failed sale must leave as they were.
    QList<qint64> footprint()
    {
        // In order: the counts of sales, sale_items, cash_movements and debts, then the stock of
        // arroz and frijol.
        return {money::count(t, "sales"), money::count(t, "sale_items"), money::count(t, "cash_movements"),
                money::count(t, "debts"), money::stockOf(t, "arroz"), money::stockOf(t, "frijol")};
    }
};

using money::refusal;

} // namespace

class TestSales : public QObject {
    Q_OBJECT
private slots:
    void checksInOrder_data();
    void checksInOrder();
    void stockMessage_data();
    void stockMessage();
    void stockMessageKeepsNameAsTyped();
    void storedRows_data();
    void storedRows();
    void manualLineTouchesNoStock();
    void failedTransactionLeavesNoHalfSale();
    void refusesCorruptSaleValues();
    void cashExampleBothWays();
    void creditSaleNewAccount();
    void creditSaleExistingAccount();
    void creditSaleIsAtomic_data();
    void creditSaleIsAtomic();
    void listsInMemoryFollowTheSale_data();
    void listsInMemoryFollowTheSale();
    void committedSaleIsDoneWhenTheRefreshFails_data();
    void committedSaleIsDoneWhenTheRefreshFails();
};

// The checks run in order: sign-in first (the first row also has a closed register and an empty
// cart), then an open register (reported even with a full cart), then a non-empty cart.
void TestSales::checksInOrder_data()
{
    QTest::addColumn<bool>("signedIn");
    QTest::addColumn<bool>("open");
    QTest::addColumn<bool>("filled");
    QTest::addColumn<QString>("message");
    QTest::newRow("nobody signed in") << false << false << false << "No hay usuario autenticado";
    QTest::newRow("register closed, empty cart") << true << false << false << "No hay caja abierta";
    QTest::newRow("register closed, full cart") << true << false << true << "No hay caja abierta";
    QTest::newRow("empty cart") << true << true << false << "El carrito está vacío";
}

// For every payment type, both sale entry points must give the same refusal and leave the tables
// and cart as they were.
void TestSales::checksInOrder()
{
    QFETCH(bool, signedIn);
    QFETCH(bool, open);
    QFETCH(bool, filled);
    QFETCH(QString, message);
    // The credit call does not use tipo, so under each precondition it is checked once per loop
    // pass.
    for (const QString& tipo : {QStringLiteral("efectivo"), QStringLiteral("tarjeta"), QStringLiteral("fiado")}) {
        Shop s(signedIn, open);
        if (filled) s.add(s.arroz, 2);
        const QList<CartItem> before = s.cart().value();
        const QList<qint64> footprint = s.footprint();
        QCOMPARE(refusal([&] { s.c().salesProvider().processSale(0, tipo); }), message);
        QCOMPARE(refusal([&] {
                     s.c().salesProvider().processCreditSale(0, CreditAccountChoice::newAccount("Ana"));
                 }),
                 message);
        QCOMPARE(s.footprint(), footprint);
        QCOMPARE(s.cart().value(), before);
    }
}

// Each row lists stocks and cart quantities for products P0, P1 and so on, and the message for the
// first line asking more than its stock.
void TestSales::stockMessage_data()
{
    QTest::addColumn<QList<qint64>>("stocks");
    QTest::addColumn<QList<int>>("quantities");
    QTest::addColumn<QString>("message");
    QTest::newRow("2 available, 3 asked")
        << QList<qint64>{2} << QList<int>{3} << "Stock insuficiente para \"P0\" (disponible: 2, solicitado: 3)";
    QTest::newRow("none available")
        << QList<qint64>{0} << QList<int>{1} << "Stock insuficiente para \"P0\" (disponible: 0, solicitado: 1)";
    // P0 asks 5 of 5, P1 asks 4 of 1 and P2 asks 2 of 0; the message names P1, the first short
    // line, not P2.
    QTest::newRow("first short line named")
        << QList<qint64>{5, 1, 0} << QList<int>{5, 4, 2}
        << "Stock insuficiente para \"P1\" (disponible: 1, solicitado: 4)";
    // A negative recorded stock is reported as it stands.
    QTest::newRow("negative recorded stock")
        << QList<qint64>{-3} << QList<int>{1} << "Stock insuficiente para \"P0\" (disponible: -3, solicitado: 1)";
}

void TestSales::stockMessage()
{
    QFETCH(QList<qint64>, stocks);
    QFETCH(QList<int>, quantities);
    QFETCH(QString, message);
    Shop s;
    // Product p<i> gets name P<i>, price 1 and the row's stock, then quantities[i] units go in the
    // cart.
    for (int i = 0; i < stocks.size(); ++i)
        s.add(money::storeProduct(s.t, QStringLiteral("p%1").arg(i), QStringLiteral("P%1").arg(i), stocks[i], 1),
              quantities[i]);
    const QList<qint64> footprint = s.footprint();
    QCOMPARE(refusal([&] { s.c().salesProvider().processSale(0, "efectivo"); }), message);
    QCOMPARE(s.footprint(), footprint);
    QCOMPARE(s.cart().value().size(), stocks.size());

    // The stock recorded in the line is what counts, not the database's.
    s.t.db().execute("UPDATE products SET stock = 1000");
    // All stock in the file is now 1000, yet the same refusal follows, because the check uses the
    // stock carried in the cart line.
    QCOMPARE(refusal([&] { s.c().salesProvider().processSale(0, "efectivo"); }), message);
}

void TestSales::stockMessageKeepsNameAsTyped()
{
    Shop s;
    // The name holds %1 and %2, which must appear literally, so the name is not passed through a
    // further argument substitution.
    s.add(money::storeProduct(s.t, "vino", "Vino %2 tinto %1", 1, 90), 2);
    QCOMPARE(refusal([&] { s.c().salesProvider().processSale(0, "efectivo"); }),
             QStringLiteral("Stock insuficiente para \"Vino %2 tinto %1\" (disponible: 1, solicitado: 2)"));
}

void TestSales::storedRows_data()
{
    QTest::addColumn<QString>("tipo");
    QTest::addColumn<QString>("suffix"); // of the movement's description; empty when none is written
    QTest::newRow("cash") << "efectivo" << "";
    QTest::newRow("card") << "tarjeta" << " (Tarjeta)";
    // "-" marks credit, for which no cash movement is written at all.
    QTest::newRow("credit") << "fiado" << "-";
}

// Checks a two-line sale end to end: the returned sale, the sales row and its items, the stock
// decrement, that only account 0's cart is cleared, the inventory list, and the single cash
// movement (none for credit).
void TestSales::storedRows()
{
    QFETCH(QString, tipo);
    QFETCH(QString, suffix);
    Shop s;
    s.add(s.arroz, 2);
    s.add(s.frijol, 3);
    s.cart(1).addProduct(s.arroz);
    InventoryNotifier& inventory = s.c().inventoryProvider();
    const Sale sale = s.c().salesProvider().processSale(0, tipo);

    // 2 × 12.50 + 3 × 7.25 = 25 + 21.75 = 46.75.
    QCOMPARE(sale.total, 2 * 12.50 + 3 * 7.25);
    QCOMPARE(sale.tipo_pago, tipo);
    QCOMPARE(sale.fecha, nowText(s.t.clock));
    QVERIFY(sale.fecha.endsWith(".243456")); // 120 ms from the fixture plus 123456 us
    QCOMPARE(sale.items.size(), 2);
    QCOMPARE(sale.items[1].subtotal, 3 * 7.25);

    const Row row = s.t.db().query("SELECT * FROM sales").first();
    // For a stored row, fromMap with an explicit empty second argument must equal the one-argument
    // form.
    QCOMPARE(Sale::fromMap(row), Sale::fromMap(row, {}));
    QCOMPARE(row.value("id_usuario").toString(), s.cajero.id);
    QCOMPARE(row.value("id_caja_sesion").toString(), s.session->id);
    QCOMPARE(row.value("fecha").toString(), sale.fecha);
    QCOMPARE(s.c().salesRepositoryProvider().getSaleItems(sale.id), sale.items);

    // 10 − 2 = 8 and 5 − 3 = 2; the unit of arroz in account 1's cart is not sold.
    QCOMPARE(money::stockOf(s.t, "arroz"), 8);
    QCOMPARE(money::stockOf(s.t, "frijol"), 2);
    QVERIFY(s.cart().value().isEmpty());
    QCOMPARE(s.cart(1).value().size(), 1); // the other account keeps its cart
    QVERIFY(inventory.value().hasData());
    for (const Product& p : inventory.value().value())
        if (p.id == "arroz") QCOMPARE(p.stock, 8);

    const QList<CashMovement>& shown = s.c().cashMovementsProvider().value();
    if (suffix == "-") {
        QCOMPARE(money::count(s.t, "cash_movements"), 0);
        QVERIFY(shown.isEmpty());
        return;
    }
    QCOMPARE(shown.size(), 1);
    const CashMovement& m = shown.first();
    QCOMPARE(m.monto, sale.total);
    QCOMPARE(m.tipo, QStringLiteral("entrada"));
    QCOMPARE(m.motivo, QStringLiteral("Venta"));
    QCOMPARE(m.metodo_pago, tipo);
    // "Venta #", the first 8 characters of the sale id, then the suffix: nothing for cash, "
    // (Tarjeta)" for card.
    QCOMPARE(*m.descripcion, QStringLiteral("Venta #") + sale.id.left(8) + suffix);
    QCOMPARE(m.fecha, sale.fecha);
    QCOMPARE(m.id_usuario, s.cajero.id);
    QCOMPARE(m.id_caja_sesion, s.session->id);
}

// A line whose id starts with manual_ is sold at its price (35 here) and moves no product's stock.
void TestSales::manualLineTouchesNoStock()
{
    Shop s;
    s.cart().addProduct(money::product("manual_" + newUuid(), "Jamón 200g", 999, 35));
    const QList<qint64> stocks{money::stockOf(s.t, "arroz"), money::stockOf(s.t, "frijol")};
    const Sale sale = s.c().salesProvider().processSale(0, "efectivo");
    QCOMPARE(sale.total, 35.0);
    QCOMPARE(sale.items.size(), 1);
    QVERIFY(sale.items[0].id_producto.startsWith("manual_"));
    QCOMPARE((QList<qint64>{money::stockOf(s.t, "arroz"), money::stockOf(s.t, "frijol")}), stocks);
}

void TestSales::failedTransactionLeavesNoHalfSale()
{
    // Run twice: the abort falls either on the cash movement insert or on the second sale item
    // insert.
    for (const QString& table : {QStringLiteral("cash_movements"), QStringLiteral("sale_items")}) {
        Shop s;
        s.add(s.arroz, 2);
        s.add(s.frijol, 1);
        const QList<CartItem> before = s.cart().value();
        const QList<qint64> footprint = s.footprint();
        // The failure comes after the sale row and at least one stock decrement.
        s.t.db().executeScript(QStringLiteral("CREATE TRIGGER t BEFORE INSERT ON %1 WHEN "
                                              "(SELECT COUNT(*) FROM sale_items) > 0 OR '%1' = 'cash_movements' "
                                              "BEGIN SELECT RAISE(ABORT, 'boom'); END").arg(table));
        // The sale_items trigger fires once one item row exists, so the first line and its stock
        // decrement are in before the abort; the cash_movements trigger fires on any insert.
        // Either way, the footprint and cart must match the snapshot.
        QVERIFY_THROWS_EXCEPTION(DatabaseError, s.c().salesProvider().processSale(0, "efectivo"));
        QCOMPARE(s.footprint(), footprint);
        QCOMPARE(s.cart().value(), before);
        // Straight to the repository: the sale row is rolled back with its failed movement.
        if (table == QLatin1String("cash_movements")) {
            // No lines, card payment, total 5. The sale row goes in, the movement insert aborts,
            // and the counts must still match, so the row went back with it.
            QVERIFY_THROWS_EXCEPTION(DatabaseError, s.c().salesRepositoryProvider().createSale(
                                                        s.session->id, s.cajero.id, {}, "tarjeta", 5));
            QCOMPARE(s.footprint(), footprint);
        }
    }
}

// createSale itself refuses a negative total, a NaN total, and a line with negative quantity, each
// with a message, and stores nothing.
void TestSales::refusesCorruptSaleValues()
{
    Shop s;
    SalesRepository& repo = s.c().salesRepositoryProvider();
    SaleItem line{"arroz", "Arroz", 1, 12.5, 12.5};
    SaleItem negative{"arroz", "Arroz", -4, 12.5, -50};
    const QList<qint64> footprint = s.footprint();
    QVERIFY(!refusal([&] { repo.createSale(s.session->id, s.cajero.id, {line}, "efectivo", -12.5); }).isEmpty());
    QVERIFY(!refusal([&] { repo.createSale(s.session->id, s.cajero.id, {line}, "efectivo", qQNaN()); }).isEmpty());
    QVERIFY(!refusal([&] { repo.createSale(s.session->id, s.cajero.id, {negative}, "efectivo", 0); }).isEmpty());
    QCOMPARE(s.footprint(), footprint);
}

// Expected cash is 200 initial + 50 cash sales − 30 withdrawn = 220. The 100 card sale counts in
// ventasTarjeta and in ventasTotales (150) but not in the expected cash. The credit sale adds
// nothing.
void TestSales::cashExampleBothWays()
{
    Shop s;
    CashSessionNotifier& register_ = s.c().cashSessionProvider();
    s.cart().addProduct(money::product("manual_a", "Queso", 999, 50));
    s.c().salesProvider().processSale(0, "efectivo");
    s.cart(1).addProduct(money::product("manual_b", "Carne", 999, 100));
    s.c().salesProvider().processSale(1, "tarjeta");
    s.c().cashMovementsProvider().addMovement(std::nullopt, s.session->id, s.cajero.id, "Retiro", 30);
    // A credit sale and a sessionless payment change nothing here.
    s.add(s.arroz, 1);
    s.c().salesProvider().processCreditSale(0, CreditAccountChoice::newAccount("Ana"));
    const CashClosingSummary summary = register_.closeSession();
    QCOMPARE(summary.value("montoInicial"), 200.0);
    QCOMPARE(summary.value("ventasEfectivo"), 50.0);
    QCOMPARE(summary.value("ventasTarjeta"), 100.0);
    QCOMPARE(summary.value("ventasTotales"), 150.0);
    QCOMPARE(summary.value("salidas"), 30.0);
    QCOMPARE(summary.value("montoEsperado"), 220.0);
    // The expected amount is also written to the session row.
    QCOMPARE(*s.c().cashRepositoryProvider().getSessionById(s.session->id)->monto_final_esperado, 220.0);
    // Once closed, no register is open for further sales.
    QCOMPARE(refusal([&] { s.c().salesProvider().processSale(0, "efectivo"); }), QStringLiteral("No hay caja abierta"));
}

void TestSales::creditSaleNewAccount()
{
    Shop s;
    s.add(s.arroz, 2);
    s.add(s.frijol, 1);
    // 2 × 12.50 + 7.25 = 32.25. The new debt points at the sale with the whole amount pending, and
    // no cash movement is written.
    const CreditSaleResult r = s.c().salesProvider().processCreditSale(0, CreditAccountChoice::newAccount("Juan Pérez"));
    QCOMPARE(r.sale.tipo_pago, QStringLiteral("fiado"));
    QCOMPARE(r.sale.total, 32.25);
    QCOMPARE(r.debt.id_venta, r.sale.id);
    QCOMPARE(r.debt.nombreCliente, QStringLiteral("Juan Pérez"));
    QCOMPARE(r.debt.monto_original, 32.25);
    QCOMPARE(r.debt.monto_pendiente, 32.25);
    QVERIFY(!r.debt.pagado);
    QCOMPARE(s.c().debtRepositoryProvider().getAllDebts(), QList<Debt>{r.debt});
    QCOMPARE(money::count(s.t, "cash_movements"), 0);
    QCOMPARE(money::stockOf(s.t, "arroz"), 8);
    QVERIFY(s.cart().value().isEmpty());
    QCOMPARE(s.c().debtRepositoryProvider().getDebtSalesWithItems(r.debt.id_venta), QList<Sale>{r.sale});

    // A blank name is refused after the sale checks, and nothing is stored.
    s.add(s.arroz, 1);
    const QList<qint64> footprint = s.footprint();
    // "  " counts as blank, so the name is checked after trimming.
    QCOMPARE(refusal([&] { s.c().salesProvider().processCreditSale(0, CreditAccountChoice::newAccount("  ")); }),
             QStringLiteral("Ingrese el nombre del cliente"));
    QCOMPARE(s.footprint(), footprint);
    QCOMPARE(s.cart().value().size(), 1);
}

// Charging a paid account reuses its row: the sale id is appended to id_venta after a comma, the
// original goes from 80 to 80 + 4 × 12.50 = 130, the pending goes from 0 to 50, and pagado turns
// false again.
void TestSales::creditSaleExistingAccount()
{
    Shop s;
    DebtRepository& debts = s.c().debtRepositoryProvider();
    const Debt settled = debts.createDebt("old-sale", "Ana", 80);
    debts.markAsPaid(settled.id, "efectivo");
    s.add(s.arroz, 4);
    const CreditSaleResult r = s.c().salesProvider().processCreditSale(0, CreditAccountChoice::existingAccount(settled.id));
    QCOMPARE(r.debt.id, settled.id);
    QCOMPARE(r.debt.id_venta, "old-sale," + r.sale.id);
    QCOMPARE(r.debt.monto_original, 130.0);
    QCOMPARE(r.debt.monto_pendiente, 50.0);
    QVERIFY(!r.debt.pagado);
    QCOMPARE(debts.getAllDebts(), QList<Debt>{r.debt});
    QCOMPARE(money::count(s.t, "cash_movements"), 1); // the earlier payment only
}

// The sabotage makes the debts insert or update abort inside the database, or removes the account
// before the sale so the provider refuses it by message.
void TestSales::creditSaleIsAtomic_data()
{
    QTest::addColumn<bool>("existing");
    QTest::addColumn<QString>("sabotage"); // SQL run before the sale
    QTest::addColumn<QString>("message");  // of an AppException; empty for a database failure
    QTest::newRow("new account insert fails")
        << false << "CREATE TRIGGER t BEFORE INSERT ON debts BEGIN SELECT RAISE(ABORT, 'boom'); END" << "";
    QTest::newRow("existing account update fails")
        << true << "CREATE TRIGGER t BEFORE UPDATE ON debts BEGIN SELECT RAISE(ABORT, 'boom'); END" << "";
    QTest::newRow("existing account deleted meanwhile")
        << true << "DELETE FROM debts" << "La cuenta de fiado ya no existe";
}

void TestSales::creditSaleIsAtomic()
{
    QFETCH(bool, existing);
    QFETCH(QString, sabotage);
    QFETCH(QString, message);
    Shop s;
    // The debt is created before the sabotage runs, so a trigger cannot block this setup.
    const Debt debt = s.c().debtRepositoryProvider().createDebt("old-sale", "Ana", 10);
    s.add(s.arroz, 2);
    s.add(s.frijol, 1, 0);
    s.t.db().executeScript(sabotage);
    const QList<CartItem> before = s.cart().value();
    const QList<qint64> footprint = s.footprint();
    const QList<Row> debtsBefore = s.t.db().query("SELECT * FROM debts");
    const CreditAccountChoice choice =
        existing ? CreditAccountChoice::existingAccount(debt.id) : CreditAccountChoice::newAccount("Luis");
    if (message.isEmpty())
        QVERIFY_THROWS_EXCEPTION(DatabaseError, s.c().salesProvider().processCreditSale(0, choice));
    else
        QCOMPARE(refusal([&] { s.c().salesProvider().processCreditSale(0, choice); }), message);
    // The sale row, items, stock decrements and debt change are all undone together, and the cart
    // is kept.
    QCOMPARE(s.footprint(), footprint);
    QCOMPARE(s.t.db().query("SELECT * FROM debts"), debtsBefore);
    QCOMPARE(s.cart().value(), before);
}

// After a sale the product list and the movements shown are brought up to date in memory; they
// must end exactly as reading them again from the file would give them.
void TestSales::listsInMemoryFollowTheSale_data()
{
    QTest::addColumn<QString>("tipoPago");
    QTest::addColumn<QString>("shown"); // the session whose movements were on screen
    for (const char* tipo : {"efectivo", "tarjeta", "fiado"}) {
        QTest::newRow(qPrintable(QStringLiteral("%1, this session").arg(tipo))) << tipo << "this";
        QTest::newRow(qPrintable(QStringLiteral("%1, none shown").arg(tipo))) << tipo << "none";
        QTest::newRow(qPrintable(QStringLiteral("%1, another session").arg(tipo))) << tipo << "other";
    }
}

// Each of two sales must leave the inventory list equal to getAll, and the movements list equal to
// this session's stored movements. This holds even when nothing, or another session's movements,
// was on screen before the first sale.
void TestSales::listsInMemoryFollowTheSale()
{
    QFETCH(QString, tipoPago);
    QFETCH(QString, shown);
    Shop s;
    CashMovementsNotifier& movements = s.c().cashMovementsProvider();
    InventoryNotifier& inventory = s.c().inventoryProvider();
    // Written through the repository rather than the notifier, so the shown list holds it only
    // after a load.
    s.c().cashRepositoryProvider().addMovement(std::nullopt, s.session->id, s.cajero.id, "Retiro", 5);
    if (shown == QLatin1String("this")) movements.loadMovements(s.session->id);
    if (shown == QLatin1String("other")) movements.loadMovements(QStringLiteral("otra-sesion"));
    for (int sale = 0; sale < 2; ++sale) {
        // Keeps the two sales at distinct times.
        s.t.clock.advanceMicros(1000);
        s.add(s.arroz, 2);
        s.add(s.frijol, 1);
        s.cart().addProduct(money::product("manual_x", "Cargo", 999, 20));
        if (tipoPago == QLatin1String("fiado"))
            s.c().salesProvider().processCreditSale(0, CreditAccountChoice::newAccount("Rosa"));
        else
            s.c().salesProvider().processSale(0, tipoPago);
        QCOMPARE(inventory.value().value(), s.c().productRepositoryProvider().getAll());
        QCOMPARE(movements.value(), s.c().cashRepositoryProvider().getMovements(s.session->id));
    }
    // 10 − 2 × 2 = 6 after the two sales.
    QCOMPARE(money::stockOf(s.t, "arroz"), 6);
    // The search reads the same list.
    QCOMPARE(inventory.searchByNameOrBarcode("Arroz").first().stock, 6);
}

// A sale that committed is done, whatever happens while the lists catch up; reporting it as
// failed would make the cashier ring it up a second time.
void TestSales::committedSaleIsDoneWhenTheRefreshFails_data()
{
    QTest::addColumn<bool>("credit");
    QTest::newRow("cash sale") << false;
    QTest::newRow("credit sale") << true;
}

// A movement with a non-numeric amount and a product with non-numeric stock make the lists fail to
// load. The sale must still return its total of 3 × 12.50 = 37.5, be stored once, take arroz from
// 10 to 7 and clear the cart, while the inventory list stays in error.
void TestSales::committedSaleIsDoneWhenTheRefreshFails()
{
    QFETCH(bool, credit);
    Shop s;
    // Rows that cannot be read back: the product list and the session's movements fail to load.
    s.t.db().execute(QStringLiteral("INSERT INTO cash_movements (id, id_caja_sesion, id_usuario, monto, tipo, motivo, "
                                    "fecha) VALUES ('roto', ?, 'u', 'no es un número', 'salida', 'x', '2024-01-01')"),
                     {s.session->id});
    s.t.db().execute(QStringLiteral("INSERT INTO products (id, codigo_barras, nombre, stock) "
                                    "VALUES ('roto', '1', 'Roto', 'muchos')"));
    // The list is already in an error state before the sale starts.
    QVERIFY(s.c().inventoryProvider().value().hasError());
    s.add(s.arroz, 3);
    if (credit)
        QCOMPARE(s.c().salesProvider().processCreditSale(0, CreditAccountChoice::newAccount("Rosa")).sale.total, 37.5);
    else
        QCOMPARE(s.c().salesProvider().processSale(0, "efectivo").total, 37.5);
    QCOMPARE(money::count(s.t, "sales"), 1);
    QCOMPARE(money::stockOf(s.t, "arroz"), 7);
    QVERIFY(s.cart().value().isEmpty());
    QVERIFY(s.c().inventoryProvider().value().hasError());
}

QTEST_GUILESS_MAIN(TestSales)
#include "tst_sales.moc"
