/*
 * Qt Test suite that drives the point-of-sale counter through the Counter fixture, by typing,
 * scanning, clicking and pressing shortcut keys. Each test starts from a fresh Counter or TestDb.
 * After acting, it waits with settle or waitUntil. It then checks the workspace widgets, the
 * per-account cart providers, the focus widget and the database rows. Several tests switch on the
 * second account space and check that each workspace, its buttons and the focus follow that
 * account. The last test runs the whole app from login, without the mouse.
 */
#include "pos_fixture.h"
#include "providers/inventory_provider.h"

// Each slot is independent. A slot with a _data partner runs once per data row.
class TestPosScreen : public QObject {
    Q_OBJECT
private slots:
    void headerFollowsTheRegister();
    void searchStartsAtTheSecondCharacter();
    void resultsFollowStockChangedElsewhere();
    void resultsByKeyboardAndClick();
    void scan_data();
    void scan();
    void searchAndScanFailuresAreCaught();
    void restockCodeAtTheCounter();
    void enablingAndCancelarVenta();
    void cartLineButtons();
    void buttonsGiveTheFocusBack_data();
    void buttonsGiveTheFocusBack();
    void badgeAndSecondSpace();
    void compactBelow620_data();
    void compactBelow620();
    void cardButtonsFollowTheSetting();
    void shortcuts();
    void keyboardOnlyDay();
};

void TestPosScreen::headerFollowsTheRegister()
{
    // The header below reads closed, so this Counter starts without an open register session.
    Counter k(false);
    QCOMPARE(k.screen->registerStateText(), QStringLiteral("Caja cerrada — Abra la caja para vender"));
    // Opening a session through the provider updates the header with no reload.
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
    // One character searches nothing. The second character makes "Ar", which matches only Arroz in
    // the fixture catalog.
    QTest::keyClicks(k.field(), QStringLiteral("A"));
    QVERIFY(!ws->resultsVisible());
    QVERIFY(ws->searchResults().isEmpty());
    QTest::keyClicks(k.field(), QStringLiteral("r"));
    QVERIFY(ws->resultsVisible());
    QVERIFY(ws->resultsView()->isVisible());
    QCOMPARE(ws->searchResults().size(), 1);
    QCOMPARE(ws->searchResults().first().nombre, QStringLiteral("Arroz"));
    const QModelIndex first = ws->resultsView()->model()->index(0, 0);
    // UserRole + 1 holds each row's subtitle, which gives the stock and the price.
    QCOMPARE(first.data(Qt::UserRole + 1).toString(), QStringLiteral("Stock: 10 | $12.50"));
    QTest::keyClick(k.field(), Qt::Key_Backspace);
    QVERIFY(!ws->resultsVisible());
    QVERIFY(!ws->resultsView()->isVisible());
    // A text that matches nothing shows no list.
    QTest::keyClicks(k.field(), QStringLiteral("zzz"));
    QVERIFY(!ws->resultsVisible());
}

void TestPosScreen::resultsFollowStockChangedElsewhere()
{
    Counter k;
    PosAccountWorkspace* ws = k.ws();
    QTest::keyClicks(k.field(), QStringLiteral("a"));
    QTest::keyClicks(k.field(), QStringLiteral("r"));
    QCOMPARE(ws->searchResults().size(), 1);
    // The cursor is placed on the first row so the test can check that it survives the reload.
    ws->resultsView()->setFocus();
    ws->resultsView()->setCurrentIndex(ws->resultsView()->model()->index(0, 0));
    // As a phone's restock does: the stock changes in the file, then the list is read again.
    k.t.db().execute(QStringLiteral("UPDATE products SET stock = stock + 5 WHERE id = 'arroz'"));
    // The reload refreshes the open results in place: stock 10 + 5 becomes 15, and the typed text
    // is kept.
    k.c().inventoryProvider().loadProducts();
    const QModelIndex first = ws->resultsView()->model()->index(0, 0);
    QCOMPARE(first.data(Qt::UserRole + 1).toString(), QStringLiteral("Stock: 15 | $12.50"));
    QCOMPARE(ws->resultsView()->currentIndex().row(), 0); // the cashier's place in the list stays
    QCOMPARE(k.field()->text(), QStringLiteral("ar"));
}

