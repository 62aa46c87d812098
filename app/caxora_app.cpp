/*
 * Builds the window's root widget: a zero-margin vertical layout that holds a hidden damage banner
 * and, below it, whichever screen is current. The banner follows the database health provider. It
 * is refreshed once during construction and again on every change signal. Screens swap by signal:
 * a login screen's signedIn builds a new shell, and a shell's signedOut builds a new login screen.
 * replaceScreen retires the old screen, so only one sits under the banner.
 */
#include "caxora_app.h"

#include "core/database/database_helper.h"
#include "providers/database_health_provider.h"
#include "providers/provider_container.h"
#include "screens/login_screen.h"
#include "screens/main_shell.h"
#include "widgets/app_theme.h"

#include <QDir>
#include <QLabel>
#include <QVBoxLayout>

CaxoraApp::CaxoraApp(ProviderContainer& container, QWidget* parent) : QWidget(parent), container_(container)
{
    setObjectName(QStringLiteral("caxoraApp"));
    setWindowTitle(QStringLiteral("Caxora"));
    setAttribute(Qt::WA_StyledBackground);
    setAutoFillBackground(true);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    // The banner is added to the layout first, so every screen that replaceScreen adds later
    // appears below it.
    damageBanner_ = new QLabel(this);
    damageBanner_->setObjectName(QStringLiteral("damageBanner"));
    damageBanner_->setWordWrap(true);
    // Plain text makes the damage detail from the database show literally, never parsed as markup.
    damageBanner_->setTextFormat(Qt::PlainText);
    damageBanner_->setTextInteractionFlags(Qt::TextSelectableByMouse);
    damageBanner_->setStyleSheet(QStringLiteral("QLabel { background: %1; color: white; font-weight: bold; padding: 10px 16px; }")
                                     .arg(theme::css(theme::kRed)));
    damageBanner_->hide();
    layout->addWidget(damageBanner_);
    DatabaseHealthNotifier& health = container_.databaseHealthProvider();
    connect(&health, &StateHolder::changed, this, &CaxoraApp::showDamage);
    // This direct call covers damage that was already recorded before the connection existed,
    // since no change signal would report it.
    showDamage();
    showLogin();
}

void CaxoraApp::showDamage()
{
    const QString damage = container_.databaseHealthProvider().damage();
    damageBanner_->setVisible(!damage.isEmpty());
    // When the damage clears, the banner is only hidden and its old text stays.
    if (damage.isEmpty()) return;
    damageBanner_->setText(
        QStringLiteral("El archivo de datos %1 está dañado. Para no empeorarlo, Caxora ya no guarda ningún cambio: "
                       "cierre el programa, guarde una copia del archivo y pida ayuda. Detalle: %2")
            .arg(QDir::toNativeSeparators(container_.databaseHelper().path()), damage));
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
    // screen_ is a QPointer, so it becomes null if the screen is destroyed elsewhere, and the
    // check above then skips it.
    screen_ = next;
    layout()->addWidget(next);
    next->show();
}
