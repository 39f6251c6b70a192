// SPDX-License-Identifier: MIT
// The heaviest case of each command, driven through the window's own controls
// and timed inside the process until the window has painted its answer: on
// the full list of short values (101 players with 101 aliases each), and on
// the same list with every value as long as the largest list file the
// program reads holds them, in Latin and in Greek letters. A table at the end
// sets each command's time on the long lists against the short one's, which
// is measured in the same run.
//   ./bench/bench_commands   (QT_QPA_PLATFORM=offscreen for no display)

#include "applicationfont.h"
#include "controls.h"
#include "datafile.h"
#include "files.h"
#include "fmain.h"
#include "players.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace {

fMain *window = nullptr;
constexpr int Last = PlayerStore::MaxPlayers - 1;
constexpr int LastSlot = PlayerStore::MaxAliases - 1;

struct List
{
    const char *name;
    std::unique_ptr<PlayerStore> store;
};
std::vector<List> lists;

template<typename T>
T *control(const char *name, CallSite where = CallSite::here())
{
    return ::control<T>(window, name, where);
}

// The window works on a fresh copy of the list: the tables share the texts,
// and a command that changes one copies only that text.
void useList(int list)
{
    window->store = *lists.at(list).store;
}

// What a command leaves to the event loop (laying out a list, repainting)
// is part of the user's wait.
void waitForAnswer()
{
    QApplication::processEvents();
    QApplication::processEvents();
}

// A text no value holds in any letter case: the value with its last
// character changed, so that it is as long as the values and starts as they do.
QString missing(QString value)
{
    value.back() = QLatin1Char('#');
    return value;
}

enum class Field { Name, Email, Alias };

// Each round searches for one of the last two players in turn, as a user
// looks for one player and then another.
void search(benchmark::State &state, int list, Field field, bool found)
{
    useList(list);
    const PlayerStore &store = window->store;
    const auto keyFor = [&](int p) {
        const QString value = field == Field::Name ? store.PlayerName[p]
            : field == Field::Email                ? store.PlayerEmail[p]
                                                   : store.PlayerAlias[p][LastSlot];
        return found ? value.toUpper() : missing(value);
    };
    const QString keys[] = {keyFor(Last), keyFor(Last - 1)};
    const char *option = field == Field::Name ? "oName"
        : field == Field::Email               ? "oEmail"
                                              : "oAlias";
    control<QAction>("mSearch")->trigger();
    control<QRadioButton>(option)->setChecked(true);
    auto *box = control<QLineEdit>("tSearch");
    auto *button = control<QPushButton>("cSearch");
    waitForAnswer();
    int round = 0;
    for (auto _ : state) {
        state.PauseTiming();
        control<QAction>("mSearch")->trigger();
        box->setText(keys[round++ % 2]);
        waitForAnswer();
        state.ResumeTiming();
        button->click();
        waitForAnswer();
    }
    const int sought = round % 2 == 1 ? Last : Last - 1;
    const bool foundIt = box->text() == QLatin1String("Found") && store.CurrentPlayer == sought;
    if (found != foundIt)
        state.SkipWithError(found ? "the search did not find the player"
                                  : "the search found someone");
}

void browseRefillsPicker(benchmark::State &state, int list)
{
    useList(list);
    auto *browse = control<QAction>("mBrowse");
    for (auto _ : state) {
        browse->trigger();
        waitForAnswer();
    }
    if (control<QComboBox>("cNames")->count() != PlayerStore::MaxPlayers)
        state.SkipWithError("the picker is not full");
}

void openPicker(benchmark::State &state, int list)
{
    useList(list);
    control<QAction>("mBrowse")->trigger();
    auto *picker = control<QComboBox>("cNames");
    waitForAnswer();
    for (auto _ : state) {
        picker->showPopup();
        waitForAnswer();
        state.PauseTiming();
        if (!picker->view()->isVisible())
            state.SkipWithError("the picker's list did not open");
        picker->hidePopup();
        waitForAnswer();
        state.ResumeTiming();
    }
}

void pickPlayerWith101Aliases(benchmark::State &state, int list)
{
    useList(list);
    control<QAction>("mBrowse")->trigger();
    auto *picker = control<QComboBox>("cNames");
    waitForAnswer();
    // One of the last two players and then the other, as a user picks.
    int round = 0;
    for (auto _ : state) {
        emit picker->activated(round++ % 2 == 0 ? Last : Last - 1);
        waitForAnswer();
    }
    if (control<QListWidget>("Balias")->count() != PlayerStore::MaxAliases)
        state.SkipWithError("the alias list is not full");
}

