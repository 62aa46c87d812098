#pragma once

#include <QDialog>

class ProviderContainer;
class QComboBox;
class QLabel;
class QPushButton;
class QStackedWidget;
class SyncServerNotifier;

// "Sincronizar con Móvil": starts and stops the sync server and shows its address as a QR code
// for the mobile companion. It follows the sync server state. Like every dialog it is drawn
// inside its parent's window (see DialogOverlay). Clicking outside does not close it, and every
// way of closing it ("Cerrar", Escape) stops the server first. It deletes itself when closed.
// When the machine has several addresses a phone could use, a list under the code lets the
// person pick the one of the shop's Wi-Fi; the code follows the choice.
class SyncDialog : public QDialog {
    Q_OBJECT
public:
    SyncDialog(ProviderContainer& container, QWidget* parent = nullptr);

    // Shows the dialog modal without blocking.
    void openModal();
    void setVisible(bool visible) override;

    // The QR payload for an address: "SYNC:" followed by it.
    static QString qrPayload(const QString& address) { return QStringLiteral("SYNC:") + address; }

public slots:
    void reject() override;

private:
    void _showState();

    SyncServerNotifier& state_;
    QStackedWidget* stack_;
    QPushButton* startButton_;
    QLabel* qrLabel_;
    QLabel* addressLabel_;
    QWidget* choiceRow_;
    QComboBox* addressChoice_;
    QPushButton* stopButton_;
    QLabel* errorLabel_;
    QPushButton* closeButton_;
};
