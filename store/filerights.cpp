// SPDX-License-Identifier: MIT
// The rights a new list's file takes from the file it replaces: owner,
// group, mode, access list and extended attributes, set on the file while
// it is still private, before it holds a byte of the list.
#include "filerights.h"

#include <QByteArrayList>
#include <QVarLengthArray>
#include <QtEndian>

#include <algorithm>
#include <cerrno>

#include <sys/xattr.h>
#include <unistd.h>

namespace {

constexpr char AccessList[] = "system.posix_acl_access";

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

// Only root may give a file away; others own the new file themselves.
uid_t ownerToGive(uid_t owner)
{
    return ::geteuid() == 0 ? owner : uid_t(-1);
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

bool setMode(int fd, mode_t mode)
{
    return ::fchmod(fd, mode) == 0 || (keepsNoRights(errno) && showsNoMoreThan(fd, mode));
}

// A file system without access lists has none to remove.
bool removeAccessList(int fd)
{
    return ::fremovexattr(fd, AccessList) == 0 || errno == ENODATA || errno == ENOTSUP;
}

// The access list's entries in the file system's form: a version, then tag,
// rights and id of each entry. Qt knows no access lists, and only one
// entry's rights change here, so that the users the list names keep theirs
// while the owning group loses its own; the form is the kernel's, and fixed.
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

// An extended attribute of the file at path, which may grow between the
// calls that size and read it; false with errno set.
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

} // namespace

FileRights rightsOf(const struct stat &st)
{
    return {quint32(st.st_uid), quint32(st.st_gid), quint32(st.st_mode & 07777)};
}

// A group this user may not give is not handed to another: the new file's
// own group gets no rights.
bool takeRights(int fd, const QByteArray &old, const struct stat &st)
{
    struct stat made;
    if (::fstat(fd, &made) != 0)
        return false;
    // The owner first: changing it may clear the mode's set-id bits.
    const uid_t owner = ownerToGive(st.st_uid);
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
    } else if (!removeAccessList(fd)) {
        return false;
    }
    if (!groupKept)
        mode &= ~mode_t(S_IRWXG);
    return setMode(fd, mode);
}

// The new file gets the rights of the file read (or, where none was, those
// it was made with, as any new file in the folder), less any that the file
// found lacks. The found file's access list is not taken, nor the folder's
// for a list that was read: another user may have made either. Where the
// old group cannot be kept, its bits are cleared rather than given to
// another group.
bool narrowRights(int fd, const DataFileState &file, const struct stat &found)
{
    struct stat st;
    if (::fstat(fd, &st) != 0)
        return false;
    mode_t mode = st.st_mode;
    if (file.seen == DataFileState::Seen::Read) {
        const FileRights &read = file.rights;
        mode = read.mode;
        if ((st.st_uid != read.owner || st.st_gid != read.group)
            && ::fchown(fd, ownerToGive(read.owner), read.group) != 0 && !keepsNoRights(errno))
            return false;
        if (::fstat(fd, &st) != 0)
            return false;
        if (st.st_gid != read.group)
            mode &= ~mode_t(S_IRWXG);
        if (!removeAccessList(fd))
            return false;
    }
    mode &= found.st_mode & 07777;
    return setMode(fd, mode);
}
