/*
 * Tests the debt repository against a fresh test database in each case: opening accounts, adding
 * sales, payments and their cash movements, edits, refusals, read order, the panel totals and an
 * account's sales. The anonymous-namespace helpers read debts and movements with plain SQL and
 * insert sales directly, so results are checked against stored rows rather than the repository's
 * own reads. Each test takes the repository from the TestDb container, and dates are compared
 * against the fixture's test clock. Payments are checked together with the cash movement each one
 * writes.
 */
#include "money_fixture.h"

#include "core/amount.h"
#include "core/errors.h"
#include "providers/reports_provider.h"
#include "repositories/cash_repository.h"
#include "repositories/debt_repository.h"

#include <QTest>

#include <algorithm>
#include <limits>

namespace {

// Precondition: a row with this id exists, since first() is taken on the query result without a
// check.
Debt debtById(TestDb& t, const QString& id)
{
    return Debt::fromMap(t.db().query("SELECT * FROM debts WHERE id = ?", {id}).first());
}

// Sorted by fecha so tests that expect one movement can take the first; ties keep whatever order
// SQLite returns.
QList<CashMovement> allMovements(TestDb& t)
{
    QList<CashMovement> list;
    for (const Row& r : t.db().query("SELECT * FROM cash_movements ORDER BY fecha")) list.append(CashMovement::fromMap(r));
    return list;
}

// Writes a sale with payment type 'fiado', total 10 and fixed user and session ids, then one item
// per name with a new id, quantity 1, unit price 10 and subtotal 10.
void insertSale(TestDb& t, const QString& id, const QString& fecha, QList<QString> items)
{
    t.db().execute("INSERT INTO sales (id, fecha, total, id_usuario, id_caja_sesion, tipo_pago) VALUES (?, ?, 10, 'u', 's', 'fiado')",
                   {id, fecha});
    for (const QString& name : items)
        t.db().execute("INSERT INTO sale_items (id, id_venta, id_producto, nombre_producto, cantidad, precio_unitario, "
                       "subtotal) VALUES (?, ?, 'p', ?, 1, 10, 10)",
                       {newUuid(), id, name});
}

} // namespace

class TestDebtStore : public QObject {
    Q_OBJECT
private slots:
    void createAndAddSales();
    void payments_data();
    void payments();
    void fullPayment_data();
    void fullPayment();
    void paymentIsAtomicWithItsMovement();
    void updateDebt_data();
    void updateDebt();
    void unknownAccountsAreLeftAlone();
    void refusesBadInput_data();
    void refusesBadInput();
    void readOrder();
    void panelFiguresAgreeWithEveryAccount();
    void salesOfAnAccount_data();
    void salesOfAnAccount();
};

void TestDebtStore::createAndAddSales()
{
    TestDb t;
    DebtRepository& repo = t.container->debtRepositoryProvider();
    // The provider hands back the same repository object on every call.
    QCOMPARE(&repo, &t.container->debtRepositoryProvider());
    // A new account starts with original and pending both equal to the sale amount, not paid,
    // dated by the test clock.
    const Debt d = repo.createDebt("sale-1", "Ana", 120.50);
    const Debt stored = debtById(t, d.id);
    QCOMPARE(stored, d);
    QCOMPARE(stored.monto_original, 120.50);
    QCOMPARE(stored.monto_pendiente, 120.50);
    QVERIFY(!stored.pagado);
    QCOMPARE(stored.fecha, nowText(t.clock));

    // Adding a sale appends its id to the comma-separated id_venta and raises both amounts: 120.50
    // + 30 = 150.50.
    repo.addSaleToDebt(d.id, "sale-2", 30);
    Debt after = debtById(t, d.id);
    QCOMPARE(after.id_venta, QStringLiteral("sale-1,sale-2"));
    QCOMPARE(after.monto_original, 150.50);
    QCOMPARE(after.monto_pendiente, 150.50);

    // A settled account reopens; a blank id list takes the new id alone.
    repo.markAsPaid(d.id, "efectivo");
    t.db().execute("UPDATE debts SET id_venta = '  ' WHERE id = ?", {d.id});
    repo.addSaleToDebt(d.id, "sale-3", 10);
    after = debtById(t, d.id);
    QCOMPARE(after.id_venta, QStringLiteral("sale-3"));
    // Original keeps growing (150.50 + 10 = 160.50), but pending is only the new 10, because the
    // settled account owed 0.
    QCOMPARE(after.monto_original, 160.50);
    QCOMPARE(after.monto_pendiente, 10.0);
    QVERIFY(!after.pagado);

    QCOMPARE(money::count(t, "cash_movements"), 1); // only the payment
}

