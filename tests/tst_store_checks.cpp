// Every store checks what it is given, whoever calls it: called directly with a bad amount,
// stock change or blank name it refuses in Spanish and writes nothing.
#include "money_fixture.h"

#include "core/amount.h"
#include "core/errors.h"
#include "models/bulk_product.h"
#include "providers/auth_provider.h"
#include "providers/cart_provider.h"
#include "providers/cash_provider.h"
#include "providers/inventory_provider.h"
#include "providers/settings_provider.h"
#include "repositories/bulk_product_repository.h"
#include "repositories/cash_repository.h"
#include "repositories/debt_repository.h"
#include "repositories/product_repository.h"
#include "repositories/sales_repository.h"
#include "repositories/user_repository.h"

#include <QtTest>

#include <cfloat>
#include <cmath>
#include <functional>
#include <limits>

namespace {

// Every row of every table the stores write, in a stable order.
QString footprint(TestDb& t)
{
    QString all;
    // Every listed table is dumped row by row in rowid order, with fields joined by '|'. Any
    // insert, update or delete in them therefore changes the returned text.
    for (const char* table : {"products", "bulk_products", "cash_sessions", "cash_movements", "debts", "sales",
                              "sale_items", "settings", "users"}) {
        for (const Row& row : t.db().query(QStringLiteral("SELECT * FROM %1 ORDER BY rowid").arg(QLatin1String(table)))) {
            all += QLatin1String(table);
            for (auto it = row.begin(); it != row.end(); ++it) all += QLatin1Char('|') + it.value().toString();
            all += QLatin1Char('\n');
        }
    }
    return all;
}

// A shop seeded with a cashier, three products, an open cash session of 100, a debt of 50 and one
// bulk product. Every call below has a valid target, so only the value under test can cause a
// refusal.
struct Shop {
    TestDb t;
    Product arroz;
    QString sessionId;
    QString debtId;
    User cajero;

