#pragma once
// The server's end of an automation connection: each message of the client is one member
// function, run on the UI thread; replies and events leave through the output function at once.

#include "LinkCore.h"

namespace Platform::detail {

class ServerLink final : public LinkCore {
public:
    using Factory = std::function<HRESULT(const Guid& clsid, Ptr<IDispatch>& object)>;

    ServerLink(Output output, Factory factory);

    bool isServer() const override { return true; }
    // Runs one message of the client (UI thread). false when the client broke the protocol; the
    // connection must close, and every later message is refused too.
    bool handle(std::string_view body);
    // Sends a one-way call to a client object (an event sink).
    HRESULT event(std::uint64_t handle, DISPID id, InvokeKind kind, const std::vector<Variant>& args);

private:
    struct Reply {
        HRESULT hr = S_OK;
        Variant result;
        // By-reference arguments (index, the call's own value): written as they are, not copied.
        std::vector<std::pair<std::uint32_t, const Variant*>> outs;
        bool hasError = false;
        ErrorInfo error;
    };
    using Handler = bool (ServerLink::*)(wire::In& in);

    bool onHello(wire::In& in);
    bool onCreate(wire::In& in);
    bool onQuery(wire::In& in);
    bool onNames(wire::In& in);
    bool onCall(wire::In& in);
    bool onAdvise(wire::In& in);
    bool onUnadvise(wire::In& in);
    bool onReleaseMessage(wire::In& in) { return onRelease(in); }
    static Handler handlerOf(wire::Msg type);

    // Reads the call number and the object handle that start most requests; false when either
    // is missing or the object is not one of ours.
    bool readTarget(wire::In& in, std::uint32_t& call, Ptr<IDispatch>& target);
    bool sendReply(std::uint32_t call, const Reply& reply);

    const Factory m_factory;
    bool m_hello = false;    // UI thread
    bool m_refused = false;  // UI thread
};

} // namespace Platform::detail
