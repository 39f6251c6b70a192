// SPDX-License-Identifier: MIT

#pragma once

// Things at the data path that are no player list: the program neither
// reads them whole, nor waits on them, nor replaces them. The store's tests
// and the window's tests run the same table.
#include <QList>
#include <QMetaType>
#include <QString>

class WorkFolder;

enum class NoList {
    Folder,
    Pipe,
    Device,       // a node of the zero device's numbers, which reads for ever
    LinkToDevice, // a link to such a node at <base>/zero
    Huge,         // a sparse file of 64 MiB and a byte
    LongValue,    // an e-mail of 40,000 characters
};
Q_DECLARE_METATYPE(NoList)

struct NoListRow
{
    const char *tag;
    NoList kind;
    QString reason; // what the load and the save say of it
};

QList<NoListRow> noLists();

// Makes it at the list's data path. A device node needs the right to make
// one; where the system refuses it, the test has nothing to test.
enum class Made { Yes, DeviceNodesRefused, Failed };
[[nodiscard]] Made makeNoList(NoList kind, const WorkFolder &list);
// The bytes of the file made for LongValue.
QByteArray longValueList();
