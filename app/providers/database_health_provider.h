#pragma once

#include "providers/state.h"

#include <QString>

#include <memory>

class DatabaseHelper;
class QThread;
struct CheckInterrupt;

// Whether the database file is sound. Opening checks only what is cheap; the full check runs
// here on a worker thread with its own read-only connection, so start-up never waits for it.
// Damage found makes the connection refuse every write; the value is then the complaint.
class DatabaseHealthNotifier : public StateHolder {
    Q_OBJECT
public:
    explicit DatabaseHealthNotifier(DatabaseHelper& helper);
    ~DatabaseHealthNotifier() override;

    // Empty while the file is believed sound, else what the check found.
    const QString& damage() const { return damage_; }
    bool isChecking() const { return thread_ != nullptr; }

    // Starts the full check unless it already ran when the file was opened.
    void startBackgroundCheck();
    // Stops a running check and waits for its thread (before exit).
    void stop();

private:
    void finish(const QString& verdict);

    DatabaseHelper& helper_;
    QString damage_;
    QThread* thread_ = nullptr;
    std::shared_ptr<CheckInterrupt> interrupt_;
};
