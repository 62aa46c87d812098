#pragma once

#include "core/clock.h"
#include "core/database/database_helper.h"
#include "providers/provider_container.h"

#include <QTemporaryDir>

#include <functional>
#include <memory>

// A fresh database file in a temporary folder, with fixed first-run passwords and a fixed clock.
struct TestDb {
    static constexpr const char* kAdminPassword = "clave123";
    static constexpr const char* kCashierPassword = "4321";
    static constexpr const char* kUpgradePassword = "9876";

    TestDb();
    QString path() const { return dir.filePath(QStringLiteral("tendexa.db")); }
    Database& db() { return helper->database(); }
    // A second helper and container over the same file, as after a restart.
    void reopen();

    QTemporaryDir dir;
    FixedClock clock;
    std::unique_ptr<DatabaseHelper> helper;
    std::unique_ptr<ProviderContainer> container;
};

InstallSettings testInstallSettings(const QString& dir);
// Runs the event loop until cond() holds or the time runs out; returns cond().
bool waitUntil(const std::function<bool()>& cond, int timeoutMs = 5000);
// The longest wait between the ticks of a timer standing in for the window's painting, counting
// from 0 to the first tick and from the last tick to end (all in ms since the start).
qint64 longestGap(const QList<qint64>& ticks, qint64 end);

// While alive, file permissions apply to this thread even when it runs as root (as in CI
// containers): the capabilities that bypass them are lowered, then raised again.
class WithoutRootFileOverride {
public:
    WithoutRootFileOverride();
    ~WithoutRootFileOverride();
    WithoutRootFileOverride(const WithoutRootFileOverride&) = delete;
    WithoutRootFileOverride& operator=(const WithoutRootFileOverride&) = delete;

private:
    unsigned int saved_[2] = {0, 0};
    bool lowered_ = false;
};
