#pragma once
// A Launcher that a suite starts as a controlling program does, in a home of its own: HOME and
// the XDG folders in a temporary folder (the runtime folder private to the user), offscreen Qt.
// A Launcher still running at the end is killed.

#include <signal.h>
#include <sys/wait.h>

#include <chrono>
#include <filesystem>
#include <thread>

#include "LauncherControl/LauncherControl.h"
#include "Platform/AutomationRemote.h"
#include "TestSupport/TempHome.h"

class LauncherProcess {
public:
    LauncherProcess()
    {
        std::error_code ec;
        UsePrivateHome(env, home.path());
        std::filesystem::create_directories(home.path() + "/run", ec);
        std::filesystem::permissions(home.path() + "/run", std::filesystem::perms::owner_all, ec);
        env.set("XDG_RUNTIME_DIR", (home.path() + "/run").c_str());
        env.set("QT_QPA_PLATFORM", "offscreen");
    }
    ~LauncherProcess()
    {
        if (launcher.pid > 0 && !reaped) {
            ::kill(launcher.pid, SIGKILL);
            ::waitpid(launcher.pid, nullptr, 0);
        }
    }
    LauncherProcess(const LauncherProcess&) = delete;
    LauncherProcess& operator=(const LauncherProcess&) = delete;

    // The exit status once the process ended (within `bound`), else -1.
    int WaitExit(std::chrono::seconds bound = std::chrono::seconds(60))
    {
        const auto deadline = std::chrono::steady_clock::now() + bound;
        while (std::chrono::steady_clock::now() < deadline) {
            int status = 0;
            if (::waitpid(launcher.pid, &status, WNOHANG) == launcher.pid) {
                reaped = true;
                return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return -1;
    }
    bool Running() { return ::waitpid(launcher.pid, nullptr, WNOHANG) == 0; }
    // Connects `client` to this Launcher's automation socket and makes its application object
    // under the per-process class id a controlling program uses. The greeting and every call
    // wait up to 60 s: the Launcher's user-interface loop answers them, and under the sanitizers
    // on a loaded machine it may be busy with the display for seconds after its start.
    Platform::HRESULT ConnectToApplication(Platform::AutomationClient& client,
                                           Platform::Ptr<LauncherControl::IPlotara>& app)
    {
        std::string path;
        Platform::HRESULT hr = LauncherControl::LauncherSocketPath(launcher.pid, path);
        if (Platform::Failed(hr))
            return hr;
        hr = client.connect(path, std::chrono::seconds(60));
        if (Platform::Failed(hr))
            return hr;
        client.setCallTimeout(std::chrono::seconds(60));
        return client.createInstance(
            LauncherControl::PerProcessClassId(LauncherControl::CLSID_Plotara,
                                               static_cast<std::uint32_t>(launcher.pid)),
            app);
    }

    TempFolder home;
    ScopedEnv env;
    LauncherControl::SStartedLauncher launcher;
    bool reaped = false;
};
