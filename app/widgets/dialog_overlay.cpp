#include "widgets/dialog_overlay.h"

#include "widgets/app_theme.h"
#include "widgets/notice.h"

#include <QAction>
#include <QApplication>
#include <QDialog>
#include <QEvent>
#include <QLayout>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QShortcut>
#include <QStyle>

namespace {
constexpr int kMargin = 24;   // keeps a sliver of the dimmed window around a large dialog
constexpr qreal kRadius = 14;
const QColor kBackdrop(0, 0, 0, 140);
} // namespace

bool DialogOverlay::prepareShow(QDialog* dialog)
{
    auto* overlay = qobject_cast<DialogOverlay*>(dialog->parentWidget());
    if (!overlay) {
        QWidget* parent = dialog->parentWidget();
        // Without a window on screen to draw in (a screen built but not shown), it stays a window.
        if (!parent || !parent->window()->isVisible()) return false;
        overlay = new DialogOverlay(dialog, parent->window(), parent);
    }
    overlay->activate();
    return true;
}

void DialogOverlay::shown(QDialog* dialog)
{
    auto* overlay = qobject_cast<DialogOverlay*>(dialog->parentWidget());
    if (!overlay || !overlay->active_) return;
    overlay->place();
    overlay->focusInitial();
}

QDialog* DialogOverlay::topDialog(const QWidget* anyWidgetInWindow)
{
    if (!anyWidgetInWindow) return nullptr;
    DialogOverlay* top = topOf(anyWidgetInWindow->window());
    return top ? top->dialog_.data() : nullptr;
}

DialogOverlay* DialogOverlay::topOf(const QWidget* window)
{
    // Siblings are kept in stacking order: the last active layer is the one on top.
    const QObjectList& children = window->children();
    for (auto it = children.crbegin(); it != children.crend(); ++it)
        if (auto* overlay = qobject_cast<DialogOverlay*>(*it); overlay && overlay->active_) return overlay;
    return nullptr;
}

DialogOverlay::DialogOverlay(QDialog* dialog, QWidget* window, QWidget* logicalParent)
    : QWidget(window), dialog_(dialog), logicalParent_(logicalParent)
{
    setObjectName(QStringLiteral("dialogOverlay"));
    setFocusPolicy(Qt::NoFocus);
    hide();

    dialog->setParent(this, Qt::Widget);
    // A child follows its parent's visibility; the dialog must show only through its own show(),
    // so that the dialog's showing (default button, focus) runs.
    dialog->hide();
    dialog->setAttribute(Qt::WA_Moved); // the layer centres it; no placing against the screen
    // The layer draws the rounded panel; the dialog's own square background would hide its corners.
    dialog->setProperty("embedded", true);
    dialog->style()->unpolish(dialog);
    dialog->style()->polish(dialog);
    dialog->installEventFilter(this);
    window->installEventFilter(this);

    connect(dialog, &QObject::destroyed, this, [this] {
        deactivate();
        deleteLater();
    });
    // The dialog belonged to that widget before it moved here: it still goes away with it.
    if (logicalParent != window)
        connect(logicalParent, &QObject::destroyed, this, [this](QObject* gone) {
            // Nothing inside the widget being destroyed may take the focus back.
            logicalParent_ = nullptr;
            for (QWidget* w = previousFocus_; w; w = w->parentWidget())
                if (w == gone) {
                    previousFocus_ = nullptr;
                    break;
                }
            if (dialog_) {
                dialog_->hide();
                dialog_->deleteLater();
            }
        });
}

DialogOverlay::~DialogOverlay()
{
    if (active_) qApp->removeEventFilter(this);
    if (dialog_) {
        dialog_->removeEventFilter(this);
        disconnect(dialog_, nullptr, this, nullptr);
    }
}

