#pragma once
// The socket under one automation connection. Writes never block; reads block only through
// receiveWait, on a socket made for it.

#include <chrono>
#include <mutex>
#include <string_view>
#include <sys/types.h>

namespace Platform::detail {

// One connected stream socket. Writes and close() take a lock; reads do not, so the owner
// closes the descriptor only once no thread reads any more, and it is never reused under one.
class Socket {
public:
    // Takes `fd`; makes it non-blocking unless `waitingReads` (then receiveWait may be used).
    explicit Socket(int fd, bool waitingReads = false);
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
    // Waits up to `timeout` (at least 1 ms) for bytes and reads them; the same results, -1 when
    // none came. One thread at a time; only on a socket made with waiting reads.
    ssize_t receiveWait(char* data, std::size_t size, std::chrono::milliseconds timeout);
    // Ends both directions; a thread waiting for the socket wakes and sees the end.
    void shutdown();
    // Closes the descriptor (when no thread reads any more).
    void close();

private:
    int m_fd;
    std::mutex m_mutex;  // guards writes, shutdown and close
    std::chrono::milliseconds m_waitSet{0};  // the receive time-out set on the socket; receiveWait's
};

} // namespace Platform::detail
