/*
 * Reads and writes single text values in the settings key/value table, and builds two notifiers on
 * top of it: the store name and the card-payment switch. Each notifier reads its key once when
 * constructed and keeps its default when the row is missing or the read throws. Each change writes
 * the row and records the old and new value inside logged(), and it announces the new value only
 * after that succeeds.
 */
#include "providers/settings_provider.h"

#include "core/amount.h"
#include "core/database/database_helper.h"
#include "core/errors.h"
#include "providers/provider_container.h"

namespace {
const QString kStoreNameKey = QStringLiteral("nombre_tienda");
const QString kCardPaymentKey = QStringLiteral("pago_tarjeta_activo");
} // namespace

QVariant readSetting(DatabaseHelper& helper, const QString& key)
{
    const QList<Row> rows =
        helper.database().query(QStringLiteral("SELECT value FROM settings WHERE key = ?"), {key});
    // No row gives an invalid QVariant, which the loaders take to mean "keep the default".
    if (rows.isEmpty()) return {};
    const QVariant value = rows.first().value(QStringLiteral("value"));
    // A NULL column becomes an empty string, so callers can still tell a present row from a
    // missing one.
    return value.isValid() ? value : QVariant(QString()); // present but NULL: an empty text
}

void writeSetting(DatabaseHelper& helper, const QString& key, const QString& value)
{
    // INSERT OR REPLACE drops a row that clashes on a unique column and writes the new one in its
    // place.
    helper.database().execute(QStringLiteral("INSERT OR REPLACE INTO settings (key, value) VALUES (?, ?)"),
                              {key, value});
}

StoreNameNotifier::StoreNameNotifier(DatabaseHelper& helper)
    : ValueHolder(QStringLiteral("Mi Tienda")), helper_(helper)
{
    _load();
}

void StoreNameNotifier::_load()
{
    // A failed read keeps the default; the user is not told.
    try {
        const QVariant value = readSetting(helper_, kStoreNameKey);
        if (!value.isValid()) return;
        // A value stored as something other than text throws here, and the catch swallows it, so
        // "Mi Tienda" stays.
        if (value.typeId() != QMetaType::QString) throw TypeError("nombre_tienda is not text");
        set(value.toString());
    } catch (const std::exception&) {
    }
}

void StoreNameNotifier::update(const QString& name)
{
    // A blank name is refused before any write, so the log gets no entry for it.
    requireNotBlank(name, QStringLiteral("Nombre de la tienda"));
    // Taken while the held value still has the old name, because set() only runs after logged().
    const QString before = value();
    logged([&] {
        writeSetting(helper_, kStoreNameKey, name);
        recordSetting(QStringLiteral("Nombre de la tienda"), before, name);
    });
    set(name);
}

CardPaymentEnabledNotifier::CardPaymentEnabledNotifier(DatabaseHelper& helper) : ValueHolder(false), helper_(helper)
{
    _load();
}

void CardPaymentEnabledNotifier::_load()
{
    try {
        const QVariant value = readSetting(helper_, kCardPaymentKey);
        if (!value.isValid()) return;
        // Non-text values read as empty, so only the text "1" or "true" turns card payments on;
        // "0", "TRUE" or a stored integer all read as off.
        const QString text = value.typeId() == QMetaType::QString ? value.toString() : QString();
        set(text == QLatin1String("1") || text == QLatin1String("true"));
    } catch (const std::exception&) {
    }
}

void CardPaymentEnabledNotifier::setEnabled(bool enabled)
{
    const bool before = value();
    auto word = [](bool on) { return on ? QStringLiteral("Activado") : QStringLiteral("Desactivado"); };
    logged([&] {
        writeSetting(helper_, kCardPaymentKey, enabled ? QStringLiteral("1") : QStringLiteral("0"));
        recordSetting(QStringLiteral("Pago con tarjeta"), word(before), word(enabled));
    });
    set(enabled);
}

StoreNameNotifier& ProviderContainer::storeNameProvider()
{
    return provide<StoreNameNotifier>("storeNameProvider",
                                      [this] {
        auto notifier = std::make_shared<StoreNameNotifier>(databaseHelper());
        notifier->setActivityLog(databaseHelper(), activityHook());
        return notifier;
    });
}

CardPaymentEnabledNotifier& ProviderContainer::cardPaymentEnabledProvider()
{
    return provide<CardPaymentEnabledNotifier>(
        "cardPaymentEnabledProvider", [this] {
            auto notifier = std::make_shared<CardPaymentEnabledNotifier>(databaseHelper());
            notifier->setActivityLog(databaseHelper(), activityHook());
            return notifier;
        });
}
