// Shots of the login, shell, employees and settings screens.
#include "screenshot_studio.h"

#include "providers/backup_provider.h"
#include "screens/backup_panel.h"
#include "screens/printer_panel.h"
#include "screens/restore_dialog.h"

#include <QComboBox>
#include <QLineEdit>
#include <QListWidget>
#include <QScrollArea>

namespace {

// A backup made and reported, as the automatic ones leave it.
void backUp(Studio& s)
{
    // Starts a backup the way the automatic ones do, then polls isRunning every 20 ms for at most
    // 20 seconds; if the backup is still running after that, the shot goes on regardless.
    BackupNotifier& backups = s.container->backupProvider();
    backups.backUpNow();
    QElapsedTimer waited;
    waited.start();
    while (backups.isRunning() && waited.elapsed() < 20000) Studio::settle(20);
}

// One line per screen state.
const ShotList kShots{
    {"login", [](Studio&) { return true; }},
    {"login_error", [](Studio& s) { s.typeLogin(QStringLiteral("admin"), QStringLiteral("mala")); return true; }},
    {"shell_employees", [](Studio& s) { s.signInAdmin(); return s.open(QStringLiteral("Empleados")); }},
    {"employee_dialog_new", [](Studio& s) {
         s.signInAdmin();
         if (!s.open(QStringLiteral("Empleados"))) return false;
         // The dialog is opened by clicking the real button; settle lets it show before
         // dialogNamed looks it up by object name.
         button(s.shell(), "newEmployeeButton")->click();
         s.settle();
         auto* d = dialogNamed(s, "employeeDialog");
         d->findChild<QLineEdit*>(QStringLiteral("nombreField"))->setText(QStringLiteral("Lucía Hernández"));
         d->findChild<QLineEdit*>(QStringLiteral("usuarioField"))->setText(QStringLiteral("lucia"));
         return true;
     }},
    {"employee_dialog_edit_error", [](Studio& s) {
         s.signInAdmin();
         if (!s.open(QStringLiteral("Empleados"))) return false;
         auto* screen = s.screen<EmployeesScreen>();
         // Authenticating with the cashier's password only serves to fetch that account's User
         // record, which is then handed straight to the edit dialog.
         const User cajero = *s.container->userRepositoryProvider().authenticate(
             QStringLiteral("cajero"), QString::fromLatin1(kCashierPassword));
         AppDialog* d = screen->_showEmployeeDialog(cajero);
         // The cashier is given the user name admin, the one the login_error shot types, and the
         // dialog is confirmed so its response is what gets captured.
         d->findChild<QLineEdit*>(QStringLiteral("usuarioField"))->setText(QStringLiteral("admin"));
         d->confirm();
         return true;
     }},
    {"employee_delete_confirm", [](Studio& s) {
         s.signInAdmin();
         if (!s.open(QStringLiteral("Empleados"))) return false;
         // jorge's User is fetched by signing in with its password; the delete confirmation is
         // then opened directly, without a click on the list.
         const User jorge = *s.container->userRepositoryProvider().authenticate(QStringLiteral("jorge"),
                                                                                QStringLiteral("jorge1"));
         s.screen<EmployeesScreen>()->_confirmDelete(jorge);
         return true;
     }},
    {"settings_card_off", [](Studio& s) { s.signInAdmin(); return s.open(QStringLiteral("Ajustes")); }},
    {"settings_card_on", [](Studio& s) {
         s.signInAdmin();
         if (!s.open(QStringLiteral("Ajustes"))) return false;
         // One click on the switch is the only difference from settings_card_off.
         s.shell()->currentScreen()->findChild<QAbstractButton*>(QStringLiteral("cardSwitch"))->click();
         return true;
     }},
    {"shell_collapsed", [](Studio& s) {
         s.signInAdmin();
         if (!s.open(QStringLiteral("Ajustes"))) return false;
         s.shell()->setCollapsed(true);
         return true;
     }},
    {"store_name_dialog", [](Studio& s) { s.signInAdmin(); s.shell()->_editStoreName(); return true; }},
    {"shell_cashier", [](Studio& s) { s.signInCashier(); return s.shell() != nullptr; }},
    {"settings_backups", [](Studio& s) {
         backUp(s);
         // Moving the clock 3 h 10 min (3 * 3600 + 600 = 11400 s) past the backup means the panel
         // reads a clock well after the backup's time.
         s.clock.set(s.clock.now().addSecs(3 * 3600 + 600));
         s.signInAdmin();
         if (!s.open(QStringLiteral("Ajustes"))) return false;
         auto* panel = s.shell()->currentScreen()->findChild<BackupPanel*>();
         // The settings page scrolls, so the panel is brought into view and its button focused
         // before the capture.
         s.shell()->currentScreen()->findChild<QScrollArea*>()->ensureWidgetVisible(panel);
         panel->backUpButton()->setFocus();
         return true;
     }},
    {"settings_printer", [](Studio& s) {
         s.signInAdmin();
         if (!s.open(QStringLiteral("Ajustes"))) return false;
         auto* panel = s.shell()->currentScreen()->findChild<PrinterPanel*>();
         // Picks the second entry of the kind box and fills the address as host and port, then
         // scrolls to the panel as the backups shot does.
         panel->kindBox()->setCurrentIndex(1);
         panel->addressField()->setText(QStringLiteral("192.168.1.50:9100"));
         s.shell()->currentScreen()->findChild<QScrollArea*>()->ensureWidgetVisible(panel);
         panel->addressField()->setFocus();
         return true;
     }},
    {"restore_dialog_summary", [](Studio& s) {
         backUp(s);
         s.signInAdmin();
         if (!s.open(QStringLiteral("Ajustes"))) return false;
         // The restore dialog is opened through the panel's own slot and confirmed; the loop then
         // polls every 20 ms, for up to 20 seconds, for its summary, and the shot is skipped when
         // none arrived.
         s.shell()->currentScreen()->findChild<BackupPanel*>()->_openRestore();
         s.settle();
         auto* d = static_cast<RestoreDialog*>(dialogNamed(s, "restoreDialog"));
         d->confirm();
         QElapsedTimer waited;
         waited.start();
         while (!d->summary() && waited.elapsed() < 20000) Studio::settle(20);
         return d->summary().has_value();
     }},
    {"shell_backup_warning", [](Studio& s) {
         // The backups' folder is on a USB stick that was taken out.
         QFile stick(s.dir.filePath(QStringLiteral("USB")));
         // A plain file named USB is created, so the backup folder written next lies below a file
         // and cannot exist as a directory.
         stick.open(QIODevice::WriteOnly);
         writeSetting(*s.helper, QStringLiteral("carpeta_respaldos"), stick.fileName() + QStringLiteral("/Respaldos"));
         // The app is destroyed before the container it was built on and recreated after the new
         // one, so the providers are rebuilt after the folder setting was written.
         s.app.reset();
         s.container.reset();
         s.container = std::make_unique<ProviderContainer>(*s.helper, s.clock);
         s.app = std::make_unique<CaxoraApp>(*s.container);
         s.app->setGeometry(10, 10, 1280, 720);
         s.app->show();
         // The backup is started after the rebuild, so it runs against the missing folder.
         backUp(s);
         s.signInAdmin();
         return s.shell() != nullptr;
     }},
};


} // namespace
