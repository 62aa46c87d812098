// One program per database file: the lock and the local socket in-process, then the real
// program started twice on one file under Xvfb.
#include "test_support.h"

#include "core/database/database_helper.h"
#include "core/single_instance.h"
#include "services/backup_service.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QThread>
#include <QtTest>

#include <atomic>
#include <csignal>
#include <memory>

namespace {
// Collects what the second SingleInstance reported, copied out of the worker thread for the
// caller.
struct Claim {
    SingleInstance::Role role = SingleInstance::Role::First;
    bool answered = false;
};

// A claim from another thread, as a second program would make it, while this thread's event
// loop lets the first one answer.
Claim claimElsewhere(const QString& path)
{
    Claim claim;
    // Atomic because it is set on the worker thread and polled here. The claim fields are read
    // only after wait() has joined the thread.
    std::atomic_bool done = false;
    std::unique_ptr<QThread> other(QThread::create([&] {
        SingleInstance second(path);
        claim.role = second.claim();
        claim.answered = second.ownerAnswered();
        done = true;
    }));
    other->start();
    // Polls for up to 20 seconds while this thread keeps answering, so the first instance living
    // here can reply to the second's request. A bare join would block that reply.
    waitUntil([&] { return done.load(); }, 20000);
    // Joining before returning ensures the thread has finished with claim, which it captured by
    // reference, even if the wait timed out.
    other->wait();
    return claim;
}

// The environment of a program whose home (and documents folder) is that folder.
QProcessEnvironment homeEnvironment(const QTemporaryDir& home)
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // HOME and the XDG directories all point into the temporary folder, so the started program's
    // configuration, data and runtime files stay out of the real user's.
    env.insert("HOME", home.path());
    env.insert("XDG_CONFIG_HOME", home.filePath(".config"));
    env.insert("XDG_DATA_HOME", home.filePath(".local/share"));
    env.insert("XDG_RUNTIME_DIR", home.path());
    return env;
}

QByteArray readAll(const QString& path)
{
    QFile f(path);
    // A missing or unreadable file yields an empty array, so before-and-after comparisons still
    // work when the file does not exist.
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}
} // namespace

class TestSingleInstance : public QObject {
    Q_OBJECT

private slots:
    void oneOwnerPerFile()
    {
        QTemporaryDir dir;
        QVERIFY(QDir(dir.path()).mkpath(QStringLiteral("docs")));
        const QString path = dir.filePath(QStringLiteral("docs/tendexa.db"));
        auto first = std::make_unique<SingleInstance>(path);
        QSignalSpy asked(first.get(), &SingleInstance::activationRequested);
        QCOMPARE(first->claim(), SingleInstance::Role::First);

        // The same file under another spelling is the same file.
        const QString sameFile = dir.filePath(QStringLiteral("docs/../docs/./tendexa.db"));
        // serverName must normalise the path, so the spelling with "../docs/./" yields the same
        // name as the plain path.
        QCOMPARE(SingleInstance::serverName(sameFile), SingleInstance::serverName(path));
        const Claim second = claimElsewhere(sameFile);
        QCOMPARE(second.role, SingleInstance::Role::Second);
        // The second claimer must get an answer from the owner, and the owner must emit
        // activationRequested exactly once for that claim.
        QVERIFY(second.answered);
        QCOMPARE(asked.count(), 1);

        // Another file beside it has its own owner.
        SingleInstance other(dir.filePath(QStringLiteral("docs/otra.db")));
        // The first owner is still alive here, so this proves the claim is per file rather than
        // per folder.
        QCOMPARE(other.claim(), SingleInstance::Role::First);

        // Once the owner is gone the file is free again.
        first.reset();
        // Destroying the owner must release its claim, so a new claim from another thread becomes
        // First again.
        QCOMPARE(claimElsewhere(path).role, SingleInstance::Role::First);
    }

