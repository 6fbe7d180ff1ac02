#include "Platform/AutomationWire.h"

#include <algorithm>
#include <cstring>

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
// A buffer above this size is given back once nothing waits in it.
constexpr std::size_t kKeptBuffer = 1u << 20;
// Room for the rest of a frame whose length has come is made up to this size at once; a larger
// frame grows as its bytes come, so that a length alone does not take the memory of a whole
// 16 MiB frame.
constexpr std::size_t kWholeFrameRoom = 4u << 20;
} // namespace

char* FrameReader::room(std::size_t atLeast, std::size_t& size)
{
    if (m_start == m_end) {
        m_start = m_end = 0;
        if (m_buffer.size() > kKeptBuffer)
            std::string().swap(m_buffer);
    }
    std::size_t need = atLeast;
    if (!m_bad && m_end - m_start >= 4) {
        // The frame under way (its length was checked when it came): its length is known, its bytes go straight after what came.
        const std::size_t frame = 4 + std::size_t(ReadLength(m_buffer, m_start));
        if (frame > m_end - m_start)
            need = std::max(need, std::min(frame - (m_end - m_start), kWholeFrameRoom));
    }
    if (m_buffer.size() - m_end < need) {
        if (m_start > 0) {
            // Move the unfinished frame to the front first.
            std::memmove(m_buffer.data(), m_buffer.data() + m_start, m_end - m_start);
            m_end -= m_start;
            m_start = 0;
        }
        if (m_buffer.size() - m_end < need)
            m_buffer.resize(m_end + need);
    }
    size = m_buffer.size() - m_end;
    return m_buffer.data() + m_end;
}

bool FrameReader::commit(std::size_t size)
{
    if (m_bad)
        return false;
    m_end += std::min(size, m_buffer.size() - m_end);
    return checkLength();
}

bool FrameReader::checkLength()
{
    // Refuse an over-size frame before its bytes pile up.
    if (m_end - m_start >= 4) {
        const std::uint32_t n = ReadLength(m_buffer, m_start);
        if (n == 0 || n > kMaxFrameSize)
            m_bad = true;
    }
    return !m_bad;
}

bool FrameReader::append(const void* data, std::size_t size)
{
    if (m_bad)
        return false;
    std::size_t given = 0;
    char* to = room(size, given);
    if (size > 0)
        std::memcpy(to, data, size);
    return commit(size);
}

bool FrameReader::nextView(std::string_view& body)
{
    if (m_bad || m_end - m_start < 4)
        return false;
    const std::uint32_t n = ReadLength(m_buffer, m_start);
    if (n == 0 || n > kMaxFrameSize) {
        m_bad = true;
        return false;
    }
    if (m_end - m_start - 4 < n)
        return false;
    body = std::string_view(m_buffer.data() + m_start + 4, n);
    m_start += 4 + std::size_t(n);
    return true;
}

bool FrameReader::next(std::string& body)
{
    std::string_view view;
    if (!nextView(view))
        return false;
    body.assign(view);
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
