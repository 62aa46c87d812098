/*
 * Turns restock text into checked quantity changes: restockPayload strips the prefix,
 * parseRestockElements parses the JSON with a depth limit and demands an array, and
 * readRestockItems checks every element through restockItemAt before returning any. Each refusal
 * is an AppException whose message names the element counting from 1. Results only leave
 * readRestockItems once the element count, every element and every range check have passed,
 * together with the sum of all quantities.
 */
#include "services/restock_code.h"

#include "core/errors.h"

#include <nlohmann/json.hpp>

#include <cmath>
#include <limits>

namespace {
using json = nlohmann::ordered_json;

const QString kPrefix = QStringLiteral("RESTOCK:");
// Real codes nest two levels (array, objects); the limit only keeps pathological input from
// reaching the recursive serializer used for odd "id" values.
constexpr int kMaxDepth = 64;

// Elements are counted from 1 in messages; index 0 is "elemento 1".
QString elementLabel(std::size_t index) { return QString::number(qulonglong(index) + 1); }

[[noreturn]] void refuseQuantity(std::size_t index)
{
    throw AppException(QStringLiteral("La cantidad \"q\" del elemento %1 debe ser un número entero, "
                                      "escrito sin punto decimal ni exponente.")
                           .arg(elementLabel(index)));
}

[[noreturn]] void refuseRange(std::size_t index)
{
    throw AppException(QStringLiteral("La cantidad \"q\" del elemento %1 no cabe en un entero de 64 bits.")
                           .arg(elementLabel(index)));
}

QString idText(const json& element)
{
    const auto it = element.find("id");
    // A missing id gives the same text as an explicit JSON null.
    if (it == element.end()) return QStringLiteral("null");
    if (it->is_string()) return QString::fromStdString(it->get_ref<const std::string&>());
    // Compact JSON text; the replace handler substitutes invalid UTF-8 instead of throwing, so odd
    // ids still yield text.
    return QString::fromStdString(it->dump(-1, ' ', false, json::error_handler_t::replace));
}

qint64 quantity(const json& element, std::size_t index)
{
    const auto it = element.find("q");
    if (it == element.end() || it->is_null())
        throw AppException(
            QStringLiteral("Falta la cantidad \"q\" en el elemento %1.").arg(elementLabel(index)));
    // Unsigned first: nlohmann keeps literals above the signed range as unsigned, and those
    // must not wrap into negative quantities.
    if (it->is_number_unsigned()) {
        const auto value = it->get<json::number_unsigned_t>();
        if (value > json::number_unsigned_t(std::numeric_limits<qint64>::max())) refuseRange(index);
        return qint64(value);
    }
    // Signed literals already fit in 64 bits and are returned unchanged.
    if (it->is_number_integer()) return qint64(it->get<json::number_integer_t>());
    if (it->is_number_float()) {
        // Integer literals beyond 64 bits arrive as floats; say so rather than "not an integer".
        const double value = it->get<double>();
        // Only integral floats of that magnitude or more count as out of range; 1e19 gives the
        // range message, while 1.5 or 1e3 fall through to the "not an integer" one.
        if (std::isfinite(value) && std::trunc(value) == value && std::fabs(value) >= 9.2233720368547758e18)
            refuseRange(index);
    }
    // Reached for strings, booleans, arrays, objects and any float not refused above.
    refuseQuantity(index);
}
} // namespace

bool isRestockCode(const QString& scanned)
{
    // The match is case-sensitive; only surrounding white space is ignored.
    return scanned.trimmed().startsWith(kPrefix);
}

std::string restockPayload(const QString& scanned)
{
    const QString trimmed = scanned.trimmed();
    if (!trimmed.startsWith(kPrefix))
        throw AppException(QStringLiteral("El texto no es un código de reabastecimiento."));
    // Takes the text after the prefix of the trimmed string, so white space around the code never
    // reaches the JSON parser.
    return trimmed.mid(kPrefix.size()).toStdString();
}

json parseRestockElements(const std::string& utf8)
{
    const json::parser_callback_t limitDepth = [](int depth, json::parse_event_t event, json&) {
        // The top-level container is at depth 0, so a container opened inside 64 others is refused
        // before parsing goes deeper.
        if ((event == json::parse_event_t::object_start || event == json::parse_event_t::array_start)
            && depth >= kMaxDepth)
            throw AppException(QStringLiteral("El contenido JSON tiene demasiados niveles de anidamiento."));
        return true;
    };
    json parsed;
    try {
        parsed = json::parse(utf8, limitDepth);
    } catch (const json::parse_error& e) {
        // e.byte is the parser's position in the payload, not counting the stripped prefix.
        throw AppException(QStringLiteral("El contenido no es JSON válido (posición %1).").arg(qulonglong(e.byte)));
    } catch (const json::exception&) {
        throw AppException(QStringLiteral("El contenido no es JSON válido."));
    }
    if (!parsed.is_array())
        throw AppException(QStringLiteral("El contenido debe ser una lista JSON de elementos con \"id\" y \"q\"."));
    return parsed;
}

RestockItem restockItemAt(const json& elements, std::size_t index)
{
    const json& element = elements.at(index);
    if (!element.is_object())
        throw AppException(
            QStringLiteral("El elemento %1 no es un objeto con \"id\" y \"q\".").arg(elementLabel(index)));
    return RestockItem{idText(element), quantity(element, index)};
}

RestockList readRestockItems(const json& elements)
{
    // The count is checked before any element is read.
    if (elements.size() > kMaxRestockElements)
        throw AppException(QStringLiteral("El reabastecimiento tiene %1 elementos; se aceptan hasta %2 por envío. "
                                          "No se aplicó ninguno.")
                               .arg(qulonglong(elements.size()))
                               .arg(qulonglong(kMaxRestockElements)));
    RestockList list;
    list.changes.reserve(qsizetype(elements.size()));
    for (std::size_t i = 0; i < elements.size(); ++i) {
        RestockItem item = restockItemAt(elements, i);
        // Each quantity must lie within ±999,999,999, checked as it is read, so one bad element
        // refuses the whole list.
        if (item.q > kMaxRestockChange || item.q < -kMaxRestockChange)
            throw AppException(QStringLiteral("La cantidad \"q\" del elemento %1 está fuera del rango permitido "
                                              "(de -%2 a %2). No se aplicó ningún elemento.")
                                   .arg(elementLabel(i))
                                   .arg(kMaxRestockChange));
        // Within the limits the sum cannot leave 64 bits (5,000 × 999,999,999).
        list.sum += item.q;
        list.changes.append({std::move(item.id), item.q});
    }
    return list;
}
