/*
 * Builds the dashboard's sales charts from plain values. ChartPlot draws one series as bars, a
 * line or a filled area against an axis from valueAxis, thins its x labels to fit and shows a
 * tooltip for the point nearest the mouse. RingChart draws proportional sections of a ring with a
 * centre caption and value, and ShareBar draws a single share as a thin bar. ChartPanel is the
 * card that holds each chart: icon, elided title, an optional badge that moves under the title
 * when space runs out, and an area holding either a plot or an empty-state label. The four sales
 * panels turn their input into a series, or into ring sections and legend rows, inside a
 * ChartPanel. ChartPlot and RingChart grow in from zero the first time they are shown.
 */
#include "widgets/sales_chart.h"

#include "core/format.h"
#include "widgets/app_theme.h"
#include "widgets/dashboard_card.h"
#include "widgets/elided_label.h"
#include "widgets/form_field.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLinearGradient>
#include <QMouseEvent>
#include <QPainter>
#include <QToolTip>
#include <QVariantAnimation>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace sales_chart {

QString _formatCompactCurrency(double amount)
{
    // Non-finite input shows as "$0".
    if (!std::isfinite(amount)) amount = 0;
    // The thresholds pick the shortest readable form: 2500000 gives "$2.5M", 15000 gives "$15k",
    // 1234 gives "$1.2k" and 999.9 gives "$999" (cents are truncated, not rounded).
    if (amount >= 1000000) return QStringLiteral("$%1M").arg(amount / 1000000, 0, 'f', 1);
    if (amount >= 10000) return QStringLiteral("$%1k").arg(amount / 1000, 0, 'f', 0);
    if (amount >= 1000) return QStringLiteral("$%1k").arg(amount / 1000, 0, 'f', 1);
    return QStringLiteral("$%1").arg(qint64(std::trunc(amount)));
}

double _niceInterval(double maximum)
{
    // Zero, negative and non-finite maxima get a step of 100.
    if (!(maximum > 0) || !std::isfinite(maximum)) return 100;
    const double rough = maximum / 4;
    // The exponent of the power of ten at or below rough, so rough / magnitude lies in [1, 10).
    const int exponent = int(std::floor(std::log(rough) / 2.302585092994046));
    double magnitude = 1;
    if (exponent >= 0)
        for (int i = 0; i < exponent; ++i) magnitude *= 10;
    else
        magnitude = std::pow(10.0, exponent);
    const double ratio = rough / magnitude;
    // Rounds a quarter of the maximum up to 1, 2, 5 or 10 times that power: a maximum of 930 gives
    // rough 232.5, magnitude 100, ratio 2.325 and a step of 500.
    if (ratio > 5) return 10 * magnitude;
    if (ratio > 2) return 5 * magnitude;
    if (ratio > 1) return 2 * magnitude;
    return magnitude;
}

ValueAxis valueAxis(double largest)
{
    // Nothing to scale by (no sales, or a value that is not a number): a plain 0-100 axis.
    if (!(largest > 0) || !std::isfinite(largest)) return {100, 100};
    const double step = _niceInterval(largest);
    // The top is the maximum rounded up to a whole step: 930 with a step of 500 gives 1000, so the
    // axis shows 0, 500 and 1000.
    const double top = std::ceil(largest / step) * step;
    // Guards against a step that overflowed or vanished, so the returned axis always has a
    // positive, finite top.
    if (!(top > 0) || !std::isfinite(top)) return {100, 100};
    return {top, step};
}

QPainterPath smoothPath(const QList<QPointF>& points, double smoothness)
{
    QPainterPath path;
    if (points.isEmpty()) return path;
    path.moveTo(points.first());
    const int n = int(points.size());
    if (n == 1) return path;

    // Slopes of the segments, and a tangent at each point that is flat at a peak or a valley
    // (where the neighbouring slopes change sign) and otherwise the mean of the two slopes.
    QList<double> slope(n - 1), tangent(n);
    for (int i = 0; i < n - 1; ++i) {
        const double dx = points[i + 1].x() - points[i].x();
        // A segment whose two points share an x counts as flat instead of dividing by zero.
        slope[i] = dx != 0 ? (points[i + 1].y() - points[i].y()) / dx : 0;
    }
    // Each end point takes the slope of its only segment.
    tangent[0] = slope[0];
    tangent[n - 1] = slope[n - 2];
    for (int i = 1; i < n - 1; ++i)
        tangent[i] = (slope[i - 1] * slope[i] <= 0) ? 0 : (slope[i - 1] + slope[i]) / 2;

    for (int i = 0; i < n - 1; ++i) {
        const QPointF a = points[i], b = points[i + 1];
        const double dx = b.x() - a.x();
        const double lo = std::min(a.y(), b.y()), hi = std::max(a.y(), b.y());
        // Control points held between the two ends' heights: the curve stays in that band.
        const QPointF c1(a.x() + dx * smoothness, std::clamp(a.y() + tangent[i] * dx * smoothness, lo, hi));
        const QPointF c2(b.x() - dx * smoothness, std::clamp(b.y() - tangent[i + 1] * dx * smoothness, lo, hi));
        path.cubicTo(c1, c2, b);
    }
    return path;
}

QString monthAbbreviation(int month)
{
    static const char* const kMonths[] = {"Ene", "Feb", "Mar", "Abr", "May", "Jun",
                                          "Jul", "Ago", "Sep", "Oct", "Nov", "Dic"};
    // Months outside 1 to 12 give an empty string, which callers treat as having no name.
    return month >= 1 && month <= 12 ? QString::fromLatin1(kMonths[month - 1]) : QString();
}

