// Tickets and the cash drawer: the printer's bytes, the ways to a printer, numbering, PDF.
#include "money_fixture.h"

#include "core/errors.h"
#include "providers/auth_provider.h"
#include "providers/cart_provider.h"
#include "providers/cash_provider.h"
#include "providers/printer_settings_provider.h"
#include "providers/sales_provider.h"
#include "providers/settings_provider.h"
#include "repositories/cash_repository.h"
#include "repositories/debt_repository.h"
#include "repositories/sale_return_repository.h"
#include "services/correction_service.h"
#include "services/escpos.h"
#include "services/printer_transport.h"
#include "services/ticket.h"
#include "services/ticket_service.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QSignalSpy>
#include <QTcpServer>
#include <QTcpSocket>
#include <QtTest>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

QString dataPath(const QString& name)
{
    return qEnvironmentVariable("CAXORA_TEST_SOURCE_DIR") + QStringLiteral("/tests/data/") + name;
}

// The checked-in bytes; with CAXORA_UPDATE_GOLDEN set, the bytes given are written first.
QByteArray golden(const QString& name, const QByteArray& actual = {})
{
    // Writes first and then reads, so with CAXORA_UPDATE_GOLDEN set the comparison that follows
    // trivially passes and the file becomes the new reference. A missing file reads as an empty
    // QByteArray, which makes the caller's QCOMPARE fail instead of aborting the run.
    QFile file(dataPath(name));
    // Calls that pass no bytes, such as those comparing the device file or the lp job, only read,
    // so they never overwrite the reference with nothing.
    if (qEnvironmentVariableIsSet("CAXORA_UPDATE_GOLDEN") && !actual.isEmpty()) {
        if (file.open(QIODevice::WriteOnly)) file.write(actual);
        // The same QFile is reopened for reading below, so it has to be closed after the optional
        // write.
        file.close();
    }
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// A printer on the network: a loopback listener keeping every byte it is sent.
struct Listener {
    // Listens on the loopback address only, so the tests never reach a real printer.
    QTcpServer server;
    // Bytes from every connection are appended here in arrival order, so a test that wants one
    // job's bytes clears this before the next job.
    QByteArray received;
    // Counts accepted sockets, so a test can check that one job used exactly one connection.
    int connections = 0;

    // Port 0 lets the system pick a free port. Passing a port lets a test listen again where an
    // earlier, closed listener was, which is how a printer comes back after being unplugged.
    Listener(quint16 port = 0)
    {
        // The server is the context object, so the handler cannot run once this Listener is
        // destroyed.
        QObject::connect(&server, &QTcpServer::newConnection, &server, [this] {
            // Drains every pending connection, since one signal can stand for several.
            while (QTcpSocket* s = server.nextPendingConnection()) {
                ++connections;
                // The socket is the lambda's context, so the connection goes away with the socket
                // when it is deleted.
                QObject::connect(s, &QTcpSocket::readyRead, s, [this, s] { received += s->readAll(); });
                // Bytes already appended stay in received after the socket is deleted.
                QObject::connect(s, &QTcpSocket::disconnected, s, &QObject::deleteLater);
            }
        });
        // A failed listen only warns. Tests that depend on the port check isListening()
        // themselves.
        if (!server.listen(QHostAddress::LocalHost, port)) qWarning("listener: %s", qPrintable(server.errorString()));
    }
    // serverPort() is 0 if listen failed, so the address would point at port 0.
    QString address() const { return QStringLiteral("127.0.0.1:%1").arg(server.serverPort()); }
};

// A shop whose first ticket is the golden one: fixed clock, accented names, a named cashier,
// an open register.
struct Shop {
    // Temporary database plus container. The Shop's providers and its PDF folder all live under
    // it.
    TestDb t;
    User cajero;
    // Three products whose names mix accents, punctuation, a long name and a character outside the
    // basic plane.
    Product cafe, chile, pan;

    // The order matters: the store name is set before the ticket that shows it, and the cashier is
    // signed in with a session opened at 200 before any sale. The closing test later expects that
    // 200 as "Monto inicial".
    Shop()
    {
        c().storeNameProvider().update(QStringLiteral("Abarrotes Doña Pía"));
        cajero = money::user(t, QStringLiteral("cajero"));
        cajero.nombre = QStringLiteral("María Ñúñez");
        // Keeps the stored user row in step with the renamed object, so anything that reads the
        // user by id gets the accented name.
        t.db().execute(QStringLiteral("UPDATE users SET nombre = ? WHERE id = ?"), {cajero.nombre, cajero.id});
        // Removes the fixture's products, so the cart and the stock checks see only these three.
        t.db().execute(QStringLiteral("DELETE FROM products"));
        // The 50 is the starting stock that printerFailureKeepsTheCorrection expects back after a
        // void.
        cafe = money::storeProduct(t, QStringLiteral("cafe"), QStringLiteral("Café de olla 500g"), 50, 35.50);
        chile = money::storeProduct(t, QStringLiteral("chile"),
                                    QStringLiteral("Jalapeños ¡picantes! en escabeche, lata grande"), 50, 18.00);
        pan = money::storeProduct(t, QStringLiteral("pan"), QStringLiteral("Pan dulce ¿concha? 🍞"), 50, 7.25);
        // The signed-in user is a cashier; drawerWithoutSaleIsForAdministrators depends on this.
        c().authProvider().set(cajero);
        c().cashSessionProvider().openSession(cajero.id, 200);
    }
    ProviderContainer& c() { return *t.container; }
    TicketService& tickets() { return c().ticketProvider(); }

    // Replaces the whole printer configuration in one update. The defaults (48 columns, PC858,
    // drawer on) are the ones the ticket_48_pc858 golden file was made with.
    void usePrinter(PrinterSettings::Kind kind, const QString& address, int columns = 48,
                    escpos::CodePage page = escpos::CodePage::Pc858, bool drawer = true)
    {
        PrinterSettings s;
        s.kind = kind;
        s.direccion = address;
        s.columnas = columns;
        s.codePage = page;
        s.imprimirTicket = true;
        s.abrirCajon = drawer;
        // The PDF folder sits inside the temporary directory, where correctionPdf later looks for
        // the written file.
        s.carpetaPdf = t.dir.filePath(QStringLiteral("tickets"));
        c().printerSettingsProvider().update(s);
    }
    // 2 x 35.50 + 1 x 18.00 + 3 x 7.25 = 110.75, stored through the counter's service.
    Sale sell(const QString& tipoPago = QStringLiteral("efectivo"))
    {
        CartNotifier& cart = c().cartByAccountProvider(0);
        for (const Product* p : {&cafe, &cafe, &chile, &pan, &pan, &pan}) cart.addProduct(*p);
        // Account 0 is the cart filled just above.
        return c().salesProvider().processSale(0, tipoPago);
    }
    // A cash sale paid with $200, as the counter reports it.
    Sale sellAndPrint()
    {
        const Sale sale = sell();
        // 200.00 handed over for 110.75 leaves 89.25 of change, which the golden test looks for.
        tickets().saleCompleted(sale, 200.0);
        return sale;
    }
    // A void, or a return of one café and two pan (35.50 + 14.50), made by the cashier with the
    // administrator's authorization, then printed as the correction dialog does.
    SaleCorrection correct(const Sale& sale, bool voiding, const QString& motivo)
    {
        // The cashier performs the correction and the administrator authorizes it. The ticket
        // shows them as "Realizó:" and "Autorizó:".
        const CorrectionRequest request{sale.id, cajero.id, money::user(t, QStringLiteral("admin")).id, motivo};
        SaleCorrection done;
        if (voiding) {
            done = c().correctionProvider().voidSale(request);
        } else {
            const QList<ReturnableLine> lines = SaleReturnRepository::returnableLines(t.db(), sale.id);
            // One café and two pan: 35.50 + 2 × 7.25 = 50.00, the refund the return cases expect.
            done = c().correctionProvider().returnItems(request, {{lines.at(0).id_item, 1}, {lines.at(2).id_item, 2}});
        }
        // Printing happens only after the correction is stored, so a printer failure cannot undo
        // it.
        tickets().correctionCompleted(done);
        return done;
    }
    bool idle(int timeoutMs = 8000)
    {
        // True once no print job is queued or running; false if the timeout passes first.
        return waitUntil([this] { return tickets().pending() == 0; }, timeoutMs);
    }
    // Counts stored rows in sales, used to show that printing never adds or loses a sale.
    qint64 sales() { return money::count(t, QStringLiteral("sales")); }
};

// Keeps only the text of each laid-out line, dropping the rest of the TicketLine, so lines can be
// searched as strings.
QStringList layoutTexts(const Ticket& ticket, int columns)
{
    QStringList texts;
    for (const TicketLine& line : layoutTicket(ticket, columns)) texts << line.text;
    return texts;
}

// Waits for a whole job (it ends with the paper cut).
bool cutReceived(Listener& printer)
{
    // Uses waitUntil's default timeout and looks only at the end of everything received.
    return waitUntil([&] { return printer.received.endsWith("\x1d\x56\x42\x03"); });
}

// Every non-blank laid-out line of the ticket is a line of the PDF as pdftotext reads it, and
// the ticket has the lines expected.
void verifyPdfHoldsTicket(const QString& path, const Ticket& ticket, int columns, const QStringList& expected)
{
    // Checks the expected lines against the layout first, so a wrong expectation fails without
    // depending on pdftotext.
    const QStringList texts = layoutTexts(ticket, columns);
    for (const QString& line : expected) QVERIFY2(texts.contains(line), qPrintable(line));
    QVERIFY(QFile::exists(path));
    QProcess pdftotext;
    // Needs pdftotext on PATH. "-layout" keeps each ticket line on one text line, and "-" sends
    // the text to standard output.
    pdftotext.start(QStringLiteral("pdftotext"), {QStringLiteral("-layout"), path, QStringLiteral("-")});
    // Twenty seconds allows for a slow first start of the tool.
    QVERIFY(pdftotext.waitForFinished(20000));
    QCOMPARE(pdftotext.exitCode(), 0);
    QStringList read;
    for (const QString& line : QString::fromUtf8(pdftotext.readAllStandardOutput()).split(QLatin1Char('\n')))
        read << line.simplified();
    for (const QString& line : layoutTexts(ticket, columns)) {
        // Blank separator lines leave nothing in the extracted text, so they are skipped.
        if (line.trimmed().isEmpty()) continue;
        QVERIFY2(read.contains(line.simplified()), qPrintable(line));
    }
}

} // namespace

