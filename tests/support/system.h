// SPDX-License-Identifier: MIT

#pragma once

// What a test changes of its own process and of the file systems, each for
// as long as an object lives: the rights the file system checks, a small file
// system of its own, the largest file it may write, the time it may take.
#include <QByteArray>
#include <QList>
#include <QString>
#include <QtGlobal>

#include <functional>

#include <sys/resource.h>
#include <sys/types.h>

// Root passes every permission check. While this lives, the file system
// checks the test thread's access as the user nobody, so that a refusal can
// be seen; for a user other than root nothing changes.
class WithoutRootRights
{
public:
    WithoutRootRights();
    ~WithoutRootRights();
    Q_DISABLE_COPY_MOVE(WithoutRootRights)

    // Whether the file system now checks as a user without root's rights.
    bool isValid() const { return valid; }

    static constexpr uid_t Nobody = 65534;
    static constexpr gid_t NoGroup = 65534;

private:
    bool dropped = false;
    bool valid = false;
};

// A small tmpfs mounted at the folder (made if missing), unmounted when this
// goes. It is mounted in a mount namespace of the test process's own, entered
// once, so that nothing stays mounted on the system should the test die.
// Needs root.
class TmpfsMount
{
public:
    TmpfsMount(const QString &folder, const char *options);
    ~TmpfsMount();
    Q_DISABLE_COPY_MOVE(TmpfsMount)

    bool isMounted() const { return mounted; }
    // Mounts it again with other flags (MS_RDONLY, or 0 for writable).
    bool remount(unsigned long flags);

private:
    const QByteArray folder;
    bool mounted = false;
};

// Writes of more than the given bytes fail, as on a file system at its quota.
class FileSizeLimit
{
public:
    explicit FileSizeLimit(rlim_t bytes);
    ~FileSizeLimit();
    Q_DISABLE_COPY_MOVE(FileSizeLimit)

    bool isValid() const { return valid; }

private:
    rlimit previous {};
    bool valid = false;
};

// Ends the test process should it block, on what lies at the data path for
// instance, rather than hang the suite.
class Deadline
{
public:
    explicit Deadline(unsigned seconds);
    ~Deadline();
    Q_DISABLE_COPY_MOVE(Deadline)
};

// For as long as this lives, the file system checks the test thread's access
// as the given user and group, as WithoutRootRights does; root's other groups
// stay, so the files such a test makes belong to another group. Needs root.
class AsUser
{
public:
    AsUser(uid_t user, gid_t group);
    ~AsUser();
    Q_DISABLE_COPY_MOVE(AsUser)

    bool isValid() const { return valid; }

private:
    bool valid = false;
};

// What that user reads at the path, or "<no access>" where the file system
// keeps the user out. Needs root.
QByteArray readAs(uid_t user, const QString &path);

// A user as a program of theirs runs: their own group and the further
// groups they belong to.
struct LocalUser
{
    uid_t user;
    gid_t group;
    QList<gid_t> groups;
};
// Runs the work in a child process that is that user through and through,
// with no root rights left, as the program runs when the user starts it,
// and gives what the work returned, or "<not run>". The test process stays
// root. Needs root.
QByteArray runAs(const LocalUser &who, const std::function<QByteArray()> &work);
// What that user reads at the path, or "<no access>".
QByteArray readAs(const LocalUser &who, const QString &path);

// POSIX access lists, as the file system keeps them in the extended attribute
// "system.posix_acl_access" (or, for a folder's default list,
// "system.posix_acl_default"): a version, then tag, rights and id for each
// entry, in the order of the tags.
struct AccessEntry
{
    enum Tag : quint16 { Owner = 1, User = 2, OwningGroup = 4, Group = 8, Mask = 16, Others = 32 };
    Tag tag;
    quint16 rights; // 4 read, 2 write, 1 execute
    quint32 id = 0xffffffff;
};
QByteArray accessList(const QList<AccessEntry> &entries);
// Sets or reads the list of a file, or a folder's default list; reads give
// nothing where there is none.
bool setAccessList(const QString &path, const QByteArray &list, bool folderDefault = false);
QByteArray accessListOf(const QString &path);
