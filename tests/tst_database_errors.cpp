// Database failures a person can meet read in Spanish and say what to do; SQLite's own text
// stays in the log.
#include "pos_fixture.h"

#include "core/errors.h"
#include "main.h"
#include "screens/cash_screen.h"

#include <sqlite3.h>

// Each private slot is a Qt Test case; a slot ending in _data supplies the rows for the slot of
// the same name without that suffix.
class TestDatabaseErrors : public QObject {
    Q_OBJECT
private slots:
    void texts_data();
    void texts();
    void lockedByAnotherProgram();
    void fullDiskSaleIsNotStored();
    void startUpMessageIsSpanish();
    void startUpRefusals_data();
    void startUpRefusals();
};

void TestDatabaseErrors::texts_data()
{
    QTest::addColumn<int>("code");
    QTest::addColumn<QString>("english");
    QTest::addColumn<QString>("shown"); // a fragment; empty: the original text is kept
    // The extended codes SQLITE_LOCKED_SHAREDCACHE and SQLITE_IOERR_WRITE must be recognised as
    // well as the plain result codes.
    QTest::newRow("busy") << SQLITE_BUSY << "database is locked" << "ocupada por otro programa; intente de nuevo";
    QTest::newRow("locked table") << SQLITE_LOCKED_SHAREDCACHE << "database table is locked" << "ocupada por otro programa";
    QTest::newRow("disk full") << SQLITE_FULL << "database or disk is full" << "El disco está lleno: libere espacio";
    QTest::newRow("read-only") << SQLITE_READONLY << "attempt to write a readonly database" << "solo lectura";
    QTest::newRow("damaged") << SQLITE_CORRUPT << "database disk image is malformed" << "dañada";
    QTest::newRow("not a database") << SQLITE_NOTADB << "file is not a database" << "no es una base de datos";
    QTest::newRow("cannot open") << SQLITE_CANTOPEN << "unable to open database file" << "No se pudo abrir";
    QTest::newRow("disk error") << SQLITE_IOERR_WRITE << "disk I/O error" << "lectura o escritura en el disco";
    // A plain SQLITE_ERROR, such as a missing table, gets no Spanish text: the empty fragment
    // expects the English unchanged.
    QTest::newRow("a fault of the program") << SQLITE_ERROR << "no such table: sales" << "";
}

void TestDatabaseErrors::texts()
{
    QFETCH(int, code);
    QFETCH(QString, english);
    QFETCH(QString, shown);
    // Built as the database layer would raise it, from SQLite's English message and result code.
    const DatabaseError e(english.toStdString(), code);
    if (shown.isEmpty()) {
        QCOMPARE(errorText(e), english);
        return;
    }
    // On failure the actual text is printed, so a wrong translation can be seen at once.
    QVERIFY2(errorText(e).contains(shown), qPrintable(errorText(e)));
    // For translated codes errorMessage gives the same text as errorText.
    QCOMPARE(errorMessage(e), errorText(e));
    QVERIFY(!errorText(e).contains(english));
}

void TestDatabaseErrors::lockedByAnotherProgram()
{
    Counter k;
    QWidget window;
    auto* cash = showInWindow<CashScreen>(window, k.c());
    // Another program holds the file for writing.
    Database other = Database::open(k.t.path());
    // The exclusive transaction holds the lock until the ROLLBACK below, so the withdrawal's write
    // meets a busy database.
    other.executeScript(QStringLiteral("BEGIN EXCLUSIVE"));
    cash->findChild<QLineEdit*>("withdrawalAmountField")->setText(QStringLiteral("30"));
    cash->findChild<QLineEdit*>("withdrawalReasonField")->setText(QStringLiteral("Hielo"));
    cash->findChild<QPushButton*>("withdrawButton")->click();
    QCOMPARE(noticeText(cash), QStringLiteral("Error: La base de datos está ocupada por otro programa; intente de nuevo"));
    other.executeScript(QStringLiteral("ROLLBACK"));
    // Counted once the other connection has let go: the refused withdrawal left no movement row.
    QCOMPARE(k.count("cash_movements"), 0);
}

