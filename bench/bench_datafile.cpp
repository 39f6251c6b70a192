// SPDX-License-Identifier: MIT
// Loading and saving a full player list, each beside the least work that
// handling the same bytes needs: decoding them (into one text, and into the
// store's texts), and writing them through QSaveFile; and loading lists of
// long values in each encoding, beside reading their bytes and decoding them
// with Qt in one pass, and saving them beside writing their bytes. The ratios
// are printed at the end.

#include "datafile.h"
#include "files.h"
#include "players.h"

#include <QDir>
#include <QFile>
#include <QSaveFile>
#include <QStringDecoder>
#include <QStringEncoder>

#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>
#include <memory>
#include <random>
#include <string>
#include <vector>

namespace {

struct Fixture
{
    WorkFolder folder;
    std::unique_ptr<PlayerStore> store = std::make_unique<PlayerStore>();
    QByteArray bytes;
    std::vector<QByteArrayView> fields; // name, aliases, e-mail of each player
};

Fixture *fixture = nullptr;

// Mostly ASCII, with the odd accented letter of European names.
QString randomWord(std::mt19937 &random, int shortest, int longest)
{
    static const QString letters = QStringLiteral("abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUV"
                                                  "WXYZ0123456789_\u00e4\u00f6\u00fc\u00e9\u00f1");
    std::uniform_int_distribution<int> length(shortest, longest);
    std::uniform_int_distribution<int> letter(0, int(letters.size()) - 1);
    QString word;
    for (int i = length(random); i > 0; --i)
        word += letters.at(letter(random));
    return word;
}

// 101 players with 101 aliases each: names and aliases of game handles'
// usual lengths, e-mail addresses of about 25 characters.
Players randomPlayers()
{
    std::mt19937 random(20261222);
    Players players;
    for (int p = 0; p < PlayerStore::MaxPlayers; ++p) {
        Player player;
        player.name = randomWord(random, 4, 16);
        player.email = randomWord(random, 6, 14) + QStringLiteral("@") + randomWord(random, 5, 10)
            + QStringLiteral(".com");
        for (int s = 0; s < PlayerStore::MaxAliases; ++s)
            player.aliases << randomWord(random, 3, 16);
        players << player;
    }
    return players;
}

// Puts a list's bytes at the data path, where the loads find them.
bool placeFile(const QByteArray &bytes)
{
    QFile file(DataFilePath());
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate)
        && file.write(bytes) == bytes.size();
}

// The program loads once, into a fresh store; making and freeing one is not
// part of a load.
void Load(benchmark::State &state)
{
    if (!placeFile(fixture->bytes))
        state.SkipWithError("the list could not be written");
    for (auto _ : state) {
        state.PauseTiming();
        auto store = std::make_unique<PlayerStore>();
        state.ResumeTiming();
        const LoadResult result = LoadDataFile(*store);
        if (result.status != LoadResult::Status::Loaded
            || store->RecordCount != PlayerStore::MaxPlayers)
            state.SkipWithError("load failed");
        benchmark::DoNotOptimize(store->PlayerEmail[100]);
        state.PauseTiming();
        store.reset();
        state.ResumeTiming();
    }
    state.SetBytesProcessed(state.iterations() * fixture->bytes.size());
}

// The bytes in memory, decoded into one text.
void DecodeOnly(benchmark::State &state)
{
    for (auto _ : state) {
        QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
        QString text = utf8(fixture->bytes);
        benchmark::DoNotOptimize(text);
    }
    state.SetBytesProcessed(state.iterations() * fixture->bytes.size());
}

// The bytes in memory, decoded the same way into the store's 10,302 texts at
// offsets known beforehand. A load adds reading the file and finding the
// fields; making that many texts costs far more than decoding into one.
void DecodeIntoFields(benchmark::State &state)
{
    for (auto _ : state) {
        state.PauseTiming();
        auto store = std::make_unique<PlayerStore>();
        state.ResumeTiming();
        QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
        const QByteArrayView *field = fixture->fields.data();
        for (int p = 0; p < PlayerStore::MaxPlayers; ++p) {
            store->PlayerName[p] = utf8.decode(*field++);
            for (int s = 0; s < PlayerStore::MaxAliases; ++s)
                store->PlayerAlias[p][s] = utf8.decode(*field++);
            store->PlayerEmail[p] = utf8.decode(*field++);
        }
        benchmark::DoNotOptimize(store->PlayerEmail[100]);
        state.PauseTiming();
        store.reset();
        state.ResumeTiming();
    }
    state.SetBytesProcessed(state.iterations() * fixture->bytes.size());
}

