/*
 * Runs the cash register screen, which switches between an opening card, shown while no session is
 * open, and the open-session page with balance chips, a withdrawal form and the movement list.
 * Changes in the session and movement providers drive it: onSessionChanged picks the page and asks
 * for the session's movements once, then onMovementsChanged filters the shared list and
 * refreshTotals recomputes the chips from the repository. Opening and withdrawing run
 * synchronously behind a BusyButton and recheck a QPointer to the screen afterwards. Closing goes
 * through a confirmation, then doClose, which closes the session, clears the movements and prints,
 * and finally a deferred summary dialog.
 */
#include "screens/cash_screen.h"

#include "core/amount.h"
#include "core/errors.h"
#include "core/format.h"
#include "models/user.h"
#include "providers/auth_provider.h"
#include "providers/cash_provider.h"
#include "providers/provider_container.h"
#include "repositories/cash_repository.h"
#include "services/ticket_service.h"
#include "widgets/app_dialog.h"
#include "widgets/app_theme.h"
#include "widgets/form_field.h"
#include "widgets/movement_list.h"
#include "widgets/notice.h"
#include "widgets/spinner.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QStackedWidget>
#include <QTimer>
#include <QVBoxLayout>

namespace {

// Colour of the "Caja Abierta" check mark and of its tinted round badge in the session card.
const QRgb kOpenGreen = 0xFF66BB6A;

// Plain text keeps captions and amounts from being read as rich text, and the role property lets
// the theme style the label.
QLabel* textLabel(const QString& text, const char* role, QWidget* parent)
{
    auto* label = new QLabel(text, parent);
    label->setTextFormat(Qt::PlainText);
    theme::setRole(label, role);
    return label;
}

// The buddy links the caption to the field it names.
QLabel* fieldLabel(const QString& text, QWidget* buddy, QWidget* parent)
{
    QLabel* label = textLabel(text, "fieldLabel", parent);
    label->setBuddy(buddy);
    return label;
}

// A money field: "$ " drawn before the digits, numeric keyboard on touch screens.
QLineEdit* amountEdit(const QString& name, const QString& accessibleName, QWidget* parent)
{
    auto* edit = new QLineEdit(parent);
    edit->setObjectName(name);
    edit->setAccessibleName(accessibleName);
    edit->setPlaceholderText(QStringLiteral("0.00"));
    // Qt::ImhFormattedNumbersOnly asks a touch keyboard for digits and separators, but it does not
    // limit what parseAmount later receives.
    edit->setInputMethodHints(Qt::ImhFormattedNumbersOnly);
    edit->setMinimumHeight(42);
    auto* prefix = new QLabel(QStringLiteral("$"), edit);
    prefix->setStyleSheet(QStringLiteral("color: %1; font-weight: bold;").arg(theme::css(theme::kTextMuted)));
    // Clicks on the "$" pass through to the edit underneath, so pressing the prefix still places
    // the cursor.
    prefix->setAttribute(Qt::WA_TransparentForMouseEvents);
    // A layout inside the edit draws the prefix over the edit's left padding, 12 px from its edge.
    auto* inside = new QHBoxLayout(edit);
    inside->setContentsMargins(12, 0, 0, 0);
    inside->addWidget(prefix);
    inside->addStretch(1);
    // Typed digits start past the prefix's width plus 4 px, so the "$" never overlaps the text.
    edit->setTextMargins(prefix->sizeHint().width() + 4, 0, 0, 0);
    return edit;
}

// While a store call runs its button is disabled and shows a spinner; both are cleared
// whatever the outcome, and a second press cannot start the call again.
class BusyButton {
public:
    // Focus is recorded before disabling, because a disabled button gives the focus away.
    explicit BusyButton(QPushButton* button) : button_(button), hadFocus_(button->hasFocus())
    {
        button_->setEnabled(false);
        spinner_ = new Spinner(button_, 18, Qt::white);
        spinner_->setObjectName(QStringLiteral("busySpinner"));
        // The spinner sits 30 px from the button's right edge and is centred vertically: on a 44
        // px high button it is placed at (44 - 18) / 2 = 13.
        spinner_->move(button_->width() - 30, (button_->height() - 18) / 2);
        spinner_->show();
    }
    ~BusyButton()
    {
        // If the spinner went away with its button, the QPointer is null and deleting it does
        // nothing.
        delete spinner_;
        if (!button_) return;
        button_->setEnabled(true);
        // Disabling moved the keyboard focus away; a keyboard user stays on the button.
        if (hadFocus_ && button_->isVisible()) button_->setFocus(Qt::OtherFocusReason);
    }
    BusyButton(const BusyButton&) = delete;
    BusyButton& operator=(const BusyButton&) = delete;

private:
    // QPointer members let the destructor run safely even when the button was destroyed during the
    // call.
    QPointer<QPushButton> button_;
    bool hadFocus_;
    QPointer<Spinner> spinner_;
};

// Enter in a one-line field presses the form's button.
void submitOnEnter(QLineEdit* edit, QWidget* context, const std::function<void()>& action)
{
    // The connection is tied to the context, so it ends when the screen is destroyed.
    QObject::connect(edit, &QLineEdit::returnPressed, context, action);
}

} // namespace

