/*
 * Drives the settings and employees screens as a user would, each in a real window over a fresh
 * TestDb, and checks what the screen shows, what the providers report and what the file holds.
 * Widgets are found by object name. Dialogs are searched among all application widgets, because
 * they are not children of the screen that opens them. Tests watch providers' changed signals with
 * QSignalSpy to prove that a refused input published nothing. They wait on a QPointer to see a
 * dialog closed and deleted before reading the list it changed.
 */
#include "test_support.h"

#include "core/database/sqlite.h"
#include "providers/auth_provider.h"
#include "providers/settings_provider.h"
#include "repositories/user_repository.h"
#include "screens/employees_screen.h"
#include "screens/settings_screen.h"
#include "widgets/app_dialog.h"
#include "widgets/notice.h"
#include "widgets/toggle_switch.h"

#include <QApplication>
#include <QLabel>
#include <QVBoxLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QToolButton>
#include <QtTest>

namespace {

// A screen shown in its own window over a fresh database.
template <class S>
struct Shown {
    // Declared first, so the container exists before the screen is built from it. Members are
    // destroyed in reverse, so the window and its screen go before the database.
    TestDb t;
    QWidget window;
    S* screen;
    Shown()
    {
        // Wide enough for every control; narrowWindowKeepsControlsInView shrinks the window to 640
        // to test the opposite.
        window.resize(1100, 720);
        auto* layout = new QVBoxLayout(&window);
        screen = new S(*t.container, &window);
        layout->addWidget(screen);
        window.show();
    }
};

QStringList tileTexts(QWidget* screen)
{
    QStringList texts;
    // Texts come in findChildren order, which the comparisons rely on.
    for (QLabel* label : screen->findChildren<QLabel*>("tileText")) texts << label->text();
    return texts;
}

QStringList rowUsuarios(QWidget* screen)
{
    QStringList usuarios;
    for (QWidget* row : screen->findChildren<QWidget*>("employeeRow"))
        if (!row->isHidden() && row->parentWidget()->isVisible()) usuarios << row->property("usuario").toString();
    return usuarios;
}

// An open dialog by name: dialogs live in the window's dialog layer, not under their screen.
AppDialog* openDialog(const char* name)
{
    // Requires isVisible, so a dialog that has closed but is not yet deleted is not returned. The
    // first match wins.
    for (QWidget* w : QApplication::allWidgets())
        if (auto* d = qobject_cast<AppDialog*>(w); d && d->objectName() == QLatin1String(name) && d->isVisible())
            return d;
    return nullptr;
}

QWidget* rowOf(QWidget* screen, const QString& usuario)
{
    for (QWidget* row : screen->findChildren<QWidget*>("employeeRow"))
        if (row->property("usuario").toString() == usuario && row->isVisible()) return row;
    return nullptr;
}

void fill(AppDialog* dialog, const QString& nombre, const QString& usuario, const QString& password)
{
    // Sets the texts directly, without key events, so no keystroke handlers run until the confirm
    // button or Return is used.
    dialog->findChild<QLineEdit*>("nombreField")->setText(nombre);
    dialog->findChild<QLineEdit*>("usuarioField")->setText(usuario);
    dialog->findChild<QLineEdit*>("passwordField")->setText(password);
}

// Whether the widget lies across the width of the scroll area that shows it (nothing cut off).
bool horizontallyInView(QWidget* widget)
{
    QScrollArea* scroll = nullptr;
    // Walks up the parents to the nearest QScrollArea. A widget outside any scroll area counts as
    // not in view.
    for (QWidget* p = widget->parentWidget(); p && !scroll; p = p->parentWidget()) scroll = qobject_cast<QScrollArea*>(p);
    if (!scroll) return false;
    const int left = widget->mapTo(scroll->viewport(), QPoint(0, 0)).x();
    // Example: in a viewport 600 wide, a button at x 550 and 60 wide ends at 610, so this returns
    // false.
    return left >= 0 && left + widget->width() <= scroll->viewport()->width();
}

} // namespace

class TestAdminScreens : public QObject {
    Q_OBJECT
private slots:
    void cardSwitchShowsAndPersists();
    void cardSwitchFailureKeepsTheValue();
    void storeNameSave();
    void blankStoreNameChangesNothing();
    void employeeListShowsAccounts();
    void createEmployee();
    void createNeedsEveryField();
    void editWithEmptyPasswordKeepsIt();
    void duplicateUserNameKeepsDialogAndList();
    void deleteEmployee();
    void narrowWindowKeepsControlsInView();
};

