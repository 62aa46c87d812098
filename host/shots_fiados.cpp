// Shots of the credit accounts screen.
#include "screenshot_studio.h"

#include "core/database/sqlite.h"
#include "core/ids.h"
#include "providers/cart_provider.h"
#include "providers/cash_provider.h"
#include "repositories/product_repository.h"
#include "providers/reports_provider.h"
#include "providers/sales_provider.h"
#include "screens/fiados_screen.h"

#include <QRandomGenerator>
#include <QScrollBar>

namespace {

// Credit accounts as a shop builds them: sales on credit at the counter, payments, a charge
// added by hand and a settled account. Needs a signed-in user.
void seedAccounts(Studio& s, bool leaveRegisterOpen = true)
{
    // Dereferences the signed-in user, so it must be called after a sign-in; a register with 500
    // is opened under that user.
    ProviderContainer& c = *s.container;
    Database& db = s.helper->database();
    const User user = *c.authProvider().value();
    c.cashSessionProvider().openSession(user.id, 500);
    // n numbers the products across all sales, giving ids p1, p2 and so on and barcodes of 7501
    // followed by n padded to eight digits, 750100000001 for the first.
    int n = 0;
    auto sale = [&](const QList<std::tuple<QString, int, double>>& lines, const CreditAccountChoice& to) {
        for (const auto& [nombre, units, price] : lines) {
            const QString id = QStringLiteral("p%1").arg(++n);
            // Each line's product is inserted with stock 100 and a purchase price half its sale
            // price, then read back by barcode to get a full Product for the cart.
            db.execute(QStringLiteral("INSERT INTO products (id, codigo_barras, nombre, stock, precio_compra, "
                                      "precio_venta, activo) VALUES (?, ?, ?, 100, ?, ?, 1)"),
                       {id, QStringLiteral("7501%1").arg(n, 8, 10, QLatin1Char('0')), nombre, price / 2, price});
            const Product p = *c.productRepositoryProvider().getByBarcode(QStringLiteral("7501%1").arg(n, 8, 10, QLatin1Char('0')));
            for (int i = 0; i < units; ++i) c.cartByAccountProvider(0).addProduct(p);
        }
        // Each credit sale comes 26 hours after the previous one, so the four sales span 104
        // hours.
        s.clock.advanceMicros(qint64(26) * 3600 * 1000000); // a day and a bit between sales
        return c.salesProvider().processCreditSale(0, to).debt;
    };
    // María's first sale totals 154 (2 × 28.5 + 52 + 45) and opens her account; the second, 130 (2
    // × 38 + 3 × 18), goes onto the same account by its id.
    const Debt maria = sale({{QStringLiteral("Leche Lala 1L"), 2, 28.5}, {QStringLiteral("Pan Bimbo grande"), 1, 52},
                             {QStringLiteral("Huevo blanco 12 pzas"), 1, 45}},
                            CreditAccountChoice::newAccount(QStringLiteral("María Fernanda López")));
    sale({{QStringLiteral("Coca-Cola 2L"), 2, 38}, {QStringLiteral("Sabritas original 45g"), 3, 18}},
         CreditAccountChoice::existingAccount(maria.id));
    DebtRepository& debts = c.debtRepositoryProvider();
    // Her account is then updated with 15 under her unchanged name and receives a cash payment of
    // 120.
    debts.updateDebt(maria.id, 15, maria.nombreCliente);
    debts.addAbono(maria.id, QStringLiteral("efectivo"), 120);

    // Jorge's sale of 90 (42 + 2 × 24) is left without payments.
    const Debt jorge = sale({{QStringLiteral("Aceite 1-2-3 1L"), 1, 42}, {QStringLiteral("Arroz 1kg"), 2, 24}},
                            CreditAccountChoice::newAccount(QStringLiteral("Jorge Ramírez")));
    Q_UNUSED(jorge);
    // Doña Lupe's sale of 42 (2 × 21) receives a payment of 10.
    const Debt dona = sale({{QStringLiteral("Jabón Zote"), 2, 21}}, CreditAccountChoice::newAccount(QStringLiteral("Doña Lupe (la de la esquina, casa azul con portón negro)")));
    debts.addAbono(dona.id, QStringLiteral("efectivo"), 10);
    const Debt beto = sale({{QStringLiteral("Cerveza Victoria 6 pack"), 1, 110}},
                           CreditAccountChoice::newAccount(QStringLiteral("Beto Sánchez")));
    // Beto's 110 is marked paid in cash, which gives the settled account.
    debts.markAsPaid(beto.id, QStringLiteral("efectivo"));
    // Alejandro's 250 is created directly under the sale id sin-venta, with no sale behind it.
    debts.createDebt(QStringLiteral("sin-venta"), QStringLiteral("Alejandro Torres"), 250);
    // Passing false closes the register at the end, and the sin_caja shots rely on that.
    if (!leaveRegisterOpen) c.cashSessionProvider().closeSession();
}

// The page, showing the accounts seeded after sign-in (it may already be the shown entry).
FiadosScreen* fiados(Studio& s)
{
    // _loadDebts is called after opening because the page may already be the shown entry and still
    // hold the list from before seeding.
    FiadosScreen* screen = s.open(QStringLiteral("Fiados")) ? s.screen<FiadosScreen>() : nullptr;
    if (screen) screen->_loadDebts();
    return screen;
}

Debt named(Studio& s, const QString& nombre)
{
    // Returns the first debt whose client name matches exactly, or a default Debt when none does.
    for (const Debt& d : s.container->debtRepositoryProvider().getAllDebts())
        if (d.nombreCliente == nombre) return d;
    return Debt();
}

const ShotList kShots{
    {"fiados_folded", [](Studio& s) {
         s.signInCashier();
         seedAccounts(s);
         return fiados(s) != nullptr;
     }},
    {"fiados_unfolded", [](Studio& s) {
         s.signInCashier();
         seedAccounts(s);
         FiadosScreen* screen = fiados(s);
         if (!screen) return false;
         // The search is typed in lower case and María's row is expanded, then the list is focused
         // and row 0 made current.
         screen->findChild<QLineEdit*>(QStringLiteral("searchField"))->setText(QStringLiteral("maría"));
         screen->_toggleDebtExpanded(named(s, QStringLiteral("María Fernanda López")).id);
         screen->listView()->setFocus();
         screen->listView()->setCurrentIndex(screen->listView()->model()->index(0, 0));
         return true;
     }},
    {"fiados_todos_search", [](Studio& s) {
         s.signInCashier();
         seedAccounts(s);
         FiadosScreen* screen = fiados(s);
         if (!screen) return false;
         screen->setFilter(QStringLiteral("todos"));
         // With every account shown, 'ez' appears in López, Ramírez and Sánchez among the seeded
         // names.
         screen->findChild<QLineEdit*>(QStringLiteral("searchField"))->setText(QStringLiteral("ez"));
         return true;
     }},
    {"fiados_empty", [](Studio& s) {
         s.signInCashier();
         // Nothing is seeded, so the page has no accounts.
         FiadosScreen* screen = fiados(s);
         return screen != nullptr;
     }},
    {"fiados_abono_dialog", [](Studio& s) {
         s.signInCashier();
         // Card payments are switched on first, as in the other shots that use the method:tarjeta
         // button.
         s.container->cardPaymentEnabledProvider().setEnabled(true);
         seedAccounts(s);
         FiadosScreen* screen = fiados(s);
         if (!screen) return false;
         AppDialog* d = screen->_showAbonoDialog(named(s, QStringLiteral("María Fernanda López")));
         d->findChild<QLineEdit*>(QStringLiteral("montoAbono"))->setText(QStringLiteral("100"));
         return true;
     }},
    {"fiados_abono_sin_caja_invalido", [](Studio& s) {
         s.signInCashier();
         seedAccounts(s, false);
         FiadosScreen* screen = fiados(s);
         if (!screen) return false;
         // With the register closed, a comma-written amount is entered for Jorge and confirmed, so
         // the captured dialog shows the response.
         AppDialog* d = screen->_showAbonoDialog(named(s, QStringLiteral("Jorge Ramírez")));
         d->findChild<QLineEdit*>(QStringLiteral("montoAbono"))->setText(QStringLiteral("1,5"));
         d->confirm();
         return true;
     }},
    {"fiados_pago_completo_tarjeta", [](Studio& s) {
         s.signInCashier();
         s.container->cardPaymentEnabledProvider().setEnabled(true);
         seedAccounts(s);
         FiadosScreen* screen = fiados(s);
         if (!screen) return false;
         AppDialog* d = screen->_payFull(named(s, QStringLiteral("Jorge Ramírez")));
         // Jorge's full-payment dialog is set to card by clicking its method:tarjeta button.
         d->findChild<QPushButton*>(QStringLiteral("method:tarjeta"))->click();
         return true;
     }},
    {"fiados_pago_completo_sin_caja", [](Studio& s) {
         s.signInCashier();
         seedAccounts(s, false);
         FiadosScreen* screen = fiados(s);
         if (!screen) return false;
         // This is the same full-payment dialog with the register closed and no method chosen.
         screen->_payFull(named(s, QStringLiteral("Jorge Ramírez")));
         return true;
     }},
    {"fiados_editar", [](Studio& s) {
         s.signInCashier();
         seedAccounts(s);
         FiadosScreen* screen = fiados(s);
         if (!screen) return false;
         screen->_showEditDialog(named(s, QStringLiteral("María Fernanda López")));
         return true;
     }},
    {"fiados_eliminar", [](Studio& s) {
         s.signInCashier();
         seedAccounts(s);
         FiadosScreen* screen = fiados(s);
         if (!screen) return false;
         // Beto's is the settled account, so the delete confirmation is shown for a paid debt.
         screen->_confirmDelete(named(s, QStringLiteral("Beto Sánchez")));
         return true;
     }},
    {"fiados_abono_registrado", [](Studio& s) {
         s.signInCashier();
         s.container->cardPaymentEnabledProvider().setEnabled(true);
         seedAccounts(s);
         FiadosScreen* screen = fiados(s);
         if (!screen) return false;
         AppDialog* d = screen->_showAbonoDialog(named(s, QStringLiteral("Jorge Ramírez")));
         // A card payment of 40 against Jorge's 90 is entered and confirmed.
         d->findChild<QPushButton*>(QStringLiteral("method:tarjeta"))->click();
         d->findChild<QLineEdit*>(QStringLiteral("montoAbono"))->setText(QStringLiteral("40"));
         d->confirm();
         return true;
     }},
    {"fiados_3000", [](Studio& s) {
         s.signInCashier();
         Database& db = s.helper->database();
         static const char* first[] = {"María", "José", "Juan", "Guadalupe", "Francisco", "Ana", "Luis", "Rosa",
                                       "Carlos", "Patricia", "Miguel", "Elena", "Pedro", "Lucía", "Jorge", "Carmen"};
         static const char* last[] = {"López", "García", "Hernández", "Martínez", "Pérez", "Sánchez", "Ramírez",
                                      "Torres", "Flores", "Rivera", "Gómez", "Díaz", "Cruz", "Morales"};
         // A fixed seed of 42 yields the same 3000 accounts on every run, and all rows go in
         // through one transaction.
         QRandomGenerator rng(42);
         inTransaction(db, [&] {
             for (int i = 0; i < 3000; ++i) {
                 // Each name ends with its row number, i + 1, so two accounts with the same first
                 // and last name still differ.
                 const QString nombre = QStringLiteral("%1 %2 %3")
                                            .arg(QString::fromUtf8(first[rng.bounded(16)]),
                                                 QString::fromUtf8(last[rng.bounded(14)]))
                                            .arg(i + 1);
                 // bounded(a, b) excludes b, so the original is 5 to 2999 plus 0 to 99 cents.
                 // About one row in four is paid with nothing pending; the rest owe either the
                 // full amount or 10 to 94 percent of it.
                 const double original = rng.bounded(5, 3000) + rng.bounded(100) / 100.0;
                 const bool paid = rng.bounded(4) == 0;
                 const double pending = paid ? 0 : (rng.bounded(2) ? original : original * rng.bounded(10, 95) / 100.0);
                 // Dates fall in 2023, in months 1 to 12 and days 1 to 28, so every one is a valid
                 // date; sale ids are fresh uuids with no sale behind them.
                 db.execute(QStringLiteral("INSERT INTO debts (id, id_venta, nombre_cliente, monto_original, "
                                           "monto_pendiente, pagado, fecha) VALUES (?, ?, ?, ?, ?, ?, ?)"),
                            {newUuid(), newUuid(), nombre, original, pending, paid ? 1 : 0,
                             QStringLiteral("2023-%1-%2T10:00:00.000").arg(rng.bounded(1, 13), 2, 10, QLatin1Char('0'))
                                 .arg(rng.bounded(1, 29), 2, 10, QLatin1Char('0'))});
             }
         });
         FiadosScreen* screen = fiados(s);
         if (!screen) return false;
         screen->setFilter(QStringLiteral("todos"));
         DebtListView* list = screen->listView();
         list->setFocus();
         // Row 1500 is made current and scrolled to the centre, so the shot shows the middle of
         // the long list.
         list->setCurrentIndex(list->model()->index(1500, 0));
         list->scrollTo(list->currentIndex(), QAbstractItemView::PositionAtCenter);
         return true;
     }},
};

} // namespace