void TestDebtStore::payments_data()
{
    QTest::addColumn<double>("owed");
    QTest::addColumn<double>("paid");
    QTest::addColumn<QString>("metodo");
    QTest::addColumn<bool>("sessionOpen");
    QTest::addColumn<double>("left");
    QTest::addColumn<bool>("pagado");
    QTest::addColumn<QString>("descripcion");

    // Card payments add " (Tarjeta)" to the description; cash ones do not.
    QTest::newRow("partial, cash, session") << 150.50 << 50.0 << "efectivo" << true << 100.50 << false
                                            << "Abono de Ana ($50.00)";
    QTest::newRow("exact, card, session") << 150.50 << 150.50 << "tarjeta" << true << 0.0 << true
                                          << "Abono de Ana ($150.50) (Tarjeta)";
    // An overpayment clears the account to 0, while the movement still records the full 80
    // received.
    QTest::newRow("overpayment, no session") << 50.0 << 80.0 << "efectivo" << false << 0.0 << true
                                             << "Abono de Ana ($80.00)";
    // In doubles 0.1 + 0.2 is slightly above 0.30, so this row demands that paying 0.30 still
    // counts as settled and leaves exactly 0.
    QTest::newRow("owing 0.1 + 0.2, paying 0.30") << 0.1 + 0.2 << 0.30 << "efectivo" << true << 0.0 << true
                                                  << "Abono de Ana ($0.30)";
    QTest::newRow("partial, card, no session") << 20.0 << 5.25 << "tarjeta" << false << 14.75 << false
                                               << "Abono de Ana ($5.25) (Tarjeta)";
}

void TestDebtStore::payments()
{
    QFETCH(double, owed);
    QFETCH(double, paid);
    QFETCH(QString, metodo);
    QFETCH(bool, sessionOpen);
    QFETCH(double, left);
    QFETCH(bool, pagado);
    QFETCH(QString, descripcion);

    TestDb t;
    std::optional<CashSession> session;
    // Attributed to the opener of the session, not to whoever is signed in.
    if (sessionOpen) session = t.container->cashRepositoryProvider().openSession("opener", 0);
    DebtRepository& repo = t.container->debtRepositoryProvider();
    const Debt d = repo.createDebt("sale-1", "Ana", owed);
    // Moving the clock 5 ms after the account is created proves the movement's date is taken at
    // payment time.
    t.clock.advanceMicros(5000);
    // Abono is a partial payment that writes one 'entrada' cash movement with motivo "Abono de
    // fiado".
    repo.addAbono(d.id, metodo, paid);

    const Debt after = debtById(t, d.id);
    QCOMPARE(after.monto_pendiente, left);
    QCOMPARE(after.pagado, pagado);
    QCOMPARE(after.monto_original, owed);

    const QList<CashMovement> moves = allMovements(t);
    QCOMPARE(moves.size(), 1);
    const CashMovement& m = moves.first();
    QCOMPARE(m.monto, paid);
    QCOMPARE(m.tipo, QStringLiteral("entrada"));
    QCOMPARE(m.motivo, QStringLiteral("Abono de fiado"));
    QCOMPARE(m.descripcion, std::optional<QString>(descripcion));
    QCOMPARE(m.metodo_pago, metodo);
    QCOMPARE(m.fecha, nowText(t.clock));
    // With no open session the movement is filed under 'sin_sesion' with an empty user.
    QCOMPARE(m.id_caja_sesion, session ? session->id : QStringLiteral("sin_sesion"));
    QCOMPARE(m.id_usuario, session ? QStringLiteral("opener") : QString());
    if (session) {
        CashRepository& cash = t.container->cashRepositoryProvider();
        // The payment counts toward the session's sales total and toward the card or cash total
        // that matches its method.
        QCOMPARE(cash.getSessionSalesTotal(session->id), paid);
        QCOMPARE(metodo == "tarjeta" ? cash.getSessionCardSalesTotal(session->id)
                                     : cash.getSessionCashSalesTotal(session->id),
                 paid);
    }
}