void TestAdminScreens::cardSwitchShowsAndPersists()
{
    Shown<SettingsScreen> s;
    auto* toggle = s.screen->findChild<ToggleSwitch*>("cardSwitch");
    auto* badge = s.screen->findChild<QLabel*>("cardStatusBadge");
    QVERIFY(!toggle->isChecked());
    QCOMPARE(badge->text(), QStringLiteral("DESACTIVADO"));
    QCOMPARE(tileTexts(s.screen),
             (QStringList{"Oculto: el POS mantiene únicamente el botón estándar de Cobrar.",
                          "El efectivo esperado en caja y lo cobrado con tarjeta se contabilizan por separado.",
                          "Los abonos se registran directamente en efectivo."}));

    toggle->setFocus();
    // A Space key press on the focused switch, rather than click(), proves the switch works from
    // the keyboard.
    QTest::keyClick(toggle, Qt::Key_Space);
    QVERIFY(s.t.container->cardPaymentEnabledProvider().value());
    QVERIFY(toggle->isChecked());
    QCOMPARE(badge->text(), QStringLiteral("ACTIVADO"));
    QCOMPARE(tileTexts(s.screen),
             (QStringList{"Visible: botón \"Pago con Tarjeta\" con confirmación directa del total.",
                          "El efectivo esperado en caja y lo cobrado con tarjeta se contabilizan por separado.",
                          "Permite elegir Efectivo o Tarjeta al abonar o liquidar un fiado."}));
    Notice* notice = currentNotice(s.screen);
    QVERIFY(notice);
    QCOMPARE(notice->text(), QStringLiteral("Pago con tarjeta activado"));
    // Turning the switch on shows a purple notice; a failed write in
    // cardSwitchFailureKeepsTheValue shows red.
    QCOMPARE(notice->background(), noticeColor(NoticeColor::Purple));

    // A new container over the same file, as after a restart.
    TestDb& t = s.t;
    // Removed before reopen, because the screen was built on the container that reopen replaces.
    delete s.screen;
    t.reopen();
    QVERIFY(t.container->cardPaymentEnabledProvider().value());
    // A screen without a window is enough here, since only the switch's state and click are used.
    SettingsScreen again(*t.container);
    auto* toggle2 = again.findChild<ToggleSwitch*>("cardSwitch");
    QVERIFY(toggle2->isChecked());
    toggle2->click();
    QVERIFY(!t.container->cardPaymentEnabledProvider().value());
    t.reopen();
    // Reopening again shows that turning the switch off was stored, not only held in memory.
    QVERIFY(!t.container->cardPaymentEnabledProvider().value());
}

void TestAdminScreens::cardSwitchFailureKeepsTheValue()
{
    Shown<SettingsScreen> s;
    // Every insert into settings fails with the text "x". The switch, badge and provider must all
    // stay off, and the notice shows "Error: x".
    s.t.db().execute(QStringLiteral("CREATE TRIGGER no_writes BEFORE INSERT ON settings BEGIN SELECT RAISE(ABORT, 'x'); END"));
    auto* toggle = s.screen->findChild<ToggleSwitch*>("cardSwitch");
    toggle->click();
    QVERIFY(!s.t.container->cardPaymentEnabledProvider().value());
    QVERIFY(!toggle->isChecked());
    QCOMPARE(s.screen->findChild<QLabel*>("cardStatusBadge")->text(), QStringLiteral("DESACTIVADO"));
    Notice* notice = currentNotice(s.screen);
    QVERIFY(notice);
    QCOMPARE(notice->text(), QStringLiteral("Error: x"));
    QCOMPARE(notice->background(), noticeColor(NoticeColor::Red));
}