void DialogOverlay::activate()
{
    if (active_) return;
    QWidget* window = parentWidget();
    QWidget* focused = window->focusWidget();
    previousFocus_ = focused && focused != this && !isAncestorOf(focused) ? focused : nullptr;
    active_ = true;
    setGeometry(window->rect());
    show();
    raise();
    // Notices float above everything, an open dialog included.
    if (Notice* notice = currentNotice(window)) notice->raise();
    qApp->installEventFilter(this);
    connect(qApp, &QApplication::focusChanged, this, [this](QWidget*, QWidget* now) { keepFocus(now); });
}

void DialogOverlay::deactivate()
{
    if (!active_) return;
    active_ = false;
    qApp->removeEventFilter(this);
    disconnect(qApp, &QApplication::focusChanged, this, nullptr);
    // Focus goes back before the layer hides, so it never passes through some other widget.
    QWidget* back = previousFocus_;
    if (!back || !back->isVisible() || !back->isEnabled()) back = logicalParent_;
    if (back && back->isVisible() && back->window()->isVisible()) back->setFocus(Qt::OtherFocusReason);
    hide();
}

bool DialogOverlay::event(QEvent* event)
{
    switch (event->type()) {
    case QEvent::Resize:
        place();
        break;
    // Clicks on the dimmed backdrop and keys the dialog left unhandled stop here.
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseButtonDblClick:
    case QEvent::MouseMove:
    case QEvent::Wheel:
    case QEvent::ContextMenu:
    case QEvent::KeyPress:
    case QEvent::KeyRelease:
        event->accept();
        return true;
    default:
        break;
    }
    return QWidget::event(event);
}

bool DialogOverlay::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == dialog_) {
        switch (event->type()) {
        case QEvent::Hide:
            if (dialog_->isHidden()) deactivate();
            break;
        case QEvent::LayoutRequest:
        case QEvent::Resize:
            if (active_) place();
            break;
        default:
            break;
        }
        return false;
    }
    if (watched == parentWidget() && event->type() == QEvent::Resize) {
        setGeometry(parentWidget()->rect());
        return false;
    }
    return active_ && blocks(watched, event);
}

bool DialogOverlay::blocks(QObject* target, QEvent* event) const
{
    switch (event->type()) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseButtonDblClick:
    case QEvent::MouseMove:
    case QEvent::Wheel:
    case QEvent::KeyPress:
    case QEvent::KeyRelease:
    case QEvent::Shortcut:
    case QEvent::ShortcutOverride:
    case QEvent::ContextMenu:
    case QEvent::TouchBegin:
    case QEvent::TouchUpdate:
    case QEvent::TouchEnd:
    case QEvent::TabletPress:
    case QEvent::TabletRelease:
    case QEvent::TabletMove:
    case QEvent::DragEnter:
    case QEvent::DragMove:
    case QEvent::Drop:
        break;
    default:
        return false;
    }
    QWidget* window = parentWidget();
    if (topOf(window) != this) return false;
    QWidget* widget = nullptr;
    if (target->isWidgetType()) {
        widget = static_cast<QWidget*>(target);
    } else if (auto* shortcut = qobject_cast<QShortcut*>(target)) {
        widget = qobject_cast<QWidget*>(shortcut->parent());
    } else if (auto* action = qobject_cast<QAction*>(target)) {
        for (QObject* object : action->associatedObjects())
            if (object->isWidgetType()) {
                widget = static_cast<QWidget*>(object);
                break;
            }
    }
    // Popups and other windows (a combo box's list, a completer) are not this window's widgets.
    if (!widget || widget->window() != window) return false;
    return widget != this && !isAncestorOf(widget);
}

void DialogOverlay::keepFocus(QWidget* now)
{
    if (!active_ || !now || !dialog_ || topOf(parentWidget()) != this) return;
    if (now->window() != parentWidget()) return;
    if (now != this && isAncestorOf(now)) return;
    QWidget* inside = dialog_->focusWidget();
    if (!inside || !dialog_->isAncestorOf(inside) || !inside->isVisible()) {
        const QList<QWidget*> list = focusables();
        inside = list.isEmpty() ? dialog_.data() : list.first();
    }
    inside->setFocus(Qt::OtherFocusReason);
}

