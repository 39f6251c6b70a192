// SPDX-License-Identifier: MIT
// Search panel: finding a player by name, e-mail or alias.
#include "announcer.h"
#include "fmain.h"
#include "ui_fmain.h"

namespace {

enum class SearchMode { Name, Email, Alias };

// Whether the value, lowered, is the key. Each character is lowered as it is
// compared, so the compare stops at the first difference: lowering every value
// whole first made a search of the largest lists slow enough to notice
// (bench_commands). Below U+FFFF only U+0130 (İ) lowers to other than
// QChar::toLower gives. Qt's case-insensitive compare folds case, which is not
// lowering.
bool matches(const QString &value, const QString &key)
{
    for (qsizetype i = 0; i < value.size(); ++i) {
        const QChar c = value.at(i);
        if (c.isSurrogate() || c == u'\u0130')
            return value.toLower() == key;
        if (i == key.size() || c.toLower() != key.at(i))
            return false;
    }
    return value.size() == key.size();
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
        // The box shows it, but the focus is on the button.
        announcer->announce(ui->tSearch->text());
        return;
    }

    store.CurrentPlayer = found;
    playerShown = true;
    ui->tSearch->setText(tr("Found"));

    // On to the player found, filled in before the focus arrives, so that a
    // screen reader reads the player found where the focus lands.
    ui->cNames->clear();
    loadPlayer(found);
    appendPlayerNames();
    // The found player is shown by its text alone, with no entry picked.
    ui->cNames->setEditText(store.PlayerName[found]);
    showPanel(ui->fBrowse, ui->cNames);
    // After the focus has moved, which a screen reader tells first.
    announcer->announce(tr("Found %1").arg(store.PlayerName[found]));
}
