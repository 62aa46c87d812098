// The inventory screen over a real database file: filters, sorts and search, the product and
// bulk dialogs with their refusals, stock keys, restock codes, and the phone sync dialog over a
// real sync service on a loopback port.
#include "sync_fixture.h"

#include "providers/bulk_products_provider.h"
#include "providers/sync_provider.h"
#include "repositories/product_repository.h"
#include "services/report_files.h"
#include "services/reports_service.h"
#include "screens/inventory_screen.h"
#include "screens/main_shell.h"
#include "widgets/app_dialog.h"
#include "widgets/app_theme.h"
#include "widgets/notice.h"
#include "widgets/sync_dialog.h"

#include <QAbstractItemModelTester>
#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPointer>
#include <QPushButton>
#include <QScrollBar>
#include <QSignalSpy>
#include <QToolButton>
#include <QVBoxLayout>
#include <QtTest>

namespace {

// One row of starting data for the products table, handed to addProduct field by field in the
// order of its columns.
struct Seed {
    const char* id;
    const char* barcode;
    const char* name;
    // Signed and wide, because seeded stock can fall below zero, as with Ñame at -2, and the
    // screen has to show it.
    qint64 stock;
    double buy;
    double sell;
    // Stored as the activo column: 1 leaves the product on sale, 0 withdraws it, so it shows only
    // under the "inactivos" filter.
    int active;
};

// Names chosen so that plain code-unit order differs from dictionary order: upper case first,
// then lower case, then accented capitals.
const Seed kSeed[] = {
    {"p1", "7501001", "Arroz", 10, 8.0, 15.5, 1},     // disponible
    {"p2", "7501004", "azúcar", 5, 15.0, 22.0, 1},    // bajo, amber card (at the default minimum)
    {"p3", "7501002", "Café", 4, 40.0, 60.0, 1},      // bajo, amber card
    {"p4", "7501003", "Frijol", 0, 20.0, 28.75, 1},   // sin stock
    {"p5", "7501005", "Ñame", -2, 9.0, 12.0, 1},      // sin stock, below zero
    {"p6", "8801", "Té Verde", 1, 25.0, 35.0, 1},     // bajo
    {"p7", "9900", "Velas", 9, 5.0, 7.0, 0},          // withdrawn
};

// Scans every widget the application holds, not just top-level ones, and returns the first visible
// one with that object name. A dialog that has closed but not yet been deleted is invisible, so it
// already reads as gone; that is what the waitUntil loops rely on.
QWidget* findOpen(const QString& name)
{
    for (QWidget* w : QApplication::allWidgets())
        if (w->objectName() == name && w->isVisible()) return w;
    return nullptr;
}

// Returns null both when no visible widget has that name and when the one found is of another
// class, so a QVERIFY on the result covers both cases.
template <class T>
T* openDialog(const QString& name)
{
    return qobject_cast<T*>(findOpen(name));
}

} // namespace

// The cases share one database file: init puts the seven seed products back before each case, and
// cleanup deletes every dialog and the window afterwards. Each case then calls show() to build a
// new InventoryScreen over what the file holds at that moment. Most cases change the database
// directly with SQL and then read the result back through the screen's model, its labels or the
// file.
class TestInventoryScreen : public QObject {
    Q_OBJECT

private slots:
    void initTestCase()
    {
        // The cast relies on QTEST_MAIN having created a full QApplication; the theme is applied
        // once, before any screen is built.
        theme::apply(*qobject_cast<QApplication*>(QCoreApplication::instance()));
        t = std::make_unique<TestDb>(); // one file for all cases: a fresh one costs two password hashes
    }
    void cleanupTestCase() { t.reset(); }

    void init()
    {
        // One transaction around the whole reset. The steps run in order: the refusal triggers
        // left by storeFailuresAreShown are dropped first, because the DELETE trigger would
        // otherwise abort the DELETE below with "disco lleno". The renamed table goes back next,
        // because "products" does not exist after failedLoadShowsTheError.
        inTransaction(t->db(), [this] {
            // Two tables times three operations gives the six trigger names that
            // storeFailuresAreShown creates; IF EXISTS makes the drop harmless in every other
            // case.
            for (const char* table : {"products", "bulk_products"})
                for (const char* op : {"INSERT", "UPDATE", "DELETE"})
                    t->db().execute(QString("DROP TRIGGER IF EXISTS refuse_%1_%2").arg(table, op));
            // sqlite_master lists the table only while the failed-load case has left it renamed.
            if (!t->db().query("SELECT name FROM sqlite_master WHERE name = 'products_old'").isEmpty())
            t->db().execute("ALTER TABLE products_old RENAME TO products"); // after the failed-load case
        t->db().execute("DELETE FROM products"); // the first-run products too
        t->db().execute("DELETE FROM bulk_products");
        // Every seed row goes in, including the withdrawn Velas; stock_minimo is not written, so
        // each product keeps the column's default minimum.
        for (const Seed& s : kSeed)
                addProduct(s.id, s.barcode, QString::fromUtf8(s.name), s.stock, s.buy, s.sell, s.active);
        });
    }
    void cleanup()
    {
        // Dialogs go first so none is still visible when findOpen looks for a name in the next
        // case; after that, resetting the window deletes the screen as its child.
        closeDialogs();
        window.reset();
    }

    // --- list ------------------------------------------------------------------------------

    void filtersSortsAndSearch_data()
    {
        // Each row gives a search text, a filter chip key, a sort action key, and the active names
        // expected in display order.
        QTest::addColumn<QString>("search");
        QTest::addColumn<QString>("filter");
        QTest::addColumn<QString>("sort");
        QTest::addColumn<QStringList>("names");
        const QString all = "todos";
        QTest::newRow("todos by code units") << "" << all << "nombre"
                                              << QStringList{"Arroz", "Café", "Frijol", "Té Verde", "azúcar", "Ñame"};
        // Under the default minimum of 5, "bajo" takes stock from 1 to 5: Café 4, Té Verde 1 and
        // azúcar 5. Arroz at 10 stays out, and so do Frijol at 0 and Ñame at -2.
        QTest::newRow("bajo is 1 to 5") << "" << "bajo" << "nombre" << QStringList{"Café", "Té Verde", "azúcar"};
        QTest::newRow("sin stock includes below zero") << "" << "sin_stock" << "nombre" << QStringList{"Frijol", "Ñame"};
        QTest::newRow("disponible above 5") << "" << "disponible" << "nombre" << QStringList{"Arroz"};
        QTest::newRow("inactivos") << "" << "inactivos" << "nombre" << QStringList{"Velas"};
        // Stock ascending: Ñame -2, Frijol 0, Té Verde 1, Café 4, azúcar 5, Arroz 10; "stock down"
        // is the exact reverse.
        QTest::newRow("stock up") << "" << all << "stock_asc"
                                  << QStringList{"Ñame", "Frijol", "Té Verde", "Café", "azúcar", "Arroz"};
        QTest::newRow("stock down") << "" << all << "stock_desc"
                                    << QStringList{"Arroz", "azúcar", "Café", "Té Verde", "Frijol", "Ñame"};
        // "precio" sorts by sale price ascending: 12, 15.5, 22, 28.75, 35, 60.
        QTest::newRow("price") << "" << all << "precio"
                               << QStringList{"Ñame", "Arroz", "azúcar", "Frijol", "Té Verde", "Café"};
        QTest::newRow("name, any case") << "ARR" << all << "nombre" << QStringList{"Arroz"};
        // The search folds case over accented letters too: "ñ" finds the capital Ñ, and "AZÚ"
        // finds the lower-case "azú".
        QTest::newRow("accented capital") << "ñ" << all << "nombre" << QStringList{"Ñame"};
        QTest::newRow("accented, upper typed") << "AZÚ" << all << "nombre" << QStringList{"azúcar"};
        // The search also matches any part of the barcode: "01003" lies inside Frijol's 7501003.
        QTest::newRow("part of a barcode") << "01003" << all << "nombre" << QStringList{"Frijol"};
        QTest::newRow("blanks around") << "  café  " << all << "nombre" << QStringList{"Café"};
        // Both must hold: among the bajo products, Café and azúcar contain an "a"; Té Verde has
        // none.
        QTest::newRow("search and filter intersect") << "a" << "bajo" << "nombre" << QStringList{"Café", "azúcar"};
        QTest::newRow("withdrawn only match") << "velas" << all << "nombre" << QStringList{};
        QTest::newRow("withdrawn found under inactivos") << "VEL" << "inactivos" << "precio" << QStringList{"Velas"};
    }
    // Search, then chip, then sort are applied in that order, each through the real widget, and
    // the resulting rows are read from the model.
    void filtersSortsAndSearch()
    {
        QFETCH(QString, search);
        QFETCH(QString, filter);
        QFETCH(QString, sort);
        QFETCH(QStringList, names);
        show();
        // The tester stays attached to the model for the whole case, so every reset and row signal
        // the model emits while the filters change is checked for consistency and reported as a
        // QtTest failure.
        QAbstractItemModelTester tester(screen->listModel(), QAbstractItemModelTester::FailureReportingMode::QtTest);
        screen->searchField()->setText(search);
        chip(filter)->click();
        sortAction(sort)->trigger();
        QCOMPARE(shownNames(), names);
        QVERIFY(chip(filter)->isChecked());
        // The sort button's caption embeds the chosen action's text between ": " and a space, as
        // in ": Nombre ".
        QVERIFY(sortButton()->text().contains(": " + sortAction(sort)->text() + " "));
        // The list is visible exactly when there are rows; an empty result shows the empty text in
        // its place.
        QCOMPARE(screen->listView()->isVisible(), !names.isEmpty());
        if (names.isEmpty()) QCOMPARE(label("emptyText")->text(), "Sin resultados para los filtros");
    }

