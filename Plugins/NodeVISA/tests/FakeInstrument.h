#pragma once
// A scripted instrument for the VISA node's suites: a TCP peer on 127.0.0.1 that accepts
// connections one after another, cuts what arrives into requests (device frames, or text lines
// in text mode), records them and answers each with whatever the test's script returns. Every
// wait is bounded, so a failing test cannot hang on the peer.

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "TestSupport/EmulatorClient.h"

namespace fake {

using Bytes = std::string;

inline std::uint16_t Word(const Bytes& frame, std::size_t offset)
{
    if (frame.size() < offset + 2)
        return 0xFFFF;
    return static_cast<std::uint16_t>(static_cast<std::uint8_t>(frame[offset]) |
                                      (static_cast<std::uint8_t>(frame[offset + 1]) << 8));
}
inline void SetWord(Bytes& frame, std::size_t offset, std::uint16_t value)
{
    frame[offset] = static_cast<char>(value & 0xFF);
    frame[offset + 1] = static_cast<char>(value >> 8);
}
inline std::uint16_t Command(const Bytes& frame) { return Word(frame, 2); }
inline std::int16_t Status(const Bytes& frame) { return static_cast<std::int16_t>(Word(frame, 4)); }
// The first body word (the parameter id of parameter frames).
inline std::uint16_t Id(const Bytes& frame) { return Word(frame, 16); }

// The request sent back with `status` (and `reserved` at offset 10).
inline Bytes Echo(const Bytes& request, std::int16_t status = 0, std::uint16_t reserved = 0)
{
    Bytes reply = request;
    if (reply.size() < 16)
        return reply;
    SetWord(reply, 4, static_cast<std::uint16_t>(status));
    SetWord(reply, 10, reserved);
    return reply;
}

// A frame with `body` (its length in the head).
inline Bytes Frame(std::uint16_t command, std::int16_t status, const Bytes& body,
                   std::uint8_t flagA = 0, std::uint8_t flagB = 0)
{
    Bytes frame(16, '\0');
    SetWord(frame, 0, 0x55AA);
    SetWord(frame, 2, command);
    SetWord(frame, 4, static_cast<std::uint16_t>(status));
    SetWord(frame, 6, static_cast<std::uint16_t>(body.size()));
    frame[8] = static_cast<char>(flagA);
    frame[9] = static_cast<char>(flagB);
    return frame + body;
}

// A script's answer that makes the instrument drop the connection.
inline const Bytes kClose = Bytes("\x01close\x01");
// Inside a script's answer: the instrument sends what comes before it, waits kPauseMs, then
// sends the rest.
inline const Bytes kPause = Bytes("\x01pause\x01");
inline constexpr int kPauseMs = 2500;

class Instrument {
public:
    // The script: the reply bytes for a request (empty: no reply).
    using Script = std::function<Bytes(const Bytes& request)>;

    explicit Instrument(Script script, bool textMode = false)
        : m_script(std::move(script)), m_textMode(textMode)
    {
        std::uint16_t port = 0;
        m_listener = EmuTest::ListenOnLoopback(port);
        m_port = port;
        m_thread = std::thread([this] { Run(); });
    }
    ~Instrument()
    {
        m_stop = true;
        m_thread.join();
        ::close(m_listener);
    }
    Instrument(const Instrument&) = delete;
    Instrument& operator=(const Instrument&) = delete;

    int Port() const { return m_port; }
    std::string Address() const { return "TCPIP::127.0.0.1::" + std::to_string(m_port) + "::SOCKET"; }

    std::vector<Bytes> Requests() const
    {
        std::lock_guard lock(m_mutex);
        return m_requests;
    }
    int Accepted() const
    {
        std::lock_guard lock(m_mutex);
        return m_accepted;
    }
    // Requests that were already waiting while an earlier one was answered.
    int Backlog() const
    {
        std::lock_guard lock(m_mutex);
        return m_backlog;
    }
    int Closed() const
    {
        std::lock_guard lock(m_mutex);
        return m_closed;
    }
    // Waits until `done` holds for the peer's records, at most `ms`.
    bool WaitFor(const std::function<bool(const std::vector<Bytes>&)>& done, int ms = 10000) const
    {
        std::unique_lock lock(m_mutex);
        return m_changed.wait_for(lock, std::chrono::milliseconds(ms),
                                  [&] { return done(m_requests); });
    }
    bool WaitForClosed(int count, int ms = 10000) const
    {
        std::unique_lock lock(m_mutex);
        return m_changed.wait_for(lock, std::chrono::milliseconds(ms),
                                  [&] { return m_closed >= count; });
    }

private:
    void Run()
    {
        while (!m_stop) {
            pollfd p{m_listener, POLLIN, 0};
            if (::poll(&p, 1, 20) <= 0)
                continue;
            const int fd = ::accept(m_listener, nullptr, nullptr);
            if (fd < 0)
                continue;
            {
                std::lock_guard lock(m_mutex);
                ++m_accepted;
            }
            m_changed.notify_all();
            Serve(fd);
            ::close(fd);
            {
                std::lock_guard lock(m_mutex);
                ++m_closed;
            }
            m_changed.notify_all();
        }
    }

    // Reads until the client closes or the peer stops.
    void Serve(int fd)
    {
        Bytes pending;
        char buffer[65536];
        while (!m_stop) {
            pollfd p{fd, POLLIN, 0};
            const int ready = ::poll(&p, 1, 20);
            if (ready < 0)
                return;
            if (ready == 0)
                continue;
            const ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
            if (n <= 0)
                return;
            pending.append(buffer, static_cast<std::size_t>(n));
            for (;;) {
                Bytes request;
                if (m_textMode) {
                    const std::size_t end = pending.find('\n');
                    if (end == Bytes::npos)
                        break;
                    request = pending.substr(0, end);
                    pending.erase(0, end + 1);
                } else {
                    if (pending.size() < 16)
                        break;
                    const std::size_t total = 16u + Word(pending, 6);
                    if (pending.size() < total)
                        break;
                    request = pending.substr(0, total);
                    pending.erase(0, total);
                }
                {
                    std::lock_guard lock(m_mutex);
                    m_requests.push_back(request);
                }
                m_changed.notify_all();
                const Bytes reply = m_script(request);
                if (reply == kClose)
                    return;
                pollfd waiting{fd, POLLIN, 0};
                if (!pending.empty() || ::poll(&waiting, 1, 0) > 0) {
                    std::lock_guard lock(m_mutex);
                    ++m_backlog;
                }
                std::size_t sent = 0;
                std::size_t pause = reply.find(kPause);
                while (sent < reply.size()) {
                    if (sent == pause) {
                        std::this_thread::sleep_for(std::chrono::milliseconds(kPauseMs));
                        sent += kPause.size();
                        pause = reply.find(kPause, sent);
                        continue;
                    }
                    const std::size_t end = pause == Bytes::npos ? reply.size() : pause;
                    const ssize_t s = ::send(fd, reply.data() + sent, end - sent, MSG_NOSIGNAL);
                    if (s <= 0)
                        return;
                    sent += static_cast<std::size_t>(s);
                }
            }
        }
    }

    Script m_script;
    bool m_textMode;
    int m_listener = -1;
    int m_port = 0;
    std::atomic<bool> m_stop{false};
    std::thread m_thread;
    mutable std::mutex m_mutex;
    mutable std::condition_variable m_changed;
    std::vector<Bytes> m_requests;
    int m_accepted = 0;
    int m_closed = 0;
    int m_backlog = 0;
};

} // namespace fake
