/*
 * Drives the whole application window over a fresh test database through sign-in, the navigation
 * shell and sign-out, checking each step through widgets found by object name. The App fixture
 * builds and shows the window and gives helpers to reach the login screen, the shell, named fields
 * and the visible menu buttons. Free helpers find the visible copy of a replaced widget, an open
 * dialog anywhere in the application, and the menu labels expected for a role. Every slot but the
 * last builds its own App, so no window state carries between them; the last builds the window
 * twice over one temporary directory to see what survives a restart. Sign-in finishes
 * asynchronously, so tests poll with waitUntil instead of expecting the shell right after a key
 * press.
 */
#include "test_support.h"

#include "caxora_app.h"
#include "models/user.h"
#include "providers/auth_provider.h"
#include "providers/inventory_provider.h"
#include "repositories/product_repository.h"
#include "providers/settings_provider.h"
#include "repositories/user_repository.h"
#include "screens/inventory_screen.h"
#include "screens/login_screen.h"
#include "screens/main_shell.h"
#include "screens/settings_screen.h"
#include "widgets/app_dialog.h"
#include "widgets/notice.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDesktopServices>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QElapsedTimer>
#include <QPushButton>
#include <QSignalSpy>
#include <QThreadPool>
#include <QTimer>
#include <QToolButton>
#include <QUrl>
#include <QtTest>

#include <optional>

namespace {

// The window as the program shows it, over a fresh database.
struct App {
    // Declared before the window so it is built first and destroyed last: the window is
    // constructed over *t.container and must not outlive it.
    TestDb t;
    CaxoraApp app{*t.container};

    App()
    {
        // A fixed size keeps the layouts the tests measure (side menu width, wrapped label
        // heights) the same from run to run; waiting for exposure lets key and focus events reach
        // real, shown widgets.
        app.resize(1280, 720);
        app.show();
        QVERIFY(QTest::qWaitForWindowExposed(&app));
    }
    // Null whenever the current screen is not a LoginScreen, so tests use it both to reach the
    // screen and to check that no sign-in has happened.
    LoginScreen* login() const { return qobject_cast<LoginScreen*>(app.currentScreen()); }
    // Null until a sign-in succeeds; tests poll it to know the shell has replaced the login
    // screen.
    MainShell* shell() const { return qobject_cast<MainShell*>(app.currentScreen()); }
    // Searches only under the current screen, by object name, and gives null when that screen has
    // no such field.
    QLineEdit* field(const char* name) const { return app.currentScreen()->findChild<QLineEdit*>(name); }

    // Sets the text without any key press, so no attempt starts; each test then chooses how to
    // submit (Enter in a field, a click, Space on the focused button).
    void typeCredentials(const QString& usuario, const QString& password)
    {
        field("usuarioField")->setText(usuario);
        field("passwordField")->setText(password);
    }
    // Types the credentials and presses Enter in the password field; true once the shell shows.
    bool signIn(const QString& usuario, const QString& password)
    {
        typeCredentials(usuario, password);
        QTest::keyClick(field("passwordField"), Qt::Key_Return);
        // The check ends later on its own, so the shell is awaited rather than tested right after
        // the key.
        return waitUntil([this] { return shell() != nullptr; });
    }
    bool signInAdmin() { return signIn(QStringLiteral("admin"), QString::fromLatin1(TestDb::kAdminPassword)); }
    QAbstractButton* nav(const QString& label) const
    {
        // Menu buttons are named "nav:" plus their label; a replaced menu can still hold a button
        // of the same name, so only a visible one counts. Null means the entry is not offered,
        // which the role tests rely on.
        for (auto* b : shell()->findChildren<QAbstractButton*>(QStringLiteral("nav:") + label))
            if (b->isVisible()) return b;
        return nullptr;
    }
};

// The named widget that is on screen (replaced ones linger until the event loop deletes them).
QWidget* shownChild(QWidget* parent, const char* name)
{
    // findChildren is recursive, so the match may sit at any depth; the first visible one wins and
    // null means none is shown.
    for (QWidget* w : parent->findChildren<QWidget*>(name))
        if (w->isVisible()) return w;
    return nullptr;
}

// An open dialog by name: dialogs live in the window's dialog layer, not under their screen.
AppDialog* openDialog(const char* name)
{
    // Scans every widget in the application; a closed dialog is no longer visible, so this then
    // gives null even before the dialog is deleted.
    for (QWidget* w : QApplication::allWidgets())
        if (auto* d = qobject_cast<AppDialog*>(w); d && d->objectName() == QLatin1String(name) && d->isVisible())
            return d;
    return nullptr;
}

// The labels of the table that have a screen, in menu order.
QStringList offered(const QStringList& labels)
{
    QStringList result;
    // Keeps the table's order, not the order of the list passed in, and drops entries whose make
    // is empty. If, say, only POS and Caja had a screen, offered(kEveryone) would give {POS,
    // Caja}.
    for (const ShellEntry& entry : shellEntries())
        if (entry.make && labels.contains(entry.label)) result << entry.label;
    return result;
}

// Entries any signed-in role gets; kAdmin adds the administrator's entries. Both pass through
// offered before comparing.
const QStringList kEveryone{"POS", "Inventario", "Caja", "Fiados"};
const QStringList kAdmin{"POS", "Inventario", "Caja", "Fiados", "Historial Caja", "Historial Ventas", "Reportes",
                         "Empleados", "Ajustes", "Bitácora"};

// Takes the URLs handed to the desktop, in place of a file manager.
class UrlCatcher : public QObject {
    Q_OBJECT
public:
    // Every URL handed over, in the order received; the test compares the whole list, so a second
    // open would show up.
    QList<QUrl> urls;
public slots:
    // Must be a slot: QDesktopServices::setUrlHandler calls it by the name "open" with the URL.
    void open(const QUrl& url) { urls << url; }
};

} // namespace

