#pragma once

// What the range reports work out per product, however the product's sums were read (line by
// line or from the stored per-period figures).

#include "core/amount.h"
#include "core/fine_amount.h"

#include <QByteArrayView>

#include <optional>
#include <string>

namespace rangeProducts {

// An id of "manual", in any case, and at least one more character, as LIKE 'manual_%' reads it.
inline bool isManualId(QByteArrayView id)
{
    return id.size() > 6 && QByteArrayView(id.data(), 6).compare("manual", Qt::CaseInsensitive) == 0;
}

// A product's profit in millionths of the currency, exactly: units times (price - today's
// purchase price), or 10 % of what it sold for when it is a manual line or no longer exists;
// a product without a purchase price adds nothing. cents is the sum of units times the line's
// price in cents.
inline qint64 profitMillionths(qint64 units, qint64 cents, bool exists, bool manual, std::optional<double> compra)
{
    if (!exists || manual) return mulCents(cents, 1000);
    if (!compra) return 0;
    return addCents(mulCents(cents, 10000), -mulCents(toMillionths(*compra), units));
}
// The profit shown for a sum of millionths.
inline double profitOf(qint64 millionths) { return double(millionths) / 1e6; }

// The top products' order: most units first; among equals the larger id first, and the lines
// without an id (null) after any other.
inline bool ranksBefore(qint64 unitsA, const std::string* idA, qint64 unitsB, const std::string* idB)
{
    if (unitsA != unitsB) return unitsA > unitsB;
    if (!idA || !idB) return idB == nullptr && idA != nullptr;
    return *idA > *idB;
}

} // namespace rangeProducts
