/*
 * Inventory list for the product screen: a model over the full product list, a delegate that
 * paints each product as a card with its own buttons, and a list view that turns keys and mouse
 * moves into the same row actions. The model keeps every product with lowercased name and barcode
 * keys at the same index, and holds in rows_ the source indexes that pass the current filter and
 * search, in the chosen sort order; the stats count all products, whatever is shown. When the same
 * products come back, setProducts emits only dataChanged or a layout change so the view keeps its
 * cursor and scroll; otherwise it resets. The delegate derives every button rect from the card
 * rect, so painting, clicks, tooltips and hover all use one geometry, and it reports clicks
 * through rowAction with the view row. Hover state lives in the delegate, and the view feeds it
 * from mouse moves and clears it on leave.
 */
#include "screens/inventory_list.h"

#include "core/format.h"
#include "widgets/app_theme.h"
#include "widgets/icons.h"

#include <QApplication>
#include <QHelpEvent>
#include <QItemSelectionModel>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QScrollBar>
#include <QToolTip>

#include <algorithm>

namespace {

// Tint for the border, icon and stock chip; the return after the switch covers a value outside the
// three listed levels.
QRgb levelColor(StockLevel level)
{
    switch (level) {
    case StockLevel::Out: return theme::kRed;
    case StockLevel::Low: return theme::kOrange;
    case StockLevel::Normal: return theme::kGreen;
    }
    return theme::kGreen;
}

bool keepsByFilter(const Product& p, InventoryFilter filter)
{
    if (filter == InventoryFilter::Inactivos) return !p.activo;
    if (!p.activo) return false;
    switch (filter) {
    case InventoryFilter::Bajo: return stockLevel(p) == StockLevel::Low;
    case InventoryFilter::SinStock: return stockLevel(p) == StockLevel::Out;
    case InventoryFilter::Disponible: return stockLevel(p) == StockLevel::Normal;
    default: return true;
    }
}

} // namespace

// ---------------------------------------------------------------------------------------------
// Model

bool ProductListModel::setProducts(const QList<Product>& products)
{
    // Same products means the same count and the same id at each position; only then can the held
    // list be patched in place and the old row mapping compared with the new one.
    bool sameProducts = products.size() == products_.size();
    for (qsizetype i = 0; sameProducts && i < products.size(); ++i) sameProducts = products[i].id == products_[i].id;

    if (sameProducts) {
        std::vector<int> changed;
        for (qsizetype i = 0; i < products.size(); ++i) {
            const Product& fresh = products[i];
            Product& held = products_[i];
            if (fresh == held) continue;
            // Keys are refreshed only when the name or code changed, which keeps nameKeys_ and
            // codeKeys_ aligned index for index with products_.
            if (fresh.nombre != held.nombre) nameKeys_[size_t(i)] = fresh.nombre.toLower();
            if (fresh.codigo_barras != held.codigo_barras) codeKeys_[size_t(i)] = fresh.codigo_barras.toLower();
            held = fresh;
            changed.push_back(int(i));
        }
        // Nothing differed, so no signal at all. The return value is true only when the model was
        // reset.
        if (changed.empty()) return false;
        countStats();
        // Stats and visibility are recomputed over the patched list; when the shown rows and their
        // order are unchanged, only a repaint is needed.
        std::vector<int> next = visibleRows();
        if (next == rows_) {
            // Usually one product (a stock button): repaint just its row.
            if (changed.size() > 32) {
                if (!rows_.empty()) emit dataChanged(index(0), index(int(rows_.size()) - 1));
                return false;
            }
            // Each changed source index is looked up in rows_ to find its view row; products that
            // are not shown are skipped.
            for (const int source : changed) {
                const auto at = std::find(rows_.begin(), rows_.end(), source);
                if (at == rows_.end()) continue;
                const QModelIndex changedIndex = index(int(at - rows_.begin()));
                emit dataChanged(changedIndex, changedIndex);
            }
            return false;
        }
        // Sorted copies compare the rows as sets, which tells whether only the order moved.
        std::vector<int> before = rows_, after = next;
        std::sort(before.begin(), before.end());
        std::sort(after.begin(), after.end());
        if (before == after) {
            // Same products shown in another order (a stock change under a stock sort): the
            // view's cursor follows its product.
            emit layoutAboutToBeChanged();
            // rowOfSource maps a source index to its new view row. Because the sets match, every
            // persistent index finds a row. Example: rows_ {3,1,2} and next {1,2,3}; an index at
            // view row 0 holds product 3, and rowOfSource[3] is 2, so it moves to row 2.
            std::vector<int> rowOfSource(size_t(products_.size()), -1);
            for (size_t r = 0; r < next.size(); ++r) rowOfSource[size_t(next[r])] = int(r);
            const QModelIndexList from = persistentIndexList();
            QModelIndexList to;
            to.reserve(from.size());
            for (const QModelIndex& old : from) to << index(rowOfSource[size_t(rows_[size_t(old.row())])]);
            rows_ = std::move(next);
            changePersistentIndexList(from, to);
            emit layoutChanged();
            return false;
        }
        // A different set of products is shown, so the old rows cannot be mapped and the model
        // resets.
        beginResetModel();
        rows_ = std::move(next);
        endResetModel();
        return true;
    }

    // Count or ids differ: everything is rebuilt, including both key lists and the stats, inside
    // one reset.
    beginResetModel();
    products_ = products;
    nameKeys_.clear();
    codeKeys_.clear();
    nameKeys_.reserve(size_t(products_.size()));
    codeKeys_.reserve(size_t(products_.size()));
    for (const Product& p : products_) {
        nameKeys_.push_back(p.nombre.toLower());
        codeKeys_.push_back(p.codigo_barras.toLower());
    }
    countStats();
    rows_ = visibleRows();
    endResetModel();
    return true;
}

