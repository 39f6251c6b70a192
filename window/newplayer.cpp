// SPDX-License-Identifier: MIT
// New Player panel: the pending alias list and adding a player.
#include "announcer.h"
#include "entryrules.h"
#include "fmain.h"
#include "ui_fmain.h"

#include <QMessageBox>

void fMain::cAdd_Click()
{
    const QString alias = ui->tAlias->text();
    if (alias.isEmpty())
        return;
    if (!acceptAlias(this, alias, ui->lbAlias->count()))
        return;
    ui->lbAlias->addEntry(alias);
    ui->tAlias->clear();
    store.DataChanged = true;
}

void fMain::tAlias_KeyPress(int keyAscii)
{
    if (keyAscii == EnterKey)
        cAdd_Click();
}

void fMain::cRemoveAlias_Click()
{
    if (ui->lbAlias->selectedText().isEmpty())
        return;
    ui->lbAlias->removeSelected();
    store.DataChanged = true;
}

void fMain::cAddPlayer_Click()
{
    const QString name = ui->tName->text();

    bool found = false;
    for (int i = 0; i < store.RecordCount; ++i) {
        if (name == store.PlayerName[i]) {
            QMessageBox(QMessageBox::NoIcon, tr("Player Found"), tr("Name already in database."),
                        QMessageBox::Ok, this)
                .exec();
            found = true;
        }
    }
    if (found)
        return;

    if (name.isEmpty()) {
        QMessageBox(QMessageBox::NoIcon, tr("No Name"), tr("Please enter a name."), QMessageBox::Ok,
                    this)
            .exec();
        return;
    }

    if (store.RecordCount >= PlayerStore::MaxPlayers) {
        QMessageBox::warning(this, tr("Player List Full"),
                             tr("The player list is full: it holds %1 players, the most it "
                                "can keep. This player was not added.")
                                 .arg(PlayerStore::MaxPlayers));
        return;
    }

    store.DataChanged = true;
    const int n = store.RecordCount;
    store.PlayerName[n] = name;
    if (ui->tEmail->text().isEmpty())
        ui->tEmail->setText(QStringLiteral("No Email"));
    store.PlayerEmail[n] = ui->tEmail->text();
    // The pending list never holds more than a player's alias slots.
    const int count = ui->lbAlias->count();
    for (int k = 0; k < count; ++k)
        store.PlayerAlias[n][k] = ui->lbAlias->item(k)->text();
    store.AliasCount[n] = std::int16_t(count);
    store.RecordCount = n + 1;

    ui->lbAlias->clear();
    ui->tName->clear();
    ui->tEmail->clear();
    ui->tAlias->clear();
    // Ready for the next player.
    ui->tName->setFocus();
    announcer->announce(tr("Player %1 added.").arg(name));
}
