/*
 * Shows SalesHistoryScreen in a real window and checks what it displays. That covers the date
 * button, the count and total chips, the empty and error labels, and a list model whose roles
 * carry each sale's time, payment type, total and a foldable detail. Shown seeds the clock's day,
 * embeds the screen and waits until the window is active. Its helpers read labels by object name
 * and model data by row and role. The tests cover a busy day, unfolding by keyboard and mouse, the
 * calendar picker, a failed load and rereading when the screen is shown again.
 */
#include "test_support.h"
#include "report_fixtures.h"

#include "providers/sales_history_provider.h"
#include "screens/sales_history_screen.h"
#include "widgets/app_dialog.h"

#include <QApplication>
#include <QCalendarWidget>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>
#include <QtTest>

using namespace fixtures;

namespace {

// Tuesday 5 March 2024 (the test clock's day): four sales, one whose stamp cannot be read
// as a time and one stamped in the day's last second; one sale on Monday.
void seedDay(Database& db)
{
    // Tuesday totals add up to 30 + 1250.5 + 20 + 5 = 1305.50 over four sales. The Monday sale of
    // 99 never counts toward them.
    sale(db, QStringLiteral("s-10"), QStringLiteral("2024-03-05T10:00:00.000"), 30, QStringLiteral("efectivo"),
         {{QStringLiteral("p1"), QStringLiteral("Refresco"), 2, 15}, {QStringLiteral("p2"), QStringLiteral("Pan"), 1, 20}});
    sale(db, QStringLiteral("s-12"), QStringLiteral("2024-03-05T12:30:00.000"), 1250.5, QStringLiteral("fiado"),
         {{QStringLiteral("manual_1"), QStringLiteral("Despensa"), 1, 1250.5}});
    sale(db, QStringLiteral("s-late"), QStringLiteral("2024-03-05T23:59:59.500"), 20, QStringLiteral("tarjeta"));
    // Minute 61 makes this stamp fail to parse as a time, although it still falls on 5 March.
    sale(db, QStringLiteral("s-odd"), QStringLiteral("2024-03-05T09:61:00.000"), 5, QStringLiteral("efectivo"));
    sale(db, QStringLiteral("s-mon"), QStringLiteral("2024-03-04T18:00:00.000"), 99, QStringLiteral("efectivo"));
}

// t is declared before window, so window and the screen it owns are destroyed before the container
// the screen was built on.
struct Shown {
    TestDb t;
    QWidget window;
    SalesHistoryScreen* screen;
    explicit Shown(bool seed = true)
    {
        if (seed) seedDay(t.db());
        window.resize(1000, 700);
        auto* layout = new QVBoxLayout(&window);
        // The screen is parented to window, which deletes it.
        screen = new SalesHistoryScreen(*t.container, &window);
        layout->addWidget(screen);
        window.show();
        window.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&window));
    }
    QString text(const char* name) const { return screen->findChild<QLabel*>(QString::fromLatin1(name))->text(); }
    bool visible(const char* name) const { return screen->findChild<QWidget*>(QString::fromLatin1(name))->isVisible(); }
    // The model is a flat list, so a row alone picks the index.
    QVariant at(int row, int role) const { return screen->model()->index(row).data(role); }
};

template <class T = QWidget>
T* openWidget(const char* name)
{
    // The calendar opens as a separate popup, not as a child of the screen, so every application
    // widget is searched. Only visible ones count, so closed popups are skipped.
    for (QWidget* w : QApplication::allWidgets())
        if (w->objectName() == QLatin1String(name) && w->isVisible())
            if (auto* t = qobject_cast<T*>(w)) return t;
    return nullptr;
}

} // namespace

class TestSalesHistoryScreen : public QObject {
    Q_OBJECT

private slots:
    void dayWithSales();
    void unfoldingReadsTheLines();
    void emptyDayAndPicker();
    void failedLoad();
    void readAnewEachTimeShown();
};

