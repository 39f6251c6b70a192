// SPDX-License-Identifier: MIT
// The data file's place: the working folder, the folder held open from the
// load on, and the rules for symbolic links and files that other users put
// there. Paths are kept as the system's bytes, so that a folder whose name
// is not valid text still names the right file.
#include "datapath.h"

#include "datafile.h"

#include <QFile>

#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <unistd.h>

namespace {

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

} // namespace

bool dataFilePath(QByteArray &path, int &error)
{
    path.resize(256);
    while (!::getcwd(path.data(), size_t(path.size()))) {
        if (errno != ERANGE) {
            error = errno;
            path.clear();
            return false;
        }
        path.resize(path.size() * 2);
    }
    path.truncate(qsizetype(std::strlen(path.constData())));
    path += "data.dat";
    return true;
}

QByteArray folderOf(const QByteArray &path)
{
    const qsizetype slash = path.lastIndexOf('/');
    return slash < 0 ? QByteArray(".") : slash == 0 ? QByteArray("/") : path.left(slash);
}

QByteArray nameOf(const QByteArray &path)
{
    return path.mid(path.lastIndexOf('/') + 1);
}

bool procShowsDescriptors()
{
    static const bool shown = ::access("/proc/self/fd", X_OK) == 0;
    return shown;
}

QByteArray descriptorPath(int fd)
{
    return "/proc/self/fd/" + QByteArray::number(fd);
}

QString Resolved::refusal() const
{
    if (plantedFile)
        return QStringLiteral("it is a file that another user made in a shared folder, "
                              "and it is neither read nor written");
    return QStringLiteral("it is a link that another user made in a folder that others "
                          "may change, and it is not followed");
}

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
    return descriptorPath(fd) + '/' + name;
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
