// SPDX-License-Identifier: MIT
// The data file on disk: its path, loading it and replacing it. Paths are
// kept as the system's bytes, so that a folder whose name is not valid text
// still names the right file.
#include "datafile.h"

#include <QCryptographicHash>
#include <QFile>
#include <QRandomGenerator>
#include <QVarLengthArray>
#include <QtEndian>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstring>
#include <optional>

#include <dirent.h>
#include <fcntl.h>
#include <stdio.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

namespace {

QString systemReason(int error)
{
    return QString::fromLocal8Bit(std::strerror(error));
}

// The working folder exactly as the system reports it.
bool workingFolder(QByteArray &folder, int &error)
{
    folder.resize(256);
    while (!::getcwd(folder.data(), size_t(folder.size()))) {
        if (errno != ERANGE) {
            error = errno;
            folder.clear();
            return false;
        }
        folder.resize(folder.size() * 2);
    }
    folder.truncate(qsizetype(std::strlen(folder.constData())));
    return true;
}

bool dataFilePath(QByteArray &path, int &error)
{
    if (!workingFolder(path, error))
        return false;
    path += "data.dat";
    return true;
}

qint64 nanoseconds(const timespec &t)
{
    return qint64(t.tv_sec) * 1000000000 + t.tv_nsec;
}

FileIdentity identityOf(const struct stat &st)
{
    return {quint64(st.st_dev), quint64(st.st_ino), qint64(st.st_size), nanoseconds(st.st_mtim)};
}

// The digest of a file's bytes tells a file written in place, its size and
// date put back, from one whose status alone changed. MD4 is the quickest of
// Qt's hashes, and its weakness is none here: whoever could make one file's
// bytes pass for another's could as well change the file openly.
constexpr QCryptographicHash::Algorithm DigestAlgorithm = QCryptographicHash::Md4;

// Why something at the data path is no list to read or replace.
QString notAFile(mode_t mode)
{
    if (S_ISDIR(mode))
        return QStringLiteral("it is a folder, not a file");
    if (S_ISFIFO(mode))
        return QStringLiteral("it is a named pipe, not a file");
    if (S_ISCHR(mode) || S_ISBLK(mode))
        return QStringLiteral("it is a device, not a file");
    if (S_ISSOCK(mode))
        return QStringLiteral("it is a socket, not a file");
    return QStringLiteral("it is not a regular file");
}

qint64 megabytes(qint64 size)
{
    return (size + (1 << 20) - 1) >> 20;
}

QString tooLarge(qint64 size)
{
    return QStringLiteral("it is %L1 MB, far larger than any player list").arg(megabytes(size));
}

QString linkNotFollowed()
{
    return QStringLiteral("it is a link that another user made in a folder that others "
                          "may change, and it is not followed");
}

QString plantedFile()
{
    return QStringLiteral("it is a file that another user made in a shared folder, "
                          "and it is neither read nor written");
}

class Descriptor
{
public:
    explicit Descriptor(int fd) : fd(fd) { }
    ~Descriptor()
    {
        if (fd >= 0)
            ::close(fd);
    }
    Descriptor(const Descriptor &) = delete;
    Descriptor &operator=(const Descriptor &) = delete;

