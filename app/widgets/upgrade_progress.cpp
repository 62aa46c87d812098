#include "widgets/upgrade_progress.h"

#include "core/database/database_helper.h"

#include <QApplication>
#include <QLabel>
#include <QProgressBar>
#include <QScreen>
#include <QVBoxLayout>
#include <QWidget>

#include <atomic>
#include <chrono>
#include <future>

namespace {
// Before this the work ends unseen; after it the window turns often enough to look alive.
constexpr qint64 kShowAfterMs = 1000;
constexpr qint64 kTurnEveryMs = 15;
} // namespace

UpgradeProgressWindow::UpgradeProgressWindow() { since_.start(); }

UpgradeProgressWindow::~UpgradeProgressWindow() = default;

void UpgradeProgressWindow::update(int done, int total)
{
    if (!window_) {
        // Without a window system (the backup command) there is nothing to show.
        if (since_.elapsed() < kShowAfterMs || !qobject_cast<QApplication*>(QCoreApplication::instance())) return;
        window_ = std::make_unique<QWidget>(nullptr, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint);
        window_->setObjectName(QStringLiteral("upgradeProgress"));
        // Not the main window's own title, which is what scripts and the taskbar look for.
        window_->setWindowTitle(QStringLiteral("Actualizando Caxora"));
        auto* layout = new QVBoxLayout(window_.get());
        layout->setContentsMargins(28, 24, 28, 24);
        layout->setSpacing(12);
        auto* title = new QLabel(QStringLiteral("Actualizando la base de datos…"), window_.get());
        QFont font = title->font();
        font.setPointSizeF(font.pointSizeF() * 1.25);
        font.setBold(true);
        title->setFont(font);
        auto* detail = new QLabel(QStringLiteral("Preparando los reportes de todas las ventas guardadas. "
                                                 "Esto se hace una sola vez; no cierre el programa."),
                                  window_.get());
        detail->setWordWrap(true);
        bar_ = new QProgressBar(window_.get());
        bar_->setTextVisible(true);
        layout->addWidget(title);
        layout->addWidget(detail);
        layout->addWidget(bar_);
        window_->setFixedWidth(440);
        window_->adjustSize();
        // In the middle of the screen, where the program's window will open.
        if (const QScreen* screen = QGuiApplication::primaryScreen())
            window_->move(screen->availableGeometry().center() - window_->rect().center());
        window_->show();
        lastTurn_.invalidate();
    }
    if (total > 0) {
        bar_->setRange(0, total);
        bar_->setValue(std::min(done, total));
    }
    if (lastTurn_.isValid()) {
        if (lastTurn_.elapsed() < kTurnEveryMs) return;
        longestPause_ = std::max(longestPause_, lastTurn_.elapsed());
    }
    lastTurn_.start();
    QApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
}

void openShowingProgress(DatabaseHelper& helper, UpgradeProgressWindow& progress)
{
    std::atomic<int> done{0}, total{0};
    helper.setUpgradeProgress([&done, &total](int d, int t) {
        done = d;
        total = t;
    });
    std::future<void> opened = std::async(std::launch::async, [&helper] { helper.database(); });
    // Only an upgrade that rebuilds figures reports steps: creating or checking a file (which
    // can take a second on a busy machine) shows no window.
    while (opened.wait_for(std::chrono::milliseconds(5)) != std::future_status::ready)
        if (total > 0) progress.update(done, total);
    helper.setUpgradeProgress({});
    opened.get();
}