// Each slot is one test, and a slot ending in _data supplies the rows for the test of the same
// name. Most tests build a fresh Shop, so tickets and cash sessions start from number 1.
class TicketsTest : public QObject {
    Q_OBJECT

private slots:
    void encode_data();
    void encode();
    void layoutFitsThePaper_data();
    void layoutFitsThePaper();
    void goldenTicketOverTheNetwork_data();
    void goldenTicketOverTheNetwork();
    void deviceFileTakesTheSameBytes();
    void stalledPrinterNeverHoldsASale();
    void stalledNetworkWriteTimesOut();
    void unpluggedPrinterAndF9();
    void systemQueueGetsRawBytes();
    void ticketNumbersAreSequentialAndNeverReused();
    void closingIsNumberedAndPrinted();
    void pdfTicketHoldsEveryLine();
    void correctionGoldenTickets_data();
    void correctionGoldenTickets();
    void correctionTicketSaysHowMoneyWentBack_data();
    void correctionTicketSaysHowMoneyWentBack();
    void printerFailureKeepsTheCorrection();
    void correctionPdf();
    void printerSettings_data();
    void printerSettings();
    void settingsAreStoredAndRead();
    void drawerWithoutSaleIsForAdministrators();
};

void TicketsTest::encode_data()
{
    // Each row gives a text, a code page and the exact bytes escpos::encode must produce for that
    // page.
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("page");
    QTest::addColumn<QByteArray>("bytes");
    // The page is stored in the row as an int and cast back to escpos::CodePage in encode().
    const int pc858 = int(escpos::CodePage::Pc858);
    const int wpc1252 = int(escpos::CodePage::Wpc1252);
    QTest::newRow("accents pc858") << QStringLiteral("áéíóúÁÉÍÓÚ") << pc858
                                   << QByteArray("\xa0\x82\xa1\xa2\xa3\xb5\x90\xd6\xe0\xe9");
    QTest::newRow("accents wpc1252") << QStringLiteral("áéíóúÁÉÍÓÚ") << wpc1252
                                     << QByteArray("\xe1\xe9\xed\xf3\xfa\xc1\xc9\xcd\xd3\xda");
    QTest::newRow("ñ ü ¿ ¡ pc858") << QStringLiteral("ñÑüÜ¿¡") << pc858 << QByteArray("\xa4\xa5\x81\x9a\xa8\xad");
    QTest::newRow("ñ ü ¿ ¡ wpc1252") << QStringLiteral("ñÑüÜ¿¡") << wpc1252 << QByteArray("\xf1\xd1\xfc\xdc\xbf\xa1");
    QTest::newRow("euro") << QStringLiteral("€5") << pc858 << QByteArray("\xd5" "5");
    // A letter the page lacks falls back to its unaccented base letter when it has one; otherwise
    // it becomes '?'.
    QTest::newRow("letters the page lacks") << QStringLiteral("ŐőŁšž") << pc858 << QByteArray("Oo?sz");
    QTest::newRow("šž in wpc1252") << QStringLiteral("šž") << wpc1252 << QByteArray("\x9a\x9e");
    QTest::newRow("typographic signs") << QStringLiteral("“A”—‘b’…") << pc858 << QByteArray("\"A\"-'b'.");
    // A letter followed by a combining accent must give the single byte the precomposed letter
    // gets in the first PC858 row.
    QTest::newRow("decomposed accent") << QStringLiteral("Jose\u0301") << pc858 << QByteArray("Jos\x82");
    QTest::newRow("control bytes never reach the printer")
        << QStringLiteral("a\x1b" "p\x1d" "V\tb\n") << pc858 << QByteArray("a p V b ");
    // The emoji is two UTF-16 units but becomes a single '?', matching one printed column.
    QTest::newRow("outside the basic plane") << QStringLiteral("Pan 🍞") << wpc1252 << QByteArray("Pan ?");
}

