/*
 * The credit accounts page: it reads every account through the debt repository into state_, and
 * updateList rebuilds the DebtListModel from it and shows one of four stacked pages (spinner,
 * error, empty, list). Typing in the search and clicking a filter chip write into state_ and call
 * updateList. Unfolding a card reads only that account's sales into salesCache. Card buttons and
 * keys reach runAction, which opens the partial payment, full payment, edit, delete or write-off
 * dialog. Each dialog's confirm callback calls the repository and, on success, re-reads all
 * accounts. The callbacks reach the screen through a QPointer, so a screen already destroyed is
 * skipped.
 */
#include "screens/fiados_screen.h"

#include "core/amount.h"
#include "core/errors.h"
#include "core/format.h"
#include "providers/cash_provider.h"
#include "providers/provider_container.h"
#include "providers/reports_provider.h"
#include "providers/settings_provider.h"
#include "widgets/admin_approval.h"
#include "widgets/app_dialog.h"
#include "widgets/app_theme.h"
#include "widgets/form_field.h"
#include "widgets/icons.h"
#include "widgets/notice.h"
#include "widgets/spinner.h"

#include <QAction>
#include <QApplication>
#include <QButtonGroup>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QScrollBar>
#include <QShortcut>
#include <QStackedWidget>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

#include <memory>

namespace {

// The values are stack_ indices, so their order must match the order the constructor adds the
// pages: loading, error, empty, list.
enum Page { LoadingPage, ErrorPage, EmptyPage, ListPage };

// Payment method values passed to the repository. methodWord and methodColor treat any value other
// than kTarjeta as cash.
const QString kEfectivo = QStringLiteral("efectivo");
const QString kTarjeta = QStringLiteral("tarjeta");

// Only kTarjeta reads "Tarjeta"; every other value, the empty string included, reads "Efectivo".
QString methodWord(const QString& method)
{
    return method == kTarjeta ? QStringLiteral("Tarjeta") : QStringLiteral("Efectivo");
}

NoticeColor methodColor(const QString& method)
{
    return method == kTarjeta ? NoticeColor::Purple : NoticeColor::Green;
}

// Plain text, so a customer name holding '<' or '&' is shown literally and not read as markup. A
// null role leaves the label unthemed so the caller can style it.
QLabel* textLabel(const QString& text, const char* role, QWidget* parent)
{
    auto* label = new QLabel(text, parent);
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(true);
    if (role) theme::setRole(label, role);
    return label;
}

// A one-line money input showing "$ " before the amount.
QLineEdit* moneyField(const QString& objectName, const QString& placeholder, QWidget* parent)
{
    auto* edit = new QLineEdit(parent);
    edit->setObjectName(objectName);
    edit->setPlaceholderText(placeholder);
    // The 14 px left text margin leaves room for the "$ " label placed at x = 12, so typed digits
    // start after it.
    edit->setTextMargins(14, 0, 0, 0);
    auto* prefix = new QLabel(QStringLiteral("$ "), edit);
    prefix->setObjectName(QStringLiteral("moneyPrefix"));
    prefix->setStyleSheet(QStringLiteral("color: %1; font-weight: bold;").arg(theme::css(theme::kTextMedium)));
    // The prefix sits on top of the edit; letting mouse events pass through means a click on "$ "
    // still reaches the field.
    prefix->setAttribute(Qt::WA_TransparentForMouseEvents);
    prefix->move(12, 0);
    // Giving the prefix the edit's full height lets AlignVCenter line it up with the typed text.
    prefix->setFixedHeight(edit->sizeHint().height());
    prefix->setAlignment(Qt::AlignVCenter | Qt::AlignLeft);
    return edit;
}

// The warning shown in the payment dialogs while no register is open.
QLabel* noSessionWarning(const QString& text, QWidget* parent)
{
    auto* label = textLabel(text, nullptr, parent);
    label->setObjectName(QStringLiteral("sinCajaWarning"));
    label->setStyleSheet(QStringLiteral("color: %1; background: %2; border: 1px solid %3; border-radius: 8px;"
                                        "padding: 8px 12px;")
                             .arg(theme::css(theme::kOrange), theme::cssAlpha(theme::kOrange, 30),
                                  theme::cssAlpha(theme::kOrange, 110)));
    return label;
}

// Card payments are purple wherever they show.
void paintConfirmForMethod(QPushButton* confirm, const QString& method)
{
    // Any method but card clears the stylesheet, so switching back to cash restores the themed
    // look of the confirm button.
    if (method == kTarjeta)
        confirm->setStyleSheet(QStringLiteral("QPushButton { background: %1; } QPushButton:hover { background: %2; }")
                                   .arg(theme::css(theme::kPurple), theme::color(theme::kPurple).lighter(112).name()));
    else
        confirm->setStyleSheet(QString());
}

// Enter on a payment method option confirms the payment, as from the amount field: the
// option is a choice within the form, not an action of its own (Space or an arrow chooses).
class EnterConfirms : public QObject {
public:
    // Parented to the dialog, so the filter is freed with it.
    explicit EnterConfirms(AppDialog* dialog) : QObject(dialog), dialog_(dialog) {}

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::KeyPress) {
            const int key = static_cast<QKeyEvent*>(event)->key();
            // Enter is consumed even while confirm is disabled, so it never reaches the option
            // button or the dialog. Confirm is disabled only while a payment is being saved.
            if (key == Qt::Key_Return || key == Qt::Key_Enter) {
                if (dialog_->confirmButton()->isEnabled()) dialog_->confirm();
                return true;
            }
        }
        return QObject::eventFilter(watched, event);
    }

