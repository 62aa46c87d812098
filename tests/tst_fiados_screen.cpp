/*
 * Tests the credit-accounts page: the list's filters, search and total, the payment, full-payment,
 * edit and delete dialogs with their amount checks, the card-payment setting, where payment money
 * is recorded, the unfolded card details, failed reads and writes, and mouse and keyboard use. The
 * `Fiados` fixture sets up a database with a signed-in cashier, an optional open register and the
 * card setting. Each test then seeds accounts, either directly with `account()` or through real
 * credit sales with `creditSale()`, before `show()` builds the screen so its first load already
 * sees them. Dialogs are reached by keys through `press()` or by the screen's underscore methods,
 * then confirmed. Results are read back from the `debts` and `cash_movements` tables and from the
 * current notice.
 */
#include "money_fixture.h"

#include "core/amount.h"
#include "providers/auth_provider.h"
#include "providers/cart_provider.h"
#include "providers/cash_provider.h"
#include "providers/reports_provider.h"
#include "providers/sales_provider.h"
#include "providers/settings_provider.h"
#include "screens/fiados_screen.h"
#include "screens/main_shell.h"
#include "core/format.h"
#include "widgets/app_dialog.h"
#include "widgets/app_theme.h"
#include "widgets/notice.h"

#include <QAction>
#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStackedWidget>
#include <QToolButton>
#include <QToolTip>
#include <QVBoxLayout>
#include <QtTest>

namespace {

// A shop with a signed-in cashier, optionally an open register, and the credit accounts page
// shown in its own window.
struct Fiados {
    // Database, provider container and test clock; every other member works through it.
    TestDb t;
    // The cashier row from the test data, also set as the signed-in user in the constructor.
    User cajero;
    // Empty when the fixture is built with `open` false, so tests can compare movement session ids
    // against it only when a register was opened.
    std::optional<CashSession> session;
    QWidget window;
    // Stays null until `show()` creates the page; the helpers that use it must run after `show()`.
    FiadosScreen* screen = nullptr;
    // Running count used to give each product made by `creditSale()` a distinct code: p1, p2, p3
    // and so on across all calls.
    int products = 0;

    // With the defaults a register is open and card payment is off; `Fiados(false)` leaves
    // `session` empty and `Fiados(true, true)` also enables card payment.
    explicit Fiados(bool open = true, bool card = false)
    {
        cajero = money::user(t, "cajero");
        c().authProvider().set(cajero);
        // Opens a register for the cashier with 100 as its opening amount; payment movements are
        // then expected to carry this session's id.
        if (open) session = c().cashSessionProvider().openSession(cajero.id, 100);
        if (card) c().cardPaymentEnabledProvider().setEnabled(true);
        window.resize(1100, 720);
        // An empty layout the window takes ownership of, so `show()` can later add the screen to
        // it.
        new QVBoxLayout(&window);
    }
    // Rejects leftover dialogs before the window and database members are destroyed.
    ~Fiados() { closeDialogs(); }
    ProviderContainer& c() { return *t.container; }
    DebtRepository& debts() { return c().debtRepositoryProvider(); }

    // A sale on credit of the given lines (name, units, price), rung up at the counter.
    CreditSaleResult creditSale(const QList<std::tuple<QString, int, double>>& lines, const CreditAccountChoice& to)
    {
        // Each line makes its own product with stock 100, then adds it to cart 0 once per unit:
        // {"Leche", 2, 15} adds the same product twice.
        for (const auto& [nombre, units, price] : lines) {
            const Product p = money::storeProduct(t, QStringLiteral("p%1").arg(++products), nombre, 100, price);
            for (int i = 0; i < units; ++i) c().cartByAccountProvider(0).addProduct(p);
        }
        // Spacing the sales one minute apart gives them distinct timestamps, which the
        // newest-first order of sale details is checked against.
        t.clock.advanceMicros(60'000'000); // each sale a minute after the last
        // Rings up whatever is in cart 0 as a credit sale, to a new account or to an existing one
        // depending on `to`.
        return c().salesProvider().processCreditSale(0, to);
    }
    // An account with no sale behind it, owing pending of original.
    Debt account(const QString& nombre, double original, double pending, const QString& idVenta = "sin-venta")
    {
        // `createDebt` sets the amount owed to the full original; the UPDATE then overwrites the
        // pending amount and marks the row paid only when pending is exactly zero, so
        // `account("Carla", 30, 0)` is stored as a settled account.
        const Debt d = debts().createDebt(idVenta, nombre, original);
        t.db().execute("UPDATE debts SET monto_pendiente = ?, pagado = ? WHERE id = ?",
                       {pending, pending == 0 ? 1 : 0, d.id});
        // Reading the row back makes the returned `Debt` equal to what the table holds, so later
        // `QCOMPARE(f.stored(id), d)` checks for "nothing changed" are exact.
        return stored(d.id);
    }
    Debt stored(const QString& id)
    {
        // Calls `first()` on the result, so it is only meant for ids known to exist.
        return Debt::fromMap(t.db().query("SELECT * FROM debts WHERE id = ?", {id}).first());
    }
    QList<CashMovement> movements()
    {
        QList<CashMovement> list;
        // Sorted by `fecha`, oldest first, so the first element is the earliest movement recorded.
        for (const Row& r : t.db().query("SELECT * FROM cash_movements ORDER BY fecha"))
            list.append(CashMovement::fromMap(r));
        return list;
    }

