#include "widgets/scan_router.h"

#include "widgets/app_dialog.h"
#include "widgets/notice.h"

#include <QApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPointer>

namespace {

const char* const kScanFieldProperty = "scanField";

// Slack over the burst gap before held keys are handed on: a key of the burst may still be
// waiting in the queue when the timer comes due.
constexpr int kReleaseAfterMs = ScanRouter::kBurstGapMs + 15;

bool isPrintable(const QKeyEvent* key)
{
    if (key->isAutoRepeat() || key->text().isEmpty()) return false;
    if (key->modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier)) return false;
    for (const QChar c : key->text())
        if (!c.isPrint()) return false;
    return true;
}

bool isPlainEnter(const QKeyEvent* key)
{
    return (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter)
        && !(key->modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier | Qt::ShiftModifier));
}

bool isShift(const QKeyEvent* key)
{
    return key->key() == Qt::Key_Shift;
}

} // namespace

void markScanField(QLineEdit* field)
{
    field->setProperty(kScanFieldProperty, true);
}

bool isScanField(const QWidget* widget)
{
    return widget && widget->property(kScanFieldProperty).toBool();
}

ScanRouter::ScanRouter(QWidget* window, std::function<QLineEdit*()> target, QObject* parent)
    : QObject(parent), window_(window), target_(std::move(target))
{
    release_.setSingleShot(true);
    release_.setInterval(kReleaseAfterMs);
    connect(&release_, &QTimer::timeout, this, &ScanRouter::flush);
    qApp->installEventFilter(this);
}

ScanRouter::~ScanRouter()
{
    qApp->removeEventFilter(this);
}

qint64 ScanRouter::timeOf(const QKeyEvent* key) const
{
    return clock_ ? clock_() : qint64(key->timestamp());
}

bool ScanRouter::eventFilter(QObject* watched, QEvent* event)
{
    if ((event->type() != QEvent::KeyPress && event->type() != QEvent::KeyRelease) || replaying_
        || !watched->isWidgetType())
        return false;
    auto* receiver = static_cast<QWidget*>(watched);
    // A key travels up from the focused widget to its parents; it is looked at once, where it
    // starts, and only in this router's window.
    if (receiver != QApplication::focusWidget() || !window_ || receiver->window() != window_->window()) return false;
    return onKey(receiver, static_cast<QKeyEvent*>(event));
}

bool ScanRouter::onKey(QWidget* receiver, QKeyEvent* key)
{
    const bool holding = !held_.empty();
    if (key->type() == QEvent::KeyRelease) {
        if (swallowEnterRelease_ && (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter)) {
            swallowEnterRelease_ = false;
            return true;
        }
        if (holding) hold(receiver, key);
        return holding;
    }
    const qint64 at = timeOf(key);
    if (at == 0) { // made by the program, not typed
        if (holding) flush();
        return false;
    }
    if (isShift(key)) { // a scanner shifts for capitals and signs too
        if (holding) hold(receiver, key);
        return holding;
    }
    const bool inBurst = holding && at >= lastKeyAt_ && at - lastKeyAt_ < kBurstGapMs;
    if (isPrintable(key)) {
        if (holding && !inBurst) flush();
        if (isScanField(receiver)) return false;
        hold(receiver, key);
        burst_ += key->text();
        lastKeyAt_ = at;
        release_.start();
        return true;
    }
    if (isPlainEnter(key) && inBurst && burst_.size() >= kMinScanLength) {
        swallowEnterRelease_ = true;
        finishScan(receiver);
        return true;
    }
    if (holding) flush();
    return false;
}

void ScanRouter::hold(QWidget* receiver, QKeyEvent* key)
{
    held_.push_back({receiver, std::unique_ptr<QKeyEvent>(key->clone())});
}

void ScanRouter::flush()
{
    release_.stop();
    std::vector<Held> held = std::move(held_);
    held_.clear();
    burst_.clear();
    replaying_ = true;
    for (Held& h : held)
        if (h.receiver) QCoreApplication::sendEvent(h.receiver, h.event.get());
    replaying_ = false;
}

void ScanRouter::finishScan(QWidget* focus)
{
    const QString code = burst_;
    release_.stop();
    held_.clear();
    burst_.clear();
    // A dialog keeps what it holds: the scan is refused and nothing in it changes.
    if (openDialogIn(window_) || QApplication::activeModalWidget()) {
        showNotice(focus, dialogRefusal(), NoticeColor::Red);
        emit scanned(code, nullptr);
        return;
    }
    QPointer<QLineEdit> field = target_ ? target_() : nullptr;
    if (!field || !field->isVisible() || !field->isEnabled()) {
        showNotice(focus, noFieldNotice(), NoticeColor::Red);
        emit scanned(code, nullptr);
        return;
    }
    // The field takes the code and Enter as if the scanner had typed there.
    field->setFocus(Qt::OtherFocusReason);
    field->setText(code);
    replaying_ = true;
    QKeyEvent press(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier, QStringLiteral("\r"));
    QKeyEvent release(QEvent::KeyRelease, Qt::Key_Return, Qt::NoModifier, QStringLiteral("\r"));
    QCoreApplication::sendEvent(field, &press);
    if (field) QCoreApplication::sendEvent(field, &release);
    replaying_ = false;
    emit scanned(code, field.data());
}
