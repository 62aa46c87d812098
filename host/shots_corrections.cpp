// Voids, returns, write-offs and the activity log.
#include "screenshot_studio.h"

#include "core/database/sqlite.h"
#include "providers/cart_provider.h"
#include "providers/sales_provider.h"
#include "repositories/debt_repository.h"
#include "repositories/product_repository.h"
#include "repositories/sale_return_repository.h"
#include "providers/printer_settings_provider.h"
#include "screens/activity_log_screen.h"
#include "screens/fiados_screen.h"
#include "screens/pos_screen.h"
#include "screens/sales_history_screen.h"
#include "services/correction_service.h"
#include "providers/cash_provider.h"

#include <QListView>

namespace {

// Two sales of the studio's day: one voided, one with a return.
void sellAndCorrect(Studio& s)
{
    ProviderContainer& c = *s.container;
    // Signs in by setting the first account named admin on the auth provider directly, without the
    // login screen, and opens a register with 500 before selling.
    const User admin = *c.userRepositoryProvider().accountsNamed(QStringLiteral("admin")).begin();
    c.authProvider().set(admin);
    c.cashSessionProvider().openSession(admin.id, 500);
    const QList<Product> products = c.productRepositoryProvider().getAll();
    auto sell = [&](int first, int count, const QString& tipo) {
        // Lines alternate between products[first] and products[first + 1]: the kept sale holds
        // products 0, 1, 0 and the voided one 2 and 3, so the catalogue needs at least four
        // products. Each sale comes one minute after the previous step.
        for (int i = 0; i < count; ++i) c.cartByAccountProvider(0).addProduct(products[first + i % 2]);
        s.clock.advanceMicros(60'000'000);
        return c.salesProvider().processSale(0, tipo);
    };
    const Sale kept = sell(0, 3, QStringLiteral("efectivo"));
    const Sale voided = sell(2, 2, QStringLiteral("tarjeta"));
    s.clock.advanceMicros(60'000'000);
    // The void comes one more minute later and names the administrator in both user slots, with a
    // reason.
    c.correctionProvider().voidSale({voided.id, admin.id, admin.id, QStringLiteral("Cobro duplicado")});
    // One unit of the first returnable line of the kept sale is returned.
    const ReturnableLine line = SaleReturnRepository::returnableLines(c.databaseHelper().database(), kept.id).first();
    c.correctionProvider().returnItems({kept.id, admin.id, admin.id, QStringLiteral("Empaque roto")},
                                       {{line.id_item, 1}});
}

// The sales history of those two sales, shown to the administrator; null when it did not open.
SalesHistoryScreen* correctedHistory(Studio& s)
{
    sellAndCorrect(s);
    s.signInAdmin();
    if (!s.open(QStringLiteral("Historial Ventas"))) return nullptr;
    auto* screen = s.screen<SalesHistoryScreen>();
    // The short wait lets the list settle before the caller reads its model.
    if (screen) Studio::settle(300);
    return screen;
}

static ShotList shots{
    {"history_corrections",
     [](Studio& s) {
         SalesHistoryScreen* screen = correctedHistory(s);
         if (!screen) return false;
         // Each row is toggled once, so both corrected sales appear toggled in the shot.
         for (int row = 0; row < screen->model()->rowCount(); ++row) screen->model()->toggle(row);
         return true;
     }},
    {"reprint_choice",
     [](Studio& s) {
         SalesHistoryScreen* screen = correctedHistory(s);
         if (!screen) return false;
         screen->list()->setCurrentIndex(screen->model()->index(0));
         // The first row is selected before asking for its PDF; a null result skips the shot.
         return screen->_saveSelectedPdf() != nullptr;
     }},
    {"void_dialog_cashier",
     [](Studio& s) {
         s.signInCashier();
         ProviderContainer& c = *s.container;
         // The cashier opens a register with 300 under its own id, sells the first catalogue
         // product in cash, and after a pause the last sale is voided from the POS workspace.
         c.cashSessionProvider().openSession(c.authProvider().value()->id, 300);
         if (!s.open(QStringLiteral("POS"))) return false;
         auto* pos = s.screen<PosScreen>();
         if (!pos) return false;
         c.cartByAccountProvider(0).addProduct(c.productRepositoryProvider().getAll().first());
         pos->workspace(0)->_processSale(QStringLiteral("efectivo"));
         Studio::settle(300);
         AppDialog* dialog = pos->workspace(0)->_voidLastSale();
         if (!dialog) return false;
         dialog->findChild<QLineEdit*>(QStringLiteral("correctionReason"))->setText(QStringLiteral("Cobrada por error"));
         // The void dialog gets a reason and the administrator's user name in its adminUser field.
         dialog->findChild<QLineEdit*>(QStringLiteral("adminUser"))->setText(QStringLiteral("admin"));
         return true;
     }},
    {"activity_log",
     [](Studio& s) {
         sellAndCorrect(s);
         ProviderContainer& c = *s.container;
         // Turning card payments on and switching the printer to a network one with an address
         // adds two settings changes after the corrections, before the log is opened.
         c.cardPaymentEnabledProvider().setEnabled(true);
         PrinterSettings printer = c.printerSettingsProvider().value();
         printer.kind = PrinterSettings::Kind::Red;
         printer.direccion = QStringLiteral("192.168.1.50:9100");
         c.printerSettingsProvider().update(printer);
         s.signInAdmin();
         if (!s.open(QStringLiteral("Bitácora"))) return false;
         return s.screen<ActivityLogScreen>() != nullptr;
     }},
    {"write_off_dialog",
     [](Studio& s) {
         s.signInCashier();
         // A debt of 345.5 under sale id v1 is created, and the first debt listed is the one
         // offered for write-off.
         s.container->debtRepositoryProvider().createDebt(QStringLiteral("v1"), QStringLiteral("Doña Rosa"), 345.5);
         if (!s.open(QStringLiteral("Fiados"))) return false;
         auto* screen = s.screen<FiadosScreen>();
         if (!screen) return false;
         return screen->_confirmDelete(s.container->debtRepositoryProvider().getAllDebts().first()) != nullptr;
     }},
};

} // namespace
