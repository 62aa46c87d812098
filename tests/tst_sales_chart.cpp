/*
 * Exercises the sales dashboard's format helpers and chart widgets with Qt Test: compact currency
 * text, axis step choice, curve smoothing, the line, bar, pie and payment-method charts, and a
 * dashboard card. Each data-driven pair has a _data slot that declares columns and rows, and a
 * slot of the same name that reads them back with QFETCH in column order. Widget tests build a
 * chart from plain maps, size and paint it once through shown(), then check its title, badge, plot
 * series, drawn labels and tooltips before deleting it. The helpers in the anonymous namespace
 * build inputs and collect drawn or child-label text to compare.
 */
#include "core/format.h"
#include "widgets/dashboard_card.h"
#include "widgets/sales_chart.h"

#include <QLabel>
#include <QtTest>

#include <cmath>
#include <limits>

using namespace sales_chart;

using DayTotals = QMap<QString, double>;

namespace {

// Days with sales from the first day on, one a day, each totalling 100 + its position.
QMap<QString, double> days(const QDate& first, int count)
{
    // Keys are ISO date text, so the map's string order is also calendar order. For example, a
    // first day of 2024-03-01 and a count of 3 give 2024-03-01, 2024-03-02 and 2024-03-03.
    QMap<QString, double> byDay;
    for (int i = 0; i < count; ++i) byDay.insert(first.addDays(i).toString(Qt::ISODate), 100 + i);
    return byDay;
}

// Keeps only the text half of each drawn label pair and drops the geometry, so the result can be
// compared with a plain string list.
QStringList drawnLabels(ChartPlot* plot)
{
    QStringList texts;
    for (const auto& label : plot->drawnXLabels()) texts << label.first;
    return texts;
}

template <class W>
W* shown(W* widget, int width = 520)
{
    // Only the width varies. The height stays at the widget's own hint, and the default of 520 is
    // overridden to 900 and 560 by the bar tests.
    widget->resize(width, widget->sizeHint().height());
    widget->grab(); // paints once: no path may fail on the data
    return widget;
}

// The comparison relies on the order findChildren returns; the payment rows expect cash, card,
// then debt.
QStringList methodShares(QWidget* chart)
{
    QStringList shares;
    for (QLabel* label : chart->findChildren<QLabel*>(QStringLiteral("methodShare"))) shares << label->text();
    return shares;
}

} // namespace

class TestSalesChart : public QObject {
    Q_OBJECT

private slots:
    void compactCurrency_data();
    void compactCurrency();
    void niceIntervalAndAxis_data();
    void niceIntervalAndAxis();
    void smoothingNeverOvershoots();

    void lineChart_data();
    void lineChart();
    void barChartModes_data();
    void barChartModes();
    void manyMonthsKeepBarsAndLabelsApart();

    void pieChart();
    void pieChartEmptyStates();
    void paymentChart_data();
    void paymentChart();

    void dashboardCardShrinksLongValues();
};

void TestSalesChart::compactCurrency_data()
{
    QTest::addColumn<double>("amount");
    QTest::addColumn<QString>("text");
    QTest::newRow("0") << 0.0 << "$0";
    // Below one thousand the amount is cut, not rounded: 999.99 shows as $999.
    QTest::newRow("999.99") << 999.99 << "$999";
    QTest::newRow("1,000") << 1000.0 << "$1.0k";
    QTest::newRow("1,500") << 1500.0 << "$1.5k";
    // 9999 rounds to 10.0 thousand but keeps one decimal. From 12,300 up the decimal is dropped,
    // and 999,999 stays in thousands as $1000k instead of moving to millions.
    QTest::newRow("9,999") << 9999.0 << "$10.0k";
    QTest::newRow("12,300") << 12300.0 << "$12k";
    QTest::newRow("999,999") << 999999.0 << "$1000k";
    QTest::newRow("2,500,000") << 2500000.0 << "$2.5M";
    // NaN renders as zero rather than as "nan".
    QTest::newRow("not a number") << std::numeric_limits<double>::quiet_NaN() << "$0";
}

void TestSalesChart::compactCurrency()
{
    QFETCH(double, amount);
    QFETCH(QString, text);
    QCOMPARE(_formatCompactCurrency(amount), text);
}

