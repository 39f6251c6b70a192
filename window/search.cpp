// Search panel: finding a player by name, e-mail or alias.
#include "fmain.h"

void fMain::tSearch_GotFocus() { }
void fMain::cSearch_Click() { }
