#pragma once

#include <QElapsedTimer>

#include <memory>

class DatabaseHelper;
class QLabel;
class QProgressBar;
class QWidget;

// The window shown while the database file is brought up to date at start-up: it appears only
// when the work has taken more than a second, then follows the steps and keeps painting (the
// work calls it often, on the window's thread). Typing and clicks wait until the work is done.
class UpgradeProgressWindow {
public:
    UpgradeProgressWindow();
    ~UpgradeProgressWindow();
    UpgradeProgressWindow(const UpgradeProgressWindow&) = delete;
    UpgradeProgressWindow& operator=(const UpgradeProgressWindow&) = delete;

    void update(int done, int total);
    // Whether the window was shown (the work took longer than a second).
    bool shown() const { return window_ != nullptr; }
    QWidget* window() const { return window_.get(); }
    // The longest wait between two turns of the window once shown, in milliseconds.
    qint64 longestPauseMs() const { return longestPause_; }

private:
    QElapsedTimer since_;
    qint64 longestPause_ = 0;
    QElapsedTimer lastTurn_;
    std::unique_ptr<QWidget> window_;
    QProgressBar* bar_ = nullptr;
};

// Opens the helper's file (creating or upgrading it) on a worker thread while this thread turns
// the progress window, so the window keeps painting through an upgrade's longest statement. The
// connection is handed back to this thread; an open that fails throws here, as database() does.
void openShowingProgress(DatabaseHelper& helper, UpgradeProgressWindow& progress);
