#include "Session.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <mutex>
#include <unordered_map>

namespace ObVisa {

namespace {

// The open time-out used when the caller asks for none (VI_TMO_IMMEDIATE): a connection
// cannot be made in no time at all.
constexpr ViUInt32 kDefaultConnectTimeoutMs = 2000;

// The end of a time-out, kept on the coarse monotonic clock: reading it costs a fraction of the
// precise clock, which in a virtual machine is the largest cost a read adds to its receive. The
// end is moved one clock tick (and a millisecond of rounding) later, so nothing gives up before
// its time-out; it may give up that much after it.
class Deadline {
public:
    // VI_TMO_INFINITE: no end; VI_TMO_IMMEDIATE: over from the start.
    explicit Deadline(ViUInt32 timeoutMs)
        : m_limited(timeoutMs != VI_TMO_INFINITE),
          m_end(timeoutMs == VI_TMO_IMMEDIATE || !m_limited ? 0 : NowMs() + timeoutMs + SlackMs())
    {
    }
    bool limited() const { return m_limited; }
    // Milliseconds left (0 once over), or -1 without an end.
    int Remaining() const
    {
        if (!m_limited)
            return -1;
        const std::int64_t left = m_end - NowMs();
        return left <= 0 ? 0 : static_cast<int>(std::min<std::int64_t>(left, 0x7FFFFFFF));
    }

private:
    static std::int64_t NowMs()
    {
        timespec now{};
        ::clock_gettime(CLOCK_MONOTONIC_COARSE, &now);
        return static_cast<std::int64_t>(now.tv_sec) * 1000 + now.tv_nsec / 1000000;
    }
    static std::int64_t SlackMs()
    {
        static const std::int64_t slack = [] {
            timespec tick{};
            ::clock_getres(CLOCK_MONOTONIC_COARSE, &tick);
            return static_cast<std::int64_t>(tick.tv_sec) * 1000 +
                   (tick.tv_nsec + 999999) / 1000000 + 1;
        }();
        return slack;
    }

    bool m_limited;
    std::int64_t m_end;
};

bool IsLossError(int error)
{
    return error == ECONNRESET || error == EPIPE || error == ENOTCONN || error == ETIMEDOUT ||
           error == ECONNABORTED || error == EHOSTUNREACH || error == ENETUNREACH || error == ENETRESET;
}

// Connects one address before `deadline`. Returns the descriptor or -1.
int ConnectOne(const addrinfo& ai, const Deadline& deadline)
{
    const int fd = ::socket(ai.ai_family, ai.ai_socktype | SOCK_CLOEXEC | SOCK_NONBLOCK, ai.ai_protocol);
    if (fd < 0)
        return -1;
    int rc = ::connect(fd, ai.ai_addr, ai.ai_addrlen);
    if (rc != 0 && errno == EINPROGRESS) {
        pollfd p{fd, POLLOUT, 0};
        for (;;) {
            rc = ::poll(&p, 1, deadline.Remaining());
            if (rc < 0 && errno == EINTR)
                continue;
            break;
        }
        if (rc == 1) {
            int error = 0;
            socklen_t len = sizeof error;
            rc = (::getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &len) == 0 && error == 0) ? 0 : -1;
        } else {
            rc = -1;
        }
    }
    if (rc != 0) {
        ::close(fd);
        return -1;
    }
    const int flags = ::fcntl(fd, F_GETFL);
    ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
    return fd;
}

// Writes an attribute value of type T to the caller's variable.
template <typename T>
ViStatus Put(void* out, T value)
{
    std::memcpy(out, &value, sizeof value);
    return VI_SUCCESS;
}

ViStatus PutText(void* out, const std::string& text)
{
    const std::size_t n = std::min<std::size_t>(text.size(), VI_FIND_BUFLEN - 1);
    std::memcpy(out, text.data(), n);
    static_cast<char*>(out)[n] = '\0';
    return VI_SUCCESS;
}

} // namespace

Session::~Session()
{
    if (m_fd >= 0)
        ::close(m_fd);
}

