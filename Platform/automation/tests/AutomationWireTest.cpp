// The server's message reader without a socket: frames built byte by byte as the wire format
// documents them.

#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cstring>
#include <limits>

#include "Platform/AutomationWire.h"
#include "TestObjects.h"

using namespace Platform;
using namespace AutomationTest;

namespace {

// Little-endian frame builder, independent of the library's encoder.
struct Frame {
    // Holds the message without its length, so a test can compare it directly with an entry in
    // Sent::bodies. The length is added by bytes(), when the frame is fed to a session.
    std::string body;
    Frame& u8(std::uint8_t v)
    {
        body.push_back(char(v));
        return *this;
    }
    // Appends the low n bytes of v, least significant first, by shifting, so the result does not
    // depend on the host's byte order. With n = 2, 0x0102 becomes 02 01.
    Frame& le(std::uint64_t v, int n)
    {
        for (int i = 0; i < n; ++i)
            body.push_back(char((v >> (8 * i)) & 0xFF));
        return *this;
    }
    Frame& u16(std::uint16_t v) { return le(v, 2); }
    Frame& u32(std::uint32_t v) { return le(v, 4); }
    Frame& u64(std::uint64_t v) { return le(v, 8); }
    // The three integer fields go little-endian one by one, while data4 is a byte sequence and
    // keeps its order.
    Frame& guid(const Guid& g)
    {
        u32(g.data1).u16(g.data2).u16(g.data3);
        for (auto b : g.data4)
            u8(b);
        return *this;
    }
    // A string is a 32-bit byte count and then the bytes, with no terminator: "x" becomes 01 00 00
    // 00 78.
    Frame& str(std::string_view s)
    {
        u32(std::uint32_t(s.size()));
        body.append(s);
        return *this;
    }
    // Puts the 32-bit body size in front, which does not count its own four bytes: a body of one
    // byte gives a frame of five. The object itself is unchanged, so its body can still be
    // extended or compared.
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
// The client picks the call number, and the server's reply repeats it. Tests that send CREATE as
// call 1 therefore number their later calls from 2.
Frame Create(std::uint32_t call)
{
    return Frame().u8(2).u32(call).guid(kRootClsid).guid(ITestRoot::iid);
}
// CALL with no arguments.
Frame Call(std::uint32_t call, std::uint64_t object, DISPID id, std::uint8_t kind)
{
    // The last two fields are the kind of access and the argument count. Kind 2 reads a property;
    // the frames written out by hand below use 4 to put one and 1 to invoke a method.
    return Frame().u8(5).u32(call).u64(object).guid(Guid{}).le(std::uint32_t(id), 4).u8(kind).u32(0);
}

// Reads the frames the server sent.
struct Sent {
    std::vector<std::string> bodies;
    // The returned callback captures this, so a Sent has to outlive the session that writes to it.
    // It expects one whole frame per invocation: a four-byte length, which must match, and at
    // least the type byte. Checks here are EXPECT because a gtest ASSERT returns void and cannot
    // stand in a lambda returning bool.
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
        // The temporary from MakeObject lives to the end of the full expression, so the new Ptr is
        // built and assigned before the creating reference goes.
        object = Ptr<IDispatch>(MakeObject<TestRoot>()->dispatch());
        return S_OK;
    };
}

// Passes on what receive() reports: true while the connection goes on, even if a frame is still
// incomplete or a member failed, and false once a message has ended it.
bool Feed(ServerSession& s, const std::string& bytes)
{
    return s.receive(bytes.data(), bytes.size());
}

} // namespace