// Each private slot is one test run by QtTest; a slot ending in _data supplies the rows that the
// slot of the same name without the suffix runs once each.
class TestLoginShell : public QObject {
    Q_OBJECT
private slots:
    void startsSignedOutOnLogin();
    void emptyFieldsAreRefused_data();
    void emptyFieldsAreRefused();
    void wrongPasswordThenRightClearsTheError();
    void passwordWithTrailingBlankSignsIn();
    void keyboardOnlySignIn();
    void enterOnTheFocusedButtonSignsIn();
    void databaseFailureClearsBusy();
    void theWindowKeepsTurningWhileThePasswordIsChecked();
    void entriesFollowTheRole();
    void collapsingKeepsTheScreen();
    void choosingAnEntryBuildsItsScreenAnew();
    void theInventoryIsBuiltOnceAndKept();
    void theFirstSignInReadsTheProductsOnTheWorker_data();
    void theFirstSignInReadsTheProductsOnTheWorker();
    void tabFollowsTheMenuThenTheScreen();
    void signOutAndInAsAnotherUserStartsFresh();
    void storeNameDialog();
    void firstPasswordsNoticeUntilTheAdministratorSignsIn();
};

void TestLoginShell::startsSignedOutOnLogin()
{
    App a;
    QCOMPARE(a.app.windowTitle(), QStringLiteral("Caxora"));
    QVERIFY(a.login());
    // The auth notifier holds no user before any sign-in.
    QVERIFY(!a.t.container->authProvider().value());
    QCOMPARE(a.field("passwordField")->echoMode(), QLineEdit::Password);
    // Passwords supplied by the installation: nothing to point to.
    QVERIFY(!a.login()->findChild<QWidget*>("passwordsNotice"));
    // The toggle flips the echo mode on each press, whether pressed by Space while focused or
    // clicked.
    auto* eye = a.login()->findChild<QToolButton*>("passwordToggle");
    eye->setFocus();
    QTest::keyClick(eye, Qt::Key_Space);
    QCOMPARE(a.field("passwordField")->echoMode(), QLineEdit::Normal);
    eye->click();
    QCOMPARE(a.field("passwordField")->echoMode(), QLineEdit::Password);
}

void TestLoginShell::emptyFieldsAreRefused_data()
{
    QTest::addColumn<QString>("usuario");
    QTest::addColumn<QString>("password");
    QTest::newRow("both empty") << "" << "";
    QTest::newRow("no password") << "admin" << "";
    QTest::newRow("no user") << "" << TestDb::kAdminPassword;
    // Blanks and tabs alone must count as empty, so the fields are judged after trimming.
    QTest::newRow("only blanks") << "   " << " \t ";
}

void TestLoginShell::emptyFieldsAreRefused()
{
    QFETCH(QString, usuario);
    QFETCH(QString, password);
    App a;
    a.typeCredentials(usuario, password);
    // Submitting by the button rather than Enter, to show the button runs the same check.
    a.login()->findChild<QPushButton*>("loginButton")->click();
    // The refusal is immediate: the message is set and the screen never becomes busy.
    QCOMPARE(a.login()->errorMessage(), QStringLiteral("Complete todos los campos"));
    QVERIFY(!a.login()->isBusy());
    // A short wait lets queued events run, proving no sign-in arrives later either.
    QTest::qWait(50);
    QVERIFY(a.login());
    QVERIFY(!a.t.container->authProvider().value());
}

