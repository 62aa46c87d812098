// Shots of the counter: its layouts and its checkout dialogs.
#include "screenshot_studio.h"

#include "providers/bulk_products_provider.h"
#include "providers/cart_provider.h"
#include "providers/cash_provider.h"
#include "providers/inventory_provider.h"
#include "repositories/debt_repository.h"
#include "screens/pos_screen.h"

#include <QListView>

namespace {

// The seeded products, by barcode, as a scan finds them.
void addByBarcode(Studio& s, int account, const char* barcode, int units = 1)
{
    // An unknown barcode yields no product, so the loop never runs and nothing is added. Otherwise
    // addProduct is called once per unit; units = 3 adds the same product three times.
    const std::optional<Product> p = s.container->inventoryProvider().findByBarcode(QString::fromLatin1(barcode));
    for (int i = 0; p && i < units; ++i) s.container->cartByAccountProvider(account).addProduct(*p);
}

// A cashier at the counter with the register open; the counter is the first entry.
PosScreen* counter(Studio& s, bool open = true)
{
    // The cashier must be signed in first, because the session below dereferences the auth
    // provider's current user without a check. With open true, a cash session of 500 is opened for
    // that user; with false the register stays closed. Returns nullptr if the screen fails to
    // open.
    s.signInCashier();
    if (open) {
        const User cajero = *s.container->authProvider().value();
        s.container->cashSessionProvider().openSession(cajero.id, 500);
    }
    if (!s.open(QStringLiteral("POS"))) return nullptr;
    // settle runs after the open so the screen is built before it is returned.
    s.settle();
    return s.screen<PosScreen>();
}

void fillCart(Studio& s, int account)
{
    // Account 0 gets one list of four barcodes, and every other account gets the other list of
    // three.
    if (account == 0) {
        addByBarcode(s, 0, "7501055300120", 2); // Coca-Cola
        addByBarcode(s, 0, "7441029500127");    // Pan Bimbo
        addByBarcode(s, 0, "7501056360108");    // Atún
        addByBarcode(s, 0, "7501055363513", 3); // Leche
    } else {
        addByBarcode(s, 1, "7501011115323");    // Sabritas
        addByBarcode(s, 1, "7501025403102", 2); // Zote
        addByBarcode(s, 1, "7501000911615");    // Galletas
    }
}

// Four bulk products with short ids "1" to "4", added through the notifier rather than a
// repository, before pos_manual_dialog opens its dialog.
void seedBulk(Studio& s)
{
    BulkProductsNotifier& bulk = s.container->bulkProductsProvider();
    bulk.addProduct(BulkProduct{QStringLiteral("1"), QStringLiteral("Azúcar estándar (kg)"), 28});
    bulk.addProduct(BulkProduct{QStringLiteral("2"), QStringLiteral("Frijol negro (kg)"), 36});
    bulk.addProduct(BulkProduct{QStringLiteral("3"), QStringLiteral("Jamón de pierna (kg)"), 180});
    bulk.addProduct(BulkProduct{QStringLiteral("4"), QStringLiteral("Queso Oaxaca (kg)"), 150});
}

const ShotList kShots{
    {"pos_empty", [](Studio& s) { return counter(s) != nullptr; }},
    {"pos_closed_register", [](Studio& s) { return counter(s, false) != nullptr; }},
    {"pos_cart", [](Studio& s) {
         PosScreen* pos = counter(s);
         if (!pos) return false;
         // Card payment is switched on before either cart is filled.
         s.container->cardPaymentEnabledProvider().setEnabled(true);
         fillCart(s, 0);
         fillCart(s, 1); // the badge on the second space button
         // A barcode is typed into the first workspace's search field and submitted by calling
         // _onBarcodeSubmitted directly.
         pos->workspace(0)->searchField()->setText(QStringLiteral("7501003332103"));
         pos->workspace(0)->_onBarcodeSubmitted();
         return true;
     }},
    {"pos_search_results", [](Studio& s) {
         PosScreen* pos = counter(s);
         if (!pos) return false;
         fillCart(s, 0);
         // A two-letter partial term typed into the search field; it is not submitted.
         pos->workspace(0)->searchField()->setText(QStringLiteral("co"));
         return true;
     }},
    {"pos_two_spaces", [](Studio& s) {
         PosScreen* pos = counter(s);
         if (!pos) return false;
         s.container->cardPaymentEnabledProvider().setEnabled(true);
         fillCart(s, 0);
         fillCart(s, 1);
         // The second space is switched on and the window given a wide geometry, both after the
         // carts are filled.
         s.container->secondSpaceActiveProvider().set(true);
         s.app->setGeometry(10, 10, 1600, 860);
         return true;
     }},
    {"pos_two_spaces_narrow", [](Studio& s) {
         PosScreen* pos = counter(s);
         if (!pos) return false;
         s.container->cardPaymentEnabledProvider().setEnabled(true);
         fillCart(s, 0);
         fillCart(s, 1);
         s.container->secondSpaceActiveProvider().set(true);
         // A barcode no product has, submitted in the second workspace.
         pos->workspace(1)->searchField()->setText(QStringLiteral("no existe"));
         pos->workspace(1)->_onBarcodeSubmitted();
         return true;
     }},
    {"pos_cash_dialog", [](Studio& s) {
         PosScreen* pos = counter(s);
         if (!pos) return false;
         fillCart(s, 0);
         // The received field gets 300 here and 100 in the next shot, over the same cart. Whether
         // either covers the total depends on the stored prices of the carted products.
         AppDialog* d = pos->workspace(0)->_showChangeDialog();
         d->findChild<QLineEdit*>(QStringLiteral("receivedField"))->setText(QStringLiteral("300"));
         return true;
     }},
    {"pos_cash_dialog_short", [](Studio& s) {
         PosScreen* pos = counter(s);
         if (!pos) return false;
         fillCart(s, 0);
         AppDialog* d = pos->workspace(0)->_showChangeDialog();
         d->findChild<QLineEdit*>(QStringLiteral("receivedField"))->setText(QStringLiteral("100"));
         return true;
     }},
    {"pos_card_dialog", [](Studio& s) {
         PosScreen* pos = counter(s);
         if (!pos) return false;
         s.container->cardPaymentEnabledProvider().setEnabled(true);
         fillCart(s, 0);
         pos->workspace(0)->_showCardPaymentDialog();
         return true;
     }},
    {"pos_manual_dialog", [](Studio& s) {
         PosScreen* pos = counter(s);
         if (!pos) return false;
         seedBulk(s);
         // settle lets the dialog finish building before its field is looked up. The field then
         // gets focus and a single letter.
         AppDialog* d = pos->workspace(0)->_showManualChargeDialog();
         s.settle();
         auto* description = d->findChild<QLineEdit*>(QStringLiteral("descriptionField"));
         description->setFocus();
         description->setText(QStringLiteral("o"));
         return true;
     }},
    {"pos_fiado_new", [](Studio& s) {
         PosScreen* pos = counter(s);
         if (!pos) return false;
         fillCart(s, 0);
         // Here the dialog returned by _processFiado is used to fill in a client name;
         // pos_fiado_existing ignores the returned dialog.
         AppDialog* d = pos->workspace(0)->_processFiado();
         d->findChild<QLineEdit*>(QStringLiteral("clientNameField"))->setText(QStringLiteral("Juan Pérez"));
         return true;
     }},
    {"pos_fiado_existing", [](Studio& s) {
         PosScreen* pos = counter(s);
         if (!pos) return false;
         DebtRepository& debts = s.container->debtRepositoryProvider();
         // Three debts exist before the dialog opens, under sale ids v1 to v3.
         debts.createDebt(QStringLiteral("v1"), QStringLiteral("María Fernanda López"), 80);
         debts.createDebt(QStringLiteral("v2"), QStringLiteral("Don Ramiro"), 245.5);
         debts.createDebt(QStringLiteral("v3"), QStringLiteral("Lupita Hernández"), 12);
         fillCart(s, 0);
         pos->workspace(0)->_processFiado();
         return true;
     }},
    {"pos_sale_done", [](Studio& s) {
         PosScreen* pos = counter(s);
         if (!pos) return false;
         fillCart(s, 0);
         // The filled cart is processed as a sale with payment type "efectivo".
         pos->workspace(0)->_processSale(QStringLiteral("efectivo"));
         return true;
     }},
};

} // namespace
