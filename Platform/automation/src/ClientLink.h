#pragma once
// The client's end of an automation connection: requests that wait for their replies, and the
// events and releases the server sends.
//
// Whoever waits reads: a caller waiting for its reply reads the socket itself, so the reply
// reaches it without a thread hand-off. Frames are taken from the socket under one lock, in
// order, whichever thread reads; the reading caller runs the frames of other callers' replies
// and of events too, and when it leaves another waiting caller takes over. The connection's
// reader thread reads only while no call waits: it keeps out of the callers' way, and comes back
// a moment after a run of calls (events that come meanwhile wait at most that moment). A caller
// waits in a blocking read of the socket (bounded by its time-out), as a plain client would;
// while replies come within kReadOnFor (40 µs), it first looks for the next one that long
// without sleeping.
//
// Lock order: m_readMutex, then m_mutex. The client's own objects that the server gives back are
// let go, and the connection is closed, with neither held.

#include <chrono>
#include <condition_variable>
#include <deque>
#include <unordered_map>
#include <unordered_set>

#include "AutomationSocket.h"
#include "LinkCore.h"

namespace Platform::detail {

// An event for the client's event thread.
struct Event {
    Ptr<IDispatch> target;
    DISPID id = 0;
    InvokeKind kind = InvokeKind::Method;
    std::vector<Variant> args;
};

class ClientLink final : public LinkCore {
public:
    explicit ClientLink(std::shared_ptr<Socket> socket);

    bool isServer() const override { return false; }
    void setCallTimeout(std::chrono::milliseconds timeout);
    std::chrono::milliseconds callTimeout() const;

    // The reader thread: waits for the socket and reads what came; false once the connection
    // ended (end of stream, broken, or the server broke the protocol).
    bool readWhenReady();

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
        std::atomic<bool> done{false};
        Reply reply;  // written before `done`
    };
    enum class Read { Nothing, Some, Ended };

    void closed() override;
    // Takes what has arrived, waiting up to `wait` for it, and runs its frames; the caller holds
    // m_readMutex.
    Read readSome(std::chrono::milliseconds wait = std::chrono::milliseconds(0));
    // Gives up the read lock, then lets go of the objects the server gave back meanwhile.
    void stopReading(std::unique_lock<std::mutex>& reading);
    bool handle(std::string_view body);
    bool onHello(wire::In& in);
    bool onReply(wire::In& in);
    bool onEvent(wire::In& in);
    // Sends a request and waits for its reply (or the time-out, with error information).
    HRESULT request(wire::Msg type, std::size_t argCount,
                    const std::function<bool(wire::Out&, Codec&)>& fill, Reply& reply, ErrorInfo* error);
    bool waitReply(Pending& p, std::chrono::steady_clock::time_point deadline);
    void callerLeaves();
    std::chrono::steady_clock::time_point lastCallEnd() const;
    // Tells waiting callers that nobody reads now.
    void readingFreed();

    const std::shared_ptr<Socket> m_socket;

    std::mutex m_readMutex;       // the thread that reads the socket holds it
    wire::FrameReader m_frames;   // guarded by m_readMutex
    // Objects the server gave back while the read lock was held; guarded by m_readMutex. They
    // are let go after it, since their owners' code may call the server and read in turn.
    std::vector<Ptr<IDispatch>> m_released;

    // Guarded by m_mutex (LinkCore's):
    std::condition_variable m_cv;  // replies, hello, closing
    std::condition_variable m_eventCv;
    std::condition_variable m_readerCv;  // the reader thread waits here while calls wait
    std::atomic<bool> m_readerFree{false};  // set under m_mutex: the reader left, another may read
    // Callers between sending a request and having its reply, and whether the reader thread
    // sleeps until they are gone (sequentially consistent: the two pair up).
    std::atomic<int> m_callers{0};
    std::atomic<bool> m_readerAsleep{false};
    std::atomic<std::chrono::steady_clock::rep> m_lastCallEnd{0};
    std::atomic<bool> m_quickReplies{false};  // the last reply came within the read-on time
    bool m_hello = false;
    std::uint32_t m_nextCall = 1;
    std::unordered_map<std::uint32_t, std::shared_ptr<Pending>> m_pending;
    std::unordered_map<std::uint32_t, std::size_t> m_abandoned;  // timed out: call -> argument count
    std::deque<Event> m_events;
    std::atomic<std::int64_t> m_timeoutMs;
};

} // namespace Platform::detail
