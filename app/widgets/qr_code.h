#pragma once

#include <QImage>
#include <QString>

// A QR code of text (automatic version, error correction level L) drawn in black on a white
// square with rounded corners and a quiet zone, about `size` pixels wide, each module a whole
// number of pixels so scanners read it cleanly. A null image when the text cannot be encoded.
QImage qrCodeImage(const QString& text, int size = 200);
