#pragma once
// What both ends of an automation connection share: the objects each side holds for the other,
// the encoding of object references, the hello exchange and the closing of a connection. The
// server's end (ServerLink.h) and the client's end (ClientLink.h) build on it; neither knows the
// socket underneath, they hand whole frames to an output function.

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "WireCodec.h"

namespace Platform::detail {

class RemoteObject;

class LinkCore : public std::enable_shared_from_this<LinkCore> {
public:
    // Sends one whole frame; false once the connection cannot take it (closed or broken).
    using Output = std::function<bool(std::string_view frame)>;

    virtual ~LinkCore();
    LinkCore(const LinkCore&) = delete;
    LinkCore& operator=(const LinkCore&) = delete;

    virtual bool isServer() const = 0;
    // Keeps the connection's owner alive while proxies live.
    void setOwner(std::weak_ptr<void> owner) { m_owner = std::move(owner); }
    std::shared_ptr<void> owner() const { return m_owner.lock(); }

    // Marks the connection closed, wakes whoever waits on it and releases every object held for
    // the peer (its event sinks first). The server's end calls it on the UI thread.
    void close();
    bool isClosed() const { return m_closed.load(std::memory_order_acquire); }
    std::size_t exportedCount() const;

    // A proxy of a peer's object died: the peer gets back the references it gave.
    void proxyDied(RemoteObject* proxy);

protected:
    // Encodes and decodes object references of one message. Objects of ours are counted for the
    // peer as they are written; rollback() gives the counts back when the message is not sent.
    class Codec final : public wire::ObjectCodec {
    public:
        explicit Codec(LinkCore& link) : m_link(link) {}
        void put(const Ptr<IDispatch>& object, std::uint8_t& owner, std::uint64_t& handle) override;
        bool get(std::uint8_t owner, std::uint64_t handle, Ptr<IDispatch>& object) override;
        void rollback();

    private:
        LinkCore& m_link;
        std::vector<std::uint64_t> m_counted;
    };

    struct Advised {
        Ptr<IConnectionPointContainer> container;
        Guid events;
        std::uint32_t cookie = 0;
    };

    explicit LinkCore(Output output);

    bool send(const std::string& frame);
    // The object of ours behind `handle`, or null.
    Ptr<IDispatch> exported(std::uint64_t handle);
    // RELEASE from the peer; false when it gives back more than it holds. An object no longer
    // held goes to `dropped` when given, else it is let go here.
    bool onRelease(wire::In& in, Ptr<IDispatch>* dropped = nullptr);
    // A HELLO body after its type: the right magic and version, nothing else.
    static bool ReadHello(wire::In& in);
    static std::string HelloFrame();
    // Called once by close(), after the connection is marked closed and before the peer's
    // objects are released: the end wakes its waiters and drops its own queued work.
    virtual void closed() {}
    // Sinks a client advised on objects of ours, disconnected when the connection closes.
    void addAdvised(Advised a);
    void removeAdvised(const Ptr<IConnectionPointContainer>& container, const Guid& events,
                       std::uint32_t cookie);

    mutable std::mutex m_mutex;  // guards the tables below and the ends' own shared state

private:
    struct Export {
        Ptr<IDispatch> object;
        IUnknown* identity = nullptr;
        std::uint64_t refs = 0;
    };
    bool releaseExport(std::uint64_t handle, std::uint64_t count, Ptr<IDispatch>* dropped = nullptr);

    const Output m_output;
    std::weak_ptr<void> m_owner;
    std::atomic<bool> m_closed{false};
    bool m_cleaned = false;
    std::unordered_map<std::uint64_t, Export> m_exports;
    std::unordered_map<IUnknown*, std::uint64_t> m_exportIds;
    std::uint64_t m_nextHandle = 1;
    std::unordered_map<std::uint64_t, RemoteObject*> m_imports;
    std::vector<Advised> m_advised;
};

} // namespace Platform::detail
