// SPDX-License-Identifier: MIT
// Starts Kelvorne Player Tracker from the desktop menu in a folder of its own: a menu starts in
// the home folder, and the list, kept beside the start folder, would go where the user cannot
// write. It lands in ${XDG_DATA_HOME:-~/.local/share}/kelvorne-tracker/listdata.dat instead.
// A start from the menu has no terminal, so failures are told in a window too.
#include "applicationfont.h"
#include "programicon.h"

#include <QApplication>
#include <QMessageBox>

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <system_error>
#include <vector>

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

// Why the last system call failed.
QString lastError()
{
    return reason(std::error_code(errno, std::generic_category()));
}

int fail(char *programName, const QString &message)
{
    std::fprintf(stderr, "%s: %s\n", programName, qPrintable(message));
    // The desktop knows the window as the program's own, by the name it
    // was started as (X11's window class) and by the program's entry.
    char name[] = KELVORNE_PROGRAM;
    int argc = 1;
    char *qtArgv[] = {name, nullptr};
    QApplication app(argc, qtArgv);
    QGuiApplication::setDesktopFileName(QStringLiteral(KELVORNE_APP_ID));
    QApplication::setWindowIcon(programIcon());
    QApplication::setFont(applicationFont());
    QMessageBox::critical(
        nullptr, QCoreApplication::translate("Launcher", "Kelvorne Player Tracker"), message);
    return 1;
}

// The list and the folders it is kept in must stay the ones the user has:
// each folder on the real path belongs to the user or to root, and one that
// others may write is sticky, so that they can neither rename nor replace
// what the user keeps in it. The last folders, the ones the program runs in
// and keeps its list in, are the user's alone. Gives why not, or nothing.
QString untrusted(const fs::path &realPath, size_t ownFolders)
{
    const uid_t user = ::geteuid();
    std::vector<fs::path> folders;
    fs::path folder;
    for (const fs::path &part : realPath)
        folders.push_back(folder /= part);
    for (size_t i = 0; i < folders.size(); ++i) {
        struct stat status;
        if (::lstat(folders[i].c_str(), &status) != 0)
            return lastError();
        const bool own = i + ownFolders >= folders.size();
        if (status.st_uid != user && (own || status.st_uid != 0))
            return QCoreApplication::translate("Launcher", "\"%1\" belongs to another user")
                .arg(native(folders[i]));
        // A folder's group bits are also the most its access list grants anyone.
        const bool othersWrite = status.st_mode & (S_IWGRP | S_IWOTH);
        if (othersWrite && (own || !(status.st_mode & S_ISVTX)))
            return QCoreApplication::translate("Launcher", "others may write in \"%1\"")
                .arg(native(folders[i]));
    }
    return {};
}

// Makes the folders of the path that are missing, private whatever the
// umask, each only inside a folder that passes the checks above.
QString makeFolders(const fs::path &path, size_t ownFolders)
{
    const auto parts = size_t(std::distance(path.begin(), path.end()));
    fs::path folder;
    size_t depth = 0;
    for (const fs::path &part : path) {
        const fs::path parent = folder;
        folder /= part;
        ++depth;
        struct stat status;
        if (::stat(folder.c_str(), &status) == 0)
            continue; // checked on the real path once entered
        if (errno != ENOENT)
            return lastError();
        std::error_code error;
        const fs::path realParent = fs::canonical(parent, error);
        if (error)
            return reason(error);
        const size_t parentDepth = depth - 1;
        const size_t own = parentDepth + ownFolders > parts ? parentDepth + ownFolders - parts : 0;
        if (const QString problem = untrusted(realParent, own); !problem.isEmpty())
            return problem;
        if (::mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST)
            return lastError();
    }
    return {};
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

    // The folder the program runs in, and the one above it that holds the
    // list.
    constexpr size_t OwnFolders = 2;
    QString problem = makeFolders(folder, OwnFolders);
    if (problem.isEmpty() && ::chdir(folder.c_str()) != 0)
        problem = lastError();
    std::error_code error;
    if (problem.isEmpty()) {
        // The program finds its list by this path.
        const fs::path here = fs::current_path(error);
        problem = error ? reason(error) : untrusted(here, OwnFolders);
    }
    if (!problem.isEmpty())
        return fail(argv[0],
                    QCoreApplication::translate(
                        "Launcher", "The folder for the player list, \"%1\", cannot be used: %2.")
                        .arg(native(folder), problem));

    // The program lies beside the launcher's real file, wherever a link to
    // the launcher is; it gets no arguments, as it takes none.
    const fs::path program =
        fs::read_symlink("/proc/self/exe", error).parent_path() / KELVORNE_PROGRAM;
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
