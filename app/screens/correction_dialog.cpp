/*
 * Builds the modal dialog that voids a sale or returns some of its units, and formats the notice
 * for a stored correction. openCorrectionDialog first reads the sale row and its returnable lines,
 * and shows a red notice and returns null when the read fails, the sale is missing, it is already
 * voided or nothing is left to return. Otherwise it builds the dialog, adding per-line unit fields
 * only for returns. On confirm it checks the reason and the typed units, then hands the request to
 * AdminApproval, whose callback stores the correction, tells the ticket provider, closes the
 * dialog and calls onDone.
 */
#include "screens/correction_dialog.h"

#include "core/amount.h"
#include "core/database/database_helper.h"
#include "core/errors.h"
#include "core/format.h"
#include "providers/provider_container.h"
#include "repositories/sale_return_repository.h"
#include "services/ticket_service.h"
#include "widgets/admin_approval.h"
#include "widgets/app_dialog.h"
#include "widgets/app_theme.h"
#include "widgets/notice.h"

#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

#include <algorithm>

namespace {

// Plain text format keeps the caption from being read as rich text.
QLabel* caption(const QString& text, QWidget* parent)
{
    auto* label = new QLabel(text, parent);
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(true);
    theme::setRole(label, "fieldLabel");
    return label;
}

// Anything other than "tarjeta" or "fiado", an empty value included, reads as a cash refund.
QString methodText(const QString& tipoPago)
{
    if (tipoPago == QLatin1String("tarjeta")) return QStringLiteral("a la tarjeta");
    if (tipoPago == QLatin1String("fiado")) return QStringLiteral("al fiado");
    return QStringLiteral("en efectivo");
}

} // namespace

// Example: a cash "anulacion" numbered 3 for 32.25 reads "Venta anulada (Devolución #3): $32.25 en
// efectivo"; any other tipo gets the "Devolución #3 registrada" wording.
QString correctionNotice(const SaleCorrection& c)
{
    const bool voided = c.record.tipo == QLatin1String("anulacion");
    QString text = (voided ? QStringLiteral("Venta anulada (Devolución #%1): %2")
                           : QStringLiteral("Devolución #%1 registrada: %2"))
                       .arg(c.record.numero)
                       .arg(formatMoney(c.record.total));
    // A refund against "fiado" lowers the debt by the total; a cash part is added only when
    // efectivoCents is positive.
    if (c.record.metodo_reembolso == QLatin1String("fiado")) {
        text += QStringLiteral(" menos en el fiado");
        if (c.efectivoCents > 0) text += QStringLiteral(", %1 en efectivo").arg(formatCents(c.efectivoCents));
    } else {
        text += QLatin1Char(' ') + methodText(c.record.metodo_reembolso);
    }
    return text;
}