    FiadosScreen* show()
    {
        // Built here rather than in the constructor so that accounts seeded before `show()` appear
        // in the page's first load.
        screen = new FiadosScreen(c(), &window);
        window.layout()->addWidget(screen);
        window.show();
        // The window is made active so that keyboard focus and shortcuts reach the page; the
        // wait's result is deliberately ignored.
        QApplication::setActiveWindow(&window);
        (void)QTest::qWaitForWindowActive(&window);
        return screen;
    }
    // Gives -1 when the account is not in the list under the current filter; tests rely on this to
    // see a settled account leave "Pendientes".
    int rowOf(const QString& id) { return screen->listView()->debtModel()->rowOf(id); }
    DebtCard card(const QString& id) { return screen->cardOf(id); }
    QString noticeText()
    {
        Notice* n = currentNotice(&window);
        return n ? n->text() : QString();
    }
    QColor noticeBackground()
    {
        Notice* n = currentNotice(&window);
        return n ? n->background() : QColor();
    }
    void clearNotice()
    {
        // Removing the notice makes a following `noticeText()` return empty, so a later notice can
        // be told apart.
        if (Notice* n = currentNotice(&window)) delete n;
    }
    // Selects the account in the list and presses a key on it, as the cashier would.
    void press(const QString& id, int key)
    {
        DebtListView* list = screen->listView();
        // Focus first, then the current row, so that the key click lands on the list with the
        // chosen account selected, as a keyboard user would have it.
        list->setFocus();
        list->setCurrentIndex(list->model()->index(rowOf(id), 0));
        QTest::keyClick(list, Qt::Key(key));
    }
    static void closeDialogs()
    {
        // Every visible `AppDialog` anywhere is rejected, whatever it is parented to.
        for (QWidget* w : QApplication::allWidgets())
            if (auto* d = qobject_cast<AppDialog*>(w); d && d->isVisible()) d->reject();
        // Dialogs removed with `deleteLater` would otherwise survive until the event loop runs;
        // flushing deferred deletes destroys them now.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
};

// The open dialog with that object name, found wherever it is parented.
AppDialog* dialogNamed(const QString& name)
{
    // Only visible dialogs count, so a dialog that was closed but not yet deleted is not found.
    for (QWidget* w : QApplication::allWidgets())
        if (w->objectName() == name && w->isVisible())
            if (auto* d = qobject_cast<AppDialog*>(w)) return d;
    return nullptr;
}

// `isVisibleTo(in)` judges visibility relative to the given widget, so labels hidden inside it are
// skipped even while the widget itself is shown.
QStringList labelTexts(QWidget* in)
{
    QStringList texts;
    for (QLabel* l : in->findChildren<QLabel*>())
        if (l->isVisibleTo(in)) texts << l->text();
    return texts;
}

QWidget* focused() { return QApplication::focusWidget(); }

// Presses Tab until the widget has the focus; false when it is not reached.
bool tabTo(QWidget* target)
{
    // Gives up after 20 presses, so a target outside the tab chain returns false instead of
    // looping.
    for (int i = 0; i < 20 && focused() != target; ++i) QTest::keyClick(focused(), Qt::Key_Tab);
    return focused() == target;
}

// Types the text key by key into the focused widget, accented letters included.
void typeInto(QWidget* w, const QString& text)
{
    for (const QChar ch : text) {
        // ASCII characters go through `keyClick` with their own key; any other character is sent
        // as a key event carrying only its text. For "ría", 'r' and 'a' take the first path and
        // 'í' takes the second.
        if (ch.unicode() < 128) QTest::keyClick(w, ch.toLatin1());
        else QTest::sendKeyEvent(QTest::Click, w, Qt::Key_unknown, QString(ch), Qt::NoModifier);
    }
}



} // namespace

// Every slot builds a fresh `Fiados` fixture, so no database, window or dialog is carried from one
// test to the next.
class TestFiadosScreen : public QObject {
    Q_OBJECT
private slots:
    void listFiltersSearchesAndTotals();
    void progressAfterPartialPayment();
    void payingExactlyThePendingSettles();
    void paymentAmounts_data();
    void paymentAmounts();
    void editAmounts_data();
    void editAmounts();
    void editNameOnlyAndEmptyName();
    void centsNotFloats();
    void cardPaymentSetting_data();
    void cardPaymentSetting();
    void paymentMovementGoesToTheOpenSession_data();
    void paymentMovementGoesToTheOpenSession();
    void unfoldShowsSalesAndHandAddedCharges();
    void unfoldWithoutSales_data();
    void unfoldWithoutSales();
    void onePressRecordsOnePayment();
    void deleteStartsOnCancelar();
    void failedLoadsAreShown();
    void failedWritesKeepTheDialogOpen_data();
    void failedWritesKeepTheDialogOpen();
    void settledAccountsOfferOnlyDelete();
    void mouseOnTheCards();
    void settlingTheLastAccountKeepsTheKeyboard();
    void shellOffersFiadosToCashiers();
    void cashierKeyboardOnly();
};

// Three accounts cover the filters: Ana and beto still owe money, while Carla owes nothing and is
// stored as paid.
void TestFiadosScreen::listFiltersSearchesAndTotals()
{
    Fiados f;
    const Debt ana = f.account("Ana Ruiz", 100, 60);
    const Debt beto = f.account("beto", 50, 50);
    const Debt carla = f.account("Carla", 30, 0);
    f.show();
    auto ids = [&] {
        QStringList out;
        for (const Debt& d : f.screen->_filteredDebts()) out << d.nombreCliente;
        return out;
    };
    auto* total = f.screen->findChild<QLabel*>("totalPendiente");
    // 60 owed by Ana plus 50 by beto; Carla's zero adds nothing.
    QCOMPARE(total->text(), QStringLiteral("Total pendiente: $110.00"));
    QCOMPARE(ids(), (QStringList{"Ana Ruiz", "beto"})); // Pendientes by default, capitals first
    QCOMPARE(f.screen->listView()->model()->rowCount(), 2);

    f.screen->findChild<QPushButton*>("chip:pagados")->click();
    QCOMPARE(ids(), QStringList{"Carla"});
    QVERIFY(f.screen->findChild<QPushButton*>("chip:pagados")->isChecked());
    QVERIFY(!f.screen->findChild<QPushButton*>("chip:pendientes")->isChecked());
    f.screen->findChild<QPushButton*>("chip:todos")->click();
    QCOMPARE(ids(), (QStringList{"Ana Ruiz", "beto", "Carla"}));

    // Case and surrounding blanks are ignored; any part of the name matches.
    auto* search = f.screen->findChild<QLineEdit*>("searchField");
    auto* clear = search->findChild<QAction*>("clearSearch");
    QVERIFY(!clear->isVisible());
    // Surrounding blanks are trimmed and case is ignored, so "  RUI " matches "Ana Ruiz".
    search->setText("  RUI ");
    QCOMPARE(ids(), QStringList{"Ana Ruiz"});
    QVERIFY(clear->isVisible());
    // The total stays at 110 with the search applied: it does not follow the search.
    QCOMPARE(total->text(), QStringLiteral("Total pendiente: $110.00"));
    search->setText("zzz");
    auto* stack = f.screen->findChild<QStackedWidget*>();
    // With no match, the stack switches to the page holding the "No hay fiados" label.
    QCOMPARE(stack->currentWidget()->findChild<QLabel*>("noFiados")->text(), QStringLiteral("No hay fiados"));
    QCOMPARE(total->text(), QStringLiteral("Total pendiente: $110.00"));
    clear->trigger();
    QCOMPARE(search->text(), QString());
    search->setText("beto");
    search->setFocus();
    QTest::keyClick(search, Qt::Key_Escape); // Escape clears the search too
    QCOMPARE(search->text(), QString());
    QCOMPARE(ids().size(), 3);
    QVERIFY(stack->currentWidget() == f.screen->listView());

    // Changes made elsewhere appear with the refresh button.
    f.account("Dora", 10, 10);
    // An account written straight to the table is not picked up until the page reloads.
    QCOMPARE(ids().size(), 3);
    f.screen->findChild<QToolButton*>("refreshButton")->click();
    QCOMPARE(ids().size(), 4);
    // 110 plus Dora's 10.
    QCOMPARE(total->text(), QStringLiteral("Total pendiente: $120.00"));
    Q_UNUSED(ana);
    Q_UNUSED(beto);
    Q_UNUSED(carla);
}

void TestFiadosScreen::progressAfterPartialPayment()
{
    Fiados f;
    const Debt d = f.account("Ana", 100, 100);
    f.show();
    DebtCard c = f.card(d.id);
    // A card with nothing paid yet shows no progress bar and no "abonado" text.
    QVERIFY(!c.showProgress);
    QVERIFY(!c.texts().join('|').contains("abonado"));
    QCOMPARE(c.texts().mid(0, 4), (QStringList{"Ana", "Fecha: " + formatDateText(d.fecha), "Original: $100.00",
                                                "Pendiente: $100.00"}));

    // The A key on the selected card opens the payment dialog with the amount field focused.
    f.press(d.id, Qt::Key_A);
    AppDialog* dialog = dialogNamed("abonoDialog");
    QVERIFY(dialog);
    QCOMPARE(focused(), dialog->findChild<QLineEdit*>("montoAbono"));
    typeInto(focused(), "25");
    QTest::keyClick(focused(), Qt::Key_Return);
    // Return in the amount field confirms the payment and closes the dialog.
    QVERIFY(!dialog->isVisible());
    QCOMPARE(f.noticeText(), QStringLiteral("Abono de $25.00 registrado (Efectivo)"));
    // A cash payment gives a green notice; `cardPaymentSetting` expects purple for card.
    QCOMPARE(f.noticeBackground(), noticeColor(NoticeColor::Green));

    c = f.card(d.id);
    QVERIFY(c.showProgress);
    // 25 paid out of 100 gives 0.25 and the text "25% abonado".
    QCOMPARE(c.progress, 0.25);
    QCOMPARE(c.progressText, QStringLiteral("25% abonado"));
    QCOMPARE(c.status, QStringLiteral("Pendiente: $75.00"));
    // The same account stays current after the reload.
    QCOMPARE(f.screen->listView()->currentIndex().row(), f.rowOf(d.id));
}

void TestFiadosScreen::payingExactlyThePendingSettles()
{
    Fiados f;
    const Debt d = f.account("Ana", 100, 40);
    // A second account keeps the list from going empty when Ana's account is settled.
    f.account("Beto", 10, 10);
    f.show();
    f.press(d.id, Qt::Key_A);
    AppDialog* dialog = dialogNamed("abonoDialog");
    QVERIFY(labelTexts(dialog).contains("Cliente: Ana"));
    QVERIFY(labelTexts(dialog).contains("Pendiente: $40.00"));
    dialog->findChild<QLineEdit*>("montoAbono")->setText("40");
    dialog->confirm();
    QVERIFY(!dialog->isVisible());

    // Paying all 40 of Ana's 40 settles the account, so it leaves the default "Pendientes" list.
    QCOMPARE(f.rowOf(d.id), -1); // gone from "Pendientes"
    f.screen->setFilter("pagados");
    const DebtCard c = f.card(d.id);
    QCOMPARE(c.status, QStringLiteral("PAGADO"));
    // A settled card offers only `Eliminar` and no progress bar.
    QCOMPARE(c.actions, QList<DebtAction>{DebtAction::Eliminar});
    QVERIFY(!c.showProgress);
    QVERIFY(f.stored(d.id).pagado);
    QCOMPARE(f.stored(d.id).monto_pendiente, 0.0);
}

void TestFiadosScreen::paymentAmounts_data()
{
    QTest::addColumn<QString>("typed");
    // A paid value of 0 marks a row whose input must be refused with the given notice text.
    QTest::addColumn<double>("paid"); // 0: refused with the notice
    QTest::addColumn<QString>("refusal");
    // An empty C string cannot name a row, so that row is called "empty". Every value in this list
    // is refused with the same notice.
    for (const char* bad : {"", "abc", "-3", "0", "nan", "inf", "1e309", "0.001"})
        QTest::newRow(bad[0] ? bad : "empty") << QString::fromLatin1(bad) << 0.0 << "Monto inválido";
    QTest::newRow("comma") << "1,5" << 0.0 << "Use punto decimal, p. ej. 12.50";
    // The account owes 50, so a single cent above it is refused, and the notice names the maximum.
    QTest::newRow("above the pending") << "50.01" << 0.0 << "El abono no puede ser mayor a lo pendiente: máximo $50.00";
    QTest::newRow("exactly the pending") << "50" << 50.0 << QString();
    QTest::newRow("blanks around") << " 12.5 " << 12.5 << QString();
}

void TestFiadosScreen::paymentAmounts()
{
    QFETCH(QString, typed);
    QFETCH(double, paid);
    QFETCH(QString, refusal);
    Fiados f;
    const Debt d = f.account("Ana", 80, 50);
    f.show();
    AppDialog* dialog = f.screen->_showAbonoDialog(d);
    dialog->findChild<QLineEdit*>("montoAbono")->setText(typed);
    dialog->confirm();
    if (paid == 0) {
        QCOMPARE(f.noticeText(), refusal);
        QCOMPARE(f.noticeBackground(), noticeColor(NoticeColor::Red));
        QVERIFY(dialog->isVisible());
        // A refused amount leaves the debt row exactly as seeded and records no movement.
        QCOMPARE(f.stored(d.id), d);
        QVERIFY(f.movements().isEmpty());
        return;
    }
    QVERIFY(!dialog->isVisible());
    // The pending amount drops by what was paid, e.g. 50 − 12.5 = 37.5. The account becomes paid
    // only when all 50 is paid.
    QCOMPARE(f.stored(d.id).monto_pendiente, 50 - paid);
    QCOMPARE(f.stored(d.id).pagado, paid == 50);
    QCOMPARE(f.movements().size(), 1);
    QCOMPARE(f.movements().first().monto, paid);
    QCOMPARE(f.movements().first().motivo, QStringLiteral("Abono de fiado"));
}

void TestFiadosScreen::editAmounts_data()
{
    QTest::addColumn<QString>("typed");
    // 0 means the amount is refused; 1 means only the name changes; 2 means the amount is also
    // added to the charge.
    QTest::addColumn<int>("outcome"); // 0 refused, 1 name only, 2 amount added
    QTest::addColumn<double>("added");
    // An empty, blank or zero amount leaves the money unchanged; only the name is saved.
    QTest::newRow("empty") << "" << 1 << 0.0;
    QTest::newRow("blanks only") << "   " << 1 << 0.0;
    QTest::newRow("zero") << "0" << 1 << 0.0;
    for (const char* bad : {"abc", "1,5", "-3", "nan", "inf", "1e309"}) QTest::newRow(bad) << bad << 0 << 0.0;
    // Unlike a payment, a charge above the pending amount is accepted, since it adds to what is
    // owed.
    QTest::newRow("pending + 0.01") << "50.01" << 2 << 50.01;
    QTest::newRow("exactly the pending") << "50" << 2 << 50.0;
    QTest::newRow("blanks around") << " 12.5 " << 2 << 12.5;
}

void TestFiadosScreen::editAmounts()
{
    QFETCH(QString, typed);
    QFETCH(int, outcome);
    QFETCH(double, added);
    Fiados f;
    const Debt d = f.account("Ana", 80, 50);
    f.show();
    AppDialog* dialog = f.screen->_showEditDialog(d);
    // Blanks around the new name are trimmed before it is stored as "Ana María".
    dialog->findChild<QLineEdit*>("nombreField")->setText("  Ana María ");
    dialog->findChild<QLineEdit*>("montoField")->setText(typed);
    dialog->confirm();
    const Debt after = f.stored(d.id);
    QVERIFY(f.movements().isEmpty()); // a charge is not money received
    if (outcome == 0) {
        // A comma gets its own hint about the decimal point; every other bad amount gets "Monto
        // inválido".
        QCOMPARE(f.noticeText(), typed.contains(QLatin1Char(',')) ? QStringLiteral("Use punto decimal, p. ej. 12.50")
                                                                  : QStringLiteral("Monto inválido"));
        QCOMPARE(f.noticeBackground(), noticeColor(NoticeColor::Red));
        QVERIFY(dialog->isVisible());
        QCOMPARE(after, d);
        return;
    }
    QVERIFY(!dialog->isVisible());
    QCOMPARE(after.nombreCliente, QStringLiteral("Ana María"));
    // The charge raises both figures: with 12.5 added, original becomes 92.5 and pending becomes
    // 62.5.
    QCOMPARE(after.monto_original, 80 + added);
    QCOMPARE(after.monto_pendiente, 50 + added);
    // A name-only edit shows no notice at all.
    QCOMPARE(f.noticeText(), outcome == 2 ? "+" + formatMoney(added) + " agregado al fiado de Ana María" : QString());
    QCOMPARE(f.card(d.id).name, QStringLiteral("Ana María"));
}

void TestFiadosScreen::editNameOnlyAndEmptyName()
{
    Fiados f;
    const Debt d = f.account("Ana", 80, 50);
    f.account("Beto", 10, 0);
    f.show();
    AppDialog* dialog = f.screen->_showEditDialog(d);
    QCOMPARE(dialog->findChild<QLabel*>("dialogTitle")->text(), QStringLiteral("Editar — Ana"));
    QStringList figures;
    for (const char* name : {"figure:Original", "figure:Abonado", "figure:Pendiente"})
        figures << dialog->findChild<QWidget*>(name)->findChild<QLabel*>("figureValue")->text();
    // The paid figure is derived as original minus pending: 80 − 50 = 30.
    QCOMPARE(figures, (QStringList{"$80.00", "$30.00", "$50.00"}));
    QCOMPARE(dialog->findChild<QLineEdit*>("montoField")->placeholderText(), QStringLiteral("0.00 (vacío = sin cambio)"));
    QCOMPARE(dialog->findChild<QLineEdit*>("nombreField")->placeholderText(), QStringLiteral("Nombre"));

    // A blank name blocks the whole edit, amount included: the dialog stays open, no notice
    // appears and the row is untouched.
    dialog->findChild<QLineEdit*>("nombreField")->setText("   ");
    dialog->findChild<QLineEdit*>("montoField")->setText("20");
    dialog->confirm();
    QVERIFY(dialog->isVisible());
    QCOMPARE(f.noticeText(), QString());
    QCOMPARE(f.stored(d.id), d);
}

void TestFiadosScreen::centsNotFloats()
{
    Fiados f;
    // In doubles, 0.7 − 0.4 is 0.29999999999999993; the pending amount is stored with that float
    // error on purpose.
    const Debt d = f.account("Ana", 0.7, 0.7 - 0.4);
    QCOMPARE(f.stored(d.id).monto_pendiente, 0.29999999999999993);
    f.show();
    // The card still shows 0.30, and 0.4 paid of 0.7 shows as 57%.
    QCOMPARE(f.card(d.id).status, QStringLiteral("Pendiente: $0.30"));
    QCOMPARE(f.card(d.id).progressText, QStringLiteral("57% abonado"));

    AppDialog* dialog = f.screen->_showAbonoDialog(d);
    QVERIFY(labelTexts(dialog).contains("Pendiente: $0.30"));
    auto* amount = dialog->findChild<QLineEdit*>("montoAbono");
    amount->setText("0.31");
    dialog->confirm();
    // 0.31 is refused as above the pending amount, with the maximum shown as $0.30.
    QCOMPARE(f.noticeText(), QStringLiteral("El abono no puede ser mayor a lo pendiente: máximo $0.30"));
    QVERIFY(dialog->isVisible());
    // 0.30 is accepted and settles the account exactly, even though the stored double is slightly
    // below it; the comparison works in whole cents.
    amount->setText("0.30");
    dialog->confirm();
    QVERIFY(!dialog->isVisible());
    QVERIFY(f.stored(d.id).pagado);
    QCOMPARE(f.stored(d.id).monto_pendiente, 0.0);
    QCOMPARE(f.screen->findChild<QLabel*>("totalPendiente")->text(), QStringLiteral("Total pendiente: $0.00"));
}

void TestFiadosScreen::cardPaymentSetting_data()
{
    QTest::addColumn<bool>("cardEnabled");
    QTest::addColumn<bool>("chooseCard");
    // Names the payment method expected on both movements.
    QTest::addColumn<QString>("stored");
    QTest::newRow("card off") << false << false << "efectivo";
    QTest::newRow("card on, cash") << true << false << "efectivo";
    QTest::newRow("card on, card") << true << true << "tarjeta";
}

void TestFiadosScreen::cardPaymentSetting()
{
    QFETCH(bool, cardEnabled);
    QFETCH(bool, chooseCard);
    QFETCH(QString, stored);
    Fiados f(true, cardEnabled);
    const Debt a = f.account("Ana", 100, 100);
    const Debt b = f.account("Beto", 42, 42);
    f.show();
    const QString word = stored == "tarjeta" ? "Tarjeta" : "Efectivo";
    const QColor color = noticeColor(stored == "tarjeta" ? NoticeColor::Purple : NoticeColor::Green);

    AppDialog* abono = f.screen->_showAbonoDialog(a);
    // The method label and the card button appear only while card payment is enabled.
    QCOMPARE(labelTexts(abono).contains("Método de pago:"), cardEnabled);
    QCOMPARE(abono->findChild<QPushButton*>("method:tarjeta") != nullptr, cardEnabled);
    if (chooseCard) {
        abono->findChild<QPushButton*>("method:tarjeta")->click();
        // Choosing card turns the confirm button purple.
        QVERIFY(abono->confirmButton()->styleSheet().contains(theme::css(theme::kPurple)));
    }
    abono->findChild<QLineEdit*>("montoAbono")->setText("10");
    abono->confirm();
    QCOMPARE(f.noticeText(), "Abono de $10.00 registrado (" + word + ")");
    QCOMPARE(f.noticeBackground(), color);

    AppDialog* full = f.screen->_payFull(b);
    // The full-payment dialog names the client and the whole pending amount.
    QCOMPARE(full->findChild<QLabel*>("dialogText")->text(), QStringLiteral("¿Marcar como pagado el fiado de Beto ($42.00)?"));
    QCOMPARE(labelTexts(full).contains("Método de pago:"), cardEnabled);
    if (chooseCard) full->findChild<QPushButton*>("method:tarjeta")->click();
    full->confirm();
    QCOMPARE(f.noticeText(), "Beto marcado como pagado (" + word + ")");
    QCOMPARE(f.noticeBackground(), color);

    const QList<CashMovement> moves = f.movements();
    // One movement from the partial payment and one from the full payment, each with the method
    // chosen for it.
    QCOMPARE(moves.size(), 2);
    for (const CashMovement& m : moves) QCOMPARE(m.metodo_pago, stored);
    // The full payment records all 42 that Beto owed, with its own reason text.
    QCOMPARE(moves[1].monto, 42.0);
    QCOMPARE(moves[1].motivo, QStringLiteral("Pago de fiado"));
}

void TestFiadosScreen::paymentMovementGoesToTheOpenSession_data()
{
    QTest::addColumn<bool>("open");
    QTest::newRow("register open") << true;
    QTest::newRow("no register") << false;
}

void TestFiadosScreen::paymentMovementGoesToTheOpenSession()
{
    QFETCH(bool, open);
    Fiados f(open);
    const Debt a = f.account("Ana", 100, 100);
    const Debt b = f.account("Beto", 30, 30);
    f.show();
    // The warnings shown when no register is open; each dialog has its own wording.
    const QString abonoWarning = "Sin caja abierta. El abono NO se registrará en movimientos de caja.";
    const QString pagoWarning = "Sin caja abierta. El pago NO se registrará en movimientos de caja.";

    AppDialog* abono = f.screen->_showAbonoDialog(a);
    QCOMPARE(labelTexts(abono).contains(abonoWarning), !open);
    abono->findChild<QLineEdit*>("montoAbono")->setText("20");
    abono->confirm();
    AppDialog* full = f.screen->_payFull(b);
    QCOMPARE(labelTexts(full).contains(pagoWarning), !open);
    full->confirm();

    const QList<CashMovement> moves = f.movements();
    QCOMPARE(moves.size(), 2);
    for (const CashMovement& m : moves) {
        // With no register, the movement still goes to `cash_movements`, with "sin_sesion" as its
        // session id and an empty user id.
        QCOMPARE(m.id_caja_sesion, open ? f.session->id : QStringLiteral("sin_sesion"));
        QCOMPARE(m.id_usuario, open ? f.cajero.id : QString());
        QCOMPARE(m.tipo, QStringLiteral("entrada"));
    }
    // The movement's description combines the client's name with the amount paid.
    QCOMPARE(moves[0].descripcion, std::optional<QString>("Abono de Ana ($20.00)"));
    // The register's movements on screen follow the payment.
    QCOMPARE(f.c().cashMovementsProvider().value().size(), open ? 2 : 0);
}

void TestFiadosScreen::unfoldShowsSalesAndHandAddedCharges()
{
    Fiados f;
    // The first sale is 2 × 15 + 10 = 40 and opens Ana's account; the second, 3 × 20 = 60, is
    // charged to the same account.
    const CreditSaleResult first = f.creditSale({{"Leche", 2, 15}, {"Pan", 1, 10}}, CreditAccountChoice::newAccount("Ana"));
    const CreditSaleResult second = f.creditSale({{"Huevos", 3, 20}}, CreditAccountChoice::existingAccount(first.debt.id));
    const QString id = first.debt.id;
    f.show();

    // A hand-added 15 on top of the two sales brings the total owed to 115.
    AppDialog* edit = f.screen->_showEditDialog(f.stored(id));
    edit->findChild<QLineEdit*>("montoField")->setText("15");
    edit->confirm();
    QCOMPARE(f.noticeText(), QStringLiteral("+$15.00 agregado al fiado de Ana"));

    QVERIFY(!f.card(id).expanded);
    // Ana has the only account, so row 0 is her card; its height is measured while still folded.
    const int foldedHeight = f.screen->listView()->visualRect(f.screen->listView()->model()->index(0, 0)).height();
    // Return on the selected card unfolds it.
    f.press(id, Qt::Key_Return);
    const DebtCard c = f.card(id);
    QVERIFY(c.expanded);
    QCOMPARE(c.figures.size(), 4);
    QCOMPARE(c.figures[0].caption + " " + c.figures[0].value, QStringLiteral("Total Acumulado $115.00"));
    QCOMPARE(c.figures[1].caption + " " + c.figures[1].value, QStringLiteral("Total Abonado $0.00 (0%)"));
    QCOMPARE(c.figures[2].caption + " " + c.figures[2].value, QStringLiteral("Saldo Pendiente $115.00"));
    // The sale count is 2; the 15 charged by hand is not a sale.
    QCOMPARE(c.figures[3].caption + " " + c.figures[3].value, QStringLiteral("Ventas Registradas 2"));
    QCOMPARE(c.detailsHeading, QStringLiteral("Detalle de productos y ventas en esta cuenta:"));
    QCOMPARE(c.sales.size(), 2);
    // Newest first.
    QCOMPARE(c.sales[0].title, "Venta del " + parseTimestamp(second.sale.fecha).toString("dd/MM/yyyy HH:mm"));
    QCOMPARE(c.sales[0].total, QStringLiteral("$60.00"));
    QCOMPARE(c.sales[0].lines.size(), 1);
    QCOMPARE(c.sales[0].lines[0].name + " " + c.sales[0].lines[0].quantity + " " + c.sales[0].lines[0].subtotal,
             QStringLiteral("Huevos 3 x $20.00 $60.00"));
    QCOMPARE(c.sales[1].total, QStringLiteral("$40.00"));
    QCOMPARE(c.sales[1].lines.size(), 2);
    QCOMPARE(c.extraCaption, QStringLiteral("Cargos adicionales agregados manualmente"));
    // The extra charge is what remains once the sales are taken off: 115 − 40 − 60 = 15.
    QCOMPARE(c.extraValue, QStringLiteral("$15.00"));
    QVERIFY(c.noDetails.isEmpty());
    // The card grows to hold its details, and shrinks back when folded.
    DebtListView* list = f.screen->listView();
    QVERIFY(list->visualRect(list->model()->index(0, 0)).height() > foldedHeight + 200);

    // Unfolded accounts stay unfolded, with fresh sales, across a reload.
    f.screen->_loadDebts();
    QCOMPARE(f.card(id).sales.size(), 2);
    // The Left key folds the card back to its measured folded height.
    f.press(id, Qt::Key_Left);
    QVERIFY(!f.card(id).expanded);
    QCOMPARE(list->visualRect(list->model()->index(0, 0)).height(), foldedHeight);
}

void TestFiadosScreen::unfoldWithoutSales_data()
{
    QTest::addColumn<double>("original");
    // An empty value expects no extra-charge line and the "Sin productos detallados..." text
    // instead.
    QTest::addColumn<QString>("extra"); // empty: "Sin productos detallados..."
    QTest::newRow("charges without sales") << 35.5 << "$35.50";
    // For an original of 0.01 the test expects no extra-charge line and the no-details text.
    QTest::newRow("a cent of nothing") << 0.01 << "";
    QTest::newRow("nothing charged") << 0.0 << "";
}

void TestFiadosScreen::unfoldWithoutSales()
{
    QFETCH(double, original);
    QFETCH(QString, extra);
    Fiados f;
    // The sale id text matches no stored sale, so the card finds no sales and counts zero of them.
    const Debt d = f.account("Ana", original, original, "no-existe,,otra");
    f.show();
    f.screen->setFilter("todos");
    f.screen->_toggleDebtExpanded(d.id);
    const DebtCard c = f.card(d.id);
    QVERIFY(c.sales.isEmpty());
    QCOMPARE(c.figures[3].value, QStringLiteral("0"));
    QCOMPARE(c.extraValue, extra);
    QCOMPARE(c.noDetails.isEmpty(), !extra.isEmpty());
    if (extra.isEmpty()) QCOMPARE(c.noDetails, QStringLiteral("Sin productos detallados registrados para esta cuenta."));
}

void TestFiadosScreen::onePressRecordsOnePayment()
{
    Fiados f;
    const Debt a = f.account("Ana", 100, 100);
    const Debt b = f.account("Beto", 30, 30);
    f.show();
    // A second Enter that reaches the dialog before it is gone records nothing more.
    AppDialog* abono = f.screen->_showAbonoDialog(a);
    abono->findChild<QLineEdit*>("montoAbono")->setText("10");
    abono->confirm();
    abono->confirm();
    // After the first confirm, the confirm button is disabled until the dialog is gone.
    QVERIFY(!abono->confirmButton()->isEnabled());
    AppDialog* full = f.screen->_payFull(b);
    full->confirm();
    full->confirm();
    QCOMPARE(f.movements().size(), 2);
    // Only one payment of 10 was taken, so pending is 90, not 80.
    QCOMPARE(f.stored(a.id).monto_pendiente, 90.0);
}

void TestFiadosScreen::deleteStartsOnCancelar()
{
    Fiados f;
    const CreditSaleResult sale = f.creditSale({{"Leche", 1, 15}}, CreditAccountChoice::newAccount("Ana"));
    const QString id = sale.debt.id;
    // A payment of 5 and then the full payment of what is left add two cash movements before the
    // account is deleted.
    f.debts().addAbono(id, "efectivo", 5);
    f.debts().markAsPaid(id, "efectivo"); // only a settled account may be removed
    f.show();
    f.screen->setFilter("pagados");
    f.press(id, Qt::Key_Delete);
    AppDialog* dialog = dialogNamed("deleteDebtDialog");
    QVERIFY(dialog);
    QCOMPARE(dialog->windowTitle(), QStringLiteral("Eliminar Fiado"));
    QCOMPARE(dialog->findChild<QLabel*>("dialogText")->text(), QStringLiteral("¿Eliminar el fiado de \"Ana\"?"));
    // The delete confirmation opens with the focus on "Cancelar".
    QCOMPARE(focused(), dialog->cancelButton());
    QTest::keyClick(focused(), Qt::Key_Return); // Enter on "Cancelar" cancels
    QVERIFY(!dialog->isVisible());
    // Enter there cancels, and the account is still in the table.
    QCOMPARE(money::count(f.t, "debts"), 1);

    f.press(id, Qt::Key_Delete);
    dialog = dialogNamed("deleteDebtDialog");
    QCOMPARE(focused(), dialog->cancelButton());
    // One Tab reaches the delete button; Space on it deletes the account without a notice.
    QTest::keyClick(focused(), Qt::Key_Tab);
    QCOMPARE(focused(), dialog->confirmButton());
    QTest::keyClick(focused(), Qt::Key_Space);
    QVERIFY(!dialog->isVisible());
    QCOMPARE(money::count(f.t, "debts"), 0);
    QCOMPARE(f.noticeText(), QString());
    // Its sale and its payments stay.
    QCOMPARE(money::count(f.t, "sales"), 1);
    QCOMPARE(money::count(f.t, "cash_movements"), 2);
    QCOMPARE(f.screen->listView()->model()->rowCount(), 0);
}

void TestFiadosScreen::failedLoadsAreShown()
{
    Fiados f;
    const Debt d = f.creditSale({{"Leche", 1, 10}}, CreditAccountChoice::newAccount("Ana")).debt;
    f.show();

    // The sales of an account cannot be read: its details say so, nothing spins.
    f.t.db().execute("ALTER TABLE sale_items RENAME TO sale_items_x");
    f.screen->_toggleDebtExpanded(d.id);
    DebtCard c = f.card(d.id);
    QVERIFY(c.expanded);
    QVERIFY(c.detailsError.startsWith("Error: "));
    QVERIFY(c.detailsError.contains("sale_items"));
    QVERIFY(!c.detailsLoading);
    // No account may be left marked as loading details after the failure.
    QVERIFY(f.screen->state().detailsLoading.isEmpty());

    // The accounts cannot be read: the list says so instead of spinning.
    f.t.db().execute("ALTER TABLE debts RENAME TO debts_x");
    f.screen->_loadDebts();
    auto* stack = f.screen->findChild<QStackedWidget*>();
    auto* error = f.screen->findChild<QLabel*>("fiadosError");
    // The stack shows the page that holds the error label, not the list.
    QCOMPARE(stack->currentWidget(), error->parentWidget());
    QVERIFY(error->text().startsWith("Error: "));
    QVERIFY(error->text().contains("debts"));
    QVERIFY(!f.screen->state().loading);
    QVERIFY(f.screen->state().detailsLoading.isEmpty());
    // The spinner is hidden once loading has failed.
    QVERIFY(!f.screen->findChild<QWidget*>("fiadosSpinner")->isVisible());

    // Mended, the refresh button brings everything back.
    f.t.db().execute("ALTER TABLE debts_x RENAME TO debts");
    f.t.db().execute("ALTER TABLE sale_items_x RENAME TO sale_items");
    f.screen->findChild<QToolButton*>("refreshButton")->click();
    QCOMPARE(stack->currentWidget(), f.screen->listView());
    c = f.card(d.id);
    QVERIFY(c.detailsError.isEmpty());
    QCOMPARE(c.sales.size(), 1);
}

void TestFiadosScreen::failedWritesKeepTheDialogOpen_data()
{
    QTest::addColumn<QString>("dialog");
    QTest::addColumn<QString>("trigger");
    // Each row gets a trigger that aborts the write the dialog makes; payments fail on inserting
    // the cash movement.
    QTest::newRow("abono") << "abono" << "BEFORE INSERT ON cash_movements";
    QTest::newRow("pago completo") << "pagar" << "BEFORE INSERT ON cash_movements";
    QTest::newRow("editar") << "editar" << "BEFORE UPDATE ON debts";
    // An account with money owed is written off, not deleted.
    QTest::newRow("condonar") << "condonar" << "BEFORE INSERT ON debt_writeoffs";
}

void TestFiadosScreen::failedWritesKeepTheDialogOpen()
{
    QFETCH(QString, dialog);
    QFETCH(QString, trigger);
    Fiados f;
    const Debt d = f.account("Ana", 100, 100);
    f.show();
    // RAISE(ABORT) makes the write fail with the message 'disco lleno', which the red notice must
    // carry.
    f.t.db().execute("CREATE TRIGGER falla " + trigger + " BEGIN SELECT RAISE(ABORT, 'disco lleno'); END");
    AppDialog* open = nullptr;
    if (dialog == "abono") {
        open = f.screen->_showAbonoDialog(d);
        open->findChild<QLineEdit*>("montoAbono")->setText("10");
    } else if (dialog == "pagar") {
        open = f.screen->_payFull(d);
    } else if (dialog == "editar") {
        open = f.screen->_showEditDialog(d);
        open->findChild<QLineEdit*>("montoField")->setText("10");
    } else {
        f.c().authProvider().set(money::user(f.t, "admin")); // no password to ask
        // Ana still owes 100, so deleting opens the write-off dialog with its reason field instead
        // of a plain delete.
        open = f.screen->_confirmDelete(d);
        open->findChild<QLineEdit*>("writeOffReason")->setText("Incobrable");
    }
    open->confirm();
    QVERIFY(open->isVisible());
    // After a failed write the confirm button is enabled again, so the same dialog can be
    // confirmed once more.
    QVERIFY(open->confirmButton()->isEnabled());
    QVERIFY(f.noticeText().startsWith("Error: "));
    QVERIFY(f.noticeText().contains("disco lleno"));
    QCOMPARE(f.noticeBackground(), noticeColor(NoticeColor::Red));
    // The failure leaves the debt row and the movements untouched, and the card still shows the
    // full amount owed.
    QCOMPARE(f.stored(d.id), d);
    QVERIFY(f.movements().isEmpty());
    QCOMPARE(f.card(d.id).status, QStringLiteral("Pendiente: $100.00"));

    // Once the fault is gone the same dialog goes through.
    f.t.db().execute("DROP TRIGGER falla");
    open->confirm();
    QVERIFY(!open->isVisible());
}

void TestFiadosScreen::settledAccountsOfferOnlyDelete()
{
    Fiados f;
    const Debt d = f.account("Ana", 100, 0);
    f.show();
    f.screen->setFilter("pagados");
    QCOMPARE(f.card(d.id).actions, QList<DebtAction>{DebtAction::Eliminar});
    // On a settled card the keys for paying in part, paying in full and editing open none of their
    // dialogs.
    for (int key : {Qt::Key_A, Qt::Key_P, Qt::Key_E}) {
        f.press(d.id, key);
        QVERIFY(!dialogNamed("abonoDialog") && !dialogNamed("payFullDialog") && !dialogNamed("editDebtDialog"));
    }
    // Delete still opens the delete confirmation.
    f.press(d.id, Qt::Key_Delete);
    QVERIFY(dialogNamed("deleteDebtDialog"));
}

void TestFiadosScreen::mouseOnTheCards()
{
    Fiados f;
    const Debt a = f.account("Ana", 100, 100);
    const Debt b = f.account("Beto", 50, 20);
    f.show();
    DebtListView* list = f.screen->listView();
    auto rectOf = [&](const Debt& d) { return list->visualRect(list->model()->index(f.rowOf(d.id), 0)); };
    // Looks up where the card layout places the given action's button; an empty rect means the
    // card has no such button.
    auto buttonOf = [&](const Debt& d, DebtAction action) {
        for (const auto& [which, r] : DebtCardDelegate::actionRects(f.card(d.id), rectOf(d)))
            if (which == action) return r;
        return QRect();
    };
    // Cards do not overlap and each button lies inside its own card.
    QVERIFY(!rectOf(a).intersects(rectOf(b)));
    // Beto owes money, so his card shows every action; each button must lie inside his card's
    // rect.
    for (DebtAction action : f.card(b.id).actions) QVERIFY(rectOf(b).contains(buttonOf(b, action)));

    const struct {
        DebtAction action;
        const char* dialog;
        const char* tip; // the label and the key that does the same
    } buttons[] = {{DebtAction::Abonar, "abonoDialog", "Abonar (A)"},
                   {DebtAction::PagarTodo, "payFullDialog", "Pagar todo (P)"},
                   {DebtAction::Editar, "editDebtDialog", "Editar (E)"},
                   // Money is owed: the account is written off, never deleted.
                   {DebtAction::Eliminar, "writeOffDialog", "Condonar saldo (Supr)"}};
    for (const auto& button : buttons) {
        const QPoint at = buttonOf(b, button.action).center();
        // A tooltip request is sent straight to the list viewport at the button's centre, and the
        // tip must name the matching key.
        QHelpEvent help(QEvent::ToolTip, at, list->viewport()->mapToGlobal(at));
        QApplication::sendEvent(list->viewport(), &help);
        QCOMPARE(QToolTip::text(), QString::fromUtf8(button.tip));
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, buttonOf(b, button.action).center());
        AppDialog* d = dialogNamed(button.dialog);
        QVERIFY2(d, button.dialog);
        // Each dialog is closed before the next button is tried, so only one is open at a time.
        d->reject();
        // Clicking a button runs its action only; it must not also unfold the card.
        QVERIFY(!f.card(b.id).expanded); // a button is not a tap on the card
    }
    // A tap elsewhere on the card unfolds it; a double click does not fold it back at once.
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, rectOf(a).topLeft() + QPoint(120, 30));
    QVERIFY(f.card(a.id).expanded);
    // The tapped card also becomes the list's current row.
    QCOMPARE(list->currentIndex().row(), f.rowOf(a.id));
    // The second click of a double click arrives as a double-click event: it must not fold.
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, rectOf(b).topLeft() + QPoint(120, 30));
    // A click unfolds Beto's card; the double click that follows must leave it unfolded.
    QTest::mouseDClick(list->viewport(), Qt::LeftButton, {}, rectOf(b).topLeft() + QPoint(120, 30));
    QVERIFY(f.card(b.id).expanded);
}

