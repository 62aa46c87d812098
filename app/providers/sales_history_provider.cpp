/*
 * Holds two async lists. One is the sales of the day chosen in the date notifier, reloaded
 * whenever that date changes. The other is the items of one sale. Each reload runs synchronously:
 * it announces loading, then the data or the error text, so watchers always see two changes.
 */
#include "providers/sales_history_provider.h"

#include "core/clock.h"
#include "core/errors.h"
#include "providers/provider_container.h"

#include <QDate>
#include <QTime>

#include <memory>

SalesHistoryNotifier::SalesHistoryNotifier(SalesRepository repository, SalesHistoryDateNotifier& date)
    : repository_(std::move(repository)), date_(date)
{
    // Connected before the first reload, so every later date change reloads the list.
    connect(&date_, &StateHolder::changed, this, &SalesHistoryNotifier::reload);
    reload();
}

void SalesHistoryNotifier::reload()
{
    value_ = AsyncValue<QList<Sale>>::loading();
    emit changed();
    // The whole chosen day, up to its last microsecond.
    const QDate day = date_.value().date();
    const QString start = timestampText(QDateTime(day, QTime(0, 0)));
    // The end is in microseconds since the epoch: the last millisecond's value times 1000, plus
    // 999. For example, 1000 ms becomes 1000999 µs, so sales stamped in that last millisecond are
    // included.
    const QString end = timestampText(QDateTime(day, QTime(23, 59, 59, 999)).toMSecsSinceEpoch() * 1000 + 999);
    try {
        value_ = AsyncValue<QList<Sale>>::data(repository_.getSalesByDateRange(start, end));
    } catch (const std::exception& e) {
        // Failures become the error state, so reload never throws to the date notifier's signal.
        value_ = AsyncValue<QList<Sale>>::error(errorText(e));
    }
    emit changed();
}

SaleItemsNotifier::SaleItemsNotifier(SalesRepository repository, QString saleId)
    : repository_(std::move(repository)), saleId_(std::move(saleId))
{
    reload();
}

void SaleItemsNotifier::reload()
{
    value_ = AsyncValue<QList<SaleItem>>::loading();
    emit changed();
    try {
        value_ = AsyncValue<QList<SaleItem>>::data(repository_.getSaleItems(saleId_));
    } catch (const std::exception& e) {
        value_ = AsyncValue<QList<SaleItem>>::error(errorText(e));
    }
    emit changed();
}

SalesHistoryDateNotifier& ProviderContainer::salesHistoryDateProvider()
{
    return provide<SalesHistoryDateNotifier>("salesHistoryDateProvider", [this] {
        return std::make_shared<SalesHistoryDateNotifier>(clock().now());
    });
}

SalesHistoryNotifier& ProviderContainer::salesHistoryProvider()
{
    return provide<SalesHistoryNotifier>("salesHistoryProvider", [this] {
        // The history keeps its own repository; repositories hold no state.
        return std::make_shared<SalesHistoryNotifier>(SalesRepository(databaseHelper(), clock()),
                                                      salesHistoryDateProvider());
    });
}

SaleItemsNotifier& ProviderContainer::saleItemsProvider(const QString& saleId)
{
    // The sale id is part of the key, so each sale gets its own notifier, kept for the container's
    // life.
    return provide<SaleItemsNotifier>("saleItemsProvider:" + saleId.toStdString(), [this, &saleId] {
        return std::make_shared<SaleItemsNotifier>(SalesRepository(databaseHelper(), clock()), saleId);
    });
}
