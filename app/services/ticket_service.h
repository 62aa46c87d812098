#pragma once

#include "models/debt.h"
#include "models/sale.h"
#include "repositories/ticket_repository.h"
#include "services/printer_transport.h"
#include "services/ticket.h"

#include <QObject>
#include <QThread>

#include <functional>
#include <optional>

class ProviderContainer;
struct SaleCorrection;

// Prints the till's tickets and opens its drawer. Every job runs on a thread of its own, one
// after another, each write time-limited: a printer that is off, unplugged or out of paper
// never holds the window, and never touches a sale, which is always stored before its ticket
// is made. A failed job is announced with failed(); the counter's F9 sends the last ticket again.
class TicketService : public QObject {
    Q_OBJECT
public:
    explicit TicketService(ProviderContainer& container);
    ~TicketService() override;

    // After a sale was stored at the counter: keeps its ticket for F9, prints it when "Imprimir
    // ticket" is on, and opens the drawer for a cash sale when "Abrir cajón" is on.
    // recibido: the cash handed over; debt: the credit account after a sale on credit.
    void saleCompleted(const Sale& sale, std::optional<double> recibido = std::nullopt,
                       const std::optional<Debt>& debt = std::nullopt);
    // Sends the last sale's ticket again (marked "COPIA" once it had printed). False when no
    // sale was made since the program started or no printer is set.
    bool reprintLast();
    // Any stored sale's ticket, marked "COPIA". Refuses when the sale is missing or no printer
    // is set.
    void reprintSale(const QString& saleId);
    // Writes the sale's ticket as a PDF into the tickets folder and returns its path.
    QString saveSalePdf(const QString& saleId);
    // After a void or a return was stored: prints its ticket when "Imprimir ticket" is on, and
    // opens the drawer when cash went back and "Abrir cajón" is on. Never throws: a failure is
    // announced with failed().
    void correctionCompleted(const SaleCorrection& correction);
    // A stored void's or return's ticket, marked "COPIA"; refuses when it is missing or no
    // printer is set. Or written as a PDF into the tickets folder (its path returned).
    void reprintCorrection(const QString& returnId);
    QString saveCorrectionPdf(const QString& returnId);
    // After the register closed: prints the closing ticket (and opens the drawer when "Abrir
    // cajón" is on) when a printer is set. copia: a reprint from the cash history.
    void printClosing(const QString& sessionId, bool copia = false);
    // A test page with every accented letter the shop's texts use.
    void printTest();
    // A drawer pulse when "Abrir cajón" is on (register opened, cash withdrawn).
    void drawerForCash();
    // A drawer pulse without a sale: administrators only; refuses otherwise.
    void openDrawer();

    // A closed session's figures as its closing ticket prints them; none while it is open.
    std::optional<ClosingRecord> closingRecord(const QString& sessionId);

    // The documents, built from the stored records.
    Ticket saleTicket(const SaleTicketRecord& record, bool copia, std::optional<double> recibido = std::nullopt) const;
    Ticket closingTicket(const ClosingRecord& record, bool copia) const;
    Ticket correctionTicket(const CorrectionTicketRecord& record, bool copia) const;
    Ticket testTicket() const;

    // Refuses when no printer is set.
    void requirePrinter() const;

    // Jobs queued or running.
    int pending() const { return pending_; }

signals:
    void printed(const QString& name);
    // lastSale: the counter's last sale, which F9 sends again. reprint: where it can be printed
    // again ("F9", "Historial de Ventas"), empty when the user just asked for it there.
    void failed(const QString& name, const QString& message, bool lastSale, const QString& reprint);

private:
    // Queues the ticket for the printer of the settings (a PDF for the PDF kind).
    void submit(const Ticket& ticket, bool drawerPulse, bool isLastSale = false, const QString& reprint = {});
    void submitBytes(const QString& name, const QByteArray& bytes);
    // Runs job on the printing thread; announces printed() or failed() on this one.
    void enqueue(const QString& name, bool isLastSale, const QString& reprint, std::function<void()> job);
    // Now, as PDF file names carry it.
    QString stampNow() const;
    SaleTicketRecord record(const QString& saleId);
    CorrectionTicketRecord correctionRecord(const QString& returnId);

    ProviderContainer& container_;
    QThread thread_;
    QObject* worker_;
    int pending_ = 0;
    std::optional<SaleTicketRecord> last_;
    std::optional<double> lastRecibido_;
    bool lastPrinted_ = false;
};
