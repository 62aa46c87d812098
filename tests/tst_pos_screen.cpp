#include "money_fixture.h"

#include "caxora_app.h"
#include "core/database/sqlite.h"
#include "providers/auth_provider.h"
#include "providers/bulk_products_provider.h"
#include "providers/cart_provider.h"
#include "providers/cash_provider.h"
#include "providers/settings_provider.h"
#include "repositories/debt_repository.h"
#include "screens/main_shell.h"
#include "screens/pos_screen.h"
#include "widgets/app_dialog.h"
#include "widgets/cart_item.h"
#include "widgets/notice.h"

#include <QAbstractButton>
#include <QAction>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QListWidget>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>
#include <QtTest>

namespace {

// A shop with a few products, a signed-in cashier and (unless told) an open register, and the
// counter shown in an active window.
struct Counter {
    TestDb t;
    User cajero;
    QWidget window;
    PosScreen* screen = nullptr;

    explicit Counter(bool open = true, bool card = false)
    {
        cajero = money::user(t, "cajero");
        t.db().execute(QStringLiteral("DELETE FROM products")); // only the products below
        money::storeProduct(t, "arroz", "Arroz", 10, 12.50);  // barcode 750arroz
        money::storeProduct(t, "frijol", "Frijol", 5, 7.25);  // barcode 750frijol
        money::storeProduct(t, "aceite", "Aceite", 3, 87.50); // low stock
        money::storeProduct(t, "a110", "Chicle", 50, 1.10);
        money::storeProduct(t, "a220", "Dulce", 50, 2.20);
        t.db().execute(QStringLiteral("INSERT INTO products (id, codigo_barras, nombre, stock, precio_compra, "
                                      "precio_venta, activo) VALUES ('viejo', '111222', 'Retirado', 9, 1, 2, 0)"));
        c().authProvider().set(cajero);
        if (open) c().cashSessionProvider().openSession(cajero.id, 200);
        if (card) c().cardPaymentEnabledProvider().setEnabled(true);
        window.resize(1280, 760);
        auto* layout = new QVBoxLayout(&window);
        layout->setContentsMargins(0, 0, 0, 0);
        screen = new PosScreen(c(), &window);
        layout->addWidget(screen);
        window.show();
        QApplication::setActiveWindow(&window);
        if (!QTest::qWaitForWindowActive(&window)) qWarning("the counter's window is not active");
        QCoreApplication::processEvents();
    }
    ProviderContainer& c() { return *t.container; }
    PosAccountWorkspace* ws(int account = 0) { return screen->workspace(account); }
    CartNotifier& cart(int account = 0) { return c().cartByAccountProvider(account); }
    QLineEdit* field(int account = 0) { return ws(account)->searchField(); }
    void scan(const QString& text, int account = 0)
    {
        QTest::keyClicks(field(account), text);
        QTest::keyClick(field(account), Qt::Key_Return);
    }
    qint64 count(const char* table) { return money::count(t, QString::fromLatin1(table)); }
    QList<qint64> footprint()
    {
        return {count("sales"), count("sale_items"), count("cash_movements"), count("debts"),
                money::stockOf(t, "arroz"), money::stockOf(t, "aceite")};
    }
    Row one(const QString& sql) { return t.db().query(sql).first(); }
};

// The open dialog with that name, wherever it is parented.
template <class T = AppDialog>
T* openDialog(const QString& name)
{
    for (QWidget* w : QApplication::allWidgets())
        if (w->objectName() == name && w->isVisible())
            if (auto* d = qobject_cast<T*>(w)) {
                // A dialog of its own window takes the keys once the window is active.
                if (d->isWindow() && QApplication::activeWindow() != d
                    && !QTest::qWaitFor([d] { return QApplication::activeWindow() == d; }, 300))
                    QApplication::setActiveWindow(d);
                return d;
            }
    return nullptr;
}

// The dialog once its window is active (it then has the keyboard).
AppDialog* active(AppDialog* d)
{
    return openDialog(d->objectName());
}

template <class T>
T* child(QWidget* in, const char* name)
{
    for (T* w : in->findChildren<T*>(QString::fromLatin1(name)))
        if (w->isVisibleTo(in->window())) return w;
    return nullptr;
}

QStringList cartLines(CartNotifier& cart)
{
    QStringList lines;
    for (const CartItem& item : cart.value()) lines << QStringLiteral("%1x%2").arg(item.producto.nombre).arg(item.cantidad);
    return lines;
}

QString noticeText(QWidget* w)
{
    Notice* n = currentNotice(w);
    return n ? n->text() : QString();
}

// Runs posted work (deferred deletes, queued focus) so the window settles. Without a window
// manager nothing reactivates the window under a closed dialog; this does.
void settle()
{
    for (int i = 0; i < 3; ++i) {
        QCoreApplication::processEvents();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    if (!QApplication::activeWindow())
        for (QWidget* top : QApplication::topLevelWidgets())
            if (top->isVisible() && !qobject_cast<QDialog*>(top)) QApplication::setActiveWindow(top);
    QCoreApplication::processEvents();
}

// Types like a keyboard, accented letters included.
void typeText(QWidget* w, const QString& text)
{
    for (const QChar c : text) {
        if (c.unicode() < 128) QTest::keyClicks(w, QString(c));
        else QTest::sendKeyEvent(QTest::Click, w, Qt::Key(c.toUpper().unicode()), QString(c), Qt::NoModifier);
    }
}

} // namespace

class TestPosScreen : public QObject {
    Q_OBJECT
private slots:
    void headerFollowsTheRegister();
    void searchStartsAtTheSecondCharacter();
    void resultsByKeyboardAndClick();
    void scan_data();
    void scan();
    void searchAndScanFailuresAreCaught();
    void restockCodeAtTheCounter();
    void enablingAndCancelarVenta();
    void cartLineButtons();
    void badgeAndSecondSpace();
    void compactBelow620_data();
    void compactBelow620();
    void cardButtonsFollowTheSetting();
    void cashDialogChange_data();
    void cashDialogChange();
    void quickAmountsAndLetters();
    void badReceivedAmount_data();
    void badReceivedAmount();
    void cashSaleEndToEnd();
    void onePressStoresOneSale();
    void cardSaleEndToEnd();
    void closedRegisterShowsTheMessage();
    void cancelStoresNothing();
    void manualCharge();
    void badManualPrice_data();
    void badManualPrice();
    void bulkSuggestions();
    void failedBulkLoadStillOpensTheDialog();
    void creditSaleNewAccount();
    void creditSaleExistingAccount();
    void creditAccountDeletedMeanwhile();
    void creditSaleWithRegisterClosed();
    void shortcuts();
    void keyboardOnlyDay();
};

void TestPosScreen::headerFollowsTheRegister()
{
    Counter k(false);
    QCOMPARE(k.screen->registerStateText(), QStringLiteral("Caja cerrada — Abra la caja para vender"));
    k.c().cashSessionProvider().openSession(k.cajero.id, 100);
    QCOMPARE(k.screen->registerStateText(), QStringLiteral("Caja abierta"));
    // Account 0's field takes the keys once the counter is drawn.
    QCOMPARE(QApplication::focusWidget(), k.field(0));
    QCOMPARE(k.field()->placeholderText(), QStringLiteral("Buscar por código de barras o nombre..."));
}

void TestPosScreen::searchStartsAtTheSecondCharacter()
{
    Counter k;
    PosAccountWorkspace* ws = k.ws();
    // Results are painted rows of a list view, never a widget per product.
    QVERIFY(qobject_cast<QListView*>(ws->resultsView()));
    QTest::keyClicks(k.field(), QStringLiteral("A"));
    QVERIFY(!ws->resultsVisible());
    QVERIFY(ws->searchResults().isEmpty());
    QTest::keyClicks(k.field(), QStringLiteral("r"));
    QVERIFY(ws->resultsVisible());
    QVERIFY(ws->resultsView()->isVisible());
    QCOMPARE(ws->searchResults().size(), 1);
    QCOMPARE(ws->searchResults().first().nombre, QStringLiteral("Arroz"));
    const QModelIndex first = ws->resultsView()->model()->index(0, 0);
    QCOMPARE(first.data(Qt::UserRole + 1).toString(), QStringLiteral("Stock: 10 | $12.50"));
    QTest::keyClick(k.field(), Qt::Key_Backspace);
    QVERIFY(!ws->resultsVisible());
    QVERIFY(!ws->resultsView()->isVisible());
    // A text that matches nothing shows no list.
    QTest::keyClicks(k.field(), QStringLiteral("zzz"));
    QVERIFY(!ws->resultsVisible());
}

void TestPosScreen::resultsByKeyboardAndClick()
{
    Counter k;
    PosAccountWorkspace* ws = k.ws();
    QTest::keyClicks(k.field(), QStringLiteral("eit")); // Aceite
    QCOMPARE(ws->searchResults().size(), 1);
    // Low stock (4 or less) is drawn red.
    QCOMPARE(ws->resultsView()->model()->index(0, 0).data(Qt::UserRole + 2).value<QColor>(), QColor(0xE53935));
    QTest::keyClick(k.field(), Qt::Key_Down);
    QCOMPARE(QApplication::focusWidget(), ws->resultsView());
    QTest::keyClick(ws->resultsView(), Qt::Key_Return);
    QCOMPARE(cartLines(k.cart()), QStringList{"Aceitex1"});
    QCOMPARE(ws->statusText(), QStringLiteral("✓ Aceite agregado"));
    QCOMPARE(k.field()->text(), QString());
    QVERIFY(!ws->resultsVisible());
    QCOMPARE(QApplication::focusWidget(), k.field());

    QTest::keyClicks(k.field(), QStringLiteral("750"));
    QCOMPARE(ws->searchResults().size(), 5);
    QListView* view = ws->resultsView();
    settle();
    const QRect second = view->visualRect(view->model()->index(1, 0)); // by name: Aceite, Arroz, ...
    QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, second.center());
    QCOMPARE(cartLines(k.cart()), (QStringList{"Aceitex1", "Arrozx1"}));
}

