#pragma once

#include <QString>

// "$" + two decimals, no grouping: "$1500.00".
QString formatMoney(double amount);
// The "es_MX" currency form: "$1,500.00".
QString formatCurrencyMx(double amount);
// "dd/MM/yyyy" of a stored timestamp, or the text as stored when it cannot be read.
QString formatDateText(const QString& stored);
// "HH:mm" of a stored timestamp, or the text as stored when it cannot be read.
QString formatTimeText(const QString& stored);
