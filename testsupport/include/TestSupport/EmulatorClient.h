/*
 * Encodes frames as a 16-byte little-endian header plus body, and exchanges them with a separately
 * spawned process over 127.0.0.1. A suite typically takes a port from FreePort, hands it to
 * Program in the arguments, calls WaitListening, then connects a Client and calls Exchange. Header
 * and ReceiveHeader hold the same field offsets, so a layout change must be made in both. Failures
 * come back as false, nullopt or -1, and the waits that take a time-out measure it on the steady
 * clock.
 */
#pragma once
// A client of the device protocol for the emulator suites: frames built and read over a
// socket, and the emulator program started on a free loopback port and stopped by its id.

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <cstring>
#include <optional>
#include <string>
#include <thread>
#include <vector>

// POSIX leaves this declaration to the program; Program copies the list to build the child's
// environment.
extern char** environ;

namespace EmuTest {

// Fields stand in wire order. Nothing ties bodyLength to the body when a frame is sent, so whoever
// fills the body by hand sets both.
struct Frame {
    std::uint16_t signature = 0x55AA;
    std::uint16_t command = 0;
    std::int16_t status = 0;
    std::uint16_t bodyLength = 0;
    std::uint8_t count = 0;
    std::uint8_t format = 0;
    std::uint16_t reserved = 0;
    std::uint32_t id = 0;
    std::vector<std::uint8_t> body;
};

// Lowest byte first: 0x55AA in 2 bytes is appended as AA, 55. Bytes above the requested width are
// dropped, which leaves a negative value in two's complement at that width.
inline void Put(std::vector<std::uint8_t>& out, std::uint64_t v, int bytes)
{
    for (int i = 0; i < bytes; ++i)
        out.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
}

// The inverse of Put. The result is not sign-extended, so signed fields need a cast to their own
// width; reading past the end throws std::out_of_range.
inline std::uint64_t Get(const std::vector<std::uint8_t>& in, std::size_t at, int bytes)
{
    std::uint64_t v = 0;
    for (int i = 0; i < bytes; ++i)
        v |= static_cast<std::uint64_t>(in.at(at + i)) << (8 * i);
    return v;
}

// 2+2+2+2+1+1+2+4 = 16 bytes, the amount ReceiveHeader asks for.
inline std::vector<std::uint8_t> Header(const Frame& f)
{
    std::vector<std::uint8_t> h;
    Put(h, f.signature, 2);
    Put(h, f.command, 2);
    Put(h, static_cast<std::uint16_t>(f.status), 2);
    Put(h, f.bodyLength, 2);
    Put(h, f.count, 1);
    Put(h, f.format, 1);
    Put(h, f.reserved, 2);
    Put(h, f.id, 4);
    return h;
}

// A SET or GET frame of `count` values of `bytes` bytes each (integers), padded to even.
inline Frame ParameterFrame(std::uint16_t command, std::uint16_t parameter,
                            const std::vector<std::int64_t>& values, int bytes,
                            std::uint8_t fraction = 0)
{
    Frame f;
    f.command = command;
    f.count = static_cast<std::uint8_t>(values.size());
    // Value size in the high four bits, fraction in the low four: 4 bytes with fraction 2 gives
    // 0x42. The fraction must stay below 16 or it spills into the size.
    f.format = static_cast<std::uint8_t>(bytes * 16 + fraction);
    f.id = 7;
    Put(f.body, parameter, 2);
    for (std::int64_t v : values)
        Put(f.body, static_cast<std::uint64_t>(v), bytes);
    // Three 1-byte values after the 2-byte parameter make 5 bytes, padded to 6. The length is
    // taken afterwards, so it counts the padding while count stays 3.
    if (f.body.size() % 2)
        f.body.push_back(0);
    f.bodyLength = static_cast<std::uint16_t>(f.body.size());
    return f;
}

// A bare header: count, id and bodyLength stay 0.
inline Frame RunFrame()
{
    Frame f;
    f.command = 6;
    f.format = 0x40;
    return f;
}

// Owns one socket, with -1 meaning none. It can be moved but not copied, so a descriptor is closed
// by one owner.
class Client {
public:
    Client() = default;
    explicit Client(int fd) : m_fd(fd) {}
    ~Client() { Close(); }
    Client(const Client&) = delete;
    Client& operator=(const Client&) = delete;
    // The source gives up its descriptor; otherwise its destructor would close the socket now held
    // here.
    Client(Client&& o) noexcept : m_fd(o.m_fd) { o.m_fd = -1; }
    Client& operator=(Client&& o) noexcept
    {
        // Without this test, moving an object onto itself would close its own connection.
        if (this != &o) {
            Close();
            m_fd = o.m_fd;
            o.m_fd = -1;
        }
        return *this;
    }

