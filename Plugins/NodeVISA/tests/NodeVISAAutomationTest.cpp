// The VISA node's automation object, reached from this process through the scheme automation
// object served by a second process.
#include <gtest/gtest.h>

#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

#include "Controller/SchemeAutomation.h"
#include "FakeInstrument.h"
#include "FlowCore/DeviceNames.h"
#include "Platform/Automation.h"
#include "PlatformVisa/Visa.h"
#include "VisaLibrary.h"

extern char** environ;

namespace {

using fake::Bytes;
using namespace Platform;

// The condition is tested before the clock, so it is tried at least once even with zero seconds.
bool Eventually(const std::function<bool()>& done, int seconds = 30)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    while (!done()) {
        if (std::chrono::steady_clock::now() > deadline)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return true;
}

// A port on 127.0.0.1 where nobody listens.
int ClosedPort()
{
    // Binding with port 0 lets the system pick a free port, which getsockname reads back. The
    // socket never listens, so connecting to the port is refused.
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address);
    socklen_t length = sizeof address;
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length);
    ::close(fd);
    return ntohs(address.sin_port);
}

// Runs the server program as a child process with a private runtime folder for each test. m_server
// is 0 whenever there is no child left to end.
class VisaObjectProcess : public ::testing::Test {
protected:
    void SetUp() override
    {
        char folder[] = "/tmp/plotara-visa-automation-XXXXXX";
        ASSERT_NE(::mkdtemp(folder), nullptr);
        m_folder = folder;
        // The variable has to be set before the spawn, because the child gets its environment from
        // environ at that moment.
        m_oldRuntime = std::getenv("XDG_RUNTIME_DIR") ? std::getenv("XDG_RUNTIME_DIR") : "";
        ::setenv("XDG_RUNTIME_DIR", m_folder.c_str(), 1);
        m_socket = m_folder + "/visa.sock";
        std::string program = VISA_AUTOMATION_SERVER;
        std::vector<std::string> args{program, m_socket};
        std::vector<char*> argv;
        // argv points into the strings of args, so args must be complete before this loop and stay
        // alive until the spawn; the list has to end with a null pointer.
        for (std::string& a : args)
            argv.push_back(a.data());
        argv.push_back(nullptr);
        ASSERT_EQ(::posix_spawn(&m_server, program.c_str(), nullptr, nullptr, argv.data(), environ), 0);
    }
    void TearDown() override
    {
        // After ServerExit the id is 0 and nothing is signalled. Calling kill with 0 would reach
        // the test's own process group.
        if (m_server > 0) {
            ::kill(m_server, SIGTERM);
            ::waitpid(m_server, nullptr, 0);
        }
        if (m_oldRuntime.empty())
            ::unsetenv("XDG_RUNTIME_DIR");
        else
            ::setenv("XDG_RUNTIME_DIR", m_oldRuntime.c_str(), 1);
        std::error_code ignored;
        std::filesystem::remove_all(m_folder, ignored);
    }
    int ServerExit()
    {
        int status = 0;
        // Clearing m_server first keeps TearDown from signalling a process already reaped. The
        // wait has no time limit, and an end by signal gives -1.
        const pid_t pid = std::exchange(m_server, 0);
        if (::waitpid(pid, &status, 0) != pid || !WIFEXITED(status))
            return -1;
        return WEXITSTATUS(status);
    }

    // Connect through the object: the HRESULT, and the status in `status`.
    static HRESULT Connect(IDispatch* visa, const std::string& address, std::int32_t timeout,
                           std::int32_t& status)
    {
        // The odd starting value shows up in the caller's status if the object never writes its
        // by-reference argument.
        Variant value(std::int32_t(12345));
        const HRESULT hr = InvokeByName(visa, "Connect", InvokeKind::Method,
                                        {Variant(address), Variant::byRef(value), Variant(timeout)});
        status = value.intValue();
        return hr;
    }
    static HRESULT Connected(IDispatch* visa, std::int32_t& connected)
    {
        Variant result;
        const HRESULT hr = InvokeByName(visa, "GetConnected", InvokeKind::Method, {}, &result);
        // -99 marks a call that left no result, as distinct from the 0 of a closed session.
        connected = result.isEmpty() ? -99 : result.boolValue();
        return hr;
    }

