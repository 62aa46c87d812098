#pragma once

#include <QFrame>

class ProviderContainer;
class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;

// Ajustes: the ticket printer (kind and address, paper width, code page), automatic tickets,
// the cash drawer, a test page and opening the drawer without a sale.
class PrinterPanel : public QFrame {
    Q_OBJECT
public:
    explicit PrinterPanel(ProviderContainer& container, QWidget* parent = nullptr);

    QComboBox* kindBox() const { return kind_; }
    QLineEdit* addressField() const { return address_; }
    QPushButton* saveButton() const { return save_; }

    // Stores what the form shows; a refusal is shown and nothing changes.
    bool _save();
    void _printTest();
    void _openDrawer();

private:
    // The form shows the stored settings.
    void load();
    void refreshAddressHint();

    ProviderContainer& container_;
    QComboBox* kind_;
    QLabel* addressLabel_;
    QLineEdit* address_;
    QComboBox* width_;
    QComboBox* codePage_;
    QLineEdit* pdfFolder_;
    QCheckBox* autoPrint_;
    QCheckBox* drawer_;
    QPushButton* save_;
};
