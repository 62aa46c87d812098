// The workspace's checkout: cash, card and manual charge dialogs, and the sale on credit.
#include "core/amount.h"
#include "core/errors.h"
#include "core/format.h"
#include "core/ids.h"
#include "providers/bulk_products_provider.h"
#include "providers/cart_provider.h"
#include "providers/provider_container.h"
#include "providers/sales_provider.h"
#include "services/ticket_service.h"
#include "repositories/debt_repository.h"
#include "screens/pos_parts.h"
#include "screens/pos_screen.h"
#include "widgets/app_dialog.h"
#include "widgets/app_theme.h"
#include "widgets/notice.h"

#include <QAction>
#include <algorithm>
#include <QApplication>
#include <QButtonGroup>
#include <QDebug>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPointer>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

namespace {

// Builds a caption label for a dialog field; the "fieldLabel" role lets the theme style every such
// caption alike.
QLabel* fieldLabel(const QString& text, QWidget* parent)
{
    auto* label = new QLabel(text, parent);
    theme::setRole(label, "fieldLabel");
    return label;
}

// Builds a money entry field: the object name lets the field be found by name, the 44-pixel
// minimum height and the numeric input hint suit touch entry, and pos::addMoneyPrefix adds the
// money prefix. The text stays free, so callers must still read it with parseAmount.
QLineEdit* moneyField(const QString& name, QWidget* parent)
{
    auto* field = new QLineEdit(parent);
    field->setObjectName(name);
    field->setMinimumHeight(44);
    field->setInputMethodHints(Qt::ImhFormattedNumbersOnly);
    pos::addMoneyPrefix(field);
    return field;
}

// A dialog of this workspace: found by name, and when it goes the field takes the keys again.
AppDialog* workspaceDialog(PosAccountWorkspace* ws, const QString& title, const QString& confirmText,
                           const QString& name)
{
    // The dialog is parented to the workspace, so it is destroyed with it at the latest; the
    // object name is how callers and lookups find this dialog among the workspace's children.
    auto* dialog = new AppDialog(ws, title, confirmText);
    dialog->setObjectName(name);
    // A dialog also goes down with its workspace; only a closed one hands the focus back.
    std::weak_ptr<bool> alive = ws->aliveToken();
    // The weak pointer is copied into the lambda rather than holding the token itself, so the
    // lambda never keeps the token alive; lock() yields null once the workspace has released its
    // token, and then focusSearch is skipped on a workspace that is going away.
    QObject::connect(dialog, &QObject::destroyed, ws, [ws, alive] {
        if (alive.lock()) ws->focusSearch();
    });
    return dialog;
}

} // namespace

// Stores a sale of the whole account, then hands it to the ticket provider with the amount
// received, which only the cash dialog passes. On success the status line, the remembered sale and
// a notice report it; on any std::exception the error goes to the status line and nothing else is
// reported. Either way the processing state is cleared and focus returns to the search field.
void PosAccountWorkspace::_processSale(const QString& tipoPago, std::optional<double> recibido)
{
    setProcessing(true);
    try {
        const Sale sale = container_.salesProvider().processSale(account_, tipoPago);
        // Processing ends as soon as the sale is stored, before the ticket step, so the workspace
        // is not held busy while the ticket and drawer work runs.
        setProcessing(false);
        // Stored first; the ticket and the drawer follow on their own thread.
        container_.ticketProvider().saleCompleted(sale, recibido);
        setStatus(QStringLiteral("✓ Venta registrada (%1)").arg(title()));
        rememberSale(sale.id);
        // The notice is shown only when the workspace is on screen; a sale finished on a hidden
        // workspace leaves just the status line.
        if (isVisible()) showNotice(this, QStringLiteral("¡Venta completada en %1!").arg(title()), accent());
    } catch (const std::exception& e) {
        setStatusError(e);
        setProcessing(false);
    }
    focusSearch();
}