TEST(AutomationWire, ServerAnswersHelloCreateCallAndRelease)
{
    // Live objects are compared with this starting count and not with zero, so objects that exist
    // before the test do not disturb it.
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
    // The test holds no reference of its own, so the new object is alive through the session
    // alone, and the release at the end has to destroy it.
    EXPECT_EQ(LiveObjects(), before + 1);

    // Two frames in one read: put Name = "x", then get it.
    Frame put = Frame().u8(5).u32(8).u64(1).guid(Guid{}).u32(1).u8(4).u32(1).u8(0).u8(4).str("x");
    ASSERT_TRUE(Feed(session, put.bytes() + Call(9, 1, 1, 2).bytes()));
    // Both replies must be there after the single receive(): the reader has to go on with what is
    // left in its buffer after the first frame.
    ASSERT_EQ(sent.bodies.size(), 4u);
    // A put has no result, so the reply holds an empty value (tag 0), no outputs and no error.
    EXPECT_EQ(sent.bodies[2], Frame().u8(8).u32(8).u32(0).u8(0).u32(0).u8(0).body);
    EXPECT_EQ(sent.bodies[3], Frame().u8(8).u32(9).u32(0).u8(4).str("x").u32(0).u8(0).body);

    // A failing member: the reply carries the error information.
    Frame fail = Frame().u8(5).u32(10).u64(1).guid(Guid{}).u32(9).u8(1).u32(1).u8(0).u8(4).str("bad");
    ASSERT_TRUE(Feed(session, fail.bytes()));
    // The status is followed by an empty value and no outputs, then a 1 announcing the error
    // information: interface id, source and description. The description is the argument the call
    // passed in.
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
    // RELEASE names a handle and how many references are given back. One for handle 1 brings the
    // count the client holds to zero, which drops the export and with it the last reference to the
    // object.
    EXPECT_EQ(session.exportedObjectCount(), 0u);
    EXPECT_EQ(LiveObjects(), before);
}

TEST(AutomationWire, MalformedMessagesCloseTheConnection)
{
    // The frames made with bytes() have a correct length prefix, so the reader accepts the frame
    // and it is the message inside that must be refused. The last two cases are bare prefixes,
    // refused before a body comes.
    struct Case {
        const char* what;
        std::string bytes;  // after HELLO and CREATE (object 1 exists)
    };
    // A call with one by-value argument: 40 arrays, each holding the next as its single element,
    // with an empty value innermost. The counts are right and no bytes are missing, so depth alone
    // can be the reason for refusal.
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
        // Makes sure there is an object to lose; without it the later comparison with the starting
        // count would prove nothing.
        ASSERT_EQ(LiveObjects(), before + 1);
        EXPECT_FALSE(Feed(session, c.bytes)) << c.what;
        // Closed for good, and what the client held is released.
        EXPECT_FALSE(Feed(session, Call(4, 1, 1, 2).bytes())) << c.what;
        // The counts are read after an explicit close() on a session that has already refused
        // input, so closing has to work in that state too.
        session.close();
        EXPECT_EQ(session.exportedObjectCount(), 0u) << c.what;
        EXPECT_EQ(LiveObjects(), before) << c.what;
    }
}

TEST(AutomationWire, NothingBeforeHello)
{
    Sent sent;
    ServerSession session(Factory(), sent.output());
    // The CREATE is well formed and wrong only in coming first. It gets no reply at all, not even
    // a failure.
    EXPECT_FALSE(Feed(session, Create(1).bytes()));
    EXPECT_TRUE(sent.bodies.empty());
    // The first session is finished, so the second greeting needs a new one. Its type and length
    // are right and only the magic number differs.
    ServerSession wrongMagic(Factory(), sent.output());
    EXPECT_FALSE(Feed(wrongMagic, Frame().u8(1).u32(0x12345678).u16(1).bytes()));
}