ViStatus Session::Connect(const ResourceName& name, ViAccessMode mode, ViUInt32 timeoutMs)
{
    if (name.kind != ResourceKind::Socket)
        return VI_ERROR_RSRC_NFOUND;
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    hints.ai_flags = AI_NUMERICSERV;
    addrinfo* list = nullptr;
    const std::string port = std::to_string(name.port);
    if (::getaddrinfo(name.host.c_str(), port.c_str(), &hints, &list) != 0 || !list)
        return VI_ERROR_RSRC_NFOUND;
    if (timeoutMs == VI_TMO_IMMEDIATE)
        timeoutMs = kDefaultConnectTimeoutMs;
    const Deadline deadline(timeoutMs);
    int fd = -1;
    for (addrinfo* ai = list; ai && fd < 0; ai = ai->ai_next) {
        if (deadline.Remaining() == 0)
            break;
        fd = ConnectOne(*ai, deadline);
        if (fd >= 0) {
            char text[INET6_ADDRSTRLEN] = "";
            if (ai->ai_family == AF_INET)
                ::inet_ntop(AF_INET, &reinterpret_cast<sockaddr_in*>(ai->ai_addr)->sin_addr, text, sizeof text);
            else if (ai->ai_family == AF_INET6)
                ::inet_ntop(AF_INET6, &reinterpret_cast<sockaddr_in6*>(ai->ai_addr)->sin6_addr, text, sizeof text);
            m_address = text;
        }
    }
    ::freeaddrinfo(list);
    if (fd < 0)
        return VI_ERROR_RSRC_NFOUND;
    const int one = 1;
    ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    m_fd = fd;
    m_name = name;
    m_lockState = mode & (VI_EXCLUSIVE_LOCK | VI_SHARED_LOCK);
    return VI_SUCCESS;
}

void Session::Shutdown()
{
    if (m_fd >= 0)
        ::shutdown(m_fd, SHUT_RDWR);
}

void Session::ApplySocketTimeout(int option, ViUInt32 timeoutMs, ViUInt32& applied)
{
    if (applied == timeoutMs)
        return;
    timeval tv{};
    if (timeoutMs != VI_TMO_INFINITE) {
        tv.tv_sec = static_cast<time_t>(timeoutMs / 1000);
        tv.tv_usec = static_cast<suseconds_t>((timeoutMs % 1000) * 1000);
    }
    if (::setsockopt(m_fd, SOL_SOCKET, option, &tv, sizeof tv) == 0)
        applied = timeoutMs;
}

bool Session::TakePending(ViByte* buffer, ViUInt32 count, ViUInt32& done, ViStatus& status)
{
    const std::size_t available = m_pending.size() - m_pendingPos;
    std::size_t n = std::min<std::size_t>(available, count);
    const ViByte* from = m_pending.data() + m_pendingPos;
    bool term = false;
    if (m_termCharEnabled) {
        const void* hit = std::memchr(from, m_termChar, n);
        if (hit) {
            n = static_cast<std::size_t>(static_cast<const ViByte*>(hit) - from) + 1;
            term = true;
        }
    }
    std::memcpy(buffer, from, n);
    m_pendingPos += n;
    done = static_cast<ViUInt32>(n);
    if (m_pendingPos == m_pending.size()) {
        m_pending.clear();
        m_pendingPos = 0;
    }
    if (term) {
        status = VI_SUCCESS_TERM_CHAR;
        return true;
    }
    if (done == count) {
        status = VI_SUCCESS_MAX_CNT;
        return true;
    }
    return false;
}

bool Session::EndAtTermChar(ViByte* buffer, ViUInt32 from, ViUInt32& done)
{
    if (!m_termCharEnabled)
        return false;
    const void* hit = std::memchr(buffer + from, m_termChar, done - from);
    if (!hit)
        return false;
    const ViUInt32 end = static_cast<ViUInt32>(static_cast<const ViByte*>(hit) - buffer) + 1;
    // Only the pending store can be non-empty here when it was not drained, which cannot be:
    // a read takes stored bytes before it receives new ones.
    m_pending.assign(buffer + end, buffer + done);
    m_pendingPos = 0;
    done = end;
    return true;
}

