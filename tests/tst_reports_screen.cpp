/*
 * Exercises the reports screen end to end. Each test builds a Shown, which seeds a fixed shop into
 * a fresh test database, hosts a ReportsScreen in an active window and waits for its first load.
 * The test then drives the screen by keyboard or direct calls and reads back widgets found by
 * object name. Expected figures are sums worked out from seedShop's data under the test clock.
 * openWidget searches every application widget because dialogs need not be children of the screen,
 * and pickByKeyboard chains the calendar and time pickers. The cleanup slot waits for the global
 * thread pool after each test, so no background load or export outlives its database.
 */
#include "test_support.h"
#include "report_fixtures.h"

#include "providers/auth_provider.h"
#include "screens/main_shell.h"
#include "widgets/app_theme.h"
#include "screens/reports_screen.h"
#include "services/report_files.h"
#include "widgets/app_dialog.h"
#include "widgets/dashboard_card.h"
#include "widgets/notice.h"
#include "widgets/sales_chart.h"

#include <QApplication>
#include <QCalendarWidget>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QLabel>
#include <QPushButton>
#include <QStackedWidget>
#include <QThreadPool>
#include <QTimeEdit>
#include <QTimer>
#include <QVBoxLayout>
#include <QScrollArea>
#include <QtTest>

using namespace fixtures;

namespace {

// The shop on Tuesday 5 March 2024, 14:07 (the test clock):
// - every day from 1 January to 4 March: one cash sale of $100.00 at 10:00 (4 units, $60 profit);
// - today: 09:15 cash $30 (2 units), 12:40 card $20 (1 unit), 18:30:20 credit $50 (manual);
// - 31 December 2023: one sale of $999 that no 2024 period includes;
// - an open session since 08:00 with $200 and $30 of cash sales; one closed session;
// - five pending debts and one paid.
void seedShop(Database& db)
{
    // The second number of each product is the cost the profit figures subtract. For example, each
    // daily sale of 4 Refresco at 25 gives 4 x (25 - 10) = 60.
    product(db, QStringLiteral("p1"), QStringLiteral("Refresco"), 10, 15);
    product(db, QStringLiteral("p2"), QStringLiteral("Pan"), 12, 20);
    // The 64 daily sales go into one transaction, so they commit once rather than one by one.
    db.execute(QStringLiteral("BEGIN"));
    // The bound is exclusive. 1 January to 4 March 2024 is 31 + 29 + 4 = 64 days, which with
    // today's three sales gives the year's 67 sales and $6,500.
    for (QDate d(2024, 1, 1); d < QDate(2024, 3, 5); d = d.addDays(1))
        sale(db, QStringLiteral("d-") + d.toString(Qt::ISODate), d.toString(Qt::ISODate) + QStringLiteral("T10:00:00.000"),
             100, QStringLiteral("efectivo"), {{QStringLiteral("p1"), QStringLiteral("Refresco"), 4, 25}});
    db.execute(QStringLiteral("COMMIT"));
    // Today's cash and card sales match the open session's two movements below, so the cards and
    // the cash panel agree on $30 cash and $20 card.
    sale(db, QStringLiteral("a"), QStringLiteral("2024-03-05T09:15:00.000"), 30, QStringLiteral("efectivo"),
         {{QStringLiteral("p1"), QStringLiteral("Refresco"), 2, 15}});
    sale(db, QStringLiteral("b"), QStringLiteral("2024-03-05T12:40:00.000"), 20, QStringLiteral("tarjeta"),
         {{QStringLiteral("p2"), QStringLiteral("Pan"), 1, 20}});
    // The credit sale counts in the day's $100 total but has no session movement, so the cash box
    // stays at $200 opening plus $30 cash.
    sale(db, QStringLiteral("c"), QStringLiteral("2024-03-05T18:30:20.000"), 50, QStringLiteral("fiado"),
         {{QStringLiteral("manual_x"), QStringLiteral("Azúcar 1kg"), 1, 50}});
    // Dated before 2024 begins, so the year's $6,500 shows that its $999 is left out.
    sale(db, QStringLiteral("old"), QStringLiteral("2023-12-31T12:00:00.000"), 999, QStringLiteral("efectivo"));

    session(db, QStringLiteral("s-open"), QStringLiteral("2024-03-05T08:00:00.000"), 200);
    movement(db, QStringLiteral("s-open"), QStringLiteral("entrada"), QStringLiteral("Venta"), 30,
             QStringLiteral("efectivo"), QStringLiteral("2024-03-05T09:15:00.000"));
    movement(db, QStringLiteral("s-open"), QStringLiteral("entrada"), QStringLiteral("Venta"), 20,
             QStringLiteral("tarjeta"), QStringLiteral("2024-03-05T12:40:00.000"));
    // The closed session opened with $150 and closed with $250, which is the $150 plus its single
    // $100 cash movement.
    session(db, QStringLiteral("s-old"), QStringLiteral("2024-03-04T08:00:00.000"), 150,
            QStringLiteral("2024-03-04T20:00:00.000"), 250);
    movement(db, QStringLiteral("s-old"), QStringLiteral("entrada"), QStringLiteral("Venta"), 100,
             QStringLiteral("efectivo"), QStringLiteral("2024-03-04T10:00:00.000"));

    // Each debt gives an amount and what is still owed. The pending remainders 50 + 400 + 120 +
    // 900 + 75 make the $1,545 total, and the largest three are the rows shown collapsed.
    debt(db, QStringLiteral("d1"), QStringLiteral("Ana"), 50, 50);
    debt(db, QStringLiteral("d2"), QStringLiteral("Beto"), 500, 400);
    debt(db, QStringLiteral("d3"), QStringLiteral("Carla"), 120, 120);
    debt(db, QStringLiteral("d4"), QStringLiteral("Doña Rosa"), 1000, 900);
    debt(db, QStringLiteral("d5"), QStringLiteral("Eli"), 75, 75);
    // Marked paid, so it appears in no pending list, count or total.
    debt(db, QStringLiteral("d6"), QStringLiteral("Pagado"), 80, 0, true);
}

// Owns everything one test needs. Members are destroyed in reverse order, so the window, and with
// it the screen it parents, goes before the database the screen reads.
struct Shown {
    TestDb t;
    QWidget window;
    ReportsScreen* screen = nullptr;
    // Passing false leaves the database empty.
    explicit Shown(bool seed = true)
    {
        if (seed) seedShop(t.db());
        window.resize(1280, 900);
        auto* layout = new QVBoxLayout(&window);
        screen = new ReportsScreen(*t.container, &window);
        layout->addWidget(screen);
        window.show();
        window.activateWindow();
        // Keyboard tests need an active window so focus and key events reach the chips and fields.
        QVERIFY(QTest::qWaitForWindowActive(&window));
        // The screen starts loading on its own; tests begin only after that first load ends.
        QVERIFY(loaded());
    }
    // Both waits poll with a 15-second limit and return false on timeout, which callers turn into
    // failures through QVERIFY.
    bool loaded() { return waitUntil([this] { return !screen->isLoading(); }, 15000); }
    bool exported() { return waitUntil([this] { return !screen->isExporting(); }, 15000); }
    QString card(const QString& title) const
    {
        for (auto* c : screen->findChildren<DashboardCard*>())
            if (c->title() == title) return c->value();
        return QStringLiteral("<none>");
    }
    // The margin percentage lives in the profit card's subtitle; the result is empty if that card
    // is absent.
    QString margin() const
    {
        for (auto* c : screen->findChildren<DashboardCard*>())
            if (c->title() == QStringLiteral("Ganancias")) return c->subtitle();
        return QString();
    }
    QPushButton* button(const QString& name) const { return screen->findChild<QPushButton*>(name); }
    QString label() const { return screen->findChild<QLabel*>(QStringLiteral("periodLabel"))->text(); }
    // Collapsed rows may still exist as children, so only rows visible relative to the screen
    // count.
    QList<QWidget*> debtRows() const
    {
        QList<QWidget*> rows;
        for (QWidget* row : screen->findChildren<QWidget*>(QStringLiteral("debtRow")))
            if (row->isVisibleTo(screen)) rows << row;
        return rows;
    }
};

// A shown widget of that name anywhere in the application (dialogs may move between parents).
template <class T = QWidget>
T* openWidget(const char* name)
{
    // Matches name, visibility and type, and the first match wins. A hidden widget of the same
    // name is ignored, so a closed dialog not yet deleted does not count.
    for (QWidget* w : QApplication::allWidgets())
        if (w->objectName() == QLatin1String(name) && w->isVisible())
            if (auto* t = qobject_cast<T*>(w)) return t;
    return nullptr;
}

// Picks a date and time in a "Desde:"/"Hasta:" field with the keyboard only: Enter opens the
// calendar, arrows move by days, Enter picks; then the time is typed and Enter confirms.
bool pickByKeyboard(QPushButton* field, int daysToMove, const QString& hhmm)
{
    // Returns false as soon as the calendar or the time edit fails to appear, or when the time
    // picker does not close. The time is typed as four digits, such as "0900".
    field->setFocus();
    QTest::keyClick(field, Qt::Key_Return);
    if (!waitUntil([] { return openWidget<QCalendarWidget>("calendar") != nullptr; })) return false;
    auto* calendar = openWidget<QCalendarWidget>("calendar");
    // Keys go to the calendar's focus proxy when it has one, since that widget handles the arrows.
    QWidget* focus = calendar->focusProxy() ? calendar->focusProxy() : calendar;
    // Each Right or Left press moves one day, and a negative count moves back. For example, -14
    // from 5 March lands on 20 February.
    for (int i = 0; i < std::abs(daysToMove); ++i)
        QTest::keyClick(focus, daysToMove > 0 ? Qt::Key_Right : Qt::Key_Left);
    QTest::keyClick(focus, Qt::Key_Return);
    if (!waitUntil([] { return openWidget<QTimeEdit>("timeEdit") != nullptr; })) return false;
    auto* edit = openWidget<QTimeEdit>("timeEdit");
    QTest::keyClicks(edit, hhmm);
    QTest::keyClick(edit, Qt::Key_Return);
    // Success means the time picker has closed after Enter confirmed the typed time.
    return waitUntil([] { return !openWidget("timePickerDialog"); });
}

} // namespace

