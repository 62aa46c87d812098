/*
 * Runs database backups on a worker thread and keeps their state for the interface: the last good
 * time and file, the last error and the chosen folder, all stored as settings. A backup starts on
 * demand, once per calendar day, when the register closes, and at exit when something was written.
 * A request made during a run is kept for one more run. The worker reports progress through shared
 * counters and posts its result back to finish. Before a restore, any running backup is stopped.
 */
#include "providers/backup_provider.h"

#include "core/clock.h"
#include "core/database/database_helper.h"
#include "core/errors.h"
#include "providers/cash_provider.h"
#include "providers/provider_container.h"
#include "providers/settings_provider.h"
#include "services/backup_service.h"

#include <QDir>
#include <QCoreApplication>
#include <QFileInfo>
#include <QPointer>
#include <QTemporaryFile>
#include <QThread>
#include <QTimer>

#include <sqlite3.h>

#include <cstdio>

namespace {
const QString kFolderKey = QStringLiteral("carpeta_respaldos");
const QString kLastGoodKey = QStringLiteral("ultimo_respaldo");
const QString kLastFileKey = QStringLiteral("ultimo_respaldo_archivo");
const QString kErrorKey = QStringLiteral("error_respaldo");

QString settingText(DatabaseHelper& helper, const QString& key)
{
    // A failed read or a value that is not text reads as empty, which load treats as unset.
    try {
        const QVariant value = readSetting(helper, key);
        return value.typeId() == QMetaType::QString ? value.toString() : QString();
    } catch (const std::exception&) {
        return {};
    }
}

// "hace 3 h": how long ago, in the largest unit that still says something.
QString agoText(qint64 secs)
{
    if (secs < 60) return QStringLiteral("hace un momento");
    if (secs < 3600) return QStringLiteral("hace %1 min").arg(secs / 60);
    // Hours are used up to two days, so a single day still reads in hours: 10800 s gives hace 3 h,
    // and 180000 s gives hace 2 días.
    if (secs < 48 * 3600) return QStringLiteral("hace %1 h").arg(secs / 3600);
    return QStringLiteral("hace %1 días").arg(secs / 86400);
}
} // namespace

BackupNotifier::BackupNotifier(DatabaseHelper& helper, Clock& clock)
    : helper_(helper), clock_(clock), progressTimer_(new QTimer(this)), dueTimer_(new QTimer(this))
{
    // The worker only updates atomic counters; this timer has listeners read them ten times a
    // second while a run lasts.
    progressTimer_->setInterval(100);
    connect(progressTimer_, &QTimer::timeout, this, &StateHolder::changed);
    dueTimer_->setInterval(3600 * 1000);
    connect(dueTimer_, &QTimer::timeout, this, [this] {
        backUpIfDue();
        emit changed(); // the age of the last backup moves on, and with it the warning
    });
    load();
    // The baseline for backUpAtExit when no backup finishes during this session: the connection's
    // change count right after load.
    changesAtOpen_ = changesSoFar();
}

BackupNotifier::~BackupNotifier() { stop(); }

void BackupNotifier::load()
{
    folder_ = settingText(helper_, kFolderKey);
    const QDateTime last = parseTimestamp(settingText(helper_, kLastGoodKey));
    lastGood_ = last.isValid() ? std::optional<QDateTime>(last) : std::nullopt;
    lastFile_ = settingText(helper_, kLastFileKey);
    lastError_ = settingText(helper_, kErrorKey);
}

qint64 BackupNotifier::changesSoFar() const
{
    try {
        // Counts the rows changed through this connection since it opened; comparing two readings
        // tells whether anything was written in between.
        return sqlite3_total_changes64(helper_.database().handle());
    } catch (const std::exception&) {
        return 0;
    }
}

QString BackupNotifier::folder() const
{
    return folder_.isEmpty() ? BackupService::defaultFolder(helper_.path()) : folder_;
}

