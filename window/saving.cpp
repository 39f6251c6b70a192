// Saving, quitting and closing.
#include "fmain.h"

#include <QCloseEvent>

void fMain::mSave_Click() { }
void fMain::mQuit_Click() { }
bool fMain::OfferToSave() { return true; }
void fMain::closeEvent(QCloseEvent *event) { event->accept(); }
