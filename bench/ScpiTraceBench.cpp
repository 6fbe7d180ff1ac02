// Trace data through the SCPI driver beside the automation calls it makes: bin/emulator on a free
// port and a session of bin/libObScpiSNA64.so, which starts its own Launcher on K4T (no sweep
// running). The session writes a memory trace "Mem1" of 10001 values (CALC:DATA FMEM) and selects
// it; then, in interleaved rounds:
//   - through viWrite/viRead: CALC:DATA? in REAL,64 and in ASCii, and CALC:PAR:SEL?;
//   - an AutomationClient of this program on the same Launcher making the calls the driver makes
//     for them: DiagramCount, Diagram(0), Trace("Mem1") and, for the data, FetchData;
//   - the floor: the same SCPI bytes (command and whole answer) exchanged with another process
//     over a Unix socket pair.
// The end prints each one's median with its quartiles, the rates, the driver's rate over the
// client's (goals: REAL,64 0.85, CALC:PAR:SEL? 0.8, ASCii 0.5), every rate over the floor's, and
// the load average.
//
//   build/release/bin/scpi_trace_bench [--rounds N] [benchmark options]
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <random>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "DiagramKit/DiagramAutomation.h"
#include "LauncherControl/LauncherControl.h"
#include "Platform/AutomationRemote.h"
#include "PlatformVisa/Visa.h"
#include "RoundStats.h"
#include "ScpiBenchSession.h"
#include "SocketEcho.h"
#include "TestSupport/EmulatorClient.h"

using namespace Platform;

namespace {

// Times single trace queries through the driver, the matching automation calls, and a bare socket
// exchange of the same sizes. Setup opens the session, attaches the second client to its Launcher,
// writes the memory trace and proves that both ways read the same values. It also records one
// answer of each kind; the driver benchmarks check their answers against these sizes, and the echo
// benchmarks take their reply sizes from them. Nothing changes the trace afterwards, so the sizes
// hold for the whole run. main pairs the collected times by benchmark name and prints the ratios.
constexpr unsigned kPoints = 10001;
constexpr Guid kSchemeIid = Guid::fromLiteral("{55BA95E9-27BF-4E53-9BFE-3E716674D148}");
constexpr DISPID kPlugin = 2;       // ISchemeManager.Plugin
constexpr DISPID kDiagramCount = 1; // IDiagramControl_COM.DiagramCount
constexpr DISPID kDiagram = 2;      // IDiagramControl_COM.Diagram
constexpr DISPID kTrace = 3;        // IDiagram_COM.Trace
constexpr DISPID kFetchData = 1;    // ITrace_COM.FetchData

// The second client: the Launcher's display reached as the driver reaches it.
struct SClient {
    AutomationClient link;
    // Found once in Setup and kept, so that a timed search begins at DiagramCount.
    Ptr<IDispatch> display;

