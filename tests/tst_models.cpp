/*
 * Qt Test suite that checks the model records, the timestamp and money formatters, and the text
 * parsers for amounts and counts. Most checks are data-driven: each slot ending in _data fills a
 * table of named cases, and the slot of the same name runs once per case, reading it back with
 * QFETCH. The row tests build Row maps by hand or insert one row into an in-memory SQLite table,
 * then compare what fromMap, fromColumns and toMap produce. The other tests feed fixed text or
 * numbers to the free functions and compare the exact strings or optionals they return.
 */
#include "core/amount.h"
#include "core/clock.h"
#include "core/errors.h"
#include "core/format.h"
#include "models/bulk_product.h"
#include "models/cash_movement.h"
#include "models/cash_session.h"
#include "models/debt.h"
#include "models/product.h"
#include "models/row_reader.h"
#include "models/sale.h"
#include "models/user.h"
#include "screens/reports_screen.h"

#include <QtTest>

// Registers Row with Qt's meta-type system so it can be a QTest data column and be fetched with
// QFETCH.
Q_DECLARE_METATYPE(Row)

namespace {
// A default QVariant is both invalid and null, which is how these rows stand for a SQL NULL.
QVariant null() { return QVariant(); }

Row productRow(const QVariant& stock, const QVariant& activo)
{
    // precio_compra is stored as an integer, so productRows can check that it reads back as the
    // double 10.0.
    Row r{{"id", QStringLiteral("p1")}, {"codigo_barras", QStringLiteral("750")}, {"nombre", QStringLiteral("Arroz")},
          {"stock", stock}, {"precio_compra", qint64(10)}, {"precio_venta", 12.5}};
    // A null QVariant passes this test too, so every row built here has an "activo" key; the case
    // for a missing column removes it afterwards.
    if (activo.isValid() || activo.isNull()) r.insert(QStringLiteral("activo"), activo);
    return r;
}

Row debtRow(const QVariant& original, double pendiente)
{
    // The row has no "fecha" key, so the debt tests also cover a missing optional date.
    return Row{{"id", QStringLiteral("d1")}, {"id_venta", QStringLiteral("v1,v2")}, {"nombre_cliente", QStringLiteral("Rosa")},
               {"monto_original", original}, {"monto_pendiente", pendiente}, {"pagado", qint64(0)}};
}

// Reads the one row of table by column index and through the map of its columns: both give the
// same record, or both fail with the same type error.
template <class T>
void compareReads(Database& db, const QString& table, const char* columns)
{
    // Each optional stays empty when its read throws, so two failures compare equal on has_value
    // below.
    std::optional<T> byIndex, byMap;
    QString indexError, mapError;
    try {
        // forEach calls the callback once per result row. The table holds exactly one row, so
        // byIndex ends up holding that record. The SELECT lists kColumns in the order fromColumns
        // reads them by index.
        db.forEach(QStringLiteral("SELECT %1 FROM %2").arg(QLatin1String(columns), table), {},
                   [&](const Statement& st) { byIndex = T::fromColumns(st); });
    } catch (const TypeError& e) {
        indexError = QString::fromUtf8(e.what());
    }
    try {
        // SELECT * returns the columns in table order, and the caller creates the table from the
        // same kColumns string, so both reads see the same columns.
        byMap = T::fromMap(db.query(QStringLiteral("SELECT * FROM %1").arg(table)).first());
    } catch (const TypeError& e) {
        mapError = QString::fromUtf8(e.what());
    }
    // Two empty strings mean both reads succeeded. Any other result must be the same what() text
    // from both paths.
    QCOMPARE(indexError, mapError);
    QCOMPARE(byIndex.has_value(), byMap.has_value());
    // has_value was already compared, so dereferencing byMap here only happens when both reads
    // produced a record.
    if (byIndex) QVERIFY(*byIndex == *byMap);
}
} // namespace

