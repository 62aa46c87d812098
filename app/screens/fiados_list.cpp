/*
 * Filters debt accounts, turns each visible one into a DebtCard of display strings, and paints
 * those cards as variable-height rows of a list view. FiadosState holds the accounts, the filter
 * and search text, the set of expanded ids and, per account, cached sales, a loading flag and an
 * error text. DebtListModel copies visible() into rows_ on reload and builds cards on demand with
 * cardAt. The delegate asks the model for heights and cards and places the buttons with
 * actionRects, which the view also uses for clicks, so hit areas match what is drawn. The view
 * only emits toggleRequested and actionRequested with a row; it changes no state itself.
 */
#include "screens/fiados_list.h"

#include "core/amount.h"
#include "core/clock.h"
#include "core/format.h"
#include "widgets/app_theme.h"
#include "widgets/icons.h"

#include <QHelpEvent>
#include <QKeyEvent>
#include <QPainter>
#include <QPainterPath>
#include <QScrollBar>
#include <QToolTip>

#include <algorithm>
#include <cmath>

// ---- state -------------------------------------------------------------------------------

QList<Debt> FiadosState::visible() const
{
    // The search is a case-insensitive substring test on the client name. Trimming means a search
    // of only spaces matches every account.
    const QString needle = search.trimmed().toLower();
    QList<Debt> out;
    for (const Debt& d : accounts) {
        // "pendientes" keeps unpaid accounts and "pagados" keeps paid ones; any other filter value
        // keeps both.
        if (filter == QLatin1String("pendientes") && d.pagado) continue;
        if (filter == QLatin1String("pagados") && !d.pagado) continue;
        if (!needle.isEmpty() && !d.nombreCliente.toLower().contains(needle)) continue;
        out.append(d);
    }
    return out;
}

double FiadosState::totalPendiente() const
{
    // Summed in cents, so the total is the sum of the amounts the cards show.
    qint64 cents = 0;
    // Paid accounts are left out even if their stored pending amount is not zero.
    for (const Debt& d : accounts)
        if (!d.pagado) cents += toCents(d.monto_pendiente);
    return fromCents(cents);
}

// ---- card content ------------------------------------------------------------------------

QString actionLabel(DebtAction action)
{
    switch (action) {
    case DebtAction::Abonar: return QStringLiteral("Abonar");
    case DebtAction::PagarTodo: return QStringLiteral("Pagar todo");
    case DebtAction::Editar: return QStringLiteral("Editar");
    case DebtAction::Eliminar: return QStringLiteral("Eliminar");
    }
    // Reached only for a value outside the four enumerators.
    return QString();
}

QString DebtCard::label(DebtAction action) const
{
    // While the card still owes at least one cent, the delete action is labelled "Condonar saldo";
    // otherwise it gets the plain label. Both texts() and the tooltip go through here.
    return action == DebtAction::Eliminar && owes ? QStringLiteral("Condonar saldo") : actionLabel(action);
}

QString actionKeyName(DebtAction action)
{
    // These names match the keys DebtListView::keyPressEvent handles (A, P, E, Delete) and appear
    // in the button tooltips.
    switch (action) {
    case DebtAction::Abonar: return QStringLiteral("A");
    case DebtAction::PagarTodo: return QStringLiteral("P");
    case DebtAction::Editar: return QStringLiteral("E");
    case DebtAction::Eliminar: return QStringLiteral("Supr");
    }
    return QString();
}

namespace {

QString saleTimeText(const QString& stored)
{
    return formatTimestamp(stored, QStringLiteral("dd/MM/yyyy HH:mm"));
}

// Paid so far as a whole percentage of everything charged; 0 when nothing was charged.
qint64 paidPercent(qint64 paidCents, qint64 originalCents)
{
    // Guards the division: an original of zero or less gives 0. For example, 2500 paid of 10000
    // cents gives 25.
    if (originalCents <= 0) return 0;
    return std::llround(double(paidCents) / double(originalCents) * 100.0);
}

} // namespace

bool showsProgress(const Debt& d)
{
    // The bar appears only on unpaid accounts with something already paid: original 100.00 and
    // pending 60.00 leave 4000 cents paid. heightAt uses this same test, so measured and painted
    // heights agree.
    return !d.pagado && toCents(d.monto_original) - toCents(d.monto_pendiente) > 0;
}

