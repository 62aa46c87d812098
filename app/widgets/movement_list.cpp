/*
 * Shows one session's cash movements as a list. MovementListModel turns each CashMovement into
 * display roles: kind, colour, badge, signed amount, time and an optional user name.
 * MovementDelegate paints a row from those roles alone. MovementList stacks the view with a
 * placeholder label and switches to the label when there are no rows or loading failed. Row icons
 * come from cachedIconPixmap, which draws each icon, colour and size once and reuses it on every
 * repaint. styleRowList gives the view its frameless, selection-free look and the uniform row
 * height that the delegate's sizeHint keeps.
 */
#include "widgets/movement_list.h"

#include "core/format.h"
#include "widgets/app_theme.h"
#include "widgets/icons.h"

#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QStackedLayout>

namespace {

// Text tones bright enough to read on the dark panels.
const QRgb kInGreen = 0xFF66BB6A;
const QRgb kOutRed = 0xFFEF5350;

// Insets the rect by half a pixel on every side, so a 1 px antialiased outline is centred on one
// pixel row instead of straddling two.
QRectF rounded(const QRect& r) { return QRectF(r).adjusted(0.5, 0.5, -0.5, -0.5); }

} // namespace

QPixmap cachedIconPixmap(Icon icon, const QColor& color, int size)
{
    // Lives for the whole process and is never pruned: it keeps one pixmap for each distinct icon,
    // colour and size ever requested.
    static QHash<QString, QPixmap> cache;
    // The key joins the icon number, the colour's ARGB value and the size, so the same icon in two
    // tones or at two sizes gets two entries.
    const QString key = QStringLiteral("%1/%2/%3").arg(int(icon)).arg(color.rgba()).arg(size);
    auto it = cache.constFind(key);
    if (it != cache.constEnd()) return *it;
    const QPixmap pixmap = iconPixmap(icon, color, size);
    cache.insert(key, pixmap);
    return pixmap;
}

void MovementListModel::setMovements(QList<CashMovement> movements)
{
    // A full reset rather than row inserts: attached views drop every old row and query the count
    // and the data again.
    beginResetModel();
    movements_ = std::move(movements);
    endResetModel();
}

void MovementListModel::setUserNames(const QHash<QString, QString>& names)
{
    names_ = names;
    // From here on every row reports a name in UserNameRole; no call turns the labels off again.
    showUsers_ = true;
    // Only the name role changes, so views repaint rows without a reset; with no rows index(-1)
    // would be invalid, hence the guard.
    if (!movements_.isEmpty()) emit dataChanged(index(0), index(int(movements_.size()) - 1), {UserNameRole});
}

int MovementListModel::rowCount(const QModelIndex& parent) const
{
    // A flat list: any valid parent has no children.
    return parent.isValid() ? 0 : int(movements_.size());
}

MovementListModel::Kind MovementListModel::kindOf(const CashMovement& m)
{
    // Every non-entry counts as money out, whatever its payment method; only entries are split
    // into card and cash.
    if (!m.isEntrada()) return Kind::Out;
    return m.isTarjeta() ? Kind::CardIn : Kind::CashIn;
}

QColor MovementListModel::colorOf(Kind kind)
{
    switch (kind) {
    case Kind::CashIn: return theme::color(kInGreen);
    case Kind::CardIn: return theme::color(theme::kPurpleLight);
    case Kind::Out: return theme::color(kOutRed);
    }
    // Reached only for a value outside the three enumerators, such as an int from KindRole that
    // matches no Kind.
    return theme::color(theme::kText);
}

