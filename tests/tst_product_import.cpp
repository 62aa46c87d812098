// Product import from CSV over real database files: encodings, separators, the header, every
// kind of rejected line, the all-or-nothing write, the catalogue export read back, and the
// preview dialog on the inventory screen with its worker.
#include "test_support.h"

#include "core/errors.h"
#include "providers/inventory_provider.h"
#include "repositories/product_repository.h"
#include "screens/inventory_screen.h"
#include "screens/product_import_dialog.h"
#include "services/product_import.h"
#include "services/report_files.h"
#include "services/reports_service.h"
#include "widgets/app_theme.h"
#include "widgets/notice.h"

#include <QApplication>
#include <QLabel>
#include <QListView>
#include <QPointer>
#include <QPushButton>
#include <QStringListModel>
#include <QVBoxLayout>
#include <QtTest>

namespace {

// Only the listed fields are set and the id stays at its default, so a planned insert (which has
// no id yet) can be compared with it directly, as valuesOfNewAndUpdatedProducts does.
Product product(const QString& code, const QString& name, qint64 stock, double buy, double sell, bool active = true,
                qint64 minimo = 5)
{
    Product p;
    p.codigo_barras = code;
    p.nombre = name;
    p.stock = stock;
    p.precio_compra = buy;
    p.precio_venta = sell;
    p.activo = active;
    p.stock_minimo = minimo;
    return p;
}

// What a spreadsheet on Windows saves: every accent here is in Latin-1, where Windows-1252 agrees.
QByteArray windows1252(const QString& text)
{
    // Characters outside Latin-1 would not survive toLatin1, so the texts passed here keep to
    // accents such as é, ñ, Ñ, ú, ó and í.
    return text.toLatin1();
}

// Names are collected in list order, so a comparison checks both which products are in the plan
// and their order.
QStringList names(const QList<Product>& products)
{
    QStringList list;
    for (const Product& p : products) list << p.nombre;
    return list;
}

QStringList rejections(const ImportPlan& plan)
{
    QStringList list;
    // Each rejection reads as "line: reason", for example "5: Falta el nombre.", so a test's
    // expected list spells out both the file line and the message.
    for (const ImportRejection& r : plan.rejected) list << QStringLiteral("%1: %2").arg(r.line).arg(r.reason);
    return list;
}

// Stored products keep their ids so an update can be told from an insert.
QList<Product> storedProducts()
{
    // Two stored rows share the barcode DUP so that an ambiguous match can be hit. Against these,
    // 7501001 gives an update and 7501002 can give an unchanged row.
    QList<Product> stored{product("7501001", "Arroz", 10, 8, 15.5), product("7501002", "Café", 4, 40, 60),
                          product("DUP", "Uno", 1, 1, 2), product("DUP", "Dos", 1, 1, 2)};
    // The ids are id0 to id3 in list order.
    for (qsizetype i = 0; i < stored.size(); ++i) stored[i].id = QStringLiteral("id%1").arg(i);
    return stored;
}

QList<Product> withoutIds(QList<Product> products)
{
    // Each database hands out its own ids, so products read from two databases can only be
    // compared by content once the ids are cleared.
    for (Product& p : products) p.id.clear();
    return products;
}

} // namespace

class TestProductImport : public QObject {
    Q_OBJECT

private slots:
    void initTestCase()
    {
        theme::apply(*qobject_cast<QApplication*>(QCoreApplication::instance()));
        // One database file serves every case, so init must bring it back to a known state before
        // each test.
        t = std::make_unique<TestDb>(); // one file for all cases: a fresh one costs two password hashes
    }
    void cleanupTestCase() { t.reset(); }

