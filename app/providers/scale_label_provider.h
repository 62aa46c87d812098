#pragma once

#include "providers/activity_recorder.h"
#include "providers/state.h"
#include "services/scale_label.h"

class DatabaseHelper;

// The layout of the shop scale's labels, kept in the settings ("bascula_activa",
// "bascula_prefijo", "bascula_digitos_codigo", "bascula_valor" = "peso" or "precio"); off,
// prefix 20, 5 item digits and weight until stored. A stored value out of range reads as its
// default.
class ScaleLabelLayoutNotifier : public ValueHolder<ScaleLabelLayout>, public ActivitySource {
    Q_OBJECT
public:
    explicit ScaleLabelLayoutNotifier(DatabaseHelper& helper);
    // Stores the four values and the activity-log entry of each changed one in one
    // transaction, then announces them. A layout out of range is
    // refused and nothing is written.
    void update(const ScaleLabelLayout& layout);

private:
    void _load();
    DatabaseHelper& helper_;
};
