// Restock codes as a scanner types them and restock bodies as the sync service receives them:
// any input is either read whole or refused whole with an AppException; nothing else may escape,
// no element beyond the limits gets through, and the sum reported is the sum of the quantities.
#include "core/errors.h"
#include "services/restock_code.h"

#include <nlohmann/json.hpp>

#include <cstdint>
#include <cstdlib>
#include <string>

namespace {
void readWhole(const std::string& payload)
{
    try {
        const nlohmann::ordered_json elements = parseRestockElements(payload);
        if (!elements.is_array()) std::abort();
        // Taken whole or refused whole: every element read, each within the limits.
        const RestockList list = readRestockItems(elements);
        if (elements.size() > kMaxRestockElements || std::size_t(list.changes.size()) != elements.size()) std::abort();
        qint64 sum = 0;
        for (const auto& change : list.changes) {
            if (change.second > kMaxRestockChange || change.second < -kMaxRestockChange) std::abort();
            sum += change.second;
        }
        if (list.sum != sum) std::abort();
    } catch (const AppException& e) {
        if (e.message().isEmpty()) std::abort();
    }
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string bytes(reinterpret_cast<const char*>(data), size);
    // The sync service's body.
    readWhole(bytes);
    // The scan fields' text.
    const QString scanned = QString::fromUtf8(bytes.data(), qsizetype(bytes.size()));
    std::string payload;
    try {
        payload = restockPayload(scanned);
    } catch (const AppException&) {
        if (isRestockCode(scanned)) std::abort();
        return 0;
    }
    if (!isRestockCode(scanned)) std::abort();
    readWhole(payload);
    return 0;
}
