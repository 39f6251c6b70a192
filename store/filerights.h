// SPDX-License-Identifier: MIT
// The rights a new list's file takes from the file it replaces; internal to
// store/.

#pragma once

#include "datafile.h"

#include <sys/stat.h>

// The mode a new file is made with where it is to take an old file's rights:
// private until it has them.
inline constexpr mode_t PrivateMode = 0600;

FileRights rightsOf(const struct stat &st);

// Gives the new file the old one's owner, group, extended attributes, access
// list and mode; false with errno set.
bool takeRights(int fd, const QByteArray &old, const struct stat &st);

// Gives the new file, which replaces a file that is not the one read, no
// right that the file read, or the one found, keeps from anyone; false with
// errno set.
bool narrowRights(int fd, const DataFileState &file, const struct stat &found);
