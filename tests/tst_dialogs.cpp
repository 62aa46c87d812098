// The shared dialog drawn inside the window, its keys and modality, and the shell's Alt+number
// keys, driven like a keyboard user over a real database.
#include "test_support.h"

#include "caxora_app.h"
#include "core/database/sqlite.h"
#include "core/translations.h"
#include "providers/auth_provider.h"
#include "providers/settings_provider.h"
#include "screens/activity_log_screen.h"
#include "screens/employees_screen.h"
#include "screens/main_shell.h"
#include "screens/settings_screen.h"
#include "widgets/app_dialog.h"
#include "widgets/app_theme.h"
#include "widgets/notice.h"

#include <QApplication>
#include <QDialogButtonBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QScrollArea>
#include <QSignalSpy>
#include <QToolButton>
#include <QVBoxLayout>
#include <QtTest>

#include <memory>

namespace {

// The program's window over a fresh database, active so that focus and shortcuts work.
struct App {
    TestDb t;
    CaxoraApp app{*t.container};

    App()
    {
        app.resize(1280, 720);
        app.show();
        QApplication::setActiveWindow(&app);
        QVERIFY(QTest::qWaitForWindowActive(&app));
    }
    MainShell* shell() const { return qobject_cast<MainShell*>(app.currentScreen()); }
    bool signIn(const QString& usuario, const QString& password)
    {
        auto* screen = app.currentScreen();
        screen->findChild<QLineEdit*>("usuarioField")->setText(usuario);
        screen->findChild<QLineEdit*>("passwordField")->setText(password);
        QTest::keyClick(screen->findChild<QLineEdit*>("passwordField"), Qt::Key_Return);
        return waitUntil([this] { return shell() != nullptr; });
    }
    bool signInAdmin() { return signIn(QStringLiteral("admin"), QString::fromLatin1(TestDb::kAdminPassword)); }
    bool signInCashier() { return signIn(QStringLiteral("cajero"), QString::fromLatin1(TestDb::kCashierPassword)); }
    QString screenLabel() const
    {
        const int index = shell()->selectedIndex();
        const QStringList labels = shell()->entryLabels();
        return index < labels.size() ? labels[index] : QString();
    }
    QWidget* shown(const char* name) const
    {
        for (QWidget* w : app.findChildren<QWidget*>(name))
            if (w->isVisible()) return w;
        return nullptr;
    }
    // Opens the store-name dialog the way a user does: a double-click on the store name.
    AppDialog* openStoreName()
    {
        QTest::mouseDClick(shown("storeName"), Qt::LeftButton);
        return openDialog("storeNameDialog");
    }
    static AppDialog* openDialog(const char* name)
    {
        for (QWidget* w : QApplication::allWidgets())
            if (auto* d = qobject_cast<AppDialog*>(w); d && d->objectName() == QLatin1String(name) && d->isVisible())
                return d;
        return nullptr;
    }
};

// Presses a key where the keyboard focus is, as a user does.
void press(int key, Qt::KeyboardModifiers mods = Qt::NoModifier)
{
    QWidget* focused = QApplication::focusWidget();
    QVERIFY(focused);
    QTest::keyClick(focused, Qt::Key(key), mods);
}

int userCount(TestDb& t, const QString& usuario)
{
    return int(t.db().query(QStringLiteral("SELECT id FROM users WHERE usuario = ?"), {usuario}).size());
}

QColor pixel(QWidget* window, QPoint at)
{
    return window->grab().toImage().pixelColor(at);
}

bool near(const QColor& a, const QColor& b, int tolerance = 6)
{
    return qAbs(a.red() - b.red()) <= tolerance && qAbs(a.green() - b.green()) <= tolerance
        && qAbs(a.blue() - b.blue()) <= tolerance;
}

} // namespace