    std::string m_folder;
    std::string m_oldRuntime;
    std::string m_socket;
    pid_t m_server = 0;
};

TEST_F(VisaObjectProcess, ConnectsReportsAndEndsWithTheScheme)
{
    fake::Instrument live([](const Bytes& r) { return fake::Echo(r, 0); });
    fake::Instrument refusing([](const Bytes& r) { return fake::Echo(r, FlowCore::OB_PLD_ERROR); });
    fake::Instrument silent([](const Bytes&) { return Bytes(); });

    AutomationClient client;
    HRESULT hr = E_FAIL;
    ASSERT_TRUE(Eventually([&] {
        hr = client.connect(m_socket);
        // Retried just while the server is not up yet; any other result ends the loop at once and
        // is judged by the assertion below.
        return hr != CO_E_SERVER_EXEC_FAILURE;
    }));
    ASSERT_EQ(hr, S_OK);
    Ptr<Controller::ISchemeManager> scheme;
    ASSERT_EQ(client.createInstance(Controller::CLSID_SchemeManager, scheme), S_OK);
    Ptr<IDispatch> visa;
    ASSERT_EQ(scheme->get_Plugin("visa", &visa), S_OK);
    ASSERT_TRUE(visa);

    std::int32_t status = 0, connected = 0;
    // The HRESULT says whether the call itself worked. How the attempt at the device went comes
    // back in status, so the failing attempts below also return S_OK.
    ASSERT_EQ(Connect(visa.get(), live.Address(), 3000, status), S_OK);
    EXPECT_EQ(status, 0);
    ASSERT_EQ(Connected(visa.get(), connected), S_OK);
    EXPECT_EQ(connected, 1);   // 1, not VARIANT_TRUE

    // A device refusing the reset, a port where nobody listens.
    ASSERT_EQ(Connect(visa.get(), refusing.Address(), 3000, status), S_OK);
    EXPECT_EQ(static_cast<std::uint32_t>(status), 0xBFFF0035u);
    const std::string closed = "TCPIP::127.0.0.1::" + std::to_string(ClosedPort()) + "::SOCKET";
    ASSERT_EQ(Connect(visa.get(), closed, 3000, status), S_OK);
    EXPECT_EQ(status, static_cast<std::int32_t>(VI_ERROR_RSRC_NFOUND));

    // A peer that accepts but never answers: the wait ends first; the attempt later.
    ASSERT_EQ(Connect(visa.get(), silent.Address(), 300, status), S_OK);
    EXPECT_EQ(status, static_cast<std::int32_t>(VI_ERROR_TMO));
    // The attempt goes on after Connect has returned. Waiting until the peer sees its connection
    // closed makes sure GetConnected reports the finished attempt.
    ASSERT_TRUE(silent.WaitForClosed(1, 30000));
    ASSERT_EQ(Connected(visa.get(), connected), S_OK);
    EXPECT_EQ(connected, 0);

    // Once the scheme has stopped the object has no node.
    std::ofstream(m_socket + ".stop") << "stop";
    ASSERT_TRUE(Eventually([&] { return std::filesystem::exists(m_socket + ".stopped"); }));
    // The client still holds its reference, so the calls reach the object and fail there with
    // E_POINTER, even for an instrument that is still listening.
    EXPECT_EQ(Connected(visa.get(), connected), E_POINTER);
    EXPECT_EQ(Connect(visa.get(), live.Address(), 100, status), E_POINTER);

    client.disconnect();
    // ServerExit sends no signal, so 0 means the server ended by itself after the client had
    // disconnected.
    EXPECT_EQ(ServerExit(), 0);
}

} // namespace
