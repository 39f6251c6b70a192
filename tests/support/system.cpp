// SPDX-License-Identifier: MIT

#include "system.h"

#include "files.h"

#include <QDir>
#include <QFile>

#include <cerrno>
#include <csignal>
#include <vector>

#include <grp.h>

#include <sched.h>
#include <sys/fsuid.h>
#include <sys/mount.h>
#include <sys/wait.h>
#include <sys/xattr.h>
#include <unistd.h>

WithoutRootRights::WithoutRootRights()
{
    if (::geteuid() != 0) {
        valid = true;
        return;
    }
    // The file-system user, not the effective one: it is the test thread's
    // alone, and setfsuid answers with the one before.
    ::setfsuid(Nobody);
    dropped = true;
    valid = int(::setfsuid(uid_t(-1))) == int(Nobody);
}

WithoutRootRights::~WithoutRootRights()
{
    if (dropped)
        ::setfsuid(0);
}

namespace {

// Mounts made in it stay private to this process and go when it ends.
bool enterMountNamespace()
{
    static const bool entered = ::geteuid() == 0 && ::unshare(CLONE_NEWNS) == 0
        && ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) == 0;
    return entered;
}

} // namespace

TmpfsMount::TmpfsMount(const QString &dir, const char *options) : folder(QFile::encodeName(dir))
{
    mounted = enterMountNamespace() && QDir().mkpath(dir)
        && ::mount("tmpfs", folder.constData(), "tmpfs", 0, options) == 0;
}

TmpfsMount::~TmpfsMount()
{
    if (mounted)
        ::umount2(folder.constData(), MNT_DETACH);
}

bool TmpfsMount::remount(unsigned long flags)
{
    return mounted
        && ::mount(nullptr, folder.constData(), nullptr, MS_REMOUNT | flags, nullptr) == 0;
}

FileSizeLimit::FileSizeLimit(rlim_t bytes)
{
    ::getrlimit(RLIMIT_FSIZE, &previous);
    // A write beyond the limit then fails with EFBIG instead of ending the process.
    std::signal(SIGXFSZ, SIG_IGN);
    rlimit limit = previous;
    limit.rlim_cur = bytes;
    valid = ::setrlimit(RLIMIT_FSIZE, &limit) == 0;
}

FileSizeLimit::~FileSizeLimit()
{
    ::setrlimit(RLIMIT_FSIZE, &previous);
    std::signal(SIGXFSZ, SIG_DFL);
}

Deadline::Deadline(unsigned seconds)
{
    ::alarm(seconds);
}

Deadline::~Deadline()
{
    ::alarm(0);
}

AsUser::AsUser(uid_t user, gid_t group)
{
    ::setfsgid(group);
    ::setfsuid(user);
    valid = int(::setfsuid(uid_t(-1))) == int(user) && int(::setfsgid(gid_t(-1))) == int(group);
}

AsUser::~AsUser()
{
    ::setfsuid(0);
    ::setfsgid(0);
}

QByteArray readAs(uid_t user, const QString &path)
{
    const AsUser as(user, gid_t(user));
    if (!as.isValid())
        return "<no access>";
    const QByteArray bytes = bytesOf(path);
    return bytes == "<no file>" ? QByteArray("<no access>") : bytes;
}

QByteArray runAs(const LocalUser &who, const std::function<QByteArray()> &work)
{
    const QByteArray notRun = "<not run>";
    int pipe[2];
    if (::geteuid() != 0 || ::pipe(pipe) != 0)
        return notRun;
    const pid_t child = ::fork();
    if (child == 0) {
        ::close(pipe[0]);
        const std::vector<gid_t> groups(who.groups.begin(), who.groups.end());
        if (::setgroups(groups.size(), groups.data()) != 0
            || ::setresgid(who.group, who.group, who.group) != 0
            || ::setresuid(who.user, who.user, who.user) != 0)
            ::_exit(1);
        const QByteArray result = work();
        const bool written =
            ::write(pipe[1], result.constData(), size_t(result.size())) == ssize_t(result.size());
        // Nothing of the test's own may run again in the child.
        ::_exit(written ? 0 : 1);
    }
    ::close(pipe[1]);
    QByteArray result;
    char buffer[4096];
    ssize_t got;
    while ((got = ::read(pipe[0], buffer, sizeof buffer)) > 0 || (got < 0 && errno == EINTR))
        result.append(buffer, got > 0 ? got : 0);
    ::close(pipe[0]);
    int status = 0;
    if (child < 0 || ::waitpid(child, &status, 0) != child || !WIFEXITED(status)
        || WEXITSTATUS(status) != 0)
        return notRun;
    return result;
}

QByteArray readAs(const LocalUser &who, const QString &path)
{
    return runAs(who, [&path] {
        const QByteArray bytes = bytesOf(path);
        return bytes == "<no file>" ? QByteArray("<no access>") : bytes;
    });
}

namespace {

const char *accessListName(bool folderDefault)
{
    return folderDefault ? "system.posix_acl_default" : "system.posix_acl_access";
}

void appendLittleEndian(QByteArray &bytes, quint32 value, int size)
{
    for (int i = 0; i < size; ++i)
        bytes += char((value >> (8 * i)) & 0xff);
}

} // namespace

QByteArray accessList(const QList<AccessEntry> &entries)
{
    QByteArray bytes;
    appendLittleEndian(bytes, 2, 4);
    for (const AccessEntry &entry : entries) {
        appendLittleEndian(bytes, entry.tag, 2);
        appendLittleEndian(bytes, entry.rights, 2);
        appendLittleEndian(bytes, entry.id, 4);
    }
    return bytes;
}

bool setAccessList(const QString &path, const QByteArray &list, bool folderDefault)
{
    return ::setxattr(QFile::encodeName(path).constData(), accessListName(folderDefault),
                      list.constData(), size_t(list.size()), 0)
        == 0;
}

QByteArray accessListOf(const QString &path)
{
    QByteArray list(4096, Qt::Uninitialized);
    const ssize_t size = ::lgetxattr(QFile::encodeName(path).constData(), accessListName(false),
                                     list.data(), size_t(list.size()));
    return size > 0 ? list.left(size) : QByteArray();
}