DebtCard buildDebtCard(const Debt& d, const FiadosState& state)
{
    // A folded card returns after the top row and progress, leaving every detail field empty;
    // texts() and detailsHeight both rely on that.
    DebtCard c;
    c.id = d.id;
    c.name = d.nombreCliente;
    if (!d.fecha.isEmpty()) c.fecha = QStringLiteral("Fecha: ") + formatDateText(d.fecha);
    c.original = QStringLiteral("Original: ") + formatMoney(d.monto_original);
    c.pagado = d.pagado;
    c.status = d.pagado ? QStringLiteral("PAGADO") : QStringLiteral("Pendiente: ") + formatMoney(d.monto_pendiente);
    // Paid accounts offer only Eliminar. Unpaid ones offer all four, in slot order.
    if (!d.pagado) c.actions << DebtAction::Abonar << DebtAction::PagarTodo << DebtAction::Editar;
    c.actions << DebtAction::Eliminar;
    c.owes = toCents(d.monto_pendiente) > 0;

    const qint64 originalCents = toCents(d.monto_original);
    const qint64 paidCents = originalCents - toCents(d.monto_pendiente);
    if (showsProgress(d)) {
        c.showProgress = true;
        // The clamp keeps the bar between empty and full. For example, 4000 paid of 10000 gives
        // 0.4 and the text "40% abonado".
        c.progress = originalCents > 0 ? std::clamp(double(paidCents) / double(originalCents), 0.0, 1.0) : 0.0;
        c.progressText = QString::number(std::llround(c.progress * 100.0)) + QStringLiteral("% abonado");
    }

    c.expanded = state.expanded.contains(d.id);
    if (!c.expanded) return c;

    // With no cache entry the list is empty, so "Ventas Registradas" reads 0 while the sales are
    // still loading.
    const QList<Sale> sales = state.salesCache.value(d.id);
    const QRgb pendingColor = d.pagado ? theme::kGreen : theme::kOrange;
    c.figures = {
        {QStringLiteral("Total Acumulado"), formatMoney(d.monto_original), theme::kText},
        {QStringLiteral("Total Abonado"),
         formatCents(paidCents) + QStringLiteral(" (") +
             QString::number(paidPercent(paidCents, originalCents)) + QStringLiteral("%)"),
         theme::kSecondary},
        {QStringLiteral("Saldo Pendiente"), formatMoney(d.monto_pendiente), pendingColor},
        {QStringLiteral("Ventas Registradas"), QString::number(sales.size()), theme::kText},
    };
    c.detailsHeading = QStringLiteral("Detalle de productos y ventas en esta cuenta:");
    // A loading state or an error ends the card after the figures and heading. detailsHeight
    // mirrors these same early exits.
    if (state.detailsLoading.contains(d.id)) {
        c.detailsLoading = true;
        return c;
    }
    c.detailsError = state.detailsError.value(d.id);
    if (!c.detailsError.isEmpty()) return c;

    qint64 salesCents = 0;
    for (const Sale& s : sales) salesCents += toCents(s.total);
    // Charges not covered by sales: 100.00 charged with sales summing to 80.00 leaves 2000 cents.
    // A zero or negative difference counts as no extra.
    const qint64 extraCents = originalCents - salesCents;
    // A cent of float dust is no charge; more than that was added by hand.
    const bool extra = extraCents > 1;
    // With no sales and no extra there is a single placeholder line instead of boxes.
    if (sales.isEmpty() && !extra) {
        c.noDetails = QStringLiteral("Sin productos detallados registrados para esta cuenta.");
        return c;
    }
    for (const Sale& s : sales) {
        DebtCard::SaleBox box;
        box.title = QStringLiteral("Venta del ") + saleTimeText(s.fecha);
        box.total = formatMoney(s.total);
        for (const SaleItem& item : s.items)
            box.lines.append({item.nombre_producto,
                              QString::number(item.cantidad) + QStringLiteral(" x ") + formatMoney(item.precio_unitario),
                              formatMoney(item.subtotal)});
        c.sales.append(box);
    }
    if (extra) {
        c.extraCaption = QStringLiteral("Cargos adicionales agregados manualmente");
        c.extraValue = formatCents(extraCents);
    }
    return c;
}

// Collects every non-empty string in display order, button labels included. The model joins them
// with ", " as the accessible text. A folded card yields only its top row, progress and labels.
QStringList DebtCard::texts() const
{
    QStringList out;
    auto add = [&out](const QString& t) {
        if (!t.isEmpty()) out << t;
    };
    add(name);
    add(fecha);
    add(original);
    add(status);
    for (DebtAction a : actions) add(label(a));
    if (showProgress) add(progressText);
    for (const Figure& f : figures) {
        add(f.caption);
        add(f.value);
    }
    add(detailsHeading);
    add(detailsError);
    add(noDetails);
    for (const SaleBox& box : sales) {
        add(box.title);
        add(box.total);
        for (const Line& line : box.lines) {
            add(line.name);
            add(line.quantity);
            add(line.subtotal);
        }
    }
    add(extraCaption);
    add(extraValue);
    return out;
}