TEST(AutomationWire, CloseDisconnectsTheClientsSinks)
{
    const int before = LiveObjects();
    Sent sent;
    // Kept outside the block so that the object outlives the session. The test can then fire
    // events after close() and see what the session left behind in the connection point.
    Ptr<TestRoot> root;
    {
        ServerSession session(
            [&](const Guid&, Ptr<IDispatch>& object) {
                // The factory keeps a second reference in root, through which the test raises
                // events on the very object the client has as handle 1.
                root = MakeObject<TestRoot>();
                object = Ptr<IDispatch>(root->dispatch());
                return S_OK;
            },
            sent.output());
        ASSERT_TRUE(Feed(session, Hello().bytes() + Create(1).bytes()));
        // ADVISE a sink of the client (owner 1: the sender's object, handle 5).
        ASSERT_TRUE(Feed(session, Frame().u8(6).u32(2).u64(1).guid(ITestEvents::iid).u8(1).u64(5).bytes()));
        // The replies to HELLO, CREATE and ADVISE, in that order. The last one carries the
        // connection's cookie, 1, as an integer value (tag 2).
        ASSERT_EQ(sent.bodies.size(), 3u);
        EXPECT_EQ(sent.bodies[2], Frame().u8(8).u32(2).u32(0).u8(2).u32(1).u32(0).u8(0).body);
        // Firing sends a one-way EVENT to the client's object 5.
        ASSERT_EQ(root->Fire(3), S_OK);
        ASSERT_EQ(sent.bodies.size(), 4u);
        EXPECT_EQ(sent.bodies[3], Frame().u8(9).u64(5).u32(1).u8(1).u32(1).u8(0).u8(2).u32(3).body);
        session.close();
        // Firing still succeeds, since a departed client is no error for the object, and the frame
        // count checked next stays at 4.
        ASSERT_EQ(root->Fire(4), S_OK);
        EXPECT_EQ(sent.bodies.size(), 4u);  // nothing goes to a closed connection
        // The client's sink left the connection point: both places are free again.
        Ptr<IConnectionPointContainer> points;
        ASSERT_EQ(Query(Ptr<IDispatch>(root->dispatch()), points), S_OK);
        // Two sinks are needed to prove the point: had the client's sink kept its place, the first
        // Advise could still succeed and only the second would fail.
        Ptr<RecordingSink> s1 = MakeObject<RecordingSink>(), s2 = MakeObject<RecordingSink>();
        std::uint32_t c1 = 0, c2 = 0;
        EXPECT_EQ(points->Advise(ITestEvents::iid, s1->dispatch(), &c1), S_OK);
        EXPECT_EQ(points->Advise(ITestEvents::iid, s2->dispatch(), &c2), S_OK);
    }
    // The session, points, s1 and s2 went with the block, so this is the last reference the test
    // itself holds. The count returns to its start only if nothing else keeps an object alive.
    root.reset();
    EXPECT_EQ(LiveObjects(), before);
}

namespace {

// CALL of Scale (DISPID 6): `values` by reference, then the factor.
Frame ScaleCall(std::uint32_t call, const std::vector<double>& values, double factor)
{
    // Kind 1 invokes the method, and the 2 is the argument count. Each argument then starts with a
    // byte that is 1 for by reference and 0 for by value, followed by the tagged value.
    Frame f = Frame().u8(5).u32(call).u64(1).guid(Guid{}).u32(6).u8(1).u32(2);
    f.u8(1).u8(6).u32(std::uint32_t(values.size()));
    for (double v : values)
        f.le(std::bit_cast<std::uint64_t>(v), 8);
    // Tag 3 is a single double. Going through bit_cast sends the exact bit pattern, so 1.0 travels
    // as six zero bytes, then F0 3F.
    return f.u8(0).u8(3).le(std::bit_cast<std::uint64_t>(factor), 8);
}

// Appends an array value to a frame that already exists: tag 6, the element count, then eight
// bytes per element. It returns the same frame so that calls can be chained. An empty vector gives
// 06 00 00 00 00.
Frame& Doubles(Frame& f, const std::vector<double>& values)
{
    f.u8(6).u32(std::uint32_t(values.size()));
    for (double v : values)
        f.le(std::bit_cast<std::uint64_t>(v), 8);
    return f;
}

} // namespace