void TestPosScreen::scan_data()
{
    QTest::addColumn<QStringList>("scans");
    QTest::addColumn<QString>("status");
    QTest::addColumn<QStringList>("cart");
    QTest::newRow("barcode") << QStringList{"750arroz"} << "✓ Arroz agregado" << QStringList{"Arrozx1"};
    QTest::newRow("same barcode twice") << QStringList{"750arroz", "750arroz"} << "✓ Arroz agregado"
                                        << QStringList{"Arrozx2"};
    QTest::newRow("blanks around") << QStringList{"  750frijol  "} << "✓ Frijol agregado" << QStringList{"Frijolx1"};
    QTest::newRow("inactive barcode") << QStringList{"111222"} << "No se encontró: 111222" << QStringList{};
    QTest::newRow("part of a name: first by name") << QStringList{"ce"} << "✓ Aceite agregado"
                                                   << QStringList{"Aceitex1"};
    QTest::newRow("unknown, as typed") << QStringList{" nada "} << "No se encontró:  nada " << QStringList{};
    QTest::newRow("lower-case restock prefix is a scan") << QStringList{"restock:[]"}
                                                         << "No se encontró: restock:[]" << QStringList{};
}

void TestPosScreen::scan()
{
    QFETCH(QStringList, scans);
    QFETCH(QString, status);
    QFETCH(QStringList, cart);
    Counter k;
    for (const QString& s : scans) k.scan(s);
    QCOMPARE(k.ws()->statusText(), status);
    QCOMPARE(cartLines(k.cart()), cart);
    QCOMPARE(k.field()->text(), QString());
    QVERIFY(!k.ws()->resultsVisible());
    QCOMPARE(QApplication::focusWidget(), k.field());
    auto* line = child<QLabel>(k.ws(), "statusLine");
    QVERIFY(line && line->isVisible());
    QCOMPARE(line->property("isError").toBool(), status.startsWith("No se"));
    // An empty scan does nothing.
    QTest::keyClicks(k.field(), QStringLiteral("   "));
    QTest::keyClick(k.field(), Qt::Key_Return);
    QCOMPARE(k.ws()->statusText(), status);
}

void TestPosScreen::searchAndScanFailuresAreCaught()
{
    Counter k;
    PosAccountWorkspace* ws = k.ws();
    QTest::keyClicks(k.field(), QStringLiteral("Ar"));
    QCOMPARE(ws->searchResults().size(), 1);
    k.t.db().execute(QStringLiteral("ALTER TABLE products RENAME TO products_away"));
    QTest::keyClicks(k.field(), QStringLiteral("r"));
    QVERIFY(ws->statusText().startsWith(QStringLiteral("Error: ")));
    QVERIFY(!ws->statusText().contains(QStringLiteral("Exception:")));
    QCOMPARE(ws->searchResults().size(), 1); // the previous results stay
    QVERIFY(ws->resultsVisible());

    k.field()->clear();
    k.scan(QStringLiteral("750arroz"));
    QVERIFY(ws->statusText().startsWith(QStringLiteral("Error: ")));
    QVERIFY(k.cart().value().isEmpty());
    QCOMPARE(k.field()->text(), QString());

    k.t.db().execute(QStringLiteral("ALTER TABLE products_away RENAME TO products"));
    k.scan(QStringLiteral("750arroz"));
    QCOMPARE(ws->statusText(), QStringLiteral("✓ Arroz agregado"));
}

void TestPosScreen::restockCodeAtTheCounter()
{
    Counter k;
    k.cart(0).addProduct(money::product("frijol", "Frijol", 5, 7.25));
    k.scan(QStringLiteral("750arroz"));
    const QString status = k.ws()->statusText();
    k.scan(QStringLiteral("  RESTOCK:[{\"id\":\"arroz\",\"q\":5},{\"id\":\"aceite\",\"q\":3}]"));
    QCOMPARE(money::stockOf(k.t, "arroz"), 15);
    QCOMPARE(money::stockOf(k.t, "aceite"), 6);
    QCOMPARE(noticeText(k.screen), QStringLiteral("Reabastecimiento aplicado: +8 unidades en inventario."));
    QCOMPARE(currentNotice(k.screen)->background(), noticeColor(NoticeColor::Green));
    QCOMPARE(k.ws()->statusText(), status);
    QCOMPARE(cartLines(k.cart()), (QStringList{"Frijolx1", "Arrozx1"}));
    QCOMPARE(k.field()->text(), QString());

    // A bad element stops there; what came before stays applied.
    k.scan(QStringLiteral("RESTOCK:[{\"id\":\"arroz\",\"q\":5},{\"id\":\"aceite\",\"q\":2.5}]"));
    QCOMPARE(money::stockOf(k.t, "arroz"), 20);
    QCOMPARE(money::stockOf(k.t, "aceite"), 6);
    QVERIFY(noticeText(k.screen).startsWith(QStringLiteral("Error procesando reabastecimiento: ")));
    QCOMPARE(currentNotice(k.screen)->background(), noticeColor(NoticeColor::Red));
    QCOMPARE(k.ws()->statusText(), status);
    QCOMPARE(QApplication::focusWidget(), k.field());
}

