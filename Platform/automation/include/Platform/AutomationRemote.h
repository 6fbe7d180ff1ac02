#pragma once
// Automation across processes.
//
// A server process exposes objects on one Unix domain socket in the user's automation folder
// (AutomationRuntimeDir), mode 0600; a connecting peer of another user id is refused.
// Registering a class links the name "class-<CLSID>" in that folder to the server's socket, so
// clients find the server that serves a class id.
//
// Every call a client makes runs on the server's UI thread: the UI loop watches each connection's
// socket (UiDispatcher::watchReadable) and runs its messages as they come, in order. The
// dispatcher current when a client connects serves it, and must outlive stop().
// Clients get proxies: IDispatch for any object, and the typed interface for described
// interfaces that name a typed proxy (InterfaceBuilder::proxy). Objects travel as
// handles; the server keeps an object while a client holds a proxy of it, and releases every
// object a client held when its connection closes (its event sinks are disconnected first).
//
// Objects a client hands to the server (event sinks, above all) are called one-way: the server's
// call returns at once, the client runs it on its connection's event thread, in order. So a
// client blocked in a call still receives events, and a sink may call the server.
//
// The server never waits for a client: replies and events that a client's socket does not take
// at once are queued for it; a client whose queue outgrows Options::maxQueuedBytes, or that
// reads none of it for Options::stallLimit, is disconnected.
//
// A client connection stays open while the AutomationClient or any proxy from it lives, or until
// disconnect(); calls on proxies of a closed connection fail with RPC_E_DISCONNECTED. A call whose
// server does not answer within the connection's call time-out fails with RPC_E_TIMEOUT and
// error information that says so; a late answer is dropped.

#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <sys/types.h>

#include "Platform/AutomationObject.h"

namespace Platform {

namespace detail {
class ServerLink;
struct ClientState;
} // namespace detail

// How long a client call waits for its answer unless set otherwise.
inline constexpr std::chrono::milliseconds kDefaultCallTimeout = std::chrono::minutes(5);

// Makes a new object of a class for a client.
using ClassFactory = std::function<HRESULT(Ptr<IUnknown>& object)>;

struct PeerCredentials {
    pid_t pid = 0;
    uid_t uid = 0;
    gid_t gid = 0;
};

// The credentials of the process at the other end of a connected Unix socket (SO_PEERCRED).
PLATFORM_API bool ReadPeerCredentials(int fd, PeerCredentials& peer);
// Whether a peer may talk to us: only our own user id.
PLATFORM_API bool PeerAllowed(const PeerCredentials& peer, uid_t self);

// The user's automation folder, created 0700 when missing: "$XDG_RUNTIME_DIR/plotara" when that
// variable holds an absolute path, else "plotara/run" in the user's cache folder
// ($XDG_CACHE_HOME, else ~/.cache), where no other user can create it first. E_ACCESSDENIED,
// with error information that names the folder and what is wrong, when it is not a private
// folder of ours.
PLATFORM_API HRESULT AutomationRuntimeDir(std::string& dir);
// Where the server of a class listens: "<runtime folder>/class-<CLSID>".
PLATFORM_API HRESULT ClassSocketPath(const Guid& clsid, std::string& path);

// Sets the call time-out of the connection `proxy` came from (every proxy of it); E_INVALIDARG
// when `proxy` is not a proxy of a server's object.
PLATFORM_API HRESULT SetCallTimeout(IUnknown* proxy, std::chrono::milliseconds timeout);

class PLATFORM_API AutomationServer {
public:
    struct Options {
        // The socket; empty: "server-<pid>" in the runtime folder.
        std::string socketPath;
        // Reads a new connection's peer credentials; empty: ReadPeerCredentials. Tests fake it.
        std::function<bool(int fd, PeerCredentials& peer)> credentials;
        // Replies and events a client has not read yet, at most; a client past it is
        // disconnected. Keep it above the largest reply a client may get.
        std::size_t maxQueuedBytes = 64u << 20;
        // A client that reads none of what is queued for it this long is disconnected.
        std::chrono::milliseconds stallLimit = std::chrono::seconds(20);
    };

    AutomationServer();
    explicit AutomationServer(Options options);
    // Stops the server (see stop()).
    ~AutomationServer();
    AutomationServer(const AutomationServer&) = delete;
    AutomationServer& operator=(const AutomationServer&) = delete;

    // Creates the socket and accepts connections.
    HRESULT start();
    // Closes every connection, releases every object held for clients, removes the socket and
    // the class links. Call it on the UI thread, or while the UI thread runs its loop.
    void stop();

    // Serves `clsid`: each client request makes a new object with `factory` (on the UI thread).
    // Links the class's socket name to this server (replacing an older link).
    HRESULT registerClass(const Guid& clsid, ClassFactory factory);
    void revokeClass(const Guid& clsid);

    const std::string& socketPath() const;
    std::size_t connectionCount() const;
    std::size_t refusedCount() const;
    // Objects held for clients (each exported object once).
    std::size_t exportedObjectCount() const;

private:
    struct Impl;
    std::unique_ptr<Impl> m;
};

class PLATFORM_API AutomationClient {
public:
    AutomationClient();
    ~AutomationClient();
    AutomationClient(AutomationClient&&) noexcept;
    AutomationClient& operator=(AutomationClient&&) noexcept;

    // Connects to a server socket and checks the server's user id. CO_E_SERVER_EXEC_FAILURE
    // when no server listens there, E_ACCESSDENIED when it refused us or is not ours,
    // RPC_E_TIMEOUT when it does not answer within `timeout`.
    HRESULT connect(const std::string& socketPath,
                    std::chrono::milliseconds timeout = std::chrono::seconds(10));
    // A new object of `clsid` served by the server, asked for `iid` (a typed proxy for described
    // interfaces with one, else the IDispatch proxy).
    HRESULT createInstance(const Guid& clsid, const Guid& iid, void** object);
    template <class I>
    HRESULT createInstance(const Guid& clsid, Ptr<I>& object)
    {
        if constexpr (requires { I::info(); })
            (void)I::info();
        object.reset();
        void* p = nullptr;
        const HRESULT hr = createInstance(clsid, I::iid, &p);
        if (Succeeded(hr))
            object = Ptr<I>::adopt(static_cast<I*>(p));
        return hr;
    }
    // Closes the connection now; every proxy from it fails from then on.
    void disconnect();
    bool isConnected() const;
    // How long each call of the connection's proxies waits for its answer (kDefaultCallTimeout
    // unless set); the same as SetCallTimeout on any of them.
    void setCallTimeout(std::chrono::milliseconds timeout);

private:
    std::shared_ptr<detail::ClientState> m_state;
};

} // namespace Platform
