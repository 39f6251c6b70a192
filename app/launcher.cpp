// SPDX-License-Identifier: MIT
// Starts Kelvorne Player Tracker from the desktop menu in a folder of its own: a menu starts in
// the home folder, and the list, kept beside the start folder, would go where the user cannot
// write. It lands in ${XDG_DATA_HOME:-~/.local/share}/kelvorne-tracker/listdata.dat instead.
// A start from the menu has no terminal, so failures are told in a window too.
#include "applicationfont.h"
#include "programicon.h"

#include <QApplication>
#include <QMessageBox>

#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <system_error>

namespace fs = std::filesystem;

namespace {

QString native(const fs::path &path)
{
    return QString::fromStdString(path.string());
}

QString reason(const std::error_code &error)
{
    return QString::fromLocal8Bit(error.message());
}

int fail(char *programName, const QString &message)
{
    std::fprintf(stderr, "%s: %s\n", programName, qPrintable(message));
    int argc = 1;
    QApplication app(argc, &programName);
    // The desktop knows the window by the program's entry, as it knows the
    // program's own window.
    QGuiApplication::setDesktopFileName(QStringLiteral(KELVORNE_APP_ID));
    QApplication::setWindowIcon(programIcon());
    QApplication::setFont(applicationFont());
    QMessageBox::critical(
        nullptr, QCoreApplication::translate("Launcher", "Kelvorne Player Tracker"), message);
    return 1;
}

} // namespace

int main(int, char *argv[])
{
    // A relative XDG_DATA_HOME is not valid and is ignored.
    const char *dataHome = std::getenv("XDG_DATA_HOME");
    const char *home = std::getenv("HOME");
    fs::path data;
    if (dataHome && dataHome[0] == '/')
        data = dataHome;
    else if (home && home[0] != '\0')
        data = fs::path(home) / ".local/share";
    else
        return fail(argv[0],
                    QCoreApplication::translate(
                        "Launcher",
                        "The player list's folder cannot be found: neither HOME nor "
                        "XDG_DATA_HOME is set."));
    const fs::path folder = data / "kelvorne-tracker/list";

    std::error_code error;
    fs::create_directories(folder, error);
    if (!error)
        fs::current_path(folder, error);
    if (error)
        return fail(argv[0],
                    QCoreApplication::translate(
                        "Launcher", "The folder for the player list, \"%1\", cannot be used: %2.")
                        .arg(native(folder), reason(error)));

    // The program lies beside the launcher's real file, wherever a link to
    // the launcher is; it gets no arguments, as it takes none.
    const fs::path program =
        fs::read_symlink("/proc/self/exe", error).parent_path() / "kelvorne-tracker";
    if (!error) {
        const std::string file = program.string();
        char *const programArgs[] = {const_cast<char *>(file.c_str()), nullptr};
        execv(file.c_str(), programArgs);
        error = std::error_code(errno, std::generic_category());
    }
    return fail(
        argv[0],
        QCoreApplication::translate("Launcher", "The program \"%1\" could not be started: %2.")
            .arg(native(program), reason(error)));
}