class TestDialogs : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() { theme::apply(*qobject_cast<QApplication*>(QCoreApplication::instance())); }

    void drawnInsideTheWindow();
    void deleteConfirmationKeys_data();
    void deleteConfirmationKeys();
    void openDialogBlocksTheRestOfTheWindow();
    void nestedDialogs();
    void noticeShowsAboveTheDialog();
    void informationDialogHasOnlyAceptar_data();
    void informationDialogHasOnlyAceptar();
    void closesWithTheScreenThatOpenedIt();
    void altNumberChoosesTheEntry_data();
    void altNumberChoosesTheEntry();
    void entryTooltipsShowTheirKey();
    void menuEntriesScrollInAShortWindow();
    void qtsOwnTextsAreSpanish();
};

// The dialog is a part of the window: no window of its own, centred over a dimmed backdrop that
// follows the window's size; closing gives the focus back.
void TestDialogs::drawnInsideTheWindow()
{
    App a;
    QVERIFY(a.signInAdmin());
    // A point of the side menu's footer, which keeps its place when the window is resized.
    const auto corner = [&] { return QPoint(3, a.app.height() - 3); };
    const QColor before = pixel(&a.app, corner());

    // The counter's scan field, once the first screen has taken the focus.
    QVERIFY(waitUntil([] { return qobject_cast<QLineEdit*>(QApplication::focusWidget()) != nullptr; }));
    QPointer<QWidget> focusBefore = QApplication::focusWidget();
    QPointer<AppDialog> dialog = a.openStoreName();
    QVERIFY(dialog);
    QVERIFY(!dialog->isWindow());
    QCOMPARE(dialog->window(), &a.app);
    int windows = 0;
    for (QWidget* top : QApplication::topLevelWidgets()) windows += top->isVisible() ? 1 : 0;
    QCOMPARE(windows, 1);
    QCOMPARE(QApplication::focusWidget(), dialog->findChild<QLineEdit*>("storeNameField"));
    QCOMPARE(openDialogIn(&a.app), dialog.data());

    const QRect r = dialog->geometry();
    QVERIFY(qAbs(r.center().x() - a.app.width() / 2) <= 1);
    QVERIFY(qAbs(r.center().y() - a.app.height() / 2) <= 1);
    QVERIFY(r.width() >= 380);
    // The window around it is dimmed by black at alpha 140.
    const QColor dimmed = pixel(&a.app, corner());
    const auto dim = [](int c) { return c * (255 - 140) / 255; };
    QVERIFY2(near(dimmed, QColor(dim(before.red()), dim(before.green()), dim(before.blue()))),
             qPrintable(dimmed.name() + " from " + before.name()));
    // Rounded: the panel's corner pixel is backdrop, a little inside it is the panel.
    QVERIFY(near(pixel(&a.app, r.topLeft()), dimmed, 30));
    QVERIFY(near(pixel(&a.app, r.topLeft() + QPoint(20, 20)), theme::color(theme::kSurface)));

    a.app.resize(900, 600);
    QTRY_VERIFY(qAbs(dialog->geometry().center().x() - 450) <= 1 && qAbs(dialog->geometry().center().y() - 300) <= 1);
    QCOMPARE(dialog->parentWidget()->geometry(), a.app.rect());
    QCOMPARE(a.app.size(), QSize(900, 600)); // the side menu's ten entries never hold the window taller

    press(Qt::Key_Escape);
    QVERIFY(waitUntil([&] { return dialog.isNull(); }));
    QVERIFY(!openDialogIn(&a.app));
    QCOMPARE(QApplication::focusWidget(), focusBefore.data());
    QVERIFY(near(pixel(&a.app, corner()), before)); // no dimming left over
    QTRY_COMPARE(a.app.findChildren<QWidget*>("dialogOverlay").size(), 0);
}

