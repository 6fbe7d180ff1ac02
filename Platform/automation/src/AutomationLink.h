#pragma once
// One automation connection, either end, without its socket: turns received frames into calls
// and calls into frames. The server's end runs each message on the UI thread.

#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>
#include <vector>

#include "WireCodec.h"

namespace Platform::detail {

class RemoteObject;

// An event for the client's event thread.
struct Event {
    Ptr<IDispatch> target;
    DISPID id = 0;
    InvokeKind kind = InvokeKind::Method;
    std::vector<Variant> args;
};

class Link : public std::enable_shared_from_this<Link> {
public:
    enum class Role { Server, Client };
    using Output = std::function<bool(std::string_view frame)>;
    using Factory = std::function<HRESULT(const Guid& clsid, Ptr<IDispatch>& object)>;

    Link(Role role, Output output, Factory factory = {});
    ~Link();

    Role role() const { return m_role; }
    // Bytes from the peer; false when the connection must close.
    bool receive(const void* data, std::size_t size);
    // Fails the calls in progress, drops undelivered events, disconnects the peer's sinks and
    // releases every object held for the peer. The server's end calls it on the UI thread.
    void close();
    bool isClosed() const { return m_closed.load(std::memory_order_acquire); }
    std::size_t exportedCount() const;

    // ---- client end ----
    // Keeps the connection's owner alive while proxies live.
    void setOwner(std::weak_ptr<void> owner) { m_owner = std::move(owner); }
    std::shared_ptr<void> owner() const { return m_owner.lock(); }
    HRESULT hello(std::chrono::milliseconds timeout);
    HRESULT create(const Guid& clsid, const Guid& iid, void** object);
    HRESULT query(std::uint64_t handle, const Guid& iid);
    HRESULT names(std::uint64_t handle, const Guid& iid, std::string_view name, DISPID* id);
    HRESULT call(std::uint64_t handle, const Guid& iid, DISPID id, InvokeKind kind,
                 std::vector<Variant>& args, Variant* result, ErrorInfo* error);
    HRESULT advise(std::uint64_t handle, const Guid& events, IDispatch* sink, std::uint32_t* cookie);
    HRESULT unadvise(std::uint64_t handle, const Guid& events, std::uint32_t cookie);
    // Waits for the next event; false once the connection closed.
    bool nextEvent(Event& e);

    // ---- server end ----
    // Sends a one-way call to a client object.
    HRESULT event(std::uint64_t handle, DISPID id, InvokeKind kind, const std::vector<Variant>& args);

    // ---- proxies ----
    void proxyDied(RemoteObject* proxy);

private:
    struct Reply {
        HRESULT hr = S_OK;
        Variant result;
        std::vector<std::pair<std::uint32_t, Variant>> outs;
        bool hasError = false;
        ErrorInfo error;
    };
    struct Pending {
        std::uint32_t id = 0;
        std::size_t argCount = 0;
        bool done = false;
        Reply reply;
    };
    struct Export {
        Ptr<IDispatch> object;
        IUnknown* identity = nullptr;
        std::uint64_t refs = 0;
    };
    struct Advised {
        Ptr<IConnectionPointContainer> container;
        Guid events;
        std::uint32_t cookie = 0;
    };
    class Codec;
    friend class Codec;

    bool handleServer(std::string_view body);
    bool handleClient(std::string_view body);
    bool readReply(wire::In& in);
    bool sendReply(std::uint32_t call, Reply& reply);
    bool send(const std::string& frame);
    HRESULT request(wire::Msg type, std::size_t argCount,
                    const std::function<bool(wire::Out&, Codec&)>& fill, Reply& reply);
    Ptr<IDispatch> exported(std::uint64_t handle);
    bool releaseExport(std::uint64_t handle, std::uint64_t count);

    const Role m_role;
    const Output m_output;
    const Factory m_factory;
    std::weak_ptr<void> m_owner;
    wire::FrameReader m_frames;  // the receiving thread's
    bool m_refused = false;      // the receiving thread's: the peer broke the protocol

    mutable std::mutex m_mutex;
    std::condition_variable m_cv;
    std::atomic<bool> m_closed{false};
    bool m_cleaned = false;
    bool m_hello = false;
    std::unordered_map<std::uint64_t, Export> m_exports;
    std::unordered_map<IUnknown*, std::uint64_t> m_exportIds;
    std::uint64_t m_nextHandle = 1;
    std::unordered_map<std::uint64_t, RemoteObject*> m_imports;
    std::uint32_t m_nextCall = 1;
    std::unordered_map<std::uint32_t, std::shared_ptr<Pending>> m_pending;
    std::deque<Event> m_events;
    std::vector<Advised> m_advised;
};

// The proxy of an object of the peer. At the client's end calls go to the server and wait for
// the reply; at the server's end (event sinks of a client) they are sent one-way.
class RemoteObject final : public IDispatch, public IConnectionPointContainer {
public:
    // Answered by proxies only: recognises them when they are sent back.
    static constexpr Guid iid = Guid::fromLiteral("{8E4C2A61-3B7D-4F19-A5C0-6D2E9B17F4A3}");

    RemoteObject(std::shared_ptr<Link> link, std::uint64_t handle);

    HRESULT QueryInterface(const Guid& interfaceId, void** object) override;
    std::uint32_t AddRef() override { return m_refs.fetch_add(1, std::memory_order_relaxed) + 1; }
    std::uint32_t Release() override;
    HRESULT GetIDsOfNames(const Guid& interfaceId, std::string_view name, DISPID* id) override;
    HRESULT Invoke(DISPID id, const Guid& interfaceId, InvokeKind kind, std::vector<Variant>& args,
                   Variant* result, ErrorInfo* error) override;
    HRESULT Advise(const Guid& eventsIid, IDispatch* sink, std::uint32_t* cookie) override;
    HRESULT Unadvise(const Guid& eventsIid, std::uint32_t cookie) override;

    // Interface `interfaceId`, which the server said the object has, without asking again.
    HRESULT localInterface(const Guid& interfaceId, void** object);
    // Takes a reference unless the proxy is already dying (the link's lock is held).
    bool tryAddRef();

    Link* link() const { return m_link.get(); }
    std::uint64_t handle() const { return m_handle; }
    std::uint64_t received = 1;  // references received from the peer; guarded by the link's lock

private:
    ~RemoteObject() override = default;
    std::atomic<std::uint32_t> m_refs{1};
    const std::shared_ptr<Link> m_link;
    const std::shared_ptr<void> m_owner;
    const std::uint64_t m_handle;
};

} // namespace Platform::detail
