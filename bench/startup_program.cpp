// SPDX-License-Identifier: MIT
// The program's own start-up, step for step as app/main.cpp does it, ending
// once the window has been painted.
#include "applicationfont.h"
#include "endsignals.h"
#include "exitwhenpainted.h"
#include "fmain.h"
#include "listowner.h"
#include "logouthold.h"
#include "programicon.h"
#include "translations.h"

#include <QApplication>

int main(int argc, char *argv[])
{
    const QString startupId = qEnvironmentVariable("DESKTOP_STARTUP_ID");
    const QString activationToken = qEnvironmentVariable("XDG_ACTIVATION_TOKEN");
    QApplication app(argc, argv);
    ListOwner owner;
    if (owner.claim(dataFileNativePath(), startupId, activationToken) == ListOwner::Claim::Raised)
        return 0;
    QApplication::setFont(applicationFont());
    loadTranslations();
    fMain window;
    owner.setWindow(&window);
    setIconAfterFirstFrame(&window);
    EndSignals endSignals;
    QObject::connect(&endSignals, &EndSignals::received, &window, &fMain::endSignal_Received);
    LogoutHold logoutHold(&window, [&window] { return window.store.DataChanged; });
    window.fMain_Load();
    ExitWhenPainted exitWhenPainted;
    window.installEventFilter(&exitWhenPainted);
    window.show();
    return app.exec();
}
