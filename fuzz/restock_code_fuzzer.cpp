// Restock codes as a scanner types them and restock bodies as the sync service receives them:
// any input is either read whole or refused with an AppException; nothing else may escape, and
// the sum reported is the sum of the quantities applied.
#include "core/errors.h"
#include "services/restock_code.h"

#include <nlohmann/json.hpp>

#include <cstdint>
#include <cstdlib>
#include <string>

namespace {
void applyAll(const std::string& payload)
{
    try {
        const nlohmann::ordered_json elements = parseRestockElements(payload);
        if (!elements.is_array()) std::abort();
        qint64 sum = 0;
        std::size_t applied = 0;
        const qint64 reported = applyRestockElements(elements, [&](const RestockItem& item) {
            if (__builtin_add_overflow(sum, item.q, &sum)) std::abort(); // must have been refused before
            ++applied;
        });
        if (reported != sum || applied != elements.size()) std::abort();
    } catch (const AppException& e) {
        if (e.message().isEmpty()) std::abort();
    }
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string bytes(reinterpret_cast<const char*>(data), size);
    // The sync service's body.
    applyAll(bytes);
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
    applyAll(payload);
    return 0;
}
