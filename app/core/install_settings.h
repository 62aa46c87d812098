#pragma once

#include <QString>
#include <QStringList>
#include <optional>

// Passwords the installation supplies for first-run accounts. They come from the environment
// (CAXORA_ADMIN_PASSWORD, CAXORA_CASHIER_PASSWORD, CAXORA_UPGRADE_PASSWORD) or from the
// [passwords] group of caxora.ini in the configuration folder; missing ones are generated
// when first needed and written once to a file only the current user can read.
class InstallSettings {
public:
    enum class Kind { Admin, Cashier, Upgrade };

    // Reads and checks the supplied values; a value of the wrong shape throws AppException
    // naming the setting.
    static InstallSettings load();
    static InstallSettings fromValues(std::optional<QString> admin, std::optional<QString> cashier,
                                      std::optional<QString> upgrade, QString generatedFile);

    static QString configFilePath();
    static QString defaultGeneratedFilePath();
    static bool isValid(Kind kind, const QString& value);
    static QString settingName(Kind kind);

    // The supplied value, or a freshly generated one (remembered for writeGenerated()).
    QString value(Kind kind);
    // Appends the generated values to the owner-only file and prints its path (never the
    // passwords). Does nothing when nothing was generated. Throws when the file cannot be written.
    void writeGenerated();
    QString generatedFilePath() const { return generatedFile_; }
    // Whether value() generated a password that writeGenerated() has not written yet.
    bool hasGenerated() const { return !generatedLines_.isEmpty(); }

private:
    std::optional<QString> values_[3];
    QStringList generatedLines_;
    QString generatedFile_;
};
