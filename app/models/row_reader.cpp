#include "models/row_reader.h"

#include "core/errors.h"

#include <cmath>

namespace row {
namespace {
bool isNull(const QVariant& v) { return !v.isValid() || v.isNull(); }

[[noreturn]] void typeError(const char* key, const char* expected, const QVariant& v)
{
    throw TypeError(std::string("column '") + key + "': expected " + expected + ", got " +
                    (isNull(v) ? "null" : v.typeName()));
}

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

void requireText(const Row& r, const char* key) { asText(key, required(r, key)); }
} // namespace row