void TicketsTest::encode()
{
    QFETCH(QString, text);
    QFETCH(int, page);
    QFETCH(QByteArray, bytes);
    QCOMPARE(escpos::encode(text, escpos::CodePage(page)), bytes);
    // printable() must have exactly as many characters as encode() has bytes; the layout counts
    // widths with it, so a mismatch would overflow the paper.
    QCOMPARE(escpos::printable(text).size(), bytes.size()); // one column per byte
}

void TicketsTest::layoutFitsThePaper_data()
{
    QTest::addColumn<int>("columns");
    // Both paper widths the layout must handle.
    QTest::newRow("58 mm") << kNarrowColumns;
    QTest::newRow("80 mm") << kWideColumns;
}

void TicketsTest::layoutFitsThePaper()
{
    QFETCH(int, columns);
    Ticket t;
    // Every kind of ticket line gets text longer than either width. Amounts are in cents: 1850
    // prints as 18.50, and 5550 prints as 55.50.
    t.title(QStringLiteral("Abarrotes y Misceláneas «La Esperanza de Doña Pía» Sucursal Centro"));
    t.pair(QStringLiteral("Cajero:"), QStringLiteral("Un nombre de cajero larguísimo que no cabe en el papel"));
    t.item(QStringLiteral("Jalapeños ¡picantes! en escabeche, lata grande"), 3, 1850, 5550);
    // 99999999999 cents is 999999999.99, and 999999999999 cents is 9999999999.99.
    t.item(QStringLiteral("Refresco"), 123456, 99999999999, 999999999999); // figures wider than their columns
    t.total(QStringLiteral("TOTAL"), 99999999999999);
    t.amount(QStringLiteral("Un concepto muy largo que se come la línea entera"), 12345);
    const QList<TicketLine> lines = layoutTicket(t, columns);
    // The hard rule: no laid-out line may be wider than the paper.
    for (const TicketLine& line : lines) QVERIFY2(line.text.size() <= columns, qPrintable(line.text));
    const QStringList texts = layoutTexts(t, columns);
    // Amounts keep every digit; the names are what gets cut.
    QCOMPARE(texts.filter(QStringLiteral("123456 x 999999999.99")).size(), 1);
    // Two lines: the item's amount and the total. The total, 99999999999999 cents, prints as
    // 999999999999.99, which contains this text; the unit price has one nine fewer, so it does
    // not.
    QCOMPARE(texts.filter(QStringLiteral("9999999999.99")).size(), 2);
    QCOMPARE(texts.filter(QStringLiteral("$999999999999.99")).size(), 1);
    // A pair too long for one line puts its value alone on a line, cut to the width.
    QVERIFY(texts.contains(QStringLiteral("Un nombre de cajero larguísimo que no cabe en el papel").left(columns)));
    // 12345 cents must show as 123.45 on exactly one line, even when its label fills the width.
    QVERIFY(texts.filter(QStringLiteral("123.45")).size() == 1);
    const QString firstItem = texts.filter(QStringLiteral("Jalape")).first();
    // At the wide width the name is cut so the row fills the paper exactly. At the narrow width
    // quantity, price and amount move to the line below.
    if (columns == kWideColumns) {
        // One line: name cut to fit, quantity, price, amount.
        QCOMPARE(firstItem.size(), columns);
        QVERIFY(firstItem.endsWith(QStringLiteral("3     18.50      55.50")));
    } else {
        const qsizetype at = texts.indexOf(firstItem);
        QCOMPARE(texts.at(at + 1).simplified(), QStringLiteral("3 x 18.50 55.50"));
    }
}

void TicketsTest::goldenTicketOverTheNetwork_data()
{
    QTest::addColumn<int>("columns");
    QTest::addColumn<int>("page");
    QTest::addColumn<QString>("file");
    QTest::newRow("80 mm PC858") << kWideColumns << int(escpos::CodePage::Pc858) << QStringLiteral("ticket_48_pc858.bin");
    QTest::newRow("58 mm WPC1252") << kNarrowColumns << int(escpos::CodePage::Wpc1252)
                                   << QStringLiteral("ticket_32_wpc1252.bin");
}

// Runs the full path for a sale: settings, sale, ticket service, network transport and listener.
// The received bytes must equal the golden file.
void TicketsTest::goldenTicketOverTheNetwork()
{
    QFETCH(int, columns);
    QFETCH(int, page);
    QFETCH(QString, file);
    Shop shop;
    Listener printer;
    shop.usePrinter(PrinterSettings::Kind::Red, printer.address(), columns, escpos::CodePage(page));
    QSignalSpy printed(&shop.tickets(), &TicketService::printed);
    shop.sellAndPrint();
    // The printed signal alone does not mean the listener's socket has read everything, so the
    // test also waits for the cut.
    QVERIFY(printed.wait(8000));
    // The whole job must arrive over a single connection.
    QVERIFY(waitUntil([&] { return printer.connections == 1 && printer.received.endsWith("\x1d\x56\x42\x03"); }));
    QCOMPARE(printer.received, golden(file, printer.received));
    // What the golden file holds: a reset, the page, the drawer pulse, the accented lines.
    QVERIFY(printer.received.startsWith(QByteArray("\x1b\x40\x1b\x74", 4) + char(escpos::codePageNumber(escpos::CodePage(page)))
                                        + QByteArray("\x1b\x70\x00\x19\xfa", 5)));
    // Figures from the sale: 110.75 total, 200.00 received, 89.25 change, and ticket number
    // 000001, the first number a fresh shop gives.
    for (const char* text : {"TOTAL", "110.75", "Recibido:", "200.00", "Cambio:", "89.25", "000001", "Efectivo"})
        QVERIFY2(printer.received.contains(text), text);
    // Accented text is searched in its encoded form, since the printer receives bytes of the
    // chosen page, not UTF-8.
    QVERIFY(printer.received.contains(escpos::encode(QStringLiteral("Abarrotes Doña Pía"), escpos::CodePage(page))));
    QVERIFY(printer.received.contains(escpos::encode(QStringLiteral("¡Gracias por su compra!"), escpos::CodePage(page))));
    QVERIFY(printer.received.contains(escpos::encode(QStringLiteral("María Ñúñez"), escpos::CodePage(page))));
}