private:
    AppDialog* dialog_;
};

// "Método de pago:" with "Efectivo" and "Tarjeta"; the chosen one is written to method.
QWidget* methodChoice(AppDialog* dialog, const std::shared_ptr<QString>& method)
{
    // method is shared with the dialog's confirm callback; the toggle handlers below write the
    // chosen value into it.
    auto* box = new QWidget(dialog);
    auto* column = new QVBoxLayout(box);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(8);
    column->addWidget(textLabel(QStringLiteral("Método de pago:"), "fieldLabel", box));
    auto* row = new QHBoxLayout;
    row->setSpacing(8);
    auto* group = new QButtonGroup(box);
    // With an exclusive group, checking one option unchecks the other. The unchecked one emits
    // toggled(false), which its handler ignores.
    group->setExclusive(true);
    // One filter object serves both option buttons.
    auto* enterConfirms = new EnterConfirms(dialog);
    const struct {
        QString value;
        QString shown;
        Icon icon;
    } options[] = {{kEfectivo, QStringLiteral("Efectivo"), Icon::Cash}, {kTarjeta, QStringLiteral("Tarjeta"), Icon::CreditCard}};
    for (const auto& option : options) {
        const bool card = option.value == kTarjeta;
        auto* button = new QPushButton(
            makeButtonIcon(option.icon, theme::color(card ? theme::kPurpleLight : theme::kTextMedium), 18),
            option.shown, box);
        button->setObjectName(QStringLiteral("method:") + option.value);
        button->setIconSize(buttonIconSize(18));
        button->setCheckable(true);
        button->setAutoDefault(false);
        // The check is set before toggled is connected, so no handler runs for the starting
        // choice. The confirm button keeps its default look, which matches the cash value the
        // callers start with.
        button->setChecked(option.value == *method);
        theme::setRole(button, "segment");
        if (card)
            button->setStyleSheet(QStringLiteral("QPushButton:checked { background: %1; border: 1px solid %2; color: white; }"
                                                 "QPushButton:checked:focus { border: 2px solid %3; padding: 7px 13px; }")
                                      .arg(theme::cssAlpha(theme::kPurple, 80), theme::css(theme::kPurple),
                                           theme::css(theme::kPurpleLight)));
        button->installEventFilter(enterConfirms);
        group->addButton(button);
        row->addWidget(button, 1);
        // The handler copies its option's value and holds the shared method, so both stay valid
        // after the loop. Using the dialog as context disconnects it when the dialog is destroyed.
        QObject::connect(button, &QPushButton::toggled, dialog, [dialog, method, value = option.value](bool on) {
            if (!on) return;
            *method = value;
            paintConfirmForMethod(dialog->confirmButton(), value);
        });
    }
    column->addLayout(row);
    return box;
}

// One figure of the edit dialog: a caption over an amount.
QWidget* figure(const QString& caption, double amount, QRgb color, QWidget* parent)
{
    // The object name carries the caption, e.g. "figure:Abonado", so each figure can be found by
    // name.
    auto* box = new QFrame(parent);
    box->setObjectName(QStringLiteral("figure:") + caption);
    box->setProperty("figureBox", true); // the object name holds a ':', which selectors cannot match
    box->setStyleSheet(QStringLiteral("QFrame[figureBox=\"true\"] { background: %1; border: 1px solid %2; border-radius: 8px; }")
                           .arg(theme::cssAlpha(0xFFFFFFFF, 8), theme::css(theme::kDivider)));
    auto* column = new QVBoxLayout(box);
    column->setContentsMargins(12, 8, 12, 8);
    column->setSpacing(2);
    column->addWidget(textLabel(caption, "caption", box));
    // Only the amount is styled here; the caption uses the theme's "caption" role.
    auto* value = textLabel(formatMoney(amount), nullptr, box);
    value->setObjectName(QStringLiteral("figureValue"));
    value->setStyleSheet(QStringLiteral("color: %1; font-weight: bold; font-size: 11pt;").arg(theme::css(color)));
    column->addWidget(value);
    return box;
}

} // namespace

