// The printable reports of ReportsService: the sales of a period and the open credit accounts.
#include "services/reports_service.h"

#include "repositories/sale_return_repository.h"

#include "core/clock.h"
#include "core/errors.h"
#include "core/amount.h"
#include "core/format.h"
#include "providers/provider_container.h"
#include "providers/reports_provider.h"
#include "providers/settings_provider.h"
#include "services/report_files.h"
#include "services/report_pdf.h"

#include <QCoreApplication>
#include <QFile>
#include <QGuiApplication>

#include <algorithm>
#include <cmath>

namespace {

// Shades shared by the report text, secondary labels, generation stamps, chart bars and empty bar
// tracks.
const QColor kText(0x21, 0x21, 0x21);
const QColor kGrey(0x75, 0x75, 0x75);
const QColor kLightGrey(0x9E, 0x9E, 0x9E);
const QColor kBlue(0x1E, 0x88, 0xE5);
const QColor kTrack(0xE0, 0xE0, 0xE0);

// Blue, orange, purple, green, red, light blue, deep orange.
const QColor kPalette[7] = {QColor(0x21, 0x96, 0xF3), QColor(0xFF, 0x98, 0x00), QColor(0x9C, 0x27, 0xB0),
                            QColor(0x4C, 0xAF, 0x50), QColor(0xF4, 0x43, 0x36), QColor(0x03, 0xA9, 0xF4),
                            QColor(0xFF, 0x57, 0x22)};

// A Qt resource path (the ":/" prefix), read through QFile in loadLogo.
const char* const kLogoPath = ":/assets/logo_sin_fondo.png";

// Fonts are only available inside a GUI application.
void requireGui()
{
    // A plain QCoreApplication fails the cast, so the exports stop before reading any figures.
    if (!qobject_cast<QGuiApplication*>(QCoreApplication::instance()))
        throw AppException(QStringLiteral("No se pueden generar reportes PDF sin la interfaz gráfica"));
}

QImage loadLogo()
{
    QFile file(QString::fromLatin1(kLogoPath));
    // A missing file and undecodable data raise different messages, each naming the path.
    if (!file.open(QIODevice::ReadOnly))
        throw AppException(QStringLiteral("No se encontró el logo %1").arg(QString::fromLatin1(kLogoPath)));
    const QImage logo = QImage::fromData(file.readAll());
    if (logo.isNull())
        throw AppException(QStringLiteral("No se pudo leer el logo %1").arg(QString::fromLatin1(kLogoPath)));
    return logo;
}

// A stored value that may be missing: text, or the given default.
QString textOr(const QVariant& v, const QString& fallback = QString())
{
    // An absent key gives an invalid QVariant and a stored null gives a null one; both yield the
    // fallback.
    return v.isValid() && !v.isNull() ? v.toString() : fallback;
}

} // namespace

pdf::BlockPtr ReportsService::_pdfSummaryBox(const QString& label, const QString& value)
{
    // A small grey label over the bold value, both centred and 4 points apart, inside a box with
    // 10 points of padding and 4-point corners.
    return pdf::box(pdf::column({pdf::text(label, pdf::font(9), kGrey, Qt::AlignHCenter),
                                 pdf::text(value, pdf::font(14, true), kText, Qt::AlignHCenter)},
                                4),
                    10, 4);
}

void ReportsService::_pdfSummaryBoxes(pdf::Document& doc, const QList<std::pair<QString, QString>>& boxes)
{
    QList<pdf::RowItem> items;
    // Items keep fixedWidth 0 and flex 1, so the boxes share the width equally, 8 points apart,
    // with 12 points after the row.
    for (const auto& [label, value] : boxes) items.append(pdf::RowItem{_pdfSummaryBox(label, value)});
    doc.add(pdf::row(items, 8), 12);
}

