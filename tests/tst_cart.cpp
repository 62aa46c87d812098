/*
 * Tests the per-account carts that the container hands out: a CartNotifier for each account index
 * and a matching total value, each emitting StateHolder::changed on every change. Adding a product
 * whose id is already in the cart raises that line's quantity and keeps the record the line was
 * made with. Other tests cover quantity changes, independence between accounts, running totals and
 * the switch for the second space.
 */
#include "money_fixture.h"

#include "providers/cart_provider.h"
#include "providers/state.h"

#include <QSignalSpy>
#include <QTest>

#include <numeric>

class TestCart : public QObject {
    Q_OBJECT
private slots:
    void linesKeepFirstOrderAndCount();
    void quantityRules();
    void accountsAreIndependent();
    void lineKeepsTheRecordItWasCreatedWith();
    void totals_data();
    void totals();
    void secondSpaceSwitch();
};

void TestCart::linesKeepFirstOrderAndCount()
{
    TestDb t;
    CartNotifier& cart = t.container->cartByAccountProvider(0);
    QSignalSpy spy(&cart, &StateHolder::changed);
    const Product a = money::product("a", "Arroz", 5, 20);
    const Product b = money::product("b", "Frijol", 5, 30);
    cart.addProduct(a);
    cart.addProduct(b);
    cart.addProduct(a);
    QCOMPARE(spy.count(), 3);
    QCOMPARE(cart.value().size(), 2);
    QCOMPARE(cart.value()[0].producto.id, QStringLiteral("a"));
    QCOMPARE(cart.value()[0].cantidad, 2);
    QCOMPARE(cart.value()[1].producto.id, QStringLiteral("b"));
    QCOMPARE(cart.value()[1].cantidad, 1);

    // Manual lines carry ids of their own, so equal descriptions stay apart.
    cart.addProduct(money::product("manual_1", "Azúcar", 999, 35));
    cart.addProduct(money::product("manual_2", "Azúcar", 999, 35));
    QCOMPARE(cart.value().size(), 4);
    QCOMPARE(cart.value()[3].cantidad, 1);
}

// Unknown ids change nothing and emit nothing. Decrementing a line at quantity 1 removes it.
void TestCart::quantityRules()
{
    TestDb t;
    CartNotifier& cart = t.container->cartByAccountProvider(0);
    cart.addProduct(money::product("a", "Arroz", 1, 20));
    cart.addProduct(money::product("b", "Frijol", 5, 30));

    QSignalSpy spy(&cart, &StateHolder::changed);
    cart.incrementQuantity("nope");
    cart.decrementQuantity("nope");
    QCOMPARE(spy.count(), 0);
    QCOMPARE(cart.value().size(), 2);

    // Stock is not checked by the cart.
    cart.incrementQuantity("a"); // past its stock of 1: accepted here, refused at the sale
    cart.incrementQuantity("a");
    QCOMPARE(cart.value()[0].cantidad, 3);
    cart.decrementQuantity("a");
    QCOMPARE(cart.value()[0].cantidad, 2);
    cart.decrementQuantity("b"); // one unit: the line goes
    QCOMPARE(cart.value().size(), 1);
    cart.removeProduct("a");
    QVERIFY(cart.value().isEmpty());

    cart.addProduct(money::product("c", "Sal", 5, 10));
    cart.clear();
    QVERIFY(cart.value().isEmpty());
}

// Each index has its own cart and asking for the same index again gives the same object. The total
// for account 0 is 30 + 20 = 50.
void TestCart::accountsAreIndependent()
{
    TestDb t;
    CartNotifier& first = t.container->cartByAccountProvider(0);
    CartNotifier& second = t.container->cartByAccountProvider(1);
    QVERIFY(&first != &second);
    QCOMPARE(&t.container->cartByAccountProvider(0), &first);
    second.addProduct(money::product("a", "Arroz", 5, 20));
    first.addProduct(money::product("b", "Frijol", 5, 30));
    first.addProduct(money::product("a", "Arroz", 5, 20));
    QCOMPARE(second.value().size(), 1);
    QCOMPARE(second.value()[0].cantidad, 1);
    QCOMPARE(t.container->cartTotalByAccountProvider(0).value(), 50.0);
    QCOMPARE(t.container->cartTotalByAccountProvider(1).value(), 20.0);
    first.clear();
    QCOMPARE(t.container->cartTotalByAccountProvider(0).value(), 0.0);
    QCOMPARE(t.container->cartTotalByAccountProvider(1).value(), 20.0);
}

