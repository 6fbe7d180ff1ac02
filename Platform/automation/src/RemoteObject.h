#pragma once
// The proxy of an object of the peer. At the client's end calls go to the server and wait for
// the reply; at the server's end (event sinks of a client) they are sent one-way.

#include <atomic>
#include <memory>
#include <mutex>
#include <vector>

#include "LinkCore.h"

namespace Platform::detail {

class RemoteObject final : public IDispatch, public IConnectionPointContainer {
public:
    // Answered by proxies only: recognises them when they are sent back.
    static constexpr Guid iid = Guid::fromLiteral("{8E4C2A61-3B7D-4F19-A5C0-6D2E9B17F4A3}");

    RemoteObject(std::shared_ptr<LinkCore> link, std::uint64_t handle);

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

    LinkCore* link() const { return m_link.get(); }
    std::uint64_t handle() const { return m_handle; }
    std::uint64_t received = 1;  // references received from the peer; guarded by the link's lock

private:
    ~RemoteObject() override = default;
    class ClientLink* client() const;

    // Typed interfaces the server confirmed for this object: an object's interfaces do not
    // change while it lives, so each is asked for once per proxy.
    bool confirmed(const Guid& interfaceId);

    std::atomic<std::uint32_t> m_refs{1};
    std::mutex m_confirmedLock;
    std::vector<Guid> m_confirmed;  // guarded by m_confirmedLock
    const std::shared_ptr<LinkCore> m_link;
    const std::shared_ptr<void> m_owner;
    const std::uint64_t m_handle;
};

} // namespace Platform::detail
