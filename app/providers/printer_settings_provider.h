#pragma once

#include "providers/state.h"
#include "services/printer_transport.h"

class DatabaseHelper;

// The ticket printer's settings; nothing prints until an administrator sets a printer.
class PrinterSettingsNotifier : public ValueHolder<PrinterSettings> {
    Q_OBJECT
public:
    explicit PrinterSettingsNotifier(DatabaseHelper& helper);
    // Validates, stores every key in one transaction, then announces the new settings. A refusal
    // or a failed write leaves the stored and the shown settings as they were.
    void update(const PrinterSettings& settings);

private:
    void _load();
    DatabaseHelper& helper_;
};