// The second add merges into the first line, so the old price 20 and stock 5 stay and the total is
// 2 × 20 = 40.
void TestCart::lineKeepsTheRecordItWasCreatedWith()
{
    TestDb t;
    CartNotifier& cart = t.container->cartByAccountProvider(0);
    cart.addProduct(money::product("a", "Arroz", 5, 20));
    Product changed = money::product("a", "Arroz grande", 1, 25);
    cart.addProduct(changed); // same id: more units, old record kept
    QCOMPARE(cart.value()[0].producto.precio_venta, 20.0);
    QCOMPARE(cart.value()[0].producto.stock, 5);
    QCOMPARE(cart.value()[0].cantidad, 2);
    QCOMPARE(t.container->cartTotalByAccountProvider(0).value(), 40.0);
    cart.removeProduct("a");
    cart.addProduct(changed); // created after the change: the new price
    QCOMPARE(t.container->cartTotalByAccountProvider(0).value(), 25.0);
}

// Rows give a price list and a matching quantity list; the "cents" row writes its expected total
// as the same double sum instead of a literal.
void TestCart::totals_data()
{
    QTest::addColumn<QList<double>>("prices");
    QTest::addColumn<QList<int>>("quantities");
    QTest::addColumn<double>("total");
    QTest::newRow("empty") << QList<double>{} << QList<int>{} << 0.0;
    // 3 × 12.50 + 1 × 7.25 = 37.50 + 7.25 = 44.75.
    QTest::newRow("3 x 12.50 + 1 x 7.25") << QList<double>{12.50, 7.25} << QList<int>{3, 1} << 44.75;
    QTest::newRow("cents") << QList<double>{0.10, 0.20} << QList<int>{1, 1} << 0.10 + 0.20;
}

// Each unit is added on its own, and ids are the row index, so repeats merge. The spy counts one
// change per unit, for example 3 + 1 = 4 for the second row.
void TestCart::totals()
{
    QFETCH(QList<double>, prices);
    QFETCH(QList<int>, quantities);
    QFETCH(double, total);
    TestDb t;
    // Made first, so the spy sees every change, including the very first add.
    CartTotalValue& value = t.container->cartTotalByAccountProvider(0); // created before the cart fills
    QSignalSpy spy(&value, &StateHolder::changed);
    CartNotifier& cart = t.container->cartByAccountProvider(0);
    for (int i = 0; i < prices.size(); ++i)
        for (int q = 0; q < quantities[i]; ++q)
            cart.addProduct(money::product(QString::number(i), "P", 10, prices[i]));
    QCOMPARE(value.value(), total);
    QCOMPARE(spy.count(), std::accumulate(quantities.begin(), quantities.end(), 0));
}

// Switching the second space on and off leaves account 1's cart as it was, and the last set value
// is kept.
void TestCart::secondSpaceSwitch()
{
    TestDb t;
    ValueHolder<bool>& second = t.container->secondSpaceActiveProvider();
    QCOMPARE(second.value(), false);
    t.container->cartByAccountProvider(1).addProduct(money::product("a", "Arroz", 5, 20));
    second.set(true);
    second.set(false);
    second.set(true);
    QCOMPARE(t.container->cartByAccountProvider(1).value().size(), 1);
    QCOMPARE(t.container->secondSpaceActiveProvider().value(), true);
}

QTEST_GUILESS_MAIN(TestCart)
#include "tst_cart.moc"