QColor seriesColor(int index)
{
    static const QRgb kColors[] = {0xFF4A90D9, 0xFF26A69A, 0xFFF5A623, 0xFFE57373, 0xFF9575CD};
    // The double modulo wraps negative indexes too: index 7 gives the third colour and index -1
    // gives the fifth.
    return QColor::fromRgba(kColors[((index % 5) + 5) % 5]);
}

} // namespace sales_chart

using namespace sales_chart;

namespace {

// Non-finite sales values are plotted as zero, so they cannot distort the axis or the path.
double finiteOr0(double v) { return std::isfinite(v) ? v : 0; }

// Grows a chart in once, the first time it is shown: 150 ms, linear.
void growIn(QWidget* chart, double& grown, bool& animated)
{
    // The flag belongs to the chart, so hiding the chart and showing it again does not replay the
    // growth.
    if (animated) return;
    animated = true;
    auto* animation = new QVariantAnimation(chart);
    animation->setDuration(150);
    animation->setEasingCurve(QEasingCurve::Linear);
    animation->setStartValue(0.0);
    animation->setEndValue(1.0);
    // The lambda writes through a reference to the chart's own member. The animation is a child of
    // the chart and, with DeleteWhenStopped, is deleted once it ends.
    QObject::connect(animation, &QVariantAnimation::valueChanged, chart, [chart, &grown](const QVariant& v) {
        grown = v.toDouble();
        chart->update();
    });
    // Set to zero before the start, so the first frames draw bars, arcs or the line at the
    // baseline.
    grown = 0;
    animation->start(QAbstractAnimation::DeleteWhenStopped);
}

// The share is a fraction: 0.256 gives "26%" with 0 decimals and "25.6%" with 1.
QString percentText(double share, int decimals) { return QStringLiteral("%1%").arg(share * 100, 0, 'f', decimals); }

QLabel* mutedLabel(const QString& text, QWidget* parent)
{
    auto* label = new QLabel(text, parent);
    label->setTextFormat(Qt::PlainText);
    theme::setRole(label, "caption");
    return label;
}

} // namespace

// ---------------------------------------------------------------------------------------------
// ChartPlot

ChartPlot::ChartPlot(Series series, QWidget* parent) : QWidget(parent), series_(std::move(series))
{
    setObjectName(QStringLiteral("chartPlot"));
    setFixedHeight(kHeight);
    setMinimumWidth(160);
    setMouseTracking(true);
    // An empty, reversed or NaN x range is widened by one on each side, so toPixel never divides
    // by zero.
    if (!(series_.xMax > series_.xMin)) {
        series_.xMin -= 1;
        series_.xMax += 1;
    }
}

QRectF ChartPlot::plotRect() const
{
    // Leaves room on the left for the value labels, 10 px on top, 12 px on the right and room
    // below for the x labels; each side is at least 1 px, so divisions stay finite.
    return QRectF(kLeftAxis, 10, qMax(1, width() - kLeftAxis - 12), qMax(1, height() - 10 - kBottomAxis));
}

QPointF ChartPlot::toPixel(const QPointF& value) const
{
    const QRectF r = plotRect();
    // fx is the position along the x range: with xMin -0.5 and xMax 9.5, x = 2 maps to 25 % of the
    // width.
    const double fx = (value.x() - series_.xMin) / (series_.xMax - series_.xMin);
    double fy = value.y() / series_.axis.max;
    // An axis top of zero gives an infinite or NaN fraction, which is drawn at the baseline
    // instead.
    if (!std::isfinite(fy)) fy = 0;
    // Values above the axis top are pinned to the top edge, and negative values to the bottom.
    return {r.left() + fx * r.width(), r.bottom() - std::clamp(fy, 0.0, 1.0) * r.height()};
}

double ChartPlot::drawnBarWidth() const
{
    const int n = int(series_.points.size());
    if (n == 0) return 0;
    // slot is the pixel width of one x unit, which is one bar's slot when bars sit at whole x
    // values.
    const double slot = plotRect().width() / (series_.xMax - series_.xMin);
    // Keep at least 30 % of each slot free so neighbouring bars never touch.
    return std::max(1.0, std::min(series_.barWidth, slot * 0.7));
}

QList<std::pair<QString, QRectF>> ChartPlot::drawnXLabels() const
{
    QList<std::pair<QString, QRectF>> result;
    if (series_.xLabels.isEmpty()) return result;
    QFont f = font();
    f.setPointSizeF(8);
    const QFontMetricsF fm(f);
    double widest = 0;
    // The widest label decides the thinning, so every label that is shown has room.
    for (const auto& label : series_.xLabels) widest = std::max(widest, fm.horizontalAdvance(label.second));
    // Labels sit at even spacing; show every k-th one so each has room for its text.
    int k = 1;
    if (series_.xLabels.size() > 1) {
        const double spacing = std::abs(toPixel({series_.xLabels[1].first, 0}).x() - toPixel({series_.xLabels[0].first, 0}).x());
        // Shows every k-th label: 30 px labels with 20 px spacing give k = ceil(36 / 20) = 2, so
        // every second label is shown.
        if (spacing > 0) k = std::max(1, int(std::ceil((widest + 6) / spacing)));
    }
    const double top = plotRect().bottom() + 6;
    for (int i = 0; i < series_.xLabels.size(); i += k) {
        const auto& label = series_.xLabels[i];
        const double w = fm.horizontalAdvance(label.second);
        double left = toPixel({label.first, 0}).x() - w / 2;
        // Labels at the ends are shifted inward so they stay inside the widget.
        left = std::clamp(left, 0.0, std::max(0.0, width() - w));
        result.append({label.second, QRectF(left, top, w, fm.height())});
    }
    return result;
}

