// Objects served over the socket by a server in this process (its UI thread is a thread of the
// test): calls, object references, events, errors, disconnection, refused peers, bad messages.

#include <gtest/gtest.h>

#include <dlfcn.h>
#include <fcntl.h>
#include <future>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include "TestObjects.h"
#include "TestSupport/AutomationRuntime.h"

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

// Little-endian message body.
struct Body {
    std::string bytes;
    Body& u8(std::uint8_t v)
    {
        bytes.push_back(char(v));
        return *this;
    }
    Body& le(std::uint64_t v, int n)
    {
        for (int i = 0; i < n; ++i)
            bytes.push_back(char((v >> (8 * i)) & 0xFF));
        return *this;
    }
    Body& guid(const Guid& g)
    {
        le(g.data1, 4).le(g.data2, 2).le(g.data3, 2);
        for (auto b : g.data4)
            u8(b);
        return *this;
    }
};

// One frame body from the server (blocking).
std::string ReadBody(int fd)
{
    auto readExactly = [fd](std::size_t n) {
        std::string s(n, '\0');
        std::size_t done = 0;
        while (done < n) {
            const ssize_t r = ::recv(fd, s.data() + done, n - done, 0);
            if (r <= 0)
                return std::string();
            done += std::size_t(r);
        }
        return s;
    };
    const std::string length = readExactly(4);
    if (length.size() != 4)
        return {};
    std::uint32_t n = 0;
    for (int i = 0; i < 4; ++i)
        n |= std::uint32_t(std::uint8_t(length[i])) << (8 * i);
    return readExactly(n);
}

// Sends, ignoring failure: the server may already have dropped the connection.
void SendAnyway(int fd, const std::string& bytes)
{
    std::size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::send(fd, bytes.data() + done, bytes.size() - done, MSG_NOSIGNAL);
        if (n <= 0)
            return;
        done += std::size_t(n);
    }
}

// A client speaking the protocol by hand that makes its root object's name `nameSize` bytes
// long, asks for it `gets` times and then reads nothing more. Returns the socket.
int StalledClient(const std::string& path, std::size_t nameSize, int gets)
{
    const int fd = RawConnect(path);
    if (fd < 0)
        return -1;
    RawSend(fd, kHello);
    ReadBody(fd);
    RawSend(fd, Frame(Body().u8(2).le(1, 4).guid(kRootClsid).guid(ITestRoot::iid).bytes));
    const std::string created = ReadBody(fd);
    // REPLY: type, call, hresult, then the object: Object type, owner, handle.
    EXPECT_EQ(created.size(), 1u + 4 + 4 + 1 + 1 + 8 + 4 + 1);
    std::uint64_t root = 0;
    for (int i = 0; i < 8 && created.size() >= 19; ++i)
        root |= std::uint64_t(std::uint8_t(created[11 + i])) << (8 * i);
    // put Name (DISPID 1, kind 4) with one string argument.
    Body put;
    put.u8(5).le(2, 4).le(root, 8).guid(Guid{}).le(1, 4).u8(4).le(1, 4).u8(0).u8(4).le(nameSize, 4);
    RawSend(fd, Frame(put.bytes + std::string(nameSize, 'n')));
    ReadBody(fd);
    std::string requests;
    for (int i = 0; i < gets; ++i)
        requests += Frame(Body().u8(5).le(3 + i, 4).le(root, 8).guid(Guid{}).le(1, 4).u8(2).le(0, 4).bytes);
    SendAnyway(fd, requests);
    return fd;
}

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

