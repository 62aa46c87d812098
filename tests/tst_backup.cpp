// Backups of the shop's file: the copy and its checks, the folder's retention by day and week,
// what a backup file is shown to hold before a restore, and the automatic backups of the
// register's closing and the day's first start on a fixed clock.
#include "backup_fixture.h"

#include "core/database/database_helper.h"
#include "core/errors.h"
#include "providers/auth_provider.h"
#include "providers/backup_provider.h"
#include "providers/cart_provider.h"
#include "providers/cash_provider.h"
#include "providers/sales_provider.h"
#include "repositories/debt_repository.h"
#include "services/backup_service.h"

#include <QDir>
#include <QFile>
#include <QtTest>

namespace {

using namespace backup_fixture;

QStringList namesIn(const QString& folder)
{
    // Hidden files are included, so a leftover dot file from a failed backup would show up in the
    // comparisons.
    return QDir(folder).entryList(QDir::Files | QDir::Hidden, QDir::Name);
}

// The byte at offset 18 of a SQLite file: 1 for a rollback journal, 2 for a write-ahead log.
int journalKind(const QString& path)
{
    QFile file(path);
    // Returns -1 if the file cannot be opened; otherwise it reads the first 19 bytes and takes
    // index 18.
    if (!file.open(QIODevice::ReadOnly)) return -1;
    return int(uchar(file.read(19).at(18)));
}

// Writes garbage over one page in the middle of a closed database file.
void damagePage(const QString& path)
{
    QFile file(path);
    QVERIFY(file.open(QIODevice::ReadWrite));
    // The file is treated as 4096-byte pages. More than 8 are required so that the middle page
    // lies well past the first page. For example, 20 pages means page 10 at offset 40960 is
    // overwritten.
    const qint64 pages = file.size() / 4096;
    QVERIFY(pages > 8);
    file.seek((pages / 2) * 4096);
    file.write(QByteArray(4096, char(0x5a)));
}

} // namespace

class TestBackup : public QObject {
    Q_OBJECT

private slots:
    void backupIsACheckedCaxoraFile()
    {
        TestDb t;
        const Sale first = sell(t, 12.5);
        const Sale second = sell(t, 30);
        const QString folder = t.dir.filePath(QStringLiteral("USB/Respaldos"));
        int lastDone = -1, lastTotal = -1;
        // The progress callback keeps only its last call. Its final values must have done equal to
        // total, with total above zero.
        const QString file = BackupService::backUp(t.path(), folder, QDateTime(QDate(2026, 12, 16), QTime(21, 30)),
                                                   [&](int done, int total) {
                                                       lastDone = done;
                                                       lastTotal = total;
                                                   });
        // The name is built from the given time, to the minute (hours and minutes as HHMM).
        QCOMPARE(file, QDir(folder).filePath(QStringLiteral("caxora-respaldo-2026-12-16-2130.db")));
        QVERIFY(lastTotal > 0);
        QCOMPARE(lastDone, lastTotal);
        // One self-contained file: no log beside it, none announced in its header.
        QCOMPARE(namesIn(folder), QStringList{QStringLiteral("caxora-respaldo-2026-12-16-2130.db")});
        // Header value 1 means a rollback journal, so the copy needs no write-ahead log file
        // beside it.
        QCOMPARE(journalKind(file), 1);
        QCOMPARE(saleIds(file), sortedList({first.id, second.id}));
        // The program's own start-up accepts it as it is.
        QTemporaryDir other;
        QVERIFY(QFile::copy(file, other.filePath(QStringLiteral("tendexa.db"))));
        // The copy is opened under a different install folder and file name, and must show the
        // current schema version and pass fullCheck.
        DatabaseHelper opened(other.filePath(QStringLiteral("tendexa.db")), testInstallSettings(other.path()));
        QCOMPARE(opened.database().userVersion(), DatabaseHelper::kSchemaVersion);
        QCOMPARE(DatabaseHelper::fullCheck(other.filePath(QStringLiteral("tendexa.db"))), QStringLiteral("ok"));

        // A second backup in the same minute replaces the first.
        const Sale third = sell(t, 5);
        // Forty seconds later in the same minute gives the same name, so the file is overwritten
        // and now holds all three sales.
        BackupService::backUp(t.path(), folder, QDateTime(QDate(2026, 12, 16), QTime(21, 30, 40)));
        QCOMPARE(namesIn(folder), QStringList{QStringLiteral("caxora-respaldo-2026-12-16-2130.db")});
        QCOMPARE(saleIds(file).size(), 3);
    }

