#pragma once

#include <QByteArray>
#include <QString>

// The command bytes of thermal receipt printers (ESC/POS), written by hand: the set is small
// and the bytes are the contract with the printer.
namespace escpos {

// The single-byte character tables a printer can be switched to; printers differ in which
// ones they hold, so the shop chooses.
enum class CodePage { Pc858, Wpc1252 };

// The printer's number for the table (the argument of "ESC t").
quint8 codePageNumber(CodePage page);

// The text as it will print, one column per character: composed, control characters as
// blanks (so a product's name can never send a command to the printer), leftover marks
// dropped, a character beyond the basic plane as "?".
QString printable(const QString& text);

// printable(text) as one byte per character in that table. A character the table lacks becomes its
// plain letter ("ő" -> "o") or "?".
QByteArray encode(const QString& text, CodePage page);

enum class Align { Left, Center, Right };

// Builds one print job. It starts by resetting the printer and selecting the code page, so
// a job never depends on what the job before left set.
class Builder {
public:
    explicit Builder(CodePage page);

    Builder& align(Align align);
    Builder& bold(bool on);
    Builder& doubleHeight(bool on);
    // The text encoded for the page, without a line feed.
    Builder& text(const QString& text);
    Builder& newline();
    Builder& feed(int lines);
    // Feeds past the tear bar and cuts the paper, leaving a hinge (partial cut).
    Builder& cut();
    // A pulse on the drawer port (pin 2): 50 ms on, 500 ms off.
    Builder& drawerPulse();

    const QByteArray& bytes() const { return bytes_; }

private:
    CodePage page_;
    QByteArray bytes_;
};

} // namespace escpos
