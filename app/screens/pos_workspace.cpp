/*
 * Implements one account's sales area: a search and scan field over a painted results list, the
 * cart as CartItemWidget rows, the totals, and the checkout buttons. These are shown either as a
 * full right panel or as a compact summary under the cart. The container's providers, keyed by
 * account_, drive updates. A cart change runs refreshCart, which rebuilds rows, counts, totals and
 * button enabling; a total change runs refreshTotals; the card flag runs refreshCardButtons; and
 * inventory changes run refreshResults. applyLayout runs at construction, on resize and on
 * setSideBySide, and decides which button set is shown; button() and trigger() map an Action to
 * that set. The status line and the "Anular venta" offer share state: setStatus forgets the
 * remembered sale, so rememberSale must come after the sale's status text.
 */
#include "core/errors.h"
#include "core/format.h"
#include "providers/bulk_products_provider.h"
#include "providers/cart_provider.h"
#include "providers/inventory_provider.h"
#include "providers/provider_container.h"
#include "providers/scale_label_provider.h"
#include "repositories/bulk_product_repository.h"
#include "providers/settings_provider.h"
#include "screens/correction_dialog.h"
#include "screens/pos_parts.h"
#include "screens/pos_screen.h"
#include "services/restock_code.h"
#include "widgets/app_dialog.h"
#include "widgets/app_theme.h"
#include "widgets/cart_item.h"
#include "widgets/notice.h"

#include <QAbstractListModel>
#include <QApplication>
#include <QDebug>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QStackedWidget>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

// The products found for the search text; painted rows, so a short query over a large
// catalogue costs no widgets.
class ProductResultsModel : public QAbstractListModel {
public:
    ProductResultsModel(QColor accent, QObject* parent) : QAbstractListModel(parent), accent_(std::move(accent)) {}

    // The whole list is replaced with a model reset, so the view drops its current index and
    // selection.
    void setProducts(QList<Product> products)
    {
        beginResetModel();
        products_ = std::move(products);
        endResetModel();
    }
    const QList<Product>& products() const { return products_; }

    // A flat list: any valid parent has no children.
    int rowCount(const QModelIndex& parent = {}) const override { return parent.isValid() ? 0 : int(products_.size()); }
    QVariant data(const QModelIndex& index, int role) const override
    {
        // An out-of-range row returns an empty value instead of indexing past the list.
        if (!index.isValid() || index.row() >= products_.size()) return {};
        const Product& p = products_[index.row()];
        switch (role) {
        case Qt::DisplayRole: return p.nombre;
        case Qt::AccessibleTextRole: return p.nombre;
        case pos::SecondaryRole:
            return QStringLiteral("Stock: %1 | %2").arg(QString::number(p.stock), formatMoney(p.precio_venta));
        // A stock of 4 or less turns the row's icon red; for example, stock 4 is red and 5 is in
        // the account's accent.
        case pos::IconColorRole: return p.stock <= 4 ? theme::color(theme::kRed) : accent_;
        default: return {};
        }
    }

private:
    QColor accent_;
    QList<Product> products_;
};

namespace {

// This single value sets both the delegate's row height and the height setResults gives the list.
constexpr int kResultRowHeight = 46;
// A screenful of results: each key of a scan or a short word stays cheap on a large catalogue,
// and typing more narrows it down.
constexpr int kMaxResults = 12;

QLabel* caption(const QString& text, QWidget* parent)
{
    auto* label = new QLabel(text, parent);
    theme::setRole(label, "caption");
    return label;
}

QPushButton* actionButton(const QString& text, Icon icon, const QString& name, QWidget* parent)
{
    auto* button = new QPushButton(makeButtonIcon(icon, Qt::white, 18), text, parent);
    button->setIconSize(buttonIconSize(18));
    button->setObjectName(name);
    button->setAutoDefault(true); // Enter presses it when focused, like Space
    button->setCursor(Qt::PointingHandCursor);
    // All checkout buttons share a 42px minimum height, matching cancelar_ and the compact cancel
    // button.
    button->setMinimumHeight(42);
    return button;
}

} // namespace

