#pragma once

#include "providers/state.h"

#include <QString>
#include <optional>

class SyncService;

// The sync server's state: data with its address while it runs, data without one while
// stopped (the initial state), loading while starting, or the error that kept it from starting.
class SyncServerNotifier : public ValueHolder<AsyncValue<std::optional<QString>>> {
    Q_OBJECT
public:
    static inline const QString kNoAddressMessage =
        QStringLiteral("No se pudo obtener la IP local. Verifique su conexión de red.");

    explicit SyncServerNotifier(SyncService& service);

    // Never throws: a failure to bind becomes the error state. Without a usable address the
    // state is an error too, while the server stays bound until stop().
    void start();
    void stop();
    // While running: shows the phone another of the service's address choices.
    void choose(const QString& address);

    SyncService& service() const { return service_; }

private:
    SyncService& service_;
};
