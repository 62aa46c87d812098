/*
 * Checks the sales-history providers against a fresh TestDb for each test. A date provider starts
 * at the test clock's time. A history notifier lists that date's sales newest first as an
 * AsyncValue. Item notifiers are handed out per sale id. Rows are seeded with the sale fixture, or
 * changed with raw SQL, and then the AsyncValue states are read back. Inserting rows alone reloads
 * nothing: the history rereads when the date is set again, and an item list rereads only on
 * reload().
 */
#include "test_support.h"
#include "report_fixtures.h"

#include "providers/sales_history_provider.h"

#include <QSignalSpy>
#include <QtTest>

using namespace fixtures;

namespace {
// Keeps the list order, so one QStringList comparison checks both which sales came back and their
// order.
QStringList ids(const QList<Sale>& sales)
{
    QStringList out;
    for (const Sale& s : sales) out << s.id;
    return out;
}
} // namespace

class TestSalesHistoryData : public QObject {
    Q_OBJECT

private slots:
    void chosenDayStartsAsNow();
    void listsTheWholeChosenDayNewestFirst();
    void followsTheChosenDay();
    void saleItemsPerSale();
};

void TestSalesHistoryData::chosenDayStartsAsNow()
{
    TestDb t;
    // With no rows, the history is already in the data state, not loading or error, and holds an
    // empty list.
    QCOMPARE(t.container->salesHistoryDateProvider().value(), t.clock.now());
    QVERIFY(t.container->salesHistoryProvider().value().hasData());
    QVERIFY(t.container->salesHistoryProvider().value().value().isEmpty());
}

void TestSalesHistoryData::listsTheWholeChosenDayNewestFirst()
{
    TestDb t;
    Database& db = t.db();
    // Day edges: a sale at midnight and one at 23:59:59.999999 both belong to 5 March. The
    // previous day's last microsecond and the next midnight do not, so four of the six rows come
    // back.
    sale(db, QStringLiteral("first"), QStringLiteral("2024-03-05T00:00:00.000"), 10, QStringLiteral("efectivo"));
    sale(db, QStringLiteral("noon"), QStringLiteral("2024-03-05T12:00:00.000"), 20, QStringLiteral("fiado"));
    sale(db, QStringLiteral("last"), QStringLiteral("2024-03-05T23:59:59.500"), 30, QStringLiteral("tarjeta"));
    sale(db, QStringLiteral("lastMicro"), QStringLiteral("2024-03-05T23:59:59.999999"), 1, QStringLiteral("efectivo"));
    sale(db, QStringLiteral("before"), QStringLiteral("2024-03-04T23:59:59.999999"), 40, QStringLiteral("efectivo"));
    sale(db, QStringLiteral("after"), QStringLiteral("2024-03-06T00:00:00.000"), 50, QStringLiteral("efectivo"));

    const AsyncValue<QList<Sale>>& value = t.container->salesHistoryProvider().value();
    QVERIFY(value.hasData());
    // Ordered by stamp, latest first: .999999 sorts ahead of .500 within the same second.
    QCOMPARE(ids(value.value()), (QStringList{"lastMicro", "last", "noon", "first"}));
    // Index 2 is "noon", which checks that the payment type travels with each sale.
    QCOMPARE(value.value()[2].tipo_pago, QStringLiteral("fiado"));
}

void TestSalesHistoryData::followsTheChosenDay()
{
    TestDb t;
    Database& db = t.db();
    sale(db, QStringLiteral("today"), QStringLiteral("2024-03-05T09:00:00.000"), 10, QStringLiteral("efectivo"));
    sale(db, QStringLiteral("yesterday"), QStringLiteral("2024-03-04T18:00:00.000"), 20, QStringLiteral("efectivo"));
    SalesHistoryNotifier& history = t.container->salesHistoryProvider();
    // Only the clock's day is listed. The Monday sale stays out.
    QCOMPARE(ids(history.value().value()), QStringList{"today"});

    QSignalSpy spy(&history, &StateHolder::changed);
    // Only the day counts, not the time of day.
    t.container->salesHistoryDateProvider().set(QDateTime(QDate(2024, 3, 4), QTime(23, 59, 59)));
    // Setting the date emits changed at least once, and the list is already reread when set()
    // returns.
    QVERIFY(spy.count() >= 1);
    QCOMPARE(ids(history.value().value()), QStringList{"yesterday"});

    // A sale stored meanwhile shows once the day is chosen again.
    sale(db, QStringLiteral("late"), QStringLiteral("2024-03-04T20:00:00.000"), 5, QStringLiteral("tarjeta"));
    // The insert alone does not reload. Choosing 4 March again, even at another time of day,
    // rereads and picks up "late" ahead of "yesterday".
    QCOMPARE(ids(history.value().value()), QStringList{"yesterday"});
    t.container->salesHistoryDateProvider().set(QDateTime(QDate(2024, 3, 4), QTime(8, 0)));
    QCOMPARE(ids(history.value().value()), (QStringList{"late", "yesterday"}));

    // A broken table becomes an error state, not a crash.
    db.execute(QStringLiteral("ALTER TABLE sales RENAME TO sales_old"));
    // The reload after the rename fails. The notifier ends in the error state, and its message
    // names the missing table.
    t.container->salesHistoryDateProvider().set(QDateTime(QDate(2024, 3, 5), QTime(8, 0)));
    QVERIFY(history.value().hasError());
    QVERIFY(history.value().errorMessage().contains(QStringLiteral("sales")));
}

void TestSalesHistoryData::saleItemsPerSale()
{
    TestDb t;
    Database& db = t.db();
    sale(db, QStringLiteral("a"), QStringLiteral("2024-03-05T09:00:00.000"), 62, QStringLiteral("efectivo"),
         {{QStringLiteral("p2"), QStringLiteral("Pan"), 2, 20}, {QStringLiteral("p1"), QStringLiteral("Leche"), 1, 22}});
    sale(db, QStringLiteral("empty"), QStringLiteral("2024-03-05T10:00:00.000"), 5, QStringLiteral("efectivo"));

    SaleItemsNotifier& items = t.container->saleItemsProvider(QStringLiteral("a"));
    // Asking again for the same sale id returns the very same notifier object.
    QCOMPARE(&t.container->saleItemsProvider(QStringLiteral("a")), &items);
    QVERIFY(items.value().hasData());
    const QList<SaleItem> lines = items.value().value();
    QCOMPARE(lines.size(), 2);
    // Lines come back in the order the fixture stored them, with subtotal 2 × 20 = 40.
    QCOMPARE(lines[0], (SaleItem{QStringLiteral("p2"), QStringLiteral("Pan"), 2, 20.0, 40.0}));
    QCOMPARE(lines[1].nombre_producto, QStringLiteral("Leche"));

    QVERIFY(t.container->saleItemsProvider(QStringLiteral("empty")).value().value().isEmpty());
    // A sale id with no row still gives the data state rather than an error.
    QVERIFY(t.container->saleItemsProvider(QStringLiteral("no-such-sale")).value().hasData());

    // Read once and kept until reloaded.
    db.execute(QStringLiteral("INSERT INTO sale_items (id, id_venta, id_producto, nombre_producto, cantidad, "
                              "precio_unitario, subtotal) VALUES ('x', 'a', 'p3', 'Sal', 1, 0, 0)"));
    // The new line is not seen until reload() rereads the table: 2 before, 3 after.
    QCOMPARE(items.value().value().size(), 2);
    items.reload();
    QCOMPARE(items.value().value().size(), 3);
}

QTEST_GUILESS_MAIN(TestSalesHistoryData)
#include "tst_sales_history_data.moc"
