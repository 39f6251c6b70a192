// SPDX-License-Identifier: MIT
// The floor of the program's start-up: the window's own form in a plain main
// window with the application's font, and nothing else (no store, no list,
// no handlers), ending at its first frame.
#include "applicationfont.h"
#include "exitwhenpainted.h"
#include "ui_fmain.h"

#include <QApplication>
#include <QMainWindow>

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    QApplication::setFont(applicationFont());
    QMainWindow window;
    Ui::fMain form;
    form.setupUi(&window);
    ExitWhenPainted exitWhenPainted;
    window.installEventFilter(&exitWhenPainted);
    window.show();
    return app.exec();
}