// changedRows names the source indexes the caller touched. With it, the held list is patched
// without recomputing visibility or order, as long as nothing that decides them changed. Without a
// hint, with a different size or with more than 32 entries, the full overload decides.
bool ProductListModel::setProducts(const QList<Product>& products, const std::optional<QList<qsizetype>>& changedRows)
{
    if (!changedRows || products.size() != products_.size() || changedRows->size() > 32) return setProducts(products);
    // Stock level matters for visibility only under a stock filter, and the stock amount matters
    // for order only under a stock sort. A change to any other field leaves rows where they are.
    const bool stockFilter = filter_ != InventoryFilter::Todos && filter_ != InventoryFilter::Inactivos;
    const bool stockSort = sort_ == InventorySort::StockAsc || sort_ == InventorySort::StockDesc;
    for (const qsizetype i : *changedRows) {
        // An index outside the list makes the hint unusable, so the full comparison decides.
        if (i < 0 || i >= products.size()) return setProducts(products);
        const Product& fresh = products[i];
        const Product& held = products_[i];
        // What decides whether a row is shown, or where, goes through the whole comparison.
        if (fresh.id != held.id || fresh.nombre != held.nombre || fresh.codigo_barras != held.codigo_barras
            || fresh.activo != held.activo || (stockFilter && stockLevel(fresh) != stockLevel(held))
            || (stockSort && fresh.stock != held.stock)
            || (sort_ == InventorySort::Precio && fresh.precio_venta != held.precio_venta))
            return setProducts(products);
    }
    // Stats move one product at a time: the held version is subtracted and the fresh one added.
    // Example: an active product going from low to none moves one count from bajo to sinStock
    // while activos stays the same. The keys need no update because name and code were checked
    // equal.
    for (const qsizetype i : *changedRows) {
        if (products[i] == products_[i]) continue;
        countProduct(products_[i], -1);
        products_[i] = products[i];
        countProduct(products_[i], 1);
        const auto at = std::find(rows_.begin(), rows_.end(), int(i));
        if (at == rows_.end()) continue;
        const QModelIndex changedIndex = index(int(at - rows_.begin()));
        emit dataChanged(changedIndex, changedIndex);
    }
    return false;
}

void ProductListModel::setQuery(const QString& search, InventoryFilter filter, InventorySort sort)
{
    // Trimmed and lowercased, like the keys it is matched against.
    const QString needle = search.trimmed().toLower();
    // Typing on: the rows shown already hold every match of the longer text, in order.
    const bool narrowing = filter == filter_ && sort == sort_ && !needle_.isEmpty() && needle.contains(needle_);
    // The reset also covers the narrowing case, since rows can drop out.
    beginResetModel();
    filter_ = filter;
    sort_ = sort;
    // Example: needle_ "ca" and new needle "cab". Only rows already matching "ca" are tested, and
    // their sort order is kept.
    if (narrowing) {
        std::vector<int> rows;
        rows.reserve(rows_.size());
        for (const int i : rows_)
            if (nameKeys_[size_t(i)].contains(needle) || codeKeys_[size_t(i)].contains(needle)) rows.push_back(i);
        rows_ = std::move(rows);
    }
    // needle_ must hold the new text before visibleRows, which reads it.
    needle_ = needle;
    if (!narrowing) rows_ = visibleRows();
    endResetModel();
}

