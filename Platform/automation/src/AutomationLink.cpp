/*
 * Carries object calls between two processes as framed messages, with one class serving both ends.
 * Bytes enter through receive(), which cuts them into frames for handleServer() on the UI thread
 * or handleClient() on the receiving thread. A client call goes through request(), which registers
 * a Pending entry, sends the frame and sleeps on m_cv until readReply() or close() wakes it.
 * Objects travel as handles: m_exports owns and counts what the peer holds, while m_imports points
 * at live proxies without owning them. Both ends must exchange Hello before anything else is
 * accepted.
 */
#include "AutomationLink.h"

#include "Platform/UiDispatcher.h"
#include "WireCodec.h"

namespace Platform::detail {

using wire::In;
using wire::Msg;
using wire::Out;

namespace {
// A null Guid counts as basic. Create skips its interface check for these because the factory
// already delivers an IDispatch.
bool IsBasicInterface(const Guid& iid)
{
    return iid.isNull() || iid == IUnknown::iid || iid == IDispatch::iid;
}
} // namespace

// Object references of one message. Objects of ours are counted for the peer as they are
// written; rollback() gives the counts back when the message is not sent.
class Link::Codec : public wire::ObjectCodec {
public:
    explicit Codec(Link& link) : m_link(link) {}

    // The owner mark is written from the sender's view: 1 is an object of this end, 2 is one the
    // receiver exported itself. A proxy of this same link goes back as its bare handle, so the
    // peer gets its own object again and nothing is counted. A proxy of another link is exported
    // like an ordinary object.
    void put(const Ptr<IDispatch>& object, std::uint8_t& owner, std::uint64_t& handle) override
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
        std::lock_guard lock(m_link.m_mutex);
        owner = 1;
        // Handle 0 is never issued, and get() refuses it. Nothing goes into m_counted here, so a
        // later rollback() has nothing to undo for this object.
        if (m_link.m_cleaned) {
            // Closed meanwhile: the message is not going to be sent.
            handle = 0;
            return;
        }
        const auto known = m_link.m_exportIds.find(identity);
        if (known != m_link.m_exportIds.end()) {
            handle = known->second;
            // refs counts how often the reference was written, not how many proxies exist. An
            // object sent twice has one handle and refs 2, and the peer's single proxy gives back
            // both at once.
            ++m_link.m_exports[handle].refs;
        } else {
            handle = m_link.m_nextHandle++;
            // The entry owns the object, which keeps the raw identity pointer usable as a key for
            // as long as the entry exists.
            m_link.m_exports.emplace(handle, Export{object, identity, 1});
            m_link.m_exportIds.emplace(identity, handle);
        }
        m_counted.push_back(handle);
    }

    // False means the peer named an object that does not exist here, and the callers refuse the
    // message for it. Takes m_mutex itself, so values must be read without holding that lock.
    bool get(std::uint8_t owner, std::uint64_t handle, Ptr<IDispatch>& object) override
    {
        if (handle == 0)
            return false;
        std::lock_guard lock(m_link.m_mutex);
        if (owner == 2) {
            const auto it = m_link.m_exports.find(handle);
            if (it == m_link.m_exports.end())
                return false;
            object = it->second.object;
            return true;
        }
        const auto it = m_link.m_imports.find(handle);
        // tryAddRef() fails for a proxy whose count has reached zero but which has not yet left
        // the map in proxyDied(). A new proxy then takes over the map entry, and each of the two
        // reports only the references it received itself.
        if (it != m_link.m_imports.end() && it->second->tryAddRef()) {
            ++it->second->received;
            object = Ptr<IDispatch>::adopt(it->second);
            return true;
        }
        // A new proxy starts with one reference and received = 1, so it is adopted without another
        // AddRef. shared_from_this() requires the link to be owned by a shared_ptr.
        auto* proxy = new RemoteObject(m_link.shared_from_this(), handle);
        m_link.m_imports[handle] = proxy;
        object = Ptr<IDispatch>::adopt(proxy);
        return true;
    }

    // Call it without m_mutex, because releaseExport() takes that lock. An object written twice is
    // listed twice and gets both counts back.
    void rollback()
    {
        for (std::uint64_t h : m_counted)
            m_link.releaseExport(h, 1);
        m_counted.clear();
    }

private:
    Link& m_link;
    std::vector<std::uint64_t> m_counted;
};

