// The counter in a window over a real database, shared by the counter and checkout tests.
#pragma once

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
inline AppDialog* active(AppDialog* d)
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

inline QStringList cartLines(CartNotifier& cart)
{
    QStringList lines;
    for (const CartItem& item : cart.value()) lines << QStringLiteral("%1x%2").arg(item.producto.nombre).arg(item.cantidad);
    return lines;
}

inline QString noticeText(QWidget* w)
{
    Notice* n = currentNotice(w);
    return n ? n->text() : QString();
}

// Runs posted work (deferred deletes, queued focus) so the window settles. Without a window
// manager nothing reactivates the window under a closed dialog; this does.
inline void settle()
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
inline void typeText(QWidget* w, const QString& text)
{
    for (const QChar c : text) {
        if (c.unicode() < 128) QTest::keyClicks(w, QString(c));
        else QTest::sendKeyEvent(QTest::Click, w, Qt::Key(c.toUpper().unicode()), QString(c), Qt::NoModifier);
    }
}

// Another screen of the same shop in a window of its own, shown.
template <class S>
S* showInWindow(QWidget& window, ProviderContainer& c, QSize size = QSize(1280, 720))
{
    window.resize(size);
    auto* screen = new S(c, &window);
    (new QVBoxLayout(&window))->addWidget(screen);
    window.show();
    QTest::qWait(10);
    return screen;
}

} // namespace