// ---- model -------------------------------------------------------------------------------

int DebtListModel::rowCount(const QModelIndex& parent) const
{
    // A flat list: a valid parent has no children.
    return parent.isValid() ? 0 : int(rows_.size());
}

QVariant DebtListModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || index.row() >= rows_.size()) return QVariant();
    const Debt& d = rows_.at(index.row());
    switch (role) {
    case Qt::DisplayRole: return d.nombreCliente;
    case IdRole: return d.id;
    // Builds a whole card for each query, while DisplayRole gives only the client name.
    case Qt::AccessibleTextRole: return cardAt(index.row()).texts().join(QStringLiteral(", "));
    default: return QVariant();
    }
}

void DebtListModel::reload()
{
    // rows_ is a snapshot of visible(), so changes to accounts, filter or search show only after
    // reload. The reset also invalidates the view's pressed_ persistent index.
    beginResetModel();
    rows_ = state_.visible();
    endResetModel();
}

int DebtListModel::rowOf(const QString& id) const
{
    // A linear scan that returns -1 when the id is absent or filtered out.
    for (int i = 0; i < rows_.size(); ++i)
        if (rows_.at(i).id == id) return i;
    return -1;
}

int DebtListModel::heightAt(int row) const
{
    // row must be a valid index into rows_.
    const Debt& d = rows_.at(row);
    // Folded cards are measured without building their texts: thousands are laid out at once.
    if (!state_.expanded.contains(d.id)) {
        // For a folded card cardHeight reads only showProgress: 14+48+14+10 = 86 pixels, or 112
        // with the bar.
        DebtCard folded;
        folded.showProgress = showsProgress(d);
        return DebtCardDelegate::cardHeight(folded);
    }
    return DebtCardDelegate::cardHeight(cardAt(row));
}

void DebtListModel::rowChanged(int row)
{
    // Signals that the whole card at this row changed, so the view repaints it.
    const QModelIndex i = index(row);
    emit dataChanged(i, i);
}

// ---- painting ----------------------------------------------------------------------------