ViStatus Session::Read(ViByte* buffer, ViUInt32 count, ViUInt32& done)
{
    done = 0;
    if (count == 0)
        return VI_SUCCESS_MAX_CNT;
    ViStatus status = VI_SUCCESS;
    if (m_pendingPos < m_pending.size() && TakePending(buffer, count, done, status))
        return status;
    if (m_lost || m_fd < 0)
        return VI_ERROR_CONN_LOST;

    // Every receive is one recv that blocks for at most the socket's own time-out: the read's
    // time-out for the first receive, what is left of it for any later one (the next read sets
    // the full value again). A read that can only end at its count (no term char, END
    // suppressed) asks for all of it at once (MSG_WAITALL), so it is one call however the bytes
    // arrive. Once no time is left (at once with VI_TMO_IMMEDIATE) a read takes what has
    // arrived without waiting.
    ViUInt32 wait = m_timeout;
    const Deadline deadline(wait);
    const int waitAll = !m_termCharEnabled && m_suppressEnd ? MSG_WAITALL : 0;
    for (;;) {
        if (wait != 0)
            ApplySocketTimeout(SO_RCVTIMEO, wait, m_appliedReceiveTimeout);
        const std::size_t want = count - done;
        const ssize_t n = ::recv(m_fd, buffer + done, want, wait == 0 ? MSG_DONTWAIT : waitAll);
        if (n > 0) {
            const ViUInt32 from = done;
            done += static_cast<ViUInt32>(n);
            if (EndAtTermChar(buffer, from, done))
                return VI_SUCCESS_TERM_CHAR;
            if (done == count)
                return VI_SUCCESS_MAX_CNT;
            // With END detection on, the end of what the peer has sent so far ends the read.
            if (!m_suppressEnd && static_cast<std::size_t>(n) < want)
                return VI_SUCCESS;
            // Otherwise more is to come; a short MSG_WAITALL receive means that its time-out
            // ran out, a signal came or the connection is ending, which the next receive tells.
        } else if (n == 0) {
            m_lost = true;
            return VI_ERROR_CONN_LOST;
        } else {
            const int error = errno;
            // A receive that waited all the time left, or had none, and got nothing.
            if (error == EAGAIN || error == EWOULDBLOCK)
                return VI_ERROR_TMO;
            if (IsLossError(error)) {
                m_lost = true;
                return VI_ERROR_CONN_LOST;
            }
            if (error != EINTR)
                return VI_ERROR_IO;
        }
        if (deadline.limited())
            wait = static_cast<ViUInt32>(deadline.Remaining());
    }
}

ViStatus Session::Write(const ViByte* buffer, ViUInt32 count, ViUInt32& done)
{
    done = 0;
    if (m_lost || m_fd < 0)
        return VI_ERROR_CONN_LOST;
    const ViUInt32 timeout = m_timeout;
    const Deadline deadline(timeout);
    if (timeout != VI_TMO_IMMEDIATE)
        ApplySocketTimeout(SO_SNDTIMEO, timeout, m_appliedSendTimeout);
    bool first = true;
    while (done < count) {
        const int flags = MSG_NOSIGNAL | (timeout == VI_TMO_IMMEDIATE || !first ? MSG_DONTWAIT : 0);
        const ssize_t n = ::send(m_fd, buffer + done, count - done, flags);
        first = false;
        if (n > 0) {
            done += static_cast<ViUInt32>(n);
            continue;
        }
        const int error = n < 0 ? errno : EAGAIN;
        if (error == EINTR)
            continue;
        if (error == EAGAIN || error == EWOULDBLOCK) {
            const int left = deadline.Remaining();
            if (left == 0)
                return VI_ERROR_TMO;
            pollfd p{m_fd, POLLOUT, 0};
            ::poll(&p, 1, left);
            continue;
        }
        if (IsLossError(error)) {
            m_lost = true;
            return VI_ERROR_CONN_LOST;
        }
        return VI_ERROR_IO;
    }
    return VI_SUCCESS;
}

ViStatus Session::Clear()
{
    m_pending.clear();
    m_pendingPos = 0;
    if (m_lost || m_fd < 0)
        return VI_ERROR_CONN_LOST;
    // Drops whatever the peer has sent and not been read; a peer that keeps sending is cut
    // off after a bounded amount, so a clear always returns.
    ViByte scratch[16384];
    for (int i = 0; i < 4096; ++i) {
        const ssize_t n = ::recv(m_fd, scratch, sizeof scratch, MSG_DONTWAIT);
        if (n > 0)
            continue;
        if (n == 0) {
            m_lost = true;
            return VI_ERROR_CONN_LOST;
        }
        if (errno == EINTR)
            continue;
        if (errno == EAGAIN || errno == EWOULDBLOCK)
            break;
        if (IsLossError(errno)) {
            m_lost = true;
            return VI_ERROR_CONN_LOST;
        }
        return VI_ERROR_IO;
    }
    return VI_SUCCESS;
}