void TicketsTest::deviceFileTakesTheSameBytes()
{
    Shop shop;
    // A regular file stands in for the device and collects what is written to it.
    const QString device = shop.t.dir.filePath(QStringLiteral("lp0"));
    QFile created(device);
    // The file is created beforehand; without it the path counts as a missing device, as the
    // second half shows.
    QVERIFY(created.open(QIODevice::WriteOnly));
    created.close();
    shop.usePrinter(PrinterSettings::Kind::Dispositivo, device);
    QSignalSpy printed(&shop.tickets(), &TicketService::printed);
    shop.sellAndPrint();
    QVERIFY(printed.wait(8000));
    QFile written(device);
    QVERIFY(written.open(QIODevice::ReadOnly));
    // A device receives exactly the same bytes as a network printer with the same width and page.
    QCOMPARE(written.readAll(), golden(QStringLiteral("ticket_48_pc858.bin")));

    // A mistyped device is reported, and no file appears under its name.
    const QString missing = shop.t.dir.filePath(QStringLiteral("lp9"));
    shop.usePrinter(PrinterSettings::Kind::Dispositivo, missing);
    QSignalSpy failed(&shop.tickets(), &TicketService::failed);
    shop.sellAndPrint();
    QVERIFY(failed.wait(8000));
    // Argument 1 of failed is the message; it names the opening failure.
    QVERIFY(failed.first().at(1).toString().startsWith(QStringLiteral("No se pudo abrir la impresora")));
    QVERIFY(failed.first().at(2).toBool()); // F9 sends it again
    // The service must not create a file under the mistyped path.
    QVERIFY(!QFile::exists(missing));
    // The second sale was stored even though its ticket failed.
    QCOMPARE(shop.sales(), 2);
}

void TicketsTest::stalledPrinterNeverHoldsASale()
{
    // A printer that stops taking bytes: a pipe whose reader never reads, already full.
    Shop shop;
    // A named pipe plays a printer that stops reading: once the pipe is full, writes to it cannot
    // move forward.
    const QString device = shop.t.dir.filePath(QStringLiteral("atascada"));
    QCOMPARE(::mkfifo(QFile::encodeName(device).constData(), 0600), 0);
    // The reader is opened first and without blocking, since a non-blocking writer open on a FIFO
    // with no reader fails. The reader is never read from.
    const int reader = ::open(QFile::encodeName(device).constData(), O_RDONLY | O_NONBLOCK);
    const int filler = ::open(QFile::encodeName(device).constData(), O_WRONLY | O_NONBLOCK);
    QVERIFY(reader >= 0 && filler >= 0);
    ::fcntl(filler, F_SETPIPE_SZ, 4096);
    const QByteArray chunk(4096, 'x');
    // Non-blocking writes go on until the pipe refuses more, leaving it full before the service
    // writes.
    while (::write(filler, chunk.constData(), chunk.size()) > 0) {
    }
    shop.usePrinter(PrinterSettings::Kind::Dispositivo, device);
    QSignalSpy failed(&shop.tickets(), &TicketService::failed);

    shop.sellAndPrint();
    // saleCompleted has already returned while the job is still queued, so printing does not run
    // on the caller's thread.
    QCOMPARE(shop.tickets().pending(), 1);
    // The window's thread is free: the next sale is stored while the first ticket waits.
    shop.sellAndPrint();
    QCOMPARE(shop.sales(), 2);
    // Only at least one, since the first job may have given up by now.
    QVERIFY(shop.tickets().pending() >= 1);
    QVERIFY(failed.wait(8000));
    // The first failure is the stalled write timing out, not an open error.
    QCOMPARE(failed.first().at(1).toString(), QStringLiteral("La impresora no respondió a tiempo"));
    // Waits longer than the default, so both queued jobs have time to time out.
    QVERIFY(shop.idle(10000));
    QCOMPARE(failed.size(), 2); // each ticket gave up on its own, neither was sent twice
    QCOMPARE(shop.sales(), 2);
    ::close(filler);
    ::close(reader);
}

// The listener never accepts or reads, yet the kernel still completes the connection, so only the
// write can stall.
void TicketsTest::stalledNetworkWriteTimesOut()
{
    // A printer that accepts and never reads: once the buffers are full, the write gives up.
    QTcpServer silent;
    QVERIFY(silent.listen(QHostAddress::LocalHost, 0));
    PrinterSettings s;
    s.kind = PrinterSettings::Kind::Red;
    s.direccion = QStringLiteral("127.0.0.1:%1").arg(silent.serverPort());
    QElapsedTimer clock;
    clock.start();
    // 64 MiB is far more than socket buffers can hold, so the write must block until the timeout
    // passed as the last argument (1500 here) ends it with an AppException.
    QVERIFY_THROWS_EXCEPTION(AppException, sendToPrinter(s, QByteArray(64 * 1024 * 1024, 'x'), 1500));
    // At least 1400 ms shows the call waited for close to its timeout rather than failing at once.
    QVERIFY(clock.elapsed() >= 1400);
}

void TicketsTest::unpluggedPrinterAndF9()
{
    Shop shop;
    quint16 port = 0;
    {
        // Gets a free port and then closes it, so a connection to that port is refused.
        Listener probe;
        port = probe.server.serverPort();
    } // closed: the printer is unplugged
    shop.usePrinter(PrinterSettings::Kind::Red, QStringLiteral("127.0.0.1:%1").arg(port));
    QSignalSpy failed(&shop.tickets(), &TicketService::failed);
    QSignalSpy printed(&shop.tickets(), &TicketService::printed);
    shop.sellAndPrint();
    QVERIFY(failed.wait(8000));
    QVERIFY(failed.first().at(1).toString().startsWith(QStringLiteral("No se pudo conectar con la impresora")));
    // The sale stays stored although its ticket never printed.
    QCOMPARE(shop.sales(), 1);

    // Plugged in again: F9 sends the ticket that never printed, as an original.
    Listener printer(port);
    QVERIFY(printer.server.isListening());
    // reprintLast() returns true when there is a last ticket to send.
    QVERIFY(shop.tickets().reprintLast());
    QVERIFY(printed.wait(8000));
    QVERIFY(waitUntil([&] { return printer.received.endsWith("\x1d\x56\x42\x03"); }));
    // The ticket that never printed goes out as the original: full ticket, no COPIA mark.
    QVERIFY(printer.received.contains("TOTAL"));
    QVERIFY(!printer.received.contains("COPIA"));
    // Even the original sent by F9 leaves out the drawer pulse.
    QVERIFY(!printer.received.contains("\x1b\x70")); // a reprint never opens the drawer
    // Once printed, a second F9 is a copy.
    printer.received.clear();
    QVERIFY(shop.tickets().reprintLast());
    QVERIFY(printed.wait(8000));
    QVERIFY(waitUntil([&] { return printer.received.endsWith("\x1d\x56\x42\x03"); }));
    // After a successful print, F9 marks the ticket as a copy.
    QVERIFY(printer.received.contains("*** COPIA ***"));
    // Reprints never add sales.
    QCOMPARE(shop.sales(), 1);
}

