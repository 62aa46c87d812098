/*
 * Tests the report exports end to end. Each test builds a throwaway database through TestDb and
 * fills it with the fixture helpers (sale, debt, product, session, movement). It then runs one
 * ReportsService export and checks the file it produces: CSV files byte for byte, PDF files
 * through the text and metadata read back from them. Every expected file name carries the stamp
 * 2024-03-05_140709, so these tests depend on the test database's clock reading that instant. The
 * PDF checks also need the external pdfinfo and pdffonts tools.
 */
#include "test_support.h"
#include "report_fixtures.h"

#include "core/errors.h"
#include "core/format.h"
#include "providers/reports_provider.h"
#include "providers/settings_provider.h"
#include "services/report_files.h"
#include "services/reports_service.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QtTest>

using namespace fixtures;

namespace {

// Returns an empty array when the file cannot be opened, so a missing export shows up as a failed
// byte comparison instead of an exception.
QByteArray readAll(const QString& path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) return QByteArray();
    return f.readAll();
}

// Runs an external program, waits up to 30 seconds and returns its standard output decoded as
// UTF-8. If the program is absent, the output is empty and the caller's contains() checks fail,
// printing that empty output.
QString runTool(const QString& program, const QStringList& args)
{
    QProcess p;
    p.start(program, args);
    p.waitForFinished(30000);
    return QString::fromUtf8(p.readAllStandardOutput());
}

// Keeps a copy of a generated report for a person to look at, when asked to.
void keepCopy(const QString& path, const QString& name)
{
    // Does nothing unless CAXORA_REPORT_OUT is set, so a normal run leaves no files outside the
    // temporary directory.
    const QString dir = qEnvironmentVariable("CAXORA_REPORT_OUT");
    if (dir.isEmpty()) return;
    // QFile::copy refuses to overwrite an existing file, so the old copy is removed first;
    // otherwise a second run would keep the stale report.
    QFile::remove(dir + QLatin1Char('/') + name);
    QFile::copy(path, dir + QLatin1Char('/') + name);
}

// Lines of the detail table: "{n}  HH:mm  $x  tipo".
int detailRows(const QString& text, QStringList* times = nullptr)
{
    // Returns -1 when the heading is missing, so a caller can tell a lost section apart from a
    // section with zero rows.
    const qsizetype at = text.indexOf(QString::fromUtf8("Detalle de Ventas (Últimas 10)"));
    if (at < 0) return -1;
    // A row must fill a whole line: an index, an HH:mm time, a dollar amount with exactly two
    // decimals and one word for the payment type. The pattern is static, so it is compiled once
    // for all calls.
    static const QRegularExpression row(QStringLiteral("^\\s*(\\d+)\\s+(\\d\\d:\\d\\d)\\s+\\$\\d+\\.\\d\\d\\s+\\S+\\s*$"),
                                        QRegularExpression::MultilineOption);
    int count = 0;
    // Matching starts at the heading, so rows of the same shape printed earlier in the document
    // are not counted.
    for (auto it = row.globalMatch(text.mid(at)); it.hasNext();) {
        const auto m = it.next();
        if (times) times->append(m.captured(2));
        ++count;
    }
    return count;
}

} // namespace

// Each private slot is one test, and a slot ending in _data supplies the rows for the slot of the
// same name.
class TestReportExports : public QObject {
    Q_OBJECT

private slots:
    void csvFieldQuoting_data();
    void csvFieldQuoting();
    void salesCsvBytes();
    void salesCsvWithoutBoundsIsToday();
    void salesCsvWithNoSalesIsHeaderOnly();
    void debtsCsvBytes();
    void unusableFolderNamesThePath();
    void salesPdf();
    void salesPdfWithoutSales();
    void debtsPdf();
    void debtsPdfWithoutDebts();
};

