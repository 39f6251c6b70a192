#pragma once

// Small readers shared by the window tests: what a list or the picker
// shows, what the store holds, and the refusals both alias lists give.
#include "playerstore.h"

#include <QComboBox>
#include <QListWidget>
#include <QStringList>

inline const QString AliasNotAllowed = QStringLiteral(
    "Alias Not Allowed: \"DONE\" cannot be an alias: the data file uses it to mark the end "
    "of a player's aliases.");
inline const QString TooManyAliases = QStringLiteral(
    "Too Many Aliases: A player can have at most 101 aliases. This alias was not added.");

inline bool sameStore(const PlayerStore &a, const PlayerStore &b)
{
    return a.PlayerName == b.PlayerName && a.PlayerEmail == b.PlayerEmail
        && a.AliasCount == b.AliasCount && a.PlayerAlias == b.PlayerAlias
        && a.RecordCount == b.RecordCount && a.CurrentPlayer == b.CurrentPlayer
        && a.DataChanged == b.DataChanged;
}

inline QStringList entries(const QListWidget *list)
{
    QStringList texts;
    for (int i = 0; i < list->count(); ++i)
        texts << list->item(i)->text();
    return texts;
}

inline QStringList entries(const QComboBox *combo)
{
    QStringList texts;
    for (int i = 0; i < combo->count(); ++i)
        texts << combo->itemText(i);
    return texts;
}

// A player's aliases in slot order, as far as its count goes.
inline QStringList storedAliases(const PlayerStore &store, int player)
{
    QStringList texts;
    for (int s = 0; s < store.AliasCount[player]; ++s)
        texts << store.PlayerAlias[player][s];
    return texts;
}
