// SPDX-License-Identifier: MIT

#pragma once

// The data file and its folder as the tests make and read them, beside the
// program's own code.
#include <QByteArray>
#include <QByteArrayList>
#include <QDateTime>
#include <QString>
#include <QTemporaryDir>
#include <QTimeZone>
#include <QtGlobal>

#include <optional>

// A working folder "work" of the test's own, entered for as long as this
// lives. The data file lies beside it: <base>/workdata.dat.
class WorkFolder
{
public:
    // In a temporary folder of its own, removed afterwards.
    WorkFolder();
    // In the given folder: a second window on the same list, or a list on a
    // file system the test mounted.
    explicit WorkFolder(const QString &base);
    // Back in the folder the test was in.
    ~WorkFolder();
    Q_DISABLE_COPY_MOVE(WorkFolder)

    // Whether the working folder was made and entered.
    bool isValid() const { return entered; }
    QByteArray nativeDataFile() const;

    const QString base;
    const QString workDir;
    const QString dataFile;

private:
    WorkFolder(std::optional<QTemporaryDir> &&temp, const QString &base);

    std::optional<QTemporaryDir> temp;
    const QString previous;
    bool entered = false;
};

// Files a test writes are dated back, so that any later write shows.
inline const QDateTime OldTime(QDate(2001, 1, 1), QTime(0, 0), QTimeZone::utc());

// What the file holds, or "<no file>" where nothing can be read.
QByteArray bytesOf(const QString &path);
// Writes the bytes as the whole file, dated OldTime.
bool writeOldFile(const QString &path, const QByteArray &bytes);
// Whether nothing has written the file since writeOldFile.
bool untouched(const QString &path);

// The same for paths named by their bytes, which need not be valid text.
// Reads without blocking on a pipe or a device.
QByteArray bytesAt(const QByteArray &path);
bool writeAt(const QByteArray &path, const QByteArray &bytes);
// The names in a folder, hidden ones too, sorted by their bytes.
QByteArrayList entriesOf(const QByteArray &folder);
QStringList entriesOf(const QString &folder);