void TestPosScreen::enablingAndCancelarVenta()
{
    Counter k(true, true);
    using A = PosAccountWorkspace::Action;
    PosAccountWorkspace* ws = k.ws();
    for (A a : {A::Cobrar, A::Tarjeta, A::Fiado, A::Cancelar}) QVERIFY(!ws->button(a)->isEnabled());
    QVERIFY(ws->button(A::CobroManual)->isEnabled());
    QVERIFY(k.field()->isEnabled());
    k.scan(QStringLiteral("750arroz"));
    for (A a : {A::Cobrar, A::Tarjeta, A::Fiado, A::Cancelar, A::CobroManual}) QVERIFY(ws->button(a)->isEnabled());
    QCOMPARE(ws->button(A::Cobrar)->text(), QStringLiteral("Cobrar"));
    QCOMPARE(ws->button(A::Tarjeta)->text(), QStringLiteral("Pago con Tarjeta"));
    QCOMPARE(ws->button(A::Fiado)->text(), QStringLiteral("Venta a Fiado"));
    QCOMPARE(ws->button(A::Cancelar)->text(), QStringLiteral("Cancelar Venta"));
    QCOMPARE(child<QLabel>(ws, "totalLabel")->text(), QStringLiteral("$12.50"));
    QCOMPARE(child<QLabel>(ws, "linesLabel")->text(), QStringLiteral("1 prod."));
    ws->button(A::Cancelar)->click();
    QVERIFY(k.cart().value().isEmpty());
    QVERIFY(!ws->button(A::Cancelar)->isEnabled());
    QCOMPARE(child<QLabel>(ws, "totalLabel")->text(), QStringLiteral("$0.00"));
    QVERIFY(child<QWidget>(ws, "emptyCart"));
}

void TestPosScreen::cartLineButtons()
{
    Counter k;
    k.scan(QStringLiteral("750arroz"));
    k.scan(QStringLiteral("750frijol"));
    auto lineOf = [&](const QString& id) -> CartItemWidget* {
        for (auto* w : k.ws()->findChildren<CartItemWidget*>())
            if (w->productId() == id && w->isVisibleTo(&k.window)) return w;
        return nullptr;
    };
    CartItemWidget* arroz = lineOf("arroz");
    QCOMPARE(arroz->findChild<QLabel*>("unitPriceLabel")->text(), QStringLiteral("$12.50 c/u"));
    QCOMPARE(arroz->removeButton()->toolTip(), QStringLiteral("Eliminar"));
    arroz->increaseButton()->setFocus();
    QTest::keyClick(arroz->increaseButton(), Qt::Key_Space);
    QTest::keyClick(arroz->increaseButton(), Qt::Key_Space);
    // The same widget stays, with the focus on its button.
    QCOMPARE(lineOf("arroz"), arroz);
    QCOMPARE(QApplication::focusWidget(), arroz->increaseButton());
    QCOMPARE(arroz->findChild<QLabel*>("quantityLabel")->text(), QStringLiteral("3"));
    QCOMPARE(arroz->findChild<QLabel*>("amountLabel")->text(), QStringLiteral("$37.50"));
    QCOMPARE(child<QLabel>(k.ws(), "articulosLabel")->text(), QStringLiteral("4"));
    lineOf("frijol")->decreaseButton()->click(); // one unit: the line goes
    settle();
    QVERIFY(!lineOf("frijol"));
    QCOMPARE(cartLines(k.cart()), QStringList{"Arrozx3"});
    arroz->removeButton()->setFocus();
    arroz->removeButton()->click();
    settle();
    QVERIFY(k.cart().value().isEmpty());
    QCOMPARE(QApplication::focusWidget(), k.field()); // the focus does not vanish with the line
}

void TestPosScreen::badgeAndSecondSpace()
{
    Counter k;
    QCOMPARE(k.screen->secondSpaceButton()->text(), QStringLiteral("Activar 2° Espacio"));
    QCOMPARE(k.screen->badgeText(), QString());
    QVERIFY(!k.ws(1));
    k.cart(1).addProduct(money::product("arroz", "Arroz", 10, 12.50));
    k.cart(1).addProduct(money::product("arroz", "Arroz", 10, 12.50));
    k.cart(1).addProduct(money::product("frijol", "Frijol", 5, 7.25));
    k.cart(1).addProduct(money::product("aceite", "Aceite", 3, 87.50));
    QCOMPARE(k.screen->badgeText(), QStringLiteral("3")); // lines, not units
    k.screen->secondSpaceButton()->click();
    QVERIFY(k.c().secondSpaceActiveProvider().value());
    QCOMPARE(k.screen->secondSpaceButton()->text(), QStringLiteral("Desactivar 2° Espacio"));
    QCOMPARE(k.screen->badgeText(), QString());
    QVERIFY(k.ws(1));
    QCOMPARE(child<QLabel>(k.ws(1), "workspaceTitle")->text(), QStringLiteral("Cuenta 2"));
    QCOMPARE(child<QLabel>(k.ws(1), "unitsLabel")->text(), QStringLiteral("4 artículos"));
    QCOMPARE(k.ws(1)->findChildren<CartItemWidget*>().size(), 3);
    QVERIFY(k.ws(0)->isSideBySide());
    QCOMPARE(child<QLabel>(k.ws(0), "workspaceTitle")->text(), QStringLiteral("Cuenta 1"));

    // Closing from the workspace's own button keeps its cart.
    auto* close = child<QToolButton>(k.ws(1), "closeSecondSpaceButton");
    QCOMPARE(close->toolTip(), QStringLiteral("Desactivar segundo espacio"));
    close->click();
    settle();
    QVERIFY(!k.c().secondSpaceActiveProvider().value());
    QVERIFY(!k.ws(1));
    QVERIFY(!k.ws(0)->isSideBySide());
    QVERIFY(!child<QLabel>(k.ws(0), "workspaceTitle"));
    QCOMPARE(k.screen->badgeText(), QStringLiteral("3"));
    QCOMPARE(k.cart(1).value().size(), 3);
}

void TestPosScreen::compactBelow620_data()
{
    QTest::addColumn<int>("width");
    QTest::addColumn<bool>("compact");
    QTest::newRow("619") << 619 << true;
    QTest::newRow("620") << 620 << false;
}

void TestPosScreen::compactBelow620()
{
    QFETCH(int, width);
    QFETCH(bool, compact);
    Counter k(true, true);
    k.c().secondSpaceActiveProvider().set(true);
    k.scan(QStringLiteral("750arroz"));
    // Two halves, 14 apart, inside margins of 16.
    k.window.resize(2 * width + 14 + 2 * 16, 760);
    settle();
    QCOMPARE(k.ws(0)->width(), width);
    QCOMPARE(k.ws(1)->width(), width);
    using A = PosAccountWorkspace::Action;
    for (int account : {0, 1}) {
        PosAccountWorkspace* ws = k.ws(account);
        QCOMPARE(ws->isCompact(), compact);
        QCOMPARE(child<QWidget>(ws, "totalBox") != nullptr, !compact);
        QCOMPARE(child<QLabel>(ws, "compactTotalLabel") != nullptr, compact);
        QCOMPARE(ws->button(A::Tarjeta)->text(), compact ? QStringLiteral("Tarjeta") : QStringLiteral("Pago con Tarjeta"));
        QCOMPARE(ws->button(A::Fiado)->text(), compact ? QStringLiteral("Fiado") : QStringLiteral("Venta a Fiado"));
        QVERIFY(ws->button(A::Cobrar)->isVisible());
    }
    QCOMPARE(k.ws(0)->button(A::Cobrar)->isEnabled(), true);
    QCOMPARE(k.ws(1)->button(A::Cobrar)->isEnabled(), false);
    if (compact) QCOMPARE(child<QLabel>(k.ws(0), "compactTotalLabel")->text(), QStringLiteral("$12.50"));
    // Alone, the workspace never goes compact, however narrow.
    k.c().secondSpaceActiveProvider().set(false);
    settle();
    k.window.resize(600, 760);
    settle();
    QVERIFY(!k.ws(0)->isCompact());
}

