// Query round trips and frame reads through the VISA library (libobvisa.so, bound at run time
// as the VISA node binds it) against a peer on 127.0.0.1, beside a plain blocking socket doing
// the same exchange in the same program.
//
//   visa_bench [benchmark options]   runs the benchmarks
//   visa_bench --serve               runs only the peer; prints its port, serves until stdin
//                                     closes (bench/visa_pyvisa_py.py times pyvisa-py with it)
//
// The peer answers each line "FRAME?" with a frame of kFrameBytes bytes in one send (on
// loopback it arrives in one piece), "PIECES?" with the same frame sent in pieces of an Ethernet
// segment's payload (as it comes from an instrument on a network), and echoes every other line.

#include <benchmark/benchmark.h>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <iostream>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "PlatformVisa/DynamicVisa.h"

namespace {

constexpr std::size_t kFrameBytes = 60000;
constexpr std::size_t kPieceBytes = 1460;
const std::string kQuery = "MEAS:VAL?\n";

// One thread serves every connection, so the library and the plain socket it is compared with
// meet the same peer, on the same processor.
class EchoPeer {
public:
    EchoPeer()
    {
        m_listener = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof address;
        ::bind(m_listener, reinterpret_cast<sockaddr*>(&address), sizeof address);
        ::listen(m_listener, 16);
        ::getsockname(m_listener, reinterpret_cast<sockaddr*>(&address), &length);
        m_port = ntohs(address.sin_port);
        ::pipe2(m_stop, O_CLOEXEC);
        m_thread = std::thread([this] { Serve(); });
    }
    ~EchoPeer()
    {
        ::close(m_stop[1]);
        m_thread.join();
        ::close(m_stop[0]);
        ::close(m_listener);
    }
    std::uint16_t port() const { return m_port; }
    std::string resource() const { return "TCPIP0::127.0.0.1::" + std::to_string(m_port) + "::SOCKET"; }

private:
    struct Connection {
        int fd;
        std::string pending;
    };

    void Serve()
    {
        const std::string frame(kFrameBytes, 'F');
        std::vector<Connection> connections;
        std::vector<pollfd> waits;
        for (;;) {
            waits.assign({{m_stop[0], POLLIN, 0}, {m_listener, POLLIN, 0}});
            for (const Connection& c : connections)
                waits.push_back({c.fd, POLLIN, 0});
            if (::poll(waits.data(), waits.size(), -1) < 0) {
                if (errno == EINTR)
                    continue;
                break;
            }
            if (waits[0].revents != 0)
                break;
            for (std::size_t i = 2; i < waits.size(); ++i) {
                Connection& c = connections[i - 2];
                if (waits[i].revents != 0 && !Answer(c, frame)) {
                    ::close(c.fd);
                    c.fd = -1;
                }
            }
            std::erase_if(connections, [](const Connection& c) { return c.fd < 0; });
            if (waits[1].revents & POLLIN) {
                const int fd = ::accept4(m_listener, nullptr, nullptr, SOCK_CLOEXEC);
                if (fd >= 0) {
                    const int one = 1;
                    ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
                    connections.push_back({fd, {}});
                }
            }
        }
        for (const Connection& c : connections)
            ::close(c.fd);
    }
    // Receives what has come on `c` and answers each complete line; false when `c` has ended.
    static bool Answer(Connection& c, const std::string& frame)
    {
        char buffer[4096];
        const ssize_t n = ::recv(c.fd, buffer, sizeof buffer, 0);
        if (n <= 0)
            return false;
        c.pending.append(buffer, static_cast<std::size_t>(n));
        std::size_t end;
        while ((end = c.pending.find('\n')) != std::string::npos) {
            const std::string line = c.pending.substr(0, end + 1);
            c.pending.erase(0, end + 1);
            const bool isFrame = line == "FRAME?\n" || line == "PIECES?\n";
            const std::string& reply = isFrame ? frame : line;
            if (!Send(c.fd, reply, line == "PIECES?\n" ? kPieceBytes : reply.size()))
                return false;
        }
        return true;
    }
    // Sends `bytes` in sends of at most `piece` bytes; false when the connection has gone.
    static bool Send(int fd, const std::string& bytes, std::size_t piece)
    {
        for (std::size_t at = 0; at < bytes.size(); at += piece) {
            const std::size_t n = std::min(piece, bytes.size() - at);
            if (::send(fd, bytes.data() + at, n, MSG_NOSIGNAL) != static_cast<ssize_t>(n))
                return false;
        }
        return true;
    }