// What Qt's own line edit takes to show a value, which a pick or a search
// that finds a player pays for its e-mail and its name: a plain QLineEdit as
// large as the e-mail box, set to one of the last two players' e-mails and
// then the other, and painted.
void qtLineEditShowsValue(benchmark::State &state, int list)
{
    const PlayerStore &store = *lists.at(list).store;
    const QString values[] = {store.PlayerEmail[Last], store.PlayerEmail[Last - 1]};
    QLineEdit box(window);
    box.resize(control<QLineEdit>("tBemail")->size());
    box.show();
    waitForAnswer();
    int round = 0;
    for (auto _ : state) {
        box.setText(values[round++ % 2]);
        waitForAnswer();
    }
}

// The 101st player, with a full list of aliases waiting to go with it; each
// round takes the player out again (untimed).
void addPlayer(benchmark::State &state, int list)
{
    useList(list);
    PlayerStore &store = window->store;
    const PlayerStore &source = *lists.at(list).store;
    control<QAction>("mAdd")->trigger();
    auto *name = control<QLineEdit>("tName");
    auto *email = control<QLineEdit>("tEmail");
    auto *pending = control<QListWidget>("lbAlias");
    auto *newAlias = control<QLineEdit>("tAlias");
    auto *addAlias = control<QPushButton>("cAdd");
    auto *add = control<QPushButton>("cAddPlayer");
    store.RecordCount = Last;
    for (auto _ : state) {
        state.PauseTiming();
        for (int s = 0; s < PlayerStore::MaxAliases; ++s) {
            newAlias->setText(source.PlayerAlias[Last][s]);
            addAlias->click();
        }
        name->setText(source.PlayerName[Last]);
        email->setText(source.PlayerEmail[Last]);
        waitForAnswer();
        state.ResumeTiming();
        add->click();
        waitForAnswer();
        state.PauseTiming();
        if (store.RecordCount != PlayerStore::MaxPlayers
            || store.AliasCount[Last] != PlayerStore::MaxAliases || pending->count() != 0)
            state.SkipWithError("the player was not added");
        store.RecordCount = Last;
        state.ResumeTiming();
    }
}

// Each round takes the alias out again (untimed), so every addition makes
// the 101st.
void addAliasTo100(benchmark::State &state, int list)
{
    useList(list);
    PlayerStore &store = window->store;
    const QString alias = store.PlayerAlias[Last][LastSlot];
    store.AliasCount[Last] = LastSlot;
    control<QAction>("mBrowse")->trigger();
    emit control<QComboBox>("cNames")->activated(Last);
    auto *aliases = control<QListWidget>("Balias");
    auto *newAlias = control<QLineEdit>("tAddNew");
    auto *add = control<QPushButton>("bAddAlias");
    auto *remove = control<QPushButton>("bRemove");
    waitForAnswer();
    for (auto _ : state) {
        state.PauseTiming();
        newAlias->setText(alias);
        state.ResumeTiming();
        add->click();
        waitForAnswer();
        state.PauseTiming();
        aliases->setCurrentItem(aliases->findItems(alias, Qt::MatchExactly).value(0));
        remove->click();
        waitForAnswer();
        state.ResumeTiming();
    }
    if (aliases->count() != LastSlot || store.AliasCount[Last] != LastSlot)
        state.SkipWithError("the alias list did not stay at 100");
}

// Each round puts the alias back (untimed), so every removal starts from 101.
void removeAliasFrom101(benchmark::State &state, int list)
{
    useList(list);
    control<QAction>("mBrowse")->trigger();
    emit control<QComboBox>("cNames")->activated(Last);
    auto *aliases = control<QListWidget>("Balias");
    auto *remove = control<QPushButton>("bRemove");
    auto *newAlias = control<QLineEdit>("tAddNew");
    auto *add = control<QPushButton>("bAddAlias");
    waitForAnswer();
    for (auto _ : state) {
        state.PauseTiming();
        const int row = aliases->count() / 2;
        const QString text = aliases->item(row)->text();
        aliases->setCurrentRow(row);
        waitForAnswer();
        state.ResumeTiming();
        remove->click();
        waitForAnswer();
        state.PauseTiming();
        newAlias->setText(text);
        add->click();
        waitForAnswer();
        state.ResumeTiming();
    }
    if (aliases->count() != PlayerStore::MaxAliases
        || window->store.AliasCount[Last] != PlayerStore::MaxAliases)
        state.SkipWithError("the alias list did not stay full");
}

