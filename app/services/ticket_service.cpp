/*
 * Builds the till's documents (sale, closing, correction and test tickets) from records read
 * through TicketRepository, and sends them to the configured printer or PDF folder. Printing never
 * runs on the caller's thread: enqueue() posts each job to worker_ on thread_, and the result
 * comes back to the service's thread as printed() or failed(). Printer settings are read when a
 * job is submitted and copied into it, so later changes don't touch queued jobs. last_,
 * lastRecibido_ and lastPrinted_ remember the last sale, so F9 can print it again, marked as a
 * copy only once a print has succeeded.
 */
#include "services/ticket_service.h"

#include "core/amount.h"
#include "core/clock.h"
#include "core/errors.h"
#include "core/format.h"
#include "models/user.h"
#include "providers/auth_provider.h"
#include "providers/printer_settings_provider.h"
#include "providers/provider_container.h"
#include "providers/settings_provider.h"
#include "services/correction_service.h"

#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>

#include <cstdio>

namespace {

QString paymentName(const QString& tipoPago)
{
    // Unknown payment codes pass through unchanged.
    if (tipoPago == QLatin1String("efectivo")) return QStringLiteral("Efectivo");
    if (tipoPago == QLatin1String("tarjeta")) return QStringLiteral("Tarjeta");
    if (tipoPago == QLatin1String("fiado")) return QStringLiteral("Fiado");
    return tipoPago;
}

QString numberText(const std::optional<qint64>& numero)
{
    // Zero-padded to six digits: 42 becomes "000042"; a record without a number shows a dash.
    return numero ? QString::number(*numero).rightJustified(6, QLatin1Char('0')) : QStringLiteral("—");
}

QString whenText(const QString& stored)
{
    return formatTimestamp(stored, QStringLiteral("dd/MM/yyyy HH:mm"));
}

const QString kFromHistory = QStringLiteral("Historial de Ventas");

// A name a file can take on every system: the document's name without path signs.
QString fileNameFor(const Ticket& ticket, const QString& stamp)
{
    QString base = ticket.name;
    // Every character that is not a letter, digit, space, underscore or hyphen becomes an
    // underscore. For example, "Corte 3/4" becomes "Corte 3_4".
    base.replace(QRegularExpression(QStringLiteral("[^\\p{L}\\p{N} _-]")), QStringLiteral("_"));
    return QStringLiteral("%1 %2.pdf").arg(base.trimmed(), stamp);
}

// Writes the ticket as a PDF into the folder (made when missing) and returns the file's path.
QString savePdf(const Ticket& ticket, const PrinterSettings& settings, const QString& stamp)
{
    // mkpath also succeeds when the folder already exists.
    if (!QDir().mkpath(settings.carpetaPdf))
        throw AppException(QStringLiteral("No se pudo crear la carpeta %1").arg(QDir::toNativeSeparators(settings.carpetaPdf)));
    const QString path = QDir(settings.carpetaPdf).filePath(fileNameFor(ticket, stamp));
    writeTicketPdf(ticket, settings.columnas, path);
    return path;
}

} // namespace

TicketService::TicketService(ProviderContainer& container) : container_(container), worker_(new QObject)
{
    thread_.setObjectName(QStringLiteral("impresion"));
    // worker_ has no code of its own; each job runs as a lambda invoked on it, so jobs run one at
    // a time in queue order on thread_.
    worker_->moveToThread(&thread_);
    // Frees worker_ on its own thread once the event loop has stopped.
    connect(&thread_, &QThread::finished, worker_, &QObject::deleteLater);
    thread_.start();
}

TicketService::~TicketService()
{
    // A job in progress ends within its time limit; the ones still queued are dropped.
    thread_.quit();
    thread_.wait();
}

QString TicketService::stampNow() const
{
    // No colons, so it fits a file name. Its resolution is one second, so two PDFs of the same
    // document saved within one second share a name, and the later one replaces the earlier.
    return container_.clock().now().toString(QStringLiteral("yyyy-MM-dd HHmmss"));
}

void TicketService::requirePrinter() const
{
    // Only Ninguna is refused; PDF mode counts as a printer here.
    if (container_.printerSettingsProvider().value().kind == PrinterSettings::Kind::Ninguna)
        throw AppException(QStringLiteral("No hay impresora configurada (Ajustes)"));
}

