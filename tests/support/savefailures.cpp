// SPDX-License-Identifier: MIT

#include "savefailures.h"

#include "files.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

// Sets up conditions under which saving the list must fail, and checks that the failed save left
// everything as it was. The constructor picks the folder, on a small mounted file system where the
// cause needs one. The list from playersBefore() must lie there, dated OldTime, before arrange()
// sets the cause and records the folder's entries. A DuringSave covers what applies to the process
// rather than the disk; changes() then compares, and remove() lifts the cause so that a save can
// work again.
QList<SaveFailureRow> saveFailures()
{
    const QString denied = QStringLiteral("Permission denied");
    const QString noSpace = QStringLiteral("No space left on device");
    const QString tooLarge = QStringLiteral("File too large");
    return {
        {"the data path is a folder", SaveFailure::PathIsFolder,
         QStringLiteral("it is a folder, not a file")},
        // Where the folder takes no new file the save fails: writing the file
        // in place would lose the old list to a full disk or a crash.
        {"folder takes no new file, file writable", SaveFailure::FolderTakesNoNewFile, denied},
        {"folder takes no new file, file read-only", SaveFailure::FolderTakesNoNewFileReadOnlyFile,
         denied},
        {"folder takes no new file, no file yet", SaveFailure::FolderTakesNoNewFileNoFile, denied},
        {"folder the user may not enter", SaveFailure::FolderClosed, denied},
        {"sticky folder, another user's file", SaveFailure::StickyFolderOthersFile,
         QStringLiteral("Operation not permitted")},
        {"read-only file system", SaveFailure::ReadOnlyFileSystem,
         QStringLiteral("Read-only file system")},
        // A small list fits in a write buffer and would only fail at the end.
        {"disk full, small list", SaveFailure::DiskFull, noSpace},
        {"disk full, full list", SaveFailure::DiskFullFullList, noSpace},
        // Refused before the disk can fill, so the old list is never half
        // overwritten.
        {"disk full, folder takes no new file", SaveFailure::DiskFullFolderTakesNoNewFile, denied},
        {"file size limit, refused at once", SaveFailure::SizeLimitAtOnce, tooLarge},
        {"file size limit, refused part way", SaveFailure::SizeLimitPartWay, tooLarge},
    };
}

namespace {

// These causes fill the file system or make it read-only, which must not happen to the one the
// temporary folder is on.
bool onSmallFileSystem(SaveFailure failure)
{
    return failure == SaveFailure::ReadOnlyFileSystem || failure == SaveFailure::DiskFull
        || failure == SaveFailure::DiskFullFullList
        || failure == SaveFailure::DiskFullFolderTakesNoNewFile;
}

// Root is not held back by permission bits, so under these causes a save with root's rights would
// succeed and show nothing.
bool withoutRootRights(SaveFailure failure)
{
    switch (failure) {
    case SaveFailure::FolderTakesNoNewFile:
    case SaveFailure::FolderTakesNoNewFileReadOnlyFile:
    case SaveFailure::FolderTakesNoNewFileNoFile:
    case SaveFailure::FolderClosed:
    case SaveFailure::StickyFolderOthersFile:
    case SaveFailure::DiskFullFolderTakesNoNewFile:
        return true;
    default:
        return false;
    }
}

bool setMode(const QString &path, mode_t mode)
{
    // chmod() is called directly because QFile's permissions have no flag for the sticky bit in
    // 01777.
    return ::chmod(QFile::encodeName(path).constData(), mode) == 0;
}

// Fills the file system to its last byte.
bool fill(const QString &path)
{
    // Unbuffered, so each write meets the disk at once and its result tells whether there was
    // room.
    QFile filler(path);
    if (!filler.open(QIODevice::WriteOnly | QIODevice::Unbuffered))
        return false;
    const QByteArray chunk(4096, 'f');
    while (filler.write(chunk) == chunk.size()) { }
    // The last chunk may not have fitted whole; single bytes use up what is left.
    while (filler.write("f", 1) == 1) { }
    // Success is an error here: the loops end when a write is refused, which shows that the file
    // system is full.
    return filler.error() != QFileDevice::NoError;
}

} // namespace

SaveFailureCause::SaveFailureCause(SaveFailure failure, const QString &temporaryFolder)
    : failure(failure), folder(QDir(temporaryFolder).canonicalPath())
{
    const bool root = ::geteuid() == 0;
    if (onSmallFileSystem(failure)) {
        // The name is extended before the mount is made, so folder is the mount point from here
        // on.
        folder += QStringLiteral("/disk");
        mount = std::make_unique<TmpfsMount>(folder, "size=512k");
        if (!mount->isMounted())
            whyNot = QStringLiteral("mounting a small file system needs root");
    }
    // Without root, the user running the test owns the folder and the file, and modes such as 0700
    // or the sticky bit do not keep an owner out.
    if ((failure == SaveFailure::StickyFolderOthersFile || failure == SaveFailure::FolderClosed)
        && !root)
        whyNot = QStringLiteral("needs root to keep a folder or a file from another user");
    // The user must reach the folder the list lies in, to meet the refusal
    // there and not on the way.
    if (mount && withoutRootRights(failure))
        setMode(temporaryFolder, 0711);
}

SaveFailureCause::~SaveFailureCause()
{
    // A negative baseMode means there is no mode to put back. Otherwise this runs while the mount
    // still exists, as members are destroyed after the body, and a folder left at 0555 could not
    // be emptied by an ordinary user.
    if (baseMode >= 0)
        setMode(folder, mode_t(baseMode));
}

// Both the list to begin with and the checks in changes() depend on this, so a new cause without
// an old list must be named here.
bool SaveFailureCause::hasFile() const
{
    return failure != SaveFailure::PathIsFolder
        && failure != SaveFailure::FolderTakesNoNewFileNoFile;
}