void TestPosScreen::cardButtonsFollowTheSetting()
{
    Counter k;
    k.c().secondSpaceActiveProvider().set(true);
    k.scan(QStringLiteral("750arroz"));
    using A = PosAccountWorkspace::Action;
    auto shown = [&](const char* name) {
        for (auto* b : k.screen->findChildren<QPushButton*>(QString::fromLatin1(name)))
            if (b->isVisibleTo(&k.window)) return true;
        return false;
    };
    for (int width : {1240, 1100}) { // both layouts
        k.window.resize(width, 760);
        settle();
        QVERIFY(!k.ws(0)->button(A::Tarjeta));
        QVERIFY(!shown("tarjetaButton"));
        QVERIFY(!shown("compactTarjetaButton"));
    }
    // F6 does nothing while card payment is off.
    k.field(0)->setFocus();
    QTest::keyClick(k.field(0), Qt::Key_F6);
    QVERIFY(!openDialog("cardDialog"));
    k.c().cardPaymentEnabledProvider().setEnabled(true);
    QVERIFY(shown("compactTarjetaButton"));
    QVERIFY(k.ws(0)->button(A::Tarjeta)->isEnabled());
}

void TestPosScreen::cashDialogChange_data()
{
    QTest::addColumn<QStringList>("barcodes");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("word");
    QTest::addColumn<QString>("amount");
    QTest::addColumn<bool>("enabled");
    const QStringList aceite{"750aceite"};
    QTest::newRow("87.50 paid with 100") << aceite << "100" << "CAMBIO" << "$12.50" << true;
    QTest::newRow("87.50 paid with 50") << aceite << "50" << "FALTA" << "$37.50" << false;
    QTest::newRow("87.50 paid with 87.5") << aceite << "87.5" << "CAMBIO" << "$0.00" << true;
    QTest::newRow("nothing typed yet") << aceite << "" << "CAMBIO" << "$0.00" << false;
    QTest::newRow("1.10 + 2.20 paid with 3.30") << QStringList{"750a110", "750a220"} << "3.30" << "CAMBIO" << "$0.00"
                                                << true;
    QTest::newRow("1.10 + 2.20 paid with 3.29") << QStringList{"750a110", "750a220"} << "3.29" << "FALTA" << "$0.01"
                                                << false;
}

void TestPosScreen::cashDialogChange()
{
    QFETCH(QStringList, barcodes);
    QFETCH(QString, typed);
    QFETCH(QString, word);
    QFETCH(QString, amount);
    QFETCH(bool, enabled);
    Counter k;
    for (const QString& b : barcodes) k.scan(b);
    k.ws()->button(PosAccountWorkspace::Action::Cobrar)->click();
    AppDialog* d = openDialog("cashDialog");
    QVERIFY(d);
    QCOMPARE(d->findChild<QLabel*>("dialogTitle")->text(), QStringLiteral("Cobrar Venta (Cuenta 1)"));
    auto* received = d->findChild<QLineEdit*>("receivedField");
    QCOMPARE(QApplication::focusWidget(), received);
    QTest::keyClicks(received, typed);
    QCOMPARE(d->findChild<QLabel*>("changeWord")->text(), word);
    QCOMPARE(d->findChild<QLabel*>("changeAmount")->text(), amount);
    QCOMPARE(d->confirmButton()->text(), QStringLiteral("Confirmar Cobro"));
    QCOMPARE(d->confirmButton()->isEnabled(), enabled);
    // Enter in the field confirms exactly when the button would.
    QTest::keyClick(received, Qt::Key_Return);
    settle();
    QCOMPARE(k.count("sales"), enabled ? 1 : 0);
    QCOMPARE(openDialog("cashDialog") == nullptr, enabled);
    if (enabled) QCOMPARE(k.one("SELECT tipo_pago FROM sales").value("tipo_pago").toString(), QStringLiteral("efectivo"));
}

void TestPosScreen::quickAmountsAndLetters()
{
    Counter k;
    k.cart().addProduct(money::product("caro", "Caro", 10, 620.0));
    AppDialog* d = active(k.ws()->_showChangeDialog());
    auto* received = d->findChild<QLineEdit*>("receivedField");
    const QStringList labels{"$20", "$50", "$100", "$200", "$500"};
    for (const QString& label : labels)
        QCOMPARE(d->findChild<QPushButton*>(QStringLiteral("quick") + label.mid(1))->text(), label);
    d->findChild<QPushButton*>("quick500")->click();
    QCOMPARE(received->text(), QStringLiteral("500"));
    QCOMPARE(d->findChild<QLabel*>("changeWord")->text(), QStringLiteral("FALTA"));
    QCOMPARE(d->findChild<QLabel*>("changeAmount")->text(), QStringLiteral("$120.00"));
    QCOMPARE(QApplication::focusWidget(), received);
    received->setText(QStringLiteral("abc"));
    QCOMPARE(d->findChild<QLabel*>("changeAmount")->text(), QStringLiteral("$620.00"));
    QVERIFY(!d->confirmButton()->isEnabled());
    d->cancelButton()->click();
}

void TestPosScreen::badReceivedAmount_data()
{
    QTest::addColumn<QString>("typed");
    QTest::addColumn<bool>("accepted");
    for (const char* bad : {"", "abc", "1,5", "-1", "0", "nan", "inf", "1e309", "99999999999", "12.345"})
        QTest::newRow(bad[0] ? bad : "empty") << QString::fromLatin1(bad) << false;
    QTest::newRow("blanks around 12.5") << " 12.5 " << true;
}

void TestPosScreen::badReceivedAmount()
{
    QFETCH(QString, typed);
    QFETCH(bool, accepted);
    Counter k;
    k.cart().addProduct(money::product("arroz", "Arroz", 10, 10.0)); // total 10.00
    const QList<qint64> before = k.footprint();
    AppDialog* d = k.ws()->_showChangeDialog();
    auto* received = d->findChild<QLineEdit*>("receivedField");
    received->setText(typed);
    QCOMPARE(d->confirmButton()->isEnabled(), accepted);
    QTest::keyClick(received, Qt::Key_Return);
    d->confirm();
    settle();
    if (accepted) {
        QCOMPARE(k.count("sales"), 1); // Enter and a second confirm: still one sale
    } else {
        QCOMPARE(k.footprint(), before);
        QVERIFY(openDialog("cashDialog"));
        QCOMPARE(cartLines(k.cart()), QStringList{"Arrozx1"});
        QVERIFY(!d->findChild<QLabel*>("changeAmount")->text().contains('-'));
        QVERIFY(!d->findChild<QLabel*>("changeAmount")->text().contains(QStringLiteral("nan"), Qt::CaseInsensitive));
        d->cancelButton()->click();
    }
}

