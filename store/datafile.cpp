// SPDX-License-Identifier: MIT
// The data file on disk: its path, loading it and replacing it. Paths are
// kept as the system's bytes, so that a folder whose name is not valid text
// still names the right file.
#include "datafile.h"

#include <QFile>
#include <QRandomGenerator>

#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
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

FileIdentity identityOf(const struct stat &st)
{
    const auto nanoseconds = [](const timespec &t) {
        return qint64(t.tv_sec) * 1000000000 + t.tv_nsec;
    };
    return {quint64(st.st_dev), quint64(st.st_ino), qint64(st.st_size), nanoseconds(st.st_mtim)};
}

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

QString tooLarge(qint64 size)
{
    return QStringLiteral("it is %L1 MB, far larger than any player list")
        .arg((size + (1 << 20) - 1) >> 20);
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

// The whole file, or false with errno set. A file that grows past the limit
// while it is read gives EFBIG.
bool readAll(int fd, qint64 expected, QByteArray &bytes)
{
    bytes.resize(qsizetype(expected) + 1);
    qsizetype done = 0;
    for (;;) {
        if (done == bytes.size()) {
            if (bytes.size() > MaxFileSize) {
                errno = EFBIG;
                return false;
            }
            bytes.resize(qMin<qsizetype>(bytes.size() * 2, MaxFileSize + 1));
        }
        const ssize_t got = ::read(fd, bytes.data() + done, size_t(bytes.size() - done));
        if (got == 0)
            break;
        if (got < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        done += got;
    }
    bytes.truncate(done);
    return true;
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

// The file that a save replaces: the data path, or the end of the chain of
// symbolic links that starts there, so that a link stays a link.
bool resolveLinks(QByteArray &path, int &error)
{
    for (int hops = 0; hops < 40; ++hops) {
        struct stat st;
        if (::lstat(path.constData(), &st) != 0) {
            if (errno == ENOENT)
                return true; // a new file, or a link's missing target
            error = errno;
            return false;
        }
        if (!S_ISLNK(st.st_mode))
            return true;
        QByteArray link(qsizetype(st.st_size > 0 ? st.st_size : 256) + 1, Qt::Uninitialized);
        ssize_t length;
        while ((length = ::readlink(path.constData(), link.data(), size_t(link.size())))
               == link.size())
            link.resize(link.size() * 2);
        if (length < 0) {
            error = errno;
            return false;
        }
        link.truncate(length);
        if (link.startsWith('/'))
            path = link;
        else
            path = path.left(path.lastIndexOf('/') + 1) + link;
    }
    error = ELOOP;
    return false;
}

struct Inspection
{
    bool mayWrite = false;
    bool exists = false;
    struct stat st = {};
    SaveResult refusal; // when !mayWrite
};

// Whether the file now at target may be replaced: only a regular file, and
// only the one this program knows, or the one the user agreed to lose.
Inspection inspect(const QByteArray &target, const DataFileState &file,
                   const FileIdentity *mayReplace)
{
    Inspection found;
    SaveResult &result = found.refusal;
    if (::stat(target.constData(), &found.st) != 0) {
        found.mayWrite = errno == ENOENT;
        result.error = systemReason(errno);
        return found;
    }
    found.exists = true;
    if (!S_ISREG(found.st.st_mode)) {
        result.error = notAFile(found.st.st_mode);
        return found;
    }
    const FileIdentity identity = identityOf(found.st);
    if (mayReplace && *mayReplace == identity) {
        found.mayWrite = true;
        return found;
    }
    result.found = identity;
    switch (file.seen) {
    case DataFileState::Seen::Nothing:
        result.conflict = SaveResult::Conflict::CreatedSinceStart;
        break;
    case DataFileState::Seen::Read:
        found.mayWrite = identity == file.identity;
        result.conflict = SaveResult::Conflict::ChangedSinceRead;
        break;
    case DataFileState::Seen::Unreadable:
        result.conflict = SaveResult::Conflict::UnreadableAtStart;
        break;
    case DataFileState::Seen::Refused:
        if (identity == file.identity) {
            result.error = file.refusal;
            return found;
        }
        result.conflict = SaveResult::Conflict::ChangedSinceRead;
        break;
    }
    if (!found.mayWrite)
        result.status = SaveResult::Status::NeedsConsent;
    return found;
}

SaveResult failed(const QString &why)
{
    SaveResult result;
    result.error = why;
    return result;
}

// A new file beside the target, for this save alone.
int createTemporary(const QByteArray &target, QByteArray &name)
{
    static constexpr char Letters[] =
        "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
    for (int attempt = 0; attempt < 100; ++attempt) {
        name = target + '.';
        for (int i = 0; i < 6; ++i)
            name += Letters[QRandomGenerator::global()->bounded(int(sizeof Letters - 1))];
        const int fd = ::open(name.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd >= 0 || errno != EEXIST)
            return fd;
    }
    return -1;
}

bool writeAll(int fd, QByteArrayView bytes)
{
    for (qsizetype done = 0; done < bytes.size();) {
        const ssize_t written = ::write(fd, bytes.data() + done, size_t(bytes.size() - done));
        if (written < 0 && errno == EINTR)
            continue;
        if (written <= 0) {
            if (written == 0)
                errno = ENOSPC;
            return false;
        }
        done += written;
    }
    return true;
}

} // namespace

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

    // Looked at before it is opened, so that a pipe or a device at the path
    // is never opened; opened without blocking and looked at again, in case
    // it was swapped in between.
    struct stat st;
    if (::stat(path.constData(), &st) != 0)
        return errno == ENOENT ? LoadResult() : unreadable(errno);
    if (!S_ISREG(st.st_mode))
        return refused(notAFile(st.st_mode), st);
    const Descriptor file(::open(path.constData(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
    if (file.fd < 0)
        return errno == ENOENT ? LoadResult() : unreadable(errno);
    if (::fstat(file.fd, &st) != 0)
        return unreadable(errno);
    if (!S_ISREG(st.st_mode))
        return refused(notAFile(st.st_mode), st);
    if (st.st_size > MaxFileSize)
        return refused(tooLarge(st.st_size), st);

    QByteArray bytes;
    if (!readAll(file.fd, st.st_size, bytes))
        return errno == EFBIG ? refused(tooLarge(MaxFileSize + 1), st) : unreadable(errno);
    LoadResult result = readPlayers(bytes, store);
    result.file.identity = identityOf(st);
    if (result.status == LoadResult::Status::Refused) {
        result.file.seen = DataFileState::Seen::Refused;
        result.file.refusal = result.error;
    } else {
        result.file.seen = DataFileState::Seen::Read;
    }
    return result;
}

SaveResult SaveDataFile(const PlayerStore &store, DataFileState &file,
                        const FileIdentity *mayReplace)
{
    QByteArray target;
    int error;
    if (!dataFilePath(target, error))
        return failed(
            QStringLiteral("the working folder cannot be found (%1)").arg(systemReason(error)));
    if (!resolveLinks(target, error))
        return failed(systemReason(error));
    Inspection before = inspect(target, file, mayReplace);
    if (!before.mayWrite)
        return before.refusal;

    // Written beside the old file and then put in its place, so a crash or a
    // full disk leaves the old list whole. Never written in place, not even
    // where the folder takes no new file: the save fails there instead.
    FileFormat format = file.format;
    const QByteArray bytes = writePlayers(store, format);
    QByteArray temporary;
    const Descriptor out(createTemporary(target, temporary));
    if (out.fd < 0)
        return failed(systemReason(errno));
    const auto discard = [&temporary](int error) {
        ::unlink(temporary.constData());
        return failed(systemReason(error));
    };
    if (before.exists) {
        // The owner first: changing it may clear the mode's set-id bits.
        // Only root may give a file away; others keep what they may.
        if ((before.st.st_uid != ::geteuid() || before.st.st_gid != ::getegid())
            && ::fchown(out.fd, before.st.st_uid, before.st.st_gid) != 0 && errno != EPERM)
            return discard(errno);
        if (::fchmod(out.fd, before.st.st_mode & 07777) != 0)
            return discard(errno);
    }
    if (!writeAll(out.fd, bytes) || ::fsync(out.fd) != 0)
        return discard(errno);

    // The last look, as close to the replacement as the system allows.
    const Inspection now = inspect(target, file, mayReplace);
    if (!now.mayWrite) {
        ::unlink(temporary.constData());
        return now.refusal;
    }
    bool placed = false;
    if (!now.exists) {
        // Where no file is expected, one that appears now is not replaced.
        if (::renameat2(AT_FDCWD, temporary.constData(), AT_FDCWD, target.constData(),
                        RENAME_NOREPLACE)
            == 0) {
            placed = true;
        } else if (errno == EEXIST) {
            const Inspection appeared = inspect(target, file, mayReplace);
            if (!appeared.mayWrite) {
                ::unlink(temporary.constData());
                return appeared.refusal;
            }
        } else if (errno != EINVAL && errno != ENOSYS) {
            return discard(errno);
        }
    }
    if (!placed && ::rename(temporary.constData(), target.constData()) != 0)
        return discard(errno);

    struct stat st;
    if (::fstat(out.fd, &st) != 0) {
        file.seen = DataFileState::Seen::Unreadable; // written, but not known
    } else {
        file.seen = DataFileState::Seen::Read;
        file.identity = identityOf(st);
    }
    file.refusal.clear();
    file.format = format;
    SaveResult result;
    result.status = SaveResult::Status::Saved;
    return result;
}