// The rows fix the quoting rule for csvField. A field is quoted only when it holds a comma, a
// double quote, a line feed or a carriage return, and an inner quote is doubled: Ana "La" Luz
// becomes "Ana ""La"" Luz". Blanks at either end and semicolons are written unchanged.
void TestReportExports::csvFieldQuoting_data()
{
    QTest::addColumn<QString>("field");
    QTest::addColumn<QString>("written");
    QTest::newRow("plain") << "Juan" << "Juan";
    QTest::newRow("accents") << QString::fromUtf8("Pérez Núñez") << QString::fromUtf8("Pérez Núñez");
    QTest::newRow("empty") << "" << "";
    QTest::newRow("comma") << QString::fromUtf8("Pérez, Juan") << QString::fromUtf8("\"Pérez, Juan\"");
    QTest::newRow("quote") << "Ana \"La\" Luz" << "\"Ana \"\"La\"\" Luz\"";
    QTest::newRow("line feed") << "Luis\nSegunda" << "\"Luis\nSegunda\"";
    QTest::newRow("carriage return") << "A\rB" << "\"A\rB\"";
    QTest::newRow("blanks kept") << "  Juan  " << "  Juan  ";
    QTest::newRow("semicolon needs nothing") << "a;b" << "a;b";
}

void TestReportExports::csvFieldQuoting()
{
    QFETCH(QString, field);
    QFETCH(QString, written);
    QCOMPARE(csvField(field), written);
}

void TestReportExports::salesCsvBytes()
{
    TestDb t;
    Database& db = t.db();
    // Three sales fall inside the range and the fourth, stamped 2024-03-06T00:00:00.000, lies just
    // after the end bound.
    sale(db, QStringLiteral("1a2b3c4d-0000-4000-8000-000000000001"), QStringLiteral("2024-03-05T09:00:00.000"), 1500,
         QStringLiteral("efectivo"));
    sale(db, QStringLiteral("5e6f7a8b-0000-4000-8000-000000000002"), QStringLiteral("2024-03-05T23:59:59.500"), 75.5,
         QStringLiteral("tarjeta"));
    sale(db, QStringLiteral("9c0d1e2f-0000-4000-8000-000000000003"), QStringLiteral("2024-03-04T12:30:00.250"),
         12345.678, QStringLiteral("fiado"));
    sale(db, QStringLiteral("outside0-0000-4000-8000-000000000004"), QStringLiteral("2024-03-06T00:00:00.000"), 1,
         QStringLiteral("efectivo"));

    ReportsService& reports = t.container->reportsProvider();
    // The end bound has six fractional digits, so the sale stamped 23:59:59.500 is still inside
    // the range.
    const QString path = reports.exportSalesToCsv(QStringLiteral("2024-03-04T00:00:00.000"),
                                                  QStringLiteral("2024-03-05T23:59:59.999999"));
    // The file name carries the export time, not the range, so it reads 2024-03-05_140709 even
    // though the range starts on 03-04.
    QCOMPARE(path, t.dir.path() + QStringLiteral("/ventas_2024-03-05_140709.csv"));
    // Rows come newest first and each ID is cut to its first eight characters. Amounts are rounded
    // to two decimals with a dollar sign (12345.678 becomes $12345.68, 75.5 becomes $75.50). Rows
    // are separated by CRLF, with none after the last row.
    const QByteArray expected = QByteArrayLiteral("ID,Fecha,Total,Tipo de Pago\r\n"
                                                  "5e6f7a8b,2024-03-05T23:59:59.500,$75.50,tarjeta\r\n"
                                                  "1a2b3c4d,2024-03-05T09:00:00.000,$1500.00,efectivo\r\n"
                                                  "9c0d1e2f,2024-03-04T12:30:00.250,$12345.68,fiado");
    QCOMPARE(readAll(path), expected);

    // A second export in the same second replaces the first.
    db.execute(QStringLiteral("DELETE FROM sales WHERE tipo_pago = 'fiado'"));
    // The same range exported within the same second gives the same name, so the call returns the
    // earlier path.
    QCOMPARE(reports.exportSalesToCsv(QStringLiteral("2024-03-04T00:00:00.000"),
                                      QStringLiteral("2024-03-05T23:59:59.999999")),
             path);
    // The rewritten file no longer holds the deleted credit sale, which shows the first file's
    // content was replaced and not appended to.
    QVERIFY(!readAll(path).contains("fiado"));
    // Only one ventas_ file exists, so replacing the file did not create a second, renamed copy.
    QCOMPARE(QDir(t.dir.path()).entryList({QStringLiteral("ventas_*")}, QDir::Files).size(), 1);
}

