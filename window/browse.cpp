// Browse/Edit panel: picking a player and editing its aliases and e-mail.
#include "fmain.h"

void fMain::cNames_Click(int) { }
void fMain::bAddAlias_Click() { }
void fMain::tAddNew_KeyPress(int) { }
void fMain::bRemove_Click() { }
void fMain::tBemail_KeyUp() { }
