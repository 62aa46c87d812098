/*
 * A round busy indicator: a faint full ring with a brighter 100-degree arc that turns 6 degrees
 * every 16 ms, so one full turn takes 60 ticks, about 0.96 s. Its timer runs only while the widget
 * is shown and stops when it is hidden.
 */
#include "widgets/spinner.h"

#include "widgets/app_theme.h"

#include <QPainter>
#include <QTimer>

Spinner::Spinner(QWidget* parent, int diameter, QColor color)
    : QWidget(parent), diameter_(diameter), color_(color.isValid() ? color : theme::color(theme::kAccent)),
      timer_(new QTimer(this))
{
    setFixedSize(diameter, diameter);
    // Clicks pass through to whatever lies underneath, such as the busy button it sits on.
    setAttribute(Qt::WA_TransparentForMouseEvents);
    timer_->setInterval(16);
    connect(timer_, &QTimer::timeout, this, [this] {
        angle_ = (angle_ + 6) % 360;
        update();
    });
}

void Spinner::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // The stroke is a tenth of the diameter but at least 2 px: the default 32 gives 3.2, and 16
    // gives 2.
    const qreal pen = qMax(2.0, diameter_ / 10.0);
    QColor track = color_;
    track.setAlphaF(0.2f);
    // Inset by the pen width so the thick stroke is not clipped at the widget's edges.
    const QRectF r = QRectF(rect()).adjusted(pen, pen, -pen, -pen);
    p.setPen(QPen(track, pen));
    p.drawEllipse(r);
    p.setPen(QPen(color_, pen, Qt::SolidLine, Qt::RoundCap));
    // QPainter angles are in sixteenths of a degree, and positive angles run counter-clockwise, so
    // negating angle_ moves the arc's start clockwise as angle_ grows.
    p.drawArc(r, -angle_ * 16, 100 * 16);
}

void Spinner::showEvent(QShowEvent*)
{
    timer_->start();
}

void Spinner::hideEvent(QHideEvent*)
{
    timer_->stop();
}
