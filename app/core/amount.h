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

// The one conversion of a stored amount to whole cents, used by every screen, store and
// query: the shortest decimal that reads back as the same double (what a person sees for it)
// rounded half away from zero, so 1.115 is 112, 2.675 is 268 and 0.7 - 0.4 is 30. Beyond
// +-kMaxCents it saturates; NaN is 0.
qint64 toCents(double amount);
// The amount a number of cents stands for; its shortest decimal has at most two decimals.
inline double fromCents(qint64 cents) { return double(cents) / 100.0; }
// An amount rounded to the cents a person is shown and charged.
inline double roundToCents(double amount) { return fromCents(toCents(amount)); }
inline constexpr qint64 kMaxCents = 4'000'000'000'000'000'000LL;
// A sum of cents that saturates instead of wrapping.
qint64 addCents(qint64 a, qint64 b);
qint64 mulCents(qint64 cents, qint64 count);
// The cash a drawer should hold: opening amount plus cash taken minus withdrawals, in cents.
inline qint64 expectedCashCents(double inicial, double efectivo, double salidas)
{
    return addCents(addCents(toCents(inicial), toCents(efectivo)), -toCents(salidas));
}

// What every store checks before it writes, whoever calls it; each refuses with a Spanish
// message (an AppException) and nothing is written.
// Money: finite, from 0 to kMaxAmount; what names the field ("Precio de venta").
void requireMoney(double amount, const QString& what);
// The same, refused with the caller's own message.
void requireMoneyOr(double amount, const QString& refusal);
// A stock change from -kMaxCount to kMaxCount.
void requireStockChange(qint64 change);
// A stock to store, from -kMaxCount to kMaxCount.
void requireStockLevel(qint64 stock);
// A product's minimum stock, a whole number from 0 to kMaxCount.
void requireStockMinimo(qint64 minimo);
// A name or code that is not blank; what names the field ("Nombre").
void requireNotBlank(const QString& text, const QString& what);
