// Tickets from the screens: the counter (automatic ticket, F9, the failure notice), the sales
// and cash histories (copies), the closing, and the printer's section of Ajustes.
#include "pos_fixture.h"

#include "providers/printer_settings_provider.h"
#include "screens/cash_history_screen.h"
#include "screens/cash_screen.h"
#include "screens/correction_dialog.h"
#include "screens/printer_panel.h"
#include "screens/sales_history_screen.h"
#include "screens/settings_screen.h"
#include "services/ticket_service.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QListWidget>
#include <QTcpServer>
#include <QTcpSocket>

namespace {

// A printer on the network: a loopback listener keeping each connection's bytes.
struct Printer {
    QTcpServer server;
    QList<QByteArray> jobs;

    Printer()
    {
        QObject::connect(&server, &QTcpServer::newConnection, &server, [this] {
            while (QTcpSocket* s = server.nextPendingConnection()) {
                const qsizetype job = jobs.size();
                jobs.append(QByteArray());
                // The index is captured rather than the socket's position, so bytes that arrive in
                // several readyRead chunks are appended to the entry this connection reserved,
                // even when several connections overlap.
                QObject::connect(s, &QTcpSocket::readyRead, s, [this, s, job] { jobs[job] += s->readAll(); });
                QObject::connect(s, &QTcpSocket::disconnected, s, &QObject::deleteLater);
            }
        });
        // Port 0 lets the system choose a free loopback port, which address() later reports, so
        // tests never fight over a fixed port.
        server.listen(QHostAddress::LocalHost, 0);
    }
    // The text has the same host:port form that Ajustes accepts and stores in direccion.
    QString address() const { return QStringLiteral("127.0.0.1:%1").arg(server.serverPort()); }
    // Waits for the nth job (from 1) to end with the paper cut.
    QByteArray job(int n)
    {
        // A job counts only once its bytes end with the cut sequence, so a ticket still arriving
        // is not read half-written. After eight seconds the empty array is returned instead, and
        // the callers' contains() checks then fail.
        if (!waitUntil([&] { return jobs.size() >= n && jobs[n - 1].endsWith("\x1d\x56\x42\x03"); }, 8000)) return {};
        return jobs[n - 1];
    }
};

// This writes the settings through the provider, as Ajustes would. Both printing the ticket after
// each sale and the drawer pulse default to on, and each test turns off what it must not see.
void usePrinter(ProviderContainer& c, const QString& address, bool autoPrint = true, bool drawer = true)
{
    PrinterSettings s;
    s.kind = PrinterSettings::Kind::Red;
    s.direccion = address;
    s.imprimirTicket = autoPrint;
    s.abrirCajon = drawer;
    // The folder name carries the process id, so test runs at the same time do not share or delete
    // each other's PDFs.
    s.carpetaPdf = QDir::temp().filePath(QStringLiteral("caxora-tickets-%1").arg(QCoreApplication::applicationPid()));
    c.printerSettingsProvider().update(s);
}

// A cash sale of one "Arroz" (12.50) paid with what is typed, by keyboard.
void cashSale(Counter& k, const QString& received)
{
    k.scan(QStringLiteral("750arroz"));
    QTest::keyClick(k.field(), Qt::Key_F5);
    // F5 opens the cash payment dialog. The Return below confirms it with the typed amount, and
    // settle() lets the sale and its ticket start before the caller checks anything.
    AppDialog* d = openDialog("cashDialog");
    QVERIFY(d);
    QTest::keyClicks(d->findChild<QLineEdit*>("receivedField"), received);
    QTest::keyClick(d->findChild<QLineEdit*>("receivedField"), Qt::Key_Return);
    settle();
}

} // namespace

class TestTicketScreens : public QObject {
    Q_OBJECT
private slots:
    void counterPrintsAndF9Reprints();
    void failedPrinterShowsANoticeWithReprint();
    void salesHistoryReprintsACopyAndSavesAPdf();
    void returnPrintsAndTheHistoryReprintsIt();
    void closingPrintsItsNumberedSummary();
    void ajustesStoresThePrinter();
};

