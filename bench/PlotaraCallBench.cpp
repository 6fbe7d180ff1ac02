// Calls of the Launcher's application object from another process: a property get
// (IPlotara::Visible) over the Launcher's automation socket, beside a plain echo of the same
// frame sizes over a Unix socket pair between two threads (the raw round trip).
//
//   build/release/bin/plotara_call_bench

#include <benchmark/benchmark.h>

#include "SocketEcho.h"

#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <thread>

#include "LauncherControl/LauncherControl.h"
#include "TestSupport/TempHome.h"

namespace {

using namespace LauncherControl;
using namespace Platform;

void VisibleGetFromAnotherProcess(benchmark::State& state)
{
    TempFolder folder;
    ScopedEnv env;
    env.set("HOME", folder.path().c_str());
    env.set("XDG_CONFIG_HOME", (folder.path() + "/config").c_str());
    env.set("XDG_DATA_HOME", (folder.path() + "/data").c_str());
    std::error_code ec;
    std::filesystem::create_directories(folder.path() + "/run", ec);
    std::filesystem::permissions(folder.path() + "/run", std::filesystem::perms::owner_all, ec);
    env.set("XDG_RUNTIME_DIR", (folder.path() + "/run").c_str());
    env.set("QT_QPA_PLATFORM", "offscreen");

    const SStartedLauncher launcher =
        StartLauncher(PLOTARA_LAUNCHER, {std::string(PLOTARA_BINARY_DIR) + "/bin/schemes/demo.qms", "/control"});
    if (launcher.pid <= 0 || WaitForLauncherStart(launcher, std::chrono::seconds(60)) != EStartWait::Posted) {
        state.SkipWithError("the Launcher did not start");
        return;
    }
    std::string path;
    AutomationClient client;
    Ptr<IPlotara> app;
    if (Failed(LauncherSocketPath(launcher.pid, path)) || Failed(client.connect(path)) ||
        Failed(client.createInstance(PerProcessClassId(CLSID_Plotara, static_cast<std::uint32_t>(launcher.pid)), app))) {
        state.SkipWithError("no application object");
    } else {
        for (auto _ : state) {
            VARIANT_BOOL visible = 0;
            app->get_Visible(&visible);
            benchmark::DoNotOptimize(visible);
        }
        state.SetItemsProcessed(state.iterations());
    }
    app.reset();
    client.disconnect();
    RequestLauncherClose(launcher.pid, launcher.pid);
    int status = 0;
    ::waitpid(launcher.pid, &status, 0);
}

// CALL of a get without arguments, and its REPLY with a Bool (Platform/AutomationWire.h).
constexpr std::size_t kCallFrame = 4 + 1 + 4 + 8 + 16 + 4 + 1 + 4;
constexpr std::size_t kReplyFrame = 4 + 1 + 4 + 4 + 1 + 2 + 4 + 1;

void PlainSocketEcho(benchmark::State& state)
{
    bench::PlainSocketEcho(state, kCallFrame, kReplyFrame);
}

} // namespace

BENCHMARK(PlainSocketEcho)->UseRealTime();
BENCHMARK(VisibleGetFromAnotherProcess)->UseRealTime();

BENCHMARK_MAIN();
