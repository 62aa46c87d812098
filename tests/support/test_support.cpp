/*
 * Builds the shared test fixtures: install settings with the fixed test passwords, a database and
 * provider container over a temporary file on a fixed clock, an event-pumping wait, a gap measure
 * over timer ticks, and on Linux a guard that lowers the calling thread's file-permission
 * capabilities. The constructor and later restarts both build the helper and container through
 * reopen.
 */
#include "test_support.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QThread>

#ifdef __linux__
#include <linux/capability.h>
#include <sys/syscall.h>
#include <unistd.h>
#endif

InstallSettings testInstallSettings(const QString& dir)
{
    return InstallSettings::fromValues(QString::fromLatin1(TestDb::kAdminPassword),
                                       QString::fromLatin1(TestDb::kCashierPassword),
                                       QString::fromLatin1(TestDb::kUpgradePassword),
                                       dir + QStringLiteral("/generated.txt"));
}

TestDb::TestDb() : clock(QDateTime(QDate(2024, 3, 5), QTime(14, 7, 9, 120)))
{
    reopen();
}

void TestDb::reopen()
{
    // The old container goes first, before the helper it was built from is replaced.
    container.reset();
    helper = std::make_unique<DatabaseHelper>(path(), testInstallSettings(dir.path()));
    helper->database();
    container = std::make_unique<ProviderContainer>(*helper, clock);
}

qint64 longestGap(const QList<qint64>& ticks, qint64 end)
{
    if (ticks.isEmpty()) return end;
    // The first gap counts from 0. For ticks {100, 150, 400} and end 450 the gaps are 100, 50, 250
    // and 50, so the result is 250.
    qint64 longest = ticks.first();
    for (qsizetype i = 1; i < ticks.size(); ++i) longest = qMax(longest, ticks[i] - ticks[i - 1]);
    return qMax(longest, end - ticks.last());
}

bool waitUntil(const std::function<bool()>& cond, int timeoutMs)
{
    QElapsedTimer timer;
    timer.start();
    while (!cond() && timer.elapsed() < timeoutMs) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        // As QTest::qWait does: objects closed from the test body itself (a dialog closed by a
        // click sent straight to its button) are deleted too.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QThread::msleep(1);
    }
    return cond();
}

#ifdef __linux__
namespace {
// All three capabilities are below 32, so they live in the first data word only.
constexpr unsigned int kFileOverrides =
    (1u << CAP_DAC_OVERRIDE) | (1u << CAP_DAC_READ_SEARCH) | (1u << CAP_FOWNER);

bool capabilities(__user_cap_data_struct (&data)[2], bool set)
{
    // Version 3 carries two 32-bit data words, hence the two-element array; pid 0 means the
    // calling thread.
    __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
    return syscall(set ? SYS_capset : SYS_capget, &header, data) == 0;
}
} // namespace

WithoutRootFileOverride::WithoutRootFileOverride()
{
    __user_cap_data_struct data[2] = {};
    if (!capabilities(data, false) || !(data[0].effective & kFileOverrides)) return;
    saved_[0] = data[0].effective;
    saved_[1] = data[1].effective;
    data[0].effective &= ~kFileOverrides;
    // Only the effective set is lowered, so the permitted set still allows raising it again.
    // lowered_ is set only when capset succeeded, and the destructor checks it.
    lowered_ = capabilities(data, true);
}

WithoutRootFileOverride::~WithoutRootFileOverride()
{
    if (!lowered_) return;
    __user_cap_data_struct data[2] = {};
    // The sets are read afresh so permitted and inheritable go back unchanged; only the effective
    // words are restored.
    if (!capabilities(data, false)) return;
    data[0].effective = saved_[0];
    data[1].effective = saved_[1];
    capabilities(data, true);
}
#endif
