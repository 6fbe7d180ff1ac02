// OB_RUN exchanges per second with an instrument that answers at once with a 1601-point reply:
// through the VISA node in a scheme (a client source and sink around it), and through
// libobvisa.so alone in this program. The node's worker sleeps 1 ms per cycle and hands on one
// reply per cycle; BM_WorkerCycle times that cycle's sleep, the floor of one exchange a cycle.
//
//   visa_node_bench [benchmark options]

#include <benchmark/benchmark.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "FlowCore/DevCommand.h"
#include "FlowCore/DeviceNames.h"
#include "PlatformVisa/DynamicVisa.h"
#include "TestSupport/NodeScheme.h"

namespace {

// Three Google Benchmark loops measure the cost of one exchange. The first two each own an
// Instrument, a loopback TCP server on its own thread, which serves one connection at a time and
// reads a 16-byte header, then the body, before it replies. The raw loop writes and reads through
// VISA calls directly; the node loop sends a packet from a test source and waits until the test
// sink has counted one more reply. The last loop touches neither and only sleeps.
constexpr unsigned kPoints = 1601;
constexpr unsigned kBody = kPoints * 8 + 2;   // the points and the run's status word

// Answers every frame at once: an OB_RUN with kBody bytes, anything else with itself.
class Instrument {
public:
    // The port is left at zero, so the system picks a free one; getsockname then reads it back for
    // Address(). The thread starts last, once the listener is ready and the other members are
    // initialised.
    Instrument()
    {
        m_listener = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ::bind(m_listener, reinterpret_cast<sockaddr*>(&address), sizeof address);
        ::listen(m_listener, 4);
        socklen_t length = sizeof address;
        ::getsockname(m_listener, reinterpret_cast<sockaddr*>(&address), &length);
        m_port = ntohs(address.sin_port);
        m_thread = std::thread([this] { Run(); });
    }
    // The flag must be set before the join, or Run() would never end. The listener is closed only
    // after the join, because the thread still polls it until then.
    ~Instrument()
    {
        m_stop = true;
        m_thread.join();
        ::close(m_listener);
    }
    std::string Address() const { return "TCPIP::127.0.0.1::" + std::to_string(m_port) + "::SOCKET"; }

private:
    void Run()
    {
        while (!m_stop) {
            pollfd p{m_listener, POLLIN, 0};
            // The 20 ms timeout bounds how long an idle thread takes to notice m_stop.
            if (::poll(&p, 1, 20) <= 0)
                continue;
            const int fd = ::accept(m_listener, nullptr, nullptr);
            if (fd < 0)
                continue;
            const int one = 1;
            ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
            Serve(fd);
            ::close(fd);
        }
    }
    // Collects exactly count bytes, since TCP may deliver a frame in pieces. False means that the
    // peer closed, the receive failed or m_stop came first; the buffer may then be partly filled.
    bool ReadAll(int fd, std::uint8_t* data, std::size_t count)
    {
        std::size_t got = 0;
        while (got < count && !m_stop) {
            pollfd p{fd, POLLIN, 0};
            if (::poll(&p, 1, 20) <= 0)
                continue;
            const ssize_t n = ::recv(fd, data + got, count - got, 0);
            if (n <= 0)
                return false;
            got += static_cast<std::size_t>(n);
        }
        return got == count;
    }
    void Serve(int fd)
    {
        std::vector<std::uint8_t> run(16 + kBody, 0);
        while (!m_stop) {
            std::uint8_t head[16];
            if (!ReadAll(fd, head, sizeof head))
                return;
            // The body length is little-endian in bytes 6 and 7, so it is at most 65535; the
            // command in bytes 2 and 3 is read the same way.
            const unsigned length = head[6] | (head[7] << 8);
            std::vector<std::uint8_t> frame(head, head + 16);
            frame.resize(16 + length);
            if (length && !ReadAll(fd, frame.data() + 16, length))
                return;
            frame[4] = frame[5] = 0;
            if ((head[2] | (head[3] << 8)) == FlowCore::OB_RUN) {
                std::memcpy(run.data(), frame.data(), 16);
                // The request's header is kept except for the length: kBody is 1601 * 8 + 2 =
                // 12810, or 0x320A, so byte 6 becomes 0x0A and byte 7 becomes 0x32.
                run[6] = kBody & 0xFF;
                run[7] = kBody >> 8;
                frame = run;
            }
            // MSG_NOSIGNAL turns a write to a closed connection into an error return; otherwise
            // SIGPIPE could end the whole benchmark.
            if (::send(fd, frame.data(), frame.size(), MSG_NOSIGNAL) != static_cast<ssize_t>(frame.size()))
                return;
        }
    }

