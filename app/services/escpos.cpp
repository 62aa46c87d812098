/*
 * Turns Unicode text into bytes of a single-byte printer code page and builds ESC/POS jobs from
 * them. Text goes through printable and then byteOf, one character at a time: each character is
 * kept as ASCII, swapped for a plain sign, looked up in the reverse of the chosen page's table, or
 * cut down to the base letter of its decomposition, and otherwise printed as '?'. The reverse
 * tables are built once, on first use, and every call shares them. Builder appends commands to one
 * buffer in call order, so a setting such as bold applies to all text appended after it until it
 * is turned off.
 */
#include "services/escpos.h"

#include <QHash>

namespace escpos {
namespace {

// Unicode of bytes 0x80 to 0xFF; 0 where the table has no character.
constexpr char16_t kPc858[128] = {
    0x00C7, 0x00FC, 0x00E9, 0x00E2, 0x00E4, 0x00E0, 0x00E5, 0x00E7,
    0x00EA, 0x00EB, 0x00E8, 0x00EF, 0x00EE, 0x00EC, 0x00C4, 0x00C5,
    0x00C9, 0x00E6, 0x00C6, 0x00F4, 0x00F6, 0x00F2, 0x00FB, 0x00F9,
    0x00FF, 0x00D6, 0x00DC, 0x00F8, 0x00A3, 0x00D8, 0x00D7, 0x0192,
    0x00E1, 0x00ED, 0x00F3, 0x00FA, 0x00F1, 0x00D1, 0x00AA, 0x00BA,
    0x00BF, 0x00AE, 0x00AC, 0x00BD, 0x00BC, 0x00A1, 0x00AB, 0x00BB,
    0x2591, 0x2592, 0x2593, 0x2502, 0x2524, 0x00C1, 0x00C2, 0x00C0,
    0x00A9, 0x2563, 0x2551, 0x2557, 0x255D, 0x00A2, 0x00A5, 0x2510,
    0x2514, 0x2534, 0x252C, 0x251C, 0x2500, 0x253C, 0x00E3, 0x00C3,
    0x255A, 0x2554, 0x2569, 0x2566, 0x2560, 0x2550, 0x256C, 0x00A4,
    0x00F0, 0x00D0, 0x00CA, 0x00CB, 0x00C8, 0x20AC, 0x00CD, 0x00CE,
    0x00CF, 0x2518, 0x250C, 0x2588, 0x2584, 0x00A6, 0x00CC, 0x2580,
    0x00D3, 0x00DF, 0x00D4, 0x00D2, 0x00F5, 0x00D5, 0x00B5, 0x00FE,
    0x00DE, 0x00DA, 0x00DB, 0x00D9, 0x00FD, 0x00DD, 0x00AF, 0x00B4,
    0x0000, 0x00B1, 0x2017, 0x00BE, 0x00B6, 0x00A7, 0x00F7, 0x00B8,
    0x00B0, 0x00A8, 0x00B7, 0x00B9, 0x00B3, 0x00B2, 0x25A0, 0x0000,
};

// Same layout as kPc858: index i stands for byte 0x80 + i, and a 0 keeps that byte out of the
// reverse lookup.
constexpr char16_t kWpc1252[128] = {
    0x20AC, 0x0000, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
    0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0x0000, 0x017D, 0x0000,
    0x0000, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
    0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x0000, 0x017E, 0x0178,
    0x0000, 0x00A1, 0x00A2, 0x00A3, 0x00A4, 0x00A5, 0x00A6, 0x00A7,
    0x00A8, 0x00A9, 0x00AA, 0x00AB, 0x00AC, 0x0000, 0x00AE, 0x00AF,
    0x00B0, 0x00B1, 0x00B2, 0x00B3, 0x00B4, 0x00B5, 0x00B6, 0x00B7,
    0x00B8, 0x00B9, 0x00BA, 0x00BB, 0x00BC, 0x00BD, 0x00BE, 0x00BF,
    0x00C0, 0x00C1, 0x00C2, 0x00C3, 0x00C4, 0x00C5, 0x00C6, 0x00C7,
    0x00C8, 0x00C9, 0x00CA, 0x00CB, 0x00CC, 0x00CD, 0x00CE, 0x00CF,
    0x00D0, 0x00D1, 0x00D2, 0x00D3, 0x00D4, 0x00D5, 0x00D6, 0x00D7,
    0x00D8, 0x00D9, 0x00DA, 0x00DB, 0x00DC, 0x00DD, 0x00DE, 0x00DF,
    0x00E0, 0x00E1, 0x00E2, 0x00E3, 0x00E4, 0x00E5, 0x00E6, 0x00E7,
    0x00E8, 0x00E9, 0x00EA, 0x00EB, 0x00EC, 0x00ED, 0x00EE, 0x00EF,
    0x00F0, 0x00F1, 0x00F2, 0x00F3, 0x00F4, 0x00F5, 0x00F6, 0x00F7,
    0x00F8, 0x00F9, 0x00FA, 0x00FB, 0x00FC, 0x00FD, 0x00FE, 0x00FF,
};

// Inverts a page table into character -> byte. Index i becomes byte 0x80 + i, so index 5 gives
// 0x85. Zero entries are skipped, so no character is ever sent as a byte the table leaves empty.
QHash<char16_t, char> reverse(const char16_t (&table)[128])
{
    QHash<char16_t, char> bytes;
    for (int i = 0; i < 128; ++i)
        if (table[i]) bytes.insert(table[i], char(0x80 + i));
    return bytes;
}

// Function-local statics: each table is reversed only once, on the first call, and the returned
// references stay valid for the rest of the program. Any page other than Pc858 gets the 1252
// table.
const QHash<char16_t, char>& bytesOf(CodePage page)
{
    static const QHash<char16_t, char> pc858 = reverse(kPc858);
    static const QHash<char16_t, char> wpc1252 = reverse(kWpc1252);
    return page == CodePage::Pc858 ? pc858 : wpc1252;
}

// Punctuation no decomposition reaches, as the nearest plain sign.
char plainSign(char16_t c)
{
    switch (c) {
    case 0x2010: case 0x2011: case 0x2012: case 0x2013: case 0x2014: case 0x2015: case 0x2212: case 0x00AD:
        return '-';
    case 0x2018: case 0x2019: case 0x201A: case 0x2032: case 0x00B4:
        return '\'';
    case 0x201C: case 0x201D: case 0x201E: case 0x00AB: case 0x00BB:
        return '"';
    case 0x2026: case 0x2022: case 0x00B7:
        return '.';
    case 0x00A0: case 0x2007: case 0x202F:
        return ' ';
    default:
        return 0;
    }
}

// The first match wins. A code below 0x7F already is its byte, because printable has blanked the
// control characters. After that come a plain sign, then the page's own byte, then the base letter
// from the compatibility decomposition.
char byteOf(QChar ch, const QHash<char16_t, char>& table)
{
    const char16_t c = ch.unicode();
    if (c < 0x7F) return char(c);
    if (const char sign = plainSign(c)) return sign;
    if (const auto it = table.constFind(c); it != table.constEnd()) return *it;
    // "ő" decomposes to "o" and a mark: the plain letter prints, the mark is dropped.
    const QString parts = QString(ch).normalized(QString::NormalizationForm_KD);
    // The base must be printable ASCII. A character whose decomposition starts with anything else,
    // or that has no decomposition, falls through to '?'.
    if (!parts.isEmpty() && parts.front().unicode() >= 0x20 && parts.front().unicode() < 0x7F)
        return char(parts.front().unicode());
    return '?';
}

} // namespace

quint8 codePageNumber(CodePage page)
{
    return page == CodePage::Pc858 ? 19 : 16;
}

QString printable(const QString& text)
{
    // Composed first, so a letter typed as "e" and an accent mark is one character.
    const QString composed = text.normalized(QString::NormalizationForm_C);
    QString out;
    out.reserve(composed.size());
    // Works on UTF-16 units, so a surrogate pair is a single character and gets a single '?',
    // which keeps the column count equal to what prints.
    for (qsizetype i = 0; i < composed.size(); ++i) {
        const QChar ch = composed.at(i);
        if (ch.isHighSurrogate() && i + 1 < composed.size() && composed.at(i + 1).isLowSurrogate()) {
            ++i; // one character outside the tables (an emoji): one sign
            out.append(QLatin1Char('?'));
        } else if (ch.isSurrogate()) {
            out.append(QLatin1Char('?'));
        } else if (ch.category() == QChar::Mark_NonSpacing) {
            continue; // a mark left over after composing prints nothing
        } else if (ch.unicode() < 0x20 || (ch.unicode() >= 0x7F && ch.unicode() < 0xA0)) {
            out.append(QLatin1Char(' '));
        } else {
            out.append(ch);
        }
    }
    return out;
}

// The output has exactly one byte for each character of printable(text), so a layout padded to
// printable's length lines up on paper.
QByteArray encode(const QString& text, CodePage page)
{
    const QHash<char16_t, char>& table = bytesOf(page);
    const QString chars = printable(text);
    QByteArray out;
    out.reserve(chars.size());
    for (const QChar ch : chars) out.append(byteOf(ch, table));
    return out;
}

Builder::Builder(CodePage page) : page_(page)
{
    bytes_.append("\x1b\x40", 2);                    // ESC @: reset
    bytes_.append("\x1b\x74", 2).append(char(codePageNumber(page))); // ESC t n: code page
}

Builder& Builder::align(Align align)
{
    // Left, Center and Right are sent as 0, 1 and 2.
    bytes_.append("\x1b\x61", 2).append(char(align == Align::Left ? 0 : align == Align::Center ? 1 : 2));
    return *this;
}

Builder& Builder::bold(bool on)
{
    bytes_.append("\x1b\x45", 2).append(char(on ? 1 : 0));
    return *this;
}

Builder& Builder::doubleHeight(bool on)
{
    bytes_.append("\x1d\x21", 2).append(char(on ? 0x01 : 0x00)); // GS ! n: height x2, width x1
    return *this;
}

Builder& Builder::text(const QString& text)
{
    bytes_.append(encode(text, page_));
    return *this;
}

Builder& Builder::newline()
{
    bytes_.append('\n');
    return *this;
}

Builder& Builder::feed(int lines)
{
    // Clamped to what one argument byte can hold: feed(300) sends 255 and feed(-1) sends 0.
    bytes_.append("\x1b\x64", 2).append(char(qBound(0, lines, 255))); // ESC d n
    return *this;
}

Builder& Builder::cut()
{
    bytes_.append("\x1d\x56\x42\x03", 4); // GS V 66 3: feed to the cutter, partial cut
    return *this;
}

Builder& Builder::drawerPulse()
{
    bytes_.append("\x1b\x70\x00\x19\xfa", 5); // ESC p 0 25 250: pin 2, 50 ms on, 500 ms off
    return *this;
}

} // namespace escpos