pdf::BlockPtr ReportsService::_pdfKV(const QString& label, const QString& value)
{
    // Runs keep the label and value on one wrapped line: the label grey and regular, the value
    // bold.
    return pdf::runs({pdf::Run{label + QStringLiteral(": "), pdf::font(10), kGrey},
                      pdf::Run{value, pdf::font(10, true), kText}});
}

pdf::BlockPtr ReportsService::_pdfKVRow(const QList<std::pair<QString, QString>>& pairs)
{
    QList<pdf::RowItem> items;
    for (const auto& [label, value] : pairs) items.append(pdf::RowItem{_pdfKV(label, value)});
    return pdf::row(items, 8);
}

QString ReportsService::_formatDatePdf(const QString& text)
{
    // Two-digit year and 24-hour time; reading the stored text is left to formatTimestamp.
    return formatTimestamp(text, QStringLiteral("dd/MM/yy HH:mm"));
}

// The 6-point spacer sits above the title inside the same block, so it moves to a new page
// together with the title; keepNext 48 asks for 48 points under it.
void ReportsService::_pdfSectionHeading(pdf::Document& doc, const QString& title)
{
    // A heading is kept on the same page as the first lines of its section.
    doc.add(pdf::column({pdf::spacer(6), pdf::text(title, pdf::font(16, true), kText)}), 8, 48);
}

void ReportsService::_buildPdfBarChart(pdf::Document& doc, const QMap<int, double>& byHour)
{
    // An empty map prints a short notice in place of the chart.
    if (byHour.isEmpty()) {
        doc.add(pdf::text(QStringLiteral("No hay datos"), pdf::font(10), kText));
        return;
    }
    double max = 0;
    // The largest hour sets a full bar, and every other hour gets parts in proportion to it.
    for (double total : byHour) max = std::max(max, total);
    // QMap keeps the hours in ascending order.
    for (auto it = byHour.cbegin(); it != byHour.cend(); ++it) {
        int parts = 1;
        // Example: max 500 and an hour of 120 give lround(24.0) = 24 blue parts against 76 grey.
        // An hour at 0 still gets 1 part so a sliver shows, and when max is not positive every bar
        // stays at 1.
        if (max > 0) parts = std::clamp(int(std::lround(it.value() / max * 100)), 1, 100);
        const pdf::BlockPtr track = pdf::bar({{qreal(parts), kBlue}, {qreal(100 - parts), kTrack}}, 12, 2);
        // Hour label fixed at 30 points, the bar taking the rest, the amount fixed at 60, 6 points
        // apart and centred vertically. Each hour is its own block, so pages can break between
        // hours.
        doc.add(pdf::row({pdf::RowItem{pdf::text(QStringLiteral("%1h").arg(it.key()), pdf::font(9), kText,
                                                 Qt::AlignRight),
                                       30},
                          pdf::RowItem{track},
                          pdf::RowItem{pdf::text(formatMoney(it.value()), pdf::font(9), kText, Qt::AlignRight), 60}},
                         6, Qt::AlignVCenter),
                2);
    }
    // The rows were spaced by only 2 points; an empty spacer followed by 8 points leaves the usual
    // gap after the chart.
    doc.add(pdf::spacer(0), 8);
}

