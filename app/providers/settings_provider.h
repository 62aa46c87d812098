#pragma once

#include "providers/activity_recorder.h"
#include "providers/state.h"

#include <QString>

class DatabaseHelper;
class QVariant;

// The stored value of a setting, or an invalid QVariant when its row is missing.
QVariant readSetting(DatabaseHelper& helper, const QString& key);
// Stores a setting's value, replacing the one before.
void writeSetting(DatabaseHelper& helper, const QString& key, const QString& value);

// The store's name ("nombre_tienda"); "Mi Tienda" until loaded or when the row is missing.
class StoreNameNotifier : public ValueHolder<QString>, public ActivitySource {
    Q_OBJECT
public:
    explicit StoreNameNotifier(DatabaseHelper& helper);
    // Stores the name as given (callers trim it), then announces it. A failed write
    // propagates and leaves the value as it was.
    void update(const QString& name);

private:
    void _load();
    DatabaseHelper& helper_;
};

// Whether card payments are offered ("pago_tarjeta_activo"); off until loaded.
class CardPaymentEnabledNotifier : public ValueHolder<bool>, public ActivitySource {
    Q_OBJECT
public:
    explicit CardPaymentEnabledNotifier(DatabaseHelper& helper);
    // Stores "1" or "0", then announces it. A failed write propagates and leaves the value as it was.
    void setEnabled(bool enabled);

private:
    void _load();
    DatabaseHelper& helper_;
};