FiadosScreen::FiadosScreen(ProviderContainer& container, QWidget* parent) : QWidget(parent), container_(container)
{
    setObjectName(QStringLiteral("fiadosScreen"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(32, 28, 32, 16);
    column->setSpacing(18);

    // Heading
    auto* header = new QHBoxLayout;
    header->setSpacing(12);
    auto* title = new QLabel(QStringLiteral("Gestión de Fiados"), this);
    theme::setRole(title, "title");
    header->addWidget(title, 1);
    // Filled by updateList with what the open accounts owe, whatever the filter and search.
    total_ = new QLabel(this);
    total_->setObjectName(QStringLiteral("totalPendiente"));
    total_->setTextFormat(Qt::PlainText);
    total_->setStyleSheet(QStringLiteral("color: %1; background: %2; border: 1px solid %3; border-radius: 10px;"
                                         "padding: 8px 16px; font-weight: bold; font-size: 11pt;")
                              .arg(theme::css(theme::kOrange), theme::cssAlpha(theme::kOrange, 28),
                                   theme::cssAlpha(theme::kOrange, 120)));
    header->addWidget(total_);
    auto* refresh = new QToolButton(this);
    refresh->setObjectName(QStringLiteral("refreshButton"));
    refresh->setIcon(makeIcon(Icon::Refresh, theme::color(theme::kTextMedium), 22));
    refresh->setIconSize(QSize(22, 22));
    refresh->setToolTip(QStringLiteral("Actualizar (F5)"));
    refresh->setAccessibleName(QStringLiteral("Actualizar"));
    refresh->setFocusPolicy(Qt::StrongFocus);
    refresh->setCursor(Qt::PointingHandCursor);
    // The refresh button and F5 both re-read every account.
    connect(refresh, &QToolButton::clicked, this, &FiadosScreen::_loadDebts);
    header->addWidget(refresh);
    column->addLayout(header);

    // Search and filter chips
    auto* tools = new QHBoxLayout;
    tools->setSpacing(8);
    search_ = new QLineEdit(this);
    search_->setObjectName(QStringLiteral("searchField"));
    search_->setPlaceholderText(QStringLiteral("Buscar por nombre de cliente..."));
    search_->setToolTip(QStringLiteral("Buscar (Ctrl+F)"));
    markScanField(search_);
    search_->addAction(makeIcon(Icon::Search, theme::color(theme::kTextMuted), 20), QLineEdit::LeadingPosition);
    // The clear action shows only while there is text (see the textChanged handler).
    clearSearch_ = search_->addAction(makeIcon(Icon::Close, theme::color(theme::kTextMedium), 18), QLineEdit::TrailingPosition);
    clearSearch_->setObjectName(QStringLiteral("clearSearch"));
    clearSearch_->setToolTip(QStringLiteral("Limpiar búsqueda (Esc)"));
    clearSearch_->setVisible(false);
    // Clearing emits textChanged, which hides this action again and rebuilds the list unfiltered.
    connect(clearSearch_, &QAction::triggered, search_, &QLineEdit::clear);
    // Every keystroke updates state_.search and rebuilds the visible rows; the search is never
    // held in the model itself.
    connect(search_, &QLineEdit::textChanged, this, [this](const QString& text) {
        clearSearch_->setVisible(!text.isEmpty());
        state_.search = text;
        updateList();
    });
    // Lets eventFilter handle Escape, Down and Enter in the search field.
    search_->installEventFilter(this);
    tools->addWidget(search_, 1);
    tools->addSpacing(8);
    const struct {
        QString value;
        QString shown;
    } chips[] = {{QStringLiteral("pendientes"), QStringLiteral("Pendientes")},
                 {QStringLiteral("pagados"), QStringLiteral("Pagados")},
                 {QStringLiteral("todos"), QStringLiteral("Todos")}};
    for (const auto& chip : chips) {
        auto* button = new QPushButton(chip.shown, this);
        button->setObjectName(QStringLiteral("chip:") + chip.value);
        button->setCheckable(true);
        // Only the chip matching state_.filter's starting value ("pendientes") starts checked.
        button->setChecked(chip.value == state_.filter);
        button->setAutoDefault(true); // Enter selects it when focused, like Space
        button->setCursor(Qt::PointingHandCursor);
        theme::setRole(button, "segment");
        // The chips are checkable but not grouped. setFilter re-sets every chip's check, so
        // clicking the chip that is already checked leaves it checked instead of unchecking it.
        connect(button, &QPushButton::clicked, this, [this, value = chip.value] { setFilter(value); });
        tools->addWidget(button);
        chips_ << button;
    }
    column->addLayout(tools);

    // The list and its other states
    stack_ = new QStackedWidget(this);
    // Pages are added in Page order; stack_ starts on the loading page until the first updateList.
    auto* loading = new QWidget(stack_);
    auto* loadingLayout = new QVBoxLayout(loading);
    auto* spinner = new Spinner(loading, 36);
    spinner->setObjectName(QStringLiteral("fiadosSpinner"));
    loadingLayout->addWidget(spinner, 0, Qt::AlignCenter);
    stack_->addWidget(loading);

    auto* errorPage = new QWidget(stack_);
    auto* errorLayout = new QVBoxLayout(errorPage);
    error_ = textLabel(QString(), "error", errorPage);
    error_->setObjectName(QStringLiteral("fiadosError"));
    error_->setAlignment(Qt::AlignCenter);
    errorLayout->addWidget(error_, 0, Qt::AlignCenter);
    stack_->addWidget(errorPage);

    auto* empty = new QWidget(stack_);
    auto* emptyLayout = new QVBoxLayout(empty);
    emptyLayout->addStretch(1);
    emptyLayout->addWidget(iconLabel(Icon::CreditScore, theme::color(theme::kTextMuted), 64, empty), 0, Qt::AlignHCenter);
    auto* emptyText = textLabel(QStringLiteral("No hay fiados"), "subtitle", empty);
    emptyText->setObjectName(QStringLiteral("noFiados"));
    emptyLayout->addWidget(emptyText, 0, Qt::AlignHCenter);
    emptyLayout->addStretch(1);
    stack_->addWidget(empty);

    list_ = new DebtListView(stack_);
    // The model reads state_ by reference and only takes its visible accounts on reload, so state_
    // changes reach the rows only through updateList.
    model_ = new DebtListModel(state_, list_);
    list_->setModel(model_);
    stack_->addWidget(list_);
    column->addWidget(stack_, 1);
    // The view reports a row, but unfolding is kept by account id; rows shift whenever the filter,
    // search or a reload changes the list.
    connect(list_, &DebtListView::toggleRequested, this,
            [this](int row) { _toggleDebtExpanded(model_->debtAt(row).id); });
    connect(list_, &DebtListView::actionRequested, this, &FiadosScreen::runAction);

    // Keyboard: Tab walks search, chips, the list and refresh; F5 and Ctrl+F work anywhere here.
    setTabOrder(search_, chips_[0]);
    setTabOrder(chips_[0], chips_[1]);
    setTabOrder(chips_[1], chips_[2]);
    setTabOrder(chips_[2], list_);
    setTabOrder(list_, refresh);
    auto* reload = new QShortcut(QKeySequence(Qt::Key_F5), this);
    // Active only while the focus is on this screen or a widget inside it, so F5 and Ctrl+F on
    // other screens are left alone.
    reload->setContext(Qt::WidgetWithChildrenShortcut);
    connect(reload, &QShortcut::activated, this, &FiadosScreen::_loadDebts);
    auto* find = new QShortcut(QKeySequence(QKeySequence::Find), this);
    find->setContext(Qt::WidgetWithChildrenShortcut);
    connect(find, &QShortcut::activated, this, [this] {
        search_->setFocus(Qt::ShortcutFocusReason);
        search_->selectAll();
    });

    // The first read; until it returns, stack_ stays on the loading page.
    _loadDebts();
}

bool FiadosScreen::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == search_ && event->type() == QEvent::KeyPress) {
        const auto* key = static_cast<QKeyEvent*>(event);
        switch (key->key()) {
        case Qt::Key_Escape:
            // With the search already empty, Escape is left to the field and whatever handles it
            // beyond.
            if (search_->text().isEmpty()) break;
            search_->clear();
            return true;
        case Qt::Key_Down:
        case Qt::Key_Return:
        case Qt::Key_Enter:
            // From the search straight to the accounts it found.
            if (model_->rowCount() == 0) break;
            list_->setFocus(Qt::OtherFocusReason);
            // Row 0 is selected only when nothing is current, so returning to the list keeps the
            // account last chosen there.
            if (!list_->currentIndex().isValid()) list_->setCurrentIndex(model_->index(0));
            return true;
        default: break;
        }
    }
    return QWidget::eventFilter(watched, event);
}