// Each private slot is one test case. A slot named with _data supplies the rows for the slot of
// the same name without that suffix.
class TestModels : public QObject {
    Q_OBJECT

private slots:
    // Repositories read rows by column index; every stored value must come out as the map
    // reading gives it, or fail with the same type error.
    void columnReadsAgreeWithMapReads_data()
    {
        QTest::addColumn<QString>("table");
        QTest::addColumn<QString>("column");
        QTest::addColumn<QVariant>("value");
        // Names each case "table.column = value", or "= NULL" for an invalid variant, so a failing
        // case can be found in the output.
        const auto row = [](const char* table, const char* column, const QVariant& v) {
            QTest::addRow("%s.%s = %s", table, column, v.isValid() ? qPrintable(v.toString()) : "NULL")
                << QString::fromLatin1(table) << QString::fromLatin1(column) << v;
        };
        row("products", "id", QStringLiteral("p1"));
        row("products", "nombre", qint64(7));
        // Among these cases are text where a number is expected, a fractional stock, a stock of
        // 1e19 that is past the qint64 range, and NULL in several columns. For each one, only
        // agreement between the two reads is checked.
        row("products", "stock", QStringLiteral("5"));
        row("products", "stock", 2.9);
        row("products", "stock", 1e19);
        row("products", "precio_venta", QVariant());
        row("products", "precio_compra", qint64(3));
        row("products", "activo", QVariant());
        row("products", "activo", qint64(0));
        row("products", "activo", 1.0);
        row("products", "activo", QStringLiteral("1"));
        row("products", "stock_minimo", QVariant());
        row("products", "stock_minimo", qint64(12));
        row("sales", "id_caja_sesion", QVariant());
        row("sales", "total", QStringLiteral("x"));
        row("sales", "total", qint64(15));
        row("sale_items", "id_venta", qint64(3));
        row("sale_items", "cantidad", 2.5);
        row("sale_items", "nombre_producto", QByteArray("bytes"));
        row("cash_movements", "descripcion", QVariant());
        row("cash_movements", "metodo_pago", QVariant());
        row("cash_movements", "monto", QStringLiteral("x"));
        row("cash_sessions", "fecha_cierre", QVariant());
        row("cash_sessions", "monto_final_esperado", qint64(10));
        row("cash_sessions", "estado", QVariant());
        row("debts", "monto_original", QVariant());
        row("debts", "pagado", qint64(1));
        row("debts", "fecha", QVariant());
        row("debts", "monto_pendiente", QVariant());
    }
    void columnReadsAgreeWithMapReads()
    {
        QFETCH(QString, table);
        QFETCH(QString, column);
        QFETCH(QVariant, value);
        // One valid baseline row per table, with its values in kColumns order. Each case replaces
        // exactly one of these values with its own value.
        const QMap<QString, QPair<const char*, QVariantList>> tables{
            {"products", {Product::kColumns, {"p1", "750", "Arroz", qint64(4), 10.0, 12.5, qint64(1), qint64(5)}}},
            {"sales", {Sale::kColumns, {"s1", "2024-03-05T10:00:00.000", 30.5, "efectivo", "u1", "c1"}}},
            {"sale_items", {SaleItem::kColumns, {"i1", "s1", "p1", "Arroz", qint64(2), 12.5, 25.0}}},
            {"cash_movements", {CashMovement::kColumns, {"m1", "c1", "u1", 30.5, "entrada", "Venta", "Venta #s1",
                                                         "2024-03-05T10:00:00.000", "tarjeta"}}},
            {"cash_sessions", {CashSession::kColumns, {"c1", "u1", "2024-03-05T08:00:00.000", "2024-03-05T20:00:00.000",
                                                       200.0, 250.0, "cerrada"}}},
            {"debts", {Debt::kColumns, {"d1", "s1,s2", "Rosa", 40.0, 100.0, qint64(0), "2024-03-05T10:00:00.000"}}},
        };
        const auto& [columns, values] = tables.value(table);
        // kColumns must be a ", "-separated list. The column from the data row must be in this
        // list, because indexOf would otherwise give -1.
        const QStringList names = QString::fromLatin1(columns).split(QStringLiteral(", "));
        // Columns without a declared type keep every value exactly as it was bound.
        Database db = Database::open(QStringLiteral(":memory:"));
        db.executeScript(QStringLiteral("CREATE TABLE %1 (%2)").arg(table, names.join(QStringLiteral(", "))));
        Params params(values.begin(), values.end());
        params[names.indexOf(column)] = value;
        // Builds one placeholder per column. For debts, with 7 columns, the query is "INSERT INTO
        // debts VALUES (?,?,?,?,?,?,?)".
        db.execute(QStringLiteral("INSERT INTO %1 VALUES (%2)").arg(table, QStringList(names.size(), "?").join(',')),
                   params);
        // At most one of these branches matches the table name.
        if (table == "products") compareReads<Product>(db, table, columns);
        if (table == "sales") compareReads<Sale>(db, table, columns);
        if (table == "sale_items") compareReads<SaleItem>(db, table, columns);
        if (table == "cash_movements") compareReads<CashMovement>(db, table, columns);
        if (table == "cash_sessions") compareReads<CashSession>(db, table, columns);
        if (table == "debts") compareReads<Debt>(db, table, columns);
    }