    int m_listener = -1;
    std::uint16_t m_port = 0;
    int m_stop[2] = {-1, -1}; // closing the write end stops the peer
    std::thread m_thread;
};

EchoPeer& Peer()
{
    static EchoPeer peer;
    return peer;
}

PlatformVisa::DynamicVisa& Visa()
{
    static PlatformVisa::DynamicVisa visa;  // libobvisa.so beside the program
    return visa;
}

// A VISA session to the peer with the term char on, as a text query needs.
struct VisaSession {
    ViSession rm = VI_NULL;
    ViSession vi = VI_NULL;
    bool ok = false;
    VisaSession()
    {
        auto& visa = Visa();
        ok = visa.viOpenDefaultRM(&rm) == VI_SUCCESS &&
             visa.viOpen(rm, Peer().resource().c_str(), VI_NO_LOCK, 2000, &vi) == VI_SUCCESS &&
             visa.viSetAttribute(vi, VI_ATTR_TERMCHAR_EN, VI_TRUE) == VI_SUCCESS;
    }
    ~VisaSession() { Visa().viClose(rm); }
};

int RawConnect()
{
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(Peer().port());
    if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
        ::close(fd);
        return -1;
    }
    const int one = 1;
    ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    return fd;
}

void BM_VisaQuery(benchmark::State& state)
{
    VisaSession s;
    if (!s.ok) {
        state.SkipWithError("no VISA session (libobvisa.so beside the program?)");
        return;
    }
    auto& visa = Visa();
    char reply[256];
    for (auto _ : state) {
        ViUInt32 n = 0;
        visa.viWrite(s.vi, reinterpret_cast<ViConstBuf>(kQuery.data()), static_cast<ViUInt32>(kQuery.size()), &n);
        if (visa.viRead(s.vi, reinterpret_cast<ViPBuf>(reply), sizeof reply, &n) != VI_SUCCESS_TERM_CHAR ||
            n != kQuery.size()) {
            state.SkipWithError("bad reply");
            break;
        }
    }
    state.counters["queries/s"] = benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_VisaQuery)->UseRealTime();

void BM_RawSocketQuery(benchmark::State& state)
{
    const int fd = RawConnect();
    if (fd < 0) {
        state.SkipWithError("no connection");
        return;
    }
    char reply[256];
    for (auto _ : state) {
        ::send(fd, kQuery.data(), kQuery.size(), MSG_NOSIGNAL);
        std::size_t got = 0;
        while (got == 0 || reply[got - 1] != '\n') {
            const ssize_t n = ::recv(fd, reply + got, sizeof reply - got, 0);
            if (n <= 0)
                break;
            got += static_cast<std::size_t>(n);
        }
        if (got != kQuery.size()) {
            state.SkipWithError("bad reply");
            break;
        }
    }
    ::close(fd);
    state.counters["queries/s"] = benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_RawSocketQuery)->UseRealTime();

// One frame through libobvisa.so: `ask` is "FRAME?\n" (the frame sent whole) or "PIECES?\n"
// (sent in segments); the session reads with the term char off. False on a bad frame.
bool VisaFrame(const VisaSession& s, const char* ask, std::vector<char>& frame)
{
    auto& visa = Visa();
    ViUInt32 n = 0;
    visa.viWrite(s.vi, reinterpret_cast<ViConstBuf>(ask), static_cast<ViUInt32>(std::strlen(ask)),
                 &n);
    return visa.viRead(s.vi, reinterpret_cast<ViPBuf>(frame.data()), kFrameBytes, &n) ==
           VI_SUCCESS_MAX_CNT;
}

