// Voids, returns and write-offs by keyboard on the real screens, and the activity log screen.
#include "pos_fixture.h"
#include "report_fixtures.h"

#include "providers/inventory_provider.h"
#include "providers/sales_history_provider.h"
#include "providers/sales_provider.h"
#include "repositories/activity_log_repository.h"
#include "screens/activity_log_screen.h"
#include "screens/fiados_screen.h"
#include "screens/sales_history_screen.h"
#include "services/correction_service.h"
#include "services/reports_service.h"

#include <QComboBox>
#include <QTableView>

namespace {

// Returns the first visible AppDialog with the given object name, searching top-level widgets and
// then all widgets, or null if there is none. A dialog that is only hidden no longer matches, so
// the tests use a null result to check that a dialog has closed.
AppDialog* dialogNamed(const char* name)
{
    // The two lists overlap, so a widget can be visited twice. That does no harm because the first
    // match returns at once.
    for (QWidget* w : QApplication::topLevelWidgets() + QApplication::allWidgets())
        if (auto* d = qobject_cast<AppDialog*>(w); d && d->isVisible() && d->objectName() == QLatin1String(name))
            return d;
    return nullptr;
}

// The tests compare this against buttons and fields to check where keyboard focus lands after each
// key press.
QWidget* focused() { return QApplication::focusWidget(); }

// Searches everything under the dialog by object name and gives null when no such line edit
// exists. historyVoidAndReturnByKeyboard relies on that null to show that no administrator fields
// are offered.
QLineEdit* field(AppDialog* dialog, const QString& name) { return dialog->findChild<QLineEdit*>(name); }

// The wrong then the right administrator password typed into the dialog's two fields.
void typeAdmin(AppDialog* dialog, const QString& password)
{
    // The user field is always set to "admin", so between attempts only the password changes.
    field(dialog, "adminUser")->setText(QStringLiteral("admin"));
    field(dialog, "adminPassword")->setText(password);
}

// A screen of the given kind in an active window over the counter's shop.
template <class Screen>
struct Hosted {
    // The screen is created in the constructor with the window as its parent, so the window owns
    // it and deletes it.
    Screen* screen;
    QWidget window;
    explicit Hosted(ProviderContainer& c)
    {
        // The window is given a fixed size so that every screen is laid out the same way in each
        // test.
        window.resize(1200, 760);
        auto* layout = new QVBoxLayout(&window);
        screen = new Screen(c, &window);
        layout->addWidget(screen);
        // Key clicks and focus checks need a shown, active window. If the wait fails the
        // constructor only warns, and the later focus comparisons are what fail.
        window.show();
        QApplication::setActiveWindow(&window);
        if (!QTest::qWaitForWindowActive(&window)) qWarning("the window is not active");
    }
};

} // namespace

// Each slot builds its own fixture and database, so no slot sees rows stored by another.
class TestCorrectionScreens : public QObject {
    Q_OBJECT
private slots:
    void counterVoidNeedsTheAdministratorsPassword();
    void historyVoidAndReturnByKeyboard();
    void owedAccountIsWrittenOffNotDeleted();
    void logScreenFiltersAndExports();
    void salesExportsAreNetAndListTheCorrections();
};