    void productRows_data()
    {
        QTest::addColumn<Row>("row");
        QTest::addColumn<qint64>("stock");
        QTest::addColumn<bool>("activo");
        QTest::newRow("activo null reads active") << productRow(qint64(5), null()) << qint64(5) << true;
        // Starts from a row with a null activo and removes the key, so a NULL column and an absent
        // column both read as active.
        QTest::newRow("activo missing reads active") << [] { Row r = productRow(qint64(5), null()); r.remove("activo"); return r; }() << qint64(5) << true;
        QTest::newRow("activo 0") << productRow(qint64(5), qint64(0)) << qint64(5) << false;
        // Only 1 counts as active here. 0 and 2 both read as inactive, while the real value 1.0 is
        // accepted as 1.
        QTest::newRow("activo 2") << productRow(qint64(5), qint64(2)) << qint64(5) << false;
        QTest::newRow("activo 1.0") << productRow(qint64(5), 1.0) << qint64(5) << true;
        // Stock is truncated toward zero, not rounded: 2.9 reads as 2.
        QTest::newRow("stock 2.9 drops the fraction") << productRow(2.9, qint64(1)) << qint64(2) << true;
        QTest::newRow("negative stock") << productRow(qint64(-3), qint64(1)) << qint64(-3) << true;
    }

    void productRows()
    {
        QFETCH(Row, row);
        QFETCH(qint64, stock);
        QFETCH(bool, activo);
        // Reads the row, checks the converted fields, and then checks that toMap followed by
        // fromMap gives back an equal Product.
        const Product p = Product::fromMap(row);
        QCOMPARE(p.stock, stock);
        QCOMPARE(p.activo, activo);
        QCOMPARE(p.precio_compra, 10.0);
        const Row back = p.toMap();
        // toMap yields exactly 7 entries for a product, and activo comes back as the integer 1 or
        // 0.
        QCOMPARE(back.size(), 7);
        QCOMPARE(back.value("activo").toInt(), activo ? 1 : 0);
        QCOMPARE(Product::fromMap(back), p);
    }

