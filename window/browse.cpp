// SPDX-License-Identifier: MIT
// Browse/Edit panel: picking a player and editing its aliases and e-mail.
#include "entryrules.h"
#include "fmain.h"
#include "ui_fmain.h"

#include <QSignalBlocker>

void fMain::appendPlayerNames()
{
    // One insertion for the whole list, so the picker updates once, not per
    // name. The first entry appended to an empty combo box becomes its
    // current one; the picker must show no entry picked.
    ui->cNames->addItems(
        QStringList(store.PlayerName.begin(), store.PlayerName.begin() + store.RecordCount));
    ui->cNames->setCurrentIndex(-1);
}

void fMain::loadPlayer(int p)
{
    ui->Balias->clear();
    for (int s = 0; s < store.AliasCount[p]; ++s)
        ui->Balias->addEntry(store.PlayerAlias[p][s]);
    // Showing the player's e-mail is no edit of it.
    const QSignalBlocker showing(ui->tBemail);
    ui->tBemail->setText(store.PlayerEmail[p]);
}

void fMain::cNames_Click(int index)
{
    // Entry i of the picker is player i.
    if (index < 0 || index >= store.RecordCount)
        return;
    loadPlayer(index);
    store.CurrentPlayer = index;
    playerShown = true;
}

void fMain::bAddAlias_Click()
{
    const QString alias = ui->tAddNew->text();
    if (!playerShown || alias.isEmpty())
        return;
    const int p = store.CurrentPlayer;
    const int s = store.AliasCount[p];
    if (!acceptAlias(this, alias, s))
        return;
    store.PlayerAlias[p][s] = alias;
    store.AliasCount[p] = std::int16_t(s + 1);
    ui->Balias->addEntry(alias);
    ui->tAddNew->clear();
    store.DataChanged = true;
}

void fMain::tAddNew_KeyPress(int keyAscii)
{
    if (keyAscii == EnterKey)
        bAddAlias_Click();
}

void fMain::bRemove_Click()
{
    // Before a pick or a search the list is empty, so nothing is selected.
    if (ui->Balias->selectedText().isEmpty())
        return;
    ui->Balias->removeSelected();
    const int n = ui->Balias->count();
    const int p = store.CurrentPlayer;
    // The remaining aliases are stored in the list's order.
    for (int j = 0; j < n; ++j)
        store.PlayerAlias[p][j] = ui->Balias->item(j)->text();
    store.PlayerAlias[p][n] = QString();
    --store.AliasCount[p];
    store.DataChanged = true;
}

void fMain::tBemail_KeyUp()
{
    storeEmail();
}

void fMain::tBemail_Change()
{
    // A paste, a drop, the context menu, an input method or assistive
    // technology (a screen reader or voice control setting the box's text)
    // changes the e-mail without a key release; it reaches the store at once
    // all the same. Only the program's own settings of the box are kept from
    // coming here (loadPlayer).
    storeEmail();
}

void fMain::storeEmail()
{
    if (!playerShown)
        return;
    store.PlayerEmail[store.CurrentPlayer] = ui->tBemail->text();
    store.DataChanged = true;
}
