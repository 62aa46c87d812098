/*
 * Checks the figures ReportsService computes for the screen and the exports: date ranges per
 * period name, the daily summary, profit, payment-method totals, cash balances, top products and
 * sales by day and hour. Each test fills a fresh TestDb through the fixture helpers and compares
 * the service's answers with totals worked out by hand in the comments. The clock is fixed at
 * 2024-03-05, which is why getDateRange with "dia" and the exports without bounds land on that
 * day. The last test fills the database with random data from fixed seeds and requires
 * getRangeFigures to match, digit for digit, the separate query for each figure.
 */
#include "test_support.h"
#include "report_fixtures.h"

#include "models/cash_session.h"
#include "providers/reports_provider.h"
#include "services/reports_service.h"

#include <QtTest>

#include <random>

using namespace fixtures;

namespace {
// Bounds of the clock's day. The end carries six fractional digits, so a stamp such as
// 23:59:59.500 still falls inside the range.
const QString kDayStart = QStringLiteral("2024-03-05T00:00:00.000");
const QString kDayEnd = QStringLiteral("2024-03-05T23:59:59.999999");
} // namespace

class TestReportsQueries : public QObject {
    Q_OBJECT

private slots:
    void dateRange_data();
    void dateRange();

    void summaryCountsEverySaleOfTheDay();
    void profitFollowsTodaysPurchasePrice();
    void paymentMethodsLeaveCreditOut();
    void cashBalanceWithOpenSession();
    void cashBalanceListsFiveOfSevenClosedSessions();
    void topProductsAndSalesByDayAndHour();
    void emptyRange();
    void rangeFiguresAreTheSingleQueriesAnswers_data();
    void rangeFiguresAreTheSingleQueriesAnswers();
};

// The rows fix how ranges are derived. Every period starts at midnight of its first day and ends
// at 23:59:59.999999 of the clock's current day: "semana" starts on Monday, "mes" on the 1st and
// "año" on 1 January. For example, Saturday 2024-03-02 gives a week from Monday 02-26, which
// crosses into February. "personalizado" takes each custom bound as given, falling back to the
// start or end of today for a missing one. Other period names ignore custom bounds, and an unknown
// name behaves like "dia".
void TestReportsQueries::dateRange_data()
{
    QTest::addColumn<QDateTime>("now");
    QTest::addColumn<QString>("period");
    QTest::addColumn<QDateTime>("customStart");
    QTest::addColumn<QDateTime>("customEnd");
    QTest::addColumn<QString>("start");
    QTest::addColumn<QString>("end");

    const QDateTime tue(QDate(2024, 3, 5), QTime(14, 7, 9, 120));
    // A default QDateTime is invalid and stands for "no bound" in the rows.
    const QDateTime none;
    const QString tueEnd = QStringLiteral("2024-03-05T23:59:59.999999");
    QTest::newRow("dia") << tue << "dia" << none << none << "2024-03-05T00:00:00.000" << tueEnd;
    QTest::newRow("semana on a Tuesday") << tue << "semana" << none << none << "2024-03-04T00:00:00.000" << tueEnd;
    QTest::newRow("semana on a Sunday")
        << QDateTime(QDate(2024, 3, 10), QTime(18, 0)) << "semana" << none << none << "2024-03-04T00:00:00.000"
        << "2024-03-10T23:59:59.999999";
    QTest::newRow("semana on a Monday")
        << QDateTime(QDate(2024, 3, 4), QTime(0, 0, 1)) << "semana" << none << none << "2024-03-04T00:00:00.000"
        << "2024-03-04T23:59:59.999999";
    QTest::newRow("semana across a month")
        << QDateTime(QDate(2024, 3, 2), QTime(9, 0)) << "semana" << none << none << "2024-02-26T00:00:00.000"
        << "2024-03-02T23:59:59.999999";
    QTest::newRow("mes") << tue << "mes" << none << none << "2024-03-01T00:00:00.000" << tueEnd;
    QTest::newRow("mes on the 1st")
        << QDateTime(QDate(2024, 3, 1), QTime(8, 0)) << "mes" << none << none << "2024-03-01T00:00:00.000"
        << "2024-03-01T23:59:59.999999";
    QTest::newRow("año") << tue << QString::fromUtf8("año") << none << none << "2024-01-01T00:00:00.000" << tueEnd;
    QTest::newRow("año on 1 January")
        << QDateTime(QDate(2025, 1, 1), QTime(23, 0)) << QString::fromUtf8("año") << none << none
        << "2025-01-01T00:00:00.000" << "2025-01-01T23:59:59.999999";
    QTest::newRow("personalizado without bounds")
        << tue << "personalizado" << none << none << "2024-03-05T00:00:00.000" << tueEnd;
    QTest::newRow("personalizado with start only")
        << tue << "personalizado" << QDateTime(QDate(2024, 2, 20), QTime(8, 15)) << none
        << "2024-02-20T08:15:00.000" << tueEnd;
    QTest::newRow("personalizado with end only")
        << tue << "personalizado" << none << QDateTime(QDate(2024, 3, 5), QTime(18, 30)) << "2024-03-05T00:00:00.000"
        << "2024-03-05T18:30:00.000";
    QTest::newRow("personalizado with both")
        << tue << "personalizado" << QDateTime(QDate(2024, 3, 3), QTime(9, 0))
        << QDateTime(QDate(2024, 3, 5), QTime(18, 30)) << "2024-03-03T09:00:00.000" << "2024-03-05T18:30:00.000";
    QTest::newRow("custom bounds ignored by other periods")
        << tue << "mes" << QDateTime(QDate(2024, 2, 1), QTime(0, 0)) << QDateTime(QDate(2024, 2, 2), QTime(0, 0))
        << "2024-03-01T00:00:00.000" << tueEnd;
    QTest::newRow("unknown name acts as dia") << tue << "trimestre" << none << none << "2024-03-05T00:00:00.000"
                                              << tueEnd;
}