void TicketsTest::systemQueueGetsRawBytes()
{
    // The system's lp stands in as a script keeping its arguments and what it reads.
    Shop shop;
    const QString bin = shop.t.dir.filePath(QStringLiteral("bin"));
    QVERIFY(QDir().mkpath(bin));
    QFile lp(bin + QStringLiteral("/lp"));
    QVERIFY(lp.open(QIODevice::WriteOnly));
    // The fake lp writes its arguments one per line to "args" and its standard input to "job",
    // both beside itself.
    lp.write("#!/bin/sh\nprintf '%s\\n' \"$@\" > \"$(dirname \"$0\")/args\"\ncat > \"$(dirname \"$0\")/job\"\n");
    lp.close();
    // Owner execute permission lets the service run the script.
    lp.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    const QByteArray path = qgetenv("PATH");
    // Prepended, so this lp is found before the system's own.
    qputenv("PATH", QFile::encodeName(bin) + ':' + path);
    shop.usePrinter(PrinterSettings::Kind::Cola, QStringLiteral("Ticketera_1"));
    QSignalSpy printed(&shop.tickets(), &TicketService::printed);
    shop.sellAndPrint();
    const bool done = printed.wait(8000);
    // PATH is restored before any QVERIFY, since a failed check returns early and would leave the
    // fake lp in place for later tests.
    qputenv("PATH", path);
    QVERIFY(done);
    QFile args(bin + QStringLiteral("/args"));
    QVERIFY(args.open(QIODevice::ReadOnly));
    // The queue is given with -d, and "-o raw" tells lp to pass the bytes through untouched.
    QCOMPARE(args.readAll(), QByteArray("-d\nTicketera_1\n-o\nraw\n"));
    QFile job(bin + QStringLiteral("/job"));
    QVERIFY(job.open(QIODevice::ReadOnly));
    // The queue receives the same raw bytes as the network and device routes.
    QCOMPARE(job.readAll(), golden(QStringLiteral("ticket_48_pc858.bin")));
}

void TicketsTest::ticketNumbersAreSequentialAndNeverReused()
{
    Shop shop;
    // The first two sales must get ticket numbers 1 and 2.
    const QString first = shop.sell().id;
    const QString second = shop.sell().id;
    // A sale on credit to an account that is gone is refused and rolled back: its number too.
    shop.c().cartByAccountProvider(0).addProduct(shop.cafe);
    QVERIFY_THROWS_EXCEPTION(AppException, shop.c().salesProvider().processCreditSale(
                                               0, CreditAccountChoice::existingAccount(QStringLiteral("no-existe"))));
    // Clears whatever the refused sale left in the cart, so the third sale holds only sell()'s six
    // products.
    shop.c().cartByAccountProvider(0).clear();
    // Paid by card, to show that numbering does not depend on the payment type.
    const QString third = shop.sell(QStringLiteral("tarjeta")).id;
    auto number = [&](const QString& id) {
        return shop.t.db().query(QStringLiteral("SELECT numero_ticket FROM sales WHERE id = ?"), {id}).first()
            .value(QStringLiteral("numero_ticket")).toLongLong();
    };
    // 1, 2, 3: the refused credit sale used up no number.
    QCOMPARE(QList<qint64>({number(first), number(second), number(third)}), QList<qint64>({1, 2, 3}));

    // A sale stored before tickets were numbered prints without a number.
    shop.t.db().execute(QStringLiteral("UPDATE sales SET numero_ticket = NULL WHERE id = ?"), {first});
    Listener printer;
    shop.usePrinter(PrinterSettings::Kind::Red, printer.address());
    QSignalSpy printed(&shop.tickets(), &TicketService::printed);
    shop.tickets().reprintSale(first);
    QVERIFY(printed.wait(8000));
    QVERIFY(waitUntil([&] { return printer.received.endsWith("\x1d\x56\x42\x03"); }));
    // Latin-1 maps each byte to one character, so splitting on newlines gives the printed lines
    // whatever the code page.
    const QStringList lines = QString::fromLatin1(printer.received).split(QLatin1Char('\n'));
    // The number field shows '-' instead of a number.
    QVERIFY(lines.filter(QStringLiteral("Ticket:")).first().endsWith(QLatin1Char('-')));
    QVERIFY(printer.received.contains("*** COPIA ***"));
    QVERIFY(!printer.received.contains("Recibido")); // what was handed over is not stored
}

void TicketsTest::closingIsNumberedAndPrinted()
{
    Shop shop;
    Listener printer;
    shop.usePrinter(PrinterSettings::Kind::Red, printer.address());
    shop.sell();
    // Closing the session with the 110.75 sale must get closing number 1.
    CashClosingSummary first = shop.c().cashSessionProvider().closeSession(shop.cajero.id);
    // A second session, opened with 100 and closed empty, gets number 2.
    shop.c().cashSessionProvider().openSession(shop.cajero.id, 100);
    CashClosingSummary second = shop.c().cashSessionProvider().closeSession(shop.cajero.id);
    QCOMPARE(first.numeroCorte, std::optional<qint64>(1));
    QCOMPARE(second.numeroCorte, std::optional<qint64>(2));
    const Row row = shop.t.db().query(QStringLiteral("SELECT numero_corte, id_usuario_cierre FROM cash_sessions WHERE id = ?"),
                                      {first.sessionId}).first();
    // The closing stores who closed it.
    QCOMPARE(row.value(QStringLiteral("id_usuario_cierre")).toString(), shop.cajero.id);

    QSignalSpy printed(&shop.tickets(), &TicketService::printed);
    shop.tickets().printClosing(first.sessionId);
    QVERIFY(printed.wait(8000));
    QVERIFY(waitUntil([&] { return printer.received.endsWith("\x1d\x56\x42\x03"); }));
    const QString text = QString::fromLatin1(printer.received);
    // Expected cash is 200.00 initial plus 110.75 collected in cash, which gives 310.75.
    for (const char* expected : {"CORTE DE CAJA", "000001", "Monto inicial", "$200.00", "Cobros en efectivo", "$110.75",
                                 "Fiado otorgado", "Salidas de efectivo", "EFECTIVO ESPERADO", "$310.75"})
        QVERIFY2(text.contains(QLatin1String(expected)), expected);
    // "Cerró:" has an accent, so it is searched in its encoded form.
    QVERIFY(printer.received.contains(escpos::encode(QStringLiteral("Cerró:"), escpos::CodePage::Pc858)));
    QVERIFY(printer.received.contains("\x1b\x70")); // the closing opens the drawer
    QVERIFY(!text.contains(QLatin1String("COPIA")));

    printer.received.clear();
    // The second argument asks for a copy: marked COPIA and sent without the drawer pulse.
    shop.tickets().printClosing(first.sessionId, true);
    QVERIFY(printed.wait(8000));
    QVERIFY(waitUntil([&] { return printer.received.endsWith("\x1d\x56\x42\x03"); }));
    QVERIFY(printer.received.contains("*** COPIA ***"));
    QVERIFY(!printer.received.contains("\x1b\x70"));
}

void TicketsTest::pdfTicketHoldsEveryLine()
{
    Shop shop;
    // With no printer set, a PDF can still be saved on request.
    shop.usePrinter(PrinterSettings::Kind::Ninguna, QString(), kNarrowColumns);
    const Sale sale = shop.sell();
    // Returns the path of the written file.
    const QString path = shop.tickets().saveSalePdf(sale.id);
    // The ticket is rebuilt from the stored record, so the PDF is compared with what the database
    // holds.
    const std::optional<SaleTicketRecord> record =
        TicketRepository(shop.c().databaseHelper(), shop.c().clock()).saleTicket(sale.id);
    QVERIFY(record);
    // Built with true, the flag that gives correctionTicket a COPIA line in correctionPdf. The PDF
    // must contain every non-blank line of that ticket.
    verifyPdfHoldsTicket(path, shop.tickets().saleTicket(*record, true), kNarrowColumns,
                         {QStringLiteral("Abarrotes Doña Pía"), QStringLiteral("¡Gracias por su compra!")});
}