QString ChartPlot::tooltipFor(int index) const
{
    if (series_.points.isEmpty()) return QString();
    // An out-of-range index is clamped to the first or last point.
    index = std::clamp(index, 0, int(series_.points.size()) - 1);
    const QString title = index < series_.tooltipTitles.size() ? series_.tooltipTitles[index] : QString();
    // The title comes from tooltipTitles when it has an entry for that point; the value always
    // shows as currency.
    return title + QLatin1Char('\n') + formatCurrencyMx(series_.points[index].y());
}

int ChartPlot::nearestPoint(double px) const
{
    int best = -1;
    double bestDistance = 0;
    for (int i = 0; i < series_.points.size(); ++i) {
        const double d = std::abs(toPixel(series_.points[i]).x() - px);
        // The comparison is strict, so on equal distance the earlier point wins; the result is -1
        // when there are no points.
        if (best < 0 || d < bestDistance) {
            best = i;
            bestDistance = d;
        }
    }
    return best;
}

void ChartPlot::mouseMoveEvent(QMouseEvent* event)
{
    // The plot rect is widened by 10 px on each side, so the first and last points can be hovered
    // at the edges.
    const int index = plotRect().adjusted(-10, 0, 10, 0).contains(event->position()) ? nearestPoint(event->position().x()) : -1;
    // Repaints only when the hovered point changes, not on every mouse move.
    if (index != hovered_) {
        hovered_ = index;
        update();
    }
    if (index >= 0)
        QToolTip::showText(event->globalPosition().toPoint(), tooltipFor(index), this);
    else
        QToolTip::hideText();
}

void ChartPlot::showEvent(QShowEvent*)
{
    growIn(this, grown_, animated_);
}

void ChartPlot::leaveEvent(QEvent*)
{
    // Leaving the widget clears the hover highlight.
    hovered_ = -1;
    update();
}

