// SPDX-License-Identifier: MIT

#pragma once

#include "playerstore.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QString>

#include <memory>

// The data file's separators: a comma between fields, CR LF after each
// player, and the field that ends a player's aliases.
namespace DataFormat {
inline constexpr char FieldSeparator = ',';
inline constexpr char LineEnd[] = "\r\n";
inline constexpr char EndOfAliases[] = "DONE";

// A lone CR or LF ends a line too, so no value can hold either.
constexpr bool isSeparator(char16_t c)
{
    return c == FieldSeparator || c == u'\r' || c == u'\n';
}
} // namespace DataFormat

// Each field of an 8-bit file is UTF-8 when it is valid UTF-8, and otherwise
// the code page older Windows systems wrote. A UTF-16 file has its mark.
enum class TextEncoding { Utf8, Windows1252, Utf16LE, Utf16BE };

struct FileFormat
{
    TextEncoding encoding = TextEncoding::Utf8;
    // An 8-bit file began with a UTF-8 byte-order mark: it is not part of
    // the first name, and is written back. A UTF-16 file always has one.
    bool byteOrderMark = false;

    friend bool operator==(const FileFormat &, const FileFormat &) = default;
};

// What an entry box can hold, so that every value is shown and saved back
// whole.
inline constexpr int MaxValueLength = 32767;

// What the reader made of a list's bytes.
struct ReadResult
{
    bool refused = false; // the bytes could not be shown and saved back faithfully
    QString error;        // why they were refused
    FileFormat format;    // how the list is written back
    int playersLeftOut = 0;
    int aliasesLeftOut = 0;
};

// How much of a file a load reads at a time, so that its bytes are never
// held whole beside the store, which takes twice their size in text.
inline constexpr qsizetype ReadBlockSize = 1 << 20;

// Reads a list from its bytes handed over in order, in pieces of any size:
// where the pieces are cut makes no difference. It keeps only the value that
// runs on into the next piece.
class PlayerReader
{
public:
    // Fills a store at its start values, as readPlayers does.
    explicit PlayerReader(PlayerStore &store);
    ~PlayerReader();
    PlayerReader(const PlayerReader &) = delete;
    PlayerReader &operator=(const PlayerReader &) = delete;

    void add(QByteArrayView bytes);
    // After the last bytes.
    ReadResult finish();
    // Instead of finish, when the bytes stopped coming before the end: puts
    // the store back at its start values.
    void abandon();

private:
    class Fields;
    std::unique_ptr<Fields> fields;
};

// Fills a store at its start values, up to its capacity, and sets
// RecordCount; refused bytes leave it at its start values. The bytes are
// handed to a PlayerReader blockSize at a time, as a file is read.
ReadResult readPlayers(QByteArrayView bytes, PlayerStore &store,
                       qsizetype blockSize = ReadBlockSize);
// The list in the format's encoding, unless a value does not fit it: then
// in UTF-8, and format says so.
QByteArray writePlayers(const PlayerStore &store, FileFormat &format);