void TestTicketScreens::counterPrintsAndF9Reprints()
{
    Counter k;
    Printer printer;
    usePrinter(k.c(), printer.address());
    // Paying 20 for the 12.50 Arroz leaves 7.50 change, which is why both "$20.00" and "$7.50" are
    // expected on the ticket.
    cashSale(k, QStringLiteral("20"));
    QCOMPARE(k.count("sales"), 1);
    const QByteArray ticket = printer.job(1);
    for (const char* text : {"TOTAL", "$12.50", "Recibido:", "$20.00", "Cambio:", "$7.50", "Arroz", "000001"})
        QVERIFY2(ticket.contains(text), text);
    QVERIFY(ticket.contains("\x1b\x70\x00\x19\xfa")); // the drawer opens for cash

    // A card sale prints without opening the drawer.
    k.scan(QStringLiteral("750frijol"));
    // This takes the card path by calling the screen's handler directly, instead of going through
    // a payment dialog.
    k.ws()->_processSale(QStringLiteral("tarjeta"));
    const QByteArray card = printer.job(2);
    QVERIFY(card.contains("Tarjeta"));
    QVERIFY(!card.contains("\x1b\x70"));

    // F9 at the counter: the last ticket again, a copy since it printed.
    QTest::keyClick(k.field(), Qt::Key_F9);
    const QByteArray copy = printer.job(3);
    QVERIFY(copy.contains("*** COPIA ***"));
    // The copy carries 000002 because the last ticket is now the card sale, not the cash sale.
    QVERIFY(copy.contains("000002"));
    QCOMPARE(noticeText(k.screen), QStringLiteral("Reimprimiendo último ticket"));
    QCOMPARE(k.count("sales"), 2);
}

void TestTicketScreens::failedPrinterShowsANoticeWithReprint()
{
    Counter k;
    // The listener is destroyed at the end of this block. Its port was free a moment ago and
    // nothing listens there now, so each print attempt is expected to fail to connect.
    quint16 port = 0;
    {
        Printer gone;
        port = gone.server.serverPort();
    }
    usePrinter(k.c(), QStringLiteral("127.0.0.1:%1").arg(port));
    // The failure notice is checked on the shell, so the shell must exist and be shown before the
    // sale fails.
    MainShell shell(k.c());
    shell.show();
    QSignalSpy failed(&k.c().ticketProvider(), &TicketService::failed);
    cashSale(k, QStringLiteral("15"));
    QCOMPARE(k.count("sales"), 1);
    // Printing runs after the sale is stored, so the count above is already 1 while the failure
    // arrives later, up to the eight-second wait.
    QTRY_COMPARE_WITH_TIMEOUT(failed.size(), 1, 8000);
    QVERIFY(noticeText(&shell).startsWith(QStringLiteral("No se pudo imprimir Ticket 1: No se pudo conectar")));
    QVERIFY(noticeText(&shell).endsWith(QStringLiteral(". Reimprimir: F9")));
    // The counter goes on: the next sale is stored and its ticket tried on its own.
    cashSale(k, QStringLiteral("15"));
    QCOMPARE(k.count("sales"), 2);
    // A second failure signal shows that the earlier failure did not stop the next sale's ticket
    // from being tried.
    QTRY_COMPARE_WITH_TIMEOUT(failed.size(), 2, 8000);

    // A void's ticket that fails says where to print it again; the void is stored.
    k.c().authProvider().set(money::user(k.t, "admin"));
    // Ordering by ticket number picks the first of the two sales.
    const QString saleId = k.one("SELECT id FROM sales ORDER BY numero_ticket LIMIT 1").value("id").toString();
    QVERIFY(openCorrectionDialog(&shell, k.c(), saleId, CorrectionKind::Void));
    AppDialog* dialog = openDialog("voidSaleDialog");
    QVERIFY(dialog);
    dialog->findChild<QLineEdit*>("correctionReason")->setText(QStringLiteral("Cobrado dos veces"));
    dialog->confirm();
    QTRY_COMPARE(k.count("sale_returns"), 1);
    QTRY_COMPARE_WITH_TIMEOUT(failed.size(), 3, 8000);
    // A failed void ticket points to the sales history for the reprint, while a failed sale ticket
    // points to F9.
    QTRY_VERIFY(noticeText(&shell).startsWith(QStringLiteral("No se pudo imprimir Anulación 1: No se pudo conectar")));
    QVERIFY(noticeText(&shell).endsWith(QStringLiteral(". Reimprimir: Historial de Ventas")));
    QCOMPARE(k.one("SELECT anulada FROM sales WHERE id = '" + saleId + "'").value("anulada").toInt(), 1);
}

