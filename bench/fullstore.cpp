/*
 * Writes names, emails and aliases straight into the store's tables by index, setting each count
 * once its slots are filled.
 */
#include "fullstore.h"

#include <QString>

void FillFullStore(PlayerStore &store)
{
    for (int p = 0; p < PlayerStore::MaxPlayers; ++p) {
        store.PlayerName[p] = QStringLiteral("Player %1").arg(p, 3, 10, QLatin1Char('0'));
        store.PlayerEmail[p] = QStringLiteral("player%1@example.org").arg(p);
        for (int s = 0; s < PlayerStore::MaxAliases; ++s) {
            // Stored out of sorted order, as aliases added over time are.
            const int k = (s * 37 + p) % PlayerStore::MaxAliases;
            // As 37 shares no factor with the 101 slots, no k repeats within a player: player 0
            // gets 0, 37, 74, 10.
            store.PlayerAlias[p][s] = QStringLiteral("handle%1-%2").arg(k).arg(p);
        }
        store.AliasCount[p] = PlayerStore::MaxAliases;
    }
    store.RecordCount = PlayerStore::MaxPlayers;
}
