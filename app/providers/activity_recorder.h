#pragma once

#include <QString>

#include <functional>
#include <optional>

class DatabaseHelper;

// Writes one entry to the activity log: the kind (see activity::kinds()), what, and the value
// before and after. The container connects it to the log under the signed-in user's name. A
// refused write throws.
using ActivityHook = std::function<void(const QString& tipo, const QString& descripcion,
                                        const std::optional<QString>& anterior, const std::optional<QString>& nuevo)>;

// A state holder whose changes go to the activity log.
class ActivitySource {
public:
    // The file the changes are made in (its writing connection also holds the log) and the writer.
    void setActivityLog(DatabaseHelper& helper, ActivityHook hook)
    {
        helper_ = &helper;
        activity_ = std::move(hook);
    }

protected:
    // Runs the change and the entries it records in one transaction: the change is never stored
    // without its entry, nor the entry without the change. Without a log it only runs the change.
    void logged(const std::function<void()>& change) const;
    // Adds an entry; called inside logged(), so a refused entry undoes the change with it.
    void record(const QString& tipo, const QString& descripcion, const std::optional<QString>& anterior = std::nullopt,
                const std::optional<QString>& nuevo = std::nullopt) const
    {
        if (activity_) activity_(tipo, descripcion, anterior, nuevo);
    }
    // A setting's entry, only when its value changed: what a person reads before and after.
    void recordSetting(const QString& descripcion, const QString& before, const QString& after) const;
    // For what has no change of its own to share a transaction with (a sign-in): a refused
    // entry is told on stderr and stops nothing.
    void recordAlone(const QString& tipo, const QString& descripcion) const;

private:
    DatabaseHelper* helper_ = nullptr;
    ActivityHook activity_;
};
