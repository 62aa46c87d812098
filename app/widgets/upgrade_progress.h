#pragma once

#include <QElapsedTimer>

#include <memory>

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

private:
    QElapsedTimer since_;
    QElapsedTimer lastTurn_;
    std::unique_ptr<QWidget> window_;
    QProgressBar* bar_ = nullptr;
};
