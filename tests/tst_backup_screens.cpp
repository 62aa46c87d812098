// The backups as an administrator meets them: the Ajustes panel ("Respaldar ahora", the folder,
// the last backup), the side menu's warning, a restore chosen and confirmed by keyboard, and
// the file-level round trip the program runs after it.
#include "backup_fixture.h"
#include "pos_fixture.h"

#include "caxora_app.h"
#include "core/database/database_helper.h"
#include "core/errors.h"
#include "providers/auth_provider.h"
#include "providers/backup_provider.h"
#include "providers/cart_provider.h"
#include "providers/cash_provider.h"
#include "providers/sales_provider.h"
#include "providers/settings_provider.h"
#include "screens/backup_panel.h"
#include "screens/main_shell.h"
#include "screens/restore_dialog.h"
#include "screens/settings_screen.h"
#include "services/backup_service.h"
#include "widgets/app_dialog.h"
#include "widgets/form_field.h"
#include "widgets/notice.h"

#include <QApplication>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QProgressBar>
#include <QPushButton>
#include <QThreadPool>
#include <QVBoxLayout>
#include <QtTest>

namespace {

using namespace backup_fixture;


// Returns the first visible AppDialog whose object name is empty, or nullptr when none is shown.
// Named dialogs such as "restoreDialog" are skipped, so only unnamed confirmation dialogs are
// found.
AppDialog* topConfirmation()
{
    for (QWidget* w : QApplication::allWidgets())
        if (auto* d = qobject_cast<AppDialog*>(w); d && d->isVisible() && d->objectName().isEmpty()) return d;
    return nullptr;
}

// The settings screen of a signed-in administrator in a window of its own.
struct Ajustes {
    // Declared first, so it is destroyed last: the window, and the screen parented to it, go
    // before the database and container they use.
    TestDb t;
    QWidget window;
    // Owned by the window through its parent, not deleted by the struct.
    SettingsScreen* screen;
    // Signs in an administrator before the screen is built. It then waits for the window to become
    // active so that key clicks reach the focused widgets.
    Ajustes()
    {
        t.container->authProvider().set(money::user(t, QStringLiteral("admin")));
        window.resize(1100, 900);
        auto* layout = new QVBoxLayout(&window);
        screen = new SettingsScreen(*t.container, &window);
        layout->addWidget(screen);
        window.show();
        QApplication::setActiveWindow(&window);
        QVERIFY(QTest::qWaitForWindowActive(&window));
    }
    BackupNotifier& backups() { return t.container->backupProvider(); }
    // Assumes a single BackupPanel under the screen; findChild returns the first match.
    BackupPanel* panel() { return screen->findChild<BackupPanel*>(); }
    QString label(const char* name) { return screen->findChild<QLabel*>(QLatin1String(name))->text(); }
};

} // namespace

class TestBackupScreens : public QObject {
    Q_OBJECT

private slots:
    // Space on the focused button starts the backup. The running state, disabled button and
    // visible progress bar are checked before the event loop turns, so the work must still be in
    // progress when keyClick returns.
    void backUpNowFromAjustesByKeyboard()
    {
        Ajustes a;
        sell(a.t, 25);
        QCOMPARE(a.label("backupLastLabel"), QStringLiteral("Último respaldo: todavía ninguno"));
        const QString folder = BackupService::defaultFolder(a.t.path());
        QCOMPARE(a.label("backupFolderLabel"), QStringLiteral("Carpeta: %1").arg(QDir::toNativeSeparators(folder)));

        // The spy is made before the click so a quick finish is not missed; its first argument is
        // the written file's path.
        QSignalSpy done(&a.backups(), &BackupNotifier::finished);
        a.panel()->backUpButton()->setFocus();
        QTest::keyClick(a.panel()->backUpButton(), Qt::Key_Space);
        QVERIFY(a.backups().isRunning());
        QVERIFY(!a.panel()->backUpButton()->isEnabled());
        QVERIFY(a.screen->findChild<QProgressBar*>("backupProgress")->isVisible());
        QVERIFY(done.wait(20000));
        const QString name = BackupService::fileName(a.t.clock.now());
        QCOMPARE(done.first().first().toString(), QDir(folder).filePath(name));
        QCOMPARE(noticeText(&a.window), QStringLiteral("Respaldo creado: %1").arg(name));
        QCOMPARE(a.label("backupLastLabel"), QStringLiteral("Último respaldo: hace un momento"));
        QVERIFY(a.label("backupFolderLabel").endsWith(QStringLiteral("Último archivo: %1").arg(name)));
        QVERIFY(!a.screen->findChild<QProgressBar*>("backupProgress")->isVisible());
        // The copy holds exactly the one sale made before the click.
        QCOMPARE(saleIds(QDir(folder).filePath(name)).size(), 1);

        // Three hours later the panel says so.
        a.t.clock.set(a.t.clock.now().addSecs(3 * 3600 + 50));
        // Moving the clock emits nothing, so the test emits changed by hand to make the panel
        // re-read its labels.
        emit a.backups().changed();
        QCOMPARE(a.label("backupLastLabel"), QStringLiteral("Último respaldo: hace 3 h"));
        // Kept across a restart: it lives in the settings store.
        a.t.reopen();
        // reopen builds a new container, so this text can only come from the stored time of the
        // last backup.
        QCOMPARE(a.t.container->backupProvider().lastBackupText(), QStringLiteral("Último respaldo: hace 3 h"));
    }

