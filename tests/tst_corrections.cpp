// Voids, returns and credit write-offs over a real file: stock, register, card and credit
// account checked in the stored rows, and the activity log that records them.
#include "money_fixture.h"

#include "core/amount.h"
#include "core/errors.h"
#include "providers/auth_provider.h"
#include "providers/cart_provider.h"
#include "providers/cash_provider.h"
#include "providers/inventory_provider.h"
#include "providers/sales_provider.h"
#include "repositories/activity_log_repository.h"
#include "repositories/cash_repository.h"
#include "repositories/debt_repository.h"
#include "repositories/sale_return_repository.h"
#include "repositories/user_repository.h"
#include "services/correction_service.h"
#include "services/reports_service.h"

#include <QProcess>
#include <QTest>

namespace {

// A shop with two products, the cashier signed in and the register open with $200.
struct Shop {
    // The test database and clock that every helper below uses.
    TestDb t;
    User cajero;
    User admin;
    Product arroz;
    Product frijol;

    // Arroz starts at 10 units for 12.50 and frijol at 5 units for 7.25. Passing false leaves the
    // register closed. Products are loaded last, so the provider's list matches the stored stock.
    explicit Shop(bool open = true)
    {
        cajero = money::user(t, "cajero");
        admin = money::user(t, "admin");
        arroz = money::storeProduct(t, "arroz", "Arroz", 10, 12.50);
        frijol = money::storeProduct(t, "frijol", "Frijol", 5, 7.25);
        c().authProvider().set(cajero);
        if (open) c().cashSessionProvider().openSession(cajero.id, 200);
        c().inventoryProvider().loadProducts();
    }
    ProviderContainer& c() { return *t.container; }
    // Adds each unit to account 0's cart one at a time. The clock is moved 1 ms first so that
    // every sale gets its own time.
    Sale sell(const QList<QPair<Product, int>>& lines, const QString& tipo = QStringLiteral("efectivo"))
    {
        for (const auto& [p, units] : lines)
            for (int i = 0; i < units; ++i) c().cartByAccountProvider(0).addProduct(p);
        t.clock.advanceMicros(1000);
        return c().salesProvider().processSale(0, tipo);
    }
    // Sells on credit to a new account for the named customer. The result holds both the sale and
    // the debt it opens.
    CreditSaleResult sellOnCredit(const Product& p, int units, const QString& cliente)
    {
        for (int i = 0; i < units; ++i) c().cartByAccountProvider(0).addProduct(p);
        t.clock.advanceMicros(1000);
        return c().salesProvider().processCreditSale(0, CreditAccountChoice::newAccount(cliente));
    }
    // The request of an administrator acting alone.
    CorrectionRequest byAdmin(const QString& saleId, const QString& motivo = QStringLiteral("Error de cobro"))
    {
        t.clock.advanceMicros(1000);
        return {saleId, admin.id, admin.id, motivo};
    }
    // Expects the sale to have a line for the product and returns the id of the first such line.
    QString itemId(const QString& saleId, const QString& productId)
    {
        return t.db().query(QStringLiteral("SELECT id FROM sale_items WHERE id_venta = ? AND id_producto = ?"),
                            {saleId, productId}).first().value(QStringLiteral("id")).toString();
    }
    CashRepository& cash() { return c().cashRepositoryProvider(); }
    // Reads the current session, so the register must be open.
    QString sessionId() { return c().cashSessionProvider().value()->id; }
    // Gives in cents the cash that should be in the drawer: the opening amount plus cash sales
    // minus withdrawals. For example, 200 plus 32.25 of cash sales is 23225.
    qint64 drawerCents()
    {
        const CashSession s = *c().cashSessionProvider().value();
        return expectedCashCents(s.monto_inicial, cash().getSessionCashSalesTotal(s.id),
                                 cash().getSessionWithdrawals(s.id));
    }
    // Reads the provider's cached list rather than the database, and returns -1 for an unknown id.
    qint64 inMemoryStock(const QString& id)
    {
        for (const Product& p : c().inventoryProvider().value().value())
            if (p.id == id) return p.stock;
        return -1;
    }
    // Every table a refused correction must leave as it was.
    QList<qint64> footprint()
    {
        return {money::count(t, "sale_returns"), money::count(t, "sale_return_items"),
                money::count(t, "cash_movements"), money::count(t, "activity_log"),
                money::stockOf(t, "arroz"),        money::stockOf(t, "frijol"),
                t.db().query("SELECT COALESCE(SUM(anulada), 0) AS n FROM sales").first().value("n").toLongLong(),
                t.db().query("SELECT valor FROM counters WHERE nombre = 'devolucion'").first().value("valor").toLongLong()};
    }
};

using money::refusal;

} // namespace