AppDialog* PosAccountWorkspace::_showChangeDialog()
{
    // The total is read once, when the dialog opens; the change shown and the confirm rule both
    // compare against this value, not against later cart changes.
    const double total = container_.cartTotalByAccountProvider(account_).value();
    AppDialog* dialog = workspaceDialog(this, QStringLiteral("Cobrar Venta (%1)").arg(title()),
                                        QStringLiteral("Confirmar Cobro"), QStringLiteral("cashDialog"));
    dialog->confirmButton()->setToolTip(QStringLiteral("Confirmar Cobro (Enter)"));
    QVBoxLayout* body = dialog->body();
    body->addWidget(pos::amountBox(QStringLiteral("TOTAL A COBRAR"), formatMoney(total), accent(), dialog));

    body->addWidget(fieldLabel(QStringLiteral("Monto recibido"), dialog));
    QLineEdit* received = moneyField(QStringLiteral("receivedField"), dialog);
    received->setAccessibleName(QStringLiteral("Monto recibido"));
    body->addWidget(received);
    // "12,50" reads as nothing: say why instead of only showing the whole total missing.
    auto* commaHint = new QLabel(kDecimalPointHint, dialog);
    commaHint->setObjectName(QStringLiteral("commaHint"));
    commaHint->setStyleSheet(QStringLiteral("color: %1; font-weight: bold;").arg(theme::css(theme::kRed)));
    // Hidden until the typed text produces the decimal-point hint (see the textChanged handler
    // below).
    commaHint->hide();
    body->addWidget(commaHint);

    QLabel* changeAmount = nullptr;
    QLabel* changeWord = nullptr;
    // amountBox hands back its amount and caption labels through the two out-pointers; they are
    // recoloured and retexted as the received amount changes.
    QWidget* changeBox = pos::amountBox(QStringLiteral("CAMBIO"), formatMoney(0), theme::color(theme::kGreen), dialog,
                                        &changeAmount, &changeWord);
    changeBox->setObjectName(QStringLiteral("changeBox"));
    changeWord->setObjectName(QStringLiteral("changeWord"));
    changeAmount->setObjectName(QStringLiteral("changeAmount"));
    body->addWidget(changeBox);

    auto* quick = new QHBoxLayout;
    quick->setSpacing(6);
    QList<QPushButton*> quickButtons;
    // One button per preset bill; each sets the field to that whole number, so the textChanged
    // handler recomputes the change exactly as if it had been typed.
    for (int amount : {20, 50, 100, 200, 500}) {
        auto* b = new QPushButton(QStringLiteral("$%1").arg(amount), dialog);
        b->setObjectName(QStringLiteral("quick%1").arg(amount));
        theme::setRole(b, "secondary");
        // Not auto-default, so Enter typed elsewhere in the dialog is never taken by a quick
        // button.
        b->setAutoDefault(false);
        quick->addWidget(b, 1);
        quickButtons << b;
        // The whole number goes into the field, which then takes Enter to confirm.
        connect(b, &QPushButton::clicked, received, [received, amount] {
            received->setText(QString::number(amount));
            received->setFocus();
        });
    }
    body->addLayout(quick);

    QPushButton* confirm = dialog->confirmButton();
    // Money is compared in whole cents: 1.10 + 2.20 paid with 3.30 is exact change.
    auto showChange = [changeBox, changeWord, changeAmount](qint64 change) {
        const bool enough = change >= 0;
        const QColor color = theme::color(enough ? theme::kGreen : theme::kRed);
        changeWord->setText(enough ? QStringLiteral("CAMBIO") : QStringLiteral("FALTA"));
        changeAmount->setText(formatCents(enough ? change : -change));
        const QString tint = QStringLiteral("color: %1; font-size: %2; font-weight: bold;");
        changeWord->setStyleSheet(tint.arg(color.name(), QStringLiteral("9pt")));
        changeAmount->setStyleSheet(tint.arg(color.name(), QStringLiteral("22pt")));
        // The box's background and border are the same colour with low and higher alpha, so the
        // whole box turns green or red together with its text.
        changeBox->setStyleSheet(QStringLiteral("QFrame#changeBox { background: rgba(%1, %2, %3, 28);"
                                                " border: 1px solid rgba(%1, %2, %3, 110); border-radius: 12px; }")
                                     .arg(color.red()).arg(color.green()).arg(color.blue()));
    };
    // Unreadable text counts as 0; only a readable amount above 0 that covers the total confirms.
    connect(received, &QLineEdit::textChanged, dialog, [total, received, confirm, showChange, commaHint] {
        // The hint is shown only when amountHint, given an empty fallback, returns exactly the
        // decimal-point hint, so other unreadable text keeps the line hidden.
        commaHint->setVisible(amountHint(received->text(), QString()) == kDecimalPointHint);
        const std::optional<double> amount = parseAmount(received->text());
        const qint64 change = toCents(amount.value_or(0.0)) - toCents(total);
        showChange(change);
        // Requires both enough money and a positive amount: with a total of 0, an empty field or
        // "0" gives change 0 but still leaves the button disabled.
        confirm->setEnabled(change >= 0 && amount && toCents(*amount) > 0);
    });
    // Run once by hand because textChanged does not fire until the first keystroke.
    showChange(0); // nothing typed yet: "CAMBIO $0.00", not yet confirmable
    confirm->setEnabled(false);

    dialog->setOnConfirm([this, confirm, dialog, received] {
        // Refuses when the button is disabled, so a confirm reached by a key while the amount is
        // short or a sale is already underway stores nothing.
        if (!confirm->isEnabled()) return false;
        // One press stores one sale: a second press or Enter finds the button disabled.
        confirm->setEnabled(false);
        dialog->cancelButton()->setEnabled(false);
        // The text is parsed again here; it is the same text that enabled the button, so the
        // amount passed on is the one the change was shown for.
        _processSale(QStringLiteral("efectivo"), parseAmount(received->text()));
        return true;
    });
    // Every Enter in the received field is taken here and returns true, but it confirms only when
    // the button is enabled; a short amount leaves the dialog as it is.
    pos::onKey(received, [dialog, confirm](QKeyEvent* key) {
        if (!pos::isEnter(key)) return false;
        if (confirm->isEnabled()) dialog->confirm();
        return true;
    });
    // Focus is set after the dialog opens so the received field, not the dialog's first button,
    // starts with the keyboard.
    dialog->openModal();
    received->setFocus();
    return dialog;
}