void TicketService::enqueue(const QString& name, bool isLastSale, const QString& reprint, std::function<void()> job)
{
    // lastPrinted_ is cleared when the job is queued and set again only when a last-sale job
    // succeeds. A reprint asked for in between is therefore not marked as a copy.
    if (isLastSale) lastPrinted_ = false;
    // Incremented on the caller's thread; the reply lambda decrements it on the service's thread,
    // so the counter is only touched there.
    ++pending_;
    QMetaObject::invokeMethod(worker_, [this, name, isLastSale, reprint, job = std::move(job)] {
        QString error;
        try {
            job();
        } catch (const std::exception& e) {
            error = errorMessage(e);
        }
        // Posted back to the service's object, so the counter, lastPrinted_ and the signals are
        // handled on its thread rather than on the printing thread.
        QMetaObject::invokeMethod(this, [this, name, error, isLastSale, reprint] {
            --pending_;
            if (error.isEmpty()) {
                if (isLastSale) lastPrinted_ = true;
                emit printed(name);
                return;
            }
            std::fprintf(stderr, "Caxora: no se pudo imprimir %s: %s\n", qPrintable(name), qPrintable(error));
            // For the last sale the hint is F9; otherwise it is the caller's reprint text.
            emit failed(name, error, isLastSale, isLastSale ? QStringLiteral("F9") : reprint);
        }, Qt::QueuedConnection);
    }, Qt::QueuedConnection);
}

void TicketService::submit(const Ticket& ticket, bool drawerPulse, bool isLastSale, const QString& reprint)
{
    const PrinterSettings settings = container_.printerSettingsProvider().value();
    // Returns without a word when there is no printer; callers that must refuse call
    // requirePrinter() first.
    if (settings.kind == PrinterSettings::Kind::Ninguna) return;
    const QString stamp = stampNow();
    enqueue(ticket.name, isLastSale, reprint, [ticket, drawerPulse, settings, stamp] {
        // In PDF mode drawerPulse is ignored.
        if (settings.kind == PrinterSettings::Kind::Pdf) {
            savePdf(ticket, settings, stamp);
        } else {
            sendToPrinter(settings, ticketBytes(ticket, settings.columnas, settings.codePage, drawerPulse));
        }
    });
}

void TicketService::submitBytes(const QString& name, const QByteArray& bytes)
{
    const PrinterSettings settings = container_.printerSettingsProvider().value();
    // A PDF has no drawer to open.
    if (settings.kind == PrinterSettings::Kind::Ninguna || settings.kind == PrinterSettings::Kind::Pdf) return;
    enqueue(name, false, {}, [settings, bytes] { sendToPrinter(settings, bytes); });
}

Ticket TicketService::saleTicket(const SaleTicketRecord& r, bool copia, std::optional<double> recibido) const
{
    Ticket t;
    // Named by the ticket number when it has one, otherwise by the first eight characters of the
    // sale id.
    t.name = QStringLiteral("Ticket %1").arg(r.numero ? QString::number(*r.numero) : r.sale.id.left(8));
    t.title(container_.storeNameProvider().value());
    if (copia) t.center(QStringLiteral("*** COPIA ***"));
    // A copy of a voided sale must not pass for a valid receipt.
    if (r.anulada) t.center(QStringLiteral("*** VENTA ANULADA ***"));
    t.blank();
    t.pair(QStringLiteral("Fecha:"), whenText(r.sale.fecha));
    t.pair(QStringLiteral("Ticket:"), numberText(r.numero));
    t.pair(QStringLiteral("Cajero:"), r.cajero.isEmpty() ? QStringLiteral("—") : r.cajero);
    t.rule();
    for (const SaleItem& item : r.sale.items)
        t.item(item.nombre_producto, item.cantidad, toCents(item.precio_unitario), toCents(item.subtotal));
    t.rule();
    const qint64 total = toCents(r.sale.total);
    t.total(QStringLiteral("TOTAL"), total);
    t.pair(QStringLiteral("Pago:"), paymentName(r.sale.tipo_pago));
    if (recibido && r.sale.tipo_pago == QLatin1String("efectivo")) {
        t.amount(QStringLiteral("Recibido:"), toCents(*recibido));
        // Change is worked out in cents. For example, 100.00 received on a total of 7100 cents
        // gives 10000 − 7100 = 2900.
        t.amount(QStringLiteral("Cambio:"), addCents(toCents(*recibido), -total));
    }
    if (!r.cliente.isEmpty()) {
        t.pair(QStringLiteral("Cliente:"), r.cliente);
        // A copy made later shows what the account owes now.
        if (r.pendiente)
            t.amount(copia ? QStringLiteral("Saldo actual:") : QStringLiteral("Saldo pendiente:"), toCents(*r.pendiente));
    }
    t.blank();
    t.center(QStringLiteral("¡Gracias por su compra!"));
    return t;
}