    void badRowsAreTypeErrors_data()
    {
        QTest::addColumn<Row>("row");
        QTest::addColumn<QString>("kind");
        Row numberAsName = productRow(qint64(1), qint64(1));
        numberAsName["nombre"] = qint64(7);
        QTest::newRow("number where text is required") << numberAsName << QStringLiteral("product");
        // The stock here is the text "5". No numeric conversion is expected, only a TypeError.
        Row textAsStock = productRow(QStringLiteral("5"), qint64(1));
        QTest::newRow("text where a number is required") << textAsStock << QStringLiteral("product");
        Row noBarcode = productRow(qint64(1), qint64(1));
        noBarcode.remove("codigo_barras");
        QTest::newRow("missing required column") << noBarcode << QStringLiteral("product");
        // 1e19 is above the largest qint64 (about 9.22e18), so the stock cannot be stored as an
        // integer and must be refused.
        QTest::newRow("stock beyond the integer range") << productRow(1e19, qint64(1)) << QStringLiteral("product");
        // userDefaults shows that a null usuario and password are accepted, while a missing rol is
        // refused.
        QTest::newRow("user without rol") << Row{{"id", QStringLiteral("u")}, {"nombre", QStringLiteral("A")}} << QStringLiteral("user");
        QTest::newRow("sale without id_caja_sesion")
            << Row{{"id", QStringLiteral("s")}, {"fecha", QStringLiteral("x")}, {"total", 1.0},
                   {"tipo_pago", QStringLiteral("efectivo")}, {"id_usuario", QStringLiteral("u")}}
            << QStringLiteral("sale");
        // id_venta must be text. The integer 3 is a type error, even though the same number would
        // be accepted in a numeric column.
        QTest::newRow("sale item with numeric id_venta")
            << Row{{"id", QStringLiteral("i")}, {"id_venta", qint64(3)}, {"id_producto", QStringLiteral("p")},
                   {"nombre_producto", QStringLiteral("n")}, {"cantidad", qint64(1)}, {"precio_unitario", 1.0},
                   {"subtotal", 1.0}}
            << QStringLiteral("item");
        // A null monto_pendiente is refused, while a null monto_original is accepted and replaced
        // (see debtPercentages).
        QTest::newRow("debt with null pending") << [] { Row r = debtRow(100.0, 0); r.insert("monto_pendiente", QVariant()); return r; }() << QStringLiteral("debt");
    }

    void badRowsAreTypeErrors()
    {
        QFETCH(Row, row);
        QFETCH(QString, kind);
        // The kind column chooses which fromMap is expected to throw a TypeError for this row.
        if (kind == "product") QVERIFY_THROWS_EXCEPTION(TypeError, Product::fromMap(row));
        if (kind == "user") QVERIFY_THROWS_EXCEPTION(TypeError, User::fromMap(row));
        if (kind == "sale") QVERIFY_THROWS_EXCEPTION(TypeError, Sale::fromMap(row));
        if (kind == "item") QVERIFY_THROWS_EXCEPTION(TypeError, SaleItem::fromMap(row));
        if (kind == "debt") QVERIFY_THROWS_EXCEPTION(TypeError, Debt::fromMap(row));
    }

    void userDefaults()
    {
        // A null usuario and password read as empty strings. rol "admin" makes isAdmin true.
        const User u = User::fromMap(Row{{"id", QStringLiteral("u1")}, {"nombre", QStringLiteral("Ana")},
                                         {"usuario", null()}, {"password", null()}, {"rol", QStringLiteral("admin")}});
        QCOMPARE(u.usuario, QString());
        QCOMPARE(u.password, QString());
        QVERIFY(u.isAdmin());
        // The role check is case-sensitive: "Admin" is not treated as admin.
        QVERIFY(!User::fromMap(Row{{"id", QStringLiteral("u2")}, {"nombre", QStringLiteral("B")}, {"rol", QStringLiteral("Admin")}}).isAdmin());
        QCOMPARE(u.toMap().size(), 5);
    }

    void debtPercentages_data()
    {
        QTest::addColumn<QVariant>("original");
        QTest::addColumn<double>("pendiente");
        QTest::addColumn<double>("expectedOriginal");
        QTest::addColumn<double>("percent");
        // With a null original, monto_original takes the pending amount, 40, and the percentage
        // paid is (40 - 40) / 40 * 100 = 0.
        QTest::newRow("original null takes pending") << null() << 40.0 << 40.0 << 0.0;
        // An original of 0 gives 0 percent, so there is no division by zero.
        QTest::newRow("original 0 gives 0") << QVariant(0.0) << 40.0 << 0.0 << 0.0;
        QTest::newRow("three quarters paid") << QVariant(100.0) << 25.0 << 100.0 << 75.0;
        // The percentage paid works out as (original - pending) / original * 100. Pending -20
        // gives (100 + 20) / 100 * 100 = 120, and it is not capped at 100.
        QTest::newRow("overpaid is not clamped") << QVariant(100.0) << -20.0 << 100.0 << 120.0;
        // Pending 150 on an original of 100 gives (100 - 150) / 100 * 100 = -50.
        QTest::newRow("grown above original") << QVariant(100.0) << 150.0 << 100.0 << -50.0;
    }