void ChartPlot::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF r = plotRect();
    QFont small = font();
    small.setPointSizeF(8);
    p.setFont(small);

    // Horizontal grid and the value labels at every step.
    const ValueAxis& axis = series_.axis;
    // The number of grid steps above zero: the default {100, 100} axis gives one, and a 1000 / 500
    // axis gives two.
    const int steps = int(std::round(axis.max / axis.step));
    for (int i = 0; i <= steps; ++i) {
        const double v = i * axis.step;
        const double y = toPixel({0, v}).y();
        // The baseline is solid; the grid lines above it are dashed.
        p.setPen(QPen(theme::color(theme::kDivider), 1, i == 0 ? Qt::SolidLine : Qt::DashLine));
        p.drawLine(QPointF(r.left(), y), QPointF(r.right(), y));
        p.setPen(theme::color(theme::kTextMuted));
        p.drawText(QRectF(0, y - 8, kLeftAxis - 8, 16), Qt::AlignRight | Qt::AlignVCenter, _formatCompactCurrency(v));
    }

    p.setPen(theme::color(theme::kTextMuted));
    for (const auto& label : drawnXLabels()) p.drawText(label.second, Qt::AlignCenter, label.first);

    QList<QPointF> pixels;
    // Values are scaled by grown_ during the grow-in, so bars and lines rise from the baseline.
    for (const QPointF& point : series_.points) pixels << toPixel(QPointF(point.x(), point.y() * grown_));
    const QColor color = series_.color;

    if (series_.kind == Kind::Bars) {
        const double w = drawnBarWidth();
        const double radius = std::min(5.0, w / 2);
        for (int i = 0; i < pixels.size(); ++i) {
            const QPointF top = pixels[i];
            const double h = r.bottom() - top.y();
            // Bars with no height are skipped.
            if (h <= 0) continue;
            QRectF bar(top.x() - w / 2, top.y(), w, h);
            QPainterPath path;
            // The corner radius is capped at the bar's height, so a very short bar keeps its
            // rounded top inside its rectangle.
            const double rr = std::min(radius, h);
            path.moveTo(bar.bottomLeft());
            path.lineTo(bar.left(), bar.top() + rr);
            path.quadTo(bar.topLeft(), QPointF(bar.left() + rr, bar.top()));
            path.lineTo(bar.right() - rr, bar.top());
            path.quadTo(bar.topRight(), QPointF(bar.right(), bar.top() + rr));
            path.lineTo(bar.bottomRight());
            path.closeSubpath();
            QLinearGradient gradient(bar.topLeft(), bar.bottomLeft());
            // The hovered bar gets a lighter top.
            gradient.setColorAt(0, i == hovered_ ? color.lighter(135) : color.lighter(115));
            QColor bottom = color;
            bottom.setAlpha(150);
            gradient.setColorAt(1, bottom);
            p.fillPath(path, gradient);
        }
        return;
    }

    const QPainterPath line = smoothPath(pixels);
    // The filled area and the line need at least two points; a single point shows only as a dot.
    if (pixels.size() > 1) {
        QPainterPath area = line;
        // Closes the area down to the baseline under the last point and then the first.
        area.lineTo(pixels.last().x(), r.bottom());
        area.lineTo(pixels.first().x(), r.bottom());
        area.closeSubpath();
        QLinearGradient gradient(0, r.top(), 0, r.bottom());
        QColor top = color;
        top.setAlpha(90);
        QColor bottom = color;
        bottom.setAlpha(0);
        gradient.setColorAt(0, top);
        gradient.setColorAt(1, bottom);
        p.fillPath(area, gradient);
        p.setPen(QPen(color, series_.lineWidth, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        p.setBrush(Qt::NoBrush);
        p.drawPath(line);
    }
    for (int i = 0; i < pixels.size(); ++i) {
        // Dots are drawn for every point when series_.dots is set; otherwise only for the hovered
        // point, or for the single point when there is only one.
        if (!series_.dots && i != hovered_ && pixels.size() > 1) continue;
        p.setPen(QPen(theme::color(theme::kSurface), 2));
        p.setBrush(color);
        p.drawEllipse(pixels[i], i == hovered_ ? 5.5 : 4, i == hovered_ ? 5.5 : 4);
    }
}

// ---------------------------------------------------------------------------------------------
// RingChart

RingChart::RingChart(QList<Section> sections, double gap, QString centreCaption, QString centreValue, QWidget* parent)
    : QWidget(parent), sections_(std::move(sections)), gap_(gap), caption_(std::move(centreCaption)),
      value_(std::move(centreValue))
{
    setObjectName(QStringLiteral("ringChart"));
    setFixedSize(140, 140);
}

void RingChart::showEvent(QShowEvent*)
{
    growIn(this, grown_, animated_);
}

void RingChart::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QPointF c = QRectF(rect()).center();
    const double outer = kHoleRadius + kThickness;
    const double inner = kHoleRadius;
    const QRectF outerRect(c.x() - outer, c.y() - outer, 2 * outer, 2 * outer);
    const QRectF innerRect(c.x() - inner, c.y() - inner, 2 * inner, 2 * inner);

    double total = 0;
    int drawn = 0;
    // Only positive, finite values count toward the total and toward the number of drawn sections.
    for (const Section& s : sections_)
        if (s.value > 0 && std::isfinite(s.value)) {
            total += s.value;
            ++drawn;
        }

    auto segment = [&](double startDeg, double spanDeg) {
        QPainterPath path;
        // Each section runs along the outer arc and back along the inner arc, which closes it into
        // a band between the two radii.
        path.arcMoveTo(outerRect, startDeg);
        path.arcTo(outerRect, startDeg, spanDeg);
        path.arcTo(innerRect, startDeg + spanDeg, -spanDeg);
        path.closeSubpath();
        return path;
    };

    // When there is nothing to divide, a full grey ring is drawn.
    if (!(total > 0)) {
        p.fillPath(segment(90, -360), theme::color(theme::kGrey));
    } else {
        const double midRadius = (outer + inner) / 2;
        // The gap is a length on the mid radius turned into degrees (arc length divided by
        // radius): a 2 px gap on a 40 px mid radius is about 2.9°. It applies only with two or
        // more sections, so a single section stays a closed ring.
        const double gapDeg = drawn >= 2 ? gap_ / midRadius * 180 / M_PI : 0;
        double start = 90; // twelve o'clock, going clockwise
        QFont labelFont = font();
        labelFont.setPointSizeF(8);
        labelFont.setBold(true);
        p.setFont(labelFont);
        for (const Section& s : sections_) {
            if (!(s.value > 0) || !std::isfinite(s.value)) continue;
            // Each section's angle is its share of 360°, scaled by grown_ while the ring grows in.
            const double span = s.value / total * 360 * grown_;
            const double drawnSpan = std::max(0.0, span - gapDeg);
            // Each section is shifted by half a gap and shortened by a whole gap, which leaves
            // half a gap on each side of it.
            p.fillPath(segment(start - gapDeg / 2, -drawnSpan), s.color);
            // Labels appear only once growth is complete, when the sections have reached their
            // final angles.
            if (!s.label.isEmpty() && grown_ >= 1) {
                const double mid = (start - span / 2) * M_PI / 180;
                // The label sits at the section's middle angle on the mid radius; y is subtracted
                // because screen y grows downward.
                const QPointF at(c.x() + midRadius * std::cos(mid), c.y() - midRadius * std::sin(mid));
                p.setPen(Qt::white);
                p.drawText(QRectF(at.x() - 20, at.y() - 8, 40, 16), Qt::AlignCenter, s.label);
            }
            // The angle decreases, so sections follow one another clockwise.
            start -= span;
        }
    }

    QFont captionFont = font();
    captionFont.setPointSizeF(8);
    p.setFont(captionFont);
    p.setPen(theme::color(theme::kTextMuted));
    p.drawText(QRectF(c.x() - inner, c.y() - 17, 2 * inner, 14), Qt::AlignCenter, caption_);
    QFont valueFont = font();
    valueFont.setBold(true);
    valueFont.setPointSizeF(10);
    // The centre figure shrinks to fit the hole.
    const double natural = QFontMetricsF(valueFont).horizontalAdvance(value_);
    // The font is scaled in proportion to fit: with 74 px of room, a 100 px wide text drops to 7.4
    // pt, and never below 6 pt.
    if (natural > 2 * inner - 6) valueFont.setPointSizeF(std::max(6.0, 10 * (2 * inner - 6) / natural));
    p.setFont(valueFont);
    p.setPen(Qt::white);
    p.drawText(QRectF(c.x() - inner, c.y() - 2, 2 * inner, 18), Qt::AlignCenter, value_);
}

// ---------------------------------------------------------------------------------------------
// ShareBar

