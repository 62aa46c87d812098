#pragma once

#include <QString>

#include <optional>

// The one reader of numbers typed by the user. Surrounding blanks are ignored; what remains
// must be plain digits with at most one "." (no comma, sign, exponent, "nan" or "inf").
// Anything else reads as "no value", never as NaN or infinity.

// Above this an amount is a typing slip, not money a small shop handles.
inline constexpr double kMaxAmount = 999999999.99;
// Above this a stock count is a typing slip.
inline constexpr qint64 kMaxCount = 999999999;

// An amount of money with at most maxDecimals decimals, from 0 to kMaxAmount.
std::optional<double> parseAmount(const QString& text, int maxDecimals = 2);
// A whole number of units from 0 to kMaxCount: digits only.
std::optional<qint64> parseCount(const QString& text);
// A whole number of units that may be negative (a stock below zero after returns or restock
// corrections): an optional "-" directly before the digits, from -kMaxCount to kMaxCount.
std::optional<qint64> parseSignedCount(const QString& text);

// What to tell someone whose amount was refused: a comma where the point goes gets its own
// hint; any other text gets otherwise.
QString amountHint(const QString& text, const QString& otherwise);
inline const QString kDecimalPointHint = QStringLiteral("Use punto decimal, p. ej. 12.50");

// Money compared in whole cents: 0.7 - 0.4 and 0.30 are the same amount.
qint64 toCents(double amount);
