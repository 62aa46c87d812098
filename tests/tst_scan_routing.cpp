// A wedge scanner types a code and Enter into whatever has the focus: in the program's window a
// burst goes to the counter's scan field (or is refused in a dialog), while the same keys at a
// person's pace type where the focus is. The keys carry times from a clock the test moves.
#include "test_support.h"

#include "caxora_app.h"
#include "core/database/sqlite.h"
#include "providers/auth_provider.h"
#include "providers/cart_provider.h"
#include "providers/cash_provider.h"
#include "providers/settings_provider.h"
#include "screens/inventory_screen.h"
#include "screens/main_shell.h"
#include "screens/pos_screen.h"
#include "widgets/app_dialog.h"
#include "widgets/app_theme.h"
#include "widgets/notice.h"
#include "widgets/scan_router.h"

#include <QApplication>
#include <QLineEdit>
#include <QPushButton>
#include <QtTest>

namespace {

constexpr int kScanner = 5; // ms between keys
constexpr int kPerson = 120;
const QString kAgua = QStringLiteral("7501055302741"); // "Agua Ciel 1L" of the first-run products

struct Shop {
    TestDb t;
    CaxoraApp app{*t.container};
    qint64 now = 1000;

    explicit Shop(bool admin = false)
    {
        t.container->cardPaymentEnabledProvider().setEnabled(true);
        app.resize(1280, 760);
        app.show();
        QApplication::setActiveWindow(&app);
        QVERIFY(QTest::qWaitForWindowActive(&app));
        QWidget* login = app.currentScreen();
        login->findChild<QLineEdit*>("usuarioField")->setText(admin ? QStringLiteral("admin") : QStringLiteral("cajero"));
        login->findChild<QLineEdit*>("passwordField")->setText(
            QString::fromLatin1(admin ? TestDb::kAdminPassword : TestDb::kCashierPassword));
        QTest::keyClick(login->findChild<QLineEdit*>("passwordField"), Qt::Key_Return);
        QVERIFY(waitUntil([this] { return shell() != nullptr; }));
        shell()->scanRouter()->setClock([this] { return now; });
        t.container->cashSessionProvider().openSession(t.container->authProvider().value()->id, 200);
        QVERIFY(waitUntil([this] { return pos() && QApplication::focusWidget() == pos()->workspace(0)->searchField(); }));
    }
    MainShell* shell() const { return qobject_cast<MainShell*>(app.currentScreen()); }
    PosScreen* pos() const { return shell() ? qobject_cast<PosScreen*>(shell()->currentScreen()) : nullptr; }
    CartNotifier& cart(int account = 0) { return t.container->cartByAccountProvider(account); }
    QStringList cartNames(int account = 0)
    {
        QStringList names;
        for (const CartItem& item : cart(account).value()) names << item.producto.nombre;
        return names;
    }
    qint64 rows(const char* table)
    {
        return t.db().query(QStringLiteral("SELECT COUNT(*) AS n FROM %1").arg(QLatin1String(table))).first().value("n").toLongLong();
    }
    // Everything a stray key could have changed in the file.
    QList<qint64> footprint() { return {rows("sales"), rows("cash_movements"), rows("debts"), rows("settings")}; }

    // Types text and Enter where the focus is, one key every gap ms, as a keyboard would.
    void type(const QString& text, int gap, bool enter = true)
    {
        for (const QChar c : text) {
            now += gap;
            QWidget* focus = QApplication::focusWidget();
            QVERIFY(focus);
            QTest::keyClick(focus, c.toLatin1());
        }
        if (enter) {
            now += gap;
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
        }
        QTest::qWait(ScanRouter::kBurstGapMs + 40); // what was held back goes on
        QCoreApplication::processEvents();
    }
    void goTo(int number) // Alt+number, as a person chooses a screen
    {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key(Qt::Key_0 + number), Qt::AltModifier);
        QVERIFY(waitUntil([this, number] { return shell()->selectedIndex() == number - 1; }));
        QTest::qWait(10);
    }
};