ShareBar::ShareBar(double share, QColor color, QWidget* parent)
    : QWidget(parent), share_(std::isfinite(share) ? std::clamp(share, 0.0, 1.0) : 0), color_(color)
{
    setFixedHeight(4);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

void ShareBar::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(theme::color(theme::kDivider));
    // The full width is the track in the divider colour; the share is painted over its left part.
    p.drawRoundedRect(rect(), 2, 2);
    // A zero share leaves only the track.
    if (share_ > 0) {
        p.setBrush(color_);
        p.drawRoundedRect(QRectF(0, 0, width() * share_, height()), 2, 2);
    }
}

// ---------------------------------------------------------------------------------------------
// ChartPanel

ChartPanel::ChartPanel(Icon icon, const QString& title, QColor accent, QWidget* parent) : QFrame(parent), accent_(accent)
{
    theme::setRole(this, "card");
    setAttribute(Qt::WA_StyledBackground);
    // Widths come from the screen's stretch factors alone (equal, or 3 : 3 : 4).
    setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(16, 14, 16, 14);
    layout->setSpacing(12);
    auto* header = new QHBoxLayout;
    header->setSpacing(8);
    header->addWidget(iconLabel(icon, accent, 20, this));
    title_ = new ElidedLabel(title, this);
    title_->setObjectName(QStringLiteral("chartTitle"));
    title_->setStyleSheet(QStringLiteral("color: white; font-weight: bold; font-size: 11pt;"));
    header->addWidget(title_, 1);
    badge_ = new QLabel(this);
    badge_->setObjectName(QStringLiteral("chartBadge"));
    badge_->setTextFormat(Qt::PlainText);
    badge_->setStyleSheet(QStringLiteral("background: %1; color: %2; border-radius: 8px; padding: 2px 8px;"
                                         " font-size: 8pt; font-weight: bold;")
                              .arg(theme::cssAlpha(accent.rgba(), 40), theme::css(accent.rgba())));
    // Hidden until setBadge gives it text.
    badge_->hide();
    header->addWidget(badge_);
    layout->addLayout(header);
    // The header row is kept so placeBadge can move the badge between it and the row below.
    headerRow_ = header;
    // Where the badge goes when the header is too narrow for the title and the badge.
    badgeRow_ = new QHBoxLayout;
    // The lower row is indented 28 px from the panel's content edge.
    badgeRow_->setContentsMargins(28, 0, 0, 0);
    layout->addLayout(badgeRow_);
    area_ = new QVBoxLayout;
    area_->setSpacing(8);
    layout->addLayout(area_, 1);
}

QString ChartPanel::title() const { return title_->fullText(); }
// Empty while the badge is hidden.
QString ChartPanel::badgeText() const { return badge_->isHidden() ? QString() : badge_->text(); }

void ChartPanel::setBadge(const QString& text)
{
    badge_->setText(text);
    badge_->setVisible(!text.isEmpty());
    // The row is chosen again because the badge's width has changed.
    placeBadge();
}

void ChartPanel::resizeEvent(QResizeEvent* event)
{
    QFrame::resizeEvent(event);
    // After the frame handles the resize, the badge row is chosen again for the new width.
    placeBadge();
}

void ChartPanel::placeBadge()
{
    // Beside the title while both fit; under it otherwise, so the title is not cut short.
    const int titleWidth = QFontMetrics(title_->font()).horizontalAdvance(title_->fullText());
    // The full title width and the badge's preferred width, plus fixed allowances, 32 px of which
    // match the panel's 16 px side margins.
    const int needed = 32 + 28 + titleWidth + 8 + badge_->sizeHint().width();
    // Before the first layout the width is 0, and the badge stays beside the title.
    const bool below = width() > 0 && needed > width();
    // The badge moves only when it is not already in the wanted row, so repeated resizes do not
    // add it again.
    if (below && badgeRow_->indexOf(badge_) < 0) {
        headerRow_->removeWidget(badge_);
        badgeRow_->addWidget(badge_, 0, Qt::AlignLeft);
    } else if (!below && headerRow_->indexOf(badge_) < 0) {
        badgeRow_->removeWidget(badge_);
        headerRow_->addWidget(badge_);
    }
}

void ChartPanel::showEmpty(const QString& text, int height)
{
    emptyText_ = text;
    auto* label = new QLabel(text, this);
    label->setObjectName(QStringLiteral("chartEmpty"));
    label->setAlignment(Qt::AlignCenter);
    label->setMinimumHeight(height);
    theme::setRole(label, "subtitle");
    // The constructors return right after this call, so the area holds the label and no plot.
    area_->addWidget(label);
}

// ---------------------------------------------------------------------------------------------
// SalesLineChart

