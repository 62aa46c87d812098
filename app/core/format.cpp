#include "core/format.h"

#include "core/clock.h"

#include <cmath>

QString formatMoney(double amount)
{
    QString text = QString::number(amount, 'f', 2);
    // A tiny negative remainder of float arithmetic is no debt: never "$-0.00".
    if (text == QStringLiteral("-0.00")) text = QStringLiteral("0.00");
    return QStringLiteral("$") + text;
}

QString formatCurrencyMx(double amount)
{
    QString digits = QString::number(std::abs(amount), 'f', 2);
    const qsizetype dot = digits.indexOf(QLatin1Char('.'));
    for (qsizetype i = dot - 3; i > 0; i -= 3) digits.insert(i, QLatin1Char(','));
    const bool negative = amount < 0 && digits != QStringLiteral("0.00");
    return (negative ? QStringLiteral("-$") : QStringLiteral("$")) + digits;
}

QString formatDateText(const QString& stored)
{
    const QDateTime dt = parseTimestamp(stored);
    return dt.isValid() ? dt.toString(QStringLiteral("dd/MM/yyyy")) : stored;
}

QString formatTimeText(const QString& stored)
{
    const QDateTime dt = parseTimestamp(stored);
    return dt.isValid() ? dt.toString(QStringLiteral("HH:mm")) : stored;
}