void FiadosScreen::setFilter(const QString& filter)
{
    state_.filter = filter;
    // Chips are matched by object name, "chip:" plus the filter value, as set in the constructor.
    for (QPushButton* chip : chips_) chip->setChecked(chip->objectName() == QStringLiteral("chip:") + filter);
    updateList();
}

DebtCard FiadosScreen::cardOf(const QString& debtId) const
{
    // An account the filter or search hides, or an unknown id, yields an empty default card.
    const int row = model_->rowOf(debtId);
    return row < 0 ? DebtCard() : model_->cardAt(row);
}

void FiadosScreen::updateList()
{
    // Uses totalPendiente, which ignores filter and search, so the badge always shows the whole
    // open debt.
    total_->setText(QStringLiteral("Total pendiente: ") + formatMoney(state_.totalPendiente()));

    // The cashier keeps their place: the same account stays current, the list where it was.
    const QModelIndex before = list_->currentIndex();
    // The current account is remembered by id as well as by row, because reloading can move or
    // drop its row.
    const QString currentId = before.isValid() ? before.data(DebtListModel::IdRole).toString() : QString();
    const int currentRow = before.isValid() ? before.row() : -1;
    const int scroll = list_->verticalScrollBar()->value();
    model_->reload();
    // Lays the items out now, so the scroll bar's range fits the new rows before the old scroll
    // position is put back.
    list_->doItemsLayout();
    list_->verticalScrollBar()->setValue(scroll);
    int row = model_->rowOf(currentId);
    // If the current account is gone (e.g. it was row 5 and got paid under "pendientes") and 3
    // rows remain, the current row becomes qMin(5, 2) = 2. If nothing was current, row stays -1
    // and no row is made current.
    if (row < 0 && currentRow >= 0 && model_->rowCount() > 0) row = qMin(currentRow, model_->rowCount() - 1);
    if (row >= 0) {
        list_->setCurrentIndex(model_->index(row));
        // Keeps the chosen account in view even if the restored scroll position would hide it.
        list_->scrollTo(model_->index(row));
    }

    // Loading wins over an error, and an error wins over the list. After a failed read the model
    // still holds the last good accounts, but the error page covers them.
    if (state_.loading) {
        stack_->setCurrentIndex(LoadingPage);
    } else if (!state_.loadError.isEmpty()) {
        error_->setText(state_.loadError);
        stack_->setCurrentIndex(ErrorPage);
    } else {
        // Captured before the page switch, because hiding the list page takes the focus from it;
        // if the list emptied, the search takes the focus.
        const bool listHadFocus = list_->hasFocus();
        stack_->setCurrentIndex(model_->rowCount() == 0 ? EmptyPage : ListPage);
        if (listHadFocus && model_->rowCount() == 0) search_->setFocus(Qt::OtherFocusReason);
    }
}