SalesLineChart::SalesLineChart(const QMap<int, double>& byHour, QWidget* parent)
    : ChartPanel(Icon::History, QStringLiteral("Ventas por Hora"), theme::color(theme::kAccent), parent)
{
    setObjectName(QStringLiteral("salesLineChart"));
    QList<QPointF> points;
    // QMap iterates in key order, so the points already come sorted by hour; the sort keeps them
    // ordered either way.
    for (auto it = byHour.cbegin(); it != byHour.cend(); ++it) points << QPointF(it.key(), finiteOr0(it.value()));
    std::sort(points.begin(), points.end(), [](const QPointF& a, const QPointF& b) { return a.x() < b.x(); });

    double largest = 0;
    for (const QPointF& point : points) {
        largest = std::max(largest, point.y());
        // Strictly larger only: on a tie the earlier hour stays the peak.
        if (!peak_ || point.y() > peak_->y()) peak_ = point;
    }
    // peak_ is set only when there is at least one point, so an empty chart gets no badge; a peak
    // of 1234 at hour 14 reads "Pico: 14:00h ($1.2k)".
    if (peak_)
        setBadge(QStringLiteral("Pico: %1:00h (%2)").arg(int(peak_->x())).arg(_formatCompactCurrency(peak_->y())));

    if (points.isEmpty()) {
        showEmpty(QStringLiteral("Sin datos en este período"), ChartPlot::kHeight);
        return;
    }

    ChartPlot::Series series;
    series.kind = ChartPlot::Kind::Line;
    series.points = points;
    series.xMin = points.first().x();
    series.xMax = points.last().x();
    if (series.xMin == series.xMax) {
        // One hour alone still needs a span: the hour before and after, inside the day.
        const double h = series.xMin;
        // Hour 0 spans 0 to 1, hour 23 spans 22 to 23, and hour 10 spans 9 to 11.
        series.xMin = std::max(0.0, h - 1);
        series.xMax = std::min(23.0, h + 1);
        // If both clamps land on the same value, the range is widened by one hour so the plot
        // still has a span.
        if (series.xMin == series.xMax) series.xMax = series.xMin + 1;
    }
    series.axis = valueAxis(largest);
    // With up to 10 points every hour gets a label; with more, only even hours do.
    const int every = points.size() <= 10 ? 1 : 2;
    for (int h = int(std::ceil(series.xMin)); h <= int(std::floor(series.xMax)); ++h)
        if (h % every == 0) series.xLabels.append({double(h), QStringLiteral("%1h").arg(h)});
    for (const QPointF& point : points) series.tooltipTitles << QStringLiteral("%1:00 hrs").arg(int(point.x()));
    series.color = theme::color(theme::kAccent);
    series.lineWidth = 3;
    // Dots are drawn only up to 16 points, so dense lines are not crowded with dots.
    series.dots = points.size() < 17;
    plot_ = new ChartPlot(series, this);
    area()->addWidget(plot_);
}

// ---------------------------------------------------------------------------------------------
// SalesBarChart

namespace {
// More than 45 day keys switch to one bar per month; the panel title is chosen by the same test.
bool isMonthly(const QMap<QString, double>& byDay) { return byDay.size() > 45; }
} // namespace

SalesBarChart::SalesBarChart(const QMap<QString, double>& byDay, QWidget* parent)
    : ChartPanel(Icon::BarChart, isMonthly(byDay) ? QStringLiteral("Ventas por Mes") : QStringLiteral("Ventas por Día"),
                 QColor::fromRgba(0xFF26A69A), parent)
{
    setObjectName(QStringLiteral("salesBarChart"));
    // QMap keeps the day texts in ascending text order.
    QList<std::pair<QString, double>> days;
    for (auto it = byDay.cbegin(); it != byDay.cend(); ++it) days.append({it.key(), finiteOr0(it.value())});
    const bool monthly = isMonthly(byDay);
    // entries_ holds either the days or the monthly sums, and the plot builders read from it.
    entries_ = monthly ? _groupByMonth(days) : days;
    const int n = int(entries_.size());
    if (n == 0) {
        showEmpty(QStringLiteral("Sin datos en este período"), ChartPlot::kHeight);
        return;
    }
    // The badge counts the plotted entries, in days or in months.
    setBadge(monthly ? QStringLiteral("%1 meses").arg(n) : QStringLiteral("%1 días").arg(n));

    QStringList labels;
    for (const auto& entry : entries_) labels << (monthly ? _formatMonthKey(entry.first) : _formatDayKey(entry.first));
    // More than 14 days become an area chart with thinned labels; 14 days or fewer, and every
    // monthly chart, use bars.
    if (!monthly && n > 14) {
        mode_ = Mode::DailyArea;
        plot_ = _buildDailyAreaChart(labels);
    } else {
        mode_ = monthly ? Mode::MonthlyBars : Mode::DailyBars;
        plot_ = _buildBarChart(labels);
    }
    area()->addWidget(plot_);
}

ChartPlot* SalesBarChart::_buildBarChart(const QStringList& labels)
{
    ChartPlot::Series series;
    series.kind = ChartPlot::Kind::Bars;
    double largest = 0;
    for (int i = 0; i < entries_.size(); ++i) {
        series.points << QPointF(i, entries_[i].second);
        largest = std::max(largest, entries_[i].second);
        series.xLabels.append({double(i), labels[i]});
    }
    // x runs from -0.5 to n - 0.5, so each bar i is centred in its own unit slot.
    series.xMin = -0.5;
    series.xMax = entries_.size() - 0.5;
    series.axis = valueAxis(largest);
    series.tooltipTitles = labels;
    series.color = QColor::fromRgba(0xFF26A69A);
    // The preferred width from the bar count; drawnBarWidth may narrow it further on a small plot.
    series.barWidth = barWidthFor(int(entries_.size()));
    return new ChartPlot(series, this);
}

ChartPlot* SalesBarChart::_buildDailyAreaChart(const QStringList& labels)
{
    ChartPlot::Series series;
    series.kind = ChartPlot::Kind::Area;
    const int n = int(entries_.size());
    // About six labels: 30 days give k = 5 and labels at points 0, 5, and so on up to 25.
    const int k = std::max(1, int(std::ceil(n / 6.0)));
    double largest = 0;
    for (int i = 0; i < n; ++i) {
        series.points << QPointF(i, entries_[i].second);
        largest = std::max(largest, entries_[i].second);
        if (i % k == 0) series.xLabels.append({double(i), labels[i]});
    }
    series.xMin = 0;
    // x spans exactly from the first day to the last; n is at least 15 here, so the range is never
    // empty.
    series.xMax = n - 1;
    series.axis = valueAxis(largest);
    series.tooltipTitles = labels;
    series.color = QColor::fromRgba(0xFF26A69A);
    series.lineWidth = 2.5;
    series.dots = false;
    return new ChartPlot(series, this);
}

