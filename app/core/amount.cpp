#include "core/amount.h"
#include "core/fine_amount.h"

#include "core/errors.h"

#include <charconv>
#include <cmath>

std::optional<double> parseAmount(const QString& text, int maxDecimals)
{
    const QString t = text.trimmed();
    // The 32-character cap bounds the text before it is scanned and converted.
    if (t.isEmpty() || t.size() > 32) return std::nullopt;
    int digits = 0;
    int decimals = 0;
    bool point = false;
    for (const QChar c : t) {
        if (c == QLatin1Char('.')) {
            if (point) return std::nullopt;
            point = true;
        } else if (c >= QLatin1Char('0') && c <= QLatin1Char('9')) {
            ++digits;
            if (point) ++decimals;
        } else {
            return std::nullopt;
        }
    }
    // "." alone has no digits and is refused. "12." passes with zero decimals. With maxDecimals 2,
    // "1.234" has three decimals and is refused.
    if (digits == 0 || decimals > maxDecimals) return std::nullopt;
    bool ok = false;
    const double value = t.toDouble(&ok);
    // "1000000000" passes the character checks but is above kMaxAmount, so it is refused here.
    if (!ok || !std::isfinite(value) || value < 0 || value > kMaxAmount) return std::nullopt;
    return value;
}

std::optional<qint64> parseCount(const QString& text)
{
    const QString t = text.trimmed();
    // Ten digits at most keep toLongLong far from overflow. "9999999999" fits that length but
    // exceeds kMaxCount below.
    if (t.isEmpty() || t.size() > 10) return std::nullopt;
    for (const QChar c : t)
        if (c < QLatin1Char('0') || c > QLatin1Char('9')) return std::nullopt;
    const qint64 value = t.toLongLong();
    if (value > kMaxCount) return std::nullopt;
    return value;
}

std::optional<qint64> parseSignedCount(const QString& text)
{
    const QString t = text.trimmed();
    if (t.startsWith(QLatin1Char('-'))) {
        const std::optional<qint64> magnitude = parseCount(t.mid(1));
        // Without the space test, "- 5" would pass, because parseCount trims the " 5" it is given.
        if (!magnitude || t.size() < 2 || t.at(1).isSpace()) return std::nullopt;
        return -*magnitude;
    }
    return parseCount(t);
}

QString amountHint(const QString& text, const QString& otherwise)
{
    return text.contains(QLatin1Char(',')) ? kDecimalPointHint : otherwise;
}

namespace {
// The shortest decimal that reads back as the same double, rounded half away from zero to
// the given decimals, as a whole number of those units; saturates at +-limit.
qint64 toUnits(double amount, int places, qint64 limit)
{
    double scale = 1;
    for (int i = 0; i < places; ++i) scale *= 10;
    if (std::isnan(amount)) return 0;
    // Saturating before formatting keeps the integer part short enough for the buffer and keeps
    // units below the limit. For cents that bound is 4e16.
    if (amount >= double(limit) / scale) return limit;
    if (amount <= -double(limit) / scale) return -limit;
    // The shortest round-trip text in fixed notation ("1.115", not 1.11499999999999999112);
    // below 4e16 it has at most 17 integer digits, so 64 characters always suffice.
    char buf[64];
    const std::to_chars_result r = std::to_chars(buf, buf + sizeof buf, amount, std::chars_format::fixed);
    // Only if formatting fails does this fall back to scaled floating rounding.
    if (r.ec != std::errc()) return std::llround(amount * scale);
    const char* p = buf;
    const bool negative = *p == '-';
    if (negative) ++p;
    qint64 units = 0;
    for (; p < r.ptr && *p != '.'; ++p) units = units * 10 + (*p - '0');
    int decimals = 0;
    bool roundUp = false;
    if (p < r.ptr) ++p; // the point
    for (; p < r.ptr; ++p, ++decimals) {
        if (decimals < places) units = units * 10 + (*p - '0');
        else {
            // For 1.115 with 2 places, units build 1, 11, 111; the third decimal '5' sets roundUp,
            // giving 112. For -1.115 the same digits give -112, away from zero.
            roundUp = *p >= '5'; // only the next decimal decides: half goes away from zero
            break;
        }
    }
    // Short texts are padded. "0.5" for cents gives units 5, then ×10, giving 50.
    for (; decimals < places; ++decimals) units *= 10;
    if (roundUp) ++units;
    return negative ? -units : units;
}
} // namespace

qint64 toCents(double amount) { return toUnits(amount, 2, kMaxCents); }

qint64 toMillionths(double amount) { return toUnits(amount, 6, kMaxCents); }

bool isMoney(double amount)
{
    return std::isfinite(amount) && amount >= 0 && amount <= kMaxAmount;
}

void requireMoneyOr(double amount, const QString& refusal)
{
    // requireMoney words its refusal with kMaxAmount printed to two decimals, "999999999.99".
    if (!isMoney(amount)) throw AppException(refusal);
}

void requireMoney(double amount, const QString& what)
{
    requireMoneyOr(amount, QStringLiteral("%1 no válido: debe ser un importe de 0 a %2.")
                               .arg(what, QString::number(kMaxAmount, 'f', 2)));
}

void requireStockChange(qint64 change)
{
    if (change < -kMaxCount || change > kMaxCount)
        throw AppException(QStringLiteral("El cambio de existencias está fuera del rango permitido (de -%1 a %1).")
                               .arg(kMaxCount));
}

void requireStockLevel(qint64 stock)
{
    if (stock < -kMaxCount || stock > kMaxCount)
        throw AppException(QStringLiteral("El stock debe quedar entre -%1 y %1.").arg(kMaxCount));
}

void requireStockMinimo(qint64 minimo)
{
    if (minimo < 0 || minimo > kMaxCount)
        throw AppException(QStringLiteral("El stock mínimo debe estar entre 0 y %1.").arg(kMaxCount));
}

void requireNotBlank(const QString& text, const QString& what)
{
    if (text.trimmed().isEmpty()) throw AppException(QStringLiteral("El campo \"%1\" no puede quedar vacío.").arg(what));
}

qint64 addCents(qint64 a, qint64 b)
{
    qint64 sum = 0;
    // On overflow or out-of-range, the clamp direction follows a's sign. Two large positive values
    // give kMaxCents.
    if (__builtin_add_overflow(a, b, &sum) || sum > kMaxCents || sum < -kMaxCents)
        return (a > 0) ? kMaxCents : -kMaxCents;
    return sum;
}

qint64 mulCents(qint64 cents, qint64 count)
{
    qint64 product = 0;
    // The clamp sign follows whether exactly one factor is negative. For example, -3 cents times a
    // huge count gives -kMaxCents.
    if (__builtin_mul_overflow(cents, count, &product) || product > kMaxCents || product < -kMaxCents)
        return ((cents < 0) != (count < 0)) ? -kMaxCents : kMaxCents;
    return product;
}
