// Measurement rounds through the SCPI driver beside the same work of an automation client:
// bin/emulator on a free port and a session of bin/libObScpiSNA64.so, whose Launcher runs K4T;
// the session defines "T1" (B of channel 1) over 4-6 GHz. In interleaved rounds, at 201 and at
// 1601 points:
//   - through viWrite/viRead: INIT;*OPC?;CALC:DATA? (REAL,64);
//   - an AutomationClient of this program on the same Launcher: Sweeps(1) on each channel's
//     "Sweep", a wait for T1's SweepEndedEvent, FetchData of T1.
// The end prints the rounds per second with quartiles, the driver's rate over the client's
// (goal: at least 0.9) and the load average before and after.
//
//   build/release/bin/scpi_sweep_bench [--rounds N] [benchmark options]
#include <benchmark/benchmark.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "DiagramKit/DiagramAutomation.h"
#include "LauncherControl/LauncherControl.h"
#include "Platform/AutomationRemote.h"
#include "RoundStats.h"
#include "ScpiBenchSession.h"
#include "TestSupport/EmulatorClient.h"

using namespace Platform;

namespace {

// Times whole measurement rounds taken in two ways on one Launcher. Setup opens the driver session
// before anything else, because the client connects to the Launcher which that session started,
// and leaves both ends in globals for the benchmark functions. Driver sends one compound query per
// round; Client calls SClient::Round, which starts the channels and blocks until CSweepSink has
// counted a new end of sweep. main registers both at each grid size, prints the collected times
// and takes things down in reverse: event subscription, client link, session, home folder.
constexpr Guid kSchemeIid = Guid::fromLiteral("{55BA95E9-27BF-4E53-9BFE-3E716674D148}");
constexpr Guid kRunWizardIid = Guid::fromLiteral("{696AC126-F2F7-4D82-B697-3F7C69E4FB6C}");
constexpr DISPID kPlugin = 2;       // ISchemeManager.Plugin
constexpr DISPID kSweeps = 4;       // IRunWizard_COM.Sweeps
constexpr DISPID kDiagram = 2;      // IDiagramControl_COM.Diagram
constexpr DISPID kTrace = 3;        // IDiagram_COM.Trace
constexpr DISPID kFetchData = 1;    // ITrace_COM.FetchData
constexpr DISPID kSweepEnded = 1;   // ITrace_COMEvents.SweepEndedEvent

// Counts the trace's SweepEndedEvent calls (the client's event thread) for a waiting round.
class CSweepSink final : public IDispatch {
public:
    HRESULT QueryInterface(const Guid& iid, void** object) override
    {
        // The event interface's id must be accepted along with the two base ones, since the sink
        // is subscribed under it; the object itself answers for all three.
        if (iid != IDispatch::iid && iid != IUnknown::iid &&
            iid != DiagramKit::ITrace_COMEvents::iid)
            return E_NOINTERFACE;
        AddRef();
        *object = this;
        return S_OK;
    }
    std::uint32_t AddRef() override { return ++m_refs; }
    std::uint32_t Release() override { return --m_refs; } // owned by the program
    HRESULT GetIDsOfNames(const Guid&, std::string_view, DISPID*) override { return E_NOTIMPL; }
    HRESULT Invoke(DISPID id, const Guid&, InvokeKind, std::vector<Variant>&, Variant*,
                   ErrorInfo*) override
    {
        // Other event ids are accepted and ignored, so only ends of sweeps move the count.
        if (id == kSweepEnded) {
            std::lock_guard lock(m_lock);
            // Changed under the same lock that WaitPast holds while it tests the count, so a
            // wake-up cannot fall between its test and its sleep.
            ++m_ended;
            m_changed.notify_all();
        }
        return S_OK;
    }
    std::uint64_t Ended()
    {
        std::lock_guard lock(m_lock);
        return m_ended;
    }
    // Waits up to 60 s for the count to pass `seen`.
    bool WaitPast(std::uint64_t seen)
    {
        // The test is on the count and not on the wake-up, so an event that came before the wait
        // still counts: with seen = 5 and the count already 6, this returns true at once. Spurious
        // wake-ups go back to sleep, and false means the time ran out.
        std::unique_lock lock(m_lock);
        return m_changed.wait_for(lock, std::chrono::seconds(60), [&] { return m_ended > seen; });
    }

private:
    // Starts at 1 for the SClient that holds the sink as a member. Release only counts down and
    // never deletes, as the memory belongs to that SClient.
    std::atomic<std::uint32_t> m_refs{1};
    std::mutex m_lock;
    std::condition_variable m_changed;
    // Only grows, and is read and written under m_lock; rounds compare it with an earlier value
    // instead of resetting it.
    std::uint64_t m_ended = 0;
};

// The automation side of the comparison: a link to the Launcher and the objects a round needs,
// looked up once by Setup so that the lookups stay out of the timed loop.
struct SClient {
    AutomationClient link;
    std::vector<Ptr<IDispatch>> sweeps; // each channel's "Sweep"
    Ptr<IDispatch> trace;               // T1
    CSweepSink sink;