QList<std::pair<QString, double>> SalesBarChart::_groupByMonth(const QList<std::pair<QString, double>>& days)
{
    QMap<QString, double> months;
    // Days are grouped by the first seven characters of their key; shorter keys form groups of
    // their own, and QMap keeps the groups sorted by that text.
    for (const auto& day : days) months[day.first.size() >= 7 ? day.first.left(7) : day.first] += day.second;
    QList<std::pair<QString, double>> result;
    for (auto it = months.cbegin(); it != months.cend(); ++it) result.append({it.key(), it.value()});
    return result;
}

QString SalesBarChart::_formatDayKey(const QString& day)
{
    // Keys shorter than ten characters are shown unchanged.
    if (day.size() < 10) return day;
    // Takes the characters at offsets 8 to 9 and 5 to 6, so a dashed year-month-day key reads as
    // day/month.
    return day.mid(8, 2) + QLatin1Char('/') + day.mid(5, 2);
}

QString SalesBarChart::_formatMonthKey(const QString& month)
{
    const QStringList parts = month.split(QLatin1Char('-'));
    if (parts.size() < 2) return month;
    bool ok = false;
    int number = parts[1].toInt(&ok);
    // A non-numeric month part becomes 0, which has no abbreviation, so the raw key is shown.
    if (!ok) number = 0;
    const QString name = monthAbbreviation(number);
    return name.isEmpty() ? month : name;
}

double SalesBarChart::barWidthFor(int count)
{
    // Fewer bars get wider ones: up to 7 bars are 22 px, up to 12 are 16 px, and more are 12 px.
    if (count <= 7) return 22;
    if (count <= 12) return 16;
    return 12;
}

// ---------------------------------------------------------------------------------------------
// SalesPieChart

SalesPieChart::SalesPieChart(const QList<QVariantMap>& products, QWidget* parent)
    : ChartPanel(Icon::Inventory, QStringLiteral("Top 5 Productos"), seriesColor(0), parent)
{
    setObjectName(QStringLiteral("salesPieChart"));
    qint64 total = 0;
    // The units of all rows ("cantidad") add up to the total that the ring centre shows and that
    // each share is divided by.
    for (const QVariantMap& row : products) total += row.value(QStringLiteral("cantidad")).toLongLong();
    // No rows, or rows whose units add up to nothing: there is no share to draw.
    if (products.isEmpty() || total <= 0) {
        showEmpty(QStringLiteral("Sin datos"), 200);
        return;
    }

    QList<RingChart::Section> sections;
    auto* legend = new QVBoxLayout;
    legend->setSpacing(8);
    for (int i = 0; i < products.size(); ++i) {
        const QVariantMap& row = products[i];
        const qint64 cantidad = row.value(QStringLiteral("cantidad")).toLongLong();
        // 30 units out of a total of 120 give a share of 0.25.
        const double share = double(cantidad) / double(total);
        // Colours follow the row order and repeat after five rows.
        const QColor color = seriesColor(i);
        // Sections under 9 % get no label inside the ring.
        sections.append({double(cantidad), color, share * 100 >= 9 ? percentText(share, 0) : QString()});

        auto* item = new QWidget(this);
        item->setObjectName(QStringLiteral("legendRow"));
        auto* itemLayout = new QVBoxLayout(item);
        itemLayout->setContentsMargins(0, 0, 0, 0);
        itemLayout->setSpacing(3);
        auto* line = new QHBoxLayout;
        line->setSpacing(6);
        auto* dot = new QLabel(item);
        dot->setFixedSize(8, 8);
        dot->setStyleSheet(QStringLiteral("background: %1; border-radius: 4px;").arg(color.name()));
        line->addWidget(dot);
        auto* name = new ElidedLabel(row.value(QStringLiteral("nombre")).toString(), item);
        name->setObjectName(QStringLiteral("legendName"));
        name->setStyleSheet(QStringLiteral("color: %1; font-size: 9pt;").arg(theme::css(theme::kText)));
        line->addWidget(name, 1);
        itemLayout->addLayout(line);
        // The units beside the bar, so a narrow panel still leaves the name its width.
        auto* barLine = new QHBoxLayout;
        barLine->setSpacing(8);
        // The bar takes all the width the units label leaves.
        barLine->addWidget(new ShareBar(share, color, item), 1, Qt::AlignVCenter);
        auto* units = mutedLabel(QStringLiteral("%1 uds").arg(cantidad), item);
        units->setObjectName(QStringLiteral("legendUnits"));
        barLine->addWidget(units);
        itemLayout->addLayout(barLine);
        legend->addWidget(item);
    }
    legend->addStretch(1);

    auto* row = new QHBoxLayout;
    row->setSpacing(14);
    // The ring uses a 2 px gap between sections and shows the total units in its centre.
    ring_ = new RingChart(sections, 2, QStringLiteral("Top 5"), QString::number(total), this);
    row->addWidget(ring_, 0, Qt::AlignTop);
    row->addLayout(legend, 1);
    area()->addLayout(row);
    area()->addStretch(1);
}

// ---------------------------------------------------------------------------------------------
// PaymentMethodComparisonChart

