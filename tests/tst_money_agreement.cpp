// A file of an older version holds prices and amounts with three decimals and sums of binary
// fractions. Every screen that shows the same amount must show the same cents, and the shown
// amount must be the one the logic accepts.
#include "pos_fixture.h"

#include "core/amount.h"
#include "core/format.h"
#include "providers/reports_provider.h"
#include "providers/sales_provider.h"
#include "screens/cash_history_screen.h"
#include "screens/cash_screen.h"
#include "screens/fiados_list.h"
#include "screens/fiados_screen.h"
#include "widgets/movement_list.h"

#include <cfloat>
#include <cmath>

namespace {

// Rows as an older version left them: no rounding to cents anywhere.
void storeLegacyMovement(TestDb& t, const QString& sessionId, const QString& tipo, double monto)
{
    // Stores the raw double with no rounding. The motivo is "Venta" for an entrada and "Hielo" for
    // any other tipo. The fecha comes from the test clock, so advancing the clock between calls
    // gives the rows distinct times.
    t.db().execute(QStringLiteral("INSERT INTO cash_movements (id, id_caja_sesion, id_usuario, monto, tipo, motivo, "
                                  "descripcion, fecha, metodo_pago) VALUES (?, ?, '', ?, ?, ?, NULL, ?, 'efectivo')"),
                   {newUuid(), sessionId, monto, tipo,
                    tipo == QLatin1String("entrada") ? QStringLiteral("Venta") : QStringLiteral("Hielo"),
                    nowText(t.clock)});
}

// Creates an unpaid debt whose pending amount equals its original amount. It returns the new id,
// which the test later uses to find both the debt's card and its row.
QString debtId(TestDb& t, const QString& nombre, double amount)
{
    const QString id = newUuid();
    t.db().execute(QStringLiteral("INSERT INTO debts (id, id_venta, nombre_cliente, monto_original, monto_pendiente, "
                                  "pagado, fecha) VALUES (?, '', ?, ?, ?, 0, ?)"),
                   {id, nombre, amount, amount, nowText(t.clock)});
    return id;
}

// When the label is missing, this returns a readable "<no name>" text instead of dereferencing
// null. The QCOMPARE then fails and shows which label was absent.
QString label(QWidget* in, const QString& name)
{
    auto* l = in->findChild<QLabel*>(name);
    return l ? l->text() : QStringLiteral("<no %1>").arg(name);
}

} // namespace

// Holds a data-driven check of the conversion from double to cents and text, plus two end-to-end
// checks. Those two check that legacy three-decimal amounts read the same on every screen and are
// accepted as shown.
class TestMoneyAgreement : public QObject {
    Q_OBJECT
private slots:
    void cents_data();
    void cents();
    void legacyAmountsAgreeAcrossTheRegister();
    void legacyDebtAgreesAndTheShownAmountSettlesIt();
};

void TestMoneyAgreement::cents_data()
{
    // The columns are the stored double, what toCents must return for it, and the text that both
    // formatMoney and formatCents must produce.
    QTest::addColumn<double>("amount");
    QTest::addColumn<qint64>("cents");
    QTest::addColumn<QString>("shown");
    // The decimal a person reads, rounded half away from zero; never the binary value.
    QTest::newRow("1.115") << 1.115 << qint64(112) << "$1.12";
    QTest::newRow("2.675") << 2.675 << qint64(268) << "$2.68";
    QTest::newRow("1.005") << 1.005 << qint64(101) << "$1.01";
    // In binary, 0.7 - 0.4 lands just under 0.3, yet it must still become 30 cents.
    QTest::newRow("0.7 - 0.4") << 0.7 - 0.4 << qint64(30) << "$0.30";
    QTest::newRow("0.1 + 0.2") << 0.1 + 0.2 << qint64(30) << "$0.30";
    QTest::newRow("1.10 + 2.20") << 1.10 + 2.20 << qint64(330) << "$3.30";
    QTest::newRow("under half a cent") << 0.0049 << qint64(0) << "$0.00";
    QTest::newRow("half a cent") << 0.005 << qint64(1) << "$0.01";
    // Rounding goes away from zero on both sides, so -2.675 becomes -268 cents. The minus sign is
    // written after the dollar sign.
    QTest::newRow("negative half") << -2.675 << qint64(-268) << "$-2.68";
    // 1.1 + 2.2 - 3.3 leaves a tiny positive crumb, and the sign flip makes it a tiny negative. It
    // must show as "$0.00", not as a negative zero.
    QTest::newRow("float crumb below zero") << (1.1 + 2.2 - 3.3) * -1 << qint64(0) << "$0.00";
    QTest::newRow("largest amount") << kMaxAmount << qint64(99999999999) << "$999999999.99";
    QTest::newRow("many decimals") << 1234567.891 << qint64(123456789) << "$1234567.89";
    QTest::newRow("tiny") << 1e-300 << qint64(0) << "$0.00";
    // The expected text is built with formatCents from kMaxCents, not written out, so it follows
    // whatever that cap is.
    QTest::newRow("huge saturates") << DBL_MAX << kMaxCents << formatCents(kMaxCents);
    QTest::newRow("nan") << std::nan("") << qint64(0) << "$0.00";
}