class TestCorrections : public QObject {
    Q_OBJECT
private slots:
    void voidCashSale();
    void voidCardSaleLeavesTheDrawer();
    void returnLimit();
    void returnsOnCreditAccount();
    void refusals_data();
    void refusals();
    void cashierNeedsAnAdministrator();
    void writeOffInsteadOfDeleting();
    void logRefusesChangesFromTheCommandLine();
    void reportsAreNetOfCorrections();
};

void TestCorrections::voidCashSale()
{
    Shop s;
    // The sale is 2 × 12.50 + 7.25 = 32.25, so the drawer holds 200 + 32.25, which is 23225 cents.
    const Sale sale = s.sell({{s.arroz, 2}, {s.frijol, 1}}); // 25.00 + 7.25
    QCOMPARE(s.drawerCents(), 23225);
    const SaleCorrection v = s.c().correctionProvider().voidSale(s.byAdmin(sale.id, QStringLiteral("Cobro duplicado")));

    // The first correction in a fresh database is numbered 1. A void gives back every line of the
    // sale.
    QCOMPARE(v.record.numero, 1);
    QCOMPARE(v.record.tipo, QStringLiteral("anulacion"));
    QCOMPARE(v.record.total, 32.25);
    QCOMPARE(v.record.lines.size(), 2);
    QCOMPARE(v.efectivoCents, 3225);
    // Both products are back at their starting stock.
    QCOMPARE(money::stockOf(s.t, "arroz"), 10);
    QCOMPARE(money::stockOf(s.t, "frijol"), 5);
    QCOMPARE(s.inMemoryStock("arroz"), 10); // the counter's list follows
    const Row stored = s.t.db().query("SELECT * FROM sale_returns").first();
    QCOMPARE(stored.value("id_venta").toString(), sale.id);
    QCOMPARE(stored.value("motivo").toString(), QStringLiteral("Cobro duplicado"));
    QCOMPARE(stored.value("metodo_reembolso").toString(), QStringLiteral("efectivo"));
    QCOMPARE(stored.value("id_caja_sesion").toString(), s.sessionId());
    QCOMPARE(s.t.db().query("SELECT anulada FROM sales").first().value("anulada").toInt(), 1);
    // The money leaves the drawer as a "Devolución", not as a withdrawal.
    const Row out = s.t.db().query("SELECT * FROM cash_movements WHERE tipo = 'salida'").first();
    QCOMPARE(out.value("motivo").toString(), QStringLiteral("Devolución"));
    QCOMPARE(out.value("monto").toDouble(), 32.25);
    // The refund cancels the cash sale instead of counting as a withdrawal. The drawer is back at
    // 20000, and both the cash-sales and withdrawal totals are 0.
    QCOMPARE(s.drawerCents(), 20000);
    QCOMPARE(s.cash().getSessionCashSalesTotal(s.sessionId()), 0.0);
    QCOMPARE(s.cash().getSessionWithdrawals(s.sessionId()), 0.0);
    QCOMPARE(s.c().cashMovementsProvider().value().size(), 2);
    // Closing the register expects only the 200 it opened with. That figure is also stored on the
    // session row.
    const CashClosingSummary closing = s.c().cashSessionProvider().closeSession();
    QCOMPARE(closing.value("montoEsperado"), 200.0);
    QCOMPARE(closing.value("ventasTotales"), 0.0);
    QCOMPARE(s.t.db().query("SELECT monto_final_esperado FROM cash_sessions").first().value("monto_final_esperado")
                 .toDouble(), 200.0);
    // Logged with who and why.
    const QList<ActivityEntry> log =
        ActivityLogRepository(*s.t.helper, s.t.clock).entries({{}, {}, {}, activity::kAnulacion});
    QCOMPARE(log.size(), 1);
    QCOMPARE(log.first().nombre_usuario, s.admin.nombre);
    QVERIFY(log.first().descripcion.contains(QStringLiteral("Cobro duplicado")));
    QCOMPARE(log.first().valor_anterior, std::optional<QString>(QStringLiteral("$32.25")));
    QCOMPARE(log.first().valor_nuevo, std::optional<QString>(QStringLiteral("$0.00")));
    // Once voided, never again.
    QCOMPARE(refusal([&] { s.c().correctionProvider().voidSale(s.byAdmin(sale.id)); }),
             QStringLiteral("La venta ya está anulada"));
}

