// The SCPI driver's session path (viWrite, the input ring, the device thread, the parser, the
// output ring, viRead) through the test copy of the driver, beside the same bytes exchanged with a
// thread over a Unix socket pair (SocketEcho.h). Each pair runs in turn in one loop (which goes
// first alternates), and the counter "scpi/echo" is the socket's time over the driver's (1: as
// fast; the goals are 0.7 for round trips and 0.8 for block reads).

#include <benchmark/benchmark.h>

#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "PlatformVisa/Visa.h"
#include "SocketEcho.h"
#include "TestExports.h"

namespace {

using Clock = std::chrono::steady_clock;

constexpr std::size_t kPiece = 20 * 1024;
const std::string kCountQuery = "SYST:ERR:COUN?\n";
const std::string kCountReply = "0\n";
const std::string kBlockQuery = "CALC:DATA? FDATA\n";

std::string BlockReply()
{
    std::string data(800008, '\0');
    for (std::size_t i = 0; i < data.size(); ++i)
        data[i] = char((i * 131) & 0xFF); // 0x0A bytes included
    return "#6800008" + data;
}

// A session of the test copy with the block query scripted.
struct SScpiSession {
    ViSession m_vi = 0;
    std::vector<unsigned char> m_buffer = std::vector<unsigned char>(kPiece);
    SScpiSession()
    {
        const std::string block = BlockReply();
        scpiTestLogging(0);
        scpiTestScript("CALCulate<n>:DATA", block.data(), unsigned(block.size()), 0);
        if (viOpen(0, "TCPIP0::bench::SNA::SOCKET", 0, 0, &m_vi) != VI_SUCCESS)
            m_vi = 0;
    }
    ~SScpiSession()
    {
        if (m_vi)
            viClose(m_vi);
    }
    // One query and its whole answer read in pieces; the bytes read.
    std::size_t Query(const std::string& query, std::size_t piece)
    {
        ViUInt32 n = 0;
        if (viWrite(m_vi, reinterpret_cast<ViConstBuf>(query.data()), ViUInt32(query.size()), &n) != VI_SUCCESS)
            return 0;
        std::size_t total = 0;
        for (;;) {
            const ViStatus st = viRead(m_vi, m_buffer.data(), ViUInt32(piece), &n);
            total += n;
            if (st != VI_SUCCESS_MAX_CNT)
                return st == VI_SUCCESS_TERM_CHAR ? total : 0;
        }
    }
};

// A thread that answers each request of `request` bytes with `reply` over a socket pair.
struct SEcho {
    int m_fds[2] = {-1, -1};
    std::thread m_thread;
    std::vector<char> m_buffer = std::vector<char>(kPiece);
    SEcho(std::size_t request, std::string reply)
    {
        if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, m_fds) != 0)
            return;
        m_thread = std::thread([fd = m_fds[1], request, reply] {
            std::vector<char> in(request);
            std::string out = reply;
            while (bench::Transfer(fd, in.data(), request, false) &&
                   bench::Transfer(fd, out.data(), out.size(), true)) {
            }
        });
    }
    ~SEcho()
    {
        ::shutdown(m_fds[0], SHUT_RDWR);
        if (m_thread.joinable())
            m_thread.join();
        ::close(m_fds[0]);
        ::close(m_fds[1]);
    }
    // One request, the reply received in pieces of at most `piece` bytes.
    std::size_t Query(const std::string& query, std::size_t replySize, std::size_t piece)
    {
        std::string q = query;
        if (!bench::Transfer(m_fds[0], q.data(), q.size(), true))
            return 0;
        std::size_t total = 0;
        while (total < replySize) {
            const ssize_t n = ::recv(m_fds[0], m_buffer.data(), std::min(piece, replySize - total), 0);
            if (n <= 0)
                return 0;
            total += std::size_t(n);
        }
        return total;
    }
};

void Pair(benchmark::State& state, const std::string& query, const std::string& reply,
          std::size_t piece)
{
    SScpiSession scpi;
    SEcho echo(query.size(), reply + "\n");
    if (!scpi.m_vi) {
        state.SkipWithError("no session");
        return;
    }
    Clock::duration scpiTime{}, echoTime{};
    bool scpiFirst = true;
    const std::size_t expected = reply.size() + 1; // the driver's answer ends with '\n'
    for (auto _ : state) {
        const auto t0 = Clock::now();
        const std::size_t a = scpiFirst ? scpi.Query(query, piece) : echo.Query(query, expected, piece);
        const auto t1 = Clock::now();
        const std::size_t b = scpiFirst ? echo.Query(query, expected, piece) : scpi.Query(query, piece);
        const auto t2 = Clock::now();
        (scpiFirst ? scpiTime : echoTime) += t1 - t0;
        (scpiFirst ? echoTime : scpiTime) += t2 - t1;
        if (a != expected || b != expected) {
            state.SkipWithError("short answer");
            break;
        }
        scpiFirst = !scpiFirst;
    }
    if (scpiTime.count() > 0)
        state.counters["scpi/echo"] = double(echoTime.count()) / double(scpiTime.count());
}

void BM_CountRoundTripScpiOverEcho(benchmark::State& state)
{
    Pair(state, kCountQuery, kCountReply.substr(0, 1), kPiece);
}
BENCHMARK(BM_CountRoundTripScpiOverEcho)->UseRealTime();

void BM_BlockReadScpiOverEcho(benchmark::State& state)
{
    Pair(state, kBlockQuery, BlockReply(), kPiece);
}
BENCHMARK(BM_BlockReadScpiOverEcho)->UseRealTime();

void BM_CountRoundTripScpi(benchmark::State& state)
{
    SScpiSession scpi;
    for (auto _ : state)
        if (scpi.Query(kCountQuery, kPiece) != 2) {
            state.SkipWithError("bad answer");
            break;
        }
    state.counters["queries/s"] = benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_CountRoundTripScpi)->UseRealTime();

void BM_CountRoundTripEcho(benchmark::State& state)
{
    bench::PlainSocketEcho(state, kCountQuery.size(), kCountReply.size());
    state.counters["queries/s"] = benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_CountRoundTripEcho)->UseRealTime();

} // namespace

BENCHMARK_MAIN();