void TicketsTest::correctionGoldenTickets_data()
{
    QTest::addColumn<bool>("voiding");
    QTest::addColumn<int>("columns");
    QTest::addColumn<int>("page");
    QTest::addColumn<QString>("file");
    QTest::addColumn<QString>("motivo");
    // Each row sets correction kind, width, code page, golden file and a reason long enough to
    // wrap at that width, with accents and ¡.
    QTest::newRow("void 80 mm PC858") << true << kWideColumns << int(escpos::CodePage::Pc858)
                                      << QStringLiteral("anulacion_48_pc858.bin")
                                      << QStringLiteral("Cobro duplicado: la señora pagó dos veces, ¡en la otra caja!");
    QTest::newRow("partial return 58 mm WPC1252") << false << kNarrowColumns << int(escpos::CodePage::Wpc1252)
                                                  << QStringLiteral("devolucion_32_wpc1252.bin")
                                                  << QStringLiteral("Café con el empaque roto; pan del día anterior");
}

void TicketsTest::correctionGoldenTickets()
{
    QFETCH(bool, voiding);
    QFETCH(int, columns);
    QFETCH(int, page);
    QFETCH(QString, file);
    QFETCH(QString, motivo);
    const escpos::CodePage codePage = escpos::CodePage(page);
    Shop shop;
    Listener printer;
    const Sale sale = shop.sell(); // ticket 000001, 110.75 in cash
    // 90 minutes in microseconds, so the sale at 14:07 gets a correction dated 15:37.
    shop.t.clock.advanceMicros(qint64(90) * 60 * 1000 * 1000);
    shop.usePrinter(PrinterSettings::Kind::Red, printer.address(), columns, codePage);
    QSignalSpy printed(&shop.tickets(), &TicketService::printed);
    const SaleCorrection done = shop.correct(sale, voiding, motivo);
    QVERIFY(printed.wait(8000));
    // The first argument of printed is the job's label: the correction kind plus its number, 1 for
    // the first correction.
    QCOMPARE(printed.first().first().toString(),
             voiding ? QStringLiteral("Anulación 1") : QStringLiteral("Devolución 1"));
    QVERIFY(cutReceived(printer));
    QCOMPARE(printer.connections, 1);
    // A return and a void use separate golden files per width and page.
    QCOMPARE(printer.received, golden(file, printer.received));

    // What the golden file holds: the drawer opens, since cash leaves it, and the lines.
    QVERIFY(printer.received.startsWith(QByteArray("\x1b\x40\x1b\x74", 4) + char(escpos::codePageNumber(codePage)) +
                                        QByteArray("\x1b\x70\x00\x19\xfa", 5)));
    // Rebuilds the correction ticket as the original (false) from the stored record. Every
    // laid-out line must fit the paper and appear in the job as encoded bytes.
    const QStringList texts = layoutTexts(shop.tickets().correctionTicket(
                                              *TicketRepository(shop.c().databaseHelper(), shop.c().clock())
                                                   .correctionTicket(done.record.id),
                                              false),
                                          columns);
    for (const QString& line : texts) {
        QVERIFY2(line.size() <= columns, qPrintable(line));
        QVERIFY2(printer.received.contains(escpos::encode(line, codePage)), qPrintable(line));
    }
    // True if some line starts with the label and ends with the value, which is how a label and
    // value pair is laid out.
    auto has = [&](const QString& start, const QString& end) {
        return std::any_of(texts.begin(), texts.end(),
                           [&](const QString& l) { return l.startsWith(start) && l.endsWith(end); });
    };
    QVERIFY(texts.contains(voiding ? QStringLiteral("ANULACIÓN") : QStringLiteral("DEVOLUCIÓN")));
    QVERIFY(has(QStringLiteral("Fecha:"), QStringLiteral("05/03/2024 15:37")));
    // The correction's own number, which starts at 000001 for voids as well.
    QVERIFY(has(QStringLiteral("Devolución:"), QStringLiteral("000001")));
    QVERIFY(has(QStringLiteral("Ticket de venta:"), QStringLiteral("000001")));
    QVERIFY(has(QStringLiteral("Fecha de venta:"), QStringLiteral("05/03/2024 14:07")));
    QVERIFY(has(QStringLiteral("Realizó:"), QStringLiteral("María Ñúñez")));
    QVERIFY(has(QStringLiteral("Autorizó:"), QStringLiteral("Administrador")));
    QVERIFY(has(QStringLiteral("Reembolso:"), QStringLiteral("Efectivo")));
    // The reason is wrapped whole over the lines it needs.
    const qsizetype at = texts.indexOf(texts.filter(QStringLiteral("Motivo: ")).first());
    // "Motivo: " is 8 characters. Joining up to three lines with spaces and cutting to the
    // reason's length plus 8 must give the label and the whole reason, so breaks fall only between
    // words.
    QCOMPARE(QStringList(texts.mid(at, 3)).join(QLatin1Char(' ')).left(motivo.size() + 8),
             QStringLiteral("Motivo: ") + motivo);
    if (voiding) {
        // A void refunds the full 110.75 and lists every line of the sale.
        QVERIFY(has(QStringLiteral("TOTAL DEVUELTO"), QStringLiteral("$110.75")));
        QCOMPARE(texts.filter(QStringLiteral("Jalape")).size(), 1); // every line of the sale
    } else {
        // 35.50 + 2 × 7.25 = 50.00, and only the returned lines are listed.
        QVERIFY(has(QStringLiteral("TOTAL DEVUELTO"), QStringLiteral("$50.00")));
        QVERIFY(texts.contains(QStringLiteral("Café de olla 500g")));
        QVERIFY(has(QStringLiteral("  1 x 35.50"), QStringLiteral("35.50")));
        QVERIFY(has(QStringLiteral("  2 x 7.25"), QStringLiteral("14.50")));
        QVERIFY(texts.filter(QStringLiteral("Jalape")).isEmpty()); // only what came back
    }
}

void TicketsTest::correctionTicketSaysHowMoneyWentBack_data()
{
    QTest::addColumn<QString>("tipoPago");
    // A payment made on the credit account after the sale and before the correction.
    QTest::addColumn<double>("abono"); // paid on the account before the correction
    QTest::addColumn<bool>("voiding");
    QTest::addColumn<QStringList>("expected");
    QTest::addColumn<bool>("drawer");
    // A card refund does not touch the drawer.
    QTest::newRow("card void") << "tarjeta" << 0.0 << true << QStringList{"Reembolso:", "Tarjeta", "$110.75"} << false;
    // The credit sale created 110.75 of debt; returning 50.00 reduces it, leaving 60.75 owed.
    QTest::newRow("credit return, still owed")
        << "fiado" << 0.0 << false
        << QStringList{"Reembolso:", "Fiado", "Descontado del fiado:", "$50.00", "Cliente:", "Ana",
                       "Saldo pendiente:", "$60.75"}
        << false;
    // After 100 paid on 110.75, the void removes the 10.75 still owed and hands back 100.00 in
    // cash, leaving 0.00. That cash is why the drawer opens.
    QTest::newRow("credit void after paying 100")
        << "fiado" << 100.0 << true
        << QStringList{"Descontado del fiado:", "$10.75", "Efectivo devuelto:", "$100.00", "Saldo pendiente:", "$0.00"}
        << true;
}

