// SPDX-License-Identifier: MIT

#pragma once

// The system calls of a save, seen and steered from inside a test program:
// systemcalls.cpp stands in for the C library's functions of these names in
// the programs that are built with it (not in the support library, so that
// other tests meet the system itself). A test can run code just before each
// call, to look at the files as another user would at that very moment or
// to hold the save there, and can play a file system that makes no unnamed
// files.
#include <functional>
#include <optional>

#include <sys/types.h>

enum class SystemCall {
    Fchown,
    Fchmod,
    Fsetxattr,
    Fremovexattr,
    Fsync,
    Linkat,
    Renameat,
    Renameat2,
    Write,
};

// Runs before each of the calls above, where set.
extern std::function<void(SystemCall)> beforeSystemCall;
// Opening an unnamed file (O_TMPFILE) fails as the file system refused it.
extern bool noUnnamedFiles;
// Where set and giving an error number, the call fails with it without
// reaching the system, as on a file system that does not do it. It is told
// the attribute's name for the calls that set or remove one.
extern std::function<int(SystemCall, const char *attribute)> failSystemCall;
// Where set, every file made shows this mode, whatever it was made with, as
// on a file system that keeps no modes.
extern std::optional<mode_t> everyFilesMode;