namespace {

// Pixel sizes shared by measuring and painting. cardHeight and detailsHeight add them in the same
// order that paint and drawDetails advance y, so the two must change together.
constexpr int kGap = 10;         // below each card
constexpr int kPadX = 18;
constexpr int kPadY = 14;
constexpr int kTopRow = 48;
constexpr int kAvatar = 44;
constexpr int kButton = 36;
constexpr int kButtonGap = 4;
constexpr int kArrow = 24;
constexpr int kProgress = 26;
constexpr int kFigures = 42;
constexpr int kTextRow = 22;
constexpr int kBoxHeader = 38;
constexpr int kBoxLine = 24;
constexpr int kBoxGap = 8;

// Copies the base font with a point size and weight, so every card font follows the view's font
// family.
QFont sized(const QFont& base, qreal points, bool bold = false)
{
    QFont f = base;
    f.setPointSizeF(points);
    f.setBold(bold);
    return f;
}

// Built from option.font on every paint and passed down to drawDetails.
struct Fonts {
    QFont name, small, status, value, body, bold;
    explicit Fonts(const QFont& base)
        : name(sized(base, 11, true)), small(sized(base, 9)), status(sized(base, 10, true)),
          value(sized(base, 11, true)), body(sized(base, 10)), bold(sized(base, 10, true))
    {}
};

const QPixmap& cachedIcon(Icon icon, QRgb color, int size)
{
    // A function-level static that is never cleared. Each distinct icon, colour and size is
    // rendered once, on its first request.
    static QHash<quint64, QPixmap> cache;
    const quint64 key = (quint64(icon) << 40) ^ (quint64(color) << 8) ^ quint64(size);
    auto it = cache.find(key);
    if (it == cache.end()) it = cache.insert(key, iconPixmap(icon, theme::color(color), size));
    return *it;
}

Icon actionIcon(DebtAction a)
{
    switch (a) {
    case DebtAction::Abonar: return Icon::Wallet;
    case DebtAction::PagarTodo: return Icon::Check;
    case DebtAction::Editar: return Icon::Edit;
    case DebtAction::Eliminar: return Icon::Delete;
    }
    return Icon::Info;
}

QRgb actionColor(DebtAction a)
{
    switch (a) {
    case DebtAction::Abonar: return theme::kGreen;
    case DebtAction::PagarTodo: return theme::kSecondary;
    case DebtAction::Editar: return theme::kTextMedium;
    case DebtAction::Eliminar: return theme::kRed;
    }
    return theme::kText;
}

QRect cardRect(const QRect& itemRect)
{
    // Keeps a 6px right margin and leaves kGap empty below. cardHeight adds that gap to the row
    // height.
    return itemRect.adjusted(0, 0, -6, -kGap);
}

int detailsHeight(const DebtCard& c)
{
    // Fixed part: 14 above the divider, 14 below it, 42 for the figures, 14, the 22 heading and 8,
    // which totals 114. One sale with two lines adds 38+48+6+8, giving 214, and the return makes
    // it 210.
    int h = 14 + 14 + kFigures + 14 + kTextRow + 8;
    if (c.detailsLoading) return h + 30;
    if (!c.detailsError.isEmpty() || !c.noDetails.isEmpty()) return h + kTextRow + 4;
    for (const DebtCard::SaleBox& box : c.sales)
        h += kBoxHeader + int(box.lines.size()) * kBoxLine + (box.lines.isEmpty() ? 0 : 6) + kBoxGap;
    if (!c.extraCaption.isEmpty()) h += kBoxHeader + kBoxGap;
    // The last box has no gap after it, so one kBoxGap comes off and a 4px bottom margin goes on.
    return h - kBoxGap + 4;
}

void drawText(QPainter& p, const QFont& font, QRgb color, const QRect& r, int align, const QString& text)
{
    p.setFont(font);
    p.setPen(theme::color(color));
    // Always a single line with a right ellipsis, so text never wraps and the fixed heights hold.
    p.drawText(r, align | Qt::TextSingleLine,
               QFontMetrics(font).elidedText(text, Qt::ElideRight, r.width()));
}

void drawChevron(QPainter& p, const QRect& r, bool up, QRgb color)
{
    const QPointF c = QRectF(r).center();
    // The chevron points up on an expanded card and down on a folded one.
    const qreal dy = up ? -2.5 : 2.5;
    QPainterPath path;
    path.moveTo(c.x() - 6, c.y() - dy);
    path.lineTo(c.x(), c.y() + dy);
    path.lineTo(c.x() + 6, c.y() - dy);
    p.setPen(QPen(theme::color(color), 2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.setBrush(Qt::NoBrush);
    p.drawPath(path);
}

void drawDetails(QPainter& p, const Fonts& f, const DebtCard& c, const QRect& inner, int y)
{
    y += 14;
    p.setPen(QPen(theme::color(theme::kDivider), 1));
    p.drawLine(inner.left(), y, inner.right(), y);
    y += 14;

    const int columns = int(c.figures.size());
    for (int i = 0; i < columns; ++i) {
        // Columns split the width evenly, each 8px narrower to leave spacing. With no figures the
        // loop does not run, so there is no division by zero.
        const int left = inner.left() + inner.width() * i / columns;
        const int width = inner.width() / columns - 8;
        drawText(p, f.small, theme::kTextMuted, QRect(left, y, width, 16), Qt::AlignLeft | Qt::AlignVCenter,
                 c.figures[i].caption);
        drawText(p, f.value, c.figures[i].color, QRect(left, y + 18, width, 24), Qt::AlignLeft | Qt::AlignVCenter,
                 c.figures[i].value);
    }
    y += kFigures + 14;
    drawText(p, f.bold, theme::kTextMedium, QRect(inner.left(), y, inner.width(), kTextRow),
             Qt::AlignLeft | Qt::AlignVCenter, c.detailsHeading);
    y += kTextRow + 8;

    if (c.detailsLoading) {
        // Sales are read at once; the ring marks the instant they are being fetched.
        p.setPen(QPen(theme::color(theme::kAccent), 3, Qt::SolidLine, Qt::RoundCap));
        // Angles are in sixteenths of a degree: the arc starts at twelve o'clock and sweeps 270
        // degrees clockwise, leaving a quarter gap.
        p.drawArc(QRect(inner.left() + 4, y + 3, 22, 22), 90 * 16, -270 * 16);
        return;
    }
    if (!c.detailsError.isEmpty()) {
        drawText(p, f.body, theme::kError, QRect(inner.left(), y, inner.width(), kTextRow),
                 Qt::AlignLeft | Qt::AlignVCenter, c.detailsError);
        return;
    }
    if (!c.noDetails.isEmpty()) {
        QFont italic = f.body;
        italic.setItalic(true);
        drawText(p, italic, theme::kTextMuted, QRect(inner.left(), y, inner.width(), kTextRow),
                 Qt::AlignLeft | Qt::AlignVCenter, c.noDetails);
        return;
    }

    p.setRenderHint(QPainter::Antialiasing);
    for (const DebtCard::SaleBox& box : c.sales) {
        // Same box height as detailsHeight, but without the trailing gap.
        const int h = kBoxHeader + int(box.lines.size()) * kBoxLine + (box.lines.isEmpty() ? 0 : 6);
        const QRect r(inner.left(), y, inner.width(), h);
        p.setPen(QPen(theme::color(theme::kDivider), 1));
        p.setBrush(QColor(255, 255, 255, 7));
        p.drawRoundedRect(QRectF(r).adjusted(0.5, 0.5, -0.5, -0.5), 8, 8);
        p.drawPixmap(r.left() + 12, y + (kBoxHeader - 18) / 2, cachedIcon(Icon::Receipt, theme::kSecondary, 18));
        // The total is measured first. The title gets what remains after the 40px icon column, the
        // total and 28px of spacing, and is elided if longer.
        const int totalWidth = QFontMetrics(f.bold).horizontalAdvance(box.total) + 4;
        drawText(p, f.bold, theme::kText, QRect(r.left() + 40, y, r.width() - 40 - totalWidth - 28, kBoxHeader),
                 Qt::AlignLeft | Qt::AlignVCenter, box.title);
        drawText(p, f.bold, theme::kText, QRect(r.right() - 14 - totalWidth, y, totalWidth, kBoxHeader),
                 Qt::AlignRight | Qt::AlignVCenter, box.total);
        int ly = y + kBoxHeader;
        // The product name takes 55% of the width past the icon column. The quantity fills the
        // space up to the right-aligned subtotal, which is measured per line.
        const int nameWidth = (r.width() - 40) * 55 / 100;
        const int qtyLeft = r.left() + 40 + nameWidth + 8;
        for (const DebtCard::Line& line : box.lines) {
            drawText(p, f.body, theme::kTextMedium, QRect(r.left() + 40, ly, nameWidth, kBoxLine),
                     Qt::AlignLeft | Qt::AlignVCenter, line.name);
            const int subWidth = QFontMetrics(f.body).horizontalAdvance(line.subtotal) + 4;
            drawText(p, f.body, theme::kTextMuted, QRect(qtyLeft, ly, r.right() - 14 - subWidth - 8 - qtyLeft, kBoxLine),
                     Qt::AlignLeft | Qt::AlignVCenter, line.quantity);
            drawText(p, f.body, theme::kText, QRect(r.right() - 14 - subWidth, ly, subWidth, kBoxLine),
                     Qt::AlignRight | Qt::AlignVCenter, line.subtotal);
            ly += kBoxLine;
        }
        y += h + kBoxGap;
    }
    // The manual-charges box comes after the sales, tinted orange with a partly transparent
    // border.
    if (!c.extraCaption.isEmpty()) {
        const QRect r(inner.left(), y, inner.width(), kBoxHeader);
        QColor tint = theme::color(theme::kOrange);
        tint.setAlpha(22);
        p.setBrush(tint);
        QColor border = theme::color(theme::kOrange);
        border.setAlpha(90);
        p.setPen(QPen(border, 1));
        p.drawRoundedRect(QRectF(r).adjusted(0.5, 0.5, -0.5, -0.5), 8, 8);
        p.drawPixmap(r.left() + 12, y + (kBoxHeader - 18) / 2, cachedIcon(Icon::Plus, theme::kOrange, 18));
        const int valueWidth = QFontMetrics(f.bold).horizontalAdvance(c.extraValue) + 4;
        drawText(p, f.body, theme::kOrange, QRect(r.left() + 40, y, r.width() - 40 - valueWidth - 28, kBoxHeader),
                 Qt::AlignLeft | Qt::AlignVCenter, c.extraCaption);
        drawText(p, f.bold, theme::kOrange, QRect(r.right() - 14 - valueWidth, y, valueWidth, kBoxHeader),
                 Qt::AlignRight | Qt::AlignVCenter, c.extraValue);
    }
}

} // namespace

DebtCardDelegate::DebtCardDelegate(DebtListView* view) : QStyledItemDelegate(view), view_(view) {}

int DebtCardDelegate::cardHeight(const DebtCard& c)
{
    // Static so the model can measure without a delegate. A folded card without progress is
    // 14+48+14+10 = 86.
    int h = kPadY + kTopRow + kPadY;
    if (c.showProgress) h += kProgress;
    if (c.expanded) h += detailsHeight(c);
    return h + kGap;
}

QSize DebtCardDelegate::sizeHint(const QStyleOptionViewItem&, const QModelIndex& index) const
{
    const DebtListModel* model = view_->debtModel();
    if (!model || !index.isValid()) return QSize();
    // At least 200 wide even in a narrow viewport; the height comes from the model.
    return QSize(qMax(200, view_->viewport()->width()), model->heightAt(index.row()));
}

QList<QPair<DebtAction, QRect>> DebtCardDelegate::actionRects(const DebtCard& c, const QRect& itemRect)
{
    // Each button keeps its own place, so amounts and buttons line up from card to card even
    // when a settled account offers only "Eliminar".
    const QRect inner = cardRect(itemRect).adjusted(kPadX, kPadY, -kPadX + 4, -kPadY);
    const int right = inner.right() - kArrow - 10 + 1;
    const int y = inner.top() + (kTopRow - kButton) / 2;
    QList<QPair<DebtAction, QRect>> out;
    for (DebtAction a : c.actions) {
        const int slot = int(a); // 0 to 3, in drawing order
        // Slot 3 (Eliminar) sits just left of the arrow at right-36, while slot 0 sits at
        // right-4*36-3*4 = right-156. This depends on the enum values running 0 to 3 in this
        // order.
        out.append({a, QRect(right - (4 - slot) * kButton - (3 - slot) * kButtonGap, y, kButton, kButton)});
    }
    return out;
}

void DebtCardDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    const DebtListModel* model = view_->debtModel();
    if (!model || !index.isValid()) return;
    // The card is rebuilt on every paint, so it always reflects the current FiadosState.
    const DebtCard c = model->cardAt(index.row());
    const Fonts f(option.font);
    QPainter& p = *painter;
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::TextAntialiasing);

