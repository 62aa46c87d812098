/*
 * Shows one day's sales as a list of cards that unfold into their item lines and their returns,
 * and lets the user void, return, reprint or save the chosen sale's ticket. Changes in the sales
 * provider or the date provider call refresh, which picks one of four stacked pages and gives the
 * day's sales to SaleListModel. The model adds each sale's returns and void marks read from
 * SaleReturnRepository. Unfolding a row makes toggle reload that sale's items provider and watch
 * it, so the row repaints and changes height when the items arrive. SaleTileDelegate sizes and
 * paints each row from the model's roles only. The header buttons act on the list's current row
 * through correctCurrent or withChosenTicket.
 */
#include "screens/sales_history_screen.h"

#include "core/clock.h"
#include "core/amount.h"
#include "core/format.h"
#include "providers/provider_container.h"
#include "core/errors.h"
#include "providers/sales_history_provider.h"
#include "services/ticket_service.h"
#include "screens/correction_dialog.h"
#include "widgets/app_dialog.h"
#include "widgets/app_theme.h"
#include "widgets/date_time_picker.h"
#include "widgets/form_field.h"
#include "widgets/icons.h"
#include "widgets/notice.h"
#include "widgets/state_pages.h"

#include <QDir>
#include <QDebug>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QListWidget>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QPushButton>
#include <QShortcut>
#include <QShowEvent>
#include <QStackedWidget>
#include <QVBoxLayout>

namespace {

// How one payment type is drawn on a tile: its icon and the color used for the circle, the badge
// and the icon.
struct PaymentLook {
    Icon icon;
    QRgb color;
};

// Any payment type other than "efectivo" or "tarjeta", an empty one included, gets the credit
// look.
PaymentLook paymentLook(const QString& tipo)
{
    if (tipo == QLatin1String("efectivo")) return {Icon::Cash, 0xFF66BB6A};
    if (tipo == QLatin1String("tarjeta")) return {Icon::CreditCard, 0xFF9575CD};
    return {Icon::CreditScore, 0xFFF5A623}; // a sale on credit
}

// Used for each tile's total, the amounts in detail lines and the total chip.
const QRgb kMoneyGreen = 0xFF66BB6A;

} // namespace

// ---------------------------------------------------------------------------------------------
// Model

SaleListModel::SaleListModel(ProviderContainer& container, QObject* parent)
    : QAbstractListModel(parent), container_(container)
{
}

// Replaces the whole list. The unfolded set is cleared because it holds sale ids, and the new list
// may not contain them. Corrections are then read again so that the marks match the new ids.
void SaleListModel::setSales(const QList<Sale>& sales)
{
    beginResetModel();
    sales_ = sales;
    expanded_.clear();
    endResetModel();
    reloadCorrections();
}

// Reads the returns of every listed sale and the ids of the voided ones in one pass. If that read
// fails, both sets are cleared, so the tiles show no marks rather than marks left over from
// another list.
void SaleListModel::reloadCorrections()
{
    QList<QString> ids;
    ids.reserve(sales_.size());
    for (const Sale& sale : std::as_const(sales_)) ids.append(sale.id);
    try {
        SaleReturnRepository repository(container_.databaseHelper());
        returns_ = repository.returnsOfSales(ids);
        voided_ = repository.voidedAmong(ids);
    } catch (const std::exception& e) {
        // The sales themselves were read; only their marks are missing.
        qWarning().noquote() << "Devoluciones:" << errorText(e);
        returns_.clear();
        voided_.clear();
    }
    // The check is needed because an empty list has no last row to name in the range.
    if (!sales_.isEmpty()) emit dataChanged(index(0), index(int(sales_.size()) - 1));
    // Only unfolded rows change height here, because the returns add detail lines only to them.
    for (int i = 0; i < sales_.size(); ++i)
        if (expanded_.contains(sales_[i].id)) emit rowHeightChanged(index(i));
}

// Adds up the totals of this sale's returns after each total goes through toCents. A sale with no
// returns gets 0.
qint64 SaleListModel::refundedCents(const QString& saleId) const
{
    qint64 cents = 0;
    for (const SaleReturn& r : returns_.value(saleId)) cents = addCents(cents, toCents(r.total));
    return cents;
}

// The list is flat: a valid parent has no child rows.
int SaleListModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : int(sales_.size());
}

