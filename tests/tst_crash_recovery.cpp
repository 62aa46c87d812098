// Kills a program working the stores with SIGKILL at random moments, reopens the file the way
// the program starts, and checks that nothing is half-written. CAXORA_CRASH_KILLS sets the
// number of kills (20 here; scripts/crash-test.sh runs hundreds), CAXORA_CRASH_SEED repeats a
// run.
#include "test_support.h"

#include "core/database/database_helper.h"
#include "services/backup_service.h"

#include <QProcess>
#include <QRandomGenerator>
#include <QtTest>

#include <csignal>

namespace {
// Every broken rule, one line each; empty when the file is sound.
QStringList violations(Database& db)
{
    // Collects one line per breach across all the checks below; the caller treats an empty list as
    // a sound file.
    QStringList found;
    // Runs a query written so that it returns rows only for breaches, and turns each row into
    // "rule: column=value, column=value", so a result with no rows adds nothing and a failure
    // message shows the offending ids and amounts.
    const auto each = [&](const QString& rule, const QString& sql) {
        for (const Row& row : db.query(sql)) {
            QStringList values;
            for (auto it = row.begin(); it != row.end(); ++it) values << it.key() + "=" + it.value().toString();
            found << rule + ": " + values.join(", ");
        }
    };
    // A sound file gives exactly one row reading "ok"; otherwise the check reports how many rows
    // came back and the text of the first one.
    const QList<Row> integrity = db.query(QStringLiteral("PRAGMA integrity_check"));
    if (integrity.size() != 1 || integrity.first().first().toString() != QLatin1String("ok"))
        found << QStringLiteral("integrity_check: %1 problem(s), first: %2")
                     .arg(integrity.size())
                     .arg(integrity.value(0).first().toString());
    // The LEFT JOIN keeps sales with no lines, where COUNT(i.id) is 0. The half-cent tolerance
    // absorbs floating-point sums: lines of 30.015 and 0.005 against a total of 30.02 pass.
    each(QStringLiteral("sale without lines adding up to its total"),
         QStringLiteral("SELECT s.id, s.total, COUNT(i.id) AS lines, SUM(i.subtotal) AS lines_total FROM sales s "
                        "LEFT JOIN sale_items i ON i.id_venta = s.id GROUP BY s.id "
                        "HAVING COUNT(i.id) = 0 OR ABS(SUM(i.subtotal) - s.total) >= 0.005"));
    // Only cash and card sales are checked here, and the movement is matched by the motivo 'Venta'
    // and the identical fecha text, so zero or two movements at that instant are both reported.
    each(QStringLiteral("cash or card sale without exactly one \"Venta\" movement"),
         QStringLiteral("SELECT s.id, s.fecha, (SELECT COUNT(*) FROM cash_movements m WHERE m.motivo = 'Venta' "
                        "AND m.fecha = s.fecha) AS movements FROM sales s "
                        "WHERE s.tipo_pago IN ('efectivo', 'tarjeta') AND movements != 1"));
    // The reverse direction of the previous check. A 'Venta' movement needs a cash or card sale
    // with the same fecha whose first eight id characters follow "Venta #" at the start of the
    // movement's description.
    each(QStringLiteral("\"Venta\" movement without its sale"),
         QStringLiteral("SELECT m.id, m.fecha, m.descripcion FROM cash_movements m WHERE m.motivo = 'Venta' "
                        "AND NOT EXISTS (SELECT 1 FROM sales s WHERE s.fecha = m.fecha "
                        "AND s.tipo_pago IN ('efectivo', 'tarjeta') "
                        "AND m.descripcion LIKE 'Venta #' || substr(s.id, 1, 8) || '%')"));
    // Each account's sales, one row per sale id of its comma-separated list, so the checks stay
    // linear as the file grows through a long round.
    const QString accountSales = QStringLiteral(
        "WITH RECURSIVE parts(debt, rest, sale) AS (SELECT id, id_venta || ',', NULL FROM debts UNION ALL "
        "SELECT debt, substr(rest, instr(rest, ',') + 1), substr(rest, 1, instr(rest, ',') - 1) FROM parts "
        "WHERE rest != '') ");
    // The recursive split works on the debt's id_venta with a comma appended: 'a,b' gives a seed
    // row with sale NULL and rest 'a,b,', then sale 'a' with rest 'b,', then sale 'b' with rest
    // '', where it stops. The seed's NULL is why sale IS NOT NULL is filtered before NOT IN.
    each(QStringLiteral("credit sale in no account"),
         accountSales + QStringLiteral("SELECT s.id FROM sales s WHERE s.tipo_pago = 'fiado' AND s.id NOT IN "
                                       "(SELECT sale FROM parts WHERE sale IS NOT NULL)"));
    // An account's original amount must equal its sales' totals less the totals of returns against
    // those sales. For example, sales of 30 and 20 with a return of 5 must leave monto_original at
    // 45, within half a cent.
    each(QStringLiteral("account charged other than its sales"),
         accountSales + QStringLiteral("SELECT d.id, d.monto_original, (SELECT COALESCE(SUM(s.total), 0) FROM parts p "
                                       "JOIN sales s ON s.id = p.sale WHERE p.debt = d.id) - (SELECT COALESCE(SUM(r.total), 0) "
                                       "FROM parts p JOIN sale_returns r ON r.id_venta = p.sale WHERE p.debt = d.id) "
                                       "AS sales FROM debts d WHERE ABS(d.monto_original - sales) >= 0.005"));
    // Payments name their account's customer: "Abono de {name} ($…)" and "Pago completo de
    // {name}", the latter with " (Tarjeta)" when paid by card. Cash given back for returns of
    // its sales (the movement bears the return's id) comes off what was paid.
    each(QStringLiteral("account paid other than its payment movements less its refunds"),
         accountSales + QStringLiteral(", named(nombre, monto) AS (SELECT CASE motivo WHEN 'Abono de fiado' THEN "
                        "substr(descripcion, 10, instr(descripcion, ' ($') - 10) ELSE substr(descripcion, 18) END, monto "
                        "FROM cash_movements WHERE (motivo = 'Abono de fiado' AND descripcion LIKE 'Abono de % ($%') "
                        "OR (motivo = 'Pago de fiado' AND descripcion LIKE 'Pago completo de %')), "
                        "paid(nombre, monto) AS (SELECT CASE WHEN instr(nombre, ' (') > 0 THEN "
                        "substr(nombre, 1, instr(nombre, ' (') - 1) ELSE nombre END, SUM(monto) FROM named GROUP BY 1) "
                        "SELECT d.id, d.monto_original - d.monto_pendiente AS paid, COALESCE(p.monto, 0) - "
                        "(SELECT COALESCE(SUM(m.monto), 0) FROM parts q JOIN sale_returns r ON r.id_venta = q.sale "
                        "JOIN cash_movements m ON m.id = r.id WHERE q.debt = d.id) AS movements "
                        "FROM debts d LEFT JOIN paid p ON p.nombre = d.nombre_cliente "
                        "WHERE ABS(paid - movements) >= 0.005"));
    // Stock is conserved per product, counted against the snapshot taken before the first worker
    // ran. Starting from 50, with 7 sold, 2 returned and 4 restocked, the product must show 49,
    // because 49 + 7 - 2 - 4 = 50. Products absent from crash_initial drop out through the JOIN.
    each(QStringLiteral("stock + sold - returned - restocked differs from the initial stock"),
         QStringLiteral("SELECT p.id, p.stock, i.stock AS initial, "
                        "(SELECT COALESCE(SUM(cantidad), 0) FROM sale_items WHERE id_producto = p.id) AS sold, "
                        "(SELECT COALESCE(SUM(cantidad), 0) FROM sale_return_items WHERE id_producto = p.id) AS returned, "
                        "(SELECT COALESCE(SUM(q), 0) FROM crash_restocks WHERE id_producto = p.id) AS restocked "
                        "FROM products p JOIN crash_initial i ON i.id = p.id "
                        "WHERE p.stock + sold - returned - restocked != i.stock"));
    // Sums every return line pointing at a sale line. A line of 3 units may be returned in parts
    // of 1 and 2, but not in parts of 2 and 2.
    each(QStringLiteral("line returned beyond what was sold"),
         QStringLiteral("SELECT si.id, si.cantidad, SUM(ri.cantidad) AS returned FROM sale_items si "
                        "JOIN sale_return_items ri ON ri.id_item = si.id GROUP BY si.id HAVING returned > si.cantidad"));
    // A voided sale must have each of its lines returned in full; a line of 3 units with only 2
    // returned is reported.
    each(QStringLiteral("voided sale with units not returned"),
         QStringLiteral("SELECT s.id FROM sales s JOIN sale_items si ON si.id_venta = s.id WHERE s.anulada = 1 "
                        "AND si.cantidad > (SELECT COALESCE(SUM(cantidad), 0) FROM sale_return_items "
                        "WHERE id_item = si.id)"));
    // The second condition sums every return of the sale, so two returns of 6 against a sale of 10
    // are reported even though each alone fits.
    each(QStringLiteral("return without its lines, or refunding more than its sale"),
         QStringLiteral("SELECT r.id, r.total FROM sale_returns r JOIN sales s ON s.id = r.id_venta "
                        "WHERE NOT EXISTS (SELECT 1 FROM sale_return_items ri WHERE ri.id_devolucion = r.id) "
                        "OR (SELECT SUM(total) FROM sale_returns x WHERE x.id_venta = s.id) > s.total + 0.005"));
    // A refund is tied to its cash movement by sharing the return's id, and the amounts must agree
    // within half a cent. Refunds of zero, and refund methods other than cash or card, are exempt.
    each(QStringLiteral("cash or card refund without its movement"),
         QStringLiteral("SELECT r.id, r.total FROM sale_returns r WHERE r.metodo_reembolso IN ('efectivo', 'tarjeta') "
                        "AND r.total > 0 AND NOT EXISTS (SELECT 1 FROM cash_movements m WHERE m.id = r.id "
                        "AND ABS(m.monto - r.total) < 0.005)"));
    // Either of two description shapes that carry the return's number counts as its log entry.
    each(QStringLiteral("return not in the activity log"),
         QStringLiteral("SELECT r.id, r.numero FROM sale_returns r WHERE NOT EXISTS (SELECT 1 FROM activity_log a "
                        "WHERE a.descripcion LIKE '%Devolución #' || r.numero || '):%' "
                        "OR a.descripcion LIKE 'Devolución #' || r.numero || ' de venta%')"));
    // The reports' per-day figures move with the sales in the same transactions.
    each(QStringLiteral("day's kept sales and net cents differ from its sales"),
         QStringLiteral("WITH x AS (SELECT substr(s.fecha, 1, 10) AS dia, COUNT(*) AS ventas, SUM(cents(s.total) - "
                        "COALESCE((SELECT SUM(cents(r.total)) FROM sale_returns r WHERE r.id_venta = s.id), 0)) AS total "
                        "FROM sales s WHERE s.anulada = 0 GROUP BY 1) "
                        "SELECT x.dia, x.ventas, x.total, d.ventas AS kept_ventas, d.total AS kept_total FROM x "
                        "LEFT JOIN report_days d ON d.dia = x.dia WHERE d.dia IS NULL OR d.ventas != x.ventas "
                        "OR d.total != x.total UNION ALL SELECT d.dia, NULL, NULL, d.ventas, d.total FROM report_days d "
                        "WHERE d.ventas != 0 AND d.dia NOT IN (SELECT dia FROM x)"));
    // The day becomes an eight-digit integer period: '2024-02-29' gives 20240229. Net units per
    // day, sold less returned on non-voided sales, must match the kept rows above 10000000. Kept
    // days with no sales are not checked here.
    each(QStringLiteral("day's kept units differ from its lines"),
         QStringLiteral("WITH x AS (SELECT CAST(replace(substr(s.fecha, 1, 10), '-', '') AS INTEGER) AS periodo, "
                        "SUM(si.cantidad - COALESCE((SELECT SUM(ri.cantidad) FROM sale_return_items ri "
                        "WHERE ri.id_item = si.id), 0)) AS u FROM sales s JOIN sale_items si ON si.id_venta = s.id "
                        "WHERE s.anulada = 0 GROUP BY 1), "
                        "k AS (SELECT periodo, SUM(unidades) AS u FROM report_products WHERE periodo > 10000000 GROUP BY 1) "
                        "SELECT x.periodo, x.u, k.u AS kept FROM x LEFT JOIN k ON k.periodo = x.periodo "
                        "WHERE k.u IS NULL OR k.u != x.u"));
    // Month periods are six digits, e.g. 202402. Integer division of a day period by 100 maps
    // 20240229 to 202402, so each month's units and totals must equal the sum of its days. USING
    // skips months present on only one side.
    each(QStringLiteral("month's kept figures differ from its days"),
         QStringLiteral("SELECT m.periodo, m.u, d.u AS days FROM (SELECT periodo, SUM(unidades) AS u, SUM(total) AS c "
                        "FROM report_products WHERE periodo BETWEEN 100000 AND 999999 GROUP BY periodo) m "
                        "JOIN (SELECT periodo / 100 AS periodo, SUM(unidades) AS u, SUM(total) AS c FROM report_products "
                        "WHERE periodo > 10000000 GROUP BY 1) d USING (periodo) WHERE m.u != d.u OR m.c != d.c"));
    // Under the LEFT JOIN a deleted product gives p.id and p.precio_compra as NULL, so its key
    // must hold existe 0 and compra NULL. IS NOT compares NULLs as values instead of yielding
    // NULL.
    each(QStringLiteral("kept purchase price differs from the product's"),
         QStringLiteral("SELECT k.id_producto, k.existe, k.compra, p.precio_compra FROM report_product_keys k "
                        "LEFT JOIN products p ON p.id = k.id_producto WHERE k.existe != (p.id IS NOT NULL) "
                        "OR k.compra IS NOT p.precio_compra"));
    // HAVING makes the query return a row only when two or more registers are open, so a sound
    // file adds no line here.
    each(QStringLiteral("more than one open register"),
         QStringLiteral("SELECT COUNT(*) AS open FROM cash_sessions WHERE estado = 'abierta' HAVING COUNT(*) > 1"));
    return found;
}

// Checks a file as the program itself would find it on the next start after a crash.
QStringList reopenAndCheck(const QString& dir, const QString& path)
{
    // The program's own start-up path: recovery of an interrupted transaction, the checks of
    // the file, the schema version.
    DatabaseHelper helper(path, testInstallSettings(dir));
    // Opening and its checks happen when database() is called, so a refused file throws out of the
    // calling test instead of returning violations.
    return violations(helper.database());
}
} // namespace