// Qt Test runs each private slot as a test in declaration order and calls cleanup after every one.
class TestReportsScreen : public QObject {
    Q_OBJECT

private slots:
    // Waits for every task on the global pool, so a load or export started by one test finishes
    // before the next test opens its own database.
    void cleanup() { QThreadPool::globalInstance()->waitForDone(); }

    void freshScreenShowsTodaysFigures();
    void periodsByKeyboard_data();
    void periodsByKeyboard();
    void customRangeByKeyboard();
    void customRangeRefusesEndBeforeStartAndCancelKeepsPeriod();
    void chartsFollowThePeriod();
    void debtsPanelToggles();
    void failedLoadShowsErrorAndRefreshRecovers();
    void newerPeriodSupersedesOlderLoad();
    void closingTheScreenDuringALoad();
    void exportsNoticeTheRealPath();
    void exportFailureAndHiddenScreen();
    void exportsLeaveTheWindowTurning_data();
    void exportsLeaveTheWindowTurning();
    void shellOffersBothScreensToAdministrators();
    void fitsASmallScreen();
};

// Today's figures: $30 + $20 + $50 = $100 in three sales, 2 + 1 + 1 = 4 units, and $23 profit on
// $100 sales, which is the 23.0% margin.
void TestReportsScreen::freshScreenShowsTodaysFigures()
{
    Shown s;
    QCOMPARE(s.label(), QStringLiteral("Hoy"));
    QVERIFY(s.button(QStringLiteral("chip_dia"))->isChecked());
    QCOMPARE(s.card(QString::fromUtf8("Ventas del período")), QStringLiteral("$100.00"));
    // Profit: 2 x (15 - 10) + 1 x (20 - 12) + 10 % of the manual $50 = 23.
    QCOMPARE(s.card(QStringLiteral("Ganancias")), QStringLiteral("$23.00"));
    QCOMPARE(s.margin(), QStringLiteral("Margen: 23.0%"));
    QCOMPARE(s.card(QStringLiteral("Productos vendidos")), QStringLiteral("4"));
    QCOMPARE(s.card(QStringLiteral("Ventas realizadas")), QStringLiteral("3"));
    // The open session's $200 plus its $30 of cash sales; the card and credit sales stay out.
    QCOMPARE(s.card(QStringLiteral("Dinero en caja")), QStringLiteral("$230.00"));

    // The cash panel: the open session and the closed one.
    QVERIFY(s.screen->findChild<QWidget*>(QStringLiteral("activeSessionBox")));
    // Day, month and time of the open session's 08:00 start.
    QCOMPARE(s.screen->findChild<QLabel*>(QStringLiteral("activeApertura"))->text(), QStringLiteral("05/03 08:00"));
    QStringList stats;
    // Each statistic carries its caption as a property and its value in a child label. Comparing
    // the whole list checks their order as well.
    for (QWidget* stat : s.screen->findChildren<QWidget*>(QStringLiteral("cashStat")))
        stats << stat->property("caption").toString() + QLatin1Char('=') +
                     stat->findChild<QLabel*>(QStringLiteral("cashStatValue"))->text();
    QCOMPARE(stats, (QStringList{"Monto Inicial=$200.00", "Cobros Efectivo=$30.00", "Cobros Tarjeta=$20.00",
                                 "Retiros=$0.00", "Efectivo en Caja=$230.00"}));
    QCOMPARE(s.screen->findChild<QLabel*>(QStringLiteral("sessionSpan"))->text(),
             QString::fromUtf8("04/03 08:00 → 04/03 20:00"));
    QCOMPARE(s.screen->findChild<QLabel*>(QStringLiteral("sessionBalance"))->text(),
             QStringLiteral("Efectivo Caja: $250.00"));
}