void TestLoginShell::wrongPasswordThenRightClearsTheError()
{
    App a;
    a.typeCredentials(QStringLiteral("admin"), QStringLiteral("equivocada"));
    QTest::keyClick(a.field("passwordField"), Qt::Key_Return);
    // Busy is set at once when the attempt starts, while the answer comes later.
    QVERIFY(a.login()->isBusy());
    QVERIFY(waitUntil([&] { return !a.login()->isBusy(); }));
    QCOMPARE(a.login()->errorMessage(), QStringLiteral("Usuario o contraseña incorrectos"));
    // A failed attempt keeps both fields as typed and enables the button again, so the user can
    // correct and retry.
    QCOMPARE(a.field("usuarioField")->text(), QStringLiteral("admin"));
    QCOMPARE(a.field("passwordField")->text(), QStringLiteral("equivocada"));
    QVERIFY(a.login()->findChild<QPushButton*>("loginButton")->isEnabled());

    // The same user name in other case is another user.
    a.typeCredentials(QStringLiteral("Admin"), QString::fromLatin1(TestDb::kAdminPassword));
    // Enter in the user field also submits, not only Enter in the password field.
    QTest::keyClick(a.field("usuarioField"), Qt::Key_Return);
    QVERIFY(waitUntil([&] { return !a.login()->isBusy(); }));
    QCOMPARE(a.login()->errorMessage(), QStringLiteral("Usuario o contraseña incorrectos"));

    a.typeCredentials(QStringLiteral("admin"), QString::fromLatin1(TestDb::kAdminPassword));
    // Kept because a.login() becomes null as soon as the shell replaces the screen.
    LoginScreen* login = a.login();
    QTest::keyClick(a.field("passwordField"), Qt::Key_Return);
    QCOMPARE(login->errorMessage(), QString()); // cleared as the attempt starts
    QVERIFY(waitUntil([&] { return a.shell() != nullptr; }));
    QCOMPARE(a.t.container->authProvider().value()->usuario, QStringLiteral("admin"));
}

void TestLoginShell::passwordWithTrailingBlankSignsIn()
{
    App a;
    // The signed-in user is "cajero" without the leading blank, and the password with a trailing
    // blank still matches.
    QVERIFY(a.signIn(QStringLiteral(" cajero"), QString::fromLatin1(TestDb::kCashierPassword) + QStringLiteral(" ")));
    QCOMPARE(a.t.container->authProvider().value()->usuario, QStringLiteral("cajero"));
}

void TestLoginShell::keyboardOnlySignIn()
{
    App a;
    // The window must be active for focusWidget and key events sent to the focused widget to work.
    QApplication::setActiveWindow(&a.app);
    a.field("usuarioField")->setFocus();
    // Tab order on the login screen: user field, password field, the eye toggle, then the sign-in
    // button, which Space presses.
    QTest::keyClicks(QApplication::focusWidget(), QStringLiteral("admin"));
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    QCOMPARE(QApplication::focusWidget(), a.field("passwordField"));
    QTest::keyClicks(QApplication::focusWidget(), QString::fromLatin1(TestDb::kAdminPassword));
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    QCOMPARE(QApplication::focusWidget()->objectName(), QStringLiteral("passwordToggle"));
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    QCOMPARE(QApplication::focusWidget()->objectName(), QStringLiteral("loginButton"));
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Space);
    QVERIFY(waitUntil([&] { return a.shell() != nullptr; }));
}

void TestLoginShell::enterOnTheFocusedButtonSignsIn()
{
    App a;
    QApplication::setActiveWindow(&a.app);
    a.typeCredentials(QStringLiteral("admin"), QString::fromLatin1(TestDb::kAdminPassword));
    auto* button = a.login()->findChild<QPushButton*>("loginButton");
    button->setFocus();
    // Return on the focused button signs in just as Space does.
    QTest::keyClick(button, Qt::Key_Return);
    QVERIFY(waitUntil([&] { return a.shell() != nullptr; }));
}

void TestLoginShell::databaseFailureClearsBusy()
{
    App a;
    // Renaming the users table makes the lookup fail inside the database; the error text shown
    // then names the missing table.
    a.t.db().execute(QStringLiteral("ALTER TABLE users RENAME TO cuentas"));
    a.typeCredentials(QStringLiteral("admin"), QString::fromLatin1(TestDb::kAdminPassword));
    QTest::keyClick(a.field("passwordField"), Qt::Key_Return);
    QVERIFY(waitUntil([&] { return !a.login()->isBusy(); }));
    QVERIFY(a.login()->errorMessage().startsWith(QLatin1String("Error: ")));
    QVERIFY(a.login()->errorMessage().contains(QLatin1String("users")));
    // Even after a database error the screen leaves busy and the button can be used again.
    QVERIFY(a.login()->findChild<QPushButton*>("loginButton")->isEnabled());
}