void TicketsTest::correctionTicketSaysHowMoneyWentBack()
{
    QFETCH(QString, tipoPago);
    QFETCH(double, abono);
    QFETCH(bool, voiding);
    QFETCH(QStringList, expected);
    QFETCH(bool, drawer);
    Shop shop;
    Listener printer;
    Sale sale;
    // Credit sales fill the cart by hand, because they go through processCreditSale with a new
    // account named Ana rather than through sell().
    if (tipoPago == QLatin1String("fiado")) {
        CartNotifier& cart = shop.c().cartByAccountProvider(0);
        for (const Product* p : {&shop.cafe, &shop.cafe, &shop.chile, &shop.pan, &shop.pan, &shop.pan})
            cart.addProduct(*p);
        const CreditSaleResult credit =
            shop.c().salesProvider().processCreditSale(0, CreditAccountChoice::newAccount(QStringLiteral("Ana")));
        sale = credit.sale;
        if (abono > 0) shop.c().debtRepositoryProvider().addAbono(credit.debt.id, QStringLiteral("efectivo"), abono);
    } else {
        sale = shop.sell(tipoPago);
    }
    // The printer is set after the sale, so only the correction's job reaches the listener.
    shop.usePrinter(PrinterSettings::Kind::Red, printer.address());
    QSignalSpy printed(&shop.tickets(), &TicketService::printed);
    shop.correct(sale, voiding, QStringLiteral("Prueba"));
    QVERIFY(printed.wait(8000));
    QVERIFY(cutReceived(printer));
    const QByteArray& bytes = printer.received;
    for (const QString& text : expected)
        QVERIFY2(bytes.contains(escpos::encode(text, escpos::CodePage::Pc858)), qPrintable(text));
    // The drawer pulse appears only when the row expects cash to leave.
    QCOMPARE(bytes.contains("\x1b\x70"), drawer); // only cash leaving opens the drawer
    // Only credit tickets name a customer.
    if (tipoPago != QLatin1String("fiado")) QVERIFY(!bytes.contains("Cliente:"));
}

void TicketsTest::printerFailureKeepsTheCorrection()
{
    Shop shop;
    const Sale sale = shop.sell();
    quint16 port = 0;
    {
        Listener probe;
        port = probe.server.serverPort();
    } // closed: the printer is unplugged
    shop.usePrinter(PrinterSettings::Kind::Red, QStringLiteral("127.0.0.1:%1").arg(port));
    QSignalSpy failed(&shop.tickets(), &TicketService::failed);
    const SaleCorrection done = shop.correct(sale, true, QStringLiteral("Error de captura"));
    QVERIFY(failed.wait(8000));
    // Argument 0 of failed names the job: the first void.
    QCOMPARE(failed.first().at(0).toString(), QStringLiteral("Anulación 1"));
    QVERIFY(failed.first().at(1).toString().startsWith(QStringLiteral("No se pudo conectar con la impresora")));
    // Argument 2 is false for corrections, since F9 reprints the last sale.
    QVERIFY(!failed.first().at(2).toBool()); // F9 is the last sale's
    // Argument 3 names the screen where this job can be printed again.
    QCOMPARE(failed.first().at(3).toString(), QStringLiteral("Historial de Ventas"));
    // The void is stored whole: the sale marked, the stock and the cash back.
    QCOMPARE(money::count(shop.t, QStringLiteral("sale_returns")), 1);
    // The single sale is flagged as voided.
    QCOMPARE(shop.t.db().query(QStringLiteral("SELECT anulada FROM sales")).first().value(QStringLiteral("anulada")).toInt(), 1);
    // Both cafés sold are back in stock: 50 again.
    QCOMPARE(money::stockOf(shop.t, shop.cafe.id), 50);
    // The refund leaves the drawer as a 'salida' movement with reason 'Devolución', for the full
    // 110.75.
    QCOMPARE(shop.t.db().query(QStringLiteral("SELECT COALESCE(SUM(monto), 0) AS m FROM cash_movements "
                                              "WHERE tipo = 'salida' AND motivo = 'Devolución'"))
                 .first().value(QStringLiteral("m")).toDouble(),
             110.75);
    // Once idle, exactly one failure was reported, so the failed job was not retried.
    QVERIFY(shop.idle());
    QCOMPARE(failed.size(), 1);

    // Plugged in again: the copy from the history, which never opens the drawer.
    Listener printer(port);
    QVERIFY(printer.server.isListening());
    QSignalSpy printed(&shop.tickets(), &TicketService::printed);
    // Reprinting a correction from the history by its record id.
    shop.tickets().reprintCorrection(done.record.id);
    QVERIFY(printed.wait(8000));
    QVERIFY(cutReceived(printer));
    QVERIFY(printer.received.contains("*** COPIA ***"));
    QVERIFY(printer.received.contains(escpos::encode(QStringLiteral("ANULACIÓN"), escpos::CodePage::Pc858)));
    QVERIFY(!printer.received.contains("\x1b\x70"));
    // A copy of the voided sale's own ticket says so.
    printer.received.clear();
    shop.tickets().reprintSale(sale.id);
    QVERIFY(printed.wait(8000));
    QVERIFY(cutReceived(printer));
    QVERIFY(printer.received.contains("*** COPIA ***\n"));
    // A copy of a voided sale carries both marks.
    QVERIFY(printer.received.contains("*** VENTA ANULADA ***\n"));
    // Without automatic tickets the drawer still opens for the cash of a return.
    printer.received.clear();
    // Turns automatic tickets off and leaves the rest of the settings as they are.
    PrinterSettings s = shop.c().printerSettingsProvider().value();
    s.imprimirTicket = false;
    shop.c().printerSettingsProvider().update(s);
    const Sale second = shop.sell();
    shop.correct(second, false, QStringLiteral("Cambio de opinión"));
    QVERIFY(printed.wait(8000));
    // With tickets off, the return sends only the ten bytes of reset, page and drawer pulse, with
    // no cut. So the test waits for the size instead of the cut.
    QVERIFY(waitUntil([&] { return printer.received.size() == 10; }));
    // The 50.00 cash refund still opens the drawer, and no ticket text follows.
    QCOMPARE(printer.received, QByteArray("\x1b\x40\x1b\x74\x13\x1b\x70\x00\x19\xfa", 10));
    // An unknown correction id is refused with an AppException.
    QVERIFY_THROWS_EXCEPTION(AppException, shop.tickets().reprintCorrection(QStringLiteral("no-existe")));

    // F9 after the counter's last sale was voided: its copy says so.
    s.imprimirTicket = true;
    shop.c().printerSettingsProvider().update(s);
    // The sale's ticket and then the void's ticket each send printed; both are awaited before F9.
    const Sale last = shop.sellAndPrint();
    QVERIFY(printed.wait(8000));
    shop.correct(last, true, QStringLiteral("Se arrepintió"));
    QVERIFY(printed.wait(8000));
    QVERIFY(shop.idle());
    QVERIFY(shop.tickets().reprintLast());
    QVERIFY(printed.wait(8000));
    // Only the copy can hold it; the void's own bytes may still be arriving.
    QVERIFY(waitUntil([&] { return printer.received.contains("*** VENTA ANULADA ***\n"); }));
}