PosAccountWorkspace::PosAccountWorkspace(ProviderContainer& container, int account, bool sideBySide, QWidget* parent)
    : QFrame(parent), container_(container), account_(account), sideBySide_(sideBySide)
{
    setObjectName(QStringLiteral("workspace%1").arg(account));
    setAttribute(Qt::WA_StyledBackground);
    // Each workspace is at least 320px wide; the screen otherwise splits its width equally between
    // two workspaces.
    setMinimumWidth(320);
    const QColor a = accent();

    auto* column = new QVBoxLayout(this);
    column->setSpacing(12);

    // Header, shown side by side only.
    header_ = new QWidget(this);
    header_->setFixedHeight(34); // the same with or without the close button
    auto* headerRow = new QHBoxLayout(header_);
    headerRow->setContentsMargins(0, 0, 0, 0);
    headerRow->setSpacing(10);
    auto* titleLabel = new QLabel(title(), header_);
    titleLabel->setObjectName(QStringLiteral("workspaceTitle"));
    titleLabel->setStyleSheet(QStringLiteral("color: %1; font-size: 12pt; font-weight: bold;").arg(a.name()));
    headerRow->addWidget(titleLabel);
    unitsLabel_ = caption(QString(), header_);
    unitsLabel_->setObjectName(QStringLiteral("unitsLabel"));
    headerRow->addWidget(unitsLabel_);
    headerRow->addStretch(1);
    // Only Cuenta 2 gets a close button. It just clears the second-space flag, and PosScreen then
    // hides and deletes this workspace.
    if (account_ == 1) {
        auto* close = new QToolButton(header_);
        close->setObjectName(QStringLiteral("closeSecondSpaceButton"));
        close->setIcon(makeIcon(Icon::Close, theme::color(theme::kTextMedium), 18));
        close->setIconSize(QSize(18, 18));
        close->setToolTip(QStringLiteral("Desactivar segundo espacio"));
        close->setAccessibleName(close->toolTip());
        close->setCursor(Qt::PointingHandCursor);
        connect(close, &QToolButton::clicked, this, [this] { container_.secondSpaceActiveProvider().set(false); });
        headerRow->addWidget(close);
    }
    column->addWidget(header_);

    auto* contentHost = new QWidget(this);
    // A QBoxLayout, not an HBox, so applyLayout can turn it top to bottom in compact mode.
    content_ = new QBoxLayout(QBoxLayout::LeftToRight, contentHost);
    content_->setContentsMargins(0, 0, 0, 0);
    cartSection_ = new QWidget(contentHost);
    buildCartSection(cartSection_);
    rightPanel_ = new QWidget(contentHost);
    buildRightPanel(rightPanel_);
    compactSummary_ = new QWidget(contentHost);
    buildCompactSummary(compactSummary_);
    // Only the cart section stretches; the right panel has a fixed width and the summary takes its
    // natural size.
    content_->addWidget(cartSection_, 1);
    content_->addWidget(rightPanel_);
    content_->addWidget(compactSummary_);
    column->addWidget(contentHost, 1);

    CartNotifier& cart = container_.cartByAccountProvider(account_);
    connect(&cart, &StateHolder::changed, this, &PosAccountWorkspace::refreshCart);
    connect(&container_.cartTotalByAccountProvider(account_), &StateHolder::changed, this,
            &PosAccountWorkspace::refreshTotals);
    connect(&container_.cardPaymentEnabledProvider(), &StateHolder::changed, this,
            &PosAccountWorkspace::refreshCardButtons);
    // Stock changes from anywhere (a sale, the inventory screen, a phone's restock) reach the
    // results on show.
    connect(&container_.inventoryProvider(), &StateHolder::changed, this, &PosAccountWorkspace::refreshResults);

    // The order matters. applyLayout needs the sections built, and refreshCart fills rows, counts,
    // totals and enabling from the cart as it already is.
    applyLayout();
    refreshCart();
    refreshCardButtons();

    // The bulk list is refreshed for the manual charge dialog; nobody waits for it. The product
    // list is read now too, not at the first key of the first scan.
    QPointer<PosAccountWorkspace> self(this);
    // The work waits until after construction. The self check skips it if the workspace was
    // deleted in the meantime.
    QTimer::singleShot(0, this, [self] {
        if (!self) return;
        self->container_.inventoryProvider();
        try {
            // A failing bulk load is only logged; the counter still opens and sells.
            self->container_.bulkProductsProvider().loadProducts();
        } catch (const std::exception& e) {
            qWarning().noquote() << "Productos a granel:" << errorText(e);
        }
    });
}

PosAccountWorkspace::~PosAccountWorkspace()
{
    // The token expires at the start of destruction, before QObject deletes the children. A child
    // dialog's destroyed handler that checks aliveToken therefore skips focusSearch on a
    // half-destroyed workspace.
    alive_.reset();
}

QString PosAccountWorkspace::title() const
{
    // Accounts count from 0, so account 0 is titled "Cuenta 1".
    return QStringLiteral("Cuenta %1").arg(account_ + 1);
}

QColor PosAccountWorkspace::accent() const
{
    return pos::accentOf(account_);
}