void TestDebtStore::fullPayment_data()
{
    QTest::addColumn<QString>("metodo");
    QTest::addColumn<bool>("sessionOpen");
    QTest::newRow("cash, session") << "efectivo" << true;
    QTest::newRow("card, no session") << "tarjeta" << false;
}

void TestDebtStore::fullPayment()
{
    QFETCH(QString, metodo);
    QFETCH(bool, sessionOpen);
    TestDb t;
    std::optional<CashSession> session;
    if (sessionOpen) session = t.container->cashRepositoryProvider().openSession("opener", 0);
    DebtRepository& repo = t.container->debtRepositoryProvider();
    const Debt d = repo.createDebt("sale-1", "Luis Pérez", 42);
    // markAsPaid records one movement for the whole pending amount, 42 here, with motivo "Pago de
    // fiado".
    repo.markAsPaid(d.id, metodo);
    const Debt after = debtById(t, d.id);
    QCOMPARE(after.monto_pendiente, 0.0);
    QVERIFY(after.pagado);
    const QList<CashMovement> moves = allMovements(t);
    QCOMPARE(moves.size(), 1);
    QCOMPARE(moves[0].monto, 42.0);
    QCOMPARE(moves[0].motivo, QStringLiteral("Pago de fiado"));
    // The description is "Pago completo de" plus the client name, with " (Tarjeta)" added for card
    // payments.
    QCOMPARE(*moves[0].descripcion, QStringLiteral("Pago completo de Luis Pérez") +
                                        (metodo == "tarjeta" ? QStringLiteral(" (Tarjeta)") : QString()));
    QCOMPARE(moves[0].metodo_pago, metodo);
    QCOMPARE(moves[0].id_caja_sesion, session ? session->id : QStringLiteral("sin_sesion"));
    QCOMPARE(moves[0].id_usuario, session ? QStringLiteral("opener") : QString());
}

void TestDebtStore::paymentIsAtomicWithItsMovement()
{
    TestDb t;
    DebtRepository& repo = t.container->debtRepositoryProvider();
    const Debt d = repo.createDebt("sale-1", "Ana", 100);
    // The trigger aborts every insert into cash_movements, so each payment fails at its movement.
    t.db().executeScript("CREATE TRIGGER t BEFORE INSERT ON cash_movements BEGIN SELECT RAISE(ABORT, 'boom'); END");
    QVERIFY_THROWS_EXCEPTION(DatabaseError, repo.addAbono(d.id, "efectivo", 30));
    QVERIFY_THROWS_EXCEPTION(DatabaseError, repo.markAsPaid(d.id, "efectivo"));
    // The account row is unchanged after both failures, so the debt update and the movement insert
    // succeed or fail together.
    QCOMPARE(debtById(t, d.id), d);
}