// The week starts Monday 4 March, so it holds $100 plus today's $100 in 1 + 3 sales. The month
// adds 1 to 4 March, for $500 in 7 sales. The year holds 64 daily sales plus today's three.
void TestReportsScreen::periodsByKeyboard_data()
{
    QTest::addColumn<QString>("chip");
    QTest::addColumn<QString>("label");
    QTest::addColumn<QString>("ventas");
    QTest::addColumn<QString>("count");
    QTest::newRow("Semana") << "chip_semana" << "Esta semana" << "$200.00" << "4";
    QTest::newRow("Mes") << "chip_mes" << "Este mes" << "$500.00" << "7";
    // Accented row names are passed as UTF-8 bytes because newRow takes a char string.
    QTest::newRow(QString::fromUtf8("Año").toUtf8()) << QString::fromUtf8("chip_año") << QString::fromUtf8("Este año")
                                                      << "$6,500.00" << "67";
    // Each row builds a fresh screen, so this row presses the chip that is already checked and
    // still expects a load and today's figures.
    QTest::newRow(QString::fromUtf8("Día").toUtf8()) << "chip_dia" << "Hoy" << "$100.00" << "3";
}

void TestReportsScreen::periodsByKeyboard()
{
    QFETCH(QString, chip);
    QFETCH(QString, label);
    QFETCH(QString, ventas);
    QFETCH(QString, count);
    Shown s;
    // Tab from the first chip until the wanted one has the focus, then Space.
    QPushButton* first = s.button(QStringLiteral("chip_dia"));
    first->setFocus();
    QPushButton* target = s.button(chip);
    // Tabs at most five times. The loop also stops if no widget has focus, and the comparison
    // below fails if the chip was never reached.
    for (int i = 0; i < 5 && QApplication::focusWidget() && QApplication::focusWidget() != target; ++i)
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    QCOMPARE(QApplication::focusWidget(), target);
    // Space activates the focused chip, which starts a load for its period.
    QTest::keyClick(target, Qt::Key_Space);
    QVERIFY(s.loaded());
    QCOMPARE(s.label(), label);
    QVERIFY(target->isChecked());
    QCOMPARE(s.card(QString::fromUtf8("Ventas del período")), ventas);
    QCOMPARE(s.card(QStringLiteral("Ventas realizadas")), count);
    // Exactly one chip in the group is checked: the pressed one.
    for (QPushButton* other : s.screen->findChild<QWidget*>(QStringLiteral("periodChips"))->findChildren<QPushButton*>())
        QCOMPARE(other->isChecked(), other == target);
    // Enter on a focused chip loads again as well.
    QTest::keyClick(target, Qt::Key_Return);
    // The flag is already set when the key press returns, so the reload starts without waiting for
    // the event loop.
    QVERIFY(s.screen->isLoading());
    QVERIFY(s.loaded());
    QCOMPARE(s.card(QStringLiteral("Ventas realizadas")), count);
}