Link::Link(Role role, Output output, Factory factory)
    : m_role(role), m_output(std::move(output)), m_factory(std::move(factory))
{
}

Link::~Link() = default;

// Counts distinct objects, not the references the peer holds to them.
std::size_t Link::exportedCount() const
{
    std::lock_guard lock(m_mutex);
    return m_exports.size();
}

bool Link::send(const std::string& frame)
{
    if (isClosed())
        return false;
    return m_output(frame);
}

// One call may complete several frames or none. After the first refused message m_refused stays
// set, so later bytes are rejected without being parsed.
bool Link::receive(const void* data, std::size_t size)
{
    if (m_refused || isClosed() || !m_frames.append(data, size))
        return false;
    std::string body;
    while (m_frames.next(body)) {
        // The UI-thread lambda writes ok and reads body by reference, so the code depends on the
        // dispatcher's send returning only after the lambda has run.
        bool ok = false;
        if (m_role == Role::Server) {
            // Every message of a client runs on the UI thread, like every other call there.
            if (!UiDispatcher::current().send([&] { ok = handleServer(body); }))
                ok = false;
        } else {
            ok = handleClient(body);
        }
        if (!ok) {
            m_refused = true;
            return false;
        }
    }
    return !m_frames.bad();
}

// A second call returns at m_cleaned. Pending calls are not touched here: each waiting request()
// wakes up and removes its own entry. m_imports also stays, since proxies leave it through
// proxyDied().
void Link::close()
{
    std::unordered_map<std::uint64_t, Export> exports;
    std::vector<Advised> advised;
    std::deque<Event> events;
    {
        std::lock_guard lock(m_mutex);
        // Set under the lock so that a waiter cannot test its condition, miss this change and then
        // sleep through the notification.
        m_closed.store(true, std::memory_order_release);
        if (m_cleaned)
            return;
        m_cleaned = true;
        // The tables are emptied by swapping, because releasing an object or calling Unadvise can
        // come back into this link, for example through proxyDied(), and m_mutex is not recursive.
        exports.swap(m_exports);
        m_exportIds.clear();
        advised.swap(m_advised);
        events.swap(m_events);
    }
    m_cv.notify_all();
    // The peer's sinks go first, then the objects it held; all outside the lock.
    for (Advised& a : advised)
        a.container->Unadvise(a.events, a.cookie);
    advised.clear();
    events.clear();
    exports.clear();
}

// Returns a counted reference, so the target survives a call even if its handle is released
// meanwhile. An unknown handle gives an empty pointer, which the message handlers treat as a
// protocol error.
Ptr<IDispatch> Link::exported(std::uint64_t handle)
{
    std::lock_guard lock(m_mutex);
    const auto it = m_exports.find(handle);
    return it == m_exports.end() ? Ptr<IDispatch>() : it->second.object;
}

// False means an unknown handle, a zero count or more references than were sent; from a Release
// message that ends the connection. With refs 3, a count of 2 leaves 1, and a further count of 1
// drops the object.
bool Link::releaseExport(std::uint64_t handle, std::uint64_t count)
{
    // Declared before the lock so that it is destroyed after it: the object's own cleanup may call
    // back into the link.
    Ptr<IDispatch> dropped;  // released outside the lock
    std::lock_guard lock(m_mutex);
    const auto it = m_exports.find(handle);
    if (it == m_exports.end() || count == 0 || count > it->second.refs)
        return false;
    it->second.refs -= count;
    if (it->second.refs == 0) {
        dropped = std::move(it->second.object);
        // The identity is read through the iterator, so this erase has to come before the entry
        // itself goes.
        m_exportIds.erase(it->second.identity);
        m_exports.erase(it);
    }
    return true;
}

