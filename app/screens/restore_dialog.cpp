/*
 * Lets the user pick a backup, from the backup folder's list or any other file, check it on a
 * worker thread, and then, after a second confirmation, prepare it and hand it over for restoring.
 * The confirm button has two steps: as "Revisar" it starts a check, and once a summary has come
 * back it reads "Restaurar" and asks for the final confirmation. generation_ ties each worker's
 * answer to the choice it was started for, and every change of choice bumps it, so a late answer
 * for an abandoned file is dropped. The details stack's four pages, in order, are hint, busy
 * spinner, summary and refusal.
 */
#include "screens/restore_dialog.h"

#include "core/database/database_helper.h"
#include "core/errors.h"
#include "core/format.h"
#include "providers/backup_provider.h"
#include "providers/provider_container.h"
#include "widgets/app_theme.h"
#include "widgets/notice.h"
#include "widgets/spinner.h"

#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QPointer>
#include <QPushButton>
#include <QStackedWidget>
#include <QThreadPool>
#include <QVBoxLayout>

namespace {
const QString kCheck = QStringLiteral("Revisar");
const QString kRestore = QStringLiteral("Restaurar");

QString dateTimeText(const QDateTime& at)
{
    return at.toString(QStringLiteral("dd/MM/yyyy HH:mm"));
}

// Plain text keeps file names and error messages from being read as rich text, and word wrap lets
// long folder paths fit the dialog's width.
QLabel* detailLabel(QWidget* parent, const char* name, const char* role)
{
    auto* label = new QLabel(parent);
    label->setObjectName(QLatin1String(name));
    label->setWordWrap(true);
    label->setTextFormat(Qt::PlainText);
    label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    theme::setRole(label, role);
    return label;
}
} // namespace

// Builds four lines. Amounts are stored in cents and divided by 100 before formatting, so 12345
// cents is shown as 123.45. An empty last-sale date gives "ninguna" instead of a date and amount.
QString backupSummaryText(const BackupSummary& s)
{
    QStringList lines;
    lines << QStringLiteral("Respaldo del %1").arg(dateTimeText(s.fecha));
    if (s.ultimaVentaFecha.isEmpty())
        lines << QStringLiteral("Última venta: ninguna");
    else
        lines << QStringLiteral("Última venta: %1 %2 por %3")
                     .arg(formatDateText(s.ultimaVentaFecha), formatTimeText(s.ultimaVentaFecha),
                          formatMoney(double(s.ultimaVentaTotalCents) / 100.0));
    lines << QStringLiteral("Ventas: %1").arg(s.ventas);
    lines << QStringLiteral("Fiado pendiente: %1").arg(formatMoney(double(s.fiadoPendienteCents) / 100.0));
    return lines.join(QLatin1Char('\n'));
}