// Drives a separate worker process against one file, killing it mid-write or running it through a
// backup, and checks the file with violations() afterwards.
class TestCrashRecovery : public QObject {
    Q_OBJECT

private slots:
    // Runs the configured number of kill rounds, checking the file after each, then one
    // uninterrupted run to show that the worker reached every kind of write.
    void killsLeaveAConsistentFile()
    {
        // qEnvironmentVariableIntValue gives 0 for a value that does not parse, which leaves the
        // loop with no rounds.
        const int kills = qEnvironmentVariableIsSet("CAXORA_CRASH_KILLS") ? qEnvironmentVariableIntValue("CAXORA_CRASH_KILLS") : 20;
        // Without a given seed one is drawn and printed below, so that a failing run can be
        // replayed with the same worker seeds and kill delays.
        const quint32 seed = qEnvironmentVariableIsSet("CAXORA_CRASH_SEED")
                                 ? quint32(qEnvironmentVariableIntValue("CAXORA_CRASH_SEED"))
                                 : QRandomGenerator::global()->generate();
        qInfo("seed %u (CAXORA_CRASH_SEED=%u repeats this run), %d kills", seed, seed, kills);
        // All later randomness comes from this generator, so one seed fixes every worker seed and
        // delay. The moment the kill lands still depends on timing.
        QRandomGenerator rng(seed);

        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("tendexa.db"));
        {
            // The first open creates a new seeded shop. The snapshot of each product's stock has
            // to be taken here, before any sale, because the stock check compares against it; the
            // scope closes the helper before the first worker opens the file.
            DatabaseHelper helper(path, testInstallSettings(dir.path()));
            helper.database().executeScript(QStringLiteral(
                "CREATE TABLE crash_restocks (id_producto TEXT NOT NULL, q INTEGER NOT NULL);"
                "CREATE TABLE crash_initial AS SELECT id, stock FROM products;"));
        }

