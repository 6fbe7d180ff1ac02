/*
 * Checks how a link point hands packets on and who holds them at each moment, with fake queues on
 * the other side. On the output side AddPacket takes the pointer by reference, and a null pointer
 * afterwards tells the caller that the queue has the packet. On the input side a reader polls
 * GetPacketReady and then either borrows the packet until ReleasePacket or takes a copy it must
 * delete. The handler tests call EventFire directly, covering clearing, exceptions and two threads
 * at once. Where a report is expected, a ScriptedUi is created first and its texts are read back.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <stdexcept>
#include <thread>
#include <vector>

#include "FlowCore/ErrorCodes.h"
#include "FlowCore/LinkPoints.h"
#include "NodeTestSupport.h"

using namespace FlowCore;

namespace {

// A node that only carries a name, as the owner of link points.
class CNamedNode : public CBasePlugin {
public:
    explicit CNamedNode(const char* name) { SetName(name); }

protected:
    int Register(PLCore::CXmlNode) override { return 0; }
    int Initialize(PLCore::CXmlNode) override { return 0; }
    int Finalize() override { return 0; }
};

// A null pointer and a packet of another class both give -1.0, a value none of these tests push,
// so either shows up as a mismatch.
double ValueOf(CBasePacket* packet)
{
    auto* number = dynamic_cast<CDoublePacket*>(packet);
    return number ? number->GetValue() : -1.0;
}

} // namespace

TEST(OutLinkPoint, WithoutWireRefusesAndLeavesThePacket)
{
    COutLinkPoint out("out", NumberClasses(), nullptr, lptData);
    EXPECT_FALSE(out.IsLinked());
    CBasePacket* packet = new CDoublePacket(1.0);
    // AddPacket may null its argument, so the address is kept apart to prove first that the packet
    // stayed and later that the queue got this very one.
    CBasePacket* const original = packet;
    EXPECT_EQ(out.AddPacket(packet), PLT_ERROR_NO_LINK);
    EXPECT_EQ(packet, original);
    EXPECT_EQ(out.AddPacketSync(packet, 100, nullptr), PLT_ERROR_PROCESS_STOP);
    EXPECT_EQ(packet, original);

    CFakeDispatcher queue(PLT_OK);
    out.SetDispatcher(&queue);
    EXPECT_TRUE(out.IsLinked());
    EXPECT_EQ(out.AddPacketSync(packet, 100, nullptr), PLT_ERROR_PROCESS_STOP)
        << "synchronous sending is never offered";
    EXPECT_EQ(queue.calls, 0);
    EXPECT_EQ(out.AddPacket(packet), PLT_OK);
    EXPECT_EQ(packet, nullptr) << "the queue took it";
    ASSERT_EQ(queue.taken.size(), 1u);
    EXPECT_EQ(queue.taken[0], original);
}

TEST(InLinkPoint, ReadingAlternatesBetweenSubscriptions)
{
    struct Case {
        std::vector<double> first, second;
        std::vector<double> expected;   // values in reading order
    };
    // The subscription that delivered last is asked last; a fresh input starts behind the first.
    const Case cases[] = {
        {{1, 2, 3}, {10, 20, 30}, {10, 1, 20, 2, 30, 3}},
        {{1}, {10, 20, 30}, {10, 1, 20, 30}},
        {{1, 2}, {}, {1, 2}},
    };
    // Each case runs through both ways of reading, which must give the same order. In the second
    // case b yields 10, a yields 1, b yields 20, and as a is then empty, b yields 30 as well.
    for (const auto& c : cases) {
        for (bool byCopy : {false, true}) {
            CInLinkPoint in("in", NumberClasses(), nullptr, lptData);
            CFakeSubscription a("a"), b("b");
            for (double v : c.first)
                a.Push(v);
            for (double v : c.second)
                b.Push(v);
            EXPECT_FALSE(in.IsLinked());
            in.AddSubscription(&a);
            in.AddSubscription(&b);
            EXPECT_TRUE(in.IsLinked());
            EXPECT_EQ(in.GetSubscriptionCount(), 2u);

            std::vector<double> got;
            while (in.GetPacketReady()) {
                if (byCopy) {
                    CBasePacket* p = in.GetPacketCopyAndRelease();
                    ASSERT_NE(p, nullptr);
                    got.push_back(ValueOf(p));
                    // The copy belongs to the reader, while the same call has already released the
                    // packet in the queue.
                    delete p;
                } else {
                    CBasePacket* p = in.GetPacketRef();
                    ASSERT_NE(p, nullptr);
                    got.push_back(ValueOf(p));
                    // Without the release the next GetPacketRef would return this same packet
                    // again.
                    in.ReleasePacket();
                }
                // Ends the test if reading yields more than was pushed; a release that failed to
                // advance would otherwise loop forever.
                ASSERT_LE(got.size(), c.expected.size());
            }
            EXPECT_EQ(got, c.expected) << (byCopy ? "copy" : "reference");
            EXPECT_EQ(in.GetPacketRef(), nullptr);
            EXPECT_EQ(in.GetPacketCopyAndRelease(), nullptr);
        }
    }
}

TEST(InLinkPoint, ReferenceStaysUntilReleased)
{
    CInLinkPoint in("in", NumberClasses(), nullptr, lptData);
    CFakeSubscription a("a");
    a.Push(1);
    a.Push(2);
    in.AddSubscription(&a);
    CBasePacket* first = in.GetPacketRef();
    // Repeated reads return the held packet and do not move on to the second one, which becomes
    // visible after the release.
    EXPECT_EQ(in.GetPacketRef(), first);
    EXPECT_EQ(in.GetPacketRef(), first);
    in.ReleasePacket();
    EXPECT_EQ(a.released, 1);
    EXPECT_EQ(ValueOf(in.GetPacketRef()), 2.0);
}

TEST(InLinkPoint, WithoutSubscriptionNothingIsRead)
{
    CInLinkPoint in("in", NumberClasses(), nullptr, lptData);
    EXPECT_FALSE(in.IsLinked());
    EXPECT_FALSE(in.GetPacketReady());
    EXPECT_EQ(in.GetPacketRef(), nullptr);
    EXPECT_EQ(in.ReleasePacket(), 0);
    EXPECT_THROW(in.GetSubscription(0), std::out_of_range);
}

TEST(InLinkPoint, SubscriptionBookkeeping)
{
    ScriptedUi ui;
    CInLinkPoint in("in", NumberClasses(), nullptr, lptData);

    // A manager that hands out no subscriber. AddSubscription still returns 0, so the refusal
    // shows only in IsLinked and in the reported condition.
    struct CNullManager : ISubscribersManager {
        ISubscriber* Subscriber(CInLinkPoint*) override { return nullptr; }
        ISubscriber* RegisterSubscriber(CInLinkPoint*) override { return nullptr; }
        int UnregisterSubscriber(CInLinkPoint*) override { return 0; }
    } refusing;
    EXPECT_EQ(in.AddSubscription(&refusing), 0);
    EXPECT_FALSE(in.IsLinked());
    ASSERT_EQ(ui.Texts().size(), 1u);
    EXPECT_NE(ui.Texts()[0].find("subscriber != NULL"), std::string::npos);

    CFakeSubscription a("a"), b("b");
    in.AddSubscription(&a);
    in.AddSubscription(&b);
    // The fake goes in as a manager but comes back as a subscriber, so the comparison goes through
    // its ISubscriber base.
    EXPECT_EQ(in.GetSubscription(1), static_cast<ISubscriber*>(&b));
    EXPECT_EQ(in.RemoveSubscription(&a), 0);
    EXPECT_EQ(a.input, nullptr) << "the queue was asked to drop the subscription";
    ASSERT_EQ(in.GetSubscriptionCount(), 1u);
    EXPECT_EQ(in.GetSubscription(0), static_cast<ISubscriber*>(&b));
    EXPECT_EQ(ui.Texts().size(), 1u) << "a clean removal reports nothing";

    in.RemoveSubscription(&a);   // no longer subscribed there
    ASSERT_EQ(ui.Texts().size(), 2u);
    EXPECT_NE(ui.Texts()[1].find("subscriber!=NULL"), std::string::npos);
    EXPECT_EQ(in.GetSubscriptionCount(), 1u);
}

TEST(InLinkPoint, HandlerIsSetClearedAndFired)
{
    CInLinkPoint in("in", NumberClasses(), nullptr, lptData);
    EXPECT_FALSE(in.EventAssigned());
    // Starts true so that an EventFire without a handler would be caught if it reset the flag.
    bool taken = true;
    in.EventFire(nullptr, nullptr, taken);   // no handler: nothing happens
    EXPECT_TRUE(taken);

    CDoublePacket packet(4.0);
    CFakeSubscription sub("s");
    int calls = 0;
    in.SetEvent(
        [&](ISubscriber* s, CBasePacket* p, bool& t) {
            ++calls;
            EXPECT_EQ(s, static_cast<ISubscriber*>(&sub));
            EXPECT_EQ(p, &packet);
            t = true;
        },
        true);
    EXPECT_TRUE(in.EventAssigned());
    EXPECT_TRUE(in.EventUseGuiThread());
    taken = false;
    in.EventFire(&sub, &packet, taken);
    EXPECT_EQ(calls, 1);
    EXPECT_TRUE(taken);

    // An empty function clears the handler, and the thread flag is overwritten along with it.
    in.SetEvent({}, false);
    EXPECT_FALSE(in.EventAssigned());
    EXPECT_FALSE(in.EventUseGuiThread());
    in.EventFire(&sub, &packet, taken);
    EXPECT_EQ(calls, 1);
}

TEST(InLinkPoint, ThrowingHandlerIsReportedOnceNamingNodeAndInput)
{
    ScriptedUi ui;
    CNamedNode node("scheme.unpack");
    CInLinkPoint in("data in", NumberClasses(), &node, lptData);
    struct Case {
        std::function<void()> thrower;
        std::string expected;
    };
    const Case cases[] = {
        {[] { throw std::runtime_error("нет данных"); },
         "Исключение в обработчике входа \"data in\" модуля \"scheme.unpack\":\r\nнет данных"},
        {[] { throw 42; },
         "Исключение в обработчике входа \"data in\" модуля \"scheme.unpack\":\r\n"
         "Неизвестное исключение"},
    };
    for (const auto& c : cases) {
        ui.dialogs.clear();
        in.SetEvent([&](ISubscriber*, CBasePacket*, bool&) { c.thrower(); }, false);
        bool taken = false;
        EXPECT_NO_THROW(in.EventFire(nullptr, nullptr, taken));
        const auto shown = ui.dialogs.shown();
        ASSERT_EQ(shown.size(), 1u);
        EXPECT_EQ(shown[0].text, c.expected);
        EXPECT_EQ(shown[0].caption, "Ошибка");
        EXPECT_EQ(shown[0].icon, Platform::MsgIcon::Error);
    }
}

TEST(InLinkPoint, HandlerCallsOfOneInputNeverOverlap)
{
    CInLinkPoint in("in", NumberClasses(), nullptr, lptData);
    std::atomic<int> inside{0};
    std::atomic<bool> overlapped{false};
    int calls = 0;   // guarded by the handler lock alone
    in.SetEvent(
        [&](ISubscriber*, CBasePacket*, bool&) {
            // A nonzero old value means the other thread is still between its fetch_add and
            // fetch_sub.
            if (inside.fetch_add(1) != 0)
                overlapped = true;
            ++calls;
            // Giving up the time slice here makes it likelier that the other thread would enter if
            // nothing held it back.
            std::this_thread::yield();
            inside.fetch_sub(1);
        },
        false);
    constexpr int kPerThread = 2000;
    auto fire = [&] {
        for (int i = 0; i < kPerThread; ++i) {
            bool taken = false;
            in.EventFire(nullptr, nullptr, taken);
        }
    };
    std::thread a(fire), b(fire);
    a.join();
    b.join();
    EXPECT_FALSE(overlapped.load());
    // The plain int could lose increments if calls overlapped, so the full 2 * 2000 = 4000 is a
    // second proof of the lock.
    EXPECT_EQ(calls, 2 * kPerThread);
}
