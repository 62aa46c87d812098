/*
 * Reads a product catalogue from CSV bytes and builds an ImportPlan of what importing it would
 * change. The bytes are decoded from a byte-order mark, strict UTF-8 or Windows-1252, and the
 * separator is guessed from the first non-blank line. parseCsv splits the text into records that
 * remember their starting line. planProductImport maps header names through importColumnKey, then
 * checks each row against the other rows and against the stored products by barcode. It sorts the
 * rows into inserts, updates, an unchanged count and rejected lines with reasons. A row that fails
 * any check is rejected as a whole while the rest of the file is still read, and only a header
 * problem, an empty file, an oversized file or a cancel ends the plan early.
 */
#include "services/product_import.h"

#include "core/amount.h"
#include "core/errors.h"
#include "repositories/product_repository.h"

#include <QHash>
#include <QRegularExpression>
#include <QStringDecoder>

namespace {

// Windows-1252 differs from Latin-1 only in 0x80-0x9F; the five unassigned bytes stay as the
// control characters Latin-1 gives them.
constexpr char16_t kCp1252High[32] = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178};

// One UTF-16 unit per byte. Bytes 0x80-0x9F go through the table, so 0x93 reads entry 0x13, and
// every other byte keeps its own value as the code point, as in Latin-1.
QString fromWindows1252(const QByteArray& bytes)
{
    QString text(bytes.size(), Qt::Uninitialized);
    QChar* out = text.data();
    for (const char c : bytes) {
        const auto b = static_cast<unsigned char>(c);
        *out++ = QChar(b >= 0x80 && b < 0xA0 ? kCp1252High[b - 0x80] : char16_t(b));
    }
    return text;
}

// Written as importColumnKey produces them, since every header cell is folded the same way before
// it is compared.
const QString kBarcode = QStringLiteral("codigo_barras");
const QString kName = QStringLiteral("nombre");
const QString kBuy = QStringLiteral("precio_compra");
const QString kSell = QStringLiteral("precio_venta");
const QString kStock = QStringLiteral("stock");
const QString kMinimum = QStringLiteral("stock_minimo");
const QString kActive = QStringLiteral("activo");

// A number a spreadsheet turned into scientific notation ("7.50105E+12"): its digits are lost.
bool looksScientific(const QString& code)
{
    // Needs a mantissa, an e and an exponent, so a plain run of digits never matches. A negative
    // exponent does not match either.
    static const QRegularExpression pattern(QStringLiteral("^[0-9]+([.,][0-9]+)?[eE][+]?[0-9]+$"));
    return pattern.match(code).hasMatch();
}

// Folded like a header, so "Sí", " SI " and "si" all read as true. Anything other than 1, si, 0 or
// no gives nullopt, and the row is rejected.
std::optional<bool> readActive(const QString& text)
{
    const QString t = importColumnKey(text);
    if (t == QLatin1String("1") || t == QLatin1String("si")) return true;
    if (t == QLatin1String("0") || t == QLatin1String("no")) return false;
    return std::nullopt;
}

QString lineList(const QList<int>& lines)
{
    QStringList texts;
    for (const int line : lines) texts << QString::number(line);
    return texts.join(QStringLiteral(", "));
}

} // namespace

// A byte-order mark decides the encoding outright and is dropped from the text. Without one, the
// bytes are tried as strict UTF-8, and any invalid sequence sends the whole file to Windows-1252,
// which cannot fail. For example, an "ñ" stored as the single byte 0xF1 is not valid UTF-8, so the
// file decodes through fromWindows1252. encoding, when not null, receives the name that was used.
QString decodeCsvBytes(const QByteArray& bytes, QString* encoding)
{
    auto named = [encoding](const char* name) {
        if (encoding) *encoding = QLatin1String(name);
    };
    if (bytes.startsWith("\xEF\xBB\xBF")) {
        named("UTF-8");
        return QString::fromUtf8(bytes.mid(3));
    }
    if (bytes.startsWith("\xFF\xFE") || bytes.startsWith("\xFE\xFF")) {
        named("UTF-16");
        QStringDecoder decoder(bytes.startsWith("\xFF\xFE") ? QStringDecoder::Utf16LE : QStringDecoder::Utf16BE);
        return decoder(bytes.mid(2));
    }
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString text = utf8(bytes);
    if (!utf8.hasError()) {
        named("UTF-8");
        return text;
    }
    named("Windows-1252");
    return fromWindows1252(bytes);
}

