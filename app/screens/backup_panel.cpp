/*
 * Builds the backups card of the settings screen and keeps it in step with the container's
 * BackupNotifier. refresh rereads every figure from the notifier when it signals changed and once
 * a minute, so labels, progress bar and button state are set in one place. The buttons call the
 * notifier to save a folder or start a backup, or open the restore dialog. asked_ links a backup
 * the user started to the notifier's finished signal, so only that backup ends in a notice.
 */
#include "screens/backup_panel.h"

#include "core/database/database_helper.h"
#include "core/errors.h"
#include "providers/backup_provider.h"
#include "providers/provider_container.h"
#include "screens/restore_dialog.h"
#include "widgets/app_theme.h"
#include "widgets/card_heading.h"
#include "widgets/form_field.h"
#include "widgets/notice.h"

#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QProgressBar>
#include <QPushButton>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

BackupPanel::BackupPanel(ProviderContainer& container, QWidget* parent) : QFrame(parent), container_(container)
{
    setObjectName(QStringLiteral("backupPanel"));
    theme::setRole(this, "card");
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(24, 22, 24, 24);
    column->setSpacing(14);

    QVBoxLayout* text = addCardHeading(
        this, column, Icon::Download, theme::kGreen, QStringLiteral("Respaldos"),
        QStringLiteral("Copias automáticas de la base de datos al cerrar la caja, al primer inicio de "
                       "cada día y al salir. Se guardan las de los últimos 14 días y una por semana "
                       "de las últimas 8 semanas."));
    lastLabel_ = new QLabel(this);
    lastLabel_->setObjectName(QStringLiteral("backupLastLabel"));
    lastLabel_->setStyleSheet(QStringLiteral("color: white; font-weight: bold;"));
    text->addWidget(lastLabel_);
    folderLabel_ = new QLabel(this);
    folderLabel_->setObjectName(QStringLiteral("backupFolderLabel"));
    folderLabel_->setWordWrap(true);
    folderLabel_->setTextFormat(Qt::PlainText);
    theme::setRole(folderLabel_, "caption");
    text->addWidget(folderLabel_);
    errorLabel_ = new QLabel(this);
    errorLabel_->setObjectName(QStringLiteral("backupErrorLabel"));
    errorLabel_->setWordWrap(true);
    errorLabel_->setTextFormat(Qt::PlainText);
    theme::setRole(errorLabel_, "error");
    text->addWidget(errorLabel_);

    auto* folderRow = new QHBoxLayout;
    folderRow->setSpacing(12);
    folderField_ = new FormField(QStringLiteral("Carpeta de respaldos (vacía: la de siempre)"), Icon::Save, this);
    folderField_->edit()->setObjectName(QStringLiteral("backupFolderField"));
    BackupNotifier& backups = container_.backupProvider();
    // While the default folder is in use the field stays empty, as its caption says. The
    // placeholder shows the default path instead.
    folderField_->setText(backups.isDefaultFolder() ? QString() : QDir::toNativeSeparators(backups.folder()));
    // The default folder is derived from the database file's path, so the placeholder follows
    // wherever the database lives.
    folderField_->edit()->setPlaceholderText(QDir::toNativeSeparators(BackupService::defaultFolder(container_.databaseHelper().path())));
    QToolButton* browse = folderField_->addTrailingButton(Icon::Search, QStringLiteral("Elegir carpeta"));
    browse->setObjectName(QStringLiteral("backupBrowseButton"));
    folderRow->addWidget(folderField_, 1, Qt::AlignBottom);
    saveButton_ = new QPushButton(makeButtonIcon(Icon::Save, Qt::white), QStringLiteral("Guardar"), this);
    saveButton_->setObjectName(QStringLiteral("backupFolderSaveButton"));
    saveButton_->setIconSize(buttonIconSize());
    saveButton_->setMinimumHeight(42);
    saveButton_->setAutoDefault(true);
    folderRow->addWidget(saveButton_, 0, Qt::AlignBottom);
    column->addLayout(folderRow);

    auto* actions = new QHBoxLayout;
    actions->setSpacing(12);
    backUpButton_ = new QPushButton(makeButtonIcon(Icon::Download, Qt::white), QStringLiteral("Respaldar ahora"), this);
    backUpButton_->setObjectName(QStringLiteral("backUpNowButton"));
    backUpButton_->setIconSize(buttonIconSize());
    backUpButton_->setMinimumHeight(42);
    backUpButton_->setAutoDefault(true);
    actions->addWidget(backUpButton_);
    progress_ = new QProgressBar(this);
    progress_->setObjectName(QStringLiteral("backupProgress"));
    progress_->setTextVisible(true);
    progress_->setFormat(QStringLiteral("Respaldando… %p%"));
    progress_->setMinimumWidth(120);
    actions->addWidget(progress_, 1);
    actions->addStretch(0);
    restoreButton_ = new QPushButton(makeButtonIcon(Icon::History, theme::color(theme::kText)),
                                     QStringLiteral("Restaurar respaldo…"), this);
    restoreButton_->setObjectName(QStringLiteral("restoreButton"));
    theme::setRole(restoreButton_, "secondary");
    restoreButton_->setIconSize(buttonIconSize());
    restoreButton_->setMinimumHeight(42);
    restoreButton_->setAutoDefault(true);
    actions->addWidget(restoreButton_);
    column->addLayout(actions);

    connect(saveButton_, &QPushButton::clicked, this, &BackupPanel::_saveFolder);
    connect(folderField_->edit(), &QLineEdit::returnPressed, this, &BackupPanel::_saveFolder);
    connect(browse, &QToolButton::clicked, this, &BackupPanel::_chooseFolder);
    connect(backUpButton_, &QPushButton::clicked, this, &BackupPanel::_backUpNow);
    connect(restoreButton_, &QPushButton::clicked, this, &BackupPanel::_openRestore);
    // Any change in the notifier's state repaints the whole panel through refresh.
    connect(&backups, &StateHolder::changed, this, &BackupPanel::refresh);
    // "hace 3 min" moves on while the screen stays open.
    auto* minute = new QTimer(this);
    // The timer only recomputes the relative time of the last backup. It runs for as long as the
    // panel exists.
    minute->start(60 * 1000);
    connect(minute, &QTimer::timeout, this, &BackupPanel::refresh);
    connect(&backups, &BackupNotifier::finished, this, [this](const QString& file) {
        if (!asked_) return; // automatic backups speak only through the panel's lines
        asked_ = false;
        // An empty file name means the backup failed, so the notifier's last error becomes the
        // notice. Otherwise the notice shows only the new file's name, not its folder.
        if (file.isEmpty())
            showErrorNotice(this, AppException(container_.backupProvider().lastError()));
        else
            showNotice(this, QStringLiteral("Respaldo creado: %1").arg(QFileInfo(file).fileName()), NoticeColor::Green);
    });

    // The tab order follows the layout: folder field, browse, save, then the two action buttons.
    setTabOrder(folderField_->edit(), browse);
    setTabOrder(browse, saveButton_);
    setTabOrder(saveButton_, backUpButton_);
    setTabOrder(backUpButton_, restoreButton_);
    // One refresh here fills the labels before the first change signal arrives.
    refresh();
}