void TestFiadosScreen::settlingTheLastAccountKeepsTheKeyboard()
{
    Fiados f;
    const Debt d = f.account("Ana", 30, 30);
    f.show();
    f.press(d.id, Qt::Key_P);
    QVERIFY(dialogNamed("payFullDialog"));
    // Return confirms the full payment, which settles the only account and empties "Pendientes".
    QTest::keyClick(focused(), Qt::Key_Return);
    QCOMPARE(f.screen->findChild<QLabel*>("noFiados")->isVisible(), true);
    // With no card left to hold the focus, the focus is expected to move to the search field; the
    // check is retried until that happens.
    QTRY_COMPARE(focused(), f.screen->findChild<QLineEdit*>("searchField"));
}

void TestFiadosScreen::shellOffersFiadosToCashiers()
{
    Fiados f;
    f.account("Ana", 10, 10);
    // The shell is built over the fixture's container, where the cashier is the signed-in user, so
    // this checks the cashier's entries.
    MainShell shell(f.c());
    QVERIFY(shell.entryLabels().contains("Fiados"));
    shell.selectEntry(int(shell.entryLabels().indexOf("Fiados")));
    auto* screen = qobject_cast<FiadosScreen*>(shell.currentScreen());
    QVERIFY(screen);
    // Ana's one account shows on the page opened from the shell.
    QCOMPARE(screen->_filteredDebts().size(), 1);
}

