#pragma once

#include "models/bulk_product.h"
#include "models/product.h"

#include <QString>
#include <QStringView>

#include <optional>

// The labels a shop scale prints: an EAN-13 whose first two digits (20 to 29, numbers kept for
// in-store use) are the shop's chosen prefix, then the bulk product's item code, then the
// weight in grams or the price in cents, then the check digit.
struct ScaleLabelLayout {
    enum class Value { Weight, Price };
    static constexpr int kMinPrefix = 20;
    static constexpr int kMaxPrefix = 29;
    static constexpr int kMinItemDigits = 4;
    static constexpr int kMaxItemDigits = 6;

    bool enabled = false;
    int prefix = 20;
    int itemDigits = 5;
    Value value = Value::Weight;

    // The digits between the item code and the check digit.
    int valueDigits() const { return 10 - itemDigits; }
    bool operator==(const ScaleLabelLayout&) const = default;
};

// Whether the last of 13 digits is the EAN-13 check digit of the first 12.
bool hasValidEan13CheckDigit(QStringView code);
// The check digit of 12 digits.
int ean13CheckDigit(QStringView first12);

struct ScaleLabel {
    QString itemCode; // as stored: without leading zeros
    qint64 value = 0; // grams or cents, as the layout says
};

// The label that code is under the layout; none when the layout is off or the code is not
// 13 digits starting with its prefix (then it is an ordinary barcode). A label with a wrong
// check digit is refused (AppException), never read.
std::optional<ScaleLabel> readScaleLabel(const QString& code, const ScaleLabelLayout& layout);

// An item code as it is stored and looked up: digits without leading zeros, so "00123" and
// "123" are one code. Refuses (AppException) anything but 1 to 6 digits, or zero.
QString canonicalScaleCode(const QString& typed);

// The cart line for a label of that bulk product, charged like a manual line: by weight,
// "{nombre} 0.345 kg" at the weight times the price per kilo (the base price in cents, times
// the grams, over 1000, half away from zero); by price, "{nombre}" at the label's price. A line
// that would charge nothing is refused.
Product scaleLabelLine(const BulkProduct& bulk, const ScaleLabel& label, const ScaleLabelLayout& layout,
                       const QString& scanned);
