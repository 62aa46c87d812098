#pragma once

#include <QPointer>
#include <QWidget>

class QDialog;

// Draws a dialog inside its parent's window instead of in a window of its own: a layer over the
// whole window dims what lies below and holds the dialog, centred on a rounded panel. A dialog
// opened from a dialog gets a layer of its own on top. While a layer is the top-most one of its
// window, mouse, keyboard and shortcut events aimed at widgets outside its dialog are dropped and
// the focus stays inside the dialog (Tab cycles within it); when the dialog hides, the focus
// returns to the widget that had it before. The dialog keeps its own lifetime and signals; when
// the widget it was created for goes away, the dialog closes and is deleted too.
class DialogOverlay : public QWidget {
    Q_OBJECT
public:
    // Moves the dialog into a layer over its parent's window (once) and shows the layer. Call it
    // right before the dialog itself is shown. Returns false when the dialog has no parent or the
    // parent's window is not shown: it then stays a window of its own.
    static bool prepareShow(QDialog* dialog);
    // Places the dialog just shown and gives it the focus (unless the caller focused one of its
    // widgets already): the first control, or the default button when the first is a button.
    static void shown(QDialog* dialog);
    // The top-most open dialog in that widget's window, or null.
    static QDialog* topDialog(const QWidget* anyWidgetInWindow);

    ~DialogOverlay() override;

    QDialog* dialog() const { return dialog_; }
    bool isActive() const { return active_; }

protected:
    bool event(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    bool focusNextPrevChild(bool next) override;

private:
    DialogOverlay(QDialog* dialog, QWidget* window, QWidget* logicalParent);
    static DialogOverlay* topOf(const QWidget* window);
    void activate();
    void deactivate();
    void place();
    bool blocks(QObject* target, QEvent* event) const;
    void keepFocus(QWidget* now);
    void focusInitial();
    QList<QWidget*> focusables() const;

    QPointer<QDialog> dialog_;
    QPointer<QWidget> logicalParent_;
    QPointer<QWidget> previousFocus_;
    bool active_ = false;
    bool placing_ = false;
};