void TestSalesChart::niceIntervalAndAxis_data()
{
    QTest::addColumn<double>("largest");
    QTest::addColumn<double>("step");
    QTest::addColumn<double>("top");
    // A largest value that is zero, negative, infinite or NaN always falls back to a step of 100
    // and a top of 100.
    QTest::newRow("0") << 0.0 << 100.0 << 100.0;
    QTest::newRow("negative") << -20.0 << 100.0 << 100.0;
    // The top is a multiple of the step at or above the largest value: 1234 with a step of 500
    // gives 1500, and 4001 with a step of 2000 gives 6000. A value already on a multiple, such as
    // 4, is its own top.
    QTest::newRow("1,234") << 1234.0 << 500.0 << 1500.0;
    QTest::newRow("50") << 50.0 << 20.0 << 60.0;
    QTest::newRow("4") << 4.0 << 1.0 << 4.0;
    QTest::newRow("350") << 350.0 << 100.0 << 400.0;
    QTest::newRow("4,001") << 4001.0 << 2000.0 << 6000.0;
    QTest::newRow("0.3") << 0.3 << 0.1 << 0.3;
    QTest::newRow("infinite") << std::numeric_limits<double>::infinity() << 100.0 << 100.0;
    QTest::newRow("not a number") << std::numeric_limits<double>::quiet_NaN() << 100.0 << 100.0;
}

void TestSalesChart::niceIntervalAndAxis()
{
    QFETCH(double, largest);
    QFETCH(double, step);
    QFETCH(double, top);
    QCOMPARE(_niceInterval(largest), step);
    const ValueAxis axis = valueAxis(largest);
    QCOMPARE(axis.step, step);
    // The top is compared with a tolerance because the 0.3 row lands on 3 × 0.1, which is not
    // exactly 0.3 in binary.
    QVERIFY(qAbs(axis.max - top) < 1e-9);
}

void TestSalesChart::smoothingNeverOvershoots()
{
    // A peak, a plateau, a drop to zero and a climb: every segment must stay between its ends.
    const QList<QPointF> points{{0, 10}, {1, 80}, {2, 80}, {3, 0}, {4, 5}, {5, 100}, {6, 20}};
    const QPainterPath path = smoothPath(points);
    for (int i = 0; i < points.size() - 1; ++i) {
        const double lo = std::min(points[i].y(), points[i + 1].y());
        const double hi = std::max(points[i].y(), points[i + 1].y());
        for (int k = 0; k <= 100; ++k) {
            // Sample the curve across the segment's x span.
            const double t = (i + k / 100.0) / (points.size() - 1);
            const QPointF at = path.pointAtPercent(std::clamp(t, 0.0, 1.0));
            // Such stray samples are skipped rather than checked against the wrong segment's
            // bounds.
            if (at.x() < points[i].x() || at.x() > points[i + 1].x()) continue;
            QVERIFY2(at.y() >= lo - 1e-6 && at.y() <= hi + 1e-6,
                     qPrintable(QStringLiteral("segment %1 reaches %2").arg(i).arg(at.y())));
        }
    }
    // The curve passes through every point.
    QCOMPARE(path.elementCount(), 1 + 3 * (points.size() - 1));
    // Each segment is one cubic: a moveTo plus three elements per segment, so point i ends at
    // element 3·i. With 7 points there are 19 elements, and the last point is element 18.
    for (int i = 0; i < points.size(); ++i) {
        const QPainterPath::Element e = path.elementAt(i == 0 ? 0 : 3 * i);
        QCOMPARE(QPointF(e.x, e.y), points[i]);
    }
}

