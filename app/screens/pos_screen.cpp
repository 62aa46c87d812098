/*
 * Builds the counter screen: a header showing whether the register is open plus the second-space
 * button, and a body row holding the Cuenta 1 workspace and, while the second space is on, the
 * Cuenta 2 workspace. Provider signals drive it. Cash-session changes restyle the state line, the
 * second-space flag adds or removes workspace 1, and account 1's cart feeds the badge on the
 * button. activeAccount_ follows QApplication focus changes and is the target of scanField, the
 * function keys and F10. Every window shortcut goes through one wrapper that does nothing while
 * dialogOpen() is true.
 */
#include "screens/pos_screen.h"

#include "providers/cart_provider.h"
#include "providers/cash_provider.h"
#include "providers/provider_container.h"
#include "screens/pos_parts.h"
#include "services/ticket_service.h"
#include "widgets/app_dialog.h"
#include "widgets/app_theme.h"
#include "widgets/notice.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDialog>
#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QShortcut>
#include <QTimer>
#include <QVBoxLayout>

PosScreen::PosScreen(ProviderContainer& container, QWidget* parent) : QWidget(parent), container_(container)
{
    setObjectName(QStringLiteral("posScreen"));
    outer_ = new QVBoxLayout(this);
    outer_->setSpacing(16);

    auto* header = new QHBoxLayout;
    auto* titles = new QVBoxLayout;
    titles->setSpacing(4);
    auto* title = new QLabel(QStringLiteral("Punto de Venta"), this);
    theme::setRole(title, "title");
    titles->addWidget(title);
    auto* state = new QHBoxLayout;
    state->setSpacing(8);
    stateDot_ = new QLabel(this);
    stateDot_->setFixedSize(9, 9);
    stateText_ = new QLabel(this);
    stateText_->setObjectName(QStringLiteral("registerState"));
    state->addWidget(stateDot_);
    state->addWidget(stateText_);
    state->addStretch(1);
    titles->addLayout(state);
    header->addLayout(titles, 1);

    secondSpace_ = new QPushButton(this);
    secondSpace_->setObjectName(QStringLiteral("secondSpaceButton"));
    // autoDefault lets Enter press the button while it has focus, which is why the click handler
    // sends the focus back to a search field.
    secondSpace_->setAutoDefault(true);
    secondSpace_->setIconSize(buttonIconSize(18));
    secondSpace_->setToolTip(QStringLiteral("Ctrl+2 abre la Cuenta 2 y lleva el cursor a su campo"));
    theme::setRole(secondSpace_, "secondary");
    // The badge is a child label over the button and lets mouse events through, so clicks on it
    // still press the button.
    badge_ = new QLabel(secondSpace_);
    badge_->setObjectName(QStringLiteral("secondSpaceBadge"));
    badge_->setAlignment(Qt::AlignCenter);
    badge_->setAttribute(Qt::WA_TransparentForMouseEvents);
    badge_->setStyleSheet(QStringLiteral("background: %1; color: #1a1a1a; border-radius: 10px; font-weight: bold;"
                                         " font-size: 8pt; padding: 0 6px;")
                              .arg(theme::css(pos::kAmber)));
    badge_->hide();
    // The badge is repositioned on the button's Resize events in eventFilter, because its position
    // depends on the button's width.
    secondSpace_->installEventFilter(this);
    connect(secondSpace_, &QPushButton::clicked, this, [this] {
        ValueHolder<bool>& on = container_.secondSpaceActiveProvider();
        // The click only flips the flag; the layout change happens in refreshSecondSpace through
        // the provider's changed signal.
        on.set(!on.value());
        // The next scan's Enter must not press this button again.
        if (PosAccountWorkspace* ws = workspace(activeAccount_)) ws->focusSearch();
    });
    header->addWidget(secondSpace_, 0, Qt::AlignTop);
    outer_->addLayout(header);

    body_ = new QHBoxLayout;
    body_->setSpacing(14);
    outer_->addLayout(body_, 1);

    workspaces_[0] = new PosAccountWorkspace(container_, 0, false, this);
    workspaces_[0]->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred); // two equal halves
    body_->addWidget(workspaces_[0], 1);

    connect(&container_.cashSessionProvider(), &StateHolder::changed, this, &PosScreen::refreshRegisterState);
    connect(&container_.secondSpaceActiveProvider(), &StateHolder::changed, this, &PosScreen::refreshSecondSpace);
    // Only account 1's cart is watched, since the badge counts that cart's lines while the second
    // space is off.
    connect(&container_.cartByAccountProvider(1), &StateHolder::changed, this, &PosScreen::refreshBadge);
    connect(qApp, &QApplication::focusChanged, this, [this](QWidget*, QWidget* now) {
        // Focus landing outside both workspaces, or focus being cleared, leaves activeAccount_ as
        // it was.
        for (int i = 0; i < 2; ++i)
            if (workspaces_[i] && now && workspaces_[i]->isAncestorOf(now)) activeAccount_ = i;
    });

    auto shortcut = [this](const QKeySequence& keys, std::function<void()> action) {
        auto* s = new QShortcut(keys, this);
        // WindowShortcut makes the keys work from any widget in the window. The wrapper drops them
        // while a dialog has the keyboard, so F5 and the other keys belong to that dialog.
        s->setContext(Qt::WindowShortcut);
        connect(s, &QShortcut::activated, this, [this, action = std::move(action)] {
            if (!dialogOpen()) action();
        });
    };
    using Action = PosAccountWorkspace::Action;
    shortcut(QKeySequence(Qt::CTRL | Qt::Key_1), [this] { focusAccount(0); });
    shortcut(QKeySequence(Qt::CTRL | Qt::Key_2), [this] { focusAccount(1); });
    shortcut(QKeySequence(Qt::Key_F5), [this] { onFunctionKey(Action::Cobrar); });
    shortcut(QKeySequence(Qt::Key_F6), [this] { onFunctionKey(Action::Tarjeta); });
    shortcut(QKeySequence(Qt::Key_F7), [this] { onFunctionKey(Action::Fiado); });
    shortcut(QKeySequence(Qt::Key_F8), [this] { onFunctionKey(Action::CobroManual); });
    shortcut(QKeySequence(Qt::Key_F9), [this] { reprintLastTicket(); });

    // The first refreshes fill the header before any signal arrives. If the second-space flag is
    // already on, refreshSecondSpace creates workspace 1 here.
    refreshRegisterState();
    refreshSecondSpace();
    shortcut(QKeySequence(Qt::Key_F10), [this] {
        // F10 acts only on the active workspace; while it is null, the key does nothing.
        if (PosAccountWorkspace* ws = workspace(activeAccount_)) ws->_voidLastSale();
    });

    // The scanner types into Cuenta 1 as soon as the counter is drawn, unless the user has put
    // the focus somewhere else meanwhile.
    QPointer<QWidget> focusAtStart = QApplication::focusWidget();
    // The check waits one event-loop pass so the screen is built and shown before deciding whether
    // the user has moved the focus.
    QTimer::singleShot(0, this, [this, focusAtStart] {
        QWidget* now = QApplication::focusWidget();
        // A frame around the screen (the shell after sign-in) holding the focus is no choice of the user.
        const bool moved = now && now != focusAtStart && !isAncestorOf(now) && !now->isAncestorOf(this)
            && now->focusPolicy() != Qt::NoFocus;
        // The field is focused only when workspace 0 still exists, the focus has not moved by
        // choice, and no dialog is open.
        if (workspaces_[0] && !moved && !dialogOpen()) workspaces_[0]->focusSearch();
    });
}