        // Every round reuses the same file, so damage left by an earlier kill is also seen by
        // every later check.
        for (int round = 0; round < kills; ++round) {
            QProcess worker;
            // The worker receives the file path and a fresh seed taken from the run's generator.
            worker.start(QStringLiteral(CRASH_WORKER_PATH), {path, QString::number(rng.generate())});
            // The kill delay is measured from the worker's first output line, which must begin
            // with "ready". A worker that never prints it fails the round with its standard error
            // shown.
            QVERIFY2(worker.waitForReadyRead(20000) && worker.readLine().startsWith("ready"),
                     qPrintable(QStringLiteral("round %1: the worker did not start: %2")
                                    .arg(round)
                                    .arg(QString::fromLocal8Bit(worker.readAllStandardError()))));
            // Somewhere inside the stream of writes.
            QVERIFY2(!worker.waitForFinished(int(rng.bounded(5, 400))),
                     qPrintable(QStringLiteral("round %1: the worker stopped by itself: %2")
                                    .arg(round)
                                    .arg(QString::fromLocal8Bit(worker.readAllStandardError()))));
            ::kill(pid_t(worker.processId()), SIGKILL);
            // The check below reopens only after the killed process is gone, so no other
            // connection holds the file.
            QVERIFY(worker.waitForFinished(10000));
            // Reopening goes through the program's start-up path; the violations it reports name
            // the rule broken after this particular kill.
            const QStringList broken = reopenAndCheck(dir.path(), path);
            // Kills are numbered from 1 in the message, while rounds are numbered from 0.
            QVERIFY2(broken.isEmpty(), qPrintable(QStringLiteral("after kill %1:\n").arg(round + 1) + broken.join('\n')));
        }

