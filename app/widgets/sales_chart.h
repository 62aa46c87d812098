#pragma once

#include "widgets/icons.h"

#include <QColor>
#include <QFrame>
#include <QList>
#include <QMap>
#include <QPainterPath>
#include <QPointF>
#include <QRectF>
#include <QString>
#include <QStringList>
#include <QVariantMap>

#include <optional>

class ElidedLabel;
class QHBoxLayout;
class QLabel;
class QVBoxLayout;

// The chart panels of the reports screen. Each panel is built from one report result and
// derives everything it draws from it; the screen builds new panels on every load.
// All four are drawn with QPainter (see ChartPlot and RingChart).
namespace sales_chart {

// "$1.5k", "$12k", "$2.5M", "$999": the axis labels and the peak and centre figures.
QString _formatCompactCurrency(double amount);
// The axis step for a chart whose largest value is maximum: 1, 2 or 5 times a power of ten.
double _niceInterval(double maximum);

// The value axis of the line and bar panels: from 0 to max with a grid line and a label at
// every step. A largest value that is not a positive finite number gives 0 to 100.
struct ValueAxis {
    double max = 100;
    double step = 100;
};
ValueAxis valueAxis(double largest);

// A smoothed curve through points sorted by x. Each segment is a cubic whose control points
// stay between the heights of its two ends, so the curve never rises above or dips below the
// data around it.
QPainterPath smoothPath(const QList<QPointF>& points, double smoothness = 0.35);

// "Ene" ... "Dic" for 1-12; empty otherwise.
QString monthAbbreviation(int month);

// Series colours of the top products ring, in order: blue, teal, orange, red, purple.
QColor seriesColor(int index);
inline constexpr QRgb kCashColor = 0xFF66BB6A;
inline constexpr QRgb kCardColor = 0xFF9575CD;
inline constexpr QRgb kDebtColor = 0xFFF5A623;

} // namespace sales_chart

// The plotting area of the line, area and bar charts: the value axis at the left, position
// labels at the bottom, horizontal grid lines, and the series.
class ChartPlot : public QWidget {
    Q_OBJECT
public:
    enum class Kind { Line, Area, Bars };
    struct Series {
        Kind kind = Kind::Line;
        QList<QPointF> points;        // x = hour or position, y = total
        double xMin = 0, xMax = 1;    // the horizontal span drawn
        sales_chart::ValueAxis axis;
        QList<std::pair<double, QString>> xLabels; // bottom labels at x positions
        QStringList tooltipTitles;    // first tooltip line of each point
        QColor color;
        double lineWidth = 3;
        bool dots = false;
        double barWidth = 22;         // the widest a bar may be
    };
    static constexpr int kHeight = 220;
    static constexpr int kLeftAxis = 52;
    static constexpr int kBottomAxis = 26;

    explicit ChartPlot(Series series, QWidget* parent = nullptr);
    const Series& series() const { return series_; }

    // Where things are drawn at the current size.
    QRectF plotRect() const;
    // The width each bar is drawn with: the series' width, narrowed so bars keep a gap.
    double drawnBarWidth() const;
    // The bottom labels that are drawn (bar labels are thinned so none collide), with the
    // rectangles of their texts.
    QList<std::pair<QString, QRectF>> drawnXLabels() const;
    // The tooltip for a point: its title, a line break, the total in currency.
    QString tooltipFor(int index) const;

protected:
    void paintEvent(QPaintEvent*) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void leaveEvent(QEvent*) override;
    void showEvent(QShowEvent*) override;

private:
    QPointF toPixel(const QPointF& value) const;
    int nearestPoint(double px) const;
    Series series_;
    int hovered_ = -1;
    double grown_ = 1; // 0 to 1 while the series grows in (150 ms, linear)
    bool animated_ = false;
};

// A ring of sections with a centre text; 2 px gaps between sections when asked.
class RingChart : public QWidget {
    Q_OBJECT
public:
    struct Section {
        double value;
        QColor color;
        QString label; // drawn on the section; empty for none
    };
    static constexpr int kHoleRadius = 32;
    static constexpr int kThickness = 36;

    RingChart(QList<Section> sections, double gap, QString centreCaption, QString centreValue, QWidget* parent = nullptr);
    const QList<Section>& sections() const { return sections_; }
    double gap() const { return gap_; }
    QString centreCaption() const { return caption_; }
    QString centreValue() const { return value_; }
    QSize sizeHint() const override { return {140, 140}; }

protected:
    void paintEvent(QPaintEvent*) override;
    void showEvent(QShowEvent*) override;

private:
    QList<Section> sections_;
    double grown_ = 1;
    bool animated_ = false;
    double gap_;
    QString caption_;
    QString value_;
};

