#include "caxora_app.h"

#include "screens/login_screen.h"
#include "screens/main_shell.h"

#include <QVBoxLayout>

CaxoraApp::CaxoraApp(ProviderContainer& container, QWidget* parent) : QWidget(parent), container_(container)
{
    setObjectName(QStringLiteral("caxoraApp"));
    setWindowTitle(QStringLiteral("Caxora"));
    setAttribute(Qt::WA_StyledBackground);
    setAutoFillBackground(true);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    showLogin();
}

void CaxoraApp::showLogin()
{
    auto* login = new LoginScreen(container_, this);
    connect(login, &LoginScreen::signedIn, this, &CaxoraApp::showShell);
    replaceScreen(login);
    login->setFocus();
}

void CaxoraApp::showShell()
{
    auto* shell = new MainShell(container_, this);
    connect(shell, &MainShell::signedOut, this, &CaxoraApp::showLogin);
    replaceScreen(shell);
    shell->setFocus();
}

void CaxoraApp::replaceScreen(QWidget* next)
{
    // The old screen may be the sender of the signal that led here, so it goes later.
    if (screen_) {
        screen_->hide();
        screen_->deleteLater();
    }
    screen_ = next;
    layout()->addWidget(next);
    next->show();
}
