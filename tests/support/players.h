// SPDX-License-Identifier: MIT

#pragma once

// Stores built from a table of players, the data file bytes of such a table,
// and where two stores differ.
#include "datafile.h"
#include "playerstore.h"

#include <QByteArray>
#include <QList>
#include <QMetaType>
#include <QString>
#include <QStringList>

#include <memory>

// One player as a test writes it down: the aliases in slot order, and texts
// left over in the slots after them, which the program must neither show nor
// search nor save.
struct Player
{
    QString name;
    QString email;
    QStringList aliases = {};
    QStringList leftovers = {};

    friend bool operator==(const Player &, const Player &) = default;
};
using Players = QList<Player>;
Q_DECLARE_METATYPE(Player)

// How QCOMPARE shows a player that differs.
char *toString(const Player &player);

// Puts the players into the slots after the store's last one and counts them in.
void addPlayers(PlayerStore &store, const Players &players);
// A store at its start values holding the players.
std::unique_ptr<PlayerStore> makeStore(const Players &players);
// The players in use, without what is left over in the slots.
Players playersOf(const PlayerStore &store);
// A player's aliases in slot order, as far as its count goes.
QStringList storedAliases(const PlayerStore &store, int player);

// A list as the user has it, and the same once Bob is added and saved.
inline const QByteArray OldFile = "Ann,Red,DONE,a@x\r\n";
inline const QByteArray WithBob = "Ann,Red,DONE,a@x\r\nBob,DONE,b@x\r\n";

// The data file of the players, one line each as the program writes it:
// name, aliases, DONE, e-mail, CR LF; the texts as UTF-8.
QByteArray listFile(const Players &players);
// The text as a UTF-16 file of that byte order (TextEncoding::Utf16LE or
// Utf16BE), behind its byte-order mark.
QByteArray utf16File(const QString &text, TextEncoding byteOrder);
// Players "Player<p>" with the e-mail "player<p>@example.org" and the aliases
// "Alias<p>_<s>": a list of any size, more than the store holds too.
Players numberedPlayers(int count, int aliases);
// The largest list the program can hold, with values that look like real ones
// and aliases stored out of sorted order, as aliases added over time are.
Players fullList();
// The full list with every name, e-mail and alias as long as in the largest
// list file the program reads (101 x 101 values of LongValueLength characters,
// 62 MB as ASCII): each value of fullList() followed by the words, repeated.
Players longFullList(const QString &words);
constexpr int LongValueLength = 6000;

// The first place, over every slot of the tables and the counts, where the
// actual store holds something other than the expected one; empty where they
// agree. For QCOMPARE(storeDifference(a, b), QString()).
QString storeDifference(const PlayerStore &actual, const PlayerStore &expected);
