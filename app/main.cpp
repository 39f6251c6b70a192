// SPDX-License-Identifier: MIT

#include "applicationfont.h"
#include "fmain.h"
#include "translations.h"

#include <QApplication>

int main(int, char *argv[])
{
    // The program takes no command line. Qt gets its name alone, so that no
    // argument of Qt's own (-reverse, -qwindowgeometry, -style, ...) can
    // change the window.
    int qtArgc = 1;
    QApplication app(qtArgc, argv);
    QApplication::setFont(applicationFont());
    loadTranslations();
    fMain window;
    window.fMain_Load();
    window.show();
    return app.exec();
}
