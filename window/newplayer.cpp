// New Player panel: the pending alias list and adding a player.
#include "fmain.h"

void fMain::cAdd_Click() { }
void fMain::tAlias_KeyPress(int) { }
void fMain::cRemoveAlias_Click() { }
void fMain::cAddPlayer_Click() { }
