#pragma once
// A scripted peer on 127.0.0.1 for the VISA suites: it accepts one connection on a port of its
// own and runs a script against it in a thread of its own. Every wait of the peer is bounded,
// so a failing test cannot hang on it.

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>

// A one-shot signal between the test and the peer.
class Gate {
public:
    void Open()
    {
        std::lock_guard guard(m_lock);
        m_open = true;
        m_changed.notify_all();
    }
    // True when opened within `timeoutMs`.
    bool Wait(int timeoutMs = 10000)
    {
        std::unique_lock guard(m_lock);
        return m_changed.wait_for(guard, std::chrono::milliseconds(timeoutMs), [this] { return m_open; });
    }

private:
    std::mutex m_lock;
    std::condition_variable m_changed;
    bool m_open = false;
};

// The peer's side of the connection.
class PeerConnection {
public:
    // `published` (guarded by `lock`) is where the owner keeps the descriptor; it is cleared
    // when the connection closes.
    PeerConnection(int fd, std::mutex& lock, int& published) : m_fd(fd), m_lock(lock), m_published(published) {}

    bool Send(std::string_view bytes)
    {
        std::size_t sent = 0;
        while (sent < bytes.size()) {
            const ssize_t n = ::send(m_fd, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
            if (n <= 0)
                return false;
            sent += static_cast<std::size_t>(n);
        }
        return true;
    }
    // Sends `bytes` in pieces of `piece` bytes with `pauseMs` between them.
    bool SendInPieces(std::string_view bytes, std::size_t piece, int pauseMs)
    {
        for (std::size_t i = 0; i < bytes.size(); i += piece) {
            if (i > 0)
                Pause(pauseMs);
            if (!Send(bytes.substr(i, piece)))
                return false;
        }
        return true;
    }
    // Up to `count` bytes; fewer when the client closes or nothing comes for `timeoutMs`.
    std::string Receive(std::size_t count, int timeoutMs = 10000)
    {
        std::string out;
        char buffer[65536];
        while (out.size() < count) {
            pollfd p{m_fd, POLLIN, 0};
            if (::poll(&p, 1, timeoutMs) <= 0)
                break;
            const ssize_t n = ::recv(m_fd, buffer, std::min(sizeof buffer, count - out.size()), 0);
            if (n <= 0)
                break;
            out.append(buffer, static_cast<std::size_t>(n));
        }
        return out;
    }
    // One line without its "\n"; false when the client closed or stayed silent for `timeoutMs`.
    bool ReceiveLine(std::string& line, int timeoutMs = 10000)
    {
        line.clear();
        for (;;) {
            const std::size_t end = m_buffer.find('\n');
            if (end != std::string::npos) {
                line = m_buffer.substr(0, end);
                m_buffer.erase(0, end + 1);
                return true;
            }
            pollfd p{m_fd, POLLIN, 0};
            if (::poll(&p, 1, timeoutMs) <= 0)
                return false;
            char buffer[4096];
            const ssize_t n = ::recv(m_fd, buffer, sizeof buffer, 0);
            if (n <= 0)
                return false;
            m_buffer.append(buffer, static_cast<std::size_t>(n));
        }
    }
    // Waits until the client closes its end (or `timeoutMs` passes); discards what it sends.
    bool WaitForClose(int timeoutMs = 10000)
    {
        char buffer[65536];
        for (;;) {
            pollfd p{m_fd, POLLIN, 0};
            if (::poll(&p, 1, timeoutMs) <= 0)
                return false;
            const ssize_t n = ::recv(m_fd, buffer, sizeof buffer, 0);
            if (n <= 0)
                return true;
        }
    }
    static void Pause(int ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }
    // Closes with a reset instead of an orderly shutdown.
    void Reset()
    {
        linger l{1, 0};
        ::setsockopt(m_fd, SOL_SOCKET, SO_LINGER, &l, sizeof l);
        Close();
    }
    void Close()
    {
        std::lock_guard guard(m_lock);
        if (m_fd >= 0)
            ::close(m_fd);
        m_fd = -1;
        m_published = -1;
    }
    int fd() const { return m_fd; }

private:
    int m_fd;
    std::mutex& m_lock;
    int& m_published;
    std::string m_buffer;
};

class LoopbackPeer {
public:
    using Script = std::function<void(PeerConnection&)>;

    explicit LoopbackPeer(Script script)
    {
        m_listener = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof address;
        if (::bind(m_listener, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
            ::listen(m_listener, 4) != 0 ||
            ::getsockname(m_listener, reinterpret_cast<sockaddr*>(&address), &length) != 0)
            return;
        m_port = ntohs(address.sin_port);
        m_thread = std::thread([this, script = std::move(script)] {
            pollfd p{m_listener, POLLIN, 0};
            if (::poll(&p, 1, 10000) <= 0)
                return;
            const int fd = ::accept4(m_listener, nullptr, nullptr, SOCK_CLOEXEC);
            if (fd < 0)
                return;
            {
                std::lock_guard guard(m_lock);
                m_connection = fd;
            }
            PeerConnection connection(fd, m_lock, m_connection);
            script(connection);
            connection.Close();
        });
    }
    // Ends the peer's connection, so a script still waiting on it stops.
    ~LoopbackPeer()
    {
        {
            std::lock_guard guard(m_lock);
            if (m_connection >= 0)
                ::shutdown(m_connection, SHUT_RDWR);
        }
        if (m_thread.joinable())
            m_thread.join();
        if (m_listener >= 0)
            ::close(m_listener);
    }
    LoopbackPeer(const LoopbackPeer&) = delete;
    LoopbackPeer& operator=(const LoopbackPeer&) = delete;

    std::uint16_t port() const { return m_port; }
    std::string resource() const { return "TCPIP0::127.0.0.1::" + std::to_string(m_port) + "::SOCKET"; }
    // Waits for the script to end.
    void Join()
    {
        if (m_thread.joinable())
            m_thread.join();
    }

private:
    int m_listener = -1;
    std::uint16_t m_port = 0;
    std::mutex m_lock;
    int m_connection = -1;
    std::thread m_thread;
};

// A port on 127.0.0.1 that refuses connections: bound, never listening, for the holder's life.
class RefusingPort {
public:
    RefusingPort()
    {
        m_fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof address;
        ::bind(m_fd, reinterpret_cast<sockaddr*>(&address), sizeof address);
        ::getsockname(m_fd, reinterpret_cast<sockaddr*>(&address), &length);
        m_port = ntohs(address.sin_port);
    }
    ~RefusingPort() { ::close(m_fd); }
    std::string resource() const { return "TCPIP::127.0.0.1::" + std::to_string(m_port) + "::SOCKET"; }

private:
    int m_fd = -1;
    std::uint16_t m_port = 0;
};