    void typingNarrowsAndWidens()
    {
        // Sorting by price first means each expected list below is in sale-price order.
        show();
        sortAction("precio")->trigger();
        QLineEdit* search = screen->searchField();
        search->setFocus();
        // "a" matches Ñame, Arroz, azúcar and Café; Frijol and Té Verde contain no "a".
        QTest::keyClick(search, Qt::Key_A);
        QCOMPARE(shownNames(), (QStringList{"Ñame", "Arroz", "azúcar", "Café"}));
        // "ar" still matches the end of "azúcar"; "arr" then leaves only Arroz.
        QTest::keyClick(search, Qt::Key_R);
        QCOMPARE(shownNames(), (QStringList{"Arroz", "azúcar"}));
        QTest::keyClick(search, Qt::Key_R);
        QCOMPARE(shownNames(), (QStringList{"Arroz"}));
        // Two backspaces go back to "a", and the wider list returns in full, so the narrowing is
        // worked out from the text each time.
        QTest::keyClick(search, Qt::Key_Backspace);
        QTest::keyClick(search, Qt::Key_Backspace);
        QCOMPARE(shownNames(), (QStringList{"Ñame", "Arroz", "azúcar", "Café"}));
        // The field holds "af" now, which only Café contains.
        QTest::keyClicks(search, "f");
        QCOMPARE(shownNames(), (QStringList{"Café"}));
        chip("bajo")->click(); // a new filter over the same text
        QCOMPARE(shownNames(), (QStringList{"Café"}));
        QTest::keyClick(search, Qt::Key_Backspace);
        // Back to "a" under bajo: azúcar at 22 and Café at 60, still in price order, so the sort
        // survived the filter change.
        QCOMPARE(shownNames(), (QStringList{"azúcar", "Café"}));
    }

    void statisticsCountEveryProduct()
    {
        show();
        // Counted over every product: six active, three low (Café, Té Verde, azúcar), two out of
        // stock (Frijol, Ñame) and one withdrawn (Velas).
        const QStringList expected{"Activos: 6", "Bajo stock: 3", "Sin stock: 2", "Desactivados: 1"};
        QCOMPARE(stats(), expected);
        screen->searchField()->setText("arroz");
        chip("sin_stock")->click();
        QCOMPARE(stats(), expected); // search and filter do not change them

        // "Desactivados" switches the filter there and back.
        chip("todos")->click();
        // The "Desactivados" counter is itself a button, which is why stats() reads it through
        // button() rather than label().
        button("statDesactivados")->click();
        QVERIFY(chip("inactivos")->isChecked());
        button("statDesactivados")->click();
        QVERIFY(chip("todos")->isChecked());
    }

    // One rule, each product's own minimum: the "Bajo" filter, its counter, the card's colour
    // and the low-stock list agree on every case.
    void ownMinimumStock_data()
    {
        // A product counts as low when its stock is at or below its own stock_minimo. The pairs
        // around 5 and 10 show that the bound is inclusive, and that a minimum of 0 leaves a stock
        // of 1 normal.
        QTest::addColumn<qint64>("stock");
        QTest::addColumn<qint64>("minimo");
        QTest::addColumn<bool>("low");
        QTest::newRow("4 of 5") << qint64(4) << qint64(5) << true;
        QTest::newRow("5 of 5") << qint64(5) << qint64(5) << true;
        QTest::newRow("6 of 5") << qint64(6) << qint64(5) << false;
        QTest::newRow("4 of 10") << qint64(4) << qint64(10) << true;
        QTest::newRow("5 of 10") << qint64(5) << qint64(10) << true;
        QTest::newRow("6 of 10") << qint64(6) << qint64(10) << true;
        QTest::newRow("1 of 0") << qint64(1) << qint64(0) << false;
    }
    void ownMinimumStock()
    {
        // Runs against a single product, so the counter, the two filters, the model's level and
        // the report can each only be 0 or 1 of it.
        QFETCH(qint64, stock);
        QFETCH(qint64, minimo);
        QFETCH(bool, low);
        // Clears the seed so Leche is the only product.
        t->db().execute("DELETE FROM products");
        addProduct("m1", "4401", "Leche", stock, 10.0, 14.0, 1);
        // The minimum is set afterwards, because addProduct leaves stock_minimo at the column
        // default.
        t->db().execute("UPDATE products SET stock_minimo = ? WHERE id = 'm1'", {minimo});
        show();
        QCOMPARE(label("statBajo")->text(), QString("Bajo stock: %1").arg(low ? 1 : 0));
        chip("bajo")->click();
        // The same product must show under exactly one of "bajo" and "disponible".
        QCOMPARE(shownNames(), low ? QStringList{"Leche"} : QStringList{});
        chip("disponible")->click();
        QCOMPARE(shownNames(), low ? QStringList{} : QStringList{"Leche"});
        chip("todos")->click();
        const ProductListModel* model = screen->listModel();
        // The card's colour comes from StockLevelRole; here it is compared with the same Low or
        // Normal rule that the filters use.
        QCOMPARE(model->data(model->index(0), ProductListModel::StockLevelRole).toInt(),
                 int(low ? StockLevel::Low : StockLevel::Normal));
        // The report is built from the repository, apart from the screen. Its row count is one
        // when Leche is not low and two when it is, so the rows are one more than the low
        // products.
        const QList<QStringList> rows = ReportsService::lowStockRows(t->container->productRepositoryProvider().getAll());
        QCOMPARE(rows.size(), low ? 2 : 1);
    }

    void lowStockCsvForTheSupplier()
    {
        // A minimum of 10 for Café gives the "A pedir" column a value other than the default case.
        t->db().execute("UPDATE products SET stock_minimo = 10 WHERE id = 'p3'");
        // A comma in the name forces the CSV writer to quote that field.
        t->db().execute("UPDATE products SET nombre = 'Té Verde, 20 sobres' WHERE id = 'p6'");
        show();
        QPushButton* exportButton = button("lowStockCsvButton");
        QVERIFY(exportButton);
        exportButton->setFocus();
        // Space on a focused push button clicks it, so the export is reached from the keyboard.
        QTest::keyClick(exportButton, Qt::Key_Space);
        // The file is expected next to the database file, stamped by reportFileStamp over the
        // test's clock, and the notice must carry that exact path.
        const QString path = QFileInfo(t->path()).absolutePath() + "/bajo_stock_" + reportFileStamp(t->clock) + ".csv";
        QCOMPARE(notice(), "CSV: " + path);
        QFile file(path);
        // Worked "A pedir" values: Café 2×10−4 = 16, Té Verde 2×5−1 = 9, azúcar 2×5−5 = 5. Rows
        // are joined by CRLF with no break after the last one.
        QVERIFY(file.open(QIODevice::ReadOnly));
        // By name; the withdrawn product, those out of stock and those above their minimum are left
        // out; "A pedir" brings each up to twice its minimum.
        QCOMPARE(QString::fromUtf8(file.readAll()),
                 QString("Nombre,Código de barras,Stock,Stock mínimo,A pedir\r\n"
                         "Café,7501002,4,10,16\r\n"
                         "\"Té Verde, 20 sobres\",8801,1,5,9\r\n"
                         "azúcar,7501004,5,5,5"));
        // Removed so the stamped file does not pile up beside the database between runs.
        file.remove();
    }

    void catalogCsvInImportColumns()
    {
        // Keeps one active product, one below zero and the withdrawn one, which is enough to cover
        // each column rule.
        t->db().execute("DELETE FROM products WHERE id NOT IN ('p3', 'p5', 'p7')");
        // An embedded quote is doubled inside a quoted field in the output, and the four purchase
        // decimals must survive.
        t->db().execute("UPDATE products SET precio_compra = 7.1255, stock_minimo = 12, nombre = 'Café \"Oro\"' WHERE id = 'p3'");
        show();
        QPushButton* exportButton = button("catalogCsvButton");
        QVERIFY(exportButton);
        exportButton->setFocus();
        // Return on the focused button also clicks it, just as Space did in the low-stock export.
        QTest::keyClick(exportButton, Qt::Key_Return);
        const QString path = QFileInfo(t->path()).absolutePath() + "/catalogo_" + reportFileStamp(t->clock) + ".csv";
        // Purchase prices keep only the digits they need (5, 9, 7.1255), while sale prices always
        // show two decimals (7.00, 12.00). Velas and Ñame carry the default minimum of 5, and
        // activo is written as 0 or 1.
        QCOMPARE(notice(), "CSV: " + path);
        QFile file(path);
        QVERIFY(file.open(QIODevice::ReadOnly));
        // By name; active and withdrawn alike, negative stock kept, four purchase decimals kept.
        QCOMPARE(QString::fromUtf8(file.readAll()),
                 QString("codigo_barras,nombre,precio_compra,precio_venta,stock,stock_minimo,activo\r\n"
                         "7501002,\"Café \"\"Oro\"\"\",7.1255,60.00,4,12,1\r\n"
                         "9900,Velas,5,7.00,9,5,0\r\n"
                         "7501005,Ñame,9,12.00,-2,5,1"));
        file.remove();
    }