void TestReportsQueries::dateRange()
{
    QFETCH(QDateTime, now);
    QFETCH(QString, period);
    QFETCH(QDateTime, customStart);
    QFETCH(QDateTime, customEnd);
    QFETCH(QString, start);
    QFETCH(QString, end);

    FixedClock clock(now);
    // An invalid QDateTime becomes std::nullopt, so the rows can express a missing bound.
    const DateRange range = ReportsService::getDateRange(
        clock, period, customStart.isValid() ? std::optional<QDateTime>(customStart) : std::nullopt,
        customEnd.isValid() ? std::optional<QDateTime>(customEnd) : std::nullopt);
    // The range holds exactly the keys end and start, nothing more.
    QCOMPARE(range.keys(), (QStringList{QStringLiteral("end"), QStringLiteral("start")}));
    QCOMPARE(range.value(QStringLiteral("start")), start);
    QCOMPARE(range.value(QStringLiteral("end")), end);
}

void TestReportsQueries::summaryCountsEverySaleOfTheDay()
{
    TestDb t;
    Database& db = t.db();
    product(db, QStringLiteral("p1"), QStringLiteral("Refresco"), 10, 15);
    // An open session with 200 opening cash. Of its movements only the 30 cash entry and the 15
    // withdrawal count toward the drawer; the 20 card entry does not.
    session(db, QStringLiteral("s-open"), QStringLiteral("2024-03-05T08:00:00.000"), 200);
    movement(db, QStringLiteral("s-open"), QStringLiteral("entrada"), QStringLiteral("Venta"), 30,
             QStringLiteral("efectivo"), QStringLiteral("2024-03-05T10:00:00.000"));
    movement(db, QStringLiteral("s-open"), QStringLiteral("entrada"), QStringLiteral("Venta"), 20,
             QStringLiteral("tarjeta"), QStringLiteral("2024-03-05T23:59:59.500"));
    movement(db, QStringLiteral("s-open"), QStringLiteral("salida"), QStringLiteral("Proveedor"), 15,
             QStringLiteral("efectivo"), QStringLiteral("2024-03-05T11:00:00.000"));

    // The three sales of the day total 30 + 50 + 20 = 100 over 2 + 1 + 1 = 4 units.
    sale(db, QStringLiteral("a"), QStringLiteral("2024-03-05T10:00:00.000"), 30, QStringLiteral("efectivo"),
         {{QStringLiteral("p1"), QStringLiteral("Refresco"), 2, 15}});
    // A manual line on a credit sale; its profit is a flat 10 % of the line, 5.
    sale(db, QStringLiteral("b"), QStringLiteral("2024-03-05T12:00:00.000"), 50, QStringLiteral("fiado"),
         {{QStringLiteral("manual_x"), QStringLiteral("Azúcar 1kg"), 1, 50}});
    // The last second of the day belongs to the day.
    sale(db, QStringLiteral("c"), QStringLiteral("2024-03-05T23:59:59.500"), 20, QStringLiteral("tarjeta"),
         {{QStringLiteral("gone"), QStringLiteral("Producto borrado"), 1, 20}});
    // Sales just before and just after the day carry large quantities, so including either would
    // change every figure below.
    sale(db, QStringLiteral("yesterday"), QStringLiteral("2024-03-04T23:59:59.999999"), 100,
         QStringLiteral("efectivo"), {{QStringLiteral("p1"), QStringLiteral("Refresco"), 7, 15}});
    sale(db, QStringLiteral("tomorrow"), QStringLiteral("2024-03-06T00:00:00.000"), 100, QStringLiteral("efectivo"),
         {{QStringLiteral("p1"), QStringLiteral("Refresco"), 7, 15}});

    ReportsService& reports = t.container->reportsProvider();
    const DateRange today = ReportsService::getDateRange(t.clock, QStringLiteral("dia"));
    const QVariantMap summary = reports.getSummary(today[QStringLiteral("start")], today[QStringLiteral("end")]);
    QCOMPARE(summary.keys(), (QStringList{"dineroEnCaja", "ganancias", "numVentas", "productosVendidos",
                                          "ventasTotales"}));
    // The credit sale counts everywhere in the summary.
    QCOMPARE(summary[QStringLiteral("ventasTotales")].toDouble(), 100.0);
    QCOMPARE(summary[QStringLiteral("numVentas")].toLongLong(), 3);
    QCOMPARE(summary[QStringLiteral("productosVendidos")].toLongLong(), 4);
    // 2 x (15 - 10) + 10 % of the manual $50 + 10 % of the deleted product's $20.
    QCOMPARE(summary[QStringLiteral("ganancias")].toDouble(), 17.0);
    // Opening 200 + cash 30 - withdrawal 15; the card sale stays out of the drawer.
    QCOMPARE(summary[QStringLiteral("dineroEnCaja")].toDouble(), 215.0);

    // The list comes newest first: c at 23:59, then b, then a.
    const QList<Sale> sales = t.container->salesRepositoryProvider().getSalesByDateRange(kDayStart, kDayEnd);
    QCOMPARE(sales.size(), 3);
    QCOMPARE(sales[0].id, QStringLiteral("c"));
    QCOMPARE(sales[2].id, QStringLiteral("a"));
    // The sales returned by this query carry no item lines.
    QVERIFY(sales[0].items.isEmpty());
    // getTodaySales follows the clock, so on 2024-03-05 it gives the same three sales.
    QCOMPARE(t.container->salesRepositoryProvider().getTodaySales(), sales);

    // Without an open session there is no money in the drawer.
    db.execute(QStringLiteral("UPDATE cash_sessions SET estado = 'cerrada', fecha_cierre = ?"),
               {QStringLiteral("2024-03-05T13:00:00.000")});
    QCOMPARE(reports.getSummary(kDayStart, kDayEnd)[QStringLiteral("dineroEnCaja")].toDouble(), 0.0);
}