Ticket TicketService::closingTicket(const ClosingRecord& r, bool copia) const
{
    Ticket t;
    t.name = QStringLiteral("Corte %1").arg(r.numero ? QString::number(*r.numero) : r.sessionId.left(8));
    t.title(container_.storeNameProvider().value());
    t.center(QStringLiteral("CORTE DE CAJA"));
    if (copia) t.center(QStringLiteral("*** COPIA ***"));
    t.blank();
    t.pair(QStringLiteral("Corte:"), numberText(r.numero));
    t.pair(QStringLiteral("Apertura:"), whenText(r.fechaApertura));
    t.pair(QStringLiteral("Cierre:"), whenText(r.fechaCierre));
    t.pair(QStringLiteral("Cerró:"), r.cerradoPor.isEmpty() ? QStringLiteral("—") : r.cerradoPor);
    t.rule();
    t.amount(QStringLiteral("Monto inicial"), toCents(r.montoInicial));
    t.amount(QStringLiteral("Cobros en efectivo"), toCents(r.cobrosEfectivo));
    t.amount(QStringLiteral("Cobros con tarjeta"), toCents(r.cobrosTarjeta));
    t.amount(QStringLiteral("Fiado otorgado"), toCents(r.fiadoOtorgado));
    t.amount(QStringLiteral("Fiado cobrado"), toCents(r.fiadoCobrado));
    t.amount(QStringLiteral("Salidas de efectivo"), toCents(r.salidas));
    t.rule();
    t.total(QStringLiteral("EFECTIVO ESPERADO"), toCents(r.esperado));
    // Repeats the card takings as the total on the card account.
    t.amount(QStringLiteral("Total en cuenta tarjeta"), toCents(r.cobrosTarjeta));
    return t;
}

Ticket TicketService::correctionTicket(const CorrectionTicketRecord& r, bool copia) const
{
    const SaleReturn& d = r.correction;
    const bool voids = d.tipo == QLatin1String("anulacion");
    Ticket t;
    t.name = QStringLiteral("%1 %2").arg(voids ? QStringLiteral("Anulación") : QStringLiteral("Devolución"))
                 .arg(d.numero);
    t.title(container_.storeNameProvider().value());
    t.center(voids ? QStringLiteral("ANULACIÓN") : QStringLiteral("DEVOLUCIÓN"));
    if (copia) t.center(QStringLiteral("*** COPIA ***"));
    t.blank();
    t.pair(QStringLiteral("Fecha:"), whenText(d.fecha));
    // Voids and returns share one numbering, as the sales history shows them.
    t.pair(QStringLiteral("Devolución:"), numberText(d.numero));
    t.pair(QStringLiteral("Ticket de venta:"), numberText(r.numeroTicket));
    t.pair(QStringLiteral("Fecha de venta:"), r.fechaVenta.isEmpty() ? QStringLiteral("—") : whenText(r.fechaVenta));
    t.pair(QStringLiteral("Realizó:"), r.realizo.isEmpty() ? QStringLiteral("—") : r.realizo);
    t.pair(QStringLiteral("Autorizó:"), r.autorizo.isEmpty() ? QStringLiteral("—") : r.autorizo);
    t.text(QStringLiteral("Motivo: ") + d.motivo);
    t.rule();
    for (const SaleReturnLine& line : d.lines)
        t.item(line.nombre_producto, line.cantidad, toCents(line.precio_unitario), toCents(line.subtotal));
    t.rule();
    const qint64 total = toCents(d.total);
    t.total(QStringLiteral("TOTAL DEVUELTO"), total);
    t.pair(QStringLiteral("Reembolso:"), paymentName(d.metodo_reembolso));
    if (d.metodo_reembolso == QLatin1String("fiado")) {
        // What was owed goes down first; what had been paid beyond it came back in cash.
        t.amount(QStringLiteral("Descontado del fiado:"), addCents(total, -r.efectivoCents));
        if (r.efectivoCents > 0) t.amount(QStringLiteral("Efectivo devuelto:"), r.efectivoCents);
        if (!r.cliente.isEmpty()) {
            t.pair(QStringLiteral("Cliente:"), r.cliente);
            if (r.pendiente)
                t.amount(copia ? QStringLiteral("Saldo actual:") : QStringLiteral("Saldo pendiente:"),
                         toCents(*r.pendiente));
        }
    }
    t.blank();
    t.center(QStringLiteral("Conserve este comprobante"));
    return t;
}