// A thin bar filled to a share (clamped to 0-1).
class ShareBar : public QWidget {
    Q_OBJECT
public:
    ShareBar(double share, QColor color, QWidget* parent = nullptr);
    double share() const { return share_; }
    QSize sizeHint() const override { return {60, 4}; }

protected:
    void paintEvent(QPaintEvent*) override;

private:
    double share_;
    QColor color_;
};

// The frame every chart panel shares: a rounded card, a header row with an icon, a bold title
// and an optional badge in the panel's accent colour, then the chart area.
class ChartPanel : public QFrame {
    Q_OBJECT
public:
    QString title() const;
    // Empty when the panel shows no badge.
    QString badgeText() const;
    // The empty-state text shown instead of a chart, or empty while a chart is drawn.
    QString emptyText() const { return emptyText_; }

protected:
    ChartPanel(Icon icon, const QString& title, QColor accent, QWidget* parent);
    void setBadge(const QString& text);
    void showEmpty(const QString& text, int height);
    QVBoxLayout* area() const { return area_; }
    void resizeEvent(QResizeEvent* event) override;

private:
    void placeBadge();
    ElidedLabel* title_;
    QHBoxLayout* headerRow_;
    QHBoxLayout* badgeRow_;
    QLabel* badge_;
    QVBoxLayout* area_;
    QColor accent_;
    QString emptyText_;
};

// Sales by hour as a smoothed line with its peak hour.
class SalesLineChart : public ChartPanel {
    Q_OBJECT
public:
    explicit SalesLineChart(const QMap<int, double>& byHour, QWidget* parent = nullptr);
    // The hour with the largest total; the earliest on a tie.
    std::optional<QPointF> peak() const { return peak_; }
    ChartPlot* plot() const { return plot_; }

private:
    std::optional<QPointF> peak_;
    ChartPlot* plot_ = nullptr;
};

// Sales by day: bars up to 14 days, an area chart for 15 to 45, monthly bars beyond.
class SalesBarChart : public ChartPanel {
    Q_OBJECT
public:
    enum class Mode { Empty, DailyBars, DailyArea, MonthlyBars };
    explicit SalesBarChart(const QMap<QString, double>& byDay, QWidget* parent = nullptr);
    Mode mode() const { return mode_; }
    // The entries plotted (days, or months after grouping) in order.
    const QList<std::pair<QString, double>>& entries() const { return entries_; }
    ChartPlot* plot() const { return plot_; }

    static QList<std::pair<QString, double>> _groupByMonth(const QList<std::pair<QString, double>>& days);
    // "04/03" for "2024-03-04"; shorter texts unchanged.
    static QString _formatDayKey(const QString& day);
    // "Mar" for "2024-03"; a key that does not read as a month unchanged.
    static QString _formatMonthKey(const QString& month);
    // 22 up to 7 bars, 16 up to 12, 12 beyond.
    static double barWidthFor(int count);

private:
    ChartPlot* _buildBarChart(const QStringList& labels);
    ChartPlot* _buildDailyAreaChart(const QStringList& labels);
    Mode mode_ = Mode::Empty;
    QList<std::pair<QString, double>> entries_;
    ChartPlot* plot_ = nullptr;
};

// The five best-selling products as a ring with a legend.
class SalesPieChart : public ChartPanel {
    Q_OBJECT
public:
    explicit SalesPieChart(const QList<QVariantMap>& products, QWidget* parent = nullptr);
    RingChart* ring() const { return ring_; }

private:
    RingChart* ring_ = nullptr;
};

// Cash and card collected against the credit still owed.
class PaymentMethodComparisonChart : public ChartPanel {
    Q_OBJECT
public:
    explicit PaymentMethodComparisonChart(const QVariantMap& stats, QWidget* parent = nullptr);
    RingChart* ring() const { return ring_; }
    // True when nothing was collected or owed: one grey section fills the ring.
    bool isPlaceholder() const { return placeholder_; }

private:
    QWidget* _methodRow(const QString& label, double amount, const QString& countText, double share, QColor color);
    RingChart* ring_ = nullptr;
    bool placeholder_ = false;
};