    Shop()
    {
        cajero = money::user(t, "cajero");
        arroz = money::storeProduct(t, "arroz", "Arroz", 10, 12.5);
        // Stocks five short of the limit in either direction. The push rows add a change of 6,
        // which is in range on its own yet takes the total past it: kMaxCount - 5 + 6 = kMaxCount
        // + 1.
        money::storeProduct(t, "lleno", "Lleno", kMaxCount - 5, 1.0);
        money::storeProduct(t, "hondo", "Hondo", -(kMaxCount - 5), 1.0);
        // The session id and debt id are kept so money and text calls can target these existing
        // records.
        sessionId = c().cashRepositoryProvider().openSession(cajero.id, 100).id;
        debtId = c().debtRepositoryProvider().createDebt(QStringLiteral("v1"), QStringLiteral("Ana"), 50).id;
        t.db().execute(QStringLiteral("INSERT INTO bulk_products (id, nombre, precio_base) VALUES ('1', 'Queso', 80)"));
    }
    ProviderContainer& c() { return *t.container; }
    // Always targets the bulk product with id "1" inserted by the constructor.
    BulkProduct bulk(const QString& nombre, double precio) { return BulkProduct{QStringLiteral("1"), nombre, precio}; }
    Product product(const QString& nombre, const QString& codigo, qint64 stock, double compra, double venta)
    {
        // Copying the stored arroz keeps its id, so update calls built from this product target
        // that existing row.
        Product p = arroz;
        p.nombre = nombre;
        p.codigo_barras = codigo;
        p.stock = stock;
        p.precio_compra = compra;
        p.precio_venta = venta;
        return p;
    }
    SaleItem line(qint64 cantidad, double precio)
    {
        SaleItem item;
        item.id_producto = arroz.id;
        item.nombre_producto = arroz.nombre;
        item.cantidad = cantidad;
        item.precio_unitario = precio;
        // The subtotal is derived as price times quantity, so a bad price or quantity reaches the
        // store in both fields.
        item.subtotal = precio * double(cantidad);
        return item;
    }
};

using MoneyCall = std::function<void(Shop&, double)>;
using TextCall = std::function<void(Shop&, const QString&)>;
using CountCall = std::function<void(Shop&, qint64)>;

// Each entry names a store call that takes a money value. The data rows carry an index into this
// list, and the list is static so those indices mean the same entry in the data and test
// functions.
const QList<std::pair<const char*, MoneyCall>>& moneyCalls()
{
    static const QList<std::pair<const char*, MoneyCall>> calls{
        {"product insert sale price", [](Shop& s, double v) { s.c().productRepositoryProvider().insert(s.product("Nuevo", "1", 1, 1, v)); }},
        {"product insert purchase price", [](Shop& s, double v) { s.c().productRepositoryProvider().insert(s.product("Nuevo", "1", 1, v, 1)); }},
        {"product update sale price", [](Shop& s, double v) { s.c().productRepositoryProvider().update(s.product("Arroz", "1", 10, 1, v)); }},
        {"product edit purchase price", [](Shop& s, double v) { s.c().inventoryProvider().updateEditedProduct(s.product("Arroz", "1", 10, v, 1), std::nullopt); }},
        {"bulk insert", [](Shop& s, double v) { s.c().bulkProductRepositoryProvider().insertBulkProduct(BulkProduct{"2", "Jamón", v}); }},
        {"bulk update", [](Shop& s, double v) { s.c().bulkProductRepositoryProvider().updateBulkProduct(s.bulk("Queso", v)); }},
        {"cart", [](Shop& s, double v) { s.c().cartByAccountProvider(0).addProduct(s.product("Arroz", "1", 10, 1, v)); }},
        {"cash opening", [](Shop& s, double v) { s.c().cashRepositoryProvider().openSession(s.cajero.id, v); }},
        {"cash withdrawal", [](Shop& s, double v) { s.c().cashRepositoryProvider().addMovement(std::nullopt, s.sessionId, s.cajero.id, "Hielo", v); }},
        {"debt create", [](Shop& s, double v) { s.c().debtRepositoryProvider().createDebt("v2", "Beto", v); }},
        {"debt charge", [](Shop& s, double v) { s.c().debtRepositoryProvider().addSaleToDebt(s.debtId, "v3", v); }},
        {"debt payment", [](Shop& s, double v) { s.c().debtRepositoryProvider().addAbono(s.debtId, "efectivo", v); }},
        {"sale total", [](Shop& s, double v) { s.c().salesRepositoryProvider().createSale(s.sessionId, s.cajero.id, {s.line(1, 1)}, "efectivo", v); }},
        {"sale line price", [](Shop& s, double v) { s.c().salesRepositoryProvider().createSale(s.sessionId, s.cajero.id, {s.line(1, v)}, "efectivo", 1); }},
    };
    return calls;
}

// Every other field is filled with a valid value, so only the blank text can be the reason for a
// refusal.
const QList<std::pair<const char*, TextCall>>& textCalls()
{
    static const QList<std::pair<const char*, TextCall>> calls{
        {"product insert name", [](Shop& s, const QString& v) { s.c().productRepositoryProvider().insert(s.product(v, "1", 1, 1, 1)); }},
        {"product insert barcode", [](Shop& s, const QString& v) { s.c().productRepositoryProvider().insert(s.product("Nuevo", v, 1, 1, 1)); }},
        {"product update name", [](Shop& s, const QString& v) { s.c().productRepositoryProvider().update(s.product(v, "1", 10, 1, 1)); }},
        {"product edit barcode", [](Shop& s, const QString& v) { s.c().inventoryProvider().updateEditedProduct(s.product("Arroz", v, 10, 1, 1), std::nullopt); }},
        {"bulk insert name", [](Shop& s, const QString& v) { s.c().bulkProductRepositoryProvider().insertBulkProduct(BulkProduct{"2", v, 5}); }},
        {"bulk update name", [](Shop& s, const QString& v) { s.c().bulkProductRepositoryProvider().updateBulkProduct(s.bulk(v, 5)); }},
        {"cart name", [](Shop& s, const QString& v) { s.c().cartByAccountProvider(0).addProduct(s.product(v, "1", 10, 1, 1)); }},
        {"withdrawal reason", [](Shop& s, const QString& v) { s.c().cashRepositoryProvider().addMovement(std::nullopt, s.sessionId, s.cajero.id, v, 5); }},
        {"debt account name", [](Shop& s, const QString& v) { s.c().debtRepositoryProvider().createDebt("v2", v, 5); }},
        {"debt rename", [](Shop& s, const QString& v) { s.c().debtRepositoryProvider().updateDebt(s.debtId, 5.0, v); }},
        {"store name", [](Shop& s, const QString& v) { s.c().storeNameProvider().update(v); }},
        {"user name", [](Shop& s, const QString& v) { s.c().userRepositoryProvider().insertUser(v, "1234", "cajero", "nuevo"); }},
        {"user login name", [](Shop& s, const QString& v) { s.c().userRepositoryProvider().insertUser("Nuevo", "1234", "cajero", v); }},
        {"user rename", [](Shop& s, const QString& v) {
             User u = s.cajero;
             u.nombre = v;
             s.c().userRepositoryProvider().updateUser(u, QString());
         }},
    };
    return calls;
}

// The last entry, sale quantity, is also reached by index countCalls().size() - 1 for the
// zero-quantity row, so it must stay last.
const QList<std::pair<const char*, CountCall>>& countCalls()
{
    static const QList<std::pair<const char*, CountCall>> calls{
        {"stock change", [](Shop& s, qint64 v) { s.c().productRepositoryProvider().updateStock("arroz", v); }},
        {"stock change of an unknown id", [](Shop& s, qint64 v) { s.c().productRepositoryProvider().updateStock("nadie", v); }},
        {"stock change through the list", [](Shop& s, qint64 v) { s.c().inventoryProvider().updateStock("arroz", v); }},
        {"stock stored by insert", [](Shop& s, qint64 v) { s.c().productRepositoryProvider().insert(s.product("Nuevo", "1", v, 1, 1)); }},
        {"stock stored by update", [](Shop& s, qint64 v) { s.c().productRepositoryProvider().update(s.product("Arroz", "1", v, 1, 1)); }},
        {"stock typed in the edit", [](Shop& s, qint64 v) { s.c().inventoryProvider().updateEditedProduct(s.product("Arroz", "1", v, 1, 1), 10); }},
        {"minimum stored by insert", [](Shop& s, qint64 v) { Product p = s.product("Nuevo", "1", 1, 1, 1); p.stock_minimo = v; s.c().productRepositoryProvider().insert(p); }},
        {"minimum typed in the edit", [](Shop& s, qint64 v) { Product p = s.product("Arroz", "1", 10, 1, 1); p.stock_minimo = v; s.c().inventoryProvider().updateEditedProduct(p, std::nullopt); }},
        {"sale quantity", [](Shop& s, qint64 v) { s.c().salesRepositoryProvider().createSale(s.sessionId, s.cajero.id, {s.line(v, 0)}, "efectivo", 0); }},
    };
    return calls;
}

} // namespace