void TestCorrections::voidCardSaleLeavesTheDrawer()
{
    Shop s;
    // A single arroz is paid by card, 12.50.
    const Sale sale = s.sell({{s.arroz, 1}}, QStringLiteral("tarjeta"));
    s.c().correctionProvider().voidSale(s.byAdmin(sale.id));
    const Row reversal = s.t.db().query("SELECT * FROM cash_movements WHERE tipo = 'salida'").first();
    QCOMPARE(reversal.value("metodo_pago").toString(), QStringLiteral("tarjeta"));
    QCOMPARE(reversal.value("monto").toDouble(), 12.5);
    // The reversal cancels the card total. The drawer stays at the 20000 it opened with, because
    // card money never entered it.
    QCOMPARE(s.cash().getSessionCardSalesTotal(s.sessionId()), 0.0);
    QCOMPARE(s.drawerCents(), 20000);
    QCOMPARE(s.c().cashSessionProvider().closeSession().value("montoEsperado"), 200.0);
    QCOMPARE(s.t.db().query("SELECT monto_final_esperado FROM cash_sessions").first().value("monto_final_esperado")
                 .toDouble(), 200.0);
}

void TestCorrections::returnLimit()
{
    // Sell 3, return 2, return 2 refused, return 1 accepted, then nothing is left to return.
    Shop s;
    // Three arroz leave 7 in stock. The single frijol line stays available for the void further
    // down.
    const Sale sale = s.sell({{s.arroz, 3}, {s.frijol, 1}});
    const QString item = s.itemId(sale.id, "arroz");
    struct Step {
        qint64 units;
        QString refusal;
        qint64 stock;
    };
    // Each step gives the units asked for, the refusal expected (empty when the step is accepted)
    // and the arroz stock afterwards. Stock goes 7 + 2 = 9, stays 9 on the refusal, reaches 10,
    // then stays 10.
    const QList<Step> steps{{2, {}, 9},
                            {2, QStringLiteral("No se puede devolver más de lo vendido: de \"Arroz\" quedan 1"), 9},
                            {1, {}, 10},
                            {1, QStringLiteral("No se puede devolver más de lo vendido: de \"Arroz\" quedan 0"), 10}};
    qint64 drawer = s.drawerCents();
    for (const Step& step : steps) {
        // refusal gives the message of a refused call, or an empty string when the call goes
        // through. The total check inside the lambda runs only on success.
        const QString refused = refusal([&] {
            const SaleCorrection r = s.c().correctionProvider().returnItems(s.byAdmin(sale.id), {{item, step.units}});
            QCOMPARE(r.record.total, 12.5 * double(step.units));
        });
        QCOMPARE(refused, step.refusal);
        // Each accepted unit takes 12.50, or 1250 cents, out of the drawer. Refused steps leave it
        // as it was.
        if (refused.isEmpty()) drawer -= 1250 * step.units;
        QCOMPARE(money::stockOf(s.t, "arroz"), step.stock);
        QCOMPARE(s.drawerCents(), drawer);
    }
    // Only the two accepted returns are stored, numbered 1 and 2. The refused attempts used up no
    // number.
    QCOMPARE(money::count(s.t, "sale_returns"), 2);
    QCOMPARE(s.t.db().query("SELECT numero FROM sale_returns ORDER BY numero").last().value("numero").toInt(), 2);
    // A void afterwards gives back only what is left: the frijol.
    const SaleCorrection v = s.c().correctionProvider().voidSale(s.byAdmin(sale.id));
    // The drawer had 200 + 37.50 + 7.25. Taking out 25.00, then 12.50, then 7.25 brings it back to
    // 200.
    QCOMPARE(v.record.total, 7.25);
    QCOMPARE(v.record.lines.size(), 1);
    QCOMPARE(money::stockOf(s.t, "frijol"), 5);
    QCOMPARE(s.drawerCents(), 20000);
    const QList<SaleReturn> listed = SaleReturnRepository(*s.t.helper).returnsOfSale(sale.id);
    // The sale now lists three corrections, and the void is the last of them.
    QCOMPARE(listed.size(), 3);
    QCOMPARE(listed.last().tipo, QStringLiteral("anulacion"));

    // A sale given back unit by unit has nothing left to void.
    const Sale other = s.sell({{s.frijol, 1}});
    s.c().correctionProvider().returnItems(s.byAdmin(other.id), {{s.itemId(other.id, "frijol"), 1}});
    const QList<qint64> before = s.footprint();
    QCOMPARE(refusal([&] { s.c().correctionProvider().voidSale(s.byAdmin(other.id)); }),
             QStringLiteral("No queda nada por devolver de esta venta"));
    QCOMPARE(s.footprint(), before);
}