// The custom dialog's two fields start a week back and at the clock's 14:07. They are set through
// the calendar and time pickers and take effect only on confirmation.
void TestReportsScreen::customRangeByKeyboard()
{
    Shown s;
    QPushButton* custom = s.button(QStringLiteral("chip_personalizado"));
    custom->setFocus();
    QTest::keyClick(custom, Qt::Key_Space);
    auto* dialog = openWidget<AppDialog>("customRangeDialog");
    QVERIFY(dialog);
    QVERIFY(!custom->isChecked()); // nothing changes until "Aplicar"
    auto* desde = dialog->findChild<QPushButton*>(QStringLiteral("desdeField"));
    auto* hasta = dialog->findChild<QPushButton*>(QStringLiteral("hastaField"));
    // The working values start a week back and now.
    QCOMPARE(desde->text(), QStringLiteral("27/02/2024 14:07"));
    QCOMPARE(hasta->text(), QStringLiteral("05/03/2024 14:07"));

    // 27 February + 5 days = 3 March (a leap year); the end stays on today.
    QVERIFY(pickByKeyboard(desde, 5, QStringLiteral("0900")));
    QCOMPARE(desde->text(), QStringLiteral("03/03/2024 09:00"));
    // Zero moves keeps 5 March, and only the time changes.
    QVERIFY(pickByKeyboard(hasta, 0, QStringLiteral("1830")));
    QCOMPARE(hasta->text(), QStringLiteral("05/03/2024 18:30"));

    // Escape in a picker leaves the field as it was.
    desde->setFocus();
    // Enter on the field opens the date picker, and Escape closes it again.
    QTest::keyClick(desde, Qt::Key_Return);
    QVERIFY(waitUntil([] { return openWidget("datePickerDialog") != nullptr; }));
    QTest::keyClick(openWidget("datePickerDialog"), Qt::Key_Escape);
    QVERIFY(waitUntil([] { return !openWidget("datePickerDialog"); }));
    QCOMPARE(desde->text(), QStringLiteral("03/03/2024 09:00"));

    // Enter anywhere else applies.
    dialog->confirmButton()->setFocus();
    QTest::keyClick(dialog->confirmButton(), Qt::Key_Return);
    QVERIFY(waitUntil([] { return !openWidget("customRangeDialog"); }));
    QVERIFY(s.loaded());
    // "personalizado" is the period name of a custom range. The label shows only the day and month
    // of each bound.
    QCOMPARE(s.screen->period(), QStringLiteral("personalizado"));
    QVERIFY(custom->isChecked());
    QCOMPARE(s.label(), QStringLiteral("03/03 - 05/03"));
    // 3 and 4 March at 10:00, and today's 09:15 and 12:40; the 18:30:20 sale lies past the end.
    QCOMPARE(s.card(QStringLiteral("Ventas realizadas")), QStringLiteral("4"));
    QCOMPARE(s.card(QString::fromUtf8("Ventas del período")), QStringLiteral("$250.00"));

    // Another period keeps the custom bounds: the dialog reopens with them.
    s.screen->selectPeriod(QStringLiteral("mes"));
    QVERIFY(s.loaded());
    // Calls the picker directly instead of pressing the chip. The reopened dialog carries the last
    // applied start, not a date a week back.
    s.screen->_showDateRangePicker();
    auto* again = openWidget<AppDialog>("customRangeDialog");
    QCOMPARE(again->findChild<QPushButton*>(QStringLiteral("desdeField"))->text(), QStringLiteral("03/03/2024 09:00"));
    // Rejected so no open dialog is left for later searches by name.
    again->reject();
}

// Starts from the week period. An end before the start is refused with a red notice while the
// dialog stays open, Escape keeps the week, and equal bounds are accepted.
void TestReportsScreen::customRangeRefusesEndBeforeStartAndCancelKeepsPeriod()
{
    Shown s;
    s.screen->selectPeriod(QStringLiteral("semana"));
    QVERIFY(s.loaded());

    AppDialog* dialog = s.screen->_showDateRangePicker();
    auto* hasta = dialog->findChild<QPushButton*>(QStringLiteral("hastaField"));
    // The end moved to 20 February, before the start (27 February).
    QVERIFY(pickByKeyboard(hasta, -14, QStringLiteral("1200")));
    // confirm() applies as the button would. The refusal leaves the dialog shown and the period
    // unchanged.
    dialog->confirm();
    QVERIFY(openWidget("customRangeDialog"));
    Notice* notice = currentNotice(s.screen);
    QVERIFY(notice);
    QCOMPARE(notice->text(), QStringLiteral("La fecha de fin debe ser posterior al inicio"));
    QCOMPARE(notice->background(), noticeColor(NoticeColor::Red));
    QCOMPARE(s.screen->period(), QStringLiteral("semana"));

    // "Cancelar" (Escape) keeps the previous period and figures.
    QTest::keyClick(dialog, Qt::Key_Escape);
    QVERIFY(waitUntil([] { return !openWidget("customRangeDialog"); }));
    QCOMPARE(s.screen->period(), QStringLiteral("semana"));
    QVERIFY(!s.screen->isLoading());
    QCOMPARE(s.label(), QStringLiteral("Esta semana"));

    // An end equal to the start is accepted.
    dialog = s.screen->_showDateRangePicker();
    // Zero days keeps 27 February at 14:07. The end reopens at 5 March, because the cancelled 20
    // February was dropped, and goes back seven days to the same 27/02 14:07.
    QVERIFY(pickByKeyboard(dialog->findChild<QPushButton*>(QStringLiteral("desdeField")), 0, QStringLiteral("1407")));
    QVERIFY(pickByKeyboard(dialog->findChild<QPushButton*>(QStringLiteral("hastaField")), -7, QStringLiteral("1407")));
    QCOMPARE(dialog->findChild<QPushButton*>(QStringLiteral("hastaField"))->text(),
             dialog->findChild<QPushButton*>(QStringLiteral("desdeField"))->text());
    dialog->confirm();
    QVERIFY(waitUntil([] { return !openWidget("customRangeDialog"); }));
    QCOMPARE(s.screen->period(), QStringLiteral("personalizado"));
    // A zero-length range still becomes the custom period, labelled with the same day twice.
    QCOMPARE(s.label(), QStringLiteral("27/02 - 27/02"));
}