AppDialog* openCorrectionDialog(QWidget* parent, ProviderContainer& container, const QString& saleId,
                                CorrectionKind kind, std::function<void(const SaleCorrection&)> onDone)
{
    QList<ReturnableLine> lines;
    QList<Row> sale;
    // Both reads share one try, so any std::exception shows an error notice and no dialog is
    // built.
    try {
        Database& db = container.databaseHelper().database();
        sale = db.query(QStringLiteral("SELECT total, tipo_pago, anulada FROM sales WHERE id = ?"), {saleId});
        lines = SaleReturnRepository::returnableLines(db, saleId);
    } catch (const std::exception& e) {
        showErrorNotice(parent, e);
        return nullptr;
    }
    if (sale.isEmpty()) {
        showNotice(parent, QStringLiteral("La venta no existe"), NoticeColor::Red);
        return nullptr;
    }
    // Any non-zero value in anulada counts as already voided.
    if (sale.first().value(QStringLiteral("anulada")).toLongLong() != 0) {
        showNotice(parent, QStringLiteral("La venta ya está anulada"), NoticeColor::Red);
        return nullptr;
    }
    // none_of is true on an empty list too, so a sale without lines is refused the same way.
    if (std::none_of(lines.cbegin(), lines.cend(), [](const ReturnableLine& l) { return l.restante() > 0; })) {
        showNotice(parent, QStringLiteral("No queda nada por devolver de esta venta"), NoticeColor::Red);
        return nullptr;
    }
    const bool voiding = kind == CorrectionKind::Void;
    auto* dialog = new AppDialog(parent, voiding ? QStringLiteral("Anular venta") : QStringLiteral("Devolución"),
                                 voiding ? QStringLiteral("Anular venta") : QStringLiteral("Registrar devolución"),
                                 AppDialog::Tone::Danger);
    dialog->setObjectName(voiding ? QStringLiteral("voidSaleDialog") : QStringLiteral("returnDialog"));
    QVBoxLayout* body = dialog->body();
    const QString tipoPago = sale.first().value(QStringLiteral("tipo_pago")).toString();
    auto* summary = new QLabel(QStringLiteral("Venta #%1 — %2 (%3). El reembolso va %4.")
                                   .arg(saleId.left(8), formatMoney(sale.first().value(QStringLiteral("total")).toDouble()),
                                        tipoPago, methodText(tipoPago)),
                               dialog);
    summary->setObjectName(QStringLiteral("correctionSummary"));
    summary->setWordWrap(true);
    body->addWidget(summary);

    // One units field per line with something left to return.
    QList<QPair<ReturnableLine, QLineEdit*>> unitFields;
    // A void builds no unit fields, so unitFields stays empty and the confirm step never fills
    // chosen.
    if (!voiding) {
        auto* grid = new QGridLayout;
        grid->setHorizontalSpacing(10);
        int row = 0;
        for (const ReturnableLine& line : lines) {
            // Fully returned lines get no row; the earlier check guarantees at least one row here.
            if (line.restante() <= 0) continue;
            auto* name = new QLabel(QStringLiteral("%1 (quedan %2)").arg(line.nombre_producto).arg(line.restante()),
                                    dialog);
            name->setTextFormat(Qt::PlainText);
            auto* units = new QLineEdit(dialog);
            units->setObjectName(QStringLiteral("units:") + line.id_item);
            units->setAccessibleName(QStringLiteral("Unidades a devolver de ") + line.nombre_producto);
            units->setPlaceholderText(QStringLiteral("0"));
            units->setMaximumWidth(90);
            name->setBuddy(units);
            grid->addWidget(name, row, 0);
            grid->addWidget(units, row, 1);
            unitFields.append({line, units});
            ++row;
        }
        body->addWidget(caption(QStringLiteral("Unidades a devolver"), dialog));
        body->addLayout(grid);
    }
    body->addWidget(caption(QStringLiteral("Motivo"), dialog));
    auto* reason = new QLineEdit(dialog);
    reason->setObjectName(QStringLiteral("correctionReason"));
    reason->setAccessibleName(QStringLiteral("Motivo"));
    reason->setMaxLength(200);
    body->addWidget(reason);
    auto* approval = new AdminApproval(dialog, container);
    QList<QWidget*> fields;
    for (const auto& [line, field] : unitFields) fields << field;
    approval->setTabOrder(fields << reason);

    // The QPointer goes null if the dialog is destroyed before the approval callback runs, so the
    // callback checks it before touching the dialog.
    QPointer<AppDialog> guard(dialog);
    // Every path returns false, so the dialog stays open; only the approval callback closes it.
    dialog->setOnConfirm([=, &container]() -> bool {
        // While an approval is running, further presses are ignored instead of starting a second
        // one.
        if (approval->busy()) return false;
        const QString motivo = reason->text().trimmed();
        if (motivo.isEmpty()) {
            showNotice(dialog, QStringLiteral("El motivo es obligatorio"), NoticeColor::Red);
            reason->setFocus();
            return false;
        }
        QList<ReturnRequestLine> chosen;
        for (const auto& [line, field] : unitFields) {
            const QString typed = field->text().trimmed();
            if (typed.isEmpty()) continue;
            // Example: with 3 left, typing 5 or text parseCount rejects stops here with "quedan
            // 3"; typing 0 passes but adds nothing.
            const std::optional<qint64> units = parseCount(typed);
            if (!units || *units > line.restante()) {
                showNotice(dialog, QStringLiteral("Cantidad no válida para \"%1\" (quedan %2)")
                                       .arg(line.nombre_producto).arg(line.restante()),
                           NoticeColor::Red);
                field->setFocus();
                return false;
            }
            if (*units > 0) chosen.append({line.id_item, *units});
        }
        // A return needs at least one positive count; first() is safe because a return always has
        // a row.
        if (!voiding && chosen.isEmpty()) {
            showNotice(dialog, QStringLiteral("Elija qué devolver"), NoticeColor::Red);
            unitFields.first().second->setFocus();
            return false;
        }
        // On failure the dialog stays open with an error notice; onDone still runs after a stored
        // correction even when the dialog is gone.
        approval->run([=, &container](const QString& userId, const QString& authorizerId) {
            SaleCorrection done;
            try {
                const CorrectionRequest request{saleId, userId, authorizerId, motivo};
                done = voiding ? container.correctionProvider().voidSale(request)
                               : container.correctionProvider().returnItems(request, chosen);
            } catch (const std::exception& e) {
                if (guard) showErrorNotice(guard, e);
                return;
            }
            // Stored first; its ticket and the drawer follow on their own thread.
            container.ticketProvider().correctionCompleted(done);
            if (guard) guard->accept();
            if (onDone) onDone(done);
        });
        return false; // closed by the approval once the correction is stored
    });
    dialog->setFocusCancelOnOpen(true);
    dialog->openModal();
    return dialog;
}
