// SPDX-License-Identifier: MIT
// What the player store costs when empty: its fixed tables, and the heap
// that creating it takes (none: an empty QString allocates nothing).
#include "playerstore.h"

#include <malloc.h>

#include <cstdio>
#include <memory>

namespace {

// Bytes in use on the heap, counting the blocks that malloc maps on their own.
size_t HeapInUse()
{
    const struct mallinfo2 info = mallinfo2();
    return info.uordblks + info.hblkhd;
}

} // namespace

int main()
{
    const size_t before = HeapInUse();
    auto store = std::make_unique<PlayerStore>();
    const size_t after = HeapInUse();
    std::printf("sizeof(PlayerStore): %zu bytes (%.1f KiB)\n", sizeof(PlayerStore),
                sizeof(PlayerStore) / 1024.0);
    std::printf(
        "heap taken by creating one empty store: %zu bytes (the tables, rounded to pages)\n",
        after - before);
    return store->RecordCount;
}
