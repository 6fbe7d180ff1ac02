/*
 * Wraps one connected stream socket for a link. Writes, shutdown() and close() share m_mutex, so
 * bytes of another writer never land inside a frame that sendAll is sending, and the descriptor is
 * not closed in the middle of a write. The receive calls take no lock, so reading must have
 * stopped before close(); shutdown() wakes a blocked reader first. A write that fails for good
 * shuts the socket down, which ends the reader's side too.
 */
#include "AutomationSocket.h"

#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

namespace Platform::detail {

Socket::Socket(int fd, bool waitingReads) : m_fd(fd)
{
    const int flags = ::fcntl(fd, F_GETFL);
    if (flags >= 0)
        ::fcntl(fd, F_SETFL, waitingReads ? flags & ~O_NONBLOCK : flags | O_NONBLOCK);
}

Socket::~Socket()
{
    close();
}

ssize_t Socket::sendSome(const char* data, std::size_t size)
{
    std::lock_guard lock(m_mutex);
    if (m_fd < 0)
        return -1;
    for (;;) {
        // MSG_DONTWAIT keeps this from blocking even on a socket made for waiting reads, and
        // MSG_NOSIGNAL turns a broken pipe into an error instead of a SIGPIPE.
        const ssize_t n = ::send(m_fd, data, size, MSG_NOSIGNAL | MSG_DONTWAIT);
        if (n >= 0)
            return n;
        if (errno == EINTR)
            continue;
        if (errno == EAGAIN || errno == EWOULDBLOCK)
            return 0;
        ::shutdown(m_fd, SHUT_RDWR);
        return -1;
    }
}

bool Socket::sendAll(std::string_view frame, std::chrono::milliseconds timeout)
{
    using clock = std::chrono::steady_clock;
    const auto deadline = clock::now() + timeout;
    std::lock_guard lock(m_mutex);
    if (m_fd < 0)
        return false;
    std::size_t done = 0;
    while (done < frame.size()) {
        const ssize_t n = ::send(m_fd, frame.data() + done, frame.size() - done, MSG_NOSIGNAL | MSG_DONTWAIT);
        if (n >= 0) {
            done += std::size_t(n);
            continue;
        }
        if (errno == EINTR)
            continue;
        if (errno == EAGAIN || errno == EWOULDBLOCK) {
            // The deadline covers the whole frame, not each wait: with a 100 ms time-out and 70 ms
            // gone, poll gets at most 30 ms. A partly sent frame can't be taken back, so giving up
            // has to end the connection.
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - clock::now());
            pollfd p{m_fd, POLLOUT, 0};
            if (left.count() > 0 && (::poll(&p, 1, int(std::min<long long>(left.count(), 1 << 30))) >= 0 ||
                                     errno == EINTR))
                continue;
        }
        // Broken, or the peer took nothing for the whole time-out.
        ::shutdown(m_fd, SHUT_RDWR);
        return false;
    }
    return true;
}

ssize_t Socket::receiveSome(char* data, std::size_t size)
{
    for (;;) {
        const ssize_t n = ::recv(m_fd, data, size, MSG_DONTWAIT);
        if (n >= 0)
            return n;
        if (errno == EINTR)
            continue;
        return errno == EAGAIN || errno == EWOULDBLOCK ? -1 : -2;
    }
}

ssize_t Socket::receiveWait(char* data, std::size_t size, std::chrono::milliseconds timeout)
{
    // The time-out is set only when it changes: a call's first wait asks for the same each time.
    timeout = std::max(timeout, std::chrono::milliseconds(1));
    if (timeout != m_waitSet) {
        timeval tv{};
        // 1500 ms becomes 1 s and 500000 us. A zero timeval would mean waiting without limit,
        // hence the minimum of 1 ms.
        tv.tv_sec = time_t(timeout.count() / 1000);
        tv.tv_usec = suseconds_t(timeout.count() % 1000 * 1000);
        if (::setsockopt(m_fd, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv) != 0)
            return receiveSome(data, size);
        m_waitSet = timeout;
    }
    for (;;) {
        const ssize_t n = ::recv(m_fd, data, size, 0);
        if (n >= 0)
            return n;
        if (errno == EINTR)
            continue;
        return errno == EAGAIN || errno == EWOULDBLOCK ? -1 : -2;
    }
}

void Socket::shutdown()
{
    std::lock_guard lock(m_mutex);
    if (m_fd >= 0)
        ::shutdown(m_fd, SHUT_RDWR);
}

void Socket::close()
{
    std::lock_guard lock(m_mutex);
    if (m_fd >= 0) {
        ::close(m_fd);
        m_fd = -1;
    }
}

} // namespace Platform::detail