    const int fd;
};

// Hands the whole file to take a block at a time, every block full but the
// last; false with errno set. A file that grows past the limit while it is
// read gives EFBIG.
template<typename Take>
bool readBlocks(int fd, Take take)
{
    QByteArray block(ReadBlockSize, Qt::Uninitialized);
    qint64 total = 0;
    for (;;) {
        qsizetype filled = 0;
        while (filled < block.size()) {
            const ssize_t got = ::read(fd, block.data() + filled, size_t(block.size() - filled));
            if (got == 0)
                break;
            if (got < 0) {
                if (errno == EINTR)
                    continue;
                return false;
            }
            filled += got;
        }
        total += filled;
        if (total > MaxFileSize) {
            errno = EFBIG;
            return false;
        }
        take(QByteArrayView(block.constData(), filled));
        if (filled < block.size())
            return true;
    }
}

LoadResult refused(const QString &why, const struct stat &st)
{
    LoadResult result;
    result.status = LoadResult::Status::Refused;
    result.error = why;
    result.file.seen = DataFileState::Seen::Refused;
    result.file.identity = identityOf(st);
    result.file.refusal = why;
    return result;
}

LoadResult unreadable(int error)
{
    LoadResult result;
    result.status = LoadResult::Status::ReadError;
    result.error = systemReason(error);
    result.file.seen = DataFileState::Seen::Unreadable;
    return result;
}

// Whether /proc shows this process's descriptors, through which an unnamed
// file is given a name and a folder held open is reached by path.
bool procShowsDescriptors()
{
    static const bool shown = ::access("/proc/self/fd", X_OK) == 0;
    return shown;
}

QByteArray folderOf(const QByteArray &path)
{
    const qsizetype slash = path.lastIndexOf('/');
    return slash < 0 ? QByteArray(".") : slash == 0 ? QByteArray("/") : path.left(slash);
}

// Whether someone other than this user may have put what the folder holds:
// another user than this one or root owns it, or others may write it (with
// an access list, the group bits are the most it lets any named user do).
bool othersMayWrite(const struct stat &folder)
{
    return (folder.st_uid != ::geteuid() && folder.st_uid != 0)
        || (folder.st_mode & (S_IWGRP | S_IWOTH));
}

// The kernel's protected_symlinks rule, widened and applied here whatever
// the system's setting, since the links are followed by hand: in a folder
// that another user owns or may write, only links of this user or of root
// are followed. Another user's link there, even the folder owner's, could
// point a save at a file of that user's choosing.
bool mayFollow(const QByteArray &link, const struct stat &st)
{
    if (st.st_uid == ::geteuid() || st.st_uid == 0)
        return true;
    struct stat folder;
    return ::stat(folderOf(link).constData(), &folder) == 0 && !othersMayWrite(folder);
}

// The kernel's protected_regular rule, applied here the same way: in a
// sticky folder that others may write, a file of neither this user nor the
// folder's owner was put there by another user to be read as the list, or
// to receive it.
bool planted(const QByteArray &path, const struct stat &st)
{
    if (st.st_uid == ::geteuid())
        return false;
    struct stat folder;
    if (::stat(folderOf(path).constData(), &folder) != 0)
        return true;
    const bool shared = (folder.st_mode & S_ISVTX) && (folder.st_mode & (S_IWGRP | S_IWOTH));
    return shared && st.st_uid != folder.st_uid;
}

// What lies at the data path once links are followed: the data path, or the
// end of the chain of symbolic links that starts there, so that a save keeps
// a link a link.
struct Resolved
{
    bool ok = false;
    int error = 0;        // when !ok, unless refused
    bool refused = false; // a link that may not be followed, or a planted file; see st
    bool plantedFile = false;
    struct stat st = {}; // the refused link or file itself
};

Resolved resolveLinks(QByteArray &path)
{
    Resolved result;
    for (int hops = 0; hops < 40; ++hops) {
        struct stat st;
        if (::lstat(path.constData(), &st) != 0) {
            // A new file, or a link's missing target.
            result.ok = errno == ENOENT;
            result.error = errno;
            return result;
        }
        if (!S_ISLNK(st.st_mode)) {
            result.plantedFile = S_ISREG(st.st_mode) && planted(path, st);
            result.refused = result.plantedFile;
            result.ok = !result.refused;
            result.st = st;
            return result;
        }
        if (!mayFollow(path, st)) {
            result.refused = true;
            result.st = st;
            return result;
        }
        QByteArray link(qsizetype(st.st_size > 0 ? st.st_size : 256) + 1, Qt::Uninitialized);
        ssize_t length;
        while ((length = ::readlink(path.constData(), link.data(), size_t(link.size())))
               == link.size())
            link.resize(link.size() * 2);
        if (length < 0) {
            result.error = errno;
            return result;
        }
        link.truncate(length);
        if (link.startsWith('/'))
            path = link;
        else
            path = path.left(path.lastIndexOf('/') + 1) + link;
    }
    result.error = ELOOP;
    return result;
}

// Whether a file whose status changed, though its identity did not, still
// holds the bytes read or written here.
bool sameBytes(int folder, const QByteArray &name, const struct stat &st, const QByteArray &digest)
{
    const Descriptor in(::openat(folder, name.constData(),
                                 O_RDONLY | O_NONBLOCK | O_NOFOLLOW | O_NOCTTY | O_CLOEXEC));
    struct stat now;
    QCryptographicHash read(DigestAlgorithm);
    return in.fd >= 0 && ::fstat(in.fd, &now) == 0 && identityOf(now) == identityOf(st)
        && readBlocks(in.fd, [&read](QByteArrayView bytes) { read.addData(bytes); })
        && read.result() == digest;
}

SaveResult failed(const QString &why, SaveResult::Cause cause = SaveResult::Cause::System)
{
    SaveResult result;
    result.error = why;
    result.cause = cause;
    return result;
}

SaveResult askFirst(SaveResult::Conflict conflict, const struct stat &st)
{
    SaveResult result;
    result.status = SaveResult::Status::NeedsConsent;
    result.conflict = conflict;
    result.found = identityOf(st);
    return result;
}

// What a save finds at the file's place, and whether it may put its new file
// there.
struct Found
{
    bool exists = false;
    bool wasRead = false;           // the very file read or written here
    struct stat st = {};            // where it exists
    std::optional<SaveResult> stop; // why the save may not go on
};

// The save's one check, made before the new file is written and again just
// before it takes the old one's place. A save replaces only a regular file,
// and only the one this program read or wrote (or the one the user agreed
// to lose); for any other it asks. A file the user marked read-only, or may
// not write, would still be replaced unasked by a new file in a folder the
// user may write; so it is asked about too, saying which of the two it is.
Found check(int folder, const QByteArray &name, const DataFileState &file,
            const FileIdentity *mayReplace)
{
    Found found;
    // Not followed: the place is the end of the chain of links, and a link
    // put there since was never checked.
    if (::fstatat(folder, name.constData(), &found.st, AT_SYMLINK_NOFOLLOW) != 0) {
        if (errno != ENOENT)
            found.stop = failed(systemReason(errno));
        return found;
    }
    found.exists = true;
    if (!S_ISREG(found.st.st_mode)) {
        found.stop = failed(notAFile(found.st.st_mode));
        return found;
    }
    const FileIdentity identity = identityOf(found.st);
    found.wasRead = file.seen == DataFileState::Seen::Read && identity == file.identity;
    // The very file the user agreed to lose.
    if (mayReplace && *mayReplace == identity)
        return found;
    switch (file.seen) {
    case DataFileState::Seen::Nothing:
        found.stop = askFirst(SaveResult::Conflict::CreatedSinceStart, found.st);
        return found;
    case DataFileState::Seen::Unreadable:
        found.stop = askFirst(SaveResult::Conflict::UnreadableAtStart, found.st);
        return found;
    case DataFileState::Seen::Refused:
        if (identity == file.identity)
            found.stop = failed(file.refusal);
        else
            found.stop = askFirst(SaveResult::Conflict::ChangedSinceRead, found.st);
        return found;
    case DataFileState::Seen::Read:
        if (!found.wasRead
            || (nanoseconds(found.st.st_ctim) != file.statusChanged
                && !sameBytes(folder, name, found.st, file.digest))) {
            found.stop = askFirst(SaveResult::Conflict::ChangedSinceRead, found.st);
            return found;
        }
        break;
    }
    if ((found.st.st_mode & 0222) == 0)
        found.stop = askFirst(SaveResult::Conflict::ReadOnly, found.st);
    else if (::faccessat(folder, name.constData(), W_OK, AT_EACCESS) != 0 && errno == EACCES)
        found.stop = askFirst(SaveResult::Conflict::NotWritable, found.st);
    return found;
}

QByteArray nameOf(const QByteArray &path)
{
    return path.mid(path.lastIndexOf('/') + 1);
}

// While a new list is not yet in place it has a hidden name of the
// program's own beside the list, of a form nobody else uses, so that one a
// killed save left can be told from every other file and removed. It starts
// with the list's name, cut short where the whole would pass the longest
// name the folder takes.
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

// Removes the copies of the list that killed saves left beside it.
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

// The new list's file in the folder. Where the file system allows, it has
// no name until it is complete, so that a save killed while writing leaves
// nothing; elsewhere it is made under a hidden name. Unnamed files are named
// through /proc.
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

// Gives an unnamed file a name in the folder; false with errno set.
bool linkAs(int fd, int folder, const QByteArray &name)
{
    const QByteArray self = "/proc/self/fd/" + QByteArray::number(fd);
    return ::linkat(AT_FDCWD, self.constData(), folder, name.constData(), AT_SYMLINK_FOLLOW) == 0;
}

// The mode a new file is made with where it is to take an old file's rights:
// private until it has them.
constexpr mode_t PrivateMode = 0600;

// Whether this user may give a file the group: root any, others one of
// their own.
bool mayGiveGroup(gid_t group)
{
    if (::geteuid() == 0 || group == ::getegid())
        return true;
    const int count = ::getgroups(0, nullptr);
    QVarLengthArray<gid_t, 32> groups(qMax(count, 0));
    const auto end = groups.cbegin() + qMax(::getgroups(int(groups.size()), groups.data()), 0);
    return std::find(groups.cbegin(), end, group) != end;
}

// How a file system that keeps no modes or owners (FAT, through the kernel
// or FUSE) answers a change of them.
bool keepsNoRights(int error)
{
    return error == ENOSYS || error == EPERM || error == ENOTSUP;
}

// After such an answer: whether the file system shows the new file with a
// mode of its own, not the private one it was made with, and one that lets
// in nobody the old mode kept out. Where it shows the mode it was made
// with, it keeps modes, and the refusal is a real one.
bool showsNoMoreThan(int fd, mode_t mode)
{
    const int error = errno;
    struct stat st;
    const mode_t shown = ::fstat(fd, &st) == 0 ? st.st_mode & 07777 : 07777;
    errno = error;
    return (shown & ~mode) == 0 && (shown == mode || (shown & ~PrivateMode) != 0);
}

// The access list's entries in the file system's form: a version, then tag,
// rights and id of each entry.
constexpr qsizetype AccessListHeader = 4;
constexpr qsizetype AccessEntrySize = 8;
constexpr quint16 OwningGroupTag = 0x04;
constexpr quint16 MaskTag = 0x10;

// Takes every right from the file's owning group in the list. False where
// the list has no mask: then the mode's group bits are the owning group's
// rights, and clearing them does it.
bool shutOutOwningGroup(QByteArray &list)
{
    const auto tagAt = [&list](qsizetype at) {
        return qFromLittleEndian<quint16>(list.data() + at);
    };
    bool masked = false;
    for (qsizetype at = AccessListHeader; at + AccessEntrySize <= list.size();
         at += AccessEntrySize)
        masked = masked || tagAt(at) == MaskTag;
    if (!masked)
        return false;
    for (qsizetype at = AccessListHeader; at + AccessEntrySize <= list.size();
         at += AccessEntrySize) {
        if (tagAt(at) == OwningGroupTag)
            qToLittleEndian<quint16>(0, list.data() + at + 2);
    }
    return true;
}

// A named attribute of the file at path; false with errno set.
bool attributeOf(const QByteArray &path, const char *name, QByteArray &value)
{
    ssize_t size = ::lgetxattr(path.constData(), name, nullptr, 0);
    while (size >= 0) {
        value.resize(qsizetype(size));
        const ssize_t got = ::lgetxattr(path.constData(), name, value.data(), size_t(size));
        if (got >= 0) {
            value.truncate(got);
            return true;
        }
        if (errno != ERANGE)
            break;
        size = ::lgetxattr(path.constData(), name, nullptr, 0);
    }
    const int error = errno;
    value.clear();
    errno = error;
    return false;
}

// Gives the new file the old one's own extended attributes (user.*), and its
// security label where this user may set it; false with errno set.
bool takeAttributes(int fd, const QByteArray &old)
{
    static constexpr char Label[] = "security.selinux";
    const ssize_t size = ::llistxattr(old.constData(), nullptr, 0);
    if (size <= 0)
        return size == 0 || errno == ENOTSUP;
    QByteArray names(qsizetype(size), Qt::Uninitialized);
    const ssize_t got = ::llistxattr(old.constData(), names.data(), size_t(size));
    if (got < 0)
        return false;
    names.truncate(got);
    QByteArray value;
    for (const QByteArray &name : names.split('\0')) {
        const bool label = name == Label;
        if (!label && !name.startsWith("user."))
            continue;
        if (!attributeOf(old, name.constData(), value)) {
            if (errno == ENODATA)
                continue;
            return false;
        }
        if (::fsetxattr(fd, name.constData(), value.constData(), size_t(value.size()), 0) != 0
            && !(label && (errno == EPERM || errno == EACCES || errno == ENOTSUP)))
            return false;
    }
    return true;
}

// Gives the new file the old one's owner, group, attributes, access list and
// mode; false with errno set. A group this user may not give is not handed
// to another: the new file's own group gets no rights.
bool takeRights(int fd, const QByteArray &old, const struct stat &st)
{
    struct stat made;
    if (::fstat(fd, &made) != 0)
        return false;
    // The owner first: changing it may clear the mode's set-id bits.
    // Only root may give a file away; others own the new file themselves.
    const uid_t owner = ::geteuid() == 0 ? st.st_uid : uid_t(-1);
    const gid_t group = mayGiveGroup(st.st_gid) ? st.st_gid : gid_t(-1);
    bool groupKept = made.st_gid == st.st_gid;
    if ((owner != uid_t(-1) && owner != made.st_uid) || (!groupKept && group != gid_t(-1))) {
        if (::fchown(fd, owner, groupKept ? gid_t(-1) : group) == 0)
            groupKept = groupKept || group != gid_t(-1);
        else if (!keepsNoRights(errno))
            return false;
    }
    // Before the mode, which may take this user's right to write them.
    if (!takeAttributes(fd, old))
        return false;
    // The access list before the mode, which then sets the list's mask as
    // the old mode has it. Without a list of its own, the old file lets in
    // no named user or group, so the new one takes none from the folder.
    static constexpr char AccessList[] = "system.posix_acl_access";
    mode_t mode = st.st_mode & 07777;
    QByteArray list;
    const bool listed = attributeOf(old, AccessList, list);
    if (!listed && errno != ENODATA && errno != ENOTSUP)
        return false;
    if (!list.isEmpty()) {
        // With a mask, the mode's group bits are the mask's, and stay.
        if (!groupKept && shutOutOwningGroup(list))
            groupKept = true;
        if (::fsetxattr(fd, AccessList, list.constData(), size_t(list.size()), 0) != 0)
            return false;
    } else if (::fremovexattr(fd, AccessList) != 0 && errno != ENODATA && errno != ENOTSUP) {
        return false;
    }
    if (!groupKept)
        mode &= ~mode_t(S_IRWXG);
    return ::fchmod(fd, mode) == 0 || (keepsNoRights(errno) && showsNoMoreThan(fd, mode));
}

FileRights rightsOf(const struct stat &st)
{
    return {quint32(st.st_uid), quint32(st.st_gid), quint32(st.st_mode & 07777)};
}

// Replace on a file the program did not read must not let in anyone whom
// what it read kept out: the new file gets the rights of the file read (or,
// where none was, those it was made with, as any new file in the folder),
// less any that the file found lacks. The found file's access list is not
// taken, nor the folder's for a list that was read: another user may have
// made either. Where the old group cannot be kept, its bits are cleared
// rather than given to another group.
bool narrowRights(int fd, const DataFileState &file, const struct stat &found)
{
    struct stat st;
    if (::fstat(fd, &st) != 0)
        return false;
    mode_t mode = st.st_mode;
    if (file.seen == DataFileState::Seen::Read) {
        const FileRights &read = file.rights;
        mode = read.mode;
        const uid_t owner = ::geteuid() == 0 ? read.owner : uid_t(-1);
        if ((st.st_uid != read.owner || st.st_gid != read.group)
            && ::fchown(fd, owner, read.group) != 0 && !keepsNoRights(errno))
            return false;
        if (::fstat(fd, &st) != 0)
            return false;
        if (st.st_gid != read.group)
            mode &= ~mode_t(S_IRWXG);
        if (::fremovexattr(fd, "system.posix_acl_access") != 0 && errno != ENODATA
            && errno != ENOTSUP)
            return false;
    }
    mode &= found.st_mode & 07777;
    return ::fchmod(fd, mode) == 0 || (keepsNoRights(errno) && showsNoMoreThan(fd, mode));
}

// Writes the bytes into the new file and onto the disk; empty, or why not.
QString writeOut(int fd, const QByteArray &bytes)
{
    QFile writer;
    if (!writer.open(fd, QIODevice::WriteOnly | QIODevice::Unbuffered,
                     QFileDevice::DontCloseHandle))
        return writer.errorString();
    // A write cut short gives what it wrote; writing the rest meets the
    // refusal and says why.
    for (qsizetype done = 0; done < bytes.size();) {
        const qint64 written = writer.write(bytes.constData() + done, bytes.size() - done);
        if (written <= 0)
            return writer.errorString();
        done += written;
    }
    return ::fsync(fd) == 0 ? QString() : systemReason(errno);
}

LoadResult loadFrom(QByteArray path, PlayerStore &store)
{
    const Resolved resolved = resolveLinks(path);
    if (resolved.refused)
        return refused(resolved.plantedFile ? plantedFile() : linkNotFollowed(), resolved.st);
    if (!resolved.ok)
        return unreadable(resolved.error);
    removeLeftovers(path);

    // Looked at before it is opened, so that a pipe or a device at the path
    // is never opened; opened without blocking and looked at again, in case
    // it was swapped in between.
    struct stat st;
    if (::stat(path.constData(), &st) != 0)
        return errno == ENOENT ? LoadResult() : unreadable(errno);
    if (!S_ISREG(st.st_mode))
        return refused(notAFile(st.st_mode), st);
    const Descriptor file(
        ::open(path.constData(), O_RDONLY | O_NONBLOCK | O_NOFOLLOW | O_NOCTTY | O_CLOEXEC));
    if (file.fd < 0)
        return errno == ENOENT ? LoadResult() : unreadable(errno);
    if (::fstat(file.fd, &st) != 0)
        return unreadable(errno);
    if (!S_ISREG(st.st_mode))
        return refused(notAFile(st.st_mode), st);
    if (st.st_size > MaxFileSize)
        return refused(tooLarge(st.st_size), st);

    PlayerReader reader(store);
    QCryptographicHash digest(DigestAlgorithm);
    if (!readBlocks(file.fd, [&](QByteArrayView bytes) {
            digest.addData(bytes);
            reader.add(bytes);
        })) {
        const int error = errno;
        reader.abandon();
        return error == EFBIG ? refused(tooLarge(MaxFileSize + 1), st) : unreadable(error);
    }
    LoadResult result = reader.finish();
    result.file.identity = identityOf(st);
    if (result.status == LoadResult::Status::Refused) {
        result.file.seen = DataFileState::Seen::Refused;
        result.file.refusal = result.error;
    } else {
        result.file.seen = DataFileState::Seen::Read;
        result.file.statusChanged = nanoseconds(st.st_ctim);
        result.file.digest = digest.result();
        result.file.rights = rightsOf(st);
    }
    return result;
}

} // namespace

