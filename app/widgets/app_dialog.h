#pragma once

#include <QDialog>

#include <functional>

class QLabel;
class QPushButton;
class QVBoxLayout;

// The application's modal dialog: a title, a body the caller fills, and the buttons
// "Cancelar" (only closes) and one confirming button. It does not block the caller: open()
// shows it and returns; it deletes itself when closed. Enter presses the confirming button
// and Escape cancels.
class AppDialog : public QDialog {
    Q_OBJECT
public:
    enum class Tone { Accent, Danger };

    AppDialog(QWidget* parent, const QString& title, const QString& confirmText, Tone tone = Tone::Accent);

    QVBoxLayout* body() const { return body_; }
    QPushButton* confirmButton() const { return confirm_; }
    QPushButton* cancelButton() const { return cancel_; }

    // Runs when the confirming button is pressed. Returning true closes the dialog; false keeps
    // it open (for example while a required field is empty). A thrown failure keeps it open
    // and shows "Error: {text}" in a red notice.
    void setOnConfirm(std::function<bool()> action) { action_ = std::move(action); }

    // Shows the dialog application-modal without blocking.
    void openModal();
    // Presses the confirming button (what Enter does).
    void confirm();

private:
    QVBoxLayout* body_;
    QPushButton* confirm_;
    QPushButton* cancel_;
    std::function<bool()> action_;
};

// Shows any dialog application-modal without blocking the caller.
void openModalDialog(QDialog* dialog);

// Asks for confirmation: text in the body, "Cancelar" and confirmText. onConfirm runs when the
// user confirms; the dialog then closes, unless onConfirm throws (the failure is shown in a red
// notice and the dialog stays open).
AppDialog* confirmDialog(QWidget* parent, const QString& title, const QString& text, const QString& confirmText,
                         AppDialog::Tone tone, std::function<void()> onConfirm);