void TestTicketScreens::salesHistoryReprintsACopyAndSavesAPdf()
{
    Counter k;
    Printer printer;
    // With automatic printing off, no sale ticket is sent. The first job the printer receives is
    // therefore the F9 copy, which is why job(1) is read.
    usePrinter(k.c(), printer.address(), false, false);
    cashSale(k, QStringLiteral("50"));
    QCOMPARE(k.count("sales"), 1);
    QWidget window;
    auto* history = showInWindow<SalesHistoryScreen>(window, k.c());
    QTRY_COMPARE(history->model()->rowCount(), 1);
    history->list()->setFocus();
    history->list()->setCurrentIndex(history->model()->index(0, 0));
    QTest::keyClick(history->list(), Qt::Key_F9);
    const QByteArray copy = printer.job(1);
    QVERIFY(copy.contains("*** COPIA ***"));
    QVERIFY(copy.contains("$12.50"));
    QVERIFY(!copy.contains("\x1b\x70")); // a copy never opens the drawer

    const QString folder = k.c().printerSettingsProvider().value().carpetaPdf;
    // The folder is emptied first, so the count below sees only the PDF made by this click.
    QDir(folder).removeRecursively();
    history->findChild<QPushButton*>("saveTicketPdfButton")->click();
    const QStringList pdfs = QDir(folder).entryList({QStringLiteral("*.pdf")});
    QCOMPARE(pdfs.size(), 1);
    // The file name starts with the document's kind and number, followed by a space and more text.
    QVERIFY(pdfs.first().startsWith(QStringLiteral("Ticket 1 ")));
    QVERIFY(noticeText(history).startsWith(QStringLiteral("Ticket guardado en ")));
    QDir(folder).removeRecursively();
}

