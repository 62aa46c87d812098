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
