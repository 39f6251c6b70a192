// SPDX-License-Identifier: MIT
// A stand-in X session manager, as xsm or a desktop's session manager is to
// the programs of a session: it runs one program with SESSION_MANAGER set to
// itself and serves the session management protocol to every connection the
// program makes, until the program ends. A client's request for a global
// shutdown is a logout: every client is told to save, each one that asks may
// talk to the user, and the logout then goes on (Die) unless a client
// cancelled it (ShutdownCancelled). What it sees goes to standard error.
// Only clients on this machine's local socket are let in.
//
// Usage: standinsessionmanager <program> [its arguments]
#include <X11/ICE/ICElib.h>
#include <X11/SM/SMlib.h>

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char **environ;

namespace {

struct Client
{
    SmsConn sms = nullptr;
    // Told to save and not done yet.
    bool saving = false;
};

std::vector<std::unique_ptr<Client>> clients;
std::vector<IceConn> connections;
bool loggingOut = false;
int clientNumber = 0;

void note(const char *format, ...)
{
    va_list args;
    va_start(args, format);
    std::fputs("session manager: ", stderr);
    std::vfprintf(stderr, format, args);
    std::fputc('\n', stderr);
    va_end(args);
}

Bool localOnly(char *hostname)
{
    return hostname && std::strncmp(hostname, "local/", 6) == 0;
}

void toEveryClient(void (*message)(SmsConn))
{
    for (const auto &c : clients)
        message(c->sms);
}

Status registerClient(SmsConn sms, SmPointer, char *previousId)
{
    std::free(previousId);
    char *id = SmsGenerateClientID(sms);
    char fallback[32];
    if (!id)
        std::snprintf(fallback, sizeof fallback, "1standin%d", ++clientNumber);
    SmsRegisterClientReply(sms, id ? id : fallback);
    note("client registered");
    std::free(id);
    return 1;
}

void interactRequest(SmsConn sms, SmPointer, int)
{
    note("a client asks to talk to the user: granted");
    SmsInteract(sms);
}

void interactDone(SmsConn, SmPointer, Bool cancelShutdown)
{
    note("a client is done talking to the user%s", cancelShutdown ? " and cancels the logout" : "");
    if (cancelShutdown && loggingOut) {
        loggingOut = false;
        note("logout cancelled");
        toEveryClient(SmsShutdownCancelled);
    }
}

void saveYourselfRequest(SmsConn, SmPointer data, int saveType, Bool shutdown, int interactStyle,
                         Bool fast, Bool global)
{
    note("a client asks for a %s%s", global ? "global " : "", shutdown ? "logout" : "save");
    const bool anySaving =
        std::any_of(clients.begin(), clients.end(), [](const auto &c) { return c->saving; });
    if (anySaving)
        return;
    loggingOut = shutdown;
    for (const auto &c : clients) {
        if (!global && c.get() != data)
            continue;
        c->saving = true;
        SmsSaveYourself(c->sms, saveType, shutdown, interactStyle, fast);
    }
}

void phase2Request(SmsConn sms, SmPointer)
{
    SmsSaveYourselfPhase2(sms);
}

void saveYourselfDone(SmsConn, SmPointer data, Bool success)
{
    static_cast<Client *>(data)->saving = false;
    note("a client has saved%s", success ? "" : ", unsuccessfully");
    if (std::any_of(clients.begin(), clients.end(), [](const auto &c) { return c->saving; }))
        return;
    if (loggingOut) {
        loggingOut = false;
        note("logout goes on");
        toEveryClient(SmsDie);
    } else {
        toEveryClient(SmsSaveComplete);
    }
}

void forget(SmsConn sms)
{
    clients.erase(std::remove_if(clients.begin(), clients.end(),
                                 [sms](const auto &c) { return c->sms == sms; }),
                  clients.end());
}

void closeConnection(SmsConn sms, SmPointer, int count, char **reasons)
{
    SmFreeReasons(count, reasons);
    IceConn ice = SmsGetIceConnection(sms);
    forget(sms);
    SmsCleanUp(sms);
    IceSetShutdownNegotiation(ice, False);
    IceCloseConnection(ice);
    connections.erase(std::remove(connections.begin(), connections.end(), ice), connections.end());
}

void setProperties(SmsConn, SmPointer, int count, SmProp **properties)
{
    for (int i = 0; i < count; ++i)
        SmFreeProperty(properties[i]);
    std::free(properties);
}

void deleteProperties(SmsConn, SmPointer, int count, char **names)
{
    for (int i = 0; i < count; ++i)
        std::free(names[i]);
    std::free(names);
}

void getProperties(SmsConn sms, SmPointer)
{
    SmsReturnProperties(sms, 0, nullptr);
}

Status newClient(SmsConn sms, SmPointer, unsigned long *mask, SmsCallbacks *callbacks, char **)
{
    auto client = std::make_unique<Client>();
    client->sms = sms;
    *callbacks = {};
    callbacks->register_client = {registerClient, client.get()};
    callbacks->interact_request = {interactRequest, client.get()};
    callbacks->interact_done = {interactDone, client.get()};
    callbacks->save_yourself_request = {saveYourselfRequest, client.get()};
    callbacks->save_yourself_phase2_request = {phase2Request, client.get()};
    callbacks->save_yourself_done = {saveYourselfDone, client.get()};
    callbacks->close_connection = {closeConnection, client.get()};
    callbacks->set_properties = {setProperties, client.get()};
    callbacks->delete_properties = {deleteProperties, client.get()};
    callbacks->get_properties = {getProperties, client.get()};
    *mask = SmsRegisterClientProcMask | SmsInteractRequestProcMask | SmsInteractDoneProcMask
        | SmsSaveYourselfRequestProcMask | SmsSaveYourselfP2RequestProcMask
        | SmsSaveYourselfDoneProcMask | SmsCloseConnectionProcMask | SmsSetPropertiesProcMask
        | SmsDeletePropertiesProcMask | SmsGetPropertiesProcMask;
    clients.push_back(std::move(client));
    return 1;
}

// A connection that broke without closing: its client is gone.
void dropConnection(IceConn ice)
{
    for (const auto &c : clients) {
        if (SmsGetIceConnection(c->sms) == ice) {
            SmsConn sms = c->sms;
            forget(sms);
            SmsCleanUp(sms);
            break;
        }
    }
    IceSetShutdownNegotiation(ice, False);
    IceCloseConnection(ice);
    connections.erase(std::remove(connections.begin(), connections.end(), ice), connections.end());
}

} // namespace

