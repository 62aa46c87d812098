#pragma once

#include "models/cart_item.h"

#include <QFrame>

#include <functional>

class ElidedLabel;
class QLabel;
class QToolButton;

// One line of a cart: name, unit price, minus / quantity / plus, line amount and a remove
// button. The buttons are never disabled; a line of one unit disappears on minus.
class CartItemWidget : public QFrame {
    Q_OBJECT
public:
    CartItemWidget(const CartItem& item, std::function<void()> onIncrease, std::function<void()> onDecrease,
                   std::function<void()> onRemove, QWidget* parent = nullptr);

    // Shows the line again after its quantity changed; the buttons stay in place (and focused).
    void setItem(const CartItem& item);
    const CartItem& item() const { return item_; }
    QString productId() const { return item_.producto.id; }

    QToolButton* decreaseButton() const { return minus_; }
    QToolButton* increaseButton() const { return plus_; }
    QToolButton* removeButton() const { return remove_; }

private:
    CartItem item_;
    ElidedLabel* name_;
    QLabel* unitPrice_;
    QLabel* quantity_;
    QLabel* amount_;
    QToolButton* minus_;
    QToolButton* plus_;
    QToolButton* remove_;
};
