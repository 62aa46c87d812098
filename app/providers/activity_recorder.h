#pragma once

#include <QString>

#include <functional>
#include <optional>

// Where a state holder reports a change it made for the activity log: the kind (see
// activity::kinds()), what, and the value before and after. The container connects it to the
// log under the signed-in user's name.
using ActivityHook = std::function<void(const QString& tipo, const QString& descripcion,
                                        const std::optional<QString>& anterior, const std::optional<QString>& nuevo)>;

// A state holder whose changes go to the activity log.
class ActivitySource {
public:
    void setActivityHook(ActivityHook hook) { activity_ = std::move(hook); }

protected:
    // Called after the change is stored; the hook itself never throws.
    void record(const QString& tipo, const QString& descripcion, const std::optional<QString>& anterior = std::nullopt,
                const std::optional<QString>& nuevo = std::nullopt) const
    {
        if (activity_) activity_(tipo, descripcion, anterior, nuevo);
    }

private:
    ActivityHook activity_;
};
