/*
 * Builds and shows the application's modal dialogs: a title, a body layout the caller fills, and a
 * button row whose confirm button is wired to confirm(). Showing goes through DialogOverlay.
 * setVisible() and openModalDialog() ask prepareShow() whether the dialog can be embedded in its
 * window, and call shown() once it is visible. Otherwise they fall back to an application-modal
 * window. confirm() runs the optional action and closes only when it returns true, while
 * keyPressEvent routes Escape, Enter and Space. The free helpers create a dialog, add plain text,
 * set the action and open it.
 */
#include "widgets/app_dialog.h"

#include "widgets/app_theme.h"
#include "widgets/dialog_overlay.h"
#include "widgets/notice.h"

#include <QAbstractButton>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

AppDialog::AppDialog(QWidget* parent, const QString& title, const QString& confirmText, Tone tone)
    : AppDialog(parent, title, confirmText, tone, false)
{
}

AppDialog::AppDialog(QWidget* parent, const QString& title, const QString& confirmText, Tone tone, bool information)
    : QDialog(parent)
{
    setWindowTitle(title);
    // The dialog deletes itself once closed, so a caller's raw pointer is only valid until then.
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
    // An information dialog gets no cancel_, which is what isInformation() tests.
    if (!information) {
        cancel_ = new QPushButton(QStringLiteral("Cancelar"), this);
        cancel_->setObjectName(QStringLiteral("dialogCancelButton"));
        theme::setRole(cancel_, "text");
        // Not auto-default, so taking the focus does not make it the default button in place of
        // the confirm button.
        cancel_->setAutoDefault(false);
        buttons->addWidget(cancel_);
        connect(cancel_, &QPushButton::clicked, this, &QDialog::reject);
    }
    confirm_ = new QPushButton(confirmText, this);
    confirm_->setObjectName(QStringLiteral("dialogConfirmButton"));
    if (tone == Tone::Danger) theme::setRole(confirm_, "danger");
    confirm_->setDefault(true);
    buttons->addWidget(confirm_);
    layout->addSpacing(4);
    layout->addLayout(buttons);

    connect(confirm_, &QPushButton::clicked, this, &AppDialog::confirm);
}

AppDialog* AppDialog::information(QWidget* parent, const QString& title)
{
    return new AppDialog(parent, title, QStringLiteral("Aceptar"), Tone::Accent, true);
}

void openModalDialog(QDialog* dialog)
{
    // A true result means the overlay embeds the dialog in its window. Otherwise it becomes an
    // application-modal window that is raised and activated.
    if (DialogOverlay::prepareShow(dialog)) {
        dialog->show();
        DialogOverlay::shown(dialog);
        return;
    }
    dialog->setWindowModality(Qt::ApplicationModal);
    dialog->show();
    dialog->raise();
    dialog->activateWindow();
}

QDialog* openDialogIn(const QWidget* anyWidgetInWindow)
{
    return DialogOverlay::topDialog(anyWidgetInWindow);
}

void AppDialog::openModal() { openModalDialog(this); }

void AppDialog::setVisible(bool visible)
{
    // show(), open() and exec() all come here: each draws the dialog inside the window.
    const bool opening = visible && isHidden();
    // opening is true only on a hidden-to-visible change, so a repeated show() or a hide skips the
    // overlay. prepareShow() runs before the real show and shown() after it.
    const bool embedded = opening && DialogOverlay::prepareShow(this);
    QDialog::setVisible(visible);
    if (embedded) DialogOverlay::shown(this);
    // In an information dialog cancel_ is null, so this is skipped.
    if (opening && focusCancel_ && cancel_) cancel_->setFocus(Qt::OtherFocusReason);
}

void AppDialog::keyPressEvent(QKeyEvent* event)
{
    // The keypad modifier is dropped so the keypad's Enter counts as a plain Enter.
    const Qt::KeyboardModifiers mods = event->modifiers() & ~Qt::KeypadModifier;
    if (mods == Qt::NoModifier) {
        switch (event->key()) {
        case Qt::Key_Escape:
            reject();
            return;
        case Qt::Key_Return:
        case Qt::Key_Enter: {
            // A focused button is what Enter presses ("Cancelar" included); elsewhere it confirms.
            QWidget* focused = window()->focusWidget();
            auto* button = qobject_cast<QAbstractButton*>(focused);
            // Only push and tool buttons inside this dialog count. A focused disabled button
            // swallows Enter, while any other focused widget falls through to the confirm button.
            if (button && (qobject_cast<QPushButton*>(button) || qobject_cast<QToolButton*>(button))
                && isAncestorOf(button)) {
                if (button->isEnabled()) button->click();
                return;
            }
            // Enter does nothing while the confirm button is disabled, for example during an
            // administrator check, or hidden.
            if (confirm_->isEnabled() && confirm_->isVisible()) confirm_->click();
            return;
        }
        case Qt::Key_Space:
            // An information dialog closes with Space wherever the focus is.
            if (isInformation()) {
                confirm_->click();
                return;
            }
            break;
        default:
            break;
        }
    }
    // Modified keys and every other key go to QDialog's own handling.
    QDialog::keyPressEvent(event);
}

void AppDialog::confirm()
{
    // Without an action, the confirm button just accepts.
    if (!action_) {
        accept();
        return;
    }
    // The action may close the dialog, and that deletes it. The QPointer then turns null, so
    // neither the notice nor accept() touches a freed object.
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

namespace {

void addText(AppDialog* dialog, const QString& text)
{
    auto* label = new QLabel(text, dialog);
    label->setObjectName(QStringLiteral("dialogText"));
    label->setWordWrap(true);
    // Plain text, so markup-like characters in the text are shown literally.
    label->setTextFormat(Qt::PlainText);
    theme::setRole(label, "subtitle");
    dialog->body()->addWidget(label);
}

} // namespace

AppDialog* confirmDialog(QWidget* parent, const QString& title, const QString& text, const QString& confirmText,
                         AppDialog::Tone tone, std::function<void()> onConfirm, bool focusCancel)
{
    auto* dialog = new AppDialog(parent, title, confirmText, tone);
    addText(dialog, text);
    // The void callback is wrapped to return true, so the dialog closes after it. A null onConfirm
    // simply closes it.
    dialog->setOnConfirm([action = std::move(onConfirm)] {
        if (action) action();
        return true;
    });
    dialog->setFocusCancelOnOpen(focusCancel);
    dialog->openModal();
    return dialog;
}

AppDialog* deleteConfirmDialog(QWidget* parent, const QString& title, const QString& text,
                               std::function<void()> onConfirm, const QString& confirmText)
{
    // Danger tone and focus on "Cancelar" are fixed here; only the texts and action vary.
    return confirmDialog(parent, title, text, confirmText, AppDialog::Tone::Danger, std::move(onConfirm), true);
}

AppDialog* informationDialog(QWidget* parent, const QString& title, const QString& text)
{
    AppDialog* dialog = AppDialog::information(parent, title);
    addText(dialog, text);
    dialog->openModal();
    return dialog;
}
