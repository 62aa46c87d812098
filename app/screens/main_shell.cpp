/*
 * Runs the signed-in part of the app: a side menu on the left and the chosen screen on the right.
 * The menu lists the entries of a fixed table that the signed-in user's role allows. `rebuild`
 * recomputes that list when the auth state changes, and `buildMenu` throws away and recreates the
 * whole menu widget on every selection, collapse, store-name or backup-warning change, restoring
 * scroll position and focus afterwards. `showSelectedScreen` swaps the content, keeping screens of
 * entries marked `kept` in `kept_` and deleting the rest. Alt+digit shortcuts, a scan router and a
 * custom Tab order (menu first, then screen) serve the keyboard, and `_logout` stops listening to
 * auth before signing out and emitting `signedOut`.
 */
#include "screens/main_shell.h"

#include "core/errors.h"
#include "models/user.h"
#include "providers/auth_provider.h"
#include "providers/backup_provider.h"
#include "providers/provider_container.h"
#include "providers/settings_provider.h"
#include "screens/cash_history_screen.h"
#include "screens/activity_log_screen.h"
#include "screens/cash_screen.h"
#include "screens/employees_screen.h"
#include "screens/fiados_screen.h"
#include "screens/inventory_screen.h"
#include "screens/pos_screen.h"
#include "screens/reports_screen.h"
#include "screens/sales_history_screen.h"
#include "screens/settings_screen.h"
#include "services/ticket_service.h"
#include "widgets/app_dialog.h"
#include "widgets/app_theme.h"
#include "widgets/elided_label.h"
#include "widgets/form_field.h"
#include "widgets/notice.h"
#include "widgets/scan_router.h"

#include <QApplication>
#include <QTimer>
#include <QAbstractButton>
#include <QFrame>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollArea>
#include <QScrollBar>
#include <QShortcut>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

// Factory used as each entry's `make`, so every row of the table holds the same function type
// whatever screen class it builds.
template <class S>
QWidget* screen(ProviderContainer& container)
{
    return new S(container);
}

// A side-menu entry: icon and label, highlighted when selected.
class NavButton : public QAbstractButton {
public:
    // `entry_` is a reference into the table returned by `shellEntries`, a function-local static,
    // so it outlives every button built from it.
    NavButton(const ShellEntry& entry, bool selected, bool collapsed, QWidget* parent)
        : QAbstractButton(parent), entry_(entry), selected_(selected), collapsed_(collapsed)
    {
        // The "nav:" + label object name is how `selectEntry` and `buildMenu` find this button
        // again after the menu has been rebuilt.
        setObjectName(QStringLiteral("nav:") + entry.label);
        setText(entry.label);
        setAccessibleName(entry.label);
        const int number = shellEntryNumber(entry);
        // Only entries among the first ten of the table get a key hint, e.g. the fifth reads
        // "Historial Caja (Alt+5)" and the tenth "Bitácora (Alt+0)".
        setToolTip(number >= 0 ? QStringLiteral("%1 (Alt+%2)").arg(entry.label).arg(number) : entry.label);
        setCursor(Qt::PointingHandCursor);
        setFocusPolicy(Qt::StrongFocus);
        // Same value as the minimum height of the entry scroll area, so at least one whole entry
        // always fits.
        setFixedHeight(44);
        setAttribute(Qt::WA_Hover);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        // Half-pixel inset puts the 1-pixel outline on pixel centres so it is drawn sharp rather
        // than blurred over two pixels.
        const QRectF r = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
        if (selected_) {
            p.setPen(QPen(QColor(74, 144, 217, 140), 1));
            p.setBrush(QColor(74, 144, 217, 45));
            p.drawRoundedRect(r, 10, 10);
        } else if (underMouse()) {
            p.setPen(Qt::NoPen);
            p.setBrush(QColor(255, 255, 255, 12));
            p.drawRoundedRect(r, 10, 10);
        }
        // The focus ring is drawn on top of whichever fill was chosen, so keyboard focus stays
        // visible on the selected entry too.
        if (hasFocus()) {
            p.setPen(QPen(theme::color(theme::kSecondary), 2));
            p.setBrush(Qt::NoBrush);
            p.drawRoundedRect(QRectF(rect()).adjusted(1, 1, -1, -1), 10, 10);
        }
        const QColor iconColor = selected_ ? theme::color(theme::kSecondary) : theme::color(theme::kTextMuted);
        const int iconSize = 22;
        // Collapsed, the icon is centred in the button; expanded, it sits 14 pixels from the left
        // edge.
        const int iconX = collapsed_ ? (width() - iconSize) / 2 : 14;
        p.drawPixmap(iconX, (height() - iconSize) / 2, iconPixmap(entry_.icon, iconColor, iconSize));
        // Collapsed buttons show the icon only; the label remains in the tooltip and accessible
        // name.
        if (collapsed_) return;
        QFont f = font();
        f.setBold(selected_);
        p.setFont(f);
        p.setPen(selected_ ? QColor(Qt::white) : theme::color(theme::kTextMedium));
        // The text starts 12 pixels after the icon, at 14 + 22 + 12 = 48, and keeps 8 pixels clear
        // on the right, where it is elided.
        const QRect textRect = rect().adjusted(iconX + iconSize + 12, 0, -8, 0);
        p.drawText(textRect, Qt::AlignVCenter | Qt::AlignLeft,
                   QFontMetrics(f).elidedText(entry_.label, Qt::ElideRight, textRect.width()));
    }