CashScreen::CashScreen(ProviderContainer& container, QWidget* parent) : QWidget(parent), container_(container)
{
    setObjectName(QStringLiteral("cashScreen"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(32, 28, 32, 24);
    column->setSpacing(20);

    auto* heading = new QHBoxLayout;
    heading->setSpacing(12);
    heading->addWidget(iconLabel(Icon::Wallet, theme::color(theme::kSecondary), 30, this));
    heading->addWidget(textLabel(QStringLiteral("Gestión de Caja"), "title", this), 1);
    column->addLayout(heading);

    // A window narrower or lower than the page scrolls it instead of being held wide.
    auto* scroll = new QScrollArea(this);
    scroll->setObjectName(QStringLiteral("cashScroll"));
    // With a resizable widget, the page fills the viewport when there is room and scrolls only
    // when there is not.
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setFocusPolicy(Qt::NoFocus); // no invisible Tab stop; Tab brings the focused field into view
    // The two pages sit in one stack, and onSessionChanged switches between them by widget rather
    // than by index.
    pages_ = new QStackedWidget(scroll);
    openPage_ = _buildOpenSessionCard();
    sessionPage_ = _buildSessionPage();
    pages_->addWidget(openPage_);
    pages_->addWidget(sessionPage_);
    scroll->setWidget(pages_);
    column->addWidget(scroll, 1);

    // Both providers notify the screen. A session change can switch pages, while a movement change
    // only redraws the list and the totals.
    connect(&container_.cashSessionProvider(), &StateHolder::changed, this, &CashScreen::onSessionChanged);
    connect(&container_.cashMovementsProvider(), &StateHolder::changed, this, &CashScreen::onMovementsChanged);
    // The first call shows the right page for a session that is already open when the screen is
    // built.
    onSessionChanged();
}

QWidget* CashScreen::_buildOpenSessionCard()
{
    auto* page = new QWidget(this);
    auto* center = new QVBoxLayout(page);
    center->addStretch(1);

    auto* card = new QFrame(page);
    card->setObjectName(QStringLiteral("openSessionCard"));
    theme::setRole(card, "card");
    card->setFixedWidth(420);
    auto* layout = new QVBoxLayout(card);
    layout->setContentsMargins(36, 32, 36, 32);
    layout->setSpacing(12);

    auto* icon = new QLabel(card);
    icon->setFixedSize(72, 72);
    icon->setAlignment(Qt::AlignCenter);
    icon->setPixmap(iconPixmap(Icon::LockOpen, theme::color(theme::kSecondary), 38));
    icon->setStyleSheet(QStringLiteral("background: %1; border-radius: 36px;").arg(theme::cssAlpha(theme::kAccent, 40)));
    layout->addWidget(icon, 0, Qt::AlignHCenter);
    layout->addSpacing(4);
    QLabel* title = textLabel(QStringLiteral("Abrir Caja"), "heading", card);
    layout->addWidget(title, 0, Qt::AlignHCenter);
    layout->addWidget(textLabel(QStringLiteral("Ingrese el monto inicial"), "subtitle", card), 0, Qt::AlignHCenter);
    layout->addSpacing(8);

    openingAmount_ = amountEdit(QStringLiteral("openingAmountField"), QStringLiteral("Monto inicial"), card);
    layout->addWidget(openingAmount_);
    layout->addSpacing(4);
    openButton_ = new QPushButton(makeButtonIcon(Icon::LockOpen, Qt::white), QStringLiteral("Abrir Caja"), card);
    openButton_->setObjectName(QStringLiteral("openSessionButton"));
    openButton_->setIconSize(buttonIconSize());
    openButton_->setMinimumHeight(44);
    openButton_->setAutoDefault(true); // Enter presses it when focused, like Space
    layout->addWidget(openButton_);

    center->addWidget(card, 0, Qt::AlignHCenter);
    center->addStretch(2);

    // Both the button and Enter in the amount field call _openSession, whose enabled check stops a
    // second call while one is running.
    connect(openButton_, &QPushButton::clicked, this, &CashScreen::_openSession);
    submitOnEnter(openingAmount_, this, [this] { _openSession(); });
    return page;
}

QWidget* CashScreen::_buildSessionPage()
{
    auto* page = new QWidget(this);
    auto* column = new QVBoxLayout(page);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(18);
    column->addWidget(_buildSessionInfoCard());
    auto* row = new QHBoxLayout;
    row->setSpacing(18);
    row->addWidget(_buildWithdrawalForm(), 0);
    row->addWidget(_buildMovementsList(), 1);
    column->addLayout(row, 1);
    return page;
}

QWidget* CashScreen::_buildSessionInfoCard()
{
    auto* card = new QFrame(this);
    card->setObjectName(QStringLiteral("sessionCard"));
    theme::setRole(card, "card");
    auto* layout = new QVBoxLayout(card);
    layout->setContentsMargins(22, 16, 22, 18);
    layout->setSpacing(14);

    auto* top = new QHBoxLayout;
    top->setSpacing(10);
    auto* check = new QLabel(card);
    check->setFixedSize(30, 30);
    check->setAlignment(Qt::AlignCenter);
    check->setPixmap(iconPixmap(Icon::Check, theme::color(kOpenGreen), 18));
    check->setStyleSheet(QStringLiteral("background: %1; border-radius: 15px;").arg(theme::cssAlpha(kOpenGreen, 45)));
    top->addWidget(check);
    QLabel* open = textLabel(QStringLiteral("Caja Abierta"), "heading", card);
    top->addWidget(open);
    top->addSpacing(6);
    openedAt_ = textLabel(QString(), "subtitle", card);
    openedAt_->setObjectName(QStringLiteral("openedAtLabel"));
    top->addWidget(openedAt_);
    top->addStretch(1);
    closeButton_ = new QPushButton(makeButtonIcon(Icon::Lock, Qt::white), QStringLiteral("Cerrar Caja"), card);
    closeButton_->setObjectName(QStringLiteral("closeSessionButton"));
    closeButton_->setIconSize(buttonIconSize());
    closeButton_->setAutoDefault(true);
    theme::setRole(closeButton_, "danger");
    // The returned dialog is not needed here, because the dialog handles the confirmation on its
    // own.
    connect(closeButton_, &QPushButton::clicked, this, [this] { _closeSession(); });
    top->addWidget(closeButton_);
    layout->addLayout(top);

    auto* chips = new QHBoxLayout;
    chips->setSpacing(12);
    chips->addWidget(_balanceChip(QStringLiteral("Monto Inicial"), false, card), 1);
    chips->addWidget(_balanceChip(QStringLiteral("Cobros Efectivo"), false, card), 1);
    chips->addWidget(_balanceChip(QStringLiteral("Cobros Tarjeta"), false, card), 1);
    chips->addWidget(_balanceChip(QStringLiteral("Salidas"), false, card), 1);
    chips->addWidget(_balanceChip(QStringLiteral("Efectivo en Caja"), true, card), 1);
    layout->addLayout(chips);
    return card;
}

QWidget* CashScreen::_balanceChip(const QString& caption, bool emphasised, QWidget* parent)
{
    auto* chip = new QFrame(parent);
    chip->setObjectName(QStringLiteral("balanceChip"));
    chip->setAttribute(Qt::WA_StyledBackground);
    // The emphasised chip, "Efectivo en Caja", uses the accent tone with a stronger fill and
    // border, and the others use the muted tone.
    const QRgb tone = emphasised ? theme::kAccent : theme::kTextMuted;
    chip->setStyleSheet(QStringLiteral("QFrame#balanceChip { background: %1; border: 1px solid %2; border-radius: 10px; }")
                            .arg(theme::cssAlpha(tone, emphasised ? 40 : 16), theme::cssAlpha(tone, emphasised ? 150 : 50)));
    auto* layout = new QVBoxLayout(chip);
    layout->setContentsMargins(14, 10, 14, 10);
    layout->setSpacing(2);
    layout->addWidget(textLabel(caption, "caption", chip));
    auto* value = new QLabel(formatMoney(0), chip);
    // refreshTotals finds each value by this "chip:" name, so the captions given in
    // _buildSessionInfoCard must match the ones it looks up, character for character.
    value->setObjectName(QStringLiteral("chip:") + caption);
    value->setTextFormat(Qt::PlainText);
    value->setProperty("emphasised", emphasised);
    value->setStyleSheet(emphasised ? QStringLiteral("color: white; font-size: 15pt; font-weight: bold;")
                                    : QStringLiteral("color: %1; font-size: 12pt;").arg(theme::css(theme::kText)));
    layout->addWidget(value);
    return chip;
}

QWidget* CashScreen::_buildWithdrawalForm()
{
    auto* card = new QFrame(this);
    card->setObjectName(QStringLiteral("withdrawalPanel"));
    theme::setRole(card, "card");
    card->setFixedWidth(320);
    auto* layout = new QVBoxLayout(card);
    layout->setContentsMargins(20, 18, 20, 20);
    layout->setSpacing(8);

    auto* head = new QHBoxLayout;
    head->setSpacing(8);
    head->addWidget(iconLabel(Icon::ArrowUp, theme::color(0xFFEF5350), 20, card));
    head->addWidget(textLabel(QStringLiteral("Salida de Dinero"), "heading", card), 1);
    layout->addLayout(head);
    layout->addSpacing(6);

    withdrawalAmount_ = amountEdit(QStringLiteral("withdrawalAmountField"), QStringLiteral("Monto"), card);
    layout->addWidget(fieldLabel(QStringLiteral("Monto *"), withdrawalAmount_, card));
    layout->addWidget(withdrawalAmount_);
    layout->addSpacing(4);
    withdrawalReason_ = new QLineEdit(card);
    withdrawalReason_->setObjectName(QStringLiteral("withdrawalReasonField"));
    withdrawalReason_->setAccessibleName(QStringLiteral("Motivo"));
    withdrawalReason_->setMinimumHeight(42);
    layout->addWidget(fieldLabel(QStringLiteral("Motivo *"), withdrawalReason_, card));
    layout->addWidget(withdrawalReason_);
    layout->addSpacing(4);
    withdrawalDescription_ = new QPlainTextEdit(card);
    withdrawalDescription_->setObjectName(QStringLiteral("withdrawalDescriptionField"));
    withdrawalDescription_->setAccessibleName(QStringLiteral("Descripción"));
    withdrawalDescription_->setTabChangesFocus(true); // Tab leaves the field, as in every other field
    // The description box is fixed to two text lines plus 22 px for its padding and border.
    const int lines = withdrawalDescription_->fontMetrics().lineSpacing() * 2;
    withdrawalDescription_->setFixedHeight(lines + 22);
    withdrawalDescription_->setStyleSheet(
        QStringLiteral("QPlainTextEdit { background: %1; color: %2; border: 1px solid #3a3e50; border-radius: 8px; padding: 4px 6px; }"
                       "QPlainTextEdit:focus { border: 2px solid %3; padding: 3px 5px; }")
            .arg(theme::css(theme::kInput), theme::css(theme::kText), theme::css(theme::kAccent)));
    layout->addWidget(fieldLabel(QStringLiteral("Descripción (opcional)"), withdrawalDescription_, card));
    layout->addWidget(withdrawalDescription_);
    layout->addSpacing(10);
    withdrawButton_ = new QPushButton(makeButtonIcon(Icon::ArrowUp, Qt::white), QStringLiteral("Registrar Salida"), card);
    withdrawButton_->setObjectName(QStringLiteral("withdrawButton"));
    withdrawButton_->setIconSize(buttonIconSize());
    withdrawButton_->setMinimumHeight(44);
    withdrawButton_->setAutoDefault(true);
    theme::setRole(withdrawButton_, "danger");
    layout->addWidget(withdrawButton_);
    layout->addStretch(1);

    connect(withdrawButton_, &QPushButton::clicked, this, &CashScreen::_addWithdrawal);
    // Enter in either one-line field submits the form. The description box takes Enter as a line
    // break instead.
    submitOnEnter(withdrawalAmount_, this, [this] { _addWithdrawal(); });
    submitOnEnter(withdrawalReason_, this, [this] { _addWithdrawal(); });
    return card;
}

QWidget* CashScreen::_buildMovementsList()
{
    auto* card = new QFrame(this);
    card->setObjectName(QStringLiteral("movementsPanel"));
    theme::setRole(card, "card");
    auto* layout = new QVBoxLayout(card);
    layout->setContentsMargins(16, 18, 16, 12);
    layout->setSpacing(10);
    auto* head = new QHBoxLayout;
    head->setContentsMargins(4, 0, 0, 0);
    head->setSpacing(8);
    head->addWidget(iconLabel(Icon::Receipt, theme::color(theme::kSecondary), 20, card));
    head->addWidget(textLabel(QStringLiteral("Movimientos"), "heading", card), 1);
    layout->addLayout(head);
    movements_ = new MovementList(card);
    // The list always keeps room for at least three movement rows.
    movements_->setMinimumHeight(3 * MovementDelegate::kRowHeight);
    layout->addWidget(movements_, 1);
    return card;
}

void CashScreen::onSessionChanged()
{
    const std::optional<CashSession>& session = container_.cashSessionProvider().value();
    if (!session) {
        // Forgetting the last requested id lets the next session that opens request its movements.
        loadedSessionId_.clear();
        pages_->setCurrentWidget(openPage_);
    } else {
        // The opening time is refreshed every time the session changes, including on the first
        // call from the constructor.
        openedAt_->setText(QStringLiteral("Apertura: ") + formatTimeText(session->fechaApertura));
        pages_->setCurrentWidget(sessionPage_);
        // The shared list may be empty or hold another session's movements: read this
        // session's once while the page is shown; an empty result is not asked for again.
        const QList<CashMovement>& shown = container_.cashMovementsProvider().value();
        // Only the first row is checked, because the list is assumed to belong to a single
        // session. An empty list never counts as current.
        const bool current = !shown.isEmpty() && shown.first().id_caja_sesion == session->id;
        // loadedSessionId_ stops a repeated request when the result is empty. For example, with
        // session A open, the first call sets it to A and schedules the read; the read returns no
        // rows; the next session change finds the list empty but the id already A, so no new read
        // is made.
        if (!current && loadedSessionId_ != session->id) {
            loadedSessionId_ = session->id;
            const QString id = session->id;
            // The read waits for the event loop, after the page has been drawn. The id is copied,
            // so the lambda does not depend on the session object.
            QTimer::singleShot(0, this, [this, id] {
                const std::optional<CashSession>& now = container_.cashSessionProvider().value();
                // By the time the timer fires, the register may have been closed or another
                // session opened, and then the read is dropped.
                if (!now || now->id != id) return;
                try {
                    container_.cashMovementsProvider().loadMovements(id);
                } catch (const std::exception& e) {
                    // The list shows the failure in place as well as in a notice, instead of
                    // looking like an empty session.
                    movements_->setError(errorText(e));
                    showErrorNotice(this, e);
                }
            });
        }
        // The current list is drawn at once, filtered to this session, without waiting for the
        // deferred read.
        onMovementsChanged();
    }
    // Focus is set after the page switch has settled, so the page being shown is the one that gets
    // it.
    QTimer::singleShot(0, this, &CashScreen::focusFirstField);
}

void CashScreen::onMovementsChanged()
{
    const std::optional<CashSession>& session = container_.cashSessionProvider().value();
    if (!session) return;
    QList<CashMovement> list = container_.cashMovementsProvider().value();
    // Rows of another session (the list is shared) are not this drawer's.
    if (!list.isEmpty() && list.first().id_caja_sesion != session->id) list.clear();
    movements_->setMovements(list);
    refreshTotals();
}

void CashScreen::refreshTotals()
{
    const std::optional<CashSession>& session = container_.cashSessionProvider().value();
    if (!session) return;
    auto chip = [this](const QString& caption) { return findChild<QLabel*>(QStringLiteral("chip:") + caption); };
    // The opening amount comes from the session itself and is shown even if the repository reads
    // below fail.
    chip(QStringLiteral("Monto Inicial"))->setText(formatMoney(session->monto_inicial));
    CashRepository& repository = container_.cashRepositoryProvider();
    double cash = 0, card = 0, out = 0;
    // The three totals are read one after another, and a failure in any of them marks all four
    // derived chips as unknown.
    try {
        cash = repository.getSessionCashSalesTotal(session->id);
        card = repository.getSessionCardSalesTotal(session->id);
        out = repository.getSessionWithdrawals(session->id);
    } catch (const std::exception& e) {
        // Unknown figures are shown as unknown, never as a drawer holding $0.00.
        for (const char* caption : {"Cobros Efectivo", "Cobros Tarjeta", "Salidas", "Efectivo en Caja"})
            chip(QString::fromUtf8(caption))->setText(QStringLiteral("—"));
        showErrorNotice(this, e);
        return;
    }
    chip(QStringLiteral("Cobros Efectivo"))->setText(formatMoney(cash));
    chip(QStringLiteral("Cobros Tarjeta"))->setText(formatMoney(card));
    chip(QStringLiteral("Salidas"))->setText(formatMoney(out));
    // The sum is done in whole cents and card sales are left out, since they never enter the
    // drawer. For example, 200.00 opening + 150.50 cash - 30.25 withdrawn gives 20000 + 15050 -
    // 3025 = 32025 cents.
    const qint64 drawer = toCents(session->monto_inicial) + toCents(cash) - toCents(out);
    QLabel* inDrawer = chip(QStringLiteral("Efectivo en Caja"));
    inDrawer->setText(formatCents(drawer));
    // More taken out than the drawer holds: the figure turns red.
    inDrawer->setStyleSheet(QStringLiteral("color: %1; font-size: 15pt; font-weight: bold;")
                                .arg(drawer < 0 ? QStringLiteral("#ef5350") : QStringLiteral("white")));
}

void CashScreen::focusFirstField()
{
    // The menu entry that opened the page hands the keyboard on; a dialog open over the window,
    // or a control the user went to meanwhile, keeps it.
    if (openDialogIn(this)) return;
    // A window with no focused widget goes on to set the focus.
    const QWidget* focused = window()->focusWidget();
    if (focused && !isAncestorOf(focused) && !focused->objectName().startsWith(QLatin1String("nav:"))) return;
    // With a session open, the withdrawal amount is the first field, and otherwise the opening
    // amount is.
    QLineEdit* first = container_.cashSessionProvider().value() ? withdrawalAmount_ : openingAmount_;
    if (first->isVisible()) first->setFocus(Qt::OtherFocusReason); // never from a page being replaced
}

void CashScreen::_openSession()
{
    // The button is disabled only while BusyButton holds it, and Enter in the field still arrives
    // here, so this check stops a second call.
    if (!openButton_->isEnabled()) return; // a call is already running
    const std::optional<double> amount = parseAmount(openingAmount_->text());
    if (!amount) {
        showNotice(this, amountHint(openingAmount_->text(), QStringLiteral("Ingrese un monto válido")), NoticeColor::Red);
        return;
    }
    const std::optional<User>& user = container_.authProvider().value();
    // Without a signed-in user, nothing happens and no notice is shown.
    if (!user) return;
    const QString userId = user->id;
    // The store call is synchronous and can trigger signals, so the screen's survival is checked
    // after it.
    QPointer<CashScreen> self(this);
    {
        BusyButton busy(openButton_);
        try {
            container_.cashSessionProvider().openSession(userId, *amount);
        } catch (const std::exception& e) {
            if (self) showErrorNotice(this, e);
            return;
        }
    }
    if (!self) return;
    // Runs only after the store has accepted the session, never after a failed open.
    container_.ticketProvider().drawerForCash();
    openingAmount_->clear();
    showNotice(this, QStringLiteral("Caja abierta"), NoticeColor::Green);
}

void CashScreen::_addWithdrawal()
{
    if (!withdrawButton_->isEnabled()) return; // a call is already running
    const std::optional<CashSession> session = container_.cashSessionProvider().value();
    if (!session) return;
    const std::optional<double> amount = parseAmount(withdrawalAmount_->text());
    // Unlike the opening amount, which may be zero, a withdrawal must come to more than zero
    // cents.
    if (!amount || toCents(*amount) <= 0) {
        showNotice(this, amountHint(withdrawalAmount_->text(), QStringLiteral("Ingrese un monto válido")),
                   NoticeColor::Red);
        return;
    }
    // A reason made only of spaces counts as empty.
    const QString motivo = withdrawalReason_->text().trimmed();
    if (motivo.isEmpty()) {
        showNotice(this, QStringLiteral("El motivo es obligatorio"), NoticeColor::Red);
        return;
    }
    const std::optional<User>& user = container_.authProvider().value();
    if (!user) return;
    const QString userId = user->id;
    const QString text = withdrawalDescription_->toPlainText().trimmed();
    // An empty description is sent as no value rather than as an empty string.
    const std::optional<QString> descripcion = text.isEmpty() ? std::nullopt : std::optional<QString>(text);
    QPointer<CashScreen> self(this);
    {
        BusyButton busy(withdrawButton_);
        try {
            container_.cashMovementsProvider().addMovement(descripcion, session->id, userId, motivo, *amount);
        } catch (const std::exception& e) {
            if (self) showErrorNotice(this, e);
            return;
        }
    }
    if (!self) return;
    container_.ticketProvider().drawerForCash();
    withdrawalAmount_->clear();
    withdrawalReason_->clear();
    withdrawalDescription_->clear();
    // The cursor goes back to the amount, ready for the next withdrawal.
    withdrawalAmount_->setFocus(Qt::OtherFocusReason);
    showNotice(this, QStringLiteral("Salida registrada"), NoticeColor::Green);
}

AppDialog* CashScreen::_closeSession()
{
    // The confirmation lambda holds a QPointer, so confirming after the screen is gone does
    // nothing.
    QPointer<CashScreen> self(this);
    AppDialog* dialog = confirmDialog(this, QStringLiteral("Cerrar Caja"), QStringLiteral("¿Está seguro de cerrar la caja?"),
                                      QStringLiteral("Cerrar"), AppDialog::Tone::Danger, [self] {
                                          if (self) self->doClose();
                                      },
                                      true); // opens on "Cancelar": no stray Enter closes the register
    dialog->setObjectName(QStringLiteral("closeSessionDialog"));
    // The dialog is returned so callers can reach it. The screen itself does not keep it.
    return dialog;
}

void CashScreen::doClose()
{
    CashClosingSummary summary;
    try {
        const std::optional<User>& user = container_.authProvider().value();
        // Without a signed-in user, the close is requested with an empty user id.
        summary = container_.cashSessionProvider().closeSession(user ? user->id : QString());
    } catch (const std::exception& e) {
        // The session stays open and no summary is shown.
        showErrorNotice(this, e);
        return;
    }
    // Movements are cleared only after the store has closed the session.
    container_.cashMovementsProvider().clearMovements();
    // The register is closed whatever the printer does.
    try {
        container_.ticketProvider().printClosing(summary.sessionId);
    } catch (const std::exception& e) {
        showErrorNotice(this, e);
    }
    // Opened once the confirmation has gone, so the summary keeps the focus.
    QTimer::singleShot(0, this, [this, summary] { _showSummary(summary); });
}

AppDialog* CashScreen::_showSummary(const CashClosingSummary& summary)
{
    AppDialog* dialog = AppDialog::information(this, QStringLiteral("Resumen de Caja"));
    dialog->setObjectName(QStringLiteral("cashSummaryDialog"));
    dialog->setMinimumWidth(400);

    // Each row puts a caption and a right-aligned amount in the dialog's body. Bold rows are for
    // the final figures, and the object name marks each value.
    auto _sumRow = [dialog](const QString& caption, double amount, bool bold, const char* name) {
        auto* row = new QHBoxLayout;
        auto* label = new QLabel(caption, dialog);
        auto* value = new QLabel(formatMoney(amount), dialog);
        value->setObjectName(QString::fromLatin1(name));
        value->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        const QString style = bold ? QStringLiteral("color: white; font-weight: bold; font-size: 11pt;")
                                   : QStringLiteral("color: %1;").arg(theme::css(theme::kTextMedium));
        label->setStyleSheet(style);
        value->setStyleSheet(style);
        row->addWidget(label, 1);
        row->addWidget(value);
        dialog->body()->addLayout(row);
    };
    dialog->body()->setSpacing(10);
    // The "Corte" line appears only when the closing summary carries a number.
    if (summary.numeroCorte) {
        auto* number = new QLabel(QStringLiteral("Corte N.º %1").arg(*summary.numeroCorte), dialog);
        number->setObjectName(QStringLiteral("sumCorte"));
        number->setStyleSheet(QStringLiteral("color: %1;").arg(theme::css(theme::kTextMedium)));
        dialog->body()->addWidget(number);
    }
    _sumRow(QStringLiteral("Monto inicial"), summary.value(QStringLiteral("montoInicial")), false, "sumMontoInicial");
    _sumRow(QStringLiteral("Cobros en efectivo"), summary.value(QStringLiteral("ventasEfectivo")), false, "sumEfectivo");
    _sumRow(QStringLiteral("Cobros con tarjeta"), summary.value(QStringLiteral("ventasTarjeta")), false, "sumTarjeta");
    // Credit given and collected, as the closing ticket prints them.
    std::optional<ClosingRecord> credit;
    // The credit figures are extra: a failure is only logged, and both rows are left out instead
    // of blocking the summary.
    try {
        credit = container_.ticketProvider().closingRecord(summary.sessionId);
    } catch (const std::exception& e) {
        qWarning("Caxora: fiado del corte: %s", e.what());
    }
    if (credit) {
        _sumRow(QStringLiteral("Fiado otorgado"), credit->fiadoOtorgado, false, "sumFiadoOtorgado");
        _sumRow(QStringLiteral("Fiado cobrado"), credit->fiadoCobrado, false, "sumFiadoCobrado");
    }
    _sumRow(QStringLiteral("Salidas de efectivo"), summary.value(QStringLiteral("salidas")), false, "sumSalidas");
    auto* line = new QFrame(dialog);
    theme::setRole(line, "divider");
    dialog->body()->addWidget(line);
    // Shown alongside the card total, which is the same "ventasTarjeta" figure as the row above,
    // repeated as a final figure.
    _sumRow(QStringLiteral("Efectivo esperado en caja"), summary.value(QStringLiteral("montoEsperado")), true,
            "sumEsperado");
    _sumRow(QStringLiteral("Total en cuenta tarjeta"), summary.value(QStringLiteral("ventasTarjeta")), true,
            "sumCuentaTarjeta");

    dialog->openModal();
    // Focus goes to the button after the dialog has opened, so Enter dismisses the summary.
    dialog->confirmButton()->setFocus();
    return dialog;
}
