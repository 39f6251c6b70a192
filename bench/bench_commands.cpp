// SPDX-License-Identifier: MIT
// The heaviest case of each command on a full list (101 players with 101
// aliases each), driven through the window's own controls and timed inside
// the process. Every command should answer within a millisecond.
//   ./bench/bench_commands   (QT_QPA_PLATFORM=offscreen for no display)

#include "applicationfont.h"
#include "controls.h"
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

#include <memory>

namespace {

fMain *window = nullptr;
constexpr int Last = PlayerStore::MaxPlayers - 1;

template<typename T>
T *control(const char *name, CallSite where = CallSite::here())
{
    return ::control<T>(window, name, where);
}

void SearchAliasFindingNothing(benchmark::State &state)
{
    control<QAction>("mSearch")->trigger();
    control<QRadioButton>("oAlias")->setChecked(true);
    auto *box = control<QLineEdit>("tSearch");
    auto *search = control<QPushButton>("cSearch");
    for (auto _ : state) {
        box->setText(QStringLiteral("nobody has this alias"));
        search->click();
    }
    if (box->text() != QLatin1String("No Player Found"))
        state.SkipWithError("the search found someone");
}

// The last alias of the last player: the whole store is scanned, then the
// Browse/Edit panel is filled with that player's 101 aliases and the picker.
void SearchAliasFindingLastPlayer(benchmark::State &state)
{
    control<QAction>("mSearch")->trigger();
    control<QRadioButton>("oAlias")->setChecked(true);
    auto *box = control<QLineEdit>("tSearch");
    auto *search = control<QPushButton>("cSearch");
    const QString key = window->store.PlayerAlias[Last][PlayerStore::MaxAliases - 1].toUpper();
    for (auto _ : state) {
        box->setText(key);
        search->click();
    }
    if (window->store.CurrentPlayer != Last || control<QListWidget>("Balias")->count() != 101)
        state.SkipWithError("the search did not find the last player");
}

void BrowseRefillsPicker(benchmark::State &state)
{
    auto *browse = control<QAction>("mBrowse");
    for (auto _ : state)
        browse->trigger();
    if (control<QComboBox>("cNames")->count() != PlayerStore::MaxPlayers)
        state.SkipWithError("the picker is not full");
}

void PickPlayerWith101Aliases(benchmark::State &state)
{
    control<QAction>("mBrowse")->trigger();
    auto *picker = control<QComboBox>("cNames");
    for (auto _ : state)
        emit picker->activated(Last);
    if (control<QListWidget>("Balias")->count() != 101)
        state.SkipWithError("the alias list is not full");
}

// Each round puts the alias back (untimed), so every removal starts from 101.
void RemoveAliasFrom101(benchmark::State &state)
{
    control<QAction>("mBrowse")->trigger();
    emit control<QComboBox>("cNames")->activated(Last);
    auto *aliases = control<QListWidget>("Balias");
    auto *remove = control<QPushButton>("bRemove");
    auto *newAlias = control<QLineEdit>("tAddNew");
    auto *add = control<QPushButton>("bAddAlias");
    for (auto _ : state) {
        state.PauseTiming();
        const int row = aliases->count() / 2;
        const QString text = aliases->item(row)->text();
        aliases->setCurrentRow(row);
        state.ResumeTiming();
        remove->click();
        state.PauseTiming();
        newAlias->setText(text);
        add->click();
        state.ResumeTiming();
    }
    if (aliases->count() != 101 || window->store.AliasCount[Last] != 101)
        state.SkipWithError("the alias list did not stay full");
}

} // namespace

BENCHMARK(SearchAliasFindingNothing)->Unit(benchmark::kMicrosecond);
BENCHMARK(SearchAliasFindingLastPlayer)->Unit(benchmark::kMicrosecond);
BENCHMARK(BrowseRefillsPicker)->Unit(benchmark::kMicrosecond);
BENCHMARK(PickPlayerWith101Aliases)->Unit(benchmark::kMicrosecond);
BENCHMARK(RemoveAliasFrom101)->Unit(benchmark::kMicrosecond);

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    QApplication::setFont(applicationFont());
    auto owner = std::make_unique<fMain>();
    window = owner.get();
    addPlayers(window->store, fullList());
    window->show();
    QApplication::processEvents();

    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