    void keyPressEvent(QKeyEvent* event) override
    {
        // Enter and Return click like Space; every other key, Space included, goes to the base
        // class.
        if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
            click();
            return;
        }
        QAbstractButton::keyPressEvent(event);
    }

    void focusInEvent(QFocusEvent* event) override
    {
        QAbstractButton::focusInEvent(event);
        // The entries scroll in a short window: the one the keyboard reached is brought into view.
        for (QWidget* p = parentWidget(); p; p = p->parentWidget())
            if (auto* scroll = qobject_cast<QScrollArea*>(p)) {
                scroll->ensureWidgetVisible(this, 0, 4);
                break;
            }
    }

private:
    const ShellEntry& entry_;
    bool selected_;
    bool collapsed_;
};

// The store name in the menu header: cut with an ellipsis; a double-click asks for a new name.
// It never takes the keyboard focus, so no stray Enter (a scanner's) can open that dialog.
class StoreNameLabel : public QWidget {
public:
    // `onActivate` runs on any double-click, whichever mouse button.
    StoreNameLabel(std::function<void()> onActivate, QWidget* parent)
        : QWidget(parent), onActivate_(std::move(onActivate))
    {
        setObjectName(QStringLiteral("storeName"));
        setFocusPolicy(Qt::NoFocus);
        setToolTip(QStringLiteral("Doble clic para cambiar el nombre"));
        // A small minimum lets the header layout squeeze the name next to the logo and collapse
        // button; painting then elides it.
        setMinimumWidth(20);
        setFixedHeight(28);
        QFont f = font();
        f.setBold(true);
        f.setPointSizeF(10.5);
        setFont(f);
    }
    void setName(const QString& name)
    {
        name_ = name;
        setAccessibleName(name);
        update();
    }
    QString name() const { return name_; }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::white);
        const QRect textRect = rect().adjusted(4, 0, -4, 0);
        p.drawText(textRect, Qt::AlignVCenter | Qt::AlignLeft,
                   fontMetrics().elidedText(name_, Qt::ElideRight, textRect.width()));
    }
    void mouseDoubleClickEvent(QMouseEvent*) override { onActivate_(); }

private:
    std::function<void()> onActivate_;
    QString name_;
};

// The round badge with the user's initial.
class InitialBadge : public QWidget {
public:
    // The caller passes the letter already chosen, so the badge only draws it.
    InitialBadge(const QString& letter, QWidget* parent) : QWidget(parent), letter_(letter)
    {
        setObjectName(QStringLiteral("userBadge"));
        setFixedSize(36, 36);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(theme::color(theme::kAccent));
        p.drawEllipse(rect());
        QFont f = font();
        f.setBold(true);
        f.setPointSizeF(12);
        p.setFont(f);
        p.setPen(Qt::white);
        p.drawText(rect(), Qt::AlignCenter, letter_);
    }

private:
    QString letter_;
};

