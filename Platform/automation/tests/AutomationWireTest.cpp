// The server's message reader without a socket: frames built byte by byte as the wire format
// documents them.

#include <gtest/gtest.h>

#include <cstring>

#include "Platform/AutomationWire.h"
#include "TestObjects.h"

using namespace Platform;
using namespace AutomationTest;

namespace {

// Little-endian frame builder, independent of the library's encoder.
struct Frame {
    std::string body;
    Frame& u8(std::uint8_t v)
    {
        body.push_back(char(v));
        return *this;
    }
    Frame& le(std::uint64_t v, int n)
    {
        for (int i = 0; i < n; ++i)
            body.push_back(char((v >> (8 * i)) & 0xFF));
        return *this;
    }
    Frame& u16(std::uint16_t v) { return le(v, 2); }
    Frame& u32(std::uint32_t v) { return le(v, 4); }
    Frame& u64(std::uint64_t v) { return le(v, 8); }
    Frame& guid(const Guid& g)
    {
        u32(g.data1).u16(g.data2).u16(g.data3);
        for (auto b : g.data4)
            u8(b);
        return *this;
    }
    Frame& str(std::string_view s)
    {
        u32(std::uint32_t(s.size()));
        body.append(s);
        return *this;
    }
    std::string bytes() const
    {
        Frame f;
        f.u32(std::uint32_t(body.size()));
        return f.body + body;
    }
};

Frame Hello()
{
    return Frame().u8(1).u32(0x55414C50).u16(1);
}
Frame Create(std::uint32_t call)
{
    return Frame().u8(2).u32(call).guid(kRootClsid).guid(ITestRoot::iid);
}
// CALL with no arguments.
Frame Call(std::uint32_t call, std::uint64_t object, DISPID id, std::uint8_t kind)
{
    return Frame().u8(5).u32(call).u64(object).guid(Guid{}).le(std::uint32_t(id), 4).u8(kind).u32(0);
}

// Reads the frames the server sent.
struct Sent {
    std::vector<std::string> bodies;
    ServerSession::Output output()
    {
        return [this](std::string_view frame) {
            EXPECT_GE(frame.size(), 5u);
            std::uint32_t n = 0;
            std::memcpy(&n, frame.data(), 4);
            EXPECT_EQ(n, frame.size() - 4);
            bodies.emplace_back(frame.substr(4));
            return true;
        };
    }
};

ServerSession::Factory Factory()
{
    return [](const Guid& clsid, Ptr<IDispatch>& object) -> HRESULT {
        if (clsid != kRootClsid)
            return REGDB_E_CLASSNOTREG;
        object = Ptr<IDispatch>(MakeObject<TestRoot>()->dispatch());
        return S_OK;
    };
}

bool Feed(ServerSession& s, const std::string& bytes)
{
    return s.receive(bytes.data(), bytes.size());
}

} // namespace

TEST(AutomationWire, ServerAnswersHelloCreateCallAndRelease)
{
    const int before = LiveObjects();
    Sent sent;
    ServerSession session(Factory(), sent.output());
    ASSERT_TRUE(Feed(session, Hello().bytes()));
    ASSERT_EQ(sent.bodies.size(), 1u);
    EXPECT_EQ(sent.bodies[0], Hello().body);

    // Byte by byte: frames may arrive split anywhere.
    const std::string create = Create(7).bytes();
    for (char c : create)
        ASSERT_TRUE(session.receive(&c, 1));
    ASSERT_EQ(sent.bodies.size(), 2u);
    // REPLY call 7, S_OK, Object owned by the sender (the server), handle 1, no outputs, no error.
    EXPECT_EQ(sent.bodies[1], Frame().u8(8).u32(7).u32(0).u8(5).u8(1).u64(1).u32(0).u8(0).body);
    EXPECT_EQ(session.exportedObjectCount(), 1u);
    EXPECT_EQ(LiveObjects(), before + 1);

    // Two frames in one read: put Name = "x", then get it.
    Frame put = Frame().u8(5).u32(8).u64(1).guid(Guid{}).u32(1).u8(4).u32(1).u8(0).u8(4).str("x");
    ASSERT_TRUE(Feed(session, put.bytes() + Call(9, 1, 1, 2).bytes()));
    ASSERT_EQ(sent.bodies.size(), 4u);
    EXPECT_EQ(sent.bodies[2], Frame().u8(8).u32(8).u32(0).u8(0).u32(0).u8(0).body);
    EXPECT_EQ(sent.bodies[3], Frame().u8(8).u32(9).u32(0).u8(4).str("x").u32(0).u8(0).body);

    // A failing member: the reply carries the error information.
    Frame fail = Frame().u8(5).u32(10).u64(1).guid(Guid{}).u32(9).u8(1).u32(1).u8(0).u8(4).str("bad");
    ASSERT_TRUE(Feed(session, fail.bytes()));
    EXPECT_EQ(sent.bodies[4], Frame()
                                  .u8(8)
                                  .u32(10)
                                  .u32(std::uint32_t(DISP_E_EXCEPTION))
                                  .u8(0)
                                  .u32(0)
                                  .u8(1)
                                  .guid(ITestRoot::iid)
                                  .str(kRootProgId)
                                  .str("bad")
                                  .body);

    // The client gives its one reference back: the object goes.
    ASSERT_TRUE(Feed(session, Frame().u8(10).u64(1).u64(1).bytes()));
    EXPECT_EQ(session.exportedObjectCount(), 0u);
    EXPECT_EQ(LiveObjects(), before);
}

