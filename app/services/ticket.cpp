#include "services/ticket.h"

#include "core/errors.h"
#include "core/format.h"

#include <QFile>
#include <QFont>
#include <QFontMetricsF>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>

Ticket& Ticket::title(const QString& text)
{
    rows.append({Row::Kind::Title, text, {}});
    return *this;
}

Ticket& Ticket::center(const QString& text)
{
    rows.append({Row::Kind::Center, text, {}});
    return *this;
}

Ticket& Ticket::text(const QString& text)
{
    rows.append({Row::Kind::Text, text, {}});
    return *this;
}

Ticket& Ticket::pair(const QString& label, const QString& value)
{
    rows.append({Row::Kind::Pair, label, value});
    return *this;
}

Ticket& Ticket::amount(const QString& label, qint64 cents)
{
    return pair(label, formatCents(cents));
}

Ticket& Ticket::total(const QString& label, qint64 cents)
{
    rows.append({Row::Kind::Total, label, formatCents(cents)});
    return *this;
}

Ticket& Ticket::item(const QString& nombre, qint64 cantidad, qint64 precioCents, qint64 importeCents)
{
    Row row{Row::Kind::Item, nombre, {}};
    row.cantidad = cantidad;
    row.precioCents = precioCents;
    row.importeCents = importeCents;
    rows.append(row);
    return *this;
}

Ticket& Ticket::rule()
{
    rows.append({Row::Kind::Rule, {}, {}});
    return *this;
}

Ticket& Ticket::blank()
{
    rows.append({Row::Kind::Blank, {}, {}});
    return *this;
}

namespace {

QString cut(const QString& text, int columns)
{
    return text.size() <= columns ? text : text.left(qMax(0, columns));
}

// The label cut so the value keeps its place on the right; a value wider than the line
// goes on a line of its own.
QList<QString> pairLines(const QString& left, const QString& right, int columns)
{
    if (right.size() + 1 >= columns)
        return {cut(left, columns), right.size() > columns ? cut(right, columns) : right.rightJustified(columns)};
    const QString label = cut(left, columns - right.size() - 1);
    return {label + QString(columns - label.size() - right.size(), QLatin1Char(' ')) + right};
}

// Words kept whole while they fit a line; a word wider than the paper is cut into pieces.
QList<QString> wrapLines(const QString& text, int columns)
{
    QList<QString> lines;
    QString line;
    for (QString word : text.split(QLatin1Char(' '), Qt::SkipEmptyParts)) {
        if (!line.isEmpty() && line.size() + 1 + word.size() <= columns) {
            line += QLatin1Char(' ') + word;
            continue;
        }
        if (!line.isEmpty()) lines.append(line);
        while (word.size() > columns) {
            lines.append(word.left(columns));
            word = word.mid(columns);
        }
        line = word;
    }
    if (!line.isEmpty() || lines.isEmpty()) lines.append(line);
    return lines;
}

QString figure(qint64 cents)
{
    return formatCents(cents).mid(1); // the "$" is in the column heading's place
}

} // namespace

QList<TicketLine> layoutTicket(const Ticket& ticket, int columns)
{
    using escpos::Align;
    using Kind = Ticket::Row::Kind;
    QList<TicketLine> lines;
    for (const Ticket::Row& row : ticket.rows) {
        const QString left = escpos::printable(row.left);
        const QString right = escpos::printable(row.right);
        switch (row.kind) {
        case Kind::Title:
            lines.append({cut(left, columns), Align::Center, true, true});
            break;
        case Kind::Center:
            lines.append({cut(left, columns), Align::Center});
            break;
        case Kind::Pair:
            for (const QString& text : pairLines(left, right, columns)) lines.append({text});
            break;
        case Kind::Total:
            for (const QString& text : pairLines(left, right, columns)) lines.append({text, Align::Left, true, true});
            break;
        case Kind::Text:
            for (const QString& text : wrapLines(left, columns)) lines.append({text});
            break;
        case Kind::Rule:
            lines.append({QString(columns, QLatin1Char('-'))});
            break;
        case Kind::Blank:
            lines.append({QString()});
            break;
        case Kind::Item: {
            const QString qty = QString::number(row.cantidad);
            const QString price = figure(row.precioCents);
            const QString amount = figure(row.importeCents);
            // Wide paper: name, quantity, price and amount on one line while the figures fit
            // their columns; otherwise the name on its own line and the figures below it.
            const int nameWidth = columns - 5 - 10 - 11;
            if (columns >= kWideColumns && qty.size() <= 4 && price.size() <= 9 && amount.size() <= 10) {
                lines.append({cut(left, nameWidth).leftJustified(nameWidth) + qty.rightJustified(5) +
                              price.rightJustified(10) + amount.rightJustified(11)});
            } else {
                lines.append({cut(left, columns)});
                const QString figures = QStringLiteral("  %1 x %2").arg(qty, price);
                if (figures.size() + 1 + amount.size() <= columns) {
                    for (const QString& text : pairLines(figures, amount, columns)) lines.append({text});
                } else { // figures no paper is wide enough for: each on a line of its own
                    lines.append({cut(figures, columns)});
                    lines.append({amount.rightJustified(columns)});
                }
            }
            break;
        }
        }
    }
    return lines;
}