void TestCorrections::returnsOnCreditAccount()
{
    Shop s;
    // Two arroz on credit put 25.00 on the account. A 10.00 cash payment then leaves 15.00 owed.
    const CreditSaleResult credit = s.sellOnCredit(s.arroz, 2, QStringLiteral("Ana")); // owes 25.00
    s.c().debtRepositoryProvider().addAbono(credit.debt.id, "efectivo", 10);           // owes 15.00
    const qint64 drawer = s.drawerCents();
    const QString item = s.itemId(credit.sale.id, "arroz");
    auto debt = [&] { return s.t.db().query("SELECT * FROM debts").first(); };

    // What is owed goes down first; nothing leaves the drawer.
    SaleCorrection r = s.c().correctionProvider().returnItems(s.byAdmin(credit.sale.id), {{item, 1}});
    // The 12.50 return comes entirely off the amount owed: 15.00 − 12.50 = 2.50. No movement is
    // made and the drawer is unchanged. The original amount also drops, from 25.00 to 12.50.
    QCOMPARE(r.rebajaFiadoCents, 1250);
    QCOMPARE(r.efectivoCents, 0);
    QVERIFY(!r.movement);
    QCOMPARE(debt().value("monto_pendiente").toDouble(), 2.5);
    QCOMPARE(debt().value("monto_original").toDouble(), 12.5);
    QCOMPARE(s.drawerCents(), drawer);

    // Past what is owed, the money already paid comes back in cash; the account is settled.
    r = s.c().correctionProvider().voidSale(s.byAdmin(credit.sale.id));
    // Voiding the remaining 12.50 first clears the 2.50 still owed. The other 10.00 was already
    // paid, so it comes back in cash and the account is marked paid.
    QCOMPARE(r.rebajaFiadoCents, 250);
    QCOMPARE(r.efectivoCents, 1000);
    QCOMPARE(debt().value("monto_pendiente").toDouble(), 0.0);
    QCOMPARE(debt().value("pagado").toInt(), 1);
    QCOMPARE(s.drawerCents(), drawer - 1000);
    QCOMPARE(money::stockOf(s.t, "arroz"), 10);
}