AppDialog* PosAccountWorkspace::_showCardPaymentDialog()
{
    // As in the cash dialog, the total shown is read once at opening.
    const double total = container_.cartTotalByAccountProvider(account_).value();
    AppDialog* dialog = workspaceDialog(this, QStringLiteral("Pago con Tarjeta (%1)").arg(title()),
                                        QStringLiteral("Confirmar Cobro"), QStringLiteral("cardDialog"));
    dialog->body()->addWidget(
        pos::amountBox(QStringLiteral("TOTAL A COBRAR"), formatMoney(total), theme::color(theme::kPurpleLight), dialog));
    QPushButton* confirm = dialog->confirmButton();
    pos::tintButton(confirm, theme::kPurple);
    // Same one-shot guard as the cash dialog: the first confirm disables both buttons before the
    // sale is stored, so repeated presses or F6 presses store one sale.
    dialog->setOnConfirm([this, confirm, dialog] {
        if (!confirm->isEnabled()) return false;
        confirm->setEnabled(false);
        dialog->cancelButton()->setEnabled(false);
        _processSale(QStringLiteral("tarjeta"));
        return true;
    });
    // F6 opened it and F6 again confirms; a scanner's Enter never reaches it (see ScanRouter).
    confirm->setToolTip(QStringLiteral("Confirmar Cobro (Enter o F6)"));
    // F6 goes through dialog->confirm(), so it passes the same enabled-button guard as Enter and a
    // click.
    pos::claimKey(dialog, Qt::Key_F6, [dialog] { dialog->confirm(); });
    dialog->openModal();
    // The confirm button starts with focus, so Enter confirms at once.
    confirm->setFocus();
    return dialog;
}

