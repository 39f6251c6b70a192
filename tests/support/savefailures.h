// SPDX-License-Identifier: MIT

#pragma once

// The ways a save can fail, one row each, made real in the folder of the
// list while the program runs and taken away again. The store's tests and
// the window's tests run the same table.
#include "players.h"
#include "system.h"

#include <QList>
#include <QMetaType>
#include <QString>
#include <QStringList>
#include <QtGlobal>

#include <memory>
#include <optional>

class WorkFolder;

enum class SaveFailure {
    PathIsFolder,         // a folder appeared at the data path
    FolderTakesNoNewFile, // the user may write the file but not the folder
    FolderTakesNoNewFileReadOnlyFile,
    FolderTakesNoNewFileNoFile,
    FolderClosed,           // the user may not even enter the folder
    StickyFolderOthersFile, // the new file may not take the place of another user's
    ReadOnlyFileSystem,
    DiskFull,
    DiskFullFullList,
    DiskFullFolderTakesNoNewFile,
    SizeLimitAtOnce,  // the file system takes no byte more
    SizeLimitPartWay, // it takes the first write in part, then nothing
};
Q_DECLARE_METATYPE(SaveFailure)

struct SaveFailureRow
{
    const char *tag;
    SaveFailure failure;
    QString reason; // what the save gives as the cause
};

QList<SaveFailureRow> saveFailures();

// One failure, made real under a temporary folder of the test's own.
class SaveFailureCause
{
public:
    SaveFailureCause(SaveFailure failure, const QString &temporaryFolder);
    // The folders as they were, so the temporary folder can go.
    ~SaveFailureCause();
    Q_DISABLE_COPY_MOVE(SaveFailureCause)

    // Why this machine cannot make the failure (for QSKIP), or empty.
    QString unavailable() const { return whyNot; }
    // Where the working folder and the data file go: on a small file system
    // of its own where the failure needs one.
    QString base() const { return folder; }

    // What is on disk before: the list, unless hasFile is false, and the
    // players it holds; a save adds Bob to them.
    bool hasFile() const;
    Players playersBefore() const;
    QByteArray fileBefore() const { return listFile(playersBefore()); }
    static Player bob() { return {QStringLiteral("Bob"), QStringLiteral("b@x")}; }

    // The cause arises, once the list has been loaded.
    [[nodiscard]] bool arrange(const WorkFolder &list);
    // What a failed save changed since arrange(): empty where the data path
    // holds what it held (the old file, untouched, or the folder, or nothing)
    // and nothing new lies beside it.
    QString changes(const WorkFolder &list) const;
    // For as long as the save runs: the user's rights in place of root's, or
    // a limit on the file's size.
    class DuringSave
    {
    public:
        explicit DuringSave(SaveFailure failure);
        bool isValid() const;

    private:
        std::optional<WithoutRootRights> rights;
        std::optional<FileSizeLimit> limit;
    };
    DuringSave duringSave() const { return DuringSave(failure); }
    // The cause is taken away: the next save works.
    [[nodiscard]] bool remove(const WorkFolder &list);

private:
    bool makeCause(const WorkFolder &list);

    const SaveFailure failure;
    std::unique_ptr<TmpfsMount> mount;
    QString folder;
    QString whyNot;
    int baseMode = -1;
    QStringList entries;
};