// Counts the separators on the first line that has non-space text, skips whatever is inside
// quotes, and stops at the end of that line. Ties go to ';' over tab and to ',' over both: 2
// commas and 2 semicolons give ',', and a line with none of them also gives ','.
QChar detectCsvSeparator(QStringView text)
{
    int commas = 0;
    int semicolons = 0;
    int tabs = 0;
    bool quoted = false;
    bool seen = false;
    for (const QChar c : text) {
        if (c == QLatin1Char('"')) quoted = !quoted;
        if (quoted) continue;
        if (c == QLatin1Char('\n') || c == QLatin1Char('\r')) {
            if (seen) break;
            continue;
        }
        if (!c.isSpace()) seen = true;
        if (c == QLatin1Char(',')) ++commas;
        else if (c == QLatin1Char(';')) ++semicolons;
        else if (c == QLatin1Char('\t')) ++tabs;
    }
    if (semicolons > commas && semicolons >= tabs) return QLatin1Char(';');
    if (tabs > commas && tabs > semicolons) return QLatin1Char('\t');
    return QLatin1Char(',');
}

// Quotes wrap a field, a doubled quote inside quotes is one quote, and line breaks inside quotes
// stay in the field. record.line is the line where a record starts, and line breaks inside quotes
// advance the count too, so later records keep their true line numbers.
QList<CsvRecord> parseCsv(QStringView text, QChar separator)
{
    QList<CsvRecord> records;
    CsvRecord record;
    QString field;
    bool quoted = false;      // inside quotes
    bool fieldQuoted = false; // this field was quoted (so an empty one still counts)
    int line = 1;
    record.line = 1;
    // A record that is a single empty, unquoted field is a blank line and is dropped. A line
    // holding only "" is kept as one empty field.
    auto endRecord = [&] {
        record.fields << field;
        const bool blank = record.fields.size() == 1 && field.isEmpty() && !fieldQuoted;
        if (!blank) records << record;
        record = CsvRecord();
        field.clear();
        fieldQuoted = false;
    };
    const qsizetype n = text.size();
    for (qsizetype i = 0; i < n; ++i) {
        const QChar c = text[i];
        if (quoted) {
            if (c == QLatin1Char('"')) {
                if (i + 1 < n && text[i + 1] == QLatin1Char('"')) {
                    field += c;
                    ++i;
                } else {
                    quoted = false;
                }
            } else {
                // A CRLF inside quotes counts once: the CR is counted only when no LF follows it.
                if (c == QLatin1Char('\n') || (c == QLatin1Char('\r') && !(i + 1 < n && text[i + 1] == QLatin1Char('\n'))))
                    ++line;
                field += c;
            }
            continue;
        }
        // A quote opens quoting only at the start of a field, after any blanks. A quote in the
        // middle of text, as in 5" tape, stays literal.
        if (c == QLatin1Char('"') && field.trimmed().isEmpty() && !fieldQuoted) {
            // Blanks before an opening quote are a spreadsheet's padding, not text.
            field.clear();
            quoted = true;
            fieldQuoted = true;
        } else if (c == separator) {
            record.fields << field;
            field.clear();
            fieldQuoted = false;
        } else if (c == QLatin1Char('\r') || c == QLatin1Char('\n')) {
            if (c == QLatin1Char('\r') && i + 1 < n && text[i + 1] == QLatin1Char('\n')) ++i;
            endRecord();
            ++line;
            record.line = line;
        } else {
            field += c;
        }
    }
    // When quotes are still open at the end of the text, the record is kept and marked
    // unterminated, so the plan can reject its line instead of losing it.
    if (quoted) {
        record.unterminated = true;
        record.fields << field;
        records << record;
    } else if (!field.isEmpty() || fieldQuoted || !record.fields.isEmpty()) {
        endRecord();
    }
    return records;
}

// Trims, decomposes, drops accents, lowercases, and turns spaces and hyphens into '_', then
// removes "_de_". "Código de barras" becomes "codigo_de_barras" and then "codigo_barras"; "Stock
// mínimo" becomes "stock_minimo".
QString importColumnKey(const QString& name)
{
    const QString decomposed = name.trimmed().normalized(QString::NormalizationForm_D);
    QString key;
    key.reserve(decomposed.size());
    for (const QChar c : decomposed) {
        if (c.category() == QChar::Mark_NonSpacing) continue;
        if (c.isSpace() || c == QLatin1Char('-')) key += QLatin1Char('_');
        else key += c.toLower();
    }
    // The product dialog's own labels name the same columns: "Código de barras", "Precio de venta".
    key.replace(QLatin1String("_de_"), QLatin1String("_"));
    return key;
}

