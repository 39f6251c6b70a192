// SPDX-License-Identifier: MIT
// The program's own start-up, step for step as app/main.cpp does it, ending
// once the window has been painted.
#include "applicationfont.h"
#include "exitwhenpainted.h"
#include "fmain.h"
#include "translations.h"

#include <QApplication>

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    QApplication::setFont(applicationFont());
    loadTranslations();
    fMain window;
    window.fMain_Load();
    ExitWhenPainted exitWhenPainted;
    window.installEventFilter(&exitWhenPainted);
    window.show();
    return app.exec();
}