    void debtPercentages()
    {
        QFETCH(QVariant, original);
        QFETCH(double, pendiente);
        QFETCH(double, expectedOriginal);
        QFETCH(double, percent);
        const Debt d = Debt::fromMap(debtRow(original, pendiente));
        QCOMPARE(d.monto_original, expectedOriginal);
        QCOMPARE(d.porcentajePagado(), percent);
        // The debt row has no fecha, and the date reads as an empty string instead of failing.
        QCOMPARE(d.fecha, QString());
        QCOMPARE(d.nombreCliente, QStringLiteral("Rosa"));
        const Row back = d.toMap();
        QCOMPARE(back.size(), 7);
        // toMap writes the nombreCliente field back under the column name nombre_cliente and
        // always yields 7 keys.
        QCOMPARE(back.value("nombre_cliente").toString(), QStringLiteral("Rosa"));
        QCOMPARE(back.value("pagado").toInt(), 0);
    }

    void movementsAndSessions()
    {
        // This row has no metodo_pago key and an integer monto of 50.
        const CashMovement m = CashMovement::fromMap(
            Row{{"id", QStringLiteral("m")}, {"id_caja_sesion", QStringLiteral("s")}, {"id_usuario", QStringLiteral("u")},
                {"monto", qint64(50)}, {"tipo", QStringLiteral("entrada")}, {"motivo", QStringLiteral("Venta")},
                {"descripcion", null()}, {"fecha", QStringLiteral("2024-03-05T14:07:09.120")}});
        // A missing metodo_pago defaults to "efectivo", so isTarjeta is false. The integer monto
        // reads as the double 50.0.
        QCOMPARE(m.metodo_pago, QStringLiteral("efectivo"));
        QVERIFY(!m.isTarjeta());
        QVERIFY(m.isEntrada());
        QVERIFY(!m.descripcion.has_value());
        QCOMPARE(m.monto, 50.0);
        QCOMPARE(m.toMap().size(), 9);
        // toMap keeps the descripcion key with a null value, for 9 keys in all.
        QVERIFY(m.toMap().value("descripcion").isNull());

        const CashSession s = CashSession::fromMap(
            Row{{"id", QStringLiteral("s")}, {"id_usuario_apertura", QStringLiteral("u")},
                {"fecha_apertura", QStringLiteral("2024-03-05T08:00:00.000")}, {"fecha_cierre", null()},
                {"monto_inicial", 200.0}, {"monto_final_esperado", null()}, {"estado", QStringLiteral("abierta")}});
        // A null fecha_cierre and a null monto_final_esperado read as empty optionals, the state
        // of a session that is still open.
        QVERIFY(!s.fechaCierre && !s.monto_final_esperado);
        const Row back = s.toMap();
        QCOMPARE(back.size(), 7);
        QCOMPARE(back.value("fecha_apertura").toString(), QStringLiteral("2024-03-05T08:00:00.000"));
        // An empty optional is written back as a present key holding null, not as a missing key,
        // and the round trip then compares equal.
        QVERIFY(back.contains("fecha_cierre") && back.value("fecha_cierre").isNull());
        QCOMPARE(CashSession::fromMap(back), s);

        // The id is digit-only text, and precio_base is an integer. The round trip must still give
        // an equal BulkProduct.
        const BulkProduct b = BulkProduct::fromMap(Row{{"id", QStringLiteral("1700000000000")}, {"nombre", QStringLiteral("Queso")}, {"precio_base", qint64(90)}});
        QCOMPARE(BulkProduct::fromMap(b.toMap()), b);
    }

