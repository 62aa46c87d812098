#pragma once

#include "models/sale.h"
#include "providers/state.h"
#include "repositories/sales_repository.h"

#include <QDateTime>
#include <QList>
#include <QString>

class ProviderContainer;

// The day whose sales the history shows; only its year, month and day matter. Starts as now.
class SalesHistoryDateNotifier : public ValueHolder<QDateTime> {
    Q_OBJECT
public:
    using ValueHolder<QDateTime>::ValueHolder;
};

// The sales of the chosen day, newest first; read again whenever the chosen day changes.
class SalesHistoryNotifier : public StateHolder {
    Q_OBJECT
public:
    SalesHistoryNotifier(SalesRepository repository, SalesHistoryDateNotifier& date);
    const AsyncValue<QList<Sale>>& value() const { return value_; }
    // Reads the chosen day's sales again.
    void reload();

private:
    SalesRepository repository_;
    SalesHistoryDateNotifier& date_;
    AsyncValue<QList<Sale>> value_ = AsyncValue<QList<Sale>>::loading();
};

// The lines of one sale, read when first asked for and kept until refreshed.
class SaleItemsNotifier : public StateHolder {
    Q_OBJECT
public:
    SaleItemsNotifier(SalesRepository repository, QString saleId);
    const AsyncValue<QList<SaleItem>>& value() const { return value_; }
    const QString& saleId() const { return saleId_; }
    // Drops what was read and reads the lines again (a tile being expanded).
    void reload();

private:
    SalesRepository repository_;
    QString saleId_;
    AsyncValue<QList<SaleItem>> value_ = AsyncValue<QList<SaleItem>>::loading();
};