void TestReportsQueries::profitFollowsTodaysPurchasePrice()
{
    TestDb t;
    Database& db = t.db();
    product(db, QStringLiteral("p1"), QStringLiteral("Refresco"), 10, 15);
    sale(db, QStringLiteral("a"), QStringLiteral("2024-03-05T10:00:00.000"), 30, QStringLiteral("efectivo"),
         {{QStringLiteral("p1"), QStringLiteral("Refresco"), 2, 15}});
    sale(db, QStringLiteral("b"), QStringLiteral("2024-03-05T11:00:00.000"), 50, QStringLiteral("efectivo"),
         {{QStringLiteral("manual_9f"), QStringLiteral("Jamón 200g"), 1, 50}});
    SalesRepository& sales = t.container->salesRepositoryProvider();
    // Two p1 units at (15 − 10) each give 10, plus 10 % of the $50 manual line gives 5, for 15.
    QCOMPARE(sales.getGananciasInRange(kDayStart, kDayEnd), 15.0);

    // A "manual_" id is a manual line even if a product with that id exists.
    product(db, QStringLiteral("manual_9f"), QStringLiteral("Jamón"), 45, 50);
    // Adding a product row under the manual id leaves the profit at 15.
    QCOMPARE(sales.getGananciasInRange(kDayStart, kDayEnd), 15.0);

    // Past periods follow the current purchase price.
    db.execute(QStringLiteral("UPDATE products SET precio_compra = 12 WHERE id = 'p1'"));
    // With a purchase price of 12 the p1 line earns 2 × (15 − 12) = 6, plus 5, for 11.
    QCOMPARE(sales.getGananciasInRange(kDayStart, kDayEnd), 11.0);

    // Deleting the product turns its line into a flat 10 %: 3.00 of $30.
    db.execute(QStringLiteral("DELETE FROM products WHERE id = 'p1'"));
    // Without the product row the p1 line earns 10 % of 30 = 3, plus 5, for 8.
    QCOMPARE(sales.getGananciasInRange(kDayStart, kDayEnd), 8.0);
}

