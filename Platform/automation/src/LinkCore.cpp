/*
 * Keeps count of the objects each end of a connection holds for the other. Codec::put() adds one
 * reference for the peer each time it writes a local object, and Codec::get() finds or makes the
 * proxy where the message arrives. When that proxy dies, proxyDied() returns all its references in
 * one Release frame, which onRelease() subtracts at the owning end. close() empties the tables
 * once. They share m_mutex, which is not recursive, so exported objects are let go after it is
 * unlocked.
 */
#include "LinkCore.h"

#include "Platform/AutomationObject.h"
#include "RemoteObject.h"

namespace Platform::detail {

using wire::In;
using wire::Msg;
using wire::Out;

// Owner 1 marks an object of the writing end, owner 2 one of the receiving end. A proxy of this
// same link goes back as 2 with the peer's own handle and is not counted; a proxy of another link
// is exported like a local object.
void LinkCore::Codec::put(const Ptr<IDispatch>& object, std::uint8_t& owner, std::uint64_t& handle)
{
    void* p = nullptr;
    if (Succeeded(object->QueryInterface(RemoteObject::iid, &p))) {
        Ptr<RemoteObject> proxy = Ptr<RemoteObject>::adopt(static_cast<RemoteObject*>(p));
        if (proxy->link() == &m_link) {
            owner = 2;
            handle = proxy->handle();
            return;
        }
    }
    // The identity of an object is its IUnknown.
    IUnknown* identity = object.get();
    if (Succeeded(object->QueryInterface(IUnknown::iid, &p))) {
        identity = static_cast<IUnknown*>(p);
        identity->Release();  // the object stays alive through `object`
    }
    bool first = false;
    {
        std::lock_guard lock(m_link.m_mutex);
        owner = 1;
        if (m_link.m_cleaned) {
            // Closed meanwhile: the message is not going to be sent.
            handle = 0;
            return;
        }
        const auto known = m_link.m_exportIds.find(identity);
        if (known != m_link.m_exportIds.end()) {
            handle = known->second;
            ++m_link.m_exports[handle].refs;
        } else {
            handle = m_link.m_nextHandle++;
            m_link.m_exports.emplace(handle, Export{object, identity, 1});
            m_link.m_exportIds.emplace(identity, handle);
            first = true;
        }
        // One entry per writing: an object written twice in a message is listed twice, and
        // rollback() takes back both counts.
        m_counted.push_back(handle);
    }
    // Outside the lock: the loader's lock is taken here, and libraries run code under it.
    if (first)
        Platform::KeepCodeLoaded(object.get());
}

bool LinkCore::Codec::get(std::uint8_t owner, std::uint64_t handle, Ptr<IDispatch>& object)
{
    if (handle == 0)
        return false;
    std::lock_guard lock(m_link.m_mutex);
    // The owner is seen from the writer, so 2 names an entry in this end's own export table.
    if (owner == 2) {
        const auto it = m_link.m_exports.find(handle);
        if (it == m_link.m_exports.end())
            return false;
        object = it->second.object;
        return true;
    }
    const auto it = m_link.m_imports.find(handle);
    // The map holds bare pointers, so a proxy whose count reached 0 stays listed until proxyDied()
    // gets the lock. tryAddRef() refuses it, and a new proxy takes over the entry.
    if (it != m_link.m_imports.end() && it->second->tryAddRef()) {
        ++it->second->received;
        object = Ptr<IDispatch>::adopt(it->second);
        return true;
    }
    auto* proxy = new RemoteObject(m_link.shared_from_this(), handle);
    m_link.m_imports[handle] = proxy;
    object = Ptr<IDispatch>::adopt(proxy);
    return true;
}

void LinkCore::Codec::rollback()
{
    for (std::uint64_t h : m_counted)
        m_link.releaseExport(h, 1);
    m_counted.clear();
}

LinkCore::LinkCore(Output output) : m_output(std::move(output)) {}

LinkCore::~LinkCore() = default;

std::size_t LinkCore::exportedCount() const
{
    std::lock_guard lock(m_mutex);
    return m_exports.size();
}

bool LinkCore::send(const std::string& frame)
{
    if (isClosed())
        return false;
    return m_output(frame);
}

void LinkCore::close()
{
    std::unordered_map<std::uint64_t, Export> exports;
    std::vector<Advised> advised;
    {
        std::lock_guard lock(m_mutex);
        // Set before anything is let go: proxies that die during the clean-up see it in
        // proxyDied() and send no Release.
        m_closed.store(true, std::memory_order_release);
        if (m_cleaned)
            return;
        m_cleaned = true;
        exports.swap(m_exports);
        m_exportIds.clear();
        advised.swap(m_advised);
    }
    closed();
    // The peer's sinks go first, then the objects it held; all outside the lock.
    for (Advised& a : advised)
        a.container->Unadvise(a.events, a.cookie);
    advised.clear();
    exports.clear();
}

Ptr<IDispatch> LinkCore::exported(std::uint64_t handle)
{
    std::lock_guard lock(m_mutex);
    const auto it = m_exports.find(handle);
    return it == m_exports.end() ? Ptr<IDispatch>() : it->second.object;
}

bool LinkCore::releaseExport(std::uint64_t handle, std::uint64_t count, Ptr<IDispatch>* dropped)
{
    Ptr<IDispatch> last;  // released outside the lock
    std::lock_guard lock(m_mutex);
    const auto it = m_exports.find(handle);
    // Keeps the subtraction from wrapping: with refs 3, a count of 3 removes the entry, while 4 or
    // 0 is refused and changes nothing.
    if (it == m_exports.end() || count == 0 || count > it->second.refs)
        return false;
    it->second.refs -= count;
    if (it->second.refs == 0) {
        (dropped ? *dropped : last) = std::move(it->second.object);
        // Reads the identity from the entry, so it must come before the entry is erased. If the
        // object is sent again later, it gets a fresh handle.
        m_exportIds.erase(it->second.identity);
        m_exports.erase(it);
    }
    return true;
}

bool LinkCore::onRelease(In& in, Ptr<IDispatch>* dropped)
{
    std::uint64_t handle = 0, count = 0;
    if (!in.u64(handle) || !in.u64(count) || !in.atEnd())
        return false;
    return releaseExport(handle, count, dropped);
}

void LinkCore::addAdvised(Advised a)
{
    std::lock_guard lock(m_mutex);
    m_advised.push_back(std::move(a));
}

void LinkCore::removeAdvised(const Ptr<IConnectionPointContainer>& container, const Guid& events,
                             std::uint32_t cookie)
{
    std::lock_guard lock(m_mutex);
    for (auto it = m_advised.begin(); it != m_advised.end(); ++it) {
        if (it->container == container && it->events == events && it->cookie == cookie) {
            m_advised.erase(it);
            return;
        }
    }
}

void LinkCore::proxyDied(RemoteObject* proxy)
{
    std::uint64_t count = 0;
    {
        std::lock_guard lock(m_mutex);
        const auto it = m_imports.find(proxy->handle());
        // A newer proxy may have taken over this handle's entry, which must then stay.
        if (it != m_imports.end() && it->second == proxy)
            m_imports.erase(it);
        // If the peer wrote the object three times, this is 3. Should it write a fourth while the
        // Release travels, its refs go from 4 to 1 and the export survives for the next proxy.
        count = proxy->received;
    }
    if (isClosed())
        return;
    Out out(Msg::Release);
    out.u64(proxy->handle());
    out.u64(count);
    send(out.finish());
}

bool LinkCore::ReadHello(In& in)
{
    std::uint32_t magic = 0;
    std::uint16_t version = 0;
    return in.u32(magic) && in.u16(version) && in.atEnd() && magic == wire::kMagic &&
           version == wire::kVersion;
}

std::string LinkCore::HelloFrame()
{
    Out out(Msg::Hello);
    out.u32(wire::kMagic);
    out.u16(wire::kVersion);
    return out.finish();
}

} // namespace Platform::detail