void TestReportExports::salesCsvWithoutBoundsIsToday()
{
    TestDb t;
    Database& db = t.db();
    // The ID aaaaaaaa-1 shows up as aaaaaaaa in the CSV because of the eight-character cut.
    sale(db, QStringLiteral("aaaaaaaa-1"), QStringLiteral("2024-03-05T00:00:00.000"), 10, QStringLiteral("efectivo"));
    // One millisecond before today's midnight, so an export covering only today must leave it out.
    sale(db, QStringLiteral("bbbbbbbb-2"), QStringLiteral("2024-03-04T23:59:59.999"), 20, QStringLiteral("efectivo"));
    ReportsService& reports = t.container->reportsProvider();
    // With no bounds the export covers the clock's current day, 2024-03-05.
    QCOMPARE(readAll(reports.exportSalesToCsv()),
             QByteArray("ID,Fecha,Total,Tipo de Pago\r\naaaaaaaa,2024-03-05T00:00:00.000,$10.00,efectivo"));
    // One bound alone is not a range.
    QCOMPARE(readAll(reports.exportSalesToCsv(QStringLiteral("2024-03-01T00:00:00.000"), std::nullopt)),
             QByteArray("ID,Fecha,Total,Tipo de Pago\r\naaaaaaaa,2024-03-05T00:00:00.000,$10.00,efectivo"));
}

void TestReportExports::salesCsvWithNoSalesIsHeaderOnly()
{
    TestDb t;
    const QString path = t.container->reportsProvider().exportSalesToCsv();
    // No byte-order mark and no line ending after the only row.
    QCOMPARE(readAll(path), QByteArray("ID,Fecha,Total,Tipo de Pago"));
}

// A debt export lists every debt except the one created with the extra true argument. Rows are
// ordered by client name (Ana, Luis, Pérez, Zoé), and the paid column is original minus pending:
// 100 − 40 = 60 and 20.5 − 0.25 = 20.25.
void TestReportExports::debtsCsvBytes()
{
    TestDb t;
    Database& db = t.db();
    debt(db, QStringLiteral("d1"), QString::fromUtf8("Pérez, Juan"), 100, 40);
    debt(db, QStringLiteral("d2"), QString::fromUtf8("Ana \"La Güera\""), 1500, 1500);
    // The CR LF inside this name is written inside quotes, so the quoted field spans two physical
    // lines of the file.
    debt(db, QStringLiteral("d3"), QStringLiteral("Luis\r\nSegunda"), 20.5, 0.25);
    debt(db, QStringLiteral("d4"), QStringLiteral("Pagado"), 80, 0, true);
    // A debt of zero is still listed, with $0.00 in every amount column.
    debt(db, QStringLiteral("d5"), QString::fromUtf8("Zoé Martínez"), 0, 0);

    const QString path = t.container->reportsProvider().exportDebtsCsv();
    QCOMPARE(path, t.dir.path() + QStringLiteral("/deudas_2024-03-05_140709.csv"));
    const QByteArray expected = QString::fromUtf8("Cliente,Monto Original,Monto Pendiente,Abonado\r\n"
                                                  "\"Ana \"\"La Güera\"\"\",$1500.00,$1500.00,$0.00\r\n"
                                                  "\"Luis\r\nSegunda\",$20.50,$0.25,$20.25\r\n"
                                                  "\"Pérez, Juan\",$100.00,$40.00,$60.00\r\n"
                                                  "Zoé Martínez,$0.00,$0.00,$0.00")
                                    .toUtf8();
    QCOMPARE(readAll(path), expected);
}