// Scans products in list order, keeps those that pass the filter and whose name or code key
// contains the needle, then sorts the source indexes.
std::vector<int> ProductListModel::visibleRows() const
{
    std::vector<int> rows;
    rows.reserve(size_t(products_.size()));
    for (qsizetype i = 0; i < products_.size(); ++i) {
        if (!keepsByFilter(products_[i], filter_)) continue;
        // An empty needle matches every product.
        if (!needle_.isEmpty() && !nameKeys_[size_t(i)].contains(needle_) && !codeKeys_[size_t(i)].contains(needle_))
            continue;
        rows.push_back(int(i));
    }
    // Stable sorts over the list's name order, so equal stocks or prices stay by name.
    switch (sort_) {
    case InventorySort::Nombre: {
        // By UTF-16 code units, upper case before lower case, no locale rules. The loaded list
        // is already in this order almost always, so check before sorting.
        const auto byName = [this](int a, int b) { return products_[a].nombre < products_[b].nombre; };
        if (!std::is_sorted(rows.begin(), rows.end(), byName)) std::stable_sort(rows.begin(), rows.end(), byName);
        break;
    }
    // Stable sorts keep equal stocks in list order.
    case InventorySort::StockAsc:
        std::stable_sort(rows.begin(), rows.end(),
                         [this](int a, int b) { return products_[a].stock < products_[b].stock; });
        break;
    case InventorySort::StockDesc:
        std::stable_sort(rows.begin(), rows.end(),
                         [this](int a, int b) { return products_[a].stock > products_[b].stock; });
        break;
    case InventorySort::Precio:
        std::stable_sort(rows.begin(), rows.end(),
                         [this](int a, int b) { return products_[a].precio_venta < products_[b].precio_venta; });
        break;
    }
    return rows;
}

// Starts from zeroed stats and counts every held product, regardless of filter or search.
void ProductListModel::countStats()
{
    stats_ = InventoryStats();
    for (const Product& p : std::as_const(products_)) countProduct(p, 1);
}

// sign is +1 to add a product's contribution and -1 to remove it. A withdrawn product counts only
// in desactivados. An active one counts in activos and also in sinStock or bajo, and a normal
// stock level adds to neither.
void ProductListModel::countProduct(const Product& p, int sign)
{
    if (!p.activo) {
        stats_.desactivados += sign;
        return;
    }
    stats_.activos += sign;
    const StockLevel level = stockLevel(p);
    if (level == StockLevel::Out) stats_.sinStock += sign;
    else if (level == StockLevel::Low) stats_.bajo += sign;
}

int ProductListModel::rowCount(const QModelIndex& parent) const
{
    // A flat list: a valid parent has no children.
    return parent.isValid() ? 0 : int(rows_.size());
}

QVariant ProductListModel::data(const QModelIndex& index, int role) const
{
    // index.row() is a view row; rows past rows_ return an empty value.
    if (!index.isValid() || index.row() >= int(rows_.size())) return {};
    const Product& p = productAt(index.row());
    switch (role) {
    case Qt::DisplayRole: return p.nombre;
    case ProductIdRole: return p.id;
    case StockLevelRole: return int(stockLevel(p));
    case Qt::AccessibleTextRole:
        // The last argument is empty for active products, so only withdrawn ones end with ",
        // DESACTIVADO".
        return QStringLiteral("%1, %2, Stock: %3, %4%5")
            .arg(p.nombre, p.codigo_barras)
            .arg(p.stock)
            .arg(formatMoney(p.precio_venta), p.activo ? QString() : QStringLiteral(", DESACTIVADO"));
    default: return {};
    }
}

int ProductListModel::rowOfId(const QString& id) const
{
    // An empty id never matches. The search is linear over the shown rows and returns a view row,
    // or -1 when the product is not shown.
    if (id.isEmpty()) return -1;
    for (size_t r = 0; r < rows_.size(); ++r)
        if (products_[rows_[r]].id == id) return int(r);
    return -1;
}

// ---------------------------------------------------------------------------------------------
// Delegate