void TestPosScreen::cashSaleEndToEnd()
{
    Counter k;
    k.scan(QStringLiteral("750arroz"));
    k.scan(QStringLiteral("750arroz"));
    k.scan(QStringLiteral("750frijol"));
    k.ws()->button(PosAccountWorkspace::Action::Cobrar)->click();
    AppDialog* d = openDialog("cashDialog");
    QTest::keyClicks(d->findChild<QLineEdit*>("receivedField"), QStringLiteral("50"));
    QCOMPARE(d->findChild<QLabel*>("changeAmount")->text(), QStringLiteral("$17.75"));
    d->confirmButton()->click();
    settle();
    QVERIFY(!openDialog("cashDialog"));
    QCOMPARE(k.count("sales"), 1);
    const Row sale = k.one("SELECT * FROM sales");
    QCOMPARE(sale.value("total").toDouble(), 32.25);
    QCOMPARE(sale.value("tipo_pago").toString(), QStringLiteral("efectivo"));
    QCOMPARE(sale.value("id_usuario").toString(), k.cajero.id);
    QCOMPARE(k.count("sale_items"), 2);
    QCOMPARE(money::stockOf(k.t, "arroz"), 8);
    QCOMPARE(money::stockOf(k.t, "frijol"), 4);
    const Row movement = k.one("SELECT * FROM cash_movements WHERE motivo = 'Venta'");
    QCOMPARE(movement.value("monto").toDouble(), 32.25);
    QCOMPARE(movement.value("metodo_pago").toString(), QStringLiteral("efectivo"));
    QCOMPARE(movement.value("descripcion").toString(), QStringLiteral("Venta #") + sale.value("id").toString().left(8));
    QVERIFY(k.cart().value().isEmpty());
    QCOMPARE(k.ws()->statusText(), QStringLiteral("✓ Venta registrada (Cuenta 1)"));
    QCOMPARE(noticeText(k.screen), QStringLiteral("¡Venta completada en Cuenta 1!"));
    QCOMPARE(currentNotice(k.screen)->background(), QColor(0x4A90D9));
    QCOMPARE(QApplication::focusWidget(), k.field());
}

void TestPosScreen::onePressStoresOneSale()
{
    Counter k;
    k.scan(QStringLiteral("750arroz"));
    QPointer<AppDialog> d = k.ws()->_showChangeDialog();
    d->findChild<QLineEdit*>("receivedField")->setText(QStringLiteral("20"));
    QPushButton* confirm = d->confirmButton();
    confirm->click();
    // The dialog lingers until the event loop deletes it; a second press finds nothing to do.
    QVERIFY(d);
    QVERIFY(!confirm->isEnabled());
    confirm->click();
    d->confirm();
    settle();
    QCOMPARE(k.count("sales"), 1);
    QCOMPARE(k.count("cash_movements"), 1);
}

void TestPosScreen::cardSaleEndToEnd()
{
    Counter k(true, true);
    k.c().secondSpaceActiveProvider().set(true);
    k.scan(QStringLiteral("750arroz"), 0); // Cuenta 1 keeps its cart
    k.scan(QStringLiteral("750aceite"), 1);
    k.ws(1)->button(PosAccountWorkspace::Action::Tarjeta)->click();
    AppDialog* d = openDialog("cardDialog");
    QVERIFY(d);
    QCOMPARE(d->findChild<QLabel*>("dialogTitle")->text(), QStringLiteral("Pago con Tarjeta (Cuenta 2)"));
    QCOMPARE(d->findChild<QLabel*>("amountCaption")->text(), QStringLiteral("TOTAL A COBRAR"));
    QCOMPARE(d->findChild<QLabel*>("amountValue")->text(), QStringLiteral("$87.50"));
    QCOMPARE(QApplication::focusWidget(), d->confirmButton());
    QTest::keyClick(d->confirmButton(), Qt::Key_Return);
    settle();
    const Row sale = k.one("SELECT * FROM sales");
    QCOMPARE(sale.value("tipo_pago").toString(), QStringLiteral("tarjeta"));
    const Row movement = k.one("SELECT * FROM cash_movements WHERE motivo = 'Venta'");
    QCOMPARE(movement.value("metodo_pago").toString(), QStringLiteral("tarjeta"));
    QVERIFY(movement.value("descripcion").toString().endsWith(QStringLiteral(" (Tarjeta)")));
    QCOMPARE(money::stockOf(k.t, "aceite"), 2);
    QVERIFY(k.cart(1).value().isEmpty());
    QCOMPARE(cartLines(k.cart(0)), QStringList{"Arrozx1"});
    QCOMPARE(k.ws(1)->statusText(), QStringLiteral("✓ Venta registrada (Cuenta 2)"));
    QCOMPARE(noticeText(k.screen), QStringLiteral("¡Venta completada en Cuenta 2!"));
    QCOMPARE(currentNotice(k.screen)->background(), QColor(0x26A69A));
    QCOMPARE(QApplication::focusWidget(), k.field(1));
}

void TestPosScreen::closedRegisterShowsTheMessage()
{
    Counter k(false);
    k.scan(QStringLiteral("750arroz"));
    AppDialog* d = k.ws()->_showChangeDialog();
    d->findChild<QLineEdit*>("receivedField")->setText(QStringLiteral("100"));
    d->confirmButton()->click();
    settle();
    QCOMPARE(k.ws()->statusText(), QStringLiteral("Error: No hay caja abierta"));
    QVERIFY(child<QLabel>(k.ws(), "statusLine")->property("isError").toBool());
    QVERIFY(!currentNotice(k.screen));
    QCOMPARE(cartLines(k.cart()), QStringList{"Arrozx1"});
    QCOMPARE(k.count("sales"), 0);
    QVERIFY(k.ws()->button(PosAccountWorkspace::Action::Cobrar)->isEnabled()); // processing is over
}

void TestPosScreen::cancelStoresNothing()
{
    Counter k(true, true);
    k.scan(QStringLiteral("750arroz"));
    const QString status = k.ws()->statusText();
    for (const char* name : {"cashDialog", "cardDialog"}) {
        if (QByteArray(name) == "cashDialog") k.ws()->_showChangeDialog();
        else k.ws()->_showCardPaymentDialog();
        QVERIFY(openDialog(QString::fromLatin1(name)));
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
        settle();
        QVERIFY2(!openDialog(QString::fromLatin1(name)), name);
    }
    QCOMPARE(k.count("sales"), 0);
    QCOMPARE(cartLines(k.cart()), QStringList{"Arrozx1"});
    QCOMPARE(k.ws()->statusText(), status);
    QCOMPARE(QApplication::focusWidget(), k.field());
}

void TestPosScreen::manualCharge()
{
    Counter k;
    k.ws()->button(PosAccountWorkspace::Action::CobroManual)->click();
    AppDialog* d = openDialog("manualChargeDialog");
    QVERIFY(d);
    QCOMPARE(d->findChild<QLabel*>("dialogTitle")->text(), QStringLiteral("Cobro Manual (Cuenta 1)"));
    QCOMPARE(d->confirmButton()->text(), QStringLiteral("Agregar al Carrito"));
    auto* description = d->findChild<QLineEdit*>("descriptionField");
    auto* price = d->findChild<QLineEdit*>("priceField");
    QCOMPARE(QApplication::focusWidget(), description);
    QTest::keyClicks(description, QStringLiteral("  Queso  "));
    QTest::keyClick(description, Qt::Key_Return); // moves on, adds nothing
    QCOMPARE(QApplication::focusWidget(), price);
    QVERIFY(k.cart().value().isEmpty());
    QTest::keyClicks(price, QStringLiteral("45"));
    QTest::keyClick(price, Qt::Key_Return);
    settle();
    QVERIFY(!openDialog("manualChargeDialog"));
    QCOMPARE(k.ws()->statusText(), QStringLiteral("✓ Queso — $45.00 agregado"));
    QCOMPARE(QApplication::focusWidget(), k.field());

    // The same charge again is a line of its own.
    AppDialog* again = k.ws()->_showManualChargeDialog();
    again->findChild<QLineEdit*>("descriptionField")->setText(QStringLiteral("Queso"));
    again->findChild<QLineEdit*>("priceField")->setText(QStringLiteral("45"));
    again->confirm();
    settle();
    const QList<CartItem>& lines = k.cart().value();
    QCOMPARE(lines.size(), 2);
    for (const CartItem& line : lines) {
        QVERIFY(line.producto.id.startsWith(QStringLiteral("manual_")));
        QCOMPARE(line.producto.nombre, QStringLiteral("Queso"));
        QCOMPARE(line.producto.codigo_barras, QStringLiteral("MANUAL"));
        QCOMPARE(line.producto.stock, qint64(999));
        QCOMPARE(line.producto.precio_venta, 45.0);
        QCOMPARE(line.producto.precio_compra, 40.5);
        QCOMPARE(line.cantidad, qint64(1));
    }
    QVERIFY(lines[0].producto.id != lines[1].producto.id);
}