PaymentMethodComparisonChart::PaymentMethodComparisonChart(const QVariantMap& stats, QWidget* parent)
    : ChartPanel(Icon::CreditCard, QStringLiteral("Efectivo vs Tarjeta y Deuda"), QColor::fromRgba(kCardColor), parent)
{
    setObjectName(QStringLiteral("paymentMethodChart"));
    // Missing or non-numeric keys read as 0, and so do non-finite amounts.
    auto real = [&](const char* key) { return finiteOr0(stats.value(QLatin1String(key)).toDouble()); };
    auto count = [&](const char* key) { return stats.value(QLatin1String(key)).toLongLong(); };
    const double efectivo = real("efectivoTotal"), tarjeta = real("tarjetaTotal"), deuda = real("deudaTotal");
    const double cobrado = efectivo + tarjeta;
    // Shares are taken of everything sold, collected plus owed: 600 cash, 400 card and 1000 debt
    // give 30 %, 20 % and 50 %.
    const double grand = cobrado + deuda;
    auto shareOf = [](double part, double whole) { return whole > 0 ? part / whole : 0.0; };
    const double cashShare = shareOf(efectivo, grand), cardShare = shareOf(tarjeta, grand), debtShare = shareOf(deuda, grand);
    // The badge shows the card's share of what was collected only: the same example gives
    // "Tarjeta: 40.0%", and with nothing collected it reads "0.0%".
    setBadge(QStringLiteral("Tarjeta: %1").arg(percentText(shareOf(tarjeta, cobrado), 1)));

    QList<RingChart::Section> sections;
    double gap = 0;
    if (grand > 0) {
        const struct {
            double amount;
            double share;
            QRgb color;
        } parts[] = {{efectivo, cashShare, kCashColor}, {tarjeta, cardShare, kCardColor}, {deuda, debtShare, kDebtColor}};
        // Methods with no amount get no section; a section is labelled only from 8 % up.
        for (const auto& part : parts)
            if (part.amount > 0)
                sections.append({part.amount, QColor::fromRgba(part.color),
                                 part.share >= 0.08 ? percentText(part.share, 0) : QString()});
        // A gap is used only when there are two or more sections.
        gap = sections.size() >= 2 ? 2 : 0;
    } else {
        // Nothing collected and nothing owed: a grey ring without a label.
        placeholder_ = true;
        // A single section of value 1 makes the ring draw in grey; placeholder_ records that the
        // ring shows no real data.
        sections.append({1, theme::color(theme::kGrey), QString()});
    }

    auto* row = new QHBoxLayout;
    row->setSpacing(10);
    // The centre shows the collected total in compact form, so 1000 reads "$1.0k".
    ring_ = new RingChart(sections, gap, QStringLiteral("Cobrado"), _formatCompactCurrency(cobrado), this);
    row->addWidget(ring_, 0, Qt::AlignTop);
    auto* legend = new QVBoxLayout;
    legend->setSpacing(10);
    legend->addWidget(_methodRow(QStringLiteral("Efectivo"), efectivo,
                                 QStringLiteral("%1 cobros").arg(count("efectivoCount")), cashShare,
                                 QColor::fromRgba(kCashColor)));
    legend->addWidget(_methodRow(QStringLiteral("Tarjeta"), tarjeta,
                                 QStringLiteral("%1 cobros").arg(count("tarjetaCount")), cardShare,
                                 QColor::fromRgba(kCardColor)));
    legend->addWidget(_methodRow(QStringLiteral("En Deuda"), deuda,
                                 QStringLiteral("%1 cuentas").arg(count("deudaCount")), debtShare,
                                 QColor::fromRgba(kDebtColor)));
    legend->addStretch(1);
    row->addLayout(legend, 1);
    area()->addLayout(row);
    area()->addStretch(1);
}

QWidget* PaymentMethodComparisonChart::_methodRow(const QString& label, double amount, const QString& countText,
                                                  double share, QColor color)
{
    auto* item = new QWidget(this);
    item->setObjectName(QStringLiteral("methodRow"));
    // The method name is stored as a property on the row widget, so each row carries the method it
    // shows.
    item->setProperty("method", label);
    auto* layout = new QVBoxLayout(item);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(2);
    auto* first = new QHBoxLayout;
    first->setSpacing(6);
    auto* name = new QLabel(label, item);
    name->setStyleSheet(QStringLiteral("color: %1; font-size: 8pt; font-weight: bold;").arg(theme::css(theme::kText)));
    first->addWidget(name);
    // The legend is narrow beside the ring: a long count is cut with an ellipsis, never clipped.
    auto* counter = new ElidedLabel(countText, item);
    counter->setObjectName(QStringLiteral("methodCount"));
    counter->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    counter->setStyleSheet(QStringLiteral("color: %1; font-size: 8pt;").arg(theme::css(theme::kTextMuted)));
    first->addWidget(counter, 1);
    layout->addLayout(first);
    auto* second = new QHBoxLayout;
    second->setSpacing(6);
    QFont amountFont = font();
    amountFont.setPointSizeF(10);
    amountFont.setBold(true);
    auto* money = new FitLabel(formatCurrencyMx(amount), amountFont, color, Qt::AlignLeft | Qt::AlignVCenter, item);
    money->setObjectName(QStringLiteral("methodAmount"));
    second->addWidget(money, 1);
    // The share is shown as a whole percentage beside the amount.
    auto* percent = mutedLabel(percentText(share, 0), item);
    percent->setObjectName(QStringLiteral("methodShare"));
    second->addWidget(percent);
    layout->addLayout(second);
    layout->addWidget(new ShareBar(share, color, item));
    return item;
}
