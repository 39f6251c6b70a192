#pragma once

#include "playerstore.h"

#include <QString>

class QIODevice;

// How the bytes of the data file are turned into text. A file that is valid
// UTF-8 is read as UTF-8; any other file is taken to be in the Western 8-bit
// code page that older Windows systems wrote.
enum class TextEncoding { Utf8, Windows1252 };

struct LoadResult
{
    enum class Status {
        Loaded,     // the file was read (it may have held no players)
        Missing,    // there is no data file yet: an empty list
        ReadError,  // the file exists but could not be read; see error
    };
    Status status = Status::Missing;
    QString error;                // the system's reason, for ReadError
    TextEncoding encoding = TextEncoding::Utf8;
    int playersLeftOut = 0;       // players beyond the store's capacity
    int aliasesLeftOut = 0;       // aliases beyond the capacity of players that were kept
};

struct SaveResult
{
    bool ok = false;              // the file holds the whole store
    QString error;                // the system's reason when !ok
    TextEncoding encoding = TextEncoding::Utf8; // what was actually written
};

// The data file's place: the current directory's text followed directly by
// "data.dat", worked out afresh on every call.
QString DataFilePath();

// Stream forms, so the format can be read and written without a real file.
LoadResult ReadPlayers(QIODevice &device, PlayerStore &store);
SaveResult WritePlayers(QIODevice &device, const PlayerStore &store, TextEncoding encoding);

// Expects the store at its start values; fills it and sets RecordCount. A
// missing file leaves the store empty; so does one that cannot be read.
LoadResult LoadDataFile(PlayerStore &store);

// Replaces the data file with the store's players, in the given encoding
// unless a value does not fit it (then UTF-8). The old file stays whole if
// anything goes wrong. Leaves DataChanged alone.
SaveResult SaveDataFile(const PlayerStore &store, TextEncoding encoding);
