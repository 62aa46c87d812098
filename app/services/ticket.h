#pragma once

#include "services/escpos.h"

#include <QList>
#include <QString>

// A printed document of the till (a sale's ticket, a closing, a test page) as rows of kinds,
// laid out for the paper's width only when it is printed or saved.
struct Ticket {
    struct Row {
        enum class Kind { Title, Center, Pair, Item, Total, Rule, Blank, Text };
        Kind kind = Kind::Blank;
        QString left;
        QString right;
        // Item rows: quantity, unit price and amount.
        qint64 cantidad = 0;
        qint64 precioCents = 0;
        qint64 importeCents = 0;
    };
    QList<Row> rows;
    // What the document is called in notices and as a PDF file name ("Ticket 42").
    QString name;

    // Bold, double height, centred.
    Ticket& title(const QString& text);
    Ticket& center(const QString& text);
    // Left-aligned, wrapped at blanks over as many lines as it needs (a reason, a note).
    Ticket& text(const QString& text);
    // A label on the left, its value on the right.
    Ticket& pair(const QString& label, const QString& value);
    Ticket& amount(const QString& label, qint64 cents);
    // Bold and double height: the figure the customer looks for.
    Ticket& total(const QString& label, qint64 cents);
    Ticket& item(const QString& nombre, qint64 cantidad, qint64 precioCents, qint64 importeCents);
    Ticket& rule();
    Ticket& blank();
};

// One printed line: its text fits the width exactly or is shorter.
struct TicketLine {
    QString text;
    escpos::Align align = escpos::Align::Left;
    bool bold = false;
    bool big = false;
    bool operator==(const TicketLine&) const = default;
};

// Paper widths in characters: 58 mm and 80 mm rolls.
inline constexpr int kNarrowColumns = 32;
inline constexpr int kWideColumns = 48;

// The ticket as lines of at most columns characters (escpos::printable text).
QList<TicketLine> layoutTicket(const Ticket& ticket, int columns);

// The print job: reset, code page, an optional drawer pulse, the lines, and the cut.
QByteArray ticketBytes(const Ticket& ticket, int columns, escpos::CodePage page, bool drawerPulse);

// The same lines as a PDF the width of the roll, in a fixed-width font. Refuses with a Spanish
// message when the file cannot be written.
void writeTicketPdf(const Ticket& ticket, int columns, const QString& path);