namespace {

// Rectangles of one card's parts, in the same coordinates as the rect the card was built from.
struct CardGeometry {
    QRect card;
    QRect icon;
    QRect text;
    QRect minus;
    QRect chip;
    QRect plus;
    QRect price;
    QRect toggleSlot;
    QRect toggle;
    QRect edit;
    QRect remove;
};

// Lays out the buttons from the card's right edge leftwards, each centered on the card's vertical
// middle; the text area takes what is left between the icon and the minus button. Example: with a
// wide card whose right edge is 1012, remove covers x 965 to 1000 and edit covers 926 to 961.
CardGeometry cardGeometry(const QRect& rect, bool active)
{
    CardGeometry g;
    g.card = rect.adjusted(2, 4, -6, -4);
    // Narrow cards (a small window) close up the columns so the name keeps some room.
    const bool narrow = g.card.width() < 900;
    const int chipWidth = narrow ? 96 : 118;
    const int priceWidth = narrow ? 96 : 118;
    const int toggleSlot = narrow ? 88 : 96;
    const int gap = narrow ? 8 : 14;
    const int cy = g.card.center().y();
    // right is the inclusive right edge, so the box starts at right - width + 1.
    auto box = [cy](int right, int width, int height) { return QRect(right - width + 1, cy - height / 2, width, height); };
    int right = g.card.right() - 12;
    g.remove = box(right, 36, 36);
    right = g.remove.left() - (narrow ? 2 : 4);
    g.edit = box(right, 36, 36);
    right = g.edit.left() - (narrow ? 4 : 6);
    g.toggleSlot = box(right, toggleSlot, 36);
    // An active product gets a 36 px icon button at the right end of the slot. A withdrawn one
    // gets the full slot for the "Reactivar" label, so hit tests match what paint draws.
    g.toggle = active ? box(right, 36, 36) : box(right, toggleSlot, 32);
    right = g.toggleSlot.left() - gap;
    g.price = box(right, priceWidth, 30);
    right = g.price.left() - gap - 2;
    g.plus = box(right, 32, 32);
    right = g.plus.left() - (narrow ? 4 : 6);
    g.chip = box(right, chipWidth, 28);
    right = g.chip.left() - (narrow ? 4 : 6);
    g.minus = box(right, 32, 32);
    g.icon = QRect(g.card.left() + 14, cy - 20, 40, 40);
    const int textLeft = g.icon.right() + 15;
    // The width is clamped at 0, so a very narrow card gives an empty text area, not a negative
    // width.
    g.text = QRect(textLeft, g.card.top() + 10, std::max(0, g.minus.left() - 18 - textLeft), g.card.height() - 20);
    return g;
}

} // namespace

ProductRowDelegate::ProductRowDelegate(QObject* parent) : QStyledItemDelegate(parent) {}

// The same height for every row, which fits the view's uniform item sizes.
QSize ProductRowDelegate::sizeHint(const QStyleOptionViewItem&, const QModelIndex&) const
{
    return {600, kRowHeight};
}

// Pixmaps are cached by kind, RGBA color and size, so each combination is rendered once and then
// reused on every paint.
const QPixmap& ProductRowDelegate::cachedIcon(int kind, const QColor& color, int size) const
{
    const QString key = QStringLiteral("%1/%2/%3").arg(kind).arg(color.rgba()).arg(size);
    auto it = icons_.find(key);
    if (it == icons_.end())
        it = icons_.insert(key, iconPixmap(Icon(kind), color, size));
    return *it;
}

// Recomputes the card geometry for each query from the row rect and the product's active flag.
QRect ProductRowDelegate::buttonRect(const QRect& rect, const Product& product, RowAction action)
{
    const CardGeometry g = cardGeometry(rect, product.activo);
    switch (action) {
    case RowAction::Decrease: return g.minus;
    case RowAction::Increase: return g.plus;
    case RowAction::ToggleActive: return g.toggle;
    case RowAction::Edit: return g.edit;
    case RowAction::Delete: return g.remove;
    }
    return {};
}

QString ProductRowDelegate::toolTip(const Product& product, RowAction action)
{
    switch (action) {
    case RowAction::Decrease: return QStringLiteral("Disminuir stock (-)");
    case RowAction::Increase: return QStringLiteral("Aumentar stock (+)");
    case RowAction::ToggleActive:
        return product.activo ? QStringLiteral("Desactivar temporalmente (fuera de temporada) (Ctrl+D)")
                              : QStringLiteral("Reactivar para la venta (Ctrl+D)");
    case RowAction::Edit: return QStringLiteral("Editar (Enter)");
    case RowAction::Delete: return QStringLiteral("Eliminar (Supr)");
    }
    return {};
}