    void emptyTexts_data()
    {
        // Which empty text appears depends on the filter and on whether any product exists at all,
        // not on what the search typed.
        QTest::addColumn<bool>("noProducts");
        QTest::addColumn<QString>("filter");
        QTest::addColumn<QString>("search");
        QTest::addColumn<QString>("text");
        QTest::newRow("nothing at all") << true << "todos" << "" << "No hay productos";
        // With no products at all, the plain "No hay productos" wins over any filter and search.
        QTest::newRow("nothing at all, filtered") << true << "bajo" << "x" << "No hay productos";
        // Velas exists but "zzz" hides it; under "inactivos" the text still says there are no
        // withdrawn products.
        QTest::newRow("no withdrawn") << false << "inactivos" << "zzz" << "No hay productos desactivados";
        QTest::newRow("no match") << false << "disponible" << "zzz" << "Sin resultados para los filtros";
    }
    void emptyTexts()
    {
        QFETCH(bool, noProducts);
        QFETCH(QString, filter);
        QFETCH(QString, search);
        QFETCH(QString, text);
        // Only the first two rows empty the table; the others keep the seed and let the search
        // produce the empty list.
        if (noProducts) t->db().execute("DELETE FROM products");
        show();
        chip(filter)->click();
        screen->searchField()->setText(search);
        QVERIFY(label("emptyText")->isVisible());
        QCOMPARE(label("emptyText")->text(), text);
        QVERIFY(!screen->listView()->isVisible());
    }

    void queryStartsOverEachTimeShown()
    {
        show();
        screen->searchField()->setText("a");
        chip("bajo")->click();
        sortAction("precio")->trigger();
        // The clear action is looked up by object name among the search field's children.
        auto* clear = screen->searchField()->findChild<QAction*>("clearSearch");
        QVERIFY(clear && clear->isVisible());
        // Hiding and showing the same screen, without rebuilding it, resets search, filter, sort
        // and the clear action together.
        screen->hide();
        screen->show();
        QCOMPARE(screen->searchField()->text(), QString());
        QVERIFY(chip("todos")->isChecked());
        QVERIFY(sortButton()->text().contains(": Nombre "));
        QVERIFY(!clear->isVisible());
        // Six rows are the active seed products, so nothing of the earlier query is left.
        QCOMPARE(shownNames().size(), 6);

        // The clear button empties the field.
        screen->searchField()->setText("caf");
        QVERIFY(clear->isVisible());
        // Triggering the action empties the field, and the list widens at once.
        clear->trigger();
        QCOMPARE(screen->searchField()->text(), QString());
        QCOMPARE(shownNames().size(), 6);
    }

    void failedLoadShowsTheError()
    {
        // With the table renamed, loading cannot read it; init renames it back before the next
        // case.
        t->db().execute("ALTER TABLE products RENAME TO products_old");
        show();
        QLabel* error = label("inventoryError");
        QVERIFY(error->isVisible());
        // The error label carries the database's own message, which names the missing table.
        QVERIFY2(error->text().startsWith("Error: ") && error->text().contains("products"), qPrintable(error->text()));
    }

    // --- stock, pause, keyboard ------------------------------------------------------------

    void stockButtonsAndKeys()
    {
        show();
        // Arroz goes 10 → 11 → 10 → 9: each click changes the stored stock by exactly one.
        clickButton("Arroz", RowAction::Increase);
        QCOMPARE(stockOf("p1"), qint64(11));
        clickButton("Arroz", RowAction::Decrease);
        clickButton("Arroz", RowAction::Decrease);
        QCOMPARE(stockOf("p1"), qint64(9));

        // At 0 and below "-" does nothing, by click or key; "+" still raises.
        clickButton("Frijol", RowAction::Decrease);
        QCOMPARE(stockOf("p4"), qint64(0));
        focusRow("Ñame");
        // Ñame at -2: the "-" key does nothing, as the button did, while "+" raises it to -1, so a
        // negative stock can climb back.
        QTest::keyClick(screen->listView(), Qt::Key_Minus);
        QCOMPARE(stockOf("p5"), qint64(-2));
        QTest::keyClick(screen->listView(), Qt::Key_Plus);
        QCOMPARE(stockOf("p5"), qint64(-1));
        // The keyboard cursor stays on the product it changed.
        QCOMPARE(screen->listView()->currentProductId(), QString("p5"));

        // Stock buttons work on withdrawn products too.
        chip("inactivos")->click();
        clickButton("Velas", RowAction::Increase);
        QCOMPARE(stockOf("p7"), qint64(10));
    }

    void stockChangeRepaintsOneRowAndKeepsThePlace()
    {
        // Three hundred extra products in one transaction, enough to make the list scroll.
        inTransaction(t->db(), [this] {
            for (int i = 0; i < 300; ++i)
                addProduct(QString("g%1").arg(i), QString("G%1").arg(i), QString("Granola %1").arg(i, 3, 10, QChar('0')),
                           20, 1, 2, 1);
        });
        show();
        ProductListView* view = screen->listView();
        // Centering the row scrolls the view, which lets the case check that the scroll position
        // is left alone.
        focusRow("Granola 150");
        const int scroll = view->verticalScrollBar()->value();
        QVERIFY(scroll > 0);
        const int row = view->currentIndex().row();
        QSignalSpy resets(screen->listModel(), &QAbstractItemModel::modelReset);
        QSignalSpy layouts(screen->listModel(), &QAbstractItemModel::layoutChanged);
        QSignalSpy changed(screen->listModel(), &QAbstractItemModel::dataChanged);
        // One "+" under the name sort must emit exactly one dataChanged for that single row, with
        // no reset or layout change, so neither the scroll bar nor the cursor moves.
        QTest::keyClick(view, Qt::Key_Plus);
        QCOMPARE(stockOf("g150"), qint64(21));
        QCOMPARE(resets.size(), 0);
        QCOMPARE(layouts.size(), 0);
        QCOMPARE(changed.size(), 1);
        QCOMPARE(changed[0][0].toModelIndex().row(), row);
        QCOMPARE(changed[0][1].toModelIndex().row(), row);
        QCOMPARE(view->verticalScrollBar()->value(), scroll);
        QCOMPARE(view->currentProductId(), QString("g150"));
        QVERIFY(focused(view));

        // Under a stock sort the row moves up and the cursor goes with it.
        sortAction("stock_desc")->trigger();
        focusRow("Granola 010");
        // Under stock descending, ties fall back to name order. Granola 150 at 21 is row 0 and
        // Granola 000 to 009 at 20 fill rows 1 to 10.
        QCOMPARE(view->currentIndex().row(), 11); // after Granola 150 (21) and 000 to 009 (20)
        // The first "+" brings g10 to 21, level with Granola 150, and "Granola 010" sorts ahead of
        // it by name, so the row moves to 0 with one layoutChanged. The second "+" (to 22) leaves
        // it at 0 and only repaints.
        QTest::keyClick(view, Qt::Key_Plus);
        QTest::keyClick(view, Qt::Key_Plus);
        QCOMPARE(stockOf("g10"), qint64(22));
        QCOMPARE(view->currentProductId(), QString("g10"));
        QCOMPARE(view->currentIndex().row(), 0);
        QCOMPARE(resets.size(), 1); // only the sort itself
        QCOMPARE(layouts.size(), 1); // the first "+" moves it up; the second only repaints
    }

    // A sale at the counter while the screen is open (kept, or shown): under the plain filters
    // only the rows sold are repainted and the counters follow; where a stock filter shows them,
    // a product that leaves the filter leaves the list.
    void aSaleRepaintsOnlyTheRowsSold_data()
    {
        // Per filter: the rows shown after the sale, and how many dataChanged signals the sale
        // causes.
        QTest::addColumn<QString>("filter");
        QTest::addColumn<int>("repainted");
        QTest::addColumn<QStringList>("names");
        QTest::newRow("todos") << "todos" << 2 << QStringList{"Arroz", "Café", "Frijol", "Té Verde", "azúcar", "Ñame"};
        // Only Arroz (10) was "disponible"; at 5 it is low now, so the list empties and no row is
        // repainted.
        QTest::newRow("disponible") << "disponible" << 0 << QStringList{};
        // Under bajo, Arroz at 5 joins and Café at 0 leaves, giving Arroz, Té Verde, azúcar by
        // name.
        QTest::newRow("bajo") << "bajo" << 0 << QStringList{"Arroz", "Té Verde", "azúcar"};
    }
    void aSaleRepaintsOnlyTheRowsSold()
    {
        QFETCH(QString, filter);
        QFETCH(int, repainted);
        QFETCH(QStringList, names);
        show();
        chip(filter)->click();
        QSignalSpy resets(screen->listModel(), &QAbstractItemModel::modelReset);
        QSignalSpy changed(screen->listModel(), &QAbstractItemModel::dataChanged);
        // Arroz 10 -> 5 (low), Café 4 -> 0 (out), as the sale's own transaction left them.
        t->db().execute("UPDATE products SET stock = stock - 5 WHERE id = 'p1'");
        t->db().execute("UPDATE products SET stock = stock - 4 WHERE id = 'p3'");
        // The provider is told about the sale after the database already holds it. The last two
        // figures of each item match quantity times unit price: 5 × 15.5 = 77.5 and 4 × 60 = 240.
        t->container->inventoryProvider().applySale({SaleItem{"p1", "Arroz", 5, 15.5, 77.5},
                                                     SaleItem{"p3", "Café", 4, 60, 240}});
        QCOMPARE(shownNames(), names);
        QCOMPARE(changed.size(), repainted);
        // A reset is ruled out only where rows were repainted; where products enter or leave the
        // list, the model may rebuild it.
        if (repainted > 0) QCOMPARE(resets.size(), 0);
        // The counters follow whatever filter is shown: low is Arroz, Té Verde and azúcar; out of
        // stock is Café, Frijol and Ñame.
        QCOMPARE(stats(), (QStringList{"Activos: 6", "Bajo stock: 3", "Sin stock: 3", "Desactivados: 1"}));
        // Under "disponible", rowOf finds no Arroz and returns an empty Product, whose stock is
        // what gets compared there.
        QCOMPARE(rowOf("Arroz").stock, qint64(filter == "disponible" ? 0 : 5));
    }