// Draws the products' split as one horizontal bar divided by each product's share of the units,
// then a wrapping colour legend.
void ReportsService::_buildPdfPieChart(pdf::Document& doc, const QList<QVariantMap>& products)
{
    if (products.isEmpty()) {
        doc.add(pdf::text(QStringLiteral("Sin datos"), pdf::font(10), kText));
        return;
    }
    double sum = 0;
    // Shares are taken of the summed "cantidad" values; a missing key counts as 0.
    for (const QVariantMap& product : products) sum += product.value(QStringLiteral("cantidad")).toDouble();
    // When there are products but their units total zero, nothing is added, not even the notice
    // shown for an empty list.
    if (sum == 0) return;

    QList<std::pair<qreal, QColor>> segments;
    QList<std::pair<QColor, QString>> entries;
    for (int i = 0; i < products.size(); ++i) {
        const double cantidad = products[i].value(QStringLiteral("cantidad")).toDouble();
        // Colours cycle through the seven palette entries, so an eighth product reuses the first
        // colour.
        const QColor color = kPalette[i % 7];
        // Example: quantities 3 and 1 give a sum of 4 and segments of 75 and 25. Each segment is
        // at least 1 part, and because bar parts are weights, the rounded values need not total
        // 100.
        segments.append({qreal(std::clamp(int(std::lround(cantidad / sum * 100)), 1, 100)), color});
        // The legend shows the unrounded share with one decimal, for example "75.0%".
        entries.append({color, QStringLiteral("%1 (%2%)")
                                   .arg(textOr(products[i].value(QStringLiteral("nombre"))),
                                        QString::number(cantidad / sum * 100, 'f', 1))});
    }
    // The title, bar and legend form one block, so they stay together on a page.
    doc.add(pdf::column({pdf::text(QStringLiteral("Distribución de productos"), pdf::font(11, true), kText),
                         pdf::bar(segments, 18, 4), pdf::legend(entries, pdf::font(8))},
                        6),
            8);
}