void TestSalesChart::lineChart_data()
{
    QTest::addColumn<QVariantMap>("byHour"); // hour text -> total
    QTest::addColumn<QString>("badge");
    QTest::addColumn<double>("xMin");
    QTest::addColumn<double>("xMax");
    QTest::addColumn<QStringList>("labels");
    QTest::addColumn<double>("axisTop");

    // With no hours there is no badge and no plot; the remaining columns are unused.
    QTest::newRow("no hours") << QVariantMap{} << "" << 0.0 << 0.0 << QStringList{} << 0.0;
    // A lone hour is padded by one hour on each side, so 14 spans 13 to 15 and gets three labels.
    QTest::newRow("one hour") << QVariantMap{{"14", 1500.0}} << "Pico: 14:00h ($1.5k)" << 13.0 << 15.0
                              << QStringList{"13h", "14h", "15h"} << 1500.0;
    // Padding stops at the day's ends: hour 0 spans 0 to 1 and hour 23 spans 22 to 23. A peak of
    // 50 gets a step of 20 and a top of 60.
    QTest::newRow("midnight alone") << QVariantMap{{"0", 50.0}} << "Pico: 0:00h ($50)" << 0.0 << 1.0
                                    << QStringList{"0h", "1h"} << 60.0;
    QTest::newRow("last hour alone") << QVariantMap{{"23", 50.0}} << "Pico: 23:00h ($50)" << 22.0 << 23.0
                                     << QStringList{"22h", "23h"} << 60.0;
    // Hours 9 and 15 both reach 500, and the badge names 9, the lowest key in the numerically
    // ordered input map.
    QTest::newRow("tie goes to the earliest hour")
        << QVariantMap{{"15", 500.0}, {"9", 500.0}, {"12", 120.0}} << "Pico: 9:00h ($500)" << 9.0 << 15.0
        << QStringList{"9h", "10h", "11h", "12h", "13h", "14h", "15h"} << 600.0;
    QVariantMap twelve;
    // Twelve hours, 8 through 19, total 100 × hour. The peak is 19 at $1.9k, and the labels thin
    // to every second hour.
    for (int h = 8; h < 20; ++h) twelve.insert(QString::number(h), 100.0 * h);
    QTest::newRow("twelve hours label every second hour")
        << twelve << "Pico: 19:00h ($1.9k)" << 8.0 << 19.0
        << QStringList{"8h", "10h", "12h", "14h", "16h", "18h"} << 2000.0;
    // A NaN total still gives a plot, with the badge reading $0 and an axis top of 100.
    QTest::newRow("a total that is not a number")
        << QVariantMap{{"10", std::numeric_limits<double>::quiet_NaN()}} << "Pico: 10:00h ($0)" << 9.0 << 11.0
        << QStringList{"9h", "10h", "11h"} << 100.0;
}

void TestSalesChart::lineChart()
{
    QFETCH(QVariantMap, byHour);
    QFETCH(QString, badge);
    QFETCH(double, xMin);
    QFETCH(double, xMax);
    QFETCH(QStringList, labels);
    QFETCH(double, axisTop);

    QMap<int, double> input;
    // The QVariantMap keys are text, so they are converted to int. The resulting QMap<int> sorts 9
    // before 12, unlike the string order.
    for (auto it = byHour.cbegin(); it != byHour.cend(); ++it) input.insert(it.key().toInt(), it.value().toDouble());
    auto* chart = shown(new SalesLineChart(input));
    QCOMPARE(chart->title(), QStringLiteral("Ventas por Hora"));
    QCOMPARE(chart->badgeText(), badge);
    if (input.isEmpty()) {
        QCOMPARE(chart->emptyText(), QStringLiteral("Sin datos en este período"));
        QVERIFY(!chart->plot());
        delete chart;
        return;
    }
    ChartPlot* plot = chart->plot();
    QVERIFY(plot);
    QCOMPARE(plot->series().xMin, xMin);
    QCOMPARE(plot->series().xMax, xMax);
    QCOMPARE(drawnLabels(plot), labels);
    QCOMPARE(plot->series().axis.max, axisTop);
    // Every row has at most 12 hours, so dots are expected throughout. The check pins the rule
    // that dots appear only below 17 hours.
    QCOMPARE(plot->series().dots, input.size() < 17);
    // The first line of the first point's tooltip names the earliest hour.
    QCOMPARE(plot->tooltipFor(0).section(QLatin1Char('\n'), 0, 0),
             QStringLiteral("%1:00 hrs").arg(input.firstKey()));
    delete chart;
}