    void keyboardThroughTheRows()
    {
        show();
        QLineEdit* search = screen->searchField();
        search->setFocus();
        // Down in the search field hands the focus to the list, on its first row.
        QTest::keyClick(search, Qt::Key_Down);
        ProductListView* view = screen->listView();
        QVERIFY(focused(view));
        QCOMPARE(view->currentProductId(), QString("p1"));
        QTest::keyClick(view, Qt::Key_Down);
        // Down moves from Arroz to Café, the next product by name.
        QCOMPARE(view->currentProductId(), QString("p3"));
        // Return edits the current row; the dialog is looked up by object name because it opens
        // apart from the screen.
        QTest::keyClick(view, Qt::Key_Return);
        auto* edit = openDialog<AppDialog>("productDialog");
        QVERIFY(edit);
        QCOMPARE(edit->findChild<QLineEdit*>("nombreField")->text(), QString("Café"));
        QTest::keyClick(edit, Qt::Key_Escape);
        // Escape closes the dialog; the wait covers the time until it is no longer visible.
        QVERIFY(waitUntil([] { return !findOpen("productDialog"); }));

        // Café is still the current row, so Delete asks about it.
        QTest::keyClick(view, Qt::Key_Delete);
        QVERIFY(openDialog<AppDialog>("deleteProductDialog"));
        QTest::keyClick(openDialog<AppDialog>("deleteProductDialog"), Qt::Key_Escape);
        QVERIFY(waitUntil([] { return !findOpen("deleteProductDialog"); }));

        // Typing while on the list goes to the search; Up from the first row goes back there.
        view->setFocus();
        // Printable keys on the list go into the search field, which takes the focus and filters
        // at once.
        QTest::keyClicks(view, "fri");
        QVERIFY(focused(search));
        QCOMPARE(search->text(), QString("fri"));
        QCOMPARE(shownNames(), QStringList{"Frijol"});
        QTest::keyClick(search, Qt::Key_Down);
        QVERIFY(focused(view));
        // Up from the first row returns to the search field, and Escape there clears it.
        QTest::keyClick(view, Qt::Key_Up);
        QVERIFY(focused(search));
        QTest::keyClick(search, Qt::Key_Escape);
        QCOMPARE(search->text(), QString());

        // The row's keys are told in its tooltips.
        const Product arroz = screen->listModel()->productAt(0);
        QCOMPARE(ProductRowDelegate::toolTip(arroz, RowAction::Increase), QString("Aumentar stock (+)"));
        QCOMPARE(ProductRowDelegate::toolTip(arroz, RowAction::Decrease), QString("Disminuir stock (-)"));
        QCOMPARE(ProductRowDelegate::toolTip(arroz, RowAction::Edit), QString("Editar (Enter)"));
        QCOMPARE(ProductRowDelegate::toolTip(arroz, RowAction::Delete), QString("Eliminar (Supr)"));
    }

    void withdrawAndReactivate()
    {
        show();
        focusRow("Arroz");
        // Ctrl+D withdraws the focused product and writes activo 0 at once, without asking.
        QTest::keyClick(screen->listView(), Qt::Key_D, Qt::ControlModifier);
        QCOMPARE(activeOf("p1"), 0);
        QCOMPARE(notice(), "\"Arroz\" desactivado temporalmente");
        QVERIFY(!shownNames().contains("Arroz"));
        // The cursor moves on to the product that followed Arroz in the list, which is Café.
        QCOMPARE(screen->listView()->currentProductId(), QString("p3")); // the next product
        QCOMPARE(stats()[3], "Desactivados: 2");

        chip("inactivos")->click();
        QCOMPARE(shownNames(), (QStringList{"Arroz", "Velas"}));
        // The same row button reactivates it, and the notice turns green.
        clickButton("Arroz", RowAction::ToggleActive);
        QCOMPARE(activeOf("p1"), 1);
        QCOMPARE(notice(), "✓ \"Arroz\" reactivado para la venta");
        QCOMPARE(currentNotice(screen)->background(), noticeColor(NoticeColor::Green));
    }

    // --- restock codes ---------------------------------------------------------------------

    void restockCodes_data()
    {
        // A code typed into the search field and confirmed with Return, and the stock of Arroz and
        // Café afterwards.
        QTest::addColumn<QString>("code");
        QTest::addColumn<QString>("message"); // start of the notice; empty: no notice
        QTest::addColumn<bool>("green");
        QTest::addColumn<qint64>("arroz");
        QTest::addColumn<qint64>("cafe");
        // Blanks around the code are tolerated. The notice sums the quantities, 5 + 3 = 8, while
        // Arroz goes 10 → 15 and Café 4 → 7.
        QTest::newRow("two products") << R"(  RESTOCK:[{"id":"p1","q":5},{"id":"p3","q":3}] )"
                                      << "Reabastecimiento aplicado: +8 unidades." << true << qint64(15) << qint64(7);
        QTest::newRow("empty array") << "RESTOCK:[]" << "Reabastecimiento aplicado: +0 unidades." << true << qint64(10)
                                     << qint64(4);
        // An id that matches no product still adds its 3 to the total, but changes no stock.
        QTest::newRow("unknown id still counts") << R"(RESTOCK:[{"id":"nadie","q":3}])"
                                                 << "Reabastecimiento aplicado: +3 unidades." << true << qint64(10)
                                                 << qint64(4);
        // A negative quantity lowers the stock, 10 − 4 = 6, and the total is shown as -4.
        QTest::newRow("negative sum") << R"(RESTOCK:[{"id":"p1","q":-4}])"
                                      << "Reabastecimiento aplicado: -4 unidades." << true << qint64(6) << qint64(4);
        QTest::newRow("bad JSON") << "RESTOCK:[{" << "Error leyendo código QR: Exception: El contenido no es JSON"
                                  << false << qint64(10) << qint64(4);
        QTest::newRow("not an array") << R"(RESTOCK:{"id":"p1","q":5})"
                                      << "Error leyendo código QR: Exception: El contenido debe ser una lista" << false
                                      << qint64(10) << qint64(4);
        // The first item is valid, yet one fractional quantity refuses the whole code: Arroz stays
        // at 10. The message counts items from 1.
        QTest::newRow("fraction refuses the whole code") << R"(RESTOCK:[{"id":"p1","q":5},{"id":"p3","q":2.5}])"
                                                         << "Error leyendo código QR: Exception: La cantidad \"q\" del elemento 2"
                                                         << false << qint64(10) << qint64(4);
        // Only the upper-case prefix marks a code; here "green" is never read, because the case
        // ends early.
        QTest::newRow("lower-case prefix is a search") << R"(restock:[{"id":"p1","q":5}])" << "" << false
                                                       << qint64(10) << qint64(4);
    }
    void restockCodes()
    {
        // Every case types the whole code key by key and then presses Return, as a scanner would.
        QFETCH(QString, code);
        QFETCH(QString, message);
        QFETCH(bool, green);
        QFETCH(qint64, arroz);
        QFETCH(qint64, cafe);
        show();
        QLineEdit* search = screen->searchField();
        search->setFocus();
        QTest::keyClicks(search, code);
        QTest::keyClick(search, Qt::Key_Return);
        // The stock is checked before the branch, so even refused codes are shown to leave the
        // database unchanged.
        QCOMPARE(stockOf("p1"), arroz);
        QCOMPARE(stockOf("p3"), cafe);
        if (message.isEmpty()) {
            QVERIFY(!currentNotice(screen));
            QCOMPARE(search->text(), code); // left as an ordinary search
            return;
        }
        // Any handled code, accepted or refused, clears the field.
        QCOMPARE(search->text(), QString());
        QVERIFY2(notice().startsWith(message), qPrintable(notice()));
        QCOMPARE(currentNotice(screen)->background(), noticeColor(green ? NoticeColor::Green : NoticeColor::Red));
        // The rows show the new stock.
        QCOMPARE(rowOf("Arroz").stock, arroz);
        QCOMPARE(rowOf("Café").stock, cafe);
    }

