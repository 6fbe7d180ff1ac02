// Query round trips and frame reads through the VISA library (libobvisa.so, bound at run time
// as the VISA node binds it) against a peer on 127.0.0.1, beside a plain blocking socket doing
// the same exchange in the same program.
//
//   visa_bench [benchmark options]   runs the benchmarks
//   visa_bench --serve               runs only the peer; prints its port, serves until stdin
//                                     closes (bench/visa_pyvisa_py.py times pyvisa-py with it)
//
// The peer answers each line "FRAME?" with a frame of kFrameBytes bytes and echoes every other
// line.

#include <benchmark/benchmark.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <cstring>
#include <iostream>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "PlatformVisa/DynamicVisa.h"

namespace {

constexpr std::size_t kFrameBytes = 60000;
const std::string kQuery = "MEAS:VAL?\n";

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
        m_acceptor = std::thread([this] { Accept(); });
    }
    ~EchoPeer()
    {
        m_stop = true;
        ::shutdown(m_listener, SHUT_RDWR);
        m_acceptor.join();
        {
            std::lock_guard guard(m_lock);
            for (int fd : m_connections)
                ::shutdown(fd, SHUT_RDWR);
        }
        for (auto& t : m_sessions)
            t.join();
        ::close(m_listener);
    }
    std::uint16_t port() const { return m_port; }
    std::string resource() const { return "TCPIP0::127.0.0.1::" + std::to_string(m_port) + "::SOCKET"; }

private:
    void Accept()
    {
        while (!m_stop) {
            const int fd = ::accept4(m_listener, nullptr, nullptr, SOCK_CLOEXEC);
            if (fd < 0)
                return;
            const int one = 1;
            ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
            std::lock_guard guard(m_lock);
            m_connections.push_back(fd);
            m_sessions.emplace_back([fd] { Serve(fd); });
        }
    }
    static void Serve(int fd)
    {
        const std::string frame(kFrameBytes, 'F');
        std::string pending;
        char buffer[4096];
        for (;;) {
            const ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
            if (n <= 0)
                break;
            pending.append(buffer, static_cast<std::size_t>(n));
            std::size_t end;
            while ((end = pending.find('\n')) != std::string::npos) {
                const std::string line = pending.substr(0, end + 1);
                pending.erase(0, end + 1);
                const std::string& reply = line == "FRAME?\n" ? frame : line;
                if (::send(fd, reply.data(), reply.size(), MSG_NOSIGNAL) != static_cast<ssize_t>(reply.size()))
                    break;
            }
        }
        ::close(fd);
    }

    int m_listener = -1;
    std::uint16_t m_port = 0;
    std::atomic<bool> m_stop{false};
    std::mutex m_lock;
    std::vector<int> m_connections;
    std::vector<std::thread> m_sessions;
    std::thread m_acceptor;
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

void BM_VisaFrameRead(benchmark::State& state)
{
    VisaSession s;
    if (!s.ok) {
        state.SkipWithError("no VISA session");
        return;
    }
    auto& visa = Visa();
    visa.viSetAttribute(s.vi, VI_ATTR_TERMCHAR_EN, VI_FALSE);
    std::vector<char> frame(kFrameBytes);
    const std::string ask = "FRAME?\n";
    for (auto _ : state) {
        ViUInt32 n = 0;
        visa.viWrite(s.vi, reinterpret_cast<ViConstBuf>(ask.data()), static_cast<ViUInt32>(ask.size()), &n);
        if (visa.viRead(s.vi, reinterpret_cast<ViPBuf>(frame.data()), kFrameBytes, &n) != VI_SUCCESS_MAX_CNT) {
            state.SkipWithError("bad frame");
            break;
        }
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * kFrameBytes));
}
BENCHMARK(BM_VisaFrameRead)->UseRealTime();

void BM_RawSocketFrameRead(benchmark::State& state)
{
    const int fd = RawConnect();
    if (fd < 0) {
        state.SkipWithError("no connection");
        return;
    }
    std::vector<char> frame(kFrameBytes);
    const std::string ask = "FRAME?\n";
    for (auto _ : state) {
        ::send(fd, ask.data(), ask.size(), MSG_NOSIGNAL);
        std::size_t got = 0;
        while (got < kFrameBytes) {
            const ssize_t n = ::recv(fd, frame.data() + got, kFrameBytes - got, 0);
            if (n <= 0)
                break;
            got += static_cast<std::size_t>(n);
        }
        if (got != kFrameBytes) {
            state.SkipWithError("bad frame");
            break;
        }
    }
    ::close(fd);
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * kFrameBytes));
}
BENCHMARK(BM_RawSocketFrameRead)->UseRealTime();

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