// Charts follow the loaded period: hourly points and daily bars for one day, monthly bars for the
// year, an area for a 20-day range, and rings for today's payments and units.
void TestReportsScreen::chartsFollowThePeriod()
{
    Shown s;
    auto bar = [&] { return s.screen->findChild<SalesBarChart*>(); };
    auto line = [&] { return s.screen->findChild<SalesLineChart*>(); };
    // One day: three hours, bars for the one day.
    QCOMPARE(line()->badgeText(), QStringLiteral("Pico: 18:00h ($50)"));
    QCOMPARE(line()->plot()->series().points.size(), 3);
    QCOMPARE(bar()->mode(), SalesBarChart::Mode::DailyBars);
    QCOMPARE(bar()->badgeText(), QString::fromUtf8("1 días"));

    // The year: 65 days with sales, grouped into three months.
    s.screen->selectPeriod(QString::fromUtf8("año"));
    QVERIFY(s.loaded());
    QCOMPARE(bar()->mode(), SalesBarChart::Mode::MonthlyBars);
    // The 65 days with sales, 64 daily plus today, span January, February and March.
    QCOMPARE(bar()->badgeText(), QStringLiteral("3 meses"));
    // February holds 29 daily sales of $100, which gives the $2,900 of the second entry, keyed by
    // year and month.
    QCOMPARE(bar()->entries().at(1), (std::pair<QString, double>(QStringLiteral("2024-02"), 2900.0)));
    // The 10:00 sales of every day make 10:00 the peak.
    QCOMPARE(line()->badgeText(), QStringLiteral("Pico: 10:00h ($6.4k)"));

    // Twenty days (15 February to 5 March): the area chart.
    AppDialog* dialog = s.screen->_showDateRangePicker();
    // Moving -12 days from 27 February gives 15 February at 00:00. Counting 15 to 29 February and
    // 1 to 5 March gives 15 + 5 = 20 days.
    QVERIFY(pickByKeyboard(dialog->findChild<QPushButton*>(QStringLiteral("desdeField")), -12, QStringLiteral("0000")));
    dialog->confirm();
    QVERIFY(s.loaded());
    QCOMPARE(s.label(), QStringLiteral("15/02 - 05/03"));
    QCOMPARE(bar()->mode(), SalesBarChart::Mode::DailyArea);
    QCOMPARE(bar()->badgeText(), QString::fromUtf8("20 días"));

    // Rings: the top products and the payment split of today's figures.
    s.screen->selectPeriod(QStringLiteral("dia"));
    QVERIFY(s.loaded());
    auto* payments = s.screen->findChild<PaymentMethodComparisonChart*>();
    // The $20 card sale against the $50 in the ring's centre is the 40.0% badge.
    QCOMPARE(payments->badgeText(), QStringLiteral("Tarjeta: 40.0%"));
    QCOMPARE(payments->ring()->centreValue(), QStringLiteral("$50"));
    // The sales ring's centre is today's units, 2 + 1 + 1 = 4.
    QCOMPARE(s.screen->findChild<SalesPieChart*>()->ring()->centreValue(), QStringLiteral("4"));
}

// Collapsed, the debts panel shows the three largest pending debts, and two buttons expand and
// collapse it. Exactly three debts, or none, leave neither button in place.
void TestReportsScreen::debtsPanelToggles()
{
    Shown s;
    auto names = [&] {
        QStringList list;
        for (QWidget* row : s.debtRows()) list << row->findChild<QWidget*>(QStringLiteral("debtName"))->property("text").toString();
        return list;
    };
    QCOMPARE(s.screen->findChild<QLabel*>(QStringLiteral("debtsTotal"))->text(), QStringLiteral("Total: $1,545.00"));
    QCOMPARE(s.debtRows().size(), 3);
    // The first two rows carry different mark colours: red for the $900 debt and orange for the
    // $400 one.
    QCOMPARE(s.debtRows().first()->property("markColor").value<QColor>(), QColor::fromRgba(theme::kRed));
    QCOMPARE(s.debtRows().at(1)->property("markColor").value<QColor>(), QColor::fromRgba(theme::kOrange));
    QCOMPARE(s.debtRows().first()->findChild<QLabel*>(QStringLiteral("debtAmount"))->text(), QStringLiteral("$900.00"));
    QPushButton* toggle = s.button(QStringLiteral("debtsHeaderToggle"));
    // The toggle counts all five pending debts, and the bottom button counts the two hidden ones.
    QCOMPARE(toggle->text(), QStringLiteral("Ver todas (5)"));
    QCOMPARE(s.button(QStringLiteral("debtsMoreButton"))->text(), QString::fromUtf8("Mostrar 2 deudores más"));

    // The load read only the three shown; the keyboard flips the panel, the rest are read
    // then (the period's figures are not), and the focus stays on the toggle.
    QCOMPARE(s.screen->figures().pendingDebts.size(), 3);
    // The wait is on the visible rows rather than on isLoading, which stays false for this read.
    toggle->setFocus();
    QTest::keyClick(toggle, Qt::Key_Space);
    QVERIFY(waitUntil([&] { return s.debtRows().size() == 5; }));
    QVERIFY(!s.screen->isLoading());
    QCOMPARE(s.button(QStringLiteral("debtsHeaderToggle"))->text(), QStringLiteral("Ver menos"));
    QCOMPARE(s.button(QStringLiteral("debtsMoreButton"))->text(), QStringLiteral("Contraer lista"));
    QCOMPARE(QApplication::focusWidget(), s.button(QStringLiteral("debtsHeaderToggle")));
    // Largest amount first; equal amounts by name.
    QCOMPARE(names(), QStringList({QString::fromUtf8("Doña Rosa"), "Beto", "Carla", "Eli", "Ana"}));
    // The bottom button collapses the panel back to the three largest debts.
    s.button(QStringLiteral("debtsMoreButton"))->click();
    QVERIFY(waitUntil([&] { return s.debtRows().size() == 3; }));
    // Expanded again, nothing more is read: the whole list is at hand.
    const DashboardFigures before = s.screen->figures();
    s.button(QStringLiteral("debtsHeaderToggle"))->click();
    QVERIFY(waitUntil([&] { return s.debtRows().size() == 5; }));
    QCOMPARE(s.screen->figures().pendingDebts, before.pendingDebts);
    // A reload while expanded reads them all at once.
    s.button(QStringLiteral("refreshButton"))->click();
    QVERIFY(s.loaded());
    // The expanded state survives the refresh, so all five rows are back without pressing the
    // toggle again.
    QCOMPARE(s.debtRows().size(), 5);
    s.button(QStringLiteral("debtsHeaderToggle"))->click();
    QVERIFY(waitUntil([&] { return s.debtRows().size() == 3; }));

    // Exactly three debts: no toggles.
    s.t.db().execute(QStringLiteral("UPDATE debts SET pagado = 1 WHERE id IN ('d1', 'd5')"));
    // With d1 and d5 paid, three pending debts remain, exactly the collapsed count.
    s.button(QStringLiteral("refreshButton"))->click();
    QVERIFY(s.loaded());
    QCOMPARE(s.debtRows().size(), 3);
    // findChild also finds hidden widgets, so a null result means the toggles no longer exist at
    // all.
    QVERIFY(!s.button(QStringLiteral("debtsHeaderToggle")));
    QVERIFY(!s.button(QStringLiteral("debtsMoreButton")));

    // None: the empty text, no badge.
    s.t.db().execute(QStringLiteral("UPDATE debts SET pagado = 1"));
    s.button(QStringLiteral("refreshButton"))->click();
    QVERIFY(s.loaded());
    QCOMPARE(s.screen->findChild<QLabel*>(QStringLiteral("debtsEmpty"))->text(), QStringLiteral("No hay deudas pendientes"));
    // The total label does not exist when the list is empty.
    QVERIFY(!s.screen->findChild<QLabel*>(QStringLiteral("debtsTotal")));
}