DataFolder::~DataFolder()
{
    ::close(fd);
}

std::shared_ptr<const DataFolder> DataFolder::open(const QByteArray &path)
{
    const int fd = procShowsDescriptors()
        ? ::open(folderOf(path).constData(), O_PATH | O_DIRECTORY | O_CLOEXEC)
        : -1;
    if (fd < 0)
        return nullptr;
    return std::make_shared<const DataFolder>(fd, nameOf(path));
}

QByteArray DataFolder::path() const
{
    return "/proc/self/fd/" + QByteArray::number(fd) + '/' + name;
}

bool DataFolder::deleted() const
{
    struct stat st;
    return ::fstat(fd, &st) == 0 && st.st_nlink == 0;
}

QString DataFileState::shownPath() const
{
    return QFile::decodeName(path.isEmpty() ? dataFileNativePath() : path);
}

QByteArray dataFileNativePath()
{
    QByteArray path;
    int error;
    return dataFilePath(path, error) ? path : QByteArray("data.dat");
}

QString DataFilePath()
{
    return QFile::decodeName(dataFileNativePath());
}

LoadResult LoadDataFile(PlayerStore &store)
{
    QByteArray path;
    int error;
    if (!dataFilePath(path, error))
        return unreadable(error);
    const auto folder = DataFolder::open(path);
    LoadResult result = loadFrom(folder ? folder->path() : path, store);
    result.file.path = path;
    result.file.folder = folder;
    return result;
}