void TestLoginShell::theWindowKeepsTurningWhileThePasswordIsChecked()
{
    App a;
    QApplication::setActiveWindow(&a.app);
    a.typeCredentials(QStringLiteral("admin"), QString::fromLatin1(TestDb::kAdminPassword));
    LoginScreen* login = a.login();
    auto* button = login->findChild<QPushButton*>("loginButton");
    // Counts user changes: the repeated presses below must still produce exactly one sign-in.
    QSignalSpy signIns(&a.t.container->authProvider(), &AuthNotifier::changed);

    // A timer stands in for the window's painting: it must keep ticking while the hash runs.
    QElapsedTimer clock;
    QList<qint64> ticks;
    qint64 answeredAt = -1;
    QTimer timer;
    timer.setInterval(5);
    // Records a time every 5 ms only while the check is running and before the answer; gaps
    // between ticks show how long the event loop was blocked.
    connect(&timer, &QTimer::timeout, [&] {
        if (answeredAt < 0 && login->isBusy()) ticks << clock.elapsed();
    });
    // The moment the answer reached the window ends the span the ticks are judged over.
    connect(login, &LoginScreen::signedIn, [&] { answeredAt = clock.elapsed(); });
    clock.start();
    timer.start();
    QTest::keyClick(a.field("passwordField"), Qt::Key_Return);
    QVERIFY(login->isBusy());
    // The button is disabled during the check, and the extra Enters are ignored while busy.
    QVERIFY(!button->isEnabled());
    // Enter again in either field, or the button, while the check runs starts no second attempt.
    QTest::keyClick(a.field("passwordField"), Qt::Key_Return);
    QTest::keyClick(a.field("usuarioField"), Qt::Key_Return);
    button->click();
    QVERIFY(waitUntil([&] { return a.shell() != nullptr; }));
    // Long enough for a second attempt, had one started, to finish and show as a second change.
    QTest::qWait(200);
    QCOMPARE(signIns.count(), 1);
    QCOMPARE(a.t.container->authProvider().value()->usuario, QStringLiteral("admin"));

    QVERIFY2(ticks.size() >= 3, qPrintable(QStringLiteral("%1 ticks in %2 ms").arg(ticks.size()).arg(answeredAt)));
    // longestGap comes from the test support; it is the largest span between recorded ticks up to
    // answeredAt.
    const qint64 longest = longestGap(ticks, answeredAt);
    // Had the hash run on this thread, one gap would span nearly the whole wait.
    QVERIFY2(longest * 4 < answeredAt * 3,
             qPrintable(QStringLiteral("longest gap %1 ms of %2 ms").arg(longest).arg(answeredAt)));
}

void TestLoginShell::entriesFollowTheRole()
{
    {
        App a;
        QVERIFY(a.signInAdmin());
        // Labels are compared in order, so the menu must follow the table's order.
        QCOMPARE(a.shell()->entryLabels(), offered(kAdmin));
        QVERIFY(a.shell()->entryLabels().contains("Empleados"));
        QVERIFY(a.shell()->entryLabels().contains("Ajustes"));
        // Every offered entry must also have a visible button, not only a label in the list.
        for (const QString& label : a.shell()->entryLabels()) QVERIFY2(a.nav(label), qPrintable(label));
    }
    {
        App a;
        QVERIFY(a.signIn(QStringLiteral("cajero"), QString::fromLatin1(TestDb::kCashierPassword)));
        // A cashier gets only the shared entries; the administrator's buttons are absent, not
        // merely disabled.
        QCOMPARE(a.shell()->entryLabels(), offered(kEveryone));
        QVERIFY(!a.nav(QStringLiteral("Empleados")));
        QVERIFY(!a.nav(QStringLiteral("Ajustes")));
        QVERIFY(!a.nav(QStringLiteral("Bitácora")));
        // With no entry that has a screen, the shell must show no screen at all.
        if (a.shell()->entryLabels().isEmpty()) QVERIFY(!a.shell()->currentScreen());
    }
}