    const QRect card = cardRect(option.rect);
    // The current row is tinted even when the view has no focus. Only with keyboard focus does it
    // get the focus border.
    const bool current = option.state & QStyle::State_HasFocus || view_->currentIndex() == index;
    const bool focused = current && view_->hasFocus();
    const bool hovered = option.state & QStyle::State_MouseOver;
    QColor background = theme::color(theme::kSurface);
    // Lightened by 122% when the card is both hovered and current, or by 112% when it is only one
    // of them.
    if (hovered || current) background = background.lighter(hovered && current ? 122 : 112);
    QPen border(theme::color(theme::kDivider), 1);
    if (c.expanded) border = QPen(theme::color(theme::kAccent), 1.5);
    // The focus border overrides the accent border of an expanded card.
    if (focused) border = QPen(theme::color(theme::kSecondary), 2);
    p.setPen(border);
    p.setBrush(background);
    p.drawRoundedRect(QRectF(card).adjusted(1, 1, -1, -1), 12, 12);

    const QRect inner = card.adjusted(kPadX, kPadY, -kPadX + 4, -kPadY);
    const QRgb tone = c.pagado ? theme::kGreen : theme::kOrange;

    // Avatar
    const QRect avatar(inner.left(), inner.top() + (kTopRow - kAvatar) / 2, kAvatar, kAvatar);
    QColor tint = theme::color(tone);
    tint.setAlpha(45);
    p.setPen(Qt::NoPen);
    p.setBrush(tint);
    p.drawEllipse(avatar);
    p.drawPixmap(avatar.left() + 10, avatar.top() + 10, cachedIcon(c.pagado ? Icon::Check : Icon::Person, tone, 24));

