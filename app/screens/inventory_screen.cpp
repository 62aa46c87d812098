/*
 * The inventory screen. It builds a header of action buttons, a tool row (a search and scan field,
 * filter chips, a sort menu) and a stacked list area that shows either loading, an error, or the
 * count pills above the product list; the list is a ProductListView over a ProductListModel,
 * painted by a ProductRowDelegate. The search text, filter_ and sort_ live on the screen, and
 * every change to them goes through _applyQuery, which hands them to the model and keeps the
 * chips, sort menu, clear button and empty page in step. The inventory provider's changed signal
 * drives _onInventoryChanged: rows already shown stay up during a reload, the model gets the new
 * list, and the cursor and scroll come back after a reset. Row actions from clicks and keys, and
 * the product, bulk, import, export and sync dialogs, each check their input before calling a
 * provider.
 */
#include "screens/inventory_screen.h"

#include "core/amount.h"
#include "core/clock.h"
#include "core/database/database_helper.h"
#include "core/errors.h"
#include "core/format.h"
#include "providers/bulk_products_provider.h"
#include "providers/inventory_provider.h"
#include "providers/provider_container.h"
#include "screens/product_import_dialog.h"
#include "services/reports_service.h"
#include "services/restock_code.h"
#include "services/scale_label.h"
#include "widgets/app_dialog.h"
#include "widgets/app_theme.h"
#include "widgets/elided_label.h"
#include "widgets/form_field.h"
#include "widgets/notice.h"
#include "widgets/spinner.h"
#include "widgets/sync_dialog.h"

#include <QAction>
#include <QActionGroup>
#include <QButtonGroup>
#include <QFileDialog>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPainter>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QShowEvent>
#include <QStackedWidget>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

// Indexes into listStack_, matching the order the constructor adds its pages: the loading widget,
// then the error label, then the data widget. setCurrentIndex depends on that order.
enum ListPage { LoadingPage, ErrorPage, DataPage };

// One filter chip: the filter it selects, the key that forms its object name "filter:<key>", and
// its UTF-8 label.
struct FilterChip {
    InventoryFilter filter;
    const char* key;
    const char* label;
};
const FilterChip kFilters[] = {
    {InventoryFilter::Todos, "todos", "Activos"},
    {InventoryFilter::Bajo, "bajo", "Bajo"},
    {InventoryFilter::SinStock, "sin_stock", "Sin stock"},
    {InventoryFilter::Disponible, "disponible", "Disponible"},
    {InventoryFilter::Inactivos, "inactivos", "Desactivados"},
};

// One sort choice: the order it selects, the key that forms its action's object name "sort:<key>",
// and its menu label.
struct SortOption {
    InventorySort sort;
    const char* key;
    const char* label;
};
// Each menu action stores int(sort) as its data, so _applyQuery can match actions against sort_
// and put the chosen label on the sort button.
const SortOption kSorts[] = {
    {InventorySort::Nombre, "nombre", "Nombre"},
    {InventorySort::StockAsc, "stock_asc", "Stock ↑"},
    {InventorySort::StockDesc, "stock_desc", "Stock ↓"},
    {InventorySort::Precio, "precio", "Precio"},
};

// Decimals typed in the product dialog: a sale price is what the customer pays, in cents; a
// purchase price is often a unit cost worked out from a supplier's invoice.
constexpr int kSalePriceDecimals = 2;
// Both counts reach parseAmount through readPrice and are named in its refusal message, so a
// purchase price accepts more decimals than a sale price.
constexpr int kPurchasePriceDecimals = 4;

// Builds the push buttons of the header and of the stats row. A null role sets no theme role,
// which is how "Nuevo Producto" keeps the default look while the others are "secondary".
QPushButton* headerButton(const QIcon& icon, const QString& text, const QString& name, const char* role,
                          QWidget* parent)
{
    auto* button = new QPushButton(icon, text, parent);
    button->setObjectName(name);
    button->setIconSize(buttonIconSize());
    button->setAutoDefault(true); // Enter presses it when focused, like Space
    button->setCursor(Qt::PointingHandCursor);
    if (role) theme::setRole(button, role);
    return button;
}

// A plain-text count pill in one tone: the text uses the tone, and the background and border use
// the same tone at alpha 30 and 90.
QLabel* statPill(const QString& name, QRgb tone, QWidget* parent)
{
    auto* label = new QLabel(parent);
    label->setObjectName(name);
    label->setTextFormat(Qt::PlainText);
    label->setStyleSheet(QStringLiteral("color: %1; background: %2; border: 1px solid %3; border-radius: 8px;"
                                        "padding: 4px 12px; font-weight: bold; font-size: 9pt;")
                             .arg(theme::css(tone), theme::cssAlpha(tone, 30), theme::cssAlpha(tone, 90)));
    return label;
}

// Enter in a field moves on to the next one instead of saving: a barcode scanner ends every
// scan with Enter.
class EnterMovesOn : public QObject {
public:
    // Parented to the source field, so the filter is destroyed with it. That is why the dialog can
    // create one with new and keep no pointer.
    EnterMovesOn(QLineEdit* from, QLineEdit* to) : QObject(from), to_(to) { from->installEventFilter(this); }

protected:
    // Return and Enter are claimed twice. Accepting the ShortcutOverride keeps the key from being
    // taken as a shortcut. Consuming the KeyPress keeps the line edit and the dialog from ever
    // seeing it, so a scanner's trailing Enter only moves the focus.
    bool eventFilter(QObject*, QEvent* event) override
    {
        if (event->type() != QEvent::KeyPress && event->type() != QEvent::ShortcutOverride) return false;
        const auto* key = static_cast<QKeyEvent*>(event);
        if (key->key() != Qt::Key_Return && key->key() != Qt::Key_Enter) return false;
        if (event->type() == QEvent::ShortcutOverride) {
            event->accept();
            return true;
        }
        // Focus arrives with the tab reason and the target's text is selected, so the next value
        // typed or scanned replaces what was shown (for example the stock field's "0").
        to_->setFocus(Qt::TabFocusReason);
        to_->selectAll();
        return true;
    }

private:
    // The field that receives the focus; the filter does not own it.
    QLineEdit* to_;
};

// Refuses the dialog's input: a red notice naming the field, which takes the focus.
bool refuse(AppDialog* dialog, FormField* field, const QString& message)
{
    showNotice(dialog, message, NoticeColor::Red);
    field->edit()->setFocus();
    field->edit()->selectAll();
    // Always returns false, so an onConfirm lambda can write "return refuse(...)" and the dialog
    // stays open with the bad field focused and selected.
    return false;
}

// The message quotes the field's label exactly as the dialog shows it.
QString emptyFieldMessage(const QString& label)
{
    return QStringLiteral("El campo \"%1\" no puede quedar vacío.").arg(label);
}

