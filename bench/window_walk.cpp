// A measured walk of the real window: the program's own start-up and window on a copy of a shop
// file, signed in as administrator by keyboard, every side-menu screen, every report period and a
// custom range, and the year's two sales exports. A 10 ms timer on the window's thread notes the
// longest stretch the window went without turning its loop; each step prints that, and the
// program's own (anonymous) memory at its highest apart from the mapped file pages.
//   window_walk FILE [--user admin] [--password tienda24]
// FILE is copied into a scratch home first; it is never written. Run it under a real X server
// (Xvfb), as the shop would see it.
#include "main.h"

#include "core/process_memory.h"
#include "screens/main_shell.h"
#include "screens/reports_screen.h"

#include <QApplication>
#include <QDateTime>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QWidget>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <functional>
#include <thread>

#include <time.h>
#include <vector>

namespace {

struct Step {
    QString name;
    std::function<void()> action;
    // The step is over once this holds and the window has been left alone a moment.
    std::function<bool()> done;
    int settleMs = 1500;
};

class Walk : public QObject {
public:
    Walk(QWidget& window, QString user, QString password)
        : QObject(&window), window_(window), user_(std::move(user)), password_(std::move(password))
    {
        sampler_ = std::thread([this] {
            while (sampling_) {
                const long own = processMemoryKb("RssAnon:");
                const long file = processMemoryKb("RssFile:");
                stepOwn_ = std::max(stepOwn_.load(), own);
                ownPeak_ = std::max(ownPeak_.load(), own);
                filePeak_ = std::max(filePeak_.load(), file);
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
            }
        });
        ticker_.setTimerType(Qt::PreciseTimer);
        ticker_.setInterval(10);
        connect(&ticker_, &QTimer::timeout, this, [this] {
            const qint64 now = clock_.elapsed();
            const double cpu = threadCpuMs();
            const double queued = runQueueMs();
            if (now - lastTick_ > longest_) {
                longest_ = now - lastTick_;
                longestCpu_ = cpu - lastCpu_;
                longestQueued_ = queued - lastQueued_;
            }
            lastTick_ = now;
            lastCpu_ = cpu;
            lastQueued_ = queued;
        });
        clock_.start();
        buildSteps();
        // The login window first has to be drawn and shown.
        QTimer::singleShot(0, this, [this] { waitFor([this] { return window_.isVisible(); }, 1000, [this] { next(); }); });
    }

    ~Walk() override
    {
        sampling_ = false;
        if (sampler_.joinable()) sampler_.join();
    }

private:
    MainShell* shell() const { return window_.findChild<MainShell*>(); }
    ReportsScreen* reports() const { return window_.findChild<ReportsScreen*>(); }

    // Keys go where the focus is, as a keyboard's do.
    QWidget* target() const
    {
        QWidget* focus = QApplication::focusWidget();
        return focus ? focus : &window_;
    }
    void key(Qt::Key k, Qt::KeyboardModifiers mods = Qt::NoModifier) { QTest::keyClick(target(), k, mods); }
    void type(const QString& text) { QTest::keyClicks(target(), text); }

    // Presses a button the keyboard's way: focus on it, then Space.
    void press(QPushButton* button)
    {
        if (!button) return;
        button->setFocus(Qt::TabFocusReason);
        QTest::keyClick(button, Qt::Key_Space);
    }
    QPushButton* reportsButton(const QString& name) const
    {
        ReportsScreen* screen = reports();
        return screen ? screen->findChild<QPushButton*>(name) : nullptr;
    }
    bool reportsIdle() const
    {
        ReportsScreen* screen = reports();
        return screen && screen->isVisible() && !screen->isLoading() && !screen->isExporting();
    }

    void buildSteps()
    {
        steps_.push_back({QStringLiteral("sign in (user, Tab, password, Enter)"),
                          [this] {
                              key(Qt::Key_A, Qt::ControlModifier);
                              type(user_);
                              key(Qt::Key_Tab);
                              type(password_);
                              key(Qt::Key_Return);
                          },
                          [this] {
                              MainShell* s = shell();
                              return s && s->isVisible() && s->currentScreen();
                          }});
        // The side menu's entries, one by one (their number is known once signed in).
        steps_.push_back({QStringLiteral("(the side menu's entries)"), [this] { addMenuSteps(); }, [] { return true; }, 0});
    }

