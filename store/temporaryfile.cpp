// SPDX-License-Identifier: MIT
// The new list's temporary file. Where the file system allows, it has no
// name until it is complete, so that a save killed while writing leaves
// nothing; elsewhere it has a hidden name of a form nobody else uses beside
// the list, so that one a killed save left can be told from every other
// file and removed.
#include "temporaryfile.h"

#include "datapath.h"
#include "descriptor.h"

#include <QRandomGenerator>

#include <cerrno>
#include <climits>

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// The hidden name starts with the list's name, cut short where the whole
// would pass the longest name the folder takes.
constexpr char SavingMark[] = ".saving-";
constexpr int SavingLetters = 8;

QByteArray savingPrefix(const QByteArray &name, int folder)
{
    const long longest = ::fpathconf(folder, _PC_NAME_MAX);
    const qsizetype room =
        (longest > 0 ? longest : NAME_MAX) - 1 - qsizetype(sizeof SavingMark - 1) - SavingLetters;
    return '.' + name.left(qMax(room, qsizetype(0))) + SavingMark;
}

// Gives make fresh hidden names for the list until it takes one, or fails
// for another reason than a name in use; false with errno set, and hidden
// empty.
template<typename Make>
bool underFreshName(int folder, const QByteArray &name, QByteArray &hidden, Make make)
{
    static constexpr char Letters[] =
        "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
    const QByteArray prefix = savingPrefix(name, folder);
    for (int attempt = 0; attempt < 100; ++attempt) {
        hidden = prefix;
        for (int i = 0; i < SavingLetters; ++i)
            hidden += Letters[QRandomGenerator::global()->bounded(int(sizeof Letters - 1))];
        if (make(hidden))
            return true;
        if (errno != EEXIST)
            break;
    }
    const int error = errno;
    hidden.clear();
    errno = error;
    return false;
}

// A save holds its new file locked until it ends; a file that nobody holds
// is what a killed save left. Its owner is this user, or for root the
// list's owner, to whom root's saves give their new files.
void removeLeftover(int folder, const char *name, uid_t listOwner)
{
    constexpr int Flags = O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC;
    int fd = ::openat(folder, name, O_RDONLY | Flags);
    if (fd < 0 && errno == EACCES)
        fd = ::openat(folder, name, O_WRONLY | Flags);
    const Descriptor file(fd);
    struct stat st;
    if (file.fd < 0 || ::fstat(file.fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_nlink != 1
        || (st.st_uid != ::geteuid() && (::geteuid() != 0 || st.st_uid != listOwner))
        || ::flock(file.fd, LOCK_EX | LOCK_NB) != 0)
        return;
    struct stat named;
    if (::fstatat(folder, name, &named, AT_SYMLINK_NOFOLLOW) == 0 && named.st_dev == st.st_dev
        && named.st_ino == st.st_ino)
        ::unlinkat(folder, name, 0);
}

} // namespace

int createNewFile(int folder, const QByteArray &name, mode_t mode, QByteArray &hidden)
{
    hidden.clear();
    if (procShowsDescriptors()) {
        const int fd = ::openat(folder, ".", O_TMPFILE | O_WRONLY | O_CLOEXEC, mode);
        if (fd >= 0 || (errno != EOPNOTSUPP && errno != EISDIR && errno != EINVAL))
            return fd;
    }
    int fd = -1;
    underFreshName(folder, name, hidden, [folder, &fd, mode](const QByteArray &candidate) {
        fd = ::openat(folder, candidate.constData(),
                      O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode);
        return fd >= 0;
    });
    return fd;
}

bool linkAs(int fd, int folder, const QByteArray &name)
{
    return ::linkat(AT_FDCWD, descriptorPath(fd).constData(), folder, name.constData(),
                    AT_SYMLINK_FOLLOW)
        == 0;
}

bool nameHidden(int fd, int folder, const QByteArray &name, QByteArray &hidden)
{
    return underFreshName(folder, name, hidden, [fd, folder](const QByteArray &candidate) {
        return linkAs(fd, folder, candidate);
    });
}

void removeLeftovers(const QByteArray &target)
{
    DIR *dir = ::opendir(folderOf(target).constData());
    if (!dir)
        return;
    const int folder = ::dirfd(dir);
    const QByteArray name = nameOf(target);
    const QByteArray prefix = savingPrefix(name, folder);
    struct stat list;
    const uid_t listOwner = ::fstatat(folder, name.constData(), &list, AT_SYMLINK_NOFOLLOW) == 0
        ? list.st_uid
        : ::geteuid();
    while (const dirent *entry = ::readdir(dir)) {
        const QByteArrayView found(entry->d_name);
        if (found.size() == prefix.size() + SavingLetters && found.startsWith(prefix))
            removeLeftover(folder, entry->d_name, listOwner);
    }
    ::closedir(dir);
}