void TestCorrections::refusals_data()
{
    // "what" chooses which part of an otherwise valid request is broken in each row.
    QTest::addColumn<QString>("what");
    QTest::addColumn<QString>("message");
    QTest::newRow("blank reason") << "blank" << "El campo \"Motivo\" no puede quedar vacío.";
    QTest::newRow("nothing chosen") << "empty" << "Elija qué devolver";
    QTest::newRow("zero units") << "zero" << "Cantidad no válida";
    QTest::newRow("line of another sale") << "other" << "La línea no es de esta venta";
    QTest::newRow("unknown sale") << "nosale" << "La venta no existe";
    QTest::newRow("cash with the register closed") << "closed" << "Abra la caja para devolver el efectivo";
}

void TestCorrections::refusals()
{
    QFETCH(QString, what);
    QFETCH(QString, message);
    Shop s;
    const Sale sale = s.sell({{s.arroz, 2}});
    const Sale other = s.sell({{s.frijol, 1}});
    const QString item = s.itemId(sale.id, "arroz");
    // The register is closed before the snapshot, so closing it is not counted as a change.
    if (what == "closed") s.c().cashSessionProvider().closeSession();
    const QList<qint64> before = s.footprint();
    // By default the request returns one arroz from the first sale. Each data row changes exactly
    // one thing: the sale id, the reason or the lines.
    CorrectionRequest request = s.byAdmin(what == "nosale" ? QStringLiteral("no-existe") : sale.id);
    // A reason made only of spaces counts as blank.
    if (what == "blank") request.motivo = QStringLiteral("  ");
    QList<ReturnRequestLine> lines{{item, what == "zero" ? 0 : 1}};
    if (what == "empty") lines.clear();
    // This line belongs to the second sale, so it does not match the sale named in the request.
    if (what == "other") lines = {{s.itemId(other.id, "frijol"), 1}};
    QCOMPARE(refusal([&] { s.c().correctionProvider().returnItems(request, lines); }), message);
    QCOMPARE(s.footprint(), before);
}

void TestCorrections::cashierNeedsAnAdministrator()
{
    Shop s;
    const Sale sale = s.sell({{s.arroz, 1}});
    const QList<qint64> before = s.footprint();
    // A cashier alone, or vouched for by another cashier, changes nothing.
    const User otro = s.c().userRepositoryProvider().insertUser("Otro", "1111", "cajero", "otro");
    // Three authorizers are tried: the cashier, a second cashier and an id that names no user.
    // Each is refused with the same message and nothing changes.
    for (const QString& authorizer : {s.cajero.id, otro.id, QStringLiteral("nadie")}) {
        QCOMPARE(refusal([&] {
                     s.c().correctionProvider().voidSale({sale.id, s.cajero.id, authorizer, QStringLiteral("x")});
                 }),
                 QStringLiteral("Se requiere la autorización de un administrador"));
        QCOMPARE(s.footprint(), before);
    }
    // With an administrator's authorization the cashier's void is stored under both names.
    s.c().correctionProvider().voidSale({sale.id, s.cajero.id, s.admin.id, QStringLiteral("Me equivoqué")});
    const Row r = s.t.db().query("SELECT * FROM sale_returns").first();
    QCOMPARE(r.value("id_usuario").toString(), s.cajero.id);
    QCOMPARE(r.value("id_autoriza").toString(), s.admin.id);
    // The void is logged under the cashier's name. Its description ends with the reason followed
    // by the authorizing administrator's name.
    const ActivityEntry logged = ActivityLogRepository(*s.t.helper, s.t.clock).entries({}).first();
    QCOMPARE(logged.nombre_usuario, s.cajero.nombre);
    QVERIFY(logged.descripcion.endsWith(QStringLiteral("Me equivoqué — autorizó ") + s.admin.nombre));
}