// Tests the buttons in a fixed order and returns the first whose rect holds pos; points on the
// rest of the card give no action.
std::optional<RowAction> ProductRowDelegate::actionAt(const QRect& rect, const Product& product, const QPoint& pos) const
{
    for (RowAction action : {RowAction::Decrease, RowAction::Increase, RowAction::ToggleActive, RowAction::Edit,
                             RowAction::Delete})
        if (buttonRect(rect, product, action).contains(pos)) return action;
    return std::nullopt;
}

void ProductRowDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    // Draws nothing unless the model is a ProductListModel, whose rows map to products.
    const auto* model = qobject_cast<const ProductListModel*>(index.model());
    if (!model) return;
    const Product& product = model->productAt(index.row());
    const CardGeometry g = cardGeometry(option.rect, product.activo);
    const StockLevel level = stockLevel(product);
    const QColor tone = theme::color(levelColor(level));
    // With single selection, selected means the current row; the focus ring is drawn only when
    // that row also has focus.
    const bool current = option.state & QStyle::State_Selected;
    const bool focused = current && (option.state & QStyle::State_HasFocus);
    const bool hoveredRow = hoverRow_ == index.row();

    QPainter& p = *painter;
    p.save();
    p.setRenderHint(QPainter::Antialiasing);

    // Card: the border carries the stock level, grey for a withdrawn product.
    QColor fill = theme::color(theme::kSurface);
    if (current) fill = QColor(0x22, 0x27, 0x3a);
    else if (hoveredRow) fill = QColor(0x1f, 0x23, 0x33);
    QColor border = product.activo ? tone : theme::color(theme::kGrey);
    border.setAlpha(product.activo ? 150 : 200);
    const QRectF cardRect = QRectF(g.card).adjusted(0.5, 0.5, -0.5, -0.5);
    p.setPen(QPen(border, 1.3));
    p.setBrush(fill);
    p.drawRoundedRect(cardRect, 12, 12);
    if (focused) {
        p.setPen(QPen(theme::color(theme::kSecondary), 2));
        p.setBrush(Qt::NoBrush);
        p.drawRoundedRect(QRectF(g.card).adjusted(1, 1, -1, -1), 12, 12);
    }

    // Icon.
    const QColor iconTone = product.activo ? tone : theme::color(theme::kTextMuted);
    QColor iconBack = iconTone;
    iconBack.setAlpha(40);
    p.setPen(Qt::NoPen);
    p.setBrush(iconBack);
    p.drawEllipse(g.icon);
    p.drawPixmap(g.icon.left() + 8, g.icon.top() + 8,
                 cachedIcon(product.activo ? int(Icon::Inventory) : int(Icon::Pause), iconTone, 24));

    // Name, badge and barcode.
    QFont nameFont = option.font;
    nameFont.setBold(true);
    nameFont.setPointSizeF(10.5);
    QFont badgeFont = option.font;
    badgeFont.setBold(true);
    badgeFont.setPointSizeF(7.5);
    const QFontMetrics nameMetrics(nameFont);
    const QFontMetrics badgeMetrics(badgeFont);
    const QString badgeText = QStringLiteral("DESACTIVADO");
    // Active products have no badge, and badgeWidth 0 also serves as "no badge" below.
    const int badgeWidth = product.activo ? 0 : badgeMetrics.horizontalAdvance(badgeText) + 16;
    // The badge follows the name, or goes to the barcode line when the name would have too
    // little room beside it.
    const bool badgeBelow = badgeWidth && g.text.width() - badgeWidth - 10 < 150;
    // Example: with a 300 px text area and a 100 px badge, 300 - 100 - 10 = 190 is not under 150,
    // so the badge stays beside the name. With a 250 px area, 140 is under 150, so it moves to the
    // barcode line.
    const int nameSpace = std::max(0, g.text.width() - (badgeWidth && !badgeBelow ? badgeWidth + 10 : 0));
    const QString name = nameMetrics.elidedText(product.nombre, Qt::ElideRight, nameSpace);
    const int nameHeight = nameMetrics.height();
    // The rect is as wide as the elided name, so a badge beside it sits right after the text.
    const QRect nameRect(g.text.left(), g.text.top() + 2, nameMetrics.horizontalAdvance(name) + 1, nameHeight);
    p.setFont(nameFont);
    p.setPen(product.activo ? QColor(Qt::white) : theme::color(theme::kTextMedium));
    p.drawText(nameRect, Qt::AlignLeft | Qt::AlignVCenter, name);
    QFont codeFont = option.font;
    codeFont.setPointSizeF(9);
    const QFontMetrics codeMetrics(codeFont);
    const int codeSpace = std::max(0, g.text.width() - (badgeBelow ? badgeWidth + 10 : 0));
    const QString code = codeMetrics.elidedText(product.codigo_barras, Qt::ElideRight, codeSpace);
    const QRect codeRect(g.text.left(), nameRect.bottom() + 5, codeMetrics.horizontalAdvance(code) + 1,
                         codeMetrics.height());
    p.setFont(codeFont);
    p.setPen(theme::color(theme::kTextMuted));
    p.drawText(codeRect, Qt::AlignLeft | Qt::AlignVCenter, code);
    if (badgeWidth) {
        const QRect anchor = badgeBelow ? codeRect : nameRect;
        const QRect badge(anchor.right() + 10, anchor.center().y() - 9, badgeWidth, 18);
        const QColor orange = theme::color(theme::kOrange);
        QColor badgeBack = orange;
        badgeBack.setAlpha(40);
        QColor badgeLine = orange;
        badgeLine.setAlpha(120);
        p.setPen(QPen(badgeLine, 1));
        p.setBrush(badgeBack);
        p.drawRoundedRect(QRectF(badge).adjusted(0.5, 0.5, -0.5, -0.5), 6, 6);
        p.setFont(badgeFont);
        p.setPen(orange);
        p.drawText(badge, Qt::AlignCenter, badgeText);
    }

    // The hover highlight shows only on an enabled button under the mouse in this row; disabled
    // icons are drawn at 30% opacity.
    auto iconButton = [&](const QRect& r, RowAction action, int kind, const QColor& color, bool enabled) {
        if (enabled && hoveredRow && hoverAction_ == action) {
            p.setPen(Qt::NoPen);
            p.setBrush(QColor(255, 255, 255, 22));
            p.drawRoundedRect(QRectF(r), 8, 8);
        }
        QColor c = color;
        if (!enabled) c.setAlphaF(0.3f);
        const int size = 20;
        p.drawPixmap(r.left() + (r.width() - size) / 2, r.top() + (r.height() - size) / 2, cachedIcon(kind, c, size));
    };

    // Stock: minus (does nothing at 0 or below, drawn dimmed), chip, plus.
    iconButton(g.minus, RowAction::Decrease, int(Icon::Minus), theme::color(theme::kTextMedium), product.stock > 0);
    QColor chipBack = tone;
    chipBack.setAlpha(38);
    QColor chipLine = tone;
    chipLine.setAlpha(130);
    p.setPen(QPen(chipLine, 1));
    p.setBrush(chipBack);
    p.drawRoundedRect(QRectF(g.chip).adjusted(0.5, 0.5, -0.5, -0.5), 8, 8);
    QFont chipFont = option.font;
    chipFont.setBold(true);
    chipFont.setPointSizeF(9);
    p.setFont(chipFont);
    p.setPen(tone.lighter(125));
    p.drawText(g.chip.adjusted(6, 0, -6, 0), Qt::AlignCenter,
               QFontMetrics(chipFont).elidedText(QStringLiteral("Stock: %1").arg(product.stock), Qt::ElideRight,
                                                 g.chip.width() - 12));
    iconButton(g.plus, RowAction::Increase, int(Icon::Plus), theme::color(theme::kTextMedium), true);

    // Price.
    QFont priceFont = option.font;
    priceFont.setBold(true);
    priceFont.setPointSizeF(11);
    p.setFont(priceFont);
    p.setPen(Qt::white);
    // Elided from the left, so the end of the amount stays visible.
    p.drawText(g.price, Qt::AlignRight | Qt::AlignVCenter,
               QFontMetrics(priceFont).elidedText(formatMoney(product.precio_venta), Qt::ElideLeft, g.price.width()));

    // Withdraw or reactivate, edit, delete.
    if (product.activo) {
        iconButton(g.toggle, RowAction::ToggleActive, int(Icon::Pause), theme::color(theme::kOrange), true);
    } else {
        // A withdrawn product shows a green "Reactivar" pill in place of the pause icon, with a
        // stronger fill while hovered.
        const QColor green = theme::color(theme::kGreen);
        QColor back = green;
        back.setAlpha(hoveredRow && hoverAction_ == RowAction::ToggleActive ? 70 : 35);
        QColor line = green;
        line.setAlpha(150);
        p.setPen(QPen(line, 1));
        p.setBrush(back);
        p.drawRoundedRect(QRectF(g.toggle).adjusted(0.5, 0.5, -0.5, -0.5), 8, 8);
        QFont f = option.font;
        f.setBold(true);
        f.setPointSizeF(9);
        p.setFont(f);
        p.setPen(green.lighter(130));
        p.drawText(g.toggle, Qt::AlignCenter, QStringLiteral("Reactivar"));
    }
    iconButton(g.edit, RowAction::Edit, int(Icon::Edit), theme::color(theme::kTextMedium), true);
    iconButton(g.remove, RowAction::Delete, int(Icon::Delete), theme::color(theme::kRed), true);
    // Restores the painter state saved before drawing.
    p.restore();
}