QVariant SaleListModel::data(const QModelIndex& index, int role) const
{
    // Rows outside the list give an empty value instead of reading past sales_.
    if (!index.isValid() || index.row() >= sales_.size()) return {};
    const Sale& sale = sales_[index.row()];
    const bool expanded = expanded_.contains(sale.id);
    switch (role) {
    case SaleIdRole: return sale.id;
    case TimeRole: {
        // A timestamp that cannot be parsed is shown as "--".
        const QDateTime when = parseTimestamp(sale.fecha);
        return when.isValid() ? when.toString(QStringLiteral("HH:mm")) : QStringLiteral("--");
    }
    case TipoRole: return sale.tipo_pago;
    case TotalTextRole: return formatCurrencyMx(sale.total);
    case ExpandedRole: return expanded;
    case VoidedRole: return voided_.contains(sale.id);
    // Screen readers and plain display get the same text. It is the time, the payment type in
    // capitals and the total, followed by " ANULADA" when the sale is voided.
    case Qt::AccessibleTextRole:
    case Qt::DisplayRole:
        return QStringLiteral("%1 %2 %3")
                   .arg(data(index, TimeRole).toString(), sale.tipo_pago.toUpper(), formatCurrencyMx(sale.total)) +
               (voided_.contains(sale.id) ? QStringLiteral(" ANULADA") : QString());
    default: break;
    }
    // All other roles are empty. Only the three detail roles go on from here.
    if (role != DetailStateRole && role != DetailTextRole && role != DetailLinesRole) return {};
    // Details exist only for unfolded rows; folded rows never read their lines.
    if (!expanded) return {};
    // The sale's own items provider, which toggle reloaded when the row was unfolded.
    const auto& items = const_cast<ProviderContainer&>(container_).saleItemsProvider(sale.id).value();
    // The states are tested in this order: loading, then error, then no items, then lines.
    if (role == DetailStateRole) {
        if (items.isLoading()) return Loading;
        if (items.hasError()) return Failed;
        return items.value().isEmpty() ? Empty : Lines;
    }
    // The text is used only when there are no lines to draw. It is the error or the "no detail"
    // message, and an empty string otherwise.
    if (role == DetailTextRole) {
        if (items.hasError()) return QStringLiteral("Error cargando detalle: ") + items.errorMessage();
        if (items.hasData() && items.value().isEmpty()) return QStringLiteral("Sin detalle disponible.");
        return QString();
    }
    // Each line is three tab-separated fields (name, "xN", amount), which paint splits again. A
    // return heading has an empty middle field, so "Devolución #3: motivo\t\t-$20.00" splits into
    // the heading, "" and the amount.
    QStringList lines;
    if (items.hasData())
        for (const SaleItem& item : items.value())
            lines << item.nombre_producto + QLatin1Char('\t') + QStringLiteral("x%1").arg(item.cantidad) +
                         QLatin1Char('\t') + formatCurrencyMx(item.subtotal);
    // Under the lines, what was given back: each return with its reason, then its lines.
    for (const SaleReturn& r : returns_.value(sale.id)) {
        // A return whose tipo is "anulacion" is a void, and its heading says so.
        const bool voids = r.tipo == QLatin1String("anulacion");
        lines << QStringLiteral("%1 #%2: %3\t\t-%4")
                     .arg(voids ? QStringLiteral("ANULADA — Devolución") : QStringLiteral("Devolución"))
                     .arg(r.numero)
                     .arg(r.motivo, formatCurrencyMx(r.total));
        // The returned products are indented under their return, with negative amounts.
        for (const SaleReturnLine& line : r.lines)
            lines << QStringLiteral("   ↩ ") + line.nombre_producto + QLatin1Char('\t') +
                         QStringLiteral("x%1").arg(line.cantidad) + QLatin1Char('\t') +
                         QLatin1Char('-') + formatCurrencyMx(line.subtotal);
    }
    return lines;
}

// Folds the row if it is unfolded. Otherwise it marks the row unfolded, connects once to that
// sale's items provider and reloads the items. watched_ keeps a sale from getting a second
// connection when it is unfolded again.
void SaleListModel::toggle(int row)
{
    // An invalid index gives row -1, and rows past the end are ignored as well.
    if (row < 0 || row >= sales_.size()) return;
    const QString id = sales_[row].id;
    const QModelIndex at = index(row);
    // remove returns true only when the id was there, meaning the row was unfolded and is now
    // folded.
    if (expanded_.remove(id)) {
        emit dataChanged(at, at);
        emit rowHeightChanged(at);
        return;
    }
    expanded_.insert(id);
    SaleItemsNotifier& items = container_.saleItemsProvider(id);
    if (!watched_.contains(id)) {
        watched_.insert(id);
        // The row is looked up by id each time the signal fires, because setSales may have moved
        // or dropped the sale since. If the sale is no longer listed, nothing is emitted.
        connect(&items, &StateHolder::changed, this, [this, id] {
            for (int i = 0; i < sales_.size(); ++i)
                if (sales_[i].id == id) {
                    emit dataChanged(index(i), index(i));
                    emit rowHeightChanged(index(i));
                }
        });
    }
    // Unfolding reads the lines again, so a tile never shows lines kept from earlier.
    items.reload();
    // These are emitted at once so that the tile grows and shows its loading text before the items
    // arrive.
    emit dataChanged(at, at);
    emit rowHeightChanged(at);
}

