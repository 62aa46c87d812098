/*
 * Drives the point-of-sale account workspace of a Counter fixture through its checkout dialogs
 * (cash, card, manual charge and credit, "fiado") by clicking buttons, typing keys and calling the
 * workspace's _show and _process helpers. Each test then checks the widgets it finds by object
 * name and the rows left in sales, sale_items, cash_movements and debts. settle() is called after
 * confirming or cancelling, before checking that a dialog is gone or that rows were written.
 * Refusal tests compare k.footprint() before and after, which shows that nothing was stored, and
 * check that the cart and the status line are kept. Counter(false) gives a fixture whose register
 * is closed, which the refusal tests below rely on.
 */
#include "pos_fixture.h"

class TestCheckoutDialogs : public QObject {
    Q_OBJECT
private slots:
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
    void creditChargesOnlyAVisibleAccount_data();
    void creditChargesOnlyAVisibleAccount();
    void creditAccountDeletedMeanwhile();
    void creditSaleWithRegisterClosed();
};

void TestCheckoutDialogs::cashDialogChange_data()
{
    QTest::addColumn<QStringList>("barcodes");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("word");
    QTest::addColumn<QString>("amount");
    QTest::addColumn<bool>("enabled");
    const QStringList aceite{"750aceite"};
    // The "750aceite" product costs 87.50, so 100 received leaves 12.50 change.
    QTest::newRow("87.50 paid with 100") << aceite << "100" << "CAMBIO" << "$12.50" << true;
    // 50 falls short by 87.50 - 50 = 37.50, so the label switches to FALTA and confirming is
    // disabled.
    QTest::newRow("87.50 paid with 50") << aceite << "50" << "FALTA" << "$37.50" << false;
    // Paying the exact total is enough: zero change, enabled.
    QTest::newRow("87.50 paid with 87.5") << aceite << "87.5" << "CAMBIO" << "$0.00" << true;
    // An empty field shows zero change but cannot be confirmed.
    QTest::newRow("nothing typed yet") << aceite << "" << "CAMBIO" << "$0.00" << false;
    // 1.10 + 2.20 is not exactly 3.30 in binary floating point, so these rows show that the
    // comparison works in whole cents: 3.30 pays exactly and 3.29 is one cent short.
    QTest::newRow("1.10 + 2.20 paid with 3.30") << QStringList{"750a110", "750a220"} << "3.30" << "CAMBIO" << "$0.00"
                                                << true;
    QTest::newRow("1.10 + 2.20 paid with 3.29") << QStringList{"750a110", "750a220"} << "3.29" << "FALTA" << "$0.01"
                                                << false;
}

void TestCheckoutDialogs::cashDialogChange()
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
    // The received field takes the focus when the dialog opens, so keyClicks on it matches a
    // cashier typing straight away.
    QCOMPARE(QApplication::focusWidget(), received);
    QTest::keyClicks(received, typed);
    QCOMPARE(d->findChild<QLabel*>("changeWord")->text(), word);
    QCOMPARE(d->findChild<QLabel*>("changeAmount")->text(), amount);
    QCOMPARE(d->confirmButton()->text(), QStringLiteral("Confirmar Cobro"));
    QCOMPARE(d->confirmButton()->isEnabled(), enabled);
    // Enter in the field confirms exactly when the button would.
    QTest::keyClick(received, Qt::Key_Return);
    settle();
    // Return in the field stores a sale and closes the dialog exactly when the button is enabled,
    // and stores nothing otherwise.
    QCOMPARE(k.count("sales"), enabled ? 1 : 0);
    QCOMPARE(openDialog("cashDialog") == nullptr, enabled);
    if (enabled) QCOMPARE(k.one("SELECT tipo_pago FROM sales").value("tipo_pago").toString(), QStringLiteral("efectivo"));
}