void TestCorrectionScreens::counterVoidNeedsTheAdministratorsPassword()
{
    Counter k;
    k.scan(QStringLiteral("750arroz"));
    k.scan(QStringLiteral("750arroz"));
    // F5 pays in cash. The 50 received covers the total of 2 × 12.50 = 25.00.
    QTest::keyClick(k.field(), Qt::Key_F5);
    AppDialog* pay = dialogNamed("cashDialog");
    QVERIFY(pay);
    pay->findChild<QLineEdit*>("receivedField")->setText("50");
    pay->confirm();
    // The void-last button shows only once the sale is stored. Waiting for it ensures the snapshot
    // below already includes the sale.
    QTRY_VERIFY(k.ws()->voidLastButton()->isVisible());
    // Two units were sold, so stock drops to 8. Stock is back to 10 once the void succeeds.
    QCOMPARE(money::stockOf(k.t, "arroz"), 8);
    // This snapshot is compared after every refused attempt, to prove that a refusal stored
    // nothing.
    const QList<qint64> sold = k.footprint();

    // F10 opens the void on "Cancelar"; the cashier must type an administrator's password.
    QTest::keyClick(k.field(), Qt::Key_F10);
    AppDialog* dialog = dialogNamed("voidSaleDialog");
    QVERIFY(dialog);
    // Focus starts on Cancel, so an Enter pressed without thought closes the dialog instead of
    // voiding the sale.
    QCOMPARE(focused(), static_cast<QWidget*>(dialog->cancelButton()));
    QTest::keyClick(focused(), Qt::Key_Tab);
    QCOMPARE(focused(), static_cast<QWidget*>(field(dialog, "correctionReason")));
    QTest::keyClicks(focused(), QStringLiteral("Cobrado dos veces"));
    // Two attempts are made under the user "admin": one with a nonsense password and one with the
    // cashier's password. Both must show the same notice, keep the dialog open and leave the
    // footprint and sale_returns untouched.
    for (const QString& wrong : {QStringLiteral("nada"), QString::fromLatin1(TestDb::kCashierPassword)}) {
        typeAdmin(dialog, wrong);
        QTest::keyClick(field(dialog, "adminPassword"), Qt::Key_Return);
        // The notice may appear after a delay, so QTRY polls. The null check stops the text from
        // being read before a notice exists.
        QTRY_COMPARE(currentNotice(dialog) ? currentNotice(dialog)->text() : QString(),
                     QStringLiteral("Usuario o contraseña de administrador incorrectos"));
        QVERIFY(dialog->isVisible());
        QCOMPARE(k.footprint(), sold);
        QCOMPARE(money::count(k.t, "sale_returns"), 0);
    }
    // The cashier's own account cannot vouch either.
    field(dialog, "adminUser")->setText(QStringLiteral("cajero"));
    field(dialog, "adminPassword")->setText(QString::fromLatin1(TestDb::kCashierPassword));
    // This attempt is sent through confirm() rather than a key. Once the confirm button is enabled
    // again the attempt has finished, and only then is the return count checked.
    dialog->confirm();
    QTRY_VERIFY(dialog->confirmButton()->isEnabled());
    QCOMPARE(money::count(k.t, "sale_returns"), 0);

    typeAdmin(dialog, QString::fromLatin1(TestDb::kAdminPassword));
    QTest::keyClick(field(dialog, "adminPassword"), Qt::Key_Return);
    // With the right password the return row is stored and the dialog closes. The stock goes back
    // from 8 to 10.
    QTRY_COMPARE(money::count(k.t, "sale_returns"), 1);
    QTRY_VERIFY(!dialogNamed("voidSaleDialog"));
    QCOMPARE(money::stockOf(k.t, "arroz"), 10);
    const Row r = k.one("SELECT * FROM sale_returns");
    // The sale's cashier is recorded as the one who did the correction, and the administrator as
    // the one who authorized it.
    QCOMPARE(r.value("id_usuario").toString(), k.cajero.id);
    QCOMPARE(r.value("id_autoriza").toString(), money::user(k.t, "admin").id);
    // The refund is the full 25.00 in cash. Being the first correction in the database, it is
    // numbered #1.
    QCOMPARE(k.ws()->statusText(), QStringLiteral("✓ Venta anulada (Devolución #1): $25.00 en efectivo"));
    QVERIFY(!k.ws()->voidLastButton()->isVisible());
    // The provider's in-memory product is checked as well as the stored row, so the counter's list
    // reflects the restored stock.
    QCOMPARE(k.c().inventoryProvider().findByBarcode("750arroz")->stock, 10);
    // After the dialog closes, focus comes back to the scan field, ready for the next barcode.
    QTRY_COMPARE(focused(), static_cast<QWidget*>(k.field()));
    // Nothing left to offer: F10 does nothing now.
    QTest::keyClick(k.field(), Qt::Key_F10);
    QVERIFY(!dialogNamed("voidSaleDialog"));
}