QVariant MovementListModel::data(const QModelIndex& index, int role) const
{
    // Invalid indexes and rows past the end give an invalid QVariant, which the delegate reads as
    // empty text.
    if (!index.isValid() || index.row() >= movements_.size()) return {};
    const CashMovement& m = movements_[index.row()];
    const Kind kind = kindOf(m);
    switch (role) {
    case MotivoRole: return m.motivo;
    // A missing description is an invalid QVariant, not an empty string; the delegate checks
    // isValid() to choose the two-line layout.
    case DescripcionRole: return m.descripcion ? QVariant(*m.descripcion) : QVariant();
    case BadgeRole:
        if (kind == Kind::Out) return QString();
        return kind == Kind::CardIn ? QStringLiteral("TARJETA") : QStringLiteral("EFECTIVO");
    // The sign comes from the entry flag, not from the amount: an entry of 50 shows "+" followed
    // by the formatted 50.
    case AmountTextRole: return (m.isEntrada() ? QStringLiteral("+") : QStringLiteral("-")) + formatMoney(m.monto);
    case TimeTextRole: return formatTimeText(m.fecha);
    case KindRole: return int(kind);
    case ColorRole: return colorOf(kind);
    case UserNameRole:
        if (!showUsers_) return {};
        // Names are looked up by the movement's user id; an id missing from the map shows "?".
        return names_.value(m.id_usuario, QStringLiteral("?"));
    case Qt::ToolTipRole:
        return m.descripcion ? m.motivo + QStringLiteral("\n") + *m.descripcion : m.motivo;
    case Qt::AccessibleTextRole: {
        // Builds "reason, badge, description, amount, time" for screen readers, leaving out the
        // badge for money out and the description when there is none.
        QStringList parts{m.motivo};
        if (kind != Kind::Out) parts << data(index, BadgeRole).toString();
        if (m.descripcion) parts << *m.descripcion;
        parts << data(index, AmountTextRole).toString() << formatTimeText(m.fecha);
        return parts.join(QStringLiteral(", "));
    }
    default: return {};
    }
}

QSize MovementDelegate::sizeHint(const QStyleOptionViewItem& option, const QModelIndex&) const
{
    // Every row has the same height; the width falls back to 300 when the option rect has none
    // yet, so the hint is never zero wide.
    return {option.rect.width() > 0 ? option.rect.width() : 300, kRowHeight};
}

