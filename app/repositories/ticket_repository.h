#pragma once

#include "models/sale.h"
#include "repositories/sale_return_repository.h"

#include <QString>

#include <optional>

class Clock;
class DatabaseHelper;

// What a reprinted ticket needs beyond the sale itself.
struct SaleTicketRecord {
    Sale sale;
    std::optional<qint64> numero; // none for sales stored before tickets were numbered
    QString cajero;               // the seller's name; empty when the user is gone
    bool anulada = false;         // voided since
    // A sale on credit: the account's customer and what it owes now.
    QString cliente;
    std::optional<double> pendiente;
};

// What a void's or return's ticket prints besides the stored correction.
struct CorrectionTicketRecord {
    SaleReturn correction;                 // with its lines
    std::optional<qint64> numeroTicket;    // the sale's ticket number; none for sales never numbered
    QString fechaVenta;                    // the sale's stamp
    QString realizo;                       // who did it; empty when the user is gone
    QString autorizo;                      // the administrator who authorized it
    qint64 efectivoCents = 0;              // what left the drawer in cash
    // A sale on credit: the account's customer and what it owes now.
    QString cliente;
    std::optional<double> pendiente;
};

// A closed session's figures as its closing ticket prints them.
struct ClosingRecord {
    QString sessionId;
    std::optional<qint64> numero; // none for closings made before they were numbered
    QString fechaApertura;
    QString fechaCierre;
    QString cerradoPor;           // empty when not recorded
    double montoInicial = 0;
    double cobrosEfectivo = 0;    // cash sales and cash payments on credit accounts
    double cobrosTarjeta = 0;
    double fiadoOtorgado = 0;     // sales on credit
    double fiadoCobrado = 0;      // payments on credit accounts, cash and card
    double salidas = 0;
    double esperado = 0;          // the expected cash stored at closing
};

// The reads behind reprinted tickets.
class TicketRepository {
public:
    TicketRepository(DatabaseHelper& db, Clock& clock) : db_(db), clock_(clock) {}

    std::optional<SaleTicketRecord> saleTicket(const QString& saleId);
    // A stored void or return; none when it is missing.
    std::optional<CorrectionTicketRecord> correctionTicket(const QString& returnId);
    // A closed session's record; none when the session is missing or still open.
    std::optional<ClosingRecord> closing(const QString& sessionId);

private:
    DatabaseHelper& db_;
    Clock& clock_;
};
