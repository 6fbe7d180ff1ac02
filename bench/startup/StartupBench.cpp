// Start-up of the headless host and of the Launcher against a bare Qt widget program, as ratios
// measured in one run: the programs take turns in every round (the order rotates), and each
// figure is the median of the rounds with its quartiles.
//
//   build/release/bin/startup_bench [--rounds N] [--platform NAME] [--bin FOLDER]
//
// - host: "plotara-host --seconds 0" with the demo scheme, process start to end, and its peak
//   memory (maximum resident set), against the bare program's whole run;
// - Launcher: process start to its start-up signal (given once the main window is shown with
//   the demo scheme), against the bare program's start to the same signal after its first show;
//   and the processor time of each (all threads) at that signal, with the shared libraries it
//   has mapped then;
// - the node libraries the host loads for the demo scheme and for a scheme of one library's
//   node (counted with the loader's own trace).
// Every run has a private home folder (the node-library cache of the first, uncounted round is
// then in place). Qt's platform is "offscreen" unless --platform names another (e.g. "xcb" on a
// display). --bin takes the host, the Launcher, their node libraries and the demo scheme from
// another build's program folder (to compare builds); the bare program and the one-library
// scheme stay this build's. The machine's load is printed before and after.

#include <fcntl.h>
#include <time.h>
#include <semaphore.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "LauncherControl/LauncherControl.h"
#include "TestSupport/TempHome.h"

extern char** environ;

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

const std::string kOwnBin = std::string(PLOTARA_BINARY_DIR) + "/bin";
std::string kBin = kOwnBin;

double Ms(Clock::duration d)
{
    return std::chrono::duration<double, std::milli>(d).count();
}

struct SRun {
    double wholeMs = 0;    // start to end
    double shownMs = -1;   // start to the start-up signal (when one was awaited)
    double cpuMs = -1;     // the program's processor time (all its threads) at that signal
    int libraries = -1;    // shared objects mapped at that signal
    long peakKb = 0;       // maximum resident set
    int status = -1;
};

// The processor time a process used so far, its ended threads included.
double CpuMs(pid_t pid)
{
    clockid_t clock;
    timespec t{};
    if (::clock_getcpuclockid(pid, &clock) != 0 || ::clock_gettime(clock, &t) != 0)
        return -1;
    return t.tv_sec * 1e3 + t.tv_nsec / 1e6;
}

// The shared objects (".so" files) a process has mapped.
int MappedLibraries(pid_t pid)
{
    std::ifstream maps("/proc/" + std::to_string(pid) + "/maps");
    std::set<std::string> files;
    for (std::string line; std::getline(maps, line);) {
        const std::size_t slash = line.find('/');
        if (slash != std::string::npos && line.find(".so", slash) != std::string::npos)
            files.insert(line.substr(slash));
    }
    return static_cast<int>(files.size());
}

// Runs a program to its end. With `awaitSignal`, the start-up semaphore of its process id is
// made before it runs and the time to its post taken; `onSignal` then runs (to close it).
SRun Run(const std::vector<std::string>& arguments, bool awaitSignal,
         const std::function<void(pid_t)>& onSignal = {})
{
    std::vector<char*> argv;
    for (const std::string& a : arguments)
        argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    int go[2];
    if (::pipe2(go, O_CLOEXEC) != 0)
        std::exit(2);
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::setpriority(PRIO_PROCESS, 0, 0);
        char byte = 0;
        if (::read(go[0], &byte, 1) == 1) {
            const int null = ::open("/dev/null", O_WRONLY);
            ::dup2(null, 1);
            ::dup2(null, 2);
            ::execve(argv[0], argv.data(), environ);
        }
        ::_exit(127);
    }
    ::close(go[0]);
    const std::string name = LauncherControl::StartupSemaphoreName(pid);
    sem_t* semaphore = awaitSignal ? ::sem_open(name.c_str(), O_CREAT | O_EXCL, 0600, 0)
                                   : SEM_FAILED;
    SRun run;
    const auto start = Clock::now();
    ::write(go[1], "x", 1);
    ::close(go[1]);
    if (semaphore != SEM_FAILED) {
        timespec deadline{};
        ::clock_gettime(CLOCK_REALTIME, &deadline);
        deadline.tv_sec += 60;
        int waited;
        do
            waited = ::sem_timedwait(semaphore, &deadline);
        while (waited != 0 && errno == EINTR);
        if (waited == 0) {
            run.shownMs = Ms(Clock::now() - start);
            // Held still while it is looked at, so that what it does after the signal counts
            // as little as possible (this process runs at a higher priority when allowed).
            ::kill(pid, SIGSTOP);
            run.cpuMs = CpuMs(pid);
            run.libraries = MappedLibraries(pid);
            ::kill(pid, SIGCONT);
            if (onSignal)
                onSignal(pid);
        }
        ::sem_close(semaphore);
        ::sem_unlink(name.c_str());
    }
    int status = 0;
    rusage usage{};
    while (::wait4(pid, &status, 0, &usage) < 0 && errno == EINTR) {
    }
    run.wholeMs = Ms(Clock::now() - start);
    run.peakKb = usage.ru_maxrss;
    run.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    return run;
}

