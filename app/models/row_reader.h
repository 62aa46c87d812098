#pragma once

#include "core/database/sqlite.h"

#include <optional>

// Typed reads of a row; a missing required key or a value of another kind throws TypeError.
namespace row {
QString text(const Row& r, const char* key);
std::optional<QString> optionalText(const Row& r, const char* key);
double real(const Row& r, const char* key);
std::optional<double> optionalReal(const Row& r, const char* key);
// A number with its fraction dropped.
qint64 integer(const Row& r, const char* key);
std::optional<qint64> optionalInteger(const Row& r, const char* key);
// Present and of text kind; the value is not kept.
void requireText(const Row& r, const char* key);
bool isNumber(const QVariant& v);
} // namespace row

// The same typed reads straight from the current row of a statement, by column index, so a
// query's rows become records without a map per row. name is the column's name for the error.
namespace column {
QString text(const Statement& st, int index, const char* name);
std::optional<QString> optionalText(const Statement& st, int index, const char* name);
double real(const Statement& st, int index, const char* name);
std::optional<double> optionalReal(const Statement& st, int index, const char* name);
qint64 integer(const Statement& st, int index, const char* name);
std::optional<qint64> optionalInteger(const Statement& st, int index, const char* name);
void requireText(const Statement& st, int index, const char* name);
} // namespace column