// The backup warning in the menu: the whole reason, wrapped (a long path breaks at its
// separators); Enter, Space or a click lead to Ajustes.
class BackupWarning : public QFrame {
    Q_OBJECT
public:
    // When collapsed, only the icon is added; the full text remains reachable through the tooltip
    // and accessible name.
    BackupWarning(const QString& text, bool collapsed, QWidget* parent) : QFrame(parent)
    {
        setObjectName(QStringLiteral("backupWarning"));
        setAccessibleName(text);
        setToolTip(text);
        setFocusPolicy(Qt::StrongFocus);
        setCursor(Qt::PointingHandCursor);
        setAttribute(Qt::WA_StyledBackground);
        setStyleSheet(QStringLiteral("QFrame#backupWarning { background: %1; border: 1px solid %2; border-radius: 10px; }"
                                     "QFrame#backupWarning:focus { border: 2px solid %3; }")
                          .arg(theme::cssAlpha(theme::kOrange, 30), theme::cssAlpha(theme::kOrange, 140),
                               theme::css(theme::kSecondary)));
        auto* row = new QHBoxLayout(this);
        row->setContentsMargins(8, 8, 8, 8);
        row->setSpacing(8);
        row->addWidget(iconLabel(Icon::Warning, theme::color(theme::kOrange), 18, this), 0, Qt::AlignTop);
        if (collapsed) return;
        QString breakable = text;
        // A zero-width space after each separator gives word wrap a place to break inside a long
        // path without changing what is shown.
        breakable.replace(QLatin1Char('/'), QStringLiteral("/\u200B")).replace(QLatin1Char('\\'), QStringLiteral("\\\u200B"));
        auto* label = new QLabel(breakable, this);
        label->setWordWrap(true);
        // Plain text, so characters such as < or & in a path are shown as they are.
        label->setTextFormat(Qt::PlainText);
        label->setStyleSheet(QStringLiteral("color: %1; font-size: 9pt; background: transparent; border: none;")
                                 .arg(theme::css(theme::kOrange)));
        row->addWidget(label, 1);
    }

signals:
    void activated();

protected:
    void mouseReleaseEvent(QMouseEvent* event) override
    {
        // Only a release inside the frame counts, so pressing and dragging off it cancels.
        if (rect().contains(event->position().toPoint())) emit activated();
    }
    void keyPressEvent(QKeyEvent* event) override
    {
        switch (event->key()) {
        case Qt::Key_Return:
        case Qt::Key_Enter:
        case Qt::Key_Space:
            emit activated();
            return;
        default:
            QFrame::keyPressEvent(event);
        }
    }
};

// Shared maker for the header and footer tool buttons; the object name is what `setCollapsed` and
// the focus restore in `buildMenu` look up.
QToolButton* menuButton(Icon icon, const QString& toolTip, const QString& name, QWidget* parent)
{
    auto* button = new QToolButton(parent);
    button->setObjectName(name);
    button->setIcon(makeIcon(icon, theme::color(theme::kTextMedium), 22));
    button->setIconSize(QSize(22, 22));
    button->setToolTip(toolTip);
    button->setAccessibleName(toolTip);
    button->setCursor(Qt::PointingHandCursor);
    button->setFocusPolicy(Qt::StrongFocus);
    return button;
}

// The divider's look comes entirely from the theme role.
QFrame* divider(QWidget* parent)
{
    auto* line = new QFrame(parent);
    theme::setRole(line, "divider");
    return line;
}

} // namespace

// Matches by address, not label: table index 0–8 gives 1–9 and index 9 gives 0 through `% 10`; any
// later entry, or a copy not living in the table, gives -1.
int shellEntryNumber(const ShellEntry& entry)
{
    const std::vector<ShellEntry>& entries = shellEntries();
    for (size_t i = 0; i < entries.size() && i < 10; ++i)
        if (&entries[i] == &entry) return int(i + 1) % 10;
    return -1;
}