// Called by RemoteObject::Release() when the count reaches zero, before the proxy is deleted.
void Link::proxyDied(RemoteObject* proxy)
{
    std::uint64_t count = 0;
    {
        std::lock_guard lock(m_mutex);
        const auto it = m_imports.find(proxy->handle());
        // get() may already have put a newer proxy under this handle; only the dying proxy's own
        // entry may be removed.
        if (it != m_imports.end() && it->second == proxy)
            m_imports.erase(it);
        // The number is final: get() raises it under this lock, and only after tryAddRef()
        // succeeded, which it no longer does at zero.
        count = proxy->received;
    }
    if (isClosed())
        return;
    // Reporting the count settles the race with references still on their way. If the peer sent 4
    // and this proxy received 3, the peer keeps 1 for the proxy that the fourth one creates.
    Out out(Msg::Release);
    out.u64(proxy->handle());
    out.u64(count);
    send(out.finish());
}

// ---- server end ----

bool Link::sendReply(std::uint32_t call, Reply& reply)
{
    // Returns true even when the failure reply is sent instead, because a result that cannot be
    // sent is no fault of the peer and must not end the connection.
    Codec codec(*this);
    Out out(Msg::Reply);
    out.u32(call);
    out.i32(reply.hr);
    // Every value is checked before the first is written. The size can be judged only afterwards,
    // by fits(), when objects may already have been counted.
    bool ok = wire::Sendable(reply.result);
    for (const auto& o : reply.outs)
        ok = ok && wire::Sendable(o.second);
    if (ok) {
        wire::WriteValue(out, reply.result, codec);
        out.u32(static_cast<std::uint32_t>(reply.outs.size()));
        for (const auto& o : reply.outs) {
            out.u32(o.first);
            wire::WriteValue(out, o.second, codec);
        }
        out.u8(reply.hasError ? 1 : 0);
        if (reply.hasError) {
            out.guid(reply.error.iid);
            out.str(reply.error.source);
            out.str(reply.error.description);
        }
        ok = out.fits();
    }
    if (!ok) {
        // The refused frame may have counted objects the peer will never see. The substitute keeps
        // the normal reply layout: an empty result, zero outs, then an error record.
        codec.rollback();
        Out fail(Msg::Reply);
        fail.u32(call);
        fail.i32(E_FAIL);
        fail.u8(static_cast<std::uint8_t>(VarType::Empty));
        fail.u32(0);
        fail.u8(1);
        fail.guid(Guid{});
        fail.str("Automation");
        fail.str("The result cannot be sent over the automation connection");
        send(fail.finish());
        return true;
    }
    send(out.finish());
    return true;
}