void TestSalesChart::barChartModes_data()
{
    QTest::addColumn<DayTotals>("byDay");
    QTest::addColumn<int>("mode");
    QTest::addColumn<QString>("title");
    QTest::addColumn<QString>("badge");
    QTest::addColumn<QStringList>("labels");
    QTest::addColumn<double>("barWidth");

    using M = SalesBarChart::Mode;
    // An empty map gives the Empty mode with the day title and no badge; the remaining columns are
    // unused.
    QTest::newRow("no days") << QMap<QString, double>{} << int(M::Empty) << QString::fromUtf8("Ventas por Día") << ""
                             << QStringList{} << 0.0;
    // Up to 7 days the bars are 22 px wide at a 900 px width. At 8 days they narrow to 16 px, and
    // at 13 days to 12 px.
    QTest::newRow("one day") << days(QDate(2024, 3, 4), 1) << int(M::DailyBars) << QString::fromUtf8("Ventas por Día")
                             << QString::fromUtf8("1 días") << QStringList{"04/03"} << 22.0;
    QTest::newRow("7 days") << days(QDate(2024, 3, 1), 7) << int(M::DailyBars) << QString::fromUtf8("Ventas por Día")
                            << QString::fromUtf8("7 días")
                            << QStringList{"01/03", "02/03", "03/03", "04/03", "05/03", "06/03", "07/03"} << 22.0;
    QTest::newRow("8 days") << days(QDate(2024, 3, 1), 8) << int(M::DailyBars) << QString::fromUtf8("Ventas por Día")
                            << QString::fromUtf8("8 días")
                            << QStringList{"01/03", "02/03", "03/03", "04/03", "05/03", "06/03", "07/03", "08/03"}
                            << 16.0;
    // An empty label list means the labels are not checked for this row.
    QTest::newRow("13 days") << days(QDate(2024, 3, 1), 13) << int(M::DailyBars) << QString::fromUtf8("Ventas por Día")
                             << QString::fromUtf8("13 días") << QStringList{} << 12.0;
    // From 15 days the chart switches to an area plot with thinned labels: every 3rd day at 15
    // days, every 4th at 20, and every 8th at 45.
    QTest::newRow("15 days: area") << days(QDate(2024, 3, 1), 15) << int(M::DailyArea)
                                   << QString::fromUtf8("Ventas por Día") << QString::fromUtf8("15 días")
                                   << QStringList{"01/03", "04/03", "07/03", "10/03", "13/03"} << 0.0;
    QTest::newRow("20 days: area") << days(QDate(2024, 2, 20), 20) << int(M::DailyArea)
                                   << QString::fromUtf8("Ventas por Día") << QString::fromUtf8("20 días")
                                   << QStringList{"20/02", "24/02", "28/02", "03/03", "07/03"} << 0.0;
    QTest::newRow("45 days: still area") << days(QDate(2024, 1, 1), 45) << int(M::DailyArea)
                                         << QString::fromUtf8("Ventas por Día") << QString::fromUtf8("45 días")
                                         << QStringList{"01/01", "09/01", "17/01", "25/01", "02/02", "10/02"} << 0.0;
    // 46 days is the first row grouped by month. Starting 1 January, it covers January and
    // February, so the badge reads 2 meses.
    QTest::newRow("46 days: months") << days(QDate(2024, 1, 1), 46) << int(M::MonthlyBars)
                                     << QStringLiteral("Ventas por Mes") << QStringLiteral("2 meses")
                                     << QStringList{"Ene", "Feb"} << 22.0;
    // 60 days from 10 January 2024 end on 9 March, touching three months.
    QTest::newRow("60 days: months") << days(QDate(2024, 1, 10), 60) << int(M::MonthlyBars)
                                     << QStringLiteral("Ventas por Mes") << QStringLiteral("3 meses")
                                     << QStringList{"Ene", "Feb", "Mar"} << 22.0;
    // 400 days from March 2023 cover 14 months, and both Marches carry the same short label.
    QTest::newRow("two years repeat a month") << days(QDate(2023, 3, 1), 400) << int(M::MonthlyBars)
                                              << QStringLiteral("Ventas por Mes") << QStringLiteral("14 meses")
                                              << QStringList{} << 12.0;
}

void TestSalesChart::barChartModes()
{
    QFETCH(DayTotals, byDay);
    QFETCH(int, mode);
    QFETCH(QString, title);
    QFETCH(QString, badge);
    QFETCH(QStringList, labels);
    QFETCH(double, barWidth);

    auto* chart = shown(new SalesBarChart(byDay), 900);
    QCOMPARE(int(chart->mode()), mode);
    QCOMPARE(chart->title(), title);
    QCOMPARE(chart->badgeText(), badge);
    if (chart->mode() == SalesBarChart::Mode::Empty) {
        QCOMPARE(chart->emptyText(), QStringLiteral("Sin datos en este período"));
        delete chart;
        return;
    }
    ChartPlot* plot = chart->plot();
    // Rows with an empty expected list skip the label check.
    if (!labels.isEmpty()) QCOMPARE(drawnLabels(plot), labels);
    // The area mode has no bars, so its width column is ignored.
    if (chart->mode() != SalesBarChart::Mode::DailyArea) QCOMPARE(plot->series().barWidth, barWidth);
    if (chart->mode() == SalesBarChart::Mode::MonthlyBars && chart->entries().size() == 14) {
        // March of both years reads "Mar".
        QCOMPARE(plot->series().xLabels.first().second, QStringLiteral("Mar"));
        QCOMPARE(plot->series().xLabels.at(12).second, QStringLiteral("Mar"));
    }
    // Tooltips: the label, a line break, the total in currency.
    QCOMPARE(plot->tooltipFor(999).section(QLatin1Char('\n'), 1), formatCurrencyMx(chart->entries().last().second));
    delete chart;
}