Ticket TicketService::testTicket() const
{
    Ticket t;
    t.name = QStringLiteral("Prueba");
    t.title(container_.storeNameProvider().value());
    t.center(QStringLiteral("PRUEBA DE IMPRESIÓN"));
    t.rule();
    t.pair(QStringLiteral("Minúsculas:"), QStringLiteral("á é í ó ú ü ñ"));
    t.pair(QStringLiteral("Mayúsculas:"), QStringLiteral("Á É Í Ó Ú Ü Ñ"));
    t.pair(QStringLiteral("Signos:"), QStringLiteral("¿? ¡! $ € ° º ª"));
    t.center(QStringLiteral("¿Año? ¡Señor Muñoz, pingüino!"));
    t.rule();
    // 2 × 3550 = 7100 cents, the same figure as the total below, so the printout can be checked by
    // eye.
    t.item(QStringLiteral("Jalapeño en escabeche 220g"), 2, 3550, 7100);
    t.total(QStringLiteral("TOTAL"), 7100);
    const PrinterSettings s = container_.printerSettingsProvider().value();
    t.pair(QStringLiteral("Columnas:"), QString::number(s.columnas));
    // Any code page other than Pc858 is labelled WPC1252.
    t.pair(QStringLiteral("Códigos:"), s.codePage == escpos::CodePage::Pc858 ? QStringLiteral("PC858")
                                                                              : QStringLiteral("WPC1252"));
    return t;
}

SaleTicketRecord TicketService::record(const QString& saleId)
{
    // A fresh repository for each read, built on the container's database helper and clock.
    std::optional<SaleTicketRecord> r = TicketRepository(container_.databaseHelper(), container_.clock()).saleTicket(saleId);
    if (!r) throw AppException(QStringLiteral("La venta ya no existe"));
    return *r;
}

void TicketService::saleCompleted(const Sale& sale, std::optional<double> recibido, const std::optional<Debt>& debt)
{
    const PrinterSettings settings = container_.printerSettingsProvider().value();
    // Without a printer a sale costs no extra read.
    if (settings.kind == PrinterSettings::Kind::Ninguna) return;
    SaleTicketRecord r;
    try {
        // The sale is read back from storage instead of being taken from the Sale passed in.
        r = record(sale.id);
    } catch (const std::exception& e) {
        // The sale is stored; its ticket can be printed from the sales history.
        emit failed(QStringLiteral("Ticket"), errorMessage(e), false, kFromHistory);
        return;
    }
    if (debt) {
        // The debt passed in takes precedence over whatever client and balance the stored record
        // carries.
        r.cliente = debt->nombreCliente;
        r.pendiente = debt->monto_pendiente;
    }
    // Kept for reprintLast(), even when tickets are not printed.
    last_ = r;
    lastRecibido_ = recibido;
    lastPrinted_ = false;
    const bool cash = sale.tipo_pago == QLatin1String("efectivo");
    // With tickets turned off, a cash sale still opens the drawer; drawerForCash() checks
    // abrirCajon itself.
    if (settings.imprimirTicket) submit(saleTicket(r, false, recibido), cash && settings.abrirCajon, true);
    else if (cash) drawerForCash();
}

bool TicketService::reprintLast()
{
    // Returns false rather than throwing, whether no sale has been made yet or no printer is set.
    if (!last_ || container_.printerSettingsProvider().value().kind == PrinterSettings::Kind::Ninguna) return false;
    // Marked as a copy only if an earlier print of this sale succeeded. The cash drawer is never
    // opened again.
    submit(saleTicket(*last_, lastPrinted_, lastRecibido_), false, true);
    return true;
}

void TicketService::reprintSale(const QString& saleId)
{
    requirePrinter();
    submit(saleTicket(record(saleId), true), false);
}

