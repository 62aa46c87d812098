#pragma once

#include "services/product_import.h"
#include "widgets/app_dialog.h"

#include <QObject>

#include <atomic>
#include <memory>

class ProviderContainer;
class QLabel;
class QListView;
class QProgressBar;
class QStringListModel;

// Carries a worker's news to the window's thread: emitted there, delivered queued here.
class ImportRelay : public QObject {
    Q_OBJECT
signals:
    void progress(int done, int total);
    void finished();
};

// "Importar Productos": reads a CSV file on a worker (its own read-only connection for the
// stored products), shows a progress bar meanwhile, then the preview: how many products are
// new, updated and unchanged, and every rejected line with its number and reason. "Importar"
// writes every accepted line in one transaction on the window's connection, or nothing; then
// the inventory list is read again once.
class ProductImportDialog : public AppDialog {
    Q_OBJECT
public:
    ProductImportDialog(ProviderContainer& container, const QString& path, QWidget* parent);
    ~ProductImportDialog() override;

    // The preview, once read.
    const ImportPlan* plan() const { return plan_.get(); }
    bool isReading() const { return !plan_; }

private:
    void _showPlan();
    bool _apply();

    ProviderContainer& container_;
    std::shared_ptr<ImportPlan> plan_;
    std::shared_ptr<std::atomic<bool>> cancelled_;
    QLabel* statusLabel_;
    QProgressBar* progress_;
    QLabel* summaryLabel_;
    QLabel* detailLabel_;
    QListView* rejectedView_;
    QStringListModel* rejectedModel_;
};