// Table order is menu order and also fixes the Alt digits.
const std::vector<ShellEntry>& shellEntries()
{
    // Entries without a screen (make == nullptr) are not offered yet.
    static const std::vector<ShellEntry> entries = {
        {QStringLiteral("POS"), Icon::PointOfSale, false, screen<PosScreen>},
        {QStringLiteral("Inventario"), Icon::Inventory, false, screen<InventoryScreen>, true},
        {QStringLiteral("Caja"), Icon::Wallet, false, screen<CashScreen>},
        {QStringLiteral("Fiados"), Icon::CreditScore, false, screen<FiadosScreen>},
        {QStringLiteral("Historial Caja"), Icon::History, true, screen<CashHistoryScreen>},
        {QStringLiteral("Historial Ventas"), Icon::Receipt, true, screen<SalesHistoryScreen>},
        {QStringLiteral("Reportes"), Icon::BarChart, true, screen<ReportsScreen>},
        {QStringLiteral("Empleados"), Icon::People, true, screen<EmployeesScreen>},
        {QStringLiteral("Ajustes"), Icon::Settings, true, screen<SettingsScreen>},
        {QStringLiteral("Bitácora"), Icon::Log, true, screen<ActivityLogScreen>},
    };
    return entries;
}

MainShell::MainShell(ProviderContainer& container, QWidget* parent) : QWidget(parent), container_(container)
{
    setObjectName(QStringLiteral("mainShell"));
    // The menu keeps a fixed width set in `buildMenu`; the content area takes all remaining space
    // with stretch 1.
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);

    menu_ = new QFrame(this);
    menu_->setObjectName(QStringLiteral("sideMenu"));
    menu_->setAttribute(Qt::WA_StyledBackground);
    menu_->setStyleSheet(QStringLiteral("QFrame#sideMenu { background: %1; border-right: 1px solid %2; }")
                             .arg(theme::css(theme::kSurface), theme::css(theme::kDivider)));
    auto* menuLayout = new QVBoxLayout(menu_);
    menuLayout->setContentsMargins(0, 0, 0, 0);
    row->addWidget(menu_);

    contentArea_ = new QWidget(this);
    contentArea_->setObjectName(QStringLiteral("shellContent"));
    contentLayout_ = new QVBoxLayout(contentArea_);
    contentLayout_->setContentsMargins(0, 0, 0, 0);
    row->addWidget(contentArea_, 1);

    // Alt+1 … Alt+9 and Alt+0 choose the first ten entries of the full table, when the role has
    // them. They do not fire while a dialog is open: the dialog's layer drops shortcuts outside it.
    for (const ShellEntry& entry : shellEntries()) {
        const int digit = shellEntryNumber(entry);
        if (digit < 0) continue;
        // Key codes for digits are consecutive, so `Key_0 + digit` gives Alt+0 for 0 and Alt+3 for
        // 3.
        auto* shortcut = new QShortcut(QKeySequence(Qt::ALT | Qt::Key(Qt::Key_0 + digit)), this);
        shortcut->setObjectName(QStringLiteral("navShortcut%1").arg(digit));
        // The shortcut carries the digit, not a menu index, because the role filter shifts
        // indices; `selectEntryNumber` maps it back.
        connect(shortcut, &QShortcut::activated, this, [this, digit] { selectEntryNumber(digit); });
    }

    // Scans go to the shown screen's scan field wherever the focus is.
    scanRouter_ = new ScanRouter(this, [this]() -> QLineEdit* {
        // Only screens that implement `ScanTarget` receive scans; for others, or with no screen,
        // the router gets null.
        auto* target = dynamic_cast<ScanTarget*>(screen_.data());
        return target ? target->scanField() : nullptr;
    }, this);

    // A sign-in, sign-out or role change recomputes the entry list, menu and screen.
    connect(&container_.authProvider(), &StateHolder::changed, this, &MainShell::rebuild);
    // A new store name only needs the menu header redrawn, so the screen is left as it is.
    connect(&container_.storeNameProvider(), &StateHolder::changed, this, &MainShell::buildMenu);
    // Progress ticks arrive ten times a second: the menu is rebuilt only when the warning changes.
    connect(&container_.backupProvider(), &StateHolder::changed, this, [this] {
        if (backupWarning() != backupWarning_) buildMenu();
    });
    // A printer that failed is told wherever the user is; the sale or correction it was for is stored.
    connect(&container_.ticketProvider(), &TicketService::failed, this,
            [this](const QString& name, const QString& message, bool, const QString& reprint) {
                // The boolean is ignored; the reprint hint is appended only when one was given.
                showNotice(this, QStringLiteral("No se pudo imprimir %1: %2%3")
                                     .arg(name, message, reprint.isEmpty() ? QString() : ". Reimprimir: " + reprint),
                           NoticeColor::Red);
            });
    // First build, so the shell shows a menu and screen before any provider signal arrives.
    rebuild();
}

