// SPDX-License-Identifier: MIT

#pragma once

#include "playerstore.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QString>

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

// Fills a store at its start values, up to its capacity, and sets
// RecordCount; refused bytes leave it at its start values.
ReadResult readPlayers(QByteArrayView bytes, PlayerStore &store);
// The list in the format's encoding, unless a value does not fit it: then
// in UTF-8, and format says so.
QByteArray writePlayers(const PlayerStore &store, FileFormat &format);
