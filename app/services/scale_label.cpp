/*
 * Reads the EAN-13 codes printed by shop scales and turns them into cart lines. readScaleLabel
 * tells scale labels from ordinary barcodes by the layout's prefix, checks the check digit and
 * splits the item code and value; canonicalScaleCode brings typed item codes to the same
 * zero-stripped form so the two match. scaleLabelLine then prices a label against its bulk
 * product.
 */
#include "services/scale_label.h"

#include "core/amount.h"
#include "core/errors.h"
#include "core/ids.h"

namespace {
bool allDigits(QStringView text)
{
    for (const QChar c : text)
        if (c < QLatin1Char('0') || c > QLatin1Char('9')) return false;
    // An empty text is not all digits.
    return !text.isEmpty();
}
} // namespace

int ean13CheckDigit(QStringView first12)
{
    int sum = 0;
    // Weights alternate 1, 3 from the first digit; for 400638133393 the sum is 89, giving (10 − 9)
    // % 10 = 1, and the outer % 10 turns a sum ending in 0 into digit 0 rather than 10.
    for (int i = 0; i < 12; ++i) sum += (first12[i].unicode() - '0') * (i % 2 == 0 ? 1 : 3);
    return (10 - sum % 10) % 10;
}

bool hasValidEan13CheckDigit(QStringView code)
{
    return code.size() == 13 && allDigits(code) && ean13CheckDigit(code.first(12)) == code[12].unicode() - '0';
}

std::optional<ScaleLabel> readScaleLabel(const QString& code, const ScaleLabelLayout& layout)
{
    // Codes that cannot be labels yield nullopt rather than an error, so ordinary barcodes go on
    // to normal lookup.
    if (!layout.enabled || code.size() != 13 || !allDigits(code)) return std::nullopt;
    if (QStringView(code).first(2).toInt() != layout.prefix) return std::nullopt;
    // A wrong check digit is refused only once the prefix has marked the code as a label.
    if (!hasValidEan13CheckDigit(code))
        throw AppException(QStringLiteral("Etiqueta de báscula no válida (dígito verificador): %1. Vuelva a escanear.")
                               .arg(code));
    ScaleLabel label;
    const QString item = code.mid(2, layout.itemDigits);
    qsizetype zeros = 0;
    while (zeros < item.size() - 1 && item[zeros] == QLatin1Char('0')) ++zeros;
    label.itemCode = item.mid(zeros);
    // With five item digits the value is the five digits after them, e.g. "00345" read as 345.
    label.value = QStringView(code).sliced(2 + layout.itemDigits, layout.valueDigits()).toLongLong();
    return label;
}

QString canonicalScaleCode(const QString& typed)
{
    const QString t = typed.trimmed();
    if (t.size() > ScaleLabelLayout::kMaxItemDigits || !allDigits(t))
        throw AppException(QStringLiteral("\"Código de báscula\" lleva solo números, hasta %1 cifras.")
                               .arg(ScaleLabelLayout::kMaxItemDigits));
    qsizetype zeros = 0;
    while (zeros < t.size() && t[zeros] == QLatin1Char('0')) ++zeros;
    // An all-zero code is refused, so a label whose item code reads "0" matches no typed code.
    if (zeros == t.size()) throw AppException(QStringLiteral("\"Código de báscula\" debe ser mayor que 0."));
    return t.mid(zeros);
}

Product scaleLabelLine(const BulkProduct& bulk, const ScaleLabel& label, const ScaleLabelLayout& layout,
                       const QString& scanned)
{
    qint64 cents = 0;
    Product line;
    if (layout.value == ScaleLabelLayout::Value::Weight) {
        // Whole cents of the price per kilo times grams: exact, then halves go away from zero.
        const qint64 milli = mulCents(toCents(bulk.precio_base), label.value);
        // Adds 500 before dividing by 1000; e.g. 431250 gives 431 cents, and 1 g at 100 cents per
        // kilo gives (100 + 500) / 1000 = 0 and is refused below.
        cents = (milli + 500) / 1000;
        // Grams shown as kilograms with three decimals, e.g. 345 as "0.345".
        line.nombre = QStringLiteral("%1 %2 kg").arg(bulk.nombre, QString::number(double(label.value) / 1000.0, 'f', 3));
    } else {
        cents = label.value;
        line.nombre = bulk.nombre;
    }
    if (cents <= 0)
        throw AppException(QStringLiteral("La etiqueta de báscula no marca %1: %2")
                               .arg(layout.value == ScaleLabelLayout::Value::Weight ? QStringLiteral("un peso cobrable")
                                                                                    : QStringLiteral("un precio"),
                                    scanned));
    // As a manual line: its own id, never counted in stock.
    line.id = QStringLiteral("manual_") + newUuid();
    // The scanned text is kept as the line's barcode.
    line.codigo_barras = scanned;
    line.stock = 999;
    line.precio_venta = fromCents(cents);
    line.precio_compra = 0.9 * line.precio_venta;
    line.activo = true;
    return line;
}