TEST(AutomationWire, ArraysOfDoublesTravelAsLittleEndianBytes)
{
    Sent sent;
    ServerSession session(Factory(), sent.output());
    ASSERT_TRUE(Feed(session, Hello().bytes() + Create(1).bytes()));
    // Values whose bits are easily lost on the way. Replies are compared as bytes, so 0.0 times
    // -0.5 must come back as -0.0, and halving the smallest subnormal 5e-324 must round to -0.0 as
    // well.
    const std::vector<double> special{0.0, -0.0, 1.0, -2.5, 5e-324, 1.7976931348623157e308,
                                      std::numeric_limits<double>::infinity(), 3.141592653589793,
                                      -1e-300};
    // 10001 doubles make 80008 bytes of payload. The growing factor makes repeats of the nine
    // special values differ, so a misplaced element shows. It is finite and at least 1, so no NaN
    // arises, though the largest double overflows to infinity: at i = 5 it is multiplied by about
    // 1.71.
    std::vector<double> many(10001);
    for (std::size_t i = 0; i < many.size(); ++i)
        many[i] = special[i % special.size()] * (1.0 + double(i) / 7.0);
    const std::vector<std::vector<double>> cases{{}, {1.0}, special, many};
    std::uint32_t call = 2;
    for (const auto& values : cases) {
        SCOPED_TRACE(values.size());
        ASSERT_TRUE(Feed(session, ScaleCall(call, values, -0.5).bytes()));
        std::vector<double> scaled;
        for (double v : values)
            scaled.push_back(v * -0.5);
        // REPLY: the scaled array, then argument 0 as it went, no error.
        Frame expected = Frame().u8(8).u32(call).u32(0);
        // After the result comes the number of outputs, 1, and the index of the argument it
        // belongs to, 0. The by-reference array follows, unchanged because Scale returns its
        // result separately.
        Doubles(expected, scaled).u32(1).u32(0);
        Doubles(expected, values).u8(0);
        // HELLO and CREATE left two bodies and the calls start at 2, so after call 2 there are
        // three, after call 3 four.
        ASSERT_EQ(sent.bodies.size(), std::size_t(call + 1));
        // Compared inside EXPECT_TRUE because EXPECT_EQ would print both bodies on a mismatch, and
        // the largest are about 160 KB each.
        EXPECT_TRUE(sent.bodies.back() == expected.body);
        ++call;
    }
}

TEST(AutomationWire, AReplyTooLargeForAFrameFailsWithErrorInformation)
{
    Sent sent;
    ServerSession session(Factory(), sent.output());
    ASSERT_TRUE(Feed(session, Hello().bytes() + Create(1).bytes()));
    // 12 MB of values fit in a call; the result and the by-reference array together do not.
    const std::vector<double> values(1500000, 0.25);
    // 1,500,000 doubles are 12,000,000 bytes. The reply would need that twice, 24,000,000 bytes,
    // which is above the frame limit. receive() still returns true: the call fails, not the
    // connection.
    ASSERT_TRUE(Feed(session, ScaleCall(2, values, 2.0).bytes()));
    ASSERT_EQ(sent.bodies.size(), 3u);
    // The failure replaces the whole reply: no value and no outputs, so no part of the large
    // arrays is sent. The interface id is null because the error comes from the connection and not
    // from a member of the object.
    EXPECT_EQ(sent.bodies[2], Frame()
                                  .u8(8)
                                  .u32(2)
                                  .u32(std::uint32_t(E_FAIL))
                                  .u8(0)
                                  .u32(0)
                                  .u8(1)
                                  .guid(Guid{})
                                  .str("Automation")
                                  .str("The result cannot be sent over the automation connection")
                                  .body);
    // The connection goes on: a small call is answered whole.
    ASSERT_TRUE(Feed(session, ScaleCall(3, {1.0, 2.0}, 2.0).bytes()));
    ASSERT_EQ(sent.bodies.size(), 4u);
    Frame expected = Frame().u8(8).u32(3).u32(0);
    Doubles(expected, {2.0, 4.0}).u32(1).u32(0);
    Doubles(expected, {1.0, 2.0}).u8(0);
    EXPECT_EQ(sent.bodies[3], expected.body);
}