// A left release on a button emits rowAction with the view row and consumes the event. A release
// elsewhere returns false, so the view still handles selection.
bool ProductRowDelegate::editorEvent(QEvent* event, QAbstractItemModel* model, const QStyleOptionViewItem& option,
                                     const QModelIndex& index)
{
    const auto* products = qobject_cast<const ProductListModel*>(model);
    if (!products || !index.isValid()) return false;
    const Product& product = products->productAt(index.row());
    switch (event->type()) {
    case QEvent::MouseButtonRelease: {
        const auto* mouse = static_cast<QMouseEvent*>(event);
        if (mouse->button() != Qt::LeftButton) return false;
        if (const std::optional<RowAction> action = actionAt(option.rect, product, mouse->position().toPoint())) {
            emit rowAction(index.row(), *action);
            return true;
        }
        return false;
    }
    case QEvent::MouseButtonDblClick: {
        // The second click of a quick double click on a button is still that button's click
        // (it arrives as a release); elsewhere a double click edits the product.
        const auto* mouse = static_cast<QMouseEvent*>(event);
        if (mouse->button() != Qt::LeftButton) return false;
        // A double click is always consumed, so it never reaches the view's default handling.
        if (!actionAt(option.rect, product, mouse->position().toPoint())) emit rowAction(index.row(), RowAction::Edit);
        return true;
    }
    default: return false;
    }
}

