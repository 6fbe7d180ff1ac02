// The product driver with real Launchers: pyvisa (Debian's /usr/bin/python3) opens sessions of
// bin/libObScpiSNA64.so on bin/emulator, each starting the installation's Launcher on K4T, and
// closes them; failures, a killed Launcher and a killed program leave no Launcher behind.

#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "TestSupport/EmulatorClient.h"
#include "TestSupport/Process.h"
#include "TestSupport/TempHome.h"

namespace {

// A home of its own (the Launchers' settings, caches and automation sockets), offscreen Qt, the
// emulator on a free port.
class DriverWithLauncher : public ::testing::Test {
protected:
    DriverWithLauncher()
    {
        std::error_code ec;
        env.set("HOME", home.path().c_str());
        env.set("XDG_CONFIG_HOME", (home.path() + "/config").c_str());
        env.set("XDG_CONFIG_DIRS", (home.path() + "/xdg").c_str());
        env.set("XDG_DATA_HOME", (home.path() + "/data").c_str());
        env.set("XDG_CACHE_HOME", (home.path() + "/cache").c_str());
        std::filesystem::create_directories(home.path() + "/run", ec);
        std::filesystem::permissions(home.path() + "/run", std::filesystem::perms::owner_all, ec);
        env.set("XDG_RUNTIME_DIR", (home.path() + "/run").c_str());
        env.set("QT_QPA_PLATFORM", "offscreen");
        env.set("PLOTARA_UNATTENDED", "1");
        env.set("PLOTARA_VISA_LIBRARY", OBVISA_LIBRARY);
        if (std::string(SCPI_PRELOAD).size() > 0) {
            // The interpreter gets the sanitizer's runtime; the Launchers it starts need none.
            env.set("ASAN_OPTIONS", "detect_leaks=0");
        }
    }
    void SetUp() override { ASSERT_TRUE(emulator.WaitListening(port)) << emulator.Log(); }

    std::vector<std::string> Script(const std::string& mode, std::vector<std::string> more)
    {
        std::vector<std::string> args{"/usr/bin/python3",
                                      PLOTARA_SOURCE_DIR "/scpi_sna/tests/pyvisa_scpi.py", mode,
                                      SCPI_PRODUCT_LIBRARY, std::to_string(port)};
        args.insert(args.end(), more.begin(), more.end());
        return args;
    }