QString ReportsService::exportSalesToPdf(const std::optional<QString>& start, const std::optional<QString>& end)
{
    // The GUI check comes first, so nothing is read and no file is written without one.
    requireGui();
    const auto [from, to] = _exportBounds(start, end);

    // The figures come from the dashboard's one pass over the range; only the ten newest sales
    // are read apart, so a year's file costs what the year's dashboard does.
    const SalesRepository::RangeReport report = sales_.getRangeReport(from, to);
    const qint64 count = report.totals.numVentas;
    const double ganancias = report.totals.ganancias;
    const QMap<int, double>& byHour = report.byHour;
    const QList<QVariantMap>& topProducts = report.topProducts;
    const QList<Sale> detail = sales_.getNewestNetSalesInRange(from, to, 10);
    // The cash figures describe the open session and the latest closed ones at export time,
    // whatever from and to are.
    const QVariantMap cashInfo = getCashBalanceInfo();
    const QString storeName = _storeName();
    // A missing or unreadable logo throws here, before any page is drawn.
    const QImage logo = loadLogo();
    const QDateTime now = _exportClock().now();
    const QString generated = now.toString(QStringLiteral("yyyy-MM-dd HH:mm"));
    const double total = report.totals.ventasTotales;

    pdf::Document doc(QStringLiteral("Reporte de Ventas"));

    // Header: logo, store name and title, generation time at the right.
    doc.add(pdf::row({pdf::RowItem{pdf::image(logo, 50, 50), 50},
                      pdf::RowItem{pdf::column({pdf::text(storeName, pdf::font(20, true), kText),
                                                pdf::text(QStringLiteral("Reporte de Ventas"), pdf::font(14), kGrey)},
                                               2)},
                      pdf::RowItem{pdf::text(QStringLiteral("Generado: %1").arg(generated), pdf::font(9), kLightGrey,
                                             Qt::AlignRight),
                                   150}},
                     12, Qt::AlignVCenter),
            4);
    doc.add(pdf::rule(), 10);

    // The average is the total divided by the count, shown as 0 when there are no sales instead of
    // dividing by zero.
    _pdfSummaryBoxes(doc, {{QStringLiteral("Total Ventas"), formatMoney(total)},
                           {QStringLiteral("Ganancias"), formatMoney(ganancias)},
                           {QStringLiteral("# Ventas"), QString::number(count)},
                           {QStringLiteral("Promedio"), formatMoney(count == 0 ? 0.0 : total / double(count))}});

    _pdfSectionHeading(doc, QStringLiteral("Balance de Caja"));
    // Only an open session gets the boxed panel; its "activeBalance" is the expected cash computed
    // in getCashBalanceInfo.
    if (cashInfo.value(QStringLiteral("hasActive")).toBool()) {
        // A missing key converts to 0 and is shown as a zero amount.
        auto money = [&](const char* key) { return formatMoney(cashInfo.value(QString::fromLatin1(key)).toDouble()); };
        doc.add(pdf::box(
            pdf::column(
                {pdf::text(QStringLiteral("Sesión Activa"), pdf::font(12, true), kText),
                 _pdfKVRow({{QStringLiteral("Apertura"),
                             _formatDatePdf(cashInfo.value(QStringLiteral("activeApertura")).toString())},
                            {QStringLiteral("Monto Inicial"), money("activeMontoInicial")}}),
                 _pdfKVRow({{QStringLiteral("Cobros Efectivo"), money("activeCashSales")},
                            {QStringLiteral("Cobros Tarjeta"), money("activeCardSales")},
                            {QStringLiteral("Retiros"), money("activeWithdrawals")}}),
                 pdf::rule(),
                 pdf::text(QStringLiteral("Efectivo esperado en caja: %1").arg(money("activeBalance")),
                           pdf::font(14, true), kText)},
                6)));
    } else {
        doc.add(pdf::text(QStringLiteral("No hay sesión de caja activa."), pdf::font(11), kText));
    }

    const QVariantList closed = cashInfo.value(QStringLiteral("closedSessions")).toList();
    if (!closed.isEmpty()) {
        // keepNext 40 keeps this subtitle on the page where its table begins.
        doc.add(pdf::text(QStringLiteral("Sesiones Cerradas Recientes"), pdf::font(12, true), kText), 6, 40);
        pdf::Table table;
        table.headers = {QStringLiteral("Apertura"), QStringLiteral("Cierre"), QStringLiteral("Inicial"),
                         QStringLiteral("Ventas"), QStringLiteral("Retiros"), QStringLiteral("Balance")};
        // Relative widths: the two date columns get 1.3 shares each and the four amounts 1 each.
        table.widths = {1.3, 1.3, 1, 1, 1, 1};
        table.alignments = {Qt::AlignHCenter, Qt::AlignHCenter, Qt::AlignRight,
                            Qt::AlignRight,   Qt::AlignRight,   Qt::AlignRight};
        table.fontSize = 9;
        for (const QVariant& v : closed) {
            const QVariantMap entry = v.toMap();
            // Recovers the CashSession that getCashBalanceInfo stored with QVariant::fromValue; a
            // session without fechaCierre shows "-".
            const CashSession session = entry.value(QStringLiteral("session")).value<CashSession>();
            table.rows.append({_formatDatePdf(session.fechaApertura),
                               session.fechaCierre ? _formatDatePdf(*session.fechaCierre) : QStringLiteral("-"),
                               formatMoney(session.monto_inicial),
                               formatMoney(entry.value(QStringLiteral("ventas")).toDouble()),
                               formatMoney(entry.value(QStringLiteral("retiros")).toDouble()),
                               formatMoney(entry.value(QStringLiteral("balance")).toDouble())});
        }
        doc.addTable(table);
    }

    // The heading and chart appear only when some hour has data, so the chart's own empty notice
    // is not reached from this call.
    if (!byHour.isEmpty()) {
        _pdfSectionHeading(doc, QStringLiteral("Ventas por Hora"));
        _buildPdfBarChart(doc, byHour);
    }

    if (!topProducts.isEmpty()) {
        _pdfSectionHeading(doc, QStringLiteral("Top Productos"));
        pdf::Table table;
        table.headers = {QStringLiteral("#"), QStringLiteral("Producto"), QStringLiteral("Unidades"),
                         QStringLiteral("Total")};
        table.widths = {0.5, 4, 1.3, 1.5};
        table.alignments = {Qt::AlignHCenter, Qt::AlignLeft, Qt::AlignRight, Qt::AlignRight};
        table.fontSize = 10;
        for (int i = 0; i < topProducts.size(); ++i) {
            const QVariantMap& product = topProducts[i];
            const QVariant units = product.value(QStringLiteral("cantidad"));
            const QVariant amount = product.value(QStringLiteral("total"));
            // A missing "cantidad" or "total" shows as 0, and the row number is the list position
            // starting at 1.
            table.rows.append({QString::number(i + 1), textOr(product.value(QStringLiteral("nombre"))),
                               QString::number(units.isValid() ? units.toLongLong() : 0),
                               formatMoney(amount.isValid() ? amount.toDouble() : 0.0)});
        }
        // 10 points after the table leave room before the distribution bar.
        doc.addTable(table, 10);
        _buildPdfPieChart(doc, topProducts);
    }

    // Unlike the sections above, this section is added even when the range has no sales.
    _pdfSectionHeading(doc, QString::fromUtf8("Detalle de Ventas (Últimas 10)"));
    pdf::Table detailTable;
    detailTable.headers = {QStringLiteral("#"), QStringLiteral("Hora"), QStringLiteral("Total"),
                           QStringLiteral("Tipo Pago")};
    detailTable.widths = {0.6, 1.5, 2, 2};
    detailTable.alignments = {Qt::AlignHCenter, Qt::AlignHCenter, Qt::AlignRight, Qt::AlignHCenter};
    detailTable.fontSize = 9;
    for (int i = 0; i < detail.size(); ++i) {
        const Sale& sale = detail[i];
        // For a stamp laid out as date, one separator and then time, characters 11 to 15 are the
        // hour and minutes; shorter text is shown whole.
        const QString hora = sale.fecha.size() > 11 ? sale.fecha.mid(11, 5) : sale.fecha;
        detailTable.rows.append({QString::number(i + 1), hora, formatMoney(sale.total), sale.tipo_pago});
    }
    doc.addTable(detailTable);

    // What was given back in the period; the figures above are already net of it.
    const QList<SaleReturn> returns = SaleReturnRepository(db_).returnsInRange(from, to);
    // Added only when something was returned. The type "anulacion" is labelled Anulación and every
    // other type Devolución.
    if (!returns.isEmpty()) {
        _pdfSectionHeading(doc, QStringLiteral("Devoluciones y Anulaciones"));
        pdf::Table table;
        table.headers = {QStringLiteral("#"), QStringLiteral("Fecha"), QStringLiteral("Venta"), QStringLiteral("Tipo"),
                         QStringLiteral("Total"), QStringLiteral("Motivo")};
        table.widths = {0.6, 1.6, 1.2, 1.2, 1.2, 3};
        table.alignments = {Qt::AlignHCenter, Qt::AlignHCenter, Qt::AlignHCenter, Qt::AlignHCenter, Qt::AlignRight,
                            Qt::AlignLeft};
        table.fontSize = 9;
        for (const SaleReturn& r : returns)
            table.rows.append({QString::number(r.numero), _formatDatePdf(r.fecha), r.id_venta.left(8),
                               r.tipo == QLatin1String("anulacion") ? QStringLiteral("Anulación")
                                                                     : QStringLiteral("Devolución"),
                               formatMoney(r.total), r.motivo});
        doc.addTable(table);
    }

    // Every page is finished before the file is written, and the name is stamped with the export
    // clock.
    const QByteArray bytes = doc.finish();
    const QString name = QStringLiteral("ventas_%1.pdf").arg(reportFileStamp(_exportClock()));
    return writeReportFile(_documentsDirectory(), name, bytes);
}

