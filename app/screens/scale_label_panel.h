#pragma once

#include "services/scale_label.h"

#include <QFrame>

class ProviderContainer;
class QComboBox;
class QLabel;
class QPushButton;
class ToggleSwitch;

// "Etiquetas de Báscula" in Ajustes: whether the counter reads the shop scale's labels, and
// their layout (prefix, item-code digits, weight or price). "Guardar" stores it.
class ScaleLabelPanel : public QFrame {
    Q_OBJECT
public:
    explicit ScaleLabelPanel(ProviderContainer& container, QWidget* parent = nullptr);

    QWidget* firstField() const;
    // The layout as the controls show it.
    ScaleLabelLayout shownLayout() const;
    void save();

private:
    void showLayout(const ScaleLabelLayout& layout);
    void refreshExample();

    ProviderContainer& container_;
    ToggleSwitch* enabled_;
    QComboBox* prefix_;
    QComboBox* digits_;
    QComboBox* value_;
    QLabel* example_;
    QPushButton* save_;
};
