#pragma once

#include "services/correction_service.h"

#include <functional>

class AppDialog;
class ProviderContainer;
class QWidget;

enum class CorrectionKind { Void, Return };

// "Anular venta" (everything not yet returned) or "Devolución" (units typed per line) of one
// sale, opened on "Cancelar". The reason is required; anyone but an administrator also types
// an administrator's user and password. onDone runs with what was stored once the dialog has
// closed. Returns null, after saying why, when the sale cannot be corrected.
AppDialog* openCorrectionDialog(QWidget* parent, ProviderContainer& container, const QString& saleId,
                                CorrectionKind kind, std::function<void(const SaleCorrection&)> onDone = {});

// What a correction's notice says: "Venta anulada (Devolución #3): $32.25 en efectivo".
QString correctionNotice(const SaleCorrection& correction);
