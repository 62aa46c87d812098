/*
 * Tests the cash-register session layer on a fresh TestDb per test: the data-driven totals test
 * opens a session through CashSessionNotifier, writes movements straight through CashRepository,
 * then checks the per-session sums and the closing summary that closeSession returns and stores.
 * Other tests check the notifier's refusals, its reading of an open session after reopening, the
 * ordering of the repository lists, withdrawals through CashMovementsNotifier and the rejection of
 * bad amounts. Movements are written one clock step apart, so each row gets a distinct timestamp
 * that the newest-first ordering can rely on.
 */
#include "money_fixture.h"

#include "core/errors.h"
#include "providers/cash_provider.h"
#include "repositories/cash_repository.h"

#include <QSignalSpy>
#include <QTest>

#include <limits>

namespace {

// One movement row for the data tables: tipo is "entrada" or "salida", metodo the payment method
// and motivo the reason, all as stored in cash_movements.
struct Move {
    QString tipo;
    QString metodo;
    QString motivo;
    double monto;
};

// Advances the test clock by 1000 microseconds before each insert so every row's fecha differs;
// without that the newest-first order checked in listsAreOrdered could not be told apart. The row
// is written straight through CashRepository::insertMovement under the fixed user "u", so the
// notifier's amount checks are not involved.
void insertMove(TestDb& t, const QString& sessionId, const Move& m)
{
    t.clock.advanceMicros(1000);
    CashMovement row;
    row.id = newUuid();
    row.id_caja_sesion = sessionId;
    row.id_usuario = QStringLiteral("u");
    row.monto = m.monto;
    row.tipo = m.tipo;
    row.motivo = m.motivo;
    row.fecha = nowText(t.clock);
    row.metodo_pago = m.metodo;
    CashRepository::insertMovement(t.db(), row);
}

} // namespace

// Registers QList<Move> with the meta-type system, which QTest::addColumn and QFETCH need to carry
// it through QVariant.
Q_DECLARE_METATYPE(QList<Move>)

class TestCashStore : public QObject {
    Q_OBJECT
private slots:
    void totalsAndClosing_data();
    void totalsAndClosing();
    void openAndCloseRefusals();
    void startupReadFindsOpenSession();
    void closingAMissingRowStillClears();
    void listsAreOrdered();
    void withdrawals();
    void refusesBadAmounts_data();
    void refusesBadAmounts();
};

void TestCashStore::totalsAndClosing_data()
{
    QTest::addColumn<double>("inicial");
    QTest::addColumn<QList<Move>>("moves");
    QTest::addColumn<QList<double>>("expected"); // ventasEfectivo, ventasTarjeta, ventasTotales, salidas, montoEsperado

    // With no movements the expected drawer amount is just the opening amount: 200 in, 200
    // expected.
    QTest::newRow("no movements") << 200.0 << QList<Move>{} << QList<double>{0, 0, 0, 0, 200};
    QTest::newRow("opening 0") << 0.0 << QList<Move>{} << QList<double>{0, 0, 0, 0, 0};
    // Card sales count toward ventasTotales but not the drawer: 50 + 100 = 150 in sales, and the
    // expected amount is 200 + 50 cash - 30 withdrawn = 220.
    QTest::newRow("cash 50, card 100, withdrawal 30")
        << 200.0
        << QList<Move>{{"entrada", "efectivo", "Venta", 50}, {"entrada", "tarjeta", "Venta", 100},
                       {"salida", "efectivo", "Retiro", 30}}
        << QList<double>{50, 100, 150, 30, 220};
    // Payments on credit accounts are counted as sales by method: cash 20 + 42.5 = 62.5, card 15 +
    // 8 = 23, total 85.5, expected 100 + 62.5 = 162.5.
    QTest::newRow("payments on credit accounts")
        << 100.0
        << QList<Move>{{"entrada", "efectivo", "Abono de fiado", 20}, {"entrada", "tarjeta", "Abono de fiado", 15},
                       {"entrada", "efectivo", "Pago de fiado", 42.5}, {"entrada", "tarjeta", "Pago de fiado", 8}}
        << QList<double>{62.5, 23, 85.5, 0, 162.5};
    // Every "salida" counts as a withdrawal whatever its motivo, even "Venta": 10 + 5 = 15, and 50
    // - 15 = 35.
    QTest::newRow("withdrawals of any reason") << 50.0
        << QList<Move>{{"salida", "efectivo", "Proveedor", 10}, {"salida", "efectivo", "Venta", 5}}
        << QList<double>{0, 0, 0, 15, 35};
    // The expected amount is not clamped at zero: 10 - 25 = -15.
    QTest::newRow("drawer below zero") << 10.0 << QList<Move>{{"salida", "efectivo", "Retiro", 25}}
                                       << QList<double>{0, 0, 0, 25, -15};
}

