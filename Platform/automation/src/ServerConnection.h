#pragma once
// One client connection of the socket server: the socket, the server's end of the protocol, and
// the output queue.
//
// The UI loop watches the socket (UiDispatcher::watchReadable): the UI thread reads the client's
// messages and runs them as they come, in order, with no thread in between. Replies and events
// leave from whichever thread makes them, without waiting: what the socket does not take at once
// is queued, and the server's housekeeping thread sends it when the client reads. A client whose
// queue outgrows its bound, or that takes nothing of it for the stall limit, is disconnected;
// other connections are not affected.

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "AutomationSocket.h"
#include "Platform/AutomationWire.h"
#include "Platform/UiDispatcher.h"
#include "ServerLink.h"

namespace Platform::detail {

class ServerConnection : public std::enable_shared_from_this<ServerConnection> {
public:
    using Clock = std::chrono::steady_clock;
    struct Limits {
        std::size_t maxQueuedBytes;
        std::chrono::milliseconds stallLimit;
    };

    // `changed` is called (on any thread) when output starts to wait in the queue and when the
    // connection ended: the server's housekeeping thread looks at it then.
    ServerConnection(int fd, Limits limits, ServerLink::Factory factory, UiDispatcher& ui,
                     std::function<void()> changed);
    ~ServerConnection();
    ServerConnection(const ServerConnection&) = delete;
    ServerConnection& operator=(const ServerConnection&) = delete;

    // Makes the server's end and has the UI loop watch the socket.
    void start();
    // Ends the connection soon, on the UI thread (any thread).
    void shutdown();
    // The connection ended and released what the client held.
    bool done() const { return m_done.load(std::memory_order_acquire); }
    std::size_t exportedCount() const { return m_link->exportedCount(); }

    // Housekeeping thread. The socket while output waits for room in it, else -1.
    int queuedOutputFd();
    // Sends what is queued as far as the socket takes it, and disconnects a client that took
    // nothing for the stall limit. The time by which it must have taken some, if output waits.
    std::optional<Clock::time_point> serviceOutput(Clock::time_point now);

private:
    // Sends or queues a whole frame (any thread, never blocks); false when the connection is
    // gone or was just dropped for a full queue.
    bool write(std::string_view frame);
    // Sends what is queued; false when the socket broke. The output lock is held.
    bool flush();
    // UI thread: the socket has something to read.
    void readable();
    // UI thread: ends the watch and the connection, and releases what the client held.
    void end();
    void unwatch();

    const Limits m_limits;
    ServerLink::Factory m_factory;
    UiDispatcher& m_ui;
    const std::function<void()> m_changed;
    Socket m_socket;
    std::shared_ptr<ServerLink> m_link;
    std::mutex m_watchMutex;  // the watch may end before watchReadable() returned
    UiDispatcher::WatchId m_watch = 0;
    std::atomic<bool> m_done{false};
    std::atomic<bool> m_ended{false};

    // UI thread:
    wire::FrameReader m_frames;
    std::string m_body;    // the message being run, unless a nested turn of the loop reads
    bool m_reading = false;

    std::mutex m_outMutex;
    std::string m_out;  // frames the socket did not take yet
    std::size_t m_outStart = 0;
    bool m_broken = false;
    Clock::time_point m_lastProgress;
};

} // namespace Platform::detail