std::vector<const ShellEntry*> MainShell::entriesForRole() const
{
    // No user counts as not an administrator, so only entries open to every role remain.
    const std::optional<User>& user = container_.authProvider().value();
    const bool isAdmin = user && user->isAdmin();
    std::vector<const ShellEntry*> result;
    for (const ShellEntry& entry : shellEntries())
        if (entry.make && (isAdmin || !entry.adminOnly)) result.push_back(&entry);
    return result;
}

// Labels of the current role's entries, in menu order.
QStringList MainShell::entryLabels() const
{
    QStringList labels;
    for (const ShellEntry* entry : entries_) labels << entry->label;
    return labels;
}

void MainShell::rebuild()
{
    entries_ = entriesForRole();
    // When the role's list shrinks below the old position, selection falls back to the first
    // entry, e.g. index 9 (Bitácora) with a four-entry employee list becomes 0 (POS).
    if (selected_ >= int(entries_.size())) selected_ = 0;
    buildMenu();
    showSelectedScreen();
}

void MainShell::selectEntry(int index)
{
    if (index < 0 || index >= int(entries_.size())) return;
    selected_ = index; // the entry already shown keeps its screen; another one is built anew
    buildMenu();
    showSelectedScreen();
    // The menu was just rebuilt, so the button is found by its object name in the new widgets.
    if (auto* button = menu_->findChild<QWidget*>(QStringLiteral("nav:") + entries_[size_t(index)]->label))
        button->setFocus();
}

void MainShell::selectEntryNumber(int number)
{
    // Negative digits and any open dialog are ignored, so a shortcut never changes the screen
    // behind a dialog.
    if (number < 0 || openDialogIn(this)) return;
    const ShellEntry* wanted = nullptr;
    for (const ShellEntry& entry : shellEntries())
        if (shellEntryNumber(entry) == number) wanted = &entry;
    // The loop has no break; at most one entry carries each digit, so `wanted` is that one or
    // null.
    if (!wanted) return;
    // An entry the current role does not have leaves the selection unchanged.
    for (size_t i = 0; i < entries_.size(); ++i)
        if (entries_[i] == wanted) {
            selectEntry(int(i));
            focusIntoScreen();
            return;
        }
}

void MainShell::focusIntoScreen()
{
    // A key chose the screen, so the keys go on in it: its first control takes the focus,
    // unless the screen already gave it to a field of its own. Deferred, as screens set their
    // own focus when first shown.
    QTimer::singleShot(0, this, [this] {
        QWidget* screen = screen_;
        // The screen may be missing if its construction threw.
        if (!screen) return;
        QWidget* focused = QApplication::focusWidget();
        if (focused && screen->isAncestorOf(focused)) return;
        // Walks the focus chain from just after the screen until it loops back, taking the first
        // visible, enabled descendant that accepts Tab.
        for (QWidget* w = screen->nextInFocusChain(); w && w != screen; w = w->nextInFocusChain()) {
            if (screen->isAncestorOf(w) && w->isVisible() && w->isEnabled() && (w->focusPolicy() & Qt::TabFocus)) {
                w->setFocus(Qt::ShortcutFocusReason);
                return;
            }
        }
    });
}

void MainShell::setCollapsed(bool collapsed)
{
    // Same state means no rebuild, so focus and scroll are not disturbed.
    if (collapsed_ == collapsed) return;
    collapsed_ = collapsed;
    buildMenu();
    // The toggle's name changes with the state, so focus goes to the new toggle sitting where the
    // old one was.
    const QString toggle = collapsed ? QStringLiteral("expandMenuButton") : QStringLiteral("collapseMenuButton");
    if (auto* button = menu_->findChild<QWidget*>(toggle)) button->setFocus();
}