void PosAccountWorkspace::buildCartSection(QWidget* host)
{
    auto* column = new QVBoxLayout(host);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(10);

    search_ = new QLineEdit(host);
    search_->setObjectName(QStringLiteral("searchField"));
    search_->setPlaceholderText(QStringLiteral("Buscar por código de barras o nombre..."));
    search_->addAction(makeIcon(Icon::Search, accent(), 20), QLineEdit::LeadingPosition);
    search_->setMinimumHeight(44);
    search_->setClearButtonEnabled(false);
    // For account 1, the tooltip reads "Cuenta 2 (Ctrl+2)", the shortcut PosScreen binds.
    search_->setToolTip(QStringLiteral("%1 (Ctrl+%2)").arg(title()).arg(account_ + 1));
    search_->setAccessibleName(QStringLiteral("Buscar en %1").arg(title()));
    connect(search_, &QLineEdit::textChanged, this, &PosAccountWorkspace::_onSearchChanged);
    // Enter in the field, typed or sent by a scanner, submits its text as a code.
    connect(search_, &QLineEdit::returnPressed, this, &PosAccountWorkspace::_onBarcodeSubmitted);
    // The field's Down key is handled in eventFilter to move into the results.
    search_->installEventFilter(this);
    markScanField(search_);
    column->addWidget(search_);

    resultsModel_ = new ProductResultsModel(accent(), this);
    results_ = new QListView(host);
    results_->setObjectName(QStringLiteral("searchResults"));
    results_->setModel(resultsModel_);
    results_->setItemDelegate(new pos::RowDelegate(Icon::Inventory, pos::RowDelegate::Layout::Below, kResultRowHeight, results_));
    // Every row has the same height, so the view can skip measuring each row.
    results_->setUniformItemSizes(true);
    results_->setMouseTracking(true);
    results_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    results_->setSelectionMode(QAbstractItemView::SingleSelection);
    results_->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    results_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // The list stays hidden until setResults has something to show.
    results_->hide();
    connect(results_, &QListView::clicked, this, [this](const QModelIndex& index) { _addResult(index.row()); });
    // The list's Enter, Escape and Up keys are handled in eventFilter.
    results_->installEventFilter(this);
    column->addWidget(results_);

    statusLabel_ = new QLabel(host);
    statusLabel_->setObjectName(QStringLiteral("statusLine"));
    // Plain text keeps product names and error texts from being read as rich text.
    statusLabel_->setTextFormat(Qt::PlainText);
    statusLabel_->setWordWrap(true);
    statusLabel_->hide();
    auto* statusRow = new QHBoxLayout;
    statusRow->setSpacing(8);
    statusRow->addWidget(statusLabel_, 1);
    voidLast_ = new QPushButton(QStringLiteral("Anular venta (F10)"), host);
    voidLast_->setObjectName(QStringLiteral("voidLastSaleButton"));
    // A scan's Enter goes to the search field; this one is pressed on purpose only.
    voidLast_->setFocusPolicy(Qt::NoFocus);
    theme::setRole(voidLast_, "secondary");
    voidLast_->hide();
    connect(voidLast_, &QPushButton::clicked, this, [this] { _voidLastSale(); });
    statusRow->addWidget(voidLast_);
    column->addLayout(statusRow);

    auto* cartRow = new QHBoxLayout;
    cartRow->setSpacing(8);
    auto* cartIcon = new QLabel(host);
    cartIcon->setPixmap(iconPixmap(Icon::Cart, theme::color(theme::kTextMedium), 20));
    cartRow->addWidget(cartIcon);
    auto* carrito = new QLabel(QStringLiteral("Carrito"), host);
    carrito->setStyleSheet(QStringLiteral("color: white; font-weight: bold; font-size: 11pt;"));
    cartRow->addWidget(carrito);
    linesLabel_ = caption(QString(), host);
    linesLabel_->setObjectName(QStringLiteral("linesLabel"));
    cartRow->addWidget(linesLabel_);
    cartRow->addStretch(1);
    manualButton_ = new QPushButton(makeButtonIcon(Icon::Scale, theme::color(theme::kText), 16),
                                    QStringLiteral("Cobro Manual"), host);
    manualButton_->setIconSize(buttonIconSize(16));
    manualButton_->setObjectName(QStringLiteral("manualChargeButton"));
    manualButton_->setToolTip(QStringLiteral("Cobro Manual (F8)"));
    manualButton_->setAutoDefault(true);
    theme::setRole(manualButton_, "secondary");
    connect(manualButton_, &QPushButton::clicked, this, [this] { _showManualChargeDialog(); });
    cartRow->addWidget(manualButton_);
    column->addLayout(cartRow);

    // Page 0 is the empty-cart hint and page 1 the scrolling lines; refreshCart picks the page by
    // that order.
    cartStack_ = new QStackedWidget(host);
    auto* empty = new QWidget(cartStack_);
    empty->setObjectName(QStringLiteral("emptyCart"));
    auto* emptyColumn = new QVBoxLayout(empty);
    emptyColumn->addStretch(1);
    auto* bigCart = new QLabel(empty);
    bigCart->setPixmap(iconPixmap(Icon::Cart, theme::color(theme::kDivider).lighter(160), 72));
    emptyColumn->addWidget(bigCart, 0, Qt::AlignHCenter);
    auto* hint = new QLabel(QStringLiteral("Escanee o busque un producto"), empty);
    theme::setRole(hint, "subtitle");
    emptyColumn->addWidget(hint, 0, Qt::AlignHCenter);
    emptyColumn->addStretch(1);
    cartStack_->addWidget(empty);

    cartScroll_ = new QScrollArea(cartStack_);
    cartScroll_->setObjectName(QStringLiteral("cartScroll"));
    cartScroll_->setWidgetResizable(true);
    cartScroll_->setFrameShape(QFrame::NoFrame);
    cartScroll_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // The scroll area never takes the focus, so Tab and scans stay on the field and the line
    // buttons.
    cartScroll_->setFocusPolicy(Qt::NoFocus);
    auto* lines = new QWidget(cartScroll_);
    lines->setObjectName(QStringLiteral("cartLines"));
    cartLines_ = new QVBoxLayout(lines);
    cartLines_->setContentsMargins(0, 0, 4, 0);
    cartLines_->setSpacing(6);
    // The trailing stretch keeps lines at the top. refreshCart inserts rows at indexes 0 to n−1,
    // always ahead of it.
    cartLines_->addStretch(1);
    cartScroll_->setWidget(lines);
    cartStack_->addWidget(cartScroll_);
    column->addWidget(cartStack_, 1);
}