void TestDebtStore::updateDebt_data()
{
    QTest::addColumn<bool>("settled");
    QTest::addColumn<std::optional<double>>("monto");
    QTest::addColumn<double>("original");
    QTest::addColumn<double>("pendiente");
    QTest::addColumn<bool>("pagado");
    // The account owes 60 of 100 unless settled (0 of 100).
    QTest::newRow("no amount") << false << std::optional<double>() << 100.0 << 60.0 << false;
    QTest::newRow("zero") << false << std::optional<double>(0) << 100.0 << 60.0 << false;
    QTest::newRow("negative") << false << std::optional<double>(-5) << 100.0 << 60.0 << false;
    // A positive amount is a charge added to both figures: 100 + 25 = 125 and 60 + 25 = 85.
    QTest::newRow("25 on open") << false << std::optional<double>(25) << 125.0 << 85.0 << false;
    // On a settled account the charge reopens it: pending 0 + 25 = 25 and paid goes false.
    QTest::newRow("25 on settled") << true << std::optional<double>(25) << 125.0 << 25.0 << false;
    QTest::newRow("zero on settled") << true << std::optional<double>(0) << 100.0 << 0.0 << true;
}

void TestDebtStore::updateDebt()
{
    QFETCH(bool, settled);
    QFETCH(std::optional<double>, monto);
    QFETCH(double, original);
    QFETCH(double, pendiente);
    QFETCH(bool, pagado);
    TestDb t;
    DebtRepository& repo = t.container->debtRepositoryProvider();
    const Debt d = repo.createDebt("sale-1", "Ana", 100);
    // Settling writes a movement, and otherwise an abono of 40 leaves 60 of 100, matching the
    // rows' expectations.
    if (settled)
        repo.markAsPaid(d.id, "efectivo");
    else
        repo.addAbono(d.id, "efectivo", 40);
    // Movements are counted after the setup payment, so only those written by updateDebt would
    // change the figure.
    const qint64 moves = money::count(t, "cash_movements");
    repo.updateDebt(d.id, monto, "Ana María");
    const Debt after = debtById(t, d.id);
    QCOMPARE(after.nombreCliente, QStringLiteral("Ana María"));
    QCOMPARE(after.monto_original, original);
    QCOMPARE(after.monto_pendiente, pendiente);
    QCOMPARE(after.pagado, pagado);
    // Editing keeps the account's sale id list as it was.
    QCOMPARE(after.id_venta, QStringLiteral("sale-1"));
    QCOMPARE(money::count(t, "cash_movements"), moves); // a charge by hand is not money received
}

void TestDebtStore::unknownAccountsAreLeftAlone()
{
    TestDb t;
    // An open session means any payment that did run would leave a movement, which makes the zero
    // count below meaningful.
    t.container->cashRepositoryProvider().openSession("opener", 0);
    DebtRepository& repo = t.container->debtRepositoryProvider();
    const Debt d = repo.createDebt("sale-1", "Ana", 100);
    // Each call on an id that does not exist returns quietly without throwing and writes nothing.
    repo.addSaleToDebt("missing", "sale-2", 10);
    repo.addAbono("missing", "efectivo", 10);
    repo.markAsPaid("missing", "tarjeta");
    repo.updateDebt("missing", 10.0, "Nadie");
    QCOMPARE(money::count(t, "cash_movements"), 0);
    QCOMPARE(money::count(t, "debts"), 1);
    QCOMPARE(debtById(t, d.id), d);
    repo.markAsPaid(d.id, "efectivo"); // only a settled account may be removed
    repo.deleteDebt(d.id);
    QCOMPARE(money::count(t, "debts"), 0);
}

void TestDebtStore::refusesBadInput_data()
{
    QTest::addColumn<QString>("operation");
    QTest::addColumn<double>("monto");
    QTest::addColumn<QString>("message");
    // NaN and infinity are refused with the same message as negative amounts.
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    const QString badAmount = "Ingrese un monto válido";
    QTest::newRow("abono negative") << "abono" << -10.0 << badAmount;
    QTest::newRow("abono nan") << "abono" << nan << badAmount;
    QTest::newRow("abono infinite") << "abono" << inf << badAmount;
    QTest::newRow("abono unknown method") << "abono-bitcoin" << 10.0 << "Método de pago no válido";
    // For markAsPaid only the method is checked; its monto column is unused.
    QTest::newRow("paid unknown method") << "paid-cheque" << 0.0 << "Método de pago no válido";
    QTest::newRow("add sale negative") << "addSale" << -1.0 << badAmount;
    QTest::newRow("add sale nan") << "addSale" << nan << badAmount;
    QTest::newRow("create negative") << "create" << -1.0 << badAmount;
    QTest::newRow("create infinite") << "create" << inf << badAmount;
    QTest::newRow("update nan") << "update" << nan << badAmount;
    QTest::newRow("update infinite") << "update" << inf << badAmount;
}

