// A trace's GetData over the automation socket from another process: a child process serves a
// diagram control whose first diagram holds a trace of 1001 or 10001 points (its channel fed one
// sweep), and this process reads the stimulus and response arrays through the trace's object by
// DISPID. Beside it, the same bytes exchanged with another process over a Unix socket pair (the
// floor of any such read). The two take turns (repetitions in random order), and the end of the
// run prints each one's median with its quartiles, the ratio of the medians per size and the
// machine's load; the page faults per call of both processes are counters of each run.
//
//   build/release/bin/trace_data_bench [--rounds N] [benchmark options]
#include <benchmark/benchmark.h>

#include "RoundStats.h"
#include "SocketEcho.h"

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <sys/resource.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "DiagramKit/Diagram.h"
#include "DiagramKit/DiagramAutomation.h"
#include "DiagramKit/DiagramControl.h"
#include "DiagramKit/Measurement.h"
#include "Platform/AutomationRemote.h"
#include "Platform/Dialogs.h"
#include "Platform/UiDispatcher.h"

using namespace Platform;

namespace {

constexpr std::int32_t kGetData = 2; // ITrace_COM.GetData
constexpr Guid kClsid = Guid::fromLiteral("{6E4A1C93-2B7D-4F15-A8C0-93D5E7B2F416}");

// The child: the control, its trace of `points` points and the server; runs until killed.
[[noreturn]] void Serve(const std::string& socketPath, unsigned points)
{
    HeadlessDispatcher ui;
    UiDispatcher::install(&ui);
    ScriptedBackend dialogs;
    Dialogs::setBackend(&dialogs);
    DiagramKit::CDiagramControl control(800, 600);
    DiagramKit::CMeasurement* s21 = control.CreateMeasurement();
    s21->SetName("S21");
    s21->SetStimulusQuantity("Hz");
    s21->SetStimulusRange(1e9, 9e9, true);
    s21->SetResponseQuantity("dB");
    s21->SetPointsCount(points);
    Ptr<DiagramKit::IDiagramControl_COM> display;
    Ptr<IDispatch> diagramObject, traceObject;
    Ptr<DiagramKit::IDiagram_COM> diagram;
    Ptr<DiagramKit::ITrace_COM> trace;
    if (Query(Ptr<IDispatch>::adopt(control.GetAutomationInterface()), display) != S_OK ||
        display->get_Diagram(0, &diagramObject) != S_OK || Query(diagramObject, diagram) != S_OK ||
        diagram->AddTrace(&traceObject) != S_OK || Query(traceObject, trace) != S_OK ||
        trace->SetMeasurement("S21", Variant()) != S_OK)
        std::_Exit(2);
    std::vector<double> x(points), y(points);
    for (unsigned i = 0; i < points; ++i) {
        x[i] = 1e9 + 8e9 * i / (points - 1);
        y[i] = -20.0 + 0.001 * i;
    }
    s21->AddData(0, points, x.data(), y.data(), nullptr, true);
    AutomationServer::Options options;
    options.socketPath = socketPath;
    AutomationServer server(options);
    server.registerClass(kClsid, [traceObject](Ptr<IUnknown>& object) {
        object = Ptr<IUnknown>(traceObject);
        return S_OK;
    });
    if (Failed(server.start()))
        std::_Exit(3);
    for (;;)
        ui.pumpFor(std::chrono::milliseconds(100));
}

long MinorFaults(pid_t pid)
{
    std::ifstream file("/proc/" + std::to_string(pid) + "/stat");
    std::string line;
    std::getline(file, line);
    // The fields after the command's closing parenthesis: state is the 3rd field, minflt the 10th.
    std::istringstream fields(line.substr(line.rfind(')') + 2));
    std::string field;
    for (int i = 3; i <= 10 && fields >> field; ++i) {
    }
    return std::atol(field.c_str());
}

long OwnMinorFaults()
{
    rusage usage{};
    ::getrusage(RUSAGE_SELF, &usage);
    return usage.ru_minflt;
}

void TraceGetDataFromAnotherProcess(benchmark::State& state)
{
    const auto points = static_cast<unsigned>(state.range(0));
    char dir[] = "/tmp/plotara-trace-data-bench-XXXXXX";
    if (!::mkdtemp(dir)) {
        state.SkipWithError("no temporary folder");
        return;
    }
    const std::string socketPath = std::string(dir) + "/bench.sock";
    const pid_t child = ::fork();
    if (child == 0)
        Serve(socketPath, points);
    {
        AutomationClient client;
        Ptr<IDispatch> trace;
        bool connected = false;
        for (int i = 0; i < 200 && !connected; ++i) {
            connected = std::filesystem::exists(socketPath) && !Failed(client.connect(socketPath));
            if (!connected)
                std::this_thread::sleep_for(std::chrono::milliseconds(25));
        }
        if (!connected || Failed(client.createInstance(kClsid, trace))) {
            state.SkipWithError("no server");
        } else {
            const long serverFaults = MinorFaults(child), clientFaults = OwnMinorFaults();
            for (auto _ : state) {
                // As a script calls it: by DISPID, the two arrays by reference.
                Variant stim, resp, none;
                std::vector<Variant> args{Variant::byRef(stim), Variant::byRef(resp)};
                if (trace->Invoke(kGetData, DiagramKit::ITrace_COM::iid, InvokeKind::Method, args,
                                  &none, nullptr) != S_OK || stim.doubles().size() != points ||
                    resp.doubles().size() != points) {
                    state.SkipWithError("GetData failed");
                    break;
                }
                benchmark::DoNotOptimize(resp.doubles().data());
            }
            state.SetBytesProcessed(state.iterations() * 2 * points * sizeof(double));
            const double calls = double(std::max<benchmark::IterationCount>(state.iterations(), 1));
            state.counters["server_faults"] = double(MinorFaults(child) - serverFaults) / calls;
            state.counters["client_faults"] = double(OwnMinorFaults() - clientFaults) / calls;
        }
        trace.reset();
        client.disconnect();
    }
    ::kill(child, SIGKILL);
    ::waitpid(child, nullptr, 0);
    std::filesystem::remove_all(dir);
}

// Frame sizes of GetData (Platform/AutomationWire.h): CALL is length, type, call, object, iid,
// dispid, kind and the argument count with two empty by-reference arguments; REPLY is length,
// type, call, hresult, an empty value, the out-argument count with two arrays of doubles
// (argument index, type, count, values) and the error flag.
constexpr std::size_t kCallFrame = 4 + 1 + 4 + 8 + 16 + 4 + 1 + 4 + 2 * 2;
constexpr std::size_t ReplyFrame(std::size_t points)
{
    return 4 + 1 + 4 + 4 + 1 + 4 + 2 * (4 + 1 + 4 + 8 * points) + 1;
}

void PlainSocketEcho(benchmark::State& state)
{
    const auto points = static_cast<std::size_t>(state.range(0));
    bench::PlainSocketEchoProcess(state, kCallFrame, ReplyFrame(points));
    state.SetBytesProcessed(state.iterations() * 2 * points * sizeof(double));
}

} // namespace