// False closes the connection and is kept for malformed messages and unknown handles. A call that
// merely fails travels back as the HRESULT in its reply.
bool Link::handleServer(std::string_view body)
{
    try {
        In in(body);
        std::uint8_t type = 0;
        if (!in.u8(type))
            return false;
        // Nothing but a matching Hello is accepted first. A second Hello falls through to the
        // default case and is refused.
        if (!m_hello) {
            std::uint32_t magic = 0;
            std::uint16_t version = 0;
            if (Msg(type) != Msg::Hello || !in.u32(magic) || !in.u16(version) || !in.atEnd() ||
                magic != wire::kMagic || version != wire::kVersion)
                return false;
            m_hello = true;
            Out out(Msg::Hello);
            out.u32(wire::kMagic);
            out.u16(wire::kVersion);
            send(out.finish());
            return true;
        }
        Codec codec(*this);
        std::uint32_t call = 0;
        std::uint64_t handle = 0;
        Reply reply;
        switch (Msg(type)) {
        case Msg::Create: {
            Guid clsid, iid;
            if (!in.u32(call) || !in.guid(clsid) || !in.guid(iid) || !in.atEnd())
                return false;
            Ptr<IDispatch> object;
            // Clears old error information, so that what GetErrorInfo() finds below comes from
            // this creation.
            ClearErrorInfo();
            reply.hr = m_factory ? GuardedCall(Guid{}, "Automation", [&] { return m_factory(clsid, object); })
                                 : REGDB_E_CLASSNOTREG;
            if (Succeeded(reply.hr) && !object)
                reply.hr = E_UNEXPECTED;
            if (Succeeded(reply.hr) && !IsBasicInterface(iid)) {
                // Only tests that the interface exists. The reference is dropped at once, because
                // the object is sent as IDispatch and the client builds the typed interface
                // itself.
                void* p = nullptr;
                reply.hr = object->QueryInterface(iid, &p);
                if (Succeeded(reply.hr))
                    static_cast<IUnknown*>(p)->Release();
            }
            if (Succeeded(reply.hr))
                reply.result = Variant(std::move(object));
            else if (ErrorInfo e; GetErrorInfo(e)) {
                reply.hasError = true;
                reply.error = std::move(e);
            }
            return sendReply(call, reply);
        }
        case Msg::Query: {
            Guid iid;
            if (!in.u32(call) || !in.u64(handle) || !in.guid(iid) || !in.atEnd())
                return false;
            Ptr<IDispatch> target = exported(handle);
            if (!target)
                return false;
            void* p = nullptr;
            // The answer is the HRESULT alone; the client makes the interface pointer on its own
            // proxy in localInterface().
            reply.hr = target->QueryInterface(iid, &p);
            if (Succeeded(reply.hr))
                static_cast<IUnknown*>(p)->Release();
            return sendReply(call, reply);
        }
        case Msg::Names: {
            Guid iid;
            std::string name;
            if (!in.u32(call) || !in.u64(handle) || !in.guid(iid) || !in.str(name) || !in.atEnd())
                return false;
            Ptr<IDispatch> target = exported(handle);
            if (!target)
                return false;
            DISPID id = 0;
            reply.hr = target->GetIDsOfNames(iid, name, &id);
            if (Succeeded(reply.hr))
                reply.result = Variant(std::int32_t(id));
            return sendReply(call, reply);
        }
        case Msg::Call: {
            Guid iid;
            DISPID id = 0;
            std::uint8_t kind = 0;
            std::vector<Variant> values;
            std::vector<bool> byRef;
            // The kind is checked before the cast to InvokeKind; 0 and anything above 7 are
            // refused. atEnd() also rejects a message with trailing bytes.
            if (!in.u32(call) || !in.u64(handle) || !in.guid(iid) || !in.i32(id) || !in.u8(kind) ||
                kind == 0 || kind > 7 || !wire::ReadArgs(in, values, byRef, codec) || !in.atEnd())
                return false;
            Ptr<IDispatch> target = exported(handle);
            if (!target)
                return false;
            // By-reference arguments point into values, so values must not be resized or destroyed
            // before the outs are collected. What the callee writes lands there.
            std::vector<Variant> args(values.size());
            for (std::size_t i = 0; i < values.size(); ++i)
                args[i] = byRef[i] ? Variant::byRef(values[i]) : values[i];
            ErrorInfo error;
            reply.hr = target->Invoke(id, iid, InvokeKind(kind), args, &reply.result, &error);
            if (Succeeded(reply.hr)) {
                // Only by-reference arguments go back, each with its position. For three arguments
                // of which the second is by reference, outs holds one entry with index 1.
                for (std::size_t i = 0; i < values.size(); ++i)
                    if (byRef[i])
                        reply.outs.emplace_back(std::uint32_t(i), values[i]);
            } else {
                // A failed call returns no result, even if the callee had already stored one.
                // Error details are sent only when they differ from an empty ErrorInfo.
                reply.result = Variant();
                reply.hasError = !(error == ErrorInfo{});
                reply.error = std::move(error);
            }
            return sendReply(call, reply);
        }
        case Msg::Advise: {
            Guid events;
            Ptr<IDispatch> sink;
            if (!in.u32(call) || !in.u64(handle) || !in.guid(events) || !wire::ReadRef(in, sink, codec) ||
                !in.atEnd())
                return false;
            Ptr<IDispatch> target = exported(handle);
            if (!target)
                return false;
            Ptr<IConnectionPointContainer> points;
            reply.hr = Query(target, points);
            std::uint32_t cookie = 0;
            if (Succeeded(reply.hr))
                reply.hr = points->Advise(events, sink.get(), &cookie);
            if (Succeeded(reply.hr)) {
                // The cookie travels as a signed value and advise() casts it back, so 4294967295
                // crosses as -1 and arrives unchanged.
                reply.result = Variant(static_cast<std::int32_t>(cookie));
                // Remembered so that close() can disconnect the sink. The lock is taken only after
                // Advise has returned, since that call runs the object's own code.
                std::lock_guard lock(m_mutex);
                m_advised.push_back(Advised{points, events, cookie});
            }
            return sendReply(call, reply);
        }
        case Msg::Unadvise: {
            Guid events;
            std::uint32_t cookie = 0;
            if (!in.u32(call) || !in.u64(handle) || !in.guid(events) || !in.u32(cookie) || !in.atEnd())
                return false;
            Ptr<IDispatch> target = exported(handle);
            if (!target)
                return false;
            Ptr<IConnectionPointContainer> points;
            reply.hr = Query(target, points);
            if (Succeeded(reply.hr))
                reply.hr = points->Unadvise(events, cookie);
            if (Succeeded(reply.hr)) {
                // Forgets the connection so that close() does not undo it a second time. points
                // still holds the container, so erasing under the lock cannot release its last
                // reference.
                std::lock_guard lock(m_mutex);
                for (auto it = m_advised.begin(); it != m_advised.end(); ++it) {
                    if (it->container == points && it->events == events && it->cookie == cookie) {
                        m_advised.erase(it);
                        break;
                    }
                }
            }
            return sendReply(call, reply);
        }
        case Msg::Release: {
            std::uint64_t count = 0;
            if (!in.u64(handle) || !in.u64(count) || !in.atEnd())
                return false;
            // Release has no reply. A count that does not match the table ends the connection.
            return releaseExport(handle, count);
        }
        default:
            return false;
        }
    } catch (...) {
        // Whatever went wrong ends this connection only.
        return false;
    }
}