AppDialog* openDialog(const char* name)
{
    for (QWidget* w : QApplication::allWidgets())
        if (auto* d = qobject_cast<AppDialog*>(w); d && d->objectName() == QLatin1String(name) && d->isVisible())
            return d;
    return nullptr;
}

QString noticeText(QWidget* w)
{
    Notice* n = currentNotice(w);
    return n ? n->text() : QString();
}

} // namespace

class TestScanRouting : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() { theme::apply(*qobject_cast<QApplication*>(QCoreApplication::instance())); }

    void scanFromAnyCounterControlGoesToTheCart_data();
    void scanFromAnyCounterControlGoesToTheCart();
    void personAtTheScanFieldWorksAsBefore();
    void dialogRefusesAScanAndTakesTyping_data();
    void dialogRefusesAScanAndTakesTyping();
    void cardDialogConfirmsOnlyWhenMeant();
    void otherScreens();
};

// The traps of a new user: after a click on a counter control, the next scan changed data.
void TestScanRouting::scanFromAnyCounterControlGoesToTheCart_data()
{
    QTest::addColumn<QString>("focused");
    QTest::addColumn<int>("account"); // the workspace the scan must reach
    QTest::newRow("Cancelar Venta") << "cancelarButton" << 0;
    QTest::newRow("Activar 2° Espacio") << "secondSpaceButton" << 0;
    QTest::newRow("Cobro Manual") << "manualChargeButton" << 0;
    QTest::newRow("Cobrar") << "cobrarButton" << 0;
    QTest::newRow("a cart line's plus") << "increaseButton" << 0;
    QTest::newRow("a side menu entry") << "nav:Inventario" << 0;
    QTest::newRow("logout") << "logoutButton" << 0;
    QTest::newRow("Cuenta 2's Cobrar") << "compactCobrarButton@1" << 1;
}

void TestScanRouting::scanFromAnyCounterControlGoesToTheCart()
{
    QFETCH(QString, focused);
    QFETCH(int, account);
    Shop s;
    const QString storeName = s.t.container->storeNameProvider().value();
    s.type(QStringLiteral("7501055300120"), kScanner); // a Coca-Cola in Cuenta 1
    QCOMPARE(s.cartNames(), QStringList{"Coca-Cola 600ml"});
    if (account == 1) {
        s.t.container->secondSpaceActiveProvider().set(true);
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_2, Qt::ControlModifier);
        s.type(QStringLiteral("7501055300120"), kScanner);
        QCOMPARE(s.cartNames(1), QStringList{"Coca-Cola 600ml"});
    }
    QWidget* root = account == 1 ? static_cast<QWidget*>(s.pos()->workspace(1)) : s.shell();
    const QString name = focused.section(QLatin1Char('@'), 0, 0);
    QWidget* target = nullptr;
    for (QWidget* w : root->findChildren<QWidget*>(name))
        if (w->isVisible()) target = w;
    QVERIFY2(target, qPrintable(name));
    target->setFocus(Qt::MouseFocusReason);
    QCOMPARE(QApplication::focusWidget(), target);
    const QList<qint64> before = s.footprint();
    const bool secondSpace = s.t.container->secondSpaceActiveProvider().value();
    const int screen = s.shell()->selectedIndex();

    s.type(kAgua, kScanner);

    QCOMPARE(s.cartNames(account), (QStringList{"Coca-Cola 600ml", "Agua Ciel 1L"}));
    QVERIFY(!openDialogIn(&s.app));
    QCOMPARE(s.footprint(), before);
    QCOMPARE(s.t.container->storeNameProvider().value(), storeName);
    QCOMPARE(s.t.container->secondSpaceActiveProvider().value(), secondSpace);
    QCOMPARE(s.shell()->selectedIndex(), screen);
    QVERIFY(s.shell()); // not signed out
    QCOMPARE(QApplication::focusWidget(), s.pos()->workspace(account)->searchField());
    QCOMPARE(s.pos()->workspace(account)->statusText(), QStringLiteral("✓ Agua Ciel 1L agregado"));
}