// Renaming the per-day table makes the next refresh fail. Renaming it back lets the refresh button
// recover.
void TestReportsScreen::failedLoadShowsErrorAndRefreshRecovers()
{
    Shown s;
    // The day's figures are read from the per-day table.
    s.t.db().execute(QStringLiteral("ALTER TABLE report_days RENAME TO report_days_gone"));
    s.button(QStringLiteral("refreshButton"))->click();
    // loaded() still returns once the failed load ends, so the error state is checked after it.
    QVERIFY(s.loaded());
    auto* error = s.screen->findChild<QLabel*>(QStringLiteral("reportsError"));
    QVERIFY(error->isVisible());
    QVERIFY2(error->text().startsWith(QStringLiteral("Error: ")) && error->text().contains(QStringLiteral("report_days")),
             qPrintable(error->text()));
    // No figures pretend the shop sold nothing.
    QVERIFY(s.screen->findChildren<DashboardCard*>().isEmpty() ||
            !s.screen->findChild<QWidget*>(QStringLiteral("reportsScroll"))->isVisible());

    // Restoring the table's name is enough. The button must still be enabled after a failure so a
    // retry is possible.
    s.t.db().execute(QStringLiteral("ALTER TABLE report_days_gone RENAME TO report_days"));
    QVERIFY(s.button(QStringLiteral("refreshButton"))->isEnabled());
    s.button(QStringLiteral("refreshButton"))->click();
    QVERIFY(s.loaded());
    QVERIFY(!error->isVisible());
    QCOMPARE(s.card(QStringLiteral("Ventas realizadas")), QStringLiteral("3"));
}

// Two periods are chosen back to back. The year's load may finish after the day's, and its result
// must not overwrite the day's label or its three sales; the year would show 67.
void TestReportsScreen::newerPeriodSupersedesOlderLoad()
{
    Shown s;
    s.screen->selectPeriod(QString::fromUtf8("año"));
    s.screen->selectPeriod(QStringLiteral("dia"));
    QVERIFY(s.loaded());
    // Also waits for every worker, since loaded() can return as soon as the newer load ends.
    QThreadPool::globalInstance()->waitForDone();
    QTest::qWait(50); // let any late result arrive
    QCOMPARE(s.label(), QStringLiteral("Hoy"));
    QCOMPARE(s.card(QStringLiteral("Ventas realizadas")), QStringLiteral("3"));
}

// Deletes the screen while the year loads on a worker. The pointer must be null afterwards, and
// any late result must not reach the deleted screen.
void TestReportsScreen::closingTheScreenDuringALoad()
{
    Shown s;
    // QPointer clears itself when the screen is destroyed, which the last check reads.
    QPointer<ReportsScreen> screen = s.screen;
    s.screen->selectPeriod(QString::fromUtf8("año"));
    delete s.screen;
    // Deleting the screen removes it from the window's children. Clearing the member keeps the
    // fixture from using the dead pointer.
    s.screen = nullptr;
    QThreadPool::globalInstance()->waitForDone();
    QTest::qWait(50);
    QVERIFY(!screen);
}