void DialogOverlay::focusInitial()
{
    QWidget* focus = parentWidget()->focusWidget();
    if (focus && dialog_->isAncestorOf(focus)) return;
    // What the caller focused before showing it, else the first control; a dialog that starts
    // with its buttons focuses the default one, as a dialog window does.
    focus = dialog_->focusWidget();
    if (!focus || !dialog_->isAncestorOf(focus) || !focus->isVisibleTo(dialog_) || !focus->isEnabled()) {
        const QList<QWidget*> list = focusables();
        focus = list.isEmpty() ? dialog_.data() : list.first();
        if (qobject_cast<QPushButton*>(focus))
            for (QPushButton* button : dialog_->findChildren<QPushButton*>())
                if (button->isDefault() && button->isVisibleTo(dialog_) && button->isEnabled()) {
                    focus = button;
                    break;
                }
    }
    focus->setFocus(Qt::OtherFocusReason);
}

QList<QWidget*> DialogOverlay::focusables() const
{
    QList<QWidget*> list;
    if (!dialog_) return list;
    int guard = 0;
    for (QWidget* w = dialog_->nextInFocusChain(); w && w != dialog_ && guard < 100000;
         w = w->nextInFocusChain(), ++guard) {
        if (!dialog_->isAncestorOf(w) || (w->focusPolicy() & Qt::TabFocus) != Qt::TabFocus || w->focusProxy()
            || !w->isEnabled() || !w->isVisibleTo(dialog_))
            continue;
        list << w;
    }
    return list;
}

bool DialogOverlay::focusNextPrevChild(bool next)
{
    if (!active_ || !dialog_ || !dialog_->isVisible()) return QWidget::focusNextPrevChild(next);
    // Tab goes round the dialog's own controls.
    const QList<QWidget*> list = focusables();
    if (list.isEmpty()) return true;
    const qsizetype at = list.indexOf(parentWidget()->focusWidget());
    const qsizetype n = list.size();
    QWidget* target = at < 0 ? (next ? list.first() : list.last()) : list[(at + (next ? 1 : n - 1)) % n];
    target->setFocus(next ? Qt::TabFocusReason : Qt::BacktabFocusReason);
    return true;
}

void DialogOverlay::place()
{
    if (!dialog_ || placing_) return;
    placing_ = true;
    // The dialog's own size, as a dialog window would take it, within the window.
    const QSize hint = dialog_->sizeHint();
    const QSize minHint = dialog_->minimumSizeHint();
    const int minWidth = qMax(dialog_->minimumWidth(), minHint.width());
    int w = qMax(hint.width(), minWidth);
    w = qMin(w, qMax(width() - 2 * kMargin, minWidth));
    w = qMin(w, dialog_->maximumWidth());
    int h = hint.height();
    if (QLayout* layout = dialog_->layout(); layout && layout->hasHeightForWidth())
        h = layout->totalHeightForWidth(w);
    else if (dialog_->sizePolicy().hasHeightForWidth())
        h = dialog_->heightForWidth(w);
    h = qMax(h, qMax(dialog_->minimumHeight(), minHint.height()));
    h = qMin(h, dialog_->maximumHeight());
    dialog_->setGeometry(qMax(0, (width() - w) / 2), qMax(0, (height() - h) / 2), w, h);
    placing_ = false;
    update();
}

void DialogOverlay::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.fillRect(rect(), kBackdrop);
    if (!dialog_ || dialog_->isHidden()) return;
    p.setRenderHint(QPainter::Antialiasing);
    QPainterPath panel;
    panel.addRoundedRect(QRectF(dialog_->geometry()), kRadius, kRadius);
    p.fillPath(panel, theme::color(theme::kSurface));
    p.setPen(QPen(theme::color(theme::kDivider), 1));
    p.drawPath(panel);
}
