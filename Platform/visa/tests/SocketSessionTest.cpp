// Socket sessions of the VISA library against a scripted peer on 127.0.0.1.

#include <gtest/gtest.h>

#include <pthread.h>
#include <signal.h>

#include <string>
#include <thread>
#include <vector>

#include "LoopbackPeer.h"
#include "VisaTestSupport.h"

namespace {

std::string Frame(std::size_t bodyLength, char fill)
{
    std::string head(16, '\0');
    head[0] = '\x55';
    head[1] = '\xAA';
    head[2] = static_cast<char>(bodyLength & 0xFF);
    head[3] = static_cast<char>(bodyLength >> 8);
    return head + std::string(bodyLength, fill);
}

using SocketSession = VisaSessionTest;

TEST_F(SocketSession, WriteReachesThePeerAndTheAnswerIsReadAtItsCount)
{
    std::string received;
    LoopbackPeer peer([&](PeerConnection& c) {
        received = c.Receive(5);
        c.Send("hello world");
        c.WaitForClose();
    });
    Open(peer.resource());
    ViUInt32 written = 0;
    EXPECT_EQ(Write("*RST?", &written), VI_SUCCESS);
    EXPECT_EQ(written, 5u);
    std::string out;
    EXPECT_EQ(Read(5, out), VI_SUCCESS_MAX_CNT);
    EXPECT_EQ(out, "hello");
    EXPECT_EQ(Read(6, out), VI_SUCCESS_MAX_CNT);
    EXPECT_EQ(out, " world");
    EXPECT_EQ(viClose(session), VI_SUCCESS);
    peer.Join();
    EXPECT_EQ(received, "*RST?");
}

TEST_F(SocketSession, FrameInPiecesIsReadWholeByOneCall)
{
    const std::string frame = Frame(1000, 'x');
    LoopbackPeer peer([&](PeerConnection& c) {
        c.SendInPieces(frame.substr(0, 16), 5, 20);
        c.SendInPieces(frame.substr(16), 97, 5);
        c.WaitForClose();
    });
    Open(peer.resource());
    ASSERT_EQ(SetTimeout(5000), VI_SUCCESS);
    std::string head, body;
    EXPECT_EQ(Read(16, head), VI_SUCCESS_MAX_CNT);
    EXPECT_EQ(head, frame.substr(0, 16));
    EXPECT_EQ(Read(1000, body), VI_SUCCESS_MAX_CNT);
    EXPECT_EQ(body, frame.substr(16));
}

TEST_F(SocketSession, TimeOutPollsReturnThePartialCount)
{
    const std::string frame = Frame(40, 'b');
    Gate rest;
    LoopbackPeer peer([&](PeerConnection& c) {
        c.Send(frame.substr(0, 5));
        rest.Wait();
        c.SendInPieces(frame.substr(5), 7, 10);
        c.WaitForClose();
    });
    Open(peer.resource());
    ASSERT_EQ(SetTimeout(500), VI_SUCCESS);
    std::string part;
    // Poll as a frame reader does: ask for what is missing, keep what came.
    EXPECT_EQ(Read(16, part), VI_ERROR_TMO);
    EXPECT_EQ(part, frame.substr(0, 5));
    std::string nothing;
    EXPECT_EQ(Read(11, nothing), VI_ERROR_TMO);
    EXPECT_EQ(nothing, "");
    rest.Open();
    std::string more;
    EXPECT_EQ(Read(11, more), VI_SUCCESS_MAX_CNT);
    EXPECT_EQ(part + more, frame.substr(0, 16));
    std::string body;
    EXPECT_EQ(Read(40, body), VI_SUCCESS_MAX_CNT);
    EXPECT_EQ(body, frame.substr(16));
}

// The time-out covers a whole read however many receives it takes: a peer that trickles bytes
// does not stretch a read past it, whether the read waits for its count or for a term char.
TEST_F(SocketSession, TricklingPeerEndsTheReadAtItsTimeOut)
{
    for (const ViBoolean termChar : {VI_FALSE, VI_TRUE}) {
        SCOPED_TRACE(termChar ? "term char read" : "count read");
        LoopbackPeer peer([](PeerConnection& c) {
            c.SendInPieces(std::string(20, 't'), 1, 100);
            c.WaitForClose();
        });
        Open(peer.resource());
        ASSERT_EQ(SetTimeout(500), VI_SUCCESS);
        ASSERT_EQ(viSetAttribute(session, VI_ATTR_TERMCHAR_EN, termChar), VI_SUCCESS);
        std::string out;
        EXPECT_EQ(Read(20, out), VI_ERROR_TMO);
        EXPECT_GE(out.size(), 1u);
        EXPECT_LT(out.size(), 20u);
        EXPECT_EQ(viClose(session), VI_SUCCESS);
    }
}

// A signal to the reading thread does not end a read: it goes on to its count or term char.
TEST_F(SocketSession, SignalInTheMiddleOfAReadDoesNotEndIt)
{
    struct sigaction action {};
    action.sa_handler = [](int) {};
    sigemptyset(&action.sa_mask); // no SA_RESTART: the receive comes back early
    struct sigaction previous {};
    ASSERT_EQ(::sigaction(SIGUSR1, &action, &previous), 0);
    struct Case {
        ViBoolean termChar;
        const char* rest;
        ViStatus status;
        const char* expected;
    };
    for (const Case& k : {Case{VI_FALSE, "67890", VI_SUCCESS_MAX_CNT, "1234567890"},
                          Case{VI_TRUE, "67\n", VI_SUCCESS_TERM_CHAR, "1234567\n"}}) {
        SCOPED_TRACE(k.expected);
        Gate rest;
        LoopbackPeer peer([&](PeerConnection& c) {
            c.Send("12345");
            rest.Wait();
            c.Send(k.rest);
            c.WaitForClose();
        });
        Open(peer.resource());
        ASSERT_EQ(SetTimeout(10000), VI_SUCCESS);
        ASSERT_EQ(viSetAttribute(session, VI_ATTR_TERMCHAR_EN, k.termChar), VI_SUCCESS);
        const pthread_t reader = ::pthread_self();
        std::thread signaller([&] {
            for (int i = 0; i < 5; ++i) {
                PeerConnection::Pause(20);
                ::pthread_kill(reader, SIGUSR1);
            }
            rest.Open();
        });
        std::string out;
        EXPECT_EQ(Read(10, out), k.status);
        EXPECT_EQ(out, k.expected);
        signaller.join();
        EXPECT_EQ(viClose(session), VI_SUCCESS);
    }
    ::sigaction(SIGUSR1, &previous, nullptr);
}

TEST_F(SocketSession, PeerCloseIsConnectionLostWithTheBytesThatCame)
{
    LoopbackPeer peer([](PeerConnection& c) { c.Send("abc"); });
    Open(peer.resource());
    peer.Join();
    std::string out;
    EXPECT_EQ(Read(10, out), VI_ERROR_CONN_LOST);
    EXPECT_EQ(out, "abc");
    EXPECT_EQ(Read(10, out), VI_ERROR_CONN_LOST);
    EXPECT_EQ(out, "");
    EXPECT_EQ(Write("more"), VI_ERROR_CONN_LOST);
    EXPECT_EQ(viClear(session), VI_ERROR_CONN_LOST);
}

TEST_F(SocketSession, WritesToAPeerThatHasGoneEndInConnectionLost)
{
    // The peer resets only after the session is open: a reset racing the connection's set-up
    // would fail the open instead.
    LoopbackPeer peer([](PeerConnection& c) {
        c.Receive(1);
        c.Reset();
    });
    Open(peer.resource());
    ASSERT_EQ(Write("x"), VI_SUCCESS);
    peer.Join();
    ViStatus status = VI_SUCCESS;
    for (int i = 0; i < 100 && status == VI_SUCCESS; ++i) {
        status = Write("data");
        if (status == VI_SUCCESS)
            PeerConnection::Pause(10);
    }
    EXPECT_EQ(status, VI_ERROR_CONN_LOST);
}

TEST_F(SocketSession, UnreachableResourcesAreNotFound)
{
    RefusingPort refusing;
    ViSession vi = 0xFFFF;
    EXPECT_EQ(viOpen(rm, refusing.resource().c_str(), VI_NO_LOCK, 1000, &vi), VI_ERROR_RSRC_NFOUND);
    EXPECT_EQ(vi, VI_NULL);
    // Well-formed addresses of kinds this library does not reach.
    for (const char* name : {"TCPIP0::127.0.0.1::INSTR", "GPIB0::5::INSTR", "ASRL1::INSTR", "USB0::1::2::3::INSTR"}) {
        SCOPED_TRACE(name);
        EXPECT_EQ(viOpen(rm, name, VI_NO_LOCK, 1000, &vi), VI_ERROR_RSRC_NFOUND);
    }
    EXPECT_EQ(viOpen(rm, "no address", VI_NO_LOCK, 1000, &vi), VI_ERROR_INV_RSRC_NAME);
    EXPECT_EQ(viOpen(rm, refusing.resource().c_str(), 0x100, 1000, &vi), VI_ERROR_INV_ACC_MODE);
    EXPECT_EQ(viOpen(VI_NULL, refusing.resource().c_str(), VI_NO_LOCK, 1000, &vi), VI_ERROR_INV_OBJECT);
}

TEST_F(SocketSession, TermCharEndsReadsWhenEnabled)
{
    LoopbackPeer peer([](PeerConnection& c) {
        c.Send("ABC\nDEF\nGHIJKL\r\n");
        c.WaitForClose();
    });
    Open(peer.resource());
    ViBoolean enabled = 0xFF;
    ASSERT_EQ(viGetAttribute(session, VI_ATTR_TERMCHAR_EN, &enabled), VI_SUCCESS);
    EXPECT_EQ(enabled, VI_FALSE);
    ASSERT_EQ(viSetAttribute(session, VI_ATTR_TERMCHAR_EN, VI_TRUE), VI_SUCCESS);
    std::string out;
    EXPECT_EQ(Read(100, out), VI_SUCCESS_TERM_CHAR);
    EXPECT_EQ(out, "ABC\n");
    // The term char exactly at the count still ends the read as a term char.
    EXPECT_EQ(Read(4, out), VI_SUCCESS_TERM_CHAR);
    EXPECT_EQ(out, "DEF\n");
    EXPECT_EQ(Read(3, out), VI_SUCCESS_MAX_CNT);
    EXPECT_EQ(out, "GHI");
    ASSERT_EQ(viSetAttribute(session, VI_ATTR_TERMCHAR, '\r'), VI_SUCCESS);
    EXPECT_EQ(Read(100, out), VI_SUCCESS_TERM_CHAR);
    EXPECT_EQ(out, "JKL\r");
    ASSERT_EQ(viSetAttribute(session, VI_ATTR_TERMCHAR_EN, VI_FALSE), VI_SUCCESS);
    ASSERT_EQ(SetTimeout(200), VI_SUCCESS);
    EXPECT_EQ(Read(100, out), VI_ERROR_TMO);
    EXPECT_EQ(out, "\n");
}

TEST_F(SocketSession, WithoutEndSuppressionAReadEndsWithWhatHasCome)
{
    Gate second;
    LoopbackPeer peer([&](PeerConnection& c) {
        c.Send("first");
        second.Wait();
        c.Send("second");
        c.WaitForClose();
    });
    Open(peer.resource());
    ViBoolean suppress = 0;
    ASSERT_EQ(viGetAttribute(session, VI_ATTR_SUPPRESS_END_EN, &suppress), VI_SUCCESS);
    EXPECT_EQ(suppress, VI_TRUE);
    ASSERT_EQ(viSetAttribute(session, VI_ATTR_SUPPRESS_END_EN, VI_FALSE), VI_SUCCESS);
    std::string out;
    EXPECT_EQ(Read(100, out), VI_SUCCESS);
    EXPECT_EQ(out, "first");
    second.Open();
    EXPECT_EQ(Read(100, out), VI_SUCCESS);
    EXPECT_EQ(out, "second");
}

TEST_F(SocketSession, ClearDiscardsPendingBytes)
{
    Gate sent, more, moreSent, again;
    LoopbackPeer peer([&](PeerConnection& c) {
        c.Send("one\ntwo\n");
        sent.Open();
        more.Wait();
        c.Send("three");
        moreSent.Open();
        again.Wait();
        c.Send("four\n");
        c.WaitForClose();
    });
    Open(peer.resource());
    ASSERT_EQ(viSetAttribute(session, VI_ATTR_TERMCHAR_EN, VI_TRUE), VI_SUCCESS);
    ASSERT_TRUE(sent.Wait());
    std::string out;
    EXPECT_EQ(Read(100, out), VI_SUCCESS_TERM_CHAR);
    EXPECT_EQ(out, "one\n");
    more.Open();
    ASSERT_TRUE(moreSent.Wait());
    // "two\n" is held by the session, "three" by the socket: both go.
    EXPECT_EQ(viClear(session), VI_SUCCESS);
    again.Open();
    EXPECT_EQ(Read(100, out), VI_SUCCESS_TERM_CHAR);
    EXPECT_EQ(out, "four\n");
}

TEST_F(SocketSession, AttributesHaveSocketDefaultsAndCheckTheirValues)
{
    LoopbackPeer peer([](PeerConnection& c) { c.WaitForClose(); });
    Open(peer.resource());
    ViUInt32 tmo = 0;
    EXPECT_EQ(viGetAttribute(session, VI_ATTR_TMO_VALUE, &tmo), VI_SUCCESS);
    EXPECT_EQ(tmo, 2000u);
    EXPECT_EQ(SetTimeout(500), VI_SUCCESS);
    EXPECT_EQ(viGetAttribute(session, VI_ATTR_TMO_VALUE, &tmo), VI_SUCCESS);
    EXPECT_EQ(tmo, 500u);

    // Each attribute writes exactly its own width.
    unsigned char bytes[8];
    std::fill(std::begin(bytes), std::end(bytes), 0xEE);
    EXPECT_EQ(viGetAttribute(session, VI_ATTR_TERMCHAR, bytes), VI_SUCCESS);
    EXPECT_EQ(bytes[0], 0x0A);
    EXPECT_EQ(bytes[1], 0xEE);
    ViUInt16 intf = 0, port = 0;
    EXPECT_EQ(viGetAttribute(session, VI_ATTR_INTF_TYPE, &intf), VI_SUCCESS);
    EXPECT_EQ(intf, VI_INTF_TCPIP);
    EXPECT_EQ(viGetAttribute(session, VI_ATTR_TCPIP_PORT, &port), VI_SUCCESS);
    EXPECT_EQ(port, peer.port());
    char text[VI_FIND_BUFLEN];
    EXPECT_EQ(viGetAttribute(session, VI_ATTR_RSRC_CLASS, text), VI_SUCCESS);
    EXPECT_STREQ(text, "SOCKET");
    EXPECT_EQ(viGetAttribute(session, VI_ATTR_RSRC_NAME, text), VI_SUCCESS);
    EXPECT_EQ(std::string(text), peer.resource());
    EXPECT_EQ(viGetAttribute(session, VI_ATTR_TCPIP_ADDR, text), VI_SUCCESS);
    EXPECT_STREQ(text, "127.0.0.1");

    EXPECT_EQ(viSetAttribute(session, VI_ATTR_TERMCHAR, 0x100), VI_ERROR_NSUP_ATTR_STATE);
    EXPECT_EQ(viSetAttribute(session, VI_ATTR_TERMCHAR_EN, 2), VI_ERROR_NSUP_ATTR_STATE);
    EXPECT_EQ(viSetAttribute(session, VI_ATTR_RSRC_CLASS, 0), VI_ERROR_ATTR_READONLY);
    EXPECT_EQ(viSetAttribute(session, VI_ATTR_TCPIP_PORT, 1), VI_ERROR_ATTR_READONLY);
    EXPECT_EQ(viSetAttribute(session, 0x3FFF0FFF, 1), VI_ERROR_NSUP_ATTR);
    EXPECT_EQ(viGetAttribute(session, 0x3FFF0FFF, &tmo), VI_ERROR_NSUP_ATTR);
    EXPECT_EQ(viGetAttribute(session, VI_ATTR_TMO_VALUE, nullptr), VI_ERROR_USER_BUF);
    EXPECT_EQ(viSetAttribute(session, VI_ATTR_TCPIP_NODELAY, VI_FALSE), VI_SUCCESS);
    ViBoolean noDelay = VI_TRUE;
    EXPECT_EQ(viGetAttribute(session, VI_ATTR_TCPIP_NODELAY, &noDelay), VI_SUCCESS);
    EXPECT_EQ(noDelay, VI_FALSE);

    EXPECT_EQ(viSetBuf(session, VI_READ_BUF, 1024), VI_SUCCESS);
    ViUInt32 size = 0;
    EXPECT_EQ(viGetAttribute(session, VI_ATTR_RD_BUF_SIZE, &size), VI_SUCCESS);
    EXPECT_EQ(size, 1024u);
    EXPECT_EQ(viSetBuf(session, VI_READ_BUF_DISCARD, 1024), VI_ERROR_INV_MASK);
    EXPECT_EQ(viSetBuf(rm, VI_READ_BUF, 1024), VI_ERROR_NSUP_OPER);
}

TEST_F(SocketSession, ClosingTheManagerClosesItsSessions)
{
    LoopbackPeer peer([](PeerConnection& c) { c.WaitForClose(); });
    Open(peer.resource());
    ViSession otherRm = VI_NULL;
    ASSERT_EQ(viOpenDefaultRM(&otherRm), VI_SUCCESS);
    EXPECT_NE(otherRm, rm);
    EXPECT_EQ(viClose(otherRm), VI_SUCCESS);
    EXPECT_EQ(viClear(session), VI_SUCCESS);
    ASSERT_EQ(viClose(rm), VI_SUCCESS);
    EXPECT_EQ(viClear(session), VI_ERROR_INV_OBJECT);
    EXPECT_EQ(viClose(session), VI_ERROR_INV_OBJECT);
    EXPECT_EQ(viClose(VI_NULL), VI_WARN_NULL_OBJECT);
    peer.Join();
    ASSERT_EQ(viOpenDefaultRM(&rm), VI_SUCCESS);  // for TearDown
}

TEST_F(SocketSession, StatusDescriptionsAndSearch)
{
    char text[VI_FIND_BUFLEN];
    EXPECT_EQ(viStatusDesc(rm, VI_ERROR_TMO, text), VI_SUCCESS);
    EXPECT_STREQ(text, "The time-out expired before the operation completed.");
    EXPECT_EQ(viStatusDesc(rm, 0x12345, text), VI_WARN_UNKNOWN_STATUS);
    EXPECT_STREQ(text, "Unknown status code 0x00012345.");

    ViFindList list = 0xFFFF;
    ViUInt32 count = 7;
    text[0] = 'x';
    EXPECT_EQ(viFindRsrc(rm, "?*::INSTR", &list, &count, text), VI_ERROR_RSRC_NFOUND);
    EXPECT_EQ(list, VI_NULL);
    EXPECT_EQ(count, 0u);
    EXPECT_EQ(text[0], '\0');
}

TEST_F(SocketSession, OperationsOutsideSocketIoAreNotSupported)
{
    LoopbackPeer peer([](PeerConnection& c) { c.WaitForClose(); });
    Open(peer.resource());
    ViUInt16 stb = 0;
    EXPECT_EQ(viReadSTB(session, &stb), VI_ERROR_NSUP_OPER);
    EXPECT_EQ(viAssertTrigger(session, VI_PROT_NORMAL), VI_ERROR_NSUP_OPER);
    EXPECT_EQ(viPrintf(session, "%d", 1), VI_ERROR_NSUP_OPER);
    EXPECT_EQ(viLock(session, VI_EXCLUSIVE_LOCK, 0, nullptr, nullptr), VI_ERROR_NSUP_OPER);
    EXPECT_EQ(viEnableEvent(session, VI_EVENT_SERVICE_REQ, VI_QUEUE, 0), VI_ERROR_NSUP_OPER);
    // Switching events off finds nothing to do (clients do this before closing).
    EXPECT_EQ(viDisableEvent(session, VI_ALL_ENABLED_EVENTS, VI_ALL_MECH), VI_SUCCESS_EVENT_DIS);
    EXPECT_EQ(viDiscardEvents(session, VI_ALL_ENABLED_EVENTS, VI_ALL_MECH), VI_SUCCESS_QUEUE_EMPTY);
}

// Sessions used from several threads at once, one thread each.
TEST(SocketSessionThreads, SessionsRunSideBySide)
{
    constexpr int kThreads = 4;
    constexpr int kQueries = 200;
    ViSession rm = VI_NULL;
    ASSERT_EQ(viOpenDefaultRM(&rm), VI_SUCCESS);
    std::vector<std::unique_ptr<LoopbackPeer>> peers;
    for (int t = 0; t < kThreads; ++t)
        peers.push_back(std::make_unique<LoopbackPeer>([](PeerConnection& c) {
            std::string line;
            while (c.ReceiveLine(line))
                c.Send(line + "!\n");
        }));
    std::vector<int> good(kThreads, 0);
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t)
        threads.emplace_back([&, t] {
            ViSession vi = VI_NULL;
            if (viOpen(rm, peers[t]->resource().c_str(), VI_NO_LOCK, 2000, &vi) != VI_SUCCESS)
                return;
            viSetAttribute(vi, VI_ATTR_TERMCHAR_EN, VI_TRUE);
            for (int q = 0; q < kQueries; ++q) {
                const std::string query = "Q" + std::to_string(t) + "." + std::to_string(q) + "\n";
                ViUInt32 n = 0;
                if (viWrite(vi, reinterpret_cast<ViConstBuf>(query.data()), static_cast<ViUInt32>(query.size()), &n) != VI_SUCCESS)
                    break;
                char reply[64];
                if (viRead(vi, reinterpret_cast<ViPBuf>(reply), sizeof reply, &n) != VI_SUCCESS_TERM_CHAR)
                    break;
                if (std::string(reply, n) == query.substr(0, query.size() - 1) + "!\n")
                    ++good[t];
            }
            viClose(vi);
        });
    for (auto& th : threads)
        th.join();
    for (int t = 0; t < kThreads; ++t)
        EXPECT_EQ(good[t], kQueries) << "thread " << t;
    EXPECT_EQ(viClose(rm), VI_SUCCESS);
}

} // namespace
