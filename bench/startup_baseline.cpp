// SPDX-License-Identifier: MIT
// The yardstick for start-up: the least a Qt program with the same kind of
// window does, a bare main window with one label and a one-entry menu bar.
#include "exitwhenpainted.h"

#include <QApplication>
#include <QLabel>
#include <QMainWindow>
#include <QMenuBar>

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    QMainWindow window;
    window.setWindowTitle(QStringLiteral("Baseline"));
    window.setCentralWidget(new QLabel(QStringLiteral("Baseline"), &window));
    window.menuBar()->addMenu(QStringLiteral("File"))->addAction(QStringLiteral("Quit"));
    window.resize(209, 300);
    ExitWhenPainted exitWhenPainted;
    window.installEventFilter(&exitWhenPainted);
    window.show();
    return app.exec();
}