void TestSalesChart::manyMonthsKeepBarsAndLabelsApart()
{
    // A custom range since 2020: about 75 months.
    auto* chart = shown(new SalesBarChart(days(QDate(2020, 1, 1), 2280)), 560);
    QCOMPARE(chart->mode(), SalesBarChart::Mode::MonthlyBars);
    QCOMPARE(chart->entries().size(), 75);
    ChartPlot* plot = chart->plot();
    // Each month's share of the plot width. A bar must stay narrower than this so that
    // neighbouring bars do not touch.
    const double slot = plot->plotRect().width() / 75;
    QVERIFY2(plot->drawnBarWidth() < slot, qPrintable(QStringLiteral("%1 >= %2").arg(plot->drawnBarWidth()).arg(slot)));
    QVERIFY(plot->drawnBarWidth() > 0);
    const auto labels = plot->drawnXLabels();
    QVERIFY(labels.size() > 1 && labels.size() < 75);
    // Fewer labels than months are drawn, and each label's rectangle must clear its left
    // neighbour.
    for (int i = 1; i < labels.size(); ++i) QVERIFY(!labels[i].second.intersects(labels[i - 1].second));
    delete chart;
}

void TestSalesChart::pieChart()
{
    // 92 units; the last product's 8 units (8.7 %) get no label but keep their legend row.
    const QList<QVariantMap> products{
        {{"nombre", "Refresco"}, {"cantidad", 40}, {"total", 600.0}},
        {{"nombre", "Pan"}, {"cantidad", 24}, {"total", 240.0}},
        {{"nombre", "Leche"}, {"cantidad", 12}, {"total", 336.0}},
        {{"nombre", "Galletas"}, {"cantidad", 8}, {"total", 112.0}},
        {{"nombre", "Chicles"}, {"cantidad", 8}, {"total", 16.0}},
    };
    auto* chart = shown(new SalesPieChart(products));
    QCOMPARE(chart->title(), QStringLiteral("Top 5 Productos"));
    RingChart* ring = chart->ring();
    QVERIFY(ring);
    QCOMPARE(ring->centreCaption(), QStringLiteral("Top 5"));
    QCOMPARE(ring->centreValue(), QStringLiteral("92"));
    QCOMPARE(ring->gap(), 2.0);
    QStringList labels;
    for (const RingChart::Section& s : ring->sections()) labels << s.label;
    // Shares come from units, not money: Pan's 24 of 92 units gives 26% even though Leche earns
    // more. Both 8-unit rows, at 8.7%, get empty labels.
    QCOMPARE(labels, (QStringList{"43%", "26%", "13%", "", ""}));
    // Section colours follow seriesColor by row position.
    QCOMPARE(ring->sections().at(1).color, seriesColor(1));
    QStringList units;
    for (QLabel* l : chart->findChildren<QLabel*>(QStringLiteral("legendUnits"))) units << l->text();
    QCOMPARE(units, (QStringList{"40 uds", "24 uds", "12 uds", "8 uds", "8 uds"}));
    delete chart;
}

void TestSalesChart::pieChartEmptyStates()
{
    auto* none = shown(new SalesPieChart({}));
    QCOMPARE(none->emptyText(), QStringLiteral("Sin datos"));
    QVERIFY(!none->ring());
    delete none;
    // Rows whose units add up to nothing have no shares to draw.
    auto* zero = shown(new SalesPieChart({{{"nombre", "Ajuste"}, {"cantidad", 0}, {"total", 0.0}}}));
    QCOMPARE(zero->emptyText(), QStringLiteral("Sin datos"));
    QVERIFY(!zero->ring());
    delete zero;
}