class TestStoreChecks : public QObject {
    Q_OBJECT
private slots:
    // One shop for the whole table: nothing may be written, and the footprint shows it.
    void initTestCase() { shop_ = std::make_unique<Shop>(); }
    void cleanupTestCase() { shop_.reset(); }
    void badInputWritesNothing_data();
    void badInputWritesNothing();
    void limitsAreAccepted();

private:
    std::unique_ptr<Shop> shop_;
};

void TestStoreChecks::badInputWritesNothing_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<int>("call");
    QTest::addColumn<double>("amount");
    QTest::addColumn<QString>("text");
    QTest::addColumn<qint64>("count");
    // Each money call is tried with every one of these seven amounts. Rows are named "call,
    // amount".
    const QList<std::pair<const char*, double>> amounts{
        {"NaN", std::nan("")},      {"infinity", INFINITY}, {"-infinity", -INFINITY}, {"negative", -0.01},
        {"1e300", 1e300},           {"DBL_MAX", DBL_MAX},   {"a cent above the limit", 1000000000.0},
    };
    for (int i = 0; i < moneyCalls().size(); ++i)
        for (const auto& [name, value] : amounts)
            QTest::addRow("%s, %s", moneyCalls()[i].first, name) << "money" << i << value << QString() << qint64(0);
    for (int i = 0; i < textCalls().size(); ++i)
        for (const auto& [name, blank] : {std::pair{"empty", ""}, std::pair{"spaces", "   "}, std::pair{"tab and newline", "\t\n"}})
            QTest::addRow("%s, %s", textCalls()[i].first, name) << "text" << i << 0.0 << QString::fromLatin1(blank) << qint64(0);
    const qint64 int64Max = std::numeric_limits<qint64>::max();
    const qint64 int64Min = std::numeric_limits<qint64>::min();
    for (int i = 0; i < countCalls().size(); ++i)
        for (const qint64 value : {kMaxCount + 1, -kMaxCount - 1, int64Max, int64Min})
            QTest::addRow("%s, %lld", countCalls()[i].first, static_cast<long long>(value)) << "count" << i << 0.0 << QString() << value;
    // Changes inside the range that would leave the stock outside it (stocks of +-(kMaxCount - 5)).
    QTest::addRow("stock pushed above the limit") << "push" << 0 << 0.0 << "lleno" << qint64(6);
    QTest::addRow("stock pushed below the limit") << "push" << 0 << 0.0 << "hondo" << qint64(-6);
    // An account owing 50 may not grow past the largest amount either.
    QTest::addRow("debt charged past the limit") << "grow" << 0 << kMaxAmount << QString() << qint64(0);
    QTest::addRow("debt edited past the limit") << "grow" << 1 << kMaxAmount << QString() << qint64(0);
    // Reuses the sale-quantity call, the last in countCalls, with a quantity of 0.
    QTest::addRow("a sale quantity of zero") << "count" << int(countCalls().size() - 1) << 0.0 << QString() << qint64(0);
}