void TestCashStore::totalsAndClosing()
{
    QFETCH(double, inicial);
    QFETCH(QList<Move>, moves);
    QFETCH(QList<double>, expected);
    TestDb t;
    CashSessionNotifier& notifier = t.container->cashSessionProvider();
    // The session is opened through the notifier so that closeSession below has a current session
    // to close.
    const CashSession session = notifier.openSession(money::user(t, "cajero").id, inicial);
    for (const Move& m : moves) insertMove(t, session.id, m);
    // Another session's and sessionless movements never count here.
    insertMove(t, QStringLiteral("sin_sesion"), {"entrada", "efectivo", "Abono de fiado", 999});
    insertMove(t, QStringLiteral("otra"), {"entrada", "efectivo", "Venta", 999});

    CashRepository& repo = t.container->cashRepositoryProvider();
    QCOMPARE(repo.getSessionCashSalesTotal(session.id), expected[0]);
    QCOMPARE(repo.getSessionCardSalesTotal(session.id), expected[1]);
    QCOMPARE(repo.getSessionSalesTotal(session.id), expected[2]);
    QCOMPARE(repo.getSessionWithdrawals(session.id), expected[3]);

    // The spy is attached just before closing, so a count of 1 means closeSession emits changed
    // exactly once.
    QSignalSpy spy(&notifier, &StateHolder::changed);
    const CashClosingSummary summary = notifier.closeSession();
    QCOMPARE(spy.count(), 1);
    QVERIFY(!notifier.value());
    // The key order is compared as well as the key set.
    QCOMPARE(summary.keys(), (QStringList{"montoInicial", "ventasEfectivo", "ventasTarjeta", "ventasTotales",
                                          "salidas", "montoEsperado"}));
    QCOMPARE(summary.value("montoInicial"), inicial);
    QCOMPARE(summary.value("ventasEfectivo"), expected[0]);
    QCOMPARE(summary.value("ventasTarjeta"), expected[1]);
    QCOMPARE(summary.value("ventasTotales"), expected[2]);
    QCOMPARE(summary.value("salidas"), expected[3]);
    QCOMPARE(summary.value("montoEsperado"), expected[4]);

    // Dereferenced without a check: closing must keep the row and only mark it closed.
    const CashSession closed = *repo.getSessionById(session.id);
    QCOMPARE(closed.estado, QStringLiteral("cerrada"));
    // The clock has not moved since closing, so the stored closing time must equal the clock's
    // current text.
    QCOMPARE(closed.fechaCierre, std::optional<QString>(nowText(t.clock)));
    QVERIFY(closed.monto_final_esperado.has_value());
    QCOMPARE(*closed.monto_final_esperado, expected[4]);
}

void TestCashStore::openAndCloseRefusals()
{
    TestDb t;
    CashSessionNotifier& notifier = t.container->cashSessionProvider();
    try {
        notifier.closeSession();
        QFAIL("closing with nothing open must be refused");
    } catch (const AppException& e) {
        // This case is checked through errorText, which carries an "Exception: " prefix; the
        // refusal below is checked through message().
        QCOMPARE(errorText(e), QStringLiteral("Exception: No hay caja abierta para cerrar"));
    }
    // An opening amount of zero is accepted; only negative or non-finite amounts are refused, as
    // refusesBadAmounts shows.
    const CashSession first = notifier.openSession(money::user(t, "admin").id, 0);
    QCOMPARE(first.monto_inicial, 0.0);
    QCOMPARE(first.estado, QStringLiteral("abierta"));
    QCOMPARE(first.fechaApertura, nowText(t.clock));
    try {
        notifier.openSession(money::user(t, "admin").id, 10);
        QFAIL("a second session must be refused");
    } catch (const AppException& e) {
        QCOMPARE(e.message(), QStringLiteral("Ya hay una caja abierta"));
    }
    // The refused second opening writes no row and leaves the first session as the notifier's
    // current value.
    QCOMPARE(money::count(t, "cash_sessions"), 1);
    QCOMPARE(notifier.value()->id, first.id);
}

void TestCashStore::startupReadFindsOpenSession()
{
    TestDb t;
    // Opened through the repository, so the notifier can only learn of it by reading the database
    // after t.reopen().
    const CashSession open = t.container->cashRepositoryProvider().openSession("u1", 75);
    t.reopen();
    CashSessionNotifier& notifier = t.container->cashSessionProvider();
    QVERIFY(notifier.value().has_value());
    QCOMPARE(*notifier.value(), open);
    try {
        notifier.openSession("u2", 5);
        QFAIL("the session read at start-up must block a second one");
    } catch (const AppException& e) {
        QCOMPARE(e.message(), QStringLiteral("Ya hay una caja abierta"));
    }
}

void TestCashStore::closingAMissingRowStillClears()
{
    TestDb t;
    CashSessionNotifier& notifier = t.container->cashSessionProvider();
    const CashSession s = notifier.openSession("u1", 40);
    t.db().execute("DELETE FROM cash_sessions WHERE id = ?", {s.id});
    // The row was deleted behind the notifier's back; closing still returns a summary built from
    // the held session (40 opening, no movements) and clears the current value without recreating
    // the row.
    const CashClosingSummary summary = notifier.closeSession();
    QCOMPARE(summary.value("montoEsperado"), 40.0);
    QVERIFY(!notifier.value());
    QCOMPARE(money::count(t, "cash_sessions"), 0);
}