// S_OK means the frame was handed to the output, not that the client has run the event. Arguments
// that cannot be written or do not fit give E_INVALIDARG and leave no counts behind.
HRESULT Link::event(std::uint64_t handle, DISPID id, InvokeKind kind, const std::vector<Variant>& args)
{
    if (isClosed())
        return RPC_E_DISCONNECTED;
    Codec codec(*this);
    Out out(Msg::Event);
    out.u64(handle);
    out.i32(id);
    out.u8(static_cast<std::uint8_t>(kind));
    if (!wire::WriteArgs(out, args, codec) || !out.fits()) {
        codec.rollback();
        return E_INVALIDARG;
    }
    return send(out.finish()) ? S_OK : RPC_E_DISCONNECTED;
}

// ---- client end ----

bool Link::readReply(In& in)
{
    std::uint32_t call = 0;
    if (!in.u32(call))
        return false;
    std::shared_ptr<Pending> p;
    {
        std::lock_guard lock(m_mutex);
        const auto it = m_pending.find(call);
        // A reply must match a call that is still waiting; an unknown number or a second answer is
        // a protocol error.
        if (it == m_pending.end() || it->second->done)
            return false;
        p = it->second;
    }
    // Parsing runs outside the lock because Codec::get() takes it for each object. The shared_ptr
    // keeps the Pending entry alive if request() gives up meanwhile.
    Codec codec(*this);
    Reply r;
    std::uint32_t n = 0;
    if (!in.i32(r.hr) || !wire::ReadValue(in, r.result, codec) || !in.u32(n) || n > p->argCount)
        return false;
    for (std::uint32_t i = 0; i < n; ++i) {
        std::uint32_t index = 0;
        Variant v;
        // call() uses these positions to index its arguments without another check. With two
        // arguments only 0 and 1 pass.
        if (!in.u32(index) || index >= p->argCount || !wire::ReadValue(in, v, codec))
            return false;
        r.outs.emplace_back(index, std::move(v));
    }
    std::uint8_t hasError = 0;
    if (!in.u8(hasError) || hasError > 1)
        return false;
    if (hasError) {
        r.hasError = true;
        if (!in.guid(r.error.iid) || !in.str(r.error.source) || !in.str(r.error.description))
            return false;
    }
    if (!in.atEnd())
        return false;
    {
        std::lock_guard lock(m_mutex);
        p->reply = std::move(r);
        p->done = true;
    }
    // Wakes everyone, because calls, hello() and nextEvent() all wait on this one condition and a
    // single wake-up could reach the wrong waiter.
    m_cv.notify_all();
    return true;
}

