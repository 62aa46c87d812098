// Shots of the inventory screen and its dialogs.
#include "screenshot_studio.h"

#include "core/database/sqlite.h"
#include "models/bulk_product.h"
#include "providers/bulk_products_provider.h"
#include "providers/inventory_provider.h"
#include "repositories/bulk_product_repository.h"
#include "repositories/product_repository.h"
#include "screens/inventory_screen.h"

#include <QScrollBar>
#include <QToolButton>

namespace {

// One seed row, copied field by field into a Product by seedProducts; stock is signed, and one row
// below holds -2, so a negative count reaches the screen.
struct Item {
    const char* barcode;
    const char* name;
    qint64 stock;
    double buy;
    double sell;
    bool active;
};

// Fourteen rows covering the screen's cases: stocks of 0 and -2, several small counts next to
// large ones, and two rows with active set to false. inventory_20000 indexes this array with i %
// 14, so that modulus must match the row count.
const Item kItems[] = {
    {"7501055300075", "Aceite Nutrioli 1 L", 14, 32.5, 42.0, true},
    {"7501020515343", "Arroz Verde Valle 1 kg", 4, 24.0, 31.5, true},
    {"7501000111206", "Azúcar estándar 2 kg", 0, 41.0, 54.0, true},
    {"7501030440413", "Café Legal 200 g", 22, 55.0, 72.0, true},
    {"7501055363308", "Coca-Cola 600 ml", 48, 13.5, 18.0, true},
    {"7501020526066", "Frijol negro Verde Valle 900 g", 5, 30.0, 39.5, true},
    {"7501000913008", "Galletas Marías Gamesa 170 g", 2, 12.0, 17.0, true},
    {"7501026005688", "Jabón Zote blanco 400 g", 11, 16.0, 22.5, true},
    {"7501020540666", "Leche Lala entera 1 L", -2, 21.0, 27.0, true},
    {"7501008042953", "Nieve de limón 1 L", 6, 35.0, 55.0, false},
    {"7501052472218", "Papel higiénico Pétalo 4 rollos", 9, 28.0, 38.0, true},
    {"7501003150059", "Sopa Maruchan camarón", 31, 8.5, 13.0, true},
    {"7501071301452", "Veladoras de vaso", 3, 9.0, 16.0, false},
    {"7501005110426", "Atún Dolores en agua 140 g", 17, 19.0, 25.0, true},
};

// Writes every kItems row through the product repository and three bulk products through their own
// repository. Both providers are reloaded only after all the writes, so what they serve includes
// these rows.
void seedProducts(Studio& s)
{
    ProductRepository& repo = s.container->productRepositoryProvider();
    for (const Item& item : kItems) {
        Product p;
        p.codigo_barras = QString::fromUtf8(item.barcode);
        p.nombre = QString::fromUtf8(item.name);
        p.stock = item.stock;
        p.precio_compra = item.buy;
        p.precio_venta = item.sell;
        p.activo = item.active;
        repo.insert(p);
    }
    BulkProductRepository& bulk = s.container->bulkProductRepositoryProvider();
    bulk.insertBulkProduct(BulkProduct{QStringLiteral("1709640000000"), QStringLiteral("Queso Oaxaca (kg)"), 160.0});
    bulk.insertBulkProduct(BulkProduct{QStringLiteral("1709640000001"), QStringLiteral("Jamón de pierna (kg)"), 139.5});
    bulk.insertBulkProduct(BulkProduct{QStringLiteral("1709640000002"), QStringLiteral("Chile seco guajillo (kg)"), 98.0});
    // Both reloads follow every insert, so each load reads the whole seed rather than part of it.
    s.container->inventoryProvider().loadProducts();
    s.container->bulkProductsProvider().loadProducts();
}

// Seeds unless told not to, signs in as admin and opens the screen titled "Inventario". Returns
// nullptr when the open fails, and every shot below checks for that before touching the screen.
InventoryScreen* openInventory(Studio& s, bool seed = true)
{
    // Shots that fill or clear the products table themselves pass false, so the seed rows are not
    // mixed into theirs.
    if (seed) seedProducts(s);
    s.signInAdmin();
    if (!s.open(QStringLiteral("Inventario"))) return nullptr;
    return s.screen<InventoryScreen>();
}

// Scans the rows the list model holds and returns the first product whose name matches exactly, or
// a default-constructed Product when none does. It sees only the rows the model has at the moment,
// so it is called before any search or filter is set.
Product productNamed(InventoryScreen* screen, const QString& name)
{
    const ProductListModel* model = screen->listModel();
    for (int r = 0; r < model->rowCount(); ++r)
        if (model->productAt(r).nombre == name) return model->productAt(r);
    return {};
}

// Each entry pairs a shot name with a setup lambda. The lambda returns false when the screen could
// not be opened and true once the state for its shot is in place.
const ShotList kShots{
    {"inventory", [](Studio& s) { return openInventory(s) != nullptr; }},
    {"inventory_filtered", [](Studio& s) {
         InventoryScreen* screen = openInventory(s);
         if (!screen) return false;
         // The search text and the "filter:bajo" button are applied together, so the shot shows
         // only the rows that pass both.
         screen->searchField()->setText(QStringLiteral("ver"));
         screen->findChild<QPushButton*>(QStringLiteral("filter:bajo"))->click();
         return true;
     }},
    {"inventory_sorted_stock", [](Studio& s) {
         InventoryScreen* screen = openInventory(s);
         if (!screen) return false;
         // By the seed stocks, -2, 0 and 2 are the three lowest, so after an ascending stock sort
         // row 2 holds the item with stock 2. The list gets focus first, so that current row shows
         // as focused.
         screen->findChild<QAction*>(QStringLiteral("sort:stock_asc"))->trigger();
         screen->listView()->setFocus();
         screen->listView()->setCurrentIndex(screen->listModel()->index(2));
         return true;
     }},
    {"inventory_narrow", [](Studio& s) {
         // The window is resized before the screen opens, so the screen is laid out at the narrow
         // size from the start.
         s.app->resize(1024, 640);
         InventoryScreen* screen = openInventory(s);
         if (!screen) return false;
         screen->findChild<QPushButton*>(QStringLiteral("statDesactivados"))->click();
         return true;
     }},
    {"inventory_withdrawn", [](Studio& s) {
         InventoryScreen* screen = openInventory(s);
         if (!screen) return false;
         screen->findChild<QPushButton*>(QStringLiteral("statDesactivados"))->click();
         return true;
     }},
    {"inventory_empty", [](Studio& s) {
         // The products table is emptied in SQL and the provider reloaded before the screen opens
         // with seeding off, so the screen opens on no products.
         s.helper->database().execute(QStringLiteral("DELETE FROM products"));
         s.container->inventoryProvider().loadProducts();
         return openInventory(s, false) != nullptr;
     }},
    {"inventory_no_results", [](Studio& s) {
         InventoryScreen* screen = openInventory(s);
         if (!screen) return false;
         // A term that matches none of the seeded names.
         screen->searchField()->setText(QStringLiteral("mantequilla"));
         return true;
     }},
    {"inventory_product_new", [](Studio& s) {
         InventoryScreen* screen = openInventory(s);
         if (!screen) return false;
         screen->findChild<QPushButton*>(QStringLiteral("newProductButton"))->click();
         // settle lets the dialog opened by the click appear before dialogNamed looks it up.
         s.settle();
         AppDialog* d = dialogNamed(s, "productDialog");
         d->findChild<QLineEdit*>(QStringLiteral("nombreField"))->setText(QStringLiteral("Avena Quaker 400 g"));
         d->findChild<QLineEdit*>(QStringLiteral("codigoField"))->setText(QStringLiteral("7501990123456"));
         return true;
     }},
    {"inventory_product_edit_refused", [](Studio& s) {
         InventoryScreen* screen = openInventory(s);
         if (!screen) return false;
         // The dialog is opened directly on the looked-up product, given a comma-decimal sale
         // price and confirmed. The shot captures whatever the dialog shows in answer.
         AppDialog* d = screen->_showProductDialog(productNamed(screen, QStringLiteral("Café Legal 200 g")));
         d->findChild<QLineEdit*>(QStringLiteral("ventaField"))->setText(QStringLiteral("72,50"));
         d->confirm();
         return true;
     }},
    {"inventory_product_stock_moved", [](Studio& s) {
         InventoryScreen* screen = openInventory(s);
         if (!screen) return false;
         // shown is a copy taken before the stock write. The dialog opens on the seeded stock of
         // 22, the repository then holds 4, and 30 is typed over that.
         const Product shown = productNamed(screen, QStringLiteral("Café Legal 200 g"));
         AppDialog* d = screen->_showProductDialog(shown);
         // A phone restock lands while the dialog is open, then the counted stock is saved.
         s.container->productRepositoryProvider().updateStock(shown.id, 4);
         d->findChild<QLineEdit*>(QStringLiteral("stockField"))->setText(QStringLiteral("30"));
         d->confirm();
         return true;
     }},
    {"inventory_delete_confirm", [](Studio& s) {
         InventoryScreen* screen = openInventory(s);
         if (!screen) return false;
         // Only the confirmation is opened; nothing here answers it.
         screen->_confirmDelete(productNamed(screen, QStringLiteral("Sopa Maruchan camarón")));
         return true;
     }},
    {"inventory_bulk_list", [](Studio& s) {
         InventoryScreen* screen = openInventory(s);
         if (!screen) return false;
         screen->findChild<QPushButton*>(QStringLiteral("bulkButton"))->click();
         return true;
     }},
    {"inventory_bulk_form", [](Studio& s) {
         InventoryScreen* screen = openInventory(s);
         if (!screen) return false;
         // The list dialog is opened directly and settled so its rows exist. Its last edit button
         // then opens the form for the last row listed.
         AppDialog* list = screen->_showBulkProductsDialog();
         s.settle();
         list->findChildren<QToolButton*>(QStringLiteral("bulkEditButton")).last()->click();
         return true;
     }},
    {"inventory_sync", [](Studio& s) {
         InventoryScreen* screen = openInventory(s);
         if (!screen) return false;
         screen->findChild<QPushButton*>(QStringLiteral("syncButton"))->click();
         return true;
     }},
    {"inventory_restock_notice", [](Studio& s) {
         InventoryScreen* screen = openInventory(s);
         if (!screen) return false;
         // Both ids are looked up so they can fill %1 and %2, giving text of the form
         // RESTOCK:[{"id":"<first id>","q":12},{"id":"<second id>","q":24}]. _handleScan is then
         // called directly with that text in the search field.
         const Product arroz = productNamed(screen, QStringLiteral("Arroz Verde Valle 1 kg"));
         const Product leche = productNamed(screen, QStringLiteral("Leche Lala entera 1 L"));
         screen->searchField()->setText(
             QStringLiteral("RESTOCK:[{\"id\":\"%1\",\"q\":12},{\"id\":\"%2\",\"q\":24}]").arg(arroz.id, leche.id));
         screen->_handleScan();
         return true;
     }},
    {"inventory_20000", [](Studio& s) {
         // 20000 rows go in by raw SQL inside one inTransaction call, bypassing the repository. No
         // seed runs, so these are the only products.
         Database& db = s.helper->database();
         inTransaction(db, [&] {
             for (int i = 0; i < 20000; ++i) {
                 const Item& item = kItems[i % 14];
                 // Row i gets id "g" + i, barcode "75" + (10000000 + i), the kItems name plus " #"
                 // and i padded to five digits, and its stock raised by i % 7. For example, i = 15
                 // uses row 1 and gives barcode 7510000015, suffix #00015 and stock 4 + 1 = 5.
                 db.execute(QStringLiteral("INSERT INTO products (id, codigo_barras, nombre, stock, precio_compra, "
                                           "precio_venta, activo) VALUES (?, ?, ?, ?, ?, ?, ?)"),
                            {QStringLiteral("g%1").arg(i), QStringLiteral("75%1").arg(10000000 + i),
                             QStringLiteral("%1 #%2").arg(QString::fromUtf8(item.name)).arg(i, 5, 10, QLatin1Char('0')),
                             qint64(item.stock + i % 7), item.buy, item.sell, item.active ? 1 : 0});
             }
         });
         // The provider is reloaded after the transaction and the screen opened with seeding off,
         // so it shows just these rows.
         s.container->inventoryProvider().loadProducts();
         InventoryScreen* screen = openInventory(s, false);
         if (!screen) return false;
         // Half of the scroll bar's maximum puts the view at about the middle of the list.
         screen->listView()->verticalScrollBar()->setValue(screen->listView()->verticalScrollBar()->maximum() / 2);
         return true;
     }},
};

} // namespace