    void timestamps_data()
    {
        QTest::addColumn<int>("millis");
        QTest::addColumn<int>("micros");
        QTest::addColumn<QString>("text");
        QTest::newRow("whole millisecond") << 120 << 0 << QStringLiteral("2024-03-05T14:07:09.120");
        QTest::newRow("with microseconds") << 120 << 456 << QStringLiteral("2024-03-05T14:07:09.120456");
        QTest::newRow("zero millis") << 0 << 0 << QStringLiteral("2024-03-05T14:07:09.000");
        QTest::newRow("one microsecond") << 0 << 1 << QStringLiteral("2024-03-05T14:07:09.000001");
    }

    void timestamps()
    {
        QFETCH(int, millis);
        QFETCH(int, micros);
        QFETCH(QString, text);
        // FixedClock pins the time, and micros adds microseconds beyond the QTime milliseconds.
        // nowText writes three fraction digits when micros is 0 and six otherwise: 120 ms plus 456
        // µs gives ".120456", and 0 ms plus 1 µs gives ".000001".
        FixedClock clock(QDateTime(QDate(2024, 3, 5), QTime(14, 7, 9, millis)), micros);
        QCOMPARE(nowText(clock), text);
        const QDateTime back = parseTimestamp(text);
        // Reading the text back gives the time to the millisecond. The extra microseconds are
        // dropped, so the result equals the QTime built from millis.
        QCOMPARE(back, QDateTime(QDate(2024, 3, 5), QTime(14, 7, 9, millis)));
        QCOMPARE(formatDateText(text), QStringLiteral("05/03/2024"));
        QCOMPARE(formatTimeText(text), QStringLiteral("14:07"));
    }

    void timestampsAreTruncated_data()
    {
        QTest::addColumn<QString>("stored");
        QTest::addColumn<QString>("shown"); // dd/MM/yyyy HH:mm
        // Fractions are cut off, not rounded. 23:59:59.9997 stays 23:59 on the same day instead of
        // rolling over to the next day.
        QTest::newRow("tenths of a millisecond") << "2024-03-05T23:59:59.9997" << "05/03/2024 23:59";
        QTest::newRow("last microsecond") << "2024-03-05T23:59:59.999999" << "05/03/2024 23:59";
        QTest::newRow("last millisecond") << "2024-03-05T23:59:59.999" << "05/03/2024 23:59";
        QTest::newRow("no fraction") << "2024-03-05T23:59:59" << "05/03/2024 23:59";
        // 10:29:30.500 shows as 10:29, so half a minute does not round up either.
        QTest::newRow("half a minute") << "2024-03-05T10:29:30.500" << "05/03/2024 10:29";
    }

    void timestampsAreTruncated()
    {
        QFETCH(QString, stored);
        QFETCH(QString, shown);
        // Every screen and the reports' cash panel read the same minute (the PDF uses the same reader).
        QCOMPARE(formatTimestamp(stored, "dd/MM/yyyy HH:mm"), shown);
        // formatDateText gives the first 10 characters of the dd/MM/yyyy HH:mm form, and
        // formatTimeText gives the part after the space.
        QCOMPARE(formatDateText(stored), shown.left(10));
        QCOMPARE(formatTimeText(stored), shown.mid(11));
        // The reports date drops the year: shown.left(5) is "05/03" and shown.mid(10) is " 23:59",
        // so the expected text is "05/03 23:59".
        QCOMPARE(ReportsScreen::_formatDate(stored), shown.left(5) + shown.mid(10));
    }

    void unreadableTimestampShownAsStored()
    {
        // Text that cannot be read as a timestamp is returned unchanged, and empty text stays
        // empty.
        QCOMPARE(formatDateText(QStringLiteral("ayer")), QStringLiteral("ayer"));
        QCOMPARE(formatTimeText(QString()), QString());
    }

