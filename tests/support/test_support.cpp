#include "test_support.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QThread>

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
    container.reset();
    helper = std::make_unique<DatabaseHelper>(path(), testInstallSettings(dir.path()));
    helper->database();
    container = std::make_unique<ProviderContainer>(*helper, clock);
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
