/*
 * Draws each icon with QPainter as 2-unit round-capped strokes on a 24-unit square scaled to the
 * requested size, and wraps the result as pixmaps and QIcons. iconPixmap sets up the painter, pen
 * and empty brush, then hands off to draw, whose switch adds that icon's shapes. makeIcon pairs a
 * normal pixmap with a 40% alpha disabled one; makeButtonIcon does the same onto a canvas 8 pixels
 * wider, at a fixed device pixel ratio of 2.
 */
#include "widgets/icons.h"

#include <QPainter>
#include <QPainterPath>
#include <QtMath>

namespace {

// Draws a head circle and shoulders of two mirrored cubic curves, all placed around cx and offset
// from top by design units times scale, so one figure can be shrunk and shifted; at scale 0.9 and
// top 4 the head is centred at y 7.6 with radius 3.6.
void drawPerson(QPainter& p, qreal cx, qreal top, qreal scale)
{
    p.drawEllipse(QPointF(cx, top + 4 * scale), 4 * scale, 4 * scale);
    QPainterPath body;
    body.moveTo(cx - 8 * scale, top + 17 * scale);
    body.cubicTo(cx - 8 * scale, top + 12.5 * scale, cx - 4 * scale, top + 10.5 * scale, cx, top + 10.5 * scale);
    body.cubicTo(cx + 4 * scale, top + 10.5 * scale, cx + 8 * scale, top + 12.5 * scale, cx + 8 * scale, top + 17 * scale);
    p.drawPath(body);
}

// Builds an eight-tooth outline centred on (12,12) as one polygon: each tooth adds four points at
// base−14, base−8, base+8 and base+14 degrees on radii inner, outer, outer, inner, so its flanks
// slope out to a flat tip. For the second tooth, base 45, the tip spans 37 to 53 degrees at radius
// 10.2.
QPainterPath gear()
{
    QPainterPath path;
    const int teeth = 8;
    const qreal outer = 10.2, inner = 7.6;
    for (int i = 0; i < teeth; ++i) {
        const qreal base = i * 360.0 / teeth;
        const qreal a[4] = {base - 14, base - 8, base + 8, base + 14};
        const qreal r[4] = {inner, outer, outer, inner};
        for (int k = 0; k < 4; ++k) {
            const QPointF pt(12 + r[k] * qCos(qDegreesToRadians(a[k])), 12 + r[k] * qSin(qDegreesToRadians(a[k])));
            // Only the very first point starts the subpath; every later one, including the stretch
            // between teeth, is joined by lineTo, and closeSubpath joins the last tooth back to
            // the first.
            if (i == 0 && k == 0) path.moveTo(pt);
            else path.lineTo(pt);
        }
    }
    path.closeSubpath();
    return path;
}

// Expects the painter already scaled to 24 units with the stroke pen and no brush; path is scratch
// space for the cases that need one, fresh on each call, and color is read only where a case fills
// with it.
void draw(QPainter& p, Icon icon, const QColor& color)
{
    QPainterPath path;
    switch (icon) {
    case Icon::Person:
        drawPerson(p, 12, 3, 1.0);
        break;
    case Icon::People: {
        drawPerson(p, 9, 4, 0.9);
        // Qt arc angles are in sixteenths of a degree, counter-clockwise positive; this arc starts
        // at the top and sweeps 200 degrees clockwise, outlining a partial second head to the
        // right of the figure.
        p.drawArc(QRectF(13.5, 3.8, 7, 7), 90 * 16, -200 * 16);
        QPainterPath side;
        side.moveTo(17.5, 13.6);
        side.cubicTo(20.5, 14.0, 22.5, 16, 22.5, 19.3);
        p.drawPath(side);
        break;
    }
    case Icon::PersonAdd:
        drawPerson(p, 9.5, 3, 0.95);
        // A plus sign at the upper right, beside a figure shifted left to make room.
        p.drawLine(QPointF(19.5, 6), QPointF(19.5, 13));
        p.drawLine(QPointF(16, 9.5), QPointF(23, 9.5));
        break;
    case Icon::Account: {
        p.drawEllipse(QPointF(12, 12), 10, 10);
        p.drawEllipse(QPointF(12, 9.5), 3.2, 3.2);
        QPainterPath body;
        body.moveTo(5.8, 19);
        body.cubicTo(7, 16, 9.5, 15, 12, 15);
        body.cubicTo(14.5, 15, 17, 16, 18.2, 19);
        p.drawPath(body);
        break;
    }
    case Icon::Admin:
        path.moveTo(12, 2.5);
        path.lineTo(20, 5.5);
        path.lineTo(20, 11);
        path.cubicTo(20, 16, 16.5, 19.8, 12, 21.5);
        path.cubicTo(7.5, 19.8, 4, 16, 4, 11);
        path.lineTo(4, 5.5);
        path.closeSubpath();
        p.drawPath(path);
        p.drawPolyline(QPolygonF({QPointF(8.5, 12), QPointF(11, 14.5), QPointF(15.8, 9.5)}));
        break;
    case Icon::Lock:
        p.drawRoundedRect(QRectF(5, 10.5, 14, 10.5), 2, 2);
        path.moveTo(8, 10.5);
        path.lineTo(8, 7);
        // A start of 180 with a sweep of −180 runs clockwise over the top of the 8-unit circle
        // from (8,7) to (16,7), forming the shackle.
        path.arcTo(QRectF(8, 3, 8, 8), 180, -180);
        path.lineTo(16, 10.5);
        p.drawPath(path);
        p.drawLine(QPointF(12, 14.5), QPointF(12, 17));
        break;
    case Icon::Eye:
    case Icon::EyeOff:
        path.moveTo(2, 12);
        path.cubicTo(5, 6, 9, 5, 12, 5);
        path.cubicTo(15, 5, 19, 6, 22, 12);
        path.cubicTo(19, 18, 15, 19, 12, 19);
        path.cubicTo(9, 19, 5, 18, 2, 12);
        p.drawPath(path);
        p.drawEllipse(QPointF(12, 12), 3, 3);
        // EyeOff reuses the eye shapes and only adds a diagonal slash.
        if (icon == Icon::EyeOff) p.drawLine(QPointF(3.5, 3.5), QPointF(20.5, 20.5));
        break;
    case Icon::PointOfSale:
        p.drawRoundedRect(QRectF(6, 2.5, 12, 6), 1.5, 1.5);
        p.drawLine(QPointF(12, 8.5), QPointF(12, 11));
        p.drawRoundedRect(QRectF(3, 11, 18, 10), 2, 2);
        for (int row = 0; row < 2; ++row)
            for (int col = 0; col < 3; ++col)
                p.drawPoint(QPointF(8 + col * 4, 14.5 + row * 3));
        break;
    case Icon::Inventory:
        path.moveTo(12, 2.5);
        path.lineTo(20.5, 7);
        path.lineTo(20.5, 17);
        path.lineTo(12, 21.5);
        path.lineTo(3.5, 17);
        path.lineTo(3.5, 7);
        path.closeSubpath();
        p.drawPath(path);
        p.drawPolyline(QPolygonF({QPointF(3.5, 7), QPointF(12, 11.5), QPointF(20.5, 7)}));
        p.drawLine(QPointF(12, 11.5), QPointF(12, 21.5));
        p.drawLine(QPointF(7.75, 4.75), QPointF(16.25, 9.25));
        break;
    case Icon::Wallet:
        p.drawRoundedRect(QRectF(3, 6.5, 18, 14), 2.5, 2.5);
        p.drawPolyline(QPolygonF({QPointF(5, 6.5), QPointF(15.5, 3), QPointF(17, 6.5)}));
        p.drawRoundedRect(QRectF(14.5, 11, 6.5, 5), 1.5, 1.5);
        p.drawPoint(QPointF(17, 13.5));
        break;
    case Icon::CreditScore: {
        // A ledger page with a coin: goods taken on credit.
        p.drawRoundedRect(QRectF(4, 2.5, 13, 19), 2, 2);
        p.drawLine(QPointF(7, 7), QPointF(14, 7));
        p.drawLine(QPointF(7, 10.5), QPointF(12, 10.5));
        // A brush of zero alpha paints nothing, so the coin stays an outline like the other
        // shapes.
        p.setBrush(QColor(0, 0, 0, 0));
        p.drawEllipse(QPointF(17.5, 16.5), 4.5, 4.5);
        // The dollar sign is text: a bold font at pixel size 7 in the scaled 24-unit space,
        // centred in a 9-unit box inside the coin.
        QFont f(QStringLiteral("DejaVu Sans"));
        f.setPixelSize(7);
        f.setBold(true);
        p.setFont(f);
        p.drawText(QRectF(13, 12, 9, 9), Qt::AlignCenter, QStringLiteral("$"));
        break;
    }
    case Icon::History:
        // arcMoveTo sets the start at 160 degrees without drawing, and the −320 sweep leaves a
        // 40-degree gap on the left, where the arrowhead polyline sits.
        path.arcMoveTo(QRectF(3, 3, 18, 18), 160);
        path.arcTo(QRectF(3, 3, 18, 18), 160, -320);
        p.drawPath(path);
        p.drawPolyline(QPolygonF({QPointF(2, 7.5), QPointF(3.6, 11.5), QPointF(7.3, 9.4)}));
        p.drawPolyline(QPolygonF({QPointF(12, 7.5), QPointF(12, 12), QPointF(15, 14)}));
        break;
    case Icon::Receipt:
        path.moveTo(5, 2.5);
        path.lineTo(19, 2.5);
        path.lineTo(19, 21.5);
        // The bottom edge zigzags back from x 19 to 5 in four 3.5-unit teeth, each dropping to y
        // 19.5 at its midpoint and returning to 21.5; the first goes to (17.25, 19.5), then (15.5,
        // 21.5).
        for (int i = 0; i < 4; ++i) {
            const qreal x = 19 - i * 3.5;
            path.lineTo(x - 1.75, 19.5);
            path.lineTo(x - 3.5, 21.5);
        }
        path.closeSubpath();
        p.drawPath(path);
        p.drawLine(QPointF(8.5, 7), QPointF(15.5, 7));
        p.drawLine(QPointF(8.5, 10.5), QPointF(15.5, 10.5));
        p.drawLine(QPointF(8.5, 14), QPointF(12.5, 14));
        break;
    case Icon::Log:
        p.drawRoundedRect(QRectF(5, 4, 14, 17.5), 2, 2);
        p.drawRoundedRect(QRectF(9, 2.5, 6, 3.5), 1, 1);
        for (const qreal y : {10.0, 13.5, 17.0}) {
            p.drawPoint(QPointF(8.5, y));
            p.drawLine(QPointF(11, y), QPointF(15.5, y));
        }
        break;
    case Icon::BarChart:
        p.drawLine(QPointF(3, 21), QPointF(21, 21));
        // Only the bars are filled, with the icon colour; the baseline is stroked before the brush
        // changes.
        p.setBrush(color);
        p.drawRoundedRect(QRectF(5, 12, 3, 6.5), 1, 1);
        p.drawRoundedRect(QRectF(10.5, 5, 3, 13.5), 1, 1);
        p.drawRoundedRect(QRectF(16, 9, 3, 9.5), 1, 1);
        break;
    case Icon::Settings:
        p.drawPath(gear());
        p.drawEllipse(QPointF(12, 12), 3.2, 3.2);
        break;
    case Icon::MenuCollapse:
    case Icon::MenuExpand:
        p.drawLine(QPointF(3, 6), QPointF(15, 6));
        p.drawLine(QPointF(3, 12), QPointF(12.5, 12));
        p.drawLine(QPointF(3, 18), QPointF(15, 18));
        // Both menu icons share the three lines; the chevron on the right points left for collapse
        // and right for expand.
        if (icon == Icon::MenuCollapse)
            p.drawPolyline(QPolygonF({QPointF(21, 8.5), QPointF(17.5, 12), QPointF(21, 15.5)}));
        else
            p.drawPolyline(QPolygonF({QPointF(17.5, 8.5), QPointF(21, 12), QPointF(17.5, 15.5)}));
        break;
    case Icon::Logout:
        p.drawPolyline(QPolygonF({QPointF(10, 3.5), QPointF(5, 3.5), QPointF(5, 20.5), QPointF(10, 20.5)}));
        p.drawLine(QPointF(10, 12), QPointF(21, 12));
        p.drawPolyline(QPolygonF({QPointF(17, 8), QPointF(21, 12), QPointF(17, 16)}));
        break;
    case Icon::Edit:
        path.moveTo(4, 20);
        path.lineTo(4.8, 16);
        path.lineTo(15.5, 5.3);
        path.cubicTo(16.6, 4.2, 18.2, 4.2, 19.2, 5.3);
        path.cubicTo(20.2, 6.3, 20.2, 7.9, 19.2, 8.9);
        path.lineTo(8.5, 19.5);
        path.closeSubpath();
        p.drawPath(path);
        p.drawLine(QPointF(13.5, 7.3), QPointF(17.2, 11));
        break;
    case Icon::Delete:
        p.drawLine(QPointF(3.5, 6.5), QPointF(20.5, 6.5));
        p.drawPolyline(QPolygonF({QPointF(9, 6.5), QPointF(9, 3.5), QPointF(15, 3.5), QPointF(15, 6.5)}));
        path.moveTo(5.8, 6.5);
        // The can body is left open with no closeSubpath, so its top edge is the lid line drawn
        // above.
        path.lineTo(7, 20);
        path.quadTo(7.2, 21, 8.2, 21);
        path.lineTo(15.8, 21);
        path.quadTo(16.8, 21, 17, 20);
        path.lineTo(18.2, 6.5);
        p.drawPath(path);
        p.drawLine(QPointF(10, 10.5), QPointF(10, 17));
        p.drawLine(QPointF(14, 10.5), QPointF(14, 17));
        break;
    case Icon::CreditCard:
        p.drawRoundedRect(QRectF(2.5, 5, 19, 14), 2.5, 2.5);
        p.drawLine(QPointF(2.5, 9.5), QPointF(21.5, 9.5));
        p.drawLine(QPointF(6, 15), QPointF(10, 15));
        break;
    case Icon::Store:
        path.moveTo(3, 9);
        path.lineTo(4.8, 3.5);
        path.lineTo(19.2, 3.5);
        path.lineTo(21, 9);
        path.closeSubpath();
        p.drawPath(path);
        p.drawPolyline(QPolygonF({QPointF(4.5, 9), QPointF(4.5, 20.5), QPointF(19.5, 20.5), QPointF(19.5, 9)}));
        p.drawPolyline(QPolygonF({QPointF(9.5, 20.5), QPointF(9.5, 14), QPointF(14.5, 14), QPointF(14.5, 20.5)}));
        break;
    case Icon::Save:
        path.moveTo(5, 3.5);
        path.lineTo(16, 3.5);
        path.lineTo(20.5, 8);
        path.lineTo(20.5, 19);
        path.quadTo(20.5, 20.5, 19, 20.5);
        path.lineTo(5, 20.5);
        path.quadTo(3.5, 20.5, 3.5, 19);
        path.lineTo(3.5, 5);
        path.quadTo(3.5, 3.5, 5, 3.5);
        p.drawPath(path);
        p.drawPolyline(QPolygonF({QPointF(7.5, 3.5), QPointF(7.5, 8), QPointF(14.5, 8), QPointF(14.5, 3.5)}));
        p.drawRoundedRect(QRectF(7, 13, 10, 7.5), 1, 1);
        break;
    case Icon::Check:
        p.drawPolyline(QPolygonF({QPointF(4.5, 12.5), QPointF(9.5, 17.5), QPointF(19.5, 6.5)}));
        break;
    case Icon::Plus:
        p.drawLine(QPointF(12, 4.5), QPointF(12, 19.5));
        p.drawLine(QPointF(4.5, 12), QPointF(19.5, 12));
        break;
    case Icon::Minus:
        p.drawLine(QPointF(4.5, 12), QPointF(19.5, 12));
        break;
    case Icon::Close:
        p.drawLine(QPointF(6, 6), QPointF(18, 18));
        p.drawLine(QPointF(18, 6), QPointF(6, 18));
        break;
    case Icon::Search:
        p.drawEllipse(QPointF(10.5, 10.5), 6.5, 6.5);
        p.drawLine(QPointF(15.3, 15.3), QPointF(20.5, 20.5));
        break;
    case Icon::Calendar:
        p.drawRoundedRect(QRectF(3.5, 5, 17, 15.5), 2, 2);
        p.drawLine(QPointF(3.5, 10), QPointF(20.5, 10));
        p.drawLine(QPointF(8, 3), QPointF(8, 7));
        p.drawLine(QPointF(16, 3), QPointF(16, 7));
        break;
    case Icon::Refresh:
        path.arcMoveTo(QRectF(4, 4, 16, 16), 60);
        // The positive 280-degree sweep runs counter-clockwise from 60 degrees, leaving an
        // 80-degree gap at the upper right where the arrowhead sits.
        path.arcTo(QRectF(4, 4, 16, 16), 60, 280);
        p.drawPath(path);
        p.drawPolyline(QPolygonF({QPointF(15.5, 2.8), QPointF(16.3, 7.2), QPointF(20.3, 5.4)}));
        break;
    case Icon::Download:
        p.drawLine(QPointF(12, 3.5), QPointF(12, 15));
        p.drawPolyline(QPolygonF({QPointF(7.5, 10.5), QPointF(12, 15), QPointF(16.5, 10.5)}));
        p.drawPolyline(QPolygonF({QPointF(4, 16), QPointF(4, 20.5), QPointF(20, 20.5), QPointF(20, 16)}));
        break;
    case Icon::Cash:
        p.drawRoundedRect(QRectF(2.5, 6, 19, 12), 2, 2);
        p.drawEllipse(QPointF(12, 12), 2.8, 2.8);
        p.drawPoint(QPointF(6, 12));
        p.drawPoint(QPointF(18, 12));
        break;
    case Icon::QrCode:
        // Three six-unit squares at the top-left, top-right and bottom-left corners, each with a
        // centre dot; five dots fill the fourth corner.
        for (const QPointF& corner : {QPointF(3.5, 3.5), QPointF(14.5, 3.5), QPointF(3.5, 14.5)}) {
            p.drawRect(QRectF(corner, QSizeF(6, 6)));
            p.drawPoint(corner + QPointF(3, 3));
        }
        p.drawPoint(QPointF(15, 15));
        p.drawPoint(QPointF(20, 15));
        p.drawPoint(QPointF(17.5, 17.5));
        p.drawPoint(QPointF(15, 20));
        p.drawPoint(QPointF(20, 20));
        break;
    case Icon::Warning:
        path.moveTo(12, 3);
        path.lineTo(21.5, 20);
        path.lineTo(2.5, 20);
        path.closeSubpath();
        p.drawPath(path);
        p.drawLine(QPointF(12, 9.5), QPointF(12, 13.5));
        p.drawPoint(QPointF(12, 16.8));
        break;
    case Icon::Info:
        p.drawEllipse(QPointF(12, 12), 9.5, 9.5);
        p.drawLine(QPointF(12, 11), QPointF(12, 16.5));
        p.drawPoint(QPointF(12, 7.8));
        break;
    case Icon::Cart:
        p.drawPolyline(QPolygonF({QPointF(2.5, 3.5), QPointF(5.5, 3.5), QPointF(8, 15.5), QPointF(19, 15.5),
                                  QPointF(21, 7), QPointF(6.3, 7)}));
        p.drawEllipse(QPointF(9.5, 19.5), 1.6, 1.6);
        p.drawEllipse(QPointF(17.5, 19.5), 1.6, 1.6);
        break;
    case Icon::Scale:
        p.drawLine(QPointF(12, 3.5), QPointF(12, 20));
        p.drawLine(QPointF(7.5, 20.5), QPointF(16.5, 20.5));
        p.drawLine(QPointF(4, 6.5), QPointF(20, 6.5));
        // Each pan is a triangle drawn as a polyline that returns to the beam end.
        p.drawPolyline(QPolygonF({QPointF(4, 6.5), QPointF(1.8, 13), QPointF(6.2, 13), QPointF(4, 6.5)}));
        p.drawPolyline(QPolygonF({QPointF(20, 6.5), QPointF(17.8, 13), QPointF(22.2, 13), QPointF(20, 6.5)}));
        break;
    case Icon::Pause:
        p.drawEllipse(QPointF(12, 12), 9.5, 9.5);
        p.drawLine(QPointF(9.6, 8.5), QPointF(9.6, 15.5));
        p.drawLine(QPointF(14.4, 8.5), QPointF(14.4, 15.5));
        break;
    case Icon::ArrowDown:
        p.drawLine(QPointF(12, 4), QPointF(12, 20));
        p.drawPolyline(QPolygonF({QPointF(6, 14), QPointF(12, 20), QPointF(18, 14)}));
        break;
    case Icon::ArrowUp:
        p.drawLine(QPointF(12, 20), QPointF(12, 4));
        p.drawPolyline(QPolygonF({QPointF(6, 10), QPointF(12, 4), QPointF(18, 10)}));
        break;
    case Icon::LockOpen:
        p.drawRoundedRect(QRectF(5, 10.5, 14, 10.5), 2, 2);
        path.moveTo(8, 10.5);
        path.lineTo(8, 7);
        // Same as Lock, except the shackle path stops at the arc's right end instead of returning
        // down to the body.
        path.arcTo(QRectF(8, 3, 8, 8), 180, -180);
        p.drawPath(path);
        p.drawLine(QPointF(12, 14.5), QPointF(12, 17));
        break;
    case Icon::TouchApp:
        // A raised index finger over a palm, with a tap ring.
        p.drawArc(QRectF(6.5, 1.5, 7, 7), 30 * 16, 120 * 16);
        path.moveTo(8.5, 21.5);
        path.lineTo(6, 16);
        path.quadTo(5.3, 14.3, 7, 14);
        path.lineTo(8.5, 15.5);
        path.lineTo(8.5, 6.5);
        path.quadTo(10, 4.6, 11.5, 6.5);
        path.lineTo(11.5, 11.5);
        path.lineTo(17, 12.5);
        path.quadTo(19, 13, 18.8, 15);
        path.lineTo(18, 21.5);
        p.drawPath(path);
        break;
    }
}

} // namespace