void FiadosScreen::_loadDebts()
{
    // The read is synchronous, so the list is not swapped for the spinner meanwhile: hiding it
    // would throw the keyboard focus off the current account.
    state_.loading = true;
    try {
        // state_.accounts is replaced only when the read returns, so a throwing read keeps the
        // last good accounts.
        state_.accounts = container_.debtRepositoryProvider().getAllDebts();
        state_.loadError.clear();
    } catch (const std::exception& e) {
        // The accounts of the last good read stay; the list says why this one failed.
        state_.loadError = QStringLiteral("Error: ") + errorText(e);
        state_.loading = false;
        // No details read is in progress after a failed read, so no card is left showing one.
        state_.detailsLoading.clear();
        updateList();
        return;
    }
    DebtRepository& repository = container_.debtRepositoryProvider();
    // Sales are re-read only for unfolded accounts present in the new read, so their details match
    // the fresh amounts. Sales are stored under the account id but read by its id_venta.
    for (const Debt& d : state_.accounts) {
        if (!state_.expanded.contains(d.id)) continue;
        // Set and cleared around the synchronous read, so the set is empty after the loop whether
        // the read succeeded or failed.
        state_.detailsLoading.insert(d.id);
        try {
            state_.salesCache.insert(d.id, repository.getDebtSalesWithItems(d.id_venta));
            state_.detailsError.remove(d.id);
        } catch (const std::exception& e) {
            // A failed read records its error but keeps the sales cached from before.
            state_.detailsError.insert(d.id, QStringLiteral("Error: ") + errorText(e));
        }
        state_.detailsLoading.remove(d.id);
    }
    state_.loading = false;
    updateList();
}

void FiadosScreen::_toggleDebtExpanded(const QString& debtId)
{
    // Looks the row up by id each time, because a filtered-out account has no row and is skipped.
    // The new size hint and the immediate layout apply the card's new height at once, and scrollTo
    // keeps the card in view.
    auto relayout = [this, &debtId] {
        const int row = model_->rowOf(debtId);
        if (row < 0) return;
        model_->rowChanged(row);
        list_->cardDelegate()->heightChanged(model_->index(row));
        list_->doItemsLayout();
        list_->scrollTo(model_->index(row));
    };
    if (state_.expanded.contains(debtId)) {
        state_.expanded.remove(debtId); // the sales read stay cached
        relayout();
        return;
    }
    QString idVenta;
    // Searches all accounts, not only the visible ones, for the sales id to read.
    for (const Debt& d : state_.accounts)
        if (d.id == debtId) idVenta = d.id_venta;
    state_.expanded.insert(debtId);
    state_.detailsLoading.insert(debtId);
    // Any earlier failure is cleared, so the card shows the loading state rather than an old
    // error.
    state_.detailsError.remove(debtId);
    // Lays out once with the loading flag set and again after the read, with its sales or its
    // error.
    relayout();
    // Only this account's sales are read.
    try {
        // On failure the previously cached sales stay; only the error is added.
        state_.salesCache.insert(debtId, container_.debtRepositoryProvider().getDebtSalesWithItems(idVenta));
    } catch (const std::exception& e) {
        state_.detailsError.insert(debtId, QStringLiteral("Error: ") + errorText(e));
    }
    state_.detailsLoading.remove(debtId);
    relayout();
}

void FiadosScreen::runAction(int row, DebtAction action)
{
    // The row comes from the view and may no longer exist after a reload, so out-of-range rows are
    // ignored.
    if (row < 0 || row >= model_->rowCount()) return;
    // A copy, not a reference into the model: the dialogs reload the list, which replaces the
    // model's rows.
    const Debt debt = model_->debtAt(row);
    switch (action) {
    case DebtAction::Abonar:
        // A paid account takes no payment or edit even if its key is pressed; only Eliminar runs
        // for every account.
        if (!debt.pagado) _showAbonoDialog(debt);
        break;
    case DebtAction::PagarTodo:
        if (!debt.pagado) _payFull(debt);
        break;
    case DebtAction::Editar:
        if (!debt.pagado) _showEditDialog(debt);
        break;
    case DebtAction::Eliminar: _confirmDelete(debt); break;
    }
}