// Presses each of the four export buttons by keyboard. Each notice must name the file actually
// written beside the database, with a name stamped from the test clock.
void TestReportsScreen::exportsNoticeTheRealPath()
{
    Shown s;
    const QString dir = QFileInfo(s.t.path()).absolutePath();
    // The stamp comes from the fixed test clock, so repeating an export of the same kind and
    // format writes the same file name.
    const QString stamp = reportFileStamp(s.t.clock);
    const struct {
        const char* button;
        QString notice;
    } cases[] = {
        {"exportSalesCsv", QStringLiteral("CSV: ") + dir + QStringLiteral("/ventas_") + stamp + QStringLiteral(".csv")},
        {"exportSalesPdf", QStringLiteral("PDF: ") + dir + QStringLiteral("/ventas_") + stamp + QStringLiteral(".pdf")},
        {"exportDebtsCsv", QStringLiteral("CSV: ") + dir + QStringLiteral("/deudas_") + stamp + QStringLiteral(".csv")},
        {"exportDebtsPdf", QStringLiteral("PDF: ") + dir + QStringLiteral("/deudas_") + stamp + QStringLiteral(".pdf")},
    };
    for (const auto& c : cases) {
        QPushButton* button = s.button(QString::fromLatin1(c.button));
        button->setFocus();
        QTest::keyClick(button, Qt::Key_Space);
        QVERIFY(s.exported());
        QVERIFY(!s.screen->findChild<QWidget*>(QStringLiteral("exportBusy"))->isVisible());
        Notice* notice = currentNotice(s.screen);
        QVERIFY(notice);
        QCOMPARE(notice->text(), c.notice);
        QCOMPARE(notice->background(), noticeColor(NoticeColor::Accent));
        // mid(5) drops the five-character "CSV: " or "PDF: " prefix, leaving the path.
        QVERIFY(QFile::exists(c.notice.mid(5)));
    }

    // The sales CSV covers the custom range when it is chosen.
    AppDialog* dialog = s.screen->_showDateRangePicker();
    QVERIFY(pickByKeyboard(dialog->findChild<QPushButton*>(QStringLiteral("desdeField")), 5, QStringLiteral("0900")));
    QVERIFY(pickByKeyboard(dialog->findChild<QPushButton*>(QStringLiteral("hastaField")), 0, QStringLiteral("1830")));
    dialog->confirm();
    QVERIFY(s.loaded());
    // The sales CSV is written again under the same stamped name. Reading it back shows the new
    // file covers only the custom range.
    s.screen->_exportCsv();
    QVERIFY(s.exported());
    QFile csv(cases[0].notice.mid(5));
    QVERIFY(csv.open(QIODevice::ReadOnly));
    QCOMPARE(csv.readAll().count("\r\n"), 4); // a header and four sales
}

// A directory created at the debts CSV's path makes the write fail with a red error notice. After
// that, an export from a hidden screen must show no notice at all.
void TestReportsScreen::exportFailureAndHiddenScreen()
{
    Shown s;
    // A folder where the file should go makes the write fail.
    const QString blocked = QFileInfo(s.t.path()).absolutePath() + QStringLiteral("/deudas_") +
                            reportFileStamp(s.t.clock) + QStringLiteral(".csv");
    QVERIFY(QDir().mkpath(blocked));
    QTest::keyClick(s.button(QStringLiteral("exportDebtsCsv")), Qt::Key_Space);
    QVERIFY(s.exported());
    Notice* notice = currentNotice(s.screen);
    QVERIFY(notice);
    QVERIFY2(notice->text().startsWith(QStringLiteral("Error: ")), qPrintable(notice->text()));
    QCOMPARE(notice->background(), noticeColor(NoticeColor::Red));
    // Deleted so the final check cannot find this notice.
    delete notice;

    // A screen no longer shown gets no notice.
    s.screen->hide();
    // The export still runs to its end; only the notice is withheld.
    s.screen->_exportCsv();
    QVERIFY(s.exported());
    QVERIFY(!currentNotice(&s.window));
}

// Each row presses one sales export and tries the other while it runs. The row tag is also the
// busy text and the source of the notice prefix.
void TestReportsScreen::exportsLeaveTheWindowTurning_data()
{
    QTest::addColumn<QString>("button");
    QTest::addColumn<QString>("other");
    QTest::newRow("PDF Ventas") << "exportSalesPdf" << "exportSalesCsv";
    QTest::newRow("CSV Ventas") << "exportSalesCsv" << "exportSalesPdf";
}

// A year's export of a busy shop is written on a worker: the window's loop keeps turning, the
// row says it is busy, and a second press meanwhile starts nothing.
void TestReportsScreen::exportsLeaveTheWindowTurning()
{
    QFETCH(QString, button);
    QFETCH(QString, other);
    Shown s;
    // 80,000 sales of one line each, every 70 seconds from New Year's Day on.
    s.t.db().execute(QStringLiteral(
        "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 80000) "
        "INSERT INTO sales (id, fecha, total, id_usuario, id_caja_sesion, tipo_pago) "
        "SELECT 'big-' || i, strftime('%Y-%m-%dT%H:%M:%S.000', '2024-01-01', '+' || (i * 70) || ' seconds'), "
        "10 + i % 50, 'u1', 's-open', CASE i % 3 WHEN 0 THEN 'tarjeta' ELSE 'efectivo' END FROM n"));
    // Adds one line per big sale, alternating p1 and p2 by rowid, with the sale's total as both
    // price and subtotal.
    s.t.db().execute(QStringLiteral(
        "INSERT INTO sale_items (id, id_venta, id_producto, nombre_producto, cantidad, precio_unitario, subtotal) "
        "SELECT id || '-l', id, CASE rowid % 2 WHEN 0 THEN 'p1' ELSE 'p2' END, 'Refresco', 1, total, total "
        "FROM sales WHERE id LIKE 'big-%'"));
    // The year period includes these sales, so the export has all of them to write.
    s.screen->selectPeriod(QString::fromUtf8("año"));
    QVERIFY(s.loaded());
    const QString dir = QFileInfo(s.t.path()).absolutePath();
    const QString stamp = reportFileStamp(s.t.clock);
    // Both sales exports share the ventas_ name, and a button name ending in Pdf picks the .pdf
    // extension.
    auto fileOf = [&](const QString& name) {
        return dir + QStringLiteral("/ventas_") + stamp + (name.endsWith(QStringLiteral("Pdf")) ? QStringLiteral(".pdf")
                                                                                             : QStringLiteral(".csv"));
    };

    // A timer stands in for the window's painting.
    QElapsedTimer clock;
    QList<qint64> ticks;
    QTimer timer;
    // Every 5 ms while the export runs, the elapsed time is recorded. A blocked main thread would
    // stop the ticks.
    timer.setInterval(5);
    connect(&timer, &QTimer::timeout, [&] {
        if (s.screen->isExporting()) ticks << clock.elapsed();
    });
    QPushButton* first = s.button(button);
    first->setFocus();
    clock.start();
    timer.start();
    QTest::keyClick(first, Qt::Key_Space);
    QVERIFY(s.screen->isExporting());
    auto* busy = s.screen->findChild<QLabel*>(QStringLiteral("exportBusyLabel"));
    QVERIFY(busy->isVisible());
    // The data tag, such as "PDF Ventas", appears in the busy text.
    QCOMPARE(busy->text(), QStringLiteral("Generando %1…").arg(QTest::currentDataTag()));
    // Pressed again, or the other sales export, while it runs: nothing more starts.
    QTest::keyClick(first, Qt::Key_Space);
    s.button(other)->click();
    QVERIFY(s.exported());
    const qint64 answeredAt = clock.elapsed();
    timer.stop();

    Notice* notice = currentNotice(s.screen);
    QVERIFY(notice);
    // left(3) turns the tag into the "CSV" or "PDF" prefix.
    QCOMPARE(notice->text(), QString::fromUtf8(QTest::currentDataTag()).left(3) + QStringLiteral(": ") + fileOf(button));
    QVERIFY(QFile::exists(fileOf(button)));
    // The second export was refused, so its file never appears.
    QVERIFY(!QFile::exists(fileOf(other)));
    QVERIFY(!busy->isVisible());
    // The pressed button keeps the focus once the export ends.
    QCOMPARE(QApplication::focusWidget(), first);

    // At least three ticks must have fired while the export ran.
    QVERIFY2(ticks.size() >= 3, qPrintable(QStringLiteral("%1 ticks in %2 ms").arg(ticks.size()).arg(answeredAt)));
    // For example, an export answered at 400 ms passes only if its longest gap is under 300 ms,
    // since 4 x 300 = 3 x 400.
    const qint64 longest = longestGap(ticks, answeredAt);
    // Had the export run on this thread, one gap would span nearly the whole wait.
    QVERIFY2(longest * 4 < answeredAt * 3,
             qPrintable(QStringLiteral("longest gap %1 ms of %2 ms").arg(longest).arg(answeredAt)));
}

