// What a started Launcher inherits of its controlling program: the standard streams only, no
// blocked or ignored signal, and an end (SIGTERM) when the thread that started it ends. A shell
// stands in for the Launcher and reports what it got.

#include <gtest/gtest.h>

#include <fcntl.h>
#include <semaphore.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <thread>

#include "LauncherControl/LauncherControl.h"
#include "TestSupport/TempFolder.h"

using namespace LauncherControl;

namespace {

int WaitChild(pid_t pid)
{
    int status = 0;
    if (::waitpid(pid, &status, 0) != pid)
        return -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

// The hexadecimal mask of a "Sig...:" line of /proc/<pid>/status as the child wrote it.
std::string MaskLine(const std::string& report, const std::string& key)
{
    const std::size_t at = report.find(key + ":");
    if (at == std::string::npos)
        return "missing";
    const std::size_t end = report.find('\n', at);
    std::string value = report.substr(at + key.size() + 1, end - at - key.size() - 1);
    value.erase(0, value.find_first_not_of(" \t"));
    return value;
}

TEST(LauncherStartHygiene, ChildHasOnlyStandardStreamsAndNoBlockedOrIgnoredSignals)
{
    TempFolder folder;
    const std::string report = folder.path() + "/report";
    // A descriptor the controlling program left inheritable, a blocked and an ignored signal.
    const int leaked = ::open("/dev/null", O_RDONLY);
    ASSERT_GE(leaked, 3);
    sigset_t block, old;
    ::sigemptyset(&block);
    ::sigaddset(&block, SIGUSR1);
    ASSERT_EQ(::pthread_sigmask(SIG_BLOCK, &block, &old), 0);
    struct sigaction ignore {}, oldPipe {};
    ignore.sa_handler = SIG_IGN;
    ASSERT_EQ(::sigaction(SIGUSR2, &ignore, &oldPipe), 0);

    // The shell lists its own descriptors and signal masks on its standard output, the report
    // file (no redirection in the shell: it would open descriptors of its own).
    const std::string script = "ls /proc/$$/fd; grep -E '^Sig(Blk|Ign):' /proc/$$/status";
    const int file = ::open(report.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    ASSERT_GE(file, 0);
    const int savedOut = ::dup(1); // inheritable as well
    ::dup2(file, 1);
    const SStartedLauncher started = StartLauncher("/bin/sh", {"-c", script});
    ::dup2(savedOut, 1);
    ::close(savedOut);
    ::close(file);
    ::pthread_sigmask(SIG_SETMASK, &old, nullptr);
    ::sigaction(SIGUSR2, &oldPipe, nullptr);
    ::close(leaked);
    ASSERT_GT(started.pid, 0);
    EXPECT_EQ(WaitChild(started.pid), 0);
    ::sem_unlink(StartupSemaphoreName(started.pid).c_str());

    const std::string text = ReadFile(report);
    EXPECT_EQ(text.substr(0, text.find("Sig")), "0\n1\n2\n") << text;
    EXPECT_EQ(MaskLine(text, "SigBlk"), "0000000000000000") << text;
    EXPECT_EQ(MaskLine(text, "SigIgn"), "0000000000000000") << text;
}

TEST(LauncherStartHygiene, ChildEndsWhenTheStartingThreadEnds)
{
    pid_t pid = -1;
    std::thread starter([&] { pid = StartLauncher("/bin/sleep", {"60"}).pid; });
    starter.join();
    ASSERT_GT(pid, 0);
    ::sem_unlink(StartupSemaphoreName(pid).c_str());
    // Ended by SIGTERM, not after its minute.
    const auto begin = std::chrono::steady_clock::now();
    EXPECT_EQ(WaitChild(pid), 128 + SIGTERM);
    EXPECT_LT(std::chrono::steady_clock::now() - begin, std::chrono::seconds(30));
}

TEST(LauncherStartHygiene, StartWaitEndsWhenAskedToStop)
{
    const SStartedLauncher started = StartLauncher("/bin/sleep", {"60"});
    ASSERT_GT(started.pid, 0);
    ASSERT_TRUE(started.semaphoreCreated);
    int asked = 0;
    EXPECT_EQ(WaitForLauncherStart(started, std::chrono::minutes(2), [&] { return ++asked > 3; }),
              EStartWait::Stopped);
    EXPECT_GT(asked, 3);
    ::kill(started.pid, SIGKILL);
    EXPECT_EQ(WaitChild(started.pid), 128 + SIGKILL);
}

} // namespace