void TestLoginShell::collapsingKeepsTheScreen()
{
    App a;
    QVERIFY(a.signInAdmin());
    const int settings = a.shell()->entryLabels().indexOf("Ajustes");
    a.nav(QStringLiteral("Ajustes"))->click();
    QCOMPARE(a.shell()->selectedIndex(), settings);
    // A QPointer becomes null if the screen is deleted, which is how the tests see a rebuild.
    QPointer<QWidget> screen = a.shell()->currentScreen();
    QVERIFY(qobject_cast<SettingsScreen*>(screen));
    // Unsaved text in the field proves the screen itself is kept: a rebuilt one would show the
    // stored name.
    screen->findChild<QLineEdit*>("storeNameField")->setText(QStringLiteral("sin guardar"));

    a.shell()->findChild<QToolButton*>("collapseMenuButton")->click();
    QVERIFY(a.shell()->isCollapsed());
    // The side menu narrows over time, so its width is polled until it reaches the collapsed
    // width.
    QVERIFY(waitUntil([&] { return a.shell()->findChild<QWidget*>("sideMenu")->width() == MainShell::kCollapsedWidth; }));
    QTest::qWait(20);
    QCOMPARE(a.shell()->currentScreen(), screen.data());
    QCOMPARE(a.shell()->selectedIndex(), settings);
    QCOMPARE(screen->findChild<QLineEdit*>("storeNameField")->text(), QStringLiteral("sin guardar"));
    // Collapsed, the button's tooltip carries the label and its Alt shortcut, since the text is
    // hidden.
    QCOMPARE(a.nav(QStringLiteral("Ajustes"))->toolTip(), QStringLiteral("Ajustes (Alt+9)"));

    // The collapsed menu is built anew, so the expand button is taken from the visible widgets.
    auto* expand = qobject_cast<QToolButton*>(shownChild(a.shell(), "expandMenuButton"));
    QCOMPARE(expand->toolTip(), QStringLiteral("Desplegar menú"));
    QTest::keyClick(expand, Qt::Key_Space);
    // Expanding starts at once on Space, and the screen still stays the same object.
    QVERIFY(!a.shell()->isCollapsed());
    QTest::qWait(20);
    QCOMPARE(a.shell()->currentScreen(), screen.data());
}

void TestLoginShell::choosingAnEntryBuildsItsScreenAnew()
{
    App a;
    QVERIFY(a.signInAdmin());
    a.nav(QStringLiteral("Ajustes"))->click();
    QPointer<QWidget> settings = a.shell()->currentScreen();
    a.nav(QStringLiteral("Empleados"))->click();
    // The old screen is deleted by the event loop, so the check retries until the pointer clears.
    QTRY_VERIFY(settings.isNull()); // only the selected screen exists
    QCOMPARE(a.shell()->findChildren<SettingsScreen*>().size(), 0);
    // Return on a menu button chooses its entry just as a click does.
    QTest::keyClick(a.nav(QStringLiteral("Ajustes")), Qt::Key_Return);
    auto* fresh = qobject_cast<SettingsScreen*>(a.shell()->currentScreen());
    QVERIFY(fresh);
    // A new settings screen reads the stored store name, which a fresh database holds as "Mi
    // Tienda".
    QCOMPARE(fresh->findChild<QLineEdit*>("storeNameField")->text(), QStringLiteral("Mi Tienda"));
}

// The inventory, a screen over the whole catalogue, is built on the first visit and then kept:
// coming back shows the same screen, starting from an empty search, with the keys in it.
void TestLoginShell::theInventoryIsBuiltOnceAndKept()
{
    App a;
    QApplication::setActiveWindow(&a.app);
    QVERIFY(a.signInAdmin());
    a.nav(QStringLiteral("Inventario"))->click();
    QPointer<InventoryScreen> inventory = qobject_cast<InventoryScreen*>(a.shell()->currentScreen());
    QVERIFY(inventory);
    // A search typed here must be gone when the inventory is shown again.
    inventory->searchField()->setText(QStringLiteral("zz"));
    a.nav(QStringLiteral("Caja"))->click();
    QTest::qWait(20);
    // Still alive while another entry is shown, but hidden, and only one inventory exists.
    QVERIFY(inventory);
    QVERIFY(!inventory->isVisible());
    QCOMPARE(a.shell()->findChildren<InventoryScreen*>().size(), 1);
    // Alt+2 comes back to it by keyboard; the focus goes into it.
    QTest::keyClick(a.shell(), Qt::Key_2, Qt::AltModifier);
    QCOMPARE(a.shell()->currentScreen(), inventory.data());
    QVERIFY(inventory->isVisible());
    QVERIFY(inventory->searchField()->text().isEmpty());
    // Focus moves into the screen after the switch, so it is polled rather than checked at once.
    QVERIFY(waitUntil([&] { return inventory->isAncestorOf(QApplication::focusWidget()); }));
    // Other screens are still built anew.
    a.nav(QStringLiteral("Ajustes"))->click();
    QPointer<QWidget> settings = a.shell()->currentScreen();
    a.nav(QStringLiteral("Inventario"))->click();
    // Leaving settings deletes it as before, while the same inventory object comes back.
    QTRY_VERIFY(settings.isNull());
    QCOMPARE(a.shell()->currentScreen(), inventory.data());
}

// Rebuilt parts (the menu after collapsing, a screen's list after a reload) join the end of the
// window's focus chain; Tab must still go through the menu and then the screen, as drawn.
void TestLoginShell::theFirstSignInReadsTheProductsOnTheWorker_data()
{
    QTest::addColumn<QString>("meanwhile");
    // Baseline: nothing written between the worker's read and the window taking the answer.
    QTest::newRow("nothing written") << QString();
    // Between the worker's read and the window taking its answer: the list read is stale then.
    QTest::newRow("a product added on the window's connection")
        << QStringLiteral("INSERT INTO products (id, codigo_barras, nombre, stock) VALUES ('p-new', '999', 'Nuevo', 4)");
    // Applied through a second connection on the same file, so the window's own connection did not
    // make the change.
    QTest::newRow("a stock changed by another connection") << QStringLiteral("UPDATE products SET stock = stock + 7");
}

