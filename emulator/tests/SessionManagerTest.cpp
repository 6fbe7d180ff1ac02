// The session manager over loopback TCP: link reports, setting and model fan-out, disconnect,
// sessions ending while others are destroyed, the calibration table read once, and the limit
// of sessions.

#include <gtest/gtest.h>
#include <sys/resource.h>

#include <filesystem>
#include <fstream>
#include <mutex>
#include <thread>

#include "EmulatorTestSupport.h"
#include "TestSupport/EmulatorClient.h"
#include "Emulator/SessionManager.h"
#include "TestSupport/ScriptedUi.h"
#include "TestSupport/TempFolder.h"

using namespace EmuTest;
using Emulator::CEmulatorSessionManager;

namespace {

struct LinkLog {
    std::mutex m;
    std::vector<bool> values;
    void Add(bool v)
    {
        std::lock_guard lock(m);
        values.push_back(v);
    }
    std::vector<bool> Values()
    {
        std::lock_guard lock(m);
        return values;
    }
    bool WaitCount(std::size_t n)
    {
        for (int i = 0; i < 500; ++i) {
            if (Values().size() >= n)
                return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return false;
    }
};

std::int16_t Mode16(Client& c)
{
    const auto a = c.Exchange(ParameterFrame(3, 3, {16}, 2));
    return a ? a->status : -1;
}

struct Manager : ::testing::Test {
    LinkLog links;
    std::unique_ptr<CEmulatorSessionManager> manager;

