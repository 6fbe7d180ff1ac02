/*
 * Exercises a bounded packet queue that sits between one producing node and one or two reading
 * nodes. A packet goes in through AddPacket, waits while the subscriptions move past it at their
 * own pace, and leaves once the last of them has passed it. Scheme builds the nodes and the queue,
 * and a recording processor stands in for the scheduler so that a test can compare notifications
 * as plain strings. Ownership runs through the tests: an accepted packet belongs to the queue, a
 * refused one to the sender, and one handed out by GetPacketCopyAndRelease to the caller, who
 * deletes it.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <string>
#include <vector>

#include "EngineTestSupport.h"
#include "FlowCore/ErrorCodes.h"

using namespace enginetest;
using Controller::CPacketQueue;
using Controller::CQueueSubscriber;
using FlowCore::CBasePacket;
using FlowCore::CDoublePacket;
using FlowCore::PLT_ERROR_QUEUE_FULL;
using FlowCore::PLT_OK;

namespace {

// Records the notifications a queue makes, as node names: "name" for a processing step,
// "name.in" for a delivery to the node's input.
class CRecordingProcessor : public Controller::IProcessor {
public:
    void AddNotification(FlowCore::ISubscriber* s) override
    {
        std::lock_guard lock(m_mutex);
        m_items.push_back(s->GetInLinkPoint()->GetPlugin()->Name() + "." +
                          s->GetInLinkPoint()->GetName());
    }
    void AddNotification(FlowCore::IBasePluginInterface* node) override
    {
        std::lock_guard lock(m_mutex);
        m_items.push_back(node->Name());
    }
    // Leaves the record alone, so a notification stays visible to the test until Take fetches it.
    void ClearModuleNotifications(FlowCore::IBasePluginInterface*) override {}
    bool ModuleWaitsPostMessage(FlowCore::IBasePluginInterface*) override { return false; }

    // Hands over the record and leaves it empty, so a second call returns only what was notified
    // after the first. Tests also call it just to discard the notifications of their set-up.
    std::vector<std::string> Take()
    {
        std::lock_guard lock(m_mutex);
        return std::exchange(m_items, {});
    }

private:
    std::mutex m_mutex;
    std::vector<std::string> m_items;
};

// A number packet that counts the live instances.
class CCountedPacket : public CDoublePacket {
public:
    explicit CCountedPacket(double value) : CDoublePacket(value) { ++alive; }
    ~CCountedPacket() override { --alive; }
    // Shared by the whole process, so tests compare it with a value saved beforehand instead of
    // with zero.
    static inline std::atomic<int> alive{0};
};

// Sends a number and returns the queue's code. AddPacket takes the pointer by reference and owns
// the packet only on PLT_OK; after a refusal the packet is still ours and is deleted here.
int Send(CPacketQueue& queue, double value)
{
    CBasePacket* packet = new CDoublePacket(value);
    const int result = queue.AddPacket(packet);
    if (result != PLT_OK)
        delete packet;
    return result;
}

// The queue is declared last and so destroyed first, while the nodes and the processor it was
// wired to still exist.
struct Scheme {
    CRecordingProcessor processor;
    CHookNode producer{"P", nullptr}, a{"A", nullptr}, b{"B", nullptr};
    std::unique_ptr<CPacketQueue> queue;
    // With twoReaders false, b exists but is not wired, so SubB is of use only after the test
    // subscribes b itself.
    explicit Scheme(int capacity = 1, bool twoReaders = true)
    {
        std::vector<CHookNode*> readers{&a};
        if (twoReaders)
            readers.push_back(&b);
        queue = Wire(&processor, producer, readers, capacity);
    }
    // Looked up in the queue on each call, so it follows subscriptions that a test adds or
    // removes.
    CQueueSubscriber* SubA() { return queue->Subscriber(a.In()); }
    CQueueSubscriber* SubB() { return queue->Subscriber(b.In()); }
};

} // namespace

TEST(PacketQueue, CapacityIsNeverBelowTen)
{
    // Requests below 10, negative ones included, are raised to 10; 25 is kept as it is.
    const struct {
        int asked, capacity;
    } cases[] = {{1, 10}, {5, 10}, {10, 10}, {25, 25}, {-3, 10}};
    for (const auto& c : cases) {
        Scheme s(c.asked);
        for (int i = 0; i < c.capacity; ++i)
            ASSERT_EQ(Send(*s.queue, i), PLT_OK) << c.asked << " packet " << i;
        EXPECT_TRUE(s.queue->QueueFull());
        CBasePacket* extra = new CDoublePacket(99);
        // AddPacket could change the pointer it is given, so a second copy is kept to compare with
        // after the refusal.
        CBasePacket* const original = extra;
        EXPECT_EQ(s.queue->AddPacket(extra), PLT_ERROR_QUEUE_FULL) << c.asked;
        EXPECT_EQ(extra, original) << "a refused packet stays with the sender";
        delete extra;
        EXPECT_EQ(s.queue->QueueLen(), c.capacity);
    }
}

TEST(PacketQueue, LastReaderTakesTheStoredPacketOthersACopy)
{
    Scheme s;
    CBasePacket* first = new CDoublePacket(1);
    // AddPacket sets first to null on success; this copy keeps the address, to tell the stored
    // packet from a copy of it.
    CBasePacket* const stored = first;
    ASSERT_EQ(s.queue->AddPacket(first), PLT_OK);
    EXPECT_EQ(first, nullptr);
    ASSERT_EQ(Send(*s.queue, 2), PLT_OK);

    CBasePacket* copy = s.SubA()->GetPacketCopyAndRelease();
    ASSERT_NE(copy, nullptr);
    EXPECT_NE(copy, stored);
    EXPECT_EQ(ValueOf(copy), 1.0);
    EXPECT_EQ(s.queue->QueueLen(), 2) << "B has not passed it yet";
    delete copy;

    CBasePacket* own = s.SubB()->GetPacketCopyAndRelease();
    EXPECT_EQ(own, stored);
    EXPECT_EQ(s.queue->QueueLen(), 1);
    delete own;

    // Oldest first, for either reader.
    CBasePacket* second = s.SubB()->GetPacketCopyAndRelease();
    // The order of reading is reversed here: B passes packet 2 first, so it stays until A has
    // passed it too.
    EXPECT_EQ(ValueOf(second), 2.0);
    EXPECT_EQ(s.queue->QueueLen(), 1);
    delete second;
    CBasePacket* last = s.SubA()->GetPacketCopyAndRelease();
    EXPECT_EQ(ValueOf(last), 2.0);
    EXPECT_EQ(s.queue->QueueLen(), 0);
    delete last;
    EXPECT_EQ(s.SubA()->GetPacketCopyAndRelease(), nullptr);
}

TEST(PacketQueue, SingleReaderByReferenceFreesEachPacketItPasses)
{
    Scheme s(1, false);
    const int before = CCountedPacket::alive;
    for (int i = 0; i < 3; ++i) {
        CBasePacket* p = new CCountedPacket(i);
        ASSERT_EQ(s.queue->AddPacket(p), PLT_OK);
    }
    for (int i = 0; i < 3; ++i) {
        // The reference remains the queue's property: the test must not delete it, and must not
        // use it after ReleasePacket, which frees the packet when there is no other reader.
        CBasePacket* ref = s.a.In()->GetPacketRef();
        ASSERT_NE(ref, nullptr);
        EXPECT_EQ(ValueOf(ref), i);
        EXPECT_EQ(s.a.In()->GetPacketRef(), ref) << "the reference stays until released";
        s.a.In()->ReleasePacket();
        // Three packets less the i + 1 already released leaves 2, 1 and then 0.
        EXPECT_EQ(CCountedPacket::alive - before, 2 - i);
    }
    EXPECT_EQ(s.queue->QueueLen(), 0);
}

// Nodes that are not initialised are left out, and the readers come before the producer in the
// expected order.
TEST(PacketQueue, NotifiesInitialisedReceiversThenTheSender)
{
    struct Case {
        bool a, b, producer;
        std::vector<std::string> expected;
    };
    const Case cases[] = {
        {true, true, true, {"A.in", "B.in", "P"}},
        {true, false, true, {"A.in", "P"}},
        {false, true, false, {"B.in"}},
        {false, false, false, {}},
    };
    for (const auto& c : cases) {
        Scheme s;
        if (c.a)
            s.a.Initialise();
        if (c.b)
            s.b.Initialise();
        if (c.producer)
            s.producer.Initialise();
        ASSERT_EQ(Send(*s.queue, 1), PLT_OK);
        EXPECT_EQ(s.processor.Take(), c.expected);
    }
}

TEST(PacketQueue, ProducerIsWokenExactlyOnceWhenAFullQueueDrops)
{
    Scheme s;
    // Only the producer is initialised, so whatever is recorded below can only be "P".
    s.producer.Initialise();
    for (int i = 0; i < 10; ++i)
        ASSERT_EQ(Send(*s.queue, i), PLT_OK);
    s.processor.Take();

    CBasePacket* kept = new CDoublePacket(10);
    ASSERT_EQ(s.queue->AddPacket(kept), PLT_ERROR_QUEUE_FULL);
    EXPECT_TRUE(s.processor.Take().empty()) << "a refused packet notifies nobody";

    // Deletes whatever the subscription hands out, be it a copy or the stored packet.
    auto pass = [](CQueueSubscriber* sub) { delete sub->GetPacketCopyAndRelease(); };
    pass(s.SubA());
    EXPECT_TRUE(s.processor.Take().empty()) << "the packet is still in the queue";
    pass(s.SubB());
    EXPECT_EQ(s.processor.Take(), std::vector<std::string>{"P"}) << "full -> not full";
    pass(s.SubA());
    pass(s.SubB());
    EXPECT_TRUE(s.processor.Take().empty()) << "a drop from a queue that was not full";

    // Two packets have left, so 8 of 10 places are taken and the packet refused earlier now fits.
    EXPECT_EQ(s.queue->AddPacket(kept), PLT_OK);
    EXPECT_EQ(kept, nullptr);
}

TEST(PacketQueue, ResetAndLockRefuseAndNotifyNobody)
{
    Scheme s;
    s.a.Initialise();
    s.producer.Initialise();
    for (int i = 0; i < 10; ++i)
        ASSERT_EQ(Send(*s.queue, i), PLT_OK);
    // Moves A to position 1 while B stays at 0, so the reset has a read position to put back. Were
    // A left at 1, the packet sent afterwards would give it a count of 0 instead of 1.
    delete s.SubA()->GetPacketCopyAndRelease();
    s.processor.Take();

    EXPECT_EQ(s.queue->Reset(), 0);
    EXPECT_EQ(s.queue->QueueLen(), 0);
    EXPECT_EQ(s.SubA()->GetPacketCount(), 0u);
    EXPECT_EQ(s.SubB()->GetPacketCount(), 0u);
    // The queue went from full to empty, yet the producer is not woken as it would be by a
    // reader's drop.
    EXPECT_TRUE(s.processor.Take().empty());
    ASSERT_EQ(Send(*s.queue, 1), PLT_OK);
    EXPECT_EQ(s.SubA()->GetPacketCount(), 1u) << "read positions start again at 0";
    s.processor.Take();

    // Emptied first, so that the refusal below can come only from the lock; it uses the same code
    // as a full queue.
    s.queue->Reset();
    s.queue->SetLocked(true);
    EXPECT_TRUE(s.queue->GetLocked());
    EXPECT_EQ(Send(*s.queue, 2), PLT_ERROR_QUEUE_FULL) << "a locked empty queue refuses";
    EXPECT_TRUE(s.processor.Take().empty());
}

TEST(PacketQueue, LateSubscriberSeesOnlyNewPackets)
{
    Scheme s(1, false);
    ASSERT_EQ(Send(*s.queue, 1), PLT_OK);
    // B joins behind packet 1, which is already waiting, so its count starts at 0 and packet 1
    // waits for A alone.
    s.b.In()->AddSubscription(s.queue.get());
    EXPECT_EQ(s.SubB()->GetPacketCount(), 0u);
    ASSERT_EQ(Send(*s.queue, 2), PLT_OK);
    CBasePacket* p = s.SubB()->GetPacketCopyAndRelease();
    EXPECT_EQ(ValueOf(p), 2.0);
    delete p;
    // A passes both; each leaves once every subscription has passed it.
    delete s.SubA()->GetPacketCopyAndRelease();
    EXPECT_EQ(s.queue->QueueLen(), 1);
    delete s.SubA()->GetPacketCopyAndRelease();
    EXPECT_EQ(s.queue->QueueLen(), 0);
}

TEST(PacketQueue, RemovedSubscriptionReleasesWhatOnlyItHeld)
{
    ScriptedUi ui;
    Scheme s;
    for (int i = 0; i < 3; ++i)
        ASSERT_EQ(Send(*s.queue, i), PLT_OK);
    delete s.SubB()->GetPacketCopyAndRelease();
    delete s.SubB()->GetPacketCopyAndRelease();
    // B has passed packets 0 and 1 but A has passed none, so all three are still held.
    EXPECT_EQ(s.queue->QueueLen(), 3);
    s.a.In()->RemoveSubscription(s.queue.get());
    EXPECT_EQ(s.queue->SubscribersCount(), 1);
    EXPECT_EQ(s.queue->QueueLen(), 1) << "the packets only A had not passed are gone";
    CBasePacket* p = s.SubB()->GetPacketCopyAndRelease();
    EXPECT_EQ(ValueOf(p), 2.0);
    delete p;
    EXPECT_TRUE(ui.Texts().empty());

    // A is no longer registered, so the look-up fails; this is reported through the user interface
    // and does not throw.
    s.queue->UnregisterSubscriber(s.a.In());
    ASSERT_EQ(ui.Texts().size(), 1u);
    EXPECT_NE(ui.Texts()[0].find("Index>=0"), std::string::npos);
}

TEST(PacketQueue, HandlerThatDoesNotTakeThePacketPassesIt)
{
    Scheme s;
    s.a.Initialise();
    int calls = 0;
    // The handler leaves its bool argument untouched, which tells the queue that the packet was
    // not taken; the queue then passes it itself.
    s.a.In()->SetEvent([&](FlowCore::ISubscriber*, CBasePacket* p, bool&) {
        ++calls;
        EXPECT_EQ(ValueOf(p), 1.0);
    },
                       false);
    ASSERT_EQ(Send(*s.queue, 1), PLT_OK);
    ASSERT_EQ(Send(*s.queue, 2), PLT_OK);
    // One call delivers one packet even though two are waiting: A goes from 2 to 1, and B keeps
    // its 2.
    s.SubA()->NotifySubscriber();
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(s.SubA()->GetPacketCount(), 1u) << "passed for A, and only once";
    EXPECT_EQ(s.SubB()->GetPacketCount(), 2u);
}

TEST(PacketQueue, HandlerThatTakesThePacketOwnsIt)
{
    Scheme s;
    CBasePacket* taken = nullptr;
    // Setting t says that the handler has already released the packet, so the queue does not pass
    // it on the handler's behalf.
    s.b.In()->SetEvent([&](FlowCore::ISubscriber* sub, CBasePacket*, bool& t) {
        taken = sub->GetPacketCopyAndRelease();
        t = true;
    },
                       false);
    CBasePacket* packet = new CDoublePacket(5);
    CBasePacket* const stored = packet;
    ASSERT_EQ(s.queue->AddPacket(packet), PLT_OK);
    // A must read first: only the last reader receives the stored packet, which is what the
    // pointer comparison checks.
    delete s.SubA()->GetPacketCopyAndRelease();
    s.SubB()->NotifySubscriber();
    EXPECT_EQ(taken, stored) << "B read last, so it took the stored packet";
    EXPECT_EQ(s.queue->QueueLen(), 0);
    delete taken;

    // Without a handler the packet waits for the node's processing step.
    ASSERT_EQ(Send(*s.queue, 6), PLT_OK);
    s.SubA()->NotifySubscriber();
    EXPECT_EQ(s.SubA()->GetPacketCount(), 1u);
    // The type is 0 without a handler, 1 for a handler set with false and 2 for one set with true.
    EXPECT_EQ(s.SubA()->GetNotificationType(), 0);
    EXPECT_EQ(s.SubB()->GetNotificationType(), 1);
    s.b.In()->SetEvent([](FlowCore::ISubscriber*, CBasePacket*, bool&) {}, true);
    EXPECT_EQ(s.SubB()->GetNotificationType(), 2);
}

TEST(PacketQueue, BrokenAssumptionsAreReported)
{
    ScriptedUi ui;
    Scheme s(1, false);
    // AddPacket needs a pointer variable to refer to, so null is passed through one. Null is
    // refused with an exception, unlike the misuses below, which are only reported.
    CBasePacket* none = nullptr;
    EXPECT_THROW(s.queue->AddPacket(none), Controller::CQueueError);

    // Releasing without a reference is reported, and the packet is still passed.
    ASSERT_EQ(Send(*s.queue, 1), PLT_OK);
    EXPECT_EQ(s.SubA()->ReleasePacket(), 0);
    ASSERT_EQ(ui.Texts().size(), 1u);
    EXPECT_NE(ui.Texts()[0].find("PacketCapture == true"), std::string::npos);
    EXPECT_EQ(s.queue->QueueLen(), 0);

    // A reference asked for with nothing waiting still marks the capture: only the empty
    // queue is reported.
    ui.dialogs.clear();
    EXPECT_EQ(s.SubA()->GetPacketRef(), nullptr);
    EXPECT_EQ(s.SubA()->ReleasePacket(), 0);
    ASSERT_EQ(ui.Texts().size(), 1u);
    EXPECT_NE(ui.Texts()[0].find("!PacketQueue->Packets.empty()"), std::string::npos);
}

TEST(PacketQueue, ErasedPacketCountsAsPassedForEverySubscription)
{
    ScriptedUi ui;
    Scheme s;
    const int before = CCountedPacket::alive;
    for (int i = 0; i < 3; ++i) {
        CBasePacket* p = new CCountedPacket(i);
        ASSERT_EQ(s.queue->AddPacket(p), PLT_OK);
    }
    delete s.SubA()->GetPacketCopyAndRelease();   // A has passed packet 0

    // The index counts from the oldest packet still queued. B has not passed packet 0, so index 1
    // is packet 1, and packets 0 and 2 remain. A, which was about to read packet 1, has one left;
    // B has two.
    s.queue->ErasePacket(1);
    EXPECT_EQ(CCountedPacket::alive - before, 2) << "the erased packet is deleted";
    EXPECT_EQ(s.queue->QueueLen(), 2);
    EXPECT_EQ(s.SubA()->GetPacketCount(), 1u);
    EXPECT_EQ(s.SubB()->GetPacketCount(), 2u);

    CBasePacket* a = s.SubA()->GetPacketCopyAndRelease();
    EXPECT_EQ(ValueOf(a), 2.0) << "A goes on after the erased packet";
    delete a;
    CBasePacket* b0 = s.SubB()->GetPacketCopyAndRelease();
    EXPECT_EQ(ValueOf(b0), 0.0);
    delete b0;
    CBasePacket* b2 = s.SubB()->GetPacketCopyAndRelease();
    EXPECT_EQ(ValueOf(b2), 2.0);
    delete b2;
    EXPECT_EQ(s.queue->QueueLen(), 0) << "every packet left once both had passed it";
    EXPECT_EQ(CCountedPacket::alive, before);

    // The queue is empty by now, so index 0 finds no packet; that gives one report and no
    // exception.
    s.queue->ErasePacket(0);
    ASSERT_EQ(ui.Texts().size(), 1u);
    EXPECT_NE(ui.Texts()[0].find("Packet != NULL"), std::string::npos);
}