// Runs no target code: replies are handed to the waiting caller and events are queued for
// nextEvent(). This thread must stay free, as it delivers the replies that event handlers may wait
// for.
bool Link::handleClient(std::string_view body)
{
    In in(body);
    std::uint8_t type = 0;
    if (!in.u8(type))
        return false;
    bool hello;
    {
        std::lock_guard lock(m_mutex);
        hello = m_hello;
    }
    if (!hello) {
        std::uint32_t magic = 0;
        std::uint16_t version = 0;
        if (Msg(type) != Msg::Hello || !in.u32(magic) || !in.u16(version) || !in.atEnd() ||
            magic != wire::kMagic || version != wire::kVersion)
            return false;
        {
            std::lock_guard lock(m_mutex);
            m_hello = true;
        }
        m_cv.notify_all();
        return true;
    }
    switch (Msg(type)) {
    case Msg::Reply:
        return readReply(in);
    case Msg::Event: {
        Codec codec(*this);
        std::uint64_t handle = 0;
        std::uint8_t kind = 0;
        Event e;
        std::vector<bool> byRef;
        if (!in.u64(handle) || !in.i32(e.id) || !in.u8(kind) || kind == 0 || kind > 7 ||
            !wire::ReadArgs(in, e.args, byRef, codec) || !in.atEnd())
            return false;
        e.kind = InvokeKind(kind);
        // Resolved on arrival, not on delivery, so a Release that follows the event cannot take
        // the sink away before it runs.
        e.target = exported(handle);
        if (!e.target)
            return false;
        {
            std::lock_guard lock(m_mutex);
            // close() has already emptied the queue, and an event added now would keep its target
            // alive with nobody to take it. Closing is not the peer's error, hence true.
            if (m_cleaned)
                return true;
            m_events.push_back(std::move(e));
        }
        m_cv.notify_all();
        return true;
    }
    case Msg::Release: {
        std::uint64_t handle = 0, count = 0;
        if (!in.u64(handle) || !in.u64(count) || !in.atEnd())
            return false;
        return releaseExport(handle, count);
    }
    default:
        return false;
    }
}

// Must succeed before any other request, and must not run on the receiving thread, which is the
// one that records the server's answer.
HRESULT Link::hello(std::chrono::milliseconds timeout)
{
    Out out(Msg::Hello);
    out.u32(wire::kMagic);
    out.u16(wire::kVersion);
    // The server closes the connection of a peer it refuses, maybe before this is written.
    if (!send(out.finish()))
        return E_ACCESSDENIED;
    std::unique_lock lock(m_mutex);
    m_cv.wait_for(lock, timeout, [&] { return m_hello || isClosed(); });
    // An answer that arrived wins even if the connection closed right after it.
    if (m_hello)
        return S_OK;
    return isClosed() ? E_ACCESSDENIED : RPC_E_TIMEOUT;
}

// The return value tells only whether a reply came; the peer's own result is in reply.hr. The wait
// has no timeout and would never end on the receiving thread, because that thread delivers the
// reply.
HRESULT Link::request(Msg type, std::size_t argCount, const std::function<bool(Out&, Codec&)>& fill,
                      Reply& reply)
{
    auto p = std::make_shared<Pending>();
    p->argCount = argCount;
    {
        std::lock_guard lock(m_mutex);
        if (isClosed())
            return RPC_E_DISCONNECTED;
        p->id = m_nextCall++;
        // Call numbers wrap from 4294967295 to 1; 0 is skipped.
        if (m_nextCall == 0)
            m_nextCall = 1;
        // Registered before sending, since the reply can arrive before send() returns and
        // readReply() refuses numbers it does not know.
        m_pending.emplace(p->id, p);
    }
    auto forget = [&] {
        std::lock_guard lock(m_mutex);
        m_pending.erase(p->id);
    };
    Codec codec(*this);
    Out out(type);
    out.u32(p->id);
    if (!fill(out, codec) || !out.fits()) {
        codec.rollback();
        forget();
        return E_INVALIDARG;
    }
    if (!send(out.finish())) {
        forget();
        return RPC_E_DISCONNECTED;
    }
    std::unique_lock lock(m_mutex);
    m_cv.wait(lock, [&] { return p->done || isClosed(); });
    m_pending.erase(p->id);
    // A reply stored before the connection closed is still returned.
    if (!p->done)
        return RPC_E_DISCONNECTED;
    reply = std::move(p->reply);
    return S_OK;
}