void TestCheckoutDialogs::quickAmountsAndLetters()
{
    Counter k;
    // A 620.00 total makes every quick amount, even $500, fall short.
    k.cart().addProduct(money::product("caro", "Caro", 10, 620.0));
    AppDialog* d = active(k.ws()->_showChangeDialog());
    auto* received = d->findChild<QLineEdit*>("receivedField");
    const QStringList labels{"$20", "$50", "$100", "$200", "$500"};
    for (const QString& label : labels)
        QCOMPARE(d->findChild<QPushButton*>(QStringLiteral("quick") + label.mid(1))->text(), label);
    d->findChild<QPushButton*>("quick500")->click();
    QCOMPARE(received->text(), QStringLiteral("500"));
    // The 500 button fills the field, leaving 620 - 500 = 120.00 missing, and the focus stays in
    // the field.
    QCOMPARE(d->findChild<QLabel*>("changeWord")->text(), QStringLiteral("FALTA"));
    QCOMPARE(d->findChild<QLabel*>("changeAmount")->text(), QStringLiteral("$120.00"));
    QCOMPARE(QApplication::focusWidget(), received);
    received->setText(QStringLiteral("abc"));
    // Text that is not a number counts as nothing received, so the whole 620.00 shows as missing
    // and confirming stays disabled.
    QCOMPARE(d->findChild<QLabel*>("changeAmount")->text(), QStringLiteral("$620.00"));
    QVERIFY(!d->confirmButton()->isEnabled());
    d->cancelButton()->click();
}

void TestCheckoutDialogs::badReceivedAmount_data()
{
    QTest::addColumn<QString>("typed");
    QTest::addColumn<bool>("accepted");
    // Rejected inputs: empty, letters, a decimal comma, zero or negative, nan and inf, 1e309
    // (which overflows a double to infinity), an oversized amount and more than two decimals. The
    // empty one needs its own row name because QTest needs a non-empty row name.
    for (const char* bad : {"", "abc", "1,5", "-1", "0", "nan", "inf", "1e309", "99999999999", "12.345"})
        QTest::newRow(bad[0] ? bad : "empty") << QString::fromLatin1(bad) << false;
    // Blanks around a valid amount are accepted; 12.5 covers the 10.00 total.
    QTest::newRow("blanks around 12.5") << " 12.5 " << true;
}

void TestCheckoutDialogs::badReceivedAmount()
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
    // The comma hint is visible exactly when the typed text contains a comma.
    QCOMPARE(d->findChild<QLabel*>("commaHint")->isVisibleTo(d), typed.contains(QLatin1Char(',')));
    QTest::keyClick(received, Qt::Key_Return);
    // Return and then confirm() press twice: an accepted amount still yields a single sale, and a
    // rejected one writes nothing and leaves the dialog open.
    d->confirm();
    settle();
    if (accepted) {
        QCOMPARE(k.count("sales"), 1); // Enter and a second confirm: still one sale
    } else {
        QCOMPARE(k.footprint(), before);
        QVERIFY(openDialog("cashDialog"));
        QCOMPARE(cartLines(k.cart()), QStringList{"Arrozx1"});
        // For bad input the change label shows neither a minus sign nor "nan".
        QVERIFY(!d->findChild<QLabel*>("changeAmount")->text().contains('-'));
        QVERIFY(!d->findChild<QLabel*>("changeAmount")->text().contains(QStringLiteral("nan"), Qt::CaseInsensitive));
        d->cancelButton()->click();
    }
}

void TestCheckoutDialogs::cashSaleEndToEnd()
{
    Counter k;
    k.scan(QStringLiteral("750arroz"));
    k.scan(QStringLiteral("750arroz"));
    // Two arroz at 12.50 and one frijol at 7.25 make 32.25, and 50 - 32.25 = 17.75 change.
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
    // Stock drops by the quantities sold: arroz 10 - 2 = 8, frijol 5 - 1 = 4.
    QCOMPARE(money::stockOf(k.t, "arroz"), 8);
    QCOMPARE(money::stockOf(k.t, "frijol"), 4);
    const Row movement = k.one("SELECT * FROM cash_movements WHERE motivo = 'Venta'");
    QCOMPARE(movement.value("monto").toDouble(), 32.25);
    QCOMPARE(movement.value("metodo_pago").toString(), QStringLiteral("efectivo"));
    // The cash movement's descripcion carries the first eight characters of the sale id.
    QCOMPARE(movement.value("descripcion").toString(), QStringLiteral("Venta #") + sale.value("id").toString().left(8));
    QVERIFY(k.cart().value().isEmpty());
    QCOMPARE(k.ws()->statusText(), QStringLiteral("✓ Venta registrada (Cuenta 1)"));
    QCOMPARE(noticeText(k.screen), QStringLiteral("¡Venta completada en Cuenta 1!"));
    QCOMPARE(currentNotice(k.screen)->background(), QColor(0x4A90D9));
    // After the sale the focus returns to the account's scan field, ready for the next product.
    QCOMPARE(QApplication::focusWidget(), k.field());
}

