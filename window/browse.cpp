// Browse/Edit panel: picking a player and editing its aliases and e-mail.
#include "entryrules.h"
#include "fmain.h"
#include "ui_fmain.h"

void fMain::appendPlayerNames()
{
    // One insertion for the whole list, so the picker updates once, not per
    // name. The first entry appended to an empty combo box becomes its
    // current one; the picker must show no entry picked.
    ui->cNames->addItems(QStringList(Store.PlayerName.begin(), Store.PlayerName.begin() + Store.RecordCount));
    ui->cNames->setCurrentIndex(-1);
}

void fMain::loadPlayer(int p)
{
    ui->Balias->clear();
    for (int s = 0; s < Store.AliasCount[p]; ++s)
        ui->Balias->addEntry(Store.PlayerAlias[p][s]);
    ui->tBemail->setText(Store.PlayerEmail[p]);
}

void fMain::cNames_Click(int index)
{
    // Entry i of the picker is player i.
    if (index < 0 || index >= Store.RecordCount)
        return;
    loadPlayer(index);
    Store.CurrentPlayer = index;
    playerShown = true;
}

void fMain::bAddAlias_Click()
{
    const QString alias = ui->tAddNew->text();
    if (!playerShown || alias.isEmpty())
        return;
    const int p = Store.CurrentPlayer;
    const int s = Store.AliasCount[p];
    if (!acceptAlias(this, alias, s))
        return;
    Store.PlayerAlias[p][s] = alias;
    Store.AliasCount[p] = std::int16_t(s + 1);
    ui->Balias->addEntry(alias);
    ui->tAddNew->clear();
    Store.DataChanged = true;
}

void fMain::tAddNew_KeyPress(int keyAscii)
{
    if (keyAscii == 13)
        bAddAlias_Click();
}

void fMain::bRemove_Click()
{
    // Before a pick or a search the list is empty, so nothing is selected.
    if (ui->Balias->selectedText().isEmpty())
        return;
    ui->Balias->removeSelected();
    const int n = ui->Balias->count();
    const int p = Store.CurrentPlayer;
    // The remaining aliases are stored in the list's order.
    for (int j = 0; j < n; ++j)
        Store.PlayerAlias[p][j] = ui->Balias->item(j)->text();
    Store.PlayerAlias[p][n] = QString();
    --Store.AliasCount[p];
    Store.DataChanged = true;
}

void fMain::tBemail_KeyUp()
{
    storeEmail();
}

void fMain::tBemail_Change()
{
    // A paste, a drop or the context menu's Delete or Undo changes the
    // e-mail without a key release; it reaches the store at once all the
    // same. Setting the box from code is no edit and does not come here.
    storeEmail();
}

void fMain::storeEmail()
{
    if (!playerShown)
        return;
    Store.PlayerEmail[Store.CurrentPlayer] = ui->tBemail->text();
    Store.DataChanged = true;
}