    // The owner may read and list "bloqueada" but not write in it, so creating "Respaldos" inside
    // it fails and the folder must not be kept.
    void folderIsCheckedBeforeItIsKept()
    {
        Ajustes a;
        QLineEdit* field = a.panel()->folderField()->edit();
        const QString blocked = a.t.dir.filePath(QStringLiteral("bloqueada"));
        QDir().mkpath(blocked);
        QFile::setPermissions(blocked, QFile::ReadOwner | QFile::ExeOwner);
        {
            // The guard is held only while the refused folder is submitted.
            WithoutRootFileOverride asUser;
            field->setFocus();
            field->setText(blocked + QStringLiteral("/Respaldos"));
            QTest::keyClick(field, Qt::Key_Return);
        }
        QVERIFY2(noticeText(&a.window).startsWith(QStringLiteral("Error: No se pudo crear la carpeta")),
                 qPrintable(noticeText(&a.window)));
        QVERIFY(a.backups().isDefaultFolder());

        const QString usb = a.t.dir.filePath(QStringLiteral("usb"));
        field->setText(usb);
        QTest::keyClick(field, Qt::Key_Return);
        QCOMPARE(noticeText(&a.window), QStringLiteral("Carpeta de respaldos guardada"));
        QCOMPARE(a.backups().folder(), usb);
        // The accepted path is stored under the setting "carpeta_respaldos".
        QCOMPARE(readSetting(a.t.container->databaseHelper(), QStringLiteral("carpeta_respaldos")).toString(), usb);
        // Emptied, it goes back to the folder beside the database.
        field->clear();
        QTest::keyClick(field, Qt::Key_Return);
        QCOMPARE(a.backups().folder(), BackupService::defaultFolder(a.t.path()));
    }

    void menuWarnsAdministratorsOnly_data()
    {
        QTest::addColumn<QString>("rol");
        QTest::addColumn<bool>("warned");
        // The first column holds the role name that money::user is given.
        QTest::newRow("administrator") << "admin" << true;
        QTest::newRow("cashier") << "cajero" << false;
    }
    // The folder path is made into a plain file so the backup cannot create its folder. finished
    // is emitted for failed backups too, so the waits below end either way.
    void menuWarnsAdministratorsOnly()
    {
        // A folder that vanished (the USB stick was taken out) while the register is open: the
        // closing's backup fails, the warning says why, and selling goes on.
        QFETCH(QString, rol);
        QFETCH(bool, warned);
        TestDb t;
        t.container->authProvider().set(money::user(t, rol));
        const QString usb = t.dir.filePath(QStringLiteral("usb"));
        t.container->backupProvider().setFolder(usb);
        // removeRecursively also returns true when the folder does not exist.
        QVERIFY(QDir(usb).removeRecursively());
        QFile stick(usb);
        QVERIFY(stick.open(QIODevice::WriteOnly)); // nothing can be made there any more
        stick.close();
        CaxoraApp app(*t.container);
        app.showShell();
        app.resize(1280, 720);
        app.show();
        BackupNotifier& backups = t.container->backupProvider();
        backups.startAutomatic(t.container->cashSessionProvider());
        QSignalSpy done(&backups, &BackupNotifier::finished);
        QVERIFY(done.wait(20000)); // the day's first backup
        sell(t, 10);
        t.container->cashSessionProvider().closeSession();
        // closeSession starts the closing's backup, which is still running when it returns.
        QVERIFY(backups.isRunning());
        sell(t, 12); // opens the register again, while the closing's backup runs
        QVERIFY(done.wait(20000));
        // Both sales are stored even though the backup around them failed.
        QCOMPARE(money::count(t, QStringLiteral("sales")), 2);
        QVERIFY2(backups.lastError().startsWith(QStringLiteral("No se pudo respaldar: no se pudo crear la carpeta")),
                 qPrintable(backups.lastError()));
        const auto warning = [&app] { return app.findChild<QWidget*>(QStringLiteral("backupWarning")); };
        QCOMPARE(warning() != nullptr, warned);
        // For the cashier row nothing more is checked.
        if (!warned) return;
        // The warning's accessible name carries the error text itself.
        QCOMPARE(warning()->accessibleName(), backups.lastError());

        // Enter on the warning leads to Ajustes.
        warning()->setFocus();
        QTest::keyClick(warning(), Qt::Key_Return);
        // The app's current screen is the shell, and Enter switched the shell's inner screen to
        // the settings.
        auto* shell = qobject_cast<MainShell*>(app.currentScreen());
        QVERIFY(qobject_cast<SettingsScreen*>(shell->currentScreen()));

        // The stick is back: the next backup clears the warning; 48 hours later it returns.
        QVERIFY(QFile::remove(usb));
        backups.backUpNow();
        QVERIFY(done.wait(20000));
        QVERIFY(!warning());
        // 49 hours after a good backup the warning shows again, with the age counted in whole
        // days.
        t.clock.set(t.clock.now().addSecs(49 * 3600));
        emit backups.changed();
        QVERIFY(warning());
        QCOMPARE(warning()->accessibleName(), QStringLiteral("Último respaldo: hace 2 días"));
    }