void BackupNotifier::setFolder(const QString& folder)
{
    // Blank input stores an empty value, so the folder keeps following the default. Any other path
    // is stored absolute and cleaned.
    const QString chosen = folder.trimmed().isEmpty() ? QString() : QDir::cleanPath(QFileInfo(folder.trimmed()).absoluteFilePath());
    const QString target = chosen.isEmpty() ? BackupService::defaultFolder(helper_.path()) : chosen;
    if (!QDir().mkpath(target))
        throw AppException(QStringLiteral("No se pudo crear la carpeta %1").arg(QDir::toNativeSeparators(target)));
    // Proves the folder is writable before anything is stored; the probe file is removed when it
    // goes out of scope.
    QTemporaryFile probe(QDir(target).filePath(QStringLiteral(".caxora-prueba-XXXXXX")));
    if (!probe.open())
        throw AppException(QStringLiteral("No se puede escribir en la carpeta %1").arg(QDir::toNativeSeparators(target)));
    const QString before = QDir::toNativeSeparators(this->folder());
    logged([&] {
        writeSetting(helper_, kFolderKey, chosen);
        recordSetting(QStringLiteral("Carpeta de respaldos"), before, QDir::toNativeSeparators(target));
    });
    // Updated only after the setting and its entry commit, so a refused write leaves the folder as
    // it was.
    folder_ = chosen;
    emit changed();
}

QString BackupNotifier::lastBackupText() const
{
    if (!lastGood_) return QStringLiteral("Último respaldo: todavía ninguno");
    return QStringLiteral("Último respaldo: %1").arg(agoText(lastGood_->secsTo(clock_.now())));
}

QString BackupNotifier::warning() const
{
    // No warning while a backup runs; otherwise a stored error takes priority over the age check.
    if (isRunning()) return {};
    if (!lastError_.isEmpty()) return lastError_;
    // With none yet, the first one is on its way: every start makes one when the day has none.
    if (lastGood_ && lastGood_->secsTo(clock_.now()) > kWarnAfterSecs) return lastBackupText();
    return {};
}

void BackupNotifier::backUpNow()
{
    // A request during a run only sets again_, so any number of such requests yields a single
    // extra backup after finish.
    if (thread_) {
        again_ = true;
        return;
    }
    const QString path = helper_.path();
    const QString target = folder();
    const QDateTime at = clock_.now();
    const qint64 changesAtStart = changesSoFar();
    // Each run gets a number. A report from an earlier run that arrives after stop and a new start
    // fails the check in the posted call and is dropped.
    const int run = ++run_;
    interrupt_ = std::make_shared<CheckInterrupt>();
    std::shared_ptr<CheckInterrupt> interrupt = interrupt_;
    std::shared_ptr<std::atomic<int>> done = done_, total = total_;
    done->store(0);
    total->store(0);
    QPointer<BackupNotifier> self(this);
    // The worker captures only copies and shared pointers. It reaches the notifier through a
    // guarded pointer and only by a call queued to the notifier's thread.
    thread_ = QThread::create([path, target, at, interrupt, done, total, self, changesAtStart, run] {
        QString file, error;
        try {
            file = BackupService::backUp(path, target, at,
                                         [done, total](int d, int t) {
                                             total->store(t);
                                             done->store(d);
                                         },
                                         interrupt.get());
            // Only now that the newest copy passed its check may older ones go.
            BackupService::removeExpired(target);
        } catch (const std::exception& e) {
            error = errorMessage(e);
        }
        QMetaObject::invokeMethod(
            self.data(),
            [self, file, error, at, changesAtStart, run] {
                if (self && self->run_ == run) self->finish(file, error, at, changesAtStart);
            },
            Qt::QueuedConnection);
    });
    thread_->start(QThread::LowPriority);
    progressTimer_->start();
    emit changed();
}

void BackupNotifier::joinThread()
{
    progressTimer_->stop();
    if (!thread_) return;
    thread_->wait();
    delete thread_;
    thread_ = nullptr;
}

void BackupNotifier::finish(const QString& file, const QString& error, const QDateTime& at, qint64 changesAtStart)
{
    if (!thread_) return; // stopped: nothing was made
    // Joins the finished thread and clears thread_, so a run that again_ starts below can begin.
    joinThread();
    // The change count before finish writes its settings. With 120 at start, 130 here and 133
    // after the writes, changesBackedUp_ becomes 123, so the ten changes made during the run still
    // call for a backup at exit.
    const qint64 before = changesSoFar();
    try {
        if (error.isEmpty()) {
            lastGood_ = at;
            lastFile_ = file;
            lastError_.clear();
            // The three settings are written together, so a later load never sees the new time
            // alongside an old file or error.
            inTransaction(helper_.database(), [this, &file] {
                writeSetting(helper_, kLastGoodKey, timestampText(*lastGood_));
                writeSetting(helper_, kLastFileKey, file);
                writeSetting(helper_, kErrorKey, QString());
            });
        } else if (stoppedOnPurpose()) {
            // Stopped at exit or before a restore: nothing is wrong with the folder.
            std::fprintf(stderr, "Caxora: el respaldo se detuvo antes de terminar\n");
        } else {
            lastError_ = error;
            std::fprintf(stderr, "Caxora: %s\n", qPrintable(error));
            writeSetting(helper_, kErrorKey, error);
        }
    } catch (const std::exception& e) {
        // A file that refuses writes still has its backups; the state stays in memory.
        std::fprintf(stderr, "Caxora: no se pudo guardar el estado del respaldo: %s\n", qPrintable(errorText(e)));
    }
    // What this notifier wrote itself is no reason for another backup.
    if (error.isEmpty()) changesBackedUp_ = changesAtStart + (changesSoFar() - before);
    emit changed();
    emit finished(file);
    if (again_) {
        again_ = false;
        backUpNow();
    }
}