void TestDialogs::deleteConfirmationKeys_data()
{
    QTest::addColumn<QList<int>>("keys");
    QTest::addColumn<bool>("deleted");
    QTest::newRow("Enter on Cancelar") << QList<int>{Qt::Key_Return} << false;
    QTest::newRow("keypad Enter on Cancelar") << QList<int>{Qt::Key_Enter} << false;
    QTest::newRow("Space on Cancelar") << QList<int>{Qt::Key_Space} << false;
    QTest::newRow("Escape") << QList<int>{Qt::Key_Escape} << false;
    QTest::newRow("Tab round the two buttons, Enter") << QList<int>{Qt::Key_Tab, Qt::Key_Tab, Qt::Key_Return} << false;
    QTest::newRow("Tab to Eliminar, Enter") << QList<int>{Qt::Key_Tab, Qt::Key_Return} << true;
    QTest::newRow("Tab to Eliminar, Space") << QList<int>{Qt::Key_Tab, Qt::Key_Space} << true;
    QTest::newRow("Tab to Eliminar, Escape") << QList<int>{Qt::Key_Tab, Qt::Key_Escape} << false;
}

// The delete confirmation opens on "Cancelar": a stray Enter deletes nothing.
void TestDialogs::deleteConfirmationKeys()
{
    QFETCH(QList<int>, keys);
    QFETCH(bool, deleted);
    App a;
    QVERIFY(a.signInAdmin());
    a.shell()->selectEntry(a.shell()->entryLabels().indexOf("Empleados"));
    QWidget* row = nullptr;
    for (QWidget* w : a.shell()->findChildren<QWidget*>("employeeRow"))
        if (w->isVisible() && w->property("usuario").toString() == "cajero") row = w;
    QVERIFY(row);
    QTest::mouseClick(row->findChild<QToolButton*>("deleteButton"), Qt::LeftButton);
    QPointer<AppDialog> dialog = App::openDialog("deleteEmployeeDialog");
    QVERIFY(dialog);
    QCOMPARE(QApplication::focusWidget(), dialog->cancelButton());

    QSignalSpy rejected(dialog.data(), &QDialog::rejected);
    for (int key : keys) press(key);
    QVERIFY(waitUntil([&] { return dialog.isNull(); }));
    QCOMPARE(userCount(a.t, "cajero"), deleted ? 0 : 1);
    QCOMPARE(rejected.count(), deleted ? 0 : 1);
}

// While a dialog is open nothing outside it acts: shortcuts, clicks, keys and focus stay with it.
void TestDialogs::openDialogBlocksTheRestOfTheWindow()
{
    App a;
    QVERIFY(a.signInAdmin());
    const QString start = a.screenLabel();
    QPointer<AppDialog> dialog = a.openStoreName();
    QVERIFY(dialog);
    auto* field = dialog->findChild<QLineEdit*>("storeNameField");

    press(Qt::Key_8, Qt::AltModifier);
    QTest::keyClick(a.shell(), Qt::Key_9, Qt::AltModifier);
    QTest::mouseClick(a.shown("nav:Empleados"), Qt::LeftButton);
    QTest::keyClick(a.shown("nav:Ajustes"), Qt::Key_Return);
    QTest::qWait(20);
    QCOMPARE(a.screenLabel(), start);
    QVERIFY(dialog && dialog->isVisible());

    // Focus given to the menu behind comes back; Tab goes round the dialog only.
    a.shown("nav:Empleados")->setFocus();
    QCOMPARE(QApplication::focusWidget(), field);
    QList<QWidget*> visited;
    for (int i = 0; i < 4; ++i) {
        press(Qt::Key_Tab);
        visited << QApplication::focusWidget();
        QVERIFY(dialog->isAncestorOf(QApplication::focusWidget()));
    }
    QCOMPARE(visited, (QList<QWidget*>{dialog->cancelButton(), dialog->confirmButton(), field, dialog->cancelButton()}));
    press(Qt::Key_Backtab);
    QCOMPARE(QApplication::focusWidget(), field);

    // Enter in the field saves; then the shortcuts work again.
    field->setText(QStringLiteral("Abarrotes Lupita"));
    press(Qt::Key_Return);
    QVERIFY(waitUntil([&] { return dialog.isNull(); }));
    QCOMPARE(a.t.container->storeNameProvider().value(), QStringLiteral("Abarrotes Lupita"));
    press(Qt::Key_8, Qt::AltModifier);
    QCOMPARE(a.screenLabel(), QStringLiteral("Empleados"));
}

