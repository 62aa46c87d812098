#include "widgets/app_dialog.h"

#include "widgets/app_theme.h"
#include "widgets/notice.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

AppDialog::AppDialog(QWidget* parent, const QString& title, const QString& confirmText, Tone tone)
    : QDialog(parent)
{
    setWindowTitle(title);
    setAttribute(Qt::WA_DeleteOnClose);
    setModal(true);
    setMinimumWidth(380);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(24, 22, 24, 18);
    layout->setSpacing(16);

    auto* titleLabel = new QLabel(title, this);
    titleLabel->setObjectName(QStringLiteral("dialogTitle"));
    theme::setRole(titleLabel, "heading");
    layout->addWidget(titleLabel);

    body_ = new QVBoxLayout;
    body_->setSpacing(14);
    layout->addLayout(body_);

    auto* buttons = new QHBoxLayout;
    buttons->setSpacing(8);
    buttons->addStretch();
    cancel_ = new QPushButton(QStringLiteral("Cancelar"), this);
    theme::setRole(cancel_, "text");
    cancel_->setAutoDefault(false);
    confirm_ = new QPushButton(confirmText, this);
    if (tone == Tone::Danger) theme::setRole(confirm_, "danger");
    confirm_->setDefault(true);
    buttons->addWidget(cancel_);
    buttons->addWidget(confirm_);
    layout->addSpacing(4);
    layout->addLayout(buttons);

    connect(cancel_, &QPushButton::clicked, this, &QDialog::reject);
    connect(confirm_, &QPushButton::clicked, this, &AppDialog::confirm);
}

void openModalDialog(QDialog* dialog)
{
    dialog->setWindowModality(Qt::ApplicationModal);
    dialog->show();
    dialog->raise();
    dialog->activateWindow();
}

void AppDialog::openModal() { openModalDialog(this); }

void AppDialog::confirm()
{
    if (!action_) {
        accept();
        return;
    }
    QPointer<AppDialog> self(this);
    bool close = false;
    try {
        close = action_();
    } catch (const std::exception& e) {
        if (self) showErrorNotice(this, e);
        return;
    }
    if (close && self) accept();
}

AppDialog* confirmDialog(QWidget* parent, const QString& title, const QString& text, const QString& confirmText,
                         AppDialog::Tone tone, std::function<void()> onConfirm)
{
    auto* dialog = new AppDialog(parent, title, confirmText, tone);
    auto* label = new QLabel(text, dialog);
    label->setObjectName(QStringLiteral("dialogText"));
    label->setWordWrap(true);
    label->setTextFormat(Qt::PlainText);
    theme::setRole(label, "subtitle");
    dialog->body()->addWidget(label);
    dialog->setOnConfirm([action = std::move(onConfirm)] {
        if (action) action();
        return true;
    });
    dialog->openModal();
    return dialog;
}