void TestAdminScreens::storeNameSave()
{
    Shown<SettingsScreen> s;
    auto* field = s.screen->findChild<QLineEdit*>("storeNameField");
    QCOMPARE(field->text(), QStringLiteral("Mi Tienda"));
    QCOMPARE(field->placeholderText(), QStringLiteral("Mi Tienda"));
    // The spaces around the name must be trimmed before saving, as the next comparison shows.
    field->setText(QStringLiteral("  La Esquina  "));
    QTest::keyClick(field, Qt::Key_Return);
    QCOMPARE(s.t.container->storeNameProvider().value(), QStringLiteral("La Esquina"));
    QCOMPARE(field->placeholderText(), QStringLiteral("La Esquina"));
    QCOMPARE(currentNotice(s.screen)->text(), QStringLiteral("Nombre de la tienda actualizado"));
    QCOMPARE(currentNotice(s.screen)->background(), noticeColor(NoticeColor::Accent));

    // A change made elsewhere moves the hint, not the typed text.
    field->setText(QStringLiteral("a medias"));
    // The typed text is kept and only the placeholder follows the provider.
    s.t.container->storeNameProvider().update(QStringLiteral("Otra"));
    QCOMPARE(field->text(), QStringLiteral("a medias"));
    QCOMPARE(field->placeholderText(), QStringLiteral("Otra"));
}

void TestAdminScreens::blankStoreNameChangesNothing()
{
    Shown<SettingsScreen> s;
    auto* field = s.screen->findChild<QLineEdit*>("storeNameField");
    // Counts changed signals; zero means no new name was published.
    QSignalSpy spy(&s.t.container->storeNameProvider(), &StateHolder::changed);
    // Tries an empty name and a name made only of spaces.
    for (const QString& blank : {QString(), QStringLiteral("    ")}) {
        field->setText(blank);
        s.screen->findChild<QPushButton*>("saveStoreNameButton")->click();
    }
    QCOMPARE(spy.count(), 0);
    QCOMPARE(s.t.container->storeNameProvider().value(), QStringLiteral("Mi Tienda"));
    QVERIFY(!currentNotice(s.screen));
    // Reads the stored row directly, so both the cache and the file are shown unchanged.
    QCOMPARE(s.t.db().query(QStringLiteral("SELECT value FROM settings WHERE key = 'nombre_tienda'")).first().value("value").toString(),
             QStringLiteral("Mi Tienda"));
}

void TestAdminScreens::employeeListShowsAccounts()
{
    Shown<EmployeesScreen> s;
    QCOMPARE(rowUsuarios(s.screen), (QStringList{"admin", "cajero"}));
    QWidget* admin = rowOf(s.screen, QStringLiteral("admin"));
    QStringList texts;
    for (QLabel* label : admin->findChildren<QLabel*>()) texts << label->text();
    QVERIFY(texts.contains("Administrador"));
    QVERIFY(texts.contains("Usuario: admin"));
    QVERIFY(texts.contains("ADMIN"));
    QCOMPARE(admin->findChild<QToolButton*>("editButton")->toolTip(), QStringLiteral("Editar"));
    QCOMPARE(admin->findChild<QToolButton*>("deleteButton")->toolTip(), QStringLiteral("Eliminar"));
}

void TestAdminScreens::createEmployee()
{
    Shown<EmployeesScreen> s;
    s.screen->findChild<QPushButton*>("newEmployeeButton")->click();
    // A QPointer becomes null once the dialog is deleted, which waitUntil below watches for.
    QPointer<AppDialog> dialog = openDialog("employeeDialog");
    QVERIFY(dialog);
    QCOMPARE(dialog->windowTitle(), QStringLiteral("Nuevo Empleado"));
    QCOMPARE(dialog->confirmButton()->text(), QStringLiteral("Crear"));
    QVERIFY(dialog->findChild<QPushButton*>("role:cajero")->isChecked());
    fill(dialog, QStringLiteral("  Beatriz Luna "), QStringLiteral(" bety "), QStringLiteral("secreta"));
    dialog->findChild<QPushButton*>("role:admin")->click();
    // Return in the password field submits the dialog like the confirm button. Nombre and usuario
    // are saved trimmed.
    QTest::keyClick(dialog->findChild<QLineEdit*>("passwordField"), Qt::Key_Return);
    QVERIFY(waitUntil([&] { return dialog.isNull(); }));

    QCOMPARE(rowUsuarios(s.screen), (QStringList{"admin", "bety", "cajero"}));
    // Authenticating with the new credentials proves the password was stored, and gives back the
    // saved name and role.
    const std::optional<User> bety =
        s.t.container->userRepositoryProvider().authenticate(QStringLiteral("bety"), QStringLiteral("secreta"));
    QVERIFY(bety);
    QCOMPARE(bety->nombre, QStringLiteral("Beatriz Luna"));
    QCOMPARE(bety->rol, QStringLiteral("admin"));
}