void TestStoreChecks::badInputWritesNothing()
{
    QFETCH(QString, kind);
    QFETCH(int, call);
    QFETCH(double, amount);
    QFETCH(QString, text);
    QFETCH(qint64, count);
    Shop& s = *shop_;
    // The footprint is taken before the call and compared after it, so a partial write before the
    // refusal also fails the row.
    const QString before = footprint(s.t);
    try {
        // kind selects the list and call the index into it. The last two branches serve the grow
        // rows.
        if (kind == QLatin1String("money")) moneyCalls()[call].second(s, amount);
        else if (kind == QLatin1String("text")) textCalls()[call].second(s, text);
        else if (kind == QLatin1String("count")) countCalls()[call].second(s, count);
        else if (kind == QLatin1String("push")) s.c().productRepositoryProvider().updateStock(text, count);
        else if (call == 0) s.c().debtRepositoryProvider().addSaleToDebt(s.debtId, "v3", amount);
        else s.c().debtRepositoryProvider().updateDebt(s.debtId, amount, "Ana");
        // Reached only if the call returned normally. An exception other than AppException escapes
        // the catch and fails the row as well.
        QFAIL("the store accepted it");
    } catch (const AppException& e) {
        // A refusal a person can read.
        QVERIFY2(!e.message().contains(QLatin1String("non-finite")) && e.message().size() > 10, qPrintable(e.message()));
    }
    QCOMPARE(footprint(s.t), before);
    // Account 0's cart lives in memory, where the footprint cannot see it, so it is checked
    // separately and cleared for the next row.
    QVERIFY(s.c().cartByAccountProvider(0).value().isEmpty());
    s.c().cartByAccountProvider(0).clear();
}

void TestStoreChecks::limitsAreAccepted()
{
    // A fresh shop, since these calls do write.
    Shop s;
    ProductRepository& products = s.c().productRepositoryProvider();
    const Product top = products.insert(s.product("Tope", "999", kMaxCount, kMaxAmount, kMaxAmount));
    // Two changes of -kMaxCount starting from kMaxCount: the first reaches 0, the second lands
    // exactly on -kMaxCount.
    products.updateStock(top.id, -kMaxCount);
    products.updateStock(top.id, -kMaxCount);
    QCOMPARE(money::stockOf(s.t, top.id), -kMaxCount);
    // lleno holds kMaxCount - 5, so adding 5 lands exactly on kMaxCount.
    products.updateStock("lleno", 5);
    QCOMPARE(money::stockOf(s.t, "lleno"), kMaxCount);
    products.updateStock("nadie", kMaxCount); // no such product: nothing to change, no refusal
    // A withdrawal of zero is accepted, unlike a negative amount.
    s.c().cashRepositoryProvider().addMovement(std::nullopt, s.sessionId, s.cajero.id, "Hielo", 0);
    // The 50 already owed plus kMaxAmount - 50 equals kMaxAmount exactly, compared through toCents
    // to avoid floating-point rounding.
    s.c().debtRepositoryProvider().addSaleToDebt(s.debtId, "v3", kMaxAmount - 50);
    QCOMPARE(toCents(s.c().debtRepositoryProvider().getAllDebts().first().monto_pendiente), toCents(kMaxAmount));
    // Zero or a negative amount in an account edit only renames it.
    s.c().debtRepositoryProvider().updateDebt(s.debtId, -5.0, "Ana María");
    // Only the name changed; the amount stays as it was.
    QCOMPARE(s.c().debtRepositoryProvider().getAllDebts().first().nombreCliente, QStringLiteral("Ana María"));
}

QTEST_MAIN(TestStoreChecks)
#include "tst_store_checks.moc"
