#include "core/amount.h"

#include <cmath>

std::optional<double> parseAmount(const QString& text, int maxDecimals)
{
    const QString t = text.trimmed();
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
    if (digits == 0 || decimals > maxDecimals) return std::nullopt;
    bool ok = false;
    const double value = t.toDouble(&ok);
    if (!ok || !std::isfinite(value) || value < 0 || value > kMaxAmount) return std::nullopt;
    return value;
}

std::optional<qint64> parseCount(const QString& text)
{
    const QString t = text.trimmed();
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
        if (!magnitude || t.size() < 2 || t.at(1).isSpace()) return std::nullopt;
        return -*magnitude;
    }
    return parseCount(t);
}

QString amountHint(const QString& text, const QString& otherwise)
{
    return text.contains(QLatin1Char(',')) ? kDecimalPointHint : otherwise;
}

qint64 toCents(double amount)
{
    return std::llround(amount * 100.0);
}