    // --- product dialog --------------------------------------------------------------------

    void productInput_data()
    {
        // One field of an otherwise valid new product is overwritten with a given text. For
        // refusals, "named" is the label that the notice must quote.
        QTest::addColumn<QString>("field");
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("accepted");
        QTest::addColumn<double>("stored");
        QTest::addColumn<QString>("named"); // the field named by the refusal
        // Refusals store nothing, so "stored" is 0.0 and never read for them.
        const auto refuse = [](const char* tag, const char* field, const QString& text, const char* label) {
            QTest::newRow(tag) << field << text << false << 0.0 << label;
        };
        refuse("stock empty", "stockField", "", "Stock");
        refuse("stock word", "stockField", "abc", "Stock");
        // Stock must be a plain integer: decimals, exponents and a lone dash are refused.
        refuse("stock decimal", "stockField", "5.0", "Stock");
        refuse("stock exponent", "stockField", "1e3", "Stock");
        refuse("stock dash", "stockField", "-", "Stock");
        // Twenty digits exceed the largest qint64 (9223372036854775807, nineteen digits), so the
        // value cannot be held and is refused rather than clipped.
        refuse("stock beyond range", "stockField", "99999999999999999999", "Stock");
        QTest::newRow("stock trimmed") << "stockField" << " 7 " << true << 7.0 << "";
        // Stock below zero is accepted in the dialog, just as the list shows it.
        QTest::newRow("stock below zero") << "stockField" << "-3" << true << -3.0 << "";
        refuse("price empty", "ventaField", "", "Precio venta");
        // Prices use a dot; a comma, nan, inf, exponent notation and negatives are refused.
        refuse("price comma", "ventaField", "12,50", "Precio venta");
        refuse("price nan", "ventaField", "nan", "Precio venta");
        refuse("price inf", "ventaField", "inf", "Precio venta");
        refuse("price exponent", "ventaField", "1e309", "Precio venta");
        refuse("price negative", "ventaField", "-1", "Precio venta");
        // Sale prices take at most two decimals, while purchase prices accept up to four (7.1255)
        // and refuse a fifth.
        refuse("sale price, 3 decimals", "ventaField", "12.345", "Precio venta");
        QTest::newRow("price trimmed") << "ventaField" << " 12.5 " << true << 12.5 << "";
        refuse("purchase comma", "compraField", "8,5", "Precio compra");
        refuse("purchase 5 decimals", "compraField", "1.23456", "Precio compra");
        QTest::newRow("purchase 4 decimals") << "compraField" << "7.1255" << true << 7.1255 << "";
        // Name and barcode are trimmed first, so fields of blanks or tabs count as empty.
        refuse("name of blanks", "nombreField", "   ", "Nombre");
        refuse("barcode of blanks", "codigoField", " \t ", "Código de barras");
    }
    void productInput()
    {
        QFETCH(QString, field);
        QFETCH(QString, text);
        QFETCH(bool, accepted);
        QFETCH(double, stored);
        QFETCH(QString, named);
        show();
        // The dialog is opened through the screen's own method, which hands back the dialog so its
        // fields can be filled directly.
        AppDialog* d = screen->_showProductDialog();
        // Valid values for every field; the barcode's blanks check that trimming happens on save.
        fillProduct(d, "Avena", "  123  ", "1", "1", "2");
        d->findChild<QLineEdit*>(field)->setText(text);
        d->confirm();
        const QList<Row> rows = t->db().query("SELECT * FROM products WHERE nombre = 'Avena'");
        // On a refusal the dialog stays open, nothing is inserted, a red notice quotes the field's
        // label, and the focus goes to that field.
        if (!accepted) {
            QVERIFY(d->isVisible());
            QVERIFY(rows.isEmpty());
            QCOMPARE(currentNotice(screen)->background(), noticeColor(NoticeColor::Red));
            QVERIFY2(notice().contains("\"" + named + "\""), qPrintable(notice()));
            QVERIFY(focused(d->findChild<QLineEdit*>(field)));
            return;
        }
        QVERIFY(waitUntil([] { return !findOpen("productDialog"); }));
        QCOMPARE(rows.size(), 1);
        const Row& row = rows.first();
        QCOMPARE(row.value("codigo_barras").toString(), QString("123")); // trimmed
        QCOMPARE(row.value("activo").toInt(), 1);
        // Only stock and the two prices reach this branch, because name and barcode appear only in
        // refusals.
        const QString column = field == "stockField" ? "stock" : field == "compraField" ? "precio_compra" : "precio_venta";
        QCOMPARE(row.value(column).toDouble(), stored);
        QVERIFY(shownNames().contains("Avena"));
    }

    void stockMinimoRoundTrip()
    {
        show();
        AppDialog* d = screen->_showProductDialog();
        // A new product's minimum starts at 5.
        QCOMPARE(d->findChild<QLineEdit*>("stockMinimoField")->text(), QString("5"));
        fillProduct(d, "Avena", "123", "3", "1", "2");
        // Empty, negative, fractional and non-numeric minimums are refused, and so is one billion.
        // Each keeps the dialog open with the focus on the minimum.
        for (const char* bad : {"", "-1", "2.5", "abc", "1000000000"}) {
            d->findChild<QLineEdit*>("stockMinimoField")->setText(bad);
            d->confirm();
            QVERIFY2(d->isVisible(), bad);
            QVERIFY2(notice().contains("\"Stock mínimo\""), qPrintable(notice()));
            QVERIFY(focused(d->findChild<QLineEdit*>("stockMinimoField")));
        }
        QVERIFY(t->db().query("SELECT 1 FROM products WHERE nombre = 'Avena'").isEmpty());
        d->findChild<QLineEdit*>("stockMinimoField")->setText(" 12 ");
        d->confirm();
        QVERIFY(waitUntil([] { return !findOpen("productDialog"); }));
        // Reads the minimum straight from the database, apart from the screen's copy.
        const auto minimoOf = [this] {
            return t->db().query("SELECT stock_minimo FROM products WHERE nombre = 'Avena'").first().value("stock_minimo").toLongLong();
        };
        QCOMPARE(minimoOf(), qint64(12));
        QCOMPARE(rowOf("Avena").stock_minimo, qint64(12));

        // Reopened for editing, the dialog shows the stored minimum. A minimum of 0 is accepted,
        // which by the low-stock rule leaves any positive stock normal.
        d = screen->_showProductDialog(rowOf("Avena"));
        QCOMPARE(d->findChild<QLineEdit*>("stockMinimoField")->text(), QString("12"));
        d->findChild<QLineEdit*>("stockMinimoField")->setText("0");
        d->confirm();
        QVERIFY(waitUntil([] { return !findOpen("productDialog"); }));
        QCOMPARE(minimoOf(), qint64(0));
        QCOMPARE(rowOf("Avena").stock_minimo, qint64(0));
    }

    void editKeepsWhatIsLeftAsShown()
    {
        // Prices with more decimals than the dialog shows, on a withdrawn product.
        t->db().execute("UPDATE products SET precio_venta = 12.345, precio_compra = 7.1255, activo = 0 WHERE id = 'p5'");
        show();
        chip("inactivos")->click();
        AppDialog* d = screen->_showProductDialog(rowOf("Ñame"));
        for (const char* price : {"ventaField", "compraField"}) { // shown with two decimals
            const QString shown = d->findChild<QLineEdit*>(price)->text();
            // Counting characters after the dot: "12.35" has size 5 and the dot at 2, so 5 − 2 − 1
            // = 2.
            QCOMPARE(shown.size() - shown.indexOf('.') - 1, 2);
        }
        QCOMPARE(d->findChild<QLineEdit*>("stockField")->text(), QString("-2"));
        // The confirm button reads "Guardar" when editing and "Crear" for a new product.
        QCOMPARE(d->confirmButton()->text(), QString("Guardar"));
        d->findChild<QLineEdit*>("nombreField")->setText("Ñame blanco");
        d->confirm();
        QVERIFY(waitUntil([] { return !findOpen("productDialog"); }));
        // Only the name was changed. Prices left as shown keep their stored 12.345 and 7.1255, not
        // the rounded text, and the stock and withdrawn flag stay as well.
        const Row row = t->db().query("SELECT * FROM products WHERE id = 'p5'").first();
        QCOMPARE(row.value("nombre").toString(), QString("Ñame blanco"));
        QCOMPARE(row.value("precio_venta").toDouble(), 12.345);
        QCOMPARE(row.value("precio_compra").toDouble(), 7.1255);
        QCOMPARE(row.value("stock").toLongLong(), qint64(-2));
        QCOMPARE(row.value("activo").toInt(), 0); // editing keeps the flag

        // A changed price is read as typed.
        d = screen->_showProductDialog(rowOf("Ñame blanco"));
        // A price the user typed is stored exactly as typed.
        d->findChild<QLineEdit*>("ventaField")->setText("13");
        d->confirm();
        QCOMPARE(t->db().query("SELECT precio_venta FROM products WHERE id = 'p5'").first().value("precio_venta").toDouble(),
                 13.0);
    }