void TestCheckoutDialogs::onePressStoresOneSale()
{
    Counter k;
    k.scan(QStringLiteral("750arroz"));
    // Held in a QPointer so the check below can tell that the dialog object still exists after the
    // first press.
    QPointer<AppDialog> d = k.ws()->_showChangeDialog();
    d->findChild<QLineEdit*>("receivedField")->setText(QStringLiteral("20"));
    QPushButton* confirm = d->confirmButton();
    confirm->click();
    // The dialog lingers until the event loop deletes it; a second press finds nothing to do.
    QVERIFY(d);
    // The first press disables the button at once; the further click and direct confirm() must add
    // neither a second sale nor a second cash movement.
    QVERIFY(!confirm->isEnabled());
    confirm->click();
    d->confirm();
    settle();
    QCOMPARE(k.count("sales"), 1);
    QCOMPARE(k.count("cash_movements"), 1);
}

void TestCheckoutDialogs::cardSaleEndToEnd()
{
    Counter k(true, true);
    // Turns on the second account space so that workspace and cart index 1 exist.
    k.c().secondSpaceActiveProvider().set(true);
    k.scan(QStringLiteral("750arroz"), 0); // Cuenta 1 keeps its cart
    k.scan(QStringLiteral("750aceite"), 1);
    k.ws(1)->button(PosAccountWorkspace::Action::Tarjeta)->click();
    AppDialog* d = openDialog("cardDialog");
    QVERIFY(d);
    QCOMPARE(d->findChild<QLabel*>("dialogTitle")->text(), QStringLiteral("Pago con Tarjeta (Cuenta 2)"));
    QCOMPARE(d->findChild<QLabel*>("amountCaption")->text(), QStringLiteral("TOTAL A COBRAR"));
    QCOMPARE(d->findChild<QLabel*>("amountValue")->text(), QStringLiteral("$87.50"));
    // The card dialog has nothing to type, so the confirm button gets the focus and Return on it
    // confirms.
    QCOMPARE(QApplication::focusWidget(), d->confirmButton());
    QTest::keyClick(d->confirmButton(), Qt::Key_Return);
    settle();
    const Row sale = k.one("SELECT * FROM sales");
    QCOMPARE(sale.value("tipo_pago").toString(), QStringLiteral("tarjeta"));
    const Row movement = k.one("SELECT * FROM cash_movements WHERE motivo = 'Venta'");
    QCOMPARE(movement.value("metodo_pago").toString(), QStringLiteral("tarjeta"));
    QVERIFY(movement.value("descripcion").toString().endsWith(QStringLiteral(" (Tarjeta)")));
    // The aceite stock drops from 3 to 2, and the other account's cart is left alone.
    QCOMPARE(money::stockOf(k.t, "aceite"), 2);
    QVERIFY(k.cart(1).value().isEmpty());
    QCOMPARE(cartLines(k.cart(0)), QStringList{"Arrozx1"});
    QCOMPARE(k.ws(1)->statusText(), QStringLiteral("✓ Venta registrada (Cuenta 2)"));
    QCOMPARE(noticeText(k.screen), QStringLiteral("¡Venta completada en Cuenta 2!"));
    QCOMPARE(currentNotice(k.screen)->background(), QColor(0x26A69A));
    QCOMPARE(QApplication::focusWidget(), k.field(1));
}

