// Start-up of the Launcher with the demo scheme, offscreen: from the process start to the
// start-up signal, which the Launcher gives once its main window is shown with the scheme
// running; and the whole cycle up to the process's end after a close request. Beside it, the
// headless host's whole run of the same scheme (open, start, stop at once, exit).
//
//   build/release/bin/launcher_bench

#include <benchmark/benchmark.h>

#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <stdexcept>
#include <thread>

#include "LauncherControl/LauncherControl.h"
#include "TestSupport/TempHome.h"

namespace {

using namespace LauncherControl;

// A private home and automation folder for the runs.
struct Home {
    Home()
    {
        env.set("HOME", folder.path().c_str());
        env.set("XDG_CONFIG_HOME", (folder.path() + "/config").c_str());
        env.set("XDG_DATA_HOME", (folder.path() + "/data").c_str());
        env.set("XDG_DOCUMENTS_DIR", (folder.path() + "/docs").c_str());
        std::error_code ec;
        std::filesystem::create_directories(folder.path() + "/run", ec);
        std::filesystem::permissions(folder.path() + "/run", std::filesystem::perms::owner_all, ec);
        env.set("XDG_RUNTIME_DIR", (folder.path() + "/run").c_str());
        env.set("QT_QPA_PLATFORM", "offscreen");
    }
    TempFolder folder;
    ScopedEnv env;
};

std::string Demo()
{
    return std::string(PLOTARA_BINARY_DIR) + "/bin/schemes/demo.qms";
}

int WaitExit(pid_t pid)
{
    int status = 0;
    ::waitpid(pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// One Launcher run; the time to the start-up signal, and the time to its end.
void RunLauncher(benchmark::State& state, bool toExit)
{
    Home home;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        const SStartedLauncher launcher = StartLauncher(PLOTARA_LAUNCHER, {Demo(), "/control"});
        if (WaitForLauncherStart(launcher, std::chrono::seconds(60)) != EStartWait::Posted) {
            state.SkipWithError("the Launcher gave no start-up signal");
            WaitExit(launcher.pid);
            break;
        }
        const auto shown = std::chrono::steady_clock::now();
        if (Platform::Failed(RequestLauncherClose(launcher.pid, launcher.pid)))
            state.SkipWithError("the close request failed");
        const int status = WaitExit(launcher.pid);
        const auto ended = std::chrono::steady_clock::now();
        if (status != 0)
            state.SkipWithError("the Launcher failed");
        state.SetIterationTime(std::chrono::duration<double>((toExit ? ended : shown) - start).count());
    }
}

void BM_LauncherToWindowShown(benchmark::State& state)
{
    RunLauncher(state, false);
}

void BM_LauncherWholeRun(benchmark::State& state)
{
    RunLauncher(state, true);
}

void BM_HostWholeRun(benchmark::State& state)
{
    Home home;
    for (auto _ : state) {
        const RunResult r = RunProgram({PLOTARA_HOST, "--seconds", "0", Demo()});
        if (r.exitCode != 0)
            state.SkipWithError("the host failed");
    }
}

BENCHMARK(BM_LauncherToWindowShown)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(20);
BENCHMARK(BM_LauncherWholeRun)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(20);
BENCHMARK(BM_HostWholeRun)->UseRealTime()->Unit(benchmark::kMillisecond)->Iterations(20);

} // namespace

BENCHMARK_MAIN();
