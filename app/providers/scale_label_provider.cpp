/*
 * Keeps the scale-label layout both in the settings table and in memory. The constructor reads the
 * four settings once, and any missing, unparsable or out-of-range one falls back to the layout's
 * default. update() checks a new layout, writes the four settings and hands each field's old and
 * new text to recordSetting inside logged(), and only after that replaces the held value. The
 * container builds the notifier once and attaches its activity log before handing it out.
 */
#include "providers/scale_label_provider.h"

#include "core/database/database_helper.h"
#include "core/errors.h"
#include "providers/provider_container.h"
#include "providers/settings_provider.h"

#include <QVariant>

namespace {
const QString kEnabledKey = QStringLiteral("bascula_activa");
const QString kPrefixKey = QStringLiteral("bascula_prefijo");
const QString kDigitsKey = QStringLiteral("bascula_digitos_codigo");
const QString kValueKey = QStringLiteral("bascula_valor");

// Parses a stored setting as an integer and keeps it only within low..high inclusive; a missing
// row reads as empty text, which toInt refuses, so it also yields nullopt. For example "007" gives
// 7, while "12a" gives nullopt.
std::optional<int> storedNumber(DatabaseHelper& helper, const QString& key, int low, int high)
{
    bool ok = false;
    const int n = readSetting(helper, key).toString().toInt(&ok);
    if (!ok || n < low || n > high) return std::nullopt;
    return n;
}
} // namespace

ScaleLabelLayoutNotifier& ProviderContainer::scaleLabelLayoutProvider()
{
    return provide<ScaleLabelLayoutNotifier>(
        "scaleLabelLayoutProvider", [this] {
            // The activity log is attached before the notifier is returned, so any caller's
            // update() can record its entries.
            auto notifier = std::make_shared<ScaleLabelLayoutNotifier>(databaseHelper());
            notifier->setActivityLog(databaseHelper(), activityHook());
            return notifier;
        });
}

ScaleLabelLayoutNotifier::ScaleLabelLayoutNotifier(DatabaseHelper& helper) : ValueHolder(ScaleLabelLayout()), helper_(helper)
{
    _load();
}

void ScaleLabelLayoutNotifier::_load()
{
    // A failed read keeps the defaults: labels stay off.
    try {
        // Starts from the defaults so each unreadable field falls back on its own while the other
        // fields still take their stored values.
        ScaleLabelLayout layout;
        // Only the exact text "1" turns labels on; anything else, including a missing row, leaves
        // them off.
        layout.enabled = readSetting(helper_, kEnabledKey).toString() == QLatin1String("1");
        layout.prefix = storedNumber(helper_, kPrefixKey, ScaleLabelLayout::kMinPrefix, ScaleLabelLayout::kMaxPrefix)
                            .value_or(layout.prefix);
        layout.itemDigits = storedNumber(helper_, kDigitsKey, ScaleLabelLayout::kMinItemDigits,
                                         ScaleLabelLayout::kMaxItemDigits)
                                .value_or(layout.itemDigits);
        // Only "precio" selects price; any other stored text, even a misspelling, reads as weight.
        layout.value = readSetting(helper_, kValueKey).toString() == QLatin1String("precio")
                           ? ScaleLabelLayout::Value::Price
                           : ScaleLabelLayout::Value::Weight;
        set(layout);
    } catch (const std::exception&) {
    }
}

void ScaleLabelLayoutNotifier::update(const ScaleLabelLayout& layout)
{
    // Both ranges are checked before anything is written, so a refused layout leaves the settings,
    // the log and the held value untouched.
    if (layout.prefix < ScaleLabelLayout::kMinPrefix || layout.prefix > ScaleLabelLayout::kMaxPrefix)
        throw AppException(QStringLiteral("El prefijo de las etiquetas de báscula va de %1 a %2.")
                               .arg(ScaleLabelLayout::kMinPrefix)
                               .arg(ScaleLabelLayout::kMaxPrefix));
    if (layout.itemDigits < ScaleLabelLayout::kMinItemDigits || layout.itemDigits > ScaleLabelLayout::kMaxItemDigits)
        throw AppException(QStringLiteral("El código de producto de la etiqueta lleva de %1 a %2 cifras.")
                               .arg(ScaleLabelLayout::kMinItemDigits)
                               .arg(ScaleLabelLayout::kMaxItemDigits));
    auto valueName = [](ScaleLabelLayout::Value v) {
        return v == ScaleLabelLayout::Value::Price ? QStringLiteral("precio") : QStringLiteral("peso");
    };
    auto yesNo = [](bool on) { return on ? QStringLiteral("Sí") : QStringLiteral("No"); };
    // before refers to the held value, which still shows the old layout while the entries are
    // recorded because set() runs only after logged() returns.
    const ScaleLabelLayout& before = value();
    logged([&] {
        // Values are written as text in the exact forms _load reads back: "1" or "0", decimal
        // numbers, and "precio" or "peso".
        writeSetting(helper_, kEnabledKey, layout.enabled ? QStringLiteral("1") : QStringLiteral("0"));
        writeSetting(helper_, kPrefixKey, QString::number(layout.prefix));
        writeSetting(helper_, kDigitsKey, QString::number(layout.itemDigits));
        writeSetting(helper_, kValueKey, valueName(layout.value));
        recordSetting(QStringLiteral("Etiquetas de báscula: leer etiquetas"), yesNo(before.enabled), yesNo(layout.enabled));
        recordSetting(QStringLiteral("Etiquetas de báscula: prefijo"), QString::number(before.prefix),
                      QString::number(layout.prefix));
        recordSetting(QStringLiteral("Etiquetas de báscula: cifras del código"), QString::number(before.itemDigits),
                      QString::number(layout.itemDigits));
        recordSetting(QStringLiteral("Etiquetas de báscula: valor"), valueName(before.value), valueName(layout.value));
    });
    set(layout);
}