// A cashier, keyboard only, finds María, sees what she took on credit, takes part of the
// money in cash into the open register and the rest by card.
void TestFiadosScreen::cashierKeyboardOnly()
{
    Fiados f(true, true);
    // María's account gets two sales, 40 then 60, so she owes 100; two other clients get accounts
    // of their own.
    const CreditSaleResult first = f.creditSale({{"Leche", 2, 15}, {"Pan", 1, 10}}, CreditAccountChoice::newAccount("María López"));
    f.creditSale({{"Huevos", 1, 60}}, CreditAccountChoice::existingAccount(first.debt.id));
    f.creditSale({{"Jabón", 1, 20}}, CreditAccountChoice::newAccount("Mario Ruiz"));
    f.creditSale({{"Café", 1, 50}}, CreditAccountChoice::newAccount("Ana Solís"));
    const QString maria = first.debt.id;
    f.show();

    QVERIFY(focused());
    // Ctrl+F puts the focus in the search field.
    QTest::keyClick(focused(), Qt::Key_F, Qt::ControlModifier);
    QCOMPARE(focused(), f.screen->findChild<QLineEdit*>("searchField"));
    // Only "María López" contains "ría"; "Mario Ruiz" does not.
    typeInto(focused(), "ría");
    QCOMPARE(f.screen->_filteredDebts().size(), 1);
    // Down leaves the search field for the list, with the only match selected.
    QTest::keyClick(focused(), Qt::Key_Down);
    QCOMPARE(focused(), f.screen->listView());
    QCOMPARE(f.screen->listView()->currentIndex().row(), f.rowOf(maria));

    // Return unfolds María's card. The newest sale comes first, hence Huevos before Leche and Pan.
    QTest::keyClick(focused(), Qt::Key_Return);
    QStringList products;
    for (const DebtCard::SaleBox& box : f.card(maria).sales)
        for (const DebtCard::Line& line : box.lines) products << line.name;
    QCOMPARE(products, (QStringList{"Huevos", "Leche", "Pan"}));

    QTest::keyClick(focused(), Qt::Key_A);
    AppDialog* abono = dialogNamed("abonoDialog");
    QVERIFY(abono);
    QTest::keyClick(focused(), Qt::Key_F, Qt::ControlModifier); // the page's keys rest meanwhile
    QCOMPARE(focused(), abono->findChild<QLineEdit*>("montoAbono"));
    typeInto(focused(), "40");
    // 40 of the 100 is paid, so 60 remains; after the dialog closes, the focus goes back to the
    // list.
    QTest::keyClick(focused(), Qt::Key_Return);
    QVERIFY(!abono->isVisible());
    QCOMPARE(focused(), f.screen->listView()); // back on María's card
    const QList<CashMovement>& register_ = f.c().cashMovementsProvider().value();
    QCOMPARE(register_.size(), 1);
    QCOMPARE(register_.first().descripcion, std::optional<QString>("Abono de María López ($40.00)"));
    // Cash is the default method even with card payment enabled.
    QCOMPARE(register_.first().metodo_pago, QStringLiteral("efectivo"));
    QCOMPARE(register_.first().id_caja_sesion, f.session->id);
    QCOMPARE(f.card(maria).status, QStringLiteral("Pendiente: $60.00"));

    // A minute later, the card payment is newer than the cash payment; the register list below is
    // expected to show it first.
    f.t.clock.advanceMicros(60'000'000);
    QTest::keyClick(focused(), Qt::Key_P);
    AppDialog* full = dialogNamed("payFullDialog");
    QVERIFY(full);
    // The method choice is one Tab stop; an arrow picks the other method.
    QVERIFY(tabTo(full->findChild<QPushButton*>("method:efectivo")));
    QTest::keyClick(focused(), Qt::Key_Right);
    QCOMPARE(focused(), full->findChild<QPushButton*>("method:tarjeta"));
    QTest::keyClick(focused(), Qt::Key_Space);
    QVERIFY(full->findChild<QPushButton*>("method:tarjeta")->isChecked());
    // Return confirms the full payment by card, which records all 60 that remained.
    QTest::keyClick(focused(), Qt::Key_Return);
    QVERIFY(!full->isVisible());
    QCOMPARE(f.noticeText(), QStringLiteral("María López marcado como pagado (Tarjeta)"));
    QCOMPARE(f.c().cashMovementsProvider().value().size(), 2);
    QCOMPARE(f.c().cashMovementsProvider().value().first().metodo_pago, QStringLiteral("tarjeta"));
    QCOMPARE(f.c().cashMovementsProvider().value().first().monto, 60.0);

    // Gone from "Pendientes", found under "Pagados".
    QCOMPARE(f.rowOf(maria), -1);
    // The focus stays inside the page after María's card leaves the list.
    QVERIFY(focused() && f.screen->isAncestorOf(focused()));
    // Tab reaches the "Pagados" filter chip, and Space selects that filter.
    QVERIFY(tabTo(f.screen->findChild<QPushButton*>("chip:pagados")));
    QTest::keyClick(focused(), Qt::Key_Space);
    QCOMPARE(f.screen->filter(), QStringLiteral("pagados"));
    QVERIFY(f.rowOf(maria) >= 0);
    QCOMPARE(f.card(maria).status, QStringLiteral("PAGADO"));
}

// Creates the application object and runs each private slot of `TestFiadosScreen` in turn.
QTEST_MAIN(TestFiadosScreen)
#include "tst_fiados_screen.moc"
