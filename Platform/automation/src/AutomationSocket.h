#pragma once
// The socket under one automation connection, in non-blocking mode.

#include <chrono>
#include <mutex>
#include <string_view>
#include <sys/types.h>

namespace Platform::detail {

// One connected stream socket. Writes and close() take a lock; reads do not, so the owner
// closes the descriptor only once no thread reads any more, and it is never reused under one.
class Socket {
public:
    // Takes `fd` and makes it non-blocking.
    explicit Socket(int fd);
    ~Socket();
    Socket(const Socket&) = delete;
    Socket& operator=(const Socket&) = delete;

    int fd() const { return m_fd; }
    // Sends what the socket takes now: the bytes sent (0 when it is full), -1 when it is broken.
    ssize_t sendSome(const char* data, std::size_t size);
    // Sends a whole frame, waiting at most `timeout` for room; on failure the socket is shut
    // down so its reader ends the connection.
    bool sendAll(std::string_view frame, std::chrono::milliseconds timeout);
    // Reads what has arrived: the byte count, 0 at the end of the stream, -1 when nothing is
    // there, -2 when the connection broke.
    ssize_t receiveSome(char* data, std::size_t size);
    // Ends both directions; a thread waiting for the socket wakes and sees the end.
    void shutdown();
    // Closes the descriptor (when no thread reads any more).
    void close();

private:
    int m_fd;
    std::mutex m_mutex;  // guards writes, shutdown and close
};

} // namespace Platform::detail