// Logs in as the administrator so the shell lists both entries. The test then opens "Reportes" by
// its index and waits for the screen's first load.
void TestReportsScreen::shellOffersBothScreensToAdministrators()
{
    TestDb t;
    QVERIFY(t.container->authProvider().login(QStringLiteral("admin"), QString::fromLatin1(TestDb::kAdminPassword)));
    MainShell shell(*t.container);
    shell.resize(1280, 800);
    shell.show();
    const QStringList labels = shell.entryLabels();
    QVERIFY(labels.contains(QStringLiteral("Historial Ventas")));
    QVERIFY(labels.contains(QStringLiteral("Reportes")));
    shell.selectEntry(int(labels.indexOf(QStringLiteral("Reportes"))));
    QVERIFY(qobject_cast<ReportsScreen*>(shell.currentScreen()));
    // The cast inside the wait reads the current screen again on every poll.
    QVERIFY(waitUntil([&] { return !qobject_cast<ReportsScreen*>(shell.currentScreen())->isLoading(); }));
}

// On a 1024-wide screen (the screen beside a 210-wide menu) nothing is cut and nothing widens
// the window: chips and exports wrap, the cards take two rows, the debts go below the charts.
void TestReportsScreen::fitsASmallScreen()
{
    Shown s;
    // Rectangles in window coordinates, so widgets with different parents can be compared.
    const auto placeOf = [&s](QWidget* w) { return QRect(w->mapTo(&s.window, QPoint()), w->size()); };
    QVERIFY(!s.screen->isNarrow());
    QWidget* debts = s.screen->findChild<QWidget*>(QStringLiteral("debtsPanel"));
    QVERIFY(debts);
    // Wide, the debts panel sits beside the pie chart, with their tops lined up.
    QCOMPARE(placeOf(debts).top(), placeOf(s.screen->findChild<SalesPieChart*>()).top());

    // 814 pixels wide: the 1024 screen less the 210 menu.
    s.window.resize(1024 - 210, 700);
    QVERIFY(waitUntil([&] { return s.screen->isNarrow(); }));
    // One more pass of events so the layout settles after the switch to narrow mode.
    QCoreApplication::processEvents();
    QVERIFY2(s.window.minimumSizeHint().width() <= 1024 - 210, qPrintable(QString::number(s.window.minimumSizeHint().width())));
    QCOMPARE(s.window.width(), 1024 - 210); // nothing widened it
    const QRect screenRect = s.screen->rect();
    // Every named button visible in the screen but outside the scroll area must lie wholly inside
    // the screen. Buttons inside the scroll area can scroll into view, so they are skipped.
    for (QPushButton* b : s.screen->findChildren<QPushButton*>())
        if (b->isVisibleTo(s.screen) && !b->objectName().isEmpty() && !s.screen->findChild<QScrollArea*>()->isAncestorOf(b))
            QVERIFY2(screenRect.contains(QRect(b->mapTo(s.screen, QPoint()), b->size())), qPrintable(b->objectName()));
    debts = s.screen->findChild<QWidget*>(QStringLiteral("debtsPanel"));
    // Narrow, the debts panel starts below the pie chart's bottom edge.
    QVERIFY(placeOf(debts).top() > placeOf(s.screen->findChild<SalesPieChart*>()).bottom());
    // "Margen: 23.0%" whole, its "%" included.
    for (auto* c : s.screen->findChildren<DashboardCard*>()) {
        if (c->title() != QStringLiteral("Ganancias")) continue;
        auto* l = c->findChild<QLabel*>(QStringLiteral("cardSubtitle"));
        QVERIFY(l);
        // A label narrower than its size hint would clip its text.
        QVERIFY2(l->width() >= l->sizeHint().width(), "the margin is cut");
        QVERIFY(c->rect().contains(QRect(l->mapTo(c, QPoint()), l->size())));
    }
    // At the first size again, the screen must leave narrow mode.
    s.window.resize(1280, 900);
    QVERIFY(waitUntil([&] { return !s.screen->isNarrow(); }));
}

// QTEST_MAIN creates the QApplication the widgets need and runs every private slot.
QTEST_MAIN(TestReportsScreen)
#include "tst_reports_screen.moc"