QString ReportsService::exportDebtsPdf()
{
    requireGui();
    const QList<Debt> debts = _pendingDebts();
    const QString generated = _exportClock().now().toString(QStringLiteral("yyyy-MM-dd HH:mm"));
    // Totals are summed in whole cents with addCents, and the paid total is their difference.
    qint64 totalOriginal = 0, totalPendiente = 0;
    for (const Debt& debt : debts) {
        totalOriginal = addCents(totalOriginal, toCents(debt.monto_original));
        totalPendiente = addCents(totalPendiente, toCents(debt.monto_pendiente));
    }
    // Example: originals of 200 and 100 with 50 and 100 pending give 30000 and 15000 cents, so
    // 15000 cents paid.
    const qint64 totalAbonado = totalOriginal - totalPendiente;

    pdf::Document doc(QStringLiteral("Reporte de Deudas (Fiados)"));
    doc.add(pdf::text(QStringLiteral("Reporte de Deudas (Fiados)"), pdf::font(22, true), kText), 4);
    doc.add(pdf::text(QStringLiteral("Generado: %1").arg(generated), pdf::font(10), kLightGrey), 14);

    _pdfSummaryBoxes(doc, {{QStringLiteral("Total Original"), formatCents(totalOriginal)},
                           {QStringLiteral("Total Abonado"), formatCents(totalAbonado)},
                           {QStringLiteral("Total Pendiente"), formatCents(totalPendiente)}});

    // Per-client bars appear only when there are debts; the summary boxes and the table appear in
    // every case.
    if (!debts.isEmpty()) {
        _pdfSectionHeading(doc, QStringLiteral("Deuda por Cliente"));
        for (const Debt& debt : debts) {
            double share = 0;
            // Example: an original of 200 with 50 pending gives 0.75, drawn as 0.75 blue against
            // 0.25 grey and labelled "75% pagado". A non-positive original leaves 0, and the clamp
            // keeps the share within 0..1.
            if (debt.monto_original > 0)
                share = std::clamp((debt.monto_original - debt.monto_pendiente) / debt.monto_original, 0.0, 1.0);
            // Name at flex 3 against the pending amount at flex 2, bottom-aligned. Each client is
            // one block, so pages break between clients, never inside one.
            doc.add(pdf::column(
                        {pdf::row({pdf::RowItem{pdf::text(debt.nombreCliente, pdf::font(10, true), kText), 0, 3},
                                   pdf::RowItem{pdf::text(QStringLiteral("Pendiente: %1")
                                                              .arg(formatMoney(debt.monto_pendiente)),
                                                          pdf::font(9), kText, Qt::AlignRight),
                                                0, 2}},
                                  8, Qt::AlignBottom),
                         pdf::bar({{share, kBlue}, {1.0 - share, kTrack}}, 6, 3),
                         pdf::text(QStringLiteral("%1% pagado").arg(QString::number(share * 100, 'f', 0)),
                                   pdf::font(8), kGrey)},
                        3),
                    10);
        }
    }

    pdf::Table table;
    table.headers = {QStringLiteral("#"), QStringLiteral("Cliente"), QStringLiteral("Original"),
                     QStringLiteral("Abonado"), QStringLiteral("Pendiente"), QStringLiteral("% Pagado")};
    table.widths = {0.5, 3, 1.4, 1.4, 1.4, 1.5};
    table.alignments = {Qt::AlignHCenter, Qt::AlignLeft, Qt::AlignRight, Qt::AlignRight, Qt::AlignRight,
                        Qt::AlignRight};
    table.fontSize = 10;
    // The percentage column comes from porcentajePagado rather than from the bar share, while
    // Abonado is again computed in exact cents.
    for (int i = 0; i < debts.size(); ++i) {
        const Debt& debt = debts[i];
        table.rows.append({QString::number(i + 1), debt.nombreCliente, formatMoney(debt.monto_original),
                           formatCents(toCents(debt.monto_original) - toCents(debt.monto_pendiente)),
                           formatMoney(debt.monto_pendiente),
                           QString::number(debt.porcentajePagado(), 'f', 0) + QLatin1Char('%')});
    }
    doc.addTable(table);

    const QByteArray bytes = doc.finish();
    const QString name = QStringLiteral("deudas_%1.pdf").arg(reportFileStamp(_exportClock()));
    return writeReportFile(_documentsDirectory(), name, bytes);
}