    // Right side: arrow, buttons, amounts
    const QRect arrow(inner.right() - kArrow + 1, inner.top() + (kTopRow - kArrow) / 2, kArrow, kArrow);
    drawChevron(p, arrow, c.expanded, theme::kTextMuted);
    const QList<QPair<DebtAction, QRect>> buttons = actionRects(c, option.rect);
    // The cursor is read directly, so button highlights move only when mouseMoveEvent repaints the
    // card.
    const QPoint mouse = view_->viewport()->mapFromGlobal(QCursor::pos());
    for (const auto& [action, r] : buttons) {
        if (hovered && r.contains(mouse)) {
            p.setPen(Qt::NoPen);
            p.setBrush(QColor(255, 255, 255, 22));
            p.drawRoundedRect(r, 8, 8);
        }
        p.drawPixmap(r.left() + (kButton - 20) / 2, r.top() + (kButton - 20) / 2,
                     cachedIcon(actionIcon(action), actionColor(action), 20));
    }
    // The amounts sit left of all four slots whatever the card offers, matching the fixed slots in
    // actionRects.
    const int buttonsLeft = arrow.left() - 10 - 4 * kButton - 3 * kButtonGap;
    const int amountsWidth = qMax(QFontMetrics(f.small).horizontalAdvance(c.original),
                                  QFontMetrics(f.status).horizontalAdvance(c.status)) + 4;
    const QRect amounts(buttonsLeft - 18 - amountsWidth, inner.top() + 2, amountsWidth, kTopRow - 4);
    drawText(p, f.small, theme::kTextMuted, QRect(amounts.left(), amounts.top(), amounts.width(), amounts.height() / 2),
             Qt::AlignRight | Qt::AlignBottom, c.original);
    drawText(p, f.status, tone,
             QRect(amounts.left(), amounts.top() + amounts.height() / 2 + 2, amounts.width(), amounts.height() / 2),
             Qt::AlignRight | Qt::AlignTop, c.status);