void MovementDelegate::paint(QPainter* p, const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    // Everything is read through the model's roles, so the delegate paints any model that fills
    // the same roles.
    const auto kind = MovementListModel::Kind(index.data(MovementListModel::KindRole).toInt());
    const QColor tone = index.data(MovementListModel::ColorRole).value<QColor>();
    const QString motivo = index.data(MovementListModel::MotivoRole).toString();
    const QVariant descripcion = index.data(MovementListModel::DescripcionRole);
    const QString badge = index.data(MovementListModel::BadgeRole).toString();
    const QString amount = index.data(MovementListModel::AmountTextRole).toString();
    const QString time = index.data(MovementListModel::TimeTextRole).toString();
    const QVariant user = index.data(MovementListModel::UserNameRole);

    p->save();
    p->setRenderHint(QPainter::Antialiasing);
    // The card is inset 2 px at the sides and 3 px at the top and bottom, which leaves a 6 px gap
    // between stacked rows.
    const QRect card = option.rect.adjusted(2, 3, -2, -3);
    QColor fill = tone;
    // The row's meaning colour at very low alpha tints the card; the border uses the same hue at
    // alpha 55.
    fill.setAlpha(16);
    p->setPen(QPen(QColor(tone.red(), tone.green(), tone.blue(), 55), 1));
    p->setBrush(fill);
    p->drawRoundedRect(rounded(card), 10, 10);
    // The focus ring is drawn only while the row has focus and its window is active.
    if ((option.state & QStyle::State_HasFocus) && (option.state & QStyle::State_Active)) {
        p->setPen(QPen(theme::color(theme::kSecondary), 2));
        p->setBrush(Qt::NoBrush);
        p->drawRoundedRect(QRectF(card).adjusted(1, 1, -1, -1), 10, 10);
    }

    // Icon in a tinted circle.
    const int iconBox = 36;
    // A 36 px circle, 12 px in from the card's left edge, centred vertically and nudged down 1 px.
    const QRect iconRect(card.left() + 12, card.center().y() - iconBox / 2 + 1, iconBox, iconBox);
    QColor circle = tone;
    circle.setAlpha(40);
    p->setPen(Qt::NoPen);
    p->setBrush(circle);
    p->drawEllipse(iconRect);
    const Icon icon = kind == MovementListModel::Kind::Out      ? Icon::ArrowUp
                      : kind == MovementListModel::Kind::CardIn ? Icon::CreditCard
                                                                : Icon::ArrowDown;
    // The 18 px icon is offset by half its size from the circle's centre, so it sits in the
    // middle.
    p->drawPixmap(iconRect.center().x() - 9, iconRect.center().y() - 9, cachedIconPixmap(icon, tone, 18));

    // Right column: amount over time.
    QFont base = option.font;
    QFont amountFont = base;
    amountFont.setBold(true);
    amountFont.setPointSizeF(base.pointSizeF() * 1.08);
    QFont small = base;
    small.setPointSizeF(base.pointSizeF() * 0.85);
    const QFontMetrics amountMetrics(amountFont);
    const QFontMetrics smallMetrics(small);
    // The right column is as wide as the wider of the amount and the time, plus 4 px, so both
    // right-align on one edge.
    const int rightWidth = qMax(amountMetrics.horizontalAdvance(amount), smallMetrics.horizontalAdvance(time)) + 4;
    const QRect right(card.right() - 14 - rightWidth, card.top() + 8, rightWidth, card.height() - 16);
    p->setFont(amountFont);
    p->setPen(tone);
    // The amount fills the top half of the column and the time fills the bottom half.
    p->drawText(QRect(right.left(), right.top(), right.width(), right.height() / 2 + 2),
                Qt::AlignRight | Qt::AlignVCenter, amount);
    p->setFont(small);
    p->setPen(theme::color(theme::kTextMuted));
    p->drawText(QRect(right.left(), right.center().y() + 1, right.width(), right.height() / 2),
                Qt::AlignRight | Qt::AlignVCenter, time);

    // The text to the left must end 12 px before the right column; the user pill, when shown,
    // moves this edge further left.
    int textRight = right.left() - 12;
    // The user's name as a small label before the amount (history only).
    if (user.isValid()) {
        // The pill gets a third of the free width between the icon and the right column, kept
        // between 60 and 160 px. For example, 600 px free gives 200, capped to 160, and 150 px
        // free gives 50, raised to 60.
        const int maxUser = qMin(160, qMax(60, (textRight - iconRect.right()) / 3));
        const int iconSize = 13;
        // The name is elided to the width left after the person icon and the padding, so a long
        // name ends in an ellipsis.
        const QString name = smallMetrics.elidedText(user.toString(), Qt::ElideRight, maxUser - iconSize - 16);
        const int w = smallMetrics.horizontalAdvance(name) + iconSize + 18;
        const QRect pill(textRight - w, card.center().y() - 11, w, 22);
        p->setPen(Qt::NoPen);
        p->setBrush(QColor(255, 255, 255, 14));
        p->drawRoundedRect(rounded(pill), 11, 11);
        p->drawPixmap(pill.left() + 7, pill.center().y() - iconSize / 2 + 1,
                      cachedIconPixmap(Icon::Person, theme::color(theme::kTextMuted), iconSize));
        p->setPen(theme::color(theme::kTextMedium));
        p->drawText(pill.adjusted(iconSize + 11, 0, -7, 0), Qt::AlignLeft | Qt::AlignVCenter, name);
        // The reason text then ends 10 px before the pill.
        textRight = pill.left() - 10;
    }

    // Reason, badge and description.
    const int textLeft = iconRect.right() + 12;
    // Clamped at zero, so a very narrow row elides the text to nothing instead of passing a
    // negative width.
    const int textWidth = qMax(0, textRight - textLeft);
    QFont motivoFont = base;
    motivoFont.setBold(true);
    const QFontMetrics motivoMetrics(motivoFont);
    QFont badgeFont = base;
    badgeFont.setBold(true);
    badgeFont.setPointSizeF(base.pointSizeF() * 0.72);
    const QFontMetrics badgeMetrics(badgeFont);
    // A badge takes its text width plus 12 px of padding; no badge (money out) takes no room.
    const int badgeWidth = badge.isEmpty() ? 0 : badgeMetrics.horizontalAdvance(badge) + 12;
    const bool twoLines = descripcion.isValid();
    const int lineHeight = motivoMetrics.height();
    // With a description, the reason sits near the top and the description goes under it; without
    // one, the reason is centred vertically.
    const int firstTop = twoLines ? card.top() + 10 : card.center().y() - lineHeight / 2;
    const QString shownMotivo =
        motivoMetrics.elidedText(motivo, Qt::ElideRight, qMax(0, textWidth - (badgeWidth ? badgeWidth + 8 : 0)));
    p->setFont(motivoFont);
    p->setPen(theme::color(theme::kText));
    p->drawText(QRect(textLeft, firstTop, textWidth, lineHeight), Qt::AlignLeft | Qt::AlignVCenter, shownMotivo);
    if (badgeWidth) {
        // The badge follows the elided reason itself, not the end of the text column, so it sits
        // right after the last visible character.
        const int x = textLeft + motivoMetrics.horizontalAdvance(shownMotivo) + 8;
        const QRect badgeRect(x, firstTop + (lineHeight - 16) / 2, badgeWidth, 16);
        QColor badgeFill = tone;
        badgeFill.setAlpha(45);
        p->setPen(Qt::NoPen);
        p->setBrush(badgeFill);
        p->drawRoundedRect(rounded(badgeRect), 5, 5);
        p->setFont(badgeFont);
        p->setPen(tone);
        p->drawText(badgeRect, Qt::AlignCenter, badge);
    }
    if (twoLines) {
        p->setFont(small);
        p->setPen(theme::color(theme::kTextMuted));
        // simplified() turns newlines and runs of whitespace into single spaces, so a multi-line
        // description fits on one line.
        const QString text = smallMetrics.elidedText(descripcion.toString().simplified(), Qt::ElideRight, textWidth);
        p->drawText(QRect(textLeft, firstTop + lineHeight + 3, textWidth, smallMetrics.height()),
                    Qt::AlignLeft | Qt::AlignVCenter, text);
    }
    // Restores the state saved at the start, so this row's fonts, pens and hints do not carry over
    // to the next row.
    p->restore();
}