void TestLoginShell::theFirstSignInReadsTheProductsOnTheWorker()
{
    QFETCH(QString, meanwhile);
    App a;
    ProviderContainer& c = *a.t.container;
    // Nothing has been read ahead before sign-in.
    QVERIFY(!productPreload(c).inventoryMade);
    a.typeCredentials(QStringLiteral("admin"), QString::fromLatin1(TestDb::kAdminPassword));
    QTest::keyClick(a.field("passwordField"), Qt::Key_Return);
    // The check and the read end on the worker; the window has not taken the answer yet.
    QVERIFY(QThreadPool::globalInstance()->waitForDone(30000));
    // UPDATE rows go through a separately opened Database on the same path; any other statement
    // runs on the test's own connection.
    if (meanwhile.startsWith(QLatin1String("UPDATE"))) {
        Database other = Database::open(a.t.path());
        other.execute(meanwhile);
    } else if (!meanwhile.isEmpty()) {
        a.t.db().execute(meanwhile);
    }
    QVERIFY(waitUntil([&] { return a.shell() != nullptr; }));

    InventoryNotifier& inventory = c.inventoryProvider();
    QVERIFY(productPreload(c).inventoryMade);
    // After sign-in the inventory is made and the read-ahead products are no longer held.
    QVERIFY(!productPreload(c).products.has_value());
    QVERIFY(inventory.value().hasData());
    // Read fresh after the write: in the UPDATE row every stored stock is 7 above what the worker
    // read, and the loop requires the inventory to match the stored rows, in order, by id and
    // stock.
    const QList<Product> stored = ProductRepository(*a.t.helper).getAll();
    QVERIFY(!stored.isEmpty());
    QCOMPARE(inventory.value().value().size(), stored.size());
    for (qsizetype i = 0; i < stored.size(); ++i) {
        QCOMPARE(inventory.value().value()[i].id, stored[i].id);
        QCOMPARE(inventory.value().value()[i].stock, stored[i].stock);
    }
}

void TestLoginShell::tabFollowsTheMenuThenTheScreen()
{
    App a;
    QApplication::setActiveWindow(&a.app);
    QVERIFY(a.signInAdmin());
    a.nav(QStringLiteral("Empleados"))->click();
    // Collapsing rebuilds the menu and reloading rebuilds the screen's list, so both join the end
    // of the focus chain before Tab is tried.
    a.shell()->setCollapsed(true);
    a.t.container->employeesProvider().loadEmployees();
    QTest::qWait(20);

    QWidget* add = shownChild(a.shell(), "newEmployeeButton");
    add->setFocus();
    QTest::keyClick(add, Qt::Key_Tab);
    // The screen's own order runs from the new-employee button into the list's first edit button.
    QCOMPARE(QApplication::focusWidget()->objectName(), QStringLiteral("editButton"));
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Backtab);
    QCOMPARE(QApplication::focusWidget(), add);
    // Backtab from the screen's first control reaches the menu's last, the sign-out button, and
    // Tab comes back.
    QTest::keyClick(add, Qt::Key_Backtab);
    QCOMPARE(QApplication::focusWidget()->objectName(), QStringLiteral("logoutButton"));
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    QCOMPARE(QApplication::focusWidget(), add);

    // Choosing the entry already shown keeps its screen and what was typed in it.
    a.nav(QStringLiteral("Ajustes"))->click();
    QPointer<QWidget> settings = a.shell()->currentScreen();
    settings->findChild<QLineEdit*>("storeNameField")->setText(QStringLiteral("sin guardar"));
    // Return on the entry already shown keeps the screen and the unsaved text.
    QTest::keyClick(a.nav(QStringLiteral("Ajustes")), Qt::Key_Return);
    QTest::qWait(20);
    QCOMPARE(a.shell()->currentScreen(), settings.data());
    QCOMPARE(settings->findChild<QLineEdit*>("storeNameField")->text(), QStringLiteral("sin guardar"));
}