// The same frame through a plain blocking socket.
bool RawFrame(int fd, const char* ask, std::vector<char>& frame)
{
    ::send(fd, ask, std::strlen(ask), MSG_NOSIGNAL);
    std::size_t got = 0;
    while (got < kFrameBytes) {
        const ssize_t n = ::recv(fd, frame.data() + got, kFrameBytes - got, 0);
        if (n <= 0)
            return false;
        got += static_cast<std::size_t>(n);
    }
    return true;
}

// The frame benchmarks' connections: a VISA session with the term char off and a plain socket.
struct FrameConnections {
    VisaSession visa;
    int fd = RawConnect();
    std::vector<char> frame = std::vector<char>(kFrameBytes);
    FrameConnections() { Visa().viSetAttribute(visa.vi, VI_ATTR_TERMCHAR_EN, VI_FALSE); }
    ~FrameConnections()
    {
        if (fd >= 0)
            ::close(fd);
    }
    bool ok() const { return visa.ok && fd >= 0; }
};

void BM_VisaFrameRead(benchmark::State& state, const char* ask)
{
    FrameConnections c;
    if (!c.ok()) {
        state.SkipWithError("no VISA session or connection");
        return;
    }
    for (auto _ : state) {
        if (!VisaFrame(c.visa, ask, c.frame)) {
            state.SkipWithError("bad frame");
            break;
        }
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * kFrameBytes));
}
BENCHMARK_CAPTURE(BM_VisaFrameRead, whole, "FRAME?\n")->UseRealTime();
BENCHMARK_CAPTURE(BM_VisaFrameRead, pieces, "PIECES?\n")->UseRealTime();

void BM_RawSocketFrameRead(benchmark::State& state, const char* ask)
{
    FrameConnections c;
    if (!c.ok()) {
        state.SkipWithError("no VISA session or connection");
        return;
    }
    for (auto _ : state) {
        if (!RawFrame(c.fd, ask, c.frame)) {
            state.SkipWithError("bad frame");
            break;
        }
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * kFrameBytes));
}
BENCHMARK_CAPTURE(BM_RawSocketFrameRead, whole, "FRAME?\n")->UseRealTime();
BENCHMARK_CAPTURE(BM_RawSocketFrameRead, pieces, "PIECES?\n")->UseRealTime();

// Both in turn, one frame each per iteration (which goes first alternates), so both meet the
// same load: the counter "visa/raw" is the plain socket's time over the library's (1: as fast).
void BM_FrameReadVisaOverRaw(benchmark::State& state, const char* ask)
{
    using Clock = std::chrono::steady_clock;
    FrameConnections c;
    if (!c.ok()) {
        state.SkipWithError("no VISA session or connection");
        return;
    }
    Clock::duration visaTime{}, rawTime{};
    bool visaFirst = true;
    for (auto _ : state) {
        const auto t0 = Clock::now();
        const bool first =
            visaFirst ? VisaFrame(c.visa, ask, c.frame) : RawFrame(c.fd, ask, c.frame);
        const auto t1 = Clock::now();
        const bool second =
            visaFirst ? RawFrame(c.fd, ask, c.frame) : VisaFrame(c.visa, ask, c.frame);
        const auto t2 = Clock::now();
        (visaFirst ? visaTime : rawTime) += t1 - t0;
        (visaFirst ? rawTime : visaTime) += t2 - t1;
        visaFirst = !visaFirst;
        if (!first || !second) {
            state.SkipWithError("bad frame");
            break;
        }
    }
    if (visaTime.count() > 0)
        state.counters["visa/raw"] =
            static_cast<double>(rawTime.count()) / static_cast<double>(visaTime.count());
}
BENCHMARK_CAPTURE(BM_FrameReadVisaOverRaw, whole, "FRAME?\n")->UseRealTime();
BENCHMARK_CAPTURE(BM_FrameReadVisaOverRaw, pieces, "PIECES?\n")->UseRealTime();

} // namespace

int main(int argc, char** argv)
{
    if (argc > 1 && std::strcmp(argv[1], "--serve") == 0) {
        std::cout << Peer().port() << std::endl;
        std::string line;
        while (std::getline(std::cin, line)) {
        }
        return 0;
    }
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