    void init()
    {
        // A test that stops early in applyIsAllOrNothing leaves this trigger behind, and it would
        // refuse barcode 4 in every later case; the products are then emptied and the provider
        // reloaded so each case starts from an empty inventory.
        t->db().execute("DROP TRIGGER IF EXISTS refuse_cuatro");
        t->db().execute("DELETE FROM products");
        t->container->inventoryProvider().loadProducts();
    }
    void cleanup()
    {
        // The dialogs are gathered as QPointers before any is deleted, so a dialog destroyed along
        // with an earlier one reads as null and its delete does nothing. Resetting the window also
        // destroys the screen, which is its child.
        QList<QPointer<QDialog>> dialogs;
        for (QWidget* top : QApplication::topLevelWidgets())
            if (auto* d = qobject_cast<QDialog*>(top)) dialogs << d;
        for (const QPointer<QDialog>& d : dialogs) delete d.data();
        window.reset();
    }

    void decodingAndSeparators_data()
    {
        // Each row is the same two-line text stored as different bytes, and the test expects every
        // row to decode to the same single product.
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QString>("encoding");
        QTest::addColumn<QString>("separator");
        const QString text = QString::fromUtf8("codigo_barras;Nombre;precio_venta\r\n111;Jabón Ñandú \"Azúcar\";12.50\r\n");
        QTest::newRow("utf-8, semicolons") << text.toUtf8() << "UTF-8" << ";";
        // The byte-order mark must be stripped, or it would become part of the first header name
        // and the barcode column would not be found.
        QTest::newRow("utf-8 with bom") << QByteArray("\xEF\xBB\xBF") + text.toUtf8() << "UTF-8" << ";";
        QTest::newRow("windows-1252") << windows1252(text) << "Windows-1252" << ";";
        QString labels = text;
        // The header is written as labels with accents, spaces and capitals. It must still map to
        // the same three columns.
        labels.replace("codigo_barras;Nombre;precio_venta", QString::fromUtf8("Código de barras;NOMBRE;Precio de Venta"));
        QTest::newRow("the dialog's labels as the header") << windows1252(labels) << "Windows-1252" << ";";
        QString commas = text;
        commas.replace(';', ',');
        QTest::newRow("windows-1252, commas") << windows1252(commas) << "Windows-1252" << ",";
        QString tabs = text;
        tabs.replace(';', '\t');
        QByteArray utf16("\xFF\xFE");
        // The string's UTF-16 code units are appended in memory order after the FF FE mark.
        utf16.append(reinterpret_cast<const char*>(tabs.utf16()), tabs.size() * 2);
        QTest::newRow("utf-16 with tabs") << utf16 << "UTF-16" << "\t";
    }
    void decodingAndSeparators()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(QString, encoding);
        QFETCH(QString, separator);
        // With no stored products, every valid line can only become an insert.
        const ImportPlan plan = planProductImport(bytes, {});
        QCOMPARE(plan.error, QString());
        QCOMPARE(plan.encoding, encoding);
        // The separator is wrapped in a QString so it compares with the string column of the data
        // row.
        QCOMPARE(QString(plan.separator), separator);
        QCOMPARE(rejections(plan), QStringList());
        QCOMPARE(plan.inserts.size(), 1);
        QCOMPARE(plan.inserts[0].nombre, QString::fromUtf8("Jabón Ñandú \"Azúcar\""));
        QCOMPARE(plan.inserts[0].precio_venta, 12.5);
    }

    void quotedFields()
    {
        // A quoted field holds the separator, doubled quotes and a line break; the line numbers
        // after it count the file's lines.
        const QByteArray csv = "codigo_barras,nombre,precio_venta\n"
                               "1,\"Galletas, \"\"María\"\"\nsurtidas\",9.5\n"
                               "\n"
                               "2,,3\n"
                               "3,\"sin cerrar,4\n";
        const ImportPlan plan = planProductImport(csv, {});
        QCOMPARE(names(plan.inserts), QStringList{QString::fromUtf8("Galletas, \"María\"\nsurtidas")});
        QCOMPARE(rejections(plan),
                 (QStringList{"5: Falta el nombre.",
                              "6: Unas comillas se abren y no se cierran hasta el final del archivo."}));
    }

    void linesAndReasons_data()
    {
        QTest::addColumn<QByteArray>("csv");
        QTest::addColumn<QStringList>("inserts");
        QTest::addColumn<QStringList>("updates");
        QTest::addColumn<int>("unchanged");
        QTest::addColumn<QStringList>("rejected");

        // The header names all seven columns the import reads, so each row below can set every
        // field.
        const QByteArray head = "codigo_barras,nombre,precio_compra,precio_venta,stock,stock_minimo,activo\n";
        // 7501001 changes its name and sale price, so it is an update. 7501002 repeats the stored
        // values, with 60.00 equal to 60, so it counts once as unchanged.
        QTest::newRow("new, updated, unchanged")
            << head + "999,Nuevo,1,2,3,4,1\n7501001,Arroz Grande,8,16,10,5,1\n7501002,Café,40,60.00,4,5,1\n"
            << QStringList{"Nuevo"} << QStringList{"Arroz Grande"} << 1 << QStringList{};
        QTest::newRow("duplicate barcode in the file rejects each line")
            << head + "555,A,1,2,3,4,1\n556,B,1,2,3,4,1\n555,C,1,2,3,4,1\n" << QStringList{"B"} << QStringList{}
            << 0
            << QStringList{"2: El código de barras 555 se repite en las líneas 2, 4.",
                           "4: El código de barras 555 se repite en las líneas 2, 4."};
        QTest::newRow("barcode held by two stored products")
            << head + "DUP,Tres,1,2,3,4,1\n" << QStringList{} << QStringList{} << 0
            << QStringList{"2: El código de barras DUP lo tienen 2 productos del inventario; corríjalo ahí antes de "
                           "importar."};
        // The quoted "12,50" keeps its comma inside one field and gets the decimal-point hint.
        // Purchase prices allow four decimals and sale prices two, so 1.23456 and 2.555 each break
        // their own limit.
        QTest::newRow("bad prices")
            << head + "1,A,1,\"12,50\",1,1,1\n2,B,1,abc,1,1,1\n3,C,1.23456,2,1,1,1\n4,D,1,2.555,1,1,1\n5,E,1,-2,1,1,1\n"
            << QStringList{} << QStringList{} << 0
            << QStringList{"2: Precio de venta no válido: \"12,50\" (Use punto decimal, p. ej. 12.50).",
                           "3: Precio de venta no válido: \"abc\" (un importe de 0 a 999999999.99 con hasta 2 decimales).",
                           "4: Precio de compra no válido: \"1.23456\" (un importe de 0 a 999999999.99 con hasta 4 decimales).",
                           "5: Precio de venta no válido: \"2.555\" (un importe de 0 a 999999999.99 con hasta 2 decimales).",
                           "6: Precio de venta no válido: \"-2\" (un importe de 0 a 999999999.99 con hasta 2 decimales)."};
        // A name made only of spaces counts as missing, just like an empty one.
        QTest::newRow("blank name, blank barcode, counts, flag")
            << head + "1,  ,1,2,1,1,1\n,X,1,2,1,1,1\n3,C,1,2,2.5,1,1\n4,D,1,2,1,-1,1\n5,E,1,2,1,1,tal vez\n"
            << QStringList{} << QStringList{} << 0
            << QStringList{"2: Falta el nombre.", "3: Falta el código de barras.",
                           "4: Stock no válido: \"2.5\" (un número entero, sin decimales).",
                           "5: Stock mínimo no válido: \"-1\" (un número entero de 0 en adelante).",
                           "6: Activo no válido: \"tal vez\" (1 o 0)."};
        // All of a line's reasons are joined into one rejection, in column order, rather than one
        // rejection per reason.
        QTest::newRow("several reasons on one line")
            << head + "1,,x,y,1,1,1\n" << QStringList{} << QStringList{} << 0
            << QStringList{"2: Falta el nombre. Precio de compra no válido: \"x\" (un importe de 0 a 999999999.99 con "
                           "hasta 4 decimales). Precio de venta no válido: \"y\" (un importe de 0 a 999999999.99 con "
                           "hasta 2 decimales)."};
        QTest::newRow("a new product needs a sale price; a stored one keeps its own")
            << QByteArray("codigo_barras,nombre,stock\n1,Nuevo,3\n7501001,Arroz,12\n") << QStringList{}
            << QStringList{"Arroz"} << 0 << QStringList{"2: Falta el precio de venta de un producto nuevo."};
        QTest::newRow("spreadsheet damage")
            << head + "7.50105E+12,A,1,2,1,1,1\n9,\"Café, molido\",1,2,1,1,1,extra\n10,B,1,2,1,1,1,,\n"
            << QStringList{"B"} << QStringList{} << 0
            << QStringList{"2: El código de barras \"7.50105E+12\" quedó en notación científica; dé formato de texto a "
                           "esa columna en la hoja de cálculo.",
                           "3: Tiene 8 campos y el encabezado 7: ¿un texto con \",\" sin comillas?"};
        // "Sí" and "no" are accepted as the active flag, and a negative stock with a minimum of 0
        // is accepted too.
        QTest::newRow("yes and no, negative stock")
            << head + QString::fromUtf8("1,A,1,2,-3,0,Sí\n2,B,1,2,0,0,no\n").toUtf8() << QStringList{"A", "B"}
            << QStringList{} << 0 << QStringList{};
    }
    void linesAndReasons()
    {
        QFETCH(QByteArray, csv);
        QFETCH(QStringList, inserts);
        QFETCH(QStringList, updates);
        QFETCH(int, unchanged);
        QFETCH(QStringList, rejected);
        // Each row is planned against storedProducts, so the barcodes 7501001, 7501002 and DUP
        // meet stored rows.
        const ImportPlan plan = planProductImport(csv, storedProducts());
        QCOMPARE(plan.error, QString());
        QCOMPARE(rejections(plan), rejected);
        QCOMPARE(names(plan.inserts), inserts);
        QCOMPARE(names(plan.updates), updates);
        QCOMPARE(plan.unchanged, unchanged);
    }

    void valuesOfNewAndUpdatedProducts()
    {
        // Columns in any order, named with accents and capitals; an unknown column is ignored.
        const QByteArray csv = QString::fromUtf8("Notas;Precio Venta;NOMBRE;Código_Barras;Stock Mínimo;Activo\n"
                                                 "x;9.90;Leche;123;;\n"
                                                 "y;16;Arroz Grande;7501001;8;0\n")
                                   .toUtf8();
        const QList<Product> stored = storedProducts();
        const ImportPlan plan = planProductImport(csv, stored);
        // Header names match after case, accents and spaces versus underscores are evened out, so
        // "Precio Venta" and "Código_Barras" are read. Only Notas is left unknown.
        QCOMPARE(plan.ignoredColumns, QStringList{"Notas"});
        QCOMPARE(plan.inserts.size(), 1);
        // Blank and missing cells take the defaults.
        QCOMPARE(plan.inserts[0], product("123", "Leche", 0, 0, 9.9, true, 5));
        QCOMPARE(plan.updates.size(), 1);
        // A stored product keeps what the file does not give.
        Product arroz = stored[0];
        // The update keeps the stored id, purchase price and stock, since the file has no columns
        // for them.
        arroz.nombre = "Arroz Grande";
        arroz.precio_venta = 16;
        arroz.stock_minimo = 8;
        arroz.activo = false;
        QCOMPARE(plan.updates[0], arroz);
    }

    void wholeFileRefusals_data()
    {
        QTest::addColumn<QByteArray>("csv");
        QTest::addColumn<QString>("error");
        // A file made only of line breaks counts as empty.
        QTest::newRow("empty") << QByteArray("\r\n\r\n") << "El archivo está vacío.";
        QTest::newRow("no barcode column")
            << QByteArray("codigo,nombre,precio_venta\n1,A,2\n")
            << "Falta la columna \"codigo_barras\" en el encabezado (la primera línea). Columnas que se leen: "
               "codigo_barras, nombre, precio_compra, precio_venta, stock, stock_minimo, activo.";
        // "nombre" and "Nombre" name the same column once case is ignored, so the header is
        // refused.
        QTest::newRow("a column twice") << QByteArray("codigo_barras,nombre,Nombre\n1,A,B\n")
                                        << "La columna \"nombre\" aparece dos veces en el encabezado.";
    }
    void wholeFileRefusals()
    {
        QFETCH(QByteArray, csv);
        QFETCH(QString, error);
        const ImportPlan plan = planProductImport(csv, {});
        QCOMPARE(plan.error, error);
        // A refused plan has nothing to apply.
        QVERIFY(!plan.hasChanges());
    }

    void applyIsAllOrNothing()
    {
        ProductRepository& repo = t->container->productRepositoryProvider();
        repo.insert(product("1", "Uno", 1, 1, 2));
        repo.insert(product("2", "Dos", 2, 1, 2));
        const QByteArray csv = "codigo_barras,nombre,precio_venta,stock\n1,Uno bis,3,10\n2,Dos bis,3,20\n"
                               "3,Tres,3,30\n4,Cuatro,3,40\n5,Cinco,3,50\n";
        // Barcodes 1 and 2 are already stored and become updates. Barcodes 3, 4 and 5 become
        // inserts.
        const ImportPlan plan = planProductImport(csv, repo.getAll());
        QCOMPARE(plan.inserts.size(), 3);
        QCOMPARE(plan.updates.size(), 2);
        const QList<Product> before = repo.getAll();

        // A failure in the middle of the write (the database refuses the fourth product) leaves
        // every row as it was.
        t->db().execute("CREATE TRIGGER refuse_cuatro BEFORE INSERT ON products WHEN NEW.codigo_barras = '4' "
                        "BEGIN SELECT RAISE(ABORT, 'disco lleno'); END");
        QVERIFY_THROWS_EXCEPTION(DatabaseError, repo.importProducts(plan.inserts, plan.updates));
        QCOMPARE(repo.getAll(), before);
        // The trigger is dropped here, and init drops it again in case the test stops before this
        // line.
        t->db().execute("DROP TRIGGER refuse_cuatro");

        // What changed since the preview refuses the whole import too: a new product's barcode
        // stored meanwhile, or an updated one gone.
        const Product extra = repo.insert(product("5", "Cinco ya", 1, 1, 2));
        try {
            repo.importProducts(plan.inserts, plan.updates);
            QFAIL("a barcode stored since the preview was imported again");
        } catch (const AppException& e) {
            QCOMPARE(e.message(), "Producto \"Cinco\" (código 5): cambió en el inventario después de la vista previa; "
                                  "abra el archivo de nuevo para revisar.");
        }
        repo.remove(extra.id);
        repo.remove(plan.updates[0].id);
        // Traced count: two rows, plus the extra (3), minus the extra (2), minus Uno (1). The
        // stale update of Uno is refused, nothing is written, and only Dos remains.
        QVERIFY_THROWS_EXCEPTION(AppException, repo.importProducts(plan.inserts, plan.updates));
        QCOMPARE(repo.getAll().size(), 1);

        // The store's own checks hold whoever calls it.
        Product blank = product("6", " ", 1, 1, 2);
        // An all-space name is refused by the repository itself, even though no plan was built.
        QVERIFY_THROWS_EXCEPTION(AppException, repo.importProducts({blank}, {}));
        QCOMPARE(repo.getAll().size(), 1);

        // Read again, it goes in whole.
        const ImportPlan fresh = planProductImport(csv, repo.getAll());
        repo.importProducts(fresh.inserts, fresh.updates);
        // The expected list is in name order, so index 2 is Dos bis, which takes stock 20 from the
        // file.
        QCOMPARE(names(repo.getAll()), (QStringList{"Cinco", "Cuatro", "Dos bis", "Tres", "Uno bis"}));
        QCOMPARE(repo.getAll()[2].stock, 20);
    }

    void exportThenImportGivesTheSameProducts()
    {
        ProductRepository& repo = t->container->productRepositoryProvider();
        // The catalogue covers the hard cases: a quote and comma in a name, a line break in a
        // name, negative stock, a barcode with a leading zero, a four-decimal purchase price, an
        // inactive product and a large minimum.
        const QList<Product> catalogue{
            product("7501001", QString::fromUtf8("Café \"Oro\", molido"), 4, 7.1255, 60, true, 12),
            product("7501002", QString::fromUtf8("Ñame\nen dos líneas"), -2, 9, 12.3, true, 0),
            product("0042", "Velas", 9, 5, 7, false, 5),
            product("7501003", "Aceite 1L", 0, 20.5, 28.75, true, 999999999),
        };
        for (const Product& p : catalogue) repo.insert(p);
        // The exported catalogue rows are turned into the same CSV bytes that a user would save.
        const QByteArray file = csvDocument(ReportsService::catalogRows(repo.getAll()));

        // Into an empty store: every product comes back as it was.
        TestDb other;
        // The second database is emptied so that the import is the only source of its rows.
        other.db().execute("DELETE FROM products");
        ProductRepository& into = other.container->productRepositoryProvider();
        const ImportPlan plan = planProductImport(file, {});
        QCOMPARE(rejections(plan), QStringList());
        into.importProducts(plan.inserts, plan.updates);
        QCOMPARE(withoutIds(into.getAll()), withoutIds(repo.getAll()));

        // Into the same store: nothing to change.
        const ImportPlan again = planProductImport(file, repo.getAll());
        // All four exported products read back equal to what is stored.
        QCOMPARE(again.unchanged, catalogue.size());
        QVERIFY(!again.hasChanges());
    }

    void previewAndImportFromTheScreen()
    {
        ProductRepository& repo = t->container->productRepositoryProvider();
        repo.insert(product("7501001", "Arroz", 10, 8, 15.5));
        QString csv = QString::fromUtf8("codigo_barras;nombre;precio_venta;stock;color\r\n");
        for (int i = 0; i < 1999; ++i)
            csv += QString::fromUtf8("%1;Artículo Ñ %2;%3.50;%4;rojo\r\n").arg(8000000 + i).arg(i).arg(i % 90 + 1).arg(i % 7);
        csv += QString::fromUtf8("7501001;Arroz Morelos;17.00;12;\r\n");
        csv += QString::fromUtf8("123;Precio malo;12,5;1;\r\n");
        // The space in the file name is part of what the dialog must open.
        const QString path = t->dir.filePath("catalogo proveedor.csv");
        QFile out(path);
        QVERIFY(out.open(QIODevice::WriteOnly));
        // The Ñ and í in the names make the Windows-1252 bytes differ from UTF-8.
        out.write(windows1252(csv));
        out.close();

        show();
        // The dialog is opened straight on the path, and its reading runs off the GUI thread, so
        // the test waits until it is done.
        QPointer<ProductImportDialog> dialog = screen->_showImportDialog(path);
        QVERIFY(waitUntil([&] { return !dialog->isReading(); }));
        auto* summary = dialog->findChild<QLabel*>("importSummary");
        QCOMPARE(summary->text(), QString::fromUtf8("Nuevos: 1999 · Actualizados: 1 · Sin cambios: 0 · Rechazados: 1"));
        QCOMPARE(dialog->findChild<QLabel*>("importDetail")->text(),
                 QString::fromUtf8("Codificación: Windows-1252 · Separador: punto y coma · Columnas ignoradas: color"));
        auto* rejected = dialog->findChild<QListView*>("importRejected");
        QVERIFY(rejected->isVisible());
        QCOMPARE(qobject_cast<QStringListModel*>(rejected->model())->stringList(),
                 QStringList{QString::fromUtf8("Línea 2002: Precio de venta no válido: \"12,5\" (Use punto decimal, "
                                               "p. ej. 12.50).")});
        // Nothing is written before the confirmation; then Enter on the focused "Importar".
        QCOMPARE(repo.getAll().size(), 1);
        // The confirm button holds focus, so pressing Enter imports without a mouse.
        QVERIFY(dialog->confirmButton()->hasFocus());
        QTest::keyClick(dialog->confirmButton(), Qt::Key_Return);
        // After the import the dialog deletes itself, which turns the QPointer null.
        QVERIFY(waitUntil([&] { return dialog.isNull(); }));
        QCOMPARE(currentNotice(screen)->text(), QString::fromUtf8("Importación completa: 1999 nuevos, 1 actualizados."));
        const QList<Product> all = repo.getAll();
        QCOMPARE(all.size(), 2000);
        // After the import, the inventory provider holds exactly what the repository now stores.
        QCOMPARE(t->container->inventoryProvider().value().value(), all);
        const auto arroz = repo.getByBarcode("7501001");
        QCOMPARE(arroz->nombre, "Arroz Morelos");
        QCOMPARE(arroz->stock, 12);
        QCOMPARE(repo.getByBarcode("8000005")->nombre, QString::fromUtf8("Artículo Ñ 5"));
    }

    void previewRefusesAndCancels()
    {
        const QString path = t->dir.filePath("mal.csv");
        QFile out(path);
        QVERIFY(out.open(QIODevice::WriteOnly));
        // The header has no codigo_barras column, so the whole file is refused before any line is
        // read.
        out.write("nombre,precio\nA,1\n");
        out.close();
        show();
        QPointer<ProductImportDialog> dialog = screen->_showImportDialog(path);
        QVERIFY(waitUntil([&] { return !dialog->isReading(); }));
        QVERIFY(dialog->findChild<QLabel*>("importStatus")->text().startsWith(
            "No se puede importar: Falta la columna \"codigo_barras\""));
        // A refused file disables confirmation and moves focus to cancel, so Escape closes the
        // dialog.
        QVERIFY(!dialog->confirmButton()->isEnabled());
        QVERIFY(dialog->cancelButton()->hasFocus());
        QTest::keyClick(dialog->cancelButton(), Qt::Key_Escape);
        QVERIFY(waitUntil([&] { return dialog.isNull(); }));

        // A file that is not there says so.
        dialog = screen->_showImportDialog(t->dir.filePath("no-existe.csv"));
        QVERIFY(waitUntil([&] { return !dialog->isReading(); }));
        QVERIFY(dialog->findChild<QLabel*>("importStatus")->text().startsWith(
            "No se puede importar: No se pudo abrir el archivo"));
    }

    void importButtonByKeyboard()
    {
        show();
        auto* button = screen->findChild<QPushButton*>("importButton");
        QVERIFY(button);
        // The focus policy must include tab focus so the button can be reached from the keyboard.
        QCOMPARE(button->focusPolicy() & Qt::TabFocus, Qt::TabFocus);
        QVERIFY(button->autoDefault()); // Enter presses it when focused, like Space
    }

private:
    // Each call builds a fresh window with the screen as its child. Making it active lets the
    // hasFocus checks in the tests hold.
    void show()
    {
        t->container->inventoryProvider().loadProducts();
        window = std::make_unique<QWidget>();
        window->resize(1180, 720);
        auto* layout = new QVBoxLayout(window.get());
        layout->setContentsMargins(0, 0, 0, 0);
        screen = new InventoryScreen(*t->container, window.get());
        layout->addWidget(screen);
        window->show();
        QVERIFY(QTest::qWaitForWindowExposed(window.get()));
        QApplication::setActiveWindow(window.get());
    }

    // The database and container are shared by all cases and only released in cleanupTestCase.
    std::unique_ptr<TestDb> t;
    std::unique_ptr<QWidget> window;
    // The screen is owned by the window, so it must not be used after cleanup resets the window
    // until show runs again.
    InventoryScreen* screen = nullptr;
};

QTEST_MAIN(TestProductImport)
#include "tst_product_import.moc"
