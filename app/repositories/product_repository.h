#pragma once

#include "models/product.h"

#include <QList>
#include <QString>
#include <optional>
#include <utility>

class DatabaseHelper;

// The products table. Database errors are not caught here.
class ProductRepository {
public:
    explicit ProductRepository(DatabaseHelper& helper) : helper_(helper) {}

    // Every product, active or not, by name.
    QList<Product> getAll();
    // Active products whose name or barcode contains the query. The query goes between two "%"
    // as typed, so its own "%" and "_" keep their LIKE meaning.
    QList<Product> searchByNameOrBarcode(const QString& query);
    // The first active product with exactly this barcode; none when there is none.
    std::optional<Product> getByBarcode(const QString& barcode);
    // The product with that id, active or withdrawn; none when no row has it.
    std::optional<Product> getById(const QString& id);
    // Stores a copy of the product under a fresh id (the argument's id is ignored) and returns it.
    Product insert(const Product& product);
    void update(const Product& product);
    // An edit saved from the product dialog: every field but the stock as given. The stock is
    // written only when shownStock holds what the editor showed, and then only if the stored
    // stock is still that (a sale or restock meanwhile refuses the edit instead of being undone).
    void updateEdited(const Product& product, std::optional<qint64> shownStock);
    void remove(const QString& id);
    void setActive(const QString& id, bool active);
    // Adds change (negative subtracts) in one relative UPDATE. A change that would push the stock
    // past the 64-bit range is refused and leaves the row as it was.
    void updateStock(const QString& id, qint64 change);
    // Adds each change as updateStock does, all in one transaction: every change is applied,
    // or none when one of them fails.
    void updateStocks(const QList<std::pair<QString, qint64>>& changes);
    // A product import, in one transaction: every update (matched by id and barcode, every
    // column but the barcode) and every insert (under a fresh id), or none. A product that
    // fails the store's checks, an updated one no longer stored, or a new one whose barcode is
    // stored by now refuses the whole import, naming the product.
    void importProducts(const QList<Product>& inserts, const QList<Product>& updates);

    // What every stored product must hold, whoever stores it: refuses with the reason.
    static void check(const Product& product);

private:
    DatabaseHelper& helper_;
};
