#pragma once
// The socket under one automation connection.

#include <memory>
#include <mutex>
#include <string_view>

namespace Platform::detail {

class Link;

// One connected stream socket. Frames are written whole under a lock; only the reading thread
// closes the descriptor, after its loop ended, so it is never reused under a reader.
class Socket {
public:
    explicit Socket(int fd);
    ~Socket();
    Socket(const Socket&) = delete;
    Socket& operator=(const Socket&) = delete;

    // Writes a whole frame; on failure (peer gone, nothing read for the send time-out) the
    // socket is shut down so the reader ends the connection.
    bool write(std::string_view frame);
    // Ends both directions; the reader sees the end of the stream.
    void shutdown();
    // Reads into `link` until the stream ends or the link refuses what came, then shuts down.
    void readLoop(Link& link);
    // Closes the descriptor (the reading thread, after readLoop).
    void close();

private:
    int m_fd;
    std::mutex m_mutex;  // guards writes, shutdown and close
};

// Frames a blocked peer may not hold up for ever.
void SetSendTimeout(int fd);

} // namespace Platform::detail
