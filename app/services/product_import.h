#pragma once

#include "models/product.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

#include <functional>

// Reading a product list from a CSV file a spreadsheet or another program wrote, into what an
// import would change. Pure work on values: safe on a worker thread.

// The text of a CSV file: UTF-8 (with or without a byte-order mark) when the bytes are valid
// UTF-8, UTF-16 when they start with its byte-order mark, Windows-1252 otherwise (what a
// spreadsheet on Windows saves as "CSV"). encoding, when given, receives the name of what was
// used.
QString decodeCsvBytes(const QByteArray& bytes, QString* encoding = nullptr);
// The separator of a CSV text: the most frequent of ",", ";" and tab outside quotes on its first
// non-blank line; "," when none is there.
QChar detectCsvSeparator(QStringView text);

// One record of a CSV text and the line of the file it starts on (1 for the first).
struct CsvRecord {
    int line = 0;
    QStringList fields;
    bool unterminated = false; // a quote opened and never closed: the record runs to the end
};
// Records as RFC 4180 has them (quoted fields may hold the separator, doubled quotes and line
// breaks), with CRLF, LF or CR between them. Blank lines give no record.
QList<CsvRecord> parseCsv(QStringView text, QChar separator);

// A column name as the import matches it: trimmed, without accents, in lower case, blanks and
// hyphens as "_", and "_de_" as "_" ("Código de Barras" is "codigo_barras", "Stock Mínimo" is
// "stock_minimo").
QString importColumnKey(const QString& name);

struct ImportRejection {
    int line = 0;
    QString reason;
};

// What an import would do. Every accepted line is either a new product (inserts, no id yet) or
// a stored product with the file's values (updates, matched by barcode); lines equal to what
// is stored are only counted.
struct ImportPlan {
    // The whole file was refused (unreadable, no header, a required column missing): nothing
    // may be applied and the lists are empty.
    QString error;
    QString encoding;
    QChar separator;
    QStringList ignoredColumns; // as written in the header
    QList<Product> inserts;
    QList<Product> updates;
    int unchanged = 0;
    QList<ImportRejection> rejected;

    bool hasChanges() const { return !inserts.isEmpty() || !updates.isEmpty(); }
};

// The columns a product import reads, in the order the catalogue export writes them.
const QStringList& importColumns();

// Above this a file is not a catalogue (a million products would be 60 MB or so).
inline constexpr qint64 kMaxImportBytes = 64LL * 1024 * 1024;

// Plans the import of a CSV file over the stored products. Columns: codigo_barras and nombre
// are required; precio_compra, precio_venta, stock, stock_minimo and activo are optional (a new
// product takes 0, 0, 0, 5 and 1 for a missing or blank cell; a stored one keeps its own
// value). A new product needs a sale price. Values go through the strict readers of amounts
// and counts and the product store's checks. A barcode held by several lines of the file or by
// several stored products is a rejected line. progress(done, total) is called now and then;
// when it returns false the planning stops and the plan says so in error.
ImportPlan planProductImport(const QByteArray& bytes, const QList<Product>& stored,
                             const std::function<bool(qsizetype done, qsizetype total)>& progress = {});
