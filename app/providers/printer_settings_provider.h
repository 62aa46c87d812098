#pragma once

#include "providers/activity_recorder.h"
#include "providers/state.h"
#include "services/printer_transport.h"

class DatabaseHelper;

// The ticket printer's settings; nothing prints until an administrator sets a printer.
class PrinterSettingsNotifier : public ValueHolder<PrinterSettings>, public ActivitySource {
    Q_OBJECT
public:
    explicit PrinterSettingsNotifier(DatabaseHelper& helper);
    // Validates, stores every key and the activity-log entry of each changed one in one
    // transaction, then announces the new settings. A refusal or a failed write leaves the stored
    // and the shown settings as they were.
    void update(const PrinterSettings& settings);

private:
    void _load();
    DatabaseHelper& helper_;
};
