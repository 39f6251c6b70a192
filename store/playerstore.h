// SPDX-License-Identifier: MIT

#pragma once

#include <QString>

#include <array>
#include <cstdint>

// Everything the program knows about its players. The tables have a fixed
// capacity and are allocated in full with the window that owns them; the
// window's handlers read and write the fields directly.
struct PlayerStore
{
    static constexpr int MaxPlayers = 101;
    static constexpr int MaxAliases = 101;

    std::array<QString, MaxPlayers> PlayerName;
    std::array<QString, MaxPlayers> PlayerEmail;
    std::array<std::int16_t, MaxPlayers> AliasCount {};
    std::array<std::array<QString, MaxAliases>, MaxPlayers> PlayerAlias;

    int RecordCount = 0;   // players 0 .. RecordCount - 1 are in use
    int CurrentPlayer = 0; // the player the Browse/Edit panel works on
    bool DataChanged = false;

    bool operator==(const PlayerStore &) const = default;
};