AppDialog* PosAccountWorkspace::_showManualChargeDialog()
{
    BulkProductsNotifier& bulkNotifier = container_.bulkProductsProvider();
    // Bulk products are loaded only when none are held yet; later dialogs reuse the list already
    // in the provider.
    if (bulkNotifier.value().isEmpty()) {
        try {
            bulkNotifier.loadProducts();
        } catch (const std::exception& e) {
            // Without suggestions the dialog still charges by hand.
            qWarning().noquote() << "Productos a granel:" << errorText(e);
        }
    }
    // A copy taken once: the suggestions filter works on this list for the dialog's whole life,
    // even if the provider reloads.
    const QList<BulkProduct> bulk = bulkNotifier.value();

    AppDialog* dialog = workspaceDialog(this, QStringLiteral("Cobro Manual (%1)").arg(title()),
                                        QStringLiteral("Agregar al Carrito"), QStringLiteral("manualChargeDialog"));
    dialog->setMinimumWidth(420);
    QVBoxLayout* body = dialog->body();
    auto* note = new QLabel(QStringLiteral("Para productos a granel o sin código de barras"), dialog);
    theme::setRole(note, "subtitle");
    body->addWidget(note);

    body->addWidget(fieldLabel(QStringLiteral("Descripción *"), dialog));
    auto* description = new QLineEdit(dialog);
    description->setObjectName(QStringLiteral("descriptionField"));
    description->setPlaceholderText(QStringLiteral("Ej: Azúcar 1kg, Jamón 200g"));
    description->setAccessibleName(QStringLiteral("Descripción"));
    description->setMinimumHeight(44);
    // The scale icon appears only when bulk products exist, telling the cashier that typing may
    // bring suggestions.
    if (!bulk.isEmpty()) {
        QAction* scale = description->addAction(makeIcon(Icon::Scale, theme::color(pos::kAmber), 20),
                                                QLineEdit::TrailingPosition);
        scale->setObjectName(QStringLiteral("bulkIndicator"));
        scale->setToolTip(QStringLiteral("Productos a granel registrados"));
    }
    body->addWidget(description);

    auto* suggestions = new QListWidget(dialog);
    suggestions->setObjectName(QStringLiteral("bulkSuggestions"));
    suggestions->setItemDelegate(new pos::RowDelegate(Icon::Scale, pos::RowDelegate::Layout::Right, 38, suggestions));
    suggestions->setMaximumWidth(340);
    suggestions->setUniformItemSizes(true);
    suggestions->setMouseTracking(true);
    suggestions->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // The list is never added to the layout, so it takes no room in the dialog; showIfFocused
    // places it by hand.
    suggestions->hide(); // floats under the description once the dialog is shown (below)

    body->addWidget(fieldLabel(QStringLiteral("Precio *"), dialog));
    QLineEdit* price = moneyField(QStringLiteral("priceField"), dialog);
    price->setAccessibleName(QStringLiteral("Precio"));
    body->addWidget(price);

    // The bulk products whose name contains the text (all for an empty text), in list order.
    auto filter = [bulk, description, suggestions] {
        const QString text = description->text().toLower();
        suggestions->clear();
        for (const BulkProduct& b : bulk) {
            if (!text.isEmpty() && !b.nombre.toLower().contains(text)) continue;
            auto* item = new QListWidgetItem(b.nombre, suggestions);
            item->setData(pos::SecondaryRole, formatMoney(b.precio_base));
            item->setData(pos::IconColorRole, theme::color(pos::kAmber));
            item->setData(Qt::UserRole, b.precio_base);
        }
    };
    // Shown while the description (or the list itself, reached with the Down key) has focus.
    // The list is guarded: focus moves while the dialog's children are being torn down too.
    // It floats over what lies below the description, as a drop-down list does, so the price
    // field and the buttons never move under the cashier's hand.
    auto showIfFocused = [description, suggestions = QPointer<QListWidget>(suggestions)] {
        if (!suggestions) return;
        QWidget* focus = QApplication::focusWidget();
        const bool focused = focus == description || focus == suggestions;
        const int rows = suggestions->count();
        QWidget* host = suggestions->parentWidget();
        // Positioned only while the description is inside the list's parent, since mapTo needs
        // that relation; otherwise only visibility is updated.
        if (focused && rows > 0 && host->isAncestorOf(description)) {
            const QPoint at = description->mapTo(host, QPoint(0, description->height() + 2));
            // At least three 38-pixel rows plus 4 pixels (118) even when little room is left below
            // the description.
            const int room = qMax(3 * 38 + 4, host->height() - at.y() - 8);
            // Height is the smallest of 220, the rows needed and the room: 2 rows give 80 pixels,
            // 10 rows would need 384 and are capped at 220 or less.
            suggestions->setGeometry(at.x(), at.y(), qMin(340, description->width()), std::min({220, rows * 38 + 4, room}));
            suggestions->raise();
        }
        suggestions->setVisible(focused && rows > 0);
    };
    auto choose = [description, price, suggestions](QListWidgetItem* item) {
        if (!item) return;
        // The base price comes from UserRole, set in the filter, and is written back to the price
        // field through amountText.
        const double base = item->data(Qt::UserRole).toDouble();
        description->setText(item->text());
        price->setText(amountText(base));
        price->setFocus();
        price->selectAll(); // typing replaces the suggested price
        suggestions->hide();
    };
    // Each edit refilters, then rechecks visibility, since the match count may have dropped to
    // zero.
    connect(description, &QLineEdit::textChanged, dialog, [filter, showIfFocused] {
        filter();
        showIfFocused();
    });
    // Focus changes anywhere in the application recheck the list, so it hides when the focus
    // leaves both the description and the list; the list as context drops the connection when it
    // is destroyed.
    connect(qApp, &QApplication::focusChanged, suggestions, [showIfFocused] { showIfFocused(); });
    connect(suggestions, &QListWidget::itemClicked, dialog, choose);
    // Filled once at start so, with an empty description, every bulk product is already listed for
    // the first focus.
    filter();

    pos::onKey(description, [price, suggestions](QKeyEvent* key) {
        if (pos::isEnter(key)) {
            price->setFocus();
            return true;
        }
        // Down moves into the list only while it is visible with rows, selecting the first one;
        // otherwise the key goes on as usual.
        if (key->key() == Qt::Key_Down && suggestions->isVisible() && suggestions->count() > 0) {
            suggestions->setFocus();
            suggestions->setCurrentRow(0);
            return true;
        }
        return false;
    });
    pos::onKey(suggestions, [choose, suggestions, description](QKeyEvent* key) {
        if (pos::isEnter(key)) {
            choose(suggestions->currentItem());
            return true;
        }
        // Escape, or Up from the first row or from no row, returns to the description, so the
        // arrows move seamlessly between field and list.
        if (key->key() == Qt::Key_Escape || (key->key() == Qt::Key_Up && suggestions->currentRow() <= 0)) {
            description->setFocus();
            return true;
        }
        return false;
    });
    // Enter in the price field confirms; validation happens in the confirm handler, not here.
    pos::onKey(price, [dialog](QKeyEvent* key) {
        if (!pos::isEnter(key)) return false;
        dialog->confirm();
        return true;
    });

    // submitManualCharge
    dialog->setOnConfirm([this, dialog, description, price] {
        // The description is trimmed, so a description of spaces counts as empty.
        const QString nombre = description->text().trimmed();
        const std::optional<double> precio = parseAmount(price->text());
        // A price that parses but rounds to 0 cents or less is refused the same as unreadable
        // text.
        if (nombre.isEmpty() || !precio || toCents(*precio) <= 0) {
            const QString refusal = QStringLiteral("Ingrese descripción y precio válido");
            // With a description present, amountHint may swap the general message for a reason
            // specific to the price text, such as the decimal-point hint the cash dialog shows.
            showNotice(dialog, nombre.isEmpty() ? refusal : amountHint(price->text(), refusal), NoticeColor::Red);
            return false;
        }
        Product manual;
        // Each manual charge gets its own id, the "manual_" prefix followed by a new value from
        // newUuid, while every manual line shares the barcode text "MANUAL".
        manual.id = QStringLiteral("manual_") + newUuid();
        manual.codigo_barras = QStringLiteral("MANUAL");
        manual.nombre = nombre;
        manual.stock = 999;
        manual.precio_compra = 0.9 * *precio;
        manual.precio_venta = *precio;
        manual.activo = true;
        // The product goes into this account's cart only; no sale is stored until the cart is
        // charged.
        container_.cartByAccountProvider(account_).addProduct(manual);
        setStatus(QStringLiteral("✓ %1 — %2 agregado").arg(nombre, formatMoney(*precio)));
        return true;
    });
    dialog->openModal();
    // Over the whole window when the dialog is drawn inside it, so a long list is not cut at the
    // dialog's edge.
    suggestions->setParent(dialog->isWindow() ? static_cast<QWidget*>(dialog) : dialog->parentWidget());
    description->setFocus();
    showIfFocused();
    return dialog;
}

