/*
 * Drives the cash register screens and the cash history screen through their widgets, over a test
 * database, and checks what they show and what they store. The Shown helper puts one screen in its
 * own window and can sign in the cashier first; the free helpers read notices, find open dialogs
 * by object name, record sales through the cart and sales providers, run single-value queries and
 * send keys to whatever holds the focus. Data-driven tests cover the opening and withdrawal
 * inputs. Scenario tests trace a full opening-to-closing day, store failures, cancelled closings,
 * the history list and its selection, and a keyboard-only run through the whole application.
 */
#include "test_support.h"

#include "money_fixture.h"

#include "caxora_app.h"
#include "core/amount.h"
#include "core/format.h"
#include "providers/auth_provider.h"
#include "providers/cart_provider.h"
#include "providers/cash_provider.h"
#include "providers/sales_provider.h"
#include "repositories/cash_repository.h"
#include "repositories/user_repository.h"
#include "screens/cash_history_screen.h"
#include "screens/cash_screen.h"
#include "screens/main_shell.h"
#include "widgets/app_dialog.h"
#include "widgets/movement_list.h"
#include "widgets/notice.h"

#include <QAbstractButton>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>
#include <QtTest>

namespace {

// A screen shown in its own window over a fresh database, with the cashier signed in.
template <class S>
struct Shown {
    // Fresh database and provider container for each test; the screen is built on this container,
    // so it shares the signed-in user, the test clock and the stored rows.
    TestDb t;
    // Top-level host for the screen; it owns the layout and therefore the screen.
    QWidget window;
    // Null until show() runs; find(), edit() and chip() dereference it, so call them only after
    // show().
    S* screen = nullptr;
    // Signing in happens in the constructor, before the screen exists, so the screen is built with
    // the user already logged in; pass false to build it signed out, as the history tests do.
    explicit Shown(bool signIn = true)
    {
        if (signIn) t.container->authProvider().login(QStringLiteral("cajero"), QString::fromLatin1(TestDb::kCashierPassword));
        window.resize(1280, 720);
        // The layout is installed on the window by passing it as parent; show() later reaches it
        // through window.layout().
        new QVBoxLayout(&window);
    }
    // Tests that need provider state set up first (an open session, stored sessions) call show()
    // afterwards, so the screen is constructed against that state.
    void show(bool settle = true)
    {
        // The screen takes the container by reference and the window as Qt parent, so it is
        // destroyed with the window at the end of the test.
        screen = new S(*t.container, &window);
        window.layout()->addWidget(screen);
        window.show();
        // Activating the window lets focus requests from the screen land, which the focus checks
        // below depend on.
        QApplication::setActiveWindow(&window);
        // A short wait lets posted events and queued loads run; pass false to observe the screen
        // before any of them, as historyEmpty does with the loading spinner.
        if (settle) QTest::qWait(10);
    }
    ProviderContainer& c() { return *t.container; }
    template <class W>
    W* find(const QString& name) const { return screen->template findChild<W*>(name); }
    QLineEdit* edit(const char* name) const { return find<QLineEdit>(QString::fromLatin1(name)); }
    // Summary chips are labels named "chip:" followed by their caption, e.g. "chip:Salidas"; this
    // returns the label's text.
    QString chip(const QString& caption) const { return find<QLabel>(QStringLiteral("chip:") + caption)->text(); }
};

// Text of the notice the screen currently shows, or an empty string when there is none, so tests
// can compare directly.
QString noticeText(QWidget* w)
{
    Notice* n = currentNotice(w);
    return n ? n->text() : QString();
}

// A notice counts as red only when it exists and its background is the red notice colour; success
// notices fail this check.
bool redNotice(QWidget* w)
{
    Notice* n = currentNotice(w);
    return n && n->background() == noticeColor(NoticeColor::Red);
}

// The open dialog with that object name, wherever it is parented.
template <class D = AppDialog>
D* openDialog(const QString& name)
{
    // Every widget in the application is scanned because dialogs need not be children of the
    // screen; hidden matches are skipped, so a dialog that was closed but not yet deleted is not
    // returned.
    for (QWidget* w : QApplication::allWidgets())
        if (w->objectName() == name && w->isVisible())
            if (auto* d = qobject_cast<D*>(w)) return d;
    return nullptr;
}

// Only buttons currently visible are collected, so a button a dialog hides (for instance in an
// information dialog) does not appear in the list.
QStringList visibleButtonTexts(QWidget* dialog)
{
    QStringList texts;
    for (QPushButton* b : dialog->findChildren<QPushButton*>())
        if (b->isVisible()) texts << b->text();
    return texts;
}

// A sale of one free-priced line, through the sales service.
void sell(ProviderContainer& c, double amount, const char* tipoPago)
{
    // Each call adds a product with a fresh "manual_" id to the cart of account 0, so repeated
    // sales never merge into one cart line; the line's price is the given amount.
    c.cartByAccountProvider(0).addProduct(money::product(QStringLiteral("manual_") + newUuid(), QStringLiteral("Varios"), 999, amount));
    // Processing the sale for account 0 with the payment type ("efectivo" or "tarjeta") is what
    // makes the cash movements provider pick up a new sale row.
    c.salesProvider().processSale(0, QString::fromLatin1(tipoPago));
}

QVariant one(TestDb& t, const QString& sql, const QVariantList& args = {})
{
    const QList<Row> rows = t.db().query(sql, args);
    return rows.isEmpty() ? QVariant() : rows.first().first();
}

// Sends a key to whatever has the keyboard focus, as a user's keyboard does.
void press(int key, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
{
    // Keys go to the focus widget rather than a named one, so a test passes only if the focus
    // really sits where a user would be typing.
    QWidget* target = QApplication::focusWidget();
    // Inside a void helper a failing QVERIFY2 records the failure and returns from this helper.
    QVERIFY2(target, "nothing has the focus");
    QTest::keyClick(target, Qt::Key(key), modifiers);
}

void type(const QString& text)
{
    // Same focus rule as press(): the text is typed into whatever holds the keyboard focus.
    QWidget* target = QApplication::focusWidget();
    QVERIFY2(target, "nothing has the focus");
    QTest::keyClicks(target, text);
}

// Tabs forward until target has the focus; false when it never does.
bool tabTo(QWidget* target, int limit = 40)
{
    // The limit bounds the loop when the target is not in the tab chain, and a null focus stops it
    // because there is nothing left to send Tab to.
    for (int i = 0; i < limit && QApplication::focusWidget() != target; ++i) {
        if (!QApplication::focusWidget()) return false;
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    }
    // Checked again after the loop, so reaching the target on the last allowed Tab still counts as
    // success.
    return QApplication::focusWidget() == target;
}

// Reads a role from column 0 of a list model as text; all models checked here are single-column
// lists.
QString modelText(QAbstractItemModel* model, int row, int role)
{
    return model->index(row, 0).data(role).toString();
}

} // namespace

// Each private slot is run by QtTest as one test; the _data slots supply rows for the slot of the
// same name.
class TestCashScreens : public QObject {
    Q_OBJECT
private slots:
    void openingAmount_data();
    void openingAmount();
    void withdrawal_data();
    void withdrawal();
    void closingExampleOnScreenAndInHistory();
    void storeFailuresAreShownAndChangeNothing();
    void withdrawalAboveTheDrawerMakesTheChipNegative();
    void sessionWithoutMovementsLoadsOnce();
    void answeringNoLeavesTheSessionOpen();
    void historyEmpty();
    void historyListsNamesTimesAndKeepsTheSelection();
    void keyboardOnlyDay();
};

void TestCashScreens::openingAmount_data()
{
    // The typed string goes straight into the opening field; accepted says whether a session must
    // be created.
    QTest::addColumn<QString>("typed");
    QTest::addColumn<bool>("accepted");
    // The stored amount is read only for accepted rows; refused rows keep 0.0 as filler.
    QTest::addColumn<double>("stored"); // refused with "Ingrese un monto válido", or the hint for a comma
    QTest::newRow("empty") << "" << false << 0.0;
    QTest::newRow("letters") << "abc" << false << 0.0;
    // A comma is refused with its own hint instead of the generic message, as openingAmount
    // checks.
    QTest::newRow("comma") << "1,5" << false << 0.0;
    QTest::newRow("negative") << "-3" << false << 0.0;
    QTest::newRow("nan") << "nan" << false << 0.0;
    QTest::newRow("inf") << "inf" << false << 0.0;
    QTest::newRow("overflow") << "1e309" << false << 0.0;
    // Zero is a valid opening amount, unlike for withdrawals where "0" is refused.
    QTest::newRow("zero") << "0" << true << 0.0;
    // Surrounding blanks are trimmed before parsing, so " 12.5 " opens with 12.5.
    QTest::newRow("blanks") << " 12.5 " << true << 12.5;
}

void TestCashScreens::openingAmount()
{
    QFETCH(QString, typed);
    QFETCH(bool, accepted);
    QFETCH(double, stored);
    Shown<CashScreen> s;
    s.show();
    QLineEdit* field = s.edit("openingAmountField");
    // The screen gives the opening field the focus on its own; QTRY waits for that to happen after
    // showing.
    QTRY_COMPARE(QApplication::focusWidget(), field);
    field->setText(typed);
    // Return in the field submits the opening, the same as pressing the open button.
    QTest::keyClick(field, Qt::Key_Return);

    if (!accepted) {
        QCOMPARE(noticeText(s.screen), typed.contains(QLatin1Char(',')) ? QStringLiteral("Use punto decimal, p. ej. 12.50")
                                                                        : QStringLiteral("Ingrese un monto válido"));
        QVERIFY(redNotice(s.screen));
        // A refused amount writes no session row and leaves the provider without a session.
        QCOMPARE(money::count(s.t, "cash_sessions"), 0);
        QVERIFY(!s.c().cashSessionProvider().value());
        // The field keeps what was typed so the user can correct it.
        QCOMPARE(field->text(), typed);
        return;
    }
    QCOMPARE(noticeText(s.screen), QStringLiteral("Caja abierta"));
    QVERIFY(!redNotice(s.screen));
    QCOMPARE(money::count(s.t, "cash_sessions"), 1);
    // Confirms the parsed value is what was written, e.g. 12.5 for " 12.5 ".
    QCOMPARE(one(s.t, "SELECT monto_inicial FROM cash_sessions").toDouble(), stored);
    QCOMPARE(field->text(), QString());
    // The open state is shown and its first field takes the focus.
    QCOMPARE(s.chip("Monto Inicial"), formatMoney(stored));
    // The opening time comes from the test database's clock, which reads 14:07 when no test has
    // set it; the history test sees the same time as the start of the session.
    QCOMPARE(s.find<QLabel>("openedAtLabel")->text(), QStringLiteral("Apertura: 14:07"));
    // After opening, the screen switches to its open state and moves the focus to the withdrawal
    // amount field.
    QTRY_COMPARE(QApplication::focusWidget(), s.edit("withdrawalAmountField"));
}

void TestCashScreens::withdrawal_data()
{
    QTest::addColumn<QString>("amount");
    QTest::addColumn<QString>("reason");
    QTest::addColumn<QString>("description");
    QTest::addColumn<QString>("notice");
    // Written rows: the stored reason and description (an invalid value for NULL).
    QTest::addColumn<QString>("storedMotivo");
    // A QVariant for the description column so that a NULL (invalid QVariant) can be told apart
    // from an empty string.
    QTest::addColumn<QVariant>("storedDescripcion");
    const QString bad = QStringLiteral("Ingrese un monto válido");
    // Zero and "0.00" are refused here, although zero is a valid opening amount.
    for (const char* amount : {"", "abc", "-3", "0", "0.00", "nan", "inf", "1e309"})
        QTest::newRow(amount[0] ? amount : "empty") << amount << "Pago" << "" << bad << "" << QVariant();
    QTest::newRow("1,5") << "1,5" << "Pago" << "" << "Use punto decimal, p. ej. 12.50" << "" << QVariant();
    // The amount is checked before the reason.
    QTest::newRow("bad amount, blank reason") << "abc" << "  " << "" << bad << "" << QVariant();
    QTest::newRow("blank reason") << "20" << "   " << "" << "El motivo es obligatorio" << "" << QVariant();
    // A description of only blanks is stored as NULL, not as an empty string.
    QTest::newRow("no description") << " 12.5 " << "Pago" << "  " << "Salida registrada" << "Pago" << QVariant();
    // Reason and description are both trimmed, so " Proveedor " is stored as "Proveedor" and the
    // trailing newline of the description is dropped.
    QTest::newRow("trimmed") << "20" << " Proveedor " << "  factura 12 \n" << "Salida registrada" << "Proveedor"
                             << QVariant(QStringLiteral("factura 12"));
}

void TestCashScreens::withdrawal()
{
    QFETCH(QString, amount);
    QFETCH(QString, reason);
    QFETCH(QString, description);
    QFETCH(QString, notice);
    QFETCH(QString, storedMotivo);
    QFETCH(QVariant, storedDescripcion);
    Shown<CashScreen> s;
    // The session is opened through the provider before show(), so the screen is built already in
    // its open state with 100 in the drawer.
    s.c().cashSessionProvider().openSession(money::user(s.t, "cajero").id, 100);
    s.show();
    s.edit("withdrawalAmountField")->setText(amount);
    s.edit("withdrawalReasonField")->setText(reason);
    s.find<QPlainTextEdit>("withdrawalDescriptionField")->setPlainText(description);
    // Enter in "Motivo *" records the withdrawal.
    QTest::keyClick(s.edit("withdrawalReasonField"), Qt::Key_Return);

    QCOMPARE(noticeText(s.screen), notice);
    // Refused rows must leave the movements table empty and keep the typed amount in its field.
    if (storedMotivo.isEmpty()) {
        QVERIFY(redNotice(s.screen));
        QCOMPARE(money::count(s.t, "cash_movements"), 0);
        QCOMPARE(s.edit("withdrawalAmountField")->text(), amount);
        return;
    }
    QVERIFY(!redNotice(s.screen));
    const QList<Row> rows = s.t.db().query(QStringLiteral("SELECT * FROM cash_movements"));
    QCOMPARE(rows.size(), 1);
    // The single stored movement, rebuilt from its row so each column can be compared.
    const CashMovement m = CashMovement::fromMap(rows.first());
    QCOMPARE(m.tipo, QStringLiteral("salida"));
    QCOMPARE(m.metodo_pago, QStringLiteral("efectivo"));
    QCOMPARE(m.motivo, storedMotivo);
    // An absent description is turned into an invalid QVariant, matching the NULL expected by the
    // data rows.
    QCOMPARE(m.descripcion ? QVariant(*m.descripcion) : QVariant(), storedDescripcion);
    // The stored amount is whatever parseAmount makes of the typed text, e.g. 12.5 for " 12.5 ".
    QCOMPARE(m.monto, parseAmount(amount).value());
    QCOMPARE(m.id_usuario, money::user(s.t, "cajero").id);
    QCOMPARE(m.id_caja_sesion, s.c().cashSessionProvider().value()->id);
    // The inputs are cleared, the list and the chips follow.
    QCOMPARE(s.edit("withdrawalAmountField")->text(), QString());
    QCOMPARE(s.edit("withdrawalReasonField")->text(), QString());
    QCOMPARE(s.find<QPlainTextEdit>("withdrawalDescriptionField")->toPlainText(), QString());
    // The screen's movement list model; a withdrawal row shows its amount with a leading minus.
    MovementListModel* model = s.screen->findChild<MovementListModel*>();
    QCOMPARE(model->rowCount(), 1);
    QCOMPARE(modelText(model, 0, MovementListModel::AmountTextRole), QStringLiteral("-") + formatMoney(m.monto));
    QCOMPARE(s.chip("Salidas"), formatMoney(m.monto));
    // Drawer cash is the opening amount less withdrawals with no sales yet, e.g. 100 - 20 = 80 for
    // the trimmed row.
    QCOMPARE(s.chip("Efectivo en Caja"), formatMoney(100 - m.monto));
}

// Opening 200, a cash sale of 50, a card sale of 100 and a withdrawal of 30.
void TestCashScreens::closingExampleOnScreenAndInHistory()
{
    Shown<CashScreen> s;
    // No session exists yet; the test opens it through the opening field and button, at the
    // clock's 14:07.
    s.show();
    s.edit("openingAmountField")->setText(QStringLiteral("200"));
    s.find<QPushButton>("openSessionButton")->click();
    // The clock is moved before each movement so every row gets its own time, which the list below
    // shows as 15:30, 16:45 and 17:05.
    s.t.clock.set(QDateTime(QDate(2024, 3, 5), QTime(15, 30)));
    sell(s.c(), 50, "efectivo");
    s.t.clock.set(QDateTime(QDate(2024, 3, 5), QTime(16, 45)));
    sell(s.c(), 100, "tarjeta");
    s.t.clock.set(QDateTime(QDate(2024, 3, 5), QTime(17, 5)));
    s.edit("withdrawalAmountField")->setText(QStringLiteral("30"));
    s.edit("withdrawalReasonField")->setText(QStringLiteral("Hielo"));
    s.find<QPushButton>("withdrawButton")->click();

    QCOMPARE(s.chip("Monto Inicial"), QStringLiteral("$200.00"));
    QCOMPARE(s.chip("Cobros Efectivo"), QStringLiteral("$50.00"));
    QCOMPARE(s.chip("Cobros Tarjeta"), QStringLiteral("$100.00"));
    QCOMPARE(s.chip("Salidas"), QStringLiteral("$30.00"));
    // Drawer cash counts opening, cash sales and withdrawals only: 200 + 50 - 30 = 220; the 100
    // card sale is shown but left out.
    QCOMPARE(s.chip("Efectivo en Caja"), QStringLiteral("$220.00"));

    // Newest first: icon kind, badge, sign, colour and time of each row.
    MovementListModel* model = s.screen->findChild<MovementListModel*>();
    QCOMPARE(model->rowCount(), 3);
    using K = MovementListModel::Kind;
    const struct {
        K kind;
        const char* motivo;
        const char* badge;
        const char* amount;
        const char* time;
    } expected[] = {{K::Out, "Hielo", "", "-$30.00", "17:05"},
                    {K::CardIn, "Venta", "TARJETA", "+$100.00", "16:45"},
                    {K::CashIn, "Venta", "EFECTIVO", "+$50.00", "15:30"}};
    for (int row = 0; row < 3; ++row) {
        QCOMPARE(K(model->index(row).data(MovementListModel::KindRole).toInt()), expected[row].kind);
        QCOMPARE(modelText(model, row, MovementListModel::MotivoRole), QString::fromUtf8(expected[row].motivo));
        QCOMPARE(modelText(model, row, MovementListModel::BadgeRole), QString::fromUtf8(expected[row].badge));
        QCOMPARE(modelText(model, row, MovementListModel::AmountTextRole), QString::fromUtf8(expected[row].amount));
        QCOMPARE(modelText(model, row, MovementListModel::TimeTextRole), QString::fromUtf8(expected[row].time));
        QCOMPARE(model->index(row).data(MovementListModel::ColorRole).value<QColor>(),
                 MovementListModel::colorOf(expected[row].kind));
    }
    // The withdrawal was recorded without a description, so its description role is null rather
    // than empty.
    QVERIFY(model->index(0).data(MovementListModel::DescripcionRole).isNull());
    QVERIFY(modelText(model, 1, MovementListModel::DescripcionRole).endsWith(QStringLiteral(" (Tarjeta)")));
    // Cash and card income must not share a colour, or the list would not tell them apart.
    QVERIFY(MovementListModel::colorOf(K::CashIn) != MovementListModel::colorOf(K::CardIn));

    // Closing at 20:30 gives the history its "14:07 — 20:30" time span.
    s.t.clock.set(QDateTime(QDate(2024, 3, 5), QTime(20, 30)));
    s.find<QPushButton>("closeSessionButton")->click();
    // The close button opens a confirmation dialog first; nothing is closed until it is confirmed.
    AppDialog* confirm = openDialog(QStringLiteral("closeSessionDialog"));
    QVERIFY(confirm);
    QCOMPARE(confirm->findChild<QLabel*>("dialogText")->text(), QStringLiteral("¿Está seguro de cerrar la caja?"));
    QCOMPARE(confirm->confirmButton()->text(), QStringLiteral("Cerrar"));
    confirm->confirmButton()->click();
    AppDialog* summary = nullptr;
    // The summary appears after the close completes, so the test waits for it instead of expecting
    // it at once.
    QVERIFY(waitUntil([&] { return (summary = openDialog(QStringLiteral("cashSummaryDialog"))) != nullptr; }));
    QVERIFY(summary->isInformation());
    // An information dialog shows a single visible button, "Aceptar".
    QCOMPARE(visibleButtonTexts(summary), QStringList{QStringLiteral("Aceptar")});
    const QStringList rows{"sumMontoInicial", "sumEfectivo", "sumTarjeta", "sumSalidas", "sumEsperado", "sumCuentaTarjeta"};
    QStringList values;
    for (const QString& name : rows) values << summary->findChild<QLabel*>(name)->text();
    // The card account total equals card sales alone (100); the expected cash is the drawer
    // figure, 220.
    QCOMPARE(values, (QStringList{"$200.00", "$50.00", "$100.00", "$30.00", "$220.00", "$100.00"}));
    QStringList captions;
    for (QLabel* label : summary->findChildren<QLabel*>())
        if (label->objectName().isEmpty()) captions << label->text();
    for (const char* caption : {"Monto inicial", "Cobros en efectivo", "Cobros con tarjeta", "Salidas de efectivo",
                                "Efectivo esperado en caja", "Total en cuenta tarjeta"})
        QVERIFY2(captions.contains(QString::fromUtf8(caption)), caption);
    // Behind the summary the register is already closed.
    QVERIFY(!s.c().cashSessionProvider().value());
    QVERIFY(s.edit("openingAmountField")->isVisible());
    QVERIFY(s.c().cashMovementsProvider().value().isEmpty());
    // The expected final amount written to the session row is the same 220 shown in the chip.
    QCOMPARE(one(s.t, "SELECT monto_final_esperado FROM cash_sessions").toDouble(), 220.0);
    // QPointer becomes null if the dialog deletes itself when closed, so the wait below works in
    // either case.
    QPointer<AppDialog> gone(summary);
    QTest::keyClick(summary->confirmButton(), Qt::Key_Return);
    QVERIFY(waitUntil([&] { return gone.isNull() || !gone->isVisible(); }));

    // The same figures in the history.
    CashHistoryScreen history(s.c());
    history.resize(1100, 700);
    history.show();
    // The history loads its sessions after being shown, so the test waits until loading ends
    // before reading the model.
    QVERIFY(waitUntil([&] { return !history.isLoading(); }));
    SessionListModel* sessions = history.sessionModel();
    QCOMPARE(sessions->rowCount(), 1);
    QCOMPARE(modelText(sessions, 0, SessionListModel::DateTextRole), QStringLiteral("05/03/2024"));
    // The span runs from the default clock time at opening to the 20:30 set before closing.
    QCOMPARE(modelText(sessions, 0, SessionListModel::TimesTextRole), QStringLiteral("14:07 — 20:30"));
    QCOMPARE(modelText(sessions, 0, SessionListModel::OpenerRole), QStringLiteral("Cajero"));
    QCOMPARE(modelText(sessions, 0, SessionListModel::InicialTextRole), QStringLiteral("Inicial: $200.00"));
    QCOMPARE(modelText(sessions, 0, SessionListModel::EsperadoTextRole), QStringLiteral("$220.00"));
    // A click at the centre of the first row selects that session and fills the detail area.
    QTest::mouseClick(history.sessionList()->viewport(), Qt::LeftButton, {},
                      history.sessionList()->visualRect(sessions->index(0)).center());
    QVERIFY(history.selectedSession());
    auto chip = [&](const char* caption) { return history.findChild<QLabel*>(QStringLiteral("chip:") + caption)->text(); };
    QCOMPARE(chip("Inicial"), QStringLiteral("$200.00"));
    QCOMPARE(chip("Cobros Efectivo"), QStringLiteral("$50.00"));
    QCOMPARE(chip("Cobros Tarjeta"), QStringLiteral("$100.00"));
    QCOMPARE(chip("Salidas"), QStringLiteral("$30.00"));
    QCOMPARE(chip("Efectivo Caja"), QStringLiteral("$220.00"));
    QCOMPARE(history.findChild<QLabel*>("sessionTitle")->text(), QStringLiteral("Sesión: 05/03/2024"));
    QCOMPARE(history.findChild<QLabel*>("sessionOpener")->text(), QStringLiteral("Abierta por: Cajero"));
    // The detail list shows the session's movements in the same newest-first order as the register
    // screen.
    MovementListModel* moves = history.movementList()->model();
    QCOMPARE(moves->rowCount(), 3);
    QCOMPARE(modelText(moves, 0, MovementListModel::AmountTextRole), QStringLiteral("-$30.00"));
    QCOMPARE(modelText(moves, 1, MovementListModel::BadgeRole), QStringLiteral("TARJETA"));
    QCOMPARE(modelText(moves, 2, MovementListModel::UserNameRole), QStringLiteral("Cajero"));
}

void TestCashScreens::storeFailuresAreShownAndChangeNothing()
{
    Shown<CashScreen> s;
    s.show();
    QLineEdit* opening = s.edit("openingAmountField");
    auto* openButton = s.find<QPushButton>("openSessionButton");

    // A database failure while opening.
    s.t.db().execute(QStringLiteral("CREATE TRIGGER no_open BEFORE INSERT ON cash_sessions BEGIN SELECT RAISE(ABORT, 'disco lleno'); END"));
    opening->setText(QStringLiteral("100"));
    // The button is pressed with Space while focused, as a keyboard user would, so the focus check
    // below means something.
    openButton->setFocus();
    QTest::keyClick(openButton, Qt::Key_Space);
    QCOMPARE(noticeText(s.screen), QStringLiteral("Error: disco lleno"));
    QVERIFY(redNotice(s.screen));
    QVERIFY(openButton->isEnabled());
    QCOMPARE(QApplication::focusWidget(), openButton); // the keyboard user keeps their place
    // No busy spinner may be left behind after the failure.
    QVERIFY(!s.screen->findChild<QWidget*>("busySpinner"));
    QCOMPARE(opening->text(), QStringLiteral("100"));
    QVERIFY(!s.c().cashSessionProvider().value());
    // The trigger is dropped so the next step reaches the store's own checks.
    s.t.db().execute(QStringLiteral("DROP TRIGGER no_open"));

    // The store's own refusal, shown whole: the session was opened elsewhere meanwhile.
    s.c().cashSessionProvider().openSession(money::user(s.t, "admin").id, 50);
    s.screen->_openSession();
    QCOMPARE(noticeText(s.screen), QStringLiteral("Error: Ya hay una caja abierta"));
    QVERIFY(redNotice(s.screen));
    // The refusal adds no row: only the admin's session exists.
    QCOMPARE(money::count(s.t, "cash_sessions"), 1);
    QVERIFY(openButton->isEnabled());

    // A failed withdrawal keeps what was typed.
    s.t.db().execute(QStringLiteral("CREATE TRIGGER no_move BEFORE INSERT ON cash_movements BEGIN SELECT RAISE(ABORT, 'sin espacio'); END"));
    s.edit("withdrawalAmountField")->setText(QStringLiteral("10"));
    s.edit("withdrawalReasonField")->setText(QStringLiteral("Gas"));
    auto* withdraw = s.find<QPushButton>("withdrawButton");
    withdraw->click();
    QCOMPARE(noticeText(s.screen), QStringLiteral("Error: sin espacio"));
    QVERIFY(withdraw->isEnabled());
    QVERIFY(!s.screen->findChild<QWidget*>("busySpinner"));
    // The typed amount and reason stay in their fields after the failure, and no movement row is
    // written.
    QCOMPARE(s.edit("withdrawalAmountField")->text(), QStringLiteral("10"));
    QCOMPARE(s.edit("withdrawalReasonField")->text(), QStringLiteral("Gas"));
    QCOMPARE(money::count(s.t, "cash_movements"), 0);

    // A failed close keeps the session open and shows no summary.
    s.t.db().execute(QStringLiteral("CREATE TRIGGER no_close BEFORE UPDATE ON cash_sessions BEGIN SELECT RAISE(ABORT, 'bloqueada'); END"));
    // _closeSession returns the confirmation dialog; confirming it starts the close, and the short
    // wait lets it finish.
    s.screen->_closeSession()->confirmButton()->click();
    QTest::qWait(20);
    QCOMPARE(noticeText(s.screen), QStringLiteral("Error: bloqueada"));
    QVERIFY(redNotice(s.screen));
    QVERIFY(s.c().cashSessionProvider().value());
    // The row still reads "abierta" because the update was aborted.
    QCOMPARE(one(s.t, "SELECT estado FROM cash_sessions").toString(), QStringLiteral("abierta"));
    QVERIFY(s.find<QPushButton>("closeSessionButton")->isVisible());
    QVERIFY(!openDialog(QStringLiteral("cashSummaryDialog")));
    // Neither the summary nor the confirmation dialog may still be open after the failure.
    QVERIFY(!openDialog(QStringLiteral("closeSessionDialog")));
}

void TestCashScreens::withdrawalAboveTheDrawerMakesTheChipNegative()
{
    Shown<CashScreen> s;
    s.c().cashSessionProvider().openSession(money::user(s.t, "cajero").id, 100);
    s.show();
    sell(s.c(), 20, "efectivo");
    // Opening 100 plus a cash sale of 20 leaves 120 in the drawer.
    QCOMPARE(s.chip("Efectivo en Caja"), QStringLiteral("$120.00"));
    s.edit("withdrawalAmountField")->setText(QStringLiteral("150"));
    s.edit("withdrawalReasonField")->setText(QStringLiteral("Depósito al banco"));
    // Return in the amount field also records the withdrawal, not only Return in the reason field.
    QTest::keyClick(s.edit("withdrawalAmountField"), Qt::Key_Return);
    QCOMPARE(noticeText(s.screen), QStringLiteral("Salida registrada"));
    QCOMPARE(s.chip("Salidas"), QStringLiteral("$150.00"));
    // Withdrawals are not limited by the drawer: 120 - 150 = -30, shown as "$-30.00" with the sign
    // after the currency symbol.
    QCOMPARE(s.chip("Efectivo en Caja"), QStringLiteral("$-30.00"));
    // The negative drawer figure changes the chip's stylesheet to include this colour.
    QVERIFY(s.find<QLabel>("chip:Efectivo en Caja")->styleSheet().contains(QStringLiteral("#ef5350")));
}

void TestCashScreens::sessionWithoutMovementsLoadsOnce()
{
    Shown<CashScreen> s;
    s.c().cashSessionProvider().openSession(money::user(s.t, "cajero").id, 75.5);
    // The spy is attached before show() so it sees the load the screen triggers on opening.
    QSignalSpy loads(&s.c().cashMovementsProvider(), &StateHolder::changed);
    s.show();
    // Exactly one load happens even though it returns no movements, and the wait shows no second
    // request arrives later.
    QTRY_COMPARE(loads.count(), 1);
    QTest::qWait(30);
    QCOMPARE(loads.count(), 1);
    auto* list = s.screen->findChild<MovementList*>();
    // An empty list shows a placeholder instead of rows.
    QCOMPARE(list->placeholderText(), QStringLiteral("Sin movimientos"));
    QCOMPARE(s.chip("Cobros Efectivo"), QStringLiteral("$0.00"));
    QCOMPARE(s.chip("Cobros Tarjeta"), QStringLiteral("$0.00"));
    QCOMPARE(s.chip("Salidas"), QStringLiteral("$0.00"));
    // With no movements the drawer holds just the opening amount, 75.5.
    QCOMPARE(s.chip("Efectivo en Caja"), QStringLiteral("$75.50"));

    // A sale elsewhere reloads the list; the screen follows without asking again.
    sell(s.c(), 10, "tarjeta");
    QCOMPARE(loads.count(), 2);
    QCOMPARE(list->placeholderText(), QString());
    QCOMPARE(s.chip("Cobros Tarjeta"), QStringLiteral("$10.00"));
    // A card sale leaves the drawer at 75.50; only the card chip moves to 10.
    QCOMPARE(s.chip("Efectivo en Caja"), QStringLiteral("$75.50"));
}

void TestCashScreens::answeringNoLeavesTheSessionOpen()
{
    Shown<CashScreen> s;
    s.c().cashSessionProvider().openSession(money::user(s.t, "cajero").id, 10);
    s.show();
    // Both ways of declining are tried in turn: the cancel button, then Escape.
    for (bool escape : {false, true}) {
        // A QPointer because the dialog may delete itself once dismissed.
        QPointer<AppDialog> dialog = s.screen->_closeSession();
        if (escape) QTest::keyClick(dialog, Qt::Key_Escape);
        else dialog->cancelButton()->click();
        QVERIFY(waitUntil([&] { return dialog.isNull() || !dialog->isVisible(); }));
        QTest::qWait(10);
        // Declining changes nothing: the session stays open in the provider and in the table.
        QVERIFY(s.c().cashSessionProvider().value());
        QCOMPARE(one(s.t, "SELECT estado FROM cash_sessions").toString(), QStringLiteral("abierta"));
        QVERIFY(!openDialog(QStringLiteral("cashSummaryDialog")));
        // No notice is shown after declining, not even a neutral one.
        QVERIFY(!currentNotice(s.screen));
    }
}

void TestCashScreens::historyEmpty()
{
    // The history is shown without anyone signed in.
    Shown<CashHistoryScreen> s(false);
    // An open session is not listed.
    s.c().cashSessionProvider().openSession(money::user(s.t, "admin").id, 10);
    // show(false) skips the settle wait so the loading state can be seen before it ends.
    s.show(false);
    QVERIFY(s.screen->isLoading());
    QVERIFY(s.find<QWidget>("loadingSpinner")->isVisible());
    QVERIFY(waitUntil([&] { return !s.screen->isLoading(); }));
    QVERIFY(!s.find<QWidget>("loadingSpinner")->isVisible());
    QVERIFY(s.find<QLabel>("noSessionsLabel")->isVisible());
    QCOMPARE(s.find<QLabel>("noSessionsLabel")->text(), QStringLiteral("No hay sesiones cerradas"));
    // With no sessions nothing is selected, so the detail area asks for a selection.
    QVERIFY(s.find<QLabel>("noSelectionLabel")->isVisible());
    QCOMPARE(s.find<QLabel>("noSelectionLabel")->text(), QStringLiteral("Seleccione una sesión"));
}

void TestCashScreens::historyListsNamesTimesAndKeepsTheSelection()
{
    Shown<CashHistoryScreen> s(false);
    TestDb& t = s.t;
    CashRepository& repo = s.c().cashRepositoryProvider();
    UserRepository& users = s.c().userRepositoryProvider();
    // A second cashier whose account is deleted below, to test how a missing user is shown.
    const User gone = users.insertUser(QStringLiteral("Rosa Pérez"), QStringLiteral("x1"), QStringLiteral("cajero"),
                                       QStringLiteral("rosa"));
    // Monday: opened 08:00, closed 20:30 by the cashier; no movements.
    t.clock.set(QDateTime(QDate(2024, 3, 4), QTime(8, 0)));
    // Sessions are written through the repository at set clock times, so their dates and spans are
    // known.
    const CashSession monday = repo.openSession(money::user(t, "cajero").id, 300);
    t.clock.set(QDateTime(QDate(2024, 3, 4), QTime(20, 30)));
    repo.closeSession(monday.id);
    // Tuesday: Rosa, whose account is later deleted, with one withdrawal of hers.
    t.clock.set(QDateTime(QDate(2024, 3, 5), QTime(9, 15)));
    const CashSession tuesday = repo.openSession(gone.id, 120);
    // The session's only movement: a withdrawal of 20 by Rosa, leaving 120 - 20 = 100 expected.
    repo.addMovement(std::nullopt, tuesday.id, gone.id, QStringLiteral("Luz"), 20);
    t.clock.set(QDateTime(QDate(2024, 3, 5), QTime(19, 0)));
    repo.closeSession(tuesday.id);
    // Deleting the user leaves her session and movement in place but without a name to show.
    users.deleteUser(gone.id);

    s.show();
    QVERIFY(waitUntil([&] { return !s.screen->isLoading(); }));
    SessionListModel* model = s.screen->sessionModel();
    QCOMPARE(model->rowCount(), 2);
    // Sessions are ordered by latest closing: Tuesday, closed on the 5th, comes before Monday,
    // closed on the 4th.
    QCOMPARE(modelText(model, 0, SessionListModel::SessionIdRole), tuesday.id); // latest closing first
    // A session whose opener no longer exists shows "Desconocido".
    QCOMPARE(modelText(model, 0, SessionListModel::OpenerRole), QStringLiteral("Desconocido"));
    QCOMPARE(modelText(model, 1, SessionListModel::DateTextRole), QStringLiteral("04/03/2024"));
    QCOMPARE(modelText(model, 1, SessionListModel::TimesTextRole), QStringLiteral("08:00 — 20:30"));
    QCOMPARE(modelText(model, 1, SessionListModel::OpenerRole), QStringLiteral("Cajero"));
    // With no movements, Monday's expected amount equals its opening, 300.
    QCOMPARE(modelText(model, 1, SessionListModel::EsperadoTextRole), QStringLiteral("$300.00"));
    QCOMPARE(modelText(model, 0, SessionListModel::EsperadoTextRole), QStringLiteral("$100.00"));

    // The deleted user's session, chosen with the keyboard.
    QTRY_COMPARE(QApplication::focusWidget(), s.screen->sessionList());
    QCOMPARE(s.screen->sessionList()->currentIndex().row(), 0);
    // The first row is current but nothing is selected until the user confirms it.
    QVERIFY(!s.screen->selectedSession());
    // Return on the current row selects that session.
    QTest::keyClick(s.screen->sessionList(), Qt::Key_Return);
    QCOMPARE(s.screen->selectedSession()->id, tuesday.id);
    QVERIFY(model->index(0).data(SessionListModel::SelectedRole).toBool());
    QCOMPARE(s.find<QLabel>("sessionOpener")->text(), QStringLiteral("Abierta por: Desconocido"));
    // Movements by the deleted user also show "Desconocido".
    QCOMPARE(modelText(s.screen->movementList()->model(), 0, MovementListModel::UserNameRole), QStringLiteral("Desconocido"));
    QCOMPARE(s.chip("Efectivo Caja"), QStringLiteral("$100.00"));

    // A session without movements.
    QTest::keyClick(s.screen->sessionList(), Qt::Key_Down);
    // Down moves to Monday's row and Space selects it, dropping the selection from Tuesday.
    QTest::keyClick(s.screen->sessionList(), Qt::Key_Space);
    QCOMPARE(s.screen->selectedSession()->id, monday.id);
    QVERIFY(!model->index(0).data(SessionListModel::SelectedRole).toBool());
    QCOMPARE(s.screen->movementList()->placeholderText(), QStringLiteral("Sin movimientos"));
    QCOMPARE(s.chip("Inicial"), QStringLiteral("$300.00"));
    QCOMPARE(s.chip("Efectivo Caja"), QStringLiteral("$300.00"));

    // A session closed meanwhile is listed after a refresh; the selection stays.
    t.clock.set(QDateTime(QDate(2024, 3, 6), QTime(8, 0)));
    const CashSession wednesday = repo.openSession(money::user(t, "admin").id, 50);
    t.clock.set(QDateTime(QDate(2024, 3, 6), QTime(12, 0)));
    repo.closeSession(wednesday.id);
    // The list does not follow the repository by itself; Wednesday appears only after a refresh.
    QCOMPARE(model->rowCount(), 2);
    s.find<QAbstractButton>("refreshButton")->click();
    // Refresh starts a new load, so the loading flag is true at once.
    QVERIFY(s.screen->isLoading());
    QVERIFY(waitUntil([&] { return !s.screen->isLoading(); }));
    QCOMPARE(model->rowCount(), 3);
    QCOMPARE(modelText(model, 0, SessionListModel::OpenerRole), QStringLiteral("Administrador"));
    QCOMPARE(s.screen->selectedSession()->id, monday.id);
    // Wednesday now leads, pushing Monday to row 2, and Monday stays selected there.
    QVERIFY(model->index(2).data(SessionListModel::SelectedRole).toBool());
    QCOMPARE(s.chip("Inicial"), QStringLiteral("$300.00"));

    // A failed reload says so instead of listing nothing.
    t.db().execute(QStringLiteral("ALTER TABLE cash_sessions RENAME TO cash_sessions_old"));
    s.find<QAbstractButton>("refreshButton")->click();
    QVERIFY(waitUntil([&] { return !s.screen->isLoading(); }));
    QVERIFY(s.find<QLabel>("sessionsError")->isVisible());
    // The error label shows the failure after "Error: " instead of an empty list.
    QVERIFY(s.find<QLabel>("sessionsError")->text().startsWith(QStringLiteral("Error: ")));
    QVERIFY(!s.find<QWidget>("loadingSpinner")->isVisible());
}

// A cashier's day with the keyboard alone, then the administrator's look at it.
void TestCashScreens::keyboardOnlyDay()
{
    TestDb t;
    // The full application on a fresh database; every step below uses keys only, after the window
    // is exposed.
    CaxoraApp app(*t.container);
    app.resize(1280, 720);
    app.show();
    QApplication::setActiveWindow(&app);
    QVERIFY(QTest::qWaitForWindowExposed(&app));

    // Signs in from the login screen: user name, Tab to the password, Return, then waits for the
    // main shell.
    auto signIn = [&](const QString& usuario, const char* password) {
        QTRY_VERIFY(app.currentScreen() && app.currentScreen()->findChild<QLineEdit*>("usuarioField"));
        app.currentScreen()->findChild<QLineEdit*>("usuarioField")->setFocus();
        type(usuario);
        press(Qt::Key_Tab);
        type(QString::fromLatin1(password));
        press(Qt::Key_Return);
        QTRY_VERIFY(qobject_cast<MainShell*>(app.currentScreen()));
    };
    auto shell = [&] { return qobject_cast<MainShell*>(app.currentScreen()); };
    // Reaches a navigation entry by tabbing: the visible widget named "nav:" plus the label is the
    // target.
    auto choose = [&](const QString& label) {
        QWidget* nav = nullptr;
        for (QWidget* w : shell()->findChildren<QWidget*>(QStringLiteral("nav:") + label))
            if (w->isVisible()) nav = w;
        QVERIFY(nav);
        // With no focus, Tab has nowhere to start, so the "nav:POS" entry (or the target itself)
        // is focused first.
        if (!QApplication::focusWidget()) shell()->findChildren<QWidget*>(QStringLiteral("nav:POS")).value(0, nav)->setFocus();
        QVERIFY(tabTo(nav));
        press(Qt::Key_Return);
    };

    signIn(QStringLiteral("cajero"), TestDb::kCashierPassword);
    choose(QStringLiteral("Caja"));
    auto* cash = qobject_cast<CashScreen*>(shell()->currentScreen());
    QVERIFY(cash);
    // Opening the register screen puts the focus in the opening amount field.
    QTRY_COMPARE(QApplication::focusWidget(), cash->findChild<QLineEdit*>("openingAmountField"));
    type(QStringLiteral("500"));
    // Return opens the session with 500 and the focus moves to the withdrawal amount.
    press(Qt::Key_Return);
    QTRY_COMPARE(QApplication::focusWidget(), cash->findChild<QLineEdit*>("withdrawalAmountField"));
    type(QStringLiteral("120.50"));
    // Tab goes from the amount straight to the reason field.
    press(Qt::Key_Tab);
    QCOMPARE(QApplication::focusWidget(), cash->findChild<QLineEdit*>("withdrawalReasonField"));
    type(QStringLiteral("Pago proveedor"));
    press(Qt::Key_Return);
    QCOMPARE(noticeText(cash), QStringLiteral("Salida registrada"));
    // After recording, the focus returns to the amount field for the next withdrawal.
    QCOMPARE(QApplication::focusWidget(), cash->findChild<QLineEdit*>("withdrawalAmountField"));

    // Back to "Cerrar Caja", confirm with the keyboard, read the summary.
    press(Qt::Key_Backtab);
    QCOMPARE(QApplication::focusWidget(), cash->findChild<QPushButton*>("closeSessionButton"));
    press(Qt::Key_Return);
    AppDialog* confirm = openDialog(QStringLiteral("closeSessionDialog"));
    QVERIFY(confirm);
    // It opens on "Cancelar": a stray Enter (a scanner's) keeps the register open.
    QTRY_COMPARE(QApplication::focusWidget(), confirm->cancelButton());
    press(Qt::Key_Return);
    QVERIFY(waitUntil([] { return !openDialog(QStringLiteral("closeSessionDialog")); }));
    // The session remains "abierta" after declining.
    QCOMPARE(t.db().query(QStringLiteral("SELECT estado FROM cash_sessions")).first().value("estado").toString(),
             QStringLiteral("abierta"));
    // The focus returns to the close button after the dialog is gone.
    QTRY_COMPARE(QApplication::focusWidget(), cash->findChild<QPushButton*>("closeSessionButton"));
    press(Qt::Key_Return);
    confirm = openDialog(QStringLiteral("closeSessionDialog"));
    QVERIFY(confirm);
    // This time Tab moves to the confirm button before Return.
    QVERIFY(tabTo(confirm->confirmButton()));
    press(Qt::Key_Return);
    AppDialog* summary = nullptr;
    QVERIFY(waitUntil([&] { return (summary = openDialog(QStringLiteral("cashSummaryDialog"))) != nullptr; }));
    // The summary's confirm button takes the focus, so Return dismisses it.
    QTRY_COMPARE(QApplication::focusWidget(), summary->confirmButton());
    const CashSession stored = CashSession::fromMap(t.db().query(QStringLiteral("SELECT * FROM cash_sessions")).first());
    QCOMPARE(stored.estado, QStringLiteral("cerrada"));
    QCOMPARE(stored.monto_inicial, 500.0);
    // Expected cash is 500 - 120.50 = 379.5; there were no sales.
    QCOMPARE(*stored.monto_final_esperado, 379.5);
    QCOMPARE(summary->findChild<QLabel*>("sumMontoInicial")->text(), formatMoney(stored.monto_inicial));
    QCOMPARE(summary->findChild<QLabel*>("sumSalidas")->text(), QStringLiteral("$120.50"));
    QCOMPARE(summary->findChild<QLabel*>("sumEsperado")->text(), formatMoney(*stored.monto_final_esperado));
    // No card sales, so the card account total is $0.00.
    QCOMPARE(summary->findChild<QLabel*>("sumCuentaTarjeta")->text(), QStringLiteral("$0.00"));
    QPointer<AppDialog> closing(summary);
    press(Qt::Key_Return);
    QVERIFY(waitUntil([&] { return closing.isNull() || !closing->isVisible(); }));
    // The window system hands the keyboard back to the main window once the dialog is gone.
    if (!QApplication::activeWindow()) QApplication::setActiveWindow(&app);
    // After closing, the screen returns to the opening form with the focus in its amount field.
    QTRY_COMPARE(QApplication::focusWidget(), cash->findChild<QLineEdit*>("openingAmountField"));

    // The administrator finds it at the top of the history.
    QWidget* logout = nullptr;
    // The last visible logout button found is the one tabbed to.
    for (QWidget* w : shell()->findChildren<QWidget*>(QStringLiteral("logoutButton")))
        if (w->isVisible()) logout = w;
    QVERIFY(tabTo(logout));
    // Space on the logout button signs out and brings back the login screen for the administrator.
    press(Qt::Key_Space);
    signIn(QStringLiteral("admin"), TestDb::kAdminPassword);
    choose(QStringLiteral("Historial Caja"));
    auto* history = qobject_cast<CashHistoryScreen*>(shell()->currentScreen());
    QVERIFY(history);
    // The history list takes the focus; Return selects its top row, the session just closed.
    QTRY_COMPARE(QApplication::focusWidget(), history->sessionList());
    press(Qt::Key_Return);
    QVERIFY(history->selectedSession());
    QCOMPARE(history->selectedSession()->id, stored.id);
    QCOMPARE(modelText(history->sessionModel(), 0, SessionListModel::EsperadoTextRole), QStringLiteral("$379.50"));
    QCOMPARE(modelText(history->sessionModel(), 0, SessionListModel::InicialTextRole), QStringLiteral("Inicial: $500.00"));
    auto chip = [&](const char* caption) { return history->findChild<QLabel*>(QStringLiteral("chip:") + caption)->text(); };
    QCOMPARE(chip("Inicial"), QStringLiteral("$500.00"));
    QCOMPARE(chip("Salidas"), QStringLiteral("$120.50"));
    // The history repeats the summary: 500 - 120.50 = 379.50 expected in the drawer.
    QCOMPARE(chip("Efectivo Caja"), QStringLiteral("$379.50"));
    MovementListModel* moves = history->movementList()->model();
    QCOMPARE(moves->rowCount(), 1);
    QCOMPARE(modelText(moves, 0, MovementListModel::MotivoRole), QStringLiteral("Pago proveedor"));
    // The withdrawal keeps the cashier's name, so the administrator sees who made it.
    QCOMPARE(modelText(moves, 0, MovementListModel::UserNameRole), QStringLiteral("Cajero"));
}

// QTEST_MAIN builds the application object and runs every private slot of the test class.
QTEST_MAIN(TestCashScreens)
#include "tst_cash_screens.moc"
