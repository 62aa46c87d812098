/*
 * Builds the sync service and the notifier that reports its server state to the screens. The
 * service gets a callback that passes each batch of stock changes to the inventory notifier. The
 * server notifier wraps start, stop and address choice, so after each call the state is loading,
 * running with an address, stopped, or an error message.
 */
#include "providers/sync_provider.h"

#include "core/errors.h"
#include "providers/inventory_provider.h"
#include "providers/provider_container.h"
#include "services/sync_service.h"

#include <memory>

SyncService& ProviderContainer::syncServiceProvider()
{
    return provide<SyncService>("syncServiceProvider", [this] {
        // The list exists before the first restock, so a restock is never both read by its first
        // load and added to it.
        InventoryNotifier& inventory = inventoryProvider();
        return std::make_shared<SyncService>(
            databaseHelper(),
            [&inventory](const QList<std::pair<QString, qint64>>& changes) { inventory.applyStockChanges(changes); },
            clock(), SyncService::kDefaultPort);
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
    // Loading is announced first so screens show progress while binding; a nullopt address means
    // the server bound but found no local address.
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
    // The state becomes stopped as soon as stopServer returns, without checking whether the server
    // was running.
    service_.stopServer();
    set(AsyncValue<std::optional<QString>>::data(std::nullopt));
}

void SyncServerNotifier::choose(const QString& address)
{
    // A call while stopped, or an address outside the service's choices, is ignored and leaves the
    // state unchanged.
    if (!service_.isRunning() || !service_.addressChoices().contains(address)) return;
    service_.chooseAddress(address);
    set(AsyncValue<std::optional<QString>>::data(address));
}