        // A last run to its end shows that every kind of operation really happened.
        QProcess last;
        // This run is not killed: it has up to two minutes to finish and must exit normally with
        // code 0, with its standard error as the failure text.
        last.start(QStringLiteral(CRASH_WORKER_PATH), {path, QString::number(rng.generate()), QStringLiteral("400")});
        QVERIFY(last.waitForFinished(120000));
        QVERIFY2(last.exitStatus() == QProcess::NormalExit && last.exitCode() == 0,
                 last.readAllStandardError().constData());
        // A fresh helper reads the file as the program would after that run; it must pass every
        // rule before the counts below are checked.
        DatabaseHelper helper(path, testInstallSettings(dir.path()));
        Database& db = helper.database();
        QCOMPARE(violations(db), QStringList());
        // Each query must count at least one row. The escaped underscore makes 'manual\_%' match a
        // literal underscore rather than any character, and a comma in id_venta marks an account
        // spanning several sales.
        const QStringList kinds{
            "SELECT COUNT(*) FROM sales WHERE tipo_pago = 'efectivo'",
            "SELECT COUNT(*) FROM sales WHERE tipo_pago = 'tarjeta'",
            "SELECT COUNT(*) FROM sales WHERE tipo_pago = 'fiado'",
            "SELECT COUNT(*) FROM sale_items WHERE id_producto LIKE 'manual\\_%' ESCAPE '\\'",
            "SELECT COUNT(*) FROM cash_movements WHERE motivo = 'Abono de fiado'",
            "SELECT COUNT(*) FROM cash_movements WHERE motivo = 'Pago de fiado'",
            "SELECT COUNT(*) FROM cash_movements WHERE tipo = 'salida'",
            "SELECT COUNT(*) FROM crash_restocks",
            "SELECT COUNT(*) FROM cash_sessions WHERE estado = 'cerrada'",
            "SELECT COUNT(*) FROM debts WHERE id_venta LIKE '%,%'",
        };
        // COUNT(*) without GROUP BY returns exactly one row, so first().first() is always present.
        for (const QString& sql : kinds)
            QVERIFY2(db.query(sql).first().first().toLongLong() > 0, qPrintable(sql));
    }

    // Starts a worker that reports each sale as it commits, takes a backup while it keeps selling,
    // and checks that the copy is sound and holds every sale reported before the backup began.
    void backupWhileSellingHoldsEverySaleDoneBeforeIt()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("tendexa.db"));
        {
            // 500 blobs of 65536 bytes add 32,768,000 bytes, enough to spread the copy over many
            // progress steps.
            DatabaseHelper helper(path, testInstallSettings(dir.path()));
            // Thirty-odd megabytes, so the copy takes many steps while the sales go on.
            helper.database().executeScript(QStringLiteral(
                "CREATE TABLE crash_restocks (id_producto TEXT NOT NULL, q INTEGER NOT NULL);"
                "CREATE TABLE crash_initial AS SELECT id, stock FROM products;"
                "CREATE TABLE relleno (b BLOB);"
                "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 500) "
                "INSERT INTO relleno SELECT zeroblob(65536) FROM n;"));
        }
        QProcess worker;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        // With this variable set, the worker writes lines starting with "venta " that readReports
        // collects; the text after the prefix is kept as the sale's id.
        env.insert(QStringLiteral("CRASH_WORKER_REPORT_SALES"), QStringLiteral("1"));
        worker.setProcessEnvironment(env);
        worker.start(QStringLiteral(CRASH_WORKER_PATH), {path, QStringLiteral("2512")});
        QStringList reported;
        // Reads only complete lines, so a half-written report line stays buffered until its
        // newline arrives.
        const auto readReports = [&worker, &reported] {
            while (worker.canReadLine()) {
                const QByteArray line = worker.readLine().trimmed();
                if (line.startsWith("venta ")) reported << QString::fromLatin1(line.mid(6));
            }
        };
        QVERIFY(worker.waitForReadyRead(20000));
        // Stops at 40 reported sales, when the worker exits, or after 20 seconds without output,
        // whichever comes first.
        while (reported.size() < 40 && worker.state() == QProcess::Running && worker.waitForReadyRead(20000))
            readReports();
        // Drains lines that arrived together with the last ready-read.
        readReports();
        // Fewer than 40 sales means the worker stopped or stalled; its standard error becomes the
        // failure text.
        QVERIFY2(reported.size() >= 40, worker.readAllStandardError().constData());

        // Every sale reported so far was done before the backup began.
        const QStringList before = reported;
        // Counts progress callbacks; the copy's step count is checked after the worker has been
        // stopped.
        int steps = 0;
        // Copies the live file into the Respaldos folder while the worker writes, and returns the
        // path of the backup file.
        const QString file = BackupService::backUp(path, dir.filePath(QStringLiteral("Respaldos")), QDateTime::currentDateTime(),
                                                   [&steps](int, int) { ++steps; });
        // Waits for at least one more report after the backup, which the final check relies on to
        // show that selling went on.
        QVERIFY(worker.waitForReadyRead(20000));
        readReports();
        ::kill(pid_t(worker.processId()), SIGKILL);
        // The worker must be fully gone before the backup is opened.
        QVERIFY(worker.waitForFinished(10000));
        // More than 20 steps shows the copy was spread out in time, so sales really ran alongside
        // it.
        QVERIFY2(steps > 20, qPrintable(QString::number(steps)));

        QTemporaryDir restored;
        const QString copy = restored.filePath(QStringLiteral("tendexa.db"));
        // The checks run on a copy in a separate folder, so opening it leaves the backup file
        // itself as it was written.
        QVERIFY(QFile::copy(file, copy));
        // fullCheck on the copy must report "ok" before it is opened through the start-up path.
        QCOMPARE(DatabaseHelper::fullCheck(copy), QStringLiteral("ok"));
        const QStringList broken = reopenAndCheck(restored.path(), copy);
        QVERIFY2(broken.isEmpty(), qPrintable(broken.join('\n')));
        // A second open of the copy after reopenAndCheck, to read the ids of the sales it holds.
        DatabaseHelper helper(copy, testInstallSettings(restored.path()));
        QSet<QString> inBackup;
        for (const Row& row : helper.database().query(QStringLiteral("SELECT id FROM sales")))
            inBackup.insert(row.value(QStringLiteral("id")).toString());
        // Sales committed before backUp started must all be in the copy; sales made during it may
        // or may not be.
        for (const QString& id : before) QVERIFY2(inBackup.contains(id), qPrintable(id));
        // The worker went on selling while the copy was made: the live file has more.
        QVERIFY(reported.size() > before.size());
    }
};

// No widgets are created here, so the test runs without a GUI application.
QTEST_GUILESS_MAIN(TestCrashRecovery)
#include "tst_crash_recovery.moc"
