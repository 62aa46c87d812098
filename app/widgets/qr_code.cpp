/*
 * Encodes the text as UTF-8 with libqrencode and paints its dark modules as black squares. They
 * sit on a rounded white square with a four-module quiet zone, each module a whole number of
 * pixels.
 */
#include "widgets/qr_code.h"

#include <QPainter>
#include <QPainterPath>

#include <qrencode.h>

#include <memory>

QImage qrCodeImage(const QString& text, int size)
{
    const QByteArray utf8 = text.toUtf8();
    std::unique_ptr<QRcode, decltype(&QRcode_free)> code(
        QRcode_encodeString8bit(utf8.constData(), 0, QR_ECLEVEL_L), &QRcode_free);
    // When encoding fails, the caller gets a null image.
    if (!code) return QImage();

    constexpr int kQuietModules = 4; // what scanners need around the code
    const int modules = code->width + 2 * kQuietModules;
    // Whole pixels per module: a size of 200 and a 21-module code give 29 modules with the quiet
    // zone, 6 px each, for a 174 px image.
    const int modulePx = qMax(1, size / modules);
    const int side = modules * modulePx;

    QImage image(side, side, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(Qt::white);
    // The corner radius stays inside the quiet zone, so no module is clipped.
    const qreal radius = qMin<qreal>(side * 0.06, kQuietModules * modulePx * 0.75);
    painter.drawRoundedRect(QRectF(0, 0, side, side), radius, radius);
    // Antialiasing is off for the modules, so their square edges stay sharp.
    painter.setRenderHint(QPainter::Antialiasing, false);
    painter.setBrush(Qt::black);
    for (int y = 0; y < code->width; ++y) {
        for (int x = 0; x < code->width; ++x) {
            // The lowest bit of each data byte marks a dark module.
            if (code->data[y * code->width + x] & 1)
                painter.drawRect((x + kQuietModules) * modulePx, (y + kQuietModules) * modulePx, modulePx, modulePx);
        }
    }
    return image;
}