void TestPosScreen::badManualPrice_data()
{
    QTest::addColumn<QString>("description");
    QTest::addColumn<QString>("price");
    QTest::addColumn<bool>("accepted");
    for (const char* bad : {"", "abc", "1,5", "-1", "0", "nan", "inf", "1e309", "99999999999", "12.345"})
        QTest::newRow(bad[0] ? bad : "empty") << "Queso" << QString::fromLatin1(bad) << false;
    QTest::newRow("blank description") << "   " << "12.5" << false;
    QTest::newRow("blanks around 12.5") << "Queso" << " 12.5 " << true;
}

void TestPosScreen::badManualPrice()
{
    QFETCH(QString, description);
    QFETCH(QString, price);
    QFETCH(bool, accepted);
    Counter k;
    AppDialog* d = k.ws()->_showManualChargeDialog();
    d->findChild<QLineEdit*>("descriptionField")->setText(description);
    d->findChild<QLineEdit*>("priceField")->setText(price);
    QTest::keyClick(d->findChild<QLineEdit*>("priceField"), Qt::Key_Return);
    settle();
    if (accepted) {
        QCOMPARE(cartLines(k.cart()), QStringList{"Quesox1"});
        QCOMPARE(k.cart().value().first().producto.precio_venta, 12.5);
    } else {
        QVERIFY(k.cart().value().isEmpty());
        QVERIFY(openDialog("manualChargeDialog"));
        QCOMPARE(noticeText(k.screen), QStringLiteral("Ingrese descripción y precio válido"));
        QCOMPARE(currentNotice(k.screen)->background(), noticeColor(NoticeColor::Red));
        QCOMPARE(d->findChild<QLineEdit*>("priceField")->text(), price); // the dialog keeps its contents
        d->cancelButton()->click();
    }
}

void TestPosScreen::bulkSuggestions()
{
    Counter k;
    BulkProductsNotifier& bulk = k.c().bulkProductsProvider();
    bulk.addProduct(BulkProduct{QStringLiteral("1"), QStringLiteral("Azúcar"), 28});
    bulk.addProduct(BulkProduct{QStringLiteral("2"), QStringLiteral("Jamón"), 120});
    bulk.addProduct(BulkProduct{QStringLiteral("3"), QStringLiteral("Queso Oaxaca"), 150});
    AppDialog* d = active(k.ws()->_showManualChargeDialog());
    auto* description = d->findChild<QLineEdit*>("descriptionField");
    auto* price = d->findChild<QLineEdit*>("priceField");
    auto* list = d->findChild<QListWidget*>("bulkSuggestions");
    QAction* scale = d->findChild<QAction*>("bulkIndicator");
    QVERIFY(scale);
    QCOMPARE(scale->toolTip(), QStringLiteral("Productos a granel registrados"));
    settle();
    QVERIFY(list->isVisible());
    QCOMPARE(list->count(), 3); // empty text: every bulk product
    QTest::keyClicks(description, QStringLiteral("QUE"));
    QCOMPARE(list->count(), 1);
    QCOMPARE(list->item(0)->text(), QStringLiteral("Queso Oaxaca"));
    description->clear();
    QTest::keyClicks(description, QStringLiteral("az"));
    QTest::keyClick(description, Qt::Key_Down);
    QCOMPARE(QApplication::focusWidget(), list);
    QTest::keyClick(list, Qt::Key_Return);
    QCOMPARE(description->text(), QStringLiteral("Azúcar"));
    QCOMPARE(price->text(), QStringLiteral("28.00"));
    QCOMPARE(price->selectedText(), QStringLiteral("28.00"));
    QCOMPARE(QApplication::focusWidget(), price);
    settle();
    QVERIFY(!list->isVisible()); // only while the description has the focus
    QTest::keyClicks(price, QStringLiteral("30"));
    QCOMPARE(price->text(), QStringLiteral("30"));
    QTest::keyClick(price, Qt::Key_Return);
    settle();
    QCOMPARE(k.cart().value().first().producto.precio_venta, 30.0);
    QCOMPARE(k.cart().value().first().producto.nombre, QStringLiteral("Azúcar"));
}

void TestPosScreen::failedBulkLoadStillOpensTheDialog()
{
    Counter k;
    k.t.db().execute(QStringLiteral("ALTER TABLE bulk_products RENAME TO bulk_away"));
    AppDialog* d = nullptr;
    k.ws()->button(PosAccountWorkspace::Action::CobroManual)->click();
    d = openDialog("manualChargeDialog");
    QVERIFY(d);
    QCOMPARE(d->findChild<QListWidget*>("bulkSuggestions")->count(), 0);
    QVERIFY(!d->findChild<QAction*>("bulkIndicator"));
    d->findChild<QLineEdit*>("descriptionField")->setText(QStringLiteral("Chiles"));
    d->findChild<QLineEdit*>("priceField")->setText(QStringLiteral("15"));
    d->confirm();
    QCOMPARE(cartLines(k.cart()), QStringList{"Chilesx1"});
}

void TestPosScreen::creditSaleNewAccount()
{
    Counter k;
    k.scan(QStringLiteral("750arroz"));
    k.scan(QStringLiteral("750arroz"));
    k.ws()->button(PosAccountWorkspace::Action::Fiado)->click();
    AppDialog* d = openDialog("fiadoDialog");
    QVERIFY(d);
    QCOMPARE(d->findChild<QLabel*>("dialogTitle")->text(), QStringLiteral("Venta a Fiado (Cuenta 1)"));
    QCOMPARE(d->width(), 420);
    QCOMPARE(d->findChild<QLabel*>("amountCaption")->text(), QStringLiteral("Monto a agregar a fiado:"));
    QCOMPARE(d->findChild<QLabel*>("amountValue")->text(), QStringLiteral("$25.00"));
    auto* existing = d->findChild<QPushButton*>("existingAccountOption");
    QCOMPARE(existing->text(), QStringLiteral("Cuenta Existente (0)"));
    QVERIFY(!existing->isEnabled());
    QVERIFY(d->findChild<QPushButton*>("newAccountOption")->isChecked());
    QCOMPARE(d->confirmButton()->text(), QStringLiteral("Abrir Nueva Cuenta"));
    auto* name = d->findChild<QLineEdit*>("clientNameField");
    QCOMPARE(QApplication::focusWidget(), name);
    QTest::keyClicks(name, QStringLiteral("   "));
    QTest::keyClick(name, Qt::Key_Return);
    QCOMPARE(noticeText(k.screen), QStringLiteral("Ingrese el nombre del cliente"));
    QVERIFY(openDialog("fiadoDialog"));
    QCOMPARE(k.count("sales"), 0);
    typeText(name, QStringLiteral("Juan Pérez "));
    QTest::keyClick(name, Qt::Key_Return);
    settle();
    QVERIFY(!openDialog("fiadoDialog"));
    const Row sale = k.one("SELECT * FROM sales");
    QCOMPARE(sale.value("tipo_pago").toString(), QStringLiteral("fiado"));
    const Row debt = k.one("SELECT * FROM debts");
    QCOMPARE(debt.value("nombre_cliente").toString(), QStringLiteral("Juan Pérez"));
    QCOMPARE(debt.value("monto_original").toDouble(), 25.0);
    QCOMPARE(debt.value("monto_pendiente").toDouble(), 25.0);
    QCOMPARE(debt.value("id_venta").toString(), sale.value("id").toString());
    QCOMPARE(k.count("cash_movements"), 0);
    QCOMPARE(money::stockOf(k.t, "arroz"), 8);
    QVERIFY(k.cart().value().isEmpty());
    QCOMPARE(k.ws()->statusText(), QStringLiteral("✓ Nueva cuenta fiado: Juan Pérez"));
    QCOMPARE(noticeText(k.screen), QStringLiteral("Nueva cuenta de fiado creada (Cuenta 1): Juan Pérez"));
    QCOMPARE(currentNotice(k.screen)->background(), QColor(0xF5A623));
}