void TestCorrections::writeOffInsteadOfDeleting()
{
    Shop s;
    // Two frijol at 7.25 put 14.50 on Beto's account.
    const CreditSaleResult credit = s.sellOnCredit(s.frijol, 2, QStringLiteral("Beto")); // owes 14.50
    DebtRepository& debts = s.c().debtRepositoryProvider();
    // A debt that still has a balance cannot be deleted, and a write-off with a blank reason is
    // refused. The debt row stays.
    QCOMPARE(refusal([&] { debts.deleteDebt(credit.debt.id); }),
             QStringLiteral("El fiado tiene saldo pendiente: use Condonar saldo"));
    QCOMPARE(refusal([&] { debts.writeOff(credit.debt.id, s.admin.id, QStringLiteral(" ")); }),
             QStringLiteral("El campo \"Motivo\" no puede quedar vacío."));
    QCOMPARE(money::count(s.t, "debts"), 1);

    // writeOff returns the amount written off, here the whole 14.50. It stores who did it, the
    // customer's name, the reason and the date, and sets the amount owed to 0.
    QCOMPARE(debts.writeOff(credit.debt.id, s.admin.id, QStringLiteral("Se mudó")), 14.5);
    const Row w = s.t.db().query("SELECT * FROM debt_writeoffs").first();
    QCOMPARE(w.value("monto").toDouble(), 14.5);
    QCOMPARE(w.value("nombre_cliente").toString(), QStringLiteral("Beto"));
    QCOMPARE(w.value("id_usuario").toString(), s.admin.id);
    QCOMPARE(w.value("motivo").toString(), QStringLiteral("Se mudó"));
    QVERIFY(!w.value("fecha").toString().isEmpty());
    QCOMPARE(s.t.db().query("SELECT monto_pendiente FROM debts").first().value("monto_pendiente").toDouble(), 0.0);
    const ActivityEntry logged = ActivityLogRepository(*s.t.helper, s.t.clock).entries({}).first();
    QCOMPARE(logged.tipo, activity::kCondonacion);
    QCOMPARE(logged.valor_anterior, std::optional<QString>(QStringLiteral("$14.50")));
    // Once nothing is owed, a second write-off is refused.
    QCOMPARE(refusal([&] { debts.writeOff(credit.debt.id, s.admin.id, QStringLiteral("otra vez")); }),
             QStringLiteral("El fiado no tiene saldo pendiente"));

    // Settled, it may leave the list; its sale stays.
    debts.deleteDebt(credit.debt.id);
    QCOMPARE(money::count(s.t, "debts"), 0);
    QCOMPARE(money::count(s.t, "sales"), 1);
}

void TestCorrections::logRefusesChangesFromTheCommandLine()
{
    Shop s;
    ActivityLogRepository(*s.t.helper, s.t.clock).append(s.admin.id, activity::kAjustes, QStringLiteral("Nombre"));
    // The checkpoint makes sure the entry is in the database file itself before an outside process
    // opens that file.
    s.t.helper->checkpoint();
    for (const char* sql : {"UPDATE activity_log SET descripcion = 'otra';", "DELETE FROM activity_log;"}) {
        QProcess cli;
        // This needs the sqlite3 command-line tool on the path. That tool runs none of the
        // program's code, so the refusal and its message must come from the database file itself.
        cli.start(QStringLiteral("sqlite3"), {s.t.path(), QString::fromLatin1(sql)});
        QVERIFY(cli.waitForFinished(10000));
        QVERIFY(cli.exitCode() != 0);
        QVERIFY2(cli.readAllStandardError().contains("La bitácora no se puede modificar"), sql);
    }
    const QList<ActivityEntry> log =
        ActivityLogRepository(*s.t.helper, s.t.clock).entries({{}, {}, {}, activity::kAjustes});
    QCOMPARE(log.size(), 1);
    QCOMPARE(log.first().descripcion, QStringLiteral("Nombre"));
}