struct SStats {
    double median = 0, low = 0, high = 0;
};

SStats Stats(std::vector<double> values)
{
    // A figure that could not be taken (the program ended before it was looked at) is -1.
    values.erase(std::remove_if(values.begin(), values.end(), [](double v) { return v < 0; }),
                 values.end());
    if (values.empty())
        return {};
    std::sort(values.begin(), values.end());
    auto at = [&](double q) {
        const double position = q * (values.size() - 1);
        const std::size_t below = static_cast<std::size_t>(position);
        const std::size_t above = std::min(below + 1, values.size() - 1);
        return values[below] + (values[above] - values[below]) * (position - below);
    };
    return {at(0.5), at(0.25), at(0.75)};
}

std::string LoadAverage()
{
    std::ifstream file("/proc/loadavg");
    std::string line;
    std::getline(file, line);
    return line;
}

// The node libraries (files of the plug-in folder) the program initialised, from the loader's
// trace of its own process.
int LibrariesLoaded(const std::vector<std::string>& arguments, const std::string& folder)
{
    const std::string prefix = folder + "/ldtrace";
    ::setenv("LD_DEBUG", "files", 1);
    ::setenv("LD_DEBUG_OUTPUT", prefix.c_str(), 1);
    const SRun run = Run(arguments, false);
    ::unsetenv("LD_DEBUG");
    ::unsetenv("LD_DEBUG_OUTPUT");
    std::set<std::string> libraries;
    const std::string plugins = kBin + "/Plugins/";
    for (const auto& entry : fs::directory_iterator(folder)) {
        if (entry.path().filename().string().rfind("ldtrace", 0) != 0)
            continue;
        std::ifstream trace(entry.path());
        for (std::string line; std::getline(trace, line);) {
            const std::size_t at = line.find("calling init: ");
            if (at != std::string::npos &&
                line.compare(at + 14, plugins.size(), plugins) == 0)
                libraries.insert(line.substr(at + 14));
        }
        fs::remove(entry.path());
    }
    return run.status == 0 ? static_cast<int>(libraries.size()) : -1;
}

} // namespace