    // Reads a property that takes one argument. A null object gives a null result, as does a
    // failed call, so lookups can be chained and only the last result tested.
    Ptr<IDispatch> Get(IDispatch* object, const Guid& iid, DISPID id, Variant argument)
    {
        std::vector<Variant> args{std::move(argument)};
        Variant result;
        if (!object || object->Invoke(id, iid, InvokeKind::Get, args, &result, nullptr) != S_OK)
            return {};
        return result.objectValue();
    }
    // Sweeps(1) on every channel, the end of T1's sweep, its data; empty on a failure.
    std::vector<double> Round()
    {
        // Must be read before any sweep is started. Read afterwards, it could already include this
        // round's event, and WaitPast would then wait for one more that nobody asked for.
        const std::uint64_t seen = sink.Ended();
        for (const Ptr<IDispatch>& sweep : sweeps) {
            std::vector<Variant> args{Variant(std::int32_t{1})};
            Variant none;
            if (sweep->Invoke(kSweeps, kRunWizardIid, InvokeKind::Method, args, &none, nullptr) != S_OK)
                return {};
        }
        if (!sink.WaitPast(seen))
            return {};
        // The call fills stim and resp through the references in args, so both must outlive it.
        // Only the response is returned; the stimulus is fetched because the method hands out
        // both.
        Variant stim, resp, none;
        std::vector<Variant> args{Variant::byRef(stim), Variant::byRef(resp)};
        if (trace->Invoke(kFetchData, DiagramKit::ITrace_COM::iid, InvokeKind::Method, args, &none,
                          nullptr) != S_OK)
            return {};
        return resp.doubles();
    }
};

// Globals because the benchmark functions receive nothing but their State. Setup fills them, and
// main empties them before it returns.
std::unique_ptr<bench::SDriver> g_driver;
std::unique_ptr<SClient> g_client;
// Identifies the sink's subscription between Advise in Setup and Unadvise in main.
std::uint32_t g_cookie = 0;

// Returns an empty string on success, otherwise the reason for the failure. It may stop half way
// with the globals partly filled, which main's teardown allows for by testing them.
std::string Setup(std::uint16_t port)
{
    g_driver = std::make_unique<bench::SDriver>();
    const std::string resource = "TCPIP0::127.0.0.1::SNA::" + std::to_string(port) + "::SOCKET";
    if (viOpen(0, resource.c_str(), 0, 180000, &g_driver->vi) != VI_SUCCESS)
        return "the session did not open";
    // Opening was given 180 s; from here on a single read or write may take 60 s, which has to
    // cover a whole sweep in Driver.
    viSetAttribute(g_driver->vi, VI_ATTR_TMO_VALUE, 60000);
    // The leading colon returns to the root of the command tree; without it, the part after STOP
    // would be looked up below SENS1:FREQ. Errors queue up in the instrument, so the one SYST:ERR?
    // at the end covers both lines. REAL,64 stays set for the session, and Driver's expected size
    // depends on it.
    if (!g_driver->Send("SENS1:FREQ:STAR 4 GHZ;STOP 6 GHZ;:SENS1:SWE:POIN 201\n") ||
        !g_driver->Send("CALC1:PAR:DEF 'T1',B;:CALC1:PAR:SEL 'T1';:FORM REAL,64\n") ||
        !g_driver->Query("SYST:ERR?\n") || g_driver->answer.rfind("+0,", 0) != 0)
        return "the session's settings failed: " + g_driver->answer;
    // Looks for a child process of this one, so it has to come after viOpen.
    const pid_t launcher = bench::StartedLauncher();
    std::string path;
    if (launcher <= 0 || Failed(LauncherControl::LauncherSocketPath(launcher, path)))
        return "no Launcher of the session";
    g_client = std::make_unique<SClient>();
    g_client->link.setCallTimeout(std::chrono::seconds(60));
    Ptr<LauncherControl::IPlotara> app;
    Ptr<IDispatch> scheme;
    if (Failed(g_client->link.connect(path)) ||
        Failed(g_client->link.createInstance(
            LauncherControl::PerProcessClassId(LauncherControl::CLSID_Plotara, std::uint32_t(launcher)),
            app)) ||
        app->get_Scheme(&scheme) != S_OK || !scheme)
        return "the second client reached no scheme";
    for (int c = 1; c <= 4; ++c) {
        // Walks Channel1 to Channel4, then "Channel", then "Sweep". A miss at any step passes a
        // null object on to the next, so testing the sweep alone covers the three lookups.
        const Ptr<IDispatch> channel =
            g_client->Get(scheme.get(), kSchemeIid, kPlugin, Variant("Channel" + std::to_string(c)));
        const Ptr<IDispatch> inner = g_client->Get(channel.get(), kSchemeIid, kPlugin, Variant(std::string("Channel")));
        const Ptr<IDispatch> sweep = g_client->Get(inner.get(), kSchemeIid, kPlugin, Variant(std::string("Sweep")));
        if (!sweep)
            return "no Sweep of channel " + std::to_string(c);
        g_client->sweeps.push_back(sweep);
    }
    const Ptr<IDispatch> display = g_client->Get(scheme.get(), kSchemeIid, kPlugin, Variant(std::string("Diagram")));
    const Ptr<IDispatch> diagram = g_client->Get(display.get(), DiagramKit::IDiagramControl_COM::iid, kDiagram, Variant(std::int32_t{0}));
    g_client->trace = g_client->Get(diagram.get(), DiagramKit::IDiagram_COM::iid, kTrace, Variant(std::string("T1")));
    Ptr<IConnectionPointContainer> points;
    // The sink is handed over by address. That address stays valid because the SClient lives on
    // the heap until main has unsubscribed it.
    if (!g_client->trace || Failed(Query(g_client->trace, points)) || !points ||
        Failed(points->Advise(DiagramKit::ITrace_COMEvents::iid, &g_client->sink, &g_cookie)))
        return "no sweep events of T1";
    return {};
}

// The grid of both ways of a benchmark: set through the driver, outside the timed loop.
bool Points(int points)
{
    // The query makes the driver work through the setting before timing starts, and an answer
    // beginning with "+0," says that no error is queued.
    return g_driver->Send("SENS1:SWE:POIN " + std::to_string(points) + "\n") &&
           g_driver->Query("SYST:ERR?\n") && g_driver->answer.rfind("+0,", 0) == 0;
}

void Driver(benchmark::State& state)
{
    const int points = int(state.range(0));
    if (!Points(points)) {
        state.SkipWithError("grid not set");
        return;
    }
    // "+1;#" and the block of the points, and the terminator.
    const std::string bytes = std::to_string(points * 8);
    // For 201 points the block has 1608 bytes, a length of 4 digits: 4 + 1 + 4 + 1608 + 1 = 1618.
    // For 1601 points it has 12808 bytes and 5 digits, giving 12819.
    const std::size_t size = 4 + 1 + bytes.size() + std::size_t(points) * 8 + 1;
    for (auto _ : state) {
        // *OPC? holds back its "1" until the sweep begun by INIT is complete, so the data that
        // follows belongs to this round. Only the size is checked, which keeps the check cheap.
        if (!g_driver->Query("INIT;*OPC?;CALC:DATA?\n") || g_driver->answer.size() != size) {
            state.SkipWithError("wrong answer");
            break;
        }
    }
    state.SetItemsProcessed(state.iterations());
}

void Client(benchmark::State& state)
{
    const int points = int(state.range(0));
    if (!Points(points)) {
        state.SkipWithError("grid not set");
        return;
    }
    for (auto _ : state) {
        // Round returns an empty vector on any failure, so the size test catches failed calls and
        // time-outs as well as a wrong grid.
        if (g_client->Round().size() != std::size_t(points)) {
            state.SkipWithError("no whole sweep");
            break;
        }
    }
    state.SetItemsProcessed(state.iterations());
}

// Rounds per second of a median in milliseconds (the benchmarks' unit).
double Rate(const bench::Quartiles& q) { return q.median > 0 ? 1e3 / q.median : 0; }

} // namespace

