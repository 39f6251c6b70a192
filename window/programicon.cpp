// SPDX-License-Identifier: MIT

#include "programicon.h"

#include <QDirIterator>

QIcon programIcon()
{
    const QString id = QStringLiteral(KELVORNE_APP_ID);
    QIcon carried;
    QDirIterator files(QStringLiteral(":/carried/icons/hicolor"), {id + QStringLiteral(".png")},
                       QDir::Files, QDirIterator::Subdirectories);
    while (files.hasNext())
        carried.addFile(files.next());
    return QIcon::fromTheme(id, carried);
}