void TestSalesChart::paymentChart_data()
{
    QTest::addColumn<QVariantMap>("stats");
    QTest::addColumn<QString>("badge");
    QTest::addColumn<QStringList>("sectionLabels");
    QTest::addColumn<double>("gap");
    QTest::addColumn<bool>("placeholder");
    QTest::addColumn<QString>("centre");
    QTest::addColumn<QStringList>("shares");

    // Totals of 700, 250 and 50 make 1000. The badge is card over cash plus card, 250 / 950 =
    // 26.3%. The centre shows the $950 collected without debt. Debt's 5% section gets no label,
    // while the shares list shows all three.
    QTest::newRow("mixed") << QVariantMap{{"efectivoTotal", 700.0}, {"efectivoCount", 7}, {"tarjetaTotal", 250.0},
                                          {"tarjetaCount", 2}, {"deudaTotal", 50.0}, {"deudaCount", 1}}
                           << "Tarjeta: 26.3%" << QStringList{"70%", "25%", ""} << 2.0 << false << "$950"
                           << QStringList{"70%", "25%", "5%"};
    // A single section is drawn with no gap, in this row and in the two below.
    QTest::newRow("card only") << QVariantMap{{"tarjetaTotal", 300.0}, {"tarjetaCount", 3}} << "Tarjeta: 100.0%"
                               << QStringList{"100%"} << 0.0 << false << "$300" << QStringList{"0%", "100%", "0%"};
    // With no totals the chart is a placeholder: one unlabelled section, all shares 0%.
    QTest::newRow("nothing") << QVariantMap{} << "Tarjeta: 0.0%" << QStringList{""} << 0.0 << true << "$0"
                             << QStringList{"0%", "0%", "0%"};
    // Debt alone fills the ring, but the centre stays $0 because debt is not counted as collected.
    QTest::newRow("debt only") << QVariantMap{{"deudaTotal", 1200.0}, {"deudaCount", 2}} << "Tarjeta: 0.0%"
                               << QStringList{"100%"} << 0.0 << false << "$0" << QStringList{"0%", "0%", "100%"};
}

void TestSalesChart::paymentChart()
{
    QFETCH(QVariantMap, stats);
    QFETCH(QString, badge);
    QFETCH(QStringList, sectionLabels);
    QFETCH(double, gap);
    QFETCH(bool, placeholder);
    QFETCH(QString, centre);
    QFETCH(QStringList, shares);

    auto* chart = shown(new PaymentMethodComparisonChart(stats));
    QCOMPARE(chart->title(), QStringLiteral("Efectivo vs Tarjeta y Deuda"));
    QCOMPARE(chart->badgeText(), badge);
    QCOMPARE(chart->isPlaceholder(), placeholder);
    QStringList labels;
    for (const RingChart::Section& s : chart->ring()->sections()) labels << s.label;
    QCOMPARE(labels, sectionLabels);
    QCOMPARE(chart->ring()->gap(), gap);
    QCOMPARE(chart->ring()->centreCaption(), QStringLiteral("Cobrado"));
    QCOMPARE(chart->ring()->centreValue(), centre);
    QCOMPARE(methodShares(chart), shares);
    delete chart;
}

void TestSalesChart::dashboardCardShrinksLongValues()
{
    DashboardCard card(Icon::Cash, QStringLiteral("Ventas del período"), QStringLiteral("$12,345,678.90"),
                       QStringLiteral("Margen: 12.5%"), Qt::green);
    // At 140 px wide the long amount must be drawn below 19 points to fit.
    card.resize(140, 130);
    card.show();
    QVERIFY(QTest::qWaitForWindowExposed(&card));
    auto* value = card.findChild<FitLabel*>(QStringLiteral("cardValue"));
    QVERIFY(value->drawnPointSize() < 19);
    // Shrinking changes only the drawn size; the stored value and subtitle keep their full text.
    QCOMPARE(card.value(), QStringLiteral("$12,345,678.90"));
    QCOMPARE(card.subtitle(), QStringLiteral("Margen: 12.5%"));
    card.resize(900, 130);
    // Lets the resize be handled before the point size is read again, now back at the full 19.
    QCoreApplication::processEvents();
    QCOMPARE(value->drawnPointSize(), 19.0);
}

QTEST_MAIN(TestSalesChart)
#include "tst_sales_chart.moc"