bool MainShell::focusNextPrevChild(bool next)
{
    // Rebuilt widgets (the menu after collapsing, a screen's reloaded list) join the end of the
    // window's focus chain, so Tab walks the chain's widgets in the order they are drawn: the
    // side menu, then the screen.
    QWidget* top = window();
    QList<QWidget*> menu, content;
    int guard = 0;
    // The counter caps the walk in case the chain never leads back to the window.
    for (QWidget* w = top->nextInFocusChain(); w && w != top && guard < 100000; w = w->nextInFocusChain(), ++guard) {
        // Skipped: widgets that do not accept Tab, those delegating through a focus proxy, and
        // disabled or hidden ones.
        if ((w->focusPolicy() & Qt::TabFocus) != Qt::TabFocus || w->focusProxy() || !w->isEnabled()
            || !w->isVisibleTo(top))
            continue;
        // Widgets outside both the menu and the content area are left out of the cycle entirely.
        if (menu_->isAncestorOf(w)) menu << w;
        else if (contentArea_->isAncestorOf(w)) content << w;
    }
    const QList<QWidget*> order = menu + content;
    if (order.isEmpty()) return QWidget::focusNextPrevChild(next);
    const qsizetype at = order.indexOf(top->focusWidget());
    const qsizetype n = order.size();
    // Wraps around: with n = 5, Tab from index 4 goes to 0 and Shift+Tab from 0 goes to (0 + 4) %
    // 5 = 4; from outside the list, Tab starts at the first and Shift+Tab at the last.
    QWidget* target = at < 0 ? (next ? order.first() : order.last()) : order[(at + (next ? 1 : n - 1)) % n];
    target->setFocus(next ? Qt::TabFocusReason : Qt::BacktabFocusReason);
    // Every scroll area between the target and the shell is scrolled so the target shows.
    for (QWidget* p = target->parentWidget(); p && p != this; p = p->parentWidget())
        if (auto* scroll = qobject_cast<QScrollArea*>(p)) scroll->ensureWidgetVisible(target);
    return true;
}

void MainShell::showSelectedScreen()
{
    // Relies on `selected_` being in range, which `rebuild` keeps by clamping to 0.
    const ShellEntry* entry = entries_.empty() ? nullptr : entries_[size_t(selected_)];
    const QString label = entry ? entry->label : QString();
    if (screen_ && label == screenLabel_) return; // same entry: the screen keeps its own state
    if (screen_) {
        screen_->hide();
        contentLayout_->removeWidget(screen_);
        // A kept screen is only hidden and detached, to come back with its state; others are
        // deleted once control returns to the event loop, so a call that began inside that screen
        // finishes first.
        if (kept_.value(screenLabel_) != screen_) screen_->deleteLater();
        screen_ = nullptr;
    }
    // The label is recorded even if building fails; with `screen_` null the next call for the same
    // entry tries again.
    screenLabel_ = label;
    if (!entry) return;
    // A kept entry reuses its earlier screen when one exists.
    if (entry->kept) screen_ = kept_.value(label);
    if (!screen_) {
        try {
            screen_ = entry->make(container_);
        } catch (const std::exception& e) {
            // Screens are built from menu clicks and sign-in signals, where nothing may be thrown.
            showErrorNotice(this, e);
            return;
        }
        // Stored only after a successful build, so a failed one leaves nothing in `kept_`.
        if (entry->kept) kept_.insert(label, screen_);
    }
    contentLayout_->addWidget(screen_);
    screen_->show();
}

