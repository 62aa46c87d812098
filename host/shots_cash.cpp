// Shots of the cash register and the history of closed sessions.
#include "screenshot_studio.h"

#include "core/ids.h"
#include "models/product.h"
#include "providers/cart_provider.h"
#include "providers/cash_provider.h"
#include "providers/sales_provider.h"
#include "repositories/cash_repository.h"
#include "screens/cash_history_screen.h"
#include "screens/cash_screen.h"

#include <QListView>
#include <QPlainTextEdit>

namespace {

void at(Studio& s, int day, int hour, int minute)
{
    // Every timestamp in these shots is a day of March 2024 at the given hour and minute.
    s.clock.set(QDateTime(QDate(2024, 3, day), QTime(hour, minute)));
}

void sell(Studio& s, const QString& nombre, double amount, const char* tipoPago)
{
    // Each sale is of a one-off product: the manual_ prefix and a fresh uuid give it an id of its
    // own, and stock 999 keeps the sale from running short.
    Product p;
    p.id = QStringLiteral("manual_") + newUuid();
    p.nombre = nombre;
    p.stock = 999;
    p.precio_venta = amount;
    s.container->cartByAccountProvider(0).addProduct(p);
    s.container->salesProvider().processSale(0, QString::fromLatin1(tipoPago));
}

QString userId(Studio& s, const char* usuario)
{
    // Looks the account up by its usuario column and takes the id of the first row.
    return s.helper->database()
        .query(QStringLiteral("SELECT id FROM users WHERE usuario = ?"), {QString::fromLatin1(usuario)})
        .first()
        .value(QStringLiteral("id"))
        .toString();
}

// A busy morning: the register opened at 08:02, sales in cash and by card, two withdrawals.
bool busySession(Studio& s)
{
    s.signInCashier();
    // The clock is moved before each step so every sale and movement gets its own time of day.
    // Cash sales add up to 278.50 (86.50 + 128 + 64), card sales to 1662.75 (412 + 1250.75), and
    // the two withdrawals to 395 (350 + 45).
    at(s, 5, 8, 2);
    s.container->cashSessionProvider().openSession(userId(s, "cajero"), 1500);
    at(s, 5, 8, 40);
    sell(s, QStringLiteral("Leche"), 86.50, "efectivo");
    at(s, 5, 9, 15);
    sell(s, QStringLiteral("Despensa"), 412.00, "tarjeta");
    at(s, 5, 10, 5);
    // The first withdrawal carries a description; the second passes std::nullopt for it.
    s.container->cashMovementsProvider().addMovement(QStringLiteral("Factura 4471, pago de contado al repartidor"),
                                                     s.container->cashSessionProvider().value()->id,
                                                     userId(s, "cajero"), QStringLiteral("Pago proveedor"), 350);
    at(s, 5, 11, 30);
    sell(s, QStringLiteral("Refrescos"), 128.00, "efectivo");
    at(s, 5, 12, 48);
    sell(s, QStringLiteral("Abarrotes"), 1250.75, "tarjeta");
    at(s, 5, 13, 10);
    s.container->cashMovementsProvider().addMovement(std::nullopt, s.container->cashSessionProvider().value()->id,
                                                     userId(s, "cajero"), QStringLiteral("Garrafón de agua"), 45);
    at(s, 5, 14, 7);
    sell(s, QStringLiteral("Pan"), 64.00, "efectivo");
    return s.open(QStringLiteral("Caja"));
}

// Two months of closed sessions by three people, each with a few movements.
void history(Studio& s)
{
    CashRepository& repo = s.container->cashRepositoryProvider();
    Database& db = s.helper->database();
    // Worked case, day 0: 1 January, opened by cajero at 07:00 with 500, four movements, closed at
    // 20:30.
    const QString people[] = {userId(s, "cajero"), userId(s, "mafer"), userId(s, "jorge")};
    const QDate first(2024, 1, 1);
    // 64 days from 1 January run to 4 March, since 2024 is a leap year; owners rotate through the
    // three accounts by day % 3 and the opening amount cycles 500, 750, 1000, 1250 by day % 4.
    for (int day = 0; day < 64; ++day) {
        const QDate date = first.addDays(day);
        const QString who = people[day % 3];
        s.clock.set(QDateTime(date, QTime(7 + day % 2, (day * 7) % 60)));
        const CashSession session = repo.openSession(who, 500 + (day % 4) * 250);
        // Each day has 4 to 8 movements, one per hour from 09:00, and every third one (k % 3 == 2)
        // is by card. For day 0, k 0 the amount is 35.5 + (1 * 3 * 17) % 400 = 86.5.
        for (int k = 0; k < 4 + day % 5; ++k) {
            s.clock.set(QDateTime(date, QTime(9 + k, (day * 13 + k * 11) % 60)));
            CashMovement m;
            m.id = newUuid();
            m.id_caja_sesion = session.id;
            m.id_usuario = people[(day + k) % 3];
            m.tipo = QStringLiteral("entrada");
            m.motivo = QStringLiteral("Venta");
            m.metodo_pago = k % 3 == 2 ? QStringLiteral("tarjeta") : QStringLiteral("efectivo");
            m.monto = 35.5 + ((day + 1) * (k + 3) * 17) % 400;
            m.descripcion = QStringLiteral("Venta #%1%2").arg(m.id.left(8), m.metodo_pago == QLatin1String("tarjeta")
                                                                                ? QStringLiteral(" (Tarjeta)")
                                                                                : QString());
            m.fecha = nowText(s.clock);
            // Movements go straight to the table through the static insert, so the clock set above
            // supplies their fecha.
            CashRepository::insertMovement(db, m);
        }
        // Days 1, 5, 9 and so on also get an electricity payment at 16:20 through the repository's
        // own addMovement.
        if (day % 4 == 1) {
            s.clock.set(QDateTime(date, QTime(16, 20)));
            repo.addMovement(QStringLiteral("Recibo CFE bimestral"), session.id, who, QStringLiteral("Pago de luz"), 380);
        }
        // Closing time steps 20:30, 20:20, 20:10 with day % 3, because the multiplication binds
        // before the subtraction.
        s.clock.set(QDateTime(date, QTime(20, 30 - day % 3 * 10)));
        repo.closeSession(session.id);
    }
}

const ShotList kShots{
    {"cash_no_session", [](Studio& s) {
         s.signInCashier();
         if (!s.open(QStringLiteral("Caja"))) return false;
         s.screen<CashScreen>()->findChild<QLineEdit*>(QStringLiteral("openingAmountField"))->setText(QStringLiteral("1500"));
         return true;
     }},
    {"cash_open_session", [](Studio& s) {
         if (!busySession(s)) return false;
         auto* screen = s.screen<CashScreen>();
         screen->findChild<QLineEdit*>(QStringLiteral("withdrawalAmountField"))->setText(QStringLiteral("120.50"));
         screen->findChild<QLineEdit*>(QStringLiteral("withdrawalReasonField"))->setText(QStringLiteral("Pago proveedor"));
         return true;
     }},
    {"cash_withdrawal_refused", [](Studio& s) {
         if (!busySession(s)) return false;
         auto* screen = s.screen<CashScreen>();
         // A comma-written amount is entered and submitted, so the screen's answer to it is what
         // is captured.
         screen->findChild<QLineEdit*>(QStringLiteral("withdrawalAmountField"))->setText(QStringLiteral("1,5"));
         screen->_addWithdrawal();
         return true;
     }},
    {"cash_close_confirm", [](Studio& s) {
         if (!busySession(s)) return false;
         // Only opens the confirmation; cash_summary is the shot that confirms it.
         s.screen<CashScreen>()->_closeSession();
         return true;
     }},
    {"cash_summary", [](Studio& s) {
         if (!busySession(s)) return false;
         // Moving to 20:30 first gives the closing its own time, after the last sale at 14:07.
         at(s, 5, 20, 30);
         s.screen<CashScreen>()->_closeSession()->confirm();
         s.settle(200);
         return true;
     }},
    {"cash_history_empty", [](Studio& s) { s.signInAdmin(); return s.open(QStringLiteral("Historial Caja")); }},
    {"cash_history_selected", [](Studio& s) {
         history(s);
         s.signInAdmin();
         if (!s.open(QStringLiteral("Historial Caja"))) return false;
         s.settle(200);
         auto* screen = s.screen<CashHistoryScreen>();
         const QList<CashSession>& sessions = screen->sessionModel()->sessions();
         // Selects the second session in the model's order; with fewer than two the shot is
         // skipped.
         if (sessions.size() < 2) return false;
         screen->_selectSession(sessions.at(1));
         return true;
     }},
};

} // namespace