    // A phone restock while the dialog is open: a price edit keeps the restocked units, and a
    // typed stock over a stock that moved is refused instead of setting it back.
    void restockThenEditKeepsTheUnits()
    {
        show();
        // A real sync service on a free loopback port; its stock callback goes straight to the
        // inventory provider, the same way a phone restock would.
        SyncService service(
            *t->helper,
            [this](const QList<std::pair<QString, qint64>>& changes) {
                t->container->inventoryProvider().applyStockChanges(changes);
            },
            t->clock, freeLoopbackPort(), QHostAddress(QHostAddress::LocalHost));
        // The sink discards the service's console output during the case.
        service.setConsoleSink([](const QString&) {});
        QVERIFY(service.startServer());
        QNetworkAccessManager nam;
        // Posts a JSON restock to the running service, waits up to ten seconds for the reply, and
        // returns the HTTP status, or 0 if no status came.
        auto restock = [&](const QByteArray& body) {
            QNetworkRequest request(QUrl(QStringLiteral("http://127.0.0.1:%1/api/restock").arg(service.port())));
            request.setHeader(QNetworkRequest::ContentTypeHeader, "application/json");
            QNetworkReply* reply = nam.post(request, body);
            waitUntil([reply] { return reply->isFinished(); }, 10000);
            const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
            reply->deleteLater();
            return status;
        };

        // The dialog opens while Arroz shows 10, and the phone then adds 4 while it is still open.
        AppDialog* d = screen->_showProductDialog(rowOf("Arroz"));
        QCOMPARE(d->findChild<QLineEdit*>("stockField")->text(), QString("10"));
        QCOMPARE(restock(R"([{"id":"p1","q":4}])"), 200);
        // The list follows the phone at once.
        QVERIFY(waitUntil([this] { return rowOf("Arroz").stock == 14; }));
        // Only the price changes, so saving keeps the 14 from the phone instead of writing back
        // the 10 that the dialog opened with.
        d->findChild<QLineEdit*>("ventaField")->setText("16.50");
        d->confirm();
        QVERIFY(waitUntil([] { return !findOpen("productDialog"); }));
        QCOMPARE(stockOf("p1"), qint64(14));
        QCOMPARE(t->db().query("SELECT precio_venta FROM products WHERE id = 'p1'").first().first().toDouble(), 16.5);

        // A counted stock typed over a restock that came meanwhile: nothing is written.
        d = screen->_showProductDialog(rowOf("Arroz"));
        QCOMPARE(d->findChild<QLineEdit*>("stockField")->text(), QString("14"));
        // The dialog opened at 14, and the phone then brings the stock to 15. The 20 typed over
        // that moved stock is refused as a whole, so the price of 17 is not written either.
        QCOMPARE(restock(R"([{"id":"p1","q":1}])"), 200);
        d->findChild<QLineEdit*>("stockField")->setText("20");
        d->findChild<QLineEdit*>("ventaField")->setText("17");
        d->confirm();
        QVERIFY(d->isVisible());
        // This notice appears on the dialog itself, not on the screen; its text is used as the
        // failure message when the check fails.
        QVERIFY2(currentNotice(d) && currentNotice(d)->text().contains(
                     "El stock cambió mientras editaba; revise y vuelva a guardar"),
                 currentNotice(d) ? qPrintable(currentNotice(d)->text()) : "no notice");
        QCOMPARE(stockOf("p1"), qint64(15));
        QCOMPARE(t->db().query("SELECT precio_venta FROM products WHERE id = 'p1'").first().first().toDouble(), 16.5);
        QCOMPARE(rowOf("Arroz").stock, qint64(15));
        // Closed unsaved, so the next dialog opens on the current 15.
        d->reject();
        QVERIFY(waitUntil([] { return !findOpen("productDialog"); }));

        // Typed over a stock that did not move, the count is what the person typed.
        d = screen->_showProductDialog(rowOf("Arroz"));
        // The stock has not moved since the dialog opened, so the typed 20 is written as the new
        // count.
        d->findChild<QLineEdit*>("stockField")->setText("20");
        d->confirm();
        QVERIFY(waitUntil([] { return !findOpen("productDialog"); }));
        QCOMPARE(stockOf("p1"), qint64(20));
        QCOMPARE(rowOf("Arroz").stock, qint64(20));
    }

    void scannerEnterInBarcodeMovesOn()
    {
        show();
        // The "new product" button opens the create dialog with the focus on the name.
        button("newProductButton")->click();
        auto* d = openDialog<AppDialog>("productDialog");
        QVERIFY(d);
        QCOMPARE(d->windowTitle(), QString("Nuevo Producto"));
        QCOMPARE(d->confirmButton()->text(), QString("Crear"));
        QLineEdit* name = d->findChild<QLineEdit*>("nombreField");
        QVERIFY(focused(name));
        QTest::keyClicks(name, "Leche");
        QTest::keyClick(name, Qt::Key_Tab);
        QLineEdit* code = d->findChild<QLineEdit*>("codigoField");
        QVERIFY(focused(code));
        QTest::keyClicks(code, "7509999");
        // Return in the barcode field, as a scanner sends after a code, moves on to the stock
        // field instead of saving.
        QTest::keyClick(code, Qt::Key_Return);
        QVERIFY(d->isVisible());
        QVERIFY(focused(d->findChild<QLineEdit*>("stockField")));
        QVERIFY(t->db().query("SELECT id FROM products WHERE nombre = 'Leche'").isEmpty());
        QTest::keyClicks(d->findChild<QLineEdit*>("stockField"), "12"); // replaces the selected "0"
        // Return in the stock field confirms, and the new product is created with the typed 12.
        QTest::keyClick(d->findChild<QLineEdit*>("stockField"), Qt::Key_Return);
        QVERIFY(waitUntil([] { return !findOpen("productDialog"); }));
        QCOMPARE(t->db().query("SELECT stock FROM products WHERE nombre = 'Leche'").first().value("stock").toLongLong(),
                 qint64(12));
    }

    void deleteAsksWithTheFocusOnCancel()
    {
        show();
        focusRow("Frijol");
        // Delete on the focused row asks first, quoting the product name.
        QTest::keyClick(screen->listView(), Qt::Key_Delete);
        auto* d = openDialog<AppDialog>("deleteProductDialog");
        QVERIFY(d);
        QCOMPARE(d->windowTitle(), QString("Eliminar Producto"));
        QCOMPARE(d->findChild<QLabel*>("dialogText")->text(), QString("¿Eliminar \"Frijol\"?"));
        QVERIFY(focused(d->cancelButton()));
        // The focus starts on Cancelar, so a stray Enter keeps the product.
        QTest::keyClick(d->cancelButton(), Qt::Key_Return); // Enter on "Cancelar" cancels
        QVERIFY(waitUntil([] { return !findOpen("deleteProductDialog"); }));
        QCOMPARE(stockOf("p4"), qint64(0)); // still there

        clickButton("Frijol", RowAction::Delete);
        d = openDialog<AppDialog>("deleteProductDialog");
        QVERIFY(d);
        // Confirming removes the row, which stockOf reports as -999.
        d->confirmButton()->click();
        QVERIFY(waitUntil([] { return !findOpen("deleteProductDialog"); }));
        QCOMPARE(stockOf("p4"), qint64(-999));
        QVERIFY(!shownNames().contains("Frijol"));
    }

    // --- every store failure is shown, the dialog stays open and the list stays --------------

    void storeFailuresAreShown_data()
    {
        QTest::addColumn<QString>("action");
        // Nine actions, each reaching a different write to the products or bulk_products table.
        for (const char* a : {"plus", "minus", "pause", "delete", "create", "edit", "bulk create", "bulk edit",
                              "bulk delete"})
            QTest::newRow(a) << QString(a);
    }
    void storeFailuresAreShown()
    {
        QFETCH(QString, action);
        // One bulk product exists before the screen loads, so the bulk list has a row to edit or
        // delete.
        t->db().execute("INSERT INTO bulk_products (id, nombre, precio_base) VALUES ('1', 'Queso', 120)");
        show();
        // A disk that refuses every write, as the database reports it.
        inTransaction(t->db(), [this] {
            for (const char* table : {"products", "bulk_products"})
                for (const char* op : {"INSERT", "UPDATE", "DELETE"})
                    t->db().execute(QString("CREATE TRIGGER refuse_%1_%2 BEFORE %2 ON %1 BEGIN SELECT RAISE(ABORT, "
                                            "'disco lleno'); END")
                                        .arg(table, op));
        });
        // Taken after the triggers exist, to show that a failed write leaves the list exactly as
        // it was.
        const QStringList before = shownNames();
        QWidget* open = nullptr;
        if (action == "plus") clickButton("Arroz", RowAction::Increase);
        else if (action == "minus") clickButton("Arroz", RowAction::Decrease);
        else if (action == "pause") clickButton("Arroz", RowAction::ToggleActive);
        else if (action == "delete") {
            // The delete confirmation is opened through the screen's method and confirmed
            // directly.
            AppDialog* d = screen->_confirmDelete(rowOf("Arroz"));
            d->confirmButton()->click();
            open = d;
        } else if (action == "create") {
            AppDialog* d = screen->_showProductDialog();
            fillProduct(d, "Avena", "123", "1", "1", "2");
            d->confirm();
            open = d;
        } else if (action == "edit") {
            AppDialog* d = screen->_showProductDialog(rowOf("Arroz"));
            d->findChild<QLineEdit*>("stockField")->setText("50");
            d->confirm();
            open = d;
        } else if (action.startsWith("bulk")) {
            AppDialog* list = screen->_showBulkProductsDialog();
            if (action == "bulk delete") {
                list->findChild<QToolButton*>("bulkDeleteButton")->click();
                auto* ask = openDialog<AppDialog>("deleteBulkDialog");
                QVERIFY(ask);
                ask->confirmButton()->click();
                open = ask;
            } else {
                // Editing passes the existing row and the list dialog it opens over; creating
                // passes neither.
                AppDialog* form = action == "bulk edit" ? screen->_showBulkProductForm(BulkProduct{"1", "Queso", 120}, list)
                                                        : screen->_showBulkProductForm();
                form->findChild<QLineEdit*>("bulkNombreField")->setText("Queso fresco");
                form->findChild<QLineEdit*>("bulkPrecioField")->setText("130");
                form->confirm();
                open = form;
            }
            // The bulk list still holds the single Queso row after the failure.
            QCOMPARE(list->findChildren<QWidget*>("bulkRow").size(), 1);
        }
        QVERIFY(currentNotice(screen));
        // Every failure surfaces as "Error: " followed by the trigger's message, on a red notice,
        // with any dialog it came from left open.
        QVERIFY2(notice().startsWith("Error: ") && notice().contains("disco lleno"), qPrintable(notice()));
        QCOMPARE(currentNotice(screen)->background(), noticeColor(NoticeColor::Red));
        if (open) QVERIFY(open->isVisible());
        QCOMPARE(shownNames(), before);
        // Arroz keeps its stock of 10 and stays active after each action.
        QCOMPARE(stockOf("p1"), qint64(10));
        QCOMPARE(activeOf("p1"), 1);
    }