// A barcode typed by hand into the scan field, or a name searched, works at any speed.
void TestScanRouting::personAtTheScanFieldWorksAsBefore()
{
    Shop s;
    s.type(kAgua, kPerson);
    QCOMPARE(s.cartNames(), QStringList{"Agua Ciel 1L"});
    s.type(QStringLiteral("coca"), kPerson, false);
    QCOMPARE(s.pos()->workspace(0)->searchField()->text(), QStringLiteral("coca"));
    QCOMPARE(s.pos()->workspace(0)->searchResults().size(), 1);

    // Elsewhere a person's keys arrive too, in order, a moment later: Enter on a focused button.
    s.pos()->workspace(0)->searchField()->clear();
    QWidget* manual = s.pos()->findChild<QWidget*>("manualChargeButton");
    manual->setFocus();
    s.type(QStringLiteral("12"), kPerson);
    QVERIFY(openDialog("manualChargeDialog"));
}

void TestScanRouting::dialogRefusesAScanAndTakesTyping_data()
{
    QTest::addColumn<QString>("dialog");
    QTest::addColumn<QString>("field");
    QTest::addColumn<int>("gap");
    QTest::newRow("cash, scanner") << "cashDialog" << "receivedField" << kScanner;
    QTest::newRow("cash, person") << "cashDialog" << "receivedField" << kPerson;
    QTest::newRow("credit, scanner") << "fiadoDialog" << "clientNameField" << kScanner;
    QTest::newRow("credit, person") << "fiadoDialog" << "clientNameField" << kPerson;
    QTest::newRow("manual charge, scanner") << "manualChargeDialog" << "descriptionField" << kScanner;
    QTest::newRow("store name, scanner") << "storeNameDialog" << "storeNameField" << kScanner;
    QTest::newRow("store name, person") << "storeNameDialog" << "storeNameField" << kPerson;
}

void TestScanRouting::dialogRefusesAScanAndTakesTyping()
{
    QFETCH(QString, dialog);
    QFETCH(QString, field);
    QFETCH(int, gap);
    Shop s;
    s.type(kAgua, kScanner);
    PosAccountWorkspace* ws = s.pos()->workspace(0);
    if (dialog == QLatin1String("cashDialog")) ws->_showChangeDialog();
    else if (dialog == QLatin1String("fiadoDialog")) ws->_processFiado();
    else if (dialog == QLatin1String("manualChargeDialog")) ws->_showManualChargeDialog();
    else QTest::mouseDClick(s.shell()->findChild<QWidget*>("storeName"), Qt::LeftButton);
    AppDialog* d = openDialog(qPrintable(dialog));
    QVERIFY(d);
    auto* edit = d->findChild<QLineEdit*>(field);
    edit->clear();
    edit->setFocus();
    const QList<qint64> before = s.footprint();
    const QString storeName = s.t.container->storeNameProvider().value();

    s.type(QStringLiteral("1000"), gap);

    if (gap == kScanner) {
        QCOMPARE(openDialog(qPrintable(dialog)), d);
        QCOMPARE(edit->text(), QString());
        QCOMPARE(noticeText(&s.app), ScanRouter::dialogRefusal());
        QCOMPARE(s.footprint(), before);
        QCOMPARE(s.cartNames(), QStringList{"Agua Ciel 1L"});
        QCOMPARE(s.t.container->storeNameProvider().value(), storeName);
        return;
    }
    // A person's Enter is theirs: the cash sale is charged, the account opened, the name saved.
    QVERIFY(waitUntil([&] { return !openDialog(qPrintable(dialog)); }));
    if (dialog == QLatin1String("storeNameDialog")) {
        QCOMPARE(s.t.container->storeNameProvider().value(), QStringLiteral("1000"));
    } else {
        QCOMPARE(s.rows("sales"), before[0] + 1);
        QVERIFY(s.cart().value().isEmpty());
    }
}