// The dialog opens with the confirm button reading "Revisar" in the danger tone; it becomes
// "Restaurar" only after a successful check.
RestoreDialog::RestoreDialog(ProviderContainer& container, QWidget* parent)
    : AppDialog(parent, QStringLiteral("Restaurar respaldo"), kCheck, Tone::Danger), container_(container)
{
    setObjectName(QStringLiteral("restoreDialog"));
    setMinimumWidth(520);
    const QString folder = container_.backupProvider().folder();
    auto* hint = detailLabel(this, "restoreHint", "subtitle");
    hint->setText(QStringLiteral("Respaldos en %1").arg(QDir::toNativeSeparators(folder)));
    body()->addWidget(hint);

    list_ = new QListWidget(this);
    list_->setObjectName(QStringLiteral("restoreList"));
    list_->setMinimumHeight(180);
    for (const QString& path : BackupService::backupsIn(folder)) {
        const QString name = QFileInfo(path).fileName();
        // Each row shows the time parsed from the file name, then the name. The full path is
        // stored under Qt::UserRole, and _onConfirm reads it from there.
        auto* item = new QListWidgetItem(dateTimeText(*BackupService::timeOfFileName(name)) + QStringLiteral("   ") + name, list_);
        item->setData(Qt::UserRole, path);
    }
    // Selecting the first row when there is one lets Enter check a backup at once.
    if (list_->count() > 0) list_->setCurrentRow(0);
    body()->addWidget(list_);

    otherButton_ = new QPushButton(QStringLiteral("Otro archivo…"), this);
    otherButton_->setObjectName(QStringLiteral("restoreOtherButton"));
    theme::setRole(otherButton_, "secondary");
    // Without this, Enter could trigger this button instead of the dialog's confirm action.
    otherButton_->setAutoDefault(false);
    auto* otherRow = new QHBoxLayout;
    otherRow->addWidget(otherButton_);
    otherRow->addStretch(1);
    body()->addLayout(otherRow);

    // The order in which pages are added fixes the indexes 0 to 3 that the rest of the file passes
    // to setCurrentIndex.
    details_ = new QStackedWidget(this);
    details_->setMinimumHeight(100);
    auto* empty = detailLabel(details_, "restoreEmpty", "caption");
    empty->setText(list_->count() > 0 ? QStringLiteral("Elija un respaldo y pulse Enter para revisarlo.")
                                      : QStringLiteral("No hay respaldos en la carpeta. Use \"Otro archivo…\"."));
    details_->addWidget(empty);
    auto* busy = new QWidget(details_);
    auto* busyRow = new QHBoxLayout(busy);
    busyRow->addWidget(new Spinner(busy, 24), 0, Qt::AlignTop);
    busyLabel_ = detailLabel(busy, "restoreBusy", "subtitle");
    busyRow->addWidget(busyLabel_, 1);
    details_->addWidget(busy);
    summaryLabel_ = detailLabel(details_, "restoreSummary", "subtitle");
    summaryLabel_->setStyleSheet(QStringLiteral("color: white; font-size: 11pt;"));
    details_->addWidget(summaryLabel_);
    refusalLabel_ = detailLabel(details_, "restoreRefusal", "error");
    details_->addWidget(refusalLabel_);
    body()->addWidget(details_);

    // Any row change discards a shown summary, so "Restaurar" never applies to a file other than
    // the one that was checked.
    connect(list_, &QListWidget::currentRowChanged, this, [this] { _reset(); });
    connect(list_, &QListWidget::itemDoubleClicked, this, [this] { confirm(); });
    // A cancelled file dialog returns an empty path, which leaves the current state untouched.
    connect(otherButton_, &QPushButton::clicked, this, [this] {
        const QString path = QFileDialog::getOpenFileName(this, QStringLiteral("Elegir respaldo"),
                                                          container_.backupProvider().folder(),
                                                          QStringLiteral("Bases de datos (*.db);;Todos los archivos (*)"));
        if (!path.isEmpty()) choose(path);
    });
    setOnConfirm([this] { return _onConfirm(); });
    list_->setFocus();
}

// Returns to the first step: the summary is cleared, any running check is orphaned, and the button
// is enabled again as "Revisar".
void RestoreDialog::_reset()
{
    ++generation_; // a check still running answers for a file no longer chosen
    summary_.reset();
    checking_.clear();
    details_->setCurrentIndex(0);
    confirmButton()->setText(kCheck);
    confirmButton()->setEnabled(true);
}

void RestoreDialog::choose(const QString& path)
{
    _reset();
    // Clearing the list selection shows that the file being checked did not come from the list.
    list_->clearSelection();
    _inspect(path);
}

// Has three outcomes. With a summary shown, it asks to restore. While a check runs, presses are
// ignored. Otherwise it checks the current row's file. It returns false on every path.
bool RestoreDialog::_onConfirm()
{
    if (summary_) {
        _confirmRestore();
        return false;
    }
    if (!checking_.isEmpty()) return false;
    QListWidgetItem* item = list_->currentItem();
    if (!item) return false;
    _inspect(item->data(Qt::UserRole).toString());
    return false;
}