void TestCheckoutDialogs::closedRegisterShowsTheMessage()
{
    Counter k(false);
    k.scan(QStringLiteral("750arroz"));
    AppDialog* d = k.ws()->_showChangeDialog();
    d->findChild<QLineEdit*>("receivedField")->setText(QStringLiteral("100"));
    d->confirmButton()->click();
    settle();
    QCOMPARE(k.ws()->statusText(), QStringLiteral("Error: No hay caja abierta"));
    // The error is flagged through the status line's isError property, and no notice is shown.
    QVERIFY(child<QLabel>(k.ws(), "statusLine")->property("isError").toBool());
    QVERIFY(!currentNotice(k.screen));
    QCOMPARE(cartLines(k.cart()), QStringList{"Arrozx1"});
    QCOMPARE(k.count("sales"), 0);
    // A failed sale must end the processing state, or the Cobrar button would stay disabled.
    QVERIFY(k.ws()->button(PosAccountWorkspace::Action::Cobrar)->isEnabled()); // processing is over
}

void TestCheckoutDialogs::cancelStoresNothing()
{
    Counter k(true, true);
    k.scan(QStringLiteral("750arroz"));
    const QString status = k.ws()->statusText();
    // Both dialogs are opened in turn and closed with Escape on whatever widget has the focus;
    // neither may store anything or change the status line.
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

void TestCheckoutDialogs::manualCharge()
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
    // The blanks around the description are dropped in the status text below.
    QTest::keyClicks(description, QStringLiteral("  Queso  "));
    QTest::keyClick(description, Qt::Key_Return); // moves on, adds nothing
    QCOMPARE(QApplication::focusWidget(), price);
    QVERIFY(k.cart().value().isEmpty());
    QTest::keyClicks(price, QStringLiteral("45"));
    QTest::keyClick(price, Qt::Key_Return);
    settle();
    QVERIFY(!openDialog("manualChargeDialog"));
    // The price is shown with two decimals, 45 as $45.00.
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
        // Each manual line gets an id starting with "manual_", the barcode MANUAL, a stock of 999
        // and quantity 1. The cost price is expected to be 40.5 for a sale price of 45.
        QVERIFY(line.producto.id.startsWith(QStringLiteral("manual_")));
        QCOMPARE(line.producto.nombre, QStringLiteral("Queso"));
        QCOMPARE(line.producto.codigo_barras, QStringLiteral("MANUAL"));
        QCOMPARE(line.producto.stock, qint64(999));
        QCOMPARE(line.producto.precio_venta, 45.0);
        QCOMPARE(line.producto.precio_compra, 40.5);
        QCOMPARE(line.cantidad, qint64(1));
    }
    // Distinct ids keep two identical manual charges as separate cart lines.
    QVERIFY(lines[0].producto.id != lines[1].producto.id);
}

void TestCheckoutDialogs::badManualPrice_data()
{
    QTest::addColumn<QString>("description");
    QTest::addColumn<QString>("price");
    QTest::addColumn<bool>("accepted");
    for (const char* bad : {"", "abc", "1,5", "-1", "0", "nan", "inf", "1e309", "99999999999", "12.345"})
        QTest::newRow(bad[0] ? bad : "empty") << "Queso" << QString::fromLatin1(bad) << false;
    // A description made only of blanks is refused even with a valid price.
    QTest::newRow("blank description") << "   " << "12.5" << false;
    QTest::newRow("blanks around 12.5") << "Queso" << " 12.5 " << true;
}

void TestCheckoutDialogs::badManualPrice()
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
        // A comma in the price gets its own hint about the decimal point; any other refusal gets
        // the general message, both in a red notice.
        QCOMPARE(noticeText(k.screen), price.contains(QLatin1Char(',')) ? QStringLiteral("Use punto decimal, p. ej. 12.50")
                                                                        : QStringLiteral("Ingrese descripción y precio válido"));
        QCOMPARE(currentNotice(k.screen)->background(), noticeColor(NoticeColor::Red));
        QCOMPARE(d->findChild<QLineEdit*>("priceField")->text(), price); // the dialog keeps its contents
        d->cancelButton()->click();
    }
}

