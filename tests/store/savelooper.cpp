// SPDX-License-Identifier: MIT
// Helper for tst_killsave: saves one of two large player lists at the data
// file's place for its working directory.
//   savelooper a | b   save that list once and print how long it took, in us
//   savelooper loop    save b, a, b, a, ... until killed
// Options after that:
//   hold-fsync | hold-rename   print "held" at that step of the first save
//                              and wait there to be killed
//   no-unnamed-files           as on a file system that makes none
#include "datafile.h"
#include "players.h"
#include "systemcalls.h"

#include <QElapsedTimer>

#include <cstdio>
#include <cstring>
#include <memory>

#include <unistd.h>

namespace {

// Both lists have the same shape and size, so a file made of parts of each
// has the right length and still compares unequal to both.
std::unique_ptr<PlayerStore> MakeList(char which)
{
    const QString mark {QLatin1Char(which)};
    Players players;
    for (int p = 0; p < PlayerStore::MaxPlayers; ++p) {
        Player player {QStringLiteral("Player %1 %2").arg(p).arg(mark),
                       QStringLiteral("player%1.%2@example.org").arg(p).arg(mark)};
        for (int s = 0; s < PlayerStore::MaxAliases; ++s)
            player.aliases << QStringLiteral("%1 handle of player %2, slot %3, Zoë")
                                  .arg(mark.repeated(20))
                                  .arg(p)
                                  .arg(s);
        players << player;
    }
    return makeStore(players);
}

// What lies at the data path, known as the program knows it after loading,
// so that each save replaces the file the one before it wrote.
DataFileState &KnownFile()
{
    static DataFileState file = [] {
        auto scratch = std::make_unique<PlayerStore>();
        return LoadDataFile(*scratch).file;
    }();
    return file;
}

bool Save(const PlayerStore &store)
{
    const SaveResult result = SaveDataFile(store, KnownFile());
    if (result.status != SaveResult::Status::Saved)
        std::fprintf(stderr, "save failed: %s\n", qPrintable(result.error));
    return result.status == SaveResult::Status::Saved;
}

// Tells the test that the step is reached, and waits there to be killed.
void HoldAt(SystemCall held)
{
    beforeSystemCall = [held](SystemCall call) {
        if (call != held)
            return;
        std::puts("held");
        std::fflush(stdout);
        for (;;)
            ::pause();
    };
}

} // namespace

int main(int argc, char *argv[])
{
    if (argc < 2)
        return 2;
    for (int i = 2; i < argc; ++i) {
        if (std::strcmp(argv[i], "hold-fsync") == 0)
            HoldAt(SystemCall::Fsync);
        else if (std::strcmp(argv[i], "hold-rename") == 0)
            HoldAt(SystemCall::Renameat);
        else if (std::strcmp(argv[i], "no-unnamed-files") == 0)
            noUnnamedFiles = true;
        else
            return 2;
    }
    if (std::strcmp(argv[1], "a") == 0 || std::strcmp(argv[1], "b") == 0) {
        const auto store = MakeList(argv[1][0]);
        QElapsedTimer timer;
        timer.start();
        if (!Save(*store))
            return 1;
        std::printf("%lld\n", timer.nsecsElapsed() / 1000);
        return 0;
    }
    if (std::strcmp(argv[1], "loop") != 0)
        return 2;

    const auto a = MakeList('a');
    const auto b = MakeList('b');
    // What the first save would look up first, so that from "saving" on the
    // loop does nothing but save.
    KnownFile();
    std::puts("saving");
    std::fflush(stdout);
    for (;;) {
        if (!Save(*b) || !Save(*a))
            return 1;
    }
}