// A dialog opened from a dialog goes on top; only the top one answers, and closing it goes back
// to the one below.
void TestDialogs::nestedDialogs()
{
    App a;
    QVERIFY(a.signInAdmin());
    QPointer<AppDialog> first = a.openStoreName();
    QVERIFY(first);
    QSignalSpy firstDone(first.data(), &QDialog::finished);
    QPointer<AppDialog> second = confirmDialog(first, "Segundo", "¿Seguro?", "Sí", AppDialog::Tone::Accent, [] {});
    QCOMPARE(openDialogIn(&a.app), second.data());
    QCOMPARE(QApplication::focusWidget(), second->confirmButton());
    QVERIFY(second->parentWidget()->geometry().contains(first->geometry()));

    QTest::mouseClick(first->cancelButton(), Qt::LeftButton);
    QTest::keyClick(first->findChild<QLineEdit*>("storeNameField"), Qt::Key_Escape);
    QCOMPARE(firstDone.count(), 0);

    press(Qt::Key_Escape);
    QVERIFY(waitUntil([&] { return second.isNull(); }));
    QVERIFY(first);
    QCOMPARE(openDialogIn(&a.app), first.data());
    QCOMPARE(QApplication::focusWidget(), first->findChild<QLineEdit*>("storeNameField"));
    press(Qt::Key_Escape);
    QVERIFY(waitUntil([&] { return first.isNull(); }));
    QCOMPARE(firstDone.count(), 1);
}

// A failure inside a dialog shows its red notice above the dialog, not behind the dimming.
void TestDialogs::noticeShowsAboveTheDialog()
{
    App a;
    QVERIFY(a.signInAdmin());
    a.shell()->selectEntry(a.shell()->entryLabels().indexOf("Empleados"));
    QTest::mouseClick(a.shown("newEmployeeButton"), Qt::LeftButton);
    QPointer<AppDialog> dialog = App::openDialog("employeeDialog");
    QVERIFY(dialog);
    dialog->findChild<QLineEdit*>("nombreField")->setText("Otro");
    dialog->findChild<QLineEdit*>("usuarioField")->setText("admin");
    dialog->findChild<QLineEdit*>("passwordField")->setText("x");
    QTest::mouseClick(dialog->confirmButton(), Qt::LeftButton);
    Notice* notice = currentNotice(&a.app);
    QVERIFY(notice);
    QVERIFY(notice->text().startsWith("Error: "));
    QVERIFY(dialog->isVisible());
    QTest::qWait(50);

    // Drawn undimmed: a point of its padding has the notice's own red.
    const QPoint inPadding = notice->geometry().topLeft() + QPoint(8, notice->height() / 2);
    QVERIFY2(near(pixel(&a.app, inPadding), noticeColor(NoticeColor::Red), 8),
             qPrintable(pixel(&a.app, inPadding).name()));

    // A dialog opened while a notice shows stays below it too.
    QPointer<AppDialog> second = confirmDialog(dialog, "Segundo", "¿Seguro?", "Sí", AppDialog::Tone::Accent, [] {});
    QTest::qWait(20);
    QVERIFY(near(pixel(&a.app, inPadding), noticeColor(NoticeColor::Red), 8));
    second->reject();
    dialog->reject();
}

void TestDialogs::informationDialogHasOnlyAceptar_data()
{
    QTest::addColumn<int>("key");
    QTest::newRow("Enter") << int(Qt::Key_Return);
    QTest::newRow("Space") << int(Qt::Key_Space);
    QTest::newRow("Escape") << int(Qt::Key_Escape);
}