void TestReportsQueries::paymentMethodsLeaveCreditOut()
{
    TestDb t;
    Database& db = t.db();
    // Cash sales a and b give 75.5 over two sales. The 500 credit sale and the 999 sale from March
    // 1 count toward no method.
    sale(db, QStringLiteral("a"), QStringLiteral("2024-03-05T10:00:00.000"), 30, QStringLiteral("efectivo"));
    sale(db, QStringLiteral("b"), QStringLiteral("2024-03-05T11:00:00.000"), 45.5, QStringLiteral("efectivo"));
    sale(db, QStringLiteral("c"), QStringLiteral("2024-03-05T12:00:00.000"), 20, QStringLiteral("tarjeta"));
    sale(db, QStringLiteral("d"), QStringLiteral("2024-03-05T13:00:00.000"), 500, QStringLiteral("fiado"));
    sale(db, QStringLiteral("old"), QStringLiteral("2024-03-01T13:00:00.000"), 999, QStringLiteral("efectivo"));
    // Payments on credit accounts, one without a method and one without a session.
    movement(db, QStringLiteral("s1"), QStringLiteral("entrada"), QStringLiteral("Abono de fiado"), 25, QString(),
             QStringLiteral("2024-03-05T14:00:00.000"));
    movement(db, QStringLiteral("sin_sesion"), QStringLiteral("entrada"), QStringLiteral("Abono de fiado"), 5,
             QStringLiteral("efectivo"), QStringLiteral("2024-03-05T14:30:00.000"));
    movement(db, QStringLiteral("s1"), QStringLiteral("entrada"), QStringLiteral("Pago de fiado"), 40,
             QStringLiteral("tarjeta"), QStringLiteral("2024-03-05T15:00:00.000"));
    // Not payments on credit, or outside the range.
    movement(db, QStringLiteral("s1"), QStringLiteral("entrada"), QStringLiteral("Venta"), 30,
             QStringLiteral("efectivo"), QStringLiteral("2024-03-05T10:00:00.000"));
    movement(db, QStringLiteral("s1"), QStringLiteral("salida"), QStringLiteral("Pago de fiado"), 7,
             QStringLiteral("efectivo"), QStringLiteral("2024-03-05T16:00:00.000"));
    movement(db, QStringLiteral("s1"), QStringLiteral("entrada"), QStringLiteral("Pago de fiado"), 70,
             QStringLiteral("efectivo"), QStringLiteral("2024-03-06T00:00:00.000"));
    debt(db, QStringLiteral("d1"), QStringLiteral("Ana"), 100, 50);
    debt(db, QStringLiteral("d2"), QStringLiteral("Beto"), 30, 30);
    // The debt created with the extra true argument is left out of the outstanding credit.
    debt(db, QStringLiteral("d3"), QStringLiteral("Carla"), 80, 0, true);

    ReportsService& reports = t.container->reportsProvider();
    const QVariantMap stats = reports.getPaymentMethodStatsInRange(kDayStart, kDayEnd);
    QCOMPARE(stats.keys(), (QStringList{"deudaCount", "deudaTotal", "efectivoCount", "efectivoTotal", "tarjetaCount",
                                        "tarjetaTotal"}));
    // Cash is 30 + 45.5 + 25 + 5 = 105.5 over four entries.
    QCOMPARE(stats[QStringLiteral("efectivoTotal")].toDouble(), 105.5);
    QCOMPARE(stats[QStringLiteral("efectivoCount")].toLongLong(), 4);
    // Card is the 20 sale plus the 40 payment, over two entries.
    QCOMPARE(stats[QStringLiteral("tarjetaTotal")].toDouble(), 60.0);
    QCOMPARE(stats[QStringLiteral("tarjetaCount")].toLongLong(), 2);
    // Outstanding credit is 50 + 30 = 80 over two debts.
    QCOMPARE(stats[QStringLiteral("deudaTotal")].toDouble(), 80.0);
    QCOMPARE(stats[QStringLiteral("deudaCount")].toLongLong(), 2);

    // Outstanding credit does not depend on the period.
    const QVariantMap quiet = reports.getPaymentMethodStatsInRange(QStringLiteral("2023-01-01T00:00:00.000"),
                                                                   QStringLiteral("2023-01-01T23:59:59.999999"));
    QCOMPARE(quiet[QStringLiteral("efectivoCount")].toLongLong(), 0);
    QCOMPARE(quiet[QStringLiteral("tarjetaTotal")].toDouble(), 0.0);
    QCOMPARE(quiet[QStringLiteral("deudaTotal")].toDouble(), 80.0);
    QCOMPARE(quiet[QStringLiteral("deudaCount")].toLongLong(), 2);
}