    void SetUp() override
    {
        manager = std::make_unique<CEmulatorSessionManager>(0, kDataDir);
        ASSERT_TRUE(manager->Listening());
        manager->SetDeviceType("Device");
        manager->SetCallbacks({}, {}, {}, [this](bool b) { links.Add(b); });
        // A model for every session, so that no load error box waits for an answer.
        ASSERT_EQ(manager->LoadModel(kDataDir + "/DUT.s2p", 0), 0);
        manager->ThreadStart();
    }
    void TearDown() override { manager.reset(); }
};

} // namespace

TEST_F(Manager, LinkReportsFollowConnections)
{
    Client a, b;
    ASSERT_TRUE(a.Connect(manager->Port()));
    ASSERT_TRUE(links.WaitCount(1));
    ASSERT_TRUE(b.Connect(manager->Port()));
    ASSERT_TRUE(links.WaitCount(2));
    EXPECT_EQ(Mode16(a), 0);
    EXPECT_EQ(Mode16(b), 0);
    a.Close();
    ASSERT_TRUE(links.WaitCount(3));
    b.Close();
    ASSERT_TRUE(links.WaitCount(4));
    EXPECT_EQ(links.Values(), (std::vector<bool>{true, true, true, false}));
    EXPECT_EQ(manager->RunningSessions(), 0);
}

TEST_F(Manager, ErrorAndSettingsReachLiveSessionsOnly)
{
    Client a;
    ASSERT_TRUE(a.Connect(manager->Port()));
    ASSERT_EQ(Mode16(a), 0); // the session is live
    manager->SetError(-32756);
    EXPECT_EQ(Mode16(a), -32756);
    EXPECT_EQ(Mode16(a), 0);
    Client b;
    ASSERT_TRUE(b.Connect(manager->Port()));
    EXPECT_EQ(Mode16(b), 0) << "a session that connects later has no armed error";
}

// A bad file fails even without sessions; the stored model stays, so the next connection
// still gets it.
TEST_F(Manager, FailedModelLoadIsReportedAndKeepsTheStoredModel)
{
    TempFolder dir;
    const std::string bad = dir.path() + "/broken.s2p";
    std::ofstream(bad) << "# Hz S RI R 50\nnot numbers at all\n";
    EXPECT_NE(manager->LoadModel(bad, 0), 0);
    EXPECT_NE(manager->LoadModel(dir.path() + "/missing.s2p", 0), 0);
    Client a;
    ASSERT_TRUE(a.Connect(manager->Port()));
    ASSERT_EQ(Mode16(a), 0);
    const auto run = a.Exchange(RunFrame());
    ASSERT_TRUE(run);
    EXPECT_EQ(run->status, 0);
    // The DUT model's S21 at 10 MHz is far below 1: its exponent is well below -22.
    EXPECT_LT(static_cast<std::int8_t>(run->body[4 * 6 + 3]), -22);
}

TEST_F(Manager, DisconnectAllEndsEveryConnection)
{
    Client a, b;
    ASSERT_TRUE(a.Connect(manager->Port()));
    ASSERT_TRUE(b.Connect(manager->Port()));
    ASSERT_EQ(Mode16(a), 0);
    ASSERT_EQ(Mode16(b), 0);
    manager->DisconnectAll();
    EXPECT_EQ(manager->SessionCount(), 0u);
    EXPECT_TRUE(a.WaitClosed(3000));
    EXPECT_TRUE(b.WaitClosed(3000));
    Client c;
    ASSERT_TRUE(c.Connect(manager->Port()));
    EXPECT_EQ(Mode16(c), 0) << "new connections are served";
}

// Sessions that end on their own while the window destroys all of them: the session-ended
// handler counts running sessions instead of reading the list being destroyed.
TEST_F(Manager, SessionsEndingWhileAllAreDestroyed)
{
    for (int round = 0; round < 5; ++round) {
        std::vector<Client> clients(8);
        for (auto& c : clients)
            ASSERT_TRUE(c.Connect(manager->Port()));
        for (auto& c : clients)
            ASSERT_EQ(Mode16(c), 0);
        std::thread closer([&] {
            for (auto& c : clients)
                c.Close();
        });
        manager->DisconnectAll();
        closer.join();
    }
    for (int i = 0; i < 200 && manager->RunningSessions() != 0; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    EXPECT_EQ(manager->RunningSessions(), 0);
    EXPECT_EQ(manager->SessionCount(), 0u);
    // Every connection reported once when accepted and once when its session ended.
    EXPECT_TRUE(links.WaitCount(5 * 8 * 2));
    EXPECT_EQ(links.Values().size(), 5u * 8 * 2);
}

TEST(ManagerListener, PortInUseIsNotListening)
{
    CEmulatorSessionManager first(0, kDataDir);
    ASSERT_TRUE(first.Listening());
    CEmulatorSessionManager second(first.Port(), kDataDir);
    EXPECT_FALSE(second.Listening());
}

// Without a model every new connection shows the Touchstone error once and is still served.
TEST(ManagerWithoutModel, EachConnectionReportsTheMissingModelAndIsServed)
{
    ScriptedUi ui;
    CEmulatorSessionManager manager(0, kDataDir);
    ASSERT_TRUE(manager.Listening());
    manager.ThreadStart();
    for (int n = 1; n <= 2; ++n) {
        Client c;
        ASSERT_TRUE(c.Connect(manager.Port()));
        ASSERT_TRUE(Platform::PumpUntil([&] { return ui.Texts().size() == std::size_t(n); },
                                        std::chrono::milliseconds(10000)));
        EXPECT_EQ(ui.Texts().back(), "Ошибка при открытии файла Touchstone");
        const auto a = c.Exchange(ParameterFrame(3, 3, {16}, 2));
        ASSERT_TRUE(a);
        EXPECT_EQ(a->status, 0);
    }
    manager.ThreadStop(5000);
}

// The table is read when the loop starts: a session made later reads no file, so a table that
// is gone (or no descriptor left to read it with) costs no connection and does not end the loop.
TEST(ManagerCalibration, TableIsReadOnceWhenTheLoopStarts)
{
    TempFolder dir;
    std::filesystem::copy_file(kDataDir + "/Calibr.prn", dir.path() + "/Calibr.prn");
    CEmulatorSessionManager manager(0, dir.path());
    ASSERT_TRUE(manager.Listening());
    ASSERT_EQ(manager.LoadModel(kDataDir + "/DUT.s2p", 0), 0);
    manager.ThreadStart();
    Client a;
    ASSERT_TRUE(a.Connect(manager.Port()));
    ASSERT_EQ(Mode16(a), 0);
    std::filesystem::remove(dir.path() + "/Calibr.prn");
    for (int n = 0; n < 3; ++n) {
        Client b;
        ASSERT_TRUE(b.Connect(manager.Port()));
        EXPECT_EQ(Mode16(b), 0) << "connection " << n << " after the table went";
    }
    manager.ThreadStop(5000);
}

// Without a table no connection can be served: the first is closed and the failure reported.
TEST(ManagerCalibration, MissingTableRefusesTheConnectionAndIsReported)
{
    ScriptedUi ui;
    TempFolder dir;
    CEmulatorSessionManager manager(0, dir.path());
    ASSERT_TRUE(manager.Listening());
    manager.ThreadStart();
    Client c;
    ASSERT_TRUE(c.Connect(manager.Port()));
    EXPECT_TRUE(c.WaitClosed(10000));
    EXPECT_TRUE(Platform::PumpUntil([&] { return !ui.Texts().empty(); },
                                    std::chrono::milliseconds(10000)));
    EXPECT_EQ(manager.SessionCount(), 0u);
    manager.ThreadStop(5000);
}

// At most the limit of sessions run at once; a connection beyond it is closed at once, and
// connections are served again as soon as a session ended.
TEST(ManagerLimit, ConnectionsBeyondTheLimitAreRefusedUntilASessionEnds)
{
    LinkLog links;
    CEmulatorSessionManager manager(0, kDataDir, 2);
    ASSERT_TRUE(manager.Listening());
    EXPECT_EQ(manager.SessionLimit(), 2);
    manager.SetCallbacks({}, {}, {}, [&](bool b) { links.Add(b); });
    ASSERT_EQ(manager.LoadModel(kDataDir + "/DUT.s2p", 0), 0);
    manager.ThreadStart();
    Client a, b;
    ASSERT_TRUE(a.Connect(manager.Port()));
    ASSERT_TRUE(b.Connect(manager.Port()));
    ASSERT_EQ(Mode16(a), 0);
    ASSERT_EQ(Mode16(b), 0);
    for (int n = 0; n < 3; ++n) {
        Client over;
        ASSERT_TRUE(over.Connect(manager.Port()));
        EXPECT_TRUE(over.WaitClosed(10000)) << "connection " << n << " beyond the limit";
    }
    EXPECT_EQ(links.Values(), (std::vector<bool>{true, true})) << "refused ones are no link";
    a.Close();
    ASSERT_TRUE(links.WaitCount(3));
    Client c;
    ASSERT_TRUE(c.Connect(manager.Port()));
    EXPECT_EQ(Mode16(c), 0) << "served once a session ended";
    EXPECT_EQ(Mode16(b), 0);
    manager.ThreadStop(5000);
}

// The default limit leaves the reserve of the descriptor limit and two descriptors a session.
TEST(ManagerLimit, DefaultLimitFollowsTheDescriptorLimit)
{
    rlimit saved{};
    ASSERT_EQ(::getrlimit(RLIMIT_NOFILE, &saved), 0);
    struct Case {
        rlim_t soft;
        int sessions;
    };
    for (const Case c : {Case{200, 68}, Case{1024, 480}, Case{66, 1}, Case{10, 1}, Case{4096, 1000}}) {
        if (c.soft > saved.rlim_max)
            continue;
        rlimit lowered = saved;
        lowered.rlim_cur = c.soft;
        ASSERT_EQ(::setrlimit(RLIMIT_NOFILE, &lowered), 0);
        const int sessions = CEmulatorSessionManager::SessionLimitForDescriptors();
        ASSERT_EQ(::setrlimit(RLIMIT_NOFILE, &saved), 0);
        EXPECT_EQ(sessions, c.sessions) << "soft limit " << c.soft;
    }
}