// An administrator is signed in here, so the dialogs do not ask for an administrator's password.
void TestCorrectionScreens::historyVoidAndReturnByKeyboard()
{
    Counter k;
    k.c().authProvider().set(money::user(k.t, "admin"));
    for (const char* code : {"750arroz", "750arroz", "750frijol"}) k.scan(QString::fromLatin1(code));
    // The first sale is 2 × 12.50 + 7.25 = 32.25, paid in cash. The second is 87.50, paid by card.
    const Sale first = k.c().salesProvider().processSale(0, QStringLiteral("efectivo")); // 32.25
    // The test clock is moved forward so that the two sales get different times.
    k.t.clock.advanceMicros(1000);
    k.scan(QStringLiteral("750aceite"));
    const Sale second = k.c().salesProvider().processSale(0, QStringLiteral("tarjeta")); // 87.50
    Hosted<SalesHistoryScreen> h(k.c());
    SalesHistoryScreen* screen = h.screen;
    QTRY_COMPARE(screen->model()->rowCount(), 2);
    // Looks up a row by sale id rather than assuming any row order. It returns -1 if the id is not
    // listed.
    auto rowOf = [&](const QString& id) {
        for (int i = 0; i < screen->model()->rowCount(); ++i)
            if (screen->model()->index(i).data(SaleListModel::SaleIdRole).toString() == id) return i;
        return -1;
    };
    screen->list()->setFocus();
    screen->list()->setCurrentIndex(screen->model()->index(rowOf(second.id)));

    // Delete opens "Anular venta" on "Cancelar": Enter there cancels.
    QTest::keyClick(screen->list(), Qt::Key_Delete);
    AppDialog* dialog = dialogNamed("voidSaleDialog");
    QVERIFY(dialog);
    QCOMPARE(focused(), static_cast<QWidget*>(dialog->cancelButton()));
    QVERIFY(!field(dialog, "adminUser")); // an administrator is not asked again
    // Enter while Cancel has focus closes the dialog without storing anything.
    QTest::keyClick(focused(), Qt::Key_Return);
    QTRY_VERIFY(!dialogNamed("voidSaleDialog"));
    QCOMPARE(money::count(k.t, "sale_returns"), 0);

    QTest::keyClick(screen->list(), Qt::Key_Delete);
    dialog = dialogNamed("voidSaleDialog");
    // Tab moves from Cancel to the reason field. Enter with the reason still empty is refused and
    // the dialog stays open.
    QTest::keyClick(focused(), Qt::Key_Tab);
    QTest::keyClick(focused(), Qt::Key_Return); // no reason: refused
    QVERIFY(dialog->isVisible());
    QTest::keyClicks(focused(), QStringLiteral("Tarjeta rechazada"));
    QTest::keyClick(focused(), Qt::Key_Return);
    QTRY_VERIFY(!dialogNamed("voidSaleDialog"));
    // Voiding a card sale still records an outgoing movement, and that movement keeps the card
    // payment method.
    QCOMPARE(k.one("SELECT metodo_pago FROM cash_movements WHERE tipo = 'salida'").value("metodo_pago").toString(),
             QStringLiteral("tarjeta"));
    // The voided sale stays in the list but is flagged as voided, and its text ends with "
    // ANULADA".
    QVERIFY(screen->model()->index(rowOf(second.id)).data(SaleListModel::VoidedRole).toBool());
    QVERIFY(screen->model()->index(rowOf(second.id)).data(Qt::DisplayRole).toString().endsWith(" ANULADA"));
    // The total now counts only the first sale, 32.25, because the voided 87.50 is left out.
    QCOMPARE(screen->findChild<QLabel*>("historyTotalChip")->text(), QStringLiteral("$32.25"));

    // "Devolución" of one arroz from the first sale: units typed per line.
    screen->list()->setCurrentIndex(screen->model()->index(rowOf(first.id)));
    // Opens the return dialog for the selected row and returns that dialog directly.
    dialog = screen->_returnCurrent();
    QVERIFY(dialog);
    QCOMPARE(focused(), static_cast<QWidget*>(dialog->cancelButton()));
    QTest::keyClick(focused(), Qt::Key_Tab);
    // The first Tab from Cancel lands on the units field of the first line, which is the arroz
    // line.
    QLineEdit* units = qobject_cast<QLineEdit*>(focused());
    QVERIFY(units && units->objectName().startsWith("units:"));
    // Three units are asked for against two sold. The frijol field is left empty, and the next Tab
    // reaches the reason field.
    QTest::keyClicks(units, QStringLiteral("3")); // only 2 were sold
    QTest::keyClick(units, Qt::Key_Tab); // the frijol's units, left empty
    QTest::keyClick(focused(), Qt::Key_Tab);
    QTest::keyClicks(focused(), QStringLiteral("Bolsa rota"));
    QTest::keyClick(focused(), Qt::Key_Return);
    QVERIFY(dialog->isVisible());
    // The notice names the product and how many units are left. The only return stored is still
    // the void.
    QCOMPARE(currentNotice(dialog)->text(), QStringLiteral("Cantidad no válida para \"Arroz\" (quedan 2)"));
    QCOMPARE(money::count(k.t, "sale_returns"), 1);
    // The units field is corrected to 1 while focus stays on the reason field, so Enter submits
    // again.
    units->setText(QStringLiteral("1"));
    QTest::keyClick(focused(), Qt::Key_Return);
    QTRY_VERIFY(!dialogNamed("returnDialog"));
    // Stock went from 10 to 8 with the sale and now to 9 with one unit back.
    QCOMPARE(money::stockOf(k.t, "arroz"), 9);
    // The new total is 32.25 − 12.50 = 19.75.
    QCOMPARE(screen->findChild<QLabel*>("historyTotalChip")->text(), QStringLiteral("$19.75"));
    // Toggling the row expands its detail. The return's header and its returned line follow the
    // first two entries. The return is #2 because the void took #1.
    screen->model()->toggle(rowOf(first.id));
    QTRY_VERIFY(screen->model()->index(rowOf(first.id)).data(SaleListModel::DetailLinesRole).toStringList().size() == 4);
    const QStringList lines =
        screen->model()->index(rowOf(first.id)).data(SaleListModel::DetailLinesRole).toStringList();
    QVERIFY2(lines[2].startsWith(QStringLiteral("Devolución #2: Bolsa rota")), qPrintable(lines[2]));
    QCOMPARE(lines[3], QStringLiteral("   ↩ Arroz\tx1\t-$12.50"));
}

