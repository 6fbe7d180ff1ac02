#include "Platform/AutomationRemote.h"

#include <sys/socket.h>
#include <sys/un.h>
#include <thread>
#include <unistd.h>

#include "AutomationSocket.h"
#include "ClientLink.h"
#include "RemoteObject.h"

namespace Platform {

namespace detail {

// One client connection: its socket, its protocol end, the reader and the event thread. Owned
// by the AutomationClient and by every proxy from it.
struct ClientState {
    std::shared_ptr<Socket> socket;
    std::shared_ptr<ClientLink> link;
    std::thread reader;
    std::thread events;

    ~ClientState()
    {
        socket->shutdown();
        link->close();
        // The last reference may go on one of the connection's own threads (a sink dropping the
        // last proxy): that thread is let go, it holds what it uses.
        const std::thread::id self = std::this_thread::get_id();
        for (std::thread* t : {&reader, &events}) {
            if (!t->joinable())
                continue;
            if (t->get_id() == self)
                t->detach();
            else
                t->join();
        }
    }
};

} // namespace detail

AutomationClient::AutomationClient() = default;
AutomationClient::~AutomationClient() = default;
AutomationClient::AutomationClient(AutomationClient&&) noexcept = default;
AutomationClient& AutomationClient::operator=(AutomationClient&&) noexcept = default;

HRESULT AutomationClient::connect(const std::string& socketPath, std::chrono::milliseconds timeout)
{
    m_state.reset();
    sockaddr_un addr{};
    if (socketPath.empty() || socketPath.size() >= sizeof addr.sun_path)
        return E_INVALIDARG;
    addr.sun_family = AF_UNIX;
    socketPath.copy(addr.sun_path, socketPath.size());
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return E_FAIL;
    if (::connect(fd, reinterpret_cast<const sockaddr*>(&addr), sizeof addr) != 0) {
        ::close(fd);
        return CO_E_SERVER_EXEC_FAILURE;
    }
    // The server must be ours as well.
    PeerCredentials peer;
    if (!ReadPeerCredentials(fd, peer) || !PeerAllowed(peer, ::geteuid())) {
        ::close(fd);
        return E_ACCESSDENIED;
    }

    auto state = std::make_shared<detail::ClientState>();
    // Callers wait for their replies in the socket's reads.
    state->socket = std::make_shared<detail::Socket>(fd, true);
    state->link = std::make_shared<detail::ClientLink>(state->socket);
    state->link->setOwner(state);
    state->reader = std::thread([link = state->link] {
        while (link->readWhenReady()) {
        }
        link->close();
    });
    state->events = std::thread([link = state->link] {
        detail::Event e;
        while (link->nextEvent(e)) {
            try {
                e.target->Invoke(e.id, Guid{}, e.kind, e.args, nullptr, nullptr);
            } catch (...) {
                // A sink's failure is its own; the connection goes on.
            }
            e = detail::Event{};
        }
    });
    const HRESULT hr = state->link->hello(timeout);
    if (Failed(hr))
        return hr;
    m_state = std::move(state);
    return S_OK;
}

HRESULT AutomationClient::createInstance(const Guid& clsid, const Guid& iid, void** object)
{
    if (!object)
        return E_POINTER;
    *object = nullptr;
    if (!m_state)
        return RPC_E_DISCONNECTED;
    return m_state->link->create(clsid, iid, object);
}

void AutomationClient::disconnect()
{
    if (!m_state)
        return;
    m_state->socket->shutdown();
    m_state->link->close();
    m_state.reset();
}

bool AutomationClient::isConnected() const
{
    return m_state && !m_state->link->isClosed();
}

void AutomationClient::setCallTimeout(std::chrono::milliseconds timeout)
{
    if (m_state)
        m_state->link->setCallTimeout(timeout);
}

HRESULT SetCallTimeout(IUnknown* proxy, std::chrono::milliseconds timeout)
{
    if (!proxy)
        return E_POINTER;
    void* p = nullptr;
    if (Failed(proxy->QueryInterface(detail::RemoteObject::iid, &p)))
        return E_INVALIDARG;
    Ptr<detail::RemoteObject> remote = Ptr<detail::RemoteObject>::adopt(static_cast<detail::RemoteObject*>(p));
    if (remote->link()->isServer())
        return E_INVALIDARG;
    static_cast<detail::ClientLink*>(remote->link())->setCallTimeout(timeout);
    return S_OK;
}

} // namespace Platform