    // `timeoutMs` (when not negative) bounds the wait for a listener that takes no connection.
    bool Connect(std::uint16_t port, int timeoutMs = -1)
    {
        // Drops any earlier connection, so one Client can connect repeatedly.
        Close();
        m_fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_port = htons(port);
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        // 2500 ms becomes 2 s and 500000 µs.
        timeval limit{timeoutMs / 1000, (timeoutMs % 1000) * 1000};
        // On Linux the send time-out also bounds a blocking connect.
        if (timeoutMs >= 0)
            ::setsockopt(m_fd, SOL_SOCKET, SO_SNDTIMEO, &limit, sizeof limit);
        const bool connected = ::connect(m_fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0;
        // A zero timeval means no limit, so the bound set for connecting does not carry over to
        // later sends.
        limit = timeval{};
        if (timeoutMs >= 0)
            ::setsockopt(m_fd, SOL_SOCKET, SO_SNDTIMEO, &limit, sizeof limit);
        return connected;
    }
    void Close()
    {
        if (m_fd >= 0)
            ::close(m_fd);
        m_fd = -1;
    }
    // The descriptor stays owned by the Client; callers must not close it.
    int Fd() const { return m_fd; }

    bool SendBytes(const std::vector<std::uint8_t>& bytes)
    {
        std::size_t sent = 0;
        while (sent < bytes.size()) {
            // May take part of the data, hence the loop. MSG_NOSIGNAL turns a closed peer into an
            // error return instead of a SIGPIPE that would end the test program.
            const ssize_t r = ::send(m_fd, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
            if (r <= 0)
                return false;
            sent += static_cast<std::size_t>(r);
        }
        return true;
    }
    bool Send(const Frame& f)
    {
        std::vector<std::uint8_t> bytes = Header(f);
        bytes.insert(bytes.end(), f.body.begin(), f.body.end());
        return SendBytes(bytes);
    }
    // Exactly n bytes within the time-out; nullopt on close, error or time-out.
    std::optional<std::vector<std::uint8_t>> Receive(std::size_t n, int timeoutMs = 10000)
    {
        std::vector<std::uint8_t> out(n);
        std::size_t got = 0;
        // One deadline covers all n bytes, so a peer that trickles data does not extend it. With n
        // = 0 the loop is skipped and an empty vector returned, which is how a frame without body
        // succeeds.
        const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
        while (got < n) {
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                                  until - std::chrono::steady_clock::now())
                                  .count();
            if (left <= 0)
                return std::nullopt;
            pollfd p{m_fd, POLLIN, 0};
            // A time-out or an interrupted poll goes back to the deadline check above, which
            // decides whether to give up.
            if (::poll(&p, 1, static_cast<int>(left)) <= 0)
                continue;
            const ssize_t r = ::recv(m_fd, out.data() + got, n - got, 0);
            if (r <= 0)
                return std::nullopt;
            got += static_cast<std::size_t>(r);
        }
        return out;
    }
    // Leaves the body unread: the caller must take bodyLength bytes before asking for another
    // header. The signature is passed on unchecked.
    std::optional<Frame> ReceiveHeader(int timeoutMs = 10000)
    {
        const auto h = Receive(16, timeoutMs);
        if (!h)
            return std::nullopt;
        Frame f;
        f.signature = static_cast<std::uint16_t>(Get(*h, 0, 2));
        f.command = static_cast<std::uint16_t>(Get(*h, 2, 2));
        f.status = static_cast<std::int16_t>(Get(*h, 4, 2));
        f.bodyLength = static_cast<std::uint16_t>(Get(*h, 6, 2));
        f.count = (*h)[8];
        f.format = (*h)[9];
        f.reserved = static_cast<std::uint16_t>(Get(*h, 10, 2));
        f.id = static_cast<std::uint32_t>(Get(*h, 12, 4));
        return f;
    }
    // Header and body of one answer.
    std::optional<Frame> ReceiveFrame(int timeoutMs = 10000)
    {
        auto f = ReceiveHeader(timeoutMs);
        if (!f)
            return std::nullopt;
        // The body gets the full time-out again, so the whole call can last up to twice timeoutMs.
        const auto body = Receive(f->bodyLength, timeoutMs);
        if (!body)
            return std::nullopt;
        f->body = *body;
        return f;
    }
    // Returns the next frame to arrive without comparing id or command, so earlier answers must
    // have been read first.
    std::optional<Frame> Exchange(const Frame& request, int timeoutMs = 10000)
    {
        if (!Send(request))
            return std::nullopt;
        return ReceiveFrame(timeoutMs);
    }
    // True when the peer closed the connection within the time-out.
    bool WaitClosed(int timeoutMs)
    {
        // Data that arrives meanwhile is read and thrown away, since the end of the stream shows
        // up after it. A reset counts as closed too.
        const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
        char buffer[4096];
        while (std::chrono::steady_clock::now() < until) {
            pollfd p{m_fd, POLLIN, 0};
            if (::poll(&p, 1, 50) <= 0)
                continue;
            const ssize_t r = ::recv(m_fd, buffer, sizeof buffer, 0);
            if (r <= 0)
                return true;
        }
        return false;
    }

private:
    int m_fd = -1;
};

// A socket listening on 127.0.0.1 at a port the system picks, which goes to `port`; -1 (and
// port 0) when none could be made. The caller closes it.
inline int ListenOnLoopback(std::uint16_t& port)
{
    port = 0;
    const int s = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (s < 0)
        return -1;
    int yes = 1;
    ::setsockopt(s, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
    // The port stays 0, which makes bind choose one; getsockname then writes the choice back into
    // this structure.
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof a;
    if (::bind(s, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 || ::listen(s, 4) != 0 ||
        ::getsockname(s, reinterpret_cast<sockaddr*>(&a), &len) != 0) {
        ::close(s);
        return -1;
    }
    port = ntohs(a.sin_port);
    return s;
}

// A TCP port on 127.0.0.1 that nothing listens on at the moment.
inline std::uint16_t FreePort()
{
    std::uint16_t port = 0;
    const int s = ListenOnLoopback(port);
    if (s >= 0)
        ::close(s);
    return port;
}

// The emulator program, started with `args` (boxes answered unattended, written to a log
// file) and stopped by its process id.
class Program {
public:
    Program(const std::string& path, const std::vector<std::string>& args, const std::string& log)
        : m_log(log)
    {
        std::vector<std::string> all{path};
        all.insert(all.end(), args.begin(), args.end());
        all.push_back("-platform");
        all.push_back("offscreen");
        // These pointers refer into the strings of `all`, which must not change until the spawn is
        // done.
        std::vector<char*> argv;
        for (auto& a : all)
            argv.push_back(a.data());
        argv.push_back(nullptr);
        std::vector<std::string> env;
        std::string tsanOptions;
        for (char** e = environ; *e; ++e) {
            const std::string entry(*e);
            // Held back so that the variable is passed once, with the caller's options first:
            // "TSAN_OPTIONS=a=1" leaves "a=1 " here, and the suppressions are appended to it.
            if (entry.rfind("TSAN_OPTIONS=", 0) == 0)
                tsanOptions = entry.substr(13) + " ";
            else
                env.push_back(entry);
        }
        env.emplace_back("PLOTARA_UNATTENDED=1");
        env.emplace_back("QT_QPA_PLATFORM=offscreen");
#ifdef PLOTARA_SOURCE_DIR
        // Under ThreadSanitizer: Qt's own locking is invisible to it. The caller's options stay.
        tsanOptions += "suppressions=" PLOTARA_SOURCE_DIR "/emulator/tests/tsan-qt.supp";
#endif
        if (!tsanOptions.empty())
            env.push_back("TSAN_OPTIONS=" + tsanOptions);
        std::vector<char*> envp;
        for (auto& e : env)
            envp.push_back(e.data());
        envp.push_back(nullptr);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        // Standard error goes to the log, emptied at each start; standard output is discarded.
        posix_spawn_file_actions_addopen(&actions, 2, log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
        // After a failed start Exited() is true at once, so WaitListening returns false without
        // waiting and WaitExit gives -1.
        if (posix_spawn(&m_pid, path.c_str(), &actions, nullptr, argv.data(), envp.data()) != 0)
            m_pid = -1;
        posix_spawn_file_actions_destroy(&actions);
    }
    ~Program() { Stop(); }

    pid_t Pid() const { return m_pid; }
    // Waits until the port accepts a connection (which is closed again).
    bool WaitListening(std::uint16_t port, int timeoutMs = 30000)
    {
        const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
        while (std::chrono::steady_clock::now() < until) {
            // Checked on each round, so a program that died early does not use up the whole
            // time-out.
            if (Exited())
                return false;
            Client c;
            if (c.Connect(port))
                return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        return false;
    }
    // The exit status once the program ended within the time-out; nullopt while it runs.
    std::optional<int> WaitExit(int timeoutMs)
    {
        const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
        // Tests before sleeping, so even a time-out of 0 looks once. A program ended by a signal
        // is reported as -1.
        do {
            if (Exited())
                return m_status;
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        } while (std::chrono::steady_clock::now() < until);
        return std::nullopt;
    }
    // Returns after the child has ended and been reaped; a second call, such as the destructor's,
    // does nothing.
    void Stop()
    {
        if (m_pid > 0 && !Exited()) {
            ::kill(m_pid, SIGTERM);
            int status = 0;
            ::waitpid(m_pid, &status, 0);
        }
        m_pid = -1;
    }
    // Reads the whole file anew on each call; the text is empty when it cannot be opened.
    std::string Log() const
    {
        std::string text;
        if (FILE* f = std::fopen(m_log.c_str(), "rb")) {
            char buffer[4096];
            std::size_t n;
            while ((n = std::fread(buffer, 1, sizeof buffer, f)) > 0)
                text.append(buffer, n);
            std::fclose(f);
        }
        return text;
    }

private:
    // The successful waitpid reaps the child, after which the system may reuse its id. The result
    // is therefore kept in m_exited, and Stop sends no signal once it is set.
    bool Exited()
    {
        if (m_pid <= 0)
            return true;
        if (m_exited)
            return true;
        int status = 0;
        if (::waitpid(m_pid, &status, WNOHANG) == m_pid) {
            m_exited = true;
            m_status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        }
        return m_exited;
    }

    std::string m_log;
    pid_t m_pid = -1;
    bool m_exited = false;
    int m_status = -1;
};

} // namespace EmuTest