int main(int argc, char** argv)
{
    const int rounds = bench::InitializeRounds(argc, argv, 7, "1");
    if (rounds < 0)
        return 2;
    // Sets environment variables that the Launcher inherits, so it must run before Setup opens the
    // session.
    const std::string home = bench::PrivateHome("/tmp/plotara-scpi-sweep-bench-XXXXXX", OBVISA_LIBRARY);
    if (home.empty())
        return 1;
    int status = 0;
    {
        const std::uint16_t port = EmuTest::FreePort();
        EmuTest::Program emulator(EMULATOR_PROGRAM, {"-p", std::to_string(port)}, home + "/emulator.log");
        const std::string failure = emulator.WaitListening(port, 60000) ? Setup(port) : "no emulator";
        if (!failure.empty()) {
            std::fprintf(stderr, "scpi_sweep_bench: %s\n", failure.c_str());
            status = 1;
        } else {
            for (int points : {201, 1601}) {
                // Real time is needed because the work happens in other processes, whose time the
                // CPU clock of this thread would miss.
                benchmark::RegisterBenchmark("Driver", Driver)->Arg(points)->UseRealTime()->Unit(benchmark::kMillisecond);
                benchmark::RegisterBenchmark("Client", Client)->Arg(points)->UseRealTime()->Unit(benchmark::kMillisecond);
            }
            const std::string loadBefore = bench::LoadAverage();
            bench::Collector collector;
            benchmark::RunSpecifiedBenchmarks(&collector);
            std::printf("load before: %s\nload after:  %s\n", loadBefore.c_str(), bench::LoadAverage().c_str());
            std::printf("%d interleaved rounds; milliseconds per round: median [quartiles], rounds/s\n", rounds);
            for (int points : {201, 1601}) {
                const auto row = [&](const char* name) {
                    // The library appends the argument and the clock to the name, as in
                    // "Driver/201/real_time". A benchmark excluded by a filter has no entry and
                    // gets default quartiles.
                    const auto it = collector.times.find(std::string(name) + "/" + std::to_string(points) + "/real_time");
                    const bench::Quartiles q = it == collector.times.end() ? bench::Quartiles{} : bench::Stats(it->second);
                    std::printf("  %-7s %5d points %9.2f [%.2f .. %.2f] %8.1f/s\n", name, points, q.median,
                                q.low, q.high, Rate(q));
                    return Rate(q);
                };
                // With medians of 12 ms for the driver and 11 ms for the client, the rates are
                // 83.3/s and 90.9/s and the ratio prints as 0.92, which meets the goal.
                const double driver = row("Driver"), client = row("Client");
                if (driver > 0 && client > 0)
                    std::printf("  driver/client %.2f (goal at least 0.90%s)\n", driver / client,
                                driver / client >= 0.9 ? ", met" : ", NOT met");
            }
        }
        if (g_client) {
            Ptr<IConnectionPointContainer> points;
            // Unsubscribed while the link is still up, and before g_client.reset() destroys the
            // sink that the events are delivered to.
            if (g_client->trace && Succeeded(Query(g_client->trace, points)) && points)
                points->Unadvise(DiagramKit::ITrace_COMEvents::iid, g_cookie);
            // Remote objects are let go before the link they are reached through is closed.
            g_client->trace.reset();
            g_client->sweeps.clear();
            g_client->link.disconnect();
        }
        g_client.reset();
        if (g_driver && g_driver->vi)
            viClose(g_driver->vi);
        g_driver.reset();
    }
    benchmark::Shutdown();
    // Runs after the block above, so the emulator object, whose log lies in this folder, is
    // already gone.
    std::filesystem::remove_all(home);
    return status;
}
