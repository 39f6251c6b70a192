// SPDX-License-Identifier: MIT
// Writes a full data file (101 players with 101 aliases each) at the data
// file's place for the current directory, for the start-up benchmark.
#include "datafile.h"
#include "players.h"

#include <QCoreApplication>

#include <cstdio>
#include <memory>

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    auto store = std::make_unique<PlayerStore>();
    // The file there, if any, is the benchmark's own to replace.
    DataFileState file = LoadDataFile(*store).file;
    store = makeStore(fullList());
    const SaveResult result = SaveDataFile(*store, file, &file.identity);
    if (result.status != SaveResult::Status::Saved) {
        std::fprintf(stderr, "%s: %s\n", qPrintable(DataFilePath()), qPrintable(result.error));
        return 1;
    }
    std::printf("%s\n", qPrintable(DataFilePath()));
    return 0;
}