    // Two sales are made, then a backup, then three more sales an hour later. Restoring that
    // backup must bring back only the first two, while the replaced file keeps all five.
    void restoreByKeyboardBringsBackTheFirstSales()
    {
        Ajustes a;
        QStringList first{sell(a.t, 10).id};
        // One second between the sales, so the $20 sale is the latest one that the summary
        // reports.
        a.t.clock.advanceMicros(1000000);
        first << sell(a.t, 20).id;
        QSignalSpy done(&a.backups(), &BackupNotifier::finished);
        a.backups().backUpNow();
        QVERIFY(done.wait(20000));
        // An hour later, so the set-aside file's time stamp differs from the backup's by one hour.
        a.t.clock.set(a.t.clock.now().addSecs(3600));
        const QStringList later{sell(a.t, 30).id, sell(a.t, 40).id, sell(a.t, 50).id};
        // Chosen after the backup: the folder is the PC's, and stays through the restore.
        const QString usb = a.t.dir.filePath(QStringLiteral("usb"));
        QDir().mkpath(usb);
        // The backup is copied into the new folder, because the dialog lists the current folder
        // and must find exactly one file there.
        QVERIFY(QFile::copy(a.backups().lastFile(), QDir(usb).filePath(QFileInfo(a.backups().lastFile()).fileName())));
        a.backups().setFolder(usb);

        a.panel()->restoreButton()->setFocus();
        QTest::keyClick(a.panel()->restoreButton(), Qt::Key_Return);
        auto* dialog = qobject_cast<RestoreDialog*>(openDialog(QStringLiteral("restoreDialog")));
        QVERIFY(dialog);
        QCOMPARE(dialog->list()->count(), 1);
        QVERIFY(dialog->list()->hasFocus());
        // Before a file is reviewed the button reads "Revisar"; it reads "Restaurar" once the
        // summary has loaded.
        QCOMPARE(dialog->confirmButton()->text(), QStringLiteral("Revisar"));
        QTest::keyClick(dialog->list(), Qt::Key_Return);
        QVERIFY(waitUntil([dialog] { return dialog->summary().has_value(); }, 20000));
        QCOMPARE(dialog->findChild<QLabel*>("restoreSummary")->text(),
                 QStringLiteral("Respaldo del 05/03/2024 14:07\nÚltima venta: 05/03/2024 14:07 por $20.00\n"
                                "Ventas: 2\nFiado pendiente: $0.00"));
        QCOMPARE(dialog->confirmButton()->text(), QStringLiteral("Restaurar"));

        // The confirmation opens on "Cancelar": Enter alone changes nothing.
        QSignalSpy asked(&a.backups(), &BackupNotifier::restoreRequested);
        QTest::keyClick(dialog->list(), Qt::Key_Return);
        AppDialog* sure = topConfirmation();
        QVERIFY(sure);
        QVERIFY(sure->cancelButton()->hasFocus());
        QTest::keyClick(sure->cancelButton(), Qt::Key_Return);
        // Lets the confirmation close before the test looks for it again.
        QTest::qWait(50);
        QVERIFY(!topConfirmation());
        QCOMPARE(asked.count(), 0);
        QTest::keyClick(dialog->list(), Qt::Key_Return);
        sure = topConfirmation();
        QVERIFY(sure);
        QTest::keyClick(sure->cancelButton(), Qt::Key_Tab);
        QVERIFY(sure->confirmButton()->hasFocus());
        QTest::keyClick(sure->confirmButton(), Qt::Key_Return);
        QVERIFY(asked.wait(20000));
        // Confirming only prepares a file beside the database and emits restoreRequested; the
        // database itself is untouched until finishRestore.
        const QString prepared = a.backups().pendingRestore();
        QCOMPARE(prepared, a.t.path() + QStringLiteral(".restaurar"));

        // What the program does next: everything closes, the file is replaced, start-up runs again.
        a.window.hide();
        delete a.screen;
        a.t.container.reset();
        QThreadPool::globalInstance()->waitForDone();
        a.t.helper->close();
        // Puts the prepared file in place and returns the path where the old database was set
        // aside, named with the clock's time.
        const QString aside = BackupService::finishRestore(prepared, a.t.path(), a.t.clock.now());
        QCOMPARE(QFileInfo(aside).fileName(), QStringLiteral("tendexa-antes-de-restaurar-2024-03-05-1507.db"));
        a.t.reopen();
        // Copies the backup state (folder, last good backup) from the set-aside file into the
        // restored one. The second reopen makes a fresh container read it, which is why the folder
        // is "usb" and not the backup's default.
        BackupNotifier::keepStateOf(aside, *a.t.helper);
        a.t.reopen();
        QCOMPARE(a.t.container->backupProvider().folder(), usb);
        QVERIFY(a.t.container->backupProvider().lastGood());
        QCOMPARE(saleIds(a.t.path()), sortedList(first));
        QCOMPARE(saleIds(aside), sortedList(first + later));
        QVERIFY(!QFile::exists(prepared));
        // fullCheck answers "ok" for the restored file.
        QCOMPARE(DatabaseHelper::fullCheck(a.t.path()), QStringLiteral("ok"));
    }