void TestLoginShell::signOutAndInAsAnotherUserStartsFresh()
{
    App a;
    // Adds a second administrator, signed in below with the user name "ana" and password "ana1".
    a.t.container->userRepositoryProvider().insertUser(QStringLiteral("Ana"), QStringLiteral("ana1"),
                                                       QStringLiteral("admin"), QStringLiteral("ana"));
    QVERIFY(a.signInAdmin());
    a.nav(QStringLiteral("Ajustes"))->click();
    a.shell()->setCollapsed(true);
    // A selection past the first entry and a collapsed menu make the reset after the next sign-in
    // visible.
    QVERIFY(a.shell()->selectedIndex() > 0);

    auto* logout = qobject_cast<QToolButton*>(shownChild(a.shell(), "logoutButton"));
    QCOMPARE(logout->toolTip(), QStringLiteral("Cerrar sesión"));
    // Sign-out shows the login screen at once, with both fields emptied.
    logout->click();
    QVERIFY(a.login());
    QVERIFY(!a.t.container->authProvider().value());
    QCOMPARE(a.field("usuarioField")->text(), QString());
    QCOMPARE(a.field("passwordField")->text(), QString());

    QVERIFY(a.signIn(QStringLiteral("ana"), QStringLiteral("ana1")));
    // A new session starts at the first entry with the menu expanded.
    QCOMPARE(a.shell()->selectedIndex(), 0);
    QVERIFY(!a.shell()->isCollapsed());
    // The user label holds the full name in its tooltip; the role label shows the role.
    QCOMPARE(qobject_cast<QLabel*>(shownChild(a.shell(), "userName"))->toolTip(), QStringLiteral("Ana"));
    QCOMPARE(qobject_cast<QLabel*>(shownChild(a.shell(), "userRole"))->text(), QStringLiteral("admin"));
    QVERIFY(a.shell()->currentScreen());
}

void TestLoginShell::storeNameDialog()
{
    App a;
    QVERIFY(a.signInAdmin());
    StoreNameNotifier& name = a.t.container->storeNameProvider();
    // Double-clicking the store name in the menu opens the dialog for editing it.
    auto* label = a.shell()->findChild<QWidget*>("storeName");

    // Blank: closes without a change and without a message.
    QTest::mouseDClick(label, Qt::LeftButton);
    QPointer<AppDialog> dialog = openDialog("storeNameDialog");
    QVERIFY(dialog);
    auto* field = dialog->findChild<QLineEdit*>("storeNameField");
    QCOMPARE(field->text(), QStringLiteral("Mi Tienda"));
    QCOMPARE(field->placeholderText(), QStringLiteral("Ej: Mi Tienda"));
    // Only blanks count as no name: the stored name stays and no notice appears.
    field->setText(QStringLiteral("   "));
    QTest::keyClick(field, Qt::Key_Return);
    // The dialog is deleted on closing, which the QPointer reports.
    QVERIFY(waitUntil([&] { return dialog.isNull(); }));
    QCOMPARE(name.value(), QStringLiteral("Mi Tienda"));
    QVERIFY(!currentNotice(&a.app));

    // A name is stored trimmed and the menu follows at once. The name never takes the focus: a
    // scanner's Enter must not open this dialog.
    label = shownChild(a.shell(), "storeName");
    QCOMPARE(label->focusPolicy(), Qt::NoFocus);
    QTest::mouseDClick(label, Qt::LeftButton);
    dialog = openDialog("storeNameDialog");
    QVERIFY(dialog);
    dialog->findChild<QLineEdit*>("storeNameField")->setText(QStringLiteral("  Abarrotes Lupita "));
    dialog->confirmButton()->click();
    QVERIFY(waitUntil([&] { return dialog.isNull(); }));
    QCOMPARE(name.value(), QStringLiteral("Abarrotes Lupita"));
    // The menu's label follows with the new name as its accessible name, retried until it shows.
    QTRY_COMPARE(shownChild(a.shell(), "storeName")->accessibleName(), QStringLiteral("Abarrotes Lupita"));

    // Cancelar changes nothing.
    QTest::mouseDClick(shownChild(a.shell(), "storeName"), Qt::LeftButton);
    dialog = openDialog("storeNameDialog");
    dialog->findChild<QLineEdit*>("storeNameField")->setText(QStringLiteral("Otra"));
    // Cancel closes without storing what was typed.
    dialog->cancelButton()->click();
    QVERIFY(waitUntil([&] { return dialog.isNull(); }));
    QCOMPARE(name.value(), QStringLiteral("Abarrotes Lupita"));
}