// While the debt still has a balance, the delete action gives a write-off dialog instead of a
// delete.
void TestCorrectionScreens::owedAccountIsWrittenOffNotDeleted()
{
    Counter k(true);
    const Debt ana = k.c().debtRepositoryProvider().createDebt(QStringLiteral("v1"), QStringLiteral("Ana"), 80);
    Hosted<FiadosScreen> h(k.c());
    AppDialog* dialog = h.screen->_confirmDelete(ana);
    QCOMPARE(dialog->objectName(), QStringLiteral("writeOffDialog"));
    QCOMPARE(dialog->windowTitle(), QStringLiteral("Condonar saldo"));
    QCOMPARE(focused(), static_cast<QWidget*>(dialog->cancelButton()));
    QTest::keyClick(focused(), Qt::Key_Tab);
    QCOMPARE(focused(), static_cast<QWidget*>(field(dialog, "writeOffReason")));
    QTest::keyClicks(focused(), QStringLiteral("Se fue del barrio"));
    // The cashier signed in needs an administrator.
    typeAdmin(dialog, QStringLiteral("mal"));
    dialog->confirm();
    QTRY_VERIFY(dialog->confirmButton()->isEnabled());
    QCOMPARE(money::count(k.t, "debt_writeoffs"), 0);
    typeAdmin(dialog, QString::fromLatin1(TestDb::kAdminPassword));
    dialog->confirm();
    QTRY_COMPARE(money::count(k.t, "debt_writeoffs"), 1);
    QTRY_VERIFY(!dialogNamed("writeOffDialog"));
    // The debt row is kept with nothing owed, and the write-off is logged under the
    // administrator's name together with its reason.
    QCOMPARE(money::count(k.t, "debts"), 1);
    QCOMPARE(k.one("SELECT monto_pendiente FROM debts").value("monto_pendiente").toDouble(), 0.0);
    const Row logged = k.one("SELECT * FROM activity_log WHERE tipo = 'Condonación'");
    QCOMPARE(logged.value("nombre_usuario").toString(), QStringLiteral("Administrador"));
    QVERIFY(logged.value("descripcion").toString().contains("Se fue del barrio"));
    // Settled now: the same key offers the ordinary removal.
    Debt settled = ana;
    settled.monto_pendiente = 0;
    settled.pagado = true;
    dialog = h.screen->_confirmDelete(settled);
    QCOMPARE(dialog->objectName(), QStringLiteral("deleteDebtDialog"));
    dialog->reject();
}