    // Name and date
    const int textLeft = avatar.right() + 15;
    const QRect textRect(textLeft, inner.top(), amounts.left() - 16 - textLeft, kTopRow);
    if (c.fecha.isEmpty()) {
        // Opaque white.
        drawText(p, f.name, 0xFFFFFFFF, textRect, Qt::AlignLeft | Qt::AlignVCenter, c.name);
    } else {
        drawText(p, f.name, 0xFFFFFFFF, QRect(textRect.left(), textRect.top() + 2, textRect.width(), 24),
                 Qt::AlignLeft | Qt::AlignBottom, c.name);
        drawText(p, f.small, theme::kTextMuted, QRect(textRect.left(), textRect.top() + 27, textRect.width(), 18),
                 Qt::AlignLeft | Qt::AlignTop, c.fecha);
    }

    int y = inner.top() + kTopRow;
    if (c.showProgress) {
        // Wide enough for "100% abonado", so every bar ends at the same place.
        const int textWidth = QFontMetrics(f.small).horizontalAdvance(QStringLiteral("100% abonado")) + 6;
        const QRectF track(textLeft, y + 14, inner.right() - textLeft - textWidth - 12, 6);
        p.setPen(Qt::NoPen);
        p.setBrush(theme::color(theme::kDivider));
        p.drawRoundedRect(track, 3, 3);
        if (c.progress > 0) {
            p.setBrush(theme::color(theme::kGreen));
            // At least 6px is filled, so a tiny fraction still shows as a rounded stub.
            p.drawRoundedRect(QRectF(track.left(), track.top(), qMax(6.0, track.width() * c.progress), track.height()), 3, 3);
        }
        drawText(p, f.small, theme::kTextMedium, QRect(inner.right() - textWidth, y + 7, textWidth, 20),
                 Qt::AlignRight | Qt::AlignVCenter, c.progressText);
        y += kProgress;
    }
    if (c.expanded) drawDetails(p, f, c, inner, y);
    p.restore();
}

bool DebtCardDelegate::helpEvent(QHelpEvent* event, QAbstractItemView* view, const QStyleOptionViewItem& option,
                                 const QModelIndex& index)
{
    const DebtListModel* model = view_->debtModel();
    // Every tooltip request over a card is consumed. Over a button it shows the label and key;
    // elsewhere it hides any tooltip.
    if (event->type() == QEvent::ToolTip && model && index.isValid()) {
        const DebtCard c = model->cardAt(index.row());
        for (const auto& [action, r] : actionRects(c, option.rect)) {
            if (r.contains(event->pos())) {
                QToolTip::showText(event->globalPos(),
                                   c.label(action) + QStringLiteral(" (") + actionKeyName(action) + QLatin1Char(')'),
                                   view->viewport(), r);
                return true;
            }
        }
        QToolTip::hideText();
        event->ignore();
        return true;
    }
    return QStyledItemDelegate::helpEvent(event, view, option, index);
}

// ---- view --------------------------------------------------------------------------------