TEST(AutomationWire, MalformedMessagesCloseTheConnection)
{
    struct Case {
        const char* what;
        std::string bytes;  // after HELLO and CREATE (object 1 exists)
    };
    Frame deep = Frame().u8(5).u32(3).u64(1).guid(Guid{}).u32(7).u8(1).u32(1).u8(0);
    for (int i = 0; i < 40; ++i)
        deep.u8(7).u32(1);
    deep.u8(0);
    const Case cases[] = {
        {"second hello", Hello().bytes()},
        {"unknown type", Frame().u8(42).bytes()},
        {"reply from the client", Frame().u8(8).u32(1).u32(0).u8(0).u32(0).u8(0).bytes()},
        {"event from the client", Frame().u8(9).u64(1).u32(1).u8(1).u32(0).bytes()},
        {"truncated call", Frame().u8(5).u32(3).u64(1).bytes()},
        {"bytes left over", Call(3, 1, 1, 2).u8(0).bytes()},
        {"unknown object", Call(3, 99, 1, 2).bytes()},
        {"no call kind", Call(3, 1, 1, 0).bytes()},
        {"release of more than held", Frame().u8(10).u64(1).u64(2).bytes()},
        {"release of nothing", Frame().u8(10).u64(1).u64(0).bytes()},
        {"string longer than the message", Frame().u8(4).u32(3).u64(1).guid(Guid{}).u32(1000).bytes()},
        {"array longer than the message",
         Frame().u8(5).u32(3).u64(1).guid(Guid{}).u32(6).u8(1).u32(1).u8(0).u8(6).u32(1000).bytes()},
        {"unknown value type", Frame().u8(5).u32(3).u64(1).guid(Guid{}).u32(7).u8(1).u32(1).u8(0).u8(9).bytes()},
        {"reference of the receiver unknown",
         Frame().u8(5).u32(3).u64(1).guid(Guid{}).u32(7).u8(1).u32(1).u8(0).u8(5).u8(2).u64(77).bytes()},
        {"nesting too deep", deep.bytes()},
        {"zero length frame", std::string(4, '\0')},
        {"over-size frame", Frame().u32(wire::kMaxFrameSize + 1).body},
    };
    for (const Case& c : cases) {
        const int before = LiveObjects();
        Sent sent;
        ServerSession session(Factory(), sent.output());
        ASSERT_TRUE(Feed(session, Hello().bytes() + Create(1).bytes())) << c.what;
        ASSERT_EQ(LiveObjects(), before + 1);
        EXPECT_FALSE(Feed(session, c.bytes)) << c.what;
        // Closed for good, and what the client held is released.
        EXPECT_FALSE(Feed(session, Call(4, 1, 1, 2).bytes())) << c.what;
        session.close();
        EXPECT_EQ(session.exportedObjectCount(), 0u) << c.what;
        EXPECT_EQ(LiveObjects(), before) << c.what;
    }
}

TEST(AutomationWire, NothingBeforeHello)
{
    Sent sent;
    ServerSession session(Factory(), sent.output());
    EXPECT_FALSE(Feed(session, Create(1).bytes()));
    EXPECT_TRUE(sent.bodies.empty());
    ServerSession wrongMagic(Factory(), sent.output());
    EXPECT_FALSE(Feed(wrongMagic, Frame().u8(1).u32(0x12345678).u16(1).bytes()));
}

TEST(AutomationWire, CloseDisconnectsTheClientsSinks)
{
    const int before = LiveObjects();
    Sent sent;
    Ptr<TestRoot> root;
    {
        ServerSession session(
            [&](const Guid&, Ptr<IDispatch>& object) {
                root = MakeObject<TestRoot>();
                object = Ptr<IDispatch>(root->dispatch());
                return S_OK;
            },
            sent.output());
        ASSERT_TRUE(Feed(session, Hello().bytes() + Create(1).bytes()));
        // ADVISE a sink of the client (owner 1: the sender's object, handle 5).
        ASSERT_TRUE(Feed(session, Frame().u8(6).u32(2).u64(1).guid(ITestEvents::iid).u8(1).u64(5).bytes()));
        ASSERT_EQ(sent.bodies.size(), 3u);
        EXPECT_EQ(sent.bodies[2], Frame().u8(8).u32(2).u32(0).u8(2).u32(1).u32(0).u8(0).body);
        // Firing sends a one-way EVENT to the client's object 5.
        ASSERT_EQ(root->Fire(3), S_OK);
        ASSERT_EQ(sent.bodies.size(), 4u);
        EXPECT_EQ(sent.bodies[3], Frame().u8(9).u64(5).u32(1).u8(1).u32(1).u8(0).u8(2).u32(3).body);
        session.close();
        ASSERT_EQ(root->Fire(4), S_OK);
        EXPECT_EQ(sent.bodies.size(), 4u);  // nothing goes to a closed connection
        // The client's sink left the connection point: both places are free again.
        Ptr<IConnectionPointContainer> points;
        ASSERT_EQ(Query(Ptr<IDispatch>(root->dispatch()), points), S_OK);
        Ptr<RecordingSink> s1 = MakeObject<RecordingSink>(), s2 = MakeObject<RecordingSink>();
        std::uint32_t c1 = 0, c2 = 0;
        EXPECT_EQ(points->Advise(ITestEvents::iid, s1->dispatch(), &c1), S_OK);
        EXPECT_EQ(points->Advise(ITestEvents::iid, s2->dispatch(), &c2), S_OK);
    }
    root.reset();
    EXPECT_EQ(LiveObjects(), before);
}