AppDialog* PosAccountWorkspace::_processFiado()
{
    QList<Debt> debts;
    try {
        // The debts are read before any widget is built; if reading fails the error goes to the
        // status line and no dialog is returned.
        debts = container_.debtRepositoryProvider().getAllDebts();
    } catch (const std::exception& e) {
        setStatusError(e);
        return nullptr;
    }
    // The cart total, read once, is both the amount shown and the amount each row previews as
    // added to a debt.
    const double amount = container_.cartTotalByAccountProvider(account_).value();

    AppDialog* dialog = workspaceDialog(this, QStringLiteral("Venta a Fiado (%1)").arg(title()),
                                        QStringLiteral("Abrir Nueva Cuenta"), QStringLiteral("fiadoDialog"));
    dialog->setFixedWidth(420);
    QVBoxLayout* body = dialog->body();
    body->addWidget(pos::amountBox(QStringLiteral("Monto a agregar a fiado:"), formatMoney(amount),
                                   theme::color(pos::kAmber), dialog));

    auto* question = new QLabel(QStringLiteral("¿Qué desea hacer con esta venta?"), dialog);
    theme::setRole(question, "subtitle");
    body->addWidget(question);
    auto* tiles = new QHBoxLayout;
    tiles->setSpacing(8);
    auto* nueva = new QPushButton(makeButtonIcon(Icon::PersonAdd, theme::color(theme::kText), 18),
                                  QStringLiteral("Nueva Cuenta"), dialog);
    auto* existente = new QPushButton(makeButtonIcon(Icon::People, theme::color(theme::kText), 18),
                                      QStringLiteral("Cuenta Existente (%1)").arg(debts.size()), dialog);
    nueva->setObjectName(QStringLiteral("newAccountOption"));
    existente->setObjectName(QStringLiteral("existingAccountOption"));
    for (QPushButton* tile : {nueva, existente}) {
        tile->setIconSize(buttonIconSize(16));
        tile->setStyleSheet(QStringLiteral("QPushButton { padding: 8px 6px; } QPushButton:focus { padding: 7px 5px; }"));
        tile->setCheckable(true);
        tile->setAutoDefault(false);
        tile->setMinimumHeight(44);
        theme::setRole(tile, "segment");
        tiles->addWidget(tile, 1);
    }
    // With no debts the existing-account tile cannot be chosen, and the dialog opens in
    // new-account mode.
    existente->setEnabled(!debts.isEmpty());
    body->addLayout(tiles);

    // New account.
    auto* newBox = new QWidget(dialog);
    auto* newColumn = new QVBoxLayout(newBox);
    newColumn->setContentsMargins(0, 0, 0, 0);
    newColumn->setSpacing(6);
    newColumn->addWidget(fieldLabel(QStringLiteral("Nombre del cliente para la nueva cuenta:"), newBox));
    auto* name = new QLineEdit(newBox);
    name->setObjectName(QStringLiteral("clientNameField"));
    name->setPlaceholderText(QStringLiteral("Ej: Juan Pérez"));
    name->setAccessibleName(QStringLiteral("Nombre del cliente"));
    name->addAction(makeIcon(Icon::Person, theme::color(theme::kTextMuted), 20), QLineEdit::LeadingPosition);
    name->setMinimumHeight(44);
    newColumn->addWidget(name);
    body->addWidget(newBox);

    // Existing account.
    auto* existingBox = new QWidget(dialog);
    auto* existingColumn = new QVBoxLayout(existingBox);
    existingColumn->setContentsMargins(0, 0, 0, 0);
    existingColumn->setSpacing(6);
    existingColumn->addWidget(fieldLabel(QStringLiteral("Seleccione la cuenta a la que se sumará:"), existingBox));
    auto* search = new QLineEdit(existingBox);
    search->setObjectName(QStringLiteral("debtSearchField"));
    search->setPlaceholderText(QStringLiteral("Buscar cliente registrado..."));
    search->addAction(makeIcon(Icon::Search, theme::color(theme::kTextMuted), 20), QLineEdit::LeadingPosition);
    search->setMinimumHeight(42);
    existingColumn->addWidget(search);
    auto* list = new QListWidget(existingBox);
    list->setObjectName(QStringLiteral("debtList"));
    list->setItemDelegate(new pos::RowDelegate(Icon::Person, pos::RowDelegate::Layout::Below, 50, list));
    list->setUniformItemSizes(true);
    list->setMouseTracking(true);
    list->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    existingColumn->addWidget(list);
    auto* none = new QLabel(QStringLiteral("No se encontraron cuentas con ese nombre"), existingBox);
    none->setObjectName(QStringLiteral("noDebtsLabel"));
    theme::setRole(none, "caption");
    none->setAlignment(Qt::AlignCenter);
    existingColumn->addWidget(none);
    body->addWidget(existingBox);

    // The dialog charges only an account the cashier sees: when the search hides the selected
    // one, the selection moves to the first match; with no match nothing is selected.
    QPushButton* confirm = dialog->confirmButton();
    // Mode and selected id live in shared pointers because several lambdas copy them and must all
    // see the same value.
    auto existingMode = std::make_shared<bool>(false);
    // The first debt is preselected so the existing mode starts confirmable.
    auto selectedId = std::make_shared<QString>(debts.isEmpty() ? QString() : debts.first().id);
    auto refreshConfirm = [confirm, existingMode, selectedId] {
        // In new-account mode the button stays enabled and an empty name is refused on confirm; in
        // existing mode a selected account is needed.
        confirm->setEnabled(!*existingMode || !selectedId->isEmpty());
    };
    auto fillList = [debts, amount, search, list, none, selectedId, refreshConfirm] {
        const QString text = search->text().trimmed().toLower();
        QList<const Debt*> shown;
        for (const Debt& d : debts)
            if (text.isEmpty() || d.nombreCliente.toLower().contains(text)) shown << &d;
        const bool selectedShown = std::any_of(shown.begin(), shown.end(),
                                               [&](const Debt* d) { return d->id == *selectedId; });
        // Example: "Ana" is selected, then the search "lu" shows only "Luis" and "Lucía"; the
        // selection moves to "Luis". With no match the id becomes empty and confirm is disabled.
        if (!selectedShown) *selectedId = shown.isEmpty() ? QString() : shown.first()->id;
        // Blocks the list's signals while it is cleared and refilled, so currentItemChanged does
        // not call select and overwrite the selection chosen above.
        QSignalBlocker block(list);
        list->clear();
        for (const Debt* d : shown) {
            auto* item = new QListWidgetItem(d->nombreCliente, list);
            item->setData(Qt::UserRole, d->id);
            item->setData(pos::SecondaryRole,
                          QStringLiteral("Actual: %1  →  Nuevo: %2")
                              .arg(formatMoney(d->monto_pendiente),
                                   formatCents(addCents(toCents(d->monto_pendiente), toCents(amount)))));
            item->setData(pos::CheckedRole, d->id == *selectedId);
            item->setData(pos::IconColorRole, theme::color(pos::kAmber));
            if (d->id == *selectedId) list->setCurrentItem(item);
        }
        // 50 pixels a row plus 4, capped at 210: three rows give 154 pixels, five or more give
        // 210.
        list->setFixedHeight(qMin(210, int(list->count()) * 50 + 4));
        list->setVisible(list->count() > 0);
        none->setVisible(list->count() == 0);
        refreshConfirm();
    };
    // Moves the selection to the item's account and redraws the check mark on every row, so
    // exactly the selected row is marked.
    auto select = [list, selectedId](QListWidgetItem* item) {
        if (!item) return;
        *selectedId = item->data(Qt::UserRole).toString();
        for (int i = 0; i < list->count(); ++i)
            list->item(i)->setData(pos::CheckedRole, list->item(i)->data(Qt::UserRole).toString() == *selectedId);
    };
    connect(search, &QLineEdit::textChanged, dialog, fillList);
    connect(list, &QListWidget::itemClicked, dialog, select);
    // Current-item changes also select, so moving with the arrow keys changes the account charged,
    // not just the highlight.
    connect(list, &QListWidget::currentItemChanged, dialog, [select](QListWidgetItem* item) { select(item); });
    pos::onKey(search, [list](QKeyEvent* key) {
        if ((key->key() != Qt::Key_Down && key->key() != Qt::Key_Up) || list->count() == 0) return false;
        // Up and Down in the search field move through the list, clamped to its ends: with no
        // current row (-1), Down goes to row 0 and Up stays at 0.
        const int row = list->currentRow() + (key->key() == Qt::Key_Down ? 1 : -1);
        list->setCurrentRow(qBound(0, row, int(list->count()) - 1));
        return true;
    });
    fillList();

    // Switches between the two panels, retitles the confirm button, refreshes the list for the
    // existing mode and puts the focus in that mode's field.
    auto setMode = [=](bool existing) {
        *existingMode = existing;
        nueva->setChecked(!existing);
        existente->setChecked(existing);
        newBox->setVisible(!existing);
        existingBox->setVisible(existing);
        confirm->setText(existing ? QStringLiteral("Sumar a Cuenta") : QStringLiteral("Abrir Nueva Cuenta"));
        if (existing) fillList(); // selects the first match when nothing is selected
        refreshConfirm();
        if (existing) search->setFocus();
        else name->setFocus();
    };
    connect(nueva, &QPushButton::clicked, dialog, [setMode] { setMode(false); });
    connect(existente, &QPushButton::clicked, dialog, [setMode] { setMode(true); });

    dialog->setOnConfirm([this, dialog, confirm, name, existingMode, selectedId, debts] {
        if (!confirm->isEnabled()) return false;
        CreditAccountChoice choice;
        QString cliente;
        if (*existingMode) {
            // An existing-mode confirm with no selected account does nothing, whatever the button
            // state.
            if (selectedId->isEmpty()) return false;
            choice = CreditAccountChoice::existingAccount(*selectedId);
            for (const Debt& d : debts)
                if (d.id == *selectedId) cliente = d.nombreCliente;
        } else {
            cliente = name->text().trimmed();
            if (cliente.isEmpty()) {
                showNotice(dialog, QStringLiteral("Ingrese el nombre del cliente"), NoticeColor::Red);
                return false;
            }
            choice = CreditAccountChoice::newAccount(cliente);
        }
        // Both buttons are disabled before storing, so a second press or Enter in the name field
        // cannot store a second credit sale.
        confirm->setEnabled(false); // one press stores one sale
        dialog->cancelButton()->setEnabled(false);
        setProcessing(true);
        try {
            // The sale and its debt are stored together: neither exists without the other.
            const CreditSaleResult result = container_.salesProvider().processCreditSale(account_, choice);
            // The ticket gets no received amount, since nothing is paid now, and it gets the debt
            // the sale was added to.
            container_.ticketProvider().saleCompleted(result.sale, std::nullopt, result.debt);
            if (choice.existing) {
                setStatus(QStringLiteral("✓ Sumado a cuenta de %1").arg(result.debt.nombreCliente));
                rememberSale(result.sale.id);
                setProcessing(false);
                // As with a paid sale, the notice is shown only while the workspace is visible;
                // the notice colour differs for adding to an existing account and opening a new
                // one.
                if (isVisible())
                    showNotice(this, QStringLiteral("+%1 sumado a la cuenta de %2")
                                         .arg(formatMoney(result.sale.total), result.debt.nombreCliente),
                               theme::color(pos::kBlue));
            } else {
                setStatus(QStringLiteral("✓ Nueva cuenta fiado: %1").arg(cliente));
                rememberSale(result.sale.id);
                setProcessing(false);
                if (isVisible())
                    showNotice(this, QStringLiteral("Nueva cuenta de fiado creada (%1): %2").arg(title(), cliente),
                               theme::color(pos::kAmber));
            }
        } catch (const std::exception& e) {
            setStatusError(e);
            setProcessing(false);
        }
        focusSearch();
        // Returns true even when the sale failed, after the error has been put on the status line.
        return true;
    });
    // Enter in the name field confirms, and an empty name is then refused with a notice.
    pos::onKey(name, [dialog](QKeyEvent* key) {
        if (!pos::isEnter(key)) return false;
        dialog->confirm();
        return true;
    });

    dialog->openModal();
    // The mode is set after the dialog opens so the focus it sets lands in the shown dialog; with
    // debts present the dialog opens on the existing accounts.
    setMode(!debts.isEmpty());
    return dialog;
}
