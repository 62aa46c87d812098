#pragma once

#include <QPointer>
#include <QWidget>

class ProviderContainer;
class QLabel;

// The root of the window: fixes the title and shows one whole screen at a time, starting
// signed out on the login screen. Signing in replaces the login screen with the shell;
// signing out replaces the shell with a new login screen.
class CaxoraApp : public QWidget {
    Q_OBJECT
public:
    explicit CaxoraApp(ProviderContainer& container, QWidget* parent = nullptr);

    QWidget* currentScreen() const { return screen_; }
    // The persistent red message shown above every screen while the database file is damaged.
    QLabel* damageBanner() const { return damageBanner_; }
    void showLogin();
    void showShell();

private:
    void replaceScreen(QWidget* next);
    void showDamage();

    ProviderContainer& container_;
    QPointer<QWidget> screen_;
    QLabel* damageBanner_ = nullptr;
};
