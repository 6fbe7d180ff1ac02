/*
 * Stands in for an object at the other end of a connection. At the client's end calls become
 * ClientLink requests that carry the handle. At the server's end client() is null, so method calls
 * leave as events and other operations that need the peer fail. The last Release() reports to the
 * link before the proxy is deleted.
 */
#include "RemoteObject.h"

#include <algorithm>

#include "ClientLink.h"
#include "ServerLink.h"

namespace Platform::detail {

// `link` is empty once moved from, so the owner is read through m_link, which is declared, and so
// initialised, before m_owner.
RemoteObject::RemoteObject(std::shared_ptr<LinkCore> link, std::uint64_t handle)
    : m_link(std::move(link)), m_owner(m_link->owner()), m_handle(handle)
{
}

ClientLink* RemoteObject::client() const
{
    return m_link->isServer() ? nullptr : static_cast<ClientLink*>(m_link.get());
}

std::uint32_t RemoteObject::Release()
{
    const std::uint32_t n = m_refs.fetch_sub(1, std::memory_order_acq_rel) - 1;
    if (n == 0) {
        // Must precede the delete: the link reads the handle and the received count from this
        // proxy, and its table may still point here.
        m_link->proxyDied(this);
        delete this;
    }
    return n;
}

bool RemoteObject::tryAddRef()
{
    std::uint32_t n = m_refs.load(std::memory_order_relaxed);
    // A failed exchange reloads n, so a count that falls to 0 meanwhile ends the loop. A plain
    // increment would revive a proxy that Release() is about to delete.
    while (n != 0) {
        if (m_refs.compare_exchange_weak(n, n + 1, std::memory_order_relaxed))
            return true;
    }
    return false;
}

HRESULT RemoteObject::localInterface(const Guid& interfaceId, void** object)
{
    *object = nullptr;
    void* p = nullptr;
    // Goes through IDispatch each time, so that requests for IUnknown yield one pointer, as
    // comparing identities requires.
    if (interfaceId == IUnknown::iid)
        p = static_cast<IUnknown*>(static_cast<IDispatch*>(this));
    else if (interfaceId == IDispatch::iid)
        p = static_cast<IDispatch*>(this);
    else if (interfaceId == IConnectionPointContainer::iid)
        p = static_cast<IConnectionPointContainer*>(this);
    else if (interfaceId == RemoteObject::iid)
        p = this;
    if (p) {
        AddRef();
        *object = p;
        return S_OK;
    }
    // A typed interface: its description names the proxy class.
    const InterfaceInfo* info = InterfaceInfo::lookup(interfaceId);
    if (!info || !info->proxyFactory())
        return E_NOINTERFACE;
    *object = info->proxyFactory()(this);
    return S_OK;
}

HRESULT RemoteObject::QueryInterface(const Guid& interfaceId, void** object)
{
    if (!object)
        return E_POINTER;
    *object = nullptr;
    // Answered without asking the peer, at either end; Codec::put() recognises proxies this way.
    if (interfaceId == IUnknown::iid || interfaceId == IDispatch::iid || interfaceId == RemoteObject::iid)
        return localInterface(interfaceId, object);
    ClientLink* c = client();
    if (!c)
        return E_NOINTERFACE;
    if (confirmed(interfaceId))
        return localInterface(interfaceId, object);
    // m_confirmedLock is not held during the request, so two threads may both ask for one
    // interface; the second search below prevents a duplicate entry. A failure is not remembered,
    // so the next call asks again.
    const HRESULT hr = c->query(m_handle, interfaceId);
    if (Failed(hr))
        return hr;
    {
        std::lock_guard lock(m_confirmedLock);
        if (std::find(m_confirmed.begin(), m_confirmed.end(), interfaceId) == m_confirmed.end())
            m_confirmed.push_back(interfaceId);
    }
    return localInterface(interfaceId, object);
}

bool RemoteObject::confirmed(const Guid& interfaceId)
{
    std::lock_guard lock(m_confirmedLock);
    return std::find(m_confirmed.begin(), m_confirmed.end(), interfaceId) != m_confirmed.end();
}

HRESULT RemoteObject::GetIDsOfNames(const Guid& interfaceId, std::string_view name, DISPID* id)
{
    ClientLink* c = client();
    return c ? c->names(m_handle, interfaceId, name, id) : E_NOTIMPL;
}

HRESULT RemoteObject::Invoke(DISPID id, const Guid& interfaceId, InvokeKind kind,
                             std::vector<Variant>& args, Variant* result, ErrorInfo* error)
{
    if (ClientLink* c = client())
        return c->call(m_handle, interfaceId, id, kind, args, result, error);
    // Calls on a client's objects are one-way: nothing comes back.
    if (!HasKind(kind, InvokeKind::Method))
        return E_NOTIMPL;
    // Whatever kind passed the test goes out as plain Method, and `result` and `error` are left
    // untouched.
    return static_cast<ServerLink*>(m_link.get())->event(m_handle, id, InvokeKind::Method, args);
}

HRESULT RemoteObject::Advise(const Guid& eventsIid, IDispatch* sink, std::uint32_t* cookie)
{
    ClientLink* c = client();
    return c ? c->advise(m_handle, eventsIid, sink, cookie) : E_NOTIMPL;
}

HRESULT RemoteObject::Unadvise(const Guid& eventsIid, std::uint32_t cookie)
{
    ClientLink* c = client();
    return c ? c->unadvise(m_handle, eventsIid, cookie) : E_NOTIMPL;
}

} // namespace Platform::detail
