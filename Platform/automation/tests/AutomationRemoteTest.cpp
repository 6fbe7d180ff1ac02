// Objects served over the socket by a server in this process (its UI thread is a thread of the
// test): calls, object references, events, errors, disconnection, refused peers, bad messages.

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include "TestObjects.h"
#include "TestSupport.h"

using namespace Platform;
using namespace AutomationTest;

namespace {

class AutomationRemote : public RuntimeDirTest {
protected:
    void SetUp() override
    {
        RuntimeDirTest::SetUp();
        m_ui = std::make_unique<UiThread>();
        m_server = std::make_unique<AutomationServer>();
        ASSERT_EQ(m_server->registerClass(kRootClsid, RootFactory()), S_OK);
        ASSERT_EQ(m_server->start(), S_OK);
    }
    void TearDown() override
    {
        m_server.reset();
        m_ui.reset();
        RuntimeDirTest::TearDown();
    }
    AutomationServer& server() { return *m_server; }

    void connect(AutomationClient& client, Ptr<ITestRoot>& root)
    {
        ASSERT_EQ(client.connect(server().socketPath()), S_OK);
        ASSERT_EQ(client.createInstance(kRootClsid, root), S_OK);
        ASSERT_TRUE(root);
    }

    std::unique_ptr<UiThread> m_ui;
    std::unique_ptr<AutomationServer> m_server;
};

// A raw connection that speaks the protocol by hand.
int RawConnect(const std::string& path)
{
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    path.copy(addr.sun_path, path.size());
    if (::connect(fd, reinterpret_cast<const sockaddr*>(&addr), sizeof addr) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

void RawSend(int fd, const std::string& bytes)
{
    ASSERT_EQ(::send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL), ssize_t(bytes.size()));
}

// Reads until the server closes; the bytes it sent.
std::string ReadToEnd(int fd)
{
    std::string all;
    char buf[4096];
    for (;;) {
        const ssize_t n = ::recv(fd, buf, sizeof buf, 0);
        if (n <= 0)
            return all;
        all.append(buf, std::size_t(n));
    }
}

std::string Frame(std::string body)
{
    std::string f(4, '\0');
    const std::uint32_t n = std::uint32_t(body.size());
    for (int i = 0; i < 4; ++i)
        f[i] = char((n >> (8 * i)) & 0xFF);
    return f + body;
}

const std::string kHello = Frame(std::string("\x01\x50\x4C\x41\x55\x01\x00", 7));

} // namespace

TEST_F(AutomationRemote, CallsGetPutMethodAndObjectReferences)
{
    AutomationClient client;
    Ptr<ITestRoot> root;
    connect(client, root);

    ASSERT_EQ(root->put_Name("remote"), S_OK);
    std::string name;
    ASSERT_EQ(root->get_Name(&name), S_OK);
    EXPECT_EQ(name, "remote");
    std::int32_t count = 0;
    ASSERT_EQ(root->get_Count(&count), S_OK);
    EXPECT_EQ(count, 1);
    double sum = 0;
    ASSERT_EQ(root->Add(1.5, 2, &sum), S_OK);
    EXPECT_EQ(sum, 3.5);
    std::int32_t a = 1, b = 2;
    ASSERT_EQ(root->Swap(&a, &b), S_OK);
    EXPECT_EQ(a, 2);
    EXPECT_EQ(b, 1);
    std::vector<double> scaled;
    ASSERT_EQ(root->Scale({1, -2, 0.25}, 4, &scaled), S_OK);
    EXPECT_EQ(scaled, (std::vector<double>{4, -8, 1}));
    ASSERT_EQ(root->put_Flag(1), S_OK);
    VARIANT_BOOL flag = 0;
    ASSERT_EQ(root->get_Flag(&flag), S_OK);
    EXPECT_EQ(flag, 1);

    // Every kind of value makes the round trip unchanged.
    const Variant all(std::vector<Variant>{Variant(), Variant::fromVariantBool(VARIANT_TRUE), Variant(std::int32_t(-7)),
                                           Variant(1e-300), Variant("Привет"), Variant(std::vector<double>{1.5}),
                                           Variant(std::vector<Variant>{Variant("nested")}), Variant(Ptr<IDispatch>())});
    Variant back;
    ASSERT_EQ(root->Echo(all, &back), S_OK);
    EXPECT_EQ(back, all) << DescribeVariant(back);

    // By name: the name is looked up by the server.
    Variant result;
    ASSERT_EQ(InvokeByName(root.get(), "NAME", InvokeKind::Get, {}, &result), S_OK);
    EXPECT_EQ(result, Variant("remote"));
    EXPECT_EQ(InvokeByName(root.get(), "Nothing", InvokeKind::Get, {}, &result), DISP_E_UNKNOWNNAME);

    // An object reference arrives as a proxy; asked twice, the same proxy.
    Ptr<IDispatch> child, same;
    ASSERT_EQ(root->get_Child("a", &child), S_OK);
    ASSERT_EQ(root->get_Child("a", &same), S_OK);
    EXPECT_EQ(child, same);
    Ptr<ITestChild> typedChild;
    ASSERT_EQ(Query(child, typedChild), S_OK);
    std::int32_t reply = 0;
    ASSERT_EQ(typedChild->Ping(9, &reply), S_OK);
    EXPECT_EQ(reply, 10);
    ASSERT_EQ(typedChild->get_Name(&name), S_OK);
    EXPECT_EQ(name, "a");
    // Sent back, the server's own object comes back as the same proxy.
    ASSERT_EQ(root->Echo(Variant(child), &back), S_OK);
    EXPECT_EQ(back.objectValue(), child);
    EXPECT_EQ(server().exportedObjectCount(), 2u);

    // Dropping the proxies gives the server's object back.
    same.reset();
    back = Variant();
    typedChild.reset();
    child.reset();
    EXPECT_TRUE(Eventually([&] { return server().exportedObjectCount() == 1; }));
}

TEST_F(AutomationRemote, ErrorsAndInterfacesAcrossTheConnection)
{
    AutomationClient client;
    Ptr<ITestRoot> root;
    connect(client, root);

    EXPECT_EQ(root->Fail("remote failure"), DISP_E_EXCEPTION);
    ErrorInfo error;
    ASSERT_TRUE(GetErrorInfo(error));
    EXPECT_EQ(error, (ErrorInfo{ITestRoot::iid, kRootProgId, "remote failure"}));

    std::vector<Variant> args{Variant("via invoke")};
    ErrorInfo invokeError;
    EXPECT_EQ(root->Invoke(9, Guid{}, InvokeKind::Method, args, nullptr, &invokeError), DISP_E_EXCEPTION);
    EXPECT_EQ(invokeError.description, "via invoke");

    Ptr<IDispatch> child;
    EXPECT_EQ(root->get_Child("zz", &child), E_INVALIDARG);
    EXPECT_EQ(root->get_Child("", &child), E_NOTIMPL);
    EXPECT_FALSE(child);
    EXPECT_FALSE(GetErrorInfo(error));
    std::vector<Variant> tooMany{Variant(1.0), Variant(2.0), Variant(3.0)};
    EXPECT_EQ(root->Invoke(3, Guid{}, InvokeKind::Method, tooMany, nullptr, nullptr), DISP_E_BADPARAMCOUNT);

    Ptr<ITestChild> wrong;
    EXPECT_EQ(Query(root, wrong), E_NOINTERFACE);
    Ptr<IConnectionPointContainer> points;
    EXPECT_EQ(Query(root, points), S_OK);
    Ptr<ITestChild> noClass;
    EXPECT_EQ(client.createInstance(ITestChild::iid, noClass), REGDB_E_CLASSNOTREG);
}

TEST_F(AutomationRemote, EventsReachTheClientWhileItIsBlockedInACall)
{
    AutomationClient client;
    Ptr<ITestRoot> root;
    connect(client, root);
    Ptr<IConnectionPointContainer> points;
    ASSERT_EQ(Query(root, points), S_OK);

    const std::string ack = folder() + "/ack";
    Ptr<RecordingSink> first = MakeObject<RecordingSink>(ack);
    Ptr<RecordingSink> second = MakeObject<RecordingSink>();
    Ptr<RecordingSink> third = MakeObject<RecordingSink>();
    std::uint32_t c1 = 0, c2 = 0, c3 = 0;
    ASSERT_EQ(points->Advise(ITestEvents::iid, first->dispatch(), &c1), S_OK);
    ASSERT_EQ(points->Advise(ITestEvents::iid, second->dispatch(), &c2), S_OK);
    EXPECT_EQ(points->Advise(ITestEvents::iid, third->dispatch(), &c3), CONNECT_E_ADVISELIMIT);

    // The server waits inside the call until the sink has run: only a client that receives
    // events while blocked gets VARIANT_TRUE.
    VARIANT_BOOL acknowledged = VARIANT_FALSE;
    ASSERT_EQ(root->FireAndWait(3, ack, 10000, &acknowledged), S_OK);
    EXPECT_EQ(acknowledged, VARIANT_TRUE);

    ASSERT_EQ(points->Unadvise(ITestEvents::iid, c1), S_OK);
    EXPECT_EQ(points->Unadvise(ITestEvents::iid, c1), CONNECT_E_NOCONNECTION);
    ASSERT_EQ(root->Fire(4), S_OK);
    std::vector<std::int32_t> got;
    ASSERT_TRUE(second->waitFor(2, got));
    EXPECT_EQ(got, (std::vector<std::int32_t>{3, 4}));
    // Events run in order on one thread: the disconnected sink would have had its turn first.
    EXPECT_EQ(first->received(), std::vector<std::int32_t>{3});
    EXPECT_TRUE(third->received().empty());
    // The disconnected sink is given back to the client.
    EXPECT_TRUE(Eventually([&] {
        const std::uint32_t refs = first->AddRef();
        first->Release();
        return refs == 2;  // ours and the one just taken
    }));
}

namespace {
// A sink that answers an event with a call to the server, as a controlling program does.
class CallingSink final : public DispatchObject<ITestEvents> {
public:
    explicit CallingSink(Ptr<ITestRoot> root) : m_root(std::move(root)) {}
    HRESULT Notify(std::int32_t index) override
    {
        const HRESULT hr = m_root->put_Name("event " + std::to_string(index));
        std::lock_guard lock(m_mutex);
        m_result = hr;
        m_done = true;
        m_cv.notify_all();
        return S_OK;
    }
    HRESULT wait()
    {
        std::unique_lock lock(m_mutex);
        m_cv.wait_for(lock, std::chrono::seconds(20), [&] { return m_done; });
        return m_done ? m_result : E_FAIL;
    }

private:
    Ptr<ITestRoot> m_root;
    std::mutex m_mutex;
    std::condition_variable m_cv;
    bool m_done = false;
    HRESULT m_result = E_FAIL;
};
} // namespace

TEST_F(AutomationRemote, SinkMayCallTheServerFromAnEvent)
{
    AutomationClient client;
    Ptr<ITestRoot> root;
    connect(client, root);
    Ptr<IConnectionPointContainer> points;
    ASSERT_EQ(Query(root, points), S_OK);
    Ptr<CallingSink> sink = MakeObject<CallingSink>(root);
    std::uint32_t cookie = 0;
    ASSERT_EQ(points->Advise(ITestEvents::iid, sink->dispatch(), &cookie), S_OK);
    ASSERT_EQ(root->Fire(8), S_OK);
    EXPECT_EQ(sink->wait(), S_OK);
    std::string name;
    ASSERT_EQ(root->get_Name(&name), S_OK);
    EXPECT_EQ(name, "event 8");
    // The sink holds a proxy: disconnecting breaks the circle.
    client.disconnect();
}

TEST_F(AutomationRemote, DisconnectReleasesEverythingTheClientHeld)
{
    const int before = LiveObjects();
    AutomationClient client;
    Ptr<ITestRoot> root;
    connect(client, root);
    Ptr<IDispatch> child;
    ASSERT_EQ(root->get_Child("b", &child), S_OK);
    Ptr<IConnectionPointContainer> points;
    ASSERT_EQ(Query(root, points), S_OK);
    Ptr<RecordingSink> sink = MakeObject<RecordingSink>();
    std::uint32_t cookie = 0;
    ASSERT_EQ(points->Advise(ITestEvents::iid, sink->dispatch(), &cookie), S_OK);
    EXPECT_EQ(server().exportedObjectCount(), 2u);
    EXPECT_EQ(LiveObjects(), before + 3);  // root, child, sink

    client.disconnect();
    EXPECT_TRUE(Eventually([&] { return server().connectionCount() == 0; }));
    EXPECT_EQ(server().exportedObjectCount(), 0u);
    EXPECT_TRUE(Eventually([&] { return LiveObjects() == before + 1; }));  // only the client's sink
    // The client's proxies are cut off.
    std::string name;
    EXPECT_EQ(root->get_Name(&name), RPC_E_DISCONNECTED);
    EXPECT_EQ(points->Unadvise(ITestEvents::iid, cookie), RPC_E_DISCONNECTED);
    EXPECT_FALSE(client.isConnected());
}

TEST_F(AutomationRemote, ConnectionLastsWhileProxiesLive)
{
    const int before = LiveObjects();
    Ptr<ITestRoot> root;
    {
        AutomationClient client;
        connect(client, root);
    }
    std::int32_t live = 0;
    ASSERT_EQ(root->get_LiveObjects(&live), S_OK);
    EXPECT_EQ(live, before + 1);
    EXPECT_EQ(server().connectionCount(), 1u);
    root.reset();
    EXPECT_TRUE(Eventually([&] { return server().connectionCount() == 0; }));
    EXPECT_TRUE(Eventually([&] { return LiveObjects() == before; }));
}

TEST_F(AutomationRemote, StoppedServerReleasesItsObjects)
{
    const int before = LiveObjects();
    AutomationClient client;
    Ptr<ITestRoot> root;
    connect(client, root);
    m_server->stop();
    EXPECT_EQ(LiveObjects(), before);
    std::string name;
    EXPECT_TRUE(Eventually([&] { return root->get_Name(&name) == RPC_E_DISCONNECTED; }));
    struct stat st{};
    EXPECT_NE(::stat(server().socketPath().c_str(), &st), 0);
}

TEST_F(AutomationRemote, PeerOfAnotherUserIsRefused)
{
    struct Case {
        uid_t peer;
        bool allowed;
    };
    const uid_t self = ::geteuid();
    for (Case c : {Case{self, true}, Case{self + 1, false}, Case{0, self == 0}}) {
        PeerCredentials peer;
        peer.uid = c.peer;
        EXPECT_EQ(PeerAllowed(peer, self), c.allowed) << c.peer;
    }

    AutomationServer::Options options;
    options.socketPath = folder() + "/other-user.sock";
    options.credentials = [](int fd, PeerCredentials& peer) {
        if (!ReadPeerCredentials(fd, peer))
            return false;
        peer.uid += 1;  // as if another user connected
        return true;
    };
    AutomationServer other(options);
    ASSERT_EQ(other.registerClass(kRootClsid, RootFactory()), S_OK);
    ASSERT_EQ(other.start(), S_OK);
    AutomationClient client;
    EXPECT_EQ(client.connect(other.socketPath()), E_ACCESSDENIED);
    EXPECT_FALSE(client.isConnected());
    EXPECT_EQ(other.refusedCount(), 1u);
    EXPECT_EQ(other.connectionCount(), 0u);
    other.stop();
}

TEST_F(AutomationRemote, MalformedOrOverSizeMessageClosesOnlyThatConnection)
{
    AutomationClient client;
    Ptr<ITestRoot> root;
    connect(client, root);

    struct Case {
        const char* what;
        std::string bytes;
    };
    const Case cases[] = {
        {"unknown message", kHello + Frame("\x2A")},
        {"over-size frame", kHello + std::string("\xFF\xFF\xFF\x7F", 4) + std::string(1000, 'x')},
        {"no hello", Frame(std::string("\x05\x01\x00\x00\x00", 5))},
    };
    for (const Case& c : cases) {
        const int fd = RawConnect(server().socketPath());
        ASSERT_GE(fd, 0);
        RawSend(fd, c.bytes);
        ReadToEnd(fd);  // returns once the server closed the connection
        ::close(fd);
        std::string name;
        EXPECT_EQ(root->get_Name(&name), S_OK) << c.what;
    }
    EXPECT_TRUE(Eventually([&] { return server().connectionCount() == 1; }));
}

TEST_F(AutomationRemote, SocketAndFolderArePrivate)
{
    struct stat st{};
    ASSERT_EQ(::lstat(server().socketPath().c_str(), &st), 0);
    EXPECT_TRUE(S_ISSOCK(st.st_mode));
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    std::string dir;
    ASSERT_EQ(AutomationRuntimeDir(dir), S_OK);
    EXPECT_EQ(dir, folder() + "/plotara");
    ASSERT_EQ(::lstat(dir.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);
    // The class's name leads to this server.
    std::string link;
    ASSERT_EQ(ClassSocketPath(kRootClsid, link), S_OK);
    AutomationClient client;
    Ptr<ITestRoot> viaClass;
    ASSERT_EQ(client.connect(link), S_OK);
    EXPECT_EQ(client.createInstance(kRootClsid, viaClass), S_OK);
    server().revokeClass(kRootClsid);
    EXPECT_NE(::lstat(link.c_str(), &st), 0);

    // A runtime folder that is a planted link, or open to others, is refused.
    const std::string planted = folder() + "/planted";
    ASSERT_EQ(::mkdir(planted.c_str(), 0700), 0);
    ASSERT_EQ(::symlink(folder().c_str(), (planted + "/plotara").c_str()), 0);
    const std::string open = folder() + "/open";
    ASSERT_EQ(::mkdir(open.c_str(), 0700), 0);
    ASSERT_EQ(::mkdir((open + "/plotara").c_str(), 0700), 0);
    ASSERT_EQ(::chmod((open + "/plotara").c_str(), 0755), 0);
    for (const std::string& base : {planted, open}) {
        ::setenv("XDG_RUNTIME_DIR", base.c_str(), 1);
        EXPECT_EQ(AutomationRuntimeDir(dir), E_ACCESSDENIED) << base;
    }
    ::setenv("XDG_RUNTIME_DIR", folder().c_str(), 1);
}
