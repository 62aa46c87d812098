/*
 * Supplies the initial passwords for the admin, cashier and upgraded accounts. Each one comes from
 * its environment variable, else from its key in the ini file, else it is generated at random on
 * first request. Values read from the environment or the ini file are checked against the required
 * shape when loaded. Generated ones are recorded by value() and appended by writeGenerated() to a
 * file only the owner may read, so writeGenerated() belongs after the calls to value().
 */
#include "core/install_settings.h"

#include "core/errors.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSettings>
#include <QStandardPaths>
#include <QTextStream>
#include <QtGlobal>

#include <sodium.h>

#include <cstdio>

namespace {
const char* envName(InstallSettings::Kind kind)
{
    switch (kind) {
    case InstallSettings::Kind::Admin: return "CAXORA_ADMIN_PASSWORD";
    case InstallSettings::Kind::Cashier: return "CAXORA_CASHIER_PASSWORD";
    case InstallSettings::Kind::Upgrade: return "CAXORA_UPGRADE_PASSWORD";
    }
    // Reached only for a value outside the listed kinds; the empty text then names no variable.
    return "";
}

const char* iniKey(InstallSettings::Kind kind)
{
    switch (kind) {
    case InstallSettings::Kind::Admin: return "passwords/admin";
    case InstallSettings::Kind::Cashier: return "passwords/cajero";
    case InstallSettings::Kind::Upgrade: return "passwords/actualizadas";
    }
    return "";
}

QString randomFrom(const char* alphabet, int count)
{
    // sodium_init returns 1 when already initialised, so only a negative result is a failure, and
    // calling this again is harmless.
    if (sodium_init() < 0) throw std::runtime_error("libsodium could not be initialised");
    const auto n = uint32_t(qstrlen(alphabet));
    QString out;
    // randombytes_uniform(n) returns 0 to n-1 without modulo bias, so each character of the
    // alphabet is equally likely.
    for (int i = 0; i < count; ++i) out += QLatin1Char(alphabet[randombytes_uniform(n)]);
    return out;
}

QString generate(InstallSettings::Kind kind)
{
    if (kind == InstallSettings::Kind::Admin)
        return randomFrom("abcdefghijkmnpqrstuvwxyz", 5) + randomFrom("0123456789", 3);
    return randomFrom("0123456789", 4);
}

QString describe(InstallSettings::Kind kind)
{
    switch (kind) {
    case InstallSettings::Kind::Admin: return QStringLiteral("Usuario \"admin\": ");
    case InstallSettings::Kind::Cashier: return QStringLiteral("Usuario \"cajero\": ");
    case InstallSettings::Kind::Upgrade:
        return QStringLiteral("Cuentas actualizadas de una versión anterior: ");
    }
    return {};
}
} // namespace

QString InstallSettings::settingName(Kind kind) { return QString::fromLatin1(envName(kind)); }

bool InstallSettings::isValid(Kind kind, const QString& value)
{
    // \A and \z, not ^ and $: "$" would also accept a value ending in a line break.
    static const QRegularExpression admin(QStringLiteral("\\A[a-z]+[0-9]+\\z"));
    static const QRegularExpression fourDigits(QStringLiteral("\\A[0-9]{4}\\z"));
    // Any split of lowercase letters followed by digits is accepted if the total is eight:
    // "abcde123" and "a1234567" pass, while "abc12" and "12abcdef" fail.
    if (kind == Kind::Admin) return value.size() == 8 && admin.match(value).hasMatch();
    return fourDigits.match(value).hasMatch();
}

QString InstallSettings::configFilePath()
{
    return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) +
           QStringLiteral("/Caxora/caxora.ini");
}

QString InstallSettings::defaultGeneratedFilePath()
{
    return QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) +
           QStringLiteral("/Caxora/contrasenas_iniciales.txt");
}

