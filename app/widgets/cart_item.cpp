/*
 * Shows one cart line as a framed row and forwards its buttons to functions given by the owner.
 * The constructor builds the labels and buttons once and then calls setItem, which fills every
 * text from a CartItem. Later quantity changes also go through setItem, so the same buttons stay
 * in place. The widget never changes the cart itself: minus, plus and remove only run the owner's
 * functions.
 */
#include "widgets/cart_item.h"

#include "core/format.h"
#include "widgets/app_theme.h"
#include "widgets/elided_label.h"
#include "widgets/icons.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

// Builds one of the row's icon buttons; the object name lets it be found by name, and strong focus
// lets both Tab and clicks reach it.
QToolButton* lineButton(Icon icon, const QColor& color, const QString& name, QWidget* parent)
{
    auto* button = new QToolButton(parent);
    button->setObjectName(name);
    button->setIcon(makeIcon(icon, color, 18));
    button->setIconSize(QSize(18, 18));
    button->setCursor(Qt::PointingHandCursor);
    button->setFocusPolicy(Qt::StrongFocus);
    button->setAutoRaise(true);
    return button;
}

} // namespace

CartItemWidget::CartItemWidget(const CartItem& item, std::function<void()> onIncrease,
                               std::function<void()> onDecrease, std::function<void()> onRemove, QWidget* parent)
    : QFrame(parent), item_(item)
{
    setObjectName(QStringLiteral("cartItem"));
    // Needed so the frame paints the background and rounded border from its own style sheet.
    setAttribute(Qt::WA_StyledBackground);
    setStyleSheet(QStringLiteral("QFrame#cartItem { background: %1; border: 1px solid %2; border-radius: 10px; }")
                      .arg(theme::css(theme::kInput), theme::css(theme::kDivider)));

    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(12, 8, 6, 8);
    row->setSpacing(6);

    auto* text = new QVBoxLayout;
    text->setSpacing(2);
    name_ = new ElidedLabel(QString(), this);
    name_->setObjectName(QStringLiteral("nameLabel"));
    name_->setStyleSheet(QStringLiteral("color: white; font-weight: bold;"));
    unitPrice_ = new QLabel(this);
    unitPrice_->setObjectName(QStringLiteral("unitPriceLabel"));
    theme::setRole(unitPrice_, "caption");
    text->addWidget(name_);
    text->addWidget(unitPrice_);
    row->addLayout(text, 1);

    minus_ = lineButton(Icon::Minus, theme::color(theme::kTextMedium), QStringLiteral("decreaseButton"), this);
    minus_->setAccessibleName(QStringLiteral("Quitar una unidad"));
    quantity_ = new QLabel(this);
    quantity_->setObjectName(QStringLiteral("quantityLabel"));
    quantity_->setAlignment(Qt::AlignCenter);
    quantity_->setMinimumWidth(28);
    quantity_->setStyleSheet(QStringLiteral("color: white; font-weight: bold; font-size: 11pt;"));
    plus_ = lineButton(Icon::Plus, theme::color(theme::kTextMedium), QStringLiteral("increaseButton"), this);
    plus_->setAccessibleName(QStringLiteral("Agregar una unidad"));
    row->addWidget(minus_);
    row->addWidget(quantity_);
    row->addWidget(plus_);

    amount_ = new QLabel(this);
    amount_->setObjectName(QStringLiteral("amountLabel"));
    amount_->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    amount_->setMinimumWidth(78);
    amount_->setStyleSheet(QStringLiteral("color: white; font-weight: bold;"));
    row->addWidget(amount_);

    remove_ = lineButton(Icon::Close, theme::color(theme::kRed), QStringLiteral("removeButton"), this);
    remove_->setToolTip(QStringLiteral("Eliminar"));
    remove_->setAccessibleName(QStringLiteral("Eliminar"));
    row->addWidget(remove_);

    // An action may drop this very line: its owner removes it with deleteLater.
    connect(plus_, &QToolButton::clicked, this, [f = std::move(onIncrease)] { if (f) f(); });
    // Each function is moved into its lambda and checked before the call, so an empty function
    // makes the button do nothing. Using the widget as context ends the connections when the
    // widget is destroyed.
    connect(minus_, &QToolButton::clicked, this, [f = std::move(onDecrease)] { if (f) f(); });
    connect(remove_, &QToolButton::clicked, this, [f = std::move(onRemove)] { if (f) f(); });
    // Fills every label from the item, the same path that later updates take.
    setItem(item);
}

// Replaces the stored item and rewrites only the texts; the product id is also set as a dynamic
// property of the widget.
void CartItemWidget::setItem(const CartItem& item)
{
    item_ = item;
    setProperty("productId", item.producto.id);
    name_->setFullText(item.producto.nombre);
    unitPrice_->setText(formatMoney(item.producto.precio_venta) + QStringLiteral(" c/u"));
    quantity_->setText(QString::number(item.cantidad));
    amount_->setText(formatMoney(item.amount()));
}
