// Shots of the login, shell, employees and settings screens.
#include "screenshot_studio.h"

namespace {

// One line per screen state.
const ShotList kShots{
    {"login", [](Studio&) { return true; }},
    {"login_error", [](Studio& s) { s.typeLogin(QStringLiteral("admin"), QStringLiteral("mala")); return true; }},
    {"shell_employees", [](Studio& s) { s.signInAdmin(); return s.open(QStringLiteral("Empleados")); }},
    {"employee_dialog_new", [](Studio& s) {
         s.signInAdmin();
         if (!s.open(QStringLiteral("Empleados"))) return false;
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
         const User cajero = *s.container->userRepositoryProvider().authenticate(
             QStringLiteral("cajero"), QString::fromLatin1(kCashierPassword));
         AppDialog* d = screen->_showEmployeeDialog(cajero);
         d->findChild<QLineEdit*>(QStringLiteral("usuarioField"))->setText(QStringLiteral("admin"));
         d->confirm();
         return true;
     }},
    {"employee_delete_confirm", [](Studio& s) {
         s.signInAdmin();
         if (!s.open(QStringLiteral("Empleados"))) return false;
         const User jorge = *s.container->userRepositoryProvider().authenticate(QStringLiteral("jorge"),
                                                                                QStringLiteral("jorge1"));
         s.screen<EmployeesScreen>()->_confirmDelete(jorge);
         return true;
     }},
    {"settings_card_off", [](Studio& s) { s.signInAdmin(); return s.open(QStringLiteral("Ajustes")); }},
    {"settings_card_on", [](Studio& s) {
         s.signInAdmin();
         if (!s.open(QStringLiteral("Ajustes"))) return false;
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
};


} // namespace