void Save(benchmark::State &state)
{
    // A save replaces only the file it wrote: not one another benchmark put there.
    QFile::remove(DataFilePath());
    DataFileState file;
    for (auto _ : state) {
        if (SaveDataFile(*fixture->store, file).status != SaveResult::Status::Saved)
            state.SkipWithError("save failed");
    }
    state.SetBytesProcessed(state.iterations() * fixture->bytes.size());
}

// The same bytes written the same safe way, to a file of their own beside
// the data file, which the program's saves must find as they left it.
void WriteOnly(benchmark::State &state)
{
    const QString path = DataFilePath() + QStringLiteral(".raw");
    for (auto _ : state) {
        QSaveFile file(path);
        if (!file.open(QIODevice::WriteOnly | QIODevice::Unbuffered)
            || file.write(fixture->bytes) != fixture->bytes.size() || !file.commit())
            state.SkipWithError("write failed");
    }
    state.SetBytesProcessed(state.iterations() * fixture->bytes.size());
}

// A list of long values in one encoding: 101 players with 101 aliases of
// 3,000 characters, as large as a list in two bytes a character may be.
struct LongList
{
    const char *name;
    FileFormat format;
    QStringView letters;
    const char *codec; // Qt's decoder for the whole file
    QByteArray bytes = {};
};

constexpr qsizetype LongValue = 3000;

std::vector<LongList> longLists = {
    {"UTF-8 ASCII", {TextEncoding::Utf8, false}, u"abcdefghijklmnopqrstuvwxyz0123456789_", "UTF-8"},
    {"UTF-8 two-byte",
     {TextEncoding::Utf8, false},
     u"\u0430\u0431\u0432\u0433\u0434\u0435\u0436\u0437\u0438\u043a\u043b\u043c"
     u"\u043d\u043e\u043f\u0440\u0441\u0442\u0443\u0444\u0445\u0446\u0447",
     "UTF-8"},
    {"Windows-1252",
     {TextEncoding::Windows1252, false},
     u"abcdefghijklmnopqrstuvwxyz\u00e4\u00f6\u00fc\u00e9\u00f1\u20ac",
     "windows-1252"},
    {"UTF-16LE",
     {TextEncoding::Utf16LE, true},
     u"abcdefghijklmnopqrstuvwxyz\u00e4\u00f6\u00fc\u00e9\u00f1\u20ac",
     "UTF-16LE"},
    {"UTF-16BE",
     {TextEncoding::Utf16BE, true},
     u"abcdefghijklmnopqrstuvwxyz\u00e4\u00f6\u00fc\u00e9\u00f1\u20ac",
     "UTF-16BE"},
};

// The list's file, as the program writes it; empty where the writer chose
// another format.
QByteArray longListFile(const LongList &list)
{
    const auto letter = [&list](qsizetype i) { return list.letters[i % list.letters.size()]; };
    auto store = std::make_unique<PlayerStore>();
    for (int p = 0; p < PlayerStore::MaxPlayers; ++p) {
        store->PlayerName[p] = QStringLiteral("Player %1").arg(p);
        store->PlayerEmail[p] = QStringLiteral("player%1@example.org").arg(p);
        for (int s = 0; s < PlayerStore::MaxAliases; ++s) {
            QString alias(LongValue, Qt::Uninitialized);
            for (qsizetype i = 0; i < LongValue; ++i)
                alias[i] = letter(i * 7 + p + s);
            store->PlayerAlias[p][s] = alias;
        }
        store->AliasCount[p] = PlayerStore::MaxAliases;
    }
    store->RecordCount = PlayerStore::MaxPlayers;
    FileFormat format = list.format;
    QByteArray bytes = writePlayers(*store, format);
    return format == list.format ? bytes : QByteArray();
}