// Reads a price field strictly. A field left exactly as it was shown keeps the stored value, so
// a price stored with more decimals than shown is not rounded by an unrelated edit.
std::optional<double> readPrice(AppDialog* dialog, FormField* field, const QString& label, int decimals,
                                const std::optional<QString>& shown, double stored)
{
    // The trimmed text is compared with the shown value, so stray spaces around an unchanged price
    // still count as unchanged.
    const QString text = field->text().trimmed();
    // shown is set only when editing. If the stored price has more decimals than amountText shows,
    // saving with this field untouched writes the stored value itself, not the rounded text.
    if (shown && text == *shown) return stored;
    // An empty field is refused. A price is never taken as zero by default.
    if (text.isEmpty()) {
        refuse(dialog, field, emptyFieldMessage(label));
        return std::nullopt;
    }
    const std::optional<double> value = parseAmount(text, decimals);
    // A comma gets its own hint (kDecimalPointHint), because "12,50" is the likely slip. Any other
    // failure gets the full rule: a range up to kMaxAmount written with two decimals, and the
    // number of decimals this field allows.
    if (!value && text.contains(QLatin1Char(',')))
        refuse(dialog, field, QStringLiteral("\"%1\": %2").arg(label, kDecimalPointHint));
    else if (!value)
        refuse(dialog, field,
               QStringLiteral("\"%1\" debe ser un importe de 0 a %2, con punto decimal y hasta %3 decimales "
                              "(ej. 12.50).")
                   .arg(label, QString::number(kMaxAmount, 'f', 2))
                   .arg(decimals));
    // The result is nullopt exactly when a refusal was shown, so callers only need to return false
    // on nullopt.
    return value;
}

} // namespace