void styleRowList(QListView* view)
{
    view->setFrameShape(QFrame::NoFrame);
    // Uniform sizes let the view use one row's height for all rows, which matches the fixed height
    // from MovementDelegate::sizeHint.
    view->setUniformItemSizes(true);
    // No selection: the delegate paints no selected state.
    view->setSelectionMode(QAbstractItemView::NoSelection);
    view->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    view->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    view->setMouseTracking(false);
    // Strong focus lets the keyboard reach and scroll the list; the delegate draws the focus ring
    // itself.
    view->setFocusPolicy(Qt::StrongFocus);
    view->setAttribute(Qt::WA_MacShowFocusRect, false);
    // A transparent background lets the panel behind the list show through between the cards.
    view->setStyleSheet(QStringLiteral("QListView { background: transparent; border: none; }"));
    view->viewport()->setAutoFillBackground(false);
}

MovementList::MovementList(QWidget* parent) : QWidget(parent)
{
    stack_ = new QStackedLayout(this);
    stack_->setContentsMargins(0, 0, 0, 0);
    placeholder_ = new QLabel(this);
    placeholder_->setObjectName(QStringLiteral("movementsPlaceholder"));
    placeholder_->setAlignment(Qt::AlignCenter);
    placeholder_->setWordWrap(true);
    placeholder_->setTextFormat(Qt::PlainText);
    model_ = new MovementListModel(this);
    view_ = new QListView(this);
    view_->setObjectName(QStringLiteral("movementList"));
    view_->setAccessibleName(QStringLiteral("Movimientos"));
    styleRowList(view_);
    view_->setModel(model_);
    view_->setItemDelegate(new MovementDelegate(view_));
    // The placeholder is added first and the view second; setMovements switches between them by
    // widget, not by index.
    stack_->addWidget(placeholder_);
    stack_->addWidget(view_);
    // Starts with an empty list, so a new widget shows "Sin movimientos" until rows arrive.
    setMovements({});
}

void MovementList::setMovements(const QList<CashMovement>& movements)
{
    model_->setMovements(movements);
    if (movements.isEmpty()) {
        placeholder_->setText(QStringLiteral("Sin movimientos"));
        // The role is set again on every call because setError gives the same label the "error"
        // role.
        theme::setRole(placeholder_, "subtitle");
        stack_->setCurrentWidget(placeholder_);
    } else {
        placeholder_->clear();
        stack_->setCurrentWidget(view_);
        // A new list starts at the top instead of at the old scroll offset.
        view_->scrollToTop();
    }
}

void MovementList::setError(const QString& text)
{
    // The model is cleared too, so the old rows are not kept behind the error text.
    model_->setMovements({});
    placeholder_->setText(QStringLiteral("Error: ") + text);
    theme::setRole(placeholder_, "error");
    stack_->setCurrentWidget(placeholder_);
}

QString MovementList::placeholderText() const
{
    // Empty while the view is the current page, whatever text the label still holds.
    return stack_->currentWidget() == placeholder_ ? placeholder_->text() : QString();
}