void PosAccountWorkspace::buildRightPanel(QWidget* host)
{
    auto* column = new QVBoxLayout(host);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(10);

    auto* totalBox = new QFrame(host);
    totalBox->setObjectName(QStringLiteral("totalBox"));
    totalBox->setAttribute(Qt::WA_StyledBackground);
    const QColor a = accent();
    totalBox->setStyleSheet(QStringLiteral("QFrame#totalBox { background: rgba(%1, %2, %3, 30); border: 1px solid rgba(%1, %2, %3, 120);"
                                           " border-radius: 12px; }")
                                .arg(a.red()).arg(a.green()).arg(a.blue()));
    auto* totalColumn = new QVBoxLayout(totalBox);
    totalColumn->setContentsMargins(14, 12, 14, 12);
    totalColumn->setSpacing(2);
    auto* totalCaption = new QLabel(QStringLiteral("TOTAL"), totalBox);
    totalCaption->setAlignment(Qt::AlignCenter);
    totalCaption->setStyleSheet(QStringLiteral("color: %1; font-size: 9pt; font-weight: bold; letter-spacing: 1px;").arg(theme::css(theme::kTextMedium)));
    // A FitLabel, so a long total shrinks to fit the fixed-width panel instead of widening it.
    totalLabel_ = new pos::FitLabel(totalBox);
    totalLabel_->setObjectName(QStringLiteral("totalLabel"));
    totalLabel_->setAlignment(Qt::AlignCenter);
    totalLabel_->setStyleSheet(QStringLiteral("color: %1; font-size: 24pt; font-weight: bold;").arg(a.name()));
    totalColumn->addWidget(totalCaption);
    totalColumn->addWidget(totalLabel_);
    column->addWidget(totalBox);

    auto* info = new QFrame(host);
    theme::setRole(info, "card");
    auto* infoGrid = new QVBoxLayout(info);
    infoGrid->setContentsMargins(14, 10, 14, 10);
    infoGrid->setSpacing(6);
    // Each call creates a caption-and-value row and stores the value label in the referenced
    // member.
    auto infoRow = [&](const QString& text, QLabel*& value, const QString& name) {
        auto* row = new QHBoxLayout;
        auto* label = new QLabel(text, info);
        theme::setRole(label, "subtitle");
        value = new QLabel(info);
        value->setObjectName(name);
        value->setStyleSheet(QStringLiteral("color: white; font-weight: bold;"));
        row->addWidget(label);
        row->addStretch(1);
        row->addWidget(value);
        infoGrid->addLayout(row);
    };
    infoRow(QStringLiteral("Productos"), productosLabel_, QStringLiteral("productosLabel"));
    infoRow(QStringLiteral("Total artículos"), articulosLabel_, QStringLiteral("articulosLabel"));
    column->addWidget(info);

    cobrar_ = actionButton(QStringLiteral("Cobrar"), Icon::Cash, QStringLiteral("cobrarButton"), host);
    cobrar_->setToolTip(QStringLiteral("Cobrar (F5)"));
    pos::tintButton(cobrar_, a.rgba());
    tarjeta_ = actionButton(QStringLiteral("Pago con Tarjeta"), Icon::CreditCard, QStringLiteral("tarjetaButton"), host);
    tarjeta_->setToolTip(QStringLiteral("Pago con Tarjeta (F6)"));
    pos::tintButton(tarjeta_, theme::kPurple);
    fiado_ = actionButton(QStringLiteral("Venta a Fiado"), Icon::CreditScore, QStringLiteral("fiadoButton"), host);
    fiado_->setToolTip(QStringLiteral("Venta a Fiado (F7)"));
    // The icon is redrawn in the same dark colour as the button's dark text.
    fiado_->setIcon(makeButtonIcon(Icon::CreditScore, QColor(0x1a, 0x1a, 0x1a), 18));
    pos::tintButton(fiado_, pos::kAmber, true);
    cancelar_ = new QPushButton(makeButtonIcon(Icon::Close, theme::color(theme::kRed), 18), QStringLiteral("Cancelar Venta"), host);
    cancelar_->setIconSize(buttonIconSize(18));
    cancelar_->setObjectName(QStringLiteral("cancelarButton"));
    cancelar_->setAutoDefault(true);
    cancelar_->setMinimumHeight(42);
    theme::setRole(cancelar_, "secondary");
    // This replaces the style sheet while the "secondary" role stays set, keeping the red text and
    // its dimmed disabled colour.
    cancelar_->setStyleSheet(QStringLiteral("QPushButton { color: %1; } QPushButton:disabled { color: %2; }")
                                 .arg(theme::css(theme::kRed), theme::cssAlpha(theme::kRed, 90)));
    // The order here is the on-screen order from top to bottom.
    for (QPushButton* b : {cobrar_, tarjeta_, fiado_, cancelar_}) column->addWidget(b);
    column->addStretch(1);

    connect(cobrar_, &QPushButton::clicked, this, [this] { _showChangeDialog(); });
    connect(tarjeta_, &QPushButton::clicked, this, [this] { _showCardPaymentDialog(); });
    connect(fiado_, &QPushButton::clicked, this, [this] { _processFiado(); });
    connect(cancelar_, &QPushButton::clicked, this, [this] { cancelSale(); });
}

