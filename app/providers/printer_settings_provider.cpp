/*
 * Loads the ticket printer's settings from the settings store into a held value when the notifier
 * is built, and writes them back on update. Each setting lives under its own text key: the kind by
 * the name in kKindNames, the flags as "1" or "0", and the columns, code page and folders as text.
 * update trims and validates a copy, then writes every key and logs each setting's old and new
 * value inside logged(). Only after that does it set the new value, so watchers never see settings
 * that were not stored.
 */
#include "providers/printer_settings_provider.h"

#include "core/database/database_helper.h"
#include "providers/provider_container.h"
#include "providers/settings_provider.h"

#include <QDir>
#include <QStandardPaths>

namespace {

const QString kKindKey = QStringLiteral("impresora_tipo");
const QString kAddressKey = QStringLiteral("impresora_direccion");
const QString kColumnsKey = QStringLiteral("impresora_columnas");
const QString kCodePageKey = QStringLiteral("impresora_codigos");
const QString kAutoPrintKey = QStringLiteral("imprimir_ticket");
const QString kDrawerKey = QStringLiteral("abrir_cajon");
const QString kPdfFolderKey = QStringLiteral("carpeta_tickets_pdf");

// Used in both directions. A stored name that is not in the table leaves the kind at its default,
// and a kind that is not in the table is written as an empty name.
const QList<QPair<PrinterSettings::Kind, QString>> kKindNames = {
    {PrinterSettings::Kind::Ninguna, QStringLiteral("ninguna")},
    {PrinterSettings::Kind::Red, QStringLiteral("red")},
    {PrinterSettings::Kind::Dispositivo, QStringLiteral("dispositivo")},
    {PrinterSettings::Kind::Cola, QStringLiteral("cola")},
    {PrinterSettings::Kind::Pdf, QStringLiteral("pdf")},
};

QString yesNo(bool on)
{
    return on ? QStringLiteral("Sí") : QStringLiteral("No");
}

// Any value that is not a string reads as empty, so each comparison below falls back to its
// default.
QString text(DatabaseHelper& helper, const QString& key)
{
    const QVariant value = readSetting(helper, key);
    return value.typeId() == QMetaType::QString ? value.toString() : QString();
}

} // namespace

PrinterSettingsNotifier::PrinterSettingsNotifier(DatabaseHelper& helper) : helper_(helper)
{
    _load();
}

void PrinterSettingsNotifier::_load()
{
    PrinterSettings s;
    // The default PDF folder is "Tickets" under the user's documents location. It is kept when the
    // stored folder is empty.
    s.carpetaPdf = QDir(QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation))
                       .filePath(QStringLiteral("Tickets"));
    // A failed read or a value this version does not know leaves that setting at its default:
    // at worst nothing prints, and a sale is never refused for it.
    try {
        const QString kind = text(helper_, kKindKey);
        for (const auto& [k, name] : kKindNames)
            if (name == kind) s.kind = k;
        s.direccion = text(helper_, kAddressKey);
        // Only the exact text "32" changes the column count; any other text keeps the default.
        if (text(helper_, kColumnsKey) == QLatin1String("32")) s.columnas = 32;
        if (text(helper_, kCodePageKey) == QLatin1String("WPC1252")) s.codePage = escpos::CodePage::Wpc1252;
        // Any text other than "1", including an empty one, means off.
        s.imprimirTicket = text(helper_, kAutoPrintKey) == QLatin1String("1");
        s.abrirCajon = text(helper_, kDrawerKey) == QLatin1String("1");
        const QString folder = text(helper_, kPdfFolderKey);
        if (!folder.isEmpty()) s.carpetaPdf = folder;
        validatePrinterSettings(s);
    } catch (const std::exception&) {
        // Whatever was read before the throw stays in s. Only the kind is forced off, so nothing
        // prints.
        s.kind = PrinterSettings::Kind::Ninguna;
    }
    set(s);
}

void PrinterSettingsNotifier::update(const PrinterSettings& settings)
{
    PrinterSettings s = settings;
    // Trimmed before validation, so blank space alone counts as an empty address or folder.
    s.direccion = s.direccion.trimmed();
    s.carpetaPdf = s.carpetaPdf.trimmed();
    validatePrinterSettings(s);
    auto kindName = [](PrinterSettings::Kind kind) {
        for (const auto& [k, name] : kKindNames)
            if (k == kind) return name;
        return QString();
    };
    auto codePage = [](escpos::CodePage page) {
        return page == escpos::CodePage::Wpc1252 ? QStringLiteral("WPC1252") : QStringLiteral("PC858");
    };
    // A reference to the held value, read inside logged() before set(s) replaces it. Calling set
    // first would make every logged "before" equal the new value.
    const PrinterSettings& before = value();
    // If any write or record throws, set(s) below is never reached, and the shown settings stay as
    // they were.
    logged([&] {
        writeSetting(helper_, kKindKey, kindName(s.kind));
        writeSetting(helper_, kAddressKey, s.direccion);
        writeSetting(helper_, kColumnsKey, QString::number(s.columnas));
        writeSetting(helper_, kCodePageKey, codePage(s.codePage));
        writeSetting(helper_, kAutoPrintKey, s.imprimirTicket ? QStringLiteral("1") : QStringLiteral("0"));
        writeSetting(helper_, kDrawerKey, s.abrirCajon ? QStringLiteral("1") : QStringLiteral("0"));
        writeSetting(helper_, kPdfFolderKey, s.carpetaPdf);
        recordSetting(QStringLiteral("Impresora: tipo"), kindName(before.kind), kindName(s.kind));
        recordSetting(QStringLiteral("Impresora: dirección"), before.direccion, s.direccion);
        recordSetting(QStringLiteral("Impresora: papel"), QStringLiteral("%1 columnas").arg(before.columnas),
                      QStringLiteral("%1 columnas").arg(s.columnas));
        recordSetting(QStringLiteral("Impresora: página de códigos"), codePage(before.codePage), codePage(s.codePage));
        recordSetting(QStringLiteral("Impresora: imprimir ticket después de cada venta"), yesNo(before.imprimirTicket),
                      yesNo(s.imprimirTicket));
        recordSetting(QStringLiteral("Impresora: abrir cajón"), yesNo(before.abrirCajon), yesNo(s.abrirCajon));
        // Both paths are logged with the platform's separators, so the entry matches what the user
        // sees.
        recordSetting(QStringLiteral("Impresora: carpeta de tickets en PDF"), QDir::toNativeSeparators(before.carpetaPdf),
                      QDir::toNativeSeparators(s.carpetaPdf));
    });
    set(s);
}

PrinterSettingsNotifier& ProviderContainer::printerSettingsProvider()
{
    return provide<PrinterSettingsNotifier>(
        "printerSettingsProvider", [this] {
            // The activity log is attached after construction, so the _load() run by the
            // constructor records nothing.
            auto notifier = std::make_shared<PrinterSettingsNotifier>(databaseHelper());
            notifier->setActivityLog(databaseHelper(), activityHook());
            return notifier;
        });
}
