/*
 * Holds the product catalogue in memory in the repository's name order, alongside per-row search
 * keys lowered for A to Z and a lazily rebuilt map from id to row, and implements product edits
 * with their activity-log entries. A preloaded list can seed the notifier, and a write stamp tells
 * whether the database changed since that list was read. Searches filter the held list with SQLite
 * LIKE rules when the keys are in step with the list, and otherwise ask the repository. Edits run
 * inside logged(), then refresh only the touched row, or reload everything when the held list is
 * not in step.
 */
#include "providers/inventory_provider.h"

#include "core/database/database_helper.h"
#include "core/errors.h"
#include "core/format.h"
#include "repositories/activity_log_repository.h"
#include "providers/provider_container.h"
#include "repositories/product_repository.h"

#include <sqlite3.h>

#include <algorithm>
#include <memory>

ProductRepository& ProviderContainer::productRepositoryProvider()
{
    return provide<ProductRepository>("productRepositoryProvider",
                                      [this] { return std::make_shared<ProductRepository>(databaseHelper()); });
}

ProductPreload& productPreload(ProviderContainer& container)
{
    // The preload is shared under one key, so the code that fills it and inventoryProvider see the
    // same object.
    return container.provide<ProductPreload>("productPreload", [] { return std::make_shared<ProductPreload>(); });
}

namespace {
// Commits by other connections move data_version; this connection's own writes move its count
// of changed rows.
std::pair<qint64, qint64> writeStamp(Database& db)
{
    const QList<Row> rows = db.query(QStringLiteral("PRAGMA data_version"));
    return {rows.isEmpty() ? -1 : rows.first().first().toLongLong(), qint64(sqlite3_total_changes64(db.handle()))};
}
} // namespace

void ProductPreload::begin(Database& db)
{
    // Called when a preload starts, so later writes by any connection move at least one of the two
    // numbers.
    std::tie(dataVersion_, changes_) = writeStamp(db);
}

bool ProductPreload::unchanged(Database& db) const
{
    // True only when begin recorded a real version and neither number has moved since then.
    return dataVersion_ >= 0 && writeStamp(db) == std::pair{dataVersion_, changes_};
}

InventoryNotifier& ProviderContainer::inventoryProvider()
{
    return provide<InventoryNotifier>("inventoryProvider", [this] {
        ProductPreload& preload = productPreload(*this);
        // std::exchange hands the preloaded list over and empties it, so the list is used by one
        // notifier at most.
        preload.inventoryMade = true;
        auto notifier = std::make_shared<InventoryNotifier>(productRepositoryProvider(),
                                                            std::exchange(preload.products, std::nullopt));
        notifier->setActivityLog(databaseHelper(), activityHook());
        return notifier;
    });
}

InventoryNotifier::InventoryNotifier(ProductRepository& repository, std::optional<QList<Product>> loaded)
    : ValueHolder(AsyncValue<QList<Product>>::loading()), repository_(repository)
{
    // A preloaded list skips the first database read; without one, the constructor loads
    // synchronously.
    if (loaded)
        setList(std::move(*loaded));
    else
        loadProducts();
}

namespace {
// SQLite's LIKE ignores case for A to Z only; every other character matches only itself.
QString asciiLower(const QString& text)
{
    QString out = text;
    for (QChar& c : out)
        if (c.unicode() >= 'A' && c.unicode() <= 'Z') c = QChar(c.unicode() + 32);
    return out;
}

bool isHighSurrogateAt(const QChar* s, const QChar* end)
{
    return s + 1 < end && s->isHighSurrogate() && (s + 1)->isLowSurrogate();
}

// One piece of a LIKE pattern without "%" matched where s starts: "_" is exactly one
// character (a surrogate pair counts as one, as a UTF-8 character does for SQLite), anything
// else itself. Returns how many units of s it took, or -1. Both texts are lower-cased for A-Z.
qsizetype pieceAt(const QChar* p, const QChar* pEnd, const QChar* s, const QChar* sEnd)
{
    const QChar* start = s;
    for (; p < pEnd; ++p) {
        if (s >= sEnd) return -1;
        if (*p == QLatin1Char('_')) {
            // For example, the piece "a_c" against "abc" takes 3 units. Against text beginning
            // with an emoji between a and c, "_" takes both halves of the pair, so the piece takes
            // 4.
            s += isHighSurrogateAt(s, sEnd) ? 2 : 1;
        } else {
            if (*p != *s) return -1;
            ++s;
        }
    }
    return s - start;
}
} // namespace