    int m_listener = -1;
    int m_port = 0;
    std::atomic<bool> m_stop{false};
    std::thread m_thread;
};

void BM_RawExchange(benchmark::State& state)
{
    Instrument instrument;
    PlatformVisa::DynamicVisa visa(OBVISA_LIBRARY);
    ViSession rm = 0, session = 0;
    visa.viOpenDefaultRM(&rm);
    if (visa.viOpen(rm, instrument.Address().c_str(), VI_NULL, 2000, &session) != VI_SUCCESS) {
        state.SkipWithError("no session");
        return;
    }
    // One command block is built before the loop and reused, so its construction is not timed.
    FlowCore::CDevCommand run(FlowCore::OB_RUN);
    std::vector<std::uint8_t> reply(16 + kBody);
    for (auto _ : state) {
        ViUInt32 count = 0;
        visa.viWrite(session, run.Block(), run.Size(), &count);
        visa.viRead(session, reply.data(), 16, &count);
        visa.viRead(session, reply.data() + 16, kBody, &count);
        benchmark::DoNotOptimize(reply.data());
    }
    state.SetItemsProcessed(state.iterations());
    // Closing the resource manager also closes the session opened through it.
    visa.viClose(rm);
}

void BM_NodeExchange(benchmark::State& state)
{
    ::setenv("PLOTARA_VISA_LIBRARY", OBVISA_LIBRARY, 1);
    // Declared before the scheme, so it is destroyed after it and the node's peer outlives the
    // node.
    Instrument instrument;
    nodetest::NodeScheme scheme({"NodeVISA"});
    scheme.Node("addr", "TTestSource")
        .Node("client", "TTestSource")
        .Node("visa", "TNodeVISA")
        .Node("replies", "TTestSink")
        .Wire("addr.out", "visa.address")
        .Wire("client.out", "visa.command")
        .Wire("visa.command", "replies.in");
    if (scheme.Open() != 0) {
        state.SkipWithError("scheme not opened");
        return;
    }
    scheme.Start();
    scheme.Source("addr").Send(new FlowCore::CStringPacket(instrument.Address().c_str()));
    nodetest::TTestSink& sink = scheme.Sink("replies");
    nodetest::TTestSource& client = scheme.Source("client");
    // One exchange to be connected.
    client.Send(new FlowCore::CDevCommand(FlowCore::OB_RUN));
    if (!scheme.WaitForPackets("replies", 1)) {
        state.SkipWithError("no connection");
        return;
    }
    // The baseline is read from the sink, so the warm-up reply is not mistaken for the first timed
    // one.
    int expected = sink.Count();
    for (auto _ : state) {
        client.Send(new FlowCore::CDevCommand(FlowCore::OB_RUN));
        ++expected;
        while (sink.Count() < expected)
            std::this_thread::yield();
        // Clearing keeps stored replies from piling up over the run and is left out of the timing.
        // The expected count restarts at zero with it.
        state.PauseTiming();
        sink.Clear();
        expected = 0;
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations());
    scheme.Stop();
}

void BM_WorkerCycle(benchmark::State& state)
{
    for (auto _ : state)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    state.SetItemsProcessed(state.iterations());
}

// Real time is needed because the work happens on other threads or passes in sleep, which this
// thread's processor time would miss.
BENCHMARK(BM_RawExchange)->UseRealTime();
BENCHMARK(BM_NodeExchange)->UseRealTime()->MinTime(2.0);
BENCHMARK(BM_WorkerCycle)->UseRealTime();

} // namespace

BENCHMARK_MAIN();