void TestMoneyAgreement::cents()
{
    QFETCH(double, amount);
    QFETCH(qint64, cents);
    QFETCH(QString, shown);
    // All three calls must agree. The raw double goes through formatMoney, and the expected cents
    // go through formatCents, so the double path and the cents path print the same text.
    QCOMPARE(toCents(amount), cents);
    QCOMPARE(formatMoney(amount), shown);
    QCOMPARE(formatCents(cents), shown);
    // A whole number of cents reads back as itself.
    if (std::abs(cents) < 100000000000) QCOMPARE(toCents(fromCents(cents)), cents);
}

void TestMoneyAgreement::legacyAmountsAgreeAcrossTheRegister()
{
    Counter k; // register open with $200.00
    // These are legacy prices with three decimals. Scans use barcode "750" plus the product id:
    // goma shows $1.12, pan shows $2.68, and resto shows $0.30.
    money::storeProduct(k.t, "goma", "Goma", 50, 1.115);
    money::storeProduct(k.t, "pan", "Pan", 50, 2.675);
    money::storeProduct(k.t, "resto", "Resto", 50, 0.7 - 0.4);
    // The open session's id is kept so that the legacy movements below land in the same register
    // session.
    const QString sessionId = k.c().cashSessionProvider().value()->id;

    // 3 x 1.12 + 2.68 + 0.30 = 6.34: the total shown is the total charged.
    for (const char* code : {"750goma", "750goma", "750goma", "750pan", "750resto"}) k.scan(QString::fromLatin1(code));
    k.ws()->button(PosAccountWorkspace::Action::Cobrar)->click();
    AppDialog* d = openDialog("cashDialog");
    QVERIFY(d);
    QVERIFY(d->findChild<QLabel*>() != nullptr);
    QStringList texts;
    // All label texts in the dialog are collected. If none reads $6.34, the failure message lists
    // them.
    for (QLabel* l : d->findChildren<QLabel*>()) texts << l->text();
    QVERIFY2(texts.contains(QStringLiteral("$6.34")), qPrintable(texts.join(" | ")));
    auto* received = d->findChild<QLineEdit*>("receivedField");
    // 6.33 is one cent short of 6.34, so the dialog shows FALTA $0.01 and keeps confirm disabled.
    QTest::keyClicks(received, QStringLiteral("6.33"));
    QCOMPARE(label(d, "changeWord"), QStringLiteral("FALTA"));
    QCOMPARE(label(d, "changeAmount"), QStringLiteral("$0.01"));
    QVERIFY(!d->confirmButton()->isEnabled());
    received->clear();
    QTest::keyClicks(received, QStringLiteral("6.34"));
    QCOMPARE(label(d, "changeWord"), QStringLiteral("CAMBIO"));
    QCOMPARE(label(d, "changeAmount"), QStringLiteral("$0.00"));
    QVERIFY(d->confirmButton()->isEnabled());
    QTest::keyClick(received, Qt::Key_Return);
    settle();
    QCOMPARE(k.count("sales"), 1);
    QCOMPARE(toCents(k.one("SELECT total FROM sales").value("total").toDouble()), qint64(634));
    // QCOMPARE on doubles is fuzzy. This checks that the line subtotals, 3.36 + 2.68 + 0.30, add
    // up to the charged 6.34.
    QCOMPARE(k.one("SELECT SUM(subtotal) AS s FROM sale_items").value("s").toDouble(), 6.34);

    // Rows an older version wrote in this session: 1.115 in, 0.7 - 0.4 out.
    k.t.clock.advanceMicros(60'000'000);
    // Each movement is written a minute after the previous step, so the list below orders them
    // after the sale.
    storeLegacyMovement(k.t, sessionId, QStringLiteral("entrada"), 1.115);
    k.t.clock.advanceMicros(60'000'000);
    storeLegacyMovement(k.t, sessionId, QStringLiteral("salida"), 0.7 - 0.4);
    // The provider must reload before the screen is shown. Otherwise the directly inserted rows
    // would not appear.
    k.c().cashMovementsProvider().loadMovements(sessionId);

    QWidget window;
    auto* cash = showInWindow<CashScreen>(window, k.c());
    auto chip = [](QWidget* in, const char* caption) { return label(in, QStringLiteral("chip:") + caption); };
    // Each row's amount, and the chips as sums of exactly those cents.
    MovementListModel* rows = cash->findChild<MovementListModel*>();
    QStringList amounts;
    for (int r = 0; r < rows->rowCount(); ++r) amounts << rows->index(r).data(MovementListModel::AmountTextRole).toString();
    // Newest comes first: the salida, then the legacy entrada, then the sale.
    QCOMPARE(amounts, (QStringList{"-$0.30", "+$1.12", "+$6.34"}));
    // 6.34 from the sale plus 1.12 from the legacy entrada gives 7.46. Cash in the register is 200
    // + 7.46 - 0.30 = 207.16.
    QCOMPARE(chip(cash, "Cobros Efectivo"), QStringLiteral("$7.46"));
    QCOMPARE(chip(cash, "Salidas"), QStringLiteral("$0.30"));
    QCOMPARE(chip(cash, "Efectivo en Caja"), QStringLiteral("$207.16"));

    // The closing summary, the stored figure, the history row and its detail say the same.
    cash->findChild<QPushButton*>("closeSessionButton")->click();
    AppDialog* confirm = openDialog("closeSessionDialog");
    QVERIFY(confirm);
    confirm->confirmButton()->click();
    AppDialog* summary = nullptr;
    // The summary opens only after closing completes, so waitUntil polls until the dialog appears.
    QVERIFY(waitUntil([&] { return (summary = openDialog("cashSummaryDialog")) != nullptr; }));
    QCOMPARE(label(summary, "sumEfectivo"), QStringLiteral("$7.46"));
    QCOMPARE(label(summary, "sumSalidas"), QStringLiteral("$0.30"));
    QCOMPARE(label(summary, "sumEsperado"), QStringLiteral("$207.16"));
    QCOMPARE(k.one("SELECT monto_final_esperado FROM cash_sessions").value("monto_final_esperado").toDouble(), 207.16);
    // Rejecting closes the summary, and settle lets the close run before the history screen is
    // built.
    summary->reject();
    settle();

    CashHistoryScreen history(k.c());
    history.resize(1100, 700);
    history.show();
    // The history loads its sessions asynchronously.
    QVERIFY(waitUntil([&] { return !history.isLoading(); }));
    SessionListModel* sessions = history.sessionModel();
    QCOMPARE(sessions->rowCount(), 1);
    QCOMPARE(sessions->index(0).data(SessionListModel::EsperadoTextRole).toString(), QStringLiteral("$207.16"));
    // Clicking the row's centre selects the session, which fills the detail chips checked below.
    QTest::mouseClick(history.sessionList()->viewport(), Qt::LeftButton, {},
                      history.sessionList()->visualRect(sessions->index(0)).center());
    QVERIFY(history.selectedSession());
    QCOMPARE(chip(&history, "Cobros Efectivo"), QStringLiteral("$7.46"));
    QCOMPARE(chip(&history, "Salidas"), QStringLiteral("$0.30"));
    // In the history detail, the cash chip is captioned "Efectivo Caja".
    QCOMPARE(chip(&history, "Efectivo Caja"), QStringLiteral("$207.16"));
}