void FiadosScreen::keepKeyboardHere()
{
    // After the dialog hands the focus back: a list that emptied (the last pending account
    // settled or deleted) cannot hold it, so the search takes it.
    QTimer::singleShot(0, this, [this] {
        QWidget* focus = QApplication::focusWidget();
        // A visible focusable widget other than the screen itself keeps the focus. Otherwise the
        // list takes it while its page is shown, and the search takes it when the list is hidden.
        if (focus && focus->isVisible() && focus != this && focus->focusPolicy() != Qt::NoFocus) return;
        if (list_->isVisible()) list_->setFocus(Qt::OtherFocusReason);
        else search_->setFocus(Qt::OtherFocusReason);
    });
}

void FiadosScreen::afterChange(const QString& sessionId)
{
    // Queued first but runs after the reload below, once the page for the new list is chosen.
    keepKeyboardHere();
    // The session id is empty when no register was open when the dialog opened, and for edits;
    // then no cash movements are reloaded.
    if (!sessionId.isEmpty()) {
        try {
            container_.cashMovementsProvider().loadMovements(sessionId);
        } catch (const std::exception& e) {
            // A failure to reload movements is shown, but the accounts are still re-read.
            showErrorNotice(this, e);
        }
    }
    _loadDebts();
}

AppDialog* FiadosScreen::_showAbonoDialog(const Debt& debt)
{
    // The register and the card setting are read once, when the dialog opens. The method stays
    // cash unless the card choice is shown and picked.
    const std::optional<CashSession> session = container_.cashSessionProvider().value();
    const bool cardEnabled = container_.cardPaymentEnabledProvider().value();
    auto method = std::make_shared<QString>(kEfectivo);

    auto* dialog = new AppDialog(this, QStringLiteral("Registrar Abono"), QStringLiteral("Registrar Abono"));
    dialog->setObjectName(QStringLiteral("abonoDialog"));
    dialog->setMinimumWidth(420);
    auto* client = textLabel(QStringLiteral("Cliente: ") + debt.nombreCliente, "subtitle", dialog);
    client->setObjectName(QStringLiteral("abonoCliente"));
    dialog->body()->addWidget(client);
    auto* pending = textLabel(QStringLiteral("Pendiente: ") + formatMoney(debt.monto_pendiente), nullptr, dialog);
    pending->setObjectName(QStringLiteral("abonoPendiente"));
    pending->setStyleSheet(QStringLiteral("color: %1; font-weight: bold; font-size: 12pt;").arg(theme::css(theme::kOrange)));
    dialog->body()->addWidget(pending);
    // Without an open register, the payment is still recorded; the warning only says it will not
    // appear in cash movements.
    if (!session)
        dialog->body()->addWidget(
            noSessionWarning(QStringLiteral("Sin caja abierta. El abono NO se registrará en movimientos de caja."), dialog));
    dialog->body()->addWidget(textLabel(QStringLiteral("Monto del abono"), "fieldLabel", dialog));
    QLineEdit* amount = moneyField(QStringLiteral("montoAbono"), QStringLiteral("0.00"), dialog);
    dialog->body()->addWidget(amount);
    if (cardEnabled) dialog->body()->addWidget(methodChoice(dialog, method));

    const QPointer<FiadosScreen> self(this);
    ProviderContainer& container = container_;
    // Captured now, so the movements reloaded afterwards are those of the register open when the
    // dialog opened.
    const QString sessionId = session ? session->id : QString();
    auto busy = std::make_shared<bool>(false);
    dialog->setOnConfirm([self, &container, debt, amount, method, sessionId, busy, dialog] {
        if (*busy) return false; // one press, one payment
        const std::optional<double> monto = parseAmount(amount->text());
        // Amounts are compared in whole cents, so a value rounding to 0 cents or less is rejected.
        if (!monto || toCents(*monto) <= 0) {
            showNotice(dialog, amountHint(amount->text(), QStringLiteral("Monto inválido")), NoticeColor::Red);
            return false;
        }
        // Both sides are in cents, e.g. pending 150.00 against a typed 150.50 compares 15050 >
        // 15000 and is refused. Typing back exactly the pending amount compares equal and passes.
        if (toCents(*monto) > toCents(debt.monto_pendiente)) {
            showNotice(dialog, QStringLiteral("El abono no puede ser mayor a lo pendiente: máximo %1")
                                   .arg(formatMoney(debt.monto_pendiente)),
                       NoticeColor::Red);
            return false;
        }
        *busy = true;
        dialog->confirmButton()->setEnabled(false);
        try {
            container.debtRepositoryProvider().addAbono(debt.id, *method, *monto);
        } catch (const std::exception& e) {
            *busy = false;
            dialog->confirmButton()->setEnabled(true);
            showErrorNotice(dialog, e);
            return false;
        }
        // If the screen is gone, the payment is still saved and the dialog still closes; only the
        // reload and the notice are skipped.
        if (self) {
            self->afterChange(sessionId);
            showNotice(self, QStringLiteral("Abono de ") + formatMoney(*monto) + QStringLiteral(" registrado (") +
                                 methodWord(*method) + QLatin1Char(')'),
                       methodColor(*method));
        }
        return true;
    });
    dialog->openModal();
    amount->setFocus(Qt::OtherFocusReason);
    return dialog;
}