    void money_data()
    {
        QTest::addColumn<double>("amount");
        QTest::addColumn<QString>("plain");
        QTest::addColumn<QString>("mx");
        // formatMoney writes "$", then two fixed decimals with no grouping. formatCurrencyMx adds
        // comma thousands separators.
        QTest::newRow("thousands") << 1500.0 << QStringLiteral("$1500.00") << QStringLiteral("$1,500.00");
        // Both formats round to two decimals: 1234567.891 becomes .89.
        QTest::newRow("millions") << 1234567.891 << QStringLiteral("$1234567.89") << QStringLiteral("$1,234,567.89");
        QTest::newRow("small") << 0.5 << QStringLiteral("$0.50") << QStringLiteral("$0.50");
        // The sign goes after the "$" in formatMoney ("$-1250.00") but before it in
        // formatCurrencyMx ("-$1,250.00").
        QTest::newRow("negative") << -1250.0 << QStringLiteral("$-1250.00") << QStringLiteral("-$1,250.00");
        // 1.1 + 2.2 - 3.3 is about 4.4e-16, so this amount is a tiny negative number. Both formats
        // must print it as "$0.00", with no minus sign.
        QTest::newRow("float remainder") << (1.1 + 2.2 - 3.3) * -1 << QStringLiteral("$0.00") << QStringLiteral("$0.00");
    }

    void money()
    {
        QFETCH(double, amount);
        QFETCH(QString, plain);
        QFETCH(QString, mx);
        QCOMPARE(formatMoney(amount), plain);
        QCOMPARE(formatCurrencyMx(amount), mx);
    }

