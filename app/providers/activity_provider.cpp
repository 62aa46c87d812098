#include "providers/provider_container.h"

#include "core/database/database_helper.h"
#include "core/errors.h"
#include "providers/auth_provider.h"
#include "repositories/activity_log_repository.h"

#include <cstdio>

ActivityLogRepository& ProviderContainer::activityLogProvider()
{
    return provide<ActivityLogRepository>("activityLogProvider", [this] {
        return std::make_shared<ActivityLogRepository>(databaseHelper(), clock());
    });
}

ActivityHook ProviderContainer::activityHook()
{
    return [this](const QString& tipo, const QString& descripcion, const std::optional<QString>& anterior,
                  const std::optional<QString>& nuevo) {
        try {
            const std::optional<User>& user = authProvider().value();
            activityLogProvider().append(user ? user->id : QStringLiteral("sistema"), tipo, descripcion, anterior,
                                         nuevo);
        } catch (const std::exception& e) {
            std::fprintf(stderr, "Caxora: no se anotó en la bitácora \"%s\": %s\n", qPrintable(descripcion),
                         qPrintable(errorText(e)));
        }
    };
}