void InventoryNotifier::setList(QList<Product> products)
{
    // The id map is cleared so rowOf rebuilds it for the new list. The keys are rebuilt row for
    // row, keeping index i of each key list tied to product i.
    rowOfId_.clear();
    nameKeys_.clear();
    codeKeys_.clear();
    nameKeys_.reserve(products.size());
    codeKeys_.reserve(products.size());
    for (const Product& p : products) {
        nameKeys_.append(asciiLower(p.nombre));
        codeKeys_.append(asciiLower(p.codigo_barras));
    }
    set(AsyncValue<QList<Product>>::data(std::move(products)));
}

void InventoryNotifier::loadProducts()
{
    set(AsyncValue<QList<Product>>::loading());
    // Keys are emptied before the read, so after a failed load searches fall back to the
    // repository.
    rowOfId_.clear();
    nameKeys_.clear();
    codeKeys_.clear();
    try {
        setList(repository_.getAll());
    } catch (const std::exception& e) {
        set(AsyncValue<QList<Product>>::error(errorText(e)));
    } catch (...) {
        set(AsyncValue<QList<Product>>::error(QStringLiteral("Error desconocido al cargar los productos.")));
    }
}

QList<Product> InventoryNotifier::searchByNameOrBarcode(const QString& query, qsizetype limit)
{
    const QList<Product>& all = value().value();
    // When the list is missing or the keys are out of step, the repository does the search. The
    // limit is then applied after all of its rows have come back.
    if (!value().hasData() || nameKeys_.size() != all.size()) {
        QList<Product> found = repository_.searchByNameOrBarcode(query);
        if (limit >= 0 && found.size() > limit) found.resize(limit);
        return found;
    }
    // The list is ordered by name as the search's SQL orders its rows, so filtering it keeps
    // that order.
    const QString key = asciiLower(query);
    // The pattern is "%" + text + "%": the pieces between its "%" signs must appear in order,
    // each as early as it can (which leaves the most room for the next).
    QStringList pieces = key.split(QLatin1Char('%'), Qt::SkipEmptyParts);
    auto matches = [&](const QString& text) {
        const QChar* s = text.constData();
        const QChar* sEnd = s + text.size();
        qsizetype pos = 0;
        for (const QString& piece : pieces) {
            // A piece without "_" is an exact substring, so indexOf from the current position is
            // enough.
            if (!piece.contains(QLatin1Char('_'))) {
                const qsizetype at = text.indexOf(piece, pos);
                if (at < 0) return false;
                pos = at + piece.size();
                continue;
            }
            const QChar* p = piece.constData();
            const QChar* pEnd = p + piece.size();
            qsizetype at = pos;
            qsizetype end = -1;
            // Each start from pos up to the end of the text is tried, stepping a whole character
            // at a time, until the piece fits. For example, "o_a" against "coca" fails at 0, then
            // fits at 1 taking 3 units, so pos becomes 4.
            while (end < 0 && at <= text.size()) {
                end = pieceAt(p, pEnd, s + at, sEnd);
                if (end < 0) {
                    if (at == text.size()) break;
                    at += isHighSurrogateAt(s + at, sEnd) ? 2 : 1;
                }
            }
            if (end < 0) return false;
            pos = at + end;
        }
        return true;
    };
    QList<Product> found;
    for (qsizetype i = 0; i < all.size() && (limit < 0 || found.size() < limit); ++i) {
        // Inactive products never match. The loop stops as soon as limit results are found, so a
        // small limit scans only part of the list.
        if (!all[i].activo) continue;
        if (matches(nameKeys_[i]) || matches(codeKeys_[i])) found.append(all[i]);
    }
    return found;
}

void InventoryNotifier::applySale(const QList<SaleItem>& items)
{
    QHash<QString, qint64> sold;
    // Quantities are subtracted, so several lines of one product add up to a single negative
    // change for that product.
    for (const SaleItem& item : items) sold[item.id_producto] -= item.cantidad;
    addToStock(sold);
}

void InventoryNotifier::applyStockChanges(const QList<std::pair<QString, qint64>>& changes)
{
    QHash<QString, qint64> added;
    // Repeated ids are summed, so each product is touched once.
    for (const auto& [id, change] : changes) added[id] += change;
    addToStock(added);
}

void InventoryNotifier::addToStock(const QHash<QString, qint64>& added)
{
    // Without a loaded list there are no rows to adjust, so the list is read from the database
    // instead.
    if (!value().hasData()) {
        loadProducts();
        return;
    }
    // Only the products named are touched, where they lie: a sale costs the same whatever the
    // size of the catalogue. Names and barcodes are unchanged, so the search keys stay.
    QList<qsizetype> rows;
    rows.reserve(added.size());
    for (auto it = added.constBegin(); it != added.constEnd(); ++it)
        if (const qsizetype at = rowOf(it.key()); at >= 0) rows.append(at);
    QList<Product>& products = mutableValue().mutableValue();
    for (const qsizetype at : std::as_const(rows)) products[at].stock += added.value(products[at].id);
    announceRows(std::move(rows));
}

