// The scheme automation object seen from another process: this program is the client of the
// test server program.

#include <gtest/gtest.h>

#include <spawn.h>
#include <sys/wait.h>

#include "Controller/SchemeAutomation.h"
#include "TestObjects.h"
#include "TestSupport/AutomationRuntime.h"

extern char** environ;

using namespace Platform;
using namespace Controller;
using namespace AutomationTest;

namespace {

class SchemeObjectProcess : public RuntimeDirTest {
protected:
    void SetUp() override
    {
        RuntimeDirTest::SetUp();
        m_socket = folder() + "/scheme.sock";
        std::string program = SCHEME_AUTOMATION_SERVER;
        std::vector<std::string> args{program, m_socket, "--idle-exit-ms", "20000"};
        std::vector<char*> argv;
        for (std::string& a : args)
            argv.push_back(a.data());
        argv.push_back(nullptr);
        ASSERT_EQ(::posix_spawn(&m_server, program.c_str(), nullptr, nullptr, argv.data(), environ), 0);
    }
    void TearDown() override
    {
        if (m_server > 0) {
            ::kill(m_server, SIGTERM);
            ::waitpid(m_server, nullptr, 0);
        }
        RuntimeDirTest::TearDown();
    }
    // Connects once the server listens.
    HRESULT connect(AutomationClient& client)
    {
        HRESULT hr = E_FAIL;
        Eventually([&] {
            hr = client.connect(m_socket);
            return hr != CO_E_SERVER_EXEC_FAILURE;
        });
        return hr;
    }
    // The server's exit status once it ended (-1 when it did not end normally).
    int serverExit()
    {
        int status = 0;
        const pid_t pid = std::exchange(m_server, 0);
        if (::waitpid(pid, &status, 0) != pid || !WIFEXITED(status))
            return -1;
        return WEXITSTATUS(status);
    }

    std::string m_socket;
    pid_t m_server = 0;
};

} // namespace

TEST_F(SchemeObjectProcess, ClientReachesSchemeAndNodeObjectsAndServerReleasesAll)
{
    AutomationClient client;
    ASSERT_EQ(connect(client), S_OK);

    Ptr<ISchemeManager> scheme;
    ASSERT_EQ(client.createInstance(CLSID_SchemeManager, scheme), S_OK);
    std::string description;
    ASSERT_EQ(scheme->get_Description(&description), S_OK);
    EXPECT_EQ(description, "Схема измерения");
    std::int32_t version = 0;
    ASSERT_EQ(scheme->get_Version(&version), S_OK);
    EXPECT_EQ(version, 12);
    Variant byName;
    ASSERT_EQ(InvokeByName(scheme.get(), "version", InvokeKind::Get, {}, &byName), S_OK);
    EXPECT_EQ(byName, Variant(std::int32_t(12)));

    // Failure answers cross the process boundary unchanged.
    Ptr<IDispatch> none;
    EXPECT_EQ(scheme->get_Plugin("Missing", &none), E_INVALIDARG);
    EXPECT_EQ(scheme->get_Plugin("Plain", &none), E_NOTIMPL);
    ClearErrorInfo();
    EXPECT_EQ(scheme->get_Plugin("Broken", &none), DISP_E_EXCEPTION);
    ErrorInfo error;
    ASSERT_TRUE(GetErrorInfo(error));
    EXPECT_EQ(error, (ErrorInfo{ISchemeManager::iid, kSchemeManagerProgId, "no access to node Broken"}));
    EXPECT_FALSE(none);

    // The node's object arrives as a proxy of its own typed interface.
    Ptr<IDispatch> node;
    ASSERT_EQ(scheme->get_Plugin("Node A", &node), S_OK);
    Ptr<ITestRoot> root;
    ASSERT_EQ(Query(node, root), S_OK);
    double sum = 0;
    ASSERT_EQ(root->Add(20, 22, &sum), S_OK);
    EXPECT_EQ(sum, 42);
    Ptr<IDispatch> again;
    ASSERT_EQ(scheme->get_Plugin("Node A", &again), S_OK);
    std::string name;
    ASSERT_EQ(root->put_Name("seen from outside"), S_OK);
    Variant sameName;
    ASSERT_EQ(InvokeByName(again.get(), "Name", InvokeKind::Get, {}, &sameName), S_OK);
    EXPECT_EQ(sameName, Variant("seen from outside"));

    // An event from the node's object arrives while this thread waits in the call firing it: the
    // server's call only returns once the sink has acknowledged the event.
    Ptr<IConnectionPointContainer> points;
    ASSERT_EQ(Query(root, points), S_OK);
    const std::string ack = folder() + "/ack";
    Ptr<RecordingSink> sink = MakeObject<RecordingSink>(ack);
    std::uint32_t cookie = 0;
    ASSERT_EQ(points->Advise(ITestEvents::iid, sink->dispatch(), &cookie), S_OK);
    VARIANT_BOOL acknowledged = VARIANT_FALSE;
    ASSERT_EQ(root->FireAndWait(5, ack, 10000, &acknowledged), S_OK);
    EXPECT_EQ(acknowledged, VARIANT_TRUE);
    EXPECT_EQ(sink->received(), std::vector<std::int32_t>{5});

    // Disconnecting with proxies and the sink still held: the server releases them all and ends.
    client.disconnect();
    EXPECT_EQ(scheme->get_Version(&version), RPC_E_DISCONNECTED);
    EXPECT_EQ(serverExit(), 0);
}
