/*
 * Turns untyped row values into typed fields from two sources: a map of QVariants keyed by column
 * name, and a SQLite statement read by column index and storage class. Each reader checks the kind
 * before converting. On a mismatch it throws TypeError naming the column, the expected kind and
 * what it found. Required readers reject absent or null values. Optional readers return nothing
 * for those but still reject a value of the wrong kind. Integer reads accept reals by truncating
 * them, and real reads accept integers.
 */
#include "models/row_reader.h"

#include "core/errors.h"

#include <sqlite3.h>

#include <cmath>

namespace row {
namespace {
// An absent key's default QVariant and a null value of any type count as the same thing.
bool isNull(const QVariant& v) { return !v.isValid() || v.isNull(); }

[[noreturn]] void typeError(const char* key, const char* expected, const QVariant& v)
{
    throw TypeError(std::string("column '") + key + "': expected " + expected + ", got " +
                    (isNull(v) ? "null" : v.typeName()));
}

// Only absence is caught here; a null that is present is left for the kind check to reject.
const QVariant& required(const Row& r, const char* key)
{
    auto it = r.constFind(QString::fromLatin1(key));
    if (it == r.constEnd()) throw TypeError(std::string("column '") + key + "' is missing");
    return *it;
}

std::optional<QVariant> present(const Row& r, const char* key)
{
    auto it = r.constFind(QString::fromLatin1(key));
    if (it == r.constEnd() || isNull(*it)) return std::nullopt;
    return *it;
}

double asReal(const char* key, const QVariant& v)
{
    if (!isNumber(v)) typeError(key, "a number", v);
    return v.toDouble();
}

qint64 asInteger(const char* key, const QVariant& v)
{
    if (!isNumber(v)) typeError(key, "a number", v);
    // A real count loses its fraction toward zero: 2.9 becomes 2 and -2.9 becomes -2.
    if (v.typeId() == QMetaType::Double || v.typeId() == QMetaType::Float) {
        const double d = v.toDouble();
        // Converting a real outside the 64-bit range is undefined; such a value is no count.
        if (!std::isfinite(d) || d >= 9223372036854775808.0 || d < -9223372036854775808.0)
            typeError(key, "a number within the integer range", v);
        return qint64(std::trunc(d));
    }
    return v.toLongLong();
}

QString asText(const char* key, const QVariant& v)
{
    // Only a string value passes; a number is never turned into text.
    if (v.typeId() != QMetaType::QString) typeError(key, "text", v);
    return v.toString();
}
} // namespace

bool isNumber(const QVariant& v)
{
    switch (v.typeId()) {
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Long:
    case QMetaType::Double:
    // A null of a numeric type is not a number, so it fails the same check as a missing value.
    case QMetaType::Float: return !v.isNull();
    default: return false;
    }
}

QString text(const Row& r, const char* key) { return asText(key, required(r, key)); }

std::optional<QString> optionalText(const Row& r, const char* key)
{
    auto v = present(r, key);
    if (!v) return std::nullopt;
    return asText(key, *v);
}

double real(const Row& r, const char* key) { return asReal(key, required(r, key)); }

std::optional<double> optionalReal(const Row& r, const char* key)
{
    auto v = present(r, key);
    if (!v) return std::nullopt;
    return asReal(key, *v);
}

qint64 integer(const Row& r, const char* key) { return asInteger(key, required(r, key)); }

std::optional<qint64> optionalInteger(const Row& r, const char* key)
{
    auto v = present(r, key);
    if (!v) return std::nullopt;
    return asInteger(key, *v);
}

// Checks a column the record does not keep, so a malformed row still fails on it.
void requireText(const Row& r, const char* key) { asText(key, required(r, key)); }
} // namespace row

namespace column {
namespace {
// Names each storage class with the matching Qt type name, so messages from both paths read alike.
const char* kindName(int type)
{
    switch (type) {
    case SQLITE_INTEGER: return "qlonglong";
    case SQLITE_FLOAT: return "double";
    case SQLITE_TEXT: return "QString";
    case SQLITE_BLOB: return "QByteArray";
    default: return "null";
    }
}

[[noreturn]] void typeError(const char* name, const char* expected, int type)
{
    throw TypeError(std::string("column '") + name + "': expected " + expected + ", got " + kindName(type));
}

double asReal(const Statement& st, int i, const char* name, int type)
{
    // An integer column is accepted where a real is expected.
    if (type == SQLITE_INTEGER) return double(st.columnInt(i));
    if (type != SQLITE_FLOAT) typeError(name, "a number", type);
    return st.columnDouble(i);
}

qint64 asInteger(const Statement& st, int i, const char* name, int type)
{
    if (type == SQLITE_INTEGER) return st.columnInt(i);
    // Text, blob and null all fail here, which is how the required reader rejects a null column.
    if (type != SQLITE_FLOAT) typeError(name, "a number", type);
    const double d = st.columnDouble(i);
    // Converting a real outside the 64-bit range is undefined; such a value is no count.
    if (!std::isfinite(d) || d >= 9223372036854775808.0 || d < -9223372036854775808.0)
        typeError(name, "a number within the integer range", type);
    return qint64(std::trunc(d));
}
} // namespace

QString text(const Statement& st, int i, const char* name)
{
    const int type = st.columnType(i);
    if (type != SQLITE_TEXT) typeError(name, "text", type);
    return st.columnText(i);
}

std::optional<QString> optionalText(const Statement& st, int i, const char* name)
{
    // Only NULL counts as absent; any other class that is not text still throws through text.
    if (st.columnType(i) == SQLITE_NULL) return std::nullopt;
    return text(st, i, name);
}

double real(const Statement& st, int i, const char* name) { return asReal(st, i, name, st.columnType(i)); }

std::optional<double> optionalReal(const Statement& st, int i, const char* name)
{
    const int type = st.columnType(i);
    if (type == SQLITE_NULL) return std::nullopt;
    return asReal(st, i, name, type);
}

qint64 integer(const Statement& st, int i, const char* name) { return asInteger(st, i, name, st.columnType(i)); }

std::optional<qint64> optionalInteger(const Statement& st, int i, const char* name)
{
    const int type = st.columnType(i);
    if (type == SQLITE_NULL) return std::nullopt;
    return asInteger(st, i, name, type);
}

// The same check as text, without reading the value.
void requireText(const Statement& st, int i, const char* name)
{
    const int type = st.columnType(i);
    if (type != SQLITE_TEXT) typeError(name, "text", type);
}
} // namespace column
