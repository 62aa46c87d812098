#pragma once

#include "models/cart_item.h"
#include "providers/state.h"

#include <QList>
#include <QString>

// The cart of one sales account: lines in the order their products were first added, at
// most one line per product id. Lives only in memory.
class CartNotifier : public StateHolder {
    Q_OBJECT
public:
    using StateHolder::StateHolder;

    const QList<CartItem>& value() const { return value_; }

    // One more unit of the product; a new line keeps this record, an existing line keeps its own.
    void addProduct(const Product& product);
    void incrementQuantity(const QString& productId);
    // A line of one unit is removed.
    void decrementQuantity(const QString& productId);
    void removeProduct(const QString& productId);
    void clear();

private:
    void setValue(QList<CartItem> items);
    qsizetype indexOf(const QString& productId) const;

    QList<CartItem> value_;
};

// The running total of one account's cart, recomputed whenever that cart changes.
class CartTotalValue : public StateHolder {
    Q_OBJECT
public:
    explicit CartTotalValue(CartNotifier& cart);

    double value() const { return fromCents(cents_); }
    qint64 cents() const { return cents_; }
    // Sum of the lines' amounts in cents.
    static qint64 totalOf(const QList<CartItem>& items);

private:
    CartNotifier& cart_;
    qint64 cents_ = 0;
};