QPixmap iconPixmap(Icon icon, const QColor& color, int size, qreal devicePixelRatio)
{
    // The pixmap holds size times ratio device pixels but reports size logical pixels; size 20 at
    // ratio 2 gives 40×40 pixels.
    QPixmap pixmap(QSize(size, size) * devicePixelRatio);
    pixmap.setDevicePixelRatio(devicePixelRatio);
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::TextAntialiasing);
    // Scaling by size/24 lets every shape use 24-unit coordinates; at size 20 one unit is about
    // 0.83 pixels, so the 2-unit pen is about 1.67 pixels wide.
    p.scale(size / 24.0, size / 24.0);
    QPen pen(color, 2.0, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
    p.setPen(pen);
    p.setBrush(Qt::NoBrush);
    draw(p, icon, color);
    return pixmap;
}

QIcon makeIcon(Icon icon, const QColor& color, int size)
{
    QIcon result;
    result.addPixmap(iconPixmap(icon, color, size), QIcon::Normal);
    QColor disabled = color;
    // The disabled state is the same drawing at 40% opacity.
    disabled.setAlphaF(0.4f);
    result.addPixmap(iconPixmap(icon, disabled, size), QIcon::Disabled);
    return result;
}

QSize buttonIconSize(int size)
{
    // Eight extra logical pixels of width; makeButtonIcon draws the icon at the left, so the extra
    // space lies to its right.
    return {size + 8, size};
}

QIcon makeButtonIcon(Icon icon, const QColor& color, int size)
{
    // Every pixmap here is rendered at device pixel ratio 2, whatever the screen's ratio.
    const qreal dpr = 2.0;
    QIcon result;
    for (const bool disabled : {false, true}) {
        QColor c = color;
        if (disabled) c.setAlphaF(0.4f);
        QPixmap padded(buttonIconSize(size) * dpr);
        padded.setDevicePixelRatio(dpr);
        padded.fill(Qt::transparent);
        QPainter p(&padded);
        // The icon pixmap has the same ratio, so it fills the left size×size logical area of the
        // padded canvas; at size 16 that is 16 of 24 pixels wide.
        p.drawPixmap(0, 0, iconPixmap(icon, c, size, dpr));
        // Ending the painter finishes painting on padded before the pixmap is handed to the icon.
        p.end();
        result.addPixmap(padded, disabled ? QIcon::Disabled : QIcon::Normal);
    }
    return result;
}