void TestCashStore::listsAreOrdered()
{
    TestDb t;
    CashRepository& repo = t.container->cashRepositoryProvider();
    // The repository itself lets three sessions be open at once; the one-open-session rule is
    // checked only at the notifier level above.
    const CashSession a = repo.openSession("u1", 1);
    const CashSession b = repo.openSession("u1", 2);
    const CashSession c = repo.openSession("u1", 3);
    t.clock.advanceMicros(1000);
    repo.closeSession(b.id);
    t.clock.advanceMicros(1000);
    repo.closeSession(a.id);
    QList<QString> ids;
    for (const CashSession& s : repo.getClosedSessions()) ids.append(s.id);
    // b is closed before a, one clock step apart, yet a comes first: closed sessions are listed
    // most recently closed first.
    QCOMPARE(ids, (QList<QString>{a.id, b.id}));
    QCOMPARE(repo.getActiveSession()->id, c.id);

    insertMove(t, c.id, {"entrada", "efectivo", "Venta", 1});
    insertMove(t, c.id, {"entrada", "efectivo", "Venta", 2});
    insertMove(t, c.id, {"salida", "efectivo", "Retiro", 3});
    QList<double> montos;
    for (const CashMovement& m : repo.getMovements(c.id)) montos.append(m.monto);
    // Movements inserted as 1, 2, 3 come back as 3, 2, 1, newest first.
    QCOMPARE(montos, (QList<double>{3, 2, 1}));
}

void TestCashStore::withdrawals()
{
    TestDb t;
    const CashSession s = t.container->cashSessionProvider().openSession("u1", 100);
    CashMovementsNotifier& movements = t.container->cashMovementsProvider();
    QSignalSpy spy(&movements, &StateHolder::changed);
    // The first argument is the optional descripcion; the notifier records each movement as a cash
    // "salida".
    movements.addMovement(std::nullopt, s.id, "u2", "Pago proveedor", 12.5);
    t.clock.advanceMicros(1000);
    movements.addMovement(QString("Garrafón"), s.id, "u2", "Agua", 30);
    QCOMPARE(movements.value().size(), 2);
    const CashMovement& newest = movements.value()[0];
    QCOMPARE(newest.motivo, QStringLiteral("Agua"));
    QCOMPARE(newest.descripcion, std::optional<QString>("Garrafón"));
    const CashMovement& first = movements.value()[1];
    QCOMPARE(first.tipo, QStringLiteral("salida"));
    QCOMPARE(first.metodo_pago, QStringLiteral("efectivo"));
    QCOMPARE(first.id_usuario, QStringLiteral("u2"));
    QCOMPARE(first.monto, 12.5);
    // A std::nullopt descripcion is stored as SQL NULL rather than an empty string.
    QVERIFY(t.db().query("SELECT descripcion FROM cash_movements WHERE motivo = 'Pago proveedor'")
                .first().value("descripcion").isNull());
    // At least one change per added movement; the exact count is left open.
    QVERIFY(spy.count() >= 2);

    // Clearing empties only the notifier's list; loadMovements then reads both rows back from the
    // database, and the withdrawals total is 12.5 + 30 = 42.5.
    movements.clearMovements();
    QVERIFY(movements.value().isEmpty());
    movements.loadMovements(s.id);
    QCOMPARE(movements.value().size(), 2);
    QCOMPARE(t.container->cashRepositoryProvider().getSessionWithdrawals(s.id), 42.5);
}

void TestCashStore::refusesBadAmounts_data()
{
    QTest::addColumn<double>("monto");
    QTest::newRow("negative") << -1.0;
    QTest::newRow("nan") << std::numeric_limits<double>::quiet_NaN();
    QTest::newRow("infinity") << std::numeric_limits<double>::infinity();
}

void TestCashStore::refusesBadAmounts()
{
    QFETCH(double, monto);
    TestDb t;
    CashRepository& repo = t.container->cashRepositoryProvider();
    // Each bad amount must be refused by both openSession and addMovement without writing a row;
    // the valid session in between exists only so addMovement has a target.
    QVERIFY_THROWS_EXCEPTION(AppException, repo.openSession("u1", monto));
    QCOMPARE(money::count(t, "cash_sessions"), 0);
    const CashSession s = repo.openSession("u1", 10);
    QVERIFY_THROWS_EXCEPTION(AppException, repo.addMovement(std::nullopt, s.id, "u1", "Retiro", monto));
    QCOMPARE(money::count(t, "cash_movements"), 0);
    try {
        repo.addMovement(std::nullopt, s.id, "u1", "Retiro", monto);
    } catch (const AppException& e) {
        QCOMPARE(e.message(), QStringLiteral("Ingrese un monto válido"));
    }
}

// Runs without a widget application, since these tests touch no widgets.
QTEST_GUILESS_MAIN(TestCashStore)
#include "tst_cash_store.moc"
