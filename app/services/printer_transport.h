#pragma once

#include "services/escpos.h"

#include <QByteArray>
#include <QString>

// Where tickets go and how they look. Stored in the settings table.
struct PrinterSettings {
    enum class Kind {
        Ninguna,     // nothing is printed
        Red,         // a printer on the network: "host" or "host:port" (9100 by default)
        Dispositivo, // a device file, such as /dev/usb/lp0
        Cola,        // a system printer queue, sent raw
        Pdf,         // no printer: each ticket is saved as a PDF in carpetaPdf
    };
    Kind kind = Kind::Ninguna;
    QString direccion;
    int columnas = 48;
    escpos::CodePage codePage = escpos::CodePage::Pc858;
    bool imprimirTicket = false; // after every sale
    bool abrirCajon = false;     // a drawer pulse on cash sales, opening, withdrawals and closing
    QString carpetaPdf;          // where "Guardar ticket en PDF" writes
    bool operator==(const PrinterSettings&) const = default;
};

inline constexpr quint16 kDefaultPrinterPort = 9100;
// No write to a printer waits longer than this.
inline constexpr int kPrinterTimeoutMs = 3000;

// Refuses, with the Spanish reason, settings a printer could not be reached with: a blank or
// malformed address for the kind, a port out of range, a device path that is not absolute, a
// queue name the system would read as an option, a width other than 32 or 48.
void validatePrinterSettings(const PrinterSettings& settings);

// Host and port of a network address ("192.168.1.50", "impresora:9100", "[fe80::1]:9100").
// Refuses a malformed one.
struct PrinterHost {
    QString host;
    quint16 port = kDefaultPrinterPort;
};
PrinterHost parsePrinterHost(const QString& address);

// Sends the bytes to the printer the settings name, waiting at most timeoutMs in all; refuses
// with a Spanish message when the printer cannot be reached, refuses the bytes or does not
// take them in time. Blocks: call it off the window's thread. A device file is opened for
// writing only and never created.
void sendToPrinter(const PrinterSettings& settings, const QByteArray& bytes, int timeoutMs = kPrinterTimeoutMs);
