/*
 * Turns each message body from the client into a call on a server object and sends the answer.
 * handle() takes the type byte, insists on a greeting first, then passes the rest of the body to
 * one handler. A handler returns false only for a message it cannot accept, which ends the
 * connection; a call that merely fails returns true and carries its HRESULT in the reply. Requests
 * name objects by handle, resolved in readTarget(), and replies are built in sendReply(). event()
 * runs the other way, towards a client's sink, and waits for no answer.
 */
#include "ServerLink.h"

namespace Platform::detail {

using wire::In;
using wire::Msg;
using wire::Out;

namespace {
// These need no QueryInterface check, because the factory already delivers an IDispatch; a null id
// means no particular interface was asked for.
bool IsBasicInterface(const Guid& iid)
{
    return iid.isNull() || iid == IUnknown::iid || iid == IDispatch::iid;
}
} // namespace

ServerLink::ServerLink(Output output, Factory factory)
    : LinkCore(std::move(output)), m_factory(std::move(factory))
{
}

// An unknown type byte also lands in the default case, and handle() treats the null result as a
// broken protocol.
ServerLink::Handler ServerLink::handlerOf(Msg type)
{
    switch (type) {
    case Msg::Create:
        return &ServerLink::onCreate;
    case Msg::Query:
        return &ServerLink::onQuery;
    case Msg::Names:
        return &ServerLink::onNames;
    case Msg::Call:
        return &ServerLink::onCall;
    case Msg::Advise:
        return &ServerLink::onAdvise;
    case Msg::Unadvise:
        return &ServerLink::onUnadvise;
    case Msg::Release:
        return &ServerLink::onReleaseMessage;
    default:
        return nullptr;  // HELLO again, or a message for the client
    }
}

bool ServerLink::handle(std::string_view body)
{
    if (m_refused || isClosed())
        return false;
    bool ok = false;
    try {
        In in(body);
        std::uint8_t type = 0;
        if (in.u8(type)) {
            // Until the greeting is accepted, any other type fails here: a Call sent first is
            // refused without reaching onCall().
            if (!m_hello) {
                ok = Msg(type) == Msg::Hello && onHello(in);
            } else {
                const Handler h = handlerOf(Msg(type));
                ok = h && (this->*h)(in);
            }
        }
    } catch (...) {
        // Whatever went wrong ends this connection only.
        ok = false;
    }
    // The refusal is permanent, since nothing sets the flag back once a message has failed: the
    // check at the top of handle() stops later ones.
    m_refused = !ok;
    return ok;
}

bool ServerLink::onHello(In& in)
{
    if (!ReadHello(in))
        return false;
    m_hello = true;
    send(HelloFrame());
    return true;
}

bool ServerLink::readTarget(In& in, std::uint32_t& call, Ptr<IDispatch>& target)
{
    std::uint64_t handle = 0;
    if (!in.u32(call) || !in.u64(handle))
        return false;
    // A handle that resolves to nothing is a protocol error, not a failed call, so no reply is
    // sent for it.
    target = exported(handle);
    return bool(target);
}

bool ServerLink::onCreate(In& in)
{
    std::uint32_t call = 0;
    Guid clsid, iid;
    if (!in.u32(call) || !in.guid(clsid) || !in.guid(iid) || !in.atEnd())
        return false;
    Reply reply;
    Ptr<IDispatch> object;
    // Clears what an earlier call left on this thread; otherwise GetErrorInfo() below could attach
    // an old message to this failure.
    ClearErrorInfo();
    reply.hr = m_factory ? GuardedCall(Guid{}, "Automation", [&] { return m_factory(clsid, object); })
                         : REGDB_E_CLASSNOTREG;
    // A factory may report success without an object; the client must not get a successful reply
    // holding a null reference.
    if (Succeeded(reply.hr) && !object)
        reply.hr = E_UNEXPECTED;
    // The client asks for its interface at once: answer now rather than on first use.
    if (Succeeded(reply.hr) && !IsBasicInterface(iid)) {
        // Only the answer matters: the reference QueryInterface adds is released at once, and
        // `object` keeps the instance alive.
        void* p = nullptr;
        reply.hr = object->QueryInterface(iid, &p);
        if (Succeeded(reply.hr))
            static_cast<IUnknown*>(p)->Release();
    }
    if (Succeeded(reply.hr)) {
        reply.result = Variant(object);
    } else {
        ErrorInfo error;
        if (GetErrorInfo(error)) {
            reply.hasError = true;
            reply.error = std::move(error);
        }
    }
    return sendReply(call, reply);
}

bool ServerLink::onQuery(In& in)
{
    std::uint32_t call = 0;
    Ptr<IDispatch> target;
    Guid iid;
    if (!readTarget(in, call, target) || !in.guid(iid) || !in.atEnd())
        return false;
    Reply reply;
    void* p = nullptr;
    reply.hr = target->QueryInterface(iid, &p);
    if (Succeeded(reply.hr))
        static_cast<IUnknown*>(p)->Release();
    return sendReply(call, reply);
}

bool ServerLink::onNames(In& in)
{
    std::uint32_t call = 0;
    Ptr<IDispatch> target;
    Guid iid;
    std::string name;
    if (!readTarget(in, call, target) || !in.guid(iid) || !in.str(name) || !in.atEnd())
        return false;
    Reply reply;
    DISPID id = 0;
    reply.hr = target->GetIDsOfNames(iid, name, &id);
    if (Succeeded(reply.hr))
        reply.result = Variant(static_cast<std::int32_t>(id));
    return sendReply(call, reply);
}

bool ServerLink::onCall(In& in)
{
    std::uint32_t call = 0;
    Ptr<IDispatch> target;
    Guid iid;
    DISPID id = 0;
    std::uint8_t kind = 0;
    // Accepts kinds 1 to 7, so at least one of the three lowest bits is set and no higher one.
    if (!readTarget(in, call, target) || !in.guid(iid) || !in.i32(id) || !in.u8(kind) || kind == 0 ||
        kind > 7)
        return false;
    Codec codec(*this);
    // Must outlive sendReply() and keep its size: `args` refers to its elements, and reply.outs
    // holds pointers to them.
    std::vector<Variant> values;
    std::vector<bool> byRef;
    if (!wire::ReadArgs(in, values, byRef, codec) || !in.atEnd())
        return false;
    // By-value arguments move into the call; by-reference ones stay in `values` and are
    // written from there into the reply.
    std::vector<Variant> args(values.size());
    for (std::size_t i = 0; i < values.size(); ++i)
        args[i] = byRef[i] ? Variant::byRef(values[i]) : std::move(values[i]);
    Reply reply;
    ErrorInfo error;
    reply.hr = target->Invoke(id, iid, InvokeKind(kind), args, &reply.result, &error);
    if (Succeeded(reply.hr)) {
        // With flags {1, 0}, only index 0 returns to the client, carrying whatever the call left
        // in values[0].
        for (std::size_t i = 0; i < values.size(); ++i)
            if (byRef[i])
                reply.outs.emplace_back(std::uint32_t(i), &values[i]);
    } else {
        // Drops anything the member stored before failing, so a failed reply always carries an
        // Empty result.
        reply.result = Variant();
        reply.hasError = !(error == ErrorInfo{});
        reply.error = std::move(error);
    }
    return sendReply(call, reply);
}

bool ServerLink::onAdvise(In& in)
{
    std::uint32_t call = 0;
    Ptr<IDispatch> target;
    Guid events;
    Codec codec(*this);
    Ptr<IDispatch> sink;
    if (!readTarget(in, call, target) || !in.guid(events) || !wire::ReadRef(in, sink, codec) ||
        !in.atEnd())
        return false;
    Reply reply;
    Ptr<IConnectionPointContainer> points;
    reply.hr = Query(target, points);
    std::uint32_t cookie = 0;
    if (Succeeded(reply.hr))
        reply.hr = points->Advise(events, sink.get(), &cookie);
    if (Succeeded(reply.hr)) {
        // The cast keeps the bits: cookie 4294967295 travels as -1, and onUnadvise() reads the
        // field back as unsigned.
        reply.result = Variant(static_cast<std::int32_t>(cookie));
        // Recorded only after Advise succeeded, with the same three values onUnadvise() uses to
        // remove the entry.
        addAdvised(Advised{points, events, cookie});
    }
    return sendReply(call, reply);
}

bool ServerLink::onUnadvise(In& in)
{
    std::uint32_t call = 0;
    Ptr<IDispatch> target;
    Guid events;
    std::uint32_t cookie = 0;
    if (!readTarget(in, call, target) || !in.guid(events) || !in.u32(cookie) || !in.atEnd())
        return false;
    Reply reply;
    Ptr<IConnectionPointContainer> points;
    reply.hr = Query(target, points);
    if (Succeeded(reply.hr))
        reply.hr = points->Unadvise(events, cookie);
    if (Succeeded(reply.hr))
        removeAdvised(points, events, cookie);
    return sendReply(call, reply);
}

bool ServerLink::sendReply(std::uint32_t call, const Reply& reply)
{
    Codec codec(*this);
    Out out(Msg::Reply);
    out.u32(call);
    out.i32(reply.hr);
    bool ok = wire::Sendable(reply.result);
    // Four bytes for the count of outs and one for the error flag; error texts are not included,
    // so they may still grow the buffer.
    std::size_t size = wire::EncodedSize(reply.result) + 4 + 1;
    for (const auto& o : reply.outs) {
        ok = ok && wire::Sendable(*o.second);
        size += 4 + wire::EncodedSize(*o.second);
    }
    if (ok) {
        out.reserve(size);
        wire::WriteValue(out, reply.result, codec);
        out.u32(static_cast<std::uint32_t>(reply.outs.size()));
        for (const auto& o : reply.outs) {
            out.u32(o.first);
            wire::WriteValue(out, *o.second, codec);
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
        // Writing the values may have counted objects for the client, which will never see this
        // frame, so those counts are taken back.
        codec.rollback();
        Out fail(Msg::Reply);
        fail.u32(call);
        // The member has already run by now; E_FAIL tells the client only that its result could
        // not travel.
        fail.i32(E_FAIL);
        // Same field order as a normal reply: Empty result, no outs, error flag, then id, source
        // and description.
        fail.u8(static_cast<std::uint8_t>(VarType::Empty));
        fail.u32(0);
        fail.u8(1);
        fail.guid(Guid{});
        fail.str("Automation");
        fail.str("The result cannot be sent over the automation connection");
        send(fail.finish());
        return true;
    }
    // A connection that cannot take the reply is closed by its writer; this message was fine.
    send(out.finish());
    return true;
}

HRESULT ServerLink::event(std::uint64_t handle, DISPID id, InvokeKind kind, const std::vector<Variant>& args)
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
    // S_OK means the frame was accepted for sending, not that the sink has handled the event.
    return send(out.finish()) ? S_OK : RPC_E_DISCONNECTED;
}

} // namespace Platform::detail