QString TicketService::saveSalePdf(const QString& saleId)
{
    // Written on the caller's thread rather than queued, whatever kind of printer is configured,
    // and it throws on failure.
    return savePdf(saleTicket(record(saleId), true), container_.printerSettingsProvider().value(), stampNow());
}

CorrectionTicketRecord TicketService::correctionRecord(const QString& returnId)
{
    std::optional<CorrectionTicketRecord> r =
        TicketRepository(container_.databaseHelper(), container_.clock()).correctionTicket(returnId);
    if (!r) throw AppException(QStringLiteral("La devolución ya no existe"));
    return *r;
}

void TicketService::correctionCompleted(const SaleCorrection& correction)
{
    // F9 at the counter may still send the voided sale's ticket: it then says so.
    if (last_ && last_->sale.id == correction.record.id_venta && correction.record.tipo == QLatin1String("anulacion"))
        last_->anulada = true;
    const PrinterSettings settings = container_.printerSettingsProvider().value();
    // Without a printer a correction costs no extra read.
    if (settings.kind == PrinterSettings::Kind::Ninguna) return;
    // Only cash handed back counts for the drawer, so a refund entirely against the debt leaves it
    // shut.
    const bool cash = correction.efectivoCents > 0;
    try {
        if (!settings.imprimirTicket) {
            if (cash) drawerForCash();
            return;
        }
        // Read again through correctionRecord so the ticket shows the stored numbers. Any failure,
        // the read included, reaches the catch below as failed().
        submit(correctionTicket(correctionRecord(correction.record.id), false), cash && settings.abrirCajon, false,
               kFromHistory);
    } catch (const std::exception& e) {
        // The correction is stored; its ticket can be printed from the sales history.
        emit failed(QStringLiteral("Devolución %1").arg(correction.record.numero), errorMessage(e), false, kFromHistory);
    }
}

void TicketService::reprintCorrection(const QString& returnId)
{
    requirePrinter();
    submit(correctionTicket(correctionRecord(returnId), true), false);
}

QString TicketService::saveCorrectionPdf(const QString& returnId)
{
    return savePdf(correctionTicket(correctionRecord(returnId), true), container_.printerSettingsProvider().value(),
                   stampNow());
}

std::optional<ClosingRecord> TicketService::closingRecord(const QString& sessionId)
{
    return TicketRepository(container_.databaseHelper(), container_.clock()).closing(sessionId);
}

void TicketService::printClosing(const QString& sessionId, bool copia)
{
    // Only a copy demands a printer. The first closing print simply does nothing without one, and
    // only that first print may open the drawer.
    if (copia) requirePrinter();
    const std::optional<ClosingRecord> r = closingRecord(sessionId);
    if (!r) throw AppException(QStringLiteral("La sesión de caja no está cerrada"));
    submit(closingTicket(*r, copia), !copia && container_.printerSettingsProvider().value().abrirCajon);
}

void TicketService::printTest()
{
    requirePrinter();
    submit(testTicket(), false);
}

void TicketService::drawerForCash()
{
    const PrinterSettings settings = container_.printerSettingsProvider().value();
    // Does nothing unless drawer opening is turned on; submitBytes also skips PDF mode.
    if (!settings.abrirCajon) return;
    submitBytes(QStringLiteral("Cajón"), escpos::Builder(settings.codePage).drawerPulse().bytes());
}

void TicketService::openDrawer()
{
    const std::optional<User>& user = container_.authProvider().value();
    // Needs a signed-in administrator; no user counts as refused.
    if (!user || !user->isAdmin()) throw AppException(QStringLiteral("Solo un administrador puede abrir el cajón sin una venta"));
    const PrinterSettings settings = container_.printerSettingsProvider().value();
    // Unlike drawerForCash(), this refuses out loud when there is no real printer.
    if (settings.kind == PrinterSettings::Kind::Ninguna || settings.kind == PrinterSettings::Kind::Pdf)
        throw AppException(QStringLiteral("No hay impresora configurada para abrir el cajón"));
    submitBytes(QStringLiteral("Cajón"), escpos::Builder(settings.codePage).drawerPulse().bytes());
}

TicketService& ProviderContainer::ticketProvider()
{
    // Created on first request and shared after that under the key "ticketProvider".
    return provide<TicketService>("ticketProvider", [this] { return std::make_shared<TicketService>(*this); });
}
