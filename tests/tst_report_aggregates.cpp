// The reports' per-day figures against the one pass over the sales: a shop's year and a half
// of sales written by the real counter (cash, card, credit, manual and weighed lines, half-cent
// prices), a void and partial returns written by the corrections, a renamed, a repriced and a
// deleted product; every kind of range, from one day to five years.
#include "money_fixture.h"
#include "report_fixtures.h"

#include "core/database/report_aggregates.h"
#include "providers/auth_provider.h"
#include "providers/cart_provider.h"
#include "providers/cash_provider.h"
#include "providers/inventory_provider.h"
#include "providers/sales_provider.h"
#include "repositories/sales_repository.h"
#include "services/correction_service.h"
#include "widgets/upgrade_progress.h"

#include <QLabel>
#include <QProgressBar>

#include <QTemporaryDir>
#include <QTest>

#include <memory>

namespace {

Product manualLine(const QString& nombre, double precio)
{
    // As the counter makes them: plenty of stock, matching no stored product.
    return money::product(QStringLiteral("manual_") + newUuid(), nombre, 999, precio);
}

} // namespace

class TestReportAggregates : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void figuresFromDaysAreTheOnePass_data();
    void figuresFromDaysAreTheOnePass();
    void theBuildAgreesWithWhatTheWritersKept();
    void upgradeWindowShowsOnlyAfterASecond();
    void openingOnAWorkerHandsTheFileBack();

private:
    ProviderContainer& c() { return *t_->container; }
    Sale sell(const QDateTime& when, const QList<QPair<Product, int>>& lines, const QString& tipo);
    QList<QPair<QString, QString>> ranges() const;

    std::unique_ptr<TestDb> t_;
    User admin_;
};

Sale TestReportAggregates::sell(const QDateTime& when, const QList<QPair<Product, int>>& lines, const QString& tipo)
{
    for (const auto& [p, units] : lines)
        for (int i = 0; i < units; ++i) c().cartByAccountProvider(0).addProduct(p);
    t_->clock.set(when);
    if (tipo == QLatin1String("fiado"))
        return c().salesProvider().processCreditSale(0, CreditAccountChoice::newAccount(QStringLiteral("Rosa"))).sale;
    return c().salesProvider().processSale(0, tipo);
}