SaveResult SaveDataFile(const PlayerStore &store, DataFileState &file,
                        const FileIdentity *mayReplace)
{
    if (file.path.isEmpty()) {
        int error;
        if (!dataFilePath(file.path, error))
            return failed(
                QStringLiteral("the working folder cannot be found (%1)").arg(systemReason(error)));
        file.folder = DataFolder::open(file.path);
    }
    if (file.folder && file.folder->deleted())
        return failed(QStringLiteral("the folder it was read from has been deleted"));
    // The data path inside the folder held, and then the end of the chain of
    // links that starts there, so that a save keeps a link a link.
    QByteArray target = file.folder ? file.folder->path() : file.path;
    const Resolved resolved = resolveLinks(target);
    if (resolved.refused)
        return resolved.plantedFile ? failed(plantedFile(), SaveResult::Cause::PlantedFile)
                                    : failed(linkNotFollowed(), SaveResult::Cause::LinkNotFollowed);
    if (!resolved.ok)
        return failed(systemReason(resolved.error));
    const Descriptor folder(::open(folderOf(target).constData(), O_PATH | O_DIRECTORY | O_CLOEXEC));
    if (folder.fd < 0)
        return failed(systemReason(errno));
    const QByteArray name = nameOf(target);
    const Found before = check(folder.fd, name, file, mayReplace);
    // A question waits until the folder has taken the new file: where it
    // takes none, the user's answer could change nothing.
    if (before.stop && !before.stop->asks())
        return *before.stop;

    FileFormat format = file.format;
    const QByteArray bytes = writePlayers(store, format);
    // The load would refuse it, and the user could not open the list again.
    if (bytes.size() > MaxFileSize)
        return failed(QStringLiteral("it would be %L1 MB, more than the %L2 MB the program opens")
                          .arg(megabytes(bytes.size()))
                          .arg(MaxFileSize >> 20),
                      SaveResult::Cause::ListTooLarge);

    // Written beside the old file and then put in its place, so a crash or a
    // full disk leaves the old list whole. Never written in place, not even
    // where the folder takes no new file: the save fails there instead.
    removeLeftovers(target);
    // Private from the start where an old file's rights are to be taken; a
    // new list gets the rights any new file gets in its folder, and so does
    // one that replaces a file where none was read. Past the check, a file
    // that is not the one read is one the user agreed to lose.
    const bool narrows = before.exists && !before.wasRead;
    const bool asNew = !before.exists || (narrows && file.seen != DataFileState::Seen::Read);
    QByteArray hidden;
    const Descriptor out(createNewFile(folder.fd, name, asNew ? 0666 : PrivateMode, hidden));
    if (out.fd < 0)
        return failed(systemReason(errno));
    ::flock(out.fd, LOCK_EX);
    const auto unname = [&folder, &hidden] {
        if (!hidden.isEmpty())
            ::unlinkat(folder.fd, hidden.constData(), 0);
    };
    const auto discard = [&unname](const QString &why) {
        unname();
        return failed(why);
    };
    if (before.stop) {
        unname();
        return *before.stop;
    }
    if ((before.wasRead && !takeRights(out.fd, target, before.st))
        || (narrows && !narrowRights(out.fd, file, before.st)))
        return discard(systemReason(errno));
    if (const QString why = writeOut(out.fd, bytes); !why.isEmpty())
        return discard(why);

    // The last look, as close to the replacement as the system allows.
    const Found now = check(folder.fd, name, file, mayReplace);
    if (now.stop) {
        unname();
        return *now.stop;
    }
    bool placed = false;
    if (!now.exists) {
        // A file made at the list's place after that look would be replaced
        // unasked by a rename, and no look can come later: linkat never
        // replaces, and a rename only with RENAME_NOREPLACE.
        const bool done = hidden.isEmpty() ? linkAs(out.fd, folder.fd, name)
                                           : ::renameat2(folder.fd, hidden.constData(), folder.fd,
                                                         name.constData(), RENAME_NOREPLACE)
                == 0;
        if (done) {
            placed = true;
        } else if (errno == EEXIST) {
            const Found appeared = check(folder.fd, name, file, mayReplace);
            if (appeared.stop) {
                unname();
                return *appeared.stop;
            }
        } else if (hidden.isEmpty() || (errno != EINVAL && errno != ENOSYS)) {
            return discard(systemReason(errno));
        }
    }
    if (!placed) {
        // An unnamed file cannot take another's place: it is named first, for
        // the moment the rename takes.
        if (hidden.isEmpty()
            && !underFreshName(folder.fd, name, hidden,
                               [&out, &folder](const QByteArray &candidate) {
                                   return linkAs(out.fd, folder.fd, candidate);
                               }))
            return failed(systemReason(errno));
        if (::renameat(folder.fd, hidden.constData(), folder.fd, name.constData()) != 0)
            return discard(systemReason(errno));
    }

    struct stat st;
    if (::fstat(out.fd, &st) != 0) {
        file.seen = DataFileState::Seen::Unreadable; // written, but not known
    } else {
        file.seen = DataFileState::Seen::Read;
        file.identity = identityOf(st);
        file.statusChanged = nanoseconds(st.st_ctim);
        file.digest = QCryptographicHash::hash(bytes, DigestAlgorithm);
        file.rights = rightsOf(st);
    }
    file.refusal.clear();
    file.format = format;
    SaveResult result;
    result.status = SaveResult::Status::Saved;
    return result;
}
