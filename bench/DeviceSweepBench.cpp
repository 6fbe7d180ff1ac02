// Sweeps per second from the instrument emulator (bin/emulator on a free loopback port, K4T in
// P_MODE 2, averaging 1, added noise on) at 201, 1601 and 5001 points:
//
// - BM_DeviceSweep: a continuous run through the VISA node and the device node in a scheme, the
//   measured matrices counted by a sink node; one iteration is one whole sweep (its rows may
//   come in several sub-sweeps).
// - BM_RawFrames: the same device frames through libobvisa.so alone (PlatformVisa): a
//   P_FREQUENCY and an OB_RUN per sweep, their replies read whole.
//
// Each reports target_ms = max(30 ms, the emulator's measure time trunc((50 * 1 + 200) * points /
// 3000) ms), the floor of one sweep (the device node spaces OB_RUNs at least 30 ms apart), and
// ratio = the measured time per sweep / target_ms.
//
//   device_sweep_bench [benchmark options]
//   device_sweep_bench --long-run [sweeps]   10000 sweeps of 201 points (default) through the
//                                            nodes, printing the peak RSS every 1000 sweeps
#include <benchmark/benchmark.h>

#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "EmulatorSweep.h"
#include "TestSupport/EmulatorClient.h"
#include "FlowCore/DevCommand.h"
#include "FlowCore/DeviceNames.h"
#include "FlowCore/PacketTypes.h"
#include "FlowCore/Plugin.h"
#include "PlatformVisa/DynamicVisa.h"
#include "TestSupport/NodeScheme.h"
#include "TestSupport/TempFolder.h"

namespace {

using bench::kSweepStart;
using bench::SweepStep;
using bench::StatusKb;

double TargetMs(unsigned points)
{
    const double measure = static_cast<double>((50 * 1 + 200) * static_cast<long long>(points) / 3000);
    return std::max(30.0, measure);
}

// Counts the rows of the matrices on its input "in".
class TRowCounter : public FlowCore::CBasePlugin {
    PL_NODE_CLASS(TRowCounter)
public:
    void Process() override
    {
        FlowCore::IInLinkPoint* in = GetInLinkPoint("in");
        while (in->GetPacketReady()) {
            if (auto* m = dynamic_cast<FlowCore::CDoubleMatrix*>(in->GetPacketRef()))
                m_rows.fetch_add(m->Rows());
            in->ReleasePacket();
        }
    }
    std::uint64_t Rows() const { return m_rows.load(); }

protected:
    int Register(PLCore::CXmlNode) override
    {
        RegisterInLinkPoint("in", {FlowCore::MetaClassOf<FlowCore::CDoubleMatrix>()});
        return 0;
    }
    int Initialize(PLCore::CXmlNode) override { return 0; }
    int Finalize() override { return 0; }

private:
    std::atomic<std::uint64_t> m_rows{0};
};

// The emulator and the scheme addr -> visa <-> dev -> counter, with clients on dev.command.
class DeviceRig {
public:
    explicit DeviceRig(unsigned points)
        : m_points(points),
          m_emulator(EMULATOR_PROGRAM, {"-p", std::to_string(m_port)}, m_temp.path() + "/emulator.log"),
          m_scheme({"NodeDevice", "NodeVISA"}, {{"TRowCounter", [this] {
                                                     m_counter = new TRowCounter();
                                                     return m_counter;
                                                 }}})
    {
        bench::AddDeviceChain(m_scheme, "");
        m_scheme.Node("rows", "TRowCounter").Wire("dev.data", "rows.in");
    }
    ~DeviceRig()
    {
        if (m_scheme.Running())
            m_scheme.Stop();
    }