void TestDialogs::informationDialogHasOnlyAceptar()
{
    QFETCH(int, key);
    App a;
    QVERIFY(a.signInAdmin());
    QPointer<AppDialog> dialog = informationDialog(a.shell(), "Resumen", "Todo en orden");
    QVERIFY(dialog->isInformation());
    QVERIFY(!dialog->cancelButton());
    const QList<QPushButton*> buttons = dialog->findChildren<QPushButton*>();
    QCOMPARE(buttons.size(), 1);
    QCOMPARE(buttons[0]->text(), QStringLiteral("Aceptar"));
    QCOMPARE(dialog->findChild<QLabel*>("dialogText")->text(), QStringLiteral("Todo en orden"));
    QCOMPARE(QApplication::focusWidget(), buttons[0]);

    QSignalSpy finished(dialog.data(), &QDialog::finished);
    press(key);
    QVERIFY(waitUntil([&] { return dialog.isNull(); }));
    QCOMPARE(finished.count(), 1);
}

// The dialog moved into the window's layer still belongs to its screen: it goes when the screen
// goes, instead of lingering with callbacks into a deleted screen.
void TestDialogs::closesWithTheScreenThatOpenedIt()
{
    TestDb t;
    QWidget window;
    window.resize(1000, 700);
    auto* layout = new QVBoxLayout(&window);
    auto* screen = new EmployeesScreen(*t.container, &window);
    layout->addWidget(screen);
    window.show();
    QPointer<AppDialog> dialog = screen->_showEmployeeDialog();
    QVERIFY(dialog->isVisible());
    QCOMPARE(dialog->window(), &window);
    delete screen;
    QVERIFY(!dialog || !dialog->isVisible());
    QVERIFY(waitUntil([&] { return dialog.isNull(); }));
    QVERIFY(!openDialogIn(&window));
}

void TestDialogs::altNumberChoosesTheEntry_data()
{
    QTest::addColumn<bool>("admin");
    QTest::newRow("administrator") << true;
    QTest::newRow("cashier") << false;
}

// Alt+N chooses entry N of the full table, when the role has it and it has a screen; otherwise
// the key does nothing.
void TestDialogs::altNumberChoosesTheEntry()
{
    QFETCH(bool, admin);
    App a;
    QVERIFY(admin ? a.signInAdmin() : a.signInCashier());
    for (int number = 10; number >= 1; --number) {
        const ShellEntry& entry = shellEntries()[size_t(number - 1)];
        const bool offered = entry.make && (admin || !entry.adminOnly);
        // Start away from the target so that a change shows.
        const QStringList labels = a.shell()->entryLabels();
        if (!labels.isEmpty()) a.shell()->selectEntry(labels.indexOf(entry.label) == 0 ? int(labels.size()) - 1 : 0);
        const QString before = a.screenLabel();
        press(Qt::Key_0 + number % 10, Qt::AltModifier);
        QCOMPARE(a.screenLabel(), offered ? entry.label : before);
        if (offered) QVERIFY(a.shell()->currentScreen() && a.shell()->currentScreen()->isVisible());
    }
    if (admin) {
        press(Qt::Key_9, Qt::AltModifier);
        QVERIFY(qobject_cast<SettingsScreen*>(a.shell()->currentScreen()));
        // The keys go on in the chosen screen: its first control has the focus, and Space on
        // it switches card payment on.
        QVERIFY(waitUntil([&] { return QApplication::focusWidget()
                                       && QApplication::focusWidget()->objectName() == QStringLiteral("cardSwitch"); }));
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Space);
        QVERIFY(waitUntil([&] { return a.t.container->cardPaymentEnabledProvider().value(); }));
        press(Qt::Key_8, Qt::AltModifier);
        QVERIFY(qobject_cast<EmployeesScreen*>(a.shell()->currentScreen()));
    } else {
        press(Qt::Key_9, Qt::AltModifier);
        QVERIFY(!qobject_cast<SettingsScreen*>(a.shell()->currentScreen()));
        QVERIFY(!a.shell()->entryLabels().contains("Ajustes"));
    }
}