void PosAccountWorkspace::buildCompactSummary(QWidget* host)
{
    auto* column = new QVBoxLayout(host);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(8);
    auto* totalRow = new QHBoxLayout;
    auto* totalCaption = new QLabel(QStringLiteral("TOTAL"), host);
    totalCaption->setStyleSheet(QStringLiteral("color: %1; font-weight: bold;").arg(theme::css(theme::kTextMedium)));
    compactTotal_ = new QLabel(host);
    compactTotal_->setObjectName(QStringLiteral("compactTotalLabel"));
    compactTotal_->setStyleSheet(QStringLiteral("color: %1; font-size: 16pt; font-weight: bold;").arg(accent().name()));
    totalRow->addWidget(totalCaption);
    totalRow->addStretch(1);
    totalRow->addWidget(compactTotal_);
    column->addLayout(totalRow);

    auto* buttons = new QHBoxLayout;
    buttons->setSpacing(6);
    compactCobrar_ = actionButton(QStringLiteral("Cobrar"), Icon::Cash, QStringLiteral("compactCobrarButton"), host);
    compactCobrar_->setToolTip(QStringLiteral("Cobrar (F5)"));
    pos::tintButton(compactCobrar_, accent().rgba());
    compactTarjeta_ = actionButton(QStringLiteral("Tarjeta"), Icon::CreditCard, QStringLiteral("compactTarjetaButton"), host);
    compactTarjeta_->setToolTip(QStringLiteral("Pago con Tarjeta (F6)"));
    pos::tintButton(compactTarjeta_, theme::kPurple);
    compactFiado_ = actionButton(QStringLiteral("Fiado"), Icon::CreditScore, QStringLiteral("compactFiadoButton"), host);
    compactFiado_->setToolTip(QStringLiteral("Venta a Fiado (F7)"));
    compactFiado_->setIcon(makeButtonIcon(Icon::CreditScore, QColor(0x1a, 0x1a, 0x1a), 18));
    pos::tintButton(compactFiado_, pos::kAmber, true);
    for (QPushButton* b : {compactCobrar_, compactTarjeta_, compactFiado_}) {
        // The padding rule is appended so the colours set by tintButton stay. The focused state
        // uses 2px less padding on each side.
        b->setStyleSheet(b->styleSheet() + QStringLiteral("QPushButton { padding: 9px 8px; }"
                                                          "QPushButton:focus { padding: 7px 6px; }"));
        buttons->addWidget(b, 1);
    }
    compactCancelar_ = new QToolButton(host);
    compactCancelar_->setObjectName(QStringLiteral("compactCancelarButton"));
    compactCancelar_->setIcon(makeIcon(Icon::Close, theme::color(theme::kRed), 20));
    compactCancelar_->setIconSize(QSize(20, 20));
    compactCancelar_->setToolTip(QStringLiteral("Cancelar Venta"));
    compactCancelar_->setAccessibleName(QStringLiteral("Cancelar Venta"));
    // StrongFocus lets Tab reach the icon-only cancel button.
    compactCancelar_->setFocusPolicy(Qt::StrongFocus);
    compactCancelar_->setCursor(Qt::PointingHandCursor);
    compactCancelar_->setMinimumSize(42, 42);
    compactCancelar_->setStyleSheet(QStringLiteral("QToolButton { border: 1px solid %1; border-radius: 10px; }"
                                                   "QToolButton:disabled { border-color: %2; }")
                                        .arg(theme::cssAlpha(theme::kRed, 120), theme::cssAlpha(theme::kRed, 45)));
    buttons->addWidget(compactCancelar_);
    column->addLayout(buttons);

    connect(compactCobrar_, &QPushButton::clicked, this, [this] { _showChangeDialog(); });
    connect(compactTarjeta_, &QPushButton::clicked, this, [this] { _showCardPaymentDialog(); });
    connect(compactFiado_, &QPushButton::clicked, this, [this] { _processFiado(); });
    connect(compactCancelar_, &QToolButton::clicked, this, [this] { cancelSale(); });
}

void PosAccountWorkspace::setSideBySide(bool sideBySide)
{
    // A repeated value skips the restyle.
    if (sideBySide_ == sideBySide) return;
    sideBySide_ = sideBySide;
    applyLayout();
}

void PosAccountWorkspace::resizeEvent(QResizeEvent* event)
{
    QFrame::resizeEvent(event);
    // Compact mode depends on width, so the choice is redone on every resize.
    applyLayout();
}

void PosAccountWorkspace::applyLayout()
{
    const QColor a = accent();
    if (sideBySide_) {
        // The #objectName selector confines the border and tinted background to this frame and
        // keeps them off its children.
        setStyleSheet(QStringLiteral("QFrame#%1 { border: 1.5px solid rgba(%2, %3, %4, 150); border-radius: 14px;"
                                     " background: rgba(%2, %3, %4, 10); }")
                          .arg(objectName()).arg(a.red()).arg(a.green()).arg(a.blue()));
        layout()->setContentsMargins(14, 12, 14, 14);
    } else {
        setStyleSheet(QString());
        layout()->setContentsMargins(0, 0, 0, 0);
    }
    header_->setVisible(sideBySide_);
    // Compact applies only side by side. Example: side by side at 600px wide, 600 < 620 makes it
    // compact; alone, no width does.
    const bool compact = sideBySide_ && width() < kCompactBelowWidth;
    const bool changed = compact != compact_;
    compact_ = compact;
    content_->setDirection(compact_ ? QBoxLayout::TopToBottom : QBoxLayout::LeftToRight);
    content_->setSpacing(compact_ ? 10 : (sideBySide_ ? 12 : 20));
    // The right panel is 210px side by side and 270px alone.
    rightPanel_->setFixedWidth(sideBySide_ ? 210 : 270);
    rightPanel_->setVisible(!compact_);
    compactSummary_->setVisible(compact_);
    // Enabling is refreshed only when compact mode flips, since applyLayout also runs on every
    // resize.
    if (changed) refreshEnabling();
}

