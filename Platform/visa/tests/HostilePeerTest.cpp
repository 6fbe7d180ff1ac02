// Peers that misbehave: garbage, silence, a close in the middle of a frame, floods, peers that
// never read. Every call must come back within its time-out with a status, and nothing leaks.

#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <random>
#include <string>

#include "LoopbackPeer.h"
#include "VisaTestSupport.h"

namespace {

using HostilePeer = VisaSessionTest;

std::string Garbage(std::size_t size, unsigned seed)
{
    std::mt19937 random(seed);
    std::string bytes(size, '\0');
    for (char& c : bytes)
        c = static_cast<char>(random() & 0xFF);
    return bytes;
}

TEST_F(HostilePeer, GarbageIsReadAsBytesUnderEveryEnding)
{
    const std::string garbage = Garbage(200000, 7);
    LoopbackPeer peer([&](PeerConnection& c) {
        c.SendInPieces(garbage, 4093, 0);
        c.WaitForClose();
    });
    Open(peer.resource());
    ASSERT_EQ(SetTimeout(1000), VI_SUCCESS);
    ASSERT_EQ(viSetAttribute(session, VI_ATTR_TERMCHAR_EN, VI_TRUE), VI_SUCCESS);
    std::string all, out;
    ViStatus status = VI_SUCCESS;
    while (all.size() < garbage.size()) {
        status = Read(1 + all.size() % 3000, out);
        all += out;
        if (status == VI_SUCCESS_TERM_CHAR) {
            EXPECT_EQ(out.back(), '\n');
        } else if (status != VI_SUCCESS_MAX_CNT) {
            break;
        }
    }
    // The last read may ask for more than is left; it ends at its time-out with the rest.
    EXPECT_TRUE(status == VI_SUCCESS_TERM_CHAR || status == VI_SUCCESS_MAX_CNT || status == VI_ERROR_TMO) << std::hex << status;
    ASSERT_EQ(all.size(), garbage.size()) << std::hex << status;
    EXPECT_TRUE(all == garbage);
    EXPECT_EQ(Read(10, out), VI_ERROR_TMO);
}

TEST_F(HostilePeer, SilenceEndsInTimeOutEachTime)
{
    LoopbackPeer peer([](PeerConnection& c) { c.WaitForClose(); });
    Open(peer.resource());
    ASSERT_EQ(SetTimeout(300), VI_SUCCESS);
    std::string out;
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(Read(16, out), VI_ERROR_TMO);
    ASSERT_EQ(SetTimeout(VI_TMO_IMMEDIATE), VI_SUCCESS);
    EXPECT_EQ(Read(16, out), VI_ERROR_TMO);
    EXPECT_EQ(out, "");
    EXPECT_EQ(viClear(session), VI_SUCCESS);
}

TEST_F(HostilePeer, CloseOrResetInTheMiddleOfAFrame)
{
    for (bool reset : {false, true}) {
        SCOPED_TRACE(reset ? "reset" : "close");
        LoopbackPeer peer([&](PeerConnection& c) {
            c.Send(std::string(100, 'f'));
            PeerConnection::Pause(50);
            if (reset)
                c.Reset();
        });
        Open(peer.resource());
        ASSERT_EQ(SetTimeout(5000), VI_SUCCESS);
        std::string out;
        EXPECT_EQ(Read(1000, out), VI_ERROR_CONN_LOST);
        EXPECT_LE(out.size(), 100u);
        EXPECT_EQ(Write("x"), VI_ERROR_CONN_LOST);
        EXPECT_EQ(viClose(session), VI_SUCCESS);
        peer.Join();
    }
}

TEST_F(HostilePeer, FloodIsReadInBoundedPiecesAndClearReturns)
{
    std::atomic<bool> stop{false};
    LoopbackPeer peer([&](PeerConnection& c) {
        const std::string block(65536, 'z');
        while (!stop && c.Send(block)) {
        }
    });
    Open(peer.resource());
    ASSERT_EQ(SetTimeout(2000), VI_SUCCESS);
    ASSERT_EQ(viSetAttribute(session, VI_ATTR_TERMCHAR_EN, VI_TRUE), VI_SUCCESS);
    std::string out;
    for (int i = 0; i < 200; ++i) {
        ASSERT_EQ(Read(50000, out), VI_SUCCESS_MAX_CNT);
        ASSERT_EQ(out, std::string(50000, 'z'));
    }
    EXPECT_EQ(viClear(session), VI_SUCCESS);
    stop = true;
    EXPECT_EQ(viClose(session), VI_SUCCESS);
    peer.Join();
}

TEST_F(HostilePeer, PeerThatNeverReadsTimesTheWriteOut)
{
    Gate done;
    LoopbackPeer peer([&](PeerConnection&) { done.Wait(); });
    Open(peer.resource());
    ASSERT_EQ(SetTimeout(300), VI_SUCCESS);
    const std::string big(64 << 20, 'w');
    ViUInt32 written = 0;
    EXPECT_EQ(Write(big, &written), VI_ERROR_TMO);
    EXPECT_LT(written, big.size());
    done.Open();
}

TEST_F(HostilePeer, CloseFromAnotherThreadWakesABlockedRead)
{
    Gate closed;
    LoopbackPeer peer([&](PeerConnection& c) {
        closed.Wait();
        c.WaitForClose();
    });
    Open(peer.resource());
    ASSERT_EQ(SetTimeout(VI_TMO_INFINITE), VI_SUCCESS);
    const ViSession vi = session;
    std::thread closer([&] {
        PeerConnection::Pause(100);
        EXPECT_EQ(viClose(vi), VI_SUCCESS);
        closed.Open();
    });
    std::string out;
    // Lost when the close came during the read; an invalid session when it came first.
    const ViStatus status = Read(10, out);
    EXPECT_TRUE(status == VI_ERROR_CONN_LOST || status == VI_ERROR_INV_OBJECT) << std::hex << status;
    closer.join();
}

int OpenDescriptors()
{
    int n = 0;
    for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator("/proc/self/fd"))
        ++n;
    return n;
}

// Failed opens, sessions left to their manager's close and lost connections give back every
// descriptor.
TEST(HostilePeerDescriptors, NoDescriptorIsLeft)
{
    const int before = OpenDescriptors();
    {
        RefusingPort refusing;
        ViSession rm = VI_NULL;
        ASSERT_EQ(viOpenDefaultRM(&rm), VI_SUCCESS);
        ViSession vi = VI_NULL;
        for (int i = 0; i < 20; ++i)
            EXPECT_EQ(viOpen(rm, refusing.resource().c_str(), VI_NO_LOCK, 500, &vi), VI_ERROR_RSRC_NFOUND);
        for (int i = 0; i < 5; ++i) {
            LoopbackPeer peer([](PeerConnection& c) { c.Send("bye"); });
            ASSERT_EQ(viOpen(rm, peer.resource().c_str(), VI_NO_LOCK, 2000, &vi), VI_SUCCESS);
            peer.Join();
            char buffer[8];
            ViUInt32 n = 0;
            EXPECT_EQ(viRead(vi, reinterpret_cast<ViPBuf>(buffer), sizeof buffer, &n), VI_ERROR_CONN_LOST);
            if (i % 2 == 0) {
                EXPECT_EQ(viClose(vi), VI_SUCCESS);  // the others go with the manager
            }
        }
        EXPECT_EQ(viClose(rm), VI_SUCCESS);
    }
    EXPECT_EQ(OpenDescriptors(), before);
}

} // namespace