TEST(AutomationWire, FrameReaderReadsAFrameOfKnownLengthIntoPlace)
{
    // The pattern repeats after 256 bytes, so a piece copied to the wrong offset is likely to show
    // in the comparison.
    std::string big(200000, '\0');
    for (std::size_t i = 0; i < big.size(); ++i)
        big[i] = char(i * 7 + 1);
    const std::string first = Frame().u8(8).le(0, 3).bytes();
    const std::string stream = first + Frame{big}.bytes() + Frame().u8(9).bytes();
    // The first frame is 4 + 4 bytes, so the big one starts at 8, its body at 12, and it ends at
    // 200012.
    const std::size_t bigStart = first.size(), bigEnd = bigStart + 4 + big.size();
    // However the stream is cut, the same bodies come out; once a frame's length has come, the
    // room offered holds the rest of it.
    for (std::size_t chunk : {std::size_t(1), std::size_t(3), std::size_t(4096), stream.size()}) {
        SCOPED_TRACE(chunk);
        wire::FrameReader reader;
        std::vector<std::string> bodies;
        std::size_t at = 0;
        while (at < stream.size()) {
            std::size_t size = 0;
            // Reading takes three steps: room() gives a place to write at least the requested
            // number of bytes, the caller fills some of it, and commit() says how many were
            // written.
            char* to = reader.room(chunk, size);
            ASSERT_GE(size, chunk);
            if (at >= bigStart + 4 && at < bigEnd)
                ASSERT_GE(size, bigEnd - at);
            // At most chunk bytes are copied even when more room is offered, as a socket read may
            // return less than was asked for.
            const std::size_t n = std::min(size, std::min(chunk, stream.size() - at));
            std::memcpy(to, stream.data() + at, n);
            at += n;
            ASSERT_TRUE(reader.commit(n));
            std::string_view body;
            // One commit can complete several frames; with the whole stream as a single chunk, all
            // three come out here. A view owns nothing, so each body is copied before the reader
            // is used again.
            while (reader.nextView(body))
                bodies.emplace_back(body);
        }
        EXPECT_EQ(bodies, (std::vector<std::string>{Frame().u8(8).le(0, 3).body, big, "\x09"}));
        EXPECT_FALSE(reader.bad());
    }
    // A length alone does not take the memory of a whole large frame: the room offered grows
    // to 4 MiB at once, and a larger frame is put together as its bytes come.
    {
        std::string huge(6u << 20, '\0');
        for (std::size_t i = 0; i < huge.size(); i += 4093)
            huge[i] = char(i / 4093 + 1);
        const std::string bytes = Frame{huge}.bytes();
        wire::FrameReader reader;
        std::size_t size = 0;
        std::memcpy(reader.room(4, size), bytes.data(), 4);
        ASSERT_TRUE(reader.commit(4));
        // The returned pointer is not needed: this asks for one byte just to see how much room is
        // offered once the length, 6 MiB, is known.
        reader.room(1, size);
        EXPECT_GE(size, std::size_t(4) << 20);
        EXPECT_LT(size, huge.size());
        std::size_t at = 4;
        std::string_view body;
        while (at < bytes.size()) {
            char* to = reader.room(64 * 1024, size);
            const std::size_t n = std::min({size, std::size_t(64 * 1024), bytes.size() - at});
            std::memcpy(to, bytes.data() + at, n);
            at += n;
            ASSERT_TRUE(reader.commit(n));
            // No body may come out early. The 6 MiB arrive in pieces of 64 KiB, so nextView() has
            // to answer false 95 times and true on the 96th.
            ASSERT_EQ(reader.nextView(body), at == bytes.size());
        }
        EXPECT_TRUE(body == huge);
    }
    // A length of 0 or above the limit ends the stream, however it arrives.
    for (std::uint32_t length : {0u, wire::kMaxFrameSize + 1}) {
        wire::FrameReader reader;
        // Uses body and not bytes(), because these four bytes are themselves the length prefix
        // under test.
        const std::string header = Frame().u32(length).body;
        std::size_t size = 0;
        std::memcpy(reader.room(4, size), header.data(), 4);
        // The refusal comes with the fourth byte of the length, before a body is waited for. From
        // then on bad() stays set and next() yields nothing.
        EXPECT_FALSE(reader.commit(4));
        EXPECT_TRUE(reader.bad());
        std::string body;
        EXPECT_FALSE(reader.next(body));
        // append() is the other way to hand bytes over, so it gets the same header on a fresh
        // reader and must refuse it too.
        EXPECT_FALSE(wire::FrameReader().append(header.data(), 4));
    }
}