void TestPosScreen::resultsByKeyboardAndClick()
{
    Counter k;
    PosAccountWorkspace* ws = k.ws();
    // "eit" matches only Aceite.
    QTest::keyClicks(k.field(), QStringLiteral("eit")); // Aceite
    QCOMPARE(ws->searchResults().size(), 1);
    // Low stock (4 or less) is drawn red.
    QCOMPARE(ws->resultsView()->model()->index(0, 0).data(Qt::UserRole + 2).value<QColor>(), QColor(0xE53935));
    // Down moves the keys from the field into the list. Return there adds the current row, then
    // clears the field, hides the list and refocuses the field.
    QTest::keyClick(k.field(), Qt::Key_Down);
    QCOMPARE(QApplication::focusWidget(), ws->resultsView());
    QTest::keyClick(ws->resultsView(), Qt::Key_Return);
    QCOMPARE(cartLines(k.cart()), QStringList{"Aceitex1"});
    QCOMPARE(ws->statusText(), QStringLiteral("✓ Aceite agregado"));
    QCOMPARE(k.field()->text(), QString());
    QVERIFY(!ws->resultsVisible());
    QCOMPARE(QApplication::focusWidget(), k.field());

    // "750" is the start of every fixture barcode, so all five products match, sorted by name.
    QTest::keyClicks(k.field(), QStringLiteral("750"));
    QCOMPARE(ws->searchResults().size(), 5);
    QListView* view = ws->resultsView();
    // Layout must finish before visualRect gives the second row's real position.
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
    // Scanning the same barcode again raises that line's quantity instead of adding a second line.
    QTest::newRow("same barcode twice") << QStringList{"750arroz", "750arroz"} << "✓ Arroz agregado"
                                        << QStringList{"Arrozx2"};
    // Blanks around a scan are trimmed before lookup.
    QTest::newRow("blanks around") << QStringList{"  750frijol  "} << "✓ Frijol agregado" << QStringList{"Frijolx1"};
    // 111222 is a barcode the fixture does not sell, so it is reported as not found.
    QTest::newRow("inactive barcode") << QStringList{"111222"} << "No se encontró: 111222" << QStringList{};
    QTest::newRow("part of a name: first by name") << QStringList{"ce"} << "✓ Aceite agregado"
                                                   << QStringList{"Aceitex1"};
    // The not-found status repeats the input with its blanks kept.
    QTest::newRow("unknown, as typed") << QStringList{" nada "} << "No se encontró:  nada " << QStringList{};
    // The restock prefix is only recognised in upper case. In lower case the text is treated as an
    // ordinary scan.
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
    // The status line's isError property is true exactly for the "No se encontró" statuses.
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
    // Renaming the table makes every products query fail until it is renamed back.
    k.t.db().execute(QStringLiteral("ALTER TABLE products RENAME TO products_away"));
    // The search reads the product list in memory; once a reload has failed it asks the table.
    k.c().inventoryProvider().loadProducts();
    // "Arr" now reaches the missing table. The error is shown with an "Error: " prefix and without
    // the exception text.
    QTest::keyClicks(k.field(), QStringLiteral("r"));
    QVERIFY(ws->statusText().startsWith(QStringLiteral("Error: ")));
    QVERIFY(!ws->statusText().contains(QStringLiteral("Exception:")));
    QCOMPARE(ws->searchResults().size(), 1); // the previous results stay
    QVERIFY(ws->resultsVisible());

    k.field()->clear();
    // The failed scan adds nothing to the cart but still clears the field.
    k.scan(QStringLiteral("750arroz"));
    QVERIFY(ws->statusText().startsWith(QStringLiteral("Error: ")));
    QVERIFY(k.cart().value().isEmpty());
    QCOMPARE(k.field()->text(), QString());

    // Once the table is back, scans work again with no explicit reload.
    k.t.db().execute(QStringLiteral("ALTER TABLE products_away RENAME TO products"));
    k.scan(QStringLiteral("750arroz"));
    QCOMPARE(ws->statusText(), QStringLiteral("✓ Arroz agregado"));
}