// After F6 the card dialog has "Confirmar Cobro" focused: a scan must not confirm it, while a
// person's Enter, or F6 again, does.
void TestScanRouting::cardDialogConfirmsOnlyWhenMeant()
{
    Shop s;
    s.type(kAgua, kScanner);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_F6);
    AppDialog* d = openDialog("cardDialog");
    QVERIFY(d);
    QCOMPARE(QApplication::focusWidget(), d->confirmButton());
    s.type(QStringLiteral("7501055300120"), kScanner);
    QCOMPARE(openDialog("cardDialog"), d);
    QCOMPARE(s.rows("sales"), 0);
    QCOMPARE(s.cartNames(), QStringList{"Agua Ciel 1L"});
    QCOMPARE(noticeText(&s.app), ScanRouter::dialogRefusal());

    QTest::keyClick(QApplication::focusWidget(), Qt::Key_F6);
    QVERIFY(waitUntil([] { return !openDialog("cardDialog"); }));
    QCOMPARE(s.t.db().query("SELECT tipo_pago FROM sales").first().value("tipo_pago").toString(), QStringLiteral("tarjeta"));

    s.type(kAgua, kScanner);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_F6);
    QVERIFY(openDialog("cardDialog"));
    s.now += 400;
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return); // a person's Enter
    QVERIFY(waitUntil([] { return !openDialog("cardDialog"); }));
    QCOMPARE(s.rows("sales"), 2);
}

// Elsewhere a scan goes into the screen's own search field, the product dialog's barcode field
// takes it as typed, and a screen without such a field drops it with a notice.
void TestScanRouting::otherScreens()
{
    Shop s(true);
    s.goTo(2); // Inventario
    QWidget* screen = s.shell()->currentScreen();
    auto* search = screen->findChild<QLineEdit*>("searchField");
    QWidget* chip = screen->findChild<QWidget*>("filter:bajo");
    QVERIFY(chip);
    chip->setFocus();
    s.type(kAgua, kScanner);
    QCOMPARE(search->text(), kAgua);
    QCOMPARE(QApplication::focusWidget(), search);

    QMetaObject::invokeMethod(screen, [screen] { static_cast<InventoryScreen*>(screen)->_showProductDialog(); });
    QVERIFY(waitUntil([] { return openDialog("productDialog") != nullptr; }));
    AppDialog* d = openDialog("productDialog");
    QVERIFY(d);
    auto* codigo = d->findChild<QLineEdit*>("codigoField");
    codigo->setFocus();
    s.type(QStringLiteral("7509999999999"), kScanner);
    QCOMPARE(codigo->text(), QStringLiteral("7509999999999"));
    QCOMPARE(openDialog("productDialog"), d);
    QVERIFY(QApplication::focusWidget() != codigo); // its Enter moves on, as typed
    d->cancelButton()->click();
    QVERIFY(waitUntil([] { return !openDialog("productDialog"); }));

    s.goTo(3); // Caja: no search field
    auto* amount = s.shell()->currentScreen()->findChild<QLineEdit*>("withdrawalAmountField");
    QVERIFY(amount);
    amount->setFocus();
    const QList<qint64> before = s.footprint();
    s.type(QStringLiteral("150"), kScanner);
    QCOMPARE(amount->text(), QString());
    QCOMPARE(noticeText(&s.app), ScanRouter::noFieldNotice());
    QCOMPARE(s.footprint(), before);
    s.type(QStringLiteral("150"), kPerson, false);
    QCOMPARE(amount->text(), QStringLiteral("150"));
}

QTEST_MAIN(TestScanRouting)
#include "tst_scan_routing.moc"
