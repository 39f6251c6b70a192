// SPDX-License-Identifier: MIT

#pragma once

#include "fileformat.h"
#include "playerstore.h"

#include <QByteArray>
#include <QString>

#include <memory>

// Far more than a full list (101 players with 101 aliases of 100 letters
// is 1.3 MB); a larger file is not a player list: it is not read, and a
// save that would write one is refused.
inline constexpr qint64 MaxFileSize = 64 * 1024 * 1024;

// Which file lies at the data path, as the file system tells it: another
// identity means another content (a program that replaced the file, or
// wrote into it). A change of its owner or mode alone is not one.
struct FileIdentity
{
    quint64 device = 0;
    quint64 inode = 0;
    qint64 size = 0;
    qint64 modified = 0; // nanoseconds
    friend bool operator==(const FileIdentity &, const FileIdentity &) = default;
};

// Who may do what with a file: its owner, group and permission bits.
struct FileRights
{
    quint32 owner = 0;
    quint32 group = 0;
    quint32 mode = 0;
};

// The folder that holds the data file, held open by a descriptor that names
// it wherever it is moved.
class DataFolder
{
public:
    // The folder of the data path, or null where it cannot be held so.
    static std::shared_ptr<const DataFolder> open(const QByteArray &path);
    DataFolder(int fd, const QByteArray &name) : fd(fd), name(name) { }
    ~DataFolder();
    Q_DISABLE_COPY_MOVE(DataFolder)

    // A path to the data file through the descriptor, good for as long as
    // this lives.
    QByteArray path() const;
    bool deleted() const;

private:
    const int fd;
    const QByteArray name;
};

// What the program knows of the file at the data path: what the load found
// there, then what the last save wrote.
struct DataFileState
{
    // The data path as the load worked it out; every save writes there, so
    // that a working folder removed or renamed since does not move the list.
    // Empty before a load: a save then works it out itself.
    QByteArray path;
    QString shownPath() const; // for messages
    // The folder the data path lay in when it was worked out, held open: a
    // save creates, checks and renames inside that very folder, so one
    // renamed or moved since is followed, and another put at its old place
    // is never written. Shared by the copies of the state.
    std::shared_ptr<const DataFolder> folder;
    enum class Seen {
        Nothing,    // no file: nothing may be lost by writing one
        Read,       // the file of that identity was read or written here
        Unreadable, // a file was there, but could not be read
        Refused,    // a file was there that is no player list; see refusal
    };
    Seen seen = Seen::Nothing;
    FileIdentity identity; // for Read and Refused
    QString refusal;       // for Refused: why it was not read
    FileFormat format;     // how the list is written back
    // For Read: when the file's status last changed (nanoseconds), and a
    // digest of its bytes. A status change alone (chmod, a link) leaves the
    // identity, but so does a program that writes into the file in place and
    // puts its size and date back; the bytes tell the two apart.
    qint64 statusChanged = 0;
    QByteArray digest;
    FileRights rights; // for Read: those of the file read or written
};

struct LoadResult
{
    enum class Status {
        Loaded,    // the file was read (it may have held no players)
        Missing,   // there is no data file yet: an empty list
        ReadError, // the file exists but could not be read; see error
        Refused,   // what lies at the data path is no player list; see error
    };
    Status status = Status::Missing;
    QString error;          // the system's reason, or why it was refused
    DataFileState file;     // to be handed to every save
    int playersLeftOut = 0; // players beyond the store's capacity
    int aliasesLeftOut = 0; // aliases beyond the capacity of players that were kept

    LoadResult() = default;
    // What the reader made of the file's bytes.
    LoadResult(const ReadResult &read)
        : status(read.refused ? Status::Refused : Status::Loaded),
          error(read.error),
          playersLeftOut(read.playersLeftOut),
          aliasesLeftOut(read.aliasesLeftOut)
    {
        file.format = read.format;
    }
};

struct SaveResult
{
    enum class Status {
        Saved,        // the file holds the whole store
        Failed,       // nothing was written; see error
        NeedsConsent, // the file on disk is not the one this program knows; see conflict
    };
    enum class Conflict {
        ChangedSinceRead,  // replaced or written to since it was read or saved here
        CreatedSinceStart, // there was no file when the program started
        UnreadableAtStart, // it could not be read when the program started
        ReadOnly,          // its mode lets nobody write it
        NotWritable,       // its owner, group or access list keeps the user from writing it
    };
    // For Failed: what kind of cause stands in the way.
    enum class Cause {
        System,          // the system refused a step; error gives its reason
        LinkNotFollowed, // a link at the data path that only its maker may use
        PlantedFile,     // another user's file at the data path, in a shared folder
        ListTooLarge,    // the list would be larger than the program opens
    };
    Status status = Status::Failed;
    QString error; // why, for Failed
    Cause cause = Cause::System;
    bool asks() const { return status == Status::NeedsConsent; }
    Conflict conflict = Conflict::ChangedSinceRead; // for NeedsConsent
    FileIdentity found; // for NeedsConsent: the file the user would replace
};

// The data file's place: the current directory followed directly by
// "data.dat", worked out afresh on every call. The native form is the one
// the file is opened by; the text is for showing, and may not name the file
// exactly where the folder's name is not valid in the system's encoding.
QByteArray dataFileNativePath();
QString DataFilePath();

// Expects the store at its start values; fills it and sets RecordCount. A
// missing file leaves the store empty; so does one that cannot be read or
// is refused. Never blocks on what lies at the data path. Both this and a
// save follow symbolic links more warily than the kernel's
// protected_symlinks rule: a link in a folder that another user owns or may
// write, made by neither this user nor root, is not followed. As the
// kernel's protected_regular rule has it, a file in a sticky folder that
// others may write, owned by neither this user nor the folder's owner, is
// neither read nor replaced.
LoadResult LoadDataFile(PlayerStore &store);

// Replaces the data file with the store's players. It writes only a regular
// file, and replaces only the file the state names, or the one of identity
// mayReplace that the user agreed to lose; any other, or a read-only one,
// gives NeedsConsent and writes nothing. The old file stays whole if
// anything goes wrong, and the new one is never open to anyone the old one
// kept out: it takes the old file's owner, access list and mode before it
// holds a byte. A file the user agreed to lose that is not the one read
// gives none of its rights away: the new one has at most those of the file
// read (or of a new file), and none the lost one lacked. It writes into the
// folder the state holds, wherever that folder went. On success the state
// names the file written. Leaves DataChanged alone.
SaveResult SaveDataFile(const PlayerStore &store, DataFileState &file,
                        const FileIdentity *mayReplace = nullptr);
