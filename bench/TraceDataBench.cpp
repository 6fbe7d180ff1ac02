// A trace's GetData over the automation socket from another process: a child process serves a
// diagram control whose first diagram holds a trace of 10001 points (its channel fed one sweep),
// and this process reads the stimulus and response arrays through the trace's object by DISPID. Beside it,
// the same bytes echoed over a Unix socket pair by a thread (the floor of any such read).
#include <benchmark/benchmark.h>

#include "SocketEcho.h"

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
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

constexpr unsigned kPoints = 10001;
constexpr std::int32_t kGetData = 2; // ITrace_COM.GetData
constexpr Guid kClsid = Guid::fromLiteral("{6E4A1C93-2B7D-4F15-A8C0-93D5E7B2F416}");

// The child: the control, its trace of kPoints points and the server; runs until killed.
[[noreturn]] void Serve(const std::string& socketPath)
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
    s21->SetPointsCount(kPoints);
    Ptr<DiagramKit::IDiagramControl_COM> display;
    Ptr<IDispatch> diagramObject, traceObject;
    Ptr<DiagramKit::IDiagram_COM> diagram;
    Ptr<DiagramKit::ITrace_COM> trace;
    if (Query(Ptr<IDispatch>::adopt(control.GetAutomationInterface()), display) != S_OK ||
        display->get_Diagram(0, &diagramObject) != S_OK || Query(diagramObject, diagram) != S_OK ||
        diagram->AddTrace(&traceObject) != S_OK || Query(traceObject, trace) != S_OK ||
        trace->SetMeasurement("S21", Variant()) != S_OK)
        std::_Exit(2);
    std::vector<double> x(kPoints), y(kPoints);
    for (unsigned i = 0; i < kPoints; ++i) {
        x[i] = 1e9 + 8e9 * i / (kPoints - 1);
        y[i] = -20.0 + 0.001 * i;
    }
    s21->AddData(0, kPoints, x.data(), y.data(), nullptr, true);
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

void TraceGetDataFromAnotherProcess(benchmark::State& state)
{
    char dir[] = "/tmp/plotara-trace-data-bench-XXXXXX";
    if (!::mkdtemp(dir)) {
        state.SkipWithError("no temporary folder");
        return;
    }
    const std::string socketPath = std::string(dir) + "/bench.sock";
    const pid_t child = ::fork();
    if (child == 0)
        Serve(socketPath);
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
            for (auto _ : state) {
                // As a script calls it: by DISPID, the two arrays by reference.
                Variant stim, resp, none;
                std::vector<Variant> args{Variant::byRef(stim), Variant::byRef(resp)};
                if (trace->Invoke(kGetData, DiagramKit::ITrace_COM::iid, InvokeKind::Method, args,
                                  &none, nullptr) != S_OK || stim.doubles().size() != kPoints ||
                    resp.doubles().size() != kPoints) {
                    state.SkipWithError("GetData failed");
                    break;
                }
                benchmark::DoNotOptimize(resp.doubles().data());
            }
            state.SetBytesProcessed(state.iterations() * 2 * kPoints * sizeof(double));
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
constexpr std::size_t kReplyFrame = 4 + 1 + 4 + 4 + 1 + 4 + 2 * (4 + 1 + 4 + 8 * kPoints) + 1;

void PlainSocketEcho(benchmark::State& state)
{
    bench::PlainSocketEcho(state, kCallFrame, kReplyFrame);
    state.SetBytesProcessed(state.iterations() * 2 * kPoints * sizeof(double));
}

} // namespace

BENCHMARK(PlainSocketEcho)->UseRealTime()->Unit(benchmark::kMicrosecond);
BENCHMARK(TraceGetDataFromAnotherProcess)->UseRealTime()->Unit(benchmark::kMicrosecond);

BENCHMARK_MAIN();
