#include "fmain.h"

#include <QApplication>

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    fMain window;
    window.fMain_Load();
    window.show();
    return app.exec();
}