void LoadLong(benchmark::State &state, const LongList &list)
{
    if (!placeFile(list.bytes))
        state.SkipWithError("the list could not be written");
    for (auto _ : state) {
        state.PauseTiming();
        auto store = std::make_unique<PlayerStore>();
        state.ResumeTiming();
        const LoadResult result = LoadDataFile(*store);
        if (result.status != LoadResult::Status::Loaded || result.file.format != list.format
            || store->PlayerAlias[100][100].size() != LongValue)
            state.SkipWithError("load failed");
        benchmark::DoNotOptimize(store->PlayerEmail[100]);
        state.PauseTiming();
        store.reset();
        state.ResumeTiming();
    }
    state.SetBytesProcessed(state.iterations() * list.bytes.size());
}

// The least a load does: the file's bytes read, and decoded by Qt in one
// pass into one text.
void ReadAndDecodeLong(benchmark::State &state, const LongList &list)
{
    if (!placeFile(list.bytes))
        state.SkipWithError("the list could not be written");
    // Only the UTF-16 lists have a mark.
    const qsizetype mark = list.format.byteOrderMark ? 2 : 0;
    for (auto _ : state) {
        QFile file(DataFilePath());
        if (!file.open(QIODevice::ReadOnly))
            state.SkipWithError("read failed");
        const QByteArray bytes = file.readAll();
        QStringDecoder decoder(list.codec, QStringDecoder::Flag::Stateless);
        QString text = decoder(QByteArrayView(bytes).sliced(mark));
        if (text.size() < PlayerStore::MaxPlayers * PlayerStore::MaxAliases * LongValue)
            state.SkipWithError("decoding failed");
        benchmark::DoNotOptimize(text);
        state.PauseTiming();
        text = QString();
        state.ResumeTiming();
    }
    state.SetBytesProcessed(state.iterations() * list.bytes.size());
}

// Saving the list, as the program saves it, in the list's own encoding.
void SaveLong(benchmark::State &state, const LongList &list)
{
    auto store = std::make_unique<PlayerStore>();
    const LoadResult read = readPlayers(list.bytes, *store);
    if (read.status != LoadResult::Status::Loaded)
        state.SkipWithError("the list could not be read");
    QFile::remove(DataFilePath());
    DataFileState file;
    file.format = list.format;
    for (auto _ : state) {
        if (SaveDataFile(*store, file).status != SaveResult::Status::Saved
            || file.format != list.format)
            state.SkipWithError("save failed");
    }
    state.SetBytesProcessed(state.iterations() * list.bytes.size());
}

// The least a save does: the list's bytes written safely, as WriteOnly does.
void WriteLong(benchmark::State &state, const LongList &list)
{
    const QString path = DataFilePath() + QStringLiteral(".raw");
    for (auto _ : state) {
        QSaveFile file(path);
        if (!file.open(QIODevice::WriteOnly | QIODevice::Unbuffered)
            || file.write(list.bytes) != list.bytes.size() || !file.commit())
            state.SkipWithError("write failed");
    }
    state.SetBytesProcessed(state.iterations() * list.bytes.size());
}

// Keeps each benchmark's time per iteration for the ratios: the median of
// the repetitions when there are several, or else the one run.
class RatioReporter : public benchmark::ConsoleReporter
{
public:
    void ReportRuns(const std::vector<Run> &runs) override
    {
        for (const Run &run : runs) {
            if (stopped(run))
                continue;
            const double time =
                run.GetAdjustedRealTime() / benchmark::GetTimeUnitMultiplier(run.time_unit);
            const std::string &name = run.run_name.function_name;
            if (run.run_type == Run::RT_Aggregate && run.aggregate_name == "median")
                medians[name] = time;
            else if (run.run_type == Run::RT_Iteration)
                singles[name] = time;
        }
        ConsoleReporter::ReportRuns(runs);
    }

    void printRatio(const char *what, const std::string &measured,
                    const std::string &baseline) const
    {
        const double m = seconds(measured);
        const double b = seconds(baseline);
        if (m <= 0 || b <= 0)
            return;
        std::printf("%s %9.1f us, baseline %-16s %9.1f us: ratio %6.2f\n", what, m * 1e6,
                    baseline.c_str(), b * 1e6, m / b);
    }

private:
    // Whether the run stopped short; Google Benchmark 1.8 (Debian 13) says so
    // in the run's skipped, 1.7 (Debian 12) in its error_occurred.
    static bool stopped(const auto &run)
    {
        if constexpr (requires { run.skipped; })
            return run.skipped != decltype(run.skipped) {};
        else
            return run.error_occurred;
    }