void TestDebtStore::refusesBadInput()
{
    QFETCH(QString, operation);
    QFETCH(double, monto);
    QFETCH(QString, message);
    TestDb t;
    DebtRepository& repo = t.container->debtRepositoryProvider();
    const Debt d = repo.createDebt("sale-1", "Ana", 100);
    // Each row runs exactly one operation, chosen by its name.
    try {
        if (operation == "abono") repo.addAbono(d.id, "efectivo", monto);
        if (operation == "abono-bitcoin") repo.addAbono(d.id, "bitcoin", monto);
        if (operation == "paid-cheque") repo.markAsPaid(d.id, "cheque");
        if (operation == "addSale") repo.addSaleToDebt(d.id, "sale-2", monto);
        if (operation == "create") repo.createDebt("sale-2", "Luis", monto);
        if (operation == "update") repo.updateDebt(d.id, monto, "Otra");
        // Reached only when the operation did not throw.
        QFAIL("must be refused");
    } catch (const AppException& e) {
        QCOMPARE(e.message(), message);
    }
    // A refused call leaves no new account, no changed account and no movement, so checking
    // happens before anything is written.
    QCOMPARE(money::count(t, "debts"), 1);
    QCOMPARE(debtById(t, d.id), d);
    QCOMPARE(money::count(t, "cash_movements"), 0);
}

void TestDebtStore::readOrder()
{
    TestDb t;
    DebtRepository& repo = t.container->debtRepositoryProvider();
    repo.createDebt("s1", "beto", 10);
    const Debt zoe = repo.createDebt("s2", "Zoe", 10);
    repo.createDebt("s3", "Ana", 10);
    const Debt adan = repo.createDebt("s4", "Adán", 10);
    repo.markAsPaid(adan.id, "efectivo");
    repo.addAbono(zoe.id, "efectivo", 10);
    QStringList names;
    for (const Debt& d : repo.getAllDebts()) names.append(d.nombreCliente);
    // Open accounts come first, then settled ones (Adán by markAsPaid, Zoe by an abono of the full
    // 10), each group by name.
    QCOMPARE(names, (QStringList{"Ana", "beto", "Adán", "Zoe"}));
    names.clear();
    for (const Debt& d : repo.getPendingDebts()) names.append(d.nombreCliente);
    QCOMPARE(names, (QStringList{"Ana", "beto"}));
}