int main(int argc, char** argv)
{
    int rounds = 30;
    std::string platform = "offscreen";
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        if (a == "--rounds" && i + 1 < argc)
            rounds = std::max(3, std::atoi(argv[++i]));
        else if (a == "--platform" && i + 1 < argc)
            platform = argv[++i];
        else if (a == "--bin" && i + 1 < argc)
            kBin = argv[++i];
        else {
            std::fprintf(stderr,
                         "usage: startup_bench [--rounds N] [--platform NAME] [--bin FOLDER]\n");
            return 2;
        }
    }

    TempFolder home;
    ScopedEnv env;
    env.set("HOME", home.path().c_str());
    for (const char* name : {"XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME"})
        env.set(name, (home.path() + "/" + name).c_str());
    env.set("XDG_DOCUMENTS_DIR", (home.path() + "/docs").c_str());
    fs::create_directories(home.path() + "/run");
    fs::permissions(home.path() + "/run", fs::perms::owner_all);
    env.set("XDG_RUNTIME_DIR", (home.path() + "/run").c_str());
    env.set("QT_QPA_PLATFORM", platform.c_str());

    const std::string demo = kBin + "/schemes/demo.qms";
    const std::vector<std::string> host{kBin + "/plotara-host", "--seconds", "0", demo};
    const std::vector<std::string> bare{kOwnBin + "/bare_qt_widget"};
    const std::vector<std::string> launcher{kBin + "/Launcher", demo, "/control"};
    const auto closeLauncher = [](pid_t pid) {
        if (Platform::Failed(LauncherControl::RequestLauncherClose(pid, pid)))
            ::kill(pid, SIGTERM);
    };

    ::setpriority(PRIO_PROCESS, 0, -10);  // wakes at the start-up signal at once (when allowed)
    std::printf("load before: %s (%ld processors)\n", LoadAverage().c_str(),
                ::sysconf(_SC_NPROCESSORS_ONLN));
    std::map<std::string, std::vector<double>> figures;
    using Step = std::function<bool(bool)>;
    const std::vector<Step> steps{
        [&](bool count) {
            const SRun r = Run(bare, true);
            if (count) {
                figures["bare whole"].push_back(r.wholeMs);
                figures["bare shown"].push_back(r.shownMs);
                figures["bare cpu"].push_back(r.cpuMs);
                figures["bare libraries"].push_back(r.libraries);
                figures["bare peak"].push_back(r.peakKb / 1024.0);
            }
            return r.status == 0 && r.shownMs >= 0;
        },
        [&](bool count) {
            const SRun r = Run(host, false);
            if (count) {
                figures["host whole"].push_back(r.wholeMs);
                figures["host peak"].push_back(r.peakKb / 1024.0);
            }
            return r.status == 0;
        },
        [&](bool count) {
            const SRun r = Run(launcher, true, closeLauncher);
            if (count) {
                figures["launcher shown"].push_back(r.shownMs);
                figures["launcher cpu"].push_back(r.cpuMs);
                figures["launcher libraries"].push_back(r.libraries);
            }
            return r.status == 0 && r.shownMs >= 0;
        },
    };
    for (int round = -1; round < rounds; ++round) {   // round -1 fills the cache, uncounted
        for (std::size_t k = 0; k < steps.size(); ++k) {
            const std::size_t which = (k + static_cast<std::size_t>(round + 1)) % steps.size();
            if (!steps[which](round >= 0)) {
                std::fprintf(stderr, "startup_bench: step %zu failed in round %d\n", which,
                             round);
                return 1;
            }
        }
    }
    std::printf("load after:  %s\n", LoadAverage().c_str());
    std::printf("programs of %s\nplatform %s, %d rounds; median [quartiles]\n", kBin.c_str(),
                platform.c_str(), rounds);
    std::map<std::string, SStats> s;
    for (const auto& [name, values] : figures) {
        s[name] = Stats(values);
        const bool memory = name.find("peak") != std::string::npos;
        const bool files = name.find("libraries") != std::string::npos;
        std::printf("  %-18s %8.2f %s [%.2f .. %.2f]\n", name.c_str(), s[name].median,
                    memory ? "MB" : files ? "  " : "ms", s[name].low, s[name].high);
    }
    const double hostRatio = s["host whole"].median / s["bare whole"].median;
    const double launcherRatio = s["launcher shown"].median / s["bare shown"].median;
    const double hostPeak = s["host peak"].median;
    const int demoLibraries = LibrariesLoaded(host, home.path());
    const std::string oneLibrary = std::string(PLOTARA_BINARY_DIR) + "/bench/one_library.qms";
    const int oneLibraries =
        LibrariesLoaded({kBin + "/plotara-host", "--seconds", "0", oneLibrary}, home.path());
    std::printf("host whole run / bare Qt whole run:        %.2fx (at most 1.0x)\n", hostRatio);
    std::printf("host peak memory:                          %.1f MB (at most 10 MB)\n", hostPeak);
    std::printf("Launcher to shown / bare Qt to first show: %.2fx (at most 1.3x)\n", launcherRatio);
    const double cpuRatio = s["launcher cpu"].median / s["bare cpu"].median;
    std::printf("Launcher CPU to shown / bare Qt CPU:       %.2fx (at most 1.2x)\n", cpuRatio);
    std::printf("shared libraries mapped when shown: Launcher %.0f, bare Qt %.0f\n",
                s["launcher libraries"].median, s["bare libraries"].median);
    std::printf("node libraries loaded: demo scheme %d, one-library scheme %d (1 wanted)\n",
                demoLibraries, oneLibraries);
    const bool met = hostRatio <= 1.0 && hostPeak <= 10.0 && launcherRatio <= 1.3 &&
                     cpuRatio <= 1.2 && oneLibraries == 1;
    std::printf("%s\n", met ? "all limits met" : "NOT all limits met");
    return met ? 0 : 1;
}