ViStatus Session::SetBuffer(ViUInt16 mask, ViUInt32 size)
{
    constexpr ViUInt16 known = VI_READ_BUF | VI_WRITE_BUF | VI_IO_IN_BUF | VI_IO_OUT_BUF;
    if (mask == 0 || (mask & ~known) != 0)
        return VI_ERROR_INV_MASK;
    if (mask & (VI_READ_BUF | VI_IO_IN_BUF))
        m_readBufferSize = size;
    if (mask & (VI_WRITE_BUF | VI_IO_OUT_BUF))
        m_writeBufferSize = size;
    return VI_SUCCESS;
}

ViStatus Session::GetAttribute(ViAttr attribute, void* value) const
{
    if (!value)
        return VI_ERROR_USER_BUF;
    switch (attribute) {
    case VI_ATTR_RSRC_MANF_NAME: return PutText(value, "Plotara");
    case VI_ATTR_RSRC_SPEC_VERSION: return Put<ViVersion>(value, VI_SPEC_VERSION);
    case VI_ATTR_RSRC_IMPL_VERSION: return Put<ViVersion>(value, 0x00100000u);
    case VI_ATTR_RSRC_LOCK_STATE: return Put<ViAccessMode>(value, m_lockState);
    case VI_ATTR_TMO_VALUE: return Put<ViUInt32>(value, m_timeout);
    default: break;
    }
    if (m_kind == Kind::ResourceManager) {
        if (attribute == VI_ATTR_RSRC_NAME)
            return PutText(value, "");
        return VI_ERROR_NSUP_ATTR;
    }
    switch (attribute) {
    case VI_ATTR_RSRC_CLASS: return PutText(value, m_name.ClassName());
    case VI_ATTR_RSRC_NAME: return PutText(value, m_name.Canonical());
    case VI_ATTR_INTF_TYPE: return Put<ViUInt16>(value, m_name.InterfaceType());
    case VI_ATTR_INTF_NUM: return Put<ViUInt16>(value, m_name.board);
    case VI_ATTR_TERMCHAR: return Put<ViUInt8>(value, m_termChar);
    case VI_ATTR_TERMCHAR_EN: return Put<ViBoolean>(value, m_termCharEnabled);
    case VI_ATTR_SUPPRESS_END_EN: return Put<ViBoolean>(value, m_suppressEnd);
    case VI_ATTR_SEND_END_EN: return Put<ViBoolean>(value, m_sendEnd);
    case VI_ATTR_IO_PROT: return Put<ViUInt16>(value, VI_PROT_NORMAL);
    case VI_ATTR_RD_BUF_SIZE: return Put<ViUInt32>(value, m_readBufferSize);
    case VI_ATTR_WR_BUF_SIZE: return Put<ViUInt32>(value, m_writeBufferSize);
    case VI_ATTR_TCPIP_ADDR: return PutText(value, m_address);
    case VI_ATTR_TCPIP_HOSTNAME: return PutText(value, m_name.host);
    case VI_ATTR_TCPIP_PORT: return Put<ViUInt16>(value, m_name.port);
    case VI_ATTR_TCPIP_NODELAY: return Put<ViBoolean>(value, m_noDelay);
    case VI_ATTR_TCPIP_KEEPALIVE: return Put<ViBoolean>(value, m_keepAlive);
    default: return VI_ERROR_NSUP_ATTR;
    }
}

