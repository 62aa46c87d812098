/*
 * A checkable button drawn as a rounded track with a round knob, which sits right when checked and
 * left otherwise. The focus ring, the colors and the dimming for the disabled state are drawn in
 * paintEvent, and Enter or Return clicks the switch just as Space does.
 */
#include "widgets/toggle_switch.h"

#include "widgets/app_theme.h"

#include <QKeyEvent>
#include <QPainter>

ToggleSwitch::ToggleSwitch(QWidget* parent) : QAbstractButton(parent), onColor_(theme::color(theme::kAccent))
{
    setCheckable(true);
    setFocusPolicy(Qt::StrongFocus);
    setCursor(Qt::PointingHandCursor);
    setFixedSize(sizeHint());
}

void ToggleSwitch::setOnColor(const QColor& color)
{
    onColor_ = color;
    update();
}

void ToggleSwitch::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // At the fixed 52×30 size the track is 46×20 with radius 10, and the knob is 14 wide, 3 px
    // inside the track.
    const QRectF track = QRectF(rect()).adjusted(3, 5, -3, -5);
    const qreal radius = track.height() / 2;
    if (hasFocus()) {
        p.setPen(QPen(theme::color(theme::kSecondary), 2));
        p.setBrush(Qt::NoBrush);
        // The focus ring lies 2 px outside the track, with a matching larger radius.
        p.drawRoundedRect(QRectF(rect()).adjusted(1, 3, -1, -3), radius + 2, radius + 2);
    }
    QColor trackColor = isChecked() ? onColor_ : QColor(0x3a, 0x3e, 0x50);
    if (!isEnabled()) trackColor.setAlphaF(0.4f);
    p.setPen(Qt::NoPen);
    p.setBrush(trackColor);
    p.drawRoundedRect(track, radius, radius);
    const qreal knob = track.height() - 6;
    const qreal x = isChecked() ? track.right() - 3 - knob : track.left() + 3;
    p.setBrush(isChecked() ? QColor(Qt::white) : theme::color(theme::kTextMedium));
    p.drawEllipse(QRectF(x, track.top() + 3, knob, knob));
}

void ToggleSwitch::keyPressEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        // click() toggles the state and emits clicked and toggled, just as a mouse click would.
        click();
        return;
    }
    QAbstractButton::keyPressEvent(event);
}
