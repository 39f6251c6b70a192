// SPDX-License-Identifier: MIT

#include "nolists.h"

#include "files.h"

#include <QDir>
#include <QFile>

#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

// Supplies the table of things that are no player list and puts one of them at a list's data path.
// Each row pairs a kind with the reason expected for it, and makeNoList() turns the kind into a
// folder, node, link or file, using the paths of the WorkFolder. The path must still be free,
// since making a folder, pipe, node or link fails on an existing name.
QList<NoListRow> noLists()
{
    const QString device = QStringLiteral("it is a device, not a file");
    return {
        {"a folder", NoList::Folder, QStringLiteral("it is a folder, not a file")},
        {"a named pipe", NoList::Pipe, QStringLiteral("it is a named pipe, not a file")},
        {"a device node", NoList::Device, device},
        {"a link to a device node", NoList::LinkToDevice, device},
        {"a sparse file of 64 MiB and a byte", NoList::Huge,
         QStringLiteral("it is 65 MB, far larger than any player list")},
        {"an e-mail of 40,000 characters", NoList::LongValue,
         QStringLiteral("a value in it is longer than 32,767 characters")},
    };
}

QByteArray longValueList()
{
    return "Ann,DONE," + QByteArray(40000, 'e') + "\r\n";
}

Made makeNoList(NoList kind, const WorkFolder &list)
{
    const QByteArray path = list.nativeDataFile();
    const QByteArray node =
        kind == NoList::Device ? path : QFile::encodeName(list.base + QStringLiteral("/zero"));
    bool made = false;
    switch (kind) {
    case NoList::Folder:
        made = QDir().mkdir(list.dataFile);
        break;
    case NoList::Pipe:
        made = ::mkfifo(path.constData(), 0600) == 0;
        break;
    case NoList::Device:
    case NoList::LinkToDevice:
        // Any failure of mknod, not just a missing right, is reported as DeviceNodesRefused.
        if (::mknod(node.constData(), S_IFCHR | 0600, makedev(1, 5)) != 0)
            return Made::DeviceNodesRefused;
        // For Device the node already is the data path, so no link is made; for LinkToDevice the
        // data path becomes a link to "zero".
        made = node == path || ::symlink(node.constData(), path.constData()) == 0;
        break;
    case NoList::Huge:
        // Extending an empty file to 67,108,865 bytes writes no data, so it takes hardly any disk
        // space.
        made = writeOldFile(list.dataFile, {})
            && ::truncate(path.constData(), 64 * 1024 * 1024 + 1) == 0;
        break;
    case NoList::LongValue:
        made = writeOldFile(list.dataFile, longValueList());
        break;
    }
    return made ? Made::Yes : Made::Failed;
}