QByteArray ticketBytes(const Ticket& ticket, int columns, escpos::CodePage page, bool drawerPulse)
{
    escpos::Builder b(page);
    if (drawerPulse) b.drawerPulse(); // the drawer opens while the ticket prints
    escpos::Align align = escpos::Align::Left;
    bool bold = false;
    bool big = false;
    for (const TicketLine& line : layoutTicket(ticket, columns)) {
        // Only changes are sent, and every line leaves the printer as the next one needs it.
        if (line.align != align) b.align(align = line.align);
        if (line.bold != bold) b.bold(bold = line.bold);
        if (line.big != big) b.doubleHeight(big = line.big);
        b.text(line.text).newline();
    }
    if (align != escpos::Align::Left) b.align(escpos::Align::Left);
    if (bold) b.bold(false);
    if (big) b.doubleHeight(false);
    b.feed(3).cut();
    return b.bytes();
}

void writeTicketPdf(const Ticket& ticket, int columns, const QString& path)
{
    const QList<TicketLine> lines = layoutTicket(ticket, columns);
    // 58 mm or 80 mm paper with 4 mm margins; each line 4 mm (8 mm when double height).
    const double widthMm = columns >= kWideColumns ? 80.0 : 58.0;
    const double marginMm = 4.0;
    double heightMm = 2 * marginMm;
    for (const TicketLine& line : lines) heightMm += line.big ? 8.0 : 4.0;
    const QString partial = path + QStringLiteral(".part");
    {
        QPdfWriter writer(partial);
        writer.setResolution(300);
        writer.setPageSize(QPageSize(QSizeF(widthMm, heightMm), QPageSize::Millimeter, QString(), QPageSize::ExactMatch));
        writer.setPageMargins(QMarginsF(0, 0, 0, 0));
        writer.setTitle(QStringLiteral("Ticket"));
        QPainter painter;
        if (!painter.begin(&writer))
            throw AppException(QStringLiteral("No se pudo crear el PDF: %1").arg(path));
        const double dotsPerMm = writer.resolution() / 25.4;
        QFont font(QStringLiteral("DejaVu Sans Mono"));
        font.setStyleHint(QFont::Monospace);
        // The font size that makes the line's columns fill the paper between the margins.
        font.setPixelSize(100);
        const double advance = QFontMetricsF(font, &writer).horizontalAdvance(QLatin1Char('M'));
        const double textWidth = (widthMm - 2 * marginMm) * dotsPerMm;
        font.setPixelSize(qMax(1, int(100 * textWidth / (advance * columns))));
        double y = marginMm * dotsPerMm;
        for (const TicketLine& line : lines) {
            QFont lineFont = font;
            lineFont.setBold(line.bold);
            painter.setFont(lineFont);
            const double height = (line.big ? 8.0 : 4.0) * dotsPerMm;
            const QRectF box(marginMm * dotsPerMm, y, textWidth, height);
            const Qt::Alignment align = line.align == escpos::Align::Center  ? Qt::AlignHCenter
                                        : line.align == escpos::Align::Right ? Qt::AlignRight
                                                                             : Qt::AlignLeft;
            if (line.big) {
                // Double height as the printer does it: the same width, twice as tall.
                painter.save();
                painter.translate(box.topLeft());
                painter.scale(1.0, 2.0);
                painter.drawText(QRectF(0, 0, box.width(), box.height() / 2), align | Qt::AlignVCenter, line.text);
                painter.restore();
            } else {
                painter.drawText(box, align | Qt::AlignVCenter, line.text);
            }
            y += height;
        }
        if (!painter.end()) throw AppException(QStringLiteral("No se pudo crear el PDF: %1").arg(path));
    }
    // Written whole, then renamed over: a half-written ticket never stands under the name.
    QFile::remove(path);
    if (!QFile::rename(partial, path)) {
        QFile::remove(partial);
        throw AppException(QStringLiteral("No se pudo guardar el PDF: %1").arg(path));
    }
}
