#pragma once

#include <QWidget>

class FormField;
class ProviderContainer;
class QFrame;
class QLabel;
class ToggleSwitch;

// Card payments on or off, and the store's name. Reached only from the administrators' menu.
class SettingsScreen : public QWidget {
    Q_OBJECT
public:
    explicit SettingsScreen(ProviderContainer& container, QWidget* parent = nullptr);

    void _onCardSwitch(bool enabled);
    void _saveStoreName();

private:
    void refreshCardPanel();
    void refreshStoreHint();

    ProviderContainer& container_;
    QFrame* cardPanel_;
    QLabel* cardIcon_;
    QLabel* statusBadge_;
    ToggleSwitch* cardSwitch_;
    struct Tile {
        QFrame* frame;
        QLabel* icon;
        QLabel* title;
        QLabel* text;
    };
    QList<Tile> tiles_;
    FormField* _storeNameCtrl;
};