void TestCheckoutDialogs::bulkSuggestions()
{
    Counter k;
    BulkProductsNotifier& bulk = k.c().bulkProductsProvider();
    bulk.addProduct(BulkProduct{QStringLiteral("1"), QStringLiteral("Azúcar"), 28});
    bulk.addProduct(BulkProduct{QStringLiteral("2"), QStringLiteral("Jamón"), 120});
    bulk.addProduct(BulkProduct{QStringLiteral("3"), QStringLiteral("Queso Oaxaca"), 150});
    AppDialog* d = active(k.ws()->_showManualChargeDialog());
    auto* description = d->findChild<QLineEdit*>("descriptionField");
    auto* price = d->findChild<QLineEdit*>("priceField");
    // The suggestion list is looked up on the window, not the dialog, because it floats over the
    // dialog.
    auto* list = k.window.findChild<QListWidget*>("bulkSuggestions");
    QVERIFY(list);
    // The indicator action exists only when bulk products could be loaded.
    QAction* scale = d->findChild<QAction*>("bulkIndicator");
    QVERIFY(scale);
    QCOMPARE(scale->toolTip(), QStringLiteral("Productos a granel registrados"));
    settle();
    QVERIFY(list->isVisible());
    QCOMPARE(list->count(), 3); // empty text: every bulk product
    // The list floats under the description: nothing below it moves when it comes and goes.
    const auto placeOf = [&k](QWidget* w) { return QRect(w->mapTo(&k.window, QPoint()), w->size()); };
    const QRect confirmAt = placeOf(d->confirmButton());
    const QRect priceAt = placeOf(price);
    QVERIFY(placeOf(list).top() >= placeOf(description).bottom());
    // "QUE" matches only "Queso Oaxaca", so matching ignores case.
    QTest::keyClicks(description, QStringLiteral("QUE"));
    QCOMPARE(list->count(), 1);
    QCOMPARE(placeOf(d->confirmButton()), confirmAt);
    // The field now reads "QUExyz", which matches nothing.
    QTest::keyClicks(description, QStringLiteral("xyz")); // no match: the list goes
    QVERIFY(!list->isVisible());
    QCOMPARE(placeOf(d->confirmButton()), confirmAt);
    QCOMPARE(placeOf(price), priceAt);
    description->clear();
    QTest::keyClicks(description, QStringLiteral("QUE"));
    QCOMPARE(list->item(0)->text(), QStringLiteral("Queso Oaxaca"));
    description->clear();
    QTest::keyClicks(description, QStringLiteral("az"));
    // Down moves the focus from the description into the list; Return there copies the name and
    // the price, formatted to two decimals, into the fields.
    QTest::keyClick(description, Qt::Key_Down);
    QCOMPARE(QApplication::focusWidget(), list);
    QTest::keyClick(list, Qt::Key_Return);
    QCOMPARE(description->text(), QStringLiteral("Azúcar"));
    QCOMPARE(price->text(), QStringLiteral("28.00"));
    // The suggested price is left selected and focused, so typing "30" replaces it instead of
    // adding to it.
    QCOMPARE(price->selectedText(), QStringLiteral("28.00"));
    QCOMPARE(QApplication::focusWidget(), price);
    settle();
    QVERIFY(!list->isVisible()); // only while the description has the focus
    QTest::keyClicks(price, QStringLiteral("30"));
    QCOMPARE(price->text(), QStringLiteral("30"));
    QTest::keyClick(price, Qt::Key_Return);
    settle();
    // The typed price overrides the suggested 28.00, while the suggested name is kept.
    QCOMPARE(k.cart().value().first().producto.precio_venta, 30.0);
    QCOMPARE(k.cart().value().first().producto.nombre, QStringLiteral("Azúcar"));
}

void TestCheckoutDialogs::failedBulkLoadStillOpensTheDialog()
{
    Counter k;
    // Renaming the table makes loading bulk products fail when the dialog opens.
    k.t.db().execute(QStringLiteral("ALTER TABLE bulk_products RENAME TO bulk_away"));
    AppDialog* d = nullptr;
    k.ws()->button(PosAccountWorkspace::Action::CobroManual)->click();
    d = openDialog("manualChargeDialog");
    QVERIFY(d);
    // With the load failed there are no suggestions and no indicator, but a manual charge still
    // goes into the cart.
    QCOMPARE(k.window.findChild<QListWidget*>("bulkSuggestions")->count(), 0);
    QVERIFY(!d->findChild<QAction*>("bulkIndicator"));
    d->findChild<QLineEdit*>("descriptionField")->setText(QStringLiteral("Chiles"));
    d->findChild<QLineEdit*>("priceField")->setText(QStringLiteral("15"));
    d->confirm();
    QCOMPARE(cartLines(k.cart()), QStringList{"Chilesx1"});
}