void TestAdminScreens::createNeedsEveryField()
{
    Shown<EmployeesScreen> s;
    QSignalSpy spy(&s.t.container->employeesProvider(), &StateHolder::changed);
    // Opens the dialog directly and returns it, without clicking the new-employee button.
    AppDialog* dialog = s.screen->_showEmployeeDialog();
    // Each triple leaves out one field, and a user name of spaces counts as empty. After each try
    // the dialog must stay open.
    for (const auto& [n, u, p] : {std::tuple{"Ana", "ana", ""}, std::tuple{"Ana", "  ", "x"}, std::tuple{"", "ana", "x"}}) {
        fill(dialog, QString::fromUtf8(n), QString::fromUtf8(u), QString::fromUtf8(p));
        dialog->confirmButton()->click();
        QVERIFY(dialog->isVisible());
    }
    QCOMPARE(spy.count(), 0);
    QVERIFY(!currentNotice(s.screen));
    // Only the two seeded accounts remain.
    QCOMPARE(s.t.db().query(QStringLiteral("SELECT * FROM users")).size(), 2);
    // Closing the dialog keeps it from outliving the screen's window.
    dialog->cancelButton()->click();
}

void TestAdminScreens::editWithEmptyPasswordKeepsIt()
{
    Shown<EmployeesScreen> s;
    rowOf(s.screen, QStringLiteral("cajero"))->findChild<QToolButton*>("editButton")->click();
    QPointer<AppDialog> dialog = openDialog("employeeDialog");
    QCOMPARE(dialog->windowTitle(), QStringLiteral("Editar Empleado"));
    QCOMPARE(dialog->confirmButton()->text(), QStringLiteral("Guardar"));
    QCOMPARE(dialog->findChild<QLineEdit*>("nombreField")->text(), QStringLiteral("Cajero"));
    QCOMPARE(dialog->findChild<QLineEdit*>("usuarioField")->text(), QStringLiteral("cajero"));
    QCOMPARE(dialog->findChild<QLineEdit*>("passwordField")->text(), QString());
    QVERIFY(dialog->findChild<QPushButton*>("role:cajero")->isChecked());
    // An empty password leaves the old one in place: the account authenticates with the cashier
    // password under its new user name.
    fill(dialog, QStringLiteral("Carlos Caja"), QStringLiteral("carlos"), QString());
    dialog->confirmButton()->click();
    QVERIFY(waitUntil([&] { return dialog.isNull(); }));

    UserRepository& repo = s.t.container->userRepositoryProvider();
    const std::optional<User> carlos = repo.authenticate(QStringLiteral("carlos"), QString::fromLatin1(TestDb::kCashierPassword));
    QVERIFY(carlos);
    QCOMPARE(carlos->nombre, QStringLiteral("Carlos Caja"));
    QCOMPARE(carlos->rol, QStringLiteral("cajero"));
    QCOMPARE(rowUsuarios(s.screen), (QStringList{"admin", "carlos"}));
}

void TestAdminScreens::duplicateUserNameKeepsDialogAndList()
{
    Shown<EmployeesScreen> s;
    QSignalSpy spy(&s.t.container->employeesProvider(), &StateHolder::changed);
    // The row widgets' pointers are compared afterwards; an identical list means the list was not
    // rebuilt.
    const QList<QWidget*> rowsBefore = s.screen->findChildren<QWidget*>("employeeRow");
    AppDialog* dialog = s.screen->_showEmployeeDialog();
    fill(dialog, QStringLiteral("Otro"), QStringLiteral("admin"), QStringLiteral("x"));
    dialog->confirmButton()->click();
    QVERIFY(dialog->isVisible());
    QCOMPARE(dialog->findChild<QLineEdit*>("nombreField")->text(), QStringLiteral("Otro"));
    QCOMPARE(spy.count(), 0);
    QCOMPARE(s.screen->findChildren<QWidget*>("employeeRow"), rowsBefore);
    Notice* notice = currentNotice(s.screen);
    QVERIFY(notice);
    QCOMPARE(notice->background(), noticeColor(NoticeColor::Red));
    QCOMPARE(notice->text(), QStringLiteral("Error: Ya existe un empleado con ese nombre de usuario"));

    // Fixing the name in the same dialog then succeeds.
    dialog->findChild<QLineEdit*>("usuarioField")->setText(QStringLiteral("Admin"));
    // dialog is a raw pointer, so a QPointer is taken to see it deleted.
    QPointer<AppDialog> open = dialog;
    dialog->confirmButton()->click();
    QVERIFY(waitUntil([&] { return open.isNull(); }));
    QCOMPARE(rowUsuarios(s.screen), (QStringList{"admin", "cajero", "Admin"}));
}