QLineEdit* PosScreen::scanField() const
{
    // A workspace that was removed yields null here, so a scan falls back to Cuenta 1.
    PosAccountWorkspace* ws = workspace(activeAccount_);
    if (!ws) ws = workspace(0);
    return ws ? ws->searchField() : nullptr;
}

PosAccountWorkspace* PosScreen::workspace(int account) const
{
    // Other account numbers give null. The QPointer also gives null once its workspace is deleted.
    return account == 0 || account == 1 ? workspaces_[account].data() : nullptr;
}

QString PosScreen::badgeText() const
{
    // isVisibleTo(secondSpace_) checks the badge's own shown state relative to the button, so the
    // text is reported even while the whole screen is hidden.
    return badge_->isVisibleTo(secondSpace_) ? badge_->text() : QString();
}

QString PosScreen::registerStateText() const
{
    return stateText_->text();
}

void PosScreen::refreshRegisterState()
{
    // The register counts as open exactly when the session provider holds a value.
    const bool open = container_.cashSessionProvider().value().has_value();
    const QString color = theme::css(open ? theme::kGreen : theme::kRed);
    stateText_->setText(open ? QStringLiteral("Caja abierta") : QStringLiteral("Caja cerrada — Abra la caja para vender"));
    stateText_->setStyleSheet(QStringLiteral("color: %1; font-weight: bold;").arg(color));
    stateDot_->setStyleSheet(QStringLiteral("background: %1; border-radius: 4px;").arg(color));
}