void PosAccountWorkspace::refreshCart()
{
    // A reference to the provider's list; it is only read here.
    const QList<CartItem>& cart = container_.cartByAccountProvider(account_).value();
    // What the status said was about the cart as it was (the caller that changed it says anew).
    setStatus(QString());

    // Lines are only ever appended or dropped, so the widgets are matched by product id and
    // kept: a focused plus button stays focused while its quantity changes.
    QHash<QString, CartItemWidget*> byId;
    for (CartItemWidget* w : lineWidgets_) byId.insert(w->productId(), w);
    QList<CartItemWidget*> next;
    QWidget* lines = cartScroll_->widget();
    CartNotifier& notifier = container_.cartByAccountProvider(account_);
    for (const CartItem& item : cart) {
        // take() removes matched widgets, so whatever remains in byId afterwards belongs to lines
        // no longer in the cart.
        CartItemWidget* w = byId.take(item.producto.id);
        if (w) {
            w->setItem(item);
        } else {
            const QString id = item.producto.id;
            // After a line button the next scan goes where it belongs, not into that button.
            w = new CartItemWidget(
                item,
                [this, &notifier, id] {
                    // Each line's buttons act through its product id, so they keep working after
                    // the line's position in the cart changes.
                    notifier.incrementQuantity(id);
                    focusSearch();
                },
                [this, &notifier, id] {
                    notifier.decrementQuantity(id);
                    focusSearch();
                },
                [this, &notifier, id] {
                    notifier.removeProduct(id);
                    focusSearch();
                },
                lines);
        }
        next << w;
    }
    bool focusLost = false;
    for (CartItemWidget* gone : byId) {
        // Focus is checked before hide(), since hiding moves it away.
        focusLost = focusLost || gone->isAncestorOf(QApplication::focusWidget());
        gone->hide();
        gone->deleteLater(); // its own button may be the one that removed it
    }
    lineWidgets_ = next;
    for (int i = 0; i < next.size(); ++i) {
        // Inserting at each index puts existing widgets into cart order. Example: widgets [B, A]
        // for a cart [A, B] end with A at index 0.
        cartLines_->insertWidget(i, next[i]);
        next[i]->show();
    }
    // Tab walks the lines between "Cobro Manual" and the checkout buttons.
    QWidget* previous = manualButton_;
    for (CartItemWidget* w : next) {
        for (QWidget* b : {static_cast<QWidget*>(w->decreaseButton()), static_cast<QWidget*>(w->increaseButton()),
                           static_cast<QWidget*>(w->removeButton())}) {
            // Tab order runs through each line's decrease, increase and remove buttons in turn,
            // starting from manualButton_.
            QWidget::setTabOrder(previous, b);
            previous = b;
        }
    }
    // If a removed line held the focus, the focus goes back to the field instead of wherever Qt
    // would send it.
    if (focusLost) focusSearch();

    qint64 units = 0;
    // Units add up the quantities. Example: two lines of 3 and 1 show "2 prod." and "4 artículos".
    for (const CartItem& item : cart) units += item.cantidad;
    linesLabel_->setText(QStringLiteral("%1 prod.").arg(cart.size()));
    unitsLabel_->setText(QStringLiteral("%1 artículos").arg(units));
    productosLabel_->setText(QString::number(cart.size()));
    articulosLabel_->setText(QString::number(units));
    cartStack_->setCurrentIndex(cart.isEmpty() ? 0 : 1);
    refreshTotals();
    refreshEnabling();
}

void PosAccountWorkspace::refreshTotals()
{
    const QString total = formatMoney(container_.cartTotalByAccountProvider(account_).value());
    totalLabel_->setText(total);
    compactTotal_->setText(total);
}

void PosAccountWorkspace::refreshEnabling()
{
    const bool hasLines = !container_.cartByAccountProvider(account_).value().isEmpty();
    // Charging is blocked while a sale is processing, but cancelling depends only on the cart
    // having lines.
    const bool canCharge = hasLines && !processing_;
    for (QPushButton* b : {cobrar_, tarjeta_, fiado_, compactCobrar_, compactTarjeta_, compactFiado_})
        b->setEnabled(canCharge);
    cancelar_->setEnabled(hasLines);
    compactCancelar_->setEnabled(hasLines);
}

void PosAccountWorkspace::refreshCardButtons()
{
    const bool card = container_.cardPaymentEnabledProvider().value();
    // Both card buttons follow the flag, so either layout hides them together.
    tarjeta_->setVisible(card);
    compactTarjeta_->setVisible(card);
}