// The reports' panel takes the count and total of the open accounts from SQL and only its first
// few rows: the same figures, exactly, as reading every account and adding up in cents.
void TestDebtStore::panelFiguresAgreeWithEveryAccount()
{
    TestDb t;
    // Amounts whose cents sit on a half (read as a person reads them), tiny ones, equal ones under
    // different names and the same name twice; paid accounts stay out.
    const struct {
        const char* name;
        double pendiente;
        bool pagado;
    } rows[] = {{"Ana", 10.005, false},   {"Beto", 2.675, false},    {"Carla", 1.005, false},  {"Doña Rosa", 0.125, false},
                {"Eli", 10.005, false},   {"Ana", 10.005, false},    {"Fer", 0.004, false},    {"Gus", 99999.995, false},
                {"Hugo", 7.5, true},      {"Iris", 0.015, false},    {"Juan", 1234.565, false}, {"Karla", 0.0, false}};
    // Ids run d01 to d12, zero-padded; original is pending + 1. Of the 12 rows only Hugo is paid,
    // so 11 stay open, zero-pending Karla included.
    int n = 0;
    for (const auto& r : rows)
        t.db().execute("INSERT INTO debts (id, id_venta, nombre_cliente, monto_original, monto_pendiente, pagado, fecha) "
                       "VALUES (?, 'v', ?, ?, ?, ?, '2024-03-01T10:00:00.000')",
                       {QString("d%1").arg(++n, 2, 10, QChar('0')), QString::fromUtf8(r.name), r.pendiente + 1, r.pendiente,
                        r.pagado ? 1 : 0});
    DebtRepository& repo = t.container->debtRepositoryProvider();

    // What the panel computed before, from every account read by name.
    QList<Debt> every = repo.getPendingDebts();
    qint64 cents = 0;
    // The reference total is summed account by account in cents, giving the exact figure the SQL
    // total must match.
    for (const Debt& d : every) cents = addCents(cents, toCents(d.monto_pendiente));
    // stable_sort keeps the three 10.005 accounts in getPendingDebts order, so the panel must
    // break ties the same way.
    std::stable_sort(every.begin(), every.end(),
                     [](const Debt& a, const Debt& b) { return a.monto_pendiente > b.monto_pendiente; });
    auto shown = [](const QList<Debt>& debts) {
        QStringList out;
        // Three decimals show half-cent amounts as stored, so a rounded read would show up as a
        // mismatch.
        for (const Debt& d : debts) out << d.nombreCliente + " " + QString::number(d.monto_pendiente, 'f', 3);
        return out;
    };

    QCOMPARE(repo.getPendingTotals(), (DebtRepository::PendingTotals{qint64(every.size()), cents}));
    QCOMPARE(repo.getPendingTotals().count, qint64(11));
    QCOMPARE(shown(repo.getPendingDebtsByAmount()), shown(every));
    QCOMPARE(shown(repo.getPendingDebtsByAmount(3)), shown(every.mid(0, 3)));
    // A limit of 0 returns no rows rather than all of them.
    QCOMPARE(repo.getPendingDebtsByAmount(0).size(), 0);

    t.db().execute("UPDATE debts SET pagado = 1");
    // With every account paid the totals equal a default-built PendingTotals and the list is
    // empty.
    QCOMPARE(repo.getPendingTotals(), DebtRepository::PendingTotals{});
    QVERIFY(repo.getPendingDebtsByAmount(3).isEmpty());
}

void TestDebtStore::salesOfAnAccount_data()
{
    QTest::addColumn<QString>("idVenta");
    QTest::addColumn<QStringList>("saleIds");
    // Empty text, a lone comma, blanks and unknown ids all give an empty list.
    QTest::newRow("empty") << "" << QStringList{};
    QTest::newRow("comma") << "," << QStringList{};
    QTest::newRow("blanks") << "   " << QStringList{};
    QTest::newRow("unknown ids") << "x,y" << QStringList{};
    QTest::newRow("newest first") << "old,new" << QStringList{"new", "old"};
    // Ids are trimmed, empty pieces skipped, repeats kept once and unknown ids dropped; known
    // sales come back newest first by fecha.
    QTest::newRow("blanks, gaps, repeats and unknowns") << " old , ,new,old,zzz" << QStringList{"new", "old"};
}

void TestDebtStore::salesOfAnAccount()
{
    QFETCH(QString, idVenta);
    QFETCH(QStringList, saleIds);
    TestDb t;
    insertSale(t, "old", "2024-03-01T10:00:00.000", {"Arroz", "Frijol"});
    insertSale(t, "new", "2024-03-04T10:00:00.000", {"Sal"});
    // The "other" sale appears in no id list, so it shows that only listed sales are returned.
    insertSale(t, "other", "2024-03-05T10:00:00.000", {"Aceite"});
    const QList<Sale> sales = t.container->debtRepositoryProvider().getDebtSalesWithItems(idVenta);
    QStringList ids;
    for (const Sale& s : sales) ids.append(s.id);
    QCOMPARE(ids, saleIds);
    // Each sale arrives with its own items: two for "old", one for the others.
    for (const Sale& s : sales) QCOMPARE(s.items.size(), s.id == "old" ? 2 : 1);
}

QTEST_GUILESS_MAIN(TestDebtStore)
#include "tst_debt_store.moc"