    void backupCommandNeedsNoWindow()
    {
        QTemporaryDir home;
        QProcessEnvironment env = homeEnvironment(home);
        // Removing the display variables means the backup command is checked with no window system
        // available.
        env.remove("DISPLAY");
        env.remove("QT_QPA_PLATFORM");
        const QString documents = home.filePath(QStringLiteral("Documents"));
        QVERIFY(QDir().mkpath(documents));
        const QString database = documents + QStringLiteral("/tendexa.db");
        struct Run {
            int code;
            QString out;
            QString err;
        };
        const auto run = [&](const QStringList& arguments) {
            QProcess program;
            program.setProcessEnvironment(env);
            program.start(QStringLiteral(TENDEXA_PATH), arguments);
            program.waitForFinished(60000);
            // A process that did not exit normally is reported as -1, so a crash cannot pass for
            // any of the exit codes 0, 1 or 2 checked below.
            return Run{program.exitStatus() == QProcess::NormalExit ? program.exitCode() : -1,
                       QString::fromUtf8(program.readAllStandardOutput()), QString::fromUtf8(program.readAllStandardError())};
        };
        const QString folder = home.filePath(QStringLiteral("tarea/Respaldos"));

        // Without a folder argument the command prints its usage and exits with code 2.
        Run r = run({QStringLiteral("--respaldar")});
        QCOMPARE(r.code, 2);
        QVERIFY2(r.err.contains(QStringLiteral("Uso: tendexa --respaldar CARPETA")), qPrintable(r.err));
        // With a folder but no database yet, it fails with code 1 and must not create the database
        // as a side effect.
        r = run({QStringLiteral("--respaldar"), folder});
        QCOMPARE(r.code, 1);
        QVERIFY2(r.err.contains(QStringLiteral("No se pudo respaldar: no existe la base de datos")), qPrintable(r.err));
        QVERIFY(!QFile::exists(database));

        // Beside a running Caxora: it holds the file, writes in write-ahead mode, and keeps both.
        auto helper = std::make_unique<DatabaseHelper>(database, testInstallSettings(home.path()));
        // One sale is written through the helper, so the first backup must count exactly one.
        helper->database().execute(QStringLiteral("INSERT INTO sales (id, fecha, total, id_usuario, id_caja_sesion) "
                                                  "VALUES ('v1', '2026-12-16T09:00:00.000', 10, 'u', 's')"));
        auto owner = std::make_unique<SingleInstance>(database);
        // This process holds the claim on the database while the command runs, so the backup must
        // succeed without being the owner.
        QCOMPARE(owner->claim(), SingleInstance::Role::First);
        r = run({QStringLiteral("--respaldar"), folder});
        QCOMPARE(r.code, 0);
        // Only the folder and the fixed file-name prefix are checked; the rest of the backup's
        // name is not.
        QVERIFY2(r.out.startsWith(QStringLiteral("Respaldo creado: ") + folder + QStringLiteral("/caxora-respaldo-")),
                 qPrintable(r.out + r.err));
        const QStringList made = BackupService::backupsIn(folder);
        QCOMPARE(made.size(), 1);
        QCOMPARE(BackupService::inspect(made.first()).ventas, 1);
        // Written after the first backup, this second sale is what the next backup must count as
        // 2.
        helper->database().execute(QStringLiteral("INSERT INTO sales (id, fecha, total, id_usuario, id_caja_sesion) "
                                                  "VALUES ('v2', '2026-12-16T09:05:00.000', 10, 'u', 's')"));

        // Alone, it leaves the file as it found it: no log or index left beside it.
        owner.reset();
        helper.reset();
        // With owner and helper gone, no log may remain, so the next run starts from a single file
        // whose bytes can be compared.
        QVERIFY(!QFile::exists(database + "-wal"));
        const QByteArray before = readAll(database);
        r = run({QStringLiteral("--respaldar"), folder});
        QCOMPARE(r.code, 0);
        QCOMPARE(BackupService::inspect(BackupService::backupsIn(folder).first()).ventas, 2);
        // The database bytes must be identical afterwards, and no -wal or -shm file may be left
        // beside it.
        QCOMPARE(readAll(database), before);
        QVERIFY(!QFile::exists(database + "-wal"));
        QVERIFY(!QFile::exists(database + "-shm"));

        // A folder that cannot be made.
        QFile blocker(home.filePath(QStringLiteral("archivo")));
        // An ordinary file stands where a folder would be needed, so making Respaldos inside it
        // must fail with code 1.
        QVERIFY(blocker.open(QIODevice::WriteOnly));
        r = run({QStringLiteral("--respaldar"), blocker.fileName() + QStringLiteral("/Respaldos")});
        QCOMPARE(r.code, 1);
        QVERIFY2(r.err.contains(QStringLiteral("No se pudo respaldar: no se pudo crear la carpeta")), qPrintable(r.err));
    }

