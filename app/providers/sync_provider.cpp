#include "providers/sync_provider.h"

#include "core/errors.h"
#include "providers/inventory_provider.h"
#include "providers/provider_container.h"
#include "services/sync_service.h"

#include <memory>

SyncService& ProviderContainer::syncServiceProvider()
{
    return provide<SyncService>("syncServiceProvider", [this] {
        return std::make_shared<SyncService>(
            databaseHelper(), [this] { inventoryProvider().loadProducts(); }, clock(), SyncService::kDefaultPort);
    });
}

SyncServerNotifier& ProviderContainer::syncServerStateProvider()
{
    return provide<SyncServerNotifier>("syncServerStateProvider",
                                       [this] { return std::make_shared<SyncServerNotifier>(syncServiceProvider()); });
}

SyncServerNotifier::SyncServerNotifier(SyncService& service)
    : ValueHolder(AsyncValue<std::optional<QString>>::data(std::nullopt)), service_(service)
{
}

void SyncServerNotifier::start()
{
    using State = AsyncValue<std::optional<QString>>;
    set(State::loading());
    try {
        const std::optional<QString> address = service_.startServer();
        set(address ? State::data(address) : State::error(kNoAddressMessage));
    } catch (const std::exception& e) {
        set(State::error(errorText(e)));
    } catch (...) {
        set(State::error(QStringLiteral("Error desconocido al iniciar el servidor.")));
    }
}

void SyncServerNotifier::stop()
{
    service_.stopServer();
    set(AsyncValue<std::optional<QString>>::data(std::nullopt));
}

void SyncServerNotifier::choose(const QString& address)
{
    if (!service_.isRunning() || !service_.addressChoices().contains(address)) return;
    service_.chooseAddress(address);
    set(AsyncValue<std::optional<QString>>::data(address));
}
