// The Launcher started the way a controlling program starts it: the start-up semaphore made for
// the child before it runs, waited for, then close requests over the Launcher's automation
// socket, one for another process (ignored) and one for the Launcher (it closes without asking).

#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <thread>

#include "LauncherControl/LauncherControl.h"
#include "TestSupport/TempHome.h"

using namespace LauncherControl;

namespace {

class LauncherProcessTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        env.set("HOME", home.path().c_str());
        env.set("XDG_CONFIG_HOME", (home.path() + "/config").c_str());
        env.set("XDG_DATA_HOME", (home.path() + "/data").c_str());
        env.set("XDG_DOCUMENTS_DIR", (home.path() + "/docs").c_str());
        std::filesystem::create_directories(home.path() + "/run", ec);
        std::filesystem::permissions(home.path() + "/run", std::filesystem::perms::owner_all, ec);
        env.set("XDG_RUNTIME_DIR", (home.path() + "/run").c_str());
        env.set("QT_QPA_PLATFORM", "offscreen");
    }
    void TearDown() override
    {
        if (launcher.pid > 0 && !reaped) {
            ::kill(launcher.pid, SIGKILL);
            ::waitpid(launcher.pid, nullptr, 0);
        }
    }

    // The exit status once the process ended (within 60 s), else -1.
    int WaitExit()
    {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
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

    TempFolder home;
    ScopedEnv env;
    std::error_code ec;
    SStartedLauncher launcher;
    bool reaped = false;
};

TEST_F(LauncherProcessTest, StartedUnderControlSignalsAndClosesOnItsOwnCloseRequestOnly)
{
    const std::string scheme = std::string(PLOTARA_BINARY_DIR) + "/bin/schemes/demo.qms";
    launcher = StartLauncher(PLOTARA_LAUNCHER, {scheme, "/control"});
    ASSERT_GT(launcher.pid, 0);
    ASSERT_TRUE(launcher.semaphoreCreated);
    ASSERT_EQ(WaitForLauncherStart(launcher, std::chrono::seconds(60)), EStartWait::Posted);
    // The semaphore's name is gone again.
    EXPECT_FALSE(std::filesystem::exists("/dev/shm/sem." + StartupSemaphoreName(launcher.pid).substr(1)));

    EXPECT_EQ(RequestLauncherClose(launcher.pid, launcher.pid + 1), Platform::S_FALSE);
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    EXPECT_TRUE(Running());

    // The scheme is open: the close button would ask, the close request does not.
    EXPECT_EQ(RequestLauncherClose(launcher.pid, launcher.pid), Platform::S_OK);
    EXPECT_EQ(WaitExit(), 0);
    // It ran the demo scheme: stopping saved its default profile.
    EXPECT_TRUE(std::filesystem::exists(home.path() + "/config/Orbelan/Plotara/defprofiles/demo.plp"));
    // Its socket went with it.
    EXPECT_FALSE(std::filesystem::exists(home.path() + "/run/plotara/server-" + std::to_string(launcher.pid)));
}

TEST_F(LauncherProcessTest, CloseRequestToALauncherThatIsNotThereFails)
{
    EXPECT_TRUE(Platform::Failed(RequestLauncherClose(::getpid(), ::getpid())));
}

TEST_F(LauncherProcessTest, WithoutASemaphoreTheLauncherStartsNormally)
{
    // Started without the controller's semaphore (an ordinary start with the splash).
    const std::string scheme = std::string(PLOTARA_BINARY_DIR) + "/bin/schemes/demo.qms";
    std::vector<std::string> args = {PLOTARA_LAUNCHER, scheme};
    std::vector<char*> argv;
    for (std::string& a : args)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    launcher.pid = ::fork();
    if (launcher.pid == 0) {
        ::execv(argv[0], argv.data());
        ::_exit(127);
    }
    ASSERT_GT(launcher.pid, 0);
    std::string socket;
    ASSERT_EQ(LauncherSocketPath(launcher.pid, socket), Platform::S_OK);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (!std::filesystem::exists(socket) && std::chrono::steady_clock::now() < deadline && Running())
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    ASSERT_TRUE(Running());
    // The socket may be there a moment before the close-request class is served.
    Platform::HRESULT hr = Platform::E_FAIL;
    while (Platform::Failed(hr = RequestLauncherClose(launcher.pid, launcher.pid)) &&
           std::chrono::steady_clock::now() < deadline && Running())
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_EQ(hr, Platform::S_OK);
    EXPECT_EQ(WaitExit(), 0);
}

} // namespace
