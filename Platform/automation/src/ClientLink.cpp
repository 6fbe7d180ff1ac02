/*
 * Turns calls on remote objects into request frames and matches the replies to the waiting
 * callers. request() files a Pending under a call number, sends the frame and waits in waitReply.
 * Whoever holds m_readMutex reads the socket for everyone: a waiting caller if there is one,
 * otherwise the thread that runs readWhenReady. handle() passes each frame on: replies complete
 * their Pending, events are queued for nextEvent. m_mutex guards the tables and the queue. Nothing
 * but a Hello frame is accepted until the server's Hello has come.
 */
#include "ClientLink.h"

#include <cerrno>
#include <poll.h>
#include <thread>

#include "RemoteObject.h"

namespace Platform::detail {

using wire::In;
using wire::Msg;
using wire::Out;

namespace {
using Clock = std::chrono::steady_clock;

// How long the reader thread stays away after a call: long beside a quick call (so a run of
// calls does not wake it for each), short for an event that comes after them.
constexpr auto kReaderAway = std::chrono::milliseconds(1);
constexpr std::size_t kReadChunk = 64 * 1024;
// How long a caller whose replies come quickly looks for the next without sleeping.
constexpr auto kReadOnFor = std::chrono::microseconds(40);
} // namespace

// The base is built before m_socket, so the lambda may run only after construction. It reads the
// time-out at each send, so a later setCallTimeout applies to writes as well.
ClientLink::ClientLink(std::shared_ptr<Socket> socket)
    : LinkCore([this](std::string_view frame) { return m_socket->sendAll(frame, callTimeout()); }),
      m_socket(std::move(socket)),
      m_timeoutMs(std::chrono::milliseconds(kDefaultCallTimeout).count())
{
}

void ClientLink::setCallTimeout(std::chrono::milliseconds timeout)
{
    // Zero or negative time-outs become 1 ms, so a call always has a deadline ahead of it when it
    // starts.
    m_timeoutMs.store(std::max<std::int64_t>(timeout.count(), 1), std::memory_order_relaxed);
}

std::chrono::milliseconds ClientLink::callTimeout() const
{
    return std::chrono::milliseconds(m_timeoutMs.load(std::memory_order_relaxed));
}

void ClientLink::closed()
{
    // The queued events are moved out and destroyed when this returns, outside m_mutex, because
    // dropping their targets and arguments may run object code. The three wake-ups let callers,
    // event takers and the reader check isClosed() again.
    std::deque<Event> events;
    {
        std::lock_guard lock(m_mutex);
        events.swap(m_events);
    }
    m_cv.notify_all();
    m_eventCv.notify_all();
    m_readerCv.notify_all();
}

Clock::time_point ClientLink::lastCallEnd() const
{
    // The time is kept as a plain tick count so that it fits in an atomic; this turns it back into
    // a time point.
    return Clock::time_point(Clock::duration(m_lastCallEnd.load(std::memory_order_relaxed)));
}

void ClientLink::callerLeaves()
{
    // The end time is stored before the count drops, so a reader that sees no callers measures its
    // pause from this call.
    m_lastCallEnd.store(Clock::now().time_since_epoch().count(), std::memory_order_relaxed);
    // The reader sets m_readerAsleep before it checks m_callers, and here the count drops before
    // the flag is read, so at least one side notices the other and no wake-up is lost. Taking
    // m_mutex holds the notification back until the reader is really waiting.
    if (--m_callers == 0 && m_readerAsleep.load()) {
        std::lock_guard lock(m_mutex);
        m_readerCv.notify_all();
    }
}

// ---- reading ----

bool ClientLink::readWhenReady()
{
    if (m_callers.load() > 0 || Clock::now() - lastCallEnd() < kReaderAway) {
        // Callers read: stay away while they do and a moment after, so that a run of calls does
        // not wake this thread for each reply. A long call lets it sleep until the call ends.
        std::unique_lock lock(m_mutex);
        // The first wait beside an active call lasts 1 ms; if a caller is still there afterwards,
        // the next one has no time limit and ends when the last caller leaves or the link closes.
        bool longCall = false;
        for (;;) {
            if (isClosed())
                return false;
            // If the last call ended 0.4 ms ago, the wait below is for the remaining 0.6 ms. A
            // call that starts meanwhile sends the loop back to the caller branches.
            const auto since = Clock::now() - lastCallEnd();
            if (m_callers.load() == 0) {
                if (since >= kReaderAway)
                    break;
                m_readerCv.wait_for(lock, kReaderAway - since);
            } else if (!longCall) {
                m_readerCv.wait_for(lock, kReaderAway);
                longCall = true;
            } else {
                m_readerAsleep = true;
                if (m_callers.load() > 0)
                    m_readerCv.wait(lock);
                m_readerAsleep = false;
                longCall = false;
            }
        }
    }
    // No lock is held during this unlimited poll, so callers can start and read freely. Shutting
    // the socket down wakes it.
    pollfd p{m_socket->fd(), POLLIN, 0};
    if (::poll(&p, 1, -1) < 0 && errno != EINTR)
        return false;
    // A caller that started meanwhile reads what came.
    if (m_callers.load() > 0)
        return true;
    // If a caller got the lock first, that caller reads; true only means that the connection still
    // stands and this should be called again.
    std::unique_lock reading(m_readMutex, std::try_to_lock);
    if (!reading.owns_lock())
        return true;
    const Read r = readSome();
    // The lock must be free before readingFreed wakes the callers, or the one that tries to take
    // over would find it still held.
    stopReading(reading);
    readingFreed();
    return r != Read::Ended;
}

void ClientLink::stopReading(std::unique_lock<std::mutex>& reading)
{
    // Objects dropped by Release frames are taken out under the read lock but destroyed after it
    // is unlocked, at the end of this function. Their destructors may run code that uses this
    // link, which must not happen while reading is locked.
    std::vector<Ptr<IDispatch>> released;
    released.swap(m_released);
    reading.unlock();
}

void ClientLink::readingFreed()
{
    // Without callers nobody waits for the flag; one that starts later tries the read lock by
    // itself.
    if (m_callers.load() == 0)
        return;
    {
        std::lock_guard lock(m_mutex);
        m_readerFree = true;
    }
    m_cv.notify_all();
}

ClientLink::Read ClientLink::readSome(std::chrono::milliseconds wait)
{
    // The bytes go straight into the frame buffer: a reply whose length is known is read into
    // place whole, and decoded from there.
    std::size_t size = 0;
    char* to = m_frames.room(kReadChunk, size);
    // A wait of zero takes only what has already arrived. Both paths return the same codes: -1 for
    // nothing, 0 for the end, -2 for a broken connection.
    const ssize_t n = wait.count() > 0 ? m_socket->receiveWait(to, size, wait)
                                       : m_socket->receiveSome(to, size);
    if (n == -1)
        return Read::Nothing;
    bool ok = n > 0 && m_frames.commit(std::size_t(n));
    std::string_view body;
    // One read may bring several frames, or only part of one, which stays in the buffer for the
    // next read. The views point into that buffer, so each must be used up before room() is called
    // again.
    while (ok && m_frames.nextView(body))
        ok = handle(body);
    if (ok && !m_frames.bad())
        return Read::Some;
    // The end of the stream, or a server that broke the protocol: the reader thread sees the
    // end and closes the connection.
    m_socket->shutdown();
    return Read::Ended;
}

bool ClientLink::handle(std::string_view body)
{
    In in(body);
    std::uint8_t type = 0;
    if (!in.u8(type))
        return false;
    // m_hello is written only here, by the thread that holds the read lock.
    if (!m_hello)
        return Msg(type) == Msg::Hello && onHello(in);
    switch (Msg(type)) {
    case Msg::Reply:
        return onReply(in);
    case Msg::Event:
        return onEvent(in);
    case Msg::Release: {
        // The object is parked in m_released instead of being destroyed here, because this runs
        // under the read lock; stopReading lets it go.
        Ptr<IDispatch> dropped;
        const bool ok = onRelease(in, &dropped);
        if (dropped)
            m_released.push_back(std::move(dropped));
        return ok;
    }
    default:
        return false;
    }
}

bool ClientLink::onHello(In& in)
{
    if (!ReadHello(in))
        return false;
    {
        // hello() tests m_hello under this mutex, so setting it under the same one keeps the
        // wake-up from falling between its test and its wait.
        std::lock_guard lock(m_mutex);
        m_hello = true;
    }
    m_cv.notify_all();
    return true;
}

bool ClientLink::onReply(In& in)
{
    std::uint32_t call = 0;
    if (!in.u32(call))
        return false;
    std::shared_ptr<Pending> p;
    std::size_t argCount = 0;
    {
        std::lock_guard lock(m_mutex);
        // A second reply to a call already marked done is not accepted, and neither is an unknown
        // number; returning false ends the connection.
        if (const auto it = m_pending.find(call); it != m_pending.end() && !it->second->done.load()) {
            p = it->second;
            argCount = p->argCount;
        } else if (const auto late = m_abandoned.find(call); late != m_abandoned.end()) {
            // The caller gave up waiting: the reply is read (its objects are given back) and dropped.
            argCount = late->second;
            m_abandoned.erase(late);
        } else {
            return false;
        }
    }
    // Decoding runs without m_mutex. The shared pointer keeps the Pending alive even if its caller
    // times out meanwhile.
    Codec codec(*this);
    Reply r;
    std::uint32_t n = 0;
    if (!in.i32(r.hr) || !wire::ReadValue(in, r.result, codec) || !in.u32(n) || n > argCount)
        return false;
    // Each index must name an argument of the request: with 2 arguments only 0 and 1 pass.
    // Requests that declare no arguments can't receive any values here.
    for (std::uint32_t i = 0; i < n; ++i) {
        std::uint32_t index = 0;
        Variant v;
        if (!in.u32(index) || index >= argCount || !wire::ReadValue(in, v, codec))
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
    // An abandoned reply is still checked in full before it is dropped, so a malformed one ends
    // the connection like any other.
    if (!p)
        return true;
    {
        std::lock_guard lock(m_mutex);
        // The caller may have given up meanwhile; then this was the reply it left behind.
        if (!m_pending.count(call))
            m_abandoned.erase(call);
        // The reply is stored before the release store to `done`. A caller that sees `done` with
        // an acquire load can then read the reply without the lock.
        p->reply = std::move(r);
        p->done.store(true, std::memory_order_release);
    }
    m_cv.notify_all();
    return true;
}

bool ClientLink::onEvent(In& in)
{
    Codec codec(*this);
    std::uint64_t handle = 0;
    std::uint8_t kind = 0;
    Event e;
    std::vector<bool> byRef;
    if (!in.u64(handle) || !in.i32(e.id) || !in.u8(kind) || kind == 0 || kind > 7 ||
        !wire::ReadArgs(in, e.args, byRef, codec) || !in.atEnd())
        return false;
    e.kind = InvokeKind(kind);
    // The event must name an object this side has exported, usually a sink passed to advise; an
    // unknown handle ends the connection.
    e.target = exported(handle);
    if (!e.target)
        return false;
    {
        std::lock_guard lock(m_mutex);
        // closed() has emptied the queue or is about to, so an event arriving now is dropped
        // without being treated as a protocol error.
        if (isClosed())
            return true;
        m_events.push_back(std::move(e));
    }
    m_eventCv.notify_all();
    return true;
}

bool ClientLink::nextEvent(Event& e)
{
    std::unique_lock lock(m_mutex);
    m_eventCv.wait(lock, [&] { return isClosed() || !m_events.empty(); });
    // Closing wins over queued events: none is delivered once the link is closed.
    if (isClosed())
        return false;
    e = std::move(m_events.front());
    m_events.pop_front();
    return true;
}

// ---- requests ----

HRESULT ClientLink::hello(std::chrono::milliseconds timeout)
{
    // The server closes the connection of a peer it refuses, maybe before this is written.
    if (!send(HelloFrame()))
        return E_ACCESSDENIED;
    // This waits without reading and is not counted in m_callers, so another thread must already
    // be running readWhenReady to receive the server's Hello.
    std::unique_lock lock(m_mutex);
    m_cv.wait_for(lock, timeout, [&] { return m_hello || isClosed(); });
    if (m_hello)
        return S_OK;
    return isClosed() ? E_ACCESSDENIED : RPC_E_TIMEOUT;
}

bool ClientLink::waitReply(Pending& p, Clock::time_point deadline)
{
    const auto start = Clock::now();
    for (;;) {
        if (p.done.load(std::memory_order_acquire)) {
            // The speed of this reply decides whether the next wait starts with a short spin:
            // under 40 microseconds it does.
            m_quickReplies.store(Clock::now() - start < kReadOnFor, std::memory_order_relaxed);
            return true;
        }
        const auto now = Clock::now();
        if (isClosed() || now >= deadline)
            return false;
        // Only one thread may read at a time. A caller that fails to get the lock waits below
        // instead of blocking on it, since the current reader may bring its reply.
        std::unique_lock reading(m_readMutex, std::try_to_lock);
        if (reading.owns_lock()) {
            // This caller reads, for itself and for the others, until its reply is there: it
            // sleeps in the socket's read until bytes come.
            m_readerFree = false;
            Read r = Read::Nothing;
            // The previous reader may have delivered this reply between the test above and taking
            // the lock; reading now could sleep until the deadline for bytes that have already
            // come.
            if (!p.done.load(std::memory_order_acquire)) {
                if (m_quickReplies.load(std::memory_order_relaxed)) {
                    // Replies come within microseconds: this one is looked for without sleeping
                    // for a moment, since waking a sleeping thread costs about as much again.
                    const auto until = now + kReadOnFor;
                    while ((r = readSome()) == Read::Nothing && Clock::now() < until)
                        std::this_thread::yield();
                }
                // Rounding up matters: 0.3 ms left becomes 1 ms, while rounding down would give 0,
                // which means no waiting, and the loop would spin until the deadline.
                if (r == Read::Nothing)
                    r = readSome(std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now()));
            }
            const bool ended = r == Read::Ended;
            stopReading(reading);
            readingFreed();  // another caller may take over
            if (ended)
                close();  // the reader thread stays away while calls wait: nobody else would
            continue;
        }
        // Another thread reads: wait for the reply or for reading to be free.
        std::unique_lock lock(m_mutex);
        // m_readerFree is part of the condition so that a caller takes over when the reading one
        // leaves with its own reply; otherwise this one could sleep with nobody reading.
        m_cv.wait_until(lock, deadline, [&] {
            return p.done.load(std::memory_order_acquire) || isClosed() || m_readerFree;
        });
    }
}

HRESULT ClientLink::request(Msg type, std::size_t argCount,
                            const std::function<bool(Out&, Codec&)>& fill, Reply& reply, ErrorInfo* error)
{
    auto p = std::make_shared<Pending>();
    p->argCount = argCount;
    {
        std::lock_guard lock(m_mutex);
        if (isClosed())
            return RPC_E_DISCONNECTED;
        // The call is filed before it is sent, so that even an immediate reply finds its entry.
        // When the counter wraps to 0 it moves on to 1.
        p->id = m_nextCall++;
        if (m_nextCall == 0)
            m_nextCall = 1;
        m_pending.emplace(p->id, p);
    }
    auto forget = [&] {
        std::lock_guard lock(m_mutex);
        m_pending.erase(p->id);
    };
    Codec codec(*this);
    Out out(type);
    out.u32(p->id);
    // Nothing has been sent yet, so a request that can't be written or is too large fails alone:
    // the codec is rolled back, the number is removed and the connection goes on.
    if (!fill(out, codec) || !out.fits()) {
        codec.rollback();
        forget();
        return E_INVALIDARG;
    }
    const std::chrono::milliseconds timeout = callTimeout();
    // The deadline is set before sending, so time spent waiting for room in the socket counts
    // against the reply.
    const auto deadline = Clock::now() + timeout;
    // Counted before the send, so that the reader thread already stays away when the reply
    // arrives. Each way out after this must go through callerLeaves.
    ++m_callers;
    if (!send(out.finish())) {
        callerLeaves();
        forget();
        return RPC_E_DISCONNECTED;
    }
    waitReply(*p, deadline);
    callerLeaves();
    {
        // The number moves from pending to abandoned under one lock, so a late reply always finds
        // it in one of the two tables and is not taken for a protocol error.
        std::lock_guard lock(m_mutex);
        m_pending.erase(p->id);
        if (!p->done.load(std::memory_order_acquire)) {
            if (isClosed())
                return RPC_E_DISCONNECTED;
            m_abandoned.emplace(p->id, argCount);
        }
    }
    // Tested again because onReply may have been decoding while the caller gave up. If it finished
    // since, its reply is used, and onReply has removed the abandoned entry itself.
    if (!p->done.load(std::memory_order_acquire)) {
        ErrorInfo info{Guid{}, "Automation",
                       "The automation server did not answer within " + std::to_string(timeout.count()) +
                           " ms"};
        if (error)
            *error = std::move(info);
        else
            SetErrorInfo(std::move(info));
        return RPC_E_TIMEOUT;
    }
    reply = std::move(p->reply);
    return S_OK;
}

HRESULT ClientLink::create(const Guid& clsid, const Guid& iid, void** object)
{
    if (!object)
        return E_POINTER;
    *object = nullptr;
    Reply r;
    HRESULT hr = request(Msg::Create, 0, [&](Out& out, Codec&) {
        out.guid(clsid);
        out.guid(iid);
        return true;
    }, r, nullptr);
    if (Failed(hr))
        return hr;
    // Two failures are kept apart: `hr` says whether an answer came at all, r.hr is what the
    // server answered.
    if (Failed(r.hr)) {
        if (r.hasError)
            SetErrorInfo(std::move(r.error));
        return r.hr;
    }
    Ptr<IDispatch> created = r.result.objectValue();
    // Asking for RemoteObject's own id makes sure that the result is a proxy before the cast; a
    // null or other object gives E_UNEXPECTED.
    void* p = nullptr;
    if (!created || Failed(created->QueryInterface(RemoteObject::iid, &p)))
        return E_UNEXPECTED;
    // QueryInterface has already added a reference, which adopt takes over without adding another.
    // A null interface id then asks for IDispatch.
    Ptr<RemoteObject> proxy = Ptr<RemoteObject>::adopt(static_cast<RemoteObject*>(p));
    return proxy->localInterface(iid.isNull() ? IDispatch::iid : iid, object);
}

HRESULT ClientLink::query(std::uint64_t handle, const Guid& iid)
{
    Reply r;
    const HRESULT hr = request(Msg::Query, 0, [&](Out& out, Codec&) {
        out.u64(handle);
        out.guid(iid);
        return true;
    }, r, nullptr);
    return Failed(hr) ? hr : r.hr;
}

HRESULT ClientLink::names(std::uint64_t handle, const Guid& iid, std::string_view name, DISPID* id)
{
    if (!id)
        return E_POINTER;
    Reply r;
    const HRESULT hr = request(Msg::Names, 0, [&](Out& out, Codec&) {
        out.u64(handle);
        out.guid(iid);
        out.str(name);
        return true;
    }, r, nullptr);
    if (Failed(hr))
        return hr;
    // The caller's id is written only on success and keeps its old value otherwise.
    if (Succeeded(r.hr))
        *id = r.result.intValue();
    return r.hr;
}

HRESULT ClientLink::call(std::uint64_t handle, const Guid& iid, DISPID id, InvokeKind kind,
                         std::vector<Variant>& args, Variant* result, ErrorInfo* error)
{
    Reply r;
    // The number of arguments becomes the limit that onReply applies to the values coming back.
    const HRESULT hr = request(Msg::Call, args.size(), [&](Out& out, Codec& codec) {
        out.u64(handle);
        out.guid(iid);
        out.i32(id);
        out.u8(static_cast<std::uint8_t>(kind));
        return wire::WriteArgs(out, args, codec);
    }, r, error);
    if (Failed(hr))
        return hr;
    if (Failed(r.hr)) {
        if (r.hasError) {
            if (error)
                *error = std::move(r.error);
            else
                SetErrorInfo(std::move(r.error));
        }
        return r.hr;
    }
    if (result)
        *result = std::move(r.result);
    // onReply has checked each index against args.size(), so this access stays in range. A value
    // for index 2 goes through the reference in args[2]; one for an argument that is not a
    // reference is dropped.
    for (auto& o : r.outs)
        if (Variant* target = args[o.first].refTarget())
            *target = std::move(o.second);
    return r.hr;
}

HRESULT ClientLink::advise(std::uint64_t handle, const Guid& events, IDispatch* sink, std::uint32_t* cookie)
{
    if (!sink || !cookie)
        return E_POINTER;
    Reply r;
    // This reference keeps the sink alive while the request is written and answered.
    const Ptr<IDispatch> sinkRef(sink);
    const HRESULT hr = request(Msg::Advise, 0, [&](Out& out, Codec& codec) {
        out.u64(handle);
        out.guid(events);
        wire::WriteRef(out, sinkRef, codec);
        return true;
    }, r, nullptr);
    if (Failed(hr))
        return hr;
    if (Succeeded(r.hr))
        *cookie = static_cast<std::uint32_t>(r.result.intValue());
    return r.hr;
}

HRESULT ClientLink::unadvise(std::uint64_t handle, const Guid& events, std::uint32_t cookie)
{
    Reply r;
    const HRESULT hr = request(Msg::Unadvise, 0, [&](Out& out, Codec&) {
        out.u64(handle);
        out.guid(events);
        out.u32(cookie);
        return true;
    }, r, nullptr);
    // A failure to get an answer comes first; otherwise the server's own result is returned.
    return Failed(hr) ? hr : r.hr;
}

} // namespace Platform::detail