void TestCheckoutDialogs::creditSaleNewAccount()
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
    // Two arroz at 12.50 make 25.00.
    QCOMPARE(d->findChild<QLabel*>("amountValue")->text(), QStringLiteral("$25.00"));
    auto* existing = d->findChild<QPushButton*>("existingAccountOption");
    // With no accounts on file the existing-account option is disabled and the new-account option
    // is chosen.
    QCOMPARE(existing->text(), QStringLiteral("Cuenta Existente (0)"));
    QVERIFY(!existing->isEnabled());
    QVERIFY(d->findChild<QPushButton*>("newAccountOption")->isChecked());
    QCOMPARE(d->confirmButton()->text(), QStringLiteral("Abrir Nueva Cuenta"));
    auto* name = d->findChild<QLineEdit*>("clientNameField");
    QCOMPARE(QApplication::focusWidget(), name);
    // A name made only of blanks is refused with a notice, the dialog stays open and no sale is
    // stored.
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
    // The trailing blank typed in the name is not stored.
    QCOMPARE(debt.value("nombre_cliente").toString(), QStringLiteral("Juan Pérez"));
    QCOMPARE(debt.value("monto_original").toDouble(), 25.0);
    QCOMPARE(debt.value("monto_pendiente").toDouble(), 25.0);
    QCOMPARE(debt.value("id_venta").toString(), sale.value("id").toString());
    // A credit sale writes no cash movement but still takes the stock: arroz 10 - 2 = 8.
    QCOMPARE(k.count("cash_movements"), 0);
    QCOMPARE(money::stockOf(k.t, "arroz"), 8);
    QVERIFY(k.cart().value().isEmpty());
    QCOMPARE(k.ws()->statusText(), QStringLiteral("✓ Nueva cuenta fiado: Juan Pérez"));
    QCOMPARE(noticeText(k.screen), QStringLiteral("Nueva cuenta de fiado creada (Cuenta 1): Juan Pérez"));
    QCOMPARE(currentNotice(k.screen)->background(), QColor(0xF5A623));
}

void TestCheckoutDialogs::creditSaleExistingAccount()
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
    // The count includes the paid account, and existing accounts are preselected when there are
    // any.
    QCOMPARE(d->findChild<QPushButton*>("existingAccountOption")->text(), QStringLiteral("Cuenta Existente (3)"));
    QCOMPARE(d->confirmButton()->text(), QStringLiteral("Sumar a Cuenta"));
    auto* list = d->findChild<QListWidget*>("debtList");
    QStringList names;
    for (int i = 0; i < list->count(); ++i) names << list->item(i)->text();
    QCOMPARE(names, (QStringList{"Ana MARÍA Luna", "Zoila Rosa", "Beto"}));
    QVERIFY(list->item(0)->data(Qt::UserRole + 3).toBool()); // the first is selected
    // Item data holds the selection mark at UserRole + 3 and a preview at UserRole + 1: 80.00 owed
    // plus this 120.00 sale gives 200.00, and a paid account starts from 0.00.
    QCOMPARE(list->item(0)->data(Qt::UserRole + 1).toString(), QStringLiteral("Actual: $80.00  →  Nuevo: $200.00"));
    QCOMPARE(list->item(2)->data(Qt::UserRole + 1).toString(), QStringLiteral("Actual: $0.00  →  Nuevo: $120.00"));

    auto* search = d->findChild<QLineEdit*>("debtSearchField");
    QCOMPARE(search->placeholderText(), QStringLiteral("Buscar cliente registrado..."));
    // Lower-case "maría" finds "MARÍA", accented letter included; filtering leaves the account
    // count in the option label unchanged.
    typeText(search, QStringLiteral("maría"));
    QCOMPARE(list->count(), 1);
    QCOMPARE(d->findChild<QPushButton*>("existingAccountOption")->text(), QStringLiteral("Cuenta Existente (3)"));
    d->confirm();
    settle();
    const Row row = k.one(QStringLiteral("SELECT * FROM debts WHERE id = '%1'").arg(ana.id));
    QCOMPARE(row.value("monto_pendiente").toDouble(), 200.0);
    // Adding to an existing account appends the new sale id after a comma to the ids already
    // stored.
    QVERIFY(row.value("id_venta").toString().startsWith(QStringLiteral("v2,")));
    QCOMPARE(k.ws()->statusText(), QStringLiteral("✓ Sumado a cuenta de Ana MARÍA Luna"));
    QCOMPARE(noticeText(k.screen), QStringLiteral("+$120.00 sumado a la cuenta de Ana MARÍA Luna"));
    QCOMPARE(k.count("debts"), 3);

    // A paid account chosen by key reopens.
    k.cart().addProduct(money::product("caja", "Caja", 5, 120.0));
    d = k.ws()->_processFiado();
    search = d->findChild<QLineEdit*>("debtSearchField");
    // Two presses of Down from the first entry move the selection to Beto, the paid account, and
    // Return charges it.
    QTest::keyClick(search, Qt::Key_Down);
    QTest::keyClick(search, Qt::Key_Down);
    QTest::keyClick(search, Qt::Key_Return);
    settle();
    const Row paid = k.one(QStringLiteral("SELECT * FROM debts WHERE id = '%1'").arg(beto.id));
    // Charging a paid account reopens it, with 0 + 120 pending.
    QCOMPARE(paid.value("pagado").toInt(), 0);
    QCOMPARE(paid.value("monto_pendiente").toDouble(), 120.0);
}

