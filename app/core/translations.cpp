#include "core/translations.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QLocale>
#include <QTranslator>

bool installQtSpanish(QCoreApplication& app)
{
    auto* translator = new QTranslator(&app);
    // "qtbase_es" holds the widgets' texts; "qt_es" is the older bundle that includes it.
    const QString dir = QLibraryInfo::path(QLibraryInfo::TranslationsPath);
    for (const char* name : {"qtbase", "qt"})
        if (translator->load(QLocale(QLocale::Spanish), QString::fromLatin1(name), QStringLiteral("_"), dir))
            return QCoreApplication::installTranslator(translator);
    delete translator;
    return false;
}
