// SPDX-License-Identifier: MIT
// These take the place of the C library's own functions and reach the
// system by its calls; the library's checked inline forms of them would
// clash, so they are left out here.
#undef _FORTIFY_SOURCE
#include "systemcalls.h"

#include <cerrno>
#include <cstdarg>
#include <cstdio>

#include <fcntl.h>
#include <sys/syscall.h>
#include <sys/types.h>
#include <unistd.h>

std::function<void(SystemCall)> beforeSystemCall;
bool noUnnamedFiles = false;
std::function<int(SystemCall, const char *attribute)> failSystemCall;
std::optional<mode_t> everyFilesMode;

namespace {

// Whether the call is to go on to the system.
bool before(SystemCall call, const char *attribute = nullptr)
{
    if (beforeSystemCall)
        beforeSystemCall(call);
    const int error = failSystemCall ? failSystemCall(call, attribute) : 0;
    if (error != 0)
        errno = error;
    return error == 0;
}

} // namespace

extern "C" {

int fchown(int fd, uid_t owner, gid_t group) noexcept
{
    if (!before(SystemCall::Fchown))
        return -1;
    return int(::syscall(SYS_fchown, fd, owner, group));
}

int fchmod(int fd, mode_t mode) noexcept
{
    if (!before(SystemCall::Fchmod))
        return -1;
    return int(::syscall(SYS_fchmod, fd, mode));
}

int fsetxattr(int fd, const char *name, const void *value, size_t size, int flags) noexcept
{
    if (!before(SystemCall::Fsetxattr, name))
        return -1;
    return int(::syscall(SYS_fsetxattr, fd, name, value, size, flags));
}

int fremovexattr(int fd, const char *name) noexcept
{
    if (!before(SystemCall::Fremovexattr, name))
        return -1;
    return int(::syscall(SYS_fremovexattr, fd, name));
}

int fsync(int fd)
{
    if (!before(SystemCall::Fsync))
        return -1;
    return int(::syscall(SYS_fsync, fd));
}

int linkat(int fromFolder, const char *from, int toFolder, const char *to, int flags) noexcept
{
    if (!before(SystemCall::Linkat))
        return -1;
    return int(::syscall(SYS_linkat, fromFolder, from, toFolder, to, flags));
}

int renameat(int fromFolder, const char *from, int toFolder, const char *to) noexcept
{
    if (!before(SystemCall::Renameat))
        return -1;
    return int(::syscall(SYS_renameat, fromFolder, from, toFolder, to));
}

int renameat2(int fromFolder, const char *from, int toFolder, const char *to,
              unsigned flags) noexcept
{
    if (!before(SystemCall::Renameat2))
        return -1;
    return int(::syscall(SYS_renameat2, fromFolder, from, toFolder, to, flags));
}

ssize_t write(int fd, const void *bytes, size_t size)
{
    if (!before(SystemCall::Write))
        return -1;
    return ::syscall(SYS_write, fd, bytes, size);
}

int openat(int folder, const char *path, int flags, ...)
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
    const int fd = int(::syscall(SYS_openat, folder, path, flags, mode));
    if (fd >= 0 && everyFilesMode && ((flags & O_CREAT) || (flags & O_TMPFILE) == O_TMPFILE))
        ::syscall(SYS_fchmod, fd, *everyFilesMode);
    return fd;
}
}