QAbstractButton* PosAccountWorkspace::button(Action action) const
{
    switch (action) {
    case Action::Cobrar: return compact_ ? compactCobrar_ : cobrar_;
    case Action::Tarjeta:
        // With card payments off, Tarjeta has no button in either layout, so trigger returns
        // false.
        if (!container_.cardPaymentEnabledProvider().value()) return nullptr;
        return compact_ ? compactTarjeta_ : tarjeta_;
    case Action::Fiado: return compact_ ? compactFiado_ : fiado_;
    case Action::Cancelar:
        return compact_ ? static_cast<QAbstractButton*>(compactCancelar_) : static_cast<QAbstractButton*>(cancelar_);
    case Action::CobroManual: return manualButton_;
    }
    return nullptr;
}

bool PosAccountWorkspace::trigger(Action action)
{
    QAbstractButton* b = button(action);
    // A hidden action (null) or a disabled button refuses the key. Otherwise click() runs the same
    // slot a mouse press would.
    if (!b || !b->isEnabled()) return false;
    b->click();
    return true;
}

void PosAccountWorkspace::cancelSale()
{
    container_.cartByAccountProvider(account_).clear();
    focusSearch(); // the disabled button would hand the focus on to whatever comes next
}

void PosAccountWorkspace::focusSearch()
{
    search_->setFocus(Qt::OtherFocusReason);
}

void PosAccountWorkspace::setStatus(const QString& text)
{
    // Any new status, including the empty one refreshCart sets, withdraws the offer to void the
    // last sale.
    lastSaleId_.clear();
    voidLast_->hide();
    status_ = text;
    statusLabel_->setText(text);
    statusLabel_->setVisible(!text.isEmpty());
    // Red or green is decided by the text itself: any text containing "Error" or "No se" counts as
    // bad. The same flag is exposed as the isError property.
    const bool bad = text.contains(QLatin1String("Error")) || text.contains(QLatin1String("No se"));
    statusLabel_->setStyleSheet(QStringLiteral("color: %1; font-weight: bold;")
                                    .arg(theme::css(bad ? theme::kRed : theme::kGreen)));
    statusLabel_->setProperty("isError", bad);
}

void PosAccountWorkspace::setStatusError(const std::exception& e)
{
    // Every occurrence of "Exception: " is removed. Example: "Exception: sin stock" becomes
    // "Error: sin stock".
    setStatus(QStringLiteral("Error: ") + errorText(e).remove(QStringLiteral("Exception: ")));
}

void PosAccountWorkspace::setProcessing(bool processing)
{
    processing_ = processing;
    refreshEnabling();
}

QList<Product> PosAccountWorkspace::searchResults() const
{
    return resultsModel_->products();
}

void PosAccountWorkspace::setResults(QList<Product> results)
{
    resultsModel_->setProducts(std::move(results));
    // The list is shown exactly when it has rows.
    resultsVisible_ = !resultsModel_->products().isEmpty();
    const int rows = int(resultsModel_->products().size());
    // The height fits the rows plus the frame, capped at 200px. Example: 3 rows with a 1px frame
    // give 138 + 2 + 2 = 142; 12 rows would be 558, so the list scrolls at 200.
    results_->setFixedHeight(qMin(200, rows * kResultRowHeight + 2 * results_->frameWidth() + 2));
    results_->setVisible(resultsVisible_);
}

void PosAccountWorkspace::refreshResults()
{
    // The search is redone only while results are showing and the inventory has loaded data.
    if (!resultsVisible_ || !container_.inventoryProvider().value().hasData()) return;
    const int row = results_->currentIndex().row();
    _onSearchChanged(search_->text());
    // The previous row stays selected if it still exists in the new list.
    if (row >= 0 && row < int(resultsModel_->products().size())) results_->setCurrentIndex(resultsModel_->index(row));
}

void PosAccountWorkspace::_onSearchChanged(const QString& text)
{
    // One character or none clears the list. Two or more search for up to kMaxResults products.
    if (text.size() > 1) {
        QList<Product> found;
        try {
            found = container_.inventoryProvider().searchByNameOrBarcode(text, kMaxResults);
        } catch (const std::exception& e) {
            setStatusError(e); // the previous results stay
            return;
        }
        setResults(std::move(found));
    } else {
        setResults({});
    }
}

void PosAccountWorkspace::addToCart(const Product& product)
{
    try {
        container_.cartByAccountProvider(account_).addProduct(product);
    } catch (const std::exception& e) {
        setStatusError(e); // a product stored with an unusable price stays out of the cart
        return;
    }
    // On success, the status names the product added.
    setStatus(QStringLiteral("✓ ") + product.nombre + QStringLiteral(" agregado"));
}

void PosAccountWorkspace::_addResult(int row)
{
    const QList<Product>& products = resultsModel_->products();
    if (row < 0 || row >= products.size()) return;
    // The product is copied because setResults below replaces the list a reference would point
    // into.
    const Product product = products[row];
    addToCart(product);
    setResults({});
    search_->clear();
    focusSearch();
}