    void addMenuSteps()
    {
        MainShell* s = shell();
        if (!s) return;
        const QStringList labels = s->entryLabels();
        std::vector<Step> more;
        int reportsEntry = -1;
        static const Qt::Key digits[] = {Qt::Key_1, Qt::Key_2, Qt::Key_3, Qt::Key_4, Qt::Key_5,
                                         Qt::Key_6, Qt::Key_7, Qt::Key_8, Qt::Key_9, Qt::Key_0};
        for (int i = 0; i < std::min<int>(int(labels.size()), 10); ++i) {
            if (labels[i].contains(QStringLiteral("Reportes"))) reportsEntry = i;
            more.push_back({QStringLiteral("Alt+%1 %2").arg((i + 1) % 10).arg(labels[i]),
                            [this, i] { key(digits[i], Qt::AltModifier); },
                            [this, i] {
                                MainShell* sh = shell();
                                if (!sh || sh->selectedIndex() != i) return false;
                                ReportsScreen* r = reports();
                                return !r || !r->isVisible() || !r->isLoading();
                            },
                            2500});
        }
        if (reportsEntry >= 0) {
            more.push_back({QStringLiteral("Alt+%1 back to the reports").arg((reportsEntry + 1) % 10),
                            [this, reportsEntry] { key(digits[reportsEntry], Qt::AltModifier); },
                            [this] { return reportsIdle(); }});
            for (const char* period : {"dia", "semana", "mes", "año"}) {
                const QString value = QString::fromUtf8(period);
                more.push_back({QStringLiteral("period \"%1\" (chip, Space)").arg(value),
                                [this, value] { press(reportsButton(QStringLiteral("chip_") + value)); },
                                [this, value] { return reportsIdle() && reports()->period() == value; }});
            }
            more.push_back({QStringLiteral("custom range: its dialog opened (chip, Space)"),
                            [this] { press(reportsButton(QStringLiteral("chip_personalizado"))); },
                            [this] {
                                QWidget* dialog = window_.findChild<QWidget*>(QStringLiteral("customRangeDialog"));
                                return dialog && dialog->isVisible();
                            },
                            500});
            more.push_back({QStringLiteral("custom range: Escape closes it"), [this] { key(Qt::Key_Escape); },
                            [this] {
                                QWidget* dialog = window_.findChild<QWidget*>(QStringLiteral("customRangeDialog"));
                                return !dialog || !dialog->isVisible();
                            },
                            500});
            // The widest range a shop asks for: five years to this minute, as "Aplicar" applies it.
            more.push_back({QStringLiteral("custom range of five years applied"),
                            [this] {
                                const QDateTime now = QDateTime::currentDateTime();
                                reports()->applyCustomRange(now.addYears(-5), now);
                            },
                            [this] { return reportsIdle() && reports()->period() == QLatin1String("personalizado"); }});
            more.push_back({QString::fromUtf8("period \"año\" again"),
                            [this] { press(reportsButton(QStringLiteral("chip_año"))); },
                            [this] { return reportsIdle() && reports()->period() == QString::fromUtf8("año"); }});
            for (const char* button : {"exportSalesPdf", "exportSalesCsv"})
                more.push_back({QStringLiteral("%1 for \"año\" (button, Space) until written").arg(QLatin1String(button)),
                                [this, button] { press(reportsButton(QLatin1String(button))); },
                                [this] { return reportsIdle(); }});
        }
        steps_.insert(steps_.begin() + qsizetype(current_ + 1), more.begin(), more.end());
    }

    // Polls until the condition holds, then lets the window alone settleMs more.
    void waitFor(std::function<bool()> done, int settleMs, std::function<void()> then)
    {
        auto poll = std::make_shared<std::function<void()>>();
        const qint64 deadline = clock_.elapsed() + 180000;
        *poll = [this, done, settleMs, then, poll, deadline] {
            if (done() || clock_.elapsed() > deadline) {
                if (clock_.elapsed() > deadline) std::printf("  (gave up waiting)\n");
                doneAt_ = clock_.elapsed();
                QTimer::singleShot(settleMs, this, then);
            } else {
                QTimer::singleShot(20, this, *poll);
            }
        };
        (*poll)();
    }

    void next()
    {
        if (current_ >= 0) finishStep();
        ++current_;
        if (current_ >= qsizetype(steps_.size())) {
            report();
            QCoreApplication::exit(0);
            return;
        }
        // Each step is measured from its first key to the end of its settling time.
        QTimer::singleShot(100, this, [this] {
            // A copy: a step may add steps after itself.
            const Step step = steps_[size_t(current_)];
            stepOwn_ = processMemoryKb("RssAnon:");
            longest_ = 0;
            longestCpu_ = 0;
            longestQueued_ = 0;
            lastCpu_ = threadCpuMs();
            lastQueued_ = runQueueMs();
            stepStart_ = clock_.elapsed();
            monotonicStart_ = monotonicNow();
            lastTick_ = stepStart_;
            ticker_.start();
            // Without a window manager nothing else makes the window the active one.
            if (!QApplication::activeWindow()) QApplication::setActiveWindow(&window_);
            step.action();
            waitFor(step.done, step.settleMs, [this] { next(); });
        });
    }