void MainShell::buildMenu()
{
    // Keyboard users keep their place: the rebuilt menu focuses the same control again.
    QString focusName;
    // Only focus inside the old menu is remembered, and only by object name, since those widgets
    // are about to go.
    if (QWidget* focused = window()->focusWidget(); focused && menuContent_ && menuContent_->isAncestorOf(focused))
        focusName = focused->objectName();
    int scrolled = 0;
    if (menuContent_) {
        // The old list's scroll position, restored on the new list below.
        if (auto* old = menuContent_->findChild<QScrollArea*>(QStringLiteral("menuEntries")))
            scrolled = old->verticalScrollBar()->value();
        // Hidden at once so the old menu takes no space until its deferred deletion.
        menuContent_->hide();
        menuContent_->deleteLater();
    }
    const int width = collapsed_ ? kCollapsedWidth : kExpandedWidth;
    menu_->setFixedWidth(width);

    menuContent_ = new QWidget(menu_);
    auto* column = new QVBoxLayout(menuContent_);
    column->setContentsMargins(collapsed_ ? 10 : 12, 16, collapsed_ ? 10 : 12, 14);
    column->setSpacing(6);

    // Header.
    auto* logo = new QLabel(menuContent_);
    logo->setObjectName(QStringLiteral("menuLogo"));
    const int logoSize = collapsed_ ? 30 : 32;
    logo->setPixmap(theme::logo(logoSize));
    logo->setFixedSize(logoSize, logoSize);
    if (collapsed_) {
        column->addWidget(logo, 0, Qt::AlignHCenter);
        column->addSpacing(6);
        auto* expand = menuButton(Icon::MenuExpand, QStringLiteral("Desplegar menú"),
                                  QStringLiteral("expandMenuButton"), menuContent_);
        connect(expand, &QToolButton::clicked, this, [this] { setCollapsed(false); });
        column->addWidget(expand, 0, Qt::AlignHCenter);
    } else {
        auto* header = new QHBoxLayout;
        header->setSpacing(8);
        header->addWidget(logo);
        // The editable store name exists only in the expanded header.
        auto* name = new StoreNameLabel([this] { _editStoreName(); }, menuContent_);
        name->setName(container_.storeNameProvider().value());
        header->addWidget(name, 1);
        auto* collapse = menuButton(Icon::MenuCollapse, QStringLiteral("Contraer menú"),
                                    QStringLiteral("collapseMenuButton"), menuContent_);
        connect(collapse, &QToolButton::clicked, this, [this] { setCollapsed(true); });
        header->addWidget(collapse);
        column->addLayout(header);
    }
    column->addSpacing(10);
    column->addWidget(divider(menuContent_));
    column->addSpacing(8);

    // Entries, in a list that scrolls when the window is too short for all of them; the header
    // and the footer stay in place.
    auto* scroll = new QScrollArea(menuContent_);
    scroll->setObjectName(QStringLiteral("menuEntries"));
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setFocusPolicy(Qt::NoFocus);
    // One entry's height, so the list never shrinks below a single whole entry.
    scroll->setMinimumHeight(44);
    scroll->setStyleSheet(QStringLiteral("QScrollArea#menuEntries, QWidget#menuEntryList { background: transparent; }"));
    auto* list = new QWidget(scroll);
    list->setObjectName(QStringLiteral("menuEntryList"));
    auto* entryColumn = new QVBoxLayout(list);
    entryColumn->setContentsMargins(0, 0, 0, 0);
    entryColumn->setSpacing(6);
    for (size_t i = 0; i < entries_.size(); ++i) {
        // The highlight comes from the entry's index matching `selected_`.
        auto* button = new NavButton(*entries_[i], int(i) == selected_, collapsed_, list);
        // The index is captured; the menu is rebuilt whenever `entries_` changes, so it stays in
        // step with the list.
        connect(button, &QAbstractButton::clicked, this, [this, i] { selectEntry(int(i)); });
        entryColumn->addWidget(button);
    }
    entryColumn->addStretch(1);
    scroll->setWidget(list);
    column->addWidget(scroll, 1);
    // Remembered so the backup handler rebuilds only when the warning text actually changes.
    backupWarning_ = backupWarning();
    if (!backupWarning_.isEmpty()) column->addWidget(backupWarningButton());
    column->addWidget(divider(menuContent_));
    column->addSpacing(8);

    // User footer.
    const std::optional<User>& user = container_.authProvider().value();
    const QString nombre = user ? user->nombre : QString();
    const QString rol = user ? user->rol : QString();
    // First letter upper-cased, e.g. "ana" gives "A"; a missing or empty name shows "?".
    const QString letter = nombre.isEmpty() ? QStringLiteral("?") : nombre.left(1).toUpper();
    auto* badge = new InitialBadge(letter, menuContent_);
    auto* logout = menuButton(Icon::Logout, QStringLiteral("Cerrar sesión"), QStringLiteral("logoutButton"),
                              menuContent_);
    connect(logout, &QToolButton::clicked, this, &MainShell::_logout);
    if (collapsed_) {
        // Collapsed, the name and role appear only in the badge's tooltip.
        badge->setToolTip(QStringLiteral("%1 (%2)").arg(nombre, rol));
        column->addWidget(badge, 0, Qt::AlignHCenter);
        column->addSpacing(4);
        column->addWidget(logout, 0, Qt::AlignHCenter);
    } else {
        auto* footer = new QHBoxLayout;
        footer->setSpacing(10);
        footer->addWidget(badge);
        auto* who = new QVBoxLayout;
        who->setSpacing(0);
        auto* nameLabel = new ElidedLabel(nombre, menuContent_);
        nameLabel->setObjectName(QStringLiteral("userName"));
        nameLabel->setStyleSheet(QStringLiteral("color: white; font-weight: bold;"));
        auto* rolLabel = new QLabel(rol, menuContent_);
        rolLabel->setObjectName(QStringLiteral("userRole"));
        theme::setRole(rolLabel, "caption");
        who->addWidget(nameLabel);
        who->addWidget(rolLabel);
        footer->addLayout(who, 1);
        footer->addWidget(logout);
        column->addLayout(footer);
    }
    // The constructor gave `menu_` a vertical box layout, so this cast matches.
    static_cast<QVBoxLayout*>(menu_->layout())->addWidget(menuContent_);
    menuContent_->show();
    // Laid out now, so the list keeps where it was scrolled to and the selected entry is in view.
    menu_->layout()->activate();
    // The old position is restored first; the selected entry is then scrolled into view if it is
    // not already.
    scroll->verticalScrollBar()->setValue(scrolled);
    if (selected_ >= 0 && size_t(selected_) < entries_.size())
        if (auto* chosen = list->findChild<QWidget*>(QStringLiteral("nav:") + entries_[size_t(selected_)]->label))
            scroll->ensureWidgetVisible(chosen, 0, 4);
    // Works for the entry buttons, tool buttons and backup warning, which all have object names;
    // an unnamed control is not refocused.
    if (!focusName.isEmpty())
        if (auto* again = menuContent_->findChild<QWidget*>(focusName)) again->setFocus();
}

