/*
 * Loads Qt's catalogue for the locale and installs it only on success.
 */
#include "ui/QtTranslation.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QTranslator>

namespace kvetlor {

void InstallQtTranslation(QTranslator& translator, const QLocale& locale) {
    // The search goes from specific to general: for de_AT, qtbase_de_AT before qtbase_de.
    if (translator.load(locale, QStringLiteral("qtbase"), QStringLiteral("_"),
                        QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
        QCoreApplication::installTranslator(&translator);
}

} // namespace kvetlor