// Over a button, the tip is bound to that button's rect and hides once the pointer leaves it.
// Elsewhere on a card, any tip is hidden and the event is still consumed. Only events that are not
// tooltips, or rows outside a ProductListModel, reach the base class.
bool ProductRowDelegate::helpEvent(QHelpEvent* event, QAbstractItemView* view, const QStyleOptionViewItem& option,
                                   const QModelIndex& index)
{
    const auto* products = qobject_cast<const ProductListModel*>(index.model());
    if (event->type() == QEvent::ToolTip && products) {
        const Product& product = products->productAt(index.row());
        if (const std::optional<RowAction> action = actionAt(option.rect, product, event->pos())) {
            QToolTip::showText(event->globalPos(), toolTip(product, *action), view,
                               buttonRect(option.rect, product, *action));
            return true;
        }
        QToolTip::hideText();
        return true;
    }
    return QStyledItemDelegate::helpEvent(event, view, option, index);
}

void ProductRowDelegate::clearHover()
{
    hoverRow_ = -1;
    hoverAction_.reset();
}

// Returns true only when the row or the button under the cursor changed, so the view repaints only
// then. An invalid index gives row -1 and no action.
bool ProductRowDelegate::setHover(const QModelIndex& index, const QRect& rect, const QPoint& pos)
{
    const auto* products = qobject_cast<const ProductListModel*>(index.model());
    const int row = products && index.isValid() ? index.row() : -1;
    const std::optional<RowAction> action =
        row >= 0 ? actionAt(rect, products->productAt(row), pos) : std::optional<RowAction>();
    if (row == hoverRow_ && action == hoverAction_) return false;
    hoverRow_ = row;
    hoverAction_ = action;
    return true;
}

// ---------------------------------------------------------------------------------------------
// View

ProductListView::ProductListView(QWidget* parent) : QListView(parent)
{
    // The object name matches the stylesheet selector below.
    setObjectName(QStringLiteral("productList"));
    // Uniform sizes spare the view per-row size queries; the delegate's size hint is fixed anyway.
    setUniformItemSizes(true);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setMouseTracking(true);
    setFrameShape(QFrame::NoFrame);
    setFocusPolicy(Qt::StrongFocus);
    setStyleSheet(QStringLiteral("QListView#productList { background: transparent; border: none; }"));
    viewport()->setAutoFillBackground(false);
    verticalScrollBar()->setSingleStep(24);
    setAccessibleName(QStringLiteral("Productos"));
}