    // Reads a property that takes one argument into result and passes the call's status on. The
    // object must not be null; callers test each object before they use it here.
    HRESULT Get(IDispatch* object, const Guid& iid, DISPID id, Variant argument, Variant& result)
    {
        std::vector<Variant> args{std::move(argument)};
        return object->Invoke(id, iid, InvokeKind::Get, args, &result, nullptr);
    }
    // DiagramCount, Diagram(0) and Trace(name): the search for a selected trace.
    Ptr<IDispatch> Find(const std::string& name)
    {
        // The conditions run left to right and stop at the first failure. That order matters:
        // Diagram(0) is asked for only when there is at least one diagram, and Trace only on a
        // diagram that exists.
        Variant count, diagram, trace;
        std::vector<Variant> none;
        if (display->Invoke(kDiagramCount, DiagramKit::IDiagramControl_COM::iid, InvokeKind::Get,
                            none, &count, nullptr) != S_OK ||
            count.intValue() < 1 ||
            Get(display.get(), DiagramKit::IDiagramControl_COM::iid, kDiagram,
                Variant(std::int32_t{0}), diagram) != S_OK ||
            !diagram.objectValue() ||
            Get(diagram.objectValue().get(), DiagramKit::IDiagram_COM::iid, kTrace, Variant(name),
                trace) != S_OK)
            return {};
        // May still be null after a successful call, so callers test the pointer.
        return trace.objectValue();
    }
    // The search, then FetchData: the response values, empty on a failure.
    std::vector<double> Data(const std::string& name)
    {
        // Searches anew on each call instead of keeping the trace, so the cost of the search is
        // part of each data round.
        const Ptr<IDispatch> trace = Find(name);
        Variant stim, resp, none;
        // FetchData writes its results through these references. The stimulus is fetched too,
        // though only the response is returned.
        std::vector<Variant> args{Variant::byRef(stim), Variant::byRef(resp)};
        if (!trace || trace->Invoke(kFetchData, DiagramKit::ITrace_COM::iid, InvokeKind::Method,
                                    args, &none, nullptr) != S_OK)
            return {};
        return resp.doubles();
    }
};

// Shared with the benchmark functions, which receive only their State. Setup fills these and main
// resets them, the client before the driver.
std::unique_ptr<bench::SDriver> g_driver;
std::unique_ptr<SClient> g_client;
// One full answer per query kind, recorded by Setup before any benchmark runs; later only their
// sizes are used.
std::string g_real64Answer, g_asciiAnswer, g_selectAnswer;
const std::string kDataQuery = "CALC:DATA?\n";
const std::string kSelectQuery = "CALC:PAR:SEL?\n";

// Returns an empty string on success, otherwise the reason for the failure. After an early return
// the globals may be partly filled, and main's teardown tests them before use.
std::string Setup(std::uint16_t port)
{
    g_driver = std::make_unique<bench::SDriver>();
    const std::string resource = "TCPIP0::127.0.0.1::SNA::" + std::to_string(port) + "::SOCKET";
    // The open time-out covers the Launcher's start and the instrument's connection.
    const ViStatus opened = viOpen(0, resource.c_str(), 0, 180000, &g_driver->vi);
    if (opened != VI_SUCCESS)
        return "the session did not open: status " + std::to_string(opened);
    // From here on a read or write may take 60 s instead of the 180 s allowed for opening.
    viSetAttribute(g_driver->vi, VI_ATTR_TMO_VALUE, 60000);
    // Finds a child process of this one, so it can only succeed once viOpen has started the
    // Launcher.
    const pid_t launcher = bench::StartedLauncher();
    std::string path;
    if (launcher <= 0 || Failed(LauncherControl::LauncherSocketPath(launcher, path)))
        return "no Launcher of the session";
    g_client = std::make_unique<SClient>();
    g_client->link.setCallTimeout(std::chrono::seconds(60));
    Ptr<LauncherControl::IPlotara> app;
    Ptr<IDispatch> scheme;
    Variant display;
    // Each step needs the result of the one before: the link, the application object of this very
    // Launcher (its class id is derived from the process id), the scheme, then the display.
    if (Failed(g_client->link.connect(path)) ||
        Failed(g_client->link.createInstance(
            LauncherControl::PerProcessClassId(LauncherControl::CLSID_Plotara, std::uint32_t(launcher)),
            app)) ||
        app->get_Scheme(&scheme) != S_OK || !scheme ||
        g_client->Get(scheme.get(), kSchemeIid, kPlugin, Variant(std::string("Diagram")), display) != S_OK ||
        !display.objectValue())
        return "the second client reached no display";
    g_client->display = display.objectValue();

    // "Mem1": 10001 values written as a REAL,64 block, then selected.
    std::vector<double> values(kPoints);
    // The fixed seed gives the same values on each run, so the length of the ASCii answer does not
    // vary from run to run either.
    std::mt19937_64 random(92);
    std::normal_distribution<double> level(-20.0, 5.0);
    for (double& v : values)
        v = level(random);
    // The doubles' bytes as they lie in memory. The comparison further down requires the driver to
    // answer with exactly these bytes.
    const std::string bytes(reinterpret_cast<const char*>(values.data()), values.size() * sizeof(double));
    const std::string length = std::to_string(bytes.size());
    // FORM comes first because it sets how the block is encoded. The block header is "#", the
    // number of length digits and the length: 10001 values make 80008 bytes, so the data follows
    // "#580008". The single error query covers all three commands.
    if (!g_driver->Send("FORM REAL,64\n") ||
        !g_driver->Send("CALC:DATA FMEM,#" + std::to_string(length.size()) + length + bytes + "\n") ||
        !g_driver->Send("CALC:PAR:SEL 'Mem1'\n") || !g_driver->Query("SYST:ERR?\n") ||
        g_driver->answer.rfind("+0,", 0) != 0)
        return "the memory trace was not written: " + g_driver->answer;
    // Compared byte for byte, header and terminator included: 7 + 80008 + 1 = 80016 bytes.
    if (!g_driver->Query(kDataQuery) ||
        g_driver->answer != "#" + std::to_string(length.size()) + length + bytes + "\n")
        return "REAL,64 does not read back what was written";
    g_real64Answer = g_driver->answer;
    // An exact comparison is right here, since the values should pass through both ways without
    // being converted to text. It shows that Client/Data and Driver/REAL64 deliver the same data.
    if (g_client->Data("Mem1") != values)
        return "the second client reads other values";
    // A lower bound only: each of the 10001 values takes at least one character.
    if (!g_driver->Send("FORM ASC\n") || !g_driver->Query(kDataQuery) || g_driver->answer.size() < kPoints)
        return "no ASCii answer";
    g_asciiAnswer = g_driver->answer;
    // Confirms that the selected trace is the one the client looks up by name.
    if (!g_driver->Query(kSelectQuery) || g_driver->answer != "Mem1\n")
        return "CALC:PAR:SEL? answers " + g_driver->answer;
    g_selectAnswer = g_driver->answer;
    return {};
}

// Common body of the driver benchmarks. A null format leaves the session's format as it is.
void DriverQuery(benchmark::State& state, const char* format, const std::string& query,
                 const std::string& expected)
{
    // Sent again on each run, outside the timed loop, because interleaved rounds leave the session
    // in whatever format the previous driver benchmark chose.
    if (format && !g_driver->Send(format)) {
        state.SkipWithError("format not set");
        return;
    }
    for (auto _ : state) {
        // Compares sizes and not contents, so that the check adds next to nothing to the measured
        // time.
        if (!g_driver->Query(query) || g_driver->answer.size() != expected.size()) {
            state.SkipWithError("wrong answer");
            break;
        }
    }
    state.SetItemsProcessed(state.iterations());
}

void DriverReal64(benchmark::State& state) { DriverQuery(state, "FORM REAL,64\n", kDataQuery, g_real64Answer); }
void DriverAscii(benchmark::State& state) { DriverQuery(state, "FORM ASC\n", kDataQuery, g_asciiAnswer); }
// The answer is a trace name, which the data format does not affect, so none is set.
void DriverSelect(benchmark::State& state) { DriverQuery(state, nullptr, kSelectQuery, g_selectAnswer); }

void ClientData(benchmark::State& state)
{
    for (auto _ : state) {
        // An empty vector from a failed search or fetch also fails this test.
        if (g_client->Data("Mem1").size() != kPoints) {
            state.SkipWithError("FetchData failed");
            break;
        }
    }
    state.SetItemsProcessed(state.iterations());
}

void ClientFind(benchmark::State& state)
{
    for (auto _ : state) {
        if (!g_client->Find("Mem1")) {
            state.SkipWithError("no trace");
            break;
        }
    }
    state.SetItemsProcessed(state.iterations());
}

// The echo benchmarks pass only sizes: the length of the query and that of the recorded answer.
// They therefore depend on Setup having succeeded.
void EchoReal64(benchmark::State& state) { bench::PlainSocketEchoProcess(state, kDataQuery.size(), g_real64Answer.size()); }
void EchoAscii(benchmark::State& state) { bench::PlainSocketEchoProcess(state, kDataQuery.size(), g_asciiAnswer.size()); }
void EchoSelect(benchmark::State& state) { bench::PlainSocketEchoProcess(state, kSelectQuery.size(), g_selectAnswer.size()); }

// A benchmark that was filtered out or gave no times yields default quartiles instead of an error.
bench::Quartiles Of(const bench::Collector& c, const std::string& name)
{
    const auto it = c.times.find(name);
    return it == c.times.end() ? bench::Quartiles{} : bench::Stats(it->second);
}

// Medians are in microseconds, the unit the benchmarks are registered with: 250 gives 4000 per
// second. A rate of 0 marks a missing result.
double Rate(const bench::Quartiles& q) { return q.median > 0 ? 1e6 / q.median : 0; }

} // namespace