// What the search shows is what is charged: a hidden selection follows the first match, and
// with no match nobody is charged, by Enter or by the button.
void TestCheckoutDialogs::creditChargesOnlyAVisibleAccount_data()
{
    QTest::addColumn<QString>("clicked"); // the account clicked before searching, if any
    QTest::addColumn<QString>("search");
    QTest::addColumn<QString>("charged"); // empty: nobody
    // Without a search the first listed account, Ana MARÍA Luna, is charged.
    QTest::newRow("no search: the first") << QString() << QString() << "Ana MARÍA Luna";
    QTest::newRow("the selection still shown") << QString() << "luna" << "Ana MARÍA Luna";
    QTest::newRow("hidden: the one match") << QString() << "zoila" << "Zoila Rosa";
    // "o" matches both Zoila Rosa and Beto, and these rows imply that Beto is listed first of the
    // two.
    QTest::newRow("hidden: the first of two") << QString() << "o" << "Beto";
    // Clicking Zoila Rosa and then searching "bet" hides her, so the selection follows the only
    // match.
    QTest::newRow("clicked, then hidden") << "Zoila Rosa" << "bet" << "Beto";
    QTest::newRow("clicked and still shown") << "Zoila Rosa" << "o" << "Zoila Rosa";
    QTest::newRow("no match") << QString() << "Pedro" << QString();
    QTest::newRow("clicked, then no match") << "Beto" << "Pedro" << QString();
}