void TestPosScreen::restockCodeAtTheCounter()
{
    Counter k;
    // The cart and status are set first, so the test can show that a restock code leaves both
    // alone.
    k.cart(0).addProduct(money::product("frijol", "Frijol", 5, 7.25));
    k.scan(QStringLiteral("750arroz"));
    const QString status = k.ws()->statusText();
    // The prefix is upper case with leading blanks, followed by a JSON list of id and q. Arroz
    // goes 10 + 5 = 15 and aceite 3 + 3 = 6, and the notice adds 5 + 3 = 8.
    k.scan(QStringLiteral("  RESTOCK:[{\"id\":\"arroz\",\"q\":5},{\"id\":\"aceite\",\"q\":3}]"));
    QCOMPARE(money::stockOf(k.t, "arroz"), 15);
    QCOMPARE(money::stockOf(k.t, "aceite"), 6);
    QCOMPARE(noticeText(k.screen), QStringLiteral("Reabastecimiento aplicado: +8 unidades en inventario."));
    QCOMPARE(currentNotice(k.screen)->background(), noticeColor(NoticeColor::Green));
    QCOMPARE(k.ws()->statusText(), status);
    QCOMPARE(cartLines(k.cart()), (QStringList{"Frijolx1", "Arrozx1"}));
    QCOMPARE(k.field()->text(), QString());

    // A bad element refuses the whole code: nothing is applied.
    k.scan(QStringLiteral("RESTOCK:[{\"id\":\"arroz\",\"q\":5},{\"id\":\"aceite\",\"q\":2.5}]"));
    QCOMPARE(money::stockOf(k.t, "arroz"), 15);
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
    // With an empty cart, only Cobro Manual and the scan field accept input.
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
    // "prod." counts cart lines.
    QCOMPARE(child<QLabel>(ws, "linesLabel")->text(), QStringLiteral("1 prod."));
    ws->button(A::Cancelar)->click();
    QVERIFY(k.cart().value().isEmpty());
    QVERIFY(!ws->button(A::Cancelar)->isEnabled());
    QCOMPARE(child<QLabel>(ws, "totalLabel")->text(), QStringLiteral("$0.00"));
    // After Cancelar Venta, the empty-cart placeholder is back.
    QVERIFY(child<QWidget>(ws, "emptyCart"));
}

void TestPosScreen::cartLineButtons()
{
    Counter k;
    k.scan(QStringLiteral("750arroz"));
    k.scan(QStringLiteral("750frijol"));
    // Only a line visible in the window counts. The lambda returns null when the product has no
    // shown line.
    auto lineOf = [&](const QString& id) -> CartItemWidget* {
        for (auto* w : k.ws()->findChildren<CartItemWidget*>())
            if (w->productId() == id && w->isVisibleTo(&k.window)) return w;
        return nullptr;
    };
    CartItemWidget* arroz = lineOf("arroz");
    QCOMPARE(arroz->findChild<QLabel*>("unitPriceLabel")->text(), QStringLiteral("$12.50 c/u"));
    QCOMPARE(arroz->removeButton()->toolTip(), QStringLiteral("Eliminar"));
    arroz->increaseButton()->setFocus();
    // Two Space presses take Arroz from 1 to 3. That gives 3 × 12.50 = 37.50, and the item total
    // is 3 + 1 Frijol = 4.
    QTest::keyClick(arroz->increaseButton(), Qt::Key_Space);
    QTest::keyClick(arroz->increaseButton(), Qt::Key_Space);
    // The same widget stays; the focus is back in the scan field for the next scan.
    QCOMPARE(lineOf("arroz"), arroz);
    QCOMPARE(QApplication::focusWidget(), k.field());
    QCOMPARE(arroz->findChild<QLabel*>("quantityLabel")->text(), QStringLiteral("3"));
    QCOMPARE(arroz->findChild<QLabel*>("amountLabel")->text(), QStringLiteral("$37.50"));
    QCOMPARE(child<QLabel>(k.ws(), "articulosLabel")->text(), QStringLiteral("4"));
    lineOf("frijol")->decreaseButton()->click(); // one unit: the line goes
    settle();
    QVERIFY(!lineOf("frijol"));
    QCOMPARE(cartLines(k.cart()), QStringList{"Arrozx3"});
    arroz->removeButton()->setFocus();
    // The focused button is removed along with its line.
    arroz->removeButton()->click();
    settle();
    QVERIFY(k.cart().value().isEmpty());
    QCOMPARE(QApplication::focusWidget(), k.field()); // the focus does not vanish with the line
}

// A scanner's Enter lands wherever the focus is: after any counter button has done its work the
// focus is back in the scan field, so the next scan is not that button's second press.
void TestPosScreen::buttonsGiveTheFocusBack_data()
{
    // A button entry is "objectName@where". "@on" first turns the second space on, and "@1" looks
    // the button up in Cuenta 2's workspace.
    QTest::addColumn<QString>("button");
    QTest::addColumn<bool>("byKey"); // Space on the focused button, else a click
    QTest::addColumn<int>("account"); // whose field takes the focus back
    for (bool byKey : {false, true}) {
        const char* how = byKey ? "Space" : "click";
        QTest::addRow("Cancelar Venta, %s", how) << "cancelarButton" << byKey << 0;
        QTest::addRow("Activar 2° Espacio, %s", how) << "secondSpaceButton" << byKey << 0;
        QTest::addRow("Desactivar 2° Espacio, %s", how) << "secondSpaceButton@on" << byKey << 0;
        QTest::addRow("line +, %s", how) << "increaseButton" << byKey << 0;
        QTest::addRow("line -, %s", how) << "decreaseButton" << byKey << 0;
        QTest::addRow("line x, %s", how) << "removeButton" << byKey << 0;
        QTest::addRow("Cuenta 2's line +, %s", how) << "increaseButton@1" << byKey << 1;
        QTest::addRow("Cuenta 2's Cancelar Venta, %s", how) << "cancelarButton@1" << byKey << 1;
    }
}