Players SaveFailureCause::playersBefore() const
{
    // The large list comes to about 110 KB, which fits on the 512 KB file system before the filler
    // is written, yet is far too long for a size limit of 100.
    if (!hasFile())
        return {};
    // The full list less one, so that Bob still fits.
    if (failure == SaveFailure::DiskFullFullList
        || failure == SaveFailure::DiskFullFolderTakesNoNewFile
        || failure == SaveFailure::SizeLimitPartWay)
        return numberedPlayers(PlayerStore::MaxPlayers - 1, PlayerStore::MaxAliases);
    return {{QStringLiteral("Ann"), QStringLiteral("a@x"), {QStringLiteral("Red")}}};
}

bool SaveFailureCause::arrange(const WorkFolder &list)
{
    struct stat st
    {
    };
    if (::stat(QFile::encodeName(folder).constData(), &st) != 0)
        return false;
    // The mask keeps the permission bits along with sticky, setuid and setgid, and drops the file
    // type.
    baseMode = int(st.st_mode & 07777);
    const bool made = makeCause(list);
    // Listed once the cause is in place, so the filler file belongs to the expected entries and
    // does not show up as a change.
    entries = entriesOf(folder);
    return made;
}

QString SaveFailureCause::changes(const WorkFolder &list) const
{
    if (hasFile()) {
        // The bytes alone would not show a save that wrote the same content again; the date
        // checked next does.
        if (bytesOf(list.dataFile) != fileBefore())
            return QStringLiteral("the old list is not what it was");
        if (!untouched(list.dataFile))
            return QStringLiteral("the old list was written to");
    } else if (failure == SaveFailure::PathIsFolder) {
        if (!QFileInfo(list.dataFile).isDir() || !QDir(list.dataFile).isEmpty())
            return QStringLiteral("the folder at the data path is not what it was");
    } else if (QFileInfo::exists(list.dataFile)) {
        return QStringLiteral("something appeared at the data path");
    }
    // This finds a temporary file that a failed save left beside the list.
    const QStringList now = entriesOf(folder);
    if (now != entries)
        return QStringLiteral("the folder held %1, now %2")
            .arg(entries.join(QStringLiteral(", ")), now.join(QStringLiteral(", ")));
    return {};
}

bool SaveFailureCause::makeCause(const WorkFolder &list)
{
    switch (failure) {
    case SaveFailure::PathIsFolder:
        return QDir().mkdir(list.dataFile);
    case SaveFailure::FolderTakesNoNewFile:
        // The file itself is writable by everyone, so a refusal can only come from the folder.
        return setMode(list.dataFile, 0666) && setMode(folder, 0555);
    case SaveFailure::FolderTakesNoNewFileReadOnlyFile:
        return setMode(list.dataFile, 0444) && setMode(folder, 0555);
    case SaveFailure::FolderTakesNoNewFileNoFile:
        return setMode(folder, 0555);
    case SaveFailure::FolderClosed:
        return setMode(list.dataFile, 0444) && setMode(folder, 0700);
    case SaveFailure::StickyFolderOthersFile:
        // In a sticky folder anyone may create files, but only the owner of a file or of the
        // folder may replace or delete it.
        return setMode(list.dataFile, 0666) && setMode(folder, 01777);
    case SaveFailure::ReadOnlyFileSystem:
        return mount->remount(MS_RDONLY);
    case SaveFailure::DiskFull:
    case SaveFailure::DiskFullFullList:
        return fill(folder + QStringLiteral("/filler"));
    case SaveFailure::DiskFullFolderTakesNoNewFile:
        // The filler is itself a new file, so it is made before the folder loses its write
        // permission.
        return fill(folder + QStringLiteral("/filler")) && setMode(list.dataFile, 0666)
            && setMode(folder, 0555);
    case SaveFailure::SizeLimitAtOnce:
    case SaveFailure::SizeLimitPartWay:
        // Nothing changes on disk for these two; DuringSave sets the limit.
        return true;
    }
    return false;
}

SaveFailureCause::DuringSave::DuringSave(SaveFailure failure)
{
    if (withoutRootRights(failure))
        rights.emplace();
    // With a limit of 0 even the first byte is refused.
    if (failure == SaveFailure::SizeLimitAtOnce)
        limit.emplace(0);
    // The first write is cut short at the limit, the next one fails.
    if (failure == SaveFailure::SizeLimitPartWay)
        limit.emplace(100);
}

bool SaveFailureCause::DuringSave::isValid() const
{
    // A part that this cause does not use counts as valid.
    return (!rights || rights->isValid()) && (!limit || limit->isValid());
}

bool SaveFailureCause::remove(const WorkFolder &list)
{
    // Needs the mode read by arrange(), and comes before the filler is deleted, which takes a
    // writable folder. On the read-only file system this chmod fails, so that case goes by the
    // remount alone.
    const bool modeBack = setMode(folder, mode_t(baseMode));
    switch (failure) {
    case SaveFailure::PathIsFolder:
        return QDir().rmdir(list.dataFile);
    case SaveFailure::ReadOnlyFileSystem:
        return mount->remount(0);
    case SaveFailure::DiskFull:
    case SaveFailure::DiskFullFullList:
    case SaveFailure::DiskFullFolderTakesNoNewFile:
        return modeBack && QFile::remove(folder + QStringLiteral("/filler"));
    // A read-only list is not replaced unasked: the user makes it writable.
    case SaveFailure::FolderTakesNoNewFileReadOnlyFile:
    case SaveFailure::FolderClosed:
        return modeBack && setMode(list.dataFile, 0644);
    default:
        return modeBack;
    }
}