    void unusableFoldersFailAndLeaveNothing_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::newRow("read-only folder") << "readonly";
        QTest::newRow("folder under a file") << "underFile";
        QTest::newRow("vanished drive") << "vanished";
    }
    void unusableFoldersFailAndLeaveNothing()
    {
        QFETCH(QString, kind);
        TestDb t;
        sell(t, 10);
        QString folder;
        if (kind == QLatin1String("readonly")) {
            folder = t.dir.filePath(QStringLiteral("solo-lectura"));
            QVERIFY(QDir().mkpath(folder));
            // The owner can read and enter the folder but cannot create files in it.
            QFile::setPermissions(folder, QFile::ReadOwner | QFile::ExeOwner);
        } else if (kind == QLatin1String("underFile")) {
            QFile plain(t.dir.filePath(QStringLiteral("archivo")));
            QVERIFY(plain.open(QIODevice::WriteOnly));
            // A path under a regular file, so the folder can never be created.
            folder = plain.fileName() + QStringLiteral("/Respaldos");
        } else {
            // A path under /proc, where the backup's folder cannot be created.
            folder = QStringLiteral("/proc/caxora-usb-retirada/Respaldos");
        }
        // Listed before the attempt, to show that a failed backup leaves no file beside the
        // database.
        const QStringList before = namesIn(t.dir.path());
        {
            WithoutRootFileOverride asUser;
            try {
                BackupService::backUp(t.path(), folder, QDateTime(QDate(2026, 12, 16), QTime(9, 0)));
                QFAIL("the backup was reported made");
            } catch (const AppException& e) {
                QVERIFY2(e.message().startsWith(QStringLiteral("No se pudo respaldar: ")), qPrintable(e.message()));
                // The message names the folder in native separators.
                QVERIFY2(e.message().contains(QDir::toNativeSeparators(folder)), qPrintable(e.message()));
            }
        }
        QCOMPARE(namesIn(t.dir.path()), before);
        if (kind == QLatin1String("readonly")) QCOMPARE(namesIn(folder), QStringList());
        // The shop goes on selling.
        sell(t, 3);
        // One sale before the failure and one after.
        QCOMPARE(money::count(t, QStringLiteral("sales")), 2);
    }

    void damagedFileIsNotBackedUpAndOldCopiesStay()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("tendexa.db"));
        {
            DatabaseHelper helper(path, testInstallSettings(dir.path()));
            Database& db = helper.database();
            // Enough rows for a page in the middle to hold some of them.
            db.executeScript(QStringLiteral("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 3000) "
                                            "INSERT INTO sales (id, fecha, total, id_usuario, id_caja_sesion) "
                                            "SELECT 'v' || i, '2026-01-01T10:00:00.000', 10, 'u', 's' FROM n"));
            // Closed before the damage, so the open connection writes nothing over the garbage.
            helper.close();
        }
        damagePage(path);
        const QString folder = dir.filePath(QStringLiteral("Respaldos"));
        QDir().mkpath(folder);
        // Thirty days of older copies, most of them past their keeping.
        for (int day = 0; day < 30; ++day) {
            // Empty files whose names follow the backup pattern. Only the names matter to
            // retention.
            QFile old(QDir(folder).filePath(BackupService::fileName(QDateTime(QDate(2026, 10, 1).addDays(day), QTime(21, 0)))));
            QVERIFY(old.open(QIODevice::WriteOnly));
        }
        const QStringList before = namesIn(folder);

        FixedClock clock(QDateTime(QDate(2026, 12, 16), QTime(9, 0)));
        DatabaseHelper helper(path, testInstallSettings(dir.path()));
        helper.database();
        BackupNotifier backups(helper, clock);
        backups.setFolder(folder);
        // The backup runs in the background. finished carries the new file's path, or an empty
        // string when the backup fails.
        QSignalSpy done(&backups, &BackupNotifier::finished);
        backups.backUpNow();
        QVERIFY(done.wait(20000));
        QCOMPARE(done.first().first().toString(), QString());
        QVERIFY2(backups.lastError().startsWith(QStringLiteral("No se pudo respaldar: la copia no pasó la revisión")),
                 qPrintable(backups.lastError()));
        QCOMPARE(backups.warning(), backups.lastError());
        QVERIFY(!backups.lastGood());
        // The folder is exactly as before: no new file, and the expired copies are not removed
        // when the backup fails.
        QCOMPARE(namesIn(folder), before);
    }

    void retentionKeepsFourteenDaysAndEightWeeks()
    {
        // Seventy days of closings at 21:30, with a morning backup on most days too, ending on
        // Wednesday 16 December 2026; each run removes what is past its keeping.
        TestDb t;
        const QString folder = t.dir.filePath(QStringLiteral("Respaldos"));
        const QDate last(2026, 12, 16);
        for (QDate day = last.addDays(-69); day <= last; day = day.addDays(1)) {
            // The morning backup is skipped on days divisible by 3. removeExpired runs after each
            // backup.
            if (day.day() % 3 != 0) {
                BackupService::backUp(t.path(), folder, QDateTime(day, QTime(9, 5)));
                BackupService::removeExpired(folder);
            }
            BackupService::backUp(t.path(), folder, QDateTime(day, QTime(21, 30)));
            BackupService::removeExpired(folder);
        }
        // The last fourteen days (3 to 16 December), and the newest of each of the eight last
        // ISO weeks: the Sundays 13, 6 and 29, 22, 15, 8, 1 back to 1 November, and today.
        QStringList expected;
        for (QDate day = QDate(2026, 12, 3); day <= last; day = day.addDays(1))
            expected << BackupService::fileName(QDateTime(day, QTime(21, 30)));
        for (const QDate sunday : {QDate(2026, 11, 29), QDate(2026, 11, 22), QDate(2026, 11, 15), QDate(2026, 11, 8),
                                   QDate(2026, 11, 1)})
            expected << BackupService::fileName(QDateTime(sunday, QTime(21, 30)));
        expected.sort();
        QCOMPARE(namesIn(folder), expected);
        // 14 daily files plus 5 older Sundays. Each of the other weeks already has its newest file
        // among the daily ones.
        QCOMPARE(namesIn(folder).size(), 19);
        // backupsIn lists newest first.
        QCOMPARE(BackupService::backupsIn(folder).first(), QDir(folder).filePath(BackupService::fileName(QDateTime(last, QTime(21, 30)))));

        // Other files in the folder are never touched, whatever their age.
        QStringList names{QStringLiteral("notas.txt"), QStringLiteral("caxora-respaldo-copia.db"),
                          QStringLiteral("caxora-respaldo-2020-13-40-9999.db")};
        // Names that do not follow the pattern, or that hold an impossible date and time, are
        // never reported as expired.
        QCOMPARE(BackupService::expiredBackups(names), QStringList());
    }

    void aWeekOfShopDaysLeavesADailyBackupEach()
    {
        // Each day the program starts at 8:00 (the day's first backup), sells, and closes the
        // register at 20:00 (another); the last day sells once more after closing and exits.
        TestDb t;
        const QDate monday(2026, 12, 7);
        for (int day = 0; day < 7; ++day) {
            const QDate date = monday.addDays(day);
            // Setting the clock before reopening makes the new container's start fall at 8:00 of
            // that day.
            t.clock.set(QDateTime(date, QTime(8, 0)));
            t.reopen();
            BackupNotifier& backups = t.container->backupProvider();
            QSignalSpy done(&backups, &BackupNotifier::finished);
            backups.startAutomatic(t.container->cashSessionProvider());
            QVERIFY(done.wait(20000));
            // The first finished signal carries the start-up backup's path, named from the clock.
            QCOMPARE(done.takeFirst().first().toString(), QDir(backups.folder()).filePath(BackupService::fileName(t.clock.now())));
            for (int i = 0; i < 3; ++i) {
                t.clock.set(QDateTime(date, QTime(9 + i, 0)));
                // Three sales per day, at 9, 10 and 11.
                sell(t, 10 + day);
            }
            t.clock.set(QDateTime(date, QTime(20, 0)));
            // Closing the register starts another backup, so the test waits for a second finished
            // signal.
            t.container->cashSessionProvider().closeSession();
            QVERIFY(done.wait(20000));
            QVERIFY(backups.lastError().isEmpty());
            if (day == 6) {
                t.clock.set(QDateTime(date, QTime(20, 30)));
                sell(t, 99);
            }
            // A clean exit backs up only what was written since the last backup.
            backups.backUpAtExit(30000);
        }
        const QString folder = t.container->backupProvider().folder();
        const QStringList files = BackupService::backupsIn(folder);
        QCOMPARE(files.size(), 7);
        for (int day = 0; day < 7; ++day) {
            const QString file = files.at(6 - day);
            QCOMPARE(QFileInfo(file).fileName(),
                     BackupService::fileName(QDateTime(monday.addDays(day), QTime(20, day == 6 ? 30 : 0))));
            QCOMPARE(DatabaseHelper::fullCheck(file), QStringLiteral("ok"));
            // Counts are cumulative: 3 sales per day, plus 1 on the last day. For example, day 2
            // gives 9.
            QCOMPARE(BackupService::inspect(file).ventas, 3 * (day + 1) + (day == 6 ? 1 : 0));
        }
    }

    void inspectShowsWhatTheBackupHolds()
    {
        TestDb t;
        sell(t, 12.5);
        sell(t, 0.1);
        t.clock.set(QDateTime(QDate(2024, 3, 5), QTime(18, 40)));
        ProviderContainer& c = *t.container;
        c.cartByAccountProvider(0).addProduct(money::product(QStringLiteral("manual_1"), QStringLiteral("Fiado"), 999, 45.35));
        c.salesProvider().processCreditSale(0, CreditAccountChoice::newAccount(QStringLiteral("Doña Rosa")));
        t.clock.set(QDateTime(QDate(2024, 3, 5), QTime(18, 41)));
        c.cartByAccountProvider(0).addProduct(money::product(QStringLiteral("manual_2"), QStringLiteral("Fiado"), 999, 0.2));
        // Two cash sales and two credit sales make 4 sales. The last credit sale (0.2, at 18:41)
        // is the last sale.
        const CreditSaleResult last = c.salesProvider().processCreditSale(0, CreditAccountChoice::newAccount(QStringLiteral("Don Luis")));
        // Pending credit is 45.35 + (0.2 - 0.1) = 45.45, which is 4545 cents.
        c.debtRepositoryProvider().addAbono(last.debt.id, QStringLiteral("efectivo"), 0.1);

        const QString file = BackupService::backUp(t.path(), t.dir.filePath(QStringLiteral("R")), QDateTime(QDate(2024, 3, 5), QTime(19, 2)));
        const BackupSummary summary = BackupService::inspect(file);
        // fecha is the backup's time, not the time of the last sale.
        QCOMPARE(summary.fecha, QDateTime(QDate(2024, 3, 5), QTime(19, 2)));
        QCOMPARE(summary.ventas, 4);
        QCOMPARE(summary.ultimaVentaFecha, QStringLiteral("2024-03-05T18:41:00.000"));
        QCOMPARE(summary.ultimaVentaTotalCents, 20);
        QCOMPARE(summary.fiadoPendienteCents, 4545);
        QCOMPARE(summary.schemaVersion, DatabaseHelper::kSchemaVersion);
    }

    void inspectRefusesWhatIsNotAGoodCaxoraFile_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("message");
        QTest::newRow("text file") << "text" << "no es una base de datos de Caxora";
        QTest::newRow("another program's database") << "foreign" << "no es una base de datos de Caxora";
        QTest::newRow("empty file") << "empty" << "no es una base de datos de Caxora";
        QTest::newRow("damaged") << "damaged" << "está dañado";
        QTest::newRow("missing") << "missing" << "No existe el archivo";
    }
    void inspectRefusesWhatIsNotAGoodCaxoraFile()
    {
        QFETCH(QString, kind);
        QFETCH(QString, message);
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("elegido.db"));
        if (kind == QLatin1String("text")) {
            QFile f(path);
            QVERIFY(f.open(QIODevice::WriteOnly));
            // The line is repeated 500 times, so the file is well past any header size.
            f.write(QByteArray("Lista de precios\n").repeated(500));
        } else if (kind == QLatin1String("foreign")) {
            Database db = Database::open(path);
            // A valid SQLite file with a user_version but none of the shop's tables.
            db.executeScript(QStringLiteral("CREATE TABLE clientes (id INTEGER); PRAGMA user_version = 3"));
        } else if (kind == QLatin1String("empty")) {
            QFile f(path);
            QVERIFY(f.open(QIODevice::WriteOnly));
        } else if (kind == QLatin1String("damaged")) {
            {
                DatabaseHelper helper(path, testInstallSettings(dir.path()));
                helper.database().executeScript(QStringLiteral(
                    "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 3000) "
                    "INSERT INTO sales (id, fecha, total, id_usuario, id_caja_sesion) "
                    "SELECT 'v' || i, '2026-01-01T10:00:00.000', 10, 'u', 's' FROM n"));
                helper.close();
            }
            damagePage(path);
        }
        // Read before inspect, so the test can show that inspect changes nothing. For the missing
        // case, both reads stay empty, which shows that no file was created.
        QByteArray bytes;
        if (QFile f(path); f.open(QIODevice::ReadOnly)) bytes = f.readAll();
        try {
            BackupService::inspect(path);
            QFAIL("the file was accepted");
        } catch (const AppException& e) {
            QVERIFY2(e.message().contains(message), qPrintable(e.message()));
        }
        QByteArray after;
        if (QFile f(path); f.open(QIODevice::ReadOnly)) after = f.readAll();
        QCOMPARE(after, bytes);
    }
};

QTEST_GUILESS_MAIN(TestBackup)
#include "tst_backup.moc"