void PosAccountWorkspace::_onBarcodeSubmitted()
{
    const QString submitted = search_->text();
    // The trimmed code is used for lookups; the text as typed goes to the restock path and the
    // not-found message.
    const QString code = submitted.trimmed();
    if (code.isEmpty()) return;
    if (isRestockCode(code)) {
        applyRestock(submitted);
        return;
    }
    setResults({});
    InventoryNotifier& inventory = container_.inventoryProvider();
    try {
        if (const std::optional<Product> product = inventory.findByBarcode(code)) {
            // The lookup order is exact barcode, then a scale label under the configured layout,
            // then the first name or barcode match.
            addToCart(*product); // a product's own barcode wins, even in the scale labels' range
        } else if (const std::optional<ScaleLabel> label =
                       readScaleLabel(code, container_.scaleLabelLayoutProvider().value())) {
            addScaleLabel(code, *label);
        } else {
            const QList<Product> found = inventory.searchByNameOrBarcode(code, 1);
            if (!found.isEmpty()) addToCart(found.first());
            else setStatus(QStringLiteral("No se encontró: ") + submitted);
        }
    } catch (const AppException& e) {
        // A label that cannot be read is refused out loud and adds nothing; it is never a search.
        setStatusError(e);
        // AppException is caught before std::exception, so a refused label also raises a red
        // notice; other failures only set the status.
        showNotice(this, e.message(), NoticeColor::Red);
    } catch (const std::exception& e) {
        setStatusError(e);
    }
    // Every path past the empty check ends here with a cleared field and the focus back, ready for
    // the next scan.
    search_->clear();
    focusSearch();
}

void PosAccountWorkspace::addScaleLabel(const QString& code, const ScaleLabel& label)
{
    // The bulk product is found by the label's item code. A miss throws an AppException naming
    // both that code and the whole label, which _onBarcodeSubmitted reports.
    const std::optional<BulkProduct> bulk = container_.bulkProductRepositoryProvider().findByScaleCode(label.itemCode);
    if (!bulk)
        throw AppException(QStringLiteral("Código de báscula %1 sin producto a granel (etiqueta %2).")
                               .arg(label.itemCode, code));
    const Product line = scaleLabelLine(*bulk, label, container_.scaleLabelLayoutProvider().value(), code);
    // The line is built from the bulk product, the label and the layout, then added like any
    // product.
    container_.cartByAccountProvider(account_).addProduct(line);
    setStatus(QStringLiteral("✓ %1 — %2 agregado").arg(line.nombre, formatMoney(line.precio_venta)));
}

void PosAccountWorkspace::applyRestock(const QString& scanned)
{
    setResults({});
    search_->clear();
    // applyRestock clears the field itself because _onBarcodeSubmitted returns before its own
    // clearing.
    QPointer<PosAccountWorkspace> self(this);
    try {
        const qint64 total = applyRestockCode(scanned, container_.inventoryProvider());
        // self is checked after the call so no notice is shown on a workspace deleted while it
        // ran.
        if (!self) return;
        showNotice(this, QStringLiteral("Reabastecimiento aplicado: +%1 unidades en inventario.").arg(total),
                   NoticeColor::Green);
    } catch (const std::exception& e) {
        if (!self) return;
        showNotice(this, QStringLiteral("Error procesando reabastecimiento: ") + errorText(e), NoticeColor::Red);
    }
    focusSearch();
}

bool PosAccountWorkspace::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() != QEvent::KeyPress) return QFrame::eventFilter(watched, event);
    auto* key = static_cast<QKeyEvent*>(event);
    // Down moves from the field into the list only while the list is visible, selecting the first
    // row.
    if (watched == search_ && key->key() == Qt::Key_Down && results_->isVisible()) {
        // From the field into the results, for a cashier without a mouse.
        results_->setFocus();
        results_->setCurrentIndex(resultsModel_->index(0));
        return true;
    }
    if (watched == results_) {
        if (pos::isEnter(key)) {
            // With no current row, the row is −1 and _addResult ignores it.
            _addResult(results_->currentIndex().row());
            return true;
        }
        // Escape, or Up on the first row or with no row selected, returns to the field.
        if (key->key() == Qt::Key_Escape || (key->key() == Qt::Key_Up && results_->currentIndex().row() <= 0)) {
            focusSearch();
            return true;
        }
    }
    return QFrame::eventFilter(watched, event);
}

void PosAccountWorkspace::rememberSale(const QString& saleId)
{
    lastSaleId_ = saleId;
    // This must follow the sale's setStatus call, which would otherwise clear lastSaleId_ and hide
    // the button again.
    voidLast_->show();
}

AppDialog* PosAccountWorkspace::_voidLastSale()
{
    // Without a remembered sale, F10 and the button do nothing and return null.
    if (lastSaleId_.isEmpty()) return nullptr;
    QPointer<PosAccountWorkspace> self(this);
    AppDialog* dialog = openCorrectionDialog(this, container_, lastSaleId_, CorrectionKind::Void,
                                             [self](const SaleCorrection& done) {
                                                 // The callback may run after this workspace is gone,
                                                 // so it checks self first. The notice is shown only
                                                 // while the workspace is visible.
                                                 if (!self) return;
                                                 self->setStatus(QStringLiteral("✓ ") + correctionNotice(done));
                                                 if (self->isVisible())
                                                     showNotice(self, correctionNotice(done), NoticeColor::Green);
                                             });
    if (dialog) {
        std::weak_ptr<bool> alive = aliveToken();
        // When the dialog closes, the focus returns to the field, but only while the alive token
        // shows the workspace is not being destroyed.
        connect(dialog, &QObject::destroyed, this, [this, alive] {
            if (alive.lock()) focusSearch();
        });
    }
    return dialog;
}