    double seconds(const std::string &name) const
    {
        if (const auto median = medians.find(name); median != medians.end())
            return median->second;
        const auto single = singles.find(name);
        return single != singles.end() ? single->second : 0;
    }

    std::map<std::string, double> medians;
    std::map<std::string, double> singles;
};

} // namespace

BENCHMARK(Load);
BENCHMARK(DecodeOnly);
BENCHMARK(DecodeIntoFields);
BENCHMARK(Save);
BENCHMARK(WriteOnly);

int main(int argc, char **argv)
{
    // The machines are shared: by default every benchmark runs ten times, the
    // repetitions shuffled among each other, and the medians are compared.
    // Options given on the command line come later and win.
    std::vector<char *> args {argv[0]};
    char repetitions[] = "--benchmark_repetitions=10";
    char interleaving[] = "--benchmark_enable_random_interleaving=true";
    char aggregates[] = "--benchmark_report_aggregates_only=true";
    args.insert(args.end(), {repetitions, interleaving, aggregates});
    args.insert(args.end(), argv + 1, argv + argc);
    int count = int(args.size());
    benchmark::Initialize(&count, args.data());
    if (benchmark::ReportUnrecognizedArguments(count, args.data()))
        return 1;

    Fixture data;
    fixture = &data;
    if (!data.folder.isValid())
        return 1;
    addPlayers(*data.store, randomPlayers());
    DataFileState saved;
    if (SaveDataFile(*data.store, saved).status != SaveResult::Status::Saved)
        return 1;
    QFile file(DataFilePath());
    if (!file.open(QIODevice::ReadOnly))
        return 1;
    data.bytes = file.readAll();
    // Where each field of the store lies, for the decoding baseline.
    qsizetype start = 0;
    for (qsizetype i = 0; i < data.bytes.size(); ++i) {
        const char c = data.bytes.at(i);
        if (c != ',' && c != '\r')
            continue;
        const QByteArrayView field(data.bytes.constData() + start, i - start);
        if (field != "DONE")
            data.fields.push_back(field);
        if (c == '\r')
            ++i;
        start = i + 1;
    }
    if (data.fields.size() != std::size_t(PlayerStore::MaxPlayers * (PlayerStore::MaxAliases + 2)))
        return 1;
    std::printf("data file: %lld bytes in %s\n", static_cast<long long>(data.bytes.size()),
                qPrintable(QDir::toNativeSeparators(DataFilePath())));

    for (LongList &list : longLists) {
        list.bytes = longListFile(list);
        if (list.bytes.isEmpty())
            return 1;
        std::printf("long values, %s: %lld bytes\n", list.name,
                    static_cast<long long>(list.bytes.size()));
        benchmark::RegisterBenchmark((std::string("LoadLong/") + list.name).c_str(), LoadLong,
                                     std::cref(list))
            ->Unit(benchmark::kMillisecond);
        benchmark::RegisterBenchmark((std::string("ReadAndDecodeLong/") + list.name).c_str(),
                                     ReadAndDecodeLong, std::cref(list))
            ->Unit(benchmark::kMillisecond);
        benchmark::RegisterBenchmark((std::string("SaveLong/") + list.name).c_str(), SaveLong,
                                     std::cref(list))
            ->Unit(benchmark::kMillisecond);
        benchmark::RegisterBenchmark((std::string("WriteLong/") + list.name).c_str(), WriteLong,
                                     std::cref(list))
            ->Unit(benchmark::kMillisecond);
    }

    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    std::printf("\nTarget: load and save each within 2x of their baseline.\n");
    reporter.printRatio("load", "Load", "DecodeIntoFields");
    reporter.printRatio("load", "Load", "DecodeOnly");
    reporter.printRatio("save", "Save", "WriteOnly");
    std::printf("\nTarget: long values load within 1.2x of reading and decoding their bytes.\n");
    for (const LongList &list : longLists)
        reporter.printRatio("load", std::string("LoadLong/") + list.name,
                            std::string("ReadAndDecodeLong/") + list.name);
    std::printf("\nLong values saved, beside writing their bytes.\n");
    for (const LongList &list : longLists)
        reporter.printRatio("save", std::string("SaveLong/") + list.name,
                            std::string("WriteLong/") + list.name);
    benchmark::Shutdown();
    return 0;
}