const QStringList& importColumns()
{
    static const QStringList columns{kBarcode, kName, kBuy, kSell, kStock, kMinimum, kActive};
    return columns;
}

ImportPlan planProductImport(const QByteArray& bytes, const QList<Product>& stored,
                             const std::function<bool(qsizetype, qsizetype)>& progress)
{
    ImportPlan plan;
    // The size is checked before decoding, so an oversized file is never turned into text.
    if (bytes.size() > kMaxImportBytes) {
        plan.error = QStringLiteral("El archivo es demasiado grande para un catálogo (más de %1 MB).")
                         .arg(kMaxImportBytes / (1024 * 1024));
        return plan;
    }
    const QString text = decodeCsvBytes(bytes, &plan.encoding);
    plan.separator = detectCsvSeparator(text);
    const QList<CsvRecord> records = parseCsv(text, plan.separator);
    if (records.isEmpty()) {
        plan.error = QStringLiteral("El archivo está vacío.");
        return plan;
    }

    // The header names the columns.
    QHash<QString, qsizetype> column;
    const CsvRecord& header = records.first();
    for (qsizetype i = 0; i < header.fields.size(); ++i) {
        const QString key = importColumnKey(header.fields[i]);
        // Blank header cells are skipped silently. Unknown names are listed in ignoredColumns, and
        // a known name that appears twice ends the plan.
        if (key.isEmpty()) continue;
        if (!importColumns().contains(key)) {
            plan.ignoredColumns << header.fields[i].trimmed();
            continue;
        }
        if (column.contains(key)) {
            plan.error = QStringLiteral("La columna \"%1\" aparece dos veces en el encabezado.").arg(key);
            return plan;
        }
        column.insert(key, i);
    }
    for (const QString& required : {kBarcode, kName})
        if (!column.contains(required)) {
            plan.error = QStringLiteral("Falta la columna \"%1\" en el encabezado (la primera línea). Columnas que "
                                        "se leen: %2.")
                             .arg(required, importColumns().join(QStringLiteral(", ")));
            return plan;
        }

    // A row shorter than the header reads its missing cells as empty, so a row may stop before
    // trailing optional columns.
    auto cell = [&column](const CsvRecord& r, const QString& key) {
        const qsizetype at = column.value(key, -1);
        return at >= 0 && at < r.fields.size() ? r.fields[at].trimmed() : QString();
    };
    auto isBlank = [](const CsvRecord& r) {
        for (const QString& f : r.fields)
            if (!f.trimmed().isEmpty()) return false;
        return true;
    };

    // Lists rather than single indices, so a barcode that several stored products share can be
    // found and refused.
    QHash<QString, QList<qsizetype>> storedByCode;
    storedByCode.reserve(stored.size());
    for (qsizetype i = 0; i < stored.size(); ++i) storedByCode[stored[i].codigo_barras].append(i);
    QHash<QString, QList<int>> linesByCode;
    for (qsizetype r = 1; r < records.size(); ++r)
        if (!records[r].unterminated && !isBlank(records[r]))
            linesByCode[cell(records[r], kBarcode)].append(records[r].line);

    const qsizetype total = records.size() - 1;
    for (qsizetype r = 1; r < records.size(); ++r) {
        // progress is called once every 256 rows. A false return throws away the partial plan and
        // reports the cancel.
        if (progress && (r % 256 == 0) && !progress(r - 1, total)) {
            plan = ImportPlan();
            plan.error = QStringLiteral("Lectura cancelada.");
            return plan;
        }
        const CsvRecord& record = records[r];
        if (isBlank(record)) continue;
        auto reject = [&plan, &record](const QString& reason) { plan.rejected.append({record.line, reason}); };
        if (record.unterminated) {
            reject(QStringLiteral("Unas comillas se abren y no se cierran hasta el final del archivo."));
            continue;
        }
        qsizetype used = record.fields.size();
        while (used > header.fields.size() && record.fields[used - 1].trimmed().isEmpty()) --used;
        if (used > header.fields.size()) {
            reject(QStringLiteral("Tiene %1 campos y el encabezado %2: ¿un texto con \"%3\" sin comillas?")
                       .arg(used)
                       .arg(header.fields.size())
                       .arg(plan.separator == QLatin1Char('\t') ? QStringLiteral("tab") : QString(plan.separator)));
            continue;
        }

        const QString code = cell(record, kBarcode);
        if (code.isEmpty()) {
            reject(QStringLiteral("Falta el código de barras."));
            continue;
        }
        if (looksScientific(code)) {
            reject(QStringLiteral("El código de barras \"%1\" quedó en notación científica; dé formato de texto a "
                                  "esa columna en la hoja de cálculo.")
                       .arg(code));
            continue;
        }
        if (const QList<int>& lines = linesByCode.value(code); lines.size() > 1) {
            reject(QStringLiteral("El código de barras %1 se repite en las líneas %2.").arg(code, lineList(lines)));
            continue;
        }
        const QList<qsizetype> matches = storedByCode.value(code);
        if (matches.size() > 1) {
            reject(QStringLiteral("El código de barras %1 lo tienen %2 productos del inventario; corríjalo ahí "
                                  "antes de importar.")
                       .arg(code)
                       .arg(matches.size()));
            continue;
        }
        const bool isNew = matches.isEmpty();
        // An existing product starts from its stored copy, so a column missing from the file, or a
        // blank cell, keeps the stored value.
        Product product = isNew ? Product() : stored[matches.first()];
        product.codigo_barras = code;

        QStringList reasons;
        const QString name = cell(record, kName);
        if (name.isEmpty()) reasons << QStringLiteral("Falta el nombre.");
        else product.nombre = name;

        // Returns whether the cell had text, even when that text failed to parse. A blank sale
        // price on a new product is therefore the only case that adds the missing-price reason.
        auto amount = [&](const QString& key, const QString& label, int decimals, double& into) {
            const QString t = cell(record, key);
            if (t.isEmpty()) return false;
            if (const std::optional<double> value = parseAmount(t, decimals)) into = *value;
            else
                reasons << QStringLiteral("%1 no válido: \"%2\" (%3).")
                               .arg(label, t,
                                    amountHint(t, QStringLiteral("un importe de 0 a %1 con hasta %2 decimales")
                                                      .arg(QString::number(kMaxAmount, 'f', 2))
                                                      .arg(decimals)));
            return true;
        };
        // The purchase price is read with up to 4 decimals and the sale price with up to 2.
        amount(kBuy, QStringLiteral("Precio de compra"), 4, product.precio_compra);
        if (!amount(kSell, QStringLiteral("Precio de venta"), 2, product.precio_venta) && isNew)
            reasons << QStringLiteral("Falta el precio de venta de un producto nuevo.");
        if (const QString t = cell(record, kStock); !t.isEmpty()) {
            // Stock may be negative; the minimum stock must be 0 or more.
            if (const std::optional<qint64> units = parseSignedCount(t)) product.stock = *units;
            else reasons << QStringLiteral("Stock no válido: \"%1\" (un número entero, sin decimales).").arg(t);
        }
        if (const QString t = cell(record, kMinimum); !t.isEmpty()) {
            if (const std::optional<qint64> units = parseCount(t)) product.stock_minimo = *units;
            else reasons << QStringLiteral("Stock mínimo no válido: \"%1\" (un número entero de 0 en adelante).").arg(t);
        }
        if (const QString t = cell(record, kActive); !t.isEmpty()) {
            if (const std::optional<bool> active = readActive(t)) product.activo = *active;
            else reasons << QStringLiteral("Activo no válido: \"%1\" (1 o 0).").arg(t);
        }
        // The repository's rules run only on a product whose cells all parsed, so they never add
        // to the cell errors already listed.
        if (reasons.isEmpty()) {
            try {
                ProductRepository::check(product);
            } catch (const AppException& e) {
                reasons << e.message();
            }
        }
        if (!reasons.isEmpty()) {
            reject(reasons.join(QLatin1Char(' ')));
            continue;
        }
        // An existing product that equals its stored version after every cell has been applied
        // only adds to the unchanged count and is not sent as an update.
        if (isNew) plan.inserts.append(product);
        else if (product == stored[matches.first()]) ++plan.unchanged;
        else plan.updates.append(product);
    }
    // The last call reports completion, and its return value is not used.
    if (progress) progress(total, total);
    return plan;
}