bool BackupNotifier::stoppedOnPurpose() const
{
    if (!interrupt_) return false;
    std::lock_guard lock(interrupt_->mutex);
    return interrupt_->stopped;
}

void BackupNotifier::backUpIfDue()
{
    // At most one automatic backup per calendar day of the clock; a day with no good backup, or
    // having no backup ever, starts one.
    if (lastGood_ && lastGood_->date() == clock_.now().date()) return;
    backUpNow();
}

void BackupNotifier::startAutomatic(CashSessionNotifier& cashSession)
{
    // Tracks the register so that only a change from open to closed starts a backup, not the first
    // reading or a reopening.
    registerOpen_ = cashSession.value().has_value();
    connect(&cashSession, &StateHolder::changed, this, [this, &cashSession] {
        const bool open = cashSession.value().has_value();
        if (registerOpen_ && !open) backUpNow();
        registerOpen_ = open;
    });
    dueTimer_->start();
    backUpIfDue();
}

void BackupNotifier::backUpAtExit(int timeoutMs)
{
    // Written means the change count moved since the last backup that finished in this session, or
    // since open if none did. Any such change, or no good backup today, makes a backup needed.
    const bool written = changesBackedUp_ ? changesSoFar() != *changesBackedUp_ : changesSoFar() != changesAtOpen_;
    const bool needed = written || !lastGood_ || lastGood_->date() != clock_.now().date();
    if (!thread_ && !needed) return;
    if (!thread_) backUpNow();
    again_ = false;
    // Waits up to timeoutMs, treating a negative value as zero, then asks the worker to stop and
    // waits for it to end.
    if (!thread_->wait(QDeadlineTimer(qMax(0, timeoutMs)))) {
        std::fprintf(stderr, "Caxora: el respaldo al salir tardó más de %d s y se detuvo\n", timeoutMs / 1000);
        interrupt_->stop();
    }
    thread_->wait();
    // The worker's report is queued on this thread; take it now, the event loop is ending.
    QCoreApplication::sendPostedEvents(this, QEvent::MetaCall);
}

void BackupNotifier::stop()
{
    again_ = false;
    if (!thread_) return;
    interrupt_->stop();
    joinThread();
}

void BackupNotifier::keepStateOf(const QString& asidePath, DatabaseHelper& restored)
{
    // Opens the file at asidePath read-only and copies the four backup keys into the restored file
    // in one transaction, so its backup state matches that file. A key that is absent there is
    // deleted.
    DatabaseHelper aside(asidePath, Database::openReadOnly(asidePath));
    inTransaction(restored.database(), [&] {
        for (const QString& key : {kFolderKey, kLastGoodKey, kLastFileKey, kErrorKey}) {
            const QVariant value = readSetting(aside, key);
            if (value.isValid()) writeSetting(restored, key, value.toString());
            else restored.database().execute(QStringLiteral("DELETE FROM settings WHERE key = ?"), {key});
        }
    });
}

void BackupNotifier::requestRestore(const QString& preparedPath)
{
    // A running backup is stopped and joined first; its queued report then finds no thread and is
    // ignored by finish.
    stop();
    pendingRestore_ = preparedPath;
    emit restoreRequested();
}

BackupNotifier& ProviderContainer::backupProvider()
{
    return provide<BackupNotifier>("backupProvider",
                                   [this] {
        auto notifier = std::make_shared<BackupNotifier>(databaseHelper(), clock());
        notifier->setActivityLog(databaseHelper(), activityHook());
        return notifier;
    });
}