void TestReportAggregates::initTestCase()
{
    t_ = std::make_unique<TestDb>();
    TestDb& t = *t_;
    admin_ = money::user(t, "admin");
    c().authProvider().set(admin_);
    t.clock.set(QDateTime(QDate(2023, 12, 1), QTime(7, 0)));
    c().cashSessionProvider().openSession(admin_.id, 500);

    const Product arroz = money::storeProduct(t, "arroz", "Arroz", 900, 12.50);
    const Product leche = money::storeProduct(t, "leche", "Leche", 900, 10.005);
    const Product pan = money::storeProduct(t, "pan", "Pan", 900, 2.675);
    const Product atun = money::storeProduct(t, "atun", "Atún", 900, 1.115);
    c().inventoryProvider().loadProducts();
    const Product bolsa = manualLine(QStringLiteral("Bolsa"), 0.125);
    const Product queso = manualLine(QStringLiteral("Queso 0.375 kg"), 37.485);

    // Sales on days that cross a year, months and a leap day, at every part of the day.
    const QList<QDate> days{QDate(2023, 12, 30), QDate(2023, 12, 31), QDate(2024, 1, 1),  QDate(2024, 2, 28),
                            QDate(2024, 2, 29),  QDate(2024, 3, 1),   QDate(2024, 3, 3),  QDate(2024, 7, 15),
                            QDate(2024, 12, 31), QDate(2025, 1, 1),   QDate(2025, 1, 2),  QDate(2025, 3, 31)};
    const QStringList tipos{"efectivo", "tarjeta", "fiado"};
    QList<Sale> sold;
    int n = 0;
    for (const QDate& day : days) {
        for (const QTime& at : {QTime(0, 0), QTime(8, 15, 30, 1), QTime(13, 59), QTime(23, 59, 59, 999)}) {
            ++n;
            QList<QPair<Product, int>> lines{{n % 2 ? arroz : leche, 1 + n % 3}};
            if (n % 3 == 0) lines.append({pan, 2});
            if (n % 4 == 1) lines.append({atun, 5});
            if (n % 5 == 2) lines.append({bolsa, 3});
            if (n % 7 == 3) lines.append({queso, 1});
            sold.append(sell(QDateTime(day, at), lines, tipos[n % 3]));
        }
    }
    // The register pays cash refunds: it is open the whole time.
    auto byAdmin = [&](const QString& saleId) {
        t.clock.advanceMicros(1000);
        return CorrectionRequest{saleId, admin_.id, admin_.id, QStringLiteral("Error de cobro")};
    };
    auto itemOf = [&](const Sale& sale, const QString& productId) {
        return t.db().query(QStringLiteral("SELECT id FROM sale_items WHERE id_venta = ? AND id_producto = ?"),
                            {sale.id, productId}).first().value(QStringLiteral("id")).toString();
    };
    CorrectionService& corrections = c().correctionProvider();
    // A cash sale voided, after one of its units came back; a card sale and a credit sale
    // partly returned (a return counts against its sale's day, whenever it is made).
    corrections.returnItems(byAdmin(sold[8].id), {{itemOf(sold[8], QStringLiteral("arroz")), 1}});
    corrections.voidSale(byAdmin(sold[8].id));
    corrections.returnItems(byAdmin(sold[10].id), {{itemOf(sold[10], QStringLiteral("arroz")), 1}});
    corrections.returnItems(byAdmin(sold[9].id), {{itemOf(sold[9], QStringLiteral("leche")), 1}});
    corrections.returnItems(byAdmin(sold[14].id), {{itemOf(sold[14], QStringLiteral("pan")), 2}});
    corrections.returnItems(byAdmin(sold[11].id), {{itemOf(sold[11], QStringLiteral("leche")), 1}});
    // Every unit of a product sold on one day comes back.
    corrections.returnItems(byAdmin(sold[16].id), {{itemOf(sold[16], QStringLiteral("atun")), 5}});

    // Lines written later with the product's new name: the name of a period is its earliest
    // line's, whenever written (the one written first among equal stamps).
    fixtures::sale(t.db(), QStringLiteral("julio"), QStringLiteral("2024-07-14T09:00:00.000"), 25.0,
                   QStringLiteral("efectivo"), {{QStringLiteral("arroz"), QStringLiteral("Arroz Morelos"), 2, 12.5}});
    fixtures::sale(t.db(), QStringLiteral("empate"), QStringLiteral("2024-02-29T00:00:00.000"), 25.0,
                   QStringLiteral("efectivo"), {{QStringLiteral("arroz"), QStringLiteral("Arroz Morelos"), 2, 12.5}});
    // Today's purchase prices: one product repriced, one deleted (its lines earn 10 %).
    t.db().execute(QStringLiteral("UPDATE products SET precio_compra = 3.335 WHERE id = 'leche'"));
    t.db().execute(QStringLiteral("DELETE FROM products WHERE id = 'pan'"));
    // A credit payment in the period: the payment figures read it from the cash movements.
    fixtures::movement(t.db(), c().cashSessionProvider().value()->id, QStringLiteral("entrada"),
                       QStringLiteral("Abono de fiado"), 7.5, QStringLiteral("efectivo"),
                       QStringLiteral("2024-03-01T10:00:00.000"));
}

QList<QPair<QString, QString>> TestReportAggregates::ranges() const
{
    const QString end = QStringLiteral("T23:59:59.999999"), start = QStringLiteral("T00:00:00.000");
    return {
        {"2024-02-29" + start, "2024-02-29" + end},  {"2024-02-26" + start, "2024-03-03" + end},
        {"2024-02-01" + start, "2024-02-29" + end},  {"2024-01-01" + start, "2024-12-31" + end},
        {"2024-01-01" + start, "2024-12-17" + end},  {"2021-01-01" + start, "2025-12-31" + end},
        {"2023-12-15" + start, "2025-01-20" + end},  {"2023-12-31" + start, "2025-03-31" + end},
        {"2024-02-29T12:00:00.000", "2024-03-01T12:00:00.000"}, {"2022-06-01" + start, "2022-06-30" + end},
        {"2024-03-01" + start, "2024-02-29" + end},  {"2024-07-01" + start, "2024-07-31" + end},
        {"2023-12-31T08:15:30.001", "2024-12-31T13:59:00.000"}, {"2023-12-30T13:59:00.001", "2025-03-31" + end},
    };
}

void TestReportAggregates::figuresFromDaysAreTheOnePass_data()
{
    QTest::addColumn<QString>("start");
    QTest::addColumn<QString>("end");
    const QStringList names{"a leap day",       "a week",         "a month",       "a whole year",
                            "a year so far",    "five years",     "across years",  "the whole file",
                            "cut inside days",  "no sales",       "start after end", "july",
                            "cut days around whole ones", "a cut first day"};
    const auto all = ranges();
    for (int i = 0; i < all.size(); ++i) QTest::newRow(qPrintable(names[i])) << all[i].first << all[i].second;
}

