#include "providers/sales_provider.h"

#include "core/clock.h"
#include "core/database/database_helper.h"
#include "core/errors.h"
#include "core/ids.h"
#include "models/cash_session.h"
#include "models/user.h"
#include "providers/auth_provider.h"
#include "providers/cart_provider.h"
#include "providers/cash_provider.h"
#include "providers/inventory_provider.h"
#include "providers/provider_container.h"
#include "repositories/debt_repository.h"

#include <sqlite3.h>

#include <cstdio>
#include <memory>

struct SalesService::Checked {
    User user;
    CashSession session;
    QList<SaleItem> items;
    double total = 0;
};

SalesService::Checked SalesService::check(int account)
{
    const std::optional<User> user = providers_.authProvider().value();
    if (!user) throw AppException(QStringLiteral("No hay usuario autenticado"));
    const std::optional<CashSession> session = providers_.cashSessionProvider().value();
    if (!session) throw AppException(QStringLiteral("No hay caja abierta"));
    const QList<CartItem> cart = providers_.cartByAccountProvider(account).value();
    if (cart.isEmpty()) throw AppException(QStringLiteral("El carrito está vacío"));
    // The stock recorded when the line was created, not a fresh reading.
    for (const CartItem& line : cart) {
        if (line.producto.stock < line.cantidad)
            // One substitution pass, so a "%2" inside a product name stays as typed.
            throw AppException(QStringLiteral("Stock insuficiente para \"%1\" (disponible: %2, solicitado: %3)")
                                   .arg(line.producto.nombre, QString::number(line.producto.stock),
                                        QString::number(line.cantidad)));
    }

    Checked checked{*user, *session, {}, providers_.cartTotalByAccountProvider(account).value()};
    for (const CartItem& line : cart) {
        SaleItem item;
        item.id_producto = line.producto.id;
        item.nombre_producto = line.producto.nombre;
        item.cantidad = line.cantidad;
        // The price in the cents the cashier was shown and the customer pays.
        item.precio_unitario = roundToCents(line.producto.precio_venta);
        item.subtotal = line.amount();
        checked.items.append(item);
    }
    return checked;
}

void SalesService::afterSale(int account, const QString& sessionId, const Sale& sale,
                             const std::optional<CashMovement>& movement)
{
    providers_.cartByAccountProvider(account).clear();
    // The sale is stored: whatever happens while the screens catch up, it is reported as done,
    // or the cashier would ring it up a second time. The lists in memory take the sale's own
    // changes instead of reading every product and movement again.
    try {
        providers_.inventoryProvider().applySale(sale.items);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "Caxora: la lista de productos no se actualizó tras la venta: %s\n", e.what());
    }
    try {
        providers_.cashMovementsProvider().applySale(sessionId, movement);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "Caxora: los movimientos de caja no se actualizaron tras la venta: %s\n", e.what());
    }
}

namespace {
// The cashier must know the sale is not stored: a full disk says so in those words.
template <class F>
auto storingSale(F&& store)
{
    try {
        return store();
    } catch (const DatabaseError& e) {
        if ((e.code() & 0xff) != SQLITE_FULL) throw;
        std::fprintf(stderr, "Caxora: la venta no se guardó: %s\n", e.what());
        throw AppException(QStringLiteral("El disco está lleno: libere espacio y vuelva a intentar; la venta no se guardó"));
    }
}
} // namespace

Sale SalesService::processSale(int account, const QString& tipoPago)
{
    const Checked c = check(account);
    std::optional<CashMovement> movement;
    const Sale sale = storingSale([&] {
        return providers_.salesRepositoryProvider().createSale(c.session.id, c.user.id, c.items, tipoPago, c.total,
                                                               &movement);
    });
    afterSale(account, c.session.id, sale, movement);
    return sale;
}

CreditSaleResult SalesService::processCreditSale(int account, const CreditAccountChoice& choice)
{
    const Checked c = check(account);
    if (!choice.existing && choice.nombreCliente.trimmed().isEmpty())
        throw AppException(QStringLiteral("Ingrese el nombre del cliente"));

    Database& db = providers_.databaseHelper().database();
    Clock& clock = providers_.clock();
    const QString saleId = newUuid();
    const QString fecha = nowText(clock);
    const QString tipoPago = QStringLiteral("fiado");
    CreditSaleResult result = storingSale([&] { return inTransaction(db, [&] {
        CreditSaleResult r;
        r.sale = SalesRepository::writeSale(db, saleId, fecha, c.session.id, c.user.id, c.items, tipoPago, c.total);
        if (choice.existing) {
            std::optional<Debt> debt = DebtRepository::chargeSale(db, choice.debtId, saleId, c.total);
            // Storing the sale without its account would leave goods on credit owed by nobody.
            if (!debt) throw AppException(QStringLiteral("La cuenta de fiado ya no existe"));
            r.debt = *debt;
        } else {
            r.debt = DebtRepository::insertDebt(db, newUuid(), saleId, choice.nombreCliente, c.total, nowText(clock));
        }
        return r;
    }); });
    afterSale(account, c.session.id, result.sale, std::nullopt);
    return result;
}

SalesRepository& ProviderContainer::salesRepositoryProvider()
{
    return provide<SalesRepository>("salesRepositoryProvider", [this] {
        return std::make_shared<SalesRepository>(databaseHelper(), clock());
    });
}

SalesService& ProviderContainer::salesProvider()
{
    return provide<SalesService>("salesProvider", [this] { return std::make_shared<SalesService>(*this); });
}