TEST_F(AutomationRemote, InterfaceTheServerConfirmedIsAskedForOncePerProxy)
{
    AutomationClient client;
    Ptr<ITestRoot> root;
    connect(client, root);
    Ptr<IDispatch> child;
    ASSERT_EQ(root->get_Child("a", &child), S_OK);

    int before = ChildQueries();
    for (int i = 0; i < 3; ++i) {
        Ptr<ITestChild> typed;
        ASSERT_EQ(Query(child, typed), S_OK);
        ASSERT_TRUE(typed);
        std::int32_t reply = 0;
        ASSERT_EQ(typed->Ping(i, &reply), S_OK);
        EXPECT_EQ(reply, i + 1);
    }
    EXPECT_EQ(ChildQueries() - before, 1);

    // A refusal is not kept: each request goes to the server and is refused again.
    before = ChildQueries();
    for (int i = 0; i < 2; ++i) {
        Ptr<ITestRoot> wrong;
        EXPECT_EQ(Query(child, wrong), E_NOINTERFACE);
        EXPECT_FALSE(wrong);
    }
    EXPECT_EQ(ChildQueries() - before, 2);

    // A new proxy (the old one gone with every reference) asks again.
    child.reset();
    EXPECT_TRUE(Eventually([&] { return server().exportedObjectCount() == 1; }));
    ASSERT_EQ(root->get_Child("a", &child), S_OK);
    before = ChildQueries();
    Ptr<ITestChild> typed;
    ASSERT_EQ(Query(child, typed), S_OK);
    EXPECT_EQ(ChildQueries() - before, 1);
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

// Whether the library is in the process (known to the loader).
bool Loaded(const char* path)
{
    void* handle = ::dlopen(path, RTLD_LAZY | RTLD_NOLOAD);
    if (handle)
        ::dlclose(handle);
    return handle != nullptr;
}

TEST_F(AutomationRemote, ObjectOfAnUnloadedLibraryStillAnswersItsClient)
{
    using MakeFunc = IDispatch* (*)();
    const char* const path = AUTOMATION_TEST_MODULE;
    // An object that stays in the process does not keep its library: unloading it is real.
    void* library = ::dlopen(path, RTLD_NOW | RTLD_LOCAL);
    ASSERT_TRUE(library) << ::dlerror();
    auto make = reinterpret_cast<MakeFunc>(::dlsym(library, "MakeModuleObject"));
    ASSERT_TRUE(make);
    Ptr<IDispatch>::adopt(make()).reset();
    ::dlclose(library);
    ASSERT_FALSE(Loaded(path));

    // One handed to a client does: the client may call it after whoever made it has unloaded
    // the library.
    library = ::dlopen(path, RTLD_NOW | RTLD_LOCAL);
    ASSERT_TRUE(library) << ::dlerror();
    make = reinterpret_cast<MakeFunc>(::dlsym(library, "MakeModuleObject"));
    ASSERT_TRUE(make);
    const Guid clsid = Guid::fromLiteral("{0E4F6A2B-7C1D-4E8F-A9B0-C1D2E3F40516}");
    ASSERT_EQ(server().registerClass(clsid,
                                     [make](Ptr<IUnknown>& object) {
                                         object = Ptr<IUnknown>::adopt(make());
                                         return S_OK;
                                     }),
              S_OK);
    AutomationClient client;
    ASSERT_EQ(client.connect(server().socketPath()), S_OK);
    Ptr<IDispatch> object;
    ASSERT_EQ(client.createInstance(clsid, object), S_OK);
    server().revokeClass(clsid);
    ::dlclose(library);
    ASSERT_TRUE(Loaded(path));
    Variant answer;
    ASSERT_EQ(InvokeByName(object.get(), "Answer", InvokeKind::Get, {}, &answer), S_OK);
    EXPECT_EQ(answer.intValue(), 42);
    object.reset();
    client.disconnect();
    EXPECT_TRUE(Eventually([&] { return server().exportedObjectCount() == 0; }));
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

TEST_F(AutomationRemote, ClientsThatDoNotReadAreDroppedWithoutHoldingUpOthers)
{
    AutomationServer::Options options;
    options.socketPath = folder() + "/slow-clients.sock";
    options.maxQueuedBytes = 4u << 20;
    options.stallLimit = std::chrono::minutes(10);
    AutomationServer slow(options);
    ASSERT_EQ(slow.registerClass(kRootClsid, RootFactory()), S_OK);
    ASSERT_EQ(slow.start(), S_OK);
    AutomationClient client;
    Ptr<ITestRoot> root;
    ASSERT_EQ(client.connect(slow.socketPath()), S_OK);
    ASSERT_EQ(client.createInstance(kRootClsid, root), S_OK);

    // Three clients ask for 8 MiB of answers and read none: each outgrows its queue and goes.
    // A fourth asks for 2 MiB, within its queue, and stays while the others are served.
    std::vector<int> stalled;
    for (int i = 0; i < 3; ++i)
        stalled.push_back(StalledClient(slow.socketPath(), 1u << 20, 8));
    const int within = StalledClient(slow.socketPath(), 1u << 20, 2);
    ASSERT_GE(within, 0);
    EXPECT_TRUE(Eventually([&] { return slow.connectionCount() == 2; }));
    for (int fd : stalled) {
        ASSERT_GE(fd, 0);
        // What the socket held when the server dropped the connection, then its end.
        EXPECT_LT(ReadToEnd(fd).size(), 4u << 20);
    }

    // The UI thread never waited for them: calls and events of the reading client go on.
    Ptr<IConnectionPointContainer> points;
    ASSERT_EQ(Query(root, points), S_OK);
    Ptr<RecordingSink> sink = MakeObject<RecordingSink>();
    std::uint32_t cookie = 0;
    ASSERT_EQ(points->Advise(ITestEvents::iid, sink->dispatch(), &cookie), S_OK);
    for (int i = 0; i < 20; ++i) {
        ASSERT_EQ(root->put_Name("still served " + std::to_string(i)), S_OK);
        ASSERT_EQ(root->Fire(i), S_OK);
    }
    std::string name;
    ASSERT_EQ(root->get_Name(&name), S_OK);
    EXPECT_EQ(name, "still served 19");
    std::vector<std::int32_t> got;
    ASSERT_TRUE(sink->waitFor(20, got));
    EXPECT_EQ(got.size(), 20u);
    EXPECT_EQ(slow.connectionCount(), 2u);  // the client within its queue is still connected

    // Once it reads, it gets every answer it asked for, whole and in order.
    std::string body;
    for (int i = 0; i < 2; ++i) {
        body = ReadBody(within);
        ASSERT_EQ(body.size(), 1u + 4 + 4 + 1 + 4 + (1u << 20) + 4 + 1) << i;
        EXPECT_EQ(std::uint8_t(body[0]), 8);  // REPLY
        EXPECT_EQ(std::uint8_t(body[1]), 3 + i);
    }
    for (int fd : stalled)
        ::close(fd);
    ::close(within);
    ASSERT_EQ(points->Unadvise(ITestEvents::iid, cookie), S_OK);
    client.disconnect();
    slow.stop();
}

TEST_F(AutomationRemote, ClientsThatReadNothingForTheStallLimitAreDropped)
{
    AutomationServer::Options options;
    options.socketPath = folder() + "/stalled-clients.sock";
    options.stallLimit = std::chrono::milliseconds(200);
    AutomationServer slow(options);
    ASSERT_EQ(slow.registerClass(kRootClsid, RootFactory()), S_OK);
    ASSERT_EQ(slow.start(), S_OK);
    AutomationClient client;
    Ptr<ITestRoot> root;
    ASSERT_EQ(client.connect(slow.socketPath()), S_OK);
    ASSERT_EQ(client.createInstance(kRootClsid, root), S_OK);

    // 2 MiB of answers each, well within the queue's bound: only the stall limit drops them.
    std::vector<int> stalled;
    for (int i = 0; i < 3; ++i) {
        stalled.push_back(StalledClient(slow.socketPath(), 1u << 20, 2));
        ASSERT_GE(stalled.back(), 0);
    }
    EXPECT_TRUE(Eventually([&] { return slow.connectionCount() == 1; }));
    for (int fd : stalled) {
        // The answers end early: the connection was dropped with part of them unsent.
        EXPECT_LT(ReadToEnd(fd).size(), 2 * ((1u << 20) + 27));
        ::close(fd);
    }
    EXPECT_EQ(slow.exportedObjectCount(), 1u);  // only the reading client's root
    std::string name;
    ASSERT_EQ(root->put_Name("unaffected"), S_OK);
    ASSERT_EQ(root->get_Name(&name), S_OK);
    EXPECT_EQ(name, "unaffected");
    client.disconnect();
    slow.stop();
}

TEST_F(AutomationRemote, CallToAServerThatDoesNotAnswerTimesOut)
{
    AutomationClient client;
    Ptr<ITestRoot> root;
    connect(client, root);
    EXPECT_EQ(SetCallTimeout(root.get(), std::chrono::milliseconds(100)), S_OK);
    Ptr<TestRoot> local = MakeObject<TestRoot>();
    EXPECT_EQ(SetCallTimeout(local->dispatch(), std::chrono::milliseconds(100)), E_INVALIDARG);
    EXPECT_EQ(SetCallTimeout(nullptr, std::chrono::milliseconds(100)), E_POINTER);

    // The server's UI thread is held until the calls gave up.
    std::promise<void> release;
    std::shared_future<void> released = release.get_future().share();
    m_ui->post([released] { released.wait(); });
    std::string name;
    EXPECT_EQ(root->get_Name(&name), RPC_E_TIMEOUT);
    ErrorInfo error;
    ASSERT_TRUE(GetErrorInfo(error));
    EXPECT_EQ(error.source, "Automation");
    EXPECT_EQ(error.description, "The automation server did not answer within 100 ms");
    // Through Invoke the error comes back in its argument; an object in a late answer is given
    // back to the server.
    std::vector<Variant> args{Variant("a")};
    Variant child;
    ErrorInfo invokeError;
    EXPECT_EQ(root->Invoke(5, Guid{}, InvokeKind::Get, args, &child, &invokeError), RPC_E_TIMEOUT);
    EXPECT_EQ(invokeError.description, "The automation server did not answer within 100 ms");
    release.set_value();

    // The late answers are dropped; the connection goes on.
    client.setCallTimeout(kDefaultCallTimeout);
    ASSERT_EQ(root->put_Name("answered"), S_OK);
    ASSERT_EQ(root->get_Name(&name), S_OK);
    EXPECT_EQ(name, "answered");
    EXPECT_TRUE(Eventually([&] { return server().exportedObjectCount() == 1; }));
    EXPECT_TRUE(client.isConnected());
}

TEST_F(AutomationRemote, RuntimeFolderWithoutXdgRuntimeDirIsInTheUsersCacheFolder)
{
    // Puts HOME and XDG_CACHE_HOME back however the test ends.
    struct SavedEnvironment {
        struct Variable {
            const char* name;
            std::string value;
            bool had;
        };
        std::vector<Variable> saved;
        SavedEnvironment()
        {
            for (const char* name : {"HOME", "XDG_CACHE_HOME"}) {
                const char* v = std::getenv(name);
                saved.push_back({name, v ? v : "", v != nullptr});
            }
        }
        ~SavedEnvironment()
        {
            for (const Variable& s : saved) {
                if (s.had)
                    ::setenv(s.name, s.value.c_str(), 1);
                else
                    ::unsetenv(s.name);
            }
        }
    } environment;
    ::unsetenv("XDG_RUNTIME_DIR");
    std::string dir;
    struct stat st{};

    // Created 0700 with its parents, from XDG_CACHE_HOME, else from HOME.
    ::setenv("XDG_CACHE_HOME", (folder() + "/cache").c_str(), 1);
    ASSERT_EQ(AutomationRuntimeDir(dir), S_OK);
    EXPECT_EQ(dir, folder() + "/cache/plotara/run");
    ::unsetenv("XDG_CACHE_HOME");
    ::setenv("HOME", (folder() + "/home").c_str(), 1);
    ASSERT_EQ(AutomationRuntimeDir(dir), S_OK);
    EXPECT_EQ(dir, folder() + "/home/.cache/plotara/run");
    ASSERT_EQ(::lstat(dir.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);
    AutomationServer here;
    ASSERT_EQ(here.start(), S_OK);
    EXPECT_EQ(here.socketPath(), dir + "/server-" + std::to_string(::getpid()));
    here.stop();

    // A folder that is taken says what is wrong with it.
    struct Case {
        const char* what;
        std::function<bool(const std::string&)> spoil;
        std::string expected;
    };
    const Case cases[] = {
        {"open to others", [](const std::string& d) { return ::chmod(d.c_str(), 0755) == 0; },
         "other users may use it (mode 755)"},
        {"another user's", [](const std::string& d) { return ::geteuid() == 0 && ::chown(d.c_str(), 4242, 4242) == 0; },
         "it belongs to user id 4242, not to this user (" + std::to_string(::geteuid()) + ")"},
        {"a link", [](const std::string& d) {
             return ::rmdir(d.c_str()) == 0 && ::symlink("/tmp", d.c_str()) == 0;
         },
         "it is not a folder"},
    };
    int n = 0;
    for (const Case& c : cases) {
        const std::string home = folder() + "/h" + std::to_string(++n);
        ::setenv("HOME", home.c_str(), 1);
        ASSERT_EQ(AutomationRuntimeDir(dir), S_OK) << c.what;
        if (!c.spoil(dir))
            continue;  // another user's folder can be made by root only
        ClearErrorInfo();
        EXPECT_EQ(AutomationRuntimeDir(dir), E_ACCESSDENIED) << c.what;
        ErrorInfo error;
        ASSERT_TRUE(GetErrorInfo(error)) << c.what;
        EXPECT_EQ(error.description, "The automation folder " + home + "/.cache/plotara/run cannot be used: " +
                                         c.expected + ". Remove it or set XDG_RUNTIME_DIR to a private folder.")
            << c.what;
        AutomationServer refused;
        EXPECT_EQ(refused.start(), E_ACCESSDENIED) << c.what;
    }
    // A folder whose sockets' addresses would not fit.
    ::setenv("HOME", (folder() + "/" + std::string(60, 'x')).c_str(), 1);
    EXPECT_EQ(AutomationRuntimeDir(dir), E_ACCESSDENIED);
    ErrorInfo error;
    ASSERT_TRUE(GetErrorInfo(error));
    EXPECT_NE(error.description.find("its path is too long for a socket address"), std::string::npos)
        << error.description;
}

TEST_F(AutomationRemote, CallersOnOneConnectionEachGetTheirOwnReply)
{
    // The server's object is kept here too, to fire events outside any call.
    Ptr<TestRoot> served;
    ASSERT_EQ(server().registerClass(kRootClsid, [&](Ptr<IUnknown>& object) {
        served = MakeObject<TestRoot>();
        object = Ptr<IUnknown>(served->unknown());
        return S_OK;
    }), S_OK);
    AutomationClient client;
    Ptr<ITestRoot> root;
    connect(client, root);
    Ptr<IConnectionPointContainer> points;
    ASSERT_EQ(Query(root, points), S_OK);
    Ptr<RecordingSink> sink = MakeObject<RecordingSink>();
    std::uint32_t cookie = 0;
    ASSERT_EQ(points->Advise(ITestEvents::iid, sink->dispatch(), &cookie), S_OK);

    // Whichever caller reads the socket hands the others their replies and queues the events.
    constexpr int kThreads = 4;
    constexpr int kCalls = 200;
    std::atomic<int> wrong{0};
    std::vector<std::thread> callers;
    for (int t = 0; t < kThreads; ++t) {
        callers.emplace_back([&, t] {
            for (int i = 0; i < kCalls; ++i) {
                double sum = 0;
                if (root->Add(t * 1000, i, &sum) != S_OK || sum != t * 1000 + i)
                    ++wrong;
                if (i % 50 == 0 && root->Fire(t * 1000 + i) != S_OK)
                    ++wrong;
            }
        });
    }
    for (auto& c : callers)
        c.join();
    EXPECT_EQ(wrong.load(), 0);
    std::vector<std::int32_t> got;
    ASSERT_TRUE(sink->waitFor(kThreads * kCalls / 50, got));
    EXPECT_EQ(got.size(), std::size_t(kThreads * kCalls / 50));
    // With no call waiting, the connection's reader thread takes the events.
    m_ui->run([&] { served->Fire(-1); });
    ASSERT_TRUE(sink->waitFor(kThreads * kCalls / 50 + 1, got));
    EXPECT_EQ(got.back(), -1);
    ASSERT_EQ(points->Unadvise(ITestEvents::iid, cookie), S_OK);
    root.reset();
    points.reset();
    client.disconnect();
    m_ui->run([&] { served.reset(); });
}

TEST_F(AutomationRemote, ServerThatGoesAwayDuringACallEndsIt)
{
    // A server by hand: it answers HELLO and CREATE, then closes the connection on the next call.
    const std::string path = folder() + "/vanishing.sock";
    const int listener = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    path.copy(addr.sun_path, path.size());
    ASSERT_EQ(::bind(listener, reinterpret_cast<const sockaddr*>(&addr), sizeof addr), 0);
    ASSERT_EQ(::listen(listener, 1), 0);
    std::thread vanishing([listener] {
        const int fd = ::accept(listener, nullptr, nullptr);
        if (fd < 0)
            return;
        ReadBody(fd);
        SendAnyway(fd, kHello);
        const std::string create = ReadBody(fd);
        // REPLY to the same call number: S_OK, object 1 of the sender, no out values, no error.
        Body reply;
        reply.u8(8).bytes += create.substr(1, 4);
        reply.le(0, 4).u8(5).u8(1).le(1, 8).le(0, 4).u8(0);
        SendAnyway(fd, Frame(reply.bytes));
        ReadBody(fd);  // the call, never answered
        ::shutdown(fd, SHUT_RDWR);
        ::close(fd);
    });
    AutomationClient client;
    ASSERT_EQ(client.connect(path), S_OK);
    Ptr<ITestRoot> root;
    ASSERT_EQ(client.createInstance(kRootClsid, root), S_OK);
    client.setCallTimeout(std::chrono::minutes(1));
    std::string name;
    EXPECT_EQ(root->get_Name(&name), RPC_E_DISCONNECTED);
    EXPECT_FALSE(client.isConnected());
    vanishing.join();
    ::close(listener);
}

namespace {
// A sink whose owner calls the server when the sink goes away.
class SinkThatCallsWhenReleased final : public DispatchObject<ITestEvents> {
public:
    SinkThatCallsWhenReleased(Ptr<ITestRoot> root, std::promise<HRESULT>& result)
        : m_root(std::move(root)), m_result(result)
    {
    }
    ~SinkThatCallsWhenReleased() override
    {
        std::string name;
        m_result.set_value(m_root->get_Name(&name));
    }
    HRESULT Notify(std::int32_t) override { return S_OK; }

private:
    Ptr<ITestRoot> m_root;
    std::promise<HRESULT>& m_result;
};
} // namespace

TEST_F(AutomationRemote, ObjectTheServerGivesBackMayCallTheServerAsItGoes)
{
    AutomationClient client;
    Ptr<ITestRoot> root;
    connect(client, root);
    Ptr<IConnectionPointContainer> points;
    ASSERT_EQ(Query(root, points), S_OK);
    std::promise<HRESULT> result;
    std::future<HRESULT> called = result.get_future();
    std::uint32_t cookie = 0;
    {
        Ptr<SinkThatCallsWhenReleased> sink = MakeObject<SinkThatCallsWhenReleased>(root, result);
        ASSERT_EQ(points->Advise(ITestEvents::iid, sink->dispatch(), &cookie), S_OK);
    }
    // Only the server holds the sink now; it lets go of it, and its owner's call still works,
    // whichever thread of the client reads that.
    ASSERT_EQ(points->Unadvise(ITestEvents::iid, cookie), S_OK);
    ASSERT_EQ(called.wait_for(std::chrono::seconds(20)), std::future_status::ready);
    EXPECT_EQ(called.get(), S_OK);
}