void TestReportExports::unusableFolderNamesThePath()
{
    TestDb t;
    debt(t.db(), QStringLiteral("d1"), QStringLiteral("Ana"), 10, 5);
    // A folder that does not exist, two levels below the temporary directory.
    const QString missing = t.dir.path() + QStringLiteral("/no/existe");
    // A regular file whose path is then used as the output folder, which no export can write into.
    QFile blocker(t.dir.path() + QStringLiteral("/archivo"));
    QVERIFY(blocker.open(QIODevice::WriteOnly));
    blocker.close();

    for (const QString& dir : {missing, blocker.fileName()}) {
        // The second constructor argument supplies the output folder, so each pass of the loop
        // points every export at one unusable location.
        ReportsService reports(*t.container, [dir] { return dir; });
        // Covers all four exports, so each of them must report the folder.
        const std::function<QString()> exports[] = {
            [&] { return reports.exportSalesToCsv(); },
            [&] { return reports.exportDebtsCsv(); },
            [&] { return reports.exportSalesToPdf(); },
            [&] { return reports.exportDebtsPdf(); },
        };
        for (const auto& run : exports) {
            try {
                run();
                // Reached only if the export returned without throwing.
                QFAIL("the export should fail");
            } catch (const AppException& e) {
                // The message must show the folder in native separators, so on Windows the path
                // appears with backslashes.
                QVERIFY2(e.message().contains(QDir::toNativeSeparators(dir)), qPrintable(e.message()));
            }
        }
    }
    // Nothing was left behind next to the blocking file.
    QCOMPARE(QDir(t.dir.path()).entryList({QStringLiteral("ventas_*"), QStringLiteral("deudas_*")}, QDir::Files),
             QStringList());

    // A write that cannot be completed leaves no partial or temporary file.
    QTemporaryDir out;
    // A directory taking the exact name the debts export will choose, so the final file cannot be
    // written at that name.
    QVERIFY(QDir(out.path()).mkdir(QStringLiteral("deudas_2024-03-05_140709.csv")));
    ReportsService reports(*t.container, [&] { return out.path(); });
    try {
        reports.exportDebtsCsv();
        QFAIL("the export should fail");
    } catch (const AppException& e) {
        QVERIFY2(e.message().contains(QStringLiteral("deudas_2024-03-05_140709.csv")), qPrintable(e.message()));
    }
    // Hidden entries are listed too, so a leftover temporary file from the failed write would
    // appear here.
    QCOMPARE(QDir(out.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
             QStringList{QStringLiteral("deudas_2024-03-05_140709.csv")});
}

void TestReportExports::salesPdf()
{
    TestDb t;
    Database& db = t.db();
    // A store name containing quotes and a comma checks that the header prints it unaltered.
    db.execute(QStringLiteral("UPDATE settings SET value = ? WHERE key = 'nombre_tienda'"),
               {QString::fromUtf8("\"Doña Lú\", Centro")});
    // Purchase price 10 and sale price 15 for the one catalogued product; the profit figure below
    // depends on this product.
    product(db, QStringLiteral("p1"), QStringLiteral("Refresco"), 10, 15);
    // 25 sales of the day, one every 20 minutes from 06:07:33.120; the last is the 14:07 one.
    double total = 0;
    for (int i = 0; i < 25; ++i) {
        const QTime time = QTime(6, 7, 33, 120).addSecs(i * 20 * 60);
        const QString stamp = QStringLiteral("2024-03-05T") + time.toString(QStringLiteral("HH:mm:ss.zzz"));
        // Amounts run from 10 to 34, so the 25 sales add up to 550. With the 1000 sale added
        // later, the total is 1550.
        const double amount = 10.0 + i;
        total += amount;
        const QString tipo = i % 3 == 0 ? QStringLiteral("tarjeta") : QStringLiteral("efectivo");
        // Even sales (13 of them) sell one p1 at its full amount. Odd sales (12 of them) sell two
        // units of a manual line whose name holds a comma, quotes and a line feed.
        if (i % 2 == 0)
            sale(db, QStringLiteral("s%1").arg(i), stamp, amount, tipo,
                 {{QStringLiteral("p1"), QStringLiteral("Refresco"), 1, amount}});
        else
            sale(db, QStringLiteral("s%1").arg(i), stamp, amount, tipo,
                 {{QStringLiteral("manual_%1").arg(i), QString::fromUtf8("Jamón, \"serrano\"\nrebanado"), 2,
                   amount / 2}});
    }
    // A credit sale at the last second of the day, which must still be in the day's report and
    // head the detail table.
    sale(db, QStringLiteral("late"), QStringLiteral("2024-03-05T23:59:59.500"), 1000, QStringLiteral("fiado"));
    total += 1000;
    // The open session holds 500 in opening cash. Adding the 120 cash entry and subtracting the 20
    // withdrawal gives the expected $600.00, while the 80 card entry stays out.
    session(db, QStringLiteral("open"), QStringLiteral("2024-03-05T06:00:00.000"), 500);
    movement(db, QStringLiteral("open"), QStringLiteral("entrada"), QStringLiteral("Venta"), 120,
             QStringLiteral("efectivo"), QStringLiteral("2024-03-05T07:00:00.000"));
    movement(db, QStringLiteral("open"), QStringLiteral("entrada"), QStringLiteral("Venta"), 80,
             QStringLiteral("tarjeta"), QStringLiteral("2024-03-05T07:10:00.000"));
    movement(db, QStringLiteral("open"), QStringLiteral("salida"), QStringLiteral("Retiro"), 20,
             QStringLiteral("efectivo"), QStringLiteral("2024-03-05T07:20:00.000"));
    // The closed session is stored with 999 as its closing figure; the report must ignore that and
    // show 300 + 250 = 550.
    session(db, QStringLiteral("closed"), QStringLiteral("2024-03-04T08:00:00.000"), 300,
            QStringLiteral("2024-03-04T21:30:00.000"), 999);
    movement(db, QStringLiteral("closed"), QStringLiteral("entrada"), QStringLiteral("Venta"), 250,
             QStringLiteral("efectivo"), QStringLiteral("2024-03-04T09:00:00.000"));

    const QString path = t.container->reportsProvider().exportSalesToPdf(
        QStringLiteral("2024-03-05T00:00:00.000"), QStringLiteral("2024-03-05T23:59:59.999999"));
    QCOMPARE(path, t.dir.path() + QStringLiteral("/ventas_2024-03-05_140709.pdf"));
    keepCopy(path, QStringLiteral("ventas.pdf"));

    const QString info = runTool(QStringLiteral("pdfinfo"), {path});
    // Letter page size, 612 × 792 points.
    QVERIFY2(info.contains(QStringLiteral("612 x 792 pts (letter)")), qPrintable(info));
    const QString fonts = runTool(QStringLiteral("pdffonts"), {path});
    // The PDF must use a DejaVu font.
    QVERIFY2(fonts.contains(QStringLiteral("DejaVu")), qPrintable(fonts));

    const QString text = pdfText(path);
    const QStringList inOrder = {
        QString::fromUtf8("\"Doña Lú\", Centro"),
        // The generation time sits at the right of the store name.
        QStringLiteral("Generado: 2024-03-05 14:07"),
        QStringLiteral("Reporte de Ventas"),
        QStringLiteral("Total Ventas"),
        QStringLiteral("Balance de Caja"),
        QString::fromUtf8("Sesión Activa"),
        QStringLiteral("Efectivo esperado en caja: $600.00"),
        QStringLiteral("Sesiones Cerradas Recientes"),
        QStringLiteral("Ventas por Hora"),
        QStringLiteral("Top Productos"),
        QString::fromUtf8("Distribución de productos"),
        QString::fromUtf8("Detalle de Ventas (Últimas 10)"),
    };
    // Each heading must be found after the previous one, which checks both that it is present and
    // that it keeps its place in the layout.
    qsizetype at = -1;
    for (const QString& piece : inOrder) {
        const qsizetype found = text.indexOf(piece, at + 1);
        QVERIFY2(found > at, qPrintable(QStringLiteral("missing or out of order: ") + piece + "\n" + text));
        at = found;
    }
    // The grand total, 1550.
    QVERIFY(text.contains(formatMoney(total)));
    // Profit: 0 + 2 + ... + 24 on the product lines, 10 % of the manual ones (264).
    QVERIFY(text.contains(QStringLiteral("$182.40")));
    // The average over 26 sales: 1550 / 26 = 59.615…, printed as $59.62.
    QVERIFY(text.contains(QStringLiteral("$") + QString::number(total / 26, 'f', 2)));
    QVERIFY(text.contains(QStringLiteral("Cobros Efectivo: $120.00")));
    QVERIFY(text.contains(QStringLiteral("Cobros Tarjeta: $80.00")));
    QVERIFY(text.contains(QStringLiteral("Retiros: $20.00")));
    QVERIFY(text.contains(QStringLiteral("Apertura: 05/03/24 06:00")));
    // The closed session: opened 04/03 08:00, closed 21:30, balance recomputed as 300 + 250.
    QVERIFY(text.contains(QStringLiteral("04/03/24 21:30")));
    QVERIFY(text.contains(QStringLiteral("$550.00")));
    QVERIFY(!text.contains(QStringLiteral("$999.00")));
    // Only the part of the manual product name before its line feed is checked.
    QVERIFY(text.contains(QString::fromUtf8("Jamón, \"serrano\"")));
    // Hour labels for the 23:00 credit sale and the first sales at 06:07.
    QVERIFY(text.contains(QStringLiteral("23h")));
    QVERIFY(text.contains(QStringLiteral("6h")));

    // Only the ten most recent sales, newest first.
    QStringList times;
    // Ten rows: the 23:59 credit sale, then sales 24 down to 16 of the loop. Sale 16 falls at
    // 06:07 + 320 minutes = 11:27.
    QCOMPARE(detailRows(text, &times), 10);
    QCOMPARE(times.first(), QStringLiteral("23:59"));
    QCOMPARE(times[1], QStringLiteral("14:07"));
    QCOMPARE(times.last(), QStringLiteral("11:27"));
    // The payment type reads back letter for letter (no "fi" ligature).
    QVERIFY(text.contains(QRegularExpression(QStringLiteral("^\\s*1\\s+23:59\\s+\\$1000\\.00\\s+fiado\\s*$"),
                                             QRegularExpression::MultilineOption)));
}

void TestReportExports::salesPdfWithoutSales()
{
    TestDb t;
    // This sale is from the day before the clock's date, so today's report must contain no sales
    // at all.
    sale(t.db(), QStringLiteral("yesterday"), QStringLiteral("2024-03-04T10:00:00.000"), 50,
         QStringLiteral("efectivo"));
    // Without bounds the report covers today.
    const QString path = t.container->reportsProvider().exportSalesToPdf();
    keepCopy(path, QStringLiteral("ventas_vacio.pdf"));
    const QString text = pdfText(path);
    // The store name from the unmodified settings.
    QVERIFY(text.contains(QStringLiteral("Mi Tienda")));
    QVERIFY(text.contains(QString::fromUtf8("No hay sesión de caja activa.")));
    // The closed-session, hourly and top-product sections are left out when they have no data.
    QVERIFY(!text.contains(QStringLiteral("Sesiones Cerradas Recientes")));
    QVERIFY(!text.contains(QStringLiteral("Ventas por Hora")));
    QVERIFY(!text.contains(QStringLiteral("Top Productos")));
    QVERIFY(!text.contains(QStringLiteral("$50.00")));
    QVERIFY(text.contains(QRegularExpression(QStringLiteral("# Ventas\\s+Promedio"))));
    // The summary line with a zero total, zero profit, zero count and zero average.
    QVERIFY(text.contains(QRegularExpression(QStringLiteral("\\$0\\.00\\s+\\$0\\.00\\s+0\\s+\\$0\\.00"))));
    // Header row only.
    QVERIFY(text.contains(QRegularExpression(QStringLiteral("#\\s+Hora\\s+Total\\s+Tipo Pago"))));
    QCOMPARE(detailRows(text), 0);
}

void TestReportExports::debtsPdf()
{
    TestDb t;
    Database& db = t.db();
    // Debts are listed by client name (Ana, Cero, Pérez). The debt created with the extra true
    // argument must not appear.
    debt(db, QStringLiteral("d1"), QString::fromUtf8("Pérez, Juan"), 100, 40);
    debt(db, QStringLiteral("d2"), QString::fromUtf8("Ana \"La Güera\""), 1500, 1500);
    debt(db, QStringLiteral("d3"), QStringLiteral("Cero"), 0, 0);
    debt(db, QStringLiteral("d4"), QStringLiteral("Liquidado"), 80, 0, true);

    const QString path = t.container->reportsProvider().exportDebtsPdf();
    QCOMPARE(path, t.dir.path() + QStringLiteral("/deudas_2024-03-05_140709.pdf"));
    keepCopy(path, QStringLiteral("deudas.pdf"));
    QVERIFY(runTool(QStringLiteral("pdfinfo"), {path}).contains(QStringLiteral("612 x 792 pts (letter)")));

    const QString text = pdfText(path);
    const QStringList inOrder = {
        QStringLiteral("Reporte de Deudas (Fiados)"),
        QStringLiteral("Generado: 2024-03-05 14:07"),
        QStringLiteral("Total Original"),
        QStringLiteral("Deuda por Cliente"),
        QString::fromUtf8("Ana \"La Güera\""),
        QStringLiteral("Pendiente: $1500.00"),
        QStringLiteral("Cero"),
        QString::fromUtf8("Pérez, Juan"),
        QStringLiteral("60% pagado"),
        QStringLiteral("% Pagado"),
    };
    qsizetype at = -1;
    for (const QString& piece : inOrder) {
        const qsizetype found = text.indexOf(piece, at + 1);
        QVERIFY2(found > at, qPrintable(QStringLiteral("missing or out of order: ") + piece + "\n" + text));
        at = found;
    }
    // Totals: original 1600, paid 60, pending 1540.
    QVERIFY(text.contains(QStringLiteral("$1600.00")));
    QVERIFY(text.contains(QStringLiteral("$60.00")));
    QVERIFY(text.contains(QStringLiteral("$1540.00")));
    QCOMPARE(text.count(QStringLiteral("0% pagado")), 3); // 0, 0 and the 60 of "60% pagado"
    QVERIFY(!text.contains(QStringLiteral("Liquidado")));
    // Pérez is row 3. Its columns read original, paid, pending and percentage paid: 60 of 100 is
    // 60%.
    QVERIFY(text.contains(QRegularExpression(QString::fromUtf8("3\\s+Pérez, Juan\\s+\\$100\\.00\\s+\\$60\\.00\\s+"
                                                               "\\$40\\.00\\s+60%"))));
}

void TestReportExports::debtsPdfWithoutDebts()
{
    TestDb t;
    const QString text = pdfText(t.container->reportsProvider().exportDebtsPdf());
    QVERIFY(text.contains(QStringLiteral("Reporte de Deudas (Fiados)")));
    // The per-client chart is left out when there are no debts.
    QVERIFY(!text.contains(QStringLiteral("Deuda por Cliente")));
    QVERIFY(text.contains(QRegularExpression(QStringLiteral("#\\s+Cliente\\s+Original\\s+Abonado\\s+Pendiente\\s+% "
                                                            "Pagado"))));
    // No line starts with a row index of 1, so the table has only its header.
    QVERIFY(!text.contains(QRegularExpression(QStringLiteral("^\\s*1\\s"), QRegularExpression::MultilineOption)));
    // The three totals, original, paid and pending, each read $0.00.
    QCOMPARE(text.count(QStringLiteral("$0.00")), 3);
}

QTEST_MAIN(TestReportExports)
#include "tst_report_exports.moc"