QString MainShell::backupWarning() const
{
    const std::optional<User>& user = container_.authProvider().value();
    // Non-administrators always get an empty string, so they never see the warning.
    if (!user || !user->isAdmin()) return {};
    return container_.backupProvider().warning();
}

QWidget* MainShell::backupWarningButton()
{
    // Administrators only: a shop without a recent backup can lose years of sales. It leads to
    // Ajustes, where the backups are.
    auto* warning = new BackupWarning(backupWarning_, collapsed_, menuContent_);
    connect(warning, &BackupWarning::activated, this, [this] {
        // Ajustes is found by label among the role's entries; without it, nothing happens.
        for (size_t i = 0; i < entries_.size(); ++i)
            if (entries_[i]->label == QLatin1String("Ajustes")) selectEntry(int(i));
    });
    return warning;
}

void MainShell::_editStoreName()
{
    auto* dialog = new AppDialog(this, QStringLiteral("Nombre de la tienda"), QStringLiteral("Guardar"));
    dialog->setObjectName(QStringLiteral("storeNameDialog"));
    auto* field = new QLineEdit(container_.storeNameProvider().value(), dialog);
    field->setObjectName(QStringLiteral("storeNameField"));
    field->setPlaceholderText(QStringLiteral("Ej: Mi Tienda"));
    field->addAction(makeIcon(Icon::Store, theme::color(theme::kTextMuted), 20), QLineEdit::LeadingPosition);
    field->setMinimumHeight(42);
    field->selectAll();
    dialog->body()->addWidget(field);
    // The dialog's lambda captures the container by reference instead of reaching it through
    // `this`.
    ProviderContainer& container = container_;
    // An empty name is ignored without a message; an update failure is shown on the dialog, which
    // closes either way.
    dialog->setOnConfirm([&container, field, dialog] {
        const QString name = field->text().trimmed();
        if (!name.isEmpty()) {
            try {
                container.storeNameProvider().update(name);
            } catch (const std::exception& e) {
                showErrorNotice(dialog, e);
            }
        }
        return true; // closes in every case
    });
    dialog->openModal();
    // Focus goes to the field after the dialog opens, with its text already selected for
    // overwriting.
    field->setFocus();
}

void MainShell::_logout()
{
    // The shell is leaving: no menu or screen is rebuilt for the signed-out state.
    disconnect(&container_.authProvider(), nullptr, this, nullptr);
    // Runs after the disconnect, so the change signal from logging out does not rebuild this shell
    // before `signedOut` replaces it.
    container_.authProvider().logout();
    emit signedOut();
}

#include "main_shell.moc"
