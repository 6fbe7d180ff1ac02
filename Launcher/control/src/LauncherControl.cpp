#include "LauncherControl/LauncherControl.h"

#include <fcntl.h>
#include <semaphore.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <ctime>

extern char** environ;

namespace LauncherControl {

using namespace Platform;

const InterfaceInfo& ILauncherControl::info()
{
    static const InterfaceInfo& i = InterfaceBuilder<ILauncherControl>("ILauncherControl")
                                        .method(1, "Close", &ILauncherControl::Close)
                                        .proxy<LauncherControlProxy>()
                                        .build();
    return i;
}

const InterfaceInfo& IPlotara::info()
{
    static const InterfaceInfo& i = InterfaceBuilder<IPlotara>("IPlotara")
                                        .method(1, "Open", &IPlotara::Open)
                                        .get(2, "Scheme", &IPlotara::get_Scheme)
                                        .method(3, "OpenProfile", &IPlotara::OpenProfile)
                                        .method(4, "CloseScheme", &IPlotara::CloseScheme)
                                        .get(5, "Visible", &IPlotara::get_Visible)
                                        .put(5, "Visible", &IPlotara::put_Visible)
                                        .method(6, "DefaultProfile", &IPlotara::DefaultProfile)
                                        .get(7, "ProductVersion", &IPlotara::get_ProductVersion)
                                        .get(8, "DeviceType", &IPlotara::get_DeviceType)
                                        .get(9, "DeviceSN", &IPlotara::get_DeviceSN)
                                        .method(10, "SaveProfile", &IPlotara::SaveProfile)
                                        .get(11, "OptionList", &IPlotara::get_OptionList)
                                        .proxy<PlotaraProxy>()
                                        .build();
    return i;
}

const InterfaceInfo& IPlotaraEvents::info()
{
    static const InterfaceInfo& i = InterfaceBuilder<IPlotaraEvents>("IPlotaraEvents").build();
    return i;
}

Guid PerProcessClassId(const Guid& clsid, std::uint32_t processId)
{
    Guid id = clsid;
    id.data1 ^= processId;
    return id;
}

std::string StartupSemaphoreName(pid_t processId)
{
    return "/OrbelanPlotaraLauncher" + std::to_string(static_cast<long long>(processId));
}

HRESULT LauncherSocketPath(pid_t processId, std::string& path)
{
    std::string dir;
    const HRESULT hr = AutomationRuntimeDir(dir);
    if (Failed(hr))
        return hr;
    path = dir + "/server-" + std::to_string(static_cast<long long>(processId));
    return S_OK;
}

SStartedLauncher StartLauncher(const std::string& program, const std::vector<std::string>& arguments)
{
    SStartedLauncher started;
    // Everything the child needs is prepared here: between fork and exec it only waits for the
    // go-ahead and runs the program.
    std::vector<std::string> args;
    args.push_back(program);
    args.insert(args.end(), arguments.begin(), arguments.end());
    std::vector<char*> argv;
    for (std::string& a : args)
        argv.push_back(a.data());
    argv.push_back(nullptr);

    // go: the parent lets the child run the program; armed: the child tells that the signal at
    // its starter's end is set, so a starter that ends right after this function still sends it.
    int go[2];
    int armed[2];
    if (::pipe2(go, O_CLOEXEC) != 0)
        return started;
    if (::pipe2(armed, O_CLOEXEC) != 0) {
        ::close(go[0]);
        ::close(go[1]);
        return started;
    }
    const pid_t parent = ::getpid();
    const pid_t pid = ::fork();
    if (pid < 0) {
        for (int fd : {go[0], go[1], armed[0], armed[1]})
            ::close(fd);
        return started;
    }
    if (pid == 0) {
        // Only async-signal-safe calls from here on: the parent may have other threads.
        ::close(go[1]);
        ::close(armed[0]);
        // The thread that forked us ending (the controlling program killed) ends the Launcher as
        // a close request does; a parent already gone before the request was made does too.
        ::prctl(PR_SET_PDEATHSIG, SIGTERM);
        if (::getppid() != parent)
            ::_exit(127);
        const char set = 1;
        while (::write(armed[1], &set, 1) < 0 && errno == EINTR) {
        }
        ::close(armed[1]);
        char byte = 0;
        ssize_t n;
        do
            n = ::read(go[0], &byte, 1);
        while (n < 0 && errno == EINTR);
        if (n != 1)
            ::_exit(127);
        // Nothing of the controlling program's but the standard streams: no descriptors of its
        // own, none of its blocked or ignored signals.
        ::syscall(SYS_close_range, 3u, ~0u, 0u);
        struct sigaction deflt {};
        deflt.sa_handler = SIG_DFL;
        for (int sig = 1; sig < NSIG; ++sig)
            ::sigaction(sig, &deflt, nullptr);
        sigset_t none;
        ::sigemptyset(&none);
        ::sigprocmask(SIG_SETMASK, &none, nullptr);
        ::execve(argv[0], argv.data(), environ);
        ::_exit(127);
    }
    ::close(go[0]);
    ::close(armed[1]);
    char set = 0;
    ssize_t got;
    do
        got = ::read(armed[0], &set, 1);
    while (got < 0 && errno == EINTR);
    ::close(armed[0]);
    started.pid = pid;
    // The child's process id is the Launcher's: its semaphore exists before the program runs.
    const std::string name = StartupSemaphoreName(pid);
    sem_t* semaphore = ::sem_open(name.c_str(), O_CREAT | O_EXCL, 0600, 0);
    if (semaphore != SEM_FAILED) {
        ::sem_close(semaphore);
        started.semaphoreCreated = true;
    }
    const char go_ahead = 1;
    ssize_t n;
    do
        n = ::write(go[1], &go_ahead, 1);
    while (n < 0 && errno == EINTR);
    ::close(go[1]);
    return started;
}

EStartWait WaitForLauncherStart(const SStartedLauncher& launcher, std::chrono::milliseconds timeout)
{
    return WaitForLauncherStart(launcher, timeout, {});
}

EStartWait WaitForLauncherStart(const SStartedLauncher& launcher, std::chrono::milliseconds timeout,
                                const std::function<bool()>& stopRequested)
{
    if (launcher.pid <= 0 || !launcher.semaphoreCreated)
        return EStartWait::NoSemaphore;
    const std::string name = StartupSemaphoreName(launcher.pid);
    sem_t* semaphore = ::sem_open(name.c_str(), 0);
    if (semaphore == SEM_FAILED)
        return EStartWait::NoSemaphore;
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    EStartWait result = EStartWait::TimedOut;
    for (;;) {
        if (::sem_trywait(semaphore) == 0) {
            result = EStartWait::Posted;
            break;
        }
        // A child that ended (and was not reaped yet) will never post.
        siginfo_t info{};
        if (::waitid(P_PID, static_cast<id_t>(launcher.pid), &info,
                     WEXITED | WNOHANG | WNOWAIT) == 0 &&
            info.si_pid == launcher.pid) {
            result = EStartWait::Exited;
            break;
        }
        if (stopRequested && stopRequested()) {
            result = EStartWait::Stopped;
            break;
        }
        if (std::chrono::steady_clock::now() >= deadline)
            break;
        timespec pause{0, 5 * 1000 * 1000};
        ::nanosleep(&pause, nullptr);
    }
    ::sem_close(semaphore);
    ::sem_unlink(name.c_str());
    return result;
}

HRESULT RequestLauncherClose(pid_t launcherPid, std::int32_t processId)
{
    std::string path;
    HRESULT hr = LauncherSocketPath(launcherPid, path);
    if (Failed(hr))
        return hr;
    AutomationClient client;
    hr = client.connect(path);
    if (Failed(hr))
        return hr;
    Ptr<ILauncherControl> control;
    hr = client.createInstance(
        PerProcessClassId(CLSID_LauncherControl, static_cast<std::uint32_t>(launcherPid)), control);
    if (Failed(hr))
        return hr;
    return control->Close(processId);
}

} // namespace LauncherControl
