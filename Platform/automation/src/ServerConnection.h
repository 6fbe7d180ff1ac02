#pragma once
// One client connection of the socket server: the socket, the server's end of the protocol, and
// the connection's I/O thread.
//
// The I/O thread reads the client's messages and posts each to the UI thread (one hand-off; the
// messages of a connection run in order). Replies and events leave from whichever thread makes
// them, without waiting: what the socket does not take at once is queued, and the I/O thread
// sends it when the client reads. A client whose queue outgrows its bound, or that takes nothing
// of it for the stall limit, is disconnected; other connections are not affected.

#include <atomic>
#include <chrono>
#include <memory>
#include <string>
#include <thread>

#include "AutomationSocket.h"
#include "ServerLink.h"

namespace Platform::detail {

class ServerConnection : public std::enable_shared_from_this<ServerConnection> {
public:
    struct Limits {
        std::size_t maxQueuedBytes;
        std::chrono::milliseconds stallLimit;
    };

    ServerConnection(int fd, Limits limits, ServerLink::Factory factory);
    ~ServerConnection();
    ServerConnection(const ServerConnection&) = delete;
    ServerConnection& operator=(const ServerConnection&) = delete;

    // Makes the server's end and starts the I/O thread.
    void start();
    // Ends the connection soon (the I/O thread closes it).
    void shutdown();
    // The connection ended and released what the client held.
    bool done() const { return m_done.load(std::memory_order_acquire); }
    void join();
    std::size_t exportedCount() const { return m_link->exportedCount(); }

private:
    // Sends or queues a whole frame (any thread, never blocks); false when the connection is
    // gone or was just dropped for a full queue.
    bool write(std::string_view frame);
    void run();
    // Sends what is queued; false when the socket broke. The output lock is held.
    bool flush();
    void wake();
    // Runs on the UI thread: one message of the client.
    void deliver(const std::string& body);

    const Limits m_limits;
    ServerLink::Factory m_factory;
    Socket m_socket;
    std::shared_ptr<ServerLink> m_link;
    std::thread m_thread;
    int m_wake = -1;  // eventfd: wakes the I/O thread
    std::atomic<bool> m_done{false};
    std::atomic<bool> m_stop{false};

    std::mutex m_outMutex;
    std::string m_out;  // frames the socket did not take yet
    std::size_t m_outStart = 0;
    bool m_broken = false;
    std::chrono::steady_clock::time_point m_lastProgress;

    // Messages posted to the UI thread and not run yet; reading pauses above the bound. (Orders
    // are sequentially consistent: the I/O thread's pause and the UI thread's wake-up pair up.)
    std::atomic<std::size_t> m_postedBytes{0};
    std::atomic<std::size_t> m_postedCount{0};
    std::atomic<bool> m_paused{false};
};

} // namespace Platform::detail