void TestPosScreen::creditSaleExistingAccount()
{
    Counter k;
    DebtRepository& debts = k.c().debtRepositoryProvider();
    debts.createDebt(QStringLiteral("v1"), QStringLiteral("Zoila Rosa"), 10);
    const Debt ana = debts.createDebt(QStringLiteral("v2"), QStringLiteral("Ana MARÍA Luna"), 80);
    const Debt beto = debts.createDebt(QStringLiteral("v3"), QStringLiteral("Beto"), 5);
    debts.markAsPaid(beto.id, QStringLiteral("efectivo")); // paid accounts come last
    k.cart().addProduct(money::product("caja", "Caja", 5, 120.0));
    AppDialog* d = k.ws()->_processFiado();
    QVERIFY(d->findChild<QPushButton*>("existingAccountOption")->isChecked());
    QCOMPARE(d->findChild<QPushButton*>("existingAccountOption")->text(), QStringLiteral("Cuenta Existente (3)"));
    QCOMPARE(d->confirmButton()->text(), QStringLiteral("Sumar a Cuenta"));
    auto* list = d->findChild<QListWidget*>("debtList");
    QStringList names;
    for (int i = 0; i < list->count(); ++i) names << list->item(i)->text();
    QCOMPARE(names, (QStringList{"Ana MARÍA Luna", "Zoila Rosa", "Beto"}));
    QVERIFY(list->item(0)->data(Qt::UserRole + 3).toBool()); // the first is selected
    QCOMPARE(list->item(0)->data(Qt::UserRole + 1).toString(), QStringLiteral("Actual: $80.00  →  Nuevo: $200.00"));
    QCOMPARE(list->item(2)->data(Qt::UserRole + 1).toString(), QStringLiteral("Actual: $0.00  →  Nuevo: $120.00"));

    auto* search = d->findChild<QLineEdit*>("debtSearchField");
    QCOMPARE(search->placeholderText(), QStringLiteral("Buscar cliente registrado..."));
    typeText(search, QStringLiteral("maría"));
    QCOMPARE(list->count(), 1);
    QCOMPARE(d->findChild<QPushButton*>("existingAccountOption")->text(), QStringLiteral("Cuenta Existente (3)"));
    search->setText(QStringLiteral("nadie"));
    QVERIFY(d->findChild<QLabel*>("noDebtsLabel")->isVisible());
    // The selection survives the search that hides it.
    d->confirm();
    settle();
    const Row row = k.one(QStringLiteral("SELECT * FROM debts WHERE id = '%1'").arg(ana.id));
    QCOMPARE(row.value("monto_pendiente").toDouble(), 200.0);
    QVERIFY(row.value("id_venta").toString().startsWith(QStringLiteral("v2,")));
    QCOMPARE(k.ws()->statusText(), QStringLiteral("✓ Sumado a cuenta de Ana MARÍA Luna"));
    QCOMPARE(noticeText(k.screen), QStringLiteral("+$120.00 sumado a la cuenta de Ana MARÍA Luna"));
    QCOMPARE(k.count("debts"), 3);

    // A paid account chosen by key reopens.
    k.cart().addProduct(money::product("caja", "Caja", 5, 120.0));
    d = k.ws()->_processFiado();
    search = d->findChild<QLineEdit*>("debtSearchField");
    QTest::keyClick(search, Qt::Key_Down);
    QTest::keyClick(search, Qt::Key_Down);
    QTest::keyClick(search, Qt::Key_Return);
    settle();
    const Row paid = k.one(QStringLiteral("SELECT * FROM debts WHERE id = '%1'").arg(beto.id));
    QCOMPARE(paid.value("pagado").toInt(), 0);
    QCOMPARE(paid.value("monto_pendiente").toDouble(), 120.0);
}

void TestPosScreen::creditAccountDeletedMeanwhile()
{
    Counter k;
    const Debt ana = k.c().debtRepositoryProvider().createDebt(QStringLiteral("v1"), QStringLiteral("Ana"), 80);
    k.scan(QStringLiteral("750arroz"));
    AppDialog* d = k.ws()->_processFiado();
    k.c().debtRepositoryProvider().deleteDebt(ana.id);
    const QList<qint64> before = k.footprint();
    d->confirm();
    settle();
    QCOMPARE(k.ws()->statusText(), QStringLiteral("Error: La cuenta de fiado ya no existe"));
    QCOMPARE(k.footprint(), before);
    QCOMPARE(cartLines(k.cart()), QStringList{"Arrozx1"});
    QVERIFY(k.ws()->button(PosAccountWorkspace::Action::Fiado)->isEnabled());
}

void TestPosScreen::creditSaleWithRegisterClosed()
{
    Counter k(false);
    k.scan(QStringLiteral("750arroz"));
    AppDialog* d = k.ws()->_processFiado();
    d->findChild<QLineEdit*>("clientNameField")->setText(QStringLiteral("Juan"));
    const QList<qint64> before = k.footprint();
    d->confirm();
    settle();
    QCOMPARE(k.ws()->statusText(), QStringLiteral("Error: No hay caja abierta"));
    QCOMPARE(k.footprint(), before);
    QCOMPARE(cartLines(k.cart()), QStringList{"Arrozx1"});

    // Cancelling leaves everything as it was.
    const QString status = k.ws()->statusText();
    d = k.ws()->_processFiado();
    d->cancelButton()->click();
    settle();
    QCOMPARE(k.ws()->statusText(), status);
    QVERIFY(!k.ws()->isProcessing());
}

