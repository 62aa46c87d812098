#pragma once

#include <QFrame>

class FormField;
class ProviderContainer;
class QLabel;
class QProgressBar;
class QPushButton;

// The backups part of the settings screen: when the last good backup was made and where, the
// last failure, the folder, "Respaldar ahora" with its progress, and the way to a restore.
class BackupPanel : public QFrame {
    Q_OBJECT
public:
    explicit BackupPanel(ProviderContainer& container, QWidget* parent = nullptr);

    QPushButton* backUpButton() const { return backUpButton_; }
    QPushButton* restoreButton() const { return restoreButton_; }
    FormField* folderField() const { return folderField_; }

    void _saveFolder();
    void _chooseFolder();
    void _backUpNow();
    void _openRestore();

private:
    void refresh();

    ProviderContainer& container_;
    QLabel* lastLabel_;
    QLabel* folderLabel_;
    QLabel* errorLabel_;
    FormField* folderField_;
    QPushButton* saveButton_;
    QPushButton* backUpButton_;
    QPushButton* restoreButton_;
    QProgressBar* progress_;
    bool asked_ = false;
};