void TestCorrections::reportsAreNetOfCorrections()
{
    Shop s;
    // The three sales in cash, card and cash add up to 66.50 gross, before any correction.
    const Sale a = s.sell({{s.arroz, 2}, {s.frijol, 1}});        // 32.25 cash
    const Sale b = s.sell({{s.arroz, 1}}, QStringLiteral("tarjeta")); // 12.50 card, voided
    s.sell({{s.frijol, 3}});                                        // 21.75 cash
    // Voiding the card sale and returning one arroz from the first sale leave net sales of 19.75 +
    // 21.75.
    s.c().correctionProvider().voidSale(s.byAdmin(b.id));
    s.c().correctionProvider().returnItems(s.byAdmin(a.id), {{s.itemId(a.id, "arroz"), 1}});

    // By hand: sales 19.75 + 21.75; units 1 arroz + 4 frijol; profit (half the price is the
    // cost) 1 x 6.25 + 4 x 3.625.
    ReportsService reports(*s.t.helper, s.t.clock);
    // Gives the bounds of the current day as read from the test clock.
    const DateRange day = ReportsService::getDateRange(s.t.clock, QStringLiteral("dia"));
    const QString from = day.value("start"), to = day.value("end");
    const ReportsService::RangeFigures f = reports.getRangeFigures(from, to);
    // The voided sale is not counted. Net sales are 41.5. The cash in the register is 200 + 41.5 =
    // 241.5.
    QCOMPARE(f.summary.value("numVentas").toLongLong(), 2);
    QCOMPARE(f.summary.value("ventasTotales").toDouble(), 41.5);
    QCOMPARE(f.summary.value("productosVendidos").toLongLong(), 5);
    QCOMPARE(f.summary.value("ganancias").toDouble(), 20.75);
    QCOMPARE(f.summary.value("dineroEnCaja").toDouble(), 241.5);
    QCOMPARE(f.salesByDay.values(), QList<double>{41.5});
    QCOMPARE(f.salesByHour.values(), QList<double>{41.5});
    QCOMPARE(f.topProducts.size(), 2);
    // Frijol leads with 4 units × 7.25 = 29.0. Arroz follows with the single unit still sold.
    QCOMPARE(f.topProducts[0].value("nombre").toString(), QStringLiteral("Frijol"));
    QCOMPARE(f.topProducts[0].value("cantidad").toLongLong(), 4);
    QCOMPARE(f.topProducts[0].value("total").toDouble(), 29.0);
    QCOMPARE(f.topProducts[1].value("cantidad").toLongLong(), 1);
    QCOMPARE(f.paymentStats.value("efectivoTotal").toDouble(), 41.5);
    QCOMPARE(f.paymentStats.value("efectivoCount").toLongLong(), 2);
    // The card total and card count are both 0 once the card sale is voided.
    QCOMPARE(f.paymentStats.value("tarjetaTotal").toDouble(), 0.0);
    QCOMPARE(f.paymentStats.value("tarjetaCount").toLongLong(), 0);
    // The single queries the exports use agree with the dashboard's pass.
    QCOMPARE(reports.getSummary(from, to), f.summary);
    QCOMPARE(reports.getTopProductsInRange(from, to), f.topProducts);
    QCOMPARE(reports.getPaymentMethodStatsInRange(from, to), f.paymentStats);
    QCOMPARE(reports.getSalesByDayInRange(from, to), f.salesByDay);
    QCOMPARE(reports.getSalesByHourInRange(from, to), f.salesByHour);
    SalesRepository& sales = s.c().salesRepositoryProvider();
    QCOMPARE(sales.getGananciasInRange(from, to), 20.75);
    QCOMPARE(sales.getProductsSoldInRange(from, to), 5);
    // The history still lists all three; the exports list what was really sold.
    QCOMPARE(sales.getSalesByDateRange(from, to).size(), 3);
    const QList<Sale> net = sales.getNetSalesByDateRange(from, to);
    QCOMPARE(net.size(), 2);
    QCOMPARE(net.last().id, a.id);
    QCOMPARE(net.last().total, 19.75);
    // The register: cash 32.25 + 21.75 less 12.50 back; the card sale's reversal nets it to 0.
    QCOMPARE(s.cash().getSessionCashSalesTotal(s.sessionId()), 41.5);
    QCOMPARE(s.cash().getSessionCardSalesTotal(s.sessionId()), 0.0);
    QCOMPARE(s.cash().getSessionSalesTotal(s.sessionId()), 41.5);
}

QTEST_GUILESS_MAIN(TestCorrections)
#include "tst_corrections.moc"
