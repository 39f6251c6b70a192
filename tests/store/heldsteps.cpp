// SPDX-License-Identifier: MIT
// These stand in for the C library's own functions in savelooper, and reach
// the system by its calls; the library's checked inline forms of them would
// clash, so they are left out here.
#undef _FORTIFY_SOURCE
#include "heldsteps.h"

#include <cerrno>
#include <cstdarg>
#include <cstdio>

#include <fcntl.h>
#include <sys/syscall.h>
#include <unistd.h>

HeldStep heldStep = HeldStep::None;
bool noUnnamedFiles = false;

namespace {

// Tells the test that the step is reached, and waits to be killed.
void holdAt(HeldStep step)
{
    if (heldStep != step)
        return;
    std::puts("held");
    std::fflush(stdout);
    for (;;)
        ::pause();
}

} // namespace

extern "C" int fsync(int fd)
{
    holdAt(HeldStep::Fsync);
    return int(::syscall(SYS_fsync, fd));
}

extern "C" int rename(const char *from, const char *to)
{
    holdAt(HeldStep::Rename);
    return int(::syscall(SYS_rename, from, to));
}

extern "C" int open(const char *path, int flags, ...)
{
    mode_t mode = 0;
    if ((flags & O_CREAT) || (flags & O_TMPFILE) == O_TMPFILE) {
        va_list arguments;
        va_start(arguments, flags);
        mode = mode_t(va_arg(arguments, int));
        va_end(arguments);
    }
    if (noUnnamedFiles && (flags & O_TMPFILE) == O_TMPFILE) {
        errno = EOPNOTSUPP;
        return -1;
    }
    return int(::syscall(SYS_openat, AT_FDCWD, path, flags, mode));
}