void TestLoginShell::firstPasswordsNoticeUntilTheAdministratorSignsIn()
{
    // The temporary directory holds both the database and the generated file, and both starts use
    // it.
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("datos/Caxora/contrasenas_iniciales.txt"));
    // A fixed clock keeps anything the container stamps with time the same on every run.
    FixedClock clock(QDateTime(QDate(2024, 3, 5), QTime(14, 7)));
    // Optionals let start tear down in order, window before container before helper, and rebuild
    // over the same files.
    std::optional<DatabaseHelper> helper;
    std::optional<ProviderContainer> container;
    std::optional<CaxoraApp> app;
    // A start as the program makes it: nothing supplied, so first passwords are generated.
    auto start = [&] {
        app.reset();
        container.reset();
        helper.emplace(dir.filePath(QStringLiteral("tendexa.db")),
                       InstallSettings::fromValues(std::nullopt, std::nullopt, std::nullopt, file));
        // The database is opened before the container is built over it.
        helper->database();
        container.emplace(*helper, clock);
        app.emplace(*container);
        app->resize(1280, 720);
        app->show();
        QApplication::setActiveWindow(&*app);
    };
    // The current screen changes on each sign-in and sign-out, so these helpers look it up anew
    // each call.
    auto screen = [&] { return app->currentScreen(); };
    auto notice = [&] { return screen()->findChild<QWidget*>("passwordsNotice"); };
    auto signIn = [&](const QString& usuario, const QString& password) {
        screen()->findChild<QLineEdit*>("usuarioField")->setText(usuario);
        screen()->findChild<QLineEdit*>("passwordField")->setText(password);
        QTest::keyClick(screen()->findChild<QLineEdit*>("passwordField"), Qt::Key_Return);
        return waitUntil([&] { return qobject_cast<MainShell*>(screen()) != nullptr; });
    };
    auto signOut = [&] {
        qobject_cast<QToolButton*>(shownChild(screen(), "logoutButton"))->click();
        // Whether the login screen shows right after the click, with no waiting.
        return qobject_cast<LoginScreen*>(screen()) != nullptr;
    };

    start();
    QFile passwords(file);
    QVERIFY(passwords.open(QIODevice::ReadOnly | QIODevice::Text));
    const QString written = QString::fromUtf8(passwords.readAll());
    // Captures the user name and the password from each generated line.
    const QRegularExpression line(QStringLiteral("Usuario \"(\\w+)\": (\\w+)"));
    QMap<QString, QString> generated;
    for (auto it = line.globalMatch(written); it.hasNext();) {
        const auto m = it.next();
        generated[m.captured(1)] = m.captured(2);
    }
    // Exactly the two users get passwords; QMap orders the keys.
    QCOMPARE(generated.keys(), (QStringList{"admin", "cajero"}));

    // The notice names the file and never shows what it holds, each line whole in the window.
    QVERIFY(notice());
    QVERIFY(QTest::qWaitForWindowExposed(&*app));
    // Each label is at least as tall as its wrapped text needs at its width, so no line is cut
    // off.
    for (QLabel* label : notice()->findChildren<QLabel*>())
        QVERIFY2(label->height() >= label->heightForWidth(label->width()), qPrintable(label->text()));
    auto* card = screen()->findChild<QWidget*>("loginCard");
    QVERIFY(card->height() >= card->sizeHint().height());
    QCOMPARE(notice()->findChild<QLabel*>("passwordsFile")->text(), QDir::toNativeSeparators(file));
    // No label in the notice may contain any generated password.
    for (QLabel* label : notice()->findChildren<QLabel*>())
        for (const QString& password : generated)
            QVERIFY2(!label->text().contains(password), qPrintable(label->text()));

    // Reached by keyboard after the sign-in button, it opens the file's folder.
    UrlCatcher catcher;
    // Hands file URLs to the catcher's "open" slot instead of the desktop; removed afterwards so
    // no other code receives them.
    QDesktopServices::setUrlHandler(QStringLiteral("file"), &catcher, "open");
    auto* button = screen()->findChild<QPushButton*>("loginButton");
    button->setFocus();
    QTest::keyClick(button, Qt::Key_Tab);
    QCOMPARE(QApplication::focusWidget()->objectName(), QStringLiteral("openPasswordsFolder"));
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Space);
    QDesktopServices::unsetUrlHandler(QStringLiteral("file"));
    // The folder holding the file is opened, not the file itself.
    QCOMPARE(catcher.urls, (QList<QUrl>{QUrl::fromLocalFile(dir.filePath(QStringLiteral("datos/Caxora")))}));

    // A cashier's sign-in keeps it; the administrator's first one ends it, also after a restart.
    QVERIFY(signIn(QStringLiteral("cajero"), generated.value(QStringLiteral("cajero"))));
    QVERIFY(signOut());
    QVERIFY(notice());
    // The administrator's first sign-in ends the notice.
    QVERIFY(signIn(QStringLiteral("admin"), generated.value(QStringLiteral("admin"))));
    QVERIFY(signOut());
    QVERIFY(!notice());
    // Rebuilt over the same directory, the notice stays gone while the file remains on disk.
    start();
    QVERIFY(qobject_cast<LoginScreen*>(screen()));
    QVERIFY(!notice());
    QVERIFY(QFile::exists(file));
}

// Creates the QApplication and runs every slot; the moc include is needed because classes with
// Q_OBJECT are declared in this file.
QTEST_MAIN(TestLoginShell)
#include "tst_login_shell.moc"