void TestPosScreen::buttonsGiveTheFocusBack()
{
    QFETCH(QString, button);
    QFETCH(bool, byKey);
    QFETCH(int, account);
    Counter k;
    k.window.resize(1600, 760); // side by side without the compact summary
    // This is the text after '@', or empty when there is none.
    const QString where = button.section(QLatin1Char('@'), 1);
    // Both Desactivar 2° Espacio and any Cuenta 2 button need the second space shown.
    if (account == 1 || where == QLatin1String("on")) k.c().secondSpaceActiveProvider().set(true);
    // Two units are scanned so that a decrease leaves the line in place and every line button
    // exists.
    k.scan(QStringLiteral("750arroz"));
    k.scan(QStringLiteral("750arroz"));
    if (account == 1) {
        // Focusing Cuenta 2's field first makes that account take the scans.
        k.field(1)->setFocus();
        k.scan(QStringLiteral("750arroz"), 1);
        k.scan(QStringLiteral("750arroz"), 1);
    }
    settle();
    // Cuenta 2's buttons are searched in its own workspace. All other buttons, including
    // secondSpaceButton, are searched from the whole screen.
    QWidget* root = account == 1 ? static_cast<QWidget*>(k.ws(1)) : static_cast<QWidget*>(k.screen);
    auto* target = child<QAbstractButton>(root, qPrintable(button.section(QLatin1Char('@'), 0, 0)));
    QVERIFY(target);
    // Focus is set as a mouse would set it, so the click or Space starts from a focused button.
    target->setFocus(Qt::MouseFocusReason);
    if (byKey) QTest::keyClick(target, Qt::Key_Space);
    else QTest::mouseClick(target, Qt::LeftButton);
    settle();
    // The account's workspace must still exist, and its own field must have the keys.
    QVERIFY(k.ws(account));
    QCOMPARE(QApplication::focusWidget(), k.field(account));
}

void TestPosScreen::badgeAndSecondSpace()
{
    Counter k;
    QCOMPARE(k.screen->secondSpaceButton()->text(), QStringLiteral("Activar 2° Espacio"));
    QCOMPARE(k.screen->badgeText(), QString());
    QVERIFY(!k.ws(1));
    // Two Arroz scans make one line, so Cuenta 2 holds 3 lines and 4 units.
    k.cart(1).addProduct(money::product("arroz", "Arroz", 10, 12.50));
    k.cart(1).addProduct(money::product("arroz", "Arroz", 10, 12.50));
    k.cart(1).addProduct(money::product("frijol", "Frijol", 5, 7.25));
    k.cart(1).addProduct(money::product("aceite", "Aceite", 3, 87.50));
    QCOMPARE(k.screen->badgeText(), QStringLiteral("3")); // lines, not units
    // Once Cuenta 2 is shown, the badge clears and the workspaces sit side by side.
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
    // The badge returns with the kept cart's 3 lines.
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
    // Only Cuenta 1 has a cart, so only its Cobrar is enabled, though both are visible.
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
    // This reports true if any push button with that name is visible in the window.
    auto shown = [&](const char* name) {
        for (auto* b : k.screen->findChildren<QPushButton*>(QString::fromLatin1(name)))
            if (b->isVisibleTo(&k.window)) return true;
        return false;
    };
    for (int width : {1240, 1100}) { // both layouts
        k.window.resize(width, 760);
        settle();
        // With card payment off, the workspace has no Tarjeta button at all.
        QVERIFY(!k.ws(0)->button(A::Tarjeta));
        QVERIFY(!shown("tarjetaButton"));
        QVERIFY(!shown("compactTarjetaButton"));
    }
    // F6 does nothing while card payment is off.
    k.field(0)->setFocus();
    QTest::keyClick(k.field(0), Qt::Key_F6);
    QVERIFY(!openDialog("cardDialog"));
    // Turning the setting on brings the card button back with no resize. The compact variant shows
    // at the last width, 1100.
    k.c().cardPaymentEnabledProvider().setEnabled(true);
    QVERIFY(shown("compactTarjetaButton"));
    QVERIFY(k.ws(0)->button(A::Tarjeta)->isEnabled());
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
    // Escape closes the cash dialog, and focus returns to the field it came from.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
    settle();
    QVERIFY(!openDialog("cashDialog"));
    QCOMPARE(QApplication::focusWidget(), k.field(1));

    // Ctrl+1 moves the keys back to Cuenta 1's field.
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
    // F8 opens the manual charge dialog for the account whose field has focus.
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
    // Every dialog was escaped, so no sale was recorded.
    QCOMPARE(k.count("sales"), 0);
}