    void secondProgramOnTheSameFileWritesNothing()
    {
        // A real X display is required; without Xvfb the test is skipped rather than failed.
        if (QStandardPaths::findExecutable(QStringLiteral("Xvfb")).isEmpty()) QSKIP("Xvfb is not installed");
        QProcess xvfb;
        // With -displayfd 1, Xvfb picks a free display number and writes it to its standard
        // output. The next lines read that number and prefix it with ":".
        xvfb.start(QStringLiteral("Xvfb"), {"-displayfd", "1", "-nolisten", "tcp", "-ac", "-screen", "0", "1366x768x24"});
        QVERIFY(xvfb.waitForReadyRead(20000));
        const QString display = QStringLiteral(":") + QString::fromLatin1(xvfb.readLine().trimmed());
        QVERIFY(display.size() > 1);

        QTemporaryDir home;
        QProcessEnvironment env = homeEnvironment(home);
        env.insert("DISPLAY", display);
        env.insert("QT_QPA_PLATFORM", "xcb");
        // The started programs receive three preset passwords through the environment.
        env.insert("CAXORA_ADMIN_PASSWORD", "tienda24");
        env.insert("CAXORA_CASHIER_PASSWORD", "2580");
        env.insert("CAXORA_UPGRADE_PASSWORD", "1357");
        const QString documents = home.filePath(QStringLiteral("Documents"));
        const QString database = documents + QStringLiteral("/tendexa.db");
        const auto start = [&](QProcess& program) {
            program.setProcessEnvironment(env);
            program.start(QStringLiteral(TENDEXA_PATH), QStringList());
            return program.waitForStarted(10000);
        };

        QProcess first;
        QVERIFY(start(first));
        // The first program counts as started once both its lock file and the database exist. Its
        // stderr is shown if that takes more than 30 seconds.
        QVERIFY2(waitUntil([&] { return QFile::exists(SingleInstance::lockFilePath(database)) && QFile::exists(database); },
                           30000),
                 first.readAllStandardError().constData());
        // Settled: the first start has created and seeded its file (its schema version stored in
        // the header, no transaction open) and switched it to write-ahead logging, so the
        // second one's writes would land in the log.
        QVERIFY(waitUntil([&] {
            const QByteArray header = readAll(database).left(100);
            // The four bytes at offset 60 must equal kSchemaVersion as a big-endian number, which
            // this comparison can match only while the version fits in one byte. Bytes 18 and 19
            // must both be 2. A -journal file must be absent while a -wal file is present.
            return header.size() == 100 && header.mid(60, 4) == QByteArray("\0\0\0", 3) + char(DatabaseHelper::kSchemaVersion)
                && header.mid(18, 2) == QByteArray("\x02\x02", 2) && !QFile::exists(database + "-journal")
                && QFile::exists(database + "-wal");
        }, 30000));
        // And its first backup of the day is made and recorded.
        QVERIFY(waitUntil([&] {
            // Opening read-only can throw while the first program is still setting up. That counts
            // as not ready yet, and polling goes on.
            try {
                Database db = Database::openReadOnly(database);
                // The ultimo_respaldo row appears once the first program has recorded its backup,
                // so the snapshots taken next are not disturbed by that write.
                return !db.query(QStringLiteral("SELECT 1 FROM settings WHERE key = 'ultimo_respaldo'")).isEmpty();
            } catch (const std::exception&) {
                return false;
            }
        }, 30000));
        // Snapshots of the database, its log and the folder listing (hidden files included),
        // against which the second program's run is compared.
        const QByteArray before = readAll(database);
        const QByteArray logBefore = readAll(database + "-wal");
        const QStringList filesBefore = QDir(documents).entryList(QDir::Files | QDir::Hidden);

        QProcess second;
        QVERIFY(start(second));
        // The second program must exit on its own, normally and with code 0, after reporting on
        // stderr that a copy is already open.
        QVERIFY(second.waitForFinished(30000));
        QCOMPARE(second.exitStatus(), QProcess::NormalExit);
        QCOMPARE(second.exitCode(), 0);
        QVERIFY(second.readAllStandardError().contains("Caxora ya está abierto"));
        QByteArray firstSays;
        QVERIFY(waitUntil([&] {
            // Output is accumulated across polls because each readAllStandardOutput call drains
            // what it returns.
            firstSays += first.readAllStandardOutput();
            return firstSays.contains("la ventana pasa al frente");
        }, 10000));
        // The first program must keep running, and the database, its log and the folder listing
        // must be byte-for-byte as before.
        QCOMPARE(first.state(), QProcess::Running);
        QCOMPARE(readAll(database), before);
        QCOMPARE(readAll(database + "-wal"), logBefore);
        QCOMPARE(QDir(documents).entryList(QDir::Files | QDir::Hidden), filesBefore);

        // A program that died holding the file does not lock the shop out.
        ::kill(pid_t(first.processId()), SIGKILL);
        QVERIFY(first.waitForFinished(10000));
        QProcess third;
        QVERIFY(start(third));
        const QByteArray pid = QByteArray::number(third.processId());
        // The third program has taken over once the lock file starts with its own pid followed by
        // a newline.
        QVERIFY(waitUntil([&] { return readAll(SingleInstance::lockFilePath(database)).startsWith(pid + "\n"); }, 30000));
        QCOMPARE(third.state(), QProcess::Running);
        // Both the third program and Xvfb are killed and waited for, so neither outlives the test.
        third.kill();
        third.waitForFinished(10000);
        xvfb.kill();
        xvfb.waitForFinished(10000);
    }
};

QTEST_GUILESS_MAIN(TestSingleInstance)
#include "tst_single_instance.moc"
