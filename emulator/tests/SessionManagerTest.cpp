// The session manager over loopback TCP: link reports, setting and model fan-out, disconnect,
// and sessions ending while others are destroyed.

#include <gtest/gtest.h>

#include <fstream>
#include <mutex>
#include <thread>

#include "TestSupport/EmulatorClient.h"
#include "Emulator/SessionManager.h"
#include "TestSupport/ScriptedUi.h"
#include "TestSupport/TempFolder.h"

using namespace EmuTest;
using Emulator::CEmulatorSessionManager;

namespace {

const std::string kDataDir = PLOTARA_BINARY_DIR "/bin/Data";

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

    std::int16_t Mode16(Client& c)
    {
        const auto a = c.Exchange(ParameterFrame(3, 3, {16}, 2));
        return a ? a->status : -1;
    }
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