// File > Save of the whole list, over the file the last round wrote. A list
// whose file would be larger than the program opens is not saved: the
// program says so instead.
void save(benchmark::State &state, int list)
{
    FileFormat format;
    if (writePlayers(*lists.at(list).store, format).size() > MaxFileSize) {
        state.SkipWithError("the list's file would be larger than the program opens");
        return;
    }
    useList(list);
    auto *save = control<QAction>("mSave");
    for (auto _ : state) {
        state.PauseTiming();
        window->store.DataChanged = true;
        state.ResumeTiming();
        save->trigger();
        waitForAnswer();
    }
    if (window->store.DataChanged)
        state.SkipWithError("the list was not saved");
}

// Each command on every list, one after the other, so that the table can set
// them side by side.
void registerCommands()
{
    const auto each = [](const std::string &command, auto run) {
        for (int list = 0; list < int(lists.size()); ++list)
            benchmark::RegisterBenchmark((command + '/' + lists[list].name).c_str(),
                                         [run, list](benchmark::State &state) { run(state, list); })
                ->Unit(benchmark::kMicrosecond);
    };
    const struct
    {
        const char *name;
        Field field;
    } fields[] = {{"Name", Field::Name}, {"Email", Field::Email}, {"Alias", Field::Alias}};
    for (const auto &field : fields) {
        for (const bool found : {true, false}) {
            each(std::string("Search") + field.name
                     + (found ? "FindingLastPlayers" : "FindingNothing"),
                 [field = field.field, found](benchmark::State &state, int list) {
                     search(state, list, field, found);
                 });
        }
    }
    each("BrowseRefillsPicker", browseRefillsPicker);
    each("OpenPicker", openPicker);
    each("PickPlayerWith101Aliases", pickPlayerWith101Aliases);
    each("QtLineEditShowsValue", qtLineEditShowsValue);
    each("AddPlayer", addPlayer);
    each("AddAliasTo100", addAliasTo100);
    each("RemoveAliasFrom101", removeAliasFrom101);
    each("Save", save);
}

// The usual console output, then each command's time on every list beside
// the first list's, as a ratio.
class SideBySide : public benchmark::ConsoleReporter
{
public:
    void ReportRuns(const std::vector<Run> &reports) override
    {
        ConsoleReporter::ReportRuns(reports);
        for (const Run &run : reports) {
            const std::string name = run.benchmark_name();
            const std::size_t slash = name.find('/');
            times[name.substr(0, slash)][name.substr(slash + 1)] = run.GetAdjustedRealTime();
            if (std::find(order.begin(), order.end(), name.substr(0, slash)) == order.end())
                order.push_back(name.substr(0, slash));
        }
    }

    void Finalize() override
    {
        ConsoleReporter::Finalize();
        std::printf("\n%-36s", "us (ratio to the first list)");
        for (const List &list : lists)
            std::printf("%22s", list.name);
        std::printf("\n");
        for (const std::string &command : order) {
            std::printf("%-36s", command.c_str());
            const auto &row = times[command];
            const auto base = row.find(lists.front().name);
            for (const List &list : lists) {
                const auto time = row.find(list.name);
                if (time == row.end() || base == row.end()) {
                    std::printf("%22s", "-");
                    continue;
                }
                char cell[32];
                std::snprintf(cell, sizeof cell, "%.0f (%.2fx)", time->second,
                              time->second / base->second);
                std::printf("%22s", cell);
            }
            std::printf("\n");
        }
    }

private:
    std::vector<std::string> order;
    std::map<std::string, std::map<std::string, double>> times;
};

} // namespace

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    QApplication::setFont(applicationFont());
    // Saving writes the list beside a folder of the benchmark's own.
    WorkFolder folder;
    if (!folder.isValid())
        return 1;
    auto owner = std::make_unique<fMain>();
    window = owner.get();
    lists.push_back({"short", makeStore(fullList())});
    lists.push_back(
        {"long-latin", makeStore(longFullList(QStringLiteral("Night Owl of the North")))});
    lists.push_back(
        {"long-greek", makeStore(longFullList(QStringLiteral("Νυχτερινή Κουκουβάγια του Βορρά")))});
    window->show();
    QApplication::processEvents();

    registerCommands();
    benchmark::Initialize(&argc, argv);
    SideBySide reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    return 0;
}
