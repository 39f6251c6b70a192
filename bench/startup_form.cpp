// SPDX-License-Identifier: MIT
// The floor of the program's start-up: the window's own form in a plain main
// window with the application's font, and nothing else (no store, no list,
// no handlers), ending at its first frame. With --read-list it also reads
// the list file the program would read and decodes its bytes with Qt in one
// pass into one text: the least a start with that list does.
#include "applicationfont.h"
#include "datafile.h"
#include "exitwhenpainted.h"
#include "ui_fmain.h"

#include <QApplication>
#include <QFile>
#include <QMainWindow>
#include <QStringDecoder>

#include <cstring>

namespace {

QString readAndDecode()
{
    QFile file(DataFilePath());
    if (!file.open(QIODevice::ReadOnly))
        return QString();
    const QByteArray bytes = file.readAll();
    const QByteArrayView text(bytes);
    if (text.startsWith("\xFF\xFE"))
        return QStringDecoder(QStringDecoder::Utf16LE)(text.sliced(2));
    if (text.startsWith("\xFE\xFF"))
        return QStringDecoder(QStringDecoder::Utf16BE)(text.sliced(2));
    if (text.isValidUtf8())
        return QString::fromUtf8(text);
    return QStringDecoder("windows-1252")(text);
}

} // namespace

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    QApplication::setFont(applicationFont());
    const bool readList = argc > 1 && std::strcmp(argv[1], "--read-list") == 0;
    const QString list = readList ? readAndDecode() : QString();
    if (readList && list.isEmpty())
        return 1;
    QMainWindow window;
    Ui::fMain form;
    form.setupUi(&window);
    ExitWhenPainted exitWhenPainted;
    window.installEventFilter(&exitWhenPainted);
    window.show();
    return app.exec();
}
