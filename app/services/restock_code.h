#pragma once

#include <QString>
#include <nlohmann/json_fwd.hpp>

#include <cstddef>
#include <functional>
#include <string>

class InventoryNotifier;

// A restock code is "RESTOCK:" followed by a JSON array of {"id": ..., "q": integer} objects.
// Scanners type it into the search fields; the mobile sync service receives the same array as a
// request body. Both go through the functions below, so the rules live in one place.

// One checked element: the product id as text and the units to add (negative subtracts).
struct RestockItem {
    QString id;
    qint64 q = 0;
};

// True when the text, with surrounding white space removed, starts with "RESTOCK:" (exact case).
bool isRestockCode(const QString& scanned);

// The text after the prefix of a restock code, as UTF-8; refuses a text that is not one.
std::string restockPayload(const QString& scanned);

// Parses a JSON array of elements from UTF-8 text. Not JSON, not an array, or nesting deeper
// than any sane code is refused with an AppException.
nlohmann::ordered_json parseRestockElements(const std::string& utf8);

// Checks element `index` (0-based) of a parsed array and reads it: "id" in its text form (a
// string as is, other values as compact JSON, missing as "null"), "q" as a JSON integer that fits
// in 64 bits. Anything else is refused with an AppException naming the element.
RestockItem restockItemAt(const nlohmann::ordered_json& elements, std::size_t index);

// Applies the elements in order through `apply` and returns the sum of their quantities. The
// first failure (a bad element, a sum past the 64-bit range, or whatever `apply` throws) stops
// the loop and propagates; the elements before it stay applied.
qint64 applyRestockElements(const nlohmann::ordered_json& elements, const std::function<void(const RestockItem&)>& apply);

// The scan fields' path: parses the code after its prefix and applies each element through
// InventoryNotifier::updateStock (which reloads the list every time). Returns the sum.
qint64 applyRestockCode(const QString& scanned, InventoryNotifier& inventory);