    void amounts_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("valid");
        QTest::addColumn<double>("value");
        QTest::newRow("empty") << QStringLiteral("") << false << 0.0;
        QTest::newRow("blanks") << QStringLiteral("   ") << false << 0.0;
        QTest::newRow("word") << QStringLiteral("abc") << false << 0.0;
        // parseAmount accepts only ASCII digits with at most one point. Commas, signs, exponents,
        // nan and inf are all refused.
        QTest::newRow("comma") << QStringLiteral("1,5") << false << 0.0;
        QTest::newRow("sign") << QStringLiteral("-1") << false << 0.0;
        QTest::newRow("plus") << QStringLiteral("+1") << false << 0.0;
        QTest::newRow("nan") << QStringLiteral("nan") << false << 0.0;
        QTest::newRow("inf") << QStringLiteral("inf") << false << 0.0;
        QTest::newRow("exponent") << QStringLiteral("1e309") << false << 0.0;
        QTest::newRow("small exponent") << QStringLiteral("1e3") << false << 0.0;
        // Eleven digits exceed the ceiling case below, 999999999.99, so the value is refused.
        QTest::newRow("huge") << QStringLiteral("99999999999") << false << 0.0;
        // At most two decimals are allowed. "12.345" is refused, not rounded.
        QTest::newRow("three decimals") << QStringLiteral("12.345") << false << 0.0;
        QTest::newRow("two points") << QStringLiteral("1.2.3") << false << 0.0;
        QTest::newRow("point only") << QStringLiteral(".") << false << 0.0;
        QTest::newRow("inner blank") << QStringLiteral("1 2") << false << 0.0;
        // A non-ASCII digit is refused even though it is a Unicode decimal digit.
        QTest::newRow("arabic digits") << QString::fromUtf8("\u0661") << false << 0.0;
        QTest::newRow("zero") << QStringLiteral("0") << true << 0.0;
        QTest::newRow("trimmed") << QStringLiteral(" 12.5 ") << true << 12.5;
        QTest::newRow("two decimals") << QStringLiteral("87.50") << true << 87.5;
        // The point may stand at either end, as long as at least one digit is present. A lone "."
        // is refused above.
        QTest::newRow("leading point") << QStringLiteral(".5") << true << 0.5;
        QTest::newRow("trailing point") << QStringLiteral("5.") << true << 5.0;
        QTest::newRow("ceiling") << QStringLiteral("999999999.99") << true << 999999999.99;
    }

    void amounts()
    {
        QFETCH(QString, text);
        QFETCH(bool, valid);
        QFETCH(double, value);
        const std::optional<double> read = parseAmount(text);
        QCOMPARE(read.has_value(), valid);
        if (valid) QCOMPARE(*read, value);
    }

    void counts_data()
    {
        QTest::addColumn<QString>("text");
        // value_or(-1) turns a refusal into -1. No accepted case can expect -1, because parseCount
        // refuses negatives.
        QTest::addColumn<qint64>("value"); // -1: refused
        QTest::newRow("empty") << QStringLiteral("") << qint64(-1);
        QTest::newRow("word") << QStringLiteral("abc") << qint64(-1);
        // parseCount accepts only trimmed plain digits. "5.0" is refused even though its value is
        // whole.
        QTest::newRow("decimal") << QStringLiteral("5.0") << qint64(-1);
        QTest::newRow("exponent") << QStringLiteral("1e3") << qint64(-1);
        QTest::newRow("dash") << QStringLiteral("-") << qint64(-1);
        QTest::newRow("negative") << QStringLiteral("-3") << qint64(-1);
        // Twenty digits are beyond qint64, so the text is refused instead of wrapping around.
        QTest::newRow("beyond 64 bits") << QStringLiteral("99999999999999999999") << qint64(-1);
        QTest::newRow("trimmed") << QStringLiteral(" 7 ") << qint64(7);
        QTest::newRow("zero") << QStringLiteral("0") << qint64(0);
    }

    void counts()
    {
        QFETCH(QString, text);
        QFETCH(qint64, value);
        const std::optional<qint64> read = parseCount(text);
        QCOMPARE(read.value_or(-1), value);
    }

    void signedCounts_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("valid");
        QTest::addColumn<qint64>("value");
        QTest::newRow("empty") << QStringLiteral("") << false << qint64(0);
        QTest::newRow("dash") << QStringLiteral("-") << false << qint64(0);
        // Only one minus sign is allowed, and it must directly precede the digits. A plus sign is
        // refused.
        QTest::newRow("two dashes") << QStringLiteral("--3") << false << qint64(0);
        QTest::newRow("dash then blank") << QStringLiteral("- 3") << false << qint64(0);
        QTest::newRow("plus") << QStringLiteral("+3") << false << qint64(0);
        QTest::newRow("decimal") << QStringLiteral("-2.0") << false << qint64(0);
        // The floor is -999999999, so -1000000000 is one past the allowed range.
        QTest::newRow("beyond range") << QStringLiteral("-1000000000") << false << qint64(0);
        QTest::newRow("negative") << QStringLiteral(" -3 ") << true << qint64(-3);
        QTest::newRow("floor") << QStringLiteral("-999999999") << true << qint64(-999999999);
        QTest::newRow("positive") << QStringLiteral("12") << true << qint64(12);
    }

    void signedCounts()
    {
        QFETCH(QString, text);
        QFETCH(bool, valid);
        QFETCH(qint64, value);
        const std::optional<qint64> read = parseSignedCount(text);
        QCOMPARE(read.has_value(), valid);
        if (valid) QCOMPARE(*read, value);
    }

    void cents()
    {
        // toCents rounds to the nearest cent. 0.7 - 0.4 is 0.29999999999999993, which still gives
        // 30, and 1.10 + 2.20 is 3.3000000000000003, which gives 330.
        QCOMPARE(toCents(0.7 - 0.4), toCents(0.30));
        QCOMPARE(toCents(1.10 + 2.20), qint64(330));
        // 0.31 gives 31, so the floating-point noise does not merge two neighbouring cents.
        QVERIFY(toCents(0.31) > toCents(0.7 - 0.4));
    }

    void refusalText()
    {
        const AppException e(QStringLiteral("No hay caja abierta"));
        // toString and errorText both prefix the message with "Exception: ", while errorMessage
        // returns the bare message.
        QCOMPARE(e.toString(), QStringLiteral("Exception: No hay caja abierta"));
        QCOMPARE(errorText(e), QStringLiteral("Exception: No hay caja abierta"));
        QCOMPARE(errorMessage(e), QStringLiteral("No hay caja abierta"));
    }
};

// Runs the suite with a QCoreApplication and no GUI. The moc include is needed because the
// Q_OBJECT class is declared in this .cpp file.
QTEST_GUILESS_MAIN(TestModels)
#include "tst_models.moc"