    // --- bulk products ---------------------------------------------------------------------

    void bulkProducts()
    {
        show();
        // The bulk list opens empty, with a "Cerrar" button.
        button("bulkButton")->click();
        auto* list = openDialog<AppDialog>("bulkProductsDialog");
        QVERIFY(list);
        QCOMPARE(list->findChild<QLabel*>("bulkEmpty")->text(), QString("Sin productos a granel registrados."));
        QCOMPARE(list->cancelButton()->text(), QString("Cerrar"));

        // "Agregar Granel" closes the list and opens the form.
        list->confirmButton()->click();
        auto* form = openDialog<AppDialog>("bulkProductForm");
        QVERIFY(form);
        QVERIFY(!findOpen("bulkProductsDialog"));
        QCOMPARE(form->windowTitle(), QString("Nuevo Producto a Granel"));
        QCOMPARE(form->findChild<QLineEdit*>("bulkPrecioField")->text(), QString());
        // The name is saved trimmed, as "Queso Oaxaca".
        form->findChild<QLineEdit*>("bulkNombreField")->setText("  Queso Oaxaca ");
        form->confirm(); // empty price refused
        QVERIFY(form->isVisible());
        QVERIFY2(notice().contains("\"Precio base ($)\""), qPrintable(notice()));
        // The bulk price refuses a comma, just as the product prices do.
        form->findChild<QLineEdit*>("bulkPrecioField")->setText("12,5");
        form->confirm();
        QVERIFY(form->isVisible());
        form->findChild<QLineEdit*>("bulkPrecioField")->setText("120.5");
        form->confirm();
        QVERIFY(waitUntil([] { return !findOpen("bulkProductForm"); }));

        // The same clock millisecond twice: the second id is one more, never the same.
        const QString now = QString::number(t->clock.nowMicros() / 1000);
        AppDialog* second = screen->_showBulkProductForm();
        second->findChild<QLineEdit*>("bulkNombreField")->setText("Chorizo");
        second->findChild<QLineEdit*>("bulkPrecioField")->setText("90");
        second->confirm();
        // The stored list comes back by name, so Chorizo comes before Queso Oaxaca. The later
        // product got the clock millisecond plus one, because the first had already taken it.
        const QList<BulkProduct> stored = t->container->bulkProductsProvider().value();
        QCOMPARE(stored.size(), 2);
        QCOMPARE(stored[0].nombre, QString("Chorizo"));
        QCOMPARE(stored[1].nombre, QString("Queso Oaxaca"));
        QCOMPARE(stored[1].id, now);
        QCOMPARE(stored[0].id, QString::number(now.toLongLong() + 1));
        QCOMPARE(stored[1].precio_base, 120.5);

        // Editing from the list updates the list underneath; a price left as shown is kept.
        t->db().execute("UPDATE bulk_products SET precio_base = 89.999 WHERE nombre = 'Chorizo'");
        list = screen->_showBulkProductsDialog();
        QCOMPARE(list->findChildren<QWidget*>("bulkRow").size(), 2);
        QCOMPARE(list->findChildren<QLabel*>("bulkPrice").first()->text(), QString("Precio base: $90.00"));
        // Editing from the list opens the form over it, and the list stays open and keeps both
        // rows after saving.
        list->findChildren<QToolButton*>("bulkEditButton").first()->click();
        form = openDialog<AppDialog>("bulkProductForm");
        QVERIFY(form);
        QCOMPARE(form->windowTitle(), QString("Editar Granel"));
        QCOMPARE(form->findChild<QLineEdit*>("bulkPrecioField")->text(), QString("90.00"));
        form->findChild<QLineEdit*>("bulkNombreField")->setText("Chorizo de Toluca");
        form->confirm();
        QVERIFY(waitUntil([] { return !findOpen("bulkProductForm"); }));
        QVERIFY(list->isVisible());
        QCOMPARE(list->findChildren<QWidget*>("bulkRow").size(), 2);
        // The price field was left at its shown 90.00, so the stored 89.999 is kept.
        QCOMPARE(t->db().query("SELECT precio_base FROM bulk_products WHERE nombre = 'Chorizo de Toluca'")
                     .first().value("precio_base").toDouble(),
                 89.999);

        // Asked first, with the focus on "Cancelar": Enter deletes nothing.
        list->findChildren<QToolButton*>("bulkDeleteButton").first()->click();
        auto* ask = openDialog<AppDialog>("deleteBulkDialog");
        QVERIFY(ask);
        QCOMPARE(QApplication::focusWidget(), ask->cancelButton());
        QTest::keyClick(ask->cancelButton(), Qt::Key_Return);
        QVERIFY(waitUntil([] { return !findOpen("deleteBulkDialog"); }));
        QCOMPARE(t->container->bulkProductsProvider().value().size(), 2);
        list->findChildren<QToolButton*>("bulkDeleteButton").first()->click();
        ask = openDialog<AppDialog>("deleteBulkDialog");
        QVERIFY(ask);
        ask->confirmButton()->click();
        QVERIFY(waitUntil([] { return !findOpen("deleteBulkDialog"); }));
        QCOMPARE(t->container->bulkProductsProvider().value().size(), 1);
        // The list dialog drops the deleted row once the provider changes; the wait covers the
        // rebuild.
        QVERIFY(waitUntil([list] { return list->findChildren<QWidget*>("bulkRow").size() == 1; }));
    }

    void bulkIdNeverReused_data()
    {
        // The clock in milliseconds, the existing ids, and the id expected from nextBulkProductId.
        QTest::addColumn<qint64>("now");
        QTest::addColumn<QStringList>("existing");
        QTest::addColumn<QString>("id");
        // The id is the clock reading, unless an existing numeric id is at or above it, in which
        // case it is the largest such id plus one.
        QTest::newRow("clock ahead") << qint64(1700000000000) << QStringList{"1600000000000"} << "1700000000000";
        QTest::newRow("same millisecond") << qint64(1700000000000) << QStringList{"1700000000000"} << "1700000000001";
        // The clock is behind: the largest id, 1700000000005, plus one gives 1700000000006. The
        // small id "5" plays no part.
        QTest::newRow("clock went back") << qint64(1600000000000) << QStringList{"1700000000005", "5"}
                                         << "1700000000006";
        // The result, 100, shows that neither "abc" nor "1e20" counts as a number above the clock.
        QTest::newRow("other ids ignored") << qint64(100) << QStringList{"abc", "007", "1e20"} << "100";
    }
    void bulkIdNeverReused()
    {
        QFETCH(qint64, now);
        QFETCH(QStringList, existing);
        QFETCH(QString, id);
        QList<BulkProduct> list;
        // Only the ids matter to the function; the names and prices are filler.
        for (const QString& e : existing) list << BulkProduct{e, "x", 1};
        QCOMPARE(InventoryScreen::nextBulkProductId(now, list), id);
    }

    // --- phone sync and the shell ------------------------------------------------------------