// The widgets are built first, because _arrange, _resetQuery and _onInventoryChanged all touch
// search_, chips_, sortMenu_, model_, view_ and the labels. The provider is connected last and
// read once, so the current state shows without waiting for the next change.
InventoryScreen::InventoryScreen(ProviderContainer& container, QWidget* parent)
    : QWidget(parent), container_(container)
{
    setObjectName(QStringLiteral("inventoryScreen"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(32, 28, 32, 20);
    column->setSpacing(16);

    // Header. Below its full width the buttons show their icons only (labels in the tooltips).
    auto* headerBox = new QWidget(this);
    // The header box and the tool box both keep at least 240 px. _arrange fits the contents within
    // the width that is left.
    headerBox->setMinimumWidth(240);
    // A little narrower than other buttons, so the four fit with their labels at the usual size.
    headerBox->setStyleSheet(QStringLiteral("QPushButton { padding: 9px 13px; } QPushButton:focus { padding: 7px 11px; }"
                                            "QPushButton[role=\"secondary\"]:focus { padding: 8px 12px; }"));
    auto* header = new QHBoxLayout(headerBox);
    header->setContentsMargins(0, 0, 0, 0);
    header->setSpacing(8);
    auto* title = new QLabel(QStringLiteral("Inventario"), this);
    title->setObjectName(QStringLiteral("inventoryTitle"));
    theme::setRole(title, "title");
    header->addWidget(title, 1);
    // Secondary buttons get icons in the medium text colour; "Nuevo Producto" gets a white icon
    // for its filled default style.
    const QColor medium = theme::color(theme::kTextMedium);
    auto* sync = headerButton(makeButtonIcon(Icon::QrCode, medium), QStringLiteral("Sincronizar Celular"),
                              QStringLiteral("syncButton"), "secondary", this);
    auto* restock = headerButton(makeButtonIcon(Icon::Download, medium), QStringLiteral("Recibir Reabastecimiento"),
                                 QStringLiteral("restockButton"), "secondary", this);
    auto* bulk = headerButton(makeButtonIcon(Icon::Scale, medium), QStringLiteral("Gestionar Granel"),
                              QStringLiteral("bulkButton"), "secondary", this);
    auto* add = headerButton(makeButtonIcon(Icon::Plus, Qt::white), QStringLiteral("Nuevo Producto"),
                             QStringLiteral("newProductButton"), nullptr, this);
    connect(sync, &QPushButton::clicked, this, [this] { _showSyncDialog(); });
    connect(restock, &QPushButton::clicked, this, [this] { _showSyncDialog(); });
    connect(bulk, &QPushButton::clicked, this, [this] { _showBulkProductsDialog(); });
    connect(add, &QPushButton::clicked, this, [this] { _showProductDialog(); });
    // The tooltip and the accessible name keep the full label. _arrange blanks the text on narrow
    // widths and restores it from accessibleName, so these must be set before the first _arrange.
    // The order sync, restock, bulk, add is the one _arrange's index table refers to.
    for (QPushButton* b : {sync, restock, bulk, add}) {
        b->setToolTip(b->text());
        b->setAccessibleName(b->text());
        header->addWidget(b);
        headerButtons_ << b;
    }
    column->addWidget(headerBox);

    // Tool row: search and scan field, filter chips, sort menu.
    // Tool row; below its full width the chips move to a row of their own.
    auto* toolBox = new QWidget(this);
    toolBox->setMinimumWidth(240);
    // The grid is left empty here. _arrange places the search field, chips and sort button, and
    // moves them again when the width crosses the wrap point.
    tools_ = new QGridLayout(toolBox);
    tools_->setContentsMargins(0, 0, 0, 0);
    tools_->setHorizontalSpacing(14);
    tools_->setVerticalSpacing(10);
    // The chips share one widget so _arrange can move them as a block between the first row and a
    // row of their own.
    chipsBox_ = new QWidget(toolBox);
    auto* chipsRow = new QHBoxLayout(chipsBox_);
    chipsRow->setContentsMargins(0, 0, 0, 0);
    chipsRow->setSpacing(8);
    search_ = new QLineEdit(this);
    search_->setObjectName(QStringLiteral("searchField"));
    search_->setPlaceholderText(QStringLiteral("Buscar por nombre o código..."));
    search_->setAccessibleName(QStringLiteral("Buscar por nombre o código"));
    search_->setMinimumHeight(42);
    search_->setMinimumWidth(240);
    search_->addAction(makeIcon(Icon::Search, theme::color(theme::kTextMuted), 20), QLineEdit::LeadingPosition);
    // The clear button stays hidden while the search is empty; _applyQuery shows and hides it.
    clearAction_ = search_->addAction(makeIcon(Icon::Close, medium, 18), QLineEdit::TrailingPosition);
    clearAction_->setObjectName(QStringLiteral("clearSearch"));
    clearAction_->setToolTip(QStringLiteral("Limpiar búsqueda (Esc)"));
    clearAction_->setVisible(false);
    // Clearing the text emits textChanged, which reruns the query. The focus returns to the field
    // so typing can go on.
    connect(clearAction_, &QAction::triggered, this, [this] {
        search_->clear();
        search_->setFocus();
    });
    // Every keystroke reruns the query; the model filters its whole list in memory.
    connect(search_, &QLineEdit::textChanged, this, [this] { _applyQuery(); });
    // A scanner ends each scan with Enter. _handleScan tells a restock code apart from a plain
    // search.
    connect(search_, &QLineEdit::returnPressed, this, &InventoryScreen::_handleScan);
    // The filter below sends Down into the list and makes Escape clear the search.
    search_->installEventFilter(this);
    markScanField(search_);

    // Exclusive, so checking one chip unchecks the others; _applyQuery checks the chip for
    // filter_.
    chips_ = new QButtonGroup(this);
    chips_->setExclusive(true);
    for (const FilterChip& chip : kFilters) {
        auto* button = new QPushButton(QString::fromUtf8(chip.label), this);
        button->setObjectName(QStringLiteral("filter:") + QLatin1String(chip.key));
        button->setCheckable(true);
        button->setAutoDefault(false);
        button->setCursor(Qt::PointingHandCursor);
        theme::setRole(button, "segment");
        // The button id is the filter's int, which idClicked turns back into the filter.
        chips_->addButton(button, int(chip.filter));
        chipsRow->addWidget(button);
    }
    connect(chips_, &QButtonGroup::idClicked, this, [this](int id) { _setFilter(InventoryFilter(id)); });
    chipsRow->addStretch(1);

    sortButton_ = new QPushButton(this);
    sortButton_->setObjectName(QStringLiteral("sortButton"));
    sortButton_->setToolTip(QStringLiteral("Ordenar"));
    sortButton_->setCursor(Qt::PointingHandCursor);
    sortButton_->setAutoDefault(false);
    theme::setRole(sortButton_, "secondary");
    // The stock menu arrow is hidden because _applyQuery ends the button text with its own "▾".
    sortButton_->setStyleSheet(QStringLiteral("QPushButton::menu-indicator { image: none; width: 0; }"));
    sortMenu_ = new QMenu(sortButton_);
    sortMenu_->setObjectName(QStringLiteral("sortMenu"));
    // In an exclusive group only one sort is checked at a time; _applyQuery also sets the check
    // from sort_.
    auto* sortGroup = new QActionGroup(sortMenu_);
    for (const SortOption& option : kSorts) {
        QAction* action = sortMenu_->addAction(QString::fromUtf8(option.label));
        action->setObjectName(QStringLiteral("sort:") + QLatin1String(option.key));
        action->setCheckable(true);
        action->setData(int(option.sort));
        sortGroup->addAction(action);
        // The sort is captured by value; each action sets its own order.
        connect(action, &QAction::triggered, this, [this, s = option.sort] { _setSort(s); });
    }
    sortButton_->setMenu(sortMenu_);
    column->addWidget(toolBox);

    // List area: loading, error, or the statistics and the rows.
    listStack_ = new QStackedWidget(this);
    auto* loading = new QWidget(listStack_);
    auto* loadingLayout = new QVBoxLayout(loading);
    loadingLayout->addWidget(new Spinner(loading, 36), 0, Qt::AlignCenter);
    listStack_->addWidget(loading);

    // Plain text, so an error message from the provider is never read as markup.
    errorLabel_ = new QLabel(listStack_);
    errorLabel_->setObjectName(QStringLiteral("inventoryError"));
    errorLabel_->setWordWrap(true);
    errorLabel_->setTextFormat(Qt::PlainText);
    errorLabel_->setAlignment(Qt::AlignCenter);
    errorLabel_->setStyleSheet(QStringLiteral("color: %1;").arg(theme::css(theme::kRed)));
    listStack_->addWidget(errorLabel_);

    auto* data = new QWidget(listStack_);
    auto* dataLayout = new QVBoxLayout(data);
    dataLayout->setContentsMargins(0, 0, 0, 0);
    dataLayout->setSpacing(10);
    auto* stats = new QHBoxLayout;
    stats->setSpacing(8);
    statActivos_ = statPill(QStringLiteral("statActivos"), theme::kGreen, data);
    statBajo_ = statPill(QStringLiteral("statBajo"), theme::kOrange, data);
    statSinStock_ = statPill(QStringLiteral("statSinStock"), theme::kRed, data);
    // Unlike the three pills, "Desactivados" is a checkable button that also works as the inactive
    // filter. It is checked exactly when filter_ is Inactivos.
    statDesactivados_ = new QPushButton(data);
    statDesactivados_->setObjectName(QStringLiteral("statDesactivados"));
    statDesactivados_->setCheckable(true);
    statDesactivados_->setAutoDefault(true);
    statDesactivados_->setCursor(Qt::PointingHandCursor);
    statDesactivados_->setToolTip(QStringLiteral("Ver los productos desactivados"));
    statDesactivados_->setStyleSheet(
        QStringLiteral("QPushButton { color: %1; background: %2; border: 1px solid %3; border-radius: 8px;"
                       " padding: 4px 12px; font-weight: bold; font-size: 9pt; min-height: 0; }"
                       "QPushButton:hover { background: %4; }"
                       "QPushButton:checked { color: #ffffff; background: %5; border: 1px solid %6; }"
                       "QPushButton:focus { border: 2px solid %7; padding: 3px 11px; }")
            .arg(theme::css(theme::kTextMedium), theme::cssAlpha(theme::kGrey, 60), theme::cssAlpha(theme::kGrey, 160),
                 theme::cssAlpha(theme::kGrey, 110), theme::cssAlpha(theme::kOrange, 70),
                 theme::css(theme::kOrange), theme::css(theme::kSecondary)));
    connect(statDesactivados_, &QPushButton::clicked, this, [this] {
        _setFilter(filter_ == InventoryFilter::Inactivos ? InventoryFilter::Todos : InventoryFilter::Inactivos);
    });
    for (QWidget* w : std::initializer_list<QWidget*>{statActivos_, statBajo_, statSinStock_, statDesactivados_})
        stats->addWidget(w);
    stats->addStretch(1);
    // The export and import buttons sit in the stats row, inside the data page, so they show only
    // once a list has loaded.
    auto* lowStockCsv = headerButton(makeButtonIcon(Icon::Download, theme::color(theme::kTextMedium)),
                                     QStringLiteral("CSV Bajo stock"), QStringLiteral("lowStockCsvButton"),
                                     "secondary", data);
    lowStockCsv->setToolTip(QStringLiteral("Guardar la lista de productos con bajo stock para el proveedor"));
    connect(lowStockCsv, &QPushButton::clicked, this, [this] { _exportLowStockCsv(); });
    stats->addWidget(lowStockCsv);
    auto* catalogCsv = headerButton(makeButtonIcon(Icon::Download, theme::color(theme::kTextMedium)),
                                    QStringLiteral("CSV Catálogo"), QStringLiteral("catalogCsvButton"), "secondary",
                                    data);
    catalogCsv->setToolTip(QStringLiteral("Guardar todos los productos en un archivo CSV"));
    connect(catalogCsv, &QPushButton::clicked, this, [this] { _exportCatalogCsv(); });
    stats->addWidget(catalogCsv);
    auto* import = headerButton(makeButtonIcon(Icon::Download, theme::color(theme::kTextMedium)),
                                QStringLiteral("Importar"), QStringLiteral("importButton"), "secondary", data);
    import->setToolTip(QStringLiteral("Agregar o actualizar productos desde un archivo CSV"));
    connect(import, &QPushButton::clicked, this, [this] { _importProducts(); });
    stats->addWidget(import);
    dataLayout->addLayout(stats);

    // Two pages: the list view at index 0, and the empty message at index 1, which
    // _updateEmptyState selects by number.
    rowsStack_ = new QStackedWidget(data);
    // The model belongs to the screen and the view to the row stack; the delegate is parented to
    // the view it paints.
    model_ = new ProductListModel(this);
    view_ = new ProductListView(rowsStack_);
    view_->setModel(model_);
    delegate_ = new ProductRowDelegate(view_);
    view_->setItemDelegate(delegate_);
    // Clicks on a card's painted buttons come from the delegate, keys come from the view; both
    // reach _onRowAction with the row and the action.
    connect(delegate_, &ProductRowDelegate::rowAction, this, &InventoryScreen::_onRowAction);
    connect(view_, &ProductListView::rowAction, this, &InventoryScreen::_onRowAction);
    // Up on the first row goes back to the search with the backtab reason.
    connect(view_, &ProductListView::leftTop, this, [this] { search_->setFocus(Qt::BacktabFocusReason); });
    // Text typed while the list has the focus is added to the end of the search. Deselecting first
    // keeps it from replacing a selected earlier scan; without it, insert would overwrite the
    // selection.
    connect(view_, &ProductListView::typed, this, [this](const QString& text) {
        search_->setFocus(Qt::OtherFocusReason);
        search_->deselect();
        search_->end(false);
        search_->insert(text);
    });
    rowsStack_->addWidget(view_);
    auto* empty = new QWidget(rowsStack_);
    auto* emptyLayout = new QVBoxLayout(empty);
    emptyLayout->addStretch(1);
    emptyLayout->addWidget(iconLabel(Icon::Inventory, theme::color(theme::kTextMuted), 64, empty), 0,
                           Qt::AlignHCenter);
    // Its text is chosen by _updateEmptyState for each cause of an empty list.
    emptyLabel_ = new QLabel(empty);
    emptyLabel_->setObjectName(QStringLiteral("emptyText"));
    theme::setRole(emptyLabel_, "subtitle");
    emptyLayout->addWidget(emptyLabel_, 0, Qt::AlignHCenter);
    emptyLayout->addStretch(1);
    rowsStack_->addWidget(empty);
    dataLayout->addWidget(rowsStack_, 1);
    listStack_->addWidget(data);
    column->addWidget(listStack_, 1);

    // Tab goes from "Nuevo Producto" to the search field.
    QWidget::setTabOrder(add, search_);
    _arrange();
    _resetQuery();
    // The inventory provider announces each state change (loading, error, or a new list), and each
    // one is handled in _onInventoryChanged.
    connect(&container_.inventoryProvider(), &StateHolder::changed, this, &InventoryScreen::_onInventoryChanged);
    _onInventoryChanged();
}

// The header and tool row depend on the width, so every resize lays them out again.
void InventoryScreen::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    _arrange();
}

// Fits the header and the tool row to the width inside the screen's margins.
void InventoryScreen::_arrange()
{
    const QMargins margins = layout()->contentsMargins();
    const int available = width() - margins.left() - margins.right();
    // With no usable width yet (before the first real layout), nothing can be measured; a later
    // resize arranges the screen.
    if (available <= 0) return;

    // Header: the title and the buttons with their labels; when they do not fit, the least used
    // buttons show their icons only, one at a time ("Nuevo Producto" last).
    auto* header = static_cast<QHBoxLayout*>(headerButtons_.first()->parentWidget()->layout());
    // The width needed starts with the title.
    int needed = findChild<QLabel*>(QStringLiteral("inventoryTitle"))->sizeHint().width();
    for (QPushButton* b : std::as_const(headerButtons_)) {
        // Each button's labelled width is measured once and kept as a property. Once its text is
        // blanked, sizeHint would give the icon-only width. ensurePolished makes the hint include
        // the stylesheet's padding.
        if (!b->property("fullWidth").isValid()) {
            b->ensurePolished();
            b->setProperty("fullWidth", b->sizeHint().width());
        }
        needed += header->spacing() + b->property("fullWidth").toInt();
    }
    const int order[] = {1, 2, 0, 3}; // Recibir Reabastecimiento, Gestionar Granel, Sincronizar, Nuevo
    QList<bool> compact(headerButtons_.size(), false);
    for (const int i : order) {
        // Buttons are compacted one at a time, in the given order, until the row fits. The index
        // check keeps the table safe if there are fewer buttons.
        if (needed <= available || i >= headerButtons_.size()) break;
        QPushButton* b = headerButtons_[i];
        compact[i] = true;
        // Each compacted button saves its labelled width minus an icon-only width taken as icon
        // plus 36 px. For example, a 180 px button with a 20 px icon saves 180 − (20 + 36) = 124
        // px.
        needed -= b->property("fullWidth").toInt() - (b->iconSize().width() + 36);
    }
    // Labels come back from accessibleName as the width grows. The text is set only when it
    // differs, so an unchanged layout triggers no relayout.
    for (qsizetype i = 0; i < headerButtons_.size(); ++i) {
        QPushButton* b = headerButtons_[i];
        const QString text = compact[i] ? QString() : b->accessibleName();
        if (b->text() != text) b->setText(text);
    }

    // Tools: search, chips and sort in one row, or the chips under the other two.
    const int oneRow = 260 + chipsBox_->sizeHint().width() + sortButton_->sizeHint().width() + 2 * 14;
    const bool wrap = oneRow > available;
    // The first call always places the widgets, because the grid is still empty. After that, the
    // grid is rebuilt only when the wrap state flips.
    if (tools_->count() > 0 && wrap == toolsWrapped_) return;
    toolsWrapped_ = wrap;
    // The widgets are removed before they are placed again, so none sits in two cells.
    for (QWidget* w : {static_cast<QWidget*>(search_), chipsBox_, static_cast<QWidget*>(sortButton_)})
        tools_->removeWidget(w);
    tools_->addWidget(search_, 0, 0);
    // When wrapped, the search and the sort button share the first row and the chips span both
    // columns of the second.
    if (wrap) {
        tools_->addWidget(sortButton_, 0, 1);
        tools_->addWidget(chipsBox_, 1, 0, 1, 2);
    } else {
        tools_->addWidget(chipsBox_, 0, 1);
        tools_->addWidget(sortButton_, 0, 2);
    }
    // Only the search column grows; the chips and the sort button keep their hinted widths.
    tools_->setColumnStretch(0, 1);
    tools_->setColumnStretch(1, 0);
}

// Spontaneous shows come from the window system, such as restoring a minimized window, and keep
// the query. Only a show requested by the program starts over.
void InventoryScreen::showEvent(QShowEvent* event)
{
    // Each time the screen is shown it starts from an empty search, "Activos" and "Nombre".
    if (!event->spontaneous()) _resetQuery();
    QWidget::showEvent(event);
}

// Down leaves the search for the list only when there are rows and the list page, not the empty
// page, is showing. Escape clears only a non-empty search; otherwise the key is passed on.
bool InventoryScreen::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == search_ && event->type() == QEvent::KeyPress) {
        const auto* key = static_cast<QKeyEvent*>(event);
        if (key->key() == Qt::Key_Down && model_->rowCount() > 0 && rowsStack_->currentWidget() == view_) {
            view_->setFocus(Qt::TabFocusReason);
            return true;
        }
        if (key->key() == Qt::Key_Escape && !search_->text().isEmpty()) {
            search_->clear();
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

// All three parts of the query are reset, and _applyQuery runs once at the end.
void InventoryScreen::_resetQuery()
{
    filter_ = InventoryFilter::Todos;
    sort_ = InventorySort::Nombre;
    {
        // Signals are blocked so clearing the text does not run _applyQuery before the filter and
        // sort are in place.
        const QSignalBlocker block(search_);
        search_->clear();
    }
    _applyQuery();
}

void InventoryScreen::_setFilter(InventoryFilter filter)
{
    filter_ = filter;
    _applyQuery();
}

void InventoryScreen::_setSort(InventorySort sort)
{
    sort_ = sort;
    _applyQuery();
}

// Pushes the current query to the model (always a reset) and brings every control showing the
// query into line with it.
void InventoryScreen::_applyQuery()
{
    model_->setQuery(search_->text(), filter_, sort_);
    clearAction_->setVisible(!search_->text().isEmpty());
    // Checking the chip through its id unchecks the other chips, since the group is exclusive.
    if (QAbstractButton* chip = chips_->button(int(filter_))) chip->setChecked(true);
    statDesactivados_->setChecked(filter_ == InventoryFilter::Inactivos);
    for (QAction* action : sortMenu_->actions()) {
        const bool chosen = InventorySort(action->data().toInt()) == sort_;
        action->setChecked(chosen);
        // For example, sort_ Precio gives "Ordenar: Precio  ▾".
        if (chosen) sortButton_->setText(QStringLiteral("Ordenar: %1  ▾").arg(action->text()));
    }
    // A new query changes which rows show and in what order, so the list goes back to the top.
    view_->verticalScrollBar()->setValue(0);
    _updateEmptyState();
}

// Follows the provider's state through loading, error, and data.
void InventoryScreen::_onInventoryChanged()
{
    const AsyncValue<QList<Product>>& state = container_.inventoryProvider().value();
    // While loading, the page changes only if nothing was shown yet.
    if (state.isLoading()) {
        // Every change reloads the list at once; the rows already shown stay until the new list
        // is in, so the keyboard focus and the scroll position are not lost on each "+".
        if (!hasData_) listStack_->setCurrentIndex(LoadingPage);
        return;
    }
    // After an error, hasData_ is false, so the next list is treated as a first load: the loading
    // page shows meanwhile, and the whole list is compared without updatedRows.
    if (state.hasError()) {
        hasData_ = false;
        errorLabel_->setText(QStringLiteral("Error: ") + state.errorMessage());
        listStack_->setCurrentIndex(ErrorPage);
        return;
    }
    // The cursor, its row, the scroll value and the focus are read before setProducts, which may
    // reset the model and lose them.
    const QString currentId = view_->currentProductId();
    const int currentRow = view_->currentIndex().isValid() ? view_->currentIndex().row() : -1;
    const int scroll = view_->verticalScrollBar()->value();
    const bool listHadFocus = view_->hasFocus();
    // Rows changed where they lie are compared alone, once the model holds the list they lie in.
    const std::optional<QList<qsizetype>> rows =
        hasData_ ? container_.inventoryProvider().updatedRows() : std::optional<QList<qsizetype>>();
    // On a partial update the view keeps its place by itself; only a reset needs restorePlace.
    const bool reset = model_->setProducts(state.value(), rows);
    hasData_ = true;
    _updateStats();
    _updateEmptyState();
    listStack_->setCurrentIndex(DataPage);
    if (reset) view_->restorePlace(currentId, currentRow, scroll);
    // If the data page or the view is now hidden, the focus moves to the search so the keyboard is
    // not left nowhere.
    if (listHadFocus && !view_->isVisible()) search_->setFocus();
}

// The counts cover every product, whatever the search and filter, as the model computes them.
void InventoryScreen::_updateStats()
{
    const InventoryStats& s = model_->stats();
    statActivos_->setText(QStringLiteral("Activos: %1").arg(s.activos));
    statBajo_->setText(QStringLiteral("Bajo stock: %1").arg(s.bajo));
    statSinStock_->setText(QStringLiteral("Sin stock: %1").arg(s.sinStock));
    statDesactivados_->setText(QStringLiteral("Desactivados: %1").arg(s.desactivados));
}

// Shows the list when it has rows. Otherwise the message says why it is empty: no products at all,
// no inactive ones under that filter, or nothing matching the search and filter.
void InventoryScreen::_updateEmptyState()
{
    if (model_->rowCount() > 0) {
        rowsStack_->setCurrentWidget(view_);
        return;
    }
    if (model_->totalCount() == 0) emptyLabel_->setText(QStringLiteral("No hay productos"));
    else if (filter_ == InventoryFilter::Inactivos) emptyLabel_->setText(QStringLiteral("No hay productos desactivados"));
    else emptyLabel_->setText(QStringLiteral("Sin resultados para los filtros"));
    // Switching to the empty page hides the view, so the focus is moved to the search if the view
    // held it.
    const bool listHadFocus = view_->hasFocus();
    rowsStack_->setCurrentIndex(1);
    if (listHadFocus) search_->setFocus();
}

// The row is checked against the current row count before productAt indexes into the model.
void InventoryScreen::_onRowAction(int row, RowAction action)
{
    if (row < 0 || row >= model_->rowCount()) return;
    const Product product = model_->productAt(row); // a copy: the list reloads under the action
    // The keyboard cursor moves to the acted-on row, so its id is the one restored after the
    // reload the action causes.
    if (view_->currentIndex().row() != row) view_->setCurrentIndex(model_->index(row));
    switch (action) {
    case RowAction::Decrease:
        // The minus button does nothing at zero or fewer units. A negative stock can still be
        // typed in the product dialog.
        if (product.stock > 0) _changeStock(product, -1);
        break;
    case RowAction::Increase: _changeStock(product, 1); break;
    case RowAction::ToggleActive: _toggleActive(product); break;
    case RowAction::Edit: _showProductDialog(product); break;
    case RowAction::Delete: _confirmDelete(product); break;
    }
}

// A failure is shown as a notice. On success the provider's changed signal refreshes the list.
void InventoryScreen::_changeStock(const Product& product, qint64 change)
{
    try {
        container_.inventoryProvider().updateStock(product.id, change);
    } catch (const std::exception& e) {
        showErrorNotice(this, e);
    }
}

void InventoryScreen::_toggleActive(const Product& product)
{
    // The provider call can emit signals and run other code; self is checked before this is used
    // again.
    QPointer<InventoryScreen> self(this);
    try {
        container_.inventoryProvider().toggleProductActive(product);
    } catch (const std::exception& e) {
        if (self) showErrorNotice(this, e);
        return;
    }
    if (!self || !isVisible()) return;
    // product is the copy taken before the toggle, so activo is the old state: true means the
    // product was just deactivated.
    if (product.activo)
        showNotice(this, QStringLiteral("\"%1\" desactivado temporalmente").arg(product.nombre), NoticeColor::Orange);
    else
        showNotice(this, QStringLiteral("✓ \"%1\" reactivado para la venta").arg(product.nombre), NoticeColor::Green);
}

// A scan or Enter in the search field: a plain search is kept and selected, while a restock code
// is applied and cleared.
void InventoryScreen::_handleScan()
{
    const QString text = search_->text().trimmed();
    if (!isRestockCode(text)) {
        // The search already applies; selecting it lets the next scan replace it.
        _applyQuery();
        search_->selectAll();
        return;
    }
    // The code is cleared first, so it never stays as a search. The clear also reruns the query
    // through textChanged.
    search_->clear();
    QPointer<InventoryScreen> self(this);
    try {
        const qint64 total = applyRestockCode(text, container_.inventoryProvider());
        // The sign is added only to a total that is not negative: 5 shows as "+5", 0 as "+0", and
        // -3 as "-3", with its own minus sign.
        if (self && isVisible())
            showNotice(this,
                       QStringLiteral("Reabastecimiento aplicado: %1%2 unidades.")
                           .arg(total < 0 ? QString() : QStringLiteral("+"))
                           .arg(total),
                       NoticeColor::Green);
    } catch (const std::exception& e) {
        if (self && isVisible())
            showNotice(this, QStringLiteral("Error leyendo código QR: ") + errorText(e), NoticeColor::Red);
    }
}

// Opens a new-product form, or an edit form when a product is given. Confirming checks the fields
// in order (name, barcode, stock, minimum, purchase, sale), refuses at the first bad one with the
// focus on it, and otherwise saves through the provider.
AppDialog* InventoryScreen::_showProductDialog(const std::optional<Product>& product)
{
    const bool editing = product.has_value();
    auto* dialog = new AppDialog(this, editing ? QStringLiteral("Editar Producto") : QStringLiteral("Nuevo Producto"),
                                 editing ? QStringLiteral("Guardar") : QStringLiteral("Crear"));
    dialog->setObjectName(QStringLiteral("productDialog"));
    dialog->setMinimumWidth(560);

    auto makeField = [dialog](const QString& label, Icon icon, const QString& name, const QString& text) {
        auto* field = new FormField(label, icon, dialog);
        field->edit()->setObjectName(name);
        field->setText(text);
        return field;
    };
    // The numbers as shown; a field still showing them keeps the stored value.
    const std::optional<QString> shownStock =
        editing ? std::optional<QString>(QString::number(product->stock)) : std::nullopt;
    const std::optional<QString> shownCompra =
        editing ? std::optional<QString>(amountText(product->precio_compra)) : std::nullopt;
    const std::optional<QString> shownVenta =
        editing ? std::optional<QString>(amountText(product->precio_venta)) : std::nullopt;

    FormField* nombre = makeField(QStringLiteral("Nombre"), Icon::Inventory, QStringLiteral("nombreField"),
                                  editing ? product->nombre : QString());
    FormField* codigo = makeField(QStringLiteral("Código de barras"), Icon::QrCode, QStringLiteral("codigoField"),
                                  editing ? product->codigo_barras : QString());
    FormField* stock = makeField(QStringLiteral("Stock"), Icon::Inventory, QStringLiteral("stockField"),
                                 shownStock.value_or(QStringLiteral("0")));
    // A new product starts with Product::kDefaultStockMinimo as its minimum.
    FormField* minimo = makeField(QStringLiteral("Stock mínimo"), Icon::Inventory, QStringLiteral("stockMinimoField"),
                                  QString::number(editing ? product->stock_minimo : Product::kDefaultStockMinimo));
    minimo->edit()->setToolTip(QStringLiteral("Con esta cantidad o menos, el producto aparece en \"Bajo\"."));
    FormField* compra = makeField(QStringLiteral("Precio compra"), Icon::Cash, QStringLiteral("compraField"),
                                  shownCompra.value_or(QStringLiteral("0")));
    FormField* venta = makeField(QStringLiteral("Precio venta"), Icon::Cash, QStringLiteral("ventaField"),
                                 shownVenta.value_or(QStringLiteral("0")));
    for (FormField* f : {stock, minimo, compra, venta}) f->edit()->setInputMethodHints(Qt::ImhFormattedNumbersOnly);
    dialog->body()->addWidget(nombre);
    dialog->body()->addWidget(codigo);
    auto* numbers = new QHBoxLayout;
    numbers->setSpacing(12);
    for (FormField* f : {stock, minimo, compra, venta}) numbers->addWidget(f, 1);
    dialog->body()->addLayout(numbers);
    // A scanned barcode's trailing Enter moves on to the stock field instead of confirming the
    // dialog.
    new EnterMovesOn(codigo->edit(), stock->edit());
    markScanField(codigo->edit()); // the product's own barcode is scanned straight in

    // The confirm lambda copies the field pointers, the shown values and the original product;
    // only the container is held by reference.
    ProviderContainer& container = container_;
    const std::optional<Product> original = product;
    // Returning true closes the dialog; false keeps it open for another try.
    dialog->setOnConfirm([=, &container] {
        const QString n = nombre->text().trimmed();
        const QString c = codigo->text().trimmed();
        if (n.isEmpty()) return refuse(dialog, nombre, emptyFieldMessage(QStringLiteral("Nombre")));
        if (c.isEmpty()) return refuse(dialog, codigo, emptyFieldMessage(QStringLiteral("Código de barras")));

        Product saved;
        // A new product is saved with an empty id.
        saved.id = original ? original->id : QString();
        saved.nombre = n;
        saved.codigo_barras = c;
        // Editing keeps the active flag; a new product starts active.
        saved.activo = original ? original->activo : true;

        const QString stockText = stock->text().trimmed();
        // Left as shown, the stock is not written at all: units a sale or a restock moved
        // meanwhile are never set back.
        const bool stockKept = shownStock && stockText == *shownStock;
        if (stockKept) {
            saved.stock = original->stock;
        } else if (stockText.isEmpty()) {
            return refuse(dialog, stock, emptyFieldMessage(QStringLiteral("Stock")));
        } else if (const std::optional<qint64> units = parseSignedCount(stockText)) {
            saved.stock = *units;
        } else {
            return refuse(dialog, stock,
                          QStringLiteral("\"Stock\" debe ser un número entero de -%1 a %1, sin decimales.")
                              .arg(kMaxCount));
        }
        const QString minimoText = minimo->text().trimmed();
        if (minimoText.isEmpty()) return refuse(dialog, minimo, emptyFieldMessage(QStringLiteral("Stock mínimo")));
        const std::optional<qint64> minimoUnits = parseCount(minimoText);
        if (!minimoUnits)
            return refuse(dialog, minimo,
                          QStringLiteral("\"Stock mínimo\" debe ser un número entero de 0 a %1, sin decimales.")
                              .arg(kMaxCount));
        saved.stock_minimo = *minimoUnits;
        // The purchase price is read to four decimals and the sale price to two. Untouched fields
        // keep their stored values.
        const std::optional<double> buy = readPrice(dialog, compra, QStringLiteral("Precio compra"),
                                                    kPurchasePriceDecimals, shownCompra,
                                                    original ? original->precio_compra : 0.0);
        if (!buy) return false;
        const std::optional<double> sell = readPrice(dialog, venta, QStringLiteral("Precio venta"),
                                                     kSalePriceDecimals, shownVenta,
                                                     original ? original->precio_venta : 0.0);
        if (!sell) return false;
        saved.precio_compra = *buy;
        saved.precio_venta = *sell;

        try {
            InventoryNotifier& inventory = container.inventoryProvider();
            // The provider gets nullopt when the stock field was left as shown, and otherwise the
            // stock the dialog opened with, next to the new value in saved.
            if (original)
                inventory.updateEditedProduct(saved, stockKept ? std::nullopt : std::optional<qint64>(original->stock));
            else
                inventory.addProduct(saved);
        } catch (const std::exception& e) {
            // A provider failure is shown on the dialog, which stays open with the typed values.
            showErrorNotice(dialog, e);
            return false;
        }
        return true;
    });

    // Tab follows the visual order and ends on Cancel, then Confirm.
    QWidget::setTabOrder(nombre->edit(), codigo->edit());
    QWidget::setTabOrder(codigo->edit(), stock->edit());
    QWidget::setTabOrder(stock->edit(), minimo->edit());
    QWidget::setTabOrder(minimo->edit(), compra->edit());
    QWidget::setTabOrder(compra->edit(), venta->edit());
    QWidget::setTabOrder(venta->edit(), dialog->cancelButton());
    QWidget::setTabOrder(dialog->cancelButton(), dialog->confirmButton());
    dialog->openModal();
    nombre->edit()->setFocus();
    return dialog;
}

QString InventoryScreen::_exportLowStockCsv()
{
    return _exportCsv([this] { return container_.reportsProvider().exportLowStockCsv(); });
}

QString InventoryScreen::_exportCatalogCsv()
{
    return _exportCsv([this] { return container_.reportsProvider().exportCatalogCsv(); });
}

// Runs one export and returns the path written, or an empty string on failure. Non-standard
// exceptions get a generic message. Notices appear only while the screen still exists and is
// visible.
QString InventoryScreen::_exportCsv(const std::function<QString()>& write)
{
    QPointer<InventoryScreen> self(this);
    try {
        const QString path = write();
        if (self && self->isVisible()) showNotice(self, QStringLiteral("CSV: ") + path, NoticeColor::Accent);
        return path;
    } catch (const std::exception& e) {
        if (self && self->isVisible()) showErrorNotice(self, e);
    } catch (...) {
        if (self && self->isVisible())
            showErrorNotice(self, AppException(QStringLiteral("No se pudo exportar el archivo.")));
    }
    return {};
}

// If there is no documents folder, an empty start folder lets the file dialog choose.
void InventoryScreen::_importProducts()
{
    QString folder;
    try {
        folder = DatabaseHelper::documentsDirectory();
    } catch (const std::exception&) {
        // No documents folder: the file dialog starts where it likes.
    }
    const QString path = QFileDialog::getOpenFileName(this, QStringLiteral("Importar productos"), folder,
                                                      QStringLiteral("Archivos CSV (*.csv *.txt);;Todos los archivos (*)"));
    // An empty path means the file dialog was cancelled.
    if (!path.isEmpty()) _showImportDialog(path);
}

ProductImportDialog* InventoryScreen::_showImportDialog(const QString& path)
{
    auto* dialog = new ProductImportDialog(container_, path, this);
    dialog->openModal();
    // The import dialog opens with the focus on Cancel.
    dialog->cancelButton()->setFocus();
    return dialog;
}

AppDialog* InventoryScreen::_confirmDelete(const Product& product)
{
    // The deletion lambda captures the id and the container, not the product copy, which the
    // lambda may outlive.
    ProviderContainer& container = container_;
    const QString id = product.id;
    // Opens on "Cancelar": a deletion is never one stray Enter away.
    AppDialog* dialog = deleteConfirmDialog(this, QStringLiteral("Eliminar Producto"),
                                            QStringLiteral("¿Eliminar \"%1\"?").arg(product.nombre),
                                            [&container, id] { container.inventoryProvider().deleteProduct(id); });
    dialog->setObjectName(QStringLiteral("deleteProductDialog"));
    return dialog;
}

// Lists the bulk products, each with edit and delete buttons, and rebuilds the list each time the
// bulk provider changes. Accepting the dialog opens the form for a new bulk product.
AppDialog* InventoryScreen::_showBulkProductsDialog()
{
    auto* dialog = new AppDialog(this, QStringLiteral("Productos a Granel"), QStringLiteral("Agregar Granel"));
    dialog->setObjectName(QStringLiteral("bulkProductsDialog"));
    dialog->setMinimumWidth(500);
    dialog->cancelButton()->setText(QStringLiteral("Cerrar"));

    auto* intro = new QHBoxLayout;
    intro->setSpacing(10);
    auto* scale = new QLabel(dialog);
    scale->setPixmap(iconPixmap(Icon::Scale, theme::color(theme::kAccent), 24));
    scale->setFixedSize(24, 24);
    auto* text = new QLabel(QStringLiteral("Productos vendidos por peso (sin control de stock)."), dialog);
    text->setWordWrap(true);
    theme::setRole(text, "subtitle");
    intro->addWidget(scale);
    intro->addWidget(text, 1);
    dialog->body()->addLayout(intro);

    // The list scrolls inside a 120 to 380 px area with no frame and no horizontal bar.
    auto* scroll = new QScrollArea(dialog);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setFocusPolicy(Qt::NoFocus);
    scroll->setMinimumHeight(120);
    scroll->setMaximumHeight(380);
    dialog->body()->addWidget(scroll);

    BulkProductsNotifier& bulk = container_.bulkProductsProvider();
    // The edit buttons call back into the screen, which may be gone by the time they are clicked.
    QPointer<InventoryScreen> screen(this);
    auto rebuild = [dialog, scroll, &bulk, screen] {
        // The old list is hidden and deleted later, not at once. A change can be raised while a
        // click on one of its buttons is still being handled.
        if (QWidget* old = scroll->takeWidget()) {
            old->hide();
            old->deleteLater();
        }
        auto* list = new QWidget(scroll);
        list->setObjectName(QStringLiteral("bulkList"));
        auto* rows = new QVBoxLayout(list);
        rows->setContentsMargins(0, 0, 4, 0);
        rows->setSpacing(8);
        // An empty provider list shows a caption instead of rows.
        if (bulk.value().isEmpty()) {
            auto* none = new QLabel(QStringLiteral("Sin productos a granel registrados."), list);
            none->setObjectName(QStringLiteral("bulkEmpty"));
            none->setAlignment(Qt::AlignCenter);
            theme::setRole(none, "caption");
            rows->addWidget(none);
        }
        for (const BulkProduct& item : bulk.value()) {
            auto* row = new QFrame(list);
            row->setObjectName(QStringLiteral("bulkRow"));
            // Each row carries its bulk product's id as a property.
            row->setProperty("bulkId", item.id);
            theme::setRole(row, "card");
            auto* layout = new QHBoxLayout(row);
            layout->setContentsMargins(14, 10, 10, 10);
            layout->setSpacing(12);
            auto* icon = new QLabel(row);
            icon->setPixmap(iconPixmap(Icon::Scale, theme::color(theme::kSecondary), 22));
            icon->setFixedSize(22, 22);
            layout->addWidget(icon);
            auto* texts = new QVBoxLayout;
            texts->setSpacing(2);
            auto* name = new ElidedLabel(item.nombre, row);
            name->setStyleSheet(QStringLiteral("color: white; font-weight: bold;"));
            QString caption = QStringLiteral("Precio base: ") + formatMoney(item.precio_base);
            // The scale code is added to the caption only when one is set.
            if (!item.codigo_bascula.isEmpty()) caption += QStringLiteral(" · Báscula: ") + item.codigo_bascula;
            auto* price = new QLabel(caption, row);
            price->setObjectName(QStringLiteral("bulkPrice"));
            theme::setRole(price, "caption");
            texts->addWidget(name);
            texts->addWidget(price);
            layout->addLayout(texts, 1);
            auto* edit = new QToolButton(row);
            edit->setObjectName(QStringLiteral("bulkEditButton"));
            edit->setIcon(makeIcon(Icon::Edit, theme::color(theme::kTextMedium), 20));
            edit->setIconSize(QSize(20, 20));
            edit->setToolTip(QStringLiteral("Editar"));
            edit->setAccessibleName(QStringLiteral("Editar ") + item.nombre);
            edit->setFocusPolicy(Qt::StrongFocus);
            auto* remove = new QToolButton(row);
            remove->setObjectName(QStringLiteral("bulkDeleteButton"));
            remove->setIcon(makeIcon(Icon::Delete, theme::color(theme::kRed), 20));
            remove->setIconSize(QSize(20, 20));
            remove->setToolTip(QStringLiteral("Eliminar"));
            remove->setAccessibleName(QStringLiteral("Eliminar ") + item.nombre);
            remove->setFocusPolicy(Qt::StrongFocus);
            layout->addWidget(edit);
            layout->addWidget(remove);
            // Editing opens the form over this list dialog. The item is copied, so the form works
            // from the values as listed.
            QObject::connect(edit, &QToolButton::clicked, dialog, [dialog, screen, item] {
                if (screen) screen->_showBulkProductForm(item, dialog);
            });
            QObject::connect(remove, &QToolButton::clicked, dialog, [dialog, &bulk, id = item.id, nombre = item.nombre] {
                // Asked first, on "Cancelar", like every deletion: no stray Enter deletes.
                QPointer<AppDialog> list(dialog);
                AppDialog* ask = deleteConfirmDialog(dialog, QStringLiteral("Eliminar Producto a Granel"),
                                                     QStringLiteral("¿Eliminar \"%1\"?").arg(nombre), [list, &bulk, id] {
                                                         bulk.deleteProduct(id); // a failure is shown and keeps the question open
                                                         // The rebuild replaces the delete button the
                                                         // question came from, so the focus goes back to the
                                                         // list dialog's confirm button.
                                                         if (list) list->confirmButton()->setFocus();
                                                     });
                ask->setObjectName(QStringLiteral("deleteBulkDialog"));
            });
            rows->addWidget(row);
        }
        rows->addStretch(1);
        scroll->setWidget(list);
    };
    // The list dialog is the context of the connection, so rebuilds stop once the dialog is
    // destroyed.
    connect(&bulk, &StateHolder::changed, dialog, rebuild);
    // The first load ran when the list was first asked for; read it again so a failed start
    // does not show an empty list.
    try {
        bulk.loadProducts();
    } catch (const std::exception& e) {
        showErrorNotice(this, e);
    }
    // The list is built once at opening, whether or not the reload above emitted a change.
    rebuild();
    // Accepting the list dialog opens the form for a new bulk product.
    connect(dialog, &QDialog::accepted, this, [this] { _showBulkProductForm(); });
    dialog->openModal();
    dialog->confirmButton()->setFocus();
    return dialog;
}

// The form for a new or edited bulk product. It opens over the given widget (the list dialog when
// editing from it), otherwise over the screen.
AppDialog* InventoryScreen::_showBulkProductForm(const std::optional<BulkProduct>& bulkProduct, QWidget* over)
{
    const bool editing = bulkProduct.has_value();
    auto* dialog = new AppDialog(over ? over : this,
                                 editing ? QStringLiteral("Editar Granel") : QStringLiteral("Nuevo Producto a Granel"),
                                 editing ? QStringLiteral("Guardar") : QStringLiteral("Crear"));
    dialog->setObjectName(QStringLiteral("bulkProductForm"));
    dialog->setMinimumWidth(420);
    auto* nombre = new FormField(QStringLiteral("Nombre del producto"), Icon::Inventory, dialog);
    nombre->edit()->setObjectName(QStringLiteral("bulkNombreField"));
    // As in the product dialog, the shown price keeps the stored value while the field is left
    // unchanged.
    const std::optional<QString> shownPrice =
        editing ? std::optional<QString>(amountText(bulkProduct->precio_base)) : std::nullopt;
    auto* precio = new FormField(QStringLiteral("Precio base ($)"), Icon::Cash, dialog);
    precio->edit()->setObjectName(QStringLiteral("bulkPrecioField"));
    precio->edit()->setInputMethodHints(Qt::ImhFormattedNumbersOnly);
    auto* bascula = new FormField(QStringLiteral("Código de báscula"), Icon::Scale, dialog);
    bascula->edit()->setObjectName(QStringLiteral("bulkBasculaField"));
    bascula->edit()->setPlaceholderText(QStringLiteral("Opcional: el código del producto en la báscula"));
    // The scale code is optional. When one is typed, canonicalScaleCode checks it and puts it in
    // its standard form; a rejection becomes a refusal on that field.
    bascula->edit()->setInputMethodHints(Qt::ImhDigitsOnly);
    if (editing) {
        nombre->setText(bulkProduct->nombre);
        precio->setText(*shownPrice);
        bascula->setText(bulkProduct->codigo_bascula);
    }
    dialog->body()->addWidget(nombre);
    dialog->body()->addWidget(precio);
    dialog->body()->addWidget(bascula);

    ProviderContainer& container = container_;
    const std::optional<BulkProduct> original = bulkProduct;
    dialog->setOnConfirm([=, &container] {
        const QString n = nombre->text().trimmed();
        if (n.isEmpty()) return refuse(dialog, nombre, emptyFieldMessage(QStringLiteral("Nombre del producto")));
        const std::optional<double> price = readPrice(dialog, precio, QStringLiteral("Precio base ($)"),
                                                      kSalePriceDecimals, shownPrice,
                                                      original ? original->precio_base : 0.0);
        if (!price) return false;
        QString code;
        if (const QString typed = bascula->text().trimmed(); !typed.isEmpty()) {
            try {
                code = canonicalScaleCode(typed);
            } catch (const AppException& e) {
                return refuse(dialog, bascula, e.message());
            }
        }
        BulkProductsNotifier& bulk = container.bulkProductsProvider();
        BulkProduct saved;
        // A new bulk product gets its id from the clock in milliseconds, kept above every numeric
        // id already used.
        saved.id = original ? original->id
                            : nextBulkProductId(container.clock().nowMicros() / 1000, bulk.value());
        saved.nombre = n;
        saved.precio_base = *price;
        saved.codigo_bascula = code;
        try {
            // A failing save shows a notice on the form and keeps it open.
            if (original) bulk.updateProduct(saved);
            else bulk.addProduct(saved);
        } catch (const std::exception& e) {
            showErrorNotice(dialog, e);
            return false;
        }
        return true;
    });
    QWidget::setTabOrder(nombre->edit(), precio->edit());
    QWidget::setTabOrder(precio->edit(), bascula->edit());
    QWidget::setTabOrder(bascula->edit(), dialog->cancelButton());
    QWidget::setTabOrder(dialog->cancelButton(), dialog->confirmButton());
    dialog->openModal();
    nombre->edit()->setFocus();
    return dialog;
}

// Returns the current milliseconds as the id unless an existing numeric id is as large or larger.
// For example, with ids "1700", "0042" and "abc", only 1700 counts, so nowMs 1500 gives "1701" and
// nowMs 2000 gives "2000". With no ids, largest stays -1 and nowMs is used.
QString InventoryScreen::nextBulkProductId(qint64 nowMs, const QList<BulkProduct>& existing)
{
    qint64 largest = -1;
    for (const BulkProduct& b : existing) {
        bool ok = false;
        const qint64 id = b.id.toLongLong(&ok);
        // Only ids in plain decimal form count: "0042" parses as 42 but does not equal "42", so it
        // is skipped.
        if (ok && id > largest && b.id == QString::number(id)) largest = id;
    }
    return QString::number(nowMs > largest ? nowMs : largest + 1);
}

// Opens the sync dialog over the screen.
SyncDialog* InventoryScreen::_showSyncDialog()
{
    auto* dialog = new SyncDialog(container_, this);
    dialog->setObjectName(QStringLiteral("syncDialog"));
    dialog->openModal();
    return dialog;
}
