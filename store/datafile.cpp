// SPDX-License-Identifier: MIT
// Loading the data file and replacing it. A save writes a temporary file
// beside the list and then puts it in the old one's place, so that a crash
// or a full disk leaves the old list whole.
#include "datafile.h"

#include "datapath.h"
#include "descriptor.h"
#include "filerights.h"
#include "temporaryfile.h"

#include <QCryptographicHash>
#include <QFile>

#include <cerrno>
#include <cstring>
#include <optional>

#include <fcntl.h>
#include <stdio.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

QString systemReason(int error)
{
    return QString::fromLocal8Bit(std::strerror(error));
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

// A list is opened to be read without blocking on a pipe or a device put in
// its place, without following a symbolic link put there since the links
// were followed, and without becoming the program's terminal.
constexpr int OpenToRead = O_RDONLY | O_NONBLOCK | O_NOFOLLOW | O_NOCTTY | O_CLOEXEC;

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

// The file of st, whose bytes have that digest, is the one read or written
// here: a save may replace it unasked.
void remember(DataFileState &file, const struct stat &st, const QByteArray &digest)
{
    file.seen = DataFileState::Seen::Read;
    file.identity = identityOf(st);
    file.statusChanged = nanoseconds(st.st_ctim);
    file.digest = digest;
    file.rights = rightsOf(st);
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

LoadResult loadFrom(QByteArray path, PlayerStore &store)
{
    const Resolved resolved = resolveLinks(path);
    if (resolved.refused)
        return refused(resolved.refusal(), resolved.st);
    if (!resolved.ok)
        return unreadable(resolved.error);
    removeLeftovers(path);

    // Looked at before it is opened, so that a pipe or a device at the path
    // is never opened; opened and looked at again, in case it was swapped in
    // between.
    struct stat st;
    if (::stat(path.constData(), &st) != 0)
        return errno == ENOENT ? LoadResult() : unreadable(errno);
    if (!S_ISREG(st.st_mode))
        return refused(notAFile(st.st_mode), st);
    const Descriptor file(::open(path.constData(), OpenToRead));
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
    if (result.status == LoadResult::Status::Refused) {
        result.file.seen = DataFileState::Seen::Refused;
        result.file.identity = identityOf(st);
        result.file.refusal = result.error;
    } else {
        remember(result.file, st, digest.result());
    }
    return result;
}

// Whether a file whose status changed, though its identity did not, still
// holds the bytes read or written here.
bool sameBytes(int folder, const QByteArray &name, const struct stat &st, const QByteArray &digest)
{
    const Descriptor in(::openat(folder, name.constData(), OpenToRead));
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
    const auto ask = [&found](SaveResult::Conflict conflict) {
        found.stop = askFirst(conflict, found.st);
        return found;
    };
    switch (file.seen) {
    case DataFileState::Seen::Nothing:
        return ask(SaveResult::Conflict::CreatedSinceStart);
    case DataFileState::Seen::Unreadable:
        return ask(SaveResult::Conflict::UnreadableAtStart);
    case DataFileState::Seen::Refused:
        if (identity != file.identity)
            return ask(SaveResult::Conflict::ChangedSinceRead);
        found.stop = failed(file.refusal);
        return found;
    case DataFileState::Seen::Read:
        if (!found.wasRead
            || (nanoseconds(found.st.st_ctim) != file.statusChanged
                && !sameBytes(folder, name, found.st, file.digest)))
            return ask(SaveResult::Conflict::ChangedSinceRead);
        break;
    }
    if ((found.st.st_mode & 0222) == 0)
        return ask(SaveResult::Conflict::ReadOnly);
    if (::faccessat(folder, name.constData(), W_OK, AT_EACCESS) != 0 && errno == EACCES)
        return ask(SaveResult::Conflict::NotWritable);
    return found;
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

} // namespace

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
    // symbolic links that starts there, so that a save keeps a link a link.
    QByteArray target = file.folder ? file.folder->path() : file.path;
    const Resolved resolved = resolveLinks(target);
    if (resolved.refused)
        return failed(resolved.refusal(),
                      resolved.plantedFile ? SaveResult::Cause::PlantedFile
                                           : SaveResult::Cause::LinkNotFollowed);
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

    // What killed saves left goes first. The list is never written in place,
    // not even where the folder takes no new file: the save fails there.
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
    // Held until the save ends, so that no other save or load takes it for
    // what a killed save left.
    ::flock(out.fd, LOCK_EX);
    const auto stopAt = [&folder, &hidden](const SaveResult &stop) {
        if (!hidden.isEmpty())
            ::unlinkat(folder.fd, hidden.constData(), 0);
        return stop;
    };
    const auto discard = [&stopAt](const QString &why) { return stopAt(failed(why)); };
    if (before.stop)
        return stopAt(*before.stop);
    if ((before.wasRead && !takeRights(out.fd, target, before.st))
        || (narrows && !narrowRights(out.fd, file, before.st)))
        return discard(systemReason(errno));
    if (const QString why = writeOut(out.fd, bytes); !why.isEmpty())
        return discard(why);

    // The last look, as close to the replacement as the system allows.
    const Found now = check(folder.fd, name, file, mayReplace);
    if (now.stop)
        return stopAt(*now.stop);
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
            if (appeared.stop)
                return stopAt(*appeared.stop);
        } else if (hidden.isEmpty() || (errno != EINVAL && errno != ENOSYS)) {
            return discard(systemReason(errno));
        }
    }
    if (!placed) {
        // An unnamed file cannot take another's place: it is named first, for
        // the moment the rename takes.
        if (hidden.isEmpty() && !nameHidden(out.fd, folder.fd, name, hidden))
            return failed(systemReason(errno));
        if (::renameat(folder.fd, hidden.constData(), folder.fd, name.constData()) != 0)
            return discard(systemReason(errno));
    }

    struct stat st;
    if (::fstat(out.fd, &st) != 0)
        file.seen = DataFileState::Seen::Unreadable; // written, but not known
    else
        remember(file, st, QCryptographicHash::hash(bytes, DigestAlgorithm));
    file.refusal.clear();
    file.format = format;
    SaveResult result;
    result.status = SaveResult::Status::Saved;
    return result;
}
