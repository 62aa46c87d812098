#pragma once

#include "models/product.h"
#include "models/sale.h"
#include "providers/activity_recorder.h"
#include "providers/state.h"

#include <QHash>
#include <QList>
#include <QString>
#include <optional>
#include <utility>

class Database;
class ProductRepository;
class ProviderContainer;

// The product list read on a worker while a sign-in is checked, for the inventory to take when
// it is made at once after: the first screen then opens without reading every product on the
// window's thread.
struct ProductPreload {
    // Set once the inventory exists: from then on it follows every change itself.
    bool inventoryMade = false;
    // Taken by the inventory when it is made.
    std::optional<QList<Product>> products;

    // Notes what the window's connection has seen, before the worker's read starts.
    void begin(Database& db);
    // No connection has written since begin(): a list read since then is the current one.
    bool unchanged(Database& db) const;

private:
    qint64 dataVersion_ = -1;
    qint64 changes_ = -1;
};
ProductPreload& productPreload(ProviderContainer& container);

// The list of all products (active and withdrawn) by name, as an async state. Every change goes
// to the repository first; then the changed product is read back into the list in memory (a
// single change never reads every product again), so watchers always end on fresh data.
class InventoryNotifier : public ValueHolder<AsyncValue<QList<Product>>>, public ActivitySource {
    Q_OBJECT
public:
    // Starts loading at once, unless given the list already read.
    explicit InventoryNotifier(ProductRepository& repository, std::optional<QList<Product>> loaded = std::nullopt);

    // Loading, then the new list or the failure as the error state; never throws.
    void loadProducts();
    // The same products in the same order as the repository's search, taken from the list in
    // memory while it holds data (the repository is asked otherwise); the state is not touched.
    // With a limit, only the first that many: a short query over a large catalogue stays cheap.
    QList<Product> searchByNameOrBarcode(const QString& query, qsizetype limit = -1);
    // Straight to the repository; the state is not touched.
    std::optional<Product> findByBarcode(const QString& barcode);
    // After a stored sale: the sold products' stock goes down in the list in memory by what the
    // sale took from the table, instead of reading every product again. Without a list in
    // memory it reloads.
    void applySale(const QList<SaleItem>& items);
    // After stock changes committed elsewhere (a phone's restock, on another connection): each
    // (product id, units added) moves the stock in the list in memory the same way, without
    // reading every product again. Without a list in memory it reloads.
    void applyStockChanges(const QList<std::pair<QString, qint64>>& changes);

    // A failure of the change itself (or of its activity-log entry, written in the same
    // transaction) propagates, nothing is stored, and the list is not reloaded.
    void addProduct(const Product& product);
    void updateProduct(const Product& product);
    // The product dialog's save: see ProductRepository::updateEdited.
    void updateEditedProduct(const Product& product, std::optional<qint64> shownStock);
    void deleteProduct(const QString& id);
    // Writes the opposite of the flag held in the record passed in, even if it is stale.
    void toggleProductActive(const Product& product);
    void updateStock(const QString& id, qint64 change);
    // A restock code's changes (product id, units added), all or none, each product's stock
    // logged; then the list is read again.
    void restock(const QList<std::pair<QString, qint64>>& changes);
    // A product import (see ProductRepository::importProducts), logged as one entry with the
    // counts and one for each price it changed; then the list is read again once.
    void importProducts(const QList<Product>& inserts, const QList<Product>& updates);

    ProductRepository& repository() const { return repository_; }

    // While changed() is being emitted: the rows of the list changed where they lie (the same
    // products in the same order; any field but the name may differ), so a watcher can refresh
    // only those; none when the list may have changed in any way.
    const std::optional<QList<qsizetype>>& updatedRows() const { return updatedRows_; }

private:
    void setList(QList<Product> products);
    // Adds the units to the stock of each product of the list in memory.
    void addToStock(const QHash<QString, qint64>& added);
    // Reads the one product back and puts it in the list in memory where a reload would (gone
    // from the table: out of the list). Without a list in memory, or if the read fails, it
    // reloads, which turns a failure into the error state.
    void refreshProduct(const QString& id);
    // The row of the product in the list in memory, or -1; the index is made on first use
    // after the list's order changed.
    qsizetype rowOf(const QString& id);
    // Says changed() for the rows changed where they lie.
    void announceRows(QList<qsizetype> rows);
    void recordCreated(const Product& p);
    void recordPrice(const Product& before, const Product& after);
    // Logs what changed between the record before and the one stored now: prices, stock,
    // anything else.
    void recordEdit(const std::optional<Product>& before, const QString& id);
    void recordEdit(const std::optional<Product>& before, const std::optional<Product>& after);

    ProductRepository& repository_;
    // Per product of the list, in its order: name and barcode with A-Z made small, as the
    // search compares them; made once per load.
    QList<QString> nameKeys_;
    QList<QString> codeKeys_;
    QHash<QString, qsizetype> rowOfId_;
    std::optional<QList<qsizetype>> updatedRows_;
};
