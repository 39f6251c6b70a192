// SPDX-License-Identifier: MIT
// Search panel: finding a player by name, e-mail or alias.
#include "fmain.h"
#include "ui_fmain.h"

namespace {

enum class SearchMode { Name, Email, Alias };

// Lowering maps each character on its own, so a lowered value begins with its
// first characters lowered, and those alone tell almost every value from the
// key. Lowering all of every value took 0.6 s a search on 101 players with
// 101 aliases of 6,000 characters.
constexpr qsizetype HeadLength = 32;

// Whether the value, lowered, is the key. Comparing without regard to case
// would not do: Qt folds case there, and folding is not lowering (ς and σ
// fold alike but lower apart, and İ lowers to two characters).
bool matches(const QString &value, const QString &key)
{
    if (value.size() <= HeadLength)
        return value.toLower() == key;
    // A character beyond U+FFFF is lowered whole: half of one can come out
    // as U+FFFD.
    const qsizetype head = value.at(HeadLength).isLowSurrogate() ? HeadLength + 1 : HeadLength;
    return key.startsWith(value.first(head).toLower()) && value.toLower() == key;
}

} // namespace

void fMain::tSearch_GotFocus()
{
    ui->tSearch->clear();
}

void fMain::cSearch_Click()
{
    // Read once: the result texts written below must not change the key.
    const QString key = ui->tSearch->text().toLower();

    SearchMode mode = SearchMode::Alias;
    if (ui->oName->isChecked())
        mode = SearchMode::Name;
    else if (ui->oEmail->isChecked())
        mode = SearchMode::Email;

    // Whole values only, lower-cased on both sides; the first match in
    // player order (then slot order) wins.
    int found = -1;
    for (int p = 0; p < store.RecordCount && found < 0; ++p) {
        switch (mode) {
        case SearchMode::Name:
            if (matches(store.PlayerName[p], key))
                found = p;
            break;
        case SearchMode::Email:
            if (matches(store.PlayerEmail[p], key))
                found = p;
            break;
        case SearchMode::Alias:
            for (int s = 0; s < store.AliasCount[p]; ++s) {
                if (matches(store.PlayerAlias[p][s], key)) {
                    found = p;
                    break;
                }
            }
            break;
        }
    }

    if (found < 0) {
        ui->tSearch->setText(tr("No Player Found"));
        return;
    }

    store.CurrentPlayer = found;
    playerShown = true;
    ui->tSearch->setText(tr("Found"));

    // On to the player found.
    showPanel(ui->fBrowse, ui->cNames);

    ui->cNames->clear();
    loadPlayer(found);
    appendPlayerNames();
    // The found player is shown by its text alone, with no entry picked.
    ui->cNames->setEditText(store.PlayerName[found]);
}