DebtListView::DebtListView(QWidget* parent) : QListView(parent)
{
    setObjectName(QStringLiteral("debtList"));
    delegate_ = new DebtCardDelegate(this);
    setItemDelegate(delegate_);
    // Rows differ in height because expanded cards are taller, and per-pixel scrolling keeps tall
    // cards from jumping a whole row at a time.
    setUniformItemSizes(false);
    setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setResizeMode(QListView::Adjust);
    setFrameShape(QFrame::NoFrame);
    setMouseTracking(true);
    setStyleSheet(QStringLiteral("QListView { background: transparent; border: none; }"));
    viewport()->setAutoFillBackground(false);
    verticalScrollBar()->setSingleStep(24);
}

void DebtListView::keyPressEvent(QKeyEvent* event)
{
    const QModelIndex current = currentIndex();
    // Shift and keypad flags are ignored, so keypad Enter and Shift+letter still act. Ctrl or Alt
    // combinations go to QListView.
    const Qt::KeyboardModifiers mods = event->modifiers() & ~(Qt::KeypadModifier | Qt::ShiftModifier);
    DebtListModel* m = debtModel();
    if (current.isValid() && m && mods == Qt::NoModifier) {
        const int row = current.row();
        const DebtCard c = m->cardAt(row);
        // The action is emitted only if the card offers it (a paid card offers only Eliminar), but
        // the key is consumed either way.
        auto run = [&](DebtAction a) {
            if (c.offers(a)) emit actionRequested(row, a);
            event->accept();
        };
        switch (event->key()) {
        case Qt::Key_Return:
        case Qt::Key_Enter:
        case Qt::Key_Space:
            emit toggleRequested(row);
            event->accept();
            return;
        case Qt::Key_Right:
            // Right only unfolds and Left only folds, while Return, Enter and Space always toggle.
            if (!c.expanded) emit toggleRequested(row);
            event->accept();
            return;
        case Qt::Key_Left:
            if (c.expanded) emit toggleRequested(row);
            event->accept();
            return;
        case Qt::Key_A: run(DebtAction::Abonar); return;
        case Qt::Key_P: run(DebtAction::PagarTodo); return;
        case Qt::Key_E: run(DebtAction::Editar); return;
        case Qt::Key_Delete: run(DebtAction::Eliminar); return;
        default: break;
        }
    }
    QListView::keyPressEvent(event);
}

void DebtListView::focusInEvent(QFocusEvent* event)
{
    // Gives an empty current index the first row when focus arrives, so the action keys work at
    // once.
    if (!currentIndex().isValid() && model() && model()->rowCount() > 0)
        setCurrentIndex(model()->index(0, 0));
    QListView::focusInEvent(event);
}

void DebtListView::mouseMoveEvent(QMouseEvent* event)
{
    QListView::mouseMoveEvent(event);
    // Buttons light up under the pointer.
    const QModelIndex i = indexAt(event->position().toPoint());
    // Repaints only the card under the pointer. leaveEvent repaints everything so the last
    // highlight clears.
    if (i.isValid()) viewport()->update(visualRect(i));
}

void DebtListView::leaveEvent(QEvent* event)
{
    QListView::leaveEvent(event);
    viewport()->update();
}

void DebtListView::mousePressEvent(QMouseEvent* event)
{
    QListView::mousePressEvent(event);
    // Only left presses are remembered. A persistent index goes invalid if the model resets before
    // the release.
    pressed_ = event->button() == Qt::LeftButton ? QPersistentModelIndex(indexAt(event->position().toPoint()))
                                                 : QPersistentModelIndex();
}

void DebtListView::mouseDoubleClickEvent(QMouseEvent* event)
{
    // A double click is two presses of one card, not an unfold and a fold.
    pressed_ = QPersistentModelIndex();
    event->accept();
}

void DebtListView::mouseReleaseEvent(QMouseEvent* event)
{
    QListView::mouseReleaseEvent(event);
    const QPoint pos = event->position().toPoint();
    const QModelIndex i = indexAt(pos);
    // A click counts only when the left button is pressed and released over the same card.
    const bool same = pressed_.isValid() && i.isValid() && QModelIndex(pressed_) == i;
    pressed_ = QPersistentModelIndex();
    DebtListModel* m = debtModel();
    if (!same || !m || event->button() != Qt::LeftButton) return;
    const DebtCard c = m->cardAt(i.row());
    // Buttons are tested first, so clicking a button does not also toggle the card.
    for (const auto& [action, r] : DebtCardDelegate::actionRects(c, visualRect(i))) {
        if (r.contains(pos)) {
            emit actionRequested(i.row(), action);
            return;
        }
    }
    // A release in the gap below a card or in its right margin, outside cardRect, does nothing.
    if (cardRect(visualRect(i)).contains(pos)) emit toggleRequested(i.row());
}
