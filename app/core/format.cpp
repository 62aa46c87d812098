/*
 * Formats money and stored timestamps as text. Every money form works from the whole cents toCents
 * gives, builds its digits with centsDigits, and adds its own sign and symbol.
 */
#include "core/format.h"

#include "core/amount.h"
#include "core/clock.h"


namespace {

// "1500.00" for 150000 cents; the sign is the caller's.
QString centsDigits(qint64 cents)
{
    // The magnitude is negated as unsigned, so even the smallest qint64, whose signed negation
    // overflows, gets its digits; for example, -150000 gives "1500.00".
    const quint64 magnitude = cents < 0 ? quint64(0) - quint64(cents) : quint64(cents);
    return QStringLiteral("%1.%2").arg(magnitude / 100).arg(magnitude % 100, 2, 10, QLatin1Char('0'));
}

} // namespace

QString formatCents(qint64 cents)
{
    // The sign follows the "$": -150000 gives "$-1500.00".
    return (cents < 0 ? QStringLiteral("$-") : QStringLiteral("$")) + centsDigits(cents);
}

QString formatMoney(double amount) { return formatCents(toCents(amount)); }

QString formatCurrencyMxCents(qint64 cents)
{
    QString digits = centsDigits(cents);
    const qsizetype dot = digits.indexOf(QLatin1Char('.'));
    // Commas are inserted from the dot leftwards, so earlier positions do not shift: "1234567.89"
    // (dot 7) becomes "1234,567.89" at index 4, then "1,234,567.89" at index 1, and the loop stops
    // at -2.
    for (qsizetype i = dot - 3; i > 0; i -= 3) digits.insert(i, QLatin1Char(','));
    return (cents < 0 ? QStringLiteral("-$") : QStringLiteral("$")) + digits;
}

QString formatCurrencyMx(double amount) { return formatCurrencyMxCents(toCents(amount)); }

QString amountText(double amount)
{
    const qint64 cents = toCents(amount);
    // A negative amount gets a leading "-": -150000 cents gives "-1500.00".
    return (cents < 0 ? QStringLiteral("-") : QString()) + centsDigits(cents);
}

QString formatTimestamp(const QString& stored, const QString& format)
{
    const QDateTime dt = parseTimestamp(stored);
    // A text that parseTimestamp cannot read is returned unchanged, so a screen still shows
    // something.
    return dt.isValid() ? dt.toString(format) : stored;
}

QString formatDateText(const QString& stored) { return formatTimestamp(stored, QStringLiteral("dd/MM/yyyy")); }

QString formatTimeText(const QString& stored) { return formatTimestamp(stored, QStringLiteral("HH:mm")); }