ViStatus Session::SetAttribute(ViAttr attribute, ViAttrState state)
{
    // Callers built for 32-bit attribute values pass this argument as 32 bits; the upper half
    // is not looked at.
    const ViUInt32 value = static_cast<ViUInt32>(state);
    const bool isBool = value == VI_TRUE || value == VI_FALSE;
    switch (attribute) {
    case VI_ATTR_TMO_VALUE:
        m_timeout = value;
        return VI_SUCCESS;
    case VI_ATTR_RSRC_CLASS:
    case VI_ATTR_RSRC_NAME:
    case VI_ATTR_RSRC_MANF_NAME:
    case VI_ATTR_RSRC_SPEC_VERSION:
    case VI_ATTR_RSRC_IMPL_VERSION:
    case VI_ATTR_RSRC_LOCK_STATE:
        return VI_ERROR_ATTR_READONLY;
    default:
        break;
    }
    if (m_kind == Kind::ResourceManager)
        return VI_ERROR_NSUP_ATTR;
    switch (attribute) {
    case VI_ATTR_TERMCHAR:
        if (value > 0xFF)
            return VI_ERROR_NSUP_ATTR_STATE;
        m_termChar = static_cast<ViUInt8>(value);
        return VI_SUCCESS;
    case VI_ATTR_TERMCHAR_EN:
        if (!isBool)
            return VI_ERROR_NSUP_ATTR_STATE;
        m_termCharEnabled = value == VI_TRUE;
        return VI_SUCCESS;
    case VI_ATTR_SUPPRESS_END_EN:
        if (!isBool)
            return VI_ERROR_NSUP_ATTR_STATE;
        m_suppressEnd = value == VI_TRUE;
        return VI_SUCCESS;
    case VI_ATTR_SEND_END_EN:
        if (!isBool)
            return VI_ERROR_NSUP_ATTR_STATE;
        m_sendEnd = value == VI_TRUE;
        return VI_SUCCESS;
    case VI_ATTR_IO_PROT:
        return value == VI_PROT_NORMAL ? VI_SUCCESS : VI_ERROR_NSUP_ATTR_STATE;
    case VI_ATTR_TCPIP_NODELAY:
    case VI_ATTR_TCPIP_KEEPALIVE: {
        if (!isBool)
            return VI_ERROR_NSUP_ATTR_STATE;
        const int on = value == VI_TRUE ? 1 : 0;
        const bool noDelay = attribute == VI_ATTR_TCPIP_NODELAY;
        const int rc = noDelay ? ::setsockopt(m_fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on)
                               : ::setsockopt(m_fd, SOL_SOCKET, SO_KEEPALIVE, &on, sizeof on);
        if (rc != 0)
            return m_lost ? VI_ERROR_CONN_LOST : VI_ERROR_NSUP_ATTR_STATE;
        (noDelay ? m_noDelay : m_keepAlive) = on != 0;
        return VI_SUCCESS;
    }
    case VI_ATTR_RSRC_NAME:
    case VI_ATTR_INTF_TYPE:
    case VI_ATTR_INTF_NUM:
    case VI_ATTR_RD_BUF_SIZE:
    case VI_ATTR_WR_BUF_SIZE:
    case VI_ATTR_TCPIP_ADDR:
    case VI_ATTR_TCPIP_HOSTNAME:
    case VI_ATTR_TCPIP_PORT:
        return VI_ERROR_ATTR_READONLY;
    default:
        return VI_ERROR_NSUP_ATTR;
    }
}

struct SessionTable::Impl {
    mutable std::mutex lock;
    std::unordered_map<ViSession, std::shared_ptr<Session>> sessions;
    ViSession next = 0x00010001u;
};

SessionTable::Impl& SessionTable::impl() const
{
    static Impl instance;
    return instance;
}

SessionTable& SessionTable::Instance()
{
    static SessionTable table;
    return table;
}

ViSession SessionTable::Add(std::shared_ptr<Session> session)
{
    Impl& d = impl();
    std::lock_guard guard(d.lock);
    ViSession handle;
    do {
        handle = d.next++;
    } while (handle == VI_NULL || d.sessions.count(handle) != 0);
    d.sessions.emplace(handle, std::move(session));
    return handle;
}

std::shared_ptr<Session> SessionTable::Find(ViObject handle) const
{
    Impl& d = impl();
    std::lock_guard guard(d.lock);
    const auto it = d.sessions.find(handle);
    return it == d.sessions.end() ? nullptr : it->second;
}

bool SessionTable::Close(ViObject handle)
{
    std::vector<std::shared_ptr<Session>> closing;
    {
        Impl& d = impl();
        std::lock_guard guard(d.lock);
        const auto it = d.sessions.find(handle);
        if (it == d.sessions.end())
            return false;
        closing.push_back(it->second);
        const bool manager = it->second->kind() == Session::Kind::ResourceManager;
        d.sessions.erase(it);
        if (manager) {
            for (auto i = d.sessions.begin(); i != d.sessions.end();) {
                if (i->second->owner() == handle) {
                    closing.push_back(i->second);
                    i = d.sessions.erase(i);
                } else {
                    ++i;
                }
            }
        }
    }
    for (const auto& s : closing)
        s->Shutdown();
    return true;
}

} // namespace ObVisa