void TestSalesHistoryScreen::dayWithSales()
{
    Shown s;
    // The button shows the chosen day as dd/MM/yyyy.
    QCOMPARE(s.screen->findChild<QPushButton*>(QStringLiteral("historyDateButton"))->text(), QStringLiteral("05/03/2024"));
    QVERIFY(s.visible("historyCountChip"));
    QCOMPARE(s.text("historyCountChip"), QStringLiteral("4 ventas"));
    // The money format groups thousands with a comma and keeps two decimals.
    QCOMPARE(s.text("historyTotalChip"), QStringLiteral("$1,305.50"));

    // Newest first; the unreadable stamp shows "--".
    QStringList rows;
    // Each row is reduced to "time tipo total" so one comparison checks order and formatting.
    for (int i = 0; i < s.screen->model()->rowCount(); ++i)
        rows << s.at(i, SaleListModel::TimeRole).toString() + QLatin1Char(' ') + s.at(i, SaleListModel::TipoRole).toString() +
                    QLatin1Char(' ') + s.at(i, SaleListModel::TotalTextRole).toString();
    // 23:59:59.500 displays as 23:59, because seconds are dropped.
    QCOMPARE(rows, (QStringList{"23:59 tarjeta $20.00", "12:30 fiado $1,250.50", "10:00 efectivo $30.00",
                                "-- efectivo $5.00"}));
    // Folded rows carry no detail and read no lines.
    QVERIFY(!s.at(0, SaleListModel::ExpandedRole).toBool());
    // A folded row returns an invalid variant for the detail state, not Empty or Lines.
    QVERIFY(!s.at(0, SaleListModel::DetailStateRole).isValid());
}

void TestSalesHistoryScreen::unfoldingReadsTheLines()
{
    Shown s;
    SaleListView* list = s.screen->list();
    list->setFocus();
    // Down to the 10:00 sale, Enter unfolds it.
    list->setCurrentIndex(s.screen->model()->index(0));
    QTest::keyClick(list, Qt::Key_Down);
    QTest::keyClick(list, Qt::Key_Down);
    QCOMPARE(list->currentIndex().row(), 2);
    const int foldedHeight = list->visualRect(list->currentIndex()).height();
    QTest::keyClick(list, Qt::Key_Return);
    QVERIFY(s.at(2, SaleListModel::ExpandedRole).toBool());
    QCOMPARE(s.at(2, SaleListModel::DetailStateRole).toInt(), int(SaleListModel::Lines));
    // Each line is name, tab, "x" plus quantity, tab, subtotal: Refresco 2 × 15 gives $30.00.
    QCOMPARE(s.at(2, SaleListModel::DetailLinesRole).toStringList(),
             (QStringList{"Refresco\tx2\t$30.00", "Pan\tx1\t$20.00"}));
    // The taller row shows up only after the view lays out again, so the test waits instead of
    // reading the height at once.
    QVERIFY(waitUntil([&] { return list->visualRect(list->currentIndex()).height() > foldedHeight; }));

    // Folding and unfolding again reads the lines afresh.
    s.t.db().execute(QStringLiteral("INSERT INTO sale_items (id, id_venta, id_producto, nombre_producto, cantidad, "
                                    "precio_unitario, subtotal) VALUES ('x', 's-10', 'p3', 'Leche', 3, 28, 84)"));
    // Space folds the row and then unfolds it. The third line inserted above appears, so the lines
    // are read again on every unfold.
    QTest::keyClick(list, Qt::Key_Space);
    QVERIFY(!s.at(2, SaleListModel::ExpandedRole).toBool());
    QTest::keyClick(list, Qt::Key_Space);
    QCOMPARE(s.at(2, SaleListModel::DetailLinesRole).toStringList().size(), 3);

    // A sale without lines; a click unfolds as well.
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualRect(s.screen->model()->index(0)).center());
    QCOMPARE(s.at(0, SaleListModel::DetailStateRole).toInt(), int(SaleListModel::Empty));
    QCOMPARE(s.at(0, SaleListModel::DetailTextRole).toString(), QStringLiteral("Sin detalle disponible."));
    list->grab(); // paints every kind of tile

    // Failing to read the lines shows the detail error.
    s.t.db().execute(QStringLiteral("ALTER TABLE sale_items RENAME TO sale_items_gone"));
    // The model is toggled directly on row 1, the 12:30 sale. Reading its lines fails after the
    // rename, which gives the Failed state.
    s.screen->model()->toggle(1);
    QCOMPARE(s.at(1, SaleListModel::DetailStateRole).toInt(), int(SaleListModel::Failed));
    QVERIFY(s.at(1, SaleListModel::DetailTextRole).toString().startsWith(QStringLiteral("Error cargando detalle: ")));
}