void RestoreDialog::_inspect(const QString& path)
{
    checking_ = path;
    // The worker captures this number. Its answer is shown only if no reset or newer check has
    // bumped generation_ since.
    const int generation = ++generation_;
    busyLabel_->setText(QStringLiteral("Revisando %1…").arg(QFileInfo(path).fileName()));
    details_->setCurrentIndex(1);
    // The button stays disabled until the answer arrives, which keeps a second check from starting
    // alongside.
    confirmButton()->setEnabled(false);
    // The check reads the whole file: on its own thread, so the window keeps answering.
    QPointer<RestoreDialog> self(this);
    QThreadPool::globalInstance()->start([self, path, generation] {
        std::optional<BackupSummary> summary;
        QString refusal;
        try {
            summary = BackupService::inspect(path);
        } catch (const std::exception& e) {
            refusal = errorMessage(e);
        }
        QMetaObject::invokeMethod(
            self.data(),
            [self, summary, refusal, generation] {
                // The answer is dropped when the dialog is gone or the choice has changed since
                // the check began.
                if (!self || generation != self->generation_) return;
                self->checking_.clear();
                self->confirmButton()->setEnabled(true);
                if (summary) self->_showSummary(*summary);
                else self->_showRefusal(refusal);
            },
            Qt::QueuedConnection);
    });
}

void RestoreDialog::_showSummary(const BackupSummary& summary)
{
    summary_ = summary;
    summaryLabel_->setText(backupSummaryText(summary));
    details_->setCurrentIndex(2);
    confirmButton()->setText(kRestore);
}

void RestoreDialog::_showRefusal(const QString& message)
{
    refusalLabel_->setText(message);
    details_->setCurrentIndex(3);
}

void RestoreDialog::_confirmRestore()
{
    // The summary is copied because summary_ can be reset before the confirmation's callback runs.
    const BackupSummary summary = *summary_;
    QPointer<RestoreDialog> self(this);
    ProviderContainer& container = container_;
    deleteConfirmDialog(
        this, QStringLiteral("¿Restaurar este respaldo?"),
        QStringLiteral("Caxora volverá a abrirse con el respaldo del %1. La base actual no se borra: se guarda aparte, "
                       "junto a ella, con la fecha de hoy. Las ventas y los cambios hechos después del respaldo no "
                       "estarán en la base restaurada, y los carritos abiertos se vacían.")
            .arg(dateTimeText(summary.fecha)),
        [self, &container, summary] {
            // List, other-file button and confirm are disabled so the choice cannot change while
            // the restore is being prepared.
            if (!self) return;
            self->busyLabel_->setText(QStringLiteral("Preparando el respaldo…"));
            self->details_->setCurrentIndex(1);
            self->confirmButton()->setEnabled(false);
            self->list_->setEnabled(false);
            self->otherButton_->setEnabled(false);
            const QString databasePath = container.databaseHelper().path();
            // Once confirmed, the restore goes ahead even if the dialog is closed meanwhile.
            QPointer<BackupNotifier> backups(&container.backupProvider());
            QThreadPool::globalInstance()->start([self, backups, summary, databasePath] {
                QString prepared, error;
                try {
                    prepared = BackupService::prepareRestore(summary.path, databasePath);
                } catch (const std::exception& e) {
                    error = errorMessage(e);
                }
                // The answer is delivered to the backup notifier rather than the dialog, so a
                // successful preparation still leads to requestRestore after the dialog is closed.
                QMetaObject::invokeMethod(
                    backups.data(),
                    [self, backups, prepared, error] {
                        if (!backups) return;
                        if (error.isEmpty()) {
                            backups->requestRestore(prepared);
                            return;
                        }
                        // Only a failure needs the dialog, to report it; if the dialog is gone,
                        // the error goes nowhere.
                        if (!self) return;
                        self->list_->setEnabled(true);
                        self->otherButton_->setEnabled(true);
                        // _reset sets the button back to "Revisar" and the details to the hint
                        // page, and _showRefusal then switches to the error page, so the user can
                        // check the file again or pick another.
                        self->_reset();
                        self->_showRefusal(error);
                    },
                    Qt::QueuedConnection);
            });
        },
        kRestore);
}