void TicketsTest::correctionPdf()
{
    Shop shop;
    shop.usePrinter(PrinterSettings::Kind::Pdf, QString(), kNarrowColumns);
    const Sale sale = shop.sell();
    // The PDF kind writes the correction's ticket into the folder, named after it.
    const SaleCorrection done = shop.correct(sale, false, QStringLiteral("Producto equivocado"));
    QVERIFY(shop.idle());
    // The folder comes from the stored settings, set by usePrinter.
    const QDir folder(shop.c().printerSettingsProvider().value().carpetaPdf);
    // The file name begins with the job label followed by a space; the rest varies, so a pattern
    // is used.
    QCOMPARE(folder.entryList({QStringLiteral("Devolución 1 *.pdf")}).size(), 1);

    // Asks for the same correction's PDF explicitly and returns its path.
    const QString path = shop.tickets().saveCorrectionPdf(done.record.id);
    const std::optional<CorrectionTicketRecord> record =
        TicketRepository(shop.c().databaseHelper(), shop.c().clock()).correctionTicket(done.record.id);
    QVERIFY(record);
    verifyPdfHoldsTicket(path, shop.tickets().correctionTicket(*record, true), kNarrowColumns,
                         {QStringLiteral("DEVOLUCIÓN"), QStringLiteral("*** COPIA ***")});
}

void TicketsTest::printerSettings_data()
{
    QTest::addColumn<int>("kind");
    QTest::addColumn<QString>("address");
    QTest::addColumn<int>("columns");
    // An empty refusal means validation must accept the row; otherwise the error message must
    // start with it.
    QTest::addColumn<QString>("refusal"); // empty: accepted
    const int red = int(PrinterSettings::Kind::Red);
    const int device = int(PrinterSettings::Kind::Dispositivo);
    const int queue = int(PrinterSettings::Kind::Cola);
    QTest::newRow("ip") << red << "192.168.1.50" << 48 << "";
    QTest::newRow("ip and port") << red << "192.168.1.50:9101" << 32 << "";
    QTest::newRow("host name") << red << "ticketera.local" << 48 << "";
    // IPv6 addresses go in brackets when a port follows.
    QTest::newRow("ipv6") << red << "[fe80::1]:9100" << 48 << "";
    QTest::newRow("blank address") << red << "  " << 48 << "Dirección de impresora no válida";
    // Ports 0 and 70000 fall outside the valid range.
    QTest::newRow("port 0") << red << "10.0.0.5:0" << 48 << "Puerto de impresora no válido";
    QTest::newRow("port too big") << red << "10.0.0.5:70000" << 48 << "Puerto de impresora no válido";
    QTest::newRow("url, not an address") << red << "http://10.0.0.5/" << 48 << "Dirección de impresora no válida";
    QTest::newRow("device") << device << "/dev/usb/lp0" << 48 << "";
    QTest::newRow("relative device") << device << "lp0" << 48 << "Indique la ruta completa";
    QTest::newRow("queue") << queue << "Ticketera_80mm" << 48 << "";
    // A queue name starting with '-' would be read by lp as an option.
    QTest::newRow("queue read as an option") << queue << "-oraw" << 48 << "Nombre de cola no válido";
    QTest::newRow("queue with a space") << queue << "mi cola" << 48 << "Nombre de cola no válido";
    // 32 and 48 columns are accepted; 40 is refused.
    QTest::newRow("odd width") << red << "10.0.0.5" << 40 << "Ancho de papel no válido";
}

void TicketsTest::printerSettings()
{
    QFETCH(int, kind);
    QFETCH(QString, address);
    QFETCH(int, columns);
    QFETCH(QString, refusal);
    PrinterSettings s;
    s.kind = PrinterSettings::Kind(kind);
    s.direccion = address;
    s.columnas = columns;
    // An accepted row passes only if validation does not throw; an unexpected exception fails the
    // test.
    if (refusal.isEmpty()) {
        validatePrinterSettings(s);
        return;
    }
    try {
        validatePrinterSettings(s);
        // Reaching this means a row that should be refused was accepted.
        QFAIL("accepted");
    } catch (const AppException& e) {
        QVERIFY2(e.message().startsWith(refusal), qPrintable(e.message()));
    }
}

void TicketsTest::settingsAreStoredAndRead()
{
    TestDb t;
    PrinterSettings s;
    s.kind = PrinterSettings::Kind::Red;
    // The spaces around the address are trimmed before it is stored.
    s.direccion = QStringLiteral(" 10.0.0.7:9100 ");
    s.columnas = 32;
    s.codePage = escpos::CodePage::Wpc1252;
    s.imprimirTicket = true;
    s.abrirCajon = true;
    s.carpetaPdf = t.dir.filePath(QStringLiteral("pdf"));
    t.container->printerSettingsProvider().update(s);
    // The expected value is trimmed to match what the provider stores.
    s.direccion = s.direccion.trimmed();
    // Reopening reads the settings back from the database rather than from memory.
    t.reopen();
    QCOMPARE(t.container->printerSettingsProvider().value(), s);
    // A refused change leaves the stored settings as they were.
    PrinterSettings bad = s;
    bad.direccion = QStringLiteral("-x");
    // A queue named "-x" is refused, as in printerSettings_data.
    bad.kind = PrinterSettings::Kind::Cola;
    QVERIFY_THROWS_EXCEPTION(AppException, t.container->printerSettingsProvider().update(bad));
    t.reopen();
    // After the refused update and a reopen, the stored value is still the earlier one.
    QCOMPARE(t.container->printerSettingsProvider().value(), s);
}

void TicketsTest::drawerWithoutSaleIsForAdministrators()
{
    Shop shop;
    Listener printer;
    shop.usePrinter(PrinterSettings::Kind::Red, printer.address());
    // The signed-in user is the Shop's cashier, so opening the drawer without a sale must fail
    // with this exact message.
    try {
        shop.tickets().openDrawer();
        QFAIL("a cashier opened the drawer");
    } catch (const AppException& e) {
        QCOMPARE(e.message(), QStringLiteral("Solo un administrador puede abrir el cajón sin una venta"));
    }
    // Switching to the administrator lets the same call go through.
    shop.c().authProvider().set(money::user(shop.t, QStringLiteral("admin")));
    QSignalSpy printed(&shop.tickets(), &TicketService::printed);
    shop.tickets().openDrawer();
    QVERIFY(printed.wait(8000));
    // Only the reset, page and drawer-pulse prefix is sent, ten bytes with no ticket and no cut,
    // so the test waits for the size.
    QVERIFY(waitUntil([&] { return printer.received.size() == 10; }));
    QCOMPARE(printer.received, QByteArray("\x1b\x40\x1b\x74\x13\x1b\x70\x00\x19\xfa", 10));
}

// Creates the application object and runs the slots. Its event loop is what moves the sockets,
// queued jobs and signal spies.
QTEST_MAIN(TicketsTest)
#include "tst_tickets.moc"