AppDialog* FiadosScreen::_payFull(const Debt& debt)
{
    const std::optional<CashSession> session = container_.cashSessionProvider().value();
    const bool cardEnabled = container_.cardPaymentEnabledProvider().value();
    auto method = std::make_shared<QString>(kEfectivo);

    auto* dialog = new AppDialog(this, QStringLiteral("Pago Completo"), QStringLiteral("Confirmar Pago"));
    dialog->setObjectName(QStringLiteral("payFullDialog"));
    dialog->setMinimumWidth(420);
    auto* question = textLabel(QStringLiteral("¿Marcar como pagado el fiado de %1 (%2)?")
                                   .arg(debt.nombreCliente, formatMoney(debt.monto_pendiente)),
                               "subtitle", dialog);
    question->setObjectName(QStringLiteral("dialogText"));
    dialog->body()->addWidget(question);
    if (!session)
        dialog->body()->addWidget(
            noSessionWarning(QStringLiteral("Sin caja abierta. El pago NO se registrará en movimientos de caja."), dialog));
    if (cardEnabled) dialog->body()->addWidget(methodChoice(dialog, method));

    const QPointer<FiadosScreen> self(this);
    ProviderContainer& container = container_;
    const QString sessionId = session ? session->id : QString();
    auto busy = std::make_shared<bool>(false);
    dialog->setOnConfirm([self, &container, debt, method, sessionId, busy, dialog] {
        if (*busy) return false; // one press, one payment
        *busy = true;
        dialog->confirmButton()->setEnabled(false);
        try {
            container.debtRepositoryProvider().markAsPaid(debt.id, *method);
        } catch (const std::exception& e) {
            *busy = false;
            dialog->confirmButton()->setEnabled(true);
            showErrorNotice(dialog, e);
            return false;
        }
        if (self) {
            self->afterChange(sessionId);
            showNotice(self, debt.nombreCliente + QStringLiteral(" marcado como pagado (") + methodWord(*method) +
                                 QLatin1Char(')'),
                       methodColor(*method));
        }
        return true;
    });
    dialog->openModal();
    // Focus starts on the confirm button, so Enter confirms at once.
    dialog->confirmButton()->setFocus(Qt::OtherFocusReason);
    return dialog;
}

AppDialog* FiadosScreen::_showEditDialog(const Debt& debt)
{
    auto* dialog = new AppDialog(this, QStringLiteral("Editar — ") + debt.nombreCliente, QStringLiteral("Guardar Cambios"));
    dialog->setObjectName(QStringLiteral("editDebtDialog"));
    dialog->setMinimumWidth(460);

    auto* figures = new QHBoxLayout;
    figures->setSpacing(8);
    figures->addWidget(figure(QStringLiteral("Original"), debt.monto_original, theme::kText, dialog), 1);
    // Paid so far is worked out in cents, e.g. original 100.00 and pending 35.50 give 10000 − 3550
    // = 6450, shown as 64.50.
    figures->addWidget(figure(QStringLiteral("Abonado"),
                              fromCents(toCents(debt.monto_original) - toCents(debt.monto_pendiente)),
                              theme::kGreen, dialog),
                       1);
    figures->addWidget(figure(QStringLiteral("Pendiente"), debt.monto_pendiente, theme::kOrange, dialog), 1);
    dialog->body()->addLayout(figures);

    dialog->body()->addWidget(textLabel(QStringLiteral("Nombre del cliente"), "fieldLabel", dialog));
    auto* name = new QLineEdit(debt.nombreCliente, dialog);
    name->setObjectName(QStringLiteral("nombreField"));
    name->setPlaceholderText(QStringLiteral("Nombre"));
    dialog->body()->addWidget(name);
    dialog->body()->addWidget(textLabel(QStringLiteral("Agregar productos al fiado"), "fieldLabel", dialog));
    QLineEdit* amount = moneyField(QStringLiteral("montoField"), QStringLiteral("0.00 (vacío = sin cambio)"), dialog);
    dialog->body()->addWidget(amount);
    dialog->body()->addWidget(textLabel(QStringLiteral("El monto se sumará a lo que ya debe el cliente."), "caption", dialog));

    const QPointer<FiadosScreen> self(this);
    ProviderContainer& container = container_;
    auto busy = std::make_shared<bool>(false);
    dialog->setOnConfirm([self, &container, id = debt.id, name, amount, busy, dialog] {
        if (*busy) return false;
        const QString nombre = name->text().trimmed();
        // An empty name leaves the dialog open, with no notice.
        if (nombre.isEmpty()) return false;
        // Empty means no change; anything typed must be an amount, or the cashier would
        // believe a charge was added when only the name was saved.
        std::optional<double> monto;
        if (!amount->text().trimmed().isEmpty()) {
            const std::optional<double> typed = parseAmount(amount->text());
            if (!typed) {
                showNotice(dialog, amountHint(amount->text(), QStringLiteral("Monto inválido")), NoticeColor::Red);
                return false;
            }
            // A parsable amount of 0 cents or less is dropped, so only the name is saved and no
            // charge notice is shown.
            if (toCents(*typed) > 0) monto = typed;
        }
        *busy = true;
        dialog->confirmButton()->setEnabled(false);
        try {
            // monto is empty when no amount is added, so the repository receives only the name
            // change.
            container.debtRepositoryProvider().updateDebt(id, monto, nombre);
        } catch (const std::exception& e) {
            *busy = false;
            dialog->confirmButton()->setEnabled(true);
            showErrorNotice(dialog, e);
            return false;
        }
        if (self) {
            // Adding to the debt moves no cash, so no register movements are reloaded.
            self->afterChange(QString());
            if (monto)
                showNotice(self, QStringLiteral("+") + formatMoney(*monto) + QStringLiteral(" agregado al fiado de ") + nombre,
                           NoticeColor::Green);
        }
        return true;
    });
    dialog->openModal();
    name->setFocus(Qt::OtherFocusReason);
    return dialog;
}