int main(int argc, char *argv[])
{
    if (argc < 2) {
        std::fprintf(stderr, "usage: %s <program> [its arguments]\n", argv[0]);
        return 2;
    }
    char error[256] = "";
    if (!SmsInitialize("standin", "1", newClient, nullptr, localOnly, sizeof error, error)) {
        note("cannot start: %s", error);
        return 2;
    }
    int listenCount = 0;
    IceListenObj *listeners = nullptr;
    if (!IceListenForConnections(&listenCount, &listeners, sizeof error, error)) {
        note("cannot listen: %s", error);
        return 2;
    }
    for (int i = 0; i < listenCount; ++i)
        IceSetHostBasedAuthProc(listeners[i], localOnly);
    char *address = IceComposeNetworkIdList(listenCount, listeners);
    setenv("SESSION_MANAGER", address, 1);
    std::free(address);

    pid_t child = 0;
    if (posix_spawnp(&child, argv[1], nullptr, nullptr, argv + 1, environ) != 0) {
        note("cannot start %s", argv[1]);
        return 2;
    }
    for (;;) {
        int status = 0;
        if (waitpid(child, &status, WNOHANG) == child) {
            IceFreeListenObjs(listenCount, listeners);
            return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
        }
        std::vector<pollfd> watched;
        for (int i = 0; i < listenCount; ++i)
            watched.push_back({IceGetListenConnectionNumber(listeners[i]), POLLIN, 0});
        for (IceConn ice : connections)
            watched.push_back({IceConnectionNumber(ice), POLLIN, 0});
        if (poll(watched.data(), watched.size(), 50) <= 0)
            continue;
        // A message may close its connection, and a new one joins the list:
        // the list is walked as it was when polled.
        const std::vector<IceConn> polled = connections;
        for (int i = 0; i < listenCount; ++i) {
            if (!(watched[i].revents & POLLIN))
                continue;
            IceAcceptStatus accepted;
            if (IceConn ice = IceAcceptConnection(listeners[i], &accepted))
                connections.push_back(ice);
        }
        for (size_t i = 0; i < polled.size(); ++i) {
            if (!(watched[listenCount + i].revents & (POLLIN | POLLHUP | POLLERR)))
                continue;
            if (std::find(connections.begin(), connections.end(), polled[i]) == connections.end())
                continue;
            if (IceProcessMessages(polled[i], nullptr, nullptr) == IceProcessMessagesIOError)
                dropConnection(polled[i]);
        }
    }
}