void PosScreen::refreshSecondSpace()
{
    const bool on = container_.secondSpaceActiveProvider().value();
    // Margins tighten from 24 to 16 while two workspaces share the width.
    outer_->setContentsMargins(on ? 16 : 24, on ? 16 : 24, on ? 16 : 24, on ? 16 : 24);
    secondSpace_->setText(on ? QStringLiteral("Desactivar 2° Espacio") : QStringLiteral("Activar 2° Espacio"));
    secondSpace_->setIcon(makeButtonIcon(on ? Icon::Close : Icon::Plus, theme::color(theme::kText), 18));
    workspaces_[0]->setSideBySide(on);
    // Workspace 1 is created only when it is needed and then destroyed when the space is turned
    // off, so a reopened Cuenta 2 starts with fresh widgets.
    if (on && !workspaces_[1]) {
        workspaces_[1] = new PosAccountWorkspace(container_, 1, true, this);
        workspaces_[1]->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
        body_->addWidget(workspaces_[1], 1);
        workspaces_[1]->show();
    } else if (!on && workspaces_[1]) {
        PosAccountWorkspace* gone = workspaces_[1];
        // This has to be read before hide(), because hiding moves the focus away.
        const bool hadFocus = gone->isAncestorOf(QApplication::focusWidget());
        // The pointer is cleared first so that focus or lookup code running during hide() no
        // longer finds this workspace.
        workspaces_[1] = nullptr;
        gone->hide();
        gone->deleteLater(); // its own close button may be what turned the space off
        if (hadFocus || activeAccount_ == 1) workspaces_[0]->focusSearch();
        // Function keys and scans fall back to Cuenta 1 once Cuenta 2 is gone.
        activeAccount_ = 0;
    }
    // The badge depends on the flag too, so it is recomputed on every switch.
    refreshBadge();
}

void PosScreen::refreshBadge()
{
    const qsizetype lines = container_.cartByAccountProvider(1).value().size();
    // The badge shows only while the second space is off and Cuenta 2 still has lines. Example: 3
    // lines with the space off show "3"; with the space on, nothing is shown.
    const bool show = !container_.secondSpaceActiveProvider().value() && lines > 0;
    badge_->setText(QString::number(lines));
    badge_->setVisible(show);
    badge_->adjustSize();
    // The badge is at least 20px wide and exactly 20px high, so with the 10px radius a single
    // digit sits in a circle.
    badge_->resize(qMax(20, badge_->width()), 20);
    // Room for the badge beside the label.
    secondSpace_->setStyleSheet(show ? QStringLiteral("QPushButton { padding-right: %1px; }").arg(badge_->width() + 26)
                                     : QString());
    secondSpace_->setAccessibleDescription(show ? QStringLiteral("%1 productos en Cuenta 2").arg(lines) : QString());
    // The badge sits 12px from the button's right edge, centred vertically.
    badge_->move(secondSpace_->width() - badge_->width() - 12, (secondSpace_->height() - badge_->height()) / 2);
}

bool PosScreen::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == secondSpace_ && event->type() == QEvent::Resize)
        badge_->move(secondSpace_->width() - badge_->width() - 12, (secondSpace_->height() - badge_->height()) / 2);
    return QWidget::eventFilter(watched, event);
}

bool PosScreen::dialogOpen() const
{
    // Any dialog in this screen or any application-modal widget counts.
    if (openDialogIn(this) || QApplication::activeModalWidget()) return true;
    // This also catches a non-modal dialog holding the focus, by walking from the focus widget up
    // through its parents.
    for (QWidget* w = QApplication::focusWidget(); w; w = w->parentWidget())
        if (qobject_cast<QDialog*>(w) || qobject_cast<AppDialog*>(w)) return true;
    return false;
}

void PosScreen::focusAccount(int account)
{
    // Ctrl+2 turns the second space on first. Workspace 1 is looked up only afterwards, and if it
    // is still null, neither the active account nor the focus changes.
    if (account == 1 && !container_.secondSpaceActiveProvider().value())
        container_.secondSpaceActiveProvider().set(true);
    if (PosAccountWorkspace* ws = workspace(account)) {
        activeAccount_ = account;
        ws->focusSearch();
    }
}

void PosScreen::reprintLastTicket()
{
    // reprintLast() reports whether there was a ticket; the notice tells the cashier either way.
    if (container_.ticketProvider().reprintLast())
        showNotice(this, QStringLiteral("Reimprimiendo último ticket"), NoticeColor::Accent);
    else
        showNotice(this, QStringLiteral("No hay ticket para reimprimir"), NoticeColor::Grey);
}

void PosScreen::onFunctionKey(PosAccountWorkspace::Action action)
{
    PosAccountWorkspace* ws = workspace(activeAccount_);
    // The function keys act on Cuenta 1 when the active account's workspace no longer exists.
    if (!ws) ws = workspace(0);
    if (ws) ws->trigger(action);
}
