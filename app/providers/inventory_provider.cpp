#include "providers/inventory_provider.h"

#include "core/errors.h"
#include "providers/provider_container.h"
#include "repositories/product_repository.h"

#include <memory>

ProductRepository& ProviderContainer::productRepositoryProvider()
{
    return provide<ProductRepository>("productRepositoryProvider",
                                      [this] { return std::make_shared<ProductRepository>(databaseHelper()); });
}

InventoryNotifier& ProviderContainer::inventoryProvider()
{
    return provide<InventoryNotifier>("inventoryProvider", [this] {
        return std::make_shared<InventoryNotifier>(productRepositoryProvider());
    });
}

InventoryNotifier::InventoryNotifier(ProductRepository& repository)
    : ValueHolder(AsyncValue<QList<Product>>::loading()), repository_(repository)
{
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

// LIKE without an escape character: "%" matches any run of characters, "_" exactly one
// character (a surrogate pair counts as one, as a UTF-8 character does for SQLite). Both
// texts are already lower-cased for A-Z.
bool likeMatch(const QChar* p, const QChar* pEnd, const QChar* s, const QChar* sEnd)
{
    const QChar* starP = nullptr;
    const QChar* starS = nullptr;
    while (s < sEnd) {
        if (p < pEnd && *p == QLatin1Char('%')) {
            starP = ++p;
            starS = s;
            continue;
        }
        if (p < pEnd && *p == QLatin1Char('_')) {
            s += isHighSurrogateAt(s, sEnd) ? 2 : 1;
            ++p;
            continue;
        }
        if (p < pEnd && *p == *s) {
            ++p;
            ++s;
            continue;
        }
        if (!starP) return false;
        // Let the last "%" swallow one more character and try again from there.
        starS += isHighSurrogateAt(starS, sEnd) ? 2 : 1;
        s = starS;
        p = starP;
    }
    while (p < pEnd && *p == QLatin1Char('%')) ++p;
    return p == pEnd;
}
} // namespace

void InventoryNotifier::setList(QList<Product> products)
{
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

QList<Product> InventoryNotifier::searchByNameOrBarcode(const QString& query)
{
    const QList<Product>& all = value().value();
    if (!value().hasData() || nameKeys_.size() != all.size()) return repository_.searchByNameOrBarcode(query);
    // The list is ordered by name as the search's SQL orders its rows, so filtering it keeps
    // that order.
    const QString key = asciiLower(query);
    const bool wildcards = key.contains(QLatin1Char('%')) || key.contains(QLatin1Char('_'));
    const QString pattern = QStringLiteral("%") + key + QStringLiteral("%");
    const QChar* p = pattern.constData();
    const QChar* pEnd = p + pattern.size();
    auto matches = [&](const QString& text) {
        if (!wildcards) return text.contains(key);
        return likeMatch(p, pEnd, text.constData(), text.constData() + text.size());
    };
    QList<Product> found;
    for (qsizetype i = 0; i < all.size(); ++i) {
        if (!all[i].activo) continue;
        if (matches(nameKeys_[i]) || matches(codeKeys_[i])) found.append(all[i]);
    }
    return found;
}

void InventoryNotifier::applySale(const QList<SaleItem>& items)
{
    if (!value().hasData()) {
        loadProducts();
        return;
    }
    QHash<QString, qint64> sold;
    for (const SaleItem& item : items) sold[item.id_producto] += item.cantidad;
    QList<Product> products = value().value();
    for (Product& p : products)
        if (auto it = sold.constFind(p.id); it != sold.constEnd()) p.stock -= *it;
    // Names and barcodes are unchanged, so the search keys stay as they are.
    set(AsyncValue<QList<Product>>::data(std::move(products)));
}

std::optional<Product> InventoryNotifier::findByBarcode(const QString& barcode)
{
    return repository_.getByBarcode(barcode);
}

void InventoryNotifier::addProduct(const Product& product)
{
    repository_.insert(product);
    loadProducts();
}

void InventoryNotifier::updateProduct(const Product& product)
{
    repository_.update(product);
    loadProducts();
}

void InventoryNotifier::deleteProduct(const QString& id)
{
    repository_.remove(id);
    loadProducts();
}

void InventoryNotifier::toggleProductActive(const Product& product)
{
    repository_.setActive(product.id, !product.activo);
    loadProducts();
}

void InventoryNotifier::updateStock(const QString& id, qint64 change)
{
    repository_.updateStock(id, change);
    loadProducts();
}