    // Connects, sets the grid and starts a continuous run (run mode 3: port 1, no pass limit);
    // true once the first whole sweep has arrived.
    bool Start()
    {
        if (!m_emulator.WaitListening(m_port) || m_scheme.Open() != 0)
            return false;
        m_scheme.Start();
        bench::StartContinuousRun(m_scheme, "", m_port, m_points);
        return WaitRows(m_points, std::chrono::seconds(60));
    }
    bool WaitRows(std::uint64_t rows, std::chrono::milliseconds bound = std::chrono::seconds(30))
    {
        return m_scheme.PumpUntil([&] { return m_counter->Rows() >= rows; }, bound);
    }
    std::uint64_t Rows() const { return m_counter->Rows(); }
    pid_t EmulatorPid() const { return m_emulator.Pid(); }

private:
    unsigned m_points;
    TempFolder m_temp;
    std::uint16_t m_port = EmuTest::FreePort();
    EmuTest::Program m_emulator;
    TRowCounter* m_counter = nullptr;
    nodetest::NodeScheme m_scheme;
};

const bool kLibrarySet = [] {
    ::setenv("PLOTARA_VISA_LIBRARY", OBVISA_LIBRARY, 1);
    return true;
}();

void Report(benchmark::State& state, unsigned points, double seconds)
{
    const double perSweepMs = state.iterations() ? seconds * 1000.0 / state.iterations() : 0.0;
    state.counters["sweeps_per_s"] = benchmark::Counter(static_cast<double>(state.iterations()),
                                                        benchmark::Counter::kIsRate);
    state.counters["target_ms"] = TargetMs(points);
    state.counters["ratio"] = perSweepMs / TargetMs(points);
}

void BM_DeviceSweep(benchmark::State& state)
{
    const auto points = static_cast<unsigned>(state.range(0));
    DeviceRig rig(points);
    if (!rig.Start()) {
        state.SkipWithError("no sweep from the emulator");
        return;
    }
    // Time from the end of a whole sweep to the end of the next.
    rig.WaitRows((rig.Rows() / points + 1) * points);
    std::uint64_t next = (rig.Rows() / points + 1) * points;
    const auto begin = std::chrono::steady_clock::now();
    for (auto _ : state) {
        if (!rig.WaitRows(next)) {
            state.SkipWithError("the sweeps stopped");
            return;
        }
        next += points;
    }
    Report(state, points, std::chrono::duration<double>(std::chrono::steady_clock::now() - begin).count());
}

// One frame and its reply through libobvisa.so.
bool Exchange(PlatformVisa::DynamicVisa& visa, ViSession session, const EmuTest::Frame& frame,
              std::vector<std::uint8_t>& reply)
{
    std::vector<std::uint8_t> bytes = EmuTest::Header(frame);
    bytes.insert(bytes.end(), frame.body.begin(), frame.body.end());
    ViUInt32 count = 0;
    if (visa.viWrite(session, bytes.data(), static_cast<ViUInt32>(bytes.size()), &count) != VI_SUCCESS)
        return false;
    reply.resize(16);
    if (visa.viRead(session, reply.data(), 16, &count) < VI_SUCCESS || count != 16)
        return false;
    const unsigned length = reply[6] | (reply[7] << 8);
    reply.resize(16 + length);
    if (length && (visa.viRead(session, reply.data() + 16, length, &count) < VI_SUCCESS || count != length))
        return false;
    return static_cast<std::int16_t>(reply[4] | (reply[5] << 8)) >= 0;
}

void BM_RawFrames(benchmark::State& state)
{
    const auto points = static_cast<unsigned>(state.range(0));
    TempFolder temp;
    const std::uint16_t port = EmuTest::FreePort();
    EmuTest::Program emulator(EMULATOR_PROGRAM, {"-p", std::to_string(port)}, temp.path() + "/emulator.log");
    PlatformVisa::DynamicVisa visa(OBVISA_LIBRARY);
    ViSession rm = 0, session = 0;
    visa.viOpenDefaultRM(&rm);
    const std::string address = "TCPIP::127.0.0.1::" + std::to_string(port) + "::SOCKET";
    if (!emulator.WaitListening(port) ||
        visa.viOpen(rm, address.c_str(), VI_NULL, 2000, &session) != VI_SUCCESS) {
        state.SkipWithError("no session");
        return;
    }
    visa.viSetAttribute(session, VI_ATTR_TMO_VALUE, 10000);
    std::vector<std::uint8_t> reply;
    const long long step = SweepStep(points);
    const EmuTest::Frame mode = EmuTest::ParameterFrame(FlowCore::OB_SET, FlowCore::P_MODE, {2}, 2);
    const EmuTest::Frame grid = EmuTest::ParameterFrame(
        FlowCore::OB_SET, FlowCore::P_FREQUENCY,
        {kSweepStart, static_cast<long long>(points), step, kSweepStart + (points - 1) * step}, 6);
    EmuTest::Frame run = EmuTest::RunFrame();
    run.format = 0x41;
    if (!Exchange(visa, session, mode, reply)) {
        state.SkipWithError("P_MODE refused");
        return;
    }
    const auto begin = std::chrono::steady_clock::now();
    for (auto _ : state) {
        if (!Exchange(visa, session, grid, reply) || !Exchange(visa, session, run, reply) ||
            reply.size() != 16 + 12 * points + 2) {
            state.SkipWithError("exchange failed");
            return;
        }
    }
    Report(state, points, std::chrono::duration<double>(std::chrono::steady_clock::now() - begin).count());
    visa.viClose(rm);
}

BENCHMARK(BM_DeviceSweep)->Arg(201)->Iterations(100)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_DeviceSweep)->Arg(1601)->Iterations(30)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_DeviceSweep)->Arg(5001)->Iterations(10)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_RawFrames)->Arg(201)->Iterations(100)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_RawFrames)->Arg(1601)->Iterations(30)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_RawFrames)->Arg(5001)->Iterations(10)->Unit(benchmark::kMillisecond)->UseRealTime();

// 201-point sweeps through the nodes; every 1000 sweeps the peak RSS of this process (the nodes;
// getrusage), its current RSS, and the emulator's peak RSS.
int LongRun(unsigned sweeps)
{
    constexpr unsigned kPoints = 201;
    DeviceRig rig(kPoints);
    if (!rig.Start()) {
        std::fprintf(stderr, "no sweep from the emulator\n");
        return 1;
    }
    const std::uint64_t first = rig.Rows() / kPoints;
    const auto begin = std::chrono::steady_clock::now();
    std::printf("%8s %10s %12s %12s %18s\n", "sweeps", "seconds", "peak_rss_kb", "rss_kb",
                "emulator_peak_kb");
    for (unsigned done = 1000; done <= sweeps; done += 1000) {
        if (!rig.WaitRows((first + done) * kPoints, std::chrono::minutes(5))) {
            std::fprintf(stderr, "the sweeps stopped after %llu\n",
                         static_cast<unsigned long long>(rig.Rows() / kPoints - first));
            return 1;
        }
        rusage usage{};
        ::getrusage(RUSAGE_SELF, &usage);
        const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - begin).count();
        std::printf("%8u %10.1f %12ld %12ld %18ld\n", done, seconds, usage.ru_maxrss,
                    StatusKb(::getpid(), "VmRSS:"), StatusKb(rig.EmulatorPid(), "VmHWM:"));
        std::fflush(stdout);
    }
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    for (int i = 1; i < argc; ++i)
        if (std::strcmp(argv[i], "--long-run") == 0)
            return LongRun(i + 1 < argc ? static_cast<unsigned>(std::atoi(argv[i + 1])) : 10000);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