int main(int argc, char** argv)
{
    const int rounds = bench::InitializeRounds(argc, argv, 9, "0.5");
    if (rounds < 0)
        return 2;
    // Must come before Setup, because the Launcher started by viOpen inherits the environment set
    // here.
    const std::string home = bench::PrivateHome("/tmp/plotara-scpi-trace-bench-XXXXXX", OBVISA_LIBRARY);
    if (home.empty())
        return 1;
    int status = 0;
    {
        const std::uint16_t port = EmuTest::FreePort();
        EmuTest::Program emulator(EMULATOR_PROGRAM, {"-p", std::to_string(port)}, home + "/emulator.log");
        // Setup runs only once the emulator accepts connections, within 60 s; otherwise the
        // session would have nothing to connect to.
        std::string failure = emulator.WaitListening(port, 60000) ? Setup(port) : "no emulator";
        if (!failure.empty()) {
            std::fprintf(stderr, "scpi_trace_bench: %s\n", failure.c_str());
            status = 1;
        } else {
            // Registered under the names that the table of cases below looks up, so a renamed
            // benchmark must be changed in both places. Real time is used because much of the work
            // is done by other processes.
            benchmark::RegisterBenchmark("Driver/REAL64", DriverReal64)->UseRealTime()->Unit(benchmark::kMicrosecond);
            benchmark::RegisterBenchmark("Driver/ASCii", DriverAscii)->UseRealTime()->Unit(benchmark::kMicrosecond);
            benchmark::RegisterBenchmark("Driver/SELECT", DriverSelect)->UseRealTime()->Unit(benchmark::kMicrosecond);
            benchmark::RegisterBenchmark("Client/Data", ClientData)->UseRealTime()->Unit(benchmark::kMicrosecond);
            benchmark::RegisterBenchmark("Client/Find", ClientFind)->UseRealTime()->Unit(benchmark::kMicrosecond);
            benchmark::RegisterBenchmark("Echo/REAL64", EchoReal64)->UseRealTime()->Unit(benchmark::kMicrosecond);
            benchmark::RegisterBenchmark("Echo/ASCii", EchoAscii)->UseRealTime()->Unit(benchmark::kMicrosecond);
            benchmark::RegisterBenchmark("Echo/SELECT", EchoSelect)->UseRealTime()->Unit(benchmark::kMicrosecond);
            const std::string loadBefore = bench::LoadAverage();
            bench::Collector collector;
            benchmark::RunSpecifiedBenchmarks(&collector);
            std::printf("load before: %s\nload after:  %s\n", loadBefore.c_str(), bench::LoadAverage().c_str());
            std::printf("%d interleaved rounds; microseconds per command: median [quartiles], commands/s\n", rounds);
            const auto row = [&](const char* name) {
                // The library adds "/real_time" to the name of a benchmark registered with
                // UseRealTime.
                const bench::Quartiles q = Of(collector, std::string(name) + "/real_time");
                std::printf("  %-14s %10.1f [%.1f .. %.1f] %10.0f/s\n", name, q.median, q.low, q.high, Rate(q));
                return q;
            };
            // One printed comparison: a title, the three benchmarks to set side by side, and the
            // lowest acceptable ratio of driver to client.
            struct SCase {
                const char* what;
                const char* driver;
                const char* client;
                const char* echo;
                double goal;
            };
            // Client/Data serves both data cases, because the client receives doubles whatever
            // format the driver is asked for. Its row is therefore printed twice with the same
            // numbers.
            for (const SCase& c : {SCase{"CALC:DATA? REAL,64", "Driver/REAL64", "Client/Data", "Echo/REAL64", 0.85},
                                   SCase{"CALC:DATA? ASCii", "Driver/ASCii", "Client/Data", "Echo/ASCii", 0.5},
                                   SCase{"CALC:PAR:SEL?", "Driver/SELECT", "Client/Find", "Echo/SELECT", 0.8}}) {
                std::printf("%s (%zu answer bytes)\n", c.what,
                            std::string(c.driver) == "Driver/REAL64"  ? g_real64Answer.size()
                            : std::string(c.driver) == "Driver/ASCii" ? g_asciiAnswer.size()
                                                                      : g_selectAnswer.size());
                // The three are initialized in the order written, so their rows print as driver,
                // client, floor.
                const double driver = Rate(row(c.driver)), client = Rate(row(c.client)), echo = Rate(row(c.echo));
                // Skips the ratios when a benchmark is missing, which also avoids dividing by
                // zero.
                if (driver <= 0 || client <= 0 || echo <= 0)
                    continue;
                // With medians of 250 for the driver, 200 for the client and 50 for the echo, the
                // rates are 4000, 5000 and 20000: driver/client 0.80, driver/floor 0.200,
                // client/floor 0.250.
                std::printf("  driver/client %.2f (goal at least %.2f%s), driver/floor %.3f, client/floor %.3f\n",
                            driver / client, c.goal, driver / client >= c.goal ? ", met" : ", NOT met",
                            driver / echo, client / echo);
            }
        }
        // The client first: the session's close ends its Launcher.
        if (g_client) {
            // The display is reached through the link, so it is released before the link closes.
            g_client->display.reset();
            g_client->link.disconnect();
        }
        g_client.reset();
        // The handle is still 0 when the session never opened, and there is then nothing to close.
        if (g_driver && g_driver->vi)
            viClose(g_driver->vi);
        g_driver.reset();
    }
    benchmark::Shutdown();
    // Comes after the block, when the session is closed and the emulator object, which logs into
    // this folder, is gone.
    std::filesystem::remove_all(home);
    return status;
}