HRESULT Link::create(const Guid& clsid, const Guid& iid, void** object)
{
    if (!object)
        return E_POINTER;
    *object = nullptr;
    Reply r;
    HRESULT hr = request(Msg::Create, 0, [&](Out& out, Codec&) {
        out.guid(clsid);
        out.guid(iid);
        return true;
    }, r);
    if (Failed(hr))
        return hr;
    if (Failed(r.hr)) {
        if (r.hasError)
            SetErrorInfo(std::move(r.error));
        return r.hr;
    }
    Ptr<IDispatch> created = r.result.objectValue();
    void* p = nullptr;
    // A proxy answers this interface locally without a round trip. An empty result or an object
    // that is not a proxy is not a valid answer to Create.
    if (!created || Failed(created->QueryInterface(RemoteObject::iid, &p)))
        return E_UNEXPECTED;
    Ptr<RemoteObject> proxy = Ptr<RemoteObject>::adopt(static_cast<RemoteObject*>(p));
    // No further query is needed, as the server checked iid while creating. A null iid yields
    // IDispatch.
    return proxy->localInterface(iid.isNull() ? IDispatch::iid : iid, object);
}

HRESULT Link::query(std::uint64_t handle, const Guid& iid)
{
    Reply r;
    const HRESULT hr = request(Msg::Query, 0, [&](Out& out, Codec&) {
        out.u64(handle);
        out.guid(iid);
        return true;
    }, r);
    return Failed(hr) ? hr : r.hr;
}

HRESULT Link::names(std::uint64_t handle, const Guid& iid, std::string_view name, DISPID* id)
{
    if (!id)
        return E_POINTER;
    Reply r;
    const HRESULT hr = request(Msg::Names, 0, [&](Out& out, Codec&) {
        out.u64(handle);
        out.guid(iid);
        out.str(name);
        return true;
    }, r);
    if (Failed(hr))
        return hr;
    // On failure the caller's id stays untouched.
    if (Succeeded(r.hr))
        *id = r.result.intValue();
    return r.hr;
}

HRESULT Link::call(std::uint64_t handle, const Guid& iid, DISPID id, InvokeKind kind,
                   std::vector<Variant>& args, Variant* result, ErrorInfo* error)
{
    Reply r;
    const HRESULT hr = request(Msg::Call, args.size(), [&](Out& out, Codec& codec) {
        out.u64(handle);
        out.guid(iid);
        out.i32(id);
        out.u8(static_cast<std::uint8_t>(kind));
        return wire::WriteArgs(out, args, codec);
    }, r);
    if (Failed(hr))
        return hr;
    if (Failed(r.hr)) {
        if (r.hasError) {
            // Error details go to the caller's ErrorInfo if there is one, otherwise through
            // SetErrorInfo().
            if (error)
                *error = std::move(r.error);
            else
                SetErrorInfo(std::move(r.error));
        }
        return r.hr;
    }
    if (result)
        *result = std::move(r.result);
    // Copies the returned values into the caller's variables. An entry for an argument that is not
    // by reference has no target and is ignored.
    for (auto& o : r.outs)
        if (Variant* target = args[o.first].refTarget())
            *target = std::move(o.second);
    // Returns the server's code and not S_OK, so that other success codes reach the caller.
    return r.hr;
}

HRESULT Link::advise(std::uint64_t handle, const Guid& events, IDispatch* sink, std::uint32_t* cookie)
{
    if (!sink || !cookie)
        return E_POINTER;
    Reply r;
    // Writing this reference exports the sink, and the export keeps it alive after the call until
    // the server's proxy for it reports its release.
    const Ptr<IDispatch> sinkRef(sink);
    const HRESULT hr = request(Msg::Advise, 0, [&](Out& out, Codec& codec) {
        out.u64(handle);
        out.guid(events);
        wire::WriteRef(out, sinkRef, codec);
        return true;
    }, r);
    if (Failed(hr))
        return hr;
    if (Succeeded(r.hr))
        *cookie = static_cast<std::uint32_t>(r.result.intValue());
    return r.hr;
}