    void syncDialogFromBothButtons_data()
    {
        // Both buttons must open the same sync dialog.
        QTest::addColumn<QString>("button");
        QTest::newRow("Sincronizar Celular") << "syncButton";
        QTest::newRow("Recibir Reabastecimiento") << "restockButton";
    }
    void syncDialogFromBothButtons()
    {
        QFETCH(QString, button);
        // The fixture's own database and port, not the shared file.
        SyncFixture f; // its own database with three products, a service on a free loopback port
        SyncService* served = nullptr;
        // The container builds the service lazily through this factory; the raw pointer is kept so
        // the case can ask whether it is running.
        f.t.container->provide<SyncService>("syncServiceProvider", [&] {
            std::shared_ptr<SyncService> service = f.makeService(f.port);
            served = service.get();
            return service;
        });
        QWidget host;
        host.resize(1100, 720);
        // The screen is built over the fixture's container, so the dialog it opens uses the
        // service defined above.
        auto* inventory = new InventoryScreen(*f.t.container, &host);
        inventory->resize(host.size());
        host.show();
        // Each button's accessible name equals the data row's tag.
        QCOMPARE(inventory->findChild<QPushButton*>(button)->accessibleName(), QString(QTest::currentDataTag()));
        inventory->findChild<QPushButton*>(button)->click();
        auto* dialog = openDialog<SyncDialog>("syncDialog");
        QVERIFY(dialog);
        // The service starts only when the dialog's start button is pressed.
        dialog->findChild<QPushButton*>("syncStartButton")->click();
        QVERIFY(served && served->isRunning());
        const HttpAnswer answer = f.http("GET", "/api/inventory");
        QCOMPARE(answer.status, 200);
        // The phone's inventory answer includes a product named Velas.
        QVERIFY(answer.body.contains("\"Velas\""));

        // A restock from the phone changes the rows here.
        QCOMPARE(f.http("POST", "/api/restock", R"([{"id":"x","q":4}])").status, 200);
        const ProductListModel* model = inventory->listModel();
        QCOMPARE(model->productAt(model->rowOfId("x")).stock, qint64(5));

        // Closing the dialog stops the server, so the port refuses connections afterwards.
        dialog->findChild<QPushButton*>("syncCloseButton")->click();
        QVERIFY(!served->isRunning());
        QVERIFY(waitUntil([] { return !findOpen("syncDialog"); }));
        QCOMPARE(f.http("GET", "/api/inventory").error, QNetworkReply::ConnectionRefusedError);
    }

    void shellOffersTheScreenToEveryone()
    {
        // Looks up the entry labelled "Inventario" among the shell's entries and stops at the
        // first match.
        for (const ShellEntry& entry : shellEntries()) {
            if (entry.label != "Inventario") continue;
            QVERIFY(!entry.adminOnly);
            QVERIFY(entry.make);
            // The built widget is owned by the unique_ptr and deleted when the case returns.
            std::unique_ptr<QWidget> built(entry.make(*t->container));
            QVERIFY(qobject_cast<InventoryScreen*>(built.get()));
            return;
        }
        // Reached only when no entry carries that label.
        QFAIL("no Inventario entry");
    }

private:
    // Binds the seven values in column order, leaving stock_minimo to the table default.
    void addProduct(const QString& id, const QString& barcode, const QString& name, qint64 stock, double buy,
                    double sell, int active)
    {
        t->db().execute(QStringLiteral("INSERT INTO products (id, codigo_barras, nombre, stock, precio_compra, "
                                       "precio_venta, activo) VALUES (?, ?, ?, ?, ?, ?, ?)"),
                        {id, barcode, name, stock, buy, sell, active});
    }

    // Reads the file again, as after a change elsewhere, and shows a new screen over it.
    void show()
    {
        // The providers reread the file first, because cases change the database directly with SQL
        // before calling show().
        t->container->inventoryProvider().loadProducts();
        t->container->bulkProductsProvider().loadProducts();
        // A new window and screen each time; the previous window, if any, is deleted, and the
        // screen with it.
        window = std::make_unique<QWidget>();
        window->resize(1180, 720);
        auto* layout = new QVBoxLayout(window.get());
        layout->setContentsMargins(0, 0, 0, 0);
        screen = new InventoryScreen(*t->container, window.get());
        layout->addWidget(screen);
        window->show();
        // Waiting for exposure and making the window active let key clicks and focus checks reach
        // the screen.
        QVERIFY(QTest::qWaitForWindowExposed(window.get()));
        QApplication::setActiveWindow(window.get());
    }

    void closeDialogs()
    {
        // A dialog opened over another is deleted with it, so hold them by guarded pointers.
        QList<QPointer<QDialog>> dialogs;
        // Only top-level dialogs are gathered, because a dialog parented to another is deleted
        // along with it.
        for (QWidget* top : QApplication::topLevelWidgets())
            if (auto* d = qobject_cast<QDialog*>(top)) dialogs << d;
        // A pointer emptied by an earlier deletion yields null, and deleting null does nothing.
        for (const QPointer<QDialog>& d : dialogs) delete d.data();
    }

    // The names of the model's rows, in display order.
    QStringList shownNames() const
    {
        QStringList names;
        const ProductListModel* model = screen->listModel();
        for (int r = 0; r < model->rowCount(); ++r) names << model->productAt(r).nombre;
        return names;
    }

    // The first row with that name, or an empty Product when none is shown.
    Product rowOf(const QString& name) const
    {
        const ProductListModel* model = screen->listModel();
        for (int r = 0; r < model->rowCount(); ++r)
            if (model->productAt(r).nombre == name) return model->productAt(r);
        return {};
    }

    // The row of the first product with that name, or -1.
    int rowIndex(const QString& name) const
    {
        const ProductListModel* model = screen->listModel();
        for (int r = 0; r < model->rowCount(); ++r)
            if (model->productAt(r).nombre == name) return r;
        return -1;
    }

    // Puts the keyboard cursor on that product's row, with the list focused and the row in view.
    void focusRow(const QString& name)
    {
        // Fails with the name when the product is not in the list.
        const int row = rowIndex(name);
        QVERIFY2(row >= 0, qPrintable(name));
        ProductListView* view = screen->listView();
        view->setFocus();
        view->setCurrentIndex(screen->listModel()->index(row));
        // Centered in view, so later checks of the scroll position start from a known place.
        view->scrollTo(screen->listModel()->index(row), QAbstractItemView::PositionAtCenter);
    }

    // Clicks the painted button of that product's card.
    void clickButton(const QString& name, RowAction action)
    {
        // Fails with the name when the product is not listed.
        const int row = rowIndex(name);
        QVERIFY2(row >= 0, qPrintable(name));
        ProductListView* view = screen->listView();
        const QModelIndex index = screen->listModel()->index(row);
        // Scrolling first makes the row's rectangle lie inside the viewport, where the click
        // lands.
        view->scrollTo(index);
        const QRect rect = view->visualRect(index);
        // The delegate's own button geometry for that product and action gives the click point, so
        // it lands where the button is painted.
        const QPoint at = ProductRowDelegate::buttonRect(rect, screen->listModel()->productAt(row), action).center();
        QTest::mouseClick(view->viewport(), Qt::LeftButton, Qt::NoModifier, at);
    }

    qint64 stockOf(const QString& id)
    {
        const QList<Row> rows = t->db().query("SELECT stock FROM products WHERE id = ?", {id});
        // -999 signals a missing row, which deleteAsksWithTheFocusOnCancel reads as deletion.
        return rows.isEmpty() ? -999 : rows.first().value("stock").toLongLong();
    }
    int activeOf(const QString& id)
    {
        // Reads the activo flag straight from the database; the row is expected to exist.
        return t->db().query("SELECT activo FROM products WHERE id = ?", {id}).first().value("activo").toInt();
    }

    // Whether the widget holds the focus of its window (dialogs need not be the active window).
    static bool focused(QWidget* w) { return w && w->window()->focusWidget() == w; }

    // Filter chips are named "filter:" plus their key, and sort actions "sort:" plus theirs.
    QPushButton* chip(const QString& key) { return screen->findChild<QPushButton*>("filter:" + key); }
    QPushButton* button(const QString& name) { return screen->findChild<QPushButton*>(name); }
    QPushButton* sortButton() { return button("sortButton"); }
    QAction* sortAction(const QString& key) { return screen->findChild<QAction*>("sort:" + key); }
    QLabel* label(const QString& name) { return screen->findChild<QLabel*>(name); }
    // Always in the order Activos, Bajo, Sin stock, Desactivados, matching the expected lists in
    // the cases.
    QStringList stats()
    {
        return {label("statActivos")->text(), label("statBajo")->text(), label("statSinStock")->text(),
                button("statDesactivados")->text()};
    }
    QString notice()
    {
        // An empty string when no notice is shown on the screen.
        Notice* n = currentNotice(screen);
        return n ? n->text() : QString();
    }
    // Fills the five required fields; stock_minimo is left at what the dialog shows.
    void fillProduct(AppDialog* d, const QString& nombre, const QString& codigo, const QString& stock,
                     const QString& compra, const QString& venta)
    {
        d->findChild<QLineEdit*>("nombreField")->setText(nombre);
        d->findChild<QLineEdit*>("codigoField")->setText(codigo);
        d->findChild<QLineEdit*>("stockField")->setText(stock);
        d->findChild<QLineEdit*>("compraField")->setText(compra);
        d->findChild<QLineEdit*>("ventaField")->setText(venta);
    }

    // One database fixture for every case, built in initTestCase and reset by init.
    std::unique_ptr<TestDb> t;
    // Owns the screen; replaced by each show() and deleted in cleanup.
    std::unique_ptr<QWidget> window;
    // Owned by window, so it must not be used after cleanup until show() builds a new one.
    InventoryScreen* screen = nullptr;
};

// Creates the application object that initTestCase casts to QApplication, then runs every private
// slot as a case.
QTEST_MAIN(TestInventoryScreen)
#include "tst_inventory_screen.moc"
