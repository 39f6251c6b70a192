// SPDX-License-Identifier: MIT

#include "files.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <algorithm>

#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>

// Gives a test its working folder and reads, writes and lists files there without the program's
// own code. Both public constructors hand over to the private one, which derives the paths from
// the base, notes the current folder and enters "work". The QString forms of reading and listing
// encode the name and call the byte forms. A file made by writeOldFile carries OldTime, which
// untouched() later compares.
WorkFolder::WorkFolder() : WorkFolder(std::make_optional<QTemporaryDir>(), QString()) { }

WorkFolder::WorkFolder(const QString &base) : WorkFolder(std::nullopt, base) { }

// The base is named as the system names the current folder, so that the
// data file's path reads the same in the program's messages.
WorkFolder::WorkFolder(std::optional<QTemporaryDir> &&temporary, const QString &in)
    : base(QDir(temporary ? temporary->path() : in).canonicalPath()),
      workDir(base + QStringLiteral("/work")),
      dataFile(base + QStringLiteral("/workdata.dat")),
      temp(std::move(temporary)),
      previous(QDir::currentPath())
{
    // canonicalPath() is empty for a folder that does not exist; without the first check the path
    // would be "/work", at the root.
    entered = !base.isEmpty() && QDir().mkpath(workDir) && QDir::setCurrent(workDir);
}

WorkFolder::~WorkFolder()
{
    // This runs before the member temp is destroyed, so the temporary folder is no longer the
    // current one when it is removed.
    QDir::setCurrent(previous);
}

QByteArray WorkFolder::nativeDataFile() const
{
    return QFile::encodeName(dataFile);
}

QByteArray bytesOf(const QString &path)
{
    return bytesAt(QFile::encodeName(path));
}

bool writeOldFile(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    // The flush comes before the date: bytes still in the buffer would be written later and give
    // the file a new time.
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size() && file.flush()
        && file.setFileTime(OldTime, QFileDevice::FileModificationTime);
}

bool untouched(const QString &path)
{
    return QFileInfo(path).lastModified().toUTC() == OldTime;
}

QByteArray bytesAt(const QByteArray &path)
{
    const int fd = ::open(path.constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return "<no file>";
    QByteArray bytes;
    char chunk[65536];
    ssize_t got;
    // A folder can be opened but not read, so it ends as "<no file>"; a pipe without a writer
    // reads as empty.
    while ((got = ::read(fd, chunk, sizeof chunk)) > 0)
        bytes.append(chunk, got);
    ::close(fd);
    return got < 0 ? QByteArray("<no file>") : bytes;
}

bool writeAt(const QByteArray &path, const QByteArray &bytes)
{
    const int fd = ::open(path.constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0)
        return false;
    // A short write counts as failure; the file is then left with what was written.
    const bool written = ::write(fd, bytes.constData(), size_t(bytes.size())) == bytes.size();
    return ::close(fd) == 0 && written;
}

QByteArrayList entriesOf(const QByteArray &folder)
{
    QByteArrayList names;
    if (DIR *dir = ::opendir(folder.constData())) {
        while (const dirent *entry = ::readdir(dir)) {
            if (qstrcmp(entry->d_name, ".") != 0 && qstrcmp(entry->d_name, "..") != 0)
                names << QByteArray(entry->d_name);
        }
        ::closedir(dir);
    }
    // readdir() promises no order, and callers compare whole lists.
    std::sort(names.begin(), names.end());
    return names;
}

QStringList entriesOf(const QString &folder)
{
    QStringList names;
    for (const QByteArray &name : entriesOf(QFile::encodeName(folder)))
        names << QFile::decodeName(name);
    return names;
}
