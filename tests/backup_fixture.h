// Helpers shared by the backup tests.
#pragma once

#include "money_fixture.h"

#include "core/database/sqlite.h"
#include "providers/auth_provider.h"
#include "providers/cart_provider.h"
#include "providers/cash_provider.h"
#include "providers/sales_provider.h"

namespace backup_fixture {

// One cash sale of one free-priced line, rung up by the cashier (the register opened when
// needed); whoever was signed in before is signed in again.
inline Sale sell(TestDb& t, double price)
{
    ProviderContainer& c = *t.container;
    const User cajero = money::user(t, QStringLiteral("cajero"));
    const std::optional<User> before = c.authProvider().value();
    c.authProvider().set(cajero);
    if (!c.cashSessionProvider().value()) c.cashSessionProvider().openSession(cajero.id, 100);
    c.cartByAccountProvider(0).addProduct(
        money::product(QStringLiteral("manual_") + newUuid(), QStringLiteral("Venta"), 999, price));
    const Sale sale = c.salesProvider().processSale(0, QStringLiteral("efectivo"));
    if (before) c.authProvider().set(*before);
    return sale;
}

inline QStringList sortedList(QStringList list)
{
    list.sort();
    return list;
}

// The ids of the sales in a database file, sorted.
inline QStringList saleIds(const QString& path)
{
    Database db = Database::openReadOnly(path);
    QStringList ids;
    for (const Row& row : db.query(QStringLiteral("SELECT id FROM sales ORDER BY id")))
        ids << row.value(QStringLiteral("id")).toString();
    return ids;
}

} // namespace backup_fixture
