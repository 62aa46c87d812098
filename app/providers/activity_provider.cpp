/*
 * Connects state holders to the activity log. The container builds the log repository, and the
 * hook appends each entry under the signed-in user's id, or sistema when no one is signed in. The
 * ActivitySource helpers run a change inside a transaction, skip settings whose value did not
 * change, and log sign-ins without letting a failure stop them.
 */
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
        const std::optional<User>& user = authProvider().value();
        // The user is read at each write, not when the hook is built, so entries follow later
        // sign-ins.
        activityLogProvider().append(user ? user->id : QStringLiteral("sistema"), tipo, descripcion, anterior, nuevo);
    };
}

void ActivitySource::logged(const std::function<void()>& change) const
{
    if (!helper_) {
        change();
        return;
    }
    inTransaction(helper_->database(), change);
}

void ActivitySource::recordSetting(const QString& descripcion, const QString& before, const QString& after) const
{
    if (before == after) return;
    // An empty value is logged as none, so clearing a setting shows no after value.
    auto value = [](const QString& v) { return v.isEmpty() ? std::nullopt : std::optional<QString>(v); };
    record(activity::kAjustes, descripcion, value(before), value(after));
}

void ActivitySource::recordAlone(const QString& tipo, const QString& descripcion) const
{
    try {
        record(tipo, descripcion);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "Caxora: no se anotó en la bitácora \"%s\": %s\n", qPrintable(descripcion),
                     qPrintable(errorText(e)));
    }
}
