/*
 * Keeps each sales account's cart and its running total in memory, both built per account number
 * through the provider container. Every cart change copies the list, edits the copy and hands it
 * to setValue, which stores it and emits changed once. CartTotalValue listens for that signal and
 * recomputes its cents from the whole list, so the total never drifts from the lines. Lines are
 * found by product id with a linear scan.
 */
#include "providers/cart_provider.h"

#include "core/amount.h"
#include "providers/provider_container.h"

#include <memory>
#include <string>

void CartNotifier::setValue(QList<CartItem> items)
{
    value_ = std::move(items);
    emit changed();
}

qsizetype CartNotifier::indexOf(const QString& productId) const
{
    for (qsizetype i = 0; i < value_.size(); ++i)
        if (value_[i].producto.id == productId) return i;
    return -1;
}

void CartNotifier::addProduct(const Product& product)
{
    // The cart charges this price: nothing absurd enters it, whoever adds the line.
    requireNotBlank(product.nombre, QStringLiteral("Nombre"));
    // Both checks run before the list is touched, so a bad name or price throws and leaves the
    // cart and its total unchanged.
    requireMoney(product.precio_venta, QStringLiteral("Precio de venta"));
    QList<CartItem> items = value_;
    const qsizetype i = indexOf(product.id);
    // An existing line keeps its own product record, so a different price in this record is
    // ignored for that line.
    if (i >= 0)
        items[i].cantidad += 1;
    else
        items.append(CartItem{product, 1});
    setValue(std::move(items));
}

void CartNotifier::incrementQuantity(const QString& productId)
{
    const qsizetype i = indexOf(productId);
    // An id with no line changes nothing and emits no signal.
    if (i < 0) return;
    QList<CartItem> items = value_;
    items[i].cantidad += 1;
    setValue(std::move(items));
}

void CartNotifier::decrementQuantity(const QString& productId)
{
    const qsizetype i = indexOf(productId);
    if (i < 0) return;
    // A line of quantity 1 is removed instead of dropping to 0. For example, 1 becomes no line,
    // while 3 becomes 2.
    if (value_[i].cantidad < 2) {
        removeProduct(productId);
        return;
    }
    QList<CartItem> items = value_;
    items[i].cantidad -= 1;
    setValue(std::move(items));
}

void CartNotifier::removeProduct(const QString& productId)
{
    QList<CartItem> items = value_;
    // Every line with this id goes, and changed is emitted even when none matched.
    items.removeIf([&](const CartItem& item) { return item.producto.id == productId; });
    setValue(std::move(items));
}

void CartNotifier::clear()
{
    setValue({});
}

CartTotalValue::CartTotalValue(CartNotifier& cart) : cart_(cart), cents_(totalOf(cart.value()))
{
    // The cart's changed signal drives the recomputation. Using this object as the connection's
    // context ties the connection to this object's lifetime.
    connect(&cart_, &StateHolder::changed, this, [this] {
        cents_ = totalOf(cart_.value());
        emit changed();
    });
}

qint64 CartTotalValue::totalOf(const QList<CartItem>& items)
{
    qint64 total = 0;
    // Each line's amount is summed in cents through addCents. For example, lines of 1250 and 600
    // cents give 1850.
    for (const CartItem& item : items) total = addCents(total, item.amountCents());
    return total;
}

CartNotifier& ProviderContainer::cartByAccountProvider(int account)
{
    // The account number is part of the key, so account 1 and account 2 get separate carts, such
    // as "cartByAccountProvider:2".
    return provide<CartNotifier>("cartByAccountProvider:" + std::to_string(account),
                                 [] { return std::make_shared<CartNotifier>(); });
}

CartTotalValue& ProviderContainer::cartTotalByAccountProvider(int account)
{
    // The total for an account wraps the cart under the same account number.
    return provide<CartTotalValue>("cartTotalByAccountProvider:" + std::to_string(account), [this, account] {
        return std::make_shared<CartTotalValue>(cartByAccountProvider(account));
    });
}

ValueHolder<bool>& ProviderContainer::secondSpaceActiveProvider()
{
    // The flag starts as false.
    return provide<ValueHolder<bool>>("secondSpaceActiveProvider",
                                      [] { return std::make_shared<ValueHolder<bool>>(false); });
}
