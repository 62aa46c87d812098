#pragma once

#include "models/debt.h"
#include "models/sale.h"
#include "repositories/sales_repository.h"

#include <QString>

class ProviderContainer;

// Which credit account a sale on credit goes to: a new one for a named customer, or an
// existing one by id.
struct CreditAccountChoice {
    bool existing = false;
    QString nombreCliente; // new account
    QString debtId;        // existing account

    static CreditAccountChoice newAccount(const QString& nombreCliente) { return {false, nombreCliente, {}}; }
    static CreditAccountChoice existingAccount(const QString& debtId) { return {true, {}, debtId}; }
};

struct CreditSaleResult {
    Sale sale;
    Debt debt; // the account as it stands after the charge
};

// Turns the cart of a sales account into a recorded sale.
class SalesService {
public:
    explicit SalesService(ProviderContainer& providers) : providers_(providers) {}

    // Checks, in order: a signed-in user, an open register, a non-empty cart, and the stock
    // recorded in each line. Then stores the sale, empties the cart and reloads the product
    // list and the session's movements.
    Sale processSale(int account, const QString& tipoPago);

    // A sale on credit: the same checks, then the "fiado" sale, its lines, the stock
    // decrements and the new or extended credit account are stored in one transaction, so a
    // failure leaves neither the sale nor the debt, and the cart as it was.
    CreditSaleResult processCreditSale(int account, const CreditAccountChoice& choice);

private:
    struct Checked;
    Checked check(int account);
    void afterSale(int account, const QString& sessionId, const Sale& sale,
                   const std::optional<CashMovement>& movement);

    ProviderContainer& providers_;
};
