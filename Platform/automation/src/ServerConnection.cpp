#include "ServerConnection.h"

namespace Platform::detail {

namespace {
constexpr std::size_t kReadChunk = 64 * 1024;
// At most this much of one client is read in one turn of the UI loop; the rest waits for the
// next turn, so other clients and other work get theirs.
constexpr std::size_t kReadPerTurn = 1024 * 1024;
} // namespace

ServerConnection::ServerConnection(int fd, Limits limits, ServerLink::Factory factory, UiDispatcher& ui,
                                   std::function<void()> changed)
    : m_limits(limits), m_factory(std::move(factory)), m_ui(ui), m_changed(std::move(changed)), m_socket(fd)
{
}

ServerConnection::~ServerConnection() = default;

void ServerConnection::start()
{
    // Sinks of the client may outlive the connection; their frames then go nowhere.
    m_link = std::make_shared<ServerLink>(
        [weak = weak_from_this()](std::string_view frame) {
            const auto self = weak.lock();
            return self && self->write(frame);
        },
        std::move(m_factory));
    // The watch keeps the connection alive until it ends.
    std::unique_lock lock(m_watchMutex);
    m_watch = m_ui.watchReadable(m_socket.fd(), [self = shared_from_this()] { self->readable(); });
    if (m_watch == 0) {
        lock.unlock();
        // No UI loop takes work any more: nothing will run the client's messages.
        m_ended = true;
        m_socket.shutdown();
        m_link->close();
        m_done.store(true, std::memory_order_release);
    }
}

void ServerConnection::shutdown()
{
    {
        std::lock_guard lock(m_outMutex);
        m_broken = true;
    }
    m_socket.shutdown();
    // The UI loop sees the end of the stream too; this covers a watch that does not run.
    if (!m_ui.post([self = shared_from_this()] { self->end(); }) && !m_ended.exchange(true)) {
        // The dispatcher shut down: no handler of it runs any more.
        unwatch();
        m_link->close();
        m_done.store(true, std::memory_order_release);
    }
}

bool ServerConnection::write(std::string_view frame)
{
    bool queued = false;
    {
        std::lock_guard lock(m_outMutex);
        if (m_broken)
            return false;
        std::size_t sent = 0;
        if (m_outStart == m_out.size()) {
            const ssize_t n = m_socket.sendSome(frame.data(), frame.size());
            if (n < 0) {
                m_broken = true;
                return false;
            }
            sent = std::size_t(n);
            if (sent == frame.size())
                return true;
            m_out.clear();
            m_outStart = 0;
            m_lastProgress = Clock::now();
            queued = true;
        }
        if (m_out.size() - m_outStart + (frame.size() - sent) > m_limits.maxQueuedBytes) {
            // The client does not keep up: it goes, the writer does not wait for it.
            m_broken = true;
            m_socket.shutdown();
            return false;
        }
        m_out.append(frame.substr(sent));
    }
    if (queued)
        m_changed();
    return true;
}

bool ServerConnection::flush()
{
    while (m_outStart < m_out.size()) {
        const ssize_t n = m_socket.sendSome(m_out.data() + m_outStart, m_out.size() - m_outStart);
        if (n < 0)
            return false;
        if (n == 0)
            break;
        m_outStart += std::size_t(n);
        m_lastProgress = Clock::now();
    }
    if (m_outStart < m_out.size()) {
        // What was sent goes once it is most of the buffer.
        if (m_outStart > m_out.size() / 2) {
            m_out.erase(0, m_outStart);
            m_outStart = 0;
        }
        return true;
    }
    // Emptied: a large buffer of a burst is not kept for the connection's lifetime.
    if (m_out.capacity() > kReadChunk)
        std::string().swap(m_out);
    else
        m_out.clear();
    m_outStart = 0;
    return true;
}

int ServerConnection::queuedOutputFd()
{
    std::lock_guard lock(m_outMutex);
    return !m_broken && m_outStart < m_out.size() ? m_socket.fd() : -1;
}

std::optional<ServerConnection::Clock::time_point> ServerConnection::serviceOutput(Clock::time_point now)
{
    std::lock_guard lock(m_outMutex);
    if (m_broken || m_outStart == m_out.size())
        return std::nullopt;
    if (!flush()) {
        m_broken = true;
        m_socket.shutdown();  // the UI loop sees the end and closes the connection
        return std::nullopt;
    }
    if (m_outStart == m_out.size())
        return std::nullopt;
    const auto deadline = m_lastProgress + m_limits.stallLimit;
    if (deadline <= now) {
        // The client took nothing for the stall limit.
        m_broken = true;
        m_socket.shutdown();
        return std::nullopt;
    }
    return deadline;
}

void ServerConnection::readable()
{
    if (m_ended)
        return;
    // A message that runs the UI loop again may have this connection read on meanwhile; the
    // nested turn takes the next messages, in order, into a body of its own.
    std::string nested;
    std::string& body = m_reading ? nested : m_body;
    const bool outer = !m_reading;
    m_reading = true;
    struct Done {
        bool& reading;
        bool outer;
        ~Done()
        {
            if (outer)
                reading = false;
        }
    } done{m_reading, outer};
    std::size_t taken = 0;
    while (taken < kReadPerTurn) {
        std::size_t size = 0;
        char* to = m_frames.room(kReadChunk, size);
        const ssize_t n = m_socket.receiveSome(to, size);
        if (n == -1)
            return;  // nothing more now
        if (n <= 0 || !m_frames.commit(std::size_t(n))) {
            end();  // the end of the stream, a broken connection, or an over-size frame
            return;
        }
        taken += std::size_t(n);
        while (m_frames.next(body)) {
            if (!m_link->handle(body)) {
                end();  // the client broke the protocol
                return;
            }
            if (m_ended)
                return;
        }
        if (m_frames.bad()) {
            end();
            return;
        }
        if (std::size_t(n) < size)
            return;  // the socket is most likely empty: the next turn looks again
    }
}

void ServerConnection::unwatch()
{
    std::lock_guard lock(m_watchMutex);
    m_ui.unwatch(m_watch);
    m_watch = 0;
}

void ServerConnection::end()
{
    if (m_ended.exchange(true))
        return;
    unwatch();
    {
        std::lock_guard lock(m_outMutex);
        m_broken = true;
    }
    m_socket.shutdown();
    // The objects the client held are released on the UI thread, like every call.
    m_link->close();
    m_done.store(true, std::memory_order_release);
    m_changed();
}

} // namespace Platform::detail