    void finishStep()
    {
        ticker_.stop();
        const Step& step = steps_[size_t(current_)];
        if (step.settleMs == 0) return; // a step that only plans others
        const qint64 now = clock_.elapsed();
        if (now - lastTick_ > longest_) {
            longest_ = now - lastTick_;
            longestCpu_ = threadCpuMs() - lastCpu_;
            longestQueued_ = runQueueMs() - lastQueued_;
        }
        const bool over = longest_ > 100;
        std::printf("%-58s %8lld %8lld %8.0f %8.0f %8.0f%s\n", qPrintable(step.name),
                    static_cast<long long>(doneAt_ - stepStart_), static_cast<long long>(longest_), longestCpu_,
                    longestQueued_, stepOwn_.load() / 1024.0, over ? "  OVER" : "");
        // When asked, where the step lies on the system's monotonic clock, to find it in a profile.
        if (qEnvironmentVariableIsSet("WINDOW_WALK_TIMES"))
            std::printf("    from %.3f to %.3f s (CLOCK_MONOTONIC)\n", monotonicStart_, monotonicNow());
        std::fflush(stdout);
        if (longest_ > worst_) {
            worst_ = longest_;
            worstStep_ = step.name;
        }
        over_ += over ? 1 : 0;
    }

    void report()
    {
        std::printf("longest pause %lld ms (%s); %d step(s) over 100 ms\n", static_cast<long long>(worst_),
                    qPrintable(worstStep_), over_);
        std::printf("memory peak: %.0f MB the program's own (anonymous), %.0f MB mapped file pages\n",
                    ownPeak_.load() / 1024.0, filePeak_.load() / 1024.0);
        std::fflush(stdout);
    }

    // The window's thread's own processor time: a pause that is mostly waiting for the
    // processor is the machine's load, not the window's work.
    static double threadCpuMs()
    {
        timespec ts{};
        clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
        return double(ts.tv_sec) * 1e3 + double(ts.tv_nsec) / 1e6;
    }

    // How long the window's thread has waited, ready to run, for a processor (Linux's
    // schedstat); 0 where the system does not say.
    static double runQueueMs()
    {
        QFile f(QStringLiteral("/proc/thread-self/schedstat"));
        if (!f.open(QIODevice::ReadOnly)) return 0;
        const QList<QByteArray> fields = f.readAll().split(' ');
        return fields.size() > 1 ? fields[1].toDouble() / 1e6 : 0;
    }

    static double monotonicNow()
    {
        timespec ts{};
        clock_gettime(CLOCK_MONOTONIC, &ts);
        return double(ts.tv_sec) + double(ts.tv_nsec) / 1e9;
    }

    QWidget& window_;
    double monotonicStart_ = 0;
    QString user_, password_;
    std::vector<Step> steps_;
    qsizetype current_ = -1;
    QElapsedTimer clock_;
    QTimer ticker_;
    double lastCpu_ = 0, longestCpu_ = 0, lastQueued_ = 0, longestQueued_ = 0;
    qint64 lastTick_ = 0, longest_ = 0, stepStart_ = 0, doneAt_ = 0, worst_ = 0;
    QString worstStep_;
    int over_ = 0;
    std::atomic<bool> sampling_{true};
    std::atomic<long> stepOwn_{0}, ownPeak_{0}, filePeak_{0};
    std::thread sampler_;
};

} // namespace

int main(int argc, char** argv)
{
    QString file, user = QStringLiteral("admin"), password = QStringLiteral("tienda24");
    for (int i = 1; i < argc; ++i) {
        const QString arg = QString::fromLocal8Bit(argv[i]);
        if (arg == QLatin1String("--user") && i + 1 < argc) user = QString::fromLocal8Bit(argv[++i]);
        else if (arg == QLatin1String("--password") && i + 1 < argc) password = QString::fromLocal8Bit(argv[++i]);
        else file = arg;
    }
    if (file.isEmpty() || !QFile::exists(file)) {
        std::fprintf(stderr, "usage: window_walk FILE [--user NAME] [--password TEXT]\n");
        return 2;
    }

    // A scratch home of its own: the program finds the copy as the shop's file.
    QTemporaryDir home;
    if (!home.isValid() || !QDir(home.path()).mkpath(QStringLiteral("Documents"))) return 1;
    const QString copy = home.filePath(QStringLiteral("Documents/tendexa.db"));
    if (!QFile::copy(file, copy)) {
        std::fprintf(stderr, "window_walk: cannot copy %s\n", qPrintable(file));
        return 1;
    }
    QFile::setPermissions(copy, QFile::ReadOwner | QFile::WriteOwner);
    qputenv("HOME", home.path().toLocal8Bit());
    qputenv("XDG_CONFIG_HOME", home.filePath(QStringLiteral(".config")).toLocal8Bit());
    qputenv("XDG_DATA_HOME", home.filePath(QStringLiteral(".local/share")).toLocal8Bit());
    qputenv("XDG_RUNTIME_DIR", home.path().toLocal8Bit());

    // ms: from the step's first key until it was done (the screen shown, the figures drawn, the
    // file written); pause: the longest the window's loop stood still meanwhile; cpu: the
    // window thread's own processor time in that pause; queued: the time in it the thread
    // was ready but waited for a processor (the machine's load); own MB: the highest own memory.
    std::printf("%-58s %8s %8s %8s %8s %8s\n", "step", "ms", "pause", "cpu", "queued", "own MB");
    HostHooks hooks;
    hooks.windowCreated = [&](QWidget& window) { new Walk(window, user, password); };
    int appArgc = 1;
    return caxoraMain(appArgc, argv, {}, hooks);
}
