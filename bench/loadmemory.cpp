// SPDX-License-Identifier: MIT
// The memory that loading the largest lists takes: with an encoding's name,
// writes a list of 101 players with 101 aliases of long values as the data
// file of the current folder; without one, loads that file and prints the
// process's peak resident size beside the file's size.
#include "datafile.h"

#include <QFileInfo>

#include <sys/resource.h>

#include <cstdio>
#include <cstring>
#include <memory>

namespace {

long peakKiB()
{
    struct rusage usage;
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}

int write(const char *name)
{
    struct Kind
    {
        const char *name;
        FileFormat format;
        QStringView letters;
        qsizetype length; // of each alias, the longest the file's limit allows
    };
    const Kind kinds[] = {
        {"ascii", {TextEncoding::Utf8, false}, u"abcdefghijklmnopqrstuvwxyz0123456789_", 6000},
        {"two-byte", {TextEncoding::Utf8, false}, u"\u0430\u0431\u0432\u0433\u0434\u0435", 3000},
        {"windows-1252", {TextEncoding::Windows1252, false}, u"abcdefghij\u00e4\u00f6\u20ac", 6000},
        {"utf-16le", {TextEncoding::Utf16LE, true}, u"abcdefghij\u00e4\u00f6\u20ac", 3000},
        {"utf-16be", {TextEncoding::Utf16BE, true}, u"abcdefghij\u00e4\u00f6\u20ac", 3000},
    };
    for (const Kind &kind : kinds) {
        if (std::strcmp(kind.name, name) != 0)
            continue;
        auto store = std::make_unique<PlayerStore>();
        for (int p = 0; p < PlayerStore::MaxPlayers; ++p) {
            store->PlayerName[p] = QStringLiteral("Player %1").arg(p);
            store->PlayerEmail[p] = QStringLiteral("player%1@example.org").arg(p);
            for (int s = 0; s < PlayerStore::MaxAliases; ++s) {
                QString alias(kind.length, Qt::Uninitialized);
                for (qsizetype i = 0; i < kind.length; ++i)
                    alias[i] = kind.letters[(i * 7 + p + s) % kind.letters.size()];
                store->PlayerAlias[p][s] = alias;
            }
            store->AliasCount[p] = PlayerStore::MaxAliases;
        }
        store->RecordCount = PlayerStore::MaxPlayers;
        DataFileState file = LoadDataFile(*std::make_unique<PlayerStore>()).file;
        file.format = kind.format;
        const SaveResult saved = SaveDataFile(*store, file, &file.identity);
        return saved.status == SaveResult::Status::Saved && file.format == kind.format ? 0 : 1;
    }
    std::fprintf(stderr, "no such list: %s\n", name);
    return 1;
}

} // namespace

int main(int argc, char **argv)
{
    if (argc > 1)
        return write(argv[1]);
    const long before = peakKiB();
    auto store = std::make_unique<PlayerStore>();
    const LoadResult result = LoadDataFile(*store);
    if (result.status != LoadResult::Status::Loaded)
        return 1;
    const double file = QFileInfo(DataFilePath()).size() / 1048576.0;
    const double peak = peakKiB() / 1024.0;
    std::printf("file %.1f MiB, peak %.1f MiB (%.1f MiB before loading): %.2fx the file above "
                "that\n",
                file, peak, before / 1024.0, (peak - before / 1024.0) / file);
    return 0;
}
