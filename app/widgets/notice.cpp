/*
 * Shows short-lived messages that float over the bottom of a window. showNotice finds the host
 * window by climbing out of dialogs, removes any notice still shown there and creates a Notice
 * parented to that window. The notice places itself, follows the window's resizes through an event
 * filter and deletes itself after kDurationMs. currentNotice finds the live notice by its object
 * name among the window's direct children, which is why a replaced notice gives up its name.
 */
#include "widgets/notice.h"

#include "core/errors.h"
#include "widgets/app_theme.h"

#include <QDialog>
#include <QEvent>
#include <QGraphicsDropShadowEffect>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QTimer>

namespace {

// The window that hosts notices: a dialog's notices go to the window below it, so they stay
// visible after the dialog closes.
QWidget* hostWindow(QWidget* w)
{
    QWidget* window = w ? w->window() : nullptr;
    // Climbs through nested dialogs: a dialog opened from a dialog that was opened from the main
    // window resolves to the main window. A dialog without a parent hosts its own notices.
    while (window && qobject_cast<QDialog*>(window) && window->parentWidget())
        window = window->parentWidget()->window();
    return window;
}

const char* kNoticeName = "caxoraNotice";

} // namespace

QColor noticeColor(NoticeColor color)
{
    switch (color) {
    case NoticeColor::Surface: return theme::color(theme::kSurface);
    case NoticeColor::Red: return theme::color(theme::kRed);
    case NoticeColor::Green: return theme::color(theme::kGreen);
    case NoticeColor::Purple: return theme::color(theme::kPurple);
    case NoticeColor::Accent: return theme::color(theme::kAccent);
    case NoticeColor::Grey: return theme::color(theme::kGrey);
    case NoticeColor::Orange: return theme::color(theme::kOrange);
    }
    return theme::color(theme::kSurface);
}

Notice::Notice(QWidget* window, const QString& text, const QColor& background)
    : QFrame(window), background_(background)
{
    setObjectName(QLatin1String(kNoticeName));
    // Mouse events pass through to the widgets underneath, so the notice never blocks the window.
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setAttribute(Qt::WA_StyledBackground);
    // Backgrounds with a lightness above 0.75 get black text; darker ones get white text.
    const bool lightBackground = background.lightnessF() > 0.75;
    setStyleSheet(QStringLiteral("QFrame#%1 { background: %2; border-radius: 10px; border: 1px solid %3; }"
                                 "QLabel { color: %4; font-size: 10pt; }")
                      .arg(QLatin1String(kNoticeName), background.name(QColor::HexArgb),
                           background == theme::color(theme::kSurface) ? theme::css(theme::kDivider)
                                                                        : background.darker(115).name(),
                           lightBackground ? QStringLiteral("#000000") : QStringLiteral("#ffffff")));
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(20, 14, 20, 14);
    label_ = new QLabel(text, this);
    label_->setWordWrap(true);
    label_->setTextFormat(Qt::PlainText);
    layout->addWidget(label_);

    auto* shadow = new QGraphicsDropShadowEffect(this);
    shadow->setBlurRadius(24);
    shadow->setOffset(0, 4);
    shadow->setColor(QColor(0, 0, 0, 140));
    setGraphicsEffect(shadow);

    // Watching the window's resizes keeps the notice centred at the bottom edge; place() runs once
    // now for the starting size.
    window->installEventFilter(this);
    place();
    raise();
    show();
    // The notice deletes itself after kDurationMs; with this object as context, the timer does
    // nothing if the notice is destroyed first.
    QTimer::singleShot(kDurationMs, this, &QObject::deleteLater);
}

QString Notice::text() const
{
    return label_->text();
}

bool Notice::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == parentWidget() && event->type() == QEvent::Resize) place();
    return QFrame::eventFilter(watched, event);
}

void Notice::place()
{
    QWidget* window = parentWidget();
    const int margin = 24;
    const int maxWidth = qMin(640, window->width() - 2 * margin);
    const int textWidth = label_->fontMetrics().horizontalAdvance(label_->text()) + 48;
    // The width runs from 280 px up to the text width plus 48 px, never beyond maxWidth. In a 1000
    // px window a 150 px text gives 280 and a 700 px text gives 640; in a 300 px window maxWidth
    // is 252.
    const int width = qMax(qMin(maxWidth, 280), qMin(maxWidth, textWidth));
    // heightForWidth accounts for word wrap when the layout provides it; otherwise the height of
    // the size hint is used.
    const int height = heightForWidth(width) > 0 ? heightForWidth(width) : sizeHint().height();
    setGeometry((window->width() - width) / 2, window->height() - height - margin, width, height);
}

Notice* showNotice(QWidget* anyWidgetInWindow, const QString& text, const QColor& background)
{
    QWidget* window = hostWindow(anyWidgetInWindow);
    // Without a window nothing is shown and the caller gets null.
    if (!window) return nullptr;
    if (Notice* old = currentNotice(window)) {
        old->hide();
        old->deleteLater();
        // Renamed at once because deleteLater runs later; this way currentNotice finds only the
        // new notice, not the old one still waiting to be deleted.
        old->setObjectName(QString());
    }
    return new Notice(window, text, background);
}

Notice* showNotice(QWidget* anyWidgetInWindow, const QString& text, NoticeColor color)
{
    return showNotice(anyWidgetInWindow, text, noticeColor(color));
}

Notice* showErrorNotice(QWidget* anyWidgetInWindow, const std::exception& e)
{
    // What the user reads names the refusal, not the programmer's word for it.
    return showNotice(anyWidgetInWindow, QStringLiteral("Error: ") + errorMessage(e), NoticeColor::Red);
}

Notice* currentNotice(QWidget* anyWidgetInWindow)
{
    QWidget* window = hostWindow(anyWidgetInWindow);
    if (!window) return nullptr;
    return window->findChild<Notice*>(QLatin1String(kNoticeName), Qt::FindDirectChildrenOnly);
}