HRESULT Link::unadvise(std::uint64_t handle, const Guid& events, std::uint32_t cookie)
{
    Reply r;
    const HRESULT hr = request(Msg::Unadvise, 0, [&](Out& out, Codec&) {
        out.u64(handle);
        out.guid(events);
        out.u32(cookie);
        return true;
    }, r);
    return Failed(hr) ? hr : r.hr;
}

// The closed test comes first, so events still queued at closing are not delivered.
bool Link::nextEvent(Event& e)
{
    std::unique_lock lock(m_mutex);
    m_cv.wait(lock, [&] { return isClosed() || !m_events.empty(); });
    if (isClosed())
        return false;
    e = std::move(m_events.front());
    m_events.pop_front();
    return true;
}

// ---- proxies ----

RemoteObject::RemoteObject(std::shared_ptr<Link> link, std::uint64_t handle)
    : m_link(std::move(link)), m_owner(m_link->owner()), m_handle(handle)
{
}

// The proxy leaves m_imports before it is deleted; otherwise get() could follow a dangling
// pointer. Deleting it may also drop the last reference to the link.
std::uint32_t RemoteObject::Release()
{
    const std::uint32_t n = m_refs.fetch_sub(1, std::memory_order_acq_rel) - 1;
    if (n == 0) {
        m_link->proxyDied(this);
        delete this;
    }
    return n;
}

// A plain AddRef could lift a dying proxy from 0 to 1 just before its deletion. The loop
// increments only a count that is not zero, and a failed exchange reloads n.
bool RemoteObject::tryAddRef()
{
    std::uint32_t n = m_refs.load(std::memory_order_relaxed);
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
    // IUnknown is reached through both bases. Going through IDispatch each time gives one pointer
    // value, which callers can compare as the object's identity.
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
    // The generated pointer comes from the factory registered for the interface; without one the
    // interface is unavailable here even if the server has it.
    if (!info || !info->proxyFactory())
        return E_NOINTERFACE;
    *object = info->proxyFactory()(this);
    return S_OK;
}

// Apart from the three interfaces answered locally, each request costs a round trip; answers are
// not cached. At the server's end there is no reply to wait for, so everything else is
// E_NOINTERFACE.
HRESULT RemoteObject::QueryInterface(const Guid& interfaceId, void** object)
{
    if (!object)
        return E_POINTER;
    *object = nullptr;
    if (interfaceId == IUnknown::iid || interfaceId == IDispatch::iid || interfaceId == RemoteObject::iid)
        return localInterface(interfaceId, object);
    if (m_link->role() == Link::Role::Server)
        return E_NOINTERFACE;
    const HRESULT hr = m_link->query(m_handle, interfaceId);
    return Failed(hr) ? hr : localInterface(interfaceId, object);
}

HRESULT RemoteObject::GetIDsOfNames(const Guid& interfaceId, std::string_view name, DISPID* id)
{
    if (m_link->role() == Link::Role::Server)
        return E_NOTIMPL;
    return m_link->names(m_handle, interfaceId, name, id);
}

HRESULT RemoteObject::Invoke(DISPID id, const Guid& interfaceId, InvokeKind kind,
                             std::vector<Variant>& args, Variant* result, ErrorInfo* error)
{
    if (m_link->role() == Link::Role::Server) {
        // Calls on a client's objects are one-way: nothing comes back.
        if (!HasKind(kind, InvokeKind::Method))
            return E_NOTIMPL;
        // Whatever other kinds the caller combined with Method, only Method is sent. result and
        // error are left untouched.
        return m_link->event(m_handle, id, InvokeKind::Method, args);
    }
    return m_link->call(m_handle, interfaceId, id, kind, args, result, error);
}

HRESULT RemoteObject::Advise(const Guid& eventsIid, IDispatch* sink, std::uint32_t* cookie)
{
    if (m_link->role() == Link::Role::Server)
        return E_NOTIMPL;
    return m_link->advise(m_handle, eventsIid, sink, cookie);
}

HRESULT RemoteObject::Unadvise(const Guid& eventsIid, std::uint32_t cookie)
{
    if (m_link->role() == Link::Role::Server)
        return E_NOTIMPL;
    return m_link->unadvise(m_handle, eventsIid, cookie);
}

} // namespace Platform::detail