void TestPosScreen::shortcuts()
{
    Counter k(true, false);
    using A = PosAccountWorkspace::Action;
    QCOMPARE(k.ws()->button(A::Cobrar)->toolTip(), QStringLiteral("Cobrar (F5)"));
    QCOMPARE(k.ws()->button(A::Fiado)->toolTip(), QStringLiteral("Venta a Fiado (F7)"));
    QCOMPARE(k.ws()->button(A::CobroManual)->toolTip(), QStringLiteral("Cobro Manual (F8)"));
    QVERIFY(k.field(0)->toolTip().contains(QStringLiteral("Ctrl+1")));

    // Ctrl+2 turns the second space on and puts the keys in its field.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_2, Qt::ControlModifier);
    QVERIFY(k.c().secondSpaceActiveProvider().value());
    QVERIFY(k.ws(1));
    QCOMPARE(QApplication::focusWidget(), k.field(1));
    QVERIFY(k.field(1)->toolTip().contains(QStringLiteral("Ctrl+2")));
    // F5 acts on Cuenta 2, and only when its button is enabled.
    k.cart(0).addProduct(money::product("arroz", "Arroz", 10, 12.50));
    QTest::keyClick(k.field(1), Qt::Key_F5);
    QVERIFY(!openDialog("cashDialog"));
    k.scan(QStringLiteral("750frijol"), 1);
    QTest::keyClick(k.field(1), Qt::Key_F5);
    AppDialog* d = openDialog("cashDialog");
    QVERIFY(d);
    QCOMPARE(d->findChild<QLabel*>("dialogTitle")->text(), QStringLiteral("Cobrar Venta (Cuenta 2)"));
    // Keys of the counter are the dialog's while it is open.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_F7);
    QVERIFY(!openDialog("fiadoDialog"));
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
    settle();
    QVERIFY(!openDialog("cashDialog"));
    QCOMPARE(QApplication::focusWidget(), k.field(1));

    QTest::keyClick(QApplication::focusWidget(), Qt::Key_1, Qt::ControlModifier);
    QCOMPARE(QApplication::focusWidget(), k.field(0));
    QTest::keyClick(k.field(0), Qt::Key_F6); // card payment is off
    QVERIFY(!openDialog("cardDialog"));
    QTest::keyClick(k.field(0), Qt::Key_F7);
    d = openDialog("fiadoDialog");
    QVERIFY(d);
    QCOMPARE(d->findChild<QLabel*>("dialogTitle")->text(), QStringLiteral("Venta a Fiado (Cuenta 1)"));
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
    settle();
    QTest::keyClick(k.field(0), Qt::Key_F8);
    d = openDialog("manualChargeDialog");
    QVERIFY(d);
    QCOMPARE(d->findChild<QLabel*>("dialogTitle")->text(), QStringLiteral("Cobro Manual (Cuenta 1)"));
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
    settle();

    // Focus on a cart line of Cuenta 2 makes it the one F5 acts on.
    k.ws(1)->findChildren<CartItemWidget*>().first()->increaseButton()->setFocus();
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_F5);
    d = openDialog("cashDialog");
    QVERIFY(d);
    QCOMPARE(d->findChild<QLabel*>("dialogTitle")->text(), QStringLiteral("Cobrar Venta (Cuenta 2)"));
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
    settle();
    QCOMPARE(k.count("sales"), 0);
}

// The day the counter was built for: signing in, scanning, cash with change, a card sale in
// Cuenta 2 while Cuenta 1 holds a cart, and that cart on credit, without touching the mouse.
void TestPosScreen::keyboardOnlyDay()
{
    TestDb t;
    t.db().execute(QStringLiteral("DELETE FROM products"));
    money::storeProduct(t, "arroz", "Arroz", 10, 12.50);
    money::storeProduct(t, "frijol", "Frijol", 5, 7.25);
    money::storeProduct(t, "aceite", "Aceite", 8, 35.00);
    t.db().execute(QStringLiteral("UPDATE products SET codigo_barras = '7501' WHERE id = 'arroz'"));
    t.db().execute(QStringLiteral("UPDATE products SET codigo_barras = '7502' WHERE id = 'frijol'"));
    t.db().execute(QStringLiteral("UPDATE products SET codigo_barras = '7503' WHERE id = 'aceite'"));
    t.container->cashSessionProvider().openSession(money::user(t, "cajero").id, 500);
    t.container->cardPaymentEnabledProvider().setEnabled(true);
    CaxoraApp app(*t.container);
    app.resize(1366, 768);
    app.show();
    QApplication::setActiveWindow(&app);
    QVERIFY(QTest::qWaitForWindowActive(&app));
    auto keys = [](const QString& text) { QTest::keyClicks(QApplication::focusWidget(), text); };
    auto key = [](Qt::Key k, Qt::KeyboardModifiers m = {}) { QTest::keyClick(QApplication::focusWidget(), k, m); };

    app.currentScreen()->findChild<QLineEdit*>("usuarioField")->setFocus();
    keys(QStringLiteral("cajero"));
    key(Qt::Key_Tab);
    keys(QString::fromLatin1(TestDb::kCashierPassword));
    key(Qt::Key_Return);
    QVERIFY(waitUntil([&] { return qobject_cast<MainShell*>(app.currentScreen()); }));
    QVERIFY(waitUntil([&] {
        QWidget* f = QApplication::focusWidget();
        return f && f->objectName() == QLatin1String("searchField");
    }));

    // Three scans, cash with change.
    for (const char* code : {"7501", "7502", "7503"}) {
        keys(QString::fromLatin1(code));
        key(Qt::Key_Return);
    }
    key(Qt::Key_F5);
    QVERIFY(openDialog("cashDialog"));
    keys(QStringLiteral("100"));
    key(Qt::Key_Return);
    settle();

    // Cuenta 1 holds a cart while Cuenta 2 pays by card.
    keys(QStringLiteral("7501"));
    key(Qt::Key_Return);
    keys(QStringLiteral("7501"));
    key(Qt::Key_Return);
    key(Qt::Key_2, Qt::ControlModifier);
    keys(QStringLiteral("7503"));
    key(Qt::Key_Return);
    key(Qt::Key_F6);
    QVERIFY(openDialog("cardDialog"));
    key(Qt::Key_Return); // the confirm button has the focus
    settle();

    // Back to Cuenta 1: its cart on credit for a new customer.
    key(Qt::Key_1, Qt::ControlModifier);
    key(Qt::Key_F7);
    QVERIFY(openDialog("fiadoDialog"));
    typeText(QApplication::focusWidget(), QStringLiteral("Doña Lupe"));
    key(Qt::Key_Return);
    settle();

    auto rows = [&](const QString& sql) { return t.db().query(sql); };
    const QList<Row> sales = rows(QStringLiteral("SELECT id, total, tipo_pago FROM sales ORDER BY fecha, total"));
    QCOMPARE(sales.size(), 3);
    QStringList kinds;
    for (const Row& s : sales) kinds << QStringLiteral("%1 %2").arg(s.value("tipo_pago").toString()).arg(s.value("total").toDouble());
    kinds.sort();
    QCOMPARE(kinds, (QStringList{"efectivo 54.75", "fiado 25", "tarjeta 35"}));
    QCOMPARE(money::count(t, "sale_items"), 5);
    QCOMPARE(money::stockOf(t, "arroz"), 7);
    QCOMPARE(money::stockOf(t, "frijol"), 4);
    QCOMPARE(money::stockOf(t, "aceite"), 6);
    const QList<Row> movements = rows(QStringLiteral("SELECT monto, metodo_pago FROM cash_movements ORDER BY monto"));
    QCOMPARE(movements.size(), 2);
    QCOMPARE(movements[0].value("metodo_pago").toString(), QStringLiteral("tarjeta"));
    QCOMPARE(movements[1].value("monto").toDouble(), 54.75);
    const QList<Row> debts = rows(QStringLiteral("SELECT * FROM debts"));
    QCOMPARE(debts.size(), 1);
    QCOMPARE(debts[0].value("nombre_cliente").toString(), QStringLiteral("Doña Lupe"));
    QCOMPARE(debts[0].value("monto_pendiente").toDouble(), 25.0);
    QVERIFY(t.container->cartByAccountProvider(0).value().isEmpty());
    QVERIFY(t.container->cartByAccountProvider(1).value().isEmpty());
}

QTEST_MAIN(TestPosScreen)
#include "tst_pos_screen.moc"
