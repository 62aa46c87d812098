/*
 * Shows the preview of a product CSV import and applies it on confirmation. The constructor lays
 * out hidden result widgets and a busy progress bar, then starts readPlan on the global thread
 * pool. The worker reports through an ImportRelay whose queued signals move the bar and, at the
 * end, hand over the shared ImportPlan. _showPlan() fills the labels and the rejected-line list
 * from that plan and enables the confirm button only when there are changes. _apply(), run on
 * confirm, passes the inserts and updates to the inventory provider. The worker polls the shared
 * cancelled flag, which the destructor sets, on each progress report.
 */
#include "screens/product_import_dialog.h"

#include "core/database/database_helper.h"
#include "core/errors.h"
#include "providers/inventory_provider.h"
#include "providers/provider_container.h"
#include "repositories/product_repository.h"
#include "widgets/app_theme.h"
#include "widgets/notice.h"

#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QListView>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QStringListModel>
#include <QThreadPool>
#include <QVBoxLayout>

namespace {

// The label is plain text and word-wrapped, so file names and error text are shown as they are
// rather than read as markup.
QLabel* textLabel(const QString& name, const char* role, QWidget* parent)
{
    auto* label = new QLabel(parent);
    label->setObjectName(name);
    label->setWordWrap(true);
    label->setTextFormat(Qt::PlainText);
    theme::setRole(label, role);
    return label;
}

// Any separator other than semicolon or tab is named as a comma.
QString separatorName(QChar separator)
{
    if (separator == QLatin1Char(';')) return QStringLiteral("punto y coma");
    if (separator == QLatin1Char('\t')) return QStringLiteral("tabulador");
    return QStringLiteral("coma");
}

// The worker's whole job: the file's bytes and the stored products, read apart from the window.
ImportPlan readPlan(const QString& file, const QString& database, const std::atomic<bool>& cancelled,
                    ImportRelay* relay)
{
    // An unopenable file and any exception from the database or the planner end up in plan.error,
    // which _showPlan() checks first.
    ImportPlan plan;
    try {
        QFile in(file);
        if (!in.open(QIODevice::ReadOnly)) {
            plan.error = QStringLiteral("No se pudo abrir el archivo: %1").arg(in.errorString());
            return plan;
        }
        // A file over kMaxImportBytes is not read: the planner gets a buffer one byte past the
        // limit and no stored products, so the over-size case goes through planProductImport like
        // any other input.
        if (in.size() > kMaxImportBytes) return planProductImport(QByteArray(kMaxImportBytes + 1, ' '), {});
        const QByteArray bytes = in.readAll();
        // This connection is opened read-only from the database path on this worker thread, apart
        // from the window's connection.
        DatabaseHelper reader(database, Database::openReadOnly(database));
        const QList<Product> stored = ProductRepository(reader).getAll();
        // The callback runs on the worker and emits through the relay; it returns false once the
        // dialog's destructor has set the flag.
        return planProductImport(bytes, stored, [&](qsizetype done, qsizetype total) {
            emit relay->progress(int(done), int(total));
            return !cancelled.load();
        });
    } catch (const std::exception& e) {
        plan.error = QStringLiteral("No se pudo leer: ") + errorMessage(e);
    }
    return plan;
}

} // namespace

ProductImportDialog::ProductImportDialog(ProviderContainer& container, const QString& path, QWidget* parent)
    : AppDialog(parent, QStringLiteral("Importar Productos"), QStringLiteral("Importar")), container_(container),
      cancelled_(std::make_shared<std::atomic<bool>>(false))
{
    setObjectName(QStringLiteral("productImportDialog"));
    setMinimumWidth(620);
    auto* file = textLabel(QStringLiteral("importFile"), "subtitle", this);
    file->setText(QStringLiteral("Archivo: ") + QFileInfo(path).fileName());
    body()->addWidget(file);
    statusLabel_ = textLabel(QStringLiteral("importStatus"), "subtitle", this);
    statusLabel_->setText(QStringLiteral("Leyendo el archivo…"));
    body()->addWidget(statusLabel_);
    progress_ = new QProgressBar(this);
    progress_->setObjectName(QStringLiteral("importProgress"));
    progress_->setRange(0, 0); // busy until the worker knows how many lines there are
    progress_->setFormat(QStringLiteral("%p%"));
    body()->addWidget(progress_);
    summaryLabel_ = textLabel(QStringLiteral("importSummary"), "heading", this);
    summaryLabel_->hide();
    body()->addWidget(summaryLabel_);
    detailLabel_ = textLabel(QStringLiteral("importDetail"), "caption", this);
    detailLabel_->hide();
    body()->addWidget(detailLabel_);
    rejectedModel_ = new QStringListModel(this);
    rejectedView_ = new QListView(this);
    rejectedView_->setObjectName(QStringLiteral("importRejected"));
    rejectedView_->setModel(rejectedModel_);
    rejectedView_->setUniformItemSizes(true);
    rejectedView_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    rejectedView_->setWordWrap(false);
    rejectedView_->setMinimumHeight(160);
    rejectedView_->setAccessibleName(QStringLiteral("Líneas rechazadas"));
    rejectedView_->hide();
    body()->addWidget(rejectedView_);
    // The button stays disabled until _showPlan() finds something to change.
    confirmButton()->setEnabled(false);
    setOnConfirm([this] { return _apply(); });

    // The relay has no parent: it is created on this thread and deleted with deleteLater from the
    // worker, which posts the deletion to this thread's event loop.
    auto* relay = new ImportRelay;
    connect(relay, &ImportRelay::progress, this, [this](int done, int total) {
        // qMax keeps the maximum at least 1, so even a file with no lines leaves the busy mode;
        // with done 250 of total 1000 the bar reads 25%.
        progress_->setRange(0, qMax(1, total));
        progress_->setValue(done);
    }, Qt::QueuedConnection);
    // The worker writes the plan before it emits finished, and this side reads it only after
    // finished arrives. Both lambdas hold the shared_ptr, so the plan outlives whichever side ends
    // first.
    auto result = std::make_shared<ImportPlan>();
    connect(relay, &ImportRelay::finished, this, [this, result] {
        plan_ = result;
        _showPlan();
    }, Qt::QueuedConnection);
    // The path is copied on this thread; the worker opens its own connection from it.
    const QString database = container_.databaseHelper().path();
    // cancelled_ is captured as a shared_ptr copy, so the flag stays valid even after the dialog
    // is destroyed.
    QThreadPool::globalInstance()->start([relay, result, path, database, cancelled = cancelled_] {
        *result = readPlan(path, database, *cancelled, relay);
        emit relay->finished();
        relay->deleteLater();
    });
}