void TestCorrectionScreens::logScreenFiltersAndExports()
{
    Counter k;
    const User admin = money::user(k.t, "admin");
    // Three actions are logged in order: the administrator's sign-in, a settings change made under
    // the administrator, and a stock change made under the cashier after the cashier signs in.
    k.c().authProvider().signIn(admin); // a sign-in is logged
    k.c().storeNameProvider().update(QStringLiteral("Abarrotes Lupita"));
    k.c().authProvider().signIn(k.cajero);
    k.c().inventoryProvider().updateStock(QStringLiteral("arroz"), 5);
    Hosted<ActivityLogScreen> h(k.c());
    ActivityLogScreen* screen = h.screen;
    // The counter's opening of the register came first, under the cashier.
    const QList<ActivityEntry>& all = screen->model()->entries();
    // The entries are listed newest first. The stock change leads the list and the register
    // opening ends it. The stock entry records 10 before and 15 after.
    QCOMPARE(all.size(), 5);
    QCOMPARE(all.first().tipo, activity::kStock);
    QCOMPARE(all.first().descripcion, QStringLiteral("Stock de Arroz"));
    QCOMPARE(all.first().valor_anterior, std::optional<QString>(QStringLiteral("10")));
    QCOMPARE(all.first().valor_nuevo, std::optional<QString>(QStringLiteral("15")));
    QCOMPARE(all.last().tipo, activity::kCaja);

    // Filtering on the settings kind leaves one row, holding the old store name and the
    // administrator's name.
    screen->kindFilter()->setCurrentIndex(screen->kindFilter()->findData(activity::kAjustes));
    QCOMPARE(screen->model()->rowCount(), 1);
    QCOMPARE(screen->model()->entries().first().valor_anterior, std::optional<QString>(QStringLiteral("Mi Tienda")));
    QCOMPARE(screen->model()->entries().first().nombre_usuario, admin.nombre);
    // Index 0 of the kind filter shows every kind. Filtering by the administrator then leaves the
    // sign-in and the settings change.
    screen->kindFilter()->setCurrentIndex(0);
    screen->userFilter()->setCurrentIndex(screen->userFilter()->findData(admin.id));
    QCOMPARE(screen->model()->rowCount(), 2);
    const QDate today = k.t.clock.now().date();
    // A range that ends yesterday shows no rows, and today alone shows both. So the date range
    // applies on top of the user filter.
    screen->setDays(today.addDays(-3), today.addDays(-1));
    QCOMPARE(screen->model()->rowCount(), 0);
    screen->setDays(today, today);
    QCOMPARE(screen->model()->rowCount(), 2);

    // The export writes only the filtered rows. Split on '\n' it gives three pieces: the header
    // and two rows. That means the lines end in "\r\n" and the last one has no trailing newline.
    const QString path = screen->_exportCsv();
    QFile file(path);
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QList<QByteArray> rows = file.readAll().split('\n');
    QCOMPARE(rows.size(), 3);
    QCOMPARE(rows.first(), QByteArray("Fecha,Usuario,Tipo,Descripción,Anterior,Nuevo\r"));
    QVERIFY(rows[1].contains("Ajustes,Nombre de la tienda,Mi Tienda,Abarrotes Lupita"));
}

void TestCorrectionScreens::salesExportsAreNetAndListTheCorrections()
{
    Counter k;
    const User admin = money::user(k.t, "admin");
    k.scan(QStringLiteral("750arroz"));
    k.scan(QStringLiteral("750frijol"));
    // The sale kept is arroz at 12.50 plus frijol at 7.25. After the frijol is returned it is
    // worth 12.50.
    const Sale kept = k.c().salesProvider().processSale(0, QStringLiteral("efectivo")); // 19.75
    k.t.clock.advanceMicros(1000);
    k.scan(QStringLiteral("750aceite"));
    const Sale voided = k.c().salesProvider().processSale(0, QStringLiteral("efectivo")); // 87.50
    k.t.clock.advanceMicros(1000);
    k.c().correctionProvider().voidSale({voided.id, admin.id, admin.id, QStringLiteral("Cliente arrepentido")});
    QString frijol;
    // Finds the id of the frijol line among the lines still returnable from the kept sale.
    for (const ReturnableLine& l : SaleReturnRepository::returnableLines(k.t.db(), kept.id))
        if (l.id_producto == QLatin1String("frijol")) frijol = l.id_item;
    k.c().correctionProvider().returnItems({kept.id, admin.id, admin.id, QStringLiteral("Caducado")}, {{frijol, 1}});

    ReportsService& reports = k.c().reportsProvider();
    QFile csv(reports.exportSalesToCsv());
    QVERIFY(csv.open(QIODevice::ReadOnly));
    // The CSV lists only the kept sale, at its net 12.50, with its id cut to 8 characters. The
    // voided sale is left out.
    QCOMPARE(csv.readAll(), QStringLiteral("ID,Fecha,Total,Tipo de Pago\r\n%1,%2,$12.50,efectivo")
                                .arg(kept.id.left(8), kept.fecha)
                                .toUtf8());
    const QString text = fixtures::pdfText(reports.exportSalesToPdf());
    QVERIFY2(text.contains(QStringLiteral("Devoluciones y Anulaciones")), qPrintable(text));
    QVERIFY(text.contains(QStringLiteral("Cliente arrepentido")));
    QVERIFY(text.contains(QStringLiteral("Caducado")));
    QVERIFY(text.contains(QStringLiteral("Anulación")));
    QVERIFY(text.contains(QStringLiteral("$87.50")));
    // The summary counts the one sale left, at what it finally brought in.
    QVERIFY(text.contains(QStringLiteral("$12.50")));
    // 107.25 is 19.75 + 87.50, the gross of both sales. The summary must not show it.
    QVERIFY(!text.contains(QStringLiteral("$107.25")));
}

QTEST_MAIN(TestCorrectionScreens)
#include "tst_correction_screens.moc"