void BackupPanel::refresh()
{
    const BackupNotifier& backups = container_.backupProvider();
    lastLabel_->setText(backups.lastBackupText());
    QString where = QStringLiteral("Carpeta: %1").arg(QDir::toNativeSeparators(backups.folder()));
    // The last-file line appears only once a backup has produced a file. Only the name is shown,
    // because the folder is already on the line above.
    if (!backups.lastFile().isEmpty())
        where += QStringLiteral("\nÚltimo archivo: %1").arg(QFileInfo(backups.lastFile()).fileName());
    folderLabel_->setText(where);
    errorLabel_->setText(backups.lastError());
    // The error label takes no space while there is no error.
    errorLabel_->setVisible(!backups.lastError().isEmpty());
    const bool running = backups.isRunning();
    progress_->setVisible(running);
    if (running) {
        // A maximum of zero would turn the bar into a busy indicator, so a total of 0 is shown as
        // 0 of 1.
        progress_->setMaximum(qMax(1, backups.progressTotal()));
        progress_->setValue(backups.progressDone());
    }
    // While a backup runs, the button is disabled so a second backup cannot be started from it.
    backUpButton_->setEnabled(!running);
}

void BackupPanel::_saveFolder()
{
    try {
        // The notifier decides whether the folder is acceptable. A throw shows its message and
        // skips the success notice.
        container_.backupProvider().setFolder(folderField_->text());
    } catch (const std::exception& e) {
        showErrorNotice(this, e);
        return;
    }
    showNotice(this, QStringLiteral("Carpeta de respaldos guardada"), NoticeColor::Accent);
}

void BackupPanel::_chooseFolder()
{
    const QString chosen = QFileDialog::getExistingDirectory(this, QStringLiteral("Carpeta de respaldos"),
                                                             container_.backupProvider().folder());
    // A cancelled dialog returns an empty text and leaves both the field and the saved folder as
    // they were.
    if (chosen.isEmpty()) return;
    folderField_->setText(QDir::toNativeSeparators(chosen));
    // A chosen folder is saved at once, without pressing Guardar.
    _saveFolder();
}

void BackupPanel::_backUpNow()
{
    BackupNotifier& backups = container_.backupProvider();
    // This check repeats the disabled button because _backUpNow is public and can be called
    // directly.
    if (backups.isRunning()) return;
    // asked_ is set before starting, so the finished signal counts as requested even if it is
    // emitted during backUpNow.
    asked_ = true;
    backups.backUpNow();
}

void BackupPanel::_openRestore()
{
    // The dialog is parented to the panel. Focus then goes to its list so a backup can be picked
    // from the keyboard.
    auto* dialog = new RestoreDialog(container_, this);
    dialog->openModal();
    dialog->list()->setFocus();
}