void TestTicketScreens::returnPrintsAndTheHistoryReprintsIt()
{
    Counter k;
    k.c().authProvider().set(money::user(k.t, "admin"));
    Printer printer;
    usePrinter(k.c(), printer.address());
    k.scan(QStringLiteral("750arroz"));
    // The scan above puts one Arroz in the cart, and cashSale scans a second one, so the sale is 2
    // × 12.50 = 25.00, paid with 50.
    cashSale(k, QStringLiteral("50")); // 2 x Arroz = 25.00
    QVERIFY(printer.job(1).contains("$25.00"));
    QWidget window;
    auto* history = showInWindow<SalesHistoryScreen>(window, k.c());
    // The return dialog is driven through QApplication::focusWidget(), so the window must be
    // active for focus to land inside it.
    QApplication::setActiveWindow(&window);
    QTRY_COMPARE(history->model()->rowCount(), 1);
    history->list()->setFocus();
    history->list()->setCurrentIndex(history->model()->index(0, 0));

    // One arroz back by keyboard: its ticket prints, and the drawer opens for the cash.
    AppDialog* dialog = history->_returnCurrent();
    QVERIFY(dialog);
    // Tab moves to the quantity field, the next Tab moves to the reason, and Return confirms; a
    // single Arroz is returned.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    QTest::keyClicks(QApplication::focusWidget(), QStringLiteral("1"));
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    QTest::keyClicks(QApplication::focusWidget(), QStringLiteral("Bolsa rota"));
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    QTRY_COMPARE(k.count("sale_returns"), 1);
    const QByteArray ticket = printer.job(2);
    // "DEVOLUCIÓN" holds a non-ASCII letter, so it is searched as the bytes the ticket uses for
    // that code page, not as plain ASCII.
    for (const QByteArray& text : {escpos::encode(QStringLiteral("DEVOLUCIÓN"), escpos::CodePage::Pc858),
                                   QByteArray("Bolsa rota"), QByteArray("$12.50"), QByteArray("Efectivo")})
        QVERIFY2(ticket.contains(text), text.constData());
    QVERIFY(ticket.contains("\x1b\x70\x00\x19\xfa"));
    QVERIFY(!ticket.contains("COPIA"));
    settle();
    // The dialog has closed, so the window is made active again and the list gets focus back
    // before F9 is pressed.
    QApplication::setActiveWindow(&window);
    history->list()->setFocus();

    // F9 on a sale with a return asks which ticket, the sale's first; Down and Enter: the return's.
    QTest::keyClick(history->list(), Qt::Key_F9);
    AppDialog* choice = openDialog("ticketChoiceDialog");
    QVERIFY(choice);
    auto* list = choice->findChild<QListWidget*>("ticketChoiceList");
    // Focus starts on the choice list, and its first row is the sale's ticket. That is why Return
    // alone prints the sale and Down then Return prints the return.
    QCOMPARE(QApplication::focusWidget(), static_cast<QWidget*>(list));
    QCOMPARE(list->count(), 2);
    QCOMPARE(list->item(0)->text(), QStringLiteral("Ticket de venta"));
    // The return's row shows its number, its date and time, and its amount.
    QVERIFY(list->item(1)->text().startsWith(QStringLiteral("Devolución #1 — 05/03/2024 14:07 — $12.50")));
    QTest::keyClick(list, Qt::Key_Down);
    QTest::keyClick(list, Qt::Key_Return);
    QTRY_VERIFY(!openDialog("ticketChoiceDialog"));
    const QByteArray copy = printer.job(3);
    QVERIFY(copy.contains("*** COPIA ***"));
    QVERIFY(copy.contains(escpos::encode(QStringLiteral("DEVOLUCIÓN"), escpos::CodePage::Pc858)));
    QVERIFY(!copy.contains("\x1b\x70")); // a copy never opens the drawer
    QCOMPARE(noticeText(history), QStringLiteral("Reimprimiendo devolución #1 (COPIA)"));

    // Enter at once: the sale's own copy, as before.
    settle();
    history->list()->setFocus();
    QTest::keyClick(history->list(), Qt::Key_F9);
    QVERIFY(openDialog("ticketChoiceDialog"));
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    const QByteArray saleCopy = printer.job(4);
    QVERIFY(saleCopy.contains("*** COPIA ***"));
    QVERIFY(saleCopy.contains("Ticket:"));
    // The sale's copy is checked for not containing "DEVOLUCI", which makes sure the first row did
    // not print the return's ticket.
    QVERIFY(!saleCopy.contains("DEVOLUCI"));

    // Escape asks nothing of the printer.
    settle();
    history->list()->setFocus();
    QTest::keyClick(history->list(), Qt::Key_F9);
    QVERIFY(openDialog("ticketChoiceDialog"));
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
    QTRY_VERIFY(!openDialog("ticketChoiceDialog"));

    // The return's ticket as a PDF, chosen the same way.
    const QString folder = k.c().printerSettingsProvider().value().carpetaPdf;
    QDir(folder).removeRecursively();
    settle();
    history->findChild<QPushButton*>("saveTicketPdfButton")->click();
    QVERIFY(openDialog("ticketChoiceDialog"));
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Down);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    // The glob puts a space before the wildcard, so the return's PDF starts with its kind and
    // number followed by a space.
    QTRY_COMPARE(QDir(folder).entryList({QStringLiteral("Devolución 1 *.pdf")}).size(), 1);
    QDir(folder).removeRecursively();
    // Four jobs were sent: the sale, the return, the return's copy and the sale's copy. The Escape
    // choice and the PDF sent nothing to the printer.
    QCOMPARE(printer.jobs.size(), 4);
}

void TestTicketScreens::closingPrintsItsNumberedSummary()
{
    Counter k;
    Printer printer;
    // Automatic tickets are off but the drawer stays on, so the sale sends only its drawer pulse
    // while the closing still prints in full.
    usePrinter(k.c(), printer.address(), false);
    cashSale(k, QStringLiteral("20"));
    QWidget window;
    auto* cash = showInWindow<CashScreen>(window, k.c());
    cash->findChild<QPushButton*>("closeSessionButton")->click();
    AppDialog* confirm = openDialog("closeSessionDialog");
    QVERIFY(confirm);
    confirm->confirm();
    settle();
    AppDialog* summary = nullptr;
    // The summary dialog opens once the closing is done, so it is polled for instead of being
    // expected at once.
    QVERIFY(waitUntil([&] { return (summary = openDialog("cashSummaryDialog")) != nullptr; }));
    QCOMPARE(summary->findChild<QLabel*>("sumCorte")->text(), QStringLiteral("Corte N.º 1"));
    QCOMPARE(summary->findChild<QLabel*>("sumFiadoOtorgado")->text(), QStringLiteral("$0.00"));
    // The opening's pulse came first (the register opened before the printer was set), then
    // the sale's drawer pulse, then the closing.
    QByteArray closing;
    // Jobs are scanned rather than read by number, because the pulses come before the closing and
    // their count depends on the order described above.
    QVERIFY(waitUntil([&] {
        for (const QByteArray& job : printer.jobs)
            if (job.contains("CORTE DE CAJA") && job.endsWith("\x1d\x56\x42\x03")) closing = job;
        return !closing.isEmpty();
    }));
    // The opening amount of 200.00 plus 12.50 in cash sales gives 212.50 as the expected cash.
    for (const char* text : {"000001", "Monto inicial", "$200.00", "Cobros en efectivo", "$12.50", "EFECTIVO ESPERADO", "$212.50",
                             "Cajero"})
        QVERIFY2(closing.contains(text), text);
    QVERIFY(closing.contains("\x1b\x70\x00\x19\xfa"));
    summary->confirm();
    settle();

    // Reprinted from the cash history, as a copy.
    QWidget historyWindow;
    auto* history = showInWindow<CashHistoryScreen>(historyWindow, k.c());
    QTRY_VERIFY(!history->isLoading());
    QTRY_COMPARE(history->sessionModel()->sessions().size(), 1);
    history->_selectSession(history->sessionModel()->sessions().first());
    // The job count is taken before the click, so the copy is the next job whatever pulses and
    // tickets came before it.
    const qsizetype before = printer.jobs.size();
    history->findChild<QPushButton*>("reprintClosingButton")->click();
    QVERIFY(printer.job(int(before) + 1).contains("*** COPIA ***"));
}

