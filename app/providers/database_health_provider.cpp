/*
 * Runs the full integrity check of the database file on a low-priority worker thread. If the check
 * reports damage, the helper refuses writes and the complaint is published. The worker reports
 * back through a queued call guarded by a QPointer, so finish runs on the notifier's thread and is
 * dropped once the notifier is gone. finish and stop are the two places that join and delete the
 * thread.
 */
#include "providers/database_health_provider.h"

#include "core/database/database_helper.h"
#include "providers/provider_container.h"

#include <QPointer>
#include <QThread>

#include <cstdio>

DatabaseHealthNotifier::DatabaseHealthNotifier(DatabaseHelper& helper)
    : helper_(helper), damage_(helper.damage())
{
}

DatabaseHealthNotifier::~DatabaseHealthNotifier() { stop(); }

void DatabaseHealthNotifier::startBackgroundCheck()
{
    // Nothing starts while a check runs, when the full check already ran at opening, or when
    // damage is already known.
    if (thread_ || helper_.fullCheckDone() || !damage_.isEmpty()) return;
    interrupt_ = std::make_shared<CheckInterrupt>();
    const QString path = helper_.path();
    // The worker captures copies of the path and the interrupt, so it never reads the notifier's
    // members.
    std::shared_ptr<CheckInterrupt> interrupt = interrupt_;
    QPointer<DatabaseHealthNotifier> self(this);
    thread_ = QThread::create([path, interrupt, self] {
        const QString verdict = DatabaseHelper::fullCheck(path, interrupt.get());
        // Back on the thread that owns this notifier; nothing arrives once it is gone.
        QMetaObject::invokeMethod(
            self.data(), [self, verdict] { if (self) self->finish(verdict); }, Qt::QueuedConnection);
    });
    thread_->start(QThread::LowPriority);
}

void DatabaseHealthNotifier::finish(const QString& verdict)
{
    if (thread_) {
        // The worker has already sent its result, so this wait only lets the thread end before it
        // is deleted.
        thread_->wait();
        delete thread_;
        thread_ = nullptr;
    }
    // An empty verdict is a stopped check: nothing was learnt.
    if (verdict.isEmpty() || verdict == QLatin1String("ok")) return;
    std::fprintf(stderr, "Caxora: el archivo de datos está dañado: %s\n", qPrintable(verdict));
    helper_.refuseWrites(verdict);
    damage_ = verdict;
    emit changed();
}

void DatabaseHealthNotifier::stop()
{
    if (!thread_) return;
    // Interrupting first lets the check return early, so the wait below does not last for a whole
    // check.
    interrupt_->stop();
    thread_->wait();
    delete thread_;
    thread_ = nullptr;
}

DatabaseHealthNotifier& ProviderContainer::databaseHealthProvider()
{
    return provide<DatabaseHealthNotifier>("databaseHealthProvider", [this] {
        return std::make_shared<DatabaseHealthNotifier>(databaseHelper());
    });
}