qsizetype InventoryNotifier::rowOf(const QString& id)
{
    const QList<Product>& products = value().value();
    // The map is rebuilt whenever its size differs from the list, for example after setList or
    // refreshProduct cleared it.
    if (rowOfId_.size() != products.size()) {
        rowOfId_.clear();
        rowOfId_.reserve(products.size());
        for (qsizetype i = 0; i < products.size(); ++i) rowOfId_.insert(products[i].id, i);
    }
    const qsizetype at = rowOfId_.value(id, -1);
    // The id is checked at the found row, so a stale map entry gives -1 instead of pointing at the
    // wrong product.
    return at >= 0 && at < products.size() && products[at].id == id ? at : -1;
}

void InventoryNotifier::announceRows(QList<qsizetype> rows)
{
    // Rows are sorted ascending and exposed in updatedRows_ only while notifyChanged runs.
    std::sort(rows.begin(), rows.end());
    updatedRows_ = std::move(rows);
    // A watcher's failure must not leave the rows announced for the next change.
    struct Reset {
        std::optional<QList<qsizetype>>& rows;
        ~Reset() { rows.reset(); }
    } reset{updatedRows_};
    notifyChanged();
}

std::optional<Product> InventoryNotifier::findByBarcode(const QString& barcode)
{
    return repository_.getByBarcode(barcode);
}

void InventoryNotifier::recordEdit(const std::optional<Product>& before, const QString& id)
{
    // Read inside the change's transaction: the entry says what this change stored.
    recordEdit(before, repository_.getById(id));
}

void InventoryNotifier::recordPrice(const Product& before, const Product& after)
{
    auto prices = [](const Product& p) {
        return QStringLiteral("compra %1, venta %2").arg(formatMoney(p.precio_compra), formatMoney(p.precio_venta));
    };
    record(activity::kPrecio, QStringLiteral("Precio de ") + after.nombre, prices(before), prices(after));
}

void InventoryNotifier::recordEdit(const std::optional<Product>& before, const std::optional<Product>& after)
{
    if (!before || !after) return;
    // Price, stock and other fields each get their own entry, so one edit can write up to three.
    if (before->precio_compra != after->precio_compra || before->precio_venta != after->precio_venta)
        recordPrice(*before, *after);
    if (before->stock != after->stock)
        record(activity::kStock, QStringLiteral("Stock de ") + after->nombre, QString::number(before->stock),
               QString::number(after->stock));
    if (before->nombre != after->nombre || before->codigo_barras != after->codigo_barras ||
        before->stock_minimo != after->stock_minimo)
        record(activity::kProducto, QStringLiteral("Producto modificado: ") + after->nombre,
               before->nombre + QStringLiteral(" · ") + before->codigo_barras,
               after->nombre + QStringLiteral(" · ") + after->codigo_barras);
}

void InventoryNotifier::recordCreated(const Product& p)
{
    record(activity::kProducto, QStringLiteral("Producto creado: ") + p.nombre, std::nullopt,
           QStringLiteral("%1 · %2 · stock %3").arg(p.codigo_barras, formatMoney(p.precio_venta)).arg(p.stock));
}

void InventoryNotifier::addProduct(const Product& product)
{
    Product stored;
    logged([&] {
        stored = repository_.insert(product);
        recordCreated(stored);
    });
    // The id comes from the stored record returned by insert, not from the argument.
    refreshProduct(stored.id);
}

void InventoryNotifier::updateProduct(const Product& product)
{
    logged([&] {
        const std::optional<Product> before = repository_.getById(product.id);
        repository_.update(product);
        recordEdit(before, product.id);
    });
    refreshProduct(product.id);
}

void InventoryNotifier::updateEditedProduct(const Product& product, std::optional<qint64> shownStock)
{
    try {
        logged([&] {
            const std::optional<Product> before = repository_.getById(product.id);
            repository_.updateEdited(product, shownStock);
            recordEdit(before, product.id);
        });
    } catch (const AppException&) {
        // The stock moved meanwhile: the list shows where it stands now.
        refreshProduct(product.id);
        throw;
    }
    refreshProduct(product.id);
}