void TestReportsQueries::cashBalanceWithOpenSession()
{
    TestDb t;
    Database& db = t.db();
    session(db, QStringLiteral("open"), QStringLiteral("2024-03-05T08:00:00.000"), 100);
    movement(db, QStringLiteral("open"), QStringLiteral("entrada"), QStringLiteral("Venta"), 50,
             QStringLiteral("efectivo"), QStringLiteral("2024-03-05T09:00:00.000"));
    movement(db, QStringLiteral("open"), QStringLiteral("entrada"), QStringLiteral("Venta"), 70,
             QStringLiteral("tarjeta"), QStringLiteral("2024-03-05T09:10:00.000"));
    movement(db, QStringLiteral("open"), QStringLiteral("entrada"), QStringLiteral("Abono de fiado"), 10,
             QStringLiteral("efectivo"), QStringLiteral("2024-03-05T09:20:00.000"));
    movement(db, QStringLiteral("open"), QStringLiteral("salida"), QStringLiteral("Retiro"), 20,
             QStringLiteral("efectivo"), QStringLiteral("2024-03-05T09:30:00.000"));

    // Every key is present even when a value is zero.
    const QVariantMap info = t.container->reportsProvider().getCashBalanceInfo();
    QCOMPARE(info.keys(), (QStringList{"activeApertura", "activeBalance", "activeCardSales", "activeCashSales",
                                       "activeMontoInicial", "activeSales", "activeWithdrawals", "closedSessions",
                                       "hasActive"}));
    QCOMPARE(info[QStringLiteral("hasActive")].toBool(), true);
    QCOMPARE(info[QStringLiteral("activeMontoInicial")].toDouble(), 100.0);
    // Sales of the session add every entry: 50 + 70 + 10 = 130. The 10 payment on credit counts as
    // cash, so cash entries are 60.
    QCOMPARE(info[QStringLiteral("activeSales")].toDouble(), 130.0);
    QCOMPARE(info[QStringLiteral("activeCashSales")].toDouble(), 60.0);
    QCOMPARE(info[QStringLiteral("activeCardSales")].toDouble(), 70.0);
    QCOMPARE(info[QStringLiteral("activeWithdrawals")].toDouble(), 20.0);
    // The balance counts only cash: 100 opening + 60 cash − 20 withdrawn = 140.
    QCOMPARE(info[QStringLiteral("activeBalance")].toDouble(), 140.0);
    QCOMPARE(info[QStringLiteral("activeApertura")].toString(), QStringLiteral("2024-03-05T08:00:00.000"));
    QVERIFY(info[QStringLiteral("closedSessions")].toList().isEmpty());
}

void TestReportsQueries::cashBalanceListsFiveOfSevenClosedSessions()
{
    TestDb t;
    Database& db = t.db();
    // Stored out of closing order; the stored expected amount (999) is never used.
    const int order[7] = {3, 6, 1, 7, 2, 5, 4};
    for (int day : order) {
        // Session sN opens and closes on February N with N × 10 of opening cash.
        session(db, QStringLiteral("s%1").arg(day), QStringLiteral("2024-02-0%1T08:00:00.000").arg(day), 10.0 * day,
                QStringLiteral("2024-02-0%1T20:00:00.000").arg(day), 999);
    }
    movement(db, QStringLiteral("s7"), QStringLiteral("entrada"), QStringLiteral("Venta"), 50,
             QStringLiteral("efectivo"), QStringLiteral("2024-02-07T09:00:00.000"));
    movement(db, QStringLiteral("s7"), QStringLiteral("entrada"), QStringLiteral("Pago de fiado"), 30,
             QStringLiteral("tarjeta"), QStringLiteral("2024-02-07T10:00:00.000"));
    movement(db, QStringLiteral("s7"), QStringLiteral("salida"), QStringLiteral("Retiro"), 5,
             QStringLiteral("efectivo"), QStringLiteral("2024-02-07T11:00:00.000"));

    const QVariantMap info = t.container->reportsProvider().getCashBalanceInfo();
    // With no open session every active figure is zero and the opening time is empty.
    QCOMPARE(info[QStringLiteral("hasActive")].toBool(), false);
    QCOMPARE(info[QStringLiteral("activeMontoInicial")].toDouble(), 0.0);
    QCOMPARE(info[QStringLiteral("activeBalance")].toDouble(), 0.0);
    QCOMPARE(info[QStringLiteral("activeSales")].toDouble(), 0.0);
    QCOMPARE(info[QStringLiteral("activeApertura")].toString(), QString());

    const QVariantList closed = info[QStringLiteral("closedSessions")].toList();
    // Only the five most recently closed sessions are listed, newest first, so s2 and s1 drop out.
    QCOMPARE(closed.size(), 5);
    QStringList ids;
    for (const QVariant& v : closed) ids << v.toMap()[QStringLiteral("session")].value<CashSession>().id;
    QCOMPARE(ids, (QStringList{"s7", "s6", "s5", "s4", "s3"}));

    const QVariantMap latest = closed.first().toMap();
    QCOMPARE(latest.keys(), (QStringList{"balance", "retiros", "session", "ventas", "ventasEfectivo",
                                         "ventasTarjeta"}));
    // s7 has sales of 50 cash + 30 card = 80, a withdrawal of 5 and a balance of 70 + 50 − 5 =
    // 115, where the card payment is excluded.
    QCOMPARE(latest[QStringLiteral("ventas")].toDouble(), 80.0);
    QCOMPARE(latest[QStringLiteral("ventasEfectivo")].toDouble(), 50.0);
    QCOMPARE(latest[QStringLiteral("ventasTarjeta")].toDouble(), 30.0);
    QCOMPARE(latest[QStringLiteral("retiros")].toDouble(), 5.0);
    QCOMPARE(latest[QStringLiteral("balance")].toDouble(), 70.0 + 50.0 - 5.0);
    // s6 has no movements, so its balance is its opening cash, 60.
    QCOMPARE(closed[1].toMap()[QStringLiteral("balance")].toDouble(), 60.0);
}

