// SPDX-License-Identifier: MIT
// The data file's place, for the load and the save; internal to store/.

#pragma once

#include <QByteArray>
#include <QString>

#include <sys/stat.h>

// The working folder exactly as the system reports it, followed directly by
// "data.dat"; false with the system's error number.
bool dataFilePath(QByteArray &path, int &error);

QByteArray folderOf(const QByteArray &path);
QByteArray nameOf(const QByteArray &path);

// Whether /proc shows this process's descriptors, through which an unnamed
// file is given a name and a folder held open is reached by path.
bool procShowsDescriptors();
// The path under /proc/self/fd that names what the descriptor holds open.
QByteArray descriptorPath(int fd);

// What lies at the data path once symbolic links are followed: the data
// path, or the end of the chain of links that starts there, so that a save
// keeps a link a link.
struct Resolved
{
    bool ok = false;
    int error = 0;        // when !ok, unless refused
    bool refused = false; // a link that may not be followed, or a planted file; see st
    bool plantedFile = false;
    struct stat st = {}; // the refused link or file itself

    // For refused: why, as the user is told.
    QString refusal() const;
};

// Follows the links at path, which then names what they lead to.
Resolved resolveLinks(QByteArray &path);