void TestCheckoutDialogs::creditChargesOnlyAVisibleAccount()
{
    QFETCH(QString, clicked);
    QFETCH(QString, search);
    QFETCH(QString, charged);
    Counter k;
    DebtRepository& debts = k.c().debtRepositoryProvider();
    debts.createDebt(QStringLiteral("v1"), QStringLiteral("Zoila Rosa"), 10);
    debts.createDebt(QStringLiteral("v2"), QStringLiteral("Ana MARÍA Luna"), 80);
    debts.createDebt(QStringLiteral("v3"), QStringLiteral("Beto"), 5);
    k.scan(QStringLiteral("750arroz"));
    AppDialog* d = k.ws()->_processFiado();
    auto* list = d->findChild<QListWidget*>("debtList");
    if (!clicked.isEmpty()) {
        const QList<QListWidgetItem*> found = list->findItems(clicked, Qt::MatchExactly);
        QCOMPARE(found.size(), 1);
        // Clicks at the centre of the item's rectangle, as a mouse user would.
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualItemRect(found.first()).center());
    }
    auto* field = d->findChild<QLineEdit*>("debtSearchField");
    field->setFocus(); // back in the search, as a click on it does
    typeText(field, search);
    QCOMPARE(d->confirmButton()->isEnabled(), !charged.isEmpty());
    // The no-accounts label shows exactly when nothing is to be charged.
    QCOMPARE(d->findChild<QLabel*>("noDebtsLabel")->isVisible(), charged.isEmpty());
    for (int i = 0; i < list->count(); ++i) // the radio mark is on the account to be charged
        QCOMPARE(list->item(i)->data(Qt::UserRole + 3).toBool(), list->item(i)->text() == charged);
    // Snapshot taken after the dialog is set up, so that only the effect of the confirm attempts
    // is compared.
    const QList<qint64> before = k.footprint();
    QTest::keyClick(field, Qt::Key_Return);
    settle();
    if (charged.isEmpty()) {
        QVERIFY(openDialog("fiadoDialog"));
        d->confirm(); // the disabled button does nothing either
        settle();
        QVERIFY(openDialog("fiadoDialog"));
        QCOMPARE(k.footprint(), before);
        QCOMPARE(cartLines(k.cart()), QStringList{"Arrozx1"});
        d->cancelButton()->click();
        settle();
        return;
    }
    QVERIFY(!openDialog("fiadoDialog"));
    // The name is put straight into the query text; the names used in these rows contain no
    // quotes.
    const Row row = k.one(QStringLiteral("SELECT monto_pendiente FROM debts WHERE nombre_cliente = '%1'").arg(charged));
    QCOMPARE(k.count("sales"), 1);
    QCOMPARE(k.count("debts"), 3);
    QCOMPARE(k.ws()->statusText(), QStringLiteral("✓ Sumado a cuenta de %1").arg(charged));
    QVERIFY(row.value("monto_pendiente").toDouble() > 12.0); // 12.50 added to what was owed
}

void TestCheckoutDialogs::creditAccountDeletedMeanwhile()
{
    Counter k;
    const Debt ana = k.c().debtRepositoryProvider().createDebt(QStringLiteral("v1"), QStringLiteral("Ana"), 80);
    k.scan(QStringLiteral("750arroz"));
    AppDialog* d = k.ws()->_processFiado();
    // The account is settled before deleting because only a settled account may be removed; the
    // open dialog still points at it.
    k.c().debtRepositoryProvider().markAsPaid(ana.id, "efectivo"); // only a settled account may be removed
    k.c().debtRepositoryProvider().deleteDebt(ana.id);
    const QList<qint64> before = k.footprint();
    d->confirm();
    settle();
    // Confirming against the removed account reports it, writes nothing, keeps the cart and
    // re-enables the Fiado button.
    QCOMPARE(k.ws()->statusText(), QStringLiteral("Error: La cuenta de fiado ya no existe"));
    QCOMPARE(k.footprint(), before);
    QCOMPARE(cartLines(k.cart()), QStringList{"Arrozx1"});
    QVERIFY(k.ws()->button(PosAccountWorkspace::Action::Fiado)->isEnabled());
}

void TestCheckoutDialogs::creditSaleWithRegisterClosed()
{
    Counter k(false);
    k.scan(QStringLiteral("750arroz"));
    AppDialog* d = k.ws()->_processFiado();
    d->findChild<QLineEdit*>("clientNameField")->setText(QStringLiteral("Juan"));
    const QList<qint64> before = k.footprint();
    d->confirm();
    settle();
    // A credit sale needs an open register too, even though it writes no cash movement.
    QCOMPARE(k.ws()->statusText(), QStringLiteral("Error: No hay caja abierta"));
    QCOMPARE(k.footprint(), before);
    QCOMPARE(cartLines(k.cart()), QStringList{"Arrozx1"});

    // Cancelling leaves everything as it was.
    const QString status = k.ws()->statusText();
    d = k.ws()->_processFiado();
    d->cancelButton()->click();
    settle();
    QCOMPARE(k.ws()->statusText(), status);
    // Cancelling ends the processing state as well and leaves the earlier error text in place.
    QVERIFY(!k.ws()->isProcessing());
}

// Needs a full widget application, since these tests create and drive dialogs.
QTEST_MAIN(TestCheckoutDialogs)
#include "tst_checkout_dialogs.moc"