BENCHMARK(PlainSocketEcho)->Arg(1001)->Arg(10001)->UseRealTime()->Unit(benchmark::kMicrosecond);
BENCHMARK(TraceGetDataFromAnotherProcess)->Arg(1001)->Arg(10001)->UseRealTime()->Unit(benchmark::kMicrosecond);

int main(int argc, char** argv)
{
    // Rounds: repetitions of every benchmark, run in random order so that they take turns.
    const int rounds = bench::InitializeRounds(argc, argv, 15, "0.2");
    if (rounds < 0)
        return 2;
    std::printf("load before: %s\n", bench::LoadAverage().c_str());
    bench::Collector collector;
    benchmark::RunSpecifiedBenchmarks(&collector);
    std::printf("load after:  %s\n", bench::LoadAverage().c_str());
    std::printf("%d rounds, microseconds per call: median [quartiles]\n", rounds);
    for (const char* points : {"1001", "10001"}) {
        const std::string echoName = std::string("PlainSocketEcho/") + points + "/real_time";
        const std::string callName =
            std::string("TraceGetDataFromAnotherProcess/") + points + "/real_time";
        const bench::Quartiles echo = bench::Stats(collector.times[echoName]);
        const bench::Quartiles call = bench::Stats(collector.times[callName]);
        if (echo.median <= 0 || call.median <= 0)
            continue;
        std::printf("  %5s points: GetData %8.1f [%.1f .. %.1f], two-process echo %8.1f [%.1f .. %.1f]:"
                    " %.2fx (at most 3x)\n",
                    points, call.median, call.low, call.high, echo.median, echo.low, echo.high,
                    call.median / echo.median);
    }
    benchmark::Shutdown();
    return 0;
}