void TestReportsQueries::topProductsAndSalesByDayAndHour()
{
    TestDb t;
    Database& db = t.db();
    // Over the range, units sold are Leche 6, Sal 5, Pan 2 + 2 = 4, Huevo 3, Café 2 and Chicle 1.
    // Line totals are quantity × price.
    sale(db, QStringLiteral("a"), QStringLiteral("2024-03-04T09:15:00.000"), 100, QStringLiteral("efectivo"),
         {{QStringLiteral("p1"), QStringLiteral("Leche"), 6, 10}, {QStringLiteral("p2"), QStringLiteral("Pan"), 2, 20}});
    sale(db, QStringLiteral("b"), QStringLiteral("2024-03-05T09:45:00.000"), 64, QStringLiteral("fiado"),
         {{QStringLiteral("p2"), QStringLiteral("Pan"), 2, 20},
          {QStringLiteral("p3"), QStringLiteral("Huevo"), 3, 8},
          {QStringLiteral("p4"), QStringLiteral("Café"), 2, 0},
          {QStringLiteral("p5"), QStringLiteral("Sal"), 5, 0}});
    sale(db, QStringLiteral("c"), QStringLiteral("2024-03-05T23:59:59.500"), 7.25, QStringLiteral("tarjeta"),
         {{QStringLiteral("p6"), QStringLiteral("Chicle"), 1, 7.25}});
    // A sale with no item lines at midnight adds to the day and hour figures but not to the
    // products.
    sale(db, QStringLiteral("d"), QStringLiteral("2024-03-05T00:00:00.000"), 1.75, QStringLiteral("efectivo"));

    ReportsService& reports = t.container->reportsProvider();
    const QString start = QStringLiteral("2024-03-04T00:00:00.000");
    const QList<QVariantMap> top = reports.getTopProductsInRange(start, kDayEnd);
    // Six products are sold and five are returned, ordered by units. Sal ranks second despite a
    // zero total, and Chicle, with one unit, drops out.
    QCOMPARE(top.size(), 5);
    QCOMPARE(top[0], (QVariantMap{{"nombre", "Leche"}, {"cantidad", qint64(6)}, {"total", 60.0}}));
    QCOMPARE(top[1], (QVariantMap{{"nombre", "Sal"}, {"cantidad", qint64(5)}, {"total", 0.0}}));
    // Lines of one product are added up across sales.
    QCOMPARE(top[2], (QVariantMap{{"nombre", "Pan"}, {"cantidad", qint64(4)}, {"total", 80.0}}));
    QCOMPARE(top[4][QStringLiteral("nombre")].toString(), QString::fromUtf8("Café"));

    const QMap<QString, double> byDay = reports.getSalesByDayInRange(start, kDayEnd);
    QCOMPARE(byDay.keys(), (QStringList{"2024-03-04", "2024-03-05"}));
    // March 5 adds 64 + 7.25 + 1.75 = 73, using the sales' totals rather than their lines.
    QCOMPARE(byDay["2024-03-05"], 73.0);

    const QMap<int, double> byHour = reports.getSalesByHourInRange(start, kDayEnd);
    // Only hours that have sales appear as keys.
    QCOMPARE(byHour.keys(), (QList<int>{0, 9, 23}));
    // Hour 9 sums sales from both days: 100 + 64 = 164.
    QCOMPARE(byHour[9], 164.0);
    QCOMPARE(byHour[23], 7.25);
    QCOMPARE(byHour[0], 1.75);
}