    TempFolder home;
    ScopedEnv env;
    const std::uint16_t port = EmuTest::FreePort();
    EmuTest::Program emulator{EMULATOR_PROGRAM, {"-p", std::to_string(port)},
                              home.path() + "/emulator.log"};
};

// Runs with the sanitizer runtime preloaded into the interpreter only.
RunResult RunPython(const std::vector<std::string>& args)
{
    std::vector<std::string> all = {"/usr/bin/env"};
    if (std::string(SCPI_PRELOAD).size() > 0)
        all.push_back("LD_PRELOAD=" SCPI_PRELOAD);
    all.insert(all.end(), args.begin(), args.end());
    return RunProgram(all);
}

TEST_F(DriverWithLauncher, SessionsStartQueryAndCloseTheirOwnLaunchers)
{
    const RunResult result = RunPython(Script("launcher", {std::to_string(EmuTest::FreePort())}));
    EXPECT_EQ(result.exitCode, 0) << result.out << emulator.Log().substr(0, 4000);
    EXPECT_NE(result.out.find("failures 0\n"), std::string::npos) << result.out;
}

// Parameters, single sweeps and trace data (pyvisa_traces.py): REAL and ASCii answers beside a
// second automation client's reading of the same trace, a memory trace of 10001 values, fifty
// stopped runs with a changed grid, continuous runs and ABORt, *RST.
TEST_F(DriverWithLauncher, TraceDataAndRunsBesideASecondClient)
{
    const RunResult result = RunPython({"/usr/bin/python3",
                                        PLOTARA_SOURCE_DIR "/scpi_sna/tests/pyvisa_traces.py",
                                        SCPI_PRODUCT_LIBRARY, std::to_string(port)});
    EXPECT_EQ(result.exitCode, 0) << result.out << emulator.Log().substr(0, 4000);
    EXPECT_NE(result.out.find("failures 0\n"), std::string::npos) << result.out;
}

// Markers, display formats, the time-domain and smoothing filters, math traces and windows
// (pyvisa_display.py, one interpreter and one session): positions and values checked with numpy
// on the same sweep, and what the display holds read by a second automation client.
TEST_F(DriverWithLauncher, DisplayCommandsReachTheDisplay)
{
    const RunResult result = RunPython({"/usr/bin/python3",
                                        PLOTARA_SOURCE_DIR "/scpi_sna/tests/pyvisa_display.py",
                                        SCPI_PRODUCT_LIBRARY, std::to_string(port)});
    EXPECT_EQ(result.exitCode, 0) << result.out << emulator.Log().substr(0, 4000);
    EXPECT_NE(result.out.find("failures 0\n"), std::string::npos) << result.out;
}

// Channel settings (pyvisa_channels.py, one interpreter and one session per group) against the
// emulator, read back by a second automation client and checked against the emulator's model
// with numpy and scikit-rf: grids per channel, the source level, a power sweep, lists and
// tables, the reference, the frequency offset and the calibration correction; then averaging
// over sweeps and in the instrument.
TEST_F(DriverWithLauncher, ChannelSettingsReachTheEmulator)
{
    const std::string bin = std::filesystem::path(SCPI_PRODUCT_LIBRARY).parent_path().string();
    for (const char* group : {"stimulus", "averaging"}) {
        SCOPED_TRACE(group);
        const RunResult result = RunPython({"/usr/bin/python3",
                                            PLOTARA_SOURCE_DIR "/scpi_sna/tests/pyvisa_channels.py",
                                            SCPI_PRODUCT_LIBRARY, std::to_string(port),
                                            bin + "/Data/DUT.s2p", group});
        EXPECT_EQ(result.exitCode, 0) << result.out << emulator.Log().substr(0, 4000);
        EXPECT_NE(result.out.find("failures 0\n"), std::string::npos) << result.out;
    }
}

// The README's example (scripts/scpi_example.py, run by pyvisa_example.py) against the emulator:
// its sweep against the model (numpy, scikit-rf), a thru calibration written by scikit-rf loaded,
// applied and stored again, the state stored and loaded (xmllint), a Touchstone file through the
// S-parameter page, detector characteristics, and nothing left after the close.
TEST_F(DriverWithLauncher, ReadmeExampleAgainstTheEmulator)
{
    const std::string bin = std::filesystem::path(SCPI_PRODUCT_LIBRARY).parent_path().string();
    const RunResult result =
        RunPython({"/usr/bin/python3", PLOTARA_SOURCE_DIR "/scpi_sna/tests/pyvisa_example.py", bin,
                   std::to_string(port), home.path() + "/files"});
    EXPECT_EQ(result.exitCode, 0) << result.out << emulator.Log().substr(0, 4000);
    EXPECT_NE(result.out.find("failures 0\n"), std::string::npos) << result.out;
}

// A hostile client (pyvisa_hostile.py): 20000 lines made from the command tree with wrong
// suffixes, units and keywords, broken quotes and blocks, overlong headers and random bytes, each
// followed by SYST:ERR?: every error a row of the table or a node's code, the session answering
// throughout, *IDN? right at the end, no message box in the Launcher's log. Its files (MMEMory
// names) go to a folder of the test's home.
TEST_F(DriverWithLauncher, HostileClientGetsErrorsOfTheTable)
{
    namespace fs = std::filesystem;
    const std::string work = home.path() + "/hostile";
    fs::create_directories(work);
    const fs::path before = fs::current_path();
    fs::current_path(work);
    const RunResult result =
        RunPython({"/usr/bin/python3", PLOTARA_SOURCE_DIR "/scpi_sna/tests/pyvisa_hostile.py",
                   SCPI_PRODUCT_LIBRARY, std::to_string(port), "20000"});
    fs::current_path(before);
    EXPECT_EQ(result.exitCode, 0) << result.out << emulator.Log().substr(0, 4000);
    EXPECT_NE(result.out.find("failures 0\n"), std::string::npos) << result.out;
}

// An installation named by the settings whose K4T lacks "ImpulseMsr": the scheme opens, its node
// cannot be bound, the open fails with VI_ERROR_SYSTEM_ERROR and closes its Launcher. The library
// runs from a folder that is no installation.
TEST_F(DriverWithLauncher, AnalyserSchemeWithoutANodeFailsTheOpen)
{
    namespace fs = std::filesystem;
    const std::string bin = fs::path(SCPI_PRODUCT_LIBRARY).parent_path().string();
    const std::string install = home.path() + "/install/";
    fs::create_directories(install + "schemes");
    fs::create_symlink(bin + "/Launcher", install + "Launcher");
    fs::create_symlink(bin + "/schemes/K4T", install + "schemes/K4T");
    std::string scheme = ReadFile(PLOTARA_SOURCE_DIR "/scpi_sna/scheme/K4T.qms");
    for (std::size_t at; (at = scheme.find("\"ImpulseMsr\"")) != std::string::npos;)
        scheme.replace(at, 12, "\"ImpulseGone\"");
    WriteFile(home.path() + "/K4T.qms", scheme);
    ASSERT_EQ(RunProgram({bin + "/plotara-pack-scheme", home.path() + "/K4T.qms",
                          install + "schemes/K4T.qsz"}).exitCode, 0);
    const std::string library = home.path() + "/lib/libObScpiSNA64.so";
    fs::create_directories(home.path() + "/lib");
    fs::copy_file(SCPI_PRODUCT_LIBRARY, library);
    WriteFile(home.path() + "/config/plotara/settings.ini",
              "[SOFTWARE/Microsoft/Windows/CurrentVersion/Uninstall/Plotara K4T_is1]\n"
              "InstallLocation=" + install + "\n");
    env.set("LD_LIBRARY_PATH", bin.c_str());
    std::vector<std::string> args = Script("status", {std::to_string(std::int32_t(0xBFFF0000u))});
    args[3] = library;
    const RunResult result = RunPython(args);
    EXPECT_EQ(result.exitCode, 0) << result.out;
    EXPECT_NE(result.out.find("failures 0\n"), std::string::npos) << result.out;
}

// A scheme named "K4T" in the host program's working folder is not the one driven: the session
// opens the installation's scheme by its full path.
TEST_F(DriverWithLauncher, SchemeInTheWorkingFolderIsNotTaken)
{
    namespace fs = std::filesystem;
    const std::string bin = fs::path(SCPI_PRODUCT_LIBRARY).parent_path().string();
    const std::string work = home.path() + "/work";
    fs::create_directories(work);
    // A decoy without "ImpulseMsr" under every name a bare "K4T" could resolve to.
    std::string scheme = ReadFile(PLOTARA_SOURCE_DIR "/scpi_sna/scheme/K4T.qms");
    for (std::size_t at; (at = scheme.find("\"ImpulseMsr\"")) != std::string::npos;)
        scheme.replace(at, 12, "\"ImpulseGone\"");
    WriteFile(work + "/K4T.qms", scheme);
    ASSERT_EQ(RunProgram({bin + "/plotara-pack-scheme", work + "/K4T.qms", work + "/K4T.qsz"}).exitCode, 0);
    fs::copy_file(work + "/K4T.qsz", work + "/K4T");
    const fs::path before = fs::current_path();
    fs::current_path(work);
    const RunResult result = RunPython(Script("status", {"0"}));
    fs::current_path(before);
    EXPECT_EQ(result.exitCode, 0) << result.out;
    EXPECT_NE(result.out.find("failures 0\n"), std::string::npos) << result.out;
}

bool Gone(pid_t pid)
{
    // Reaped here once the interpreter's children became ours; gone from /proc once reaped.
    ::waitpid(pid, nullptr, WNOHANG);
    return ::kill(pid, 0) != 0 && errno == ESRCH;
}

TEST_F(DriverWithLauncher, AKilledProgramLeavesNoLauncher)
{
    // Orphans of the interpreter become this process's children, so they can be seen to end.
    ASSERT_EQ(::prctl(PR_SET_CHILD_SUBREAPER, 1), 0);
    int out[2];
    ASSERT_EQ(::pipe2(out, O_CLOEXEC), 0);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, out[1], 1);
    std::vector<std::string> args = {"/usr/bin/env"};
    if (std::string(SCPI_PRELOAD).size() > 0)
        args.push_back("LD_PRELOAD=" SCPI_PRELOAD);
    for (const std::string& a : Script("hold", {}))
        args.push_back(a);
    std::vector<char*> argv;
    for (std::string& a : args)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    pid_t python = -1;
    ASSERT_EQ(::posix_spawn(&python, argv[0], &actions, nullptr, argv.data(), environ), 0);
    posix_spawn_file_actions_destroy(&actions);
    ::close(out[1]);
    std::string line;
    char c;
    while (::read(out[0], &c, 1) == 1 && c != '\n')
        line += c;
    std::istringstream words(line);
    std::string word;
    words >> word;
    ASSERT_EQ(word, "pids") << line;
    std::vector<pid_t> launchers;
    for (long pid; words >> pid;)
        launchers.push_back(pid_t(pid));
    ASSERT_EQ(launchers.size(), 2u) << line;
    for (pid_t pid : launchers)
        EXPECT_FALSE(Gone(pid));

    ::kill(python, SIGKILL);
    ::waitpid(python, nullptr, 0);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    bool allGone = false;
    while (!allGone && std::chrono::steady_clock::now() < deadline) {
        allGone = Gone(launchers[0]) && Gone(launchers[1]);
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    EXPECT_TRUE(allGone);
    for (pid_t pid : launchers)
        if (!Gone(pid)) {
            ::kill(pid, SIGKILL);
            ::waitpid(pid, nullptr, 0);
        }
    ::prctl(PR_SET_CHILD_SUBREAPER, 0);
    ::close(out[0]);
}

} // namespace
