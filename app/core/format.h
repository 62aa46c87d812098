#pragma once

#include <QString>

// Every shown amount is the formatting of exactly the cents the logic compares (toCents).
// "$" + two decimals, no grouping: "$1500.00".
QString formatCents(qint64 cents);
QString formatMoney(double amount);
// The "es_MX" currency form: "$1,500.00".
QString formatCurrencyMxCents(qint64 cents);
QString formatCurrencyMx(double amount);
// The amount with two decimals and no sign: "1500.00" (an editable field's first text).
QString amountText(double amount);
// A stored timestamp in the given form, read by parseTimestamp (truncated, never rounded up to
// the next minute or day), or the text as stored when it cannot be read.
QString formatTimestamp(const QString& stored, const QString& format);
// "dd/MM/yyyy" of a stored timestamp, or the text as stored when it cannot be read.
QString formatDateText(const QString& stored);
// "HH:mm" of a stored timestamp, or the text as stored when it cannot be read.
QString formatTimeText(const QString& stored);