void TestReportsQueries::emptyRange()
{
    TestDb t;
    ReportsService& reports = t.container->reportsProvider();
    const QVariantMap summary = reports.getSummary(kDayStart, kDayEnd);
    QCOMPARE(summary[QStringLiteral("ventasTotales")].toDouble(), 0.0);
    QCOMPARE(summary[QStringLiteral("numVentas")].toLongLong(), 0);
    QCOMPARE(summary[QStringLiteral("productosVendidos")].toLongLong(), 0);
    QCOMPARE(summary[QStringLiteral("ganancias")].toDouble(), 0.0);
    QVERIFY(reports.getTopProductsInRange(kDayStart, kDayEnd).isEmpty());
    QVERIFY(reports.getSalesByDayInRange(kDayStart, kDayEnd).isEmpty());
    QVERIFY(reports.getSalesByHourInRange(kDayStart, kDayEnd).isEmpty());
    const QVariantMap stats = reports.getPaymentMethodStatsInRange(kDayStart, kDayEnd);
    // With no debts either, every payment-method count and total is zero.
    for (const QString& key : stats.keys()) QCOMPARE(stats[key].toDouble(), 0.0);
}

QTEST_GUILESS_MAIN(TestReportsQueries)
#include "tst_reports_queries.moc"

namespace {
// Every number written out with all its digits, so two answers are compared exactly.
QString exact(const QVariant& v)
{
    // Seventeen significant digits are enough to tell any two different doubles apart, so values
    // that differ only in the last bit of their sums still compare unequal.
    if (v.typeId() == QMetaType::Double) return QString::number(v.toDouble(), 'g', 17);
    return v.toString();
}

// Turns every figure into one labelled line, summary and maps in key order and top products in
// list order. When two answers differ, QCOMPARE then points at the first line that does not match.
QStringList flatten(const QVariantMap& summary, const QMap<int, double>& byHour, const QMap<QString, double>& byDay,
                    const QList<QVariantMap>& top, const QVariantMap& payments)
{
    QStringList out;
    for (auto it = summary.begin(); it != summary.end(); ++it) out << "summary " + it.key() + " " + exact(*it);
    for (auto it = byHour.begin(); it != byHour.end(); ++it)
        out << QStringLiteral("hour %1 ").arg(it.key()) + exact(*it);
    for (auto it = byDay.begin(); it != byDay.end(); ++it) out << "day " + it.key() + " " + exact(*it);
    for (const QVariantMap& p : top)
        out << "top " + exact(p["nombre"]) + " " + exact(p["cantidad"]) + " " + exact(p["total"]);
    for (auto it = payments.begin(); it != payments.end(); ++it) out << "payments " + it.key() + " " + exact(*it);
    return out;
}
} // namespace

void TestReportsQueries::rangeFiguresAreTheSingleQueriesAnswers_data()
{
    QTest::addColumn<int>("seed");
    QTest::addColumn<int>("moreProducts");
    // Four random databases, with no extra products.
    for (int seed : {1, 2, 3, 4}) QTest::newRow(qPrintable(QStringLiteral("seed %1").arg(seed))) << seed << 0;
    // Enough products sold for the purchase prices to be read as a whole table.
    QTest::newRow("2,100 products sold") << 5 << 2100;
}

