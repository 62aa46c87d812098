#pragma once

#include <QDialog>

#include <functional>

class QLabel;
class QPushButton;
class QVBoxLayout;

// The application's modal dialog: a title, a body the caller fills, and the buttons
// "Cancelar" (only closes) and one confirming button. It is drawn inside its parent's window,
// centred on a rounded panel over the dimmed window (see DialogOverlay), and nothing outside it
// reacts until it closes. It does not block the caller: openModal() shows it and returns; it
// deletes itself when closed.
//
// Keys: Escape cancels. Enter or Space on a focused button presses that button (Enter on a
// focused "Cancelar" cancels); Enter anywhere else presses the confirming button when it is
// enabled.
class AppDialog : public QDialog {
    Q_OBJECT
public:
    enum class Tone { Accent, Danger };

    AppDialog(QWidget* parent, const QString& title, const QString& confirmText, Tone tone = Tone::Accent);

    // A dialog that only informs: its one button is "Aceptar" (there is no "Cancelar";
    // cancelButton() is null). Enter, Space and Escape close it. Fill body(), then openModal().
    static AppDialog* information(QWidget* parent, const QString& title);

    QVBoxLayout* body() const { return body_; }
    QPushButton* confirmButton() const { return confirm_; }
    // Null in an information dialog.
    QPushButton* cancelButton() const { return cancel_; }
    bool isInformation() const { return cancel_ == nullptr; }

    // Runs when the confirming button is pressed. Returning true closes the dialog; false keeps
    // it open (for example while a required field is empty). A thrown failure keeps it open
    // and shows "Error: {text}" in a red notice.
    void setOnConfirm(std::function<bool()> action) { action_ = std::move(action); }

    // Opens with the focus on "Cancelar", so a stray Enter does not confirm: every delete
    // confirmation does this. Call before openModal().
    void setFocusCancelOnOpen(bool on) { focusCancel_ = on; }

    // Shows the dialog modal without blocking.
    void openModal();
    // Presses the confirming button (what Enter does).
    void confirm();

    void setVisible(bool visible) override;

protected:
    void keyPressEvent(QKeyEvent* event) override;

private:
    AppDialog(QWidget* parent, const QString& title, const QString& confirmText, Tone tone, bool information);

    QVBoxLayout* body_;
    QPushButton* confirm_;
    QPushButton* cancel_ = nullptr;
    std::function<bool()> action_;
    bool focusCancel_ = false;
};

// Shows any dialog modal inside its parent's window without blocking the caller (a dialog
// without a parent opens as an application-modal window of its own).
void openModalDialog(QDialog* dialog);

// The top-most dialog open in that widget's window, or null. Keyboard shortcuts of screens
// do not fire while one is open.
QDialog* openDialogIn(const QWidget* anyWidgetInWindow);

// Asks for confirmation: text in the body, "Cancelar" and confirmText. onConfirm runs when the
// user confirms; the dialog then closes, unless onConfirm throws (the failure is shown in a red
// notice and the dialog stays open). With focusCancel it opens with the focus on "Cancelar".
AppDialog* confirmDialog(QWidget* parent, const QString& title, const QString& text, const QString& confirmText,
                         AppDialog::Tone tone, std::function<void()> onConfirm, bool focusCancel = false);

// The confirmation every deletion uses: the confirming button in red (confirmText, "Eliminar"
// unless given) and the focus on "Cancelar" when it opens, so Enter alone deletes nothing.
AppDialog* deleteConfirmDialog(QWidget* parent, const QString& title, const QString& text,
                               std::function<void()> onConfirm,
                               const QString& confirmText = QStringLiteral("Eliminar"));

// Opens an information dialog with the text in its body and the single button "Aceptar".
AppDialog* informationDialog(QWidget* parent, const QString& title, const QString& text);