// The day the counter was built for: signing in, scanning, cash with change, a card sale in
// Cuenta 2 while Cuenta 1 holds a cart, and that cart on credit, without touching the mouse.
void TestPosScreen::keyboardOnlyDay()
{
    TestDb t;
    // A catalog of three products with short barcodes replaces the fixture's products.
    t.db().execute(QStringLiteral("DELETE FROM products"));
    money::storeProduct(t, "arroz", "Arroz", 10, 12.50);
    money::storeProduct(t, "frijol", "Frijol", 5, 7.25);
    money::storeProduct(t, "aceite", "Aceite", 8, 35.00);
    t.db().execute(QStringLiteral("UPDATE products SET codigo_barras = '7501' WHERE id = 'arroz'"));
    t.db().execute(QStringLiteral("UPDATE products SET codigo_barras = '7502' WHERE id = 'frijol'"));
    t.db().execute(QStringLiteral("UPDATE products SET codigo_barras = '7503' WHERE id = 'aceite'"));
    // The register opens with 500, and card payment is on, so F6 works later.
    t.container->cashSessionProvider().openSession(money::user(t, "cajero").id, 500);
    t.container->cardPaymentEnabledProvider().setEnabled(true);
    CaxoraApp app(*t.container);
    app.resize(1366, 768);
    app.show();
    // Key events reach the app only once its window is active.
    QApplication::setActiveWindow(&app);
    QVERIFY(QTest::qWaitForWindowActive(&app));
    auto keys = [](const QString& text) { QTest::keyClicks(QApplication::focusWidget(), text); };
    auto key = [](Qt::Key k, Qt::KeyboardModifiers m = {}) { QTest::keyClick(QApplication::focusWidget(), k, m); };

    // Login is done by keyboard: user, Tab, password, Return.
    app.currentScreen()->findChild<QLineEdit*>("usuarioField")->setFocus();
    keys(QStringLiteral("cajero"));
    key(Qt::Key_Tab);
    keys(QString::fromLatin1(TestDb::kCashierPassword));
    key(Qt::Key_Return);
    // Login completes asynchronously. The test waits for the main shell and then for the scan
    // field to take focus.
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
    // arg() prints the double without trailing zeros, as in "fiado 25". Sorting makes the check
    // independent of the query order.
    for (const Row& s : sales) kinds << QStringLiteral("%1 %2").arg(s.value("tipo_pago").toString()).arg(s.value("total").toDouble());
    kinds.sort();
    QCOMPARE(kinds, (QStringList{"efectivo 54.75", "fiado 25", "tarjeta 35"}));
    // The first sale has three lines, the credit sale has one line for two Arroz, and the card
    // sale has one: 5 in all.
    QCOMPARE(money::count(t, "sale_items"), 5);
    // Arroz 10 - 1 - 2 = 7, frijol 5 - 1 = 4, aceite 8 - 1 - 1 = 6.
    QCOMPARE(money::stockOf(t, "arroz"), 7);
    QCOMPARE(money::stockOf(t, "frijol"), 4);
    QCOMPARE(money::stockOf(t, "aceite"), 6);
    // Only the cash and card sales write movements. Ordered by monto, the card's 35 comes before
    // 54.75.
    const QList<Row> movements = rows(QStringLiteral("SELECT monto, metodo_pago FROM cash_movements ORDER BY monto"));
    QCOMPARE(movements.size(), 2);
    QCOMPARE(movements[0].value("metodo_pago").toString(), QStringLiteral("tarjeta"));
    QCOMPARE(movements[1].value("monto").toDouble(), 54.75);
    const QList<Row> debts = rows(QStringLiteral("SELECT * FROM debts"));
    QCOMPARE(debts.size(), 1);
    QCOMPARE(debts[0].value("nombre_cliente").toString(), QStringLiteral("Doña Lupe"));
    QCOMPARE(debts[0].value("monto_pendiente").toDouble(), 25.0);
    // Both account carts are emptied by the sales that closed them.
    QVERIFY(t.container->cartByAccountProvider(0).value().isEmpty());
    QVERIFY(t.container->cartByAccountProvider(1).value().isEmpty());
}

QTEST_MAIN(TestPosScreen)
#include "tst_pos_screen.moc"