ProductImportDialog::~ProductImportDialog()
{
    // Nobody waits for a reading still running: it stops at its next progress report.
    cancelled_->store(true);
}

void ProductImportDialog::_showPlan()
{
    progress_->hide();
    const ImportPlan& plan = *plan_;
    // An error plan leaves the summary, the detail and the list hidden and the confirm button
    // disabled, and focus goes to the cancel button.
    if (!plan.error.isEmpty()) {
        statusLabel_->setText(QStringLiteral("No se puede importar: ") + plan.error);
        statusLabel_->setStyleSheet(QStringLiteral("color: %1;").arg(theme::css(theme::kRed)));
        cancelButton()->setFocus();
        return;
    }
    statusLabel_->setText(plan.hasChanges()
                              ? QStringLiteral("Revise antes de importar. Las líneas rechazadas no se importan; el "
                                               "stock del archivo reemplaza el del inventario.")
                              : QStringLiteral("El archivo no trae nada que cambiar en el inventario."));
    // The counts come straight from the plan: inserts and updates are lists, unchanged is a
    // number, and rejected holds one entry per refused line.
    summaryLabel_->setText(QStringLiteral("Nuevos: %1 · Actualizados: %2 · Sin cambios: %3 · Rechazados: %4")
                               .arg(plan.inserts.size())
                               .arg(plan.updates.size())
                               .arg(plan.unchanged)
                               .arg(plan.rejected.size()));
    summaryLabel_->show();
    // The ignored columns are listed only when the file had columns the import does not use.
    QString detail = QStringLiteral("Codificación: %1 · Separador: %2").arg(plan.encoding, separatorName(plan.separator));
    if (!plan.ignoredColumns.isEmpty())
        detail += QStringLiteral(" · Columnas ignoradas: ") + plan.ignoredColumns.join(QStringLiteral(", "));
    detailLabel_->setText(detail);
    detailLabel_->show();
    if (!plan.rejected.isEmpty()) {
        QStringList lines;
        lines.reserve(plan.rejected.size());
        for (const ImportRejection& r : plan.rejected)
            lines << QStringLiteral("Línea %1: %2").arg(r.line).arg(r.reason);
        rejectedModel_->setStringList(lines);
        rejectedView_->show();
    }
    // Focus goes to confirm when there is something to import, and to cancel otherwise.
    confirmButton()->setEnabled(plan.hasChanges());
    if (plan.hasChanges()) confirmButton()->setFocus();
    else cancelButton()->setFocus();
}

bool ProductImportDialog::_apply()
{
    // The method returns false while the file is still being read (there is no plan yet) or when
    // the plan has nothing to change.
    if (!plan_ || !plan_->hasChanges()) return false;
    // Working on a copy means the counts in the notice below come from the same lists that were
    // imported.
    const ImportPlan plan = *plan_;
    container_.inventoryProvider().importProducts(plan.inserts, plan.updates); // a failure keeps the dialog open
    // The notice goes over the parent widget; without a parent, no notice is shown.
    if (QWidget* over = parentWidget())
        showNotice(over,
                   QStringLiteral("Importación completa: %1 nuevos, %2 actualizados.")
                       .arg(plan.inserts.size())
                       .arg(plan.updates.size()),
                   NoticeColor::Green);
    return true;
}