void TestSalesHistoryScreen::emptyDayAndPicker()
{
    Shown s;
    // The picker by keyboard: one day back, Enter.
    QPushButton* dateButton = s.screen->findChild<QPushButton*>(QStringLiteral("historyDateButton"));
    // The button needs focus for Return to open the picker.
    dateButton->setFocus();
    QTest::keyClick(dateButton, Qt::Key_Return);
    auto* calendar = openWidget<QCalendarWidget>("calendar");
    QVERIFY(calendar);
    // Choices run from 1 January 2023 up to the clock's day, so no future day can be picked.
    QCOMPARE(calendar->minimumDate(), QDate(2023, 1, 1));
    QCOMPARE(calendar->maximumDate(), QDate(2024, 3, 5));
    // Keys go to the focus proxy when the calendar has one, since that widget handles navigation.
    QWidget* view = calendar->focusProxy() ? calendar->focusProxy() : calendar;
    // Left moves one day back to 4 March. Return commits it, and the button updates
    // asynchronously.
    QTest::keyClick(view, Qt::Key_Left);
    QTest::keyClick(view, Qt::Key_Return);
    QVERIFY(waitUntil([&] { return dateButton->text() == QStringLiteral("04/03/2024"); }));
    // Monday has exactly one sale, s-mon.
    QCOMPARE(s.text("historyCountChip"), QStringLiteral("1 ventas"));

    // A day without sales.
    s.t.container->salesHistoryDateProvider().set(QDateTime(QDate(2024, 3, 3), QTime(8, 0)));
    // Setting the provider directly updates the screen. With no sales, the empty label names the
    // day and the count chip hides.
    QVERIFY(s.visible("historyEmpty"));
    QCOMPARE(s.text("historyEmpty"), QStringLiteral("Sin ventas para el 03/03/2024"));
    QVERIFY(!s.visible("historyCountChip"));

    // "Hoy" returns to today's sales.
    QTest::keyClick(s.screen->findChild<QPushButton*>(QStringLiteral("historyTodayButton")), Qt::Key_Space);
    QCOMPARE(s.text("historyCountChip"), QStringLiteral("4 ventas"));
}

void TestSalesHistoryScreen::failedLoad()
{
    Shown s;
    s.t.db().execute(QStringLiteral("ALTER TABLE sales RENAME TO sales_gone"));
    // _goToday reloads against the renamed table. The screen shows "Error: " plus a message naming
    // the table and leaves the model empty.
    s.screen->_goToday();
    QVERIFY(s.visible("historyError"));
    QVERIFY2(s.text("historyError").startsWith(QStringLiteral("Error: ")) && s.text("historyError").contains("sales"),
             qPrintable(s.text("historyError")));
    QCOMPARE(s.screen->model()->rowCount(), 0);
}

// A sale made at the counter meanwhile is counted when the history is shown again, without "Hoy".
void TestSalesHistoryScreen::readAnewEachTimeShown()
{
    Shown s;
    QCOMPARE(s.text("historyCountChip"), QStringLiteral("4 ventas"));
    sale(s.t.db(), QStringLiteral("s-13"), QStringLiteral("2024-03-05T13:00:00.000"), 10, QStringLiteral("efectivo"));
    s.screen->hide();
    s.screen->show();
    // Hiding and showing rereads the day: 1305.50 + 10 = 1315.50 across five sales.
    QCOMPARE(s.text("historyCountChip"), QStringLiteral("5 ventas"));
    QCOMPARE(s.text("historyTotalChip"), QStringLiteral("$1,315.50"));
    // A screen built anew, as the menu does, reads it too.
    sale(s.t.db(), QStringLiteral("s-14"), QStringLiteral("2024-03-05T14:00:00.000"), 10, QStringLiteral("efectivo"));
    // The second screen also belongs to the window. It counts s-13 and s-14 on top of the four
    // seeded sales.
    auto* again = new SalesHistoryScreen(*s.t.container, &s.window);
    s.window.layout()->addWidget(again);
    again->show();
    QCOMPARE(again->findChild<QLabel*>(QStringLiteral("historyCountChip"))->text(), QStringLiteral("6 ventas"));
}

QTEST_MAIN(TestSalesHistoryScreen)
#include "tst_sales_history_screen.moc"