void TestDatabaseErrors::fullDiskSaleIsNotStored()
{
    Counter k;
    k.scan(QStringLiteral("750arroz"));
    // The file may not grow by one more page: as on a full disk.
    const qint64 pages = k.t.db().query(QStringLiteral("PRAGMA page_count")).first().first().toLongLong();
    k.t.db().query(QStringLiteral("PRAGMA max_page_count = %1").arg(pages));
    // Lines long enough that the sale needs new pages.
    for (int i = 0; i < 20; ++i)
        k.cart().addProduct(money::product(QStringLiteral("manual_%1").arg(i),
                                           QStringLiteral("Varios %1 ").arg(i) + QString(3000, QLatin1Char('y')), 999, 1));
    // Snapshot of stored data before the sale, compared afterwards to show no part of the failed
    // sale was kept.
    const QList<qint64> before = k.footprint();
    k.ws()->_processSale(QStringLiteral("efectivo"));
    QCOMPARE(k.ws()->statusText(),
             QStringLiteral("Error: El disco está lleno: libere espacio y vuelva a intentar; la venta no se guardó"));
    QCOMPARE(k.footprint(), before);
    // 21 lines: the scanned product plus the 20 added in the loop.
    QCOMPARE(k.cart().value().size(), 21); // still there to charge once space is freed
}

void TestDatabaseErrors::startUpMessageIsSpanish()
{
    const std::unique_ptr<QMessageBox> box = startUpMessageBox(QMessageBox::Critical, QStringLiteral("Caxora no pudo iniciar."));
    QStringList buttons;
    for (QAbstractButton* b : box->buttons()) buttons << b->text();
    QCOMPARE(buttons, QStringList{QStringLiteral("Aceptar")});
    // Escape triggers the same single button, so closing the box and accepting it are one action.
    QCOMPARE(box->escapeButton(), box->buttons().first());
    QCOMPARE(box->windowTitle(), QStringLiteral("Caxora"));
}

void TestDatabaseErrors::startUpRefusals_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("reason"); // {path} and {user} are filled in
    QTest::newRow("no permission") << "unreadable"
                                   << "Sin permiso para usar la base de datos {path}: el usuario {user} debe poder leer "
                                      "y escribir el archivo y su carpeta.";
    QTest::newRow("not a database") << "garbage"
                                    << "La base de datos {path} está dañada o no es una base de datos de Caxora. No se "
                                       "modificó: restaure una copia de respaldo.";
}

void TestDatabaseErrors::startUpRefusals()
{
    QFETCH(QString, kind);
    QFETCH(QString, reason);
    QTemporaryDir dir;
    // The name only gives a file inside the temporary directory to open.
    const QString path = dir.filePath(QStringLiteral("tendexa.db"));
    {
        QFile f(path);
        QVERIFY(f.open(QIODevice::WriteOnly));
        // About 9000 bytes of plain text: a non-empty file that SQLite cannot read as a database,
        // unlike an empty one it would treat as new.
        f.write(QByteArray("Esto no es una base de datos.\n").repeated(300));
    }
    // An empty permission set removes read and write for everyone, giving the "no permission" row.
    if (kind == QLatin1String("unreadable")) QVERIFY(QFile::setPermissions(path, QFileDevice::Permissions()));
    WithoutRootFileOverride asOrdinaryUser;
    DatabaseHelper helper(path, testInstallSettings(dir.path()));
    try {
        // Opening must throw; reaching QFAIL means the file was accepted.
        helper.database();
        QFAIL("the file was opened");
    } catch (const std::exception& e) {
        // The user name comes from USERNAME, else USER; when both are empty the message uses a
        // generic phrase instead.
        const QString user = qEnvironmentVariable("USERNAME", qEnvironmentVariable("USER"));
        const QString expected = QString(reason).replace("{path}", path).replace("{user}", user.isEmpty() ? "que usa Caxora" : user);
        // The full text is a fixed heading, a blank line, then the reason for that kind of
        // refusal.
        QCOMPARE(databaseOpenFailure(e, path), "No se pudo abrir la base de datos.\n\n" + expected);
    }
    // Gives the owner read and write again before the temporary directory removes the file.
    QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
}

QTEST_MAIN(TestDatabaseErrors)
#include "tst_database_errors.moc"
