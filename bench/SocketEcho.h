#pragma once
// The reference of the automation benchmarks: the same exchange of message sizes with nothing
// but a thread that answers each request on a Unix socket pair.

#include <benchmark/benchmark.h>

#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstddef>
#include <thread>
#include <vector>

namespace bench {

// Sends (or receives) exactly `size` bytes; false when the socket ends first.
inline bool Transfer(int fd, char* data, std::size_t size, bool send)
{
    while (size > 0) {
        const ssize_t n = send ? ::send(fd, data, size, MSG_NOSIGNAL) : ::recv(fd, data, size, 0);
        if (n <= 0)
            return false;
        data += n;
        size -= std::size_t(n);
    }
    return true;
}

// The measured side: one request of `callSize` bytes and one reply of `replySize` bytes per
// iteration over `fd`.
inline void Exchange(benchmark::State& state, int fd, std::size_t callSize, std::size_t replySize)
{
    std::vector<char> request(callSize), reply(replySize);
    for (auto _ : state) {
        if (!Transfer(fd, request.data(), callSize, true) ||
            !Transfer(fd, reply.data(), replySize, false)) {
            state.SkipWithError("echo failed");
            break;
        }
        benchmark::DoNotOptimize(reply.data());
    }
    state.SetItemsProcessed(state.iterations());
}

// One request of `callSize` bytes and one reply of `replySize` bytes per iteration.
inline void PlainSocketEcho(benchmark::State& state, std::size_t callSize, std::size_t replySize)
{
    int fds[2];
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, fds) != 0) {
        state.SkipWithError("no socket pair");
        return;
    }
    std::thread echo([fd = fds[1], callSize, replySize] {
        std::vector<char> request(callSize), reply(replySize);
        while (Transfer(fd, request.data(), callSize, false) &&
               Transfer(fd, reply.data(), replySize, true)) {
        }
    });
    Exchange(state, fds[0], callSize, replySize);
    ::shutdown(fds[0], SHUT_RDWR);
    echo.join();
    ::close(fds[0]);
    ::close(fds[1]);
}

// The same with the answering side in a process of its own, as an automation server is.
inline void PlainSocketEchoProcess(benchmark::State& state, std::size_t callSize, std::size_t replySize)
{
    int fds[2];
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, fds) != 0) {
        state.SkipWithError("no socket pair");
        return;
    }
    const pid_t child = ::fork();
    if (child == 0) {
        ::close(fds[0]);
        std::vector<char> request(callSize), reply(replySize);
        while (Transfer(fds[1], request.data(), callSize, false) &&
               Transfer(fds[1], reply.data(), replySize, true)) {
        }
        ::_exit(0);
    }
    ::close(fds[1]);
    Exchange(state, fds[0], callSize, replySize);
    ::shutdown(fds[0], SHUT_RDWR);
    ::close(fds[0]);
    ::waitpid(child, nullptr, 0);
}

} // namespace bench