void TestDialogs::entryTooltipsShowTheirKey()
{
    App a;
    QVERIFY(a.signInAdmin());
    for (const QString& label : a.shell()->entryLabels()) {
        int number = 0;
        for (const ShellEntry& entry : shellEntries())
            if (entry.label == label) number = shellEntryNumber(entry);
        QCOMPARE(a.shown(qPrintable("nav:" + label))->toolTip(), QStringLiteral("%1 (Alt+%2)").arg(label).arg(number));
    }
    QCOMPARE(a.shown("nav:Ajustes")->toolTip(), QStringLiteral("Ajustes (Alt+9)"));
    QCOMPARE(a.shown("nav:Bitácora")->toolTip(), QStringLiteral("Bitácora (Alt+0)"));
    a.shell()->setCollapsed(true);
    QTest::qWait(20);
    QCOMPARE(a.shown("nav:Ajustes")->toolTip(), QStringLiteral("Ajustes (Alt+9)"));
    QCOMPARE(a.shown("nav:Empleados")->toolTip(), QStringLiteral("Empleados (Alt+8)"));
}

// At 900×600 the administrator's ten entries do not all fit: the list scrolls, and the entry
// Alt+0 chose, or the one Tab reached, is in view.
void TestDialogs::menuEntriesScrollInAShortWindow()
{
    App a;
    QVERIFY(a.signInAdmin());
    a.app.resize(900, 600);
    QTRY_COMPARE(a.app.size(), QSize(900, 600));
    const auto inView = [&](const QString& label) {
        QWidget* button = a.shown(qPrintable("nav:" + label));
        QScrollArea* scroll = nullptr;
        for (QWidget* p = button; p && !scroll; p = p->parentWidget()) scroll = qobject_cast<QScrollArea*>(p);
        if (!scroll) return false;
        const QRect r(button->mapTo(scroll->viewport(), QPoint(0, 0)), button->size());
        return scroll->viewport()->rect().contains(r);
    };
    QTRY_VERIFY(inView("POS"));
    QVERIFY(!inView("Bitácora"));

    press(Qt::Key_0, Qt::AltModifier);
    QTRY_VERIFY(qobject_cast<ActivityLogScreen*>(a.shell()->currentScreen()));
    QVERIFY(inView("Bitácora"));
    QVERIFY(!inView("POS"));

    // Back to the top by keyboard, then Tab down the list to the last entry.
    a.shown("nav:POS")->setFocus();
    QVERIFY(inView("POS"));
    for (int i = 0; i < 12 && QApplication::focusWidget() != a.shown("nav:Bitácora"); ++i) press(Qt::Key_Tab);
    QCOMPARE(QApplication::focusWidget(), a.shown("nav:Bitácora"));
    QVERIFY(inView("Bitácora"));
}

// The texts Qt draws itself: a field's right-click menu and the standard buttons.
void TestDialogs::qtsOwnTextsAreSpanish()
{
    QVERIFY2(installQtSpanish(*QCoreApplication::instance()), "qtbase_es.qm is missing (scripts/install-deps.sh)");
    QLineEdit field(QStringLiteral("texto"));
    std::unique_ptr<QMenu> menu(field.createStandardContextMenu());
    QStringList texts;
    for (QAction* action : menu->actions())
        if (!action->isSeparator()) texts << action->text().section(QLatin1Char('\t'), 0, 0).remove(QLatin1Char('&'));
    for (const char* spanish : {"Deshacer", "Rehacer", "Cortar", "Copiar", "Pegar"})
        QVERIFY2(texts.contains(QString::fromUtf8(spanish)), qPrintable(texts.join(", ")));
    QDialogButtonBox box(QDialogButtonBox::Ok | QDialogButtonBox::Cancel);
    QCOMPARE(box.button(QDialogButtonBox::Ok)->text().remove(QLatin1Char('&')), QStringLiteral("Aceptar"));
    QCOMPARE(box.button(QDialogButtonBox::Cancel)->text().remove(QLatin1Char('&')), QStringLiteral("Cancelar"));
}

QTEST_MAIN(TestDialogs)
#include "tst_dialogs.moc"
