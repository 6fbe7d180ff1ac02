#include "ServerConnection.h"

#include <cerrno>
#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include "Platform/UiDispatcher.h"

namespace Platform::detail {

namespace {
using Clock = std::chrono::steady_clock;

constexpr std::size_t kReadChunk = 64 * 1024;
// Reading pauses while this much of a client's work waits for the UI thread.
constexpr std::size_t kMaxPostedBytes = wire::kMaxFrameSize;
constexpr std::size_t kMaxPostedCount = 1024;
// While a client sends its messages in quick succession, the thread reads on this long after
// each without sleeping: the next one comes sooner, and waking a sleeping thread costs more
// than such a call. A client that pauses longer is waited for asleep.
constexpr auto kReadOnFor = std::chrono::microseconds(100);
} // namespace

ServerConnection::ServerConnection(int fd, Limits limits, ServerLink::Factory factory)
    : m_limits(limits), m_factory(std::move(factory)), m_socket(fd),
      m_wake(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK))
{
}

ServerConnection::~ServerConnection()
{
    if (m_thread.joinable()) {
        // The last reference may go on the connection's own thread; it holds nothing more then.
        if (m_thread.get_id() == std::this_thread::get_id())
            m_thread.detach();
        else
            m_thread.join();
    }
    if (m_wake >= 0)
        ::close(m_wake);
}

void ServerConnection::start()
{
    // Sinks of the client may outlive the connection; their frames then go nowhere.
    m_link = std::make_shared<ServerLink>(
        [weak = weak_from_this()](std::string_view frame) {
            const auto self = weak.lock();
            return self && self->write(frame);
        },
        std::move(m_factory));
    m_thread = std::thread([this] { run(); });
}

void ServerConnection::join()
{
    if (m_thread.joinable() && m_thread.get_id() != std::this_thread::get_id())
        m_thread.join();
}

void ServerConnection::shutdown()
{
    m_stop.store(true, std::memory_order_release);
    m_socket.shutdown();
    wake();
}

void ServerConnection::wake()
{
    const std::uint64_t one = 1;
    [[maybe_unused]] const ssize_t n = ::write(m_wake, &one, sizeof one);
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
        wake();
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

void ServerConnection::deliver(const std::string& body)
{
    if (!m_link->handle(body))
        m_socket.shutdown();  // the I/O thread sees the end and closes the connection
    m_postedBytes -= body.size();
    --m_postedCount;
    if (m_paused)
        wake();
}

void ServerConnection::run()
{
    wire::FrameReader frames;
    std::vector<char> buffer(kReadChunk);
    std::string body;
    bool reading = true;
    Clock::time_point readOnUntil;
    Clock::time_point lastMessage;
    while (!m_stop.load(std::memory_order_acquire)) {
        // What to wait for: the client's bytes unless too much of its work waits for the UI
        // thread, room in the socket while output is queued, and the stall limit then.
        const bool paused = m_postedBytes.load() >= kMaxPostedBytes || m_postedCount.load() >= kMaxPostedCount;
        m_paused = paused;
        int timeout = -1;
        bool pending = false;
        {
            std::lock_guard lock(m_outMutex);
            if (m_broken)
                break;
            pending = m_outStart < m_out.size();
            if (pending) {
                const auto left = m_lastProgress + m_limits.stallLimit - Clock::now();
                if (left <= Clock::duration::zero())
                    break;  // the client took nothing for the stall limit
                timeout = int(std::chrono::ceil<std::chrono::milliseconds>(left).count());
            }
        }
        // Posted work finished between the check and the wait wakes the wait.
        if (paused && m_postedBytes.load() < kMaxPostedBytes && m_postedCount.load() < kMaxPostedCount)
            continue;
        pollfd fds[2] = {{m_socket.fd(), short((reading && !paused ? POLLIN : 0) | (pending ? POLLOUT : 0)), 0},
                         {m_wake, POLLIN, 0}};
        if (reading && !paused && !pending && Clock::now() < readOnUntil) {
            // Looks without waiting (and without the socket's locks, which the writer needs).
            if (::poll(fds, 2, 0) <= 0) {
                std::this_thread::yield();
                continue;
            }
        } else if (::poll(fds, 2, timeout) < 0) {
            if (errno == EINTR)
                continue;
            break;
        }
        if (fds[1].revents & POLLIN) {
            std::uint64_t count;
            [[maybe_unused]] const ssize_t n = ::read(m_wake, &count, sizeof count);
        }
        if (paused && (fds[0].revents & (POLLHUP | POLLERR)))
            break;  // the client is gone; what it sent before still runs
        if (fds[0].revents & POLLOUT) {
            std::lock_guard lock(m_outMutex);
            if (!flush()) {
                m_broken = true;
                break;
            }
        }
        if (!(fds[0].revents & (POLLIN | POLLHUP | POLLERR)) || !reading || paused)
            continue;
        const ssize_t n = m_socket.receiveSome(buffer.data(), buffer.size());
        if (n == -1)
            continue;
        if (n <= 0 || !frames.append(buffer.data(), std::size_t(n)))
            break;
        while (frames.next(body)) {
            m_postedBytes += body.size();
            ++m_postedCount;
            auto task = [self = shared_from_this(), body = std::move(body)] { self->deliver(body); };
            if (!UiDispatcher::current().post(std::move(task))) {
                reading = false;
                m_stop.store(true);
                break;
            }
            body = std::string();
            const auto now = Clock::now();
            readOnUntil = now - lastMessage < kReadOnFor * 2 ? now + kReadOnFor : now;
            lastMessage = now;
        }
        if (frames.bad())
            break;
    }
    {
        std::lock_guard lock(m_outMutex);
        m_broken = true;
    }
    m_socket.shutdown();
    // The objects the client held are released on the UI thread, after the messages already
    // posted, like every call.
    ServerLink* link = m_link.get();
    if (!UiDispatcher::current().send([link] { link->close(); }))
        link->close();
    m_socket.close();
    m_done.store(true, std::memory_order_release);
}

} // namespace Platform::detail
