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