void TestMoneyAgreement::legacyDebtAgreesAndTheShownAmountSettlesIt()
{
    Counter k;
    // Ana owes 2.675, shown as $2.68. Beto owes 1.115, shown as $1.12. The total shown is 3.80,
    // not 3.79.
    const QString pan = debtId(k.t, QStringLiteral("Ana"), 2.675);
    const QString goma = debtId(k.t, QStringLiteral("Beto"), 1.115);

    QWidget window;
    auto* screen = showInWindow<FiadosScreen>(window, k.c(), QSize(1100, 720));
    QVERIFY(waitUntil([&] { return screen->listView()->debtModel()->rowCount() == 2; }));
    QCOMPARE(label(screen, "totalPendiente"), QStringLiteral("Total pendiente: $3.80"));
    QCOMPARE(screen->cardOf(pan).status, QStringLiteral("Pendiente: $2.68"));
    QCOMPARE(screen->cardOf(goma).status, QStringLiteral("Pendiente: $1.12"));

    // The row is read back unrounded, so the abono dialog receives the stored 2.675.
    const Debt debt = Debt::fromMap(k.t.db().query("SELECT * FROM debts WHERE id = ?", {pan}).first());
    AppDialog* dialog = screen->_showAbonoDialog(debt);
    QVERIFY(dialog->findChildren<QLabel*>().size() > 0);
    QStringList texts;
    for (QLabel* l : dialog->findChildren<QLabel*>()) texts << l->text();
    QVERIFY2(texts.contains(QStringLiteral("Pendiente: $2.68")), qPrintable(texts.join(" | ")));
    auto* amount = dialog->findChild<QLineEdit*>("montoAbono");
    amount->setText(QStringLiteral("2.69")); // a cent more than shown
    // The one-cent overpayment is refused. The dialog stays open and no cash movement is written.
    dialog->confirm();
    QVERIFY(dialog->isVisible());
    QCOMPARE(k.count("cash_movements"), 0);
    // The shown 2.68 settles a stored 2.675 completely. The debt is marked paid with zero pending,
    // and the cash movement holds 2.68.
    amount->setText(QStringLiteral("2.68"));
    dialog->confirm();
    QVERIFY(!dialog->isVisible());
    const Row stored = k.t.db().query("SELECT monto_pendiente, pagado FROM debts WHERE id = ?", {pan}).first();
    QCOMPARE(stored.value("pagado").toInt(), 1);
    QCOMPARE(stored.value("monto_pendiente").toDouble(), 0.0);
    QCOMPARE(k.one("SELECT monto FROM cash_movements").value("monto").toDouble(), 2.68);
    QVERIFY(waitUntil([&] { return label(screen, "totalPendiente") == QStringLiteral("Total pendiente: $1.12"); }));

    // A sale on credit of a legacy price adds the cents the counter charged.
    money::storeProduct(k.t, "goma", "Goma", 50, 1.115);
    // Two units at 1.115 are charged 2 × 1.12 = 2.24.
    k.scan(QStringLiteral("750goma"));
    k.scan(QStringLiteral("750goma"));
    // The credit sale is added to Beto's existing debt, so the pending amount becomes 1.12 + 2.24
    // = 3.36.
    const CreditSaleResult r =
        k.c().salesProvider().processCreditSale(0, CreditAccountChoice::existingAccount(goma));
    QCOMPARE(toCents(r.sale.total), qint64(224));
    QCOMPARE(toCents(r.debt.monto_pendiente), qint64(336));
    QCOMPARE(k.t.db().query("SELECT monto_pendiente FROM debts WHERE id = ?", {goma}).first().first().toDouble(), 3.36);
}

QTEST_MAIN(TestMoneyAgreement)
#include "tst_money_agreement.moc"
