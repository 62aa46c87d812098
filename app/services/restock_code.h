#pragma once

#include <QList>
#include <QString>
#include <nlohmann/json_fwd.hpp>

#include <cstddef>
#include <string>
#include <utility>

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

// The most elements one restock may carry, and the largest change of one element either way.
// Beyond them the whole restock is refused: real ones are a few hundred lines of a delivery.
inline constexpr std::size_t kMaxRestockElements = 5000;
inline constexpr qint64 kMaxRestockChange = 999'999'999;

// Every element of a restock, checked, as (product id, units to add), with the sum of the units.
struct RestockList {
    QList<std::pair<QString, qint64>> changes;
    qint64 sum = 0;
};

// Reads and checks every element before anything is applied, so a restock is taken whole or
// refused whole: more than kMaxRestockElements elements, a bad element or a change beyond
// kMaxRestockChange either way is refused with an AppException.
RestockList readRestockItems(const nlohmann::ordered_json& elements);

// The scan fields' path: parses the code after its prefix, applies all its elements in one
// transaction (all or none) and reloads the inventory list once. Returns the sum.
qint64 applyRestockCode(const QString& scanned, InventoryNotifier& inventory);