void TestTicketScreens::ajustesStoresThePrinter()
{
    Counter k;
    QWidget window;
    auto* settings = showInWindow<SettingsScreen>(window, k.c());
    auto* panel = settings->findChild<PrinterPanel*>();
    QVERIFY(panel);
    QComboBox* kind = panel->kindBox();
    // With the printer kind set to none, the address field is disabled. Picking the network kind
    // enables it and shows the sample host:port.
    QVERIFY(!panel->addressField()->isEnabled()); // no printer: no address
    kind->setCurrentIndex(kind->findData(int(PrinterSettings::Kind::Red)));
    QVERIFY(panel->addressField()->isEnabled());
    QCOMPARE(panel->addressField()->placeholderText(), QStringLiteral("192.168.1.50:9100"));

    // A refused address is said, and nothing is stored.
    panel->addressField()->setText(QStringLiteral("10.0.0.9:99999"));
    panel->saveButton()->click();
    QCOMPARE(noticeText(panel), QStringLiteral("Error: Puerto de impresora no válido (1 a 65535)"));
    QCOMPARE(k.c().printerSettingsProvider().value().kind, PrinterSettings::Kind::Ninguna);

    panel->addressField()->setText(QStringLiteral("10.0.0.9:9101"));
    // Index 1 of the width box gives 32 columns, and index 1 of the code-page box gives Wpc1252;
    // both are checked below.
    panel->findChild<QComboBox*>("printerWidthBox")->setCurrentIndex(1);
    panel->findChild<QComboBox*>("printerCodePageBox")->setCurrentIndex(1);
    panel->findChild<QCheckBox*>("autoPrintCheck")->setChecked(true);
    // Return in the address field saves just as the button does.
    QTest::keyClick(panel->addressField(), Qt::Key_Return);
    QCOMPARE(noticeText(panel), QStringLiteral("Impresora guardada"));
    const PrinterSettings stored = k.c().printerSettingsProvider().value();
    QCOMPARE(stored.kind, PrinterSettings::Kind::Red);
    QCOMPARE(stored.direccion, QStringLiteral("10.0.0.9:9101"));
    QCOMPARE(stored.columnas, 32);
    QCOMPARE(stored.codePage, escpos::CodePage::Wpc1252);
    QVERIFY(stored.imprimirTicket);
    // The drawer option was never checked in this panel, so it is stored as off.
    QVERIFY(!stored.abrirCajon);
    // The address also reaches the settings table under its own key, so the stored value can be
    // read back from the database.
    QCOMPARE(k.one("SELECT value FROM settings WHERE key = 'impresora_direccion'").value("value").toString(),
             QStringLiteral("10.0.0.9:9101"));

    // The cashier (the fixture's user) cannot open the drawer without a sale.
    panel->findChild<QPushButton*>("openDrawerButton")->click();
    QCOMPARE(noticeText(panel), QStringLiteral("Error: Solo un administrador puede abrir el cajón sin una venta"));
}

QTEST_MAIN(TestTicketScreens)
#include "tst_ticket_screens.moc"