void TestAdminScreens::deleteEmployee()
{
    Shown<EmployeesScreen> s;
    // Cancelar only closes.
    rowOf(s.screen, QStringLiteral("cajero"))->findChild<QToolButton*>("deleteButton")->click();
    QPointer<AppDialog> confirm = openDialog("deleteEmployeeDialog");
    QVERIFY(confirm);
    QCOMPARE(confirm->windowTitle(), QStringLiteral("Eliminar Empleado"));
    QCOMPARE(confirm->findChild<QLabel*>("dialogText")->text(), QStringLiteral("¿Eliminar a \"Cajero\"?"));
    QCOMPARE(confirm->confirmButton()->text(), QStringLiteral("Eliminar"));
    confirm->cancelButton()->click();
    QVERIFY(waitUntil([&] { return confirm.isNull(); }));
    QCOMPARE(rowUsuarios(s.screen), (QStringList{"admin", "cajero"}));

    // The signed-in administrator can delete their own account; the session goes on.
    AuthNotifier& auth = s.t.container->authProvider();
    // Signs in as admin, so the account deleted below is the one in use.
    QVERIFY(auth.login(QStringLiteral("admin"), QString::fromLatin1(TestDb::kAdminPassword)));
    rowOf(s.screen, QStringLiteral("admin"))->findChild<QToolButton*>("deleteButton")->click();
    confirm = openDialog("deleteEmployeeDialog");
    // It opens on "Cancelar"; the user moves to "Eliminar" to confirm.
    QCOMPARE(s.window.focusWidget(), confirm->cancelButton());
    QTest::keyClick(confirm->cancelButton(), Qt::Key_Tab);
    QCOMPARE(s.window.focusWidget(), confirm->confirmButton());
    QTest::keyClick(confirm->confirmButton(), Qt::Key_Return);
    QVERIFY(waitUntil([&] { return confirm.isNull(); }));
    QCOMPARE(rowUsuarios(s.screen), (QStringList{"cajero"}));
    // The session still reports admin after its account is removed.
    QCOMPARE(auth.value()->usuario, QStringLiteral("admin"));
}

// A narrow window or a long name wraps or cuts text; the switch and the row buttons stay reachable.
void TestAdminScreens::narrowWindowKeepsControlsInView()
{
    {
        Shown<EmployeesScreen> s;
        // A user name with no spaces cannot wrap, so the row must cut it to keep the delete button
        // inside the viewport.
        const QString usuario = QStringLiteral("maximiliano.alejandro.gutierrez.villasenor.2024");
        s.t.container->employeesProvider().addEmployee(
            QStringLiteral("Maximiliano Alejandro de la Santísima Trinidad Gutiérrez Villaseñor"), usuario,
            QStringLiteral("x"), QStringLiteral("cajero"));
        s.window.resize(640, 600);
        // QTRY_ retries until the layout has settled after the resize.
        QTRY_VERIFY(rowOf(s.screen, usuario));
        QTRY_VERIFY(horizontallyInView(rowOf(s.screen, usuario)->findChild<QToolButton*>("deleteButton")));
    }
    {
        Shown<SettingsScreen> s;
        s.window.resize(640, 600);
        QTRY_VERIFY(horizontallyInView(s.screen->findChild<ToggleSwitch*>("cardSwitch")));
        // Checks the last tile text as well as the card switch.
        QTRY_VERIFY(horizontallyInView(s.screen->findChildren<QLabel*>("tileText").last()));
    }
}

QTEST_MAIN(TestAdminScreens)
#include "tst_admin_screens.moc"
