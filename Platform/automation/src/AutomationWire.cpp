#include "Platform/AutomationWire.h"

#include "Platform/UiDispatcher.h"
#include "ServerLink.h"

namespace Platform {

namespace wire {

namespace {
std::uint32_t ReadLength(const std::string& b, std::size_t at)
{
    return std::uint32_t(std::uint8_t(b[at])) | (std::uint32_t(std::uint8_t(b[at + 1])) << 8) |
           (std::uint32_t(std::uint8_t(b[at + 2])) << 16) | (std::uint32_t(std::uint8_t(b[at + 3])) << 24);
}
} // namespace

bool FrameReader::append(const void* data, std::size_t size)
{
    if (m_bad)
        return false;
    if (m_start > 0 && m_start * 2 >= m_buffer.size()) {
        m_buffer.erase(0, m_start);
        m_start = 0;
    }
    m_buffer.append(static_cast<const char*>(data), size);
    // Refuse an over-size frame before its bytes pile up.
    if (m_buffer.size() - m_start >= 4) {
        const std::uint32_t n = ReadLength(m_buffer, m_start);
        if (n == 0 || n > kMaxFrameSize)
            m_bad = true;
    }
    return !m_bad;
}

bool FrameReader::next(std::string& body)
{
    if (m_bad || m_buffer.size() - m_start < 4)
        return false;
    const std::uint32_t n = ReadLength(m_buffer, m_start);
    if (n == 0 || n > kMaxFrameSize) {
        m_bad = true;
        return false;
    }
    if (m_buffer.size() - m_start - 4 < n)
        return false;
    body.assign(m_buffer, m_start + 4, n);
    m_start += 4 + std::size_t(n);
    return true;
}

} // namespace wire

ServerSession::ServerSession(Factory factory, Output output)
    : m_link(std::make_shared<detail::ServerLink>(std::move(output), std::move(factory)))
{
}

ServerSession::~ServerSession()
{
    close();
}

bool ServerSession::receive(const void* data, std::size_t size)
{
    if (m_link->isClosed() || !m_frames.append(data, size))
        return false;
    std::string body;
    while (m_frames.next(body)) {
        bool ok = false;
        if (!UiDispatcher::current().send([&] { ok = m_link->handle(body); }) || !ok)
            return false;
    }
    return !m_frames.bad();
}

void ServerSession::close()
{
    m_link->close();
}

std::size_t ServerSession::exportedObjectCount() const
{
    return m_link->exportedCount();
}

} // namespace Platform
