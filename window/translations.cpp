// SPDX-License-Identifier: MIT

#include "translations.h"

#include <QCoreApplication>
#include <QLocale>
#include <QTranslator>

// Loads the embedded catalogue for the default locale, falling back to English, and installs
// whichever loads first.
void loadTranslations()
{
    // Static because Qt stores only a pointer to it, so it must outlive this call.
    static QTranslator translator;
    if (translator.load(QLocale(), QStringLiteral("kelvorne"), QStringLiteral("_"),
                        QStringLiteral(":/i18n"))
        || translator.load(QStringLiteral("kelvorne_en"), QStringLiteral(":/i18n")))
        QCoreApplication::installTranslator(&translator);
}