AppDialog* FiadosScreen::_confirmDelete(const Debt& debt)
{
    // Any amount still owed, down to one cent, turns deleting into writing the debt off. Only
    // fully settled accounts are deleted.
    if (toCents(debt.monto_pendiente) > 0) return _confirmWriteOff(debt);
    const QPointer<FiadosScreen> self(this);
    ProviderContainer& container = container_;
    const QString id = debt.id;
    AppDialog* dialog = deleteConfirmDialog(
        this, QStringLiteral("Eliminar Fiado"), QStringLiteral("¿Eliminar el fiado de \"%1\"?").arg(debt.nombreCliente),
        [self, &container, id] {
            container.debtRepositoryProvider().deleteDebt(id); // a failure keeps the dialog open
            if (!self) return;
            // The deleted id's unfolded state and cached sales are dropped, so a reused or stale
            // id finds nothing left over.
            self->state_.expanded.remove(id);
            self->state_.salesCache.remove(id);
            self->_loadDebts();
            self->keepKeyboardHere();
        });
    dialog->setObjectName(QStringLiteral("deleteDebtDialog"));
    return dialog;
}

AppDialog* FiadosScreen::_confirmWriteOff(const Debt& debt)
{
    const QPointer<FiadosScreen> self(this);
    ProviderContainer& container = container_;
    const QString id = debt.id;
    auto* dialog = new AppDialog(this, QStringLiteral("Condonar saldo"), QStringLiteral("Condonar saldo"),
                                 AppDialog::Tone::Danger);
    dialog->setObjectName(QStringLiteral("writeOffDialog"));
    dialog->body()->addWidget(textLabel(QStringLiteral("¿Condonar los %1 que debe \"%2\"? El fiado queda saldado y "
                                                       "se registra quién, cuándo y por qué.")
                                            .arg(formatMoney(debt.monto_pendiente), debt.nombreCliente),
                                        "subtitle", dialog));
    dialog->body()->addWidget(textLabel(QStringLiteral("Motivo"), "fieldLabel", dialog));
    auto* reason = new QLineEdit(dialog);
    reason->setObjectName(QStringLiteral("writeOffReason"));
    reason->setAccessibleName(QStringLiteral("Motivo"));
    reason->setMaxLength(200);
    dialog->body()->addWidget(reason);
    // Confirming asks for an administrator's approval before anything is written off.
    auto* approval = new AdminApproval(dialog, container);
    approval->setTabOrder({reason});
    // The approval callback may run after the dialog is gone, so it reaches the dialog through
    // this guard.
    const QPointer<AppDialog> guard(dialog);
    // All values are copied into the callback except the container, which is held by reference.
    dialog->setOnConfirm([=, &container]() -> bool {
        const QString motivo = reason->text().trimmed();
        // The reason is required before approval is asked; an empty one returns the focus to the
        // field.
        if (motivo.isEmpty()) {
            showNotice(dialog, QStringLiteral("El motivo es obligatorio"), NoticeColor::Red);
            reason->setFocus();
            return false;
        }
        approval->run([=, &container](const QString& userId, const QString& authorizerId) {
            double forgiven = 0;
            try {
                // The write-off is the administrator's decision: it is recorded under their name.
                forgiven = container.debtRepositoryProvider().writeOff(id, authorizerId, motivo);
            } catch (const std::exception& e) {
                if (guard) showErrorNotice(guard, e);
                return;
            }
            Q_UNUSED(userId);
            // The dialog closes only here, after a successful write-off; a failed one leaves it
            // open with the error shown.
            if (guard) guard->accept();
            if (!self) return;
            self->state_.salesCache.remove(id);
            self->_loadDebts();
            self->keepKeyboardHere();
            showNotice(self, QStringLiteral("Saldo condonado: %1").arg(formatMoney(forgiven)), NoticeColor::Orange);
        });
        // Always false: closing is left to the approval callback, so a cancelled approval or a
        // failed write-off keeps the dialog open.
        return false;
    });
    dialog->setFocusCancelOnOpen(true);
    dialog->openModal();
    return dialog;
}
