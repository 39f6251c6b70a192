// SPDX-License-Identifier: MIT

#include "applicationfont.h"
#include "endsignals.h"
#include "fmain.h"
#include "listowner.h"
#include "logouthold.h"
#include "programicon.h"
#include "translations.h"

#include <QApplication>

int main(int, char *argv[])
{
    // The program takes no command line. Qt gets its name alone, so that no
    // argument of Qt's own (-reverse, -qwindowgeometry, -style, ...) can
    // change the window.
    int qtArgc = 1;
    // The desktop's notice of this start, which Qt takes from the
    // environment as it starts under X11.
    const QString startupId = qEnvironmentVariable("DESKTOP_STARTUP_ID");
    const QString activationToken = qEnvironmentVariable("XDG_ACTIVATION_TOKEN");
    QApplication app(qtArgc, argv);
    // A second start on the same list only brings the first one's window to
    // the front; the list is not read.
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
    // Every command that changes the list sets DataChanged.
    LogoutHold logoutHold(&window, [&window] { return window.store.DataChanged; });
    window.fMain_Load();
    window.show();
    return app.exec();
}
