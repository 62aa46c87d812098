#pragma once

#include "services/backup_service.h"
#include "widgets/app_dialog.h"

#include <optional>

class ProviderContainer;
class QLabel;
class QListWidget;
class QPushButton;
class QStackedWidget;

// Restores a backup, by keyboard: the arrows choose one of the folder's backups (or "Otro
// archivo…" any file), Enter checks it and shows its date, its last sale, its number of sales
// and its pending credit; Enter again asks for confirmation, which opens on "Cancelar". The
// confirmed file is copied beside the database and checked on a worker thread; then the
// program closes the file and starts again on the restored one (BackupNotifier::requestRestore).
class RestoreDialog : public AppDialog {
    Q_OBJECT
public:
    RestoreDialog(ProviderContainer& container, QWidget* parent);

    QListWidget* list() const { return list_; }
    // The summary of the file checked last, when it passed.
    const std::optional<BackupSummary>& summary() const { return summary_; }
    // Checks this file as if chosen with "Otro archivo…".
    void choose(const QString& path);

private:
    bool _onConfirm();
    void _inspect(const QString& path);
    void _showSummary(const BackupSummary& summary);
    void _showRefusal(const QString& message);
    void _confirmRestore();
    void _reset();

    ProviderContainer& container_;
    QListWidget* list_;
    QPushButton* otherButton_;
    QStackedWidget* details_;
    QLabel* summaryLabel_;
    QLabel* refusalLabel_;
    QLabel* busyLabel_;
    QString checking_;
    std::optional<BackupSummary> summary_;
    int generation_ = 0;
};

// The summary's lines as the dialog shows them.
QString backupSummaryText(const BackupSummary& summary);
