// SPDX-License-Identifier: MIT
// The new list's temporary file beside the list, and the ones killed saves
// left behind; internal to store/.

#pragma once

#include <QByteArray>

#include <sys/types.h>

// The new list's file in the folder: unnamed where the file system allows,
// else under a hidden name, which hidden then holds. A descriptor, or -1
// with errno set.
int createNewFile(int folder, const QByteArray &name, mode_t mode, QByteArray &hidden);

// Gives an unnamed file a name in the folder; false with errno set.
bool linkAs(int fd, int folder, const QByteArray &name);

// Gives an unnamed file a fresh hidden name beside the list, held in hidden;
// false with errno set.
bool nameHidden(int fd, int folder, const QByteArray &name, QByteArray &hidden);

// Removes the temporary files that killed saves left beside the list.
void removeLeftovers(const QByteArray &target);