// ---------------------------------------------------------------------------------------------
// Delegate

QSize SaleTileDelegate::sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    // A folded row is kRowHeight. An unfolded row adds 14 for the divider gap, the detail area and
    // 10 at the bottom. The detail area is 26 for the heading plus kLineHeight per line, or one
    // kLineHeight of text when there are no lines. With 3 lines the row is kRowHeight + 14 + 26 +
    // 3·kLineHeight + 10, plus 6.
    int height = kRowHeight;
    if (index.data(SaleListModel::ExpandedRole).toBool()) {
        const int state = index.data(SaleListModel::DetailStateRole).toInt();
        const int lines = int(index.data(SaleListModel::DetailLinesRole).toStringList().size());
        height += 14 + (state == SaleListModel::Lines ? 26 + lines * kLineHeight : kLineHeight) + 10;
    }
    // The extra 6 is the card's inset in paint: 3 at the top and 3 at the bottom.
    return {option.rect.width(), height + 6};
}

void SaleTileDelegate::paint(QPainter* p, const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    // save and restore keep pen, brush and font changes from leaking into the next row's painting.
    p->save();
    p->setRenderHint(QPainter::Antialiasing);
    // The card leaves a 2 px gap at the sides and 3 px above and below between rows.
    const QRectF card = QRectF(option.rect).adjusted(2, 3, -2, -3);
    const bool selected = option.state & QStyle::State_Selected;
    const bool focused = option.state & QStyle::State_HasFocus;
    QPainterPath path;
    path.addRoundedRect(card, 10, 10);
    // A selected row is filled darker. The focused row also gets a 2 px accent border instead of
    // the 1 px divider line.
    p->fillPath(path, selected ? theme::color(0xFF222636) : theme::color(theme::kSurface));
    p->setPen(QPen(focused ? theme::color(theme::kAccent) : theme::color(theme::kDivider), focused ? 2 : 1));
    p->drawPath(path);

    const QString tipo = index.data(SaleListModel::TipoRole).toString();
    const PaymentLook look = paymentLook(tipo);
    const QColor color = QColor::fromRgba(look.color);

    // Leading icon in a tinted circle.
    const QRectF head(card.left(), card.top(), card.width(), kRowHeight - 6);
    const QRectF circle(head.left() + 14, head.center().y() - 18, 36, 36);
    QColor tint = color;
    tint.setAlpha(40);
    p->setPen(Qt::NoPen);
    p->setBrush(tint);
    p->drawEllipse(circle);
    // Inset by 8 on each side, the 36 px circle leaves a 20 px square, which is the icon's size.
    p->drawPixmap(circle.adjusted(8, 8, -8, -8).toRect(), iconPixmap(look.icon, color, 20));

    // Time and payment badge.
    QFont bold = option.font;
    bold.setBold(true);
    bold.setPointSizeF(12);
    p->setFont(bold);
    p->setPen(Qt::white);
    const QString time = index.data(SaleListModel::TimeRole).toString();
    const QFontMetricsF boldMetrics(bold);
    // The time's width is measured so that the payment badge starts right after it.
    const QRectF timeRect(circle.right() + 14, head.top(), boldMetrics.horizontalAdvance(time) + 2, head.height());
    p->drawText(timeRect, Qt::AlignLeft | Qt::AlignVCenter, time);
    QFont small = option.font;
    small.setBold(true);
    small.setPointSizeF(8);
    p->setFont(small);
    const QString badge = tipo.toUpper();
    const QFontMetricsF smallMetrics(small);
    const QRectF badgeRect(timeRect.right() + 10, head.center().y() - 10, smallMetrics.horizontalAdvance(badge) + 16, 20);
    p->setPen(Qt::NoPen);
    p->setBrush(tint);
    p->drawRoundedRect(badgeRect, 8, 8);
    p->setPen(color);
    p->drawText(badgeRect, Qt::AlignCenter, badge);
    // lastBadge is whichever badge is rightmost, so that the total starts after the void badge
    // when there is one.
    QRectF lastBadge = badgeRect;
    if (index.data(SaleListModel::VoidedRole).toBool()) {
        const QString voided = QStringLiteral("ANULADA");
        lastBadge = QRectF(badgeRect.right() + 8, badgeRect.top(), smallMetrics.horizontalAdvance(voided) + 16, 20);
        p->setPen(Qt::NoPen);
        p->setBrush(theme::color(theme::kRed));
        p->drawRoundedRect(lastBadge, 8, 8);
        p->setPen(Qt::white);
        p->drawText(lastBadge, Qt::AlignCenter, voided);
    }

    // Total and the fold arrow.
    const bool expanded = index.data(SaleListModel::ExpandedRole).toBool();
    // The fold arrow sits 36 px from the card's right edge, vertically centered in head.
    const QRectF arrow(head.right() - 36, head.center().y() - 8, 16, 16);
    p->setPen(QPen(theme::color(theme::kTextMedium), 2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p->setBrush(Qt::NoBrush);
    // The sign of dy flips the chevron: it points up when the row is unfolded and down when it is
    // folded.
    const double dy = expanded ? -3 : 3;
    QPolygonF chevron;
    chevron << QPointF(arrow.left() + 2, arrow.center().y() - dy) << QPointF(arrow.center().x(), arrow.center().y() + dy)
            << QPointF(arrow.right() - 2, arrow.center().y() - dy);
    p->drawPolyline(chevron);
    p->setFont(bold);
    p->setPen(QColor::fromRgba(kMoneyGreen));
    // The total is right-aligned in the space between the last badge and the arrow.
    p->drawText(QRectF(lastBadge.right() + 10, head.top(), arrow.left() - 14 - lastBadge.right() - 10, head.height()),
                Qt::AlignRight | Qt::AlignVCenter, index.data(SaleListModel::TotalTextRole).toString());

    // The unfolded part begins 4 px under head with a divider. The first text starts 10 px lower,
    // which is the 14 that sizeHint adds.
    if (expanded) {
        double y = head.bottom() + 4;
        p->setPen(QPen(theme::color(theme::kDivider), 1));
        p->drawLine(QPointF(card.left() + 16, y), QPointF(card.right() - 16, y));
        y += 10;
        QFont normal = option.font;
        normal.setPointSizeF(10);
        const int state = index.data(SaleListModel::DetailStateRole).toInt();
        const double left = card.left() + 24, right = card.right() - 24;
        if (state == SaleListModel::Lines) {
            p->setFont(small);
            p->setPen(theme::color(theme::kTextMuted));
            p->drawText(QRectF(left, y, right - left, 22), Qt::AlignLeft | Qt::AlignVCenter,
                        QStringLiteral("Productos vendidos:"));
            y += 26;
            p->setFont(normal);
            const QFontMetricsF fm(normal);
            for (const QString& line : index.data(SaleListModel::DetailLinesRole).toStringList()) {
                // parts.value returns an empty string for a missing field, so a line without tabs
                // still draws its name.
                const QStringList parts = line.split(QLatin1Char('\t'));
                const QRectF row(left, y, right - left, kLineHeight);
                p->setPen(Qt::NoPen);
                p->setBrush(theme::color(theme::kTextMuted));
                p->drawEllipse(QPointF(row.left() + 3, row.center().y()), 2.5, 2.5);
                // The amount and quantity widths are measured first so that the name gets whatever
                // width is left.
                const double amountWidth = fm.horizontalAdvance(parts.value(2)) + 4;
                const double qtyWidth = fm.horizontalAdvance(parts.value(1)) + 4;
                p->setPen(QColor::fromRgba(kMoneyGreen));
                p->drawText(row, Qt::AlignRight | Qt::AlignVCenter, parts.value(2));
                p->setPen(theme::color(theme::kTextMedium));
                // The quantity is right-aligned 16 px to the left of the amount.
                p->drawText(row.adjusted(0, 0, -amountWidth - 16, 0), Qt::AlignRight | Qt::AlignVCenter, parts.value(1));
                p->setPen(theme::color(theme::kText));
                // The name's width is the row minus its 14 px indent, both measured widths and 32
                // px of gaps. Longer names are cut with an ellipsis.
                const double nameWidth = row.width() - 14 - amountWidth - qtyWidth - 32;
                p->drawText(QRectF(row.left() + 14, row.top(), nameWidth, row.height()), Qt::AlignLeft | Qt::AlignVCenter,
                            fm.elidedText(parts.value(0), Qt::ElideRight, nameWidth));
                y += kLineHeight;
            }
        } else {
            p->setFont(normal);
            p->setPen(state == SaleListModel::Failed ? theme::color(theme::kError) : theme::color(theme::kTextMuted));
            // The loading text is fixed here. The error and empty texts come from the model.
            const QString text = state == SaleListModel::Loading ? QStringLiteral("Cargando…")
                                                                  : index.data(SaleListModel::DetailTextRole).toString();
            p->drawText(QRectF(left, y, right - left, kLineHeight), Qt::AlignLeft | Qt::AlignVCenter, text);
        }
    }
    p->restore();
}

// ---------------------------------------------------------------------------------------------
// View

SaleListView::SaleListView(QWidget* parent) : QListView(parent)
{
    // Item sizes are not uniform because unfolded rows are taller. Scrolling by pixel lets a tall
    // row be scrolled through smoothly.
    setObjectName(QStringLiteral("saleList"));
    setUniformItemSizes(false);
    setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setFrameShape(QFrame::NoFrame);
    setMouseTracking(true);
    setStyleSheet(QStringLiteral("QListView { background: transparent; border: none; outline: none; }"));
}

// Delete asks for a void, and Enter, Return or Space fold or unfold the current row. Each acts
// only when a row is current. All other keys keep the list's usual navigation.
void SaleListView::keyPressEvent(QKeyEvent* event)
{
    const int key = event->key();
    if (key == Qt::Key_Delete && currentIndex().isValid()) {
        emit voidRequested();
        event->accept();
        return;
    }
    if ((key == Qt::Key_Return || key == Qt::Key_Enter || key == Qt::Key_Space) && currentIndex().isValid()) {
        // The row is toggled only when the model really is a SaleListModel.
        if (auto* m = qobject_cast<SaleListModel*>(model())) m->toggle(currentIndex().row());
        event->accept();
        return;
    }
    QListView::keyPressEvent(event);
}

// ---------------------------------------------------------------------------------------------
// Screen

SalesHistoryScreen::SalesHistoryScreen(ProviderContainer& container, QWidget* parent)
    : QWidget(parent), container_(container)
{
    // The stacked pages are added in a fixed order (loading, error, empty, list). refresh and
    // correctCurrent choose pages by these numbers, so the order must stay as it is.
    setObjectName(QStringLiteral("salesHistoryScreen"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(24, 20, 24, 12);
    column->setSpacing(14);

    auto* header = new QHBoxLayout;
    header->setSpacing(12);
    header->addWidget(iconLabel(Icon::Receipt, theme::color(theme::kSecondary), 30, this));
    auto* title = new QLabel(QStringLiteral("Historial de Ventas"), this);
    theme::setRole(title, "title");
    header->addWidget(title);
    header->addStretch(1);
    dateButton_ = new QPushButton(makeButtonIcon(Icon::Calendar, theme::color(theme::kText), 18), QString(), this);
    dateButton_->setObjectName(QStringLiteral("historyDateButton"));
    dateButton_->setIconSize(buttonIconSize(18));
    dateButton_->setAccessibleName(QStringLiteral("Elegir día"));
    dateButton_->setAutoDefault(true);
    theme::setRole(dateButton_, "secondary");
    connect(dateButton_, &QPushButton::clicked, this, &SalesHistoryScreen::_pickDate);
    header->addWidget(dateButton_);
    auto* today = new QPushButton(makeButtonIcon(Icon::Calendar, Qt::white, 18), QStringLiteral("Hoy"), this);
    today->setObjectName(QStringLiteral("historyTodayButton"));
    today->setIconSize(buttonIconSize(18));
    today->setAutoDefault(true);
    connect(today, &QPushButton::clicked, this, &SalesHistoryScreen::_goToday);
    header->addWidget(today);
    // They act on the sale chosen in the list.
    voidButton_ = new QPushButton(QStringLiteral("Anular venta"), this);
    voidButton_->setObjectName(QStringLiteral("historyVoidButton"));
    voidButton_->setToolTip(QStringLiteral("Anular la venta elegida (Supr)"));
    voidButton_->setAutoDefault(true);
    theme::setRole(voidButton_, "danger");
    connect(voidButton_, &QPushButton::clicked, this, [this] { _voidCurrent(); });
    header->addWidget(voidButton_);
    returnButton_ = new QPushButton(QStringLiteral("Devolución"), this);
    returnButton_->setObjectName(QStringLiteral("historyReturnButton"));
    returnButton_->setToolTip(QStringLiteral("Devolver productos de la venta elegida"));
    returnButton_->setAutoDefault(true);
    theme::setRole(returnButton_, "secondary");
    connect(returnButton_, &QPushButton::clicked, this, [this] { _returnCurrent(); });
    header->addWidget(returnButton_);
    column->addLayout(header);

    body_ = new QStackedWidget(this);
    // 0: loading
    addLoadingPage(body_);
    // 1: error
    errorLabel_ = addErrorPage(body_);
    errorLabel_->setObjectName(QStringLiteral("historyError"));
    // 2: no sales
    auto* emptyPage = new QWidget(body_);
    auto* emptyLayout = new QVBoxLayout(emptyPage);
    emptyLayout->addStretch(1);
    emptyLayout->addWidget(iconLabel(Icon::Receipt, theme::color(theme::kTextMuted), 72, emptyPage), 0, Qt::AlignCenter);
    emptyLabel_ = new QLabel(emptyPage);
    emptyLabel_->setObjectName(QStringLiteral("historyEmpty"));
    emptyLabel_->setTextFormat(Qt::PlainText);
    emptyLabel_->setAlignment(Qt::AlignCenter);
    theme::setRole(emptyLabel_, "subtitle");
    emptyLayout->addWidget(emptyLabel_);
    emptyLayout->addStretch(1);
    body_->addWidget(emptyPage);
    // 3: the sales
    auto* listPage = new QWidget(body_);
    auto* listLayout = new QVBoxLayout(listPage);
    listLayout->setContentsMargins(0, 0, 0, 0);
    listLayout->setSpacing(10);
    auto* chips = new QHBoxLayout;
    chips->setSpacing(10);
    // Builds a tinted, rounded frame with an icon and a bold label, and returns the label so the
    // caller can set its text. The stylesheet's object-name selector styles only that frame, not
    // the label inside it.
    auto chip = [listPage, chips](const char* name, Icon icon, QRgb color) {
        auto* frame = new QFrame(listPage);
        frame->setObjectName(QString::fromLatin1(name) + QStringLiteral("Frame"));
        frame->setStyleSheet(QStringLiteral("QFrame#%1 { background: %2; border: 1px solid %3; border-radius: 11px; }")
                                 .arg(frame->objectName(), theme::cssAlpha(color, 35), theme::cssAlpha(color, 90)));
        auto* row = new QHBoxLayout(frame);
        row->setContentsMargins(10, 4, 12, 4);
        row->setSpacing(6);
        row->addWidget(iconLabel(icon, QColor::fromRgba(color), 16, frame));
        auto* label = new QLabel(frame);
        label->setObjectName(QString::fromLatin1(name));
        label->setStyleSheet(QStringLiteral("color: %1; font-weight: bold;").arg(theme::css(color)));
        row->addWidget(label);
        chips->addWidget(frame);
        return label;
    };
    countChip_ = chip("historyCountChip", Icon::PointOfSale, theme::kAccent);
    totalChip_ = chip("historyTotalChip", Icon::Cash, kMoneyGreen);
    chips->addStretch(1);
    // The selected sale's ticket: again on the printer, marked "COPIA", or as a PDF.
    auto ticketButton = [listPage, chips](const QString& text, const char* name, const QString& tip) {
        auto* button = new QPushButton(makeButtonIcon(Icon::Receipt, theme::color(theme::kText), 16), text, listPage);
        button->setObjectName(QString::fromLatin1(name));
        button->setToolTip(tip);
        button->setAutoDefault(true);
        theme::setRole(button, "secondary");
        chips->addWidget(button);
        return button;
    };
    QPushButton* reprint = ticketButton(QStringLiteral("Reimprimir"), "reprintSaleButton",
                                        QStringLiteral("Reimprimir el ticket de la venta seleccionada o de sus "
                                                       "devoluciones (F9)"));
    QPushButton* pdf = ticketButton(QStringLiteral("Guardar ticket en PDF"), "saveTicketPdfButton",
                                    QStringLiteral("Guardar en PDF el ticket de la venta seleccionada o de sus "
                                                   "devoluciones"));
    connect(reprint, &QPushButton::clicked, this, &SalesHistoryScreen::_reprintSelected);
    connect(pdf, &QPushButton::clicked, this, &SalesHistoryScreen::_saveSelectedPdf);
    // F9 works wherever the focus is inside this screen, not only in the list.
    auto* f9 = new QShortcut(QKeySequence(Qt::Key_F9), this);
    f9->setContext(Qt::WidgetWithChildrenShortcut);
    connect(f9, &QShortcut::activated, this, &SalesHistoryScreen::_reprintSelected);
    listLayout->addLayout(chips);
    model_ = new SaleListModel(container_, this);
    list_ = new SaleListView(listPage);
    auto* delegate = new SaleTileDelegate(list_);
    list_->setItemDelegate(delegate);
    list_->setModel(model_);
    // The delegate is told when a row's height changes, whether from folding, from items arriving
    // or from corrections being reread.
    connect(model_, &SaleListModel::rowHeightChanged, delegate, &SaleTileDelegate::rowChanged);
    // A mouse click folds or unfolds the row, just as Enter does.
    connect(list_, &QListView::clicked, this, [this](const QModelIndex& index) { model_->toggle(index.row()); });
    connect(list_, &SaleListView::voidRequested, this, [this] { _voidCurrent(); });
    listLayout->addWidget(list_, 1);
    body_->addWidget(listPage);
    column->addWidget(body_, 1);

    // Both the sales and the chosen day call refresh, so the date button's text stays current as
    // well.
    connect(&container_.salesHistoryProvider(), &StateHolder::changed, this, &SalesHistoryScreen::refresh);
    connect(&container_.salesHistoryDateProvider(), &StateHolder::changed, this, &SalesHistoryScreen::refresh);
    refresh();
}

void SalesHistoryScreen::showEvent(QShowEvent* event)
{
    // Spontaneous show events come from the window system, such as restoring a minimized window,
    // and do not reload. Showing the screen from within the program does reload.
    QWidget::showEvent(event);
    // Sales made since the list was read count too: it is read anew each time it is shown.
    if (!event->spontaneous()) container_.salesHistoryProvider().reload();
}

// Picks the page from the sales state. While loading, the model is left untouched. An error or an
// empty day empties the model. Otherwise the list page shows with the count and total chips.
void SalesHistoryScreen::refresh()
{
    const QString day = container_.salesHistoryDateProvider().value().toString(QStringLiteral("dd/MM/yyyy"));
    dateButton_->setText(day);
    const AsyncValue<QList<Sale>>& state = container_.salesHistoryProvider().value();
    if (state.isLoading()) {
        body_->setCurrentIndex(0);
        return;
    }
    if (state.hasError()) {
        errorLabel_->setText(QStringLiteral("Error: ") + state.errorMessage());
        model_->setSales({});
        body_->setCurrentIndex(1);
        return;
    }
    const QList<Sale>& sales = state.value();
    if (sales.isEmpty()) {
        emptyLabel_->setText(QStringLiteral("Sin ventas para el ") + day);
        model_->setSales({});
        body_->setCurrentIndex(2);
        return;
    }
    // When the sales are unchanged, the model is not reset, so unfolded rows and the selection
    // stay. Corrections are still read again, since a return may have been made in the meantime.
    if (model_->sales() != sales) model_->setSales(sales);
    else model_->reloadCorrections();
    // The day's takings: what returns and voids gave back is not counted.
    qint64 total = 0;
    // Each sale counts its total minus what its returns gave back. For example, sales of 100.00
    // and 50.00 with a 20.00 return on the first give 10000 − 2000 + 5000 = 13000 cents.
    for (const Sale& sale : sales) total = addCents(total, toCents(sale.total) - model_->refundedCents(sale.id));
    // The count includes voided sales.
    countChip_->setText(QStringLiteral("%1 ventas").arg(sales.size()));
    totalChip_->setText(formatCurrencyMxCents(total));
    body_->setCurrentIndex(3);
}

void SalesHistoryScreen::_pickDate()
{
    // Days can be picked from 1 January 2023 up to the clock's today. The chosen day is stored at
    // midnight.
    const QDate today = container_.clock().now().date();
    // The picker calls back later. QPointer makes the callback do nothing if the screen is gone by
    // then.
    QPointer<SalesHistoryScreen> self(this);
    openDatePicker(this, container_.salesHistoryDateProvider().value().date(), QDate(2023, 1, 1), today,
                   [self](const QDate& date) {
                       if (self) self->container_.salesHistoryDateProvider().set(QDateTime(date, QTime(0, 0)));
                   });
}

// Returns an empty string when no row is current, and withChosenTicket treats that as "nothing
// selected".
QString SalesHistoryScreen::selectedSaleId() const
{
    const QModelIndex current = list_->currentIndex();
    return current.isValid() ? current.data(SaleListModel::SaleIdRole).toString() : QString();
}

// With no selection it shows a grey notice. With no corrections, act runs at once for the sale's
// ticket, and its returned text, or its error, becomes the notice. Otherwise a dialog lists the
// sale's ticket and then each correction. Row 0 passes nullptr to act, and row n passes
// corrections[n−1]. The function returns the dialog, or nullptr when none was opened.
AppDialog* SalesHistoryScreen::withChosenTicket(
    const QString& title, const QString& confirmText, NoticeColor color,
    std::function<QString(const QString& saleId, const SaleReturn* correction)> act)
{
    const QString saleId = selectedSaleId();
    if (saleId.isEmpty()) {
        showNotice(this, QStringLiteral("Seleccione una venta"), NoticeColor::Grey);
        return nullptr;
    }
    const QList<SaleReturn> corrections = model_->returnsOf(saleId);
    if (corrections.isEmpty()) {
        try {
            showNotice(this, act(saleId, nullptr), color);
        } catch (const std::exception& e) {
            showErrorNotice(this, e);
        }
        return nullptr;
    }
    // A sale has a handful of corrections at most: a short list, the sale's own ticket first.
    auto* dialog = new AppDialog(this, title, confirmText);
    dialog->setObjectName(QStringLiteral("ticketChoiceDialog"));
    auto* list = new QListWidget(dialog);
    list->setObjectName(QStringLiteral("ticketChoiceList"));
    list->setAccessibleName(QStringLiteral("Ticket"));
    list->addItem(QStringLiteral("Ticket de venta"));
    for (const SaleReturn& r : corrections)
        list->addItem(QStringLiteral("%1 #%2 — %3 — %4")
                          .arg(r.tipo == QLatin1String("anulacion") ? QStringLiteral("Anulación")
                                                                   : QStringLiteral("Devolución"))
                          .arg(r.numero)
                          .arg(formatTimestamp(r.fecha, QStringLiteral("dd/MM/yyyy HH:mm")), formatCurrencyMx(r.total)));
    for (int row = 0; row < list->count(); ++row) list->item(row)->setSizeHint(QSize(0, 32));
    list->setCurrentRow(0);
    // The list shows up to 6 rows of 32 px and scrolls beyond that. For example, a sale with 2
    // corrections gets 3 rows, which is 96 px plus the frame and 4 px.
    list->setFixedHeight(int(qMin(list->count(), 6)) * 32 + 2 * list->frameWidth() + 4);
    list->setMinimumWidth(420);
    auto* hint = new QLabel(QStringLiteral("Elija el ticket (↑ ↓ y Enter)"), dialog);
    hint->setWordWrap(true);
    theme::setRole(hint, "fieldLabel");
    dialog->body()->addWidget(hint);
    dialog->body()->addWidget(list);
    connect(list, &QListWidget::itemDoubleClicked, dialog, &AppDialog::confirm);
    QPointer<SalesHistoryScreen> self(this);
    // corrections is copied into the lambda, so the pointer handed to act points into that copy.
    // act runs whether or not the screen still exists. Only the notice needs the screen.
    dialog->setOnConfirm([self, list, saleId, corrections, color, act]() -> bool {
        const int row = list->currentRow();
        const QString notice = act(saleId, row > 0 ? &corrections.at(row - 1) : nullptr);
        if (self) showNotice(self, notice, color);
        return true;
    });
    dialog->openModal();
    // The list gets the focus so that the arrows and Enter choose a ticket right away.
    list->setFocus();
    return dialog;
}

AppDialog* SalesHistoryScreen::_reprintSelected()
{
    // Said before a ticket is chosen, not after.
    try {
        // A missing printer is reported before any ticket choice is offered.
        container_.ticketProvider().requirePrinter();
    } catch (const std::exception& e) {
        showErrorNotice(this, e);
        return nullptr;
    }
    return withChosenTicket(QStringLiteral("Reimprimir ticket"), QStringLiteral("Reimprimir"), NoticeColor::Accent,
                            [&tickets = container_.ticketProvider()](const QString& saleId,
                                                                     const SaleReturn* correction) {
                                if (!correction) {
                                    tickets.reprintSale(saleId);
                                    return QStringLiteral("Reimprimiendo ticket (COPIA)");
                                }
                                tickets.reprintCorrection(correction->id);
                                return QStringLiteral("Reimprimiendo %1 #%2 (COPIA)")
                                    .arg(correction->tipo == QLatin1String("anulacion") ? QStringLiteral("anulación")
                                                                                       : QStringLiteral("devolución"))
                                    .arg(correction->numero);
                            });
}

AppDialog* SalesHistoryScreen::_saveSelectedPdf()
{
    return withChosenTicket(QStringLiteral("Guardar ticket en PDF"), QStringLiteral("Guardar PDF"), NoticeColor::Green,
                            [&tickets = container_.ticketProvider()](const QString& saleId,
                                                                     const SaleReturn* correction) {
                                // The saved file's path is shown with the platform's own
                                // separators.
                                const QString path = correction ? tickets.saveCorrectionPdf(correction->id)
                                                                : tickets.saveSalePdf(saleId);
                                return QStringLiteral("Ticket guardado en %1").arg(QDir::toNativeSeparators(path));
                            });
}

void SalesHistoryScreen::_goToday()
{
    // Unlike _pickDate, this keeps the current time of day in the stored date.
    container_.salesHistoryDateProvider().set(container_.clock().now());
}

AppDialog* SalesHistoryScreen::_voidCurrent()
{
    return correctCurrent(true);
}

AppDialog* SalesHistoryScreen::_returnCurrent()
{
    return correctCurrent(false);
}

// Shared by void and return. It needs a current row and the list page to be shown. While the list
// is being reread, the old rows stay current but page 0 shows, so nothing is corrected.
AppDialog* SalesHistoryScreen::correctCurrent(bool voiding)
{
    const QModelIndex current = list_->currentIndex();
    if (!current.isValid() || body_->currentIndex() != 3) {
        showNotice(this, QStringLiteral("Elija una venta de la lista"), NoticeColor::Red);
        return nullptr;
    }
    const QString saleId = current.data(SaleListModel::SaleIdRole).toString();
    QPointer<SalesHistoryScreen> self(this);
    return openCorrectionDialog(this, container_, saleId, voiding ? CorrectionKind::Void : CorrectionKind::Return,
                                [self](const SaleCorrection& done) {
                                    if (!self) return;
                                    self->refresh();
                                    showNotice(self, correctionNotice(done), NoticeColor::Green);
                                    self->list_->setFocus();
                                });
}