void TestReportsQueries::rangeFiguresAreTheSingleQueriesAnswers()
{
    // Many ties in units, prices whose sums depend on the order they are added in, renamed and
    // deleted products, manual lines spelled every way LIKE 'manual_%' takes or refuses, and
    // sales stamped at the same instant.
    QFETCH(int, seed);
    QFETCH(int, moreProducts);
    // A fixed seed gives the same database on every run, so a failure can be reproduced.
    std::mt19937 rng{quint32(seed)};
    // Returns a value from 0 to n − 1.
    auto pick = [&](int n) { return int(rng() % quint32(n)); };
    TestDb t;
    Database& db = t.db();
    session(db, QStringLiteral("s-open"), QStringLiteral("2024-03-03T08:00:00.000"), 100);
    // Only the first seven ids get product rows. The gone ids never have one, and the rest are
    // spelled so that some fit the pattern LIKE 'manual_%' and some do not; in LIKE, '_' matches
    // any single character.
    const QStringList ids{"p1", "p2", "p3", "p4", "p5", "p6", "p7", "gone1", "gone2",
                          "manual_1", "MANUAL_2", "Manual-x", "manual", "manuel_3"};
    // Purchase prices are multiples of 0.1 up to 3.0, chosen by the generator.
    for (const QString& id : ids.mid(0, 7)) product(db, id, "Producto " + id, 0.1 * (1 + pick(30)), 9.99);
    {
        // Wraps the 2,100 product and sale inserts in one transaction.
        Transaction tx(db);
        for (int n = 0; n < moreProducts; ++n) {
            const QString id = QStringLiteral("q%1").arg(n);
            product(db, id, "Producto " + id, 0.1 * (1 + pick(30)), 9.99);
            sale(db, QStringLiteral("w%1").arg(n), QStringLiteral("2024-03-04T10:00:00.000"), 0.5, QStringLiteral("efectivo"),
                 {{id, QStringLiteral("Producto ") + id, 1 + pick(2), 0.1 * (1 + pick(40))}});
        }
        tx.commit();
    }
    // Product rows under the ids "manual" and "manual_1", so both spellings exist as catalogue
    // products as well.
    product(db, QStringLiteral("manual"), QStringLiteral("Con id corto"), 0.3, 1);
    product(db, QStringLiteral("manual_1"), QStringLiteral("Con id manual"), 0.3, 1);
    const QStringList tipos{"efectivo", "tarjeta", "fiado", "efectivo"};
    QString fecha;
    for (int n = 0; n < 400; ++n) {
        // One sale in eight shares the previous one's instant.
        if (fecha.isEmpty() || pick(8) != 0)
            fecha = QDateTime(QDate(2024, 3, 3 + pick(3)), QTime(pick(24), pick(60), pick(60), pick(1000)))
                        .toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss.zzz"));
        QList<Line> lines;
        double total = 0;
        for (int k = 0, count = 1 + pick(3); k < count; ++k) {
            const QString id = ids[pick(int(ids.size()))];
            const double price = 0.1 * (1 + pick(40));
            const qint64 qty = 1 + pick(3);
            // The same id is sold under two names across sales, standing for a renamed product.
            lines.append(Line{id, QString::fromLatin1(pick(2) ? "Nombre A " : "Nombre B ") + id, qty, price});
            // The sale total is the sum of quantity × price over its lines.
            total += double(qty) * price;
        }
        sale(db, QStringLiteral("v%1").arg(n), fecha, total, tipos[pick(4)], lines);
        // About one sale in ten also records a payment on credit at the same instant, by card or
        // in cash.
        if (pick(10) == 0)
            movement(db, QStringLiteral("s-open"), QStringLiteral("entrada"),
                     pick(2) ? QStringLiteral("Abono de fiado") : QStringLiteral("Pago de fiado"), 0.1 * (1 + pick(90)),
                     pick(2) ? QStringLiteral("tarjeta") : QStringLiteral("efectivo"), fecha);
    }
    debt(db, QStringLiteral("d1"), QStringLiteral("Ana"), 50, 20.5);

    ReportsService& reports = t.container->reportsProvider();
    // The ranges are the whole month, a single day, a window crossing midnight from March 4 to 5,
    // and a day with no data.
    const QList<QPair<QString, QString>> ranges{
        {QStringLiteral("2024-03-01T00:00:00.000"), QStringLiteral("2024-03-31T23:59:59.999999")},
        {QStringLiteral("2024-03-04T00:00:00.000"), QStringLiteral("2024-03-04T23:59:59.999999")},
        {QStringLiteral("2024-03-04T12:30:00.000"), QStringLiteral("2024-03-05T06:00:00.000")},
        {QStringLiteral("2024-04-01T00:00:00.000"), QStringLiteral("2024-04-01T23:59:59.999999")},
    };
    for (const auto& [start, end] : ranges) {
        // The combined figures must match, digit for digit, the answer of each separate query over
        // the same range.
        const ReportsService::RangeFigures f = reports.getRangeFigures(start, end);
        QCOMPARE(flatten(f.summary, f.salesByHour, f.salesByDay, f.topProducts, f.paymentStats),
                 flatten(reports.getSummary(start, end), reports.getSalesByHourInRange(start, end),
                         reports.getSalesByDayInRange(start, end), reports.getTopProductsInRange(start, end),
                         reports.getPaymentMethodStatsInRange(start, end)));
    }
}
