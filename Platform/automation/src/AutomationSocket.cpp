#include "AutomationSocket.h"

#include <cerrno>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>
#include <vector>

#include "AutomationLink.h"

namespace Platform::detail {

Socket::Socket(int fd) : m_fd(fd) {}

Socket::~Socket()
{
    close();
}

bool Socket::write(std::string_view frame)
{
    std::lock_guard lock(m_mutex);
    if (m_fd < 0)
        return false;
    std::size_t done = 0;
    while (done < frame.size()) {
        const ssize_t n = ::send(m_fd, frame.data() + done, frame.size() - done, MSG_NOSIGNAL);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            ::shutdown(m_fd, SHUT_RDWR);
            return false;
        }
        done += std::size_t(n);
    }
    return true;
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

void Socket::readLoop(Link& link)
{
    int fd;
    {
        std::lock_guard lock(m_mutex);
        fd = m_fd;
    }
    std::vector<char> buffer(64 * 1024);
    for (;;) {
        const ssize_t n = ::recv(fd, buffer.data(), buffer.size(), 0);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0 || !link.receive(buffer.data(), std::size_t(n)))
            break;
    }
    shutdown();
}

void SetSendTimeout(int fd)
{
    timeval tv{};
    tv.tv_sec = 10;
    ::setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &tv, sizeof tv);
}

} // namespace Platform::detail
