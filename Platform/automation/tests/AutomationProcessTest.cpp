// A second process: the test server program, started through the class registry.

#include <gtest/gtest.h>

#include <sys/stat.h>

#include "TestObjects.h"
#include "TestSupport/AutomationRuntime.h"

using namespace Platform;
using namespace AutomationTest;

namespace {

// Drives automation objects in a separate server process, which createInstance starts from the
// record the fixture puts in its registry. The first test follows one server from start to exit: a
// client makes calls, reads an error and receives an event, then a second client checks that the
// first one's objects are gone and tells the server to quit. Its steps build on each other, so
// their order matters. The second test replaces the record with programs that cannot serve.
class AutomationProcess : public RuntimeDirTest {
protected:
    void SetUp() override
    {
        RuntimeDirTest::SetUp();
        m_registry.registerLocalServer(kRootClsid, kRootProgId, AUTOMATION_TEST_SERVER,
                                       {"--idle-exit-ms", "5000"});
    }
    ClassRegistry m_registry;
};

// Uses lstat, so a symbolic link counts as existing even when its target is gone.
bool Exists(const std::string& path)
{
    struct stat st{};
    return ::lstat(path.c_str(), &st) == 0;
}

} // namespace

TEST_F(AutomationProcess, ServerProgramServesCallsEventsAndReleasesEverything)
{
    std::string link;
    ASSERT_EQ(ClassSocketPath(kRootClsid, link), S_OK);
    // Shows that no server offers the class yet, so the link found after createInstance comes from
    // the program it started.
    ASSERT_FALSE(Exists(link));
    {
        Ptr<ITestRoot> root;
        ASSERT_EQ(m_registry.createInstance(kRootProgId, root), S_OK);  // starts the program
        ASSERT_TRUE(Exists(link));

        ASSERT_EQ(root->put_Name("other process"), S_OK);
        std::string name;
        ASSERT_EQ(root->get_Name(&name), S_OK);
        EXPECT_EQ(name, "other process");
        double sum = 0;
        ASSERT_EQ(root->Add(2, 3, &sum), S_OK);
        EXPECT_EQ(sum, 5);

        Ptr<IDispatch> child;
        ASSERT_EQ(root->get_Child("a", &child), S_OK);
        Ptr<ITestChild> typedChild;
        ASSERT_EQ(Query(child, typedChild), S_OK);
        std::int32_t reply = 0;
        ASSERT_EQ(typedChild->Ping(1, &reply), S_OK);
        EXPECT_EQ(reply, 2);

        EXPECT_EQ(root->Fail("in the server"), DISP_E_EXCEPTION);
        ErrorInfo error;
        ASSERT_TRUE(GetErrorInfo(error));
        EXPECT_EQ(error, (ErrorInfo{ITestRoot::iid, kRootProgId, "in the server"}));

        // An event arrives while this thread is blocked in the call that fires it.
        Ptr<IConnectionPointContainer> points;
        ASSERT_EQ(Query(root, points), S_OK);
        Ptr<RecordingSink> sink = MakeObject<RecordingSink>(folder() + "/ack");
        std::uint32_t cookie = 0;
        ASSERT_EQ(points->Advise(ITestEvents::iid, sink->dispatch(), &cookie), S_OK);
        VARIANT_BOOL acknowledged = VARIANT_FALSE;
        ASSERT_EQ(root->FireAndWait(11, folder() + "/ack", 10000, &acknowledged), S_OK);
        EXPECT_EQ(acknowledged, VARIANT_TRUE);
        EXPECT_EQ(sink->received(), std::vector<std::int32_t>{11});

        std::int32_t live = 0;
        // The sink is not in this count, because it lives in the client's process.
        ASSERT_EQ(root->get_LiveObjects(&live), S_OK);
        EXPECT_EQ(live, 2);  // the root and its child
        // Leaving the scope drops every proxy: the connection closes with the sink connected.
    }

    // A new client of the same server: the first one's objects are all gone.
    Ptr<ITestRoot> second;
    ASSERT_EQ(m_registry.createInstance(kRootClsid, second), S_OK);
    std::int32_t live = 0;
    // The server handles the closed connection in its own time, hence the polling; the 1 left is
    // the second client's own root.
    EXPECT_TRUE(Eventually([&] { return Succeeded(second->get_LiveObjects(&live)) && live == 1; })) << live;

    ASSERT_EQ(second->Quit(), S_OK);
    // Quit is answered while the server still runs, so its effects are polled too.
    EXPECT_TRUE(Eventually([&] { return !Exists(link); }));
    std::string name;
    EXPECT_TRUE(Eventually([&] { return second->get_Name(&name) == RPC_E_DISCONNECTED; }));
}

TEST_F(AutomationProcess, ServerThatCannotStartFails)
{
    Ptr<ITestRoot> root;
    // Registering the class again has to replace the record from SetUp, or the working server
    // would start.
    m_registry.registerLocalServer(kRootClsid, kRootProgId, folder() + "/no-such-program");
    EXPECT_EQ(m_registry.createInstance(kRootClsid, root), CO_E_SERVER_EXEC_FAILURE);
    // Unlike the missing program, this one does start, but it exits at once without serving.
    m_registry.registerLocalServer(kRootClsid, kRootProgId, "/bin/false");
    EXPECT_EQ(m_registry.createInstance(kRootClsid, root), CO_E_SERVER_EXEC_FAILURE);
    EXPECT_FALSE(root);
}
