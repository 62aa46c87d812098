// Shots of the reports dashboard (every chart, a day, a month, a year, a custom range) and of
// the sales history.
#include "screenshot_studio.h"

#include "core/ids.h"
#include "screens/reports_screen.h"
#include "screens/sales_history_screen.h"

#include <QScrollArea>
#include <QScrollBar>

namespace {

// One product of the seeded shop: id, name, purchase price and sale price.
struct Item {
    const char* id;
    const char* nombre;
    double compra;
    double venta;
};

// Eight rows. insertSale picks an index with roll(8), so the array must keep at least eight rows.
const Item kItems[] = {
    {"p-coca", "Coca-Cola 600ml", 12, 18},   {"p-sabritas", "Sabritas Original 45g", 10, 16},
    {"p-pan", "Pan Bimbo Blanco", 35, 48},   {"p-leche", "Leche Lala 1L", 22, 28},
    {"p-galletas", "Galletas Marías 170g", 8, 14}, {"p-agua", "Agua Ciel 1L", 6, 12},
    {"p-jabon", "Jabón Zote 200g", 14, 22},  {"p-atun", "Atún Dolores 140g", 18, 26},
};

// A small deterministic generator, so every run draws the same shop.
struct Dice {
    // The fixed starting state makes the same sequence of rolls, and so the same shop, come out on
    // every run.
    quint32 state = 12345;
    int roll(int n)
    {
        // A linear congruential step that wraps modulo 2^32. roll keeps bits 16 and up, because
        // the low bits of such a step repeat with short periods. n must be positive, or the %
        // divides by zero.
        state = state * 1103515245u + 12345u;
        return int((state >> 16) % quint32(n));
    }
};

// The number and order of rolls here are part of the shared sequence, so adding or reordering one
// changes every sale drawn after it.
void insertSale(Database& db, Dice& dice, const QDateTime& when, int lines)
{
    const QString saleId = newUuid();
    const int r = dice.roll(10);
    // r spans 0 to 9: 0 to 6 give efectivo (7 in 10), 7 and 8 give tarjeta, and 9 gives fiado.
    const QString tipo = r < 7 ? QStringLiteral("efectivo") : r < 9 ? QStringLiteral("tarjeta") : QStringLiteral("fiado");
    double total = 0;
    QList<std::pair<const Item*, int>> chosen;
    for (int i = 0; i < lines; ++i) {
        // A first roll below 3 (3 in 8) takes the first row outright. Otherwise a second roll can
        // still land on it, so the first row gets 3/8 + 5/8 × 1/8 = 29/64 of the lines.
        const Item* item = &kItems[dice.roll(8) < 3 ? 0 : dice.roll(8)];
        // qty is 1 to 3, and total sums qty × sale price. For example, lines of 2 × 18 and 1 × 48
        // give 84.
        const int qty = 1 + dice.roll(3);
        chosen.append({item, qty});
        total += qty * item->venta;
    }
    // The sale row goes in before its items, which reference saleId. User 'u1' and session
    // 's-open' are fixed; seedShop inserts 's-open' later, inside the same transaction.
    db.execute(QStringLiteral("INSERT INTO sales (id, fecha, total, id_usuario, id_caja_sesion, tipo_pago) "
                              "VALUES (?, ?, ?, 'u1', 's-open', ?)"),
               {saleId, timestampText(when), total, tipo});
    for (const auto& [item, qty] : chosen)
        db.execute(QStringLiteral("INSERT INTO sale_items (id, id_venta, id_producto, nombre_producto, cantidad, "
                                  "precio_unitario, subtotal) VALUES (?, ?, ?, ?, ?, ?, ?)"),
                   {newUuid(), saleId, QString::fromLatin1(item->id), QString::fromUtf8(item->nombre), qty, item->venta,
                    qty * item->venta});
}

// Two years of a neighbourhood shop up to the studio's day (5 March 2024, 14:07).
void seedShop(Studio& s)
{
    Database& db = s.helper->database();
    Dice dice;
    // One explicit transaction spans every insert and is closed by the COMMIT at the end.
    db.execute(QStringLiteral("BEGIN"));
    // INSERT OR IGNORE leaves in place any product row that already has the id. The barcode is
    // "750" plus the id's qHash modulo 100000.
    for (const Item& item : kItems)
        db.execute(QStringLiteral("INSERT OR IGNORE INTO products (id, codigo_barras, nombre, stock, precio_compra, "
                                  "precio_venta, activo) VALUES (?, ?, ?, 40, ?, ?, 1)"),
                   {QString::fromLatin1(item.id), QStringLiteral("750") + QString::number(qHash(QString::fromLatin1(item.id)) % 100000),
                    QString::fromUtf8(item.nombre), item.compra, item.venta});
    const QDate today = s.clock.now().date();
    // Covers every day from the loop's start up to but not including the clock's day; today's
    // sales are added separately below.
    for (QDate d(2022, 1, 3); d < today; d = d.addDays(1)) {
        // Busier towards the weekend and in December.
        const int sales = 2 + dice.roll(4) + (d.dayOfWeek() >= 5 ? 3 : 0) + (d.month() == 12 ? 3 : 0);
        for (int i = 0; i < sales; ++i) {
            // One sale in three falls at 13 or 14; the rest fall anywhere from 8 to 20.
            const int hour = dice.roll(3) == 0 ? 13 + dice.roll(2) : 8 + dice.roll(13);
            insertSale(db, dice, QDateTime(d, QTime(hour, dice.roll(60), dice.roll(60))), 1 + dice.roll(3));
        }
    }
    // Today so far: a morning rush and a lunch peak.
    const int hours[] = {8, 8, 9, 9, 9, 10, 10, 11, 12, 12, 13, 13, 13, 13, 14};
    // Fifteen sales, one per listed hour, each with 1 to 4 lines.
    for (int hour : hours) insertSale(db, dice, QDateTime(today, QTime(hour, dice.roll(60), dice.roll(60))), 1 + dice.roll(4));

    // An empty cierre means an open session: the close time and expected amount are NULL and
    // estado is "abierta". Otherwise the expected amount equals the opening amount and estado is
    // "cerrada".
    auto session = [&](const QString& id, const QString& apertura, const QString& cierre, double inicial) {
        db.execute(QStringLiteral("INSERT INTO cash_sessions (id, id_usuario_apertura, fecha_apertura, fecha_cierre, "
                                  "monto_inicial, monto_final_esperado, estado) VALUES (?, 'u1', ?, ?, ?, ?, ?)"),
                   {id, apertura, cierre.isEmpty() ? QVariant() : QVariant(cierre), inicial,
                    cierre.isEmpty() ? QVariant() : QVariant(inicial), cierre.isEmpty() ? "abierta" : "cerrada"});
    };
    // metodo comes before fecha in the parameters but after it in the bound values, matching the
    // column order of the insert.
    auto movement = [&](const QString& sessionId, const QString& tipo, const QString& motivo, double monto,
                        const QString& metodo, const QString& fecha) {
        db.execute(QStringLiteral("INSERT INTO cash_movements (id, id_caja_sesion, id_usuario, monto, tipo, motivo, "
                                  "descripcion, fecha, metodo_pago) VALUES (?, ?, 'u1', ?, ?, ?, NULL, ?, ?)"),
                   {newUuid(), sessionId, monto, tipo, motivo, fecha, metodo});
    };
    // The open session carries the fixed id that every inserted sale refers to.
    session(QStringLiteral("s-open"), QStringLiteral("2024-03-05T07:58:12.000"), QString(), 500);
    movement(QStringLiteral("s-open"), QStringLiteral("entrada"), QStringLiteral("Venta"), 1486, QStringLiteral("efectivo"),
             QStringLiteral("2024-03-05T12:00:00.000"));
    movement(QStringLiteral("s-open"), QStringLiteral("entrada"), QStringLiteral("Venta"), 412, QStringLiteral("tarjeta"),
             QStringLiteral("2024-03-05T12:30:00.000"));
    movement(QStringLiteral("s-open"), QStringLiteral("salida"), QStringLiteral("Proveedor"), 350, QStringLiteral("efectivo"),
             QStringLiteral("2024-03-05T11:00:00.000"));
    // Closed sessions for each of the three days before today. i = 1 gives 2230 cash and 600 by
    // card, i = 3 gives 2490 and 520, and each has 800 taken out.
    for (int i = 1; i <= 3; ++i) {
        const QDate d = today.addDays(-i);
        const QString id = QStringLiteral("s-closed-%1").arg(i);
        session(id, d.toString(Qt::ISODate) + QStringLiteral("T08:01:00.000"),
                d.toString(Qt::ISODate) + QStringLiteral("T21:14:00.000"), 500);
        movement(id, QStringLiteral("entrada"), QStringLiteral("Venta"), 2100 + 130 * i, QStringLiteral("efectivo"),
                 d.toString(Qt::ISODate) + QStringLiteral("T12:00:00.000"));
        movement(id, QStringLiteral("entrada"), QStringLiteral("Venta"), 640 - 40 * i, QStringLiteral("tarjeta"),
                 d.toString(Qt::ISODate) + QStringLiteral("T13:00:00.000"));
        movement(id, QStringLiteral("salida"), QStringLiteral("Retiro"), 800, QStringLiteral("efectivo"),
                 d.toString(Qt::ISODate) + QStringLiteral("T18:00:00.000"));
    }
    // Five unpaid debts, each with pendiente at or below original. Each gets a fresh sale id of
    // its own.
    const struct {
        const char* nombre;
        double original;
        double pendiente;
    } debts[] = {{"Doña Rosa Martínez", 1850, 1420}, {"Don Chuy (taller)", 960, 960}, {"Lupita García", 540, 310},
                 {"Familia Hernández", 420, 420},    {"Memo", 180, 95}};
    for (const auto& d : debts)
        db.execute(QStringLiteral("INSERT INTO debts (id, id_venta, nombre_cliente, monto_original, monto_pendiente, "
                                  "pagado, fecha) VALUES (?, ?, ?, ?, ?, 0, '2024-02-20T10:00:00.000')"),
                   {newUuid(), newUuid(), QString::fromUtf8(d.nombre), d.original, d.pendiente});
    db.execute(QStringLiteral("COMMIT"));
}

// Seeds the whole shop on every call, then signs in as admin and opens the screen titled
// "Reportes". Returns nullptr when the open fails.
ReportsScreen* openReports(Studio& s)
{
    seedShop(s);
    s.signInAdmin();
    if (!s.open(QStringLiteral("Reportes"))) return nullptr;
    return s.screen<ReportsScreen>();
}

bool waitLoaded(Studio& s, ReportsScreen* screen)
{
    // Runs up to 600 rounds of settle(50) while the screen reports loading. The result says
    // whether loading actually finished, so a shot fails instead of capturing a half-loaded
    // screen.
    for (int i = 0; i < 600 && screen->isLoading(); ++i) s.settle(50);
    return !screen->isLoading();
}

bool period(Studio& s, const QString& name)
{
    ReportsScreen* screen = openReports(s);
    if (!screen) return false;
    // "dia" is never selected, so its shots take the screen in the period it opens with.
    if (name != QLatin1String("dia")) screen->selectPeriod(name);
    return waitLoaded(s, screen);
}

void scrollToBottom(ReportsScreen* screen)
{
    auto* scroll = screen->findChild<QScrollArea*>(QStringLiteral("reportsScroll"));
    scroll->verticalScrollBar()->setValue(scroll->verticalScrollBar()->maximum());
}

const ShotList kShots{
    {"reports_day", [](Studio& s) { return period(s, QStringLiteral("dia")); }},
    {"reports_day_lower", [](Studio& s) {
         if (!period(s, QStringLiteral("dia"))) return false;
         scrollToBottom(s.screen<ReportsScreen>());
         return true;
     }},
    {"reports_week", [](Studio& s) { return period(s, QStringLiteral("semana")); }},
    {"reports_month", [](Studio& s) { return period(s, QStringLiteral("mes")); }},
    {"reports_year", [](Studio& s) { return period(s, QString::fromUtf8("año")); }},
    {"reports_year_lower", [](Studio& s) {
         if (!period(s, QString::fromUtf8("año"))) return false;
         scrollToBottom(s.screen<ReportsScreen>());
         return true;
     }},
    {"reports_loading", [](Studio& s) {
         ReportsScreen* screen = openReports(s);
         // Only the first load is waited on, so the year's load is still in progress for the shot.
         if (!screen || !waitLoaded(s, screen)) return false;
         screen->selectPeriod(QString::fromUtf8("año"));
         return true;
     }},
    {"reports_custom_dialog", [](Studio& s) {
         ReportsScreen* screen = openReports(s);
         if (!screen || !waitLoaded(s, screen)) return false;
         s.settle(300); // the charts have grown in before the window dims behind the dialog
         screen->_showDateRangePicker();
         return true;
     }},
    {"reports_custom_since_2022", [](Studio& s) {
         ReportsScreen* screen = openReports(s);
         if (!screen || !waitLoaded(s, screen)) return false;
         // The range starts before the first seeded day and ends at the studio clock's now, so
         // every seeded sale falls inside it.
         screen->applyCustomRange(QDateTime(QDate(2022, 1, 1), QTime(0, 0)), s.clock.now());
         return waitLoaded(s, screen);
     }},
    {"reports_debts_expanded", [](Studio& s) {
         if (!period(s, QStringLiteral("dia"))) return false;
         ReportsScreen* screen = s.screen<ReportsScreen>();
         // The debts section is opened and settled before scrolling, so the scroll maximum
         // includes it.
         button(screen, "debtsHeaderToggle")->click();
         s.settle();
         scrollToBottom(screen);
         return true;
     }},
    {"reports_empty", [](Studio& s) {
         // No seed: the screen opens over whatever the database holds without it.
         s.signInAdmin();
         if (!s.open(QStringLiteral("Reportes"))) return false;
         return waitLoaded(s, s.screen<ReportsScreen>());
     }},
    {"reports_error", [](Studio& s) {
         ReportsScreen* screen = openReports(s);
         if (!screen || !waitLoaded(s, screen)) return false;
         // Renaming the sales table makes later queries on sales fail. _loadData then runs against
         // the renamed table, and the wait returns once loading stops.
         s.helper->database().execute(QStringLiteral("ALTER TABLE sales RENAME TO sales_gone"));
         screen->_loadData();
         return waitLoaded(s, screen);
     }},
    {"history_day", [](Studio& s) {
         seedShop(s);
         s.signInAdmin();
         return s.open(QStringLiteral("Historial Ventas"));
     }},
    {"history_unfolded", [](Studio& s) {
         seedShop(s);
         s.signInAdmin();
         if (!s.open(QStringLiteral("Historial Ventas"))) return false;
         auto* screen = s.screen<SalesHistoryScreen>();
         // Row 1 is unfolded through the model and made current in the list.
         screen->model()->toggle(1);
         screen->list()->setCurrentIndex(screen->model()->index(1));
         return true;
     }},
    {"history_empty", [](Studio& s) {
         s.signInAdmin();
         return s.open(QStringLiteral("Historial Ventas"));
     }},
    {"history_date_picker", [](Studio& s) {
         seedShop(s);
         s.signInAdmin();
         if (!s.open(QStringLiteral("Historial Ventas"))) return false;
         // Opens the date picker over the seeded history.
         s.screen<SalesHistoryScreen>()->_pickDate();
         return true;
     }},
};

} // namespace