InstallSettings InstallSettings::load()
{
    std::optional<QString> values[3];
    const QString iniPath = configFilePath();
    std::optional<QSettings> ini;
    // The ini file is opened only when it exists; without it, only environment variables can
    // supply values.
    if (QFileInfo::exists(iniPath)) ini.emplace(iniPath, QSettings::IniFormat);
    for (Kind kind : {Kind::Admin, Kind::Cashier, Kind::Upgrade}) {
        std::optional<QString> v;
        QString source;
        // A variable that is set wins even when empty; an empty value then fails validation
        // instead of falling through to the ini file.
        if (qEnvironmentVariableIsSet(envName(kind))) {
            v = qEnvironmentVariable(envName(kind));
            source = QStringLiteral("la variable de entorno %1").arg(settingName(kind));
        } else if (ini && ini->contains(QString::fromLatin1(iniKey(kind)))) {
            v = ini->value(QString::fromLatin1(iniKey(kind))).toString();
            source = QStringLiteral("\"%1\" en %2").arg(QString::fromLatin1(iniKey(kind)), iniPath);
        }
        // A value that fails validation stops the load, and the message names the setting and
        // where it came from; an absent value is left for value() to generate.
        if (v && !isValid(kind, *v)) {
            const QString shape = kind == Kind::Admin
                                      ? QStringLiteral("ocho caracteres: letras minúsculas seguidas de dígitos")
                                      : QStringLiteral("cuatro dígitos");
            throw AppException(QStringLiteral("La configuración %1 (%2) no es válida: debe tener %3.")
                                   .arg(settingName(kind), source, shape));
        }
        values[int(kind)] = v;
    }
    return fromValues(values[0], values[1], values[2], defaultGeneratedFilePath());
}

InstallSettings InstallSettings::fromValues(std::optional<QString> admin, std::optional<QString> cashier,
                                            std::optional<QString> upgrade, QString generatedFile)
{
    InstallSettings s;
    s.values_[int(Kind::Admin)] = std::move(admin);
    s.values_[int(Kind::Cashier)] = std::move(cashier);
    s.values_[int(Kind::Upgrade)] = std::move(upgrade);
    s.generatedFile_ = std::move(generatedFile);
    return s;
}

QString InstallSettings::value(Kind kind)
{
    auto& slot = values_[int(kind)];
    // Generated only on first request and recorded once for writeGenerated; later calls return the
    // same value.
    if (!slot) {
        slot = generate(kind);
        generatedLines_ << describe(kind) + *slot;
    }
    return *slot;
}

void InstallSettings::writeGenerated()
{
    // With nothing generated, no file or folder is made.
    if (generatedLines_.isEmpty()) return;
    // The folder is created first, because open fails when it is missing.
    QDir().mkpath(QFileInfo(generatedFile_).absolutePath());
    QFile file(generatedFile_);
    const auto ownerOnly = QFileDevice::ReadOwner | QFileDevice::WriteOwner;
    // Append keeps the passwords written by earlier runs; the owner-only mode applies when the
    // file is created.
    if (!file.open(QIODevice::WriteOnly | QIODevice::Append | QIODevice::Text, ownerOnly))
        throw AppException(QStringLiteral("No se pudo escribir el archivo de contraseñas iniciales %1: %2")
                               .arg(generatedFile_, file.errorString()));
    // An existing file keeps its old mode on open; make sure it is private before writing.
    file.setPermissions(ownerOnly);
    QTextStream out(&file);
    // Each run writes a header with the local time, then its lines, then a blank line to separate
    // it from the next run.
    out << QStringLiteral("Contraseñas iniciales de Caxora (%1)\n")
               .arg(QDateTime::currentDateTime().toString(QStringLiteral("dd/MM/yyyy HH:mm")));
    for (const QString& line : std::as_const(generatedLines_)) out << line << '\n';
    out << '\n';
    out.flush();
    // Both the stream's error state and the final flush are checked, so a full disk is reported
    // instead of leaving a silently short file.
    if (file.error() != QFileDevice::NoError || !file.flush())
        throw AppException(QStringLiteral("No se pudo escribir el archivo de contraseñas iniciales %1: %2")
                               .arg(generatedFile_, file.errorString()));
    file.close();
    // The lines are cleared, so a second call appends nothing twice.
    generatedLines_.clear();
    std::fprintf(stdout, "Caxora: las contraseñas iniciales se guardaron en %s\n",
                 qPrintable(QDir::toNativeSeparators(generatedFile_)));
    std::fflush(stdout);
}
