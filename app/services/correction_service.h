#pragma once

#include "models/cash_movement.h"
#include "repositories/sale_return_repository.h"

#include <QList>
#include <QPair>
#include <QString>

#include <optional>

class ProviderContainer;

// Who undoes a sale and why. A cashier's correction names the administrator who typed their
// password for it; an administrator's names the administrator.
struct CorrectionRequest {
    QString saleId;
    QString userId;
    QString authorizerId;
    QString motivo;
};

// Units of one sale line to give back.
struct ReturnRequestLine {
    QString idItem;
    qint64 cantidad = 0;
};

// Everything a correction stored, for the screens and a ticket printer.
struct SaleCorrection {
    SaleReturn record;                      // the numbered return or void with its lines
    std::optional<CashMovement> movement;   // money out of the register (cash) or a card reversal
    qint64 rebajaFiadoCents = 0;            // taken off the credit account
    qint64 efectivoCents = 0;               // given back in cash
    QList<QPair<QString, qint64>> stock;    // product id -> units back on the shelf
};

// Voids and returns. Each is one transaction: the numbered return, its lines, the stock put
// back, the refund by the sale's own payment type and the activity log entry.
class CorrectionService {
public:
    explicit CorrectionService(ProviderContainer& providers) : providers_(providers) {}

    // "Anular venta": gives back everything not yet returned and marks the sale voided; a sale
    // whose every unit came back already is refused.
    SaleCorrection voidSale(const CorrectionRequest& request);
    // "Devolución" of chosen lines and units; never more of a line than was sold and not yet returned.
    SaleCorrection returnItems(const CorrectionRequest& request, const QList<ReturnRequestLine>& lines);

private:
    SaleCorrection apply(const CorrectionRequest& request, const QString& tipo,
                         const std::optional<QList<ReturnRequestLine>>& chosen);
    void afterCorrection(const SaleCorrection& correction);

    ProviderContainer& providers_;
};