void InventoryNotifier::deleteProduct(const QString& id)
{
    logged([&] {
        const std::optional<Product> before = repository_.getById(id);
        repository_.remove(id);
        if (before)
            record(activity::kProducto, QStringLiteral("Producto eliminado: ") + before->nombre, before->codigo_barras);
    });
    refreshProduct(id);
}

void InventoryNotifier::toggleProductActive(const Product& product)
{
    logged([&] {
        repository_.setActive(product.id, !product.activo);
        record(activity::kProducto,
               (product.activo ? QStringLiteral("Producto desactivado: ") : QStringLiteral("Producto activado: ")) +
                   product.nombre);
    });
    refreshProduct(product.id);
}

void InventoryNotifier::updateStock(const QString& id, qint64 change)
{
    logged([&] {
        const std::optional<Product> before = repository_.getById(id);
        repository_.updateStock(id, change);
        recordEdit(before, id);
    });
    refreshProduct(id);
}

void InventoryNotifier::restock(const QList<std::pair<QString, qint64>>& changes)
{
    logged([&] {
        QHash<QString, std::optional<Product>> before;
        for (const auto& [id, change] : changes)
            if (!before.contains(id)) before.insert(id, repository_.getById(id));
        repository_.updateStocks(changes);
        for (auto it = before.cbegin(); it != before.cend(); ++it) recordEdit(it.value(), it.key());
    });
    // A restock can touch many rows, so the whole list is reloaded rather than refreshed row by
    // row.
    loadProducts();
}

void InventoryNotifier::importProducts(const QList<Product>& inserts, const QList<Product>& updates)
{
    logged([&] {
        QList<std::optional<Product>> before;
        before.reserve(updates.size());
        // before is indexed like updates, so before[i] is the stored record that updates[i]
        // replaces.
        for (const Product& p : updates) before << repository_.getById(p.id);
        repository_.importProducts(inserts, updates);
        // One entry for the import, and one for each price it changed (what a shop looks for
        // later); an entry for every field of 20,000 lines would hold the window too long.
        record(activity::kProducto, QStringLiteral("Importación de productos"), std::nullopt,
               QStringLiteral("%1 nuevos, %2 actualizados").arg(inserts.size()).arg(updates.size()));
        // Prices are compared against the imported values, not against a fresh read after the
        // import.
        for (qsizetype i = 0; i < updates.size(); ++i)
            if (before[i] && (before[i]->precio_compra != updates[i].precio_compra ||
                              before[i]->precio_venta != updates[i].precio_venta))
                recordPrice(*before[i], updates[i]);
    });
    loadProducts();
}

void InventoryNotifier::refreshProduct(const QString& id)
{
    // Without loaded data, or with keys out of step, a row can't be patched, so the list is
    // reloaded.
    if (!value().hasData() || nameKeys_.size() != value().value().size()) {
        loadProducts();
        return;
    }
    std::optional<Product> fresh;
    try {
        fresh = repository_.getById(id);
    } catch (...) {
        // If the record can't be read, the whole list is reloaded instead of patching one row.
        loadProducts();
        return;
    }
    const qsizetype at = rowOf(id);
    // An unchanged name keeps the row's place in the order and its name key; only the barcode key
    // and the record are replaced.
    if (at >= 0 && fresh && fresh->nombre == value().value()[at].nombre) {
        // Same place in the order: the record is replaced where it lies.
        codeKeys_[at] = asciiLower(fresh->codigo_barras);
        mutableValue().mutableValue()[at] = *fresh;
        announceRows({at});
        return;
    }
    // The id map is dropped because the rows shift below; rowOf rebuilds it on next use.
    rowOfId_.clear();
    QList<Product> products = value().value();
    if (at >= 0) {
        products.removeAt(at);
        nameKeys_.removeAt(at);
        codeKeys_.removeAt(at);
    }
    // A product no longer found, such as a deleted one, is only removed from the list.
    if (fresh) {
        // "ORDER BY nombre" compares the stored UTF-8 bytes; equal names go after their peers.
        const QByteArray name = fresh->nombre.toUtf8();
        // For example, with names "Agua", "Pan", "Queso", a new "Leche" lands at index 1. A second
        // "Pan" lands at index 2, after the existing one.
        const auto after = std::upper_bound(products.cbegin(), products.cend(), name,
                                            [](const QByteArray& n, const Product& p) { return n < p.nombre.toUtf8(); });
        const qsizetype to = after - products.cbegin();
        nameKeys_.insert(to, asciiLower(fresh->nombre));
        codeKeys_.insert(to, asciiLower(fresh->codigo_barras));
        products.insert(to, *fresh);
    }
    set(AsyncValue<QList<Product>>::data(std::move(products)));
}