void TestReportAggregates::figuresFromDaysAreTheOnePass()
{
    QFETCH(QString, start);
    QFETCH(QString, end);
    SalesRepository sales(*t_->helper, t_->clock);
    const QStringList fromDays = fixtures::reportText(sales.getRangeReport(start, end));
    QCOMPARE(fromDays, fixtures::reportText(sales.getRangeReportOnePass(start, end)));
    const QString text = fromDays.join(QLatin1Char('\n'));
    if (QTest::currentDataTag() == QLatin1String("a leap day")) {
        // Every unit of Atún sold that day came back; Arroz keeps its first line's name.
        QVERIFY2(!text.contains(QStringLiteral("top Atún")), qPrintable(text));
        QVERIFY2(text.contains(QStringLiteral("top Arroz ")) && !text.contains(QStringLiteral("Morelos")), qPrintable(text));
    } else if (QTest::currentDataTag() == QLatin1String("july")) {
        QVERIFY2(text.contains(QStringLiteral("top Arroz Morelos 7 87.5")), qPrintable(text));
    }
}

void TestReportAggregates::theBuildAgreesWithWhatTheWritersKept()
{
    // What an upgrade builds from the stored sales is what the writers kept, sale by sale.
    SalesRepository sales(*t_->helper, t_->clock);
    QList<QStringList> kept;
    for (const auto& [start, end] : ranges()) kept << fixtures::reportText(sales.getRangeReport(start, end));
    Database& db = t_->db();
    // A voided sale leaves its day's or hour's row at no sales; the build writes none.
    const QString tables = QStringLiteral("SELECT (SELECT COUNT(*) FROM report_days WHERE ventas > 0) || ' ' || "
                                          "(SELECT COUNT(*) FROM report_hours WHERE ventas > 0) || ' ' || "
                                          "(SELECT SUM(total) FROM report_days)");
    const QString before = db.query(tables).first().first().toString();
    {
        Transaction tx(db);
        reportAggregates::build(db);
        tx.commit();
    }
    QCOMPARE(db.query(tables).first().first().toString(), before);
    int i = 0;
    for (const auto& [start, end] : ranges()) QCOMPARE(fixtures::reportText(sales.getRangeReport(start, end)), kept[i++]);
}

void TestReportAggregates::upgradeWindowShowsOnlyAfterASecond()
{
    UpgradeProgressWindow progress;
    progress.update(0, 40);
    QVERIFY(!progress.shown());
    QTest::qWait(1100);
    progress.update(12, 40);
    QVERIFY(progress.shown());
    QWidget* window = progress.window();
    QVERIFY(window->isVisible());
    QStringList texts;
    for (const QLabel* label : window->findChildren<QLabel*>()) texts << label->text();
    QVERIFY2(texts.contains(QStringLiteral("Actualizando la base de datos…")), qPrintable(texts.join('|')));
    auto* bar = window->findChild<QProgressBar*>();
    QCOMPARE(bar->maximum(), 40);
    QCOMPARE(bar->value(), 12);
    progress.update(40, 40);
    QCOMPARE(bar->value(), 40);
}

void TestReportAggregates::openingOnAWorkerHandsTheFileBack()
{
    // A version-7 file with a sale: opened on the worker, upgraded, then used on this thread;
    // a file whose upgrade fails says why here, and nothing of it was changed.
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("tendexa.db"));
    auto toVersionSeven = [&](const QString& extra) {
        DatabaseHelper current(path, testInstallSettings(dir.path()));
        Database& db = current.database();
        fixtures::sale(db, QStringLiteral("v1"), QStringLiteral("2024-05-02T10:00:00.000"), 25.0,
                       QStringLiteral("efectivo"), {{QStringLiteral("p1"), QStringLiteral("Arroz"), 2, 12.5}});
        db.executeScript(QStringLiteral("DROP TABLE report_days; PRAGMA user_version = 7;") + extra);
    };
    toVersionSeven(QStringLiteral("CREATE TABLE report_days (x INTEGER);"));
    {
        DatabaseHelper helper(path, testInstallSettings(dir.path()));
        UpgradeProgressWindow progress;
        QVERIFY_THROWS_EXCEPTION(DatabaseError, openShowingProgress(helper, progress));
    }
    {
        Database db = Database::open(path);
        QCOMPARE(db.userVersion(), 7);
        db.executeScript(QStringLiteral("DROP TABLE report_days;"));
    }
    DatabaseHelper helper(path, testInstallSettings(dir.path()));
    UpgradeProgressWindow progress;
    openShowingProgress(helper, progress);
    QCOMPARE(helper.database().userVersion(), DatabaseHelper::kSchemaVersion);
    FixedClock clock(QDateTime(QDate(2024, 5, 2), QTime(12, 0)));
    SalesRepository sales(helper, clock);
    QCOMPARE(sales.getRangeReport(QStringLiteral("2024-05-01T00:00:00.000"), QStringLiteral("2024-05-31T23:59:59.999999"))
                 .totals.ventasTotales,
             25.0);
}

QTEST_MAIN(TestReportAggregates)
#include "tst_report_aggregates.moc"
