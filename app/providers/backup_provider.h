#pragma once

#include "providers/activity_recorder.h"
#include "providers/state.h"

#include <QDateTime>
#include <QString>

#include <atomic>
#include <memory>
#include <optional>

class CashSessionNotifier;
class Clock;
class DatabaseHelper;
class QThread;
class QTimer;
struct CheckInterrupt;

// The automatic backups of the shop's file and what the screens show of them. A backup runs on
// a worker thread with its own read-only connection, so sales go on while it copies. It starts
// when the register is closed, when the day has no good backup yet (at start-up, then checked
// every hour), at a clean exit, and when asked. The folder, the last good backup and the last
// failure are kept in the settings store.
class BackupNotifier : public StateHolder, public ActivitySource {
    Q_OBJECT
public:
    static constexpr qint64 kWarnAfterSecs = 48 * 3600;

    BackupNotifier(DatabaseHelper& helper, Clock& clock);
    ~BackupNotifier() override;

    // The chosen folder, or "Respaldos Caxora" beside the database file.
    QString folder() const;
    bool isDefaultFolder() const { return folder_.isEmpty(); }
    // Stores the folder after making sure a backup can be written there; an empty text goes
    // back to the default. Throws with the reason, keeping the folder as it was.
    void setFolder(const QString& folder);

    const std::optional<QDateTime>& lastGood() const { return lastGood_; }
    const QString& lastFile() const { return lastFile_; }
    // "No se pudo respaldar: {motivo}" of the last attempt, empty when it succeeded.
    const QString& lastError() const { return lastError_; }
    bool isRunning() const { return thread_ != nullptr; }
    // Pages copied and to copy by the running backup.
    int progressDone() const { return done_->load(); }
    int progressTotal() const { return total_->load(); }

    // "Último respaldo: hace 3 h", or that there is none yet.
    QString lastBackupText() const;
    // What the side menu warns administrators of: the last failure, or a last good backup older
    // than 48 hours; empty when all is well or a backup is running.
    QString warning() const;

    // Starts a backup; while one runs, another follows it, so a later change is not missed.
    void backUpNow();
    // Starts one when today has no good backup yet.
    void backUpIfDue();
    // The automatic triggers: now when due, every hour when due, and on closing the register.
    void startAutomatic(CashSessionNotifier& cashSession);
    // For a clean exit: waits up to timeoutMs for the running backup, or makes one when anything
    // was written since the last good one of this run. A backup still running at the deadline is
    // stopped and leaves nothing behind.
    void backUpAtExit(int timeoutMs);
    // Stops a running backup and waits for its thread.
    void stop();

    // The backups' own settings (folder, last good backup, last failure) belong to this PC,
    // not to the shop's data: a restored file takes them over from the file set aside.
    static void keepStateOf(const QString& asidePath, DatabaseHelper& restored);

    // A restore whose copy is ready beside the database file (BackupService::prepareRestore):
    // the program closes the file and starts again on the restored one.
    void requestRestore(const QString& preparedPath);
    const QString& pendingRestore() const { return pendingRestore_; }

signals:
    // A backup ended: its file, or empty and the failure in lastError().
    void finished(const QString& file);
    void restoreRequested();

private:
    void load();
    void finish(const QString& file, const QString& error, const QDateTime& at, qint64 changesAtStart);
    void joinThread();
    bool stoppedOnPurpose() const;
    qint64 changesSoFar() const;

    DatabaseHelper& helper_;
    Clock& clock_;
    QString folder_;
    std::optional<QDateTime> lastGood_;
    QString lastFile_;
    QString lastError_;
    QThread* thread_ = nullptr;
    std::shared_ptr<CheckInterrupt> interrupt_;
    std::shared_ptr<std::atomic<int>> done_ = std::make_shared<std::atomic<int>>(0);
    std::shared_ptr<std::atomic<int>> total_ = std::make_shared<std::atomic<int>>(0);
    QTimer* progressTimer_;
    QTimer* dueTimer_;
    bool again_ = false;
    int run_ = 0; // which backup a worker's report belongs to
    bool registerOpen_ = false;
    qint64 changesAtOpen_ = 0;
    std::optional<qint64> changesBackedUp_;
    QString pendingRestore_;
};