QString ProductListView::currentProductId() const
{
    const QModelIndex current = currentIndex();
    return current.isValid() ? current.data(ProductListModel::ProductIdRole).toString() : QString();
}

void ProductListView::restorePlace(const QString& productId, int fallbackRow, int scrollValue)
{
    auto* products = qobject_cast<ProductListModel*>(model());
    if (!products) return;
    // Pending layout is done first, so the scroll range already covers the new rows before the
    // scroll value is set.
    executeDelayedItemsLayout();
    int row = products->rowOfId(productId);
    // If the product is no longer shown, the fallback row is clamped to the last row. Example:
    // fallbackRow 10 with 4 rows selects row 3; with no rows the result is -1 and nothing is
    // selected.
    if (row < 0 && fallbackRow >= 0) row = std::min(fallbackRow, products->rowCount() - 1);
    if (row >= 0) selectionModel()->setCurrentIndex(products->index(row), QItemSelectionModel::ClearAndSelect);
    verticalScrollBar()->setValue(scrollValue);
}

void ProductListView::keyPressEvent(QKeyEvent* event)
{
    const QModelIndex current = currentIndex();
    const int row = current.isValid() ? current.row() : -1;
    // Shift and keypad are masked out, so "+" typed with Shift or on the keypad still counts as
    // having no modifier.
    const Qt::KeyboardModifiers mods = event->modifiers() & ~(Qt::KeypadModifier | Qt::ShiftModifier);
    // Emits only when there is a current row, but accepts the key either way so QListView never
    // handles it.
    auto act = [&](RowAction action) {
        if (row >= 0) emit rowAction(row, action);
        event->accept();
    };
    if (mods == Qt::NoModifier) {
        // Checking both the key and the text catches layouts where "+" or "-" comes from a
        // different key.
        if (event->key() == Qt::Key_Plus || event->text() == QLatin1String("+")) return act(RowAction::Increase);
        if (event->key() == Qt::Key_Minus || event->text() == QLatin1String("-")) return act(RowAction::Decrease);
        switch (event->key()) {
        case Qt::Key_Return:
        case Qt::Key_Enter: return act(RowAction::Edit);
        case Qt::Key_Delete: return act(RowAction::Delete);
        case Qt::Key_Up:
            // Up on the first row, or with no current row, emits leftTop instead of moving.
            if (row <= 0) {
                emit leftTop();
                event->accept();
                return;
            }
            break;
        default: break;
        }
    }
    if (mods == Qt::ControlModifier && event->key() == Qt::Key_D) return act(RowAction::ToggleActive);
    const QString text = event->text();
    // Any other printable key without modifiers is emitted as typed text and does not reach the
    // view's own keyboard search.
    if (mods == Qt::NoModifier && !text.isEmpty() && text.at(0).isPrint()) {
        emit typed(text);
        event->accept();
        return;
    }
    QListView::keyPressEvent(event);
}

void ProductListView::focusInEvent(QFocusEvent* event)
{
    // After the base handling, the first row becomes current when none is, so keys act on a row at
    // once.
    QListView::focusInEvent(event);
    if (!currentIndex().isValid() && model() && model()->rowCount() > 0)
        selectionModel()->setCurrentIndex(model()->index(0, 0), QItemSelectionModel::ClearAndSelect);
}

void ProductListView::mouseMoveEvent(QMouseEvent* event)
{
    if (auto* delegate = qobject_cast<ProductRowDelegate*>(itemDelegate())) {
        const QPoint pos = event->position().toPoint();
        const QModelIndex index = indexAt(pos);
        // Hover is set from the item's visualRect, the same rect the delegate paints with, and the
        // viewport repaints only when hover changed.
        if (delegate->setHover(index, index.isValid() ? visualRect(index) : QRect(), pos)) viewport()->update();
    }
    QListView::mouseMoveEvent(event);
}

void ProductListView::leaveEvent(QEvent* event)
{
    // Clears hover so no card stays highlighted after the pointer leaves, then repaints.
    if (auto* delegate = qobject_cast<ProductRowDelegate*>(itemDelegate())) delegate->clearHover();
    viewport()->update();
    QListView::leaveEvent(event);
}