    // A database that is not one of the program's own must be refused with nothing changed. The
    // test compares the file's bytes before and after.
    void restoreRefusesAFileThatIsNotCaxoras()
    {
        Ajustes a;
        sell(a.t, 10);
        const QString other = a.t.dir.filePath(QStringLiteral("clientes.db"));
        {
            // The block closes the foreign database before the dialog opens it.
            Database db = Database::open(other);
            db.executeScript(QStringLiteral("CREATE TABLE clientes (id INTEGER); PRAGMA user_version = 2"));
        }
        const QByteArray before = [&] {
            QFile f(a.t.path());
            f.open(QIODevice::ReadOnly);
            return f.readAll();
        }();
        QTest::keyClick(a.panel()->restoreButton(), Qt::Key_Space);
        auto* dialog = qobject_cast<RestoreDialog*>(openDialog(QStringLiteral("restoreDialog")));
        QVERIFY(dialog);
        // No backup was made, so the default folder lists nothing.
        QCOMPARE(dialog->list()->count(), 0);
        dialog->choose(other);
        auto* refusal = dialog->findChild<QLabel*>("restoreRefusal");
        QVERIFY(waitUntil([refusal] { return refusal->isVisible(); }, 20000));
        QVERIFY2(refusal->text().contains(QStringLiteral("no es una base de datos de Caxora. No se cambió nada.")),
                 qPrintable(refusal->text()));
        QCOMPARE(dialog->confirmButton()->text(), QStringLiteral("Revisar"));
        // Return after a refusal must not open a confirmation.
        QTest::keyClick(dialog, Qt::Key_Return);
        QVERIFY(!topConfirmation());
        QTest::keyClick(dialog, Qt::Key_Escape);
        QVERIFY(waitUntil([] { return !openDialog(QStringLiteral("restoreDialog")); }));
        // Escape closes the dialog with no restore prepared and the database file byte-for-byte
        // unchanged.
        QVERIFY(a.backups().pendingRestore().isEmpty());
        QFile f(a.t.path());
        QVERIFY(f.open(QIODevice::ReadOnly));
        QCOMPARE(f.readAll(), before);
    }
};

QTEST_MAIN(TestBackupScreens)
#include "tst_backup_screens.moc"
