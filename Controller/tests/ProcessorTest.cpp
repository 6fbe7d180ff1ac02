/*
 * Runs CProcessor's worker thread against small graphs of hook nodes and checks which deliveries
 * and processing steps happen, and in what order. Wire joins a sender's output to the receivers'
 * inputs through a CPacketQueue; a send then leaves notifications in the processor, and the worker
 * acts on them once ThreadStart has been called. Step hooks write to a shared log, and a test
 * waits for the log to reach a size before it compares the entries. Nodes must be initialised
 * before the worker reaches their items, because items of other nodes are dropped. Where a test
 * has to act while the worker is busy, a pair of atomic flags holds the worker in place.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "EngineTestSupport.h"
#include "FlowCore/ErrorCodes.h"

using namespace enginetest;
using namespace std::chrono_literals;
using Controller::CPacketQueue;
using Controller::CProcessor;
using FlowCore::CBasePacket;
using FlowCore::CDoublePacket;
using FlowCore::PLT_OK;

namespace {

using Strings = std::vector<std::string>;

// A reader that takes one packet per processing step and logs "name:value".
void ReadOne(CHookNode& node, CLog& log)
{
    // The hook keeps references to the node and the log, so both must outlive the last step the
    // worker runs.
    node.onProcess = [&node, &log] {
        // The reader owns the packet it gets and deletes it. The pointer is null when nothing
        // waits at the input, which is logged as "A:-" for a node named A.
        CBasePacket* p = node.In()->GetPacketCopyAndRelease();
        log.Add(node.Name() + (p ? ":" + std::to_string(static_cast<int>(ValueOf(p))) : ":-"));
        delete p;
    };
}

// The packet pointer is not kept here, so a test that wants to send a refused packet again calls
// TrySend itself.
int Send(CHookNode& node, double value)
{
    return node.TrySend(new CDoublePacket(value), node.Out());
}

} // namespace

TEST(Processor, OneSendDeliversToEachInputThenRunsTheSender)
{
    ScriptedUi ui;
    CLog log;
    CHookNode sender("S", &log), first("A", &log), second("B", &log);
    ReadOne(first, log);
    ReadOne(second, log);
    // Declared before the processor and therefore destroyed after it, so the queue still exists
    // while the processor goes away.
    std::unique_ptr<CPacketQueue> queue;
    CProcessor processor;
    queue = Wire(&processor, sender, {&first, &second});
    for (CHookNode* n : {&sender, &first, &second})
        n->Initialise();

    // With the worker not yet running, the send leaves exactly three items behind: the delivery to
    // A, the delivery to B and the step of S. That makes both the count and the log order below
    // predictable.
    ASSERT_EQ(Send(sender, 7), PLT_OK);
    EXPECT_EQ(processor.PendingNotifications(), 3u);
    ASSERT_EQ(processor.ThreadStart(), 0);
    // A second start is refused with -1 and leaves the running worker alone, which still handles
    // the three items.
    EXPECT_EQ(processor.ThreadStart(), -1) << "already running";
    ASSERT_TRUE(WaitFor([&] { return log.Size() >= 3; }));
    EXPECT_EQ(log.Entries(), (Strings{"A:7", "B:7", "S"}));
    EXPECT_EQ(processor.ThreadStop(1000), 0u);
    EXPECT_TRUE(ui.Texts().empty());
}

TEST(Processor, ItemsOfNodesThatAreNotInitialisedAreDropped)
{
    ScriptedUi ui;
    CLog log;
    CHookNode sender("S", &log), idle("X", &log), marker("M", &log);
    std::unique_ptr<CPacketQueue> queue;
    CProcessor processor;
    queue = Wire(&processor, sender, {&idle});
    sender.Initialise();
    marker.Initialise();
    // Both kinds of item are queued for the idle node: one for the node itself and one for the
    // subscriber on its input.
    processor.AddNotification(&idle);
    processor.AddNotification(queue->Subscriber(idle.In()));
    ASSERT_EQ(Send(sender, 1), PLT_OK);   // X is not initialised: only the sender is notified
    // The marker goes in last. Once M is in the log, the items queued ahead of it have been dealt
    // with, so a missing X means dropped and not merely late.
    processor.AddNotification(&marker);
    ASSERT_EQ(processor.ThreadStart(), 0);
    ASSERT_TRUE(WaitFor([&] { return log.Size() >= 2; }));
    processor.ThreadStop(1000);
    EXPECT_EQ(log.Entries(), (Strings{"S", "M"}));
    // Dropping a notification does not consume the packet it was about; the one sent above is
    // still counted for X's input.
    EXPECT_EQ(queue->Subscriber(idle.In())->GetPacketCount(), 1u) << "its packet still waits";
}

// Here the send happens on the worker, inside the sender's own step, whereas the previous test
// sends before the worker starts.
TEST(Processor, SendFromAStepToANodeThatIsNotInitialisedOnlyGivesTheSenderAStep)
{
    ScriptedUi ui;
    CLog log;
    CHookNode sender("S", &log), idle("X", &log), marker("M", &log);
    std::unique_ptr<CPacketQueue> queue;
    CProcessor processor;
    int steps = 0;
    sender.onProcess = [&] {
        // Logged before the counter goes up, so the first step is S0 and the second S1.
        log.Add("S" + std::to_string(steps));
        if (steps++ == 0) {
            // The send queues the sender's next step before the marker is added on the next line,
            // which is why S1 comes ahead of M.
            EXPECT_EQ(Send(sender, 1), PLT_OK);
            processor.AddNotification(&marker);
        }
    };
    queue = Wire(&processor, sender, {&idle});
    sender.Initialise();
    marker.Initialise();
    processor.AddNotification(&sender);
    ASSERT_EQ(processor.ThreadStart(), 0);
    ASSERT_TRUE(WaitFor([&] { return log.Size() >= 3; }));
    // Three entries are already there; the pause gives a surplus step the time to show up in the
    // log.
    std::this_thread::sleep_for(20ms);
    processor.ThreadStop(1000);
    EXPECT_EQ(log.Entries(), (Strings{"S0", "S1", "M"}));
    EXPECT_EQ(queue->Subscriber(idle.In())->GetPacketCount(), 1u) << "its packet still waits";
}

TEST(Processor, ClearModuleNotificationsRemovesOnlyThatNodesItems)
{
    ScriptedUi ui;
    CLog log;
    CHookNode a("A", &log), b("B", &log), c("C", &log);
    std::unique_ptr<CPacketQueue> queueA;
    CProcessor processor;
    queueA = Wire(&processor, c, {&a, &b});
    for (CHookNode* n : {&a, &b, &c})
        n->Initialise();
    // A delivery item is identified by its subscriber and not by its node, so clearing a node must
    // also find the items of that node's inputs.
    auto* subA = queueA->Subscriber(a.In());
    auto* subB = queueA->Subscriber(b.In());

    // The eight items are A, subB, B, C, subB, subB, subA, B. Clearing B takes out its two node
    // items and three delivery items, and 8 - 5 leaves A, C and subA in their old order.
    processor.AddNotification(&a);
    processor.AddNotification(subB);
    processor.AddNotification(&b);
    processor.AddNotification(&c);
    processor.AddNotification(subB);
    processor.AddNotification(subB);
    processor.AddNotification(subA);
    processor.AddNotification(&b);
    ASSERT_EQ(processor.PendingNotifications(), 8u);
    processor.ClearModuleNotifications(&b);
    EXPECT_EQ(processor.PendingNotifications(), 3u);

    ASSERT_EQ(processor.ThreadStart(), 0);
    ASSERT_TRUE(WaitFor([&] { return log.Size() >= 3; }));
    processor.ThreadStop(1000);
    // The second A comes from the delivery item subA: it gives the node a step although no packet
    // was sent.
    EXPECT_EQ(log.Entries(), (Strings{"A", "C", "A"}));
}

TEST(Processor, ClearingReachesItemsTheWorkerHasAlreadyTaken)
{
    ScriptedUi ui;
    CLog log;
    CHookNode blocker("N", &log), x("X", &log), y("Y", &log);
    CProcessor processor;
    // A handshake between the two threads: `entered` tells the test that the worker is inside the
    // step, and `release` lets the worker leave it.
    std::atomic<bool> entered{false}, release{false};
    blocker.onProcess = [&] {
        entered = true;
        while (!release)
            std::this_thread::yield();
        log.Add("N");
    };
    for (CHookNode* n : {&blocker, &x, &y})
        n->Initialise();
    // X and Y are queued twice in turn, so the clear has to remove items from between others and
    // not just from one end. N, X, Y, X, Y becomes N, Y, Y.
    for (CHookNode* n : {&blocker, &x, &y, &x, &y})
        processor.AddNotification(n);
    ASSERT_EQ(processor.ThreadStart(), 0);
    ASSERT_TRUE(WaitFor([&] { return entered.load(); }));
    // The worker is inside N's step with the items behind it in hand.
    processor.ClearModuleNotifications(&x);
    // Set only after the clear, so none of X's items can have been reached before they were
    // cleared.
    release = true;
    ASSERT_TRUE(WaitFor([&] { return log.Size() >= 3; }));
    processor.ThreadStop(1000);
    EXPECT_EQ(log.Entries(), (Strings{"N", "Y", "Y"}));
}

TEST(Processor, InputWantingTheUiThreadIsServedByTheUiLoop)
{
    ScriptedUi ui;
    CLog log;
    CHookNode sender("S", &log), viewer("V", &log), other("O", &log);
    ReadOne(other, log);
    const auto uiThread = std::this_thread::get_id();
    std::atomic<bool> handlerOnUi{false};
    std::thread::id processThread;
    // The final argument `true` asks for the handler to run on the UI thread. The test's own
    // thread plays that part, as it is the one that pumps the UI loop.
    viewer.In()->SetEvent(
        [&](FlowCore::ISubscriber*, CBasePacket* p, bool&) {
            handlerOnUi = std::this_thread::get_id() == uiThread;
            log.Add("V.handler:" + std::to_string(static_cast<int>(ValueOf(p))));
        },
        true);
    viewer.onProcess = [&] {
        // A plain thread id written by the worker; the test reads it only after ThreadStop.
        processThread = std::this_thread::get_id();
        log.Add("V");
    };
    std::unique_ptr<CPacketQueue> queue;
    CProcessor processor;
    queue = Wire(&processor, sender, {&viewer, &other});
    for (CHookNode* n : {&sender, &viewer, &other})
        n->Initialise();

    ASSERT_EQ(Send(sender, 3), PLT_OK);
    ASSERT_EQ(processor.ThreadStart(), 0);
    // The worker goes on with the other items while the hand-off waits.
    ASSERT_TRUE(WaitFor([&] { return log.Size() >= 2; }));
    // V is the first input in the list, yet O and S come first in the log: V's delivery was handed
    // to the UI loop and nothing has pumped that loop yet.
    EXPECT_EQ(log.Entries(), (Strings{"O:3", "S"}));
    EXPECT_TRUE(processor.ModuleWaitsPostMessage(&viewer));
    EXPECT_FALSE(processor.ModuleWaitsPostMessage(&other));

    // One posted call is run, on this thread. It calls V's handler and then leaves V's processing
    // step to the worker, so the log grows by two entries.
    EXPECT_EQ(ui.ui.pump(), 1);
    EXPECT_TRUE(handlerOnUi.load());
    EXPECT_FALSE(processor.ModuleWaitsPostMessage(&viewer));
    ASSERT_TRUE(WaitFor([&] { return log.Size() >= 4; }));
    processor.ThreadStop(1000);
    EXPECT_EQ(log.Entries(), (Strings{"O:3", "S", "V.handler:3", "V"}));
    EXPECT_NE(processThread, uiThread) << "the processing step runs in the worker";
    // V's step never takes the packet from its input, so the empty queue shows that the packet was
    // released after the handler had seen it.
    EXPECT_EQ(queue->QueueLen(), 0);
}

TEST(Processor, HandOffThatCannotBePostedIsDeliveredByTheWorker)
{
    ScriptedUi ui;
    ui.ui.shutdown();   // the UI loop takes no more work
    CLog log;
    CHookNode sender("S", &log), viewer("V", &log);
    // Starts as true, so the false expected at the end can only have been written by the handler.
    std::atomic<bool> handlerOnUi{true};
    const auto uiThread = std::this_thread::get_id();
    viewer.In()->SetEvent(
        [&](FlowCore::ISubscriber*, CBasePacket*, bool&) {
            handlerOnUi = std::this_thread::get_id() == uiThread;
            log.Add("V.handler");
        },
        true);
    std::unique_ptr<CPacketQueue> queue;
    CProcessor processor;
    queue = Wire(&processor, sender, {&viewer});
    sender.Initialise();
    viewer.Initialise();

    ASSERT_EQ(Send(sender, 1), PLT_OK);
    ASSERT_EQ(processor.ThreadStart(), 0);
    ASSERT_TRUE(WaitFor([&] { return log.Size() >= 3; }));
    processor.ThreadStop(1000);
    // With no UI loop to post to, the worker calls the handler in place and V's step follows
    // directly. Both therefore come before the sender's step, unlike in the test above, where the
    // hand-off let S overtake V.
    EXPECT_EQ(log.Entries(), (Strings{"V.handler", "V", "S"}));
    EXPECT_FALSE(handlerOnUi.load());
    EXPECT_FALSE(processor.ModuleWaitsPostMessage(&viewer)) << "nothing is left waiting";
}

TEST(Processor, HandOffsOfClearedOrFinalisedNodesAreNeverActedOn)
{
    // Both rounds leave a hand-off waiting in the UI loop and then finalise the viewer; they
    // differ in whether its notifications are cleared first.
    for (bool clear : {true, false}) {
        SCOPED_TRACE(clear ? "cleared, then finalised" : "finalised only");
        ScriptedUi ui;
        CLog log;
        CHookNode sender("S", &log), viewer("V", &log);
        int handlerCalls = 0;
        viewer.In()->SetEvent([&](FlowCore::ISubscriber*, CBasePacket*, bool&) { ++handlerCalls; },
                              true);
        std::unique_ptr<CPacketQueue> queue;
        auto processor = std::make_unique<CProcessor>();
        queue = Wire(processor.get(), sender, {&viewer});
        sender.Initialise();
        viewer.Initialise();

        ASSERT_EQ(Send(sender, 1), PLT_OK);
        ASSERT_EQ(processor->ThreadStart(), 0);
        ASSERT_TRUE(WaitFor([&] { return log.Size() >= 1; }));   // the sender's step
        ASSERT_TRUE(processor->ModuleWaitsPostMessage(&viewer));
        // The worker is stopped before the viewer is finalised, so what remains to be checked is
        // the hand-off in the UI loop alone.
        processor->ThreadStop(1000);

        if (clear) {
            // The clear ends the wait by itself, before the UI loop has been pumped.
            processor->ClearModuleNotifications(&viewer);
            EXPECT_FALSE(processor->ModuleWaitsPostMessage(&viewer))
                << "finalisation need not wait for a cancelled hand-off";
        }
        viewer.DoFinalize();
        // The hand-off may still be posted at this point. Running it must neither call the handler
        // nor queue a step for the viewer.
        ui.ui.pump();
        EXPECT_EQ(handlerCalls, 0);
        EXPECT_FALSE(processor->ModuleWaitsPostMessage(&viewer));
        EXPECT_EQ(processor->PendingNotifications(), 0u)
            << "no processing step is queued for a finalised node";
    }
}

TEST(Processor, HandOffQueuedWhenTheProcessorIsDestroyedDoesNothing)
{
    ScriptedUi ui;
    CLog log;
    CHookNode sender("S", &log), viewer("V", &log);
    int handlerCalls = 0;
    viewer.In()->SetEvent([&](FlowCore::ISubscriber*, CBasePacket*, bool&) { ++handlerCalls; },
                          true);
    std::unique_ptr<CPacketQueue> queue;
    auto processor = std::make_unique<CProcessor>();
    queue = Wire(processor.get(), sender, {&viewer});
    sender.Initialise();
    viewer.Initialise();
    ASSERT_EQ(Send(sender, 1), PLT_OK);
    ASSERT_EQ(processor->ThreadStart(), 0);
    // Waits for the hand-off itself and not for a log entry, since the test is about a hand-off
    // that is outstanding when the processor goes.
    ASSERT_TRUE(WaitFor([&] { return processor->ModuleWaitsPostMessage(&viewer); }));
    processor.reset();
    // The result 1 shows that the posted call outlived the processor and was run. It has to find
    // out that the processor is gone without touching it, and so the handler stays uncalled.
    EXPECT_EQ(ui.ui.pump(), 1);
    EXPECT_EQ(handlerCalls, 0);
}

TEST(Processor, StopReturnsWhileANodeKeepsNotifyingItself)
{
    ScriptedUi ui;
    CHookNode busy("R", nullptr);
    CProcessor processor;
    std::atomic<bool> keepGoing{true};
    std::atomic<int> steps{0};
    // Each step queues the next one, so there is work waiting whenever a step ends. A stop that
    // first waited for the queue to run empty would not return.
    busy.onProcess = [&] {
        ++steps;
        if (keepGoing)
            processor.AddNotification(&busy);
    };
    busy.Initialise();
    processor.AddNotification(&busy);
    ASSERT_EQ(processor.ThreadStart(), 0);
    ASSERT_TRUE(WaitFor([&] { return steps.load() > 1000; }));

    // Zero means that the worker ended within the given time, although `keepGoing` is still true
    // and the node still asks for more steps.
    EXPECT_EQ(processor.ThreadStop(1000), 0u);
    EXPECT_FALSE(processor.Active());
    const auto texts = ui.Texts();
    // The streamed message is evaluated only if the expectation fails, so front() is not called on
    // an empty list.
    EXPECT_TRUE(texts.empty()) << "the stop timed out: " << texts.front();
    keepGoing = false;   // lets an overrunning worker end
}

TEST(Processor, StopAsyncEmptiesTheQueueAtOnce)
{
    ScriptedUi ui;
    CLog log;
    CHookNode node("N", &log);
    CProcessor processor;
    std::atomic<bool> entered{false}, release{false};
    node.onProcess = [&] {
        entered = true;
        while (!release)
            std::this_thread::yield();
        log.Add("N");
    };
    node.Initialise();
    // Far more items than the one in progress, so a stop that let the rest run would show up as
    // extra log entries.
    for (int i = 0; i < 100; ++i)
        processor.AddNotification(&node);
    ASSERT_EQ(processor.ThreadStart(), 0);
    ASSERT_TRUE(WaitFor([&] { return entered.load(); }));
    // The worker cannot leave N's step until `release` is set below, so this call has to return
    // without waiting for it. The queued items are gone as soon as it returns.
    EXPECT_EQ(processor.ThreadStopAsync(), 0);
    EXPECT_EQ(processor.PendingNotifications(), 0u);
    release = true;
    // `release` has to be set before this wait, since the worker would otherwise stay in the step
    // until the time limit.
    ASSERT_TRUE(Platform::PumpUntil([&] { return !processor.Active(); }, 5s));
    EXPECT_EQ(log.Size(), 1u) << "only the item being handled ran";

    // The processor starts again for the next scheme.
    processor.AddNotification(&node);
    // `release` is still true, so the new step runs straight through and adds the second entry.
    ASSERT_EQ(processor.ThreadStart(), 0);
    ASSERT_TRUE(WaitFor([&] { return log.Size() == 2; }));
}

TEST(Processor, GeneratorFeedsTwoSinksThroughAQueueOfTen)
{
    // generator -> queue (capacity 10) -> two sinks, 100000 packets, all on the processor.
    constexpr int kPackets = 100000;
    ScriptedUi ui;
    CHookNode generator("G", nullptr), first("A", nullptr), second("B", nullptr);
    std::unique_ptr<CPacketQueue> queue;
    CProcessor processor;

    // Packets know whether they are a copy.
    class CSerial : public CDoublePacket {
    public:
        explicit CSerial(double v, bool copy = false) : CDoublePacket(v), isCopy(copy) {}
        // The copy keeps the value, so the sinks can check the order on copies and stored packets
        // alike; just the flag tells them apart.
        CSerial* Copy() const override { return new CSerial(GetValue(), true); }
        bool isCopy;
    };

    // Plain integers are enough for these counters: the generator's step changes them on the
    // worker, and the test reads them after ThreadStop.
    int next = 0, fullAnswers = 0, resent = 0;
    CBasePacket* kept = nullptr;
    std::atomic<bool> done{false};
    generator.onProcess = [&] {
        // Sends until the queue refuses; a refused packet is kept and sent first next time.
        // The kept packet is always the one numbered `next`.
        while (next < kPackets) {
            // Noted before `kept` is reset, so that `resent` counts a formerly refused packet at
            // the moment it is accepted.
            const bool resending = kept != nullptr;
            CBasePacket* packet = kept ? kept : new CSerial(next);
            const int r = generator.TrySend(packet, generator.Out());
            // A refused packet still belongs to the generator. The step must return here instead
            // of trying again, because the sinks that make room in the queue run on the same
            // worker thread.
            if (r == FlowCore::PLT_ERROR_QUEUE_FULL) {
                ++fullAnswers;
                kept = packet;
                return;
            }
            ASSERT_EQ(r, PLT_OK);
            // The queue owns the packet from here on; leaving the pointer set would send the same
            // packet twice.
            kept = nullptr;
            resent += resending ? 1 : 0;
            ++next;
        }
    };
    // `count` is also the number expected next: after the packets 0, 1 and 2 it stands at 3, and
    // the next packet must carry 3.
    struct Sink {
        int count = 0;
        int outOfOrder = 0;
        int copies = 0;
    } a, b;
    auto sink = [&](CHookNode& node, Sink& s) {
        node.onProcess = [&node, &s, &done] {
            CBasePacket* p = node.In()->GetPacketCopyAndRelease();
            if (!p)
                return;
            auto* serial = dynamic_cast<CSerial*>(p);
            if (!serial || serial->GetValue() != s.count)
                ++s.outOfOrder;
            if (serial && serial->isCopy)
                ++s.copies;
            ++s.count;
            delete p;
            // Whichever sink finishes first sets the flag. The wait below therefore also asks for
            // an empty queue, which is reached once the other sink has read its packets as well.
            if (s.count == kPackets)
                done.store(true);
        };
    };
    sink(first, a);
    sink(second, b);
    queue = Wire(&processor, generator, {&first, &second}, 10);
    for (CHookNode* n : {&generator, &first, &second})
        n->Initialise();
    processor.AddNotification(&generator);
    ASSERT_EQ(processor.ThreadStart(), 0);
    ASSERT_TRUE(WaitFor([&] { return done.load() && queue->QueueLen() == 0; }, 120s));
    processor.ThreadStop(1000);

    EXPECT_EQ(a.count, kPackets);
    EXPECT_EQ(b.count, kPackets);
    EXPECT_EQ(a.outOfOrder + b.outOfOrder, 0);
    // A reads while B still needs the packet, so A is given a copy. B reads last and can take the
    // stored packet, which makes one copy per packet and not two.
    EXPECT_EQ(a.copies, kPackets) << "the first reader always gets a copy";
    EXPECT_EQ(b.copies, 0) << "the last reader always gets the stored packet";
    EXPECT_GT(fullAnswers, 0) << "the generator met a full queue";
    EXPECT_GT(resent, 0);
    EXPECT_EQ(kept, nullptr) << "every refused packet was sent again";
    EXPECT_TRUE(ui.Texts().empty());
}

namespace {

// A node whose Initialized() can hold the worker once, between taking an item and acting on it.
class CGateNode : public CHookNode {
public:
    using CHookNode::CHookNode;
    bool Initialized() override
    {
        // The exchange makes the gate work once: the first call after arming waits, and later
        // calls pass straight through.
        if (armed.exchange(false)) {
            entered = true;
            while (!release)
                std::this_thread::yield();
        }
        // Asked after the wait, so the worker gets the state as it is once the test has done its
        // clearing.
        return CHookNode::Initialized();
    }
    std::atomic<bool> armed{false}, entered{false}, release{false};
};

} // namespace

TEST(Processor, NoStepStartsAfterClearingEvenForAnItemAlreadyTaken)
{
    for (bool delivery : {false, true}) {
        SCOPED_TRACE(delivery ? "delivery item" : "node item");
        ScriptedUi ui;
        CLog log;
        CHookNode sender("S", nullptr), marker("M", &log);
        CGateNode gate("X", &log);
        std::unique_ptr<CPacketQueue> queue;
        CProcessor processor;
        queue = Wire(&processor, sender, {&gate});
        gate.Initialise();
        marker.Initialise();
        if (delivery)
            processor.AddNotification(queue->Subscriber(gate.In()));
        else
            processor.AddNotification(&gate);
        processor.AddNotification(&marker);
        // Armed only after the node is initialised and its item queued. If the test's own thread
        // ran into the armed gate it would spin for good, as it is also the one that sets
        // `release`.
        gate.armed = true;
        ASSERT_EQ(processor.ThreadStart(), 0);
        ASSERT_TRUE(WaitFor([&] { return gate.entered.load(); }));
        // The worker has taken X's item and is about to act on it.
        processor.ClearModuleNotifications(&gate);
        // X's item has already left the queue, so removing queued items is not enough: the worker
        // has to notice the clear between the gate and the step.
        gate.release = true;
        // M was queued behind X's item, so its entry means that X's item has been dealt with.
        ASSERT_TRUE(WaitFor([&] { return log.Size() >= 1; }));
        processor.ThreadStop(1000);
        EXPECT_EQ(log.Entries(), (Strings{"M"}));
    }
}

TEST(Processor, ClearingReachesTheDeliveryAndTheSendersStepOfOneSendSeparately)
{
    // A step on the worker sends one packet and waits; meanwhile one of the two nodes is
    // cleared. The other node's notification of that send stays, and the sender's producer
    // flag is free again afterwards: its next send gives it a step.
    for (bool clearSender : {true, false}) {
        SCOPED_TRACE(clearSender ? "sender cleared" : "receiver cleared");
        ScriptedUi ui;
        CLog log;
        CHookNode sender("S", &log), reader("R", &log);
        ReadOne(reader, log);
        std::atomic<bool> sent{false}, release{false};
        int steps = 0;
        // Step 0 sends 5 and holds the worker, step 1 sends 6, and step 2 sends nothing, so the
        // exchange comes to an end by itself.
        sender.onProcess = [&] {
            const int step = steps++;
            log.Add("S" + std::to_string(step));
            if (step == 0) {
                Send(sender, 5);
                sent = true;
                while (!release)
                    std::this_thread::yield();
            } else if (step == 1) {
                Send(sender, 6);
            }
        };
        std::unique_ptr<CPacketQueue> queue;
        CProcessor processor;
        queue = Wire(&processor, sender, {&reader});
        sender.Initialise();
        reader.Initialise();
        processor.AddNotification(&sender);
        ASSERT_EQ(processor.ThreadStart(), 0);
        ASSERT_TRUE(WaitFor([&] { return sent.load(); }));
        // The item whose step is running is not counted; the two are those left by the send.
        EXPECT_EQ(processor.PendingNotifications(), 2u) << "the delivery and the sender's step";
        processor.ClearModuleNotifications(clearSender ? static_cast<CHookNode*>(&sender)
                                                       : static_cast<CHookNode*>(&reader));
        release = true;
        // Sender cleared: the delivery of 5 stays, and S1 comes from the notification added by
        // hand below; its send then brings R:6 and S2. Receiver cleared: S1 comes from the step
        // that stayed, and the delivery for packet 6 makes the reader take the oldest packet, 5.
        // Packet 6 is then left unread, so there is no R:6.
        const Strings expected = clearSender
                                     ? Strings{"S0", "R:5", "S1", "R:6", "S2"}
                                     : Strings{"S0", "S1", "R:5", "S2"};
        if (clearSender) {
            // Waits for S0 and R:5. Added earlier, the sender's step might get in before the
            // delivery that is being checked.
            ASSERT_TRUE(WaitFor([&] { return log.Size() >= 2; }));
            processor.AddNotification(&sender);
        }
        ASSERT_TRUE(WaitFor([&] { return log.Size() >= expected.size(); }));
        std::this_thread::sleep_for(20ms);
        processor.ThreadStop(1000);
        EXPECT_EQ(log.Entries(), expected);
        EXPECT_TRUE(ui.Texts().empty());
    }
}

TEST(Processor, EndlessProducerKeepsTheBacklogBoundedAndDeliversEveryPacketInOrder)
{
    // The generator sends until its queue refuses, on every step; the sink drains its input on
    // every step. Each packet used to leave about two items behind, and the backlog grew
    // without end.
    constexpr int kPackets = 200000;
    ScriptedUi ui;
    CHookNode generator("G", nullptr), sink("K", nullptr);
    std::unique_ptr<CPacketQueue> queue;
    CProcessor processor;
    int next = 0, received = 0, outOfOrder = 0;
    std::size_t maxPending = 0;
    CBasePacket* kept = nullptr;
    std::atomic<bool> done{false};
    generator.onProcess = [&] {
        // The loop ends only with a refusal, so every step leaves one packet in `kept` for the
        // next step to begin with.
        for (;;) {
            CBasePacket* packet = kept ? kept : new CDoublePacket(next);
            if (generator.TrySend(packet, generator.Out()) != PLT_OK) {
                kept = packet;
                return;
            }
            kept = nullptr;
            ++next;
        }
    };
    sink.onProcess = [&] {
        // Sampled on the worker before the sink drains its input, when the deliveries of a filled
        // queue are still waiting.
        maxPending = std::max(maxPending, processor.PendingNotifications());
        // Takes everything that waits, so later delivery items for the same packets find the input
        // empty and the loop body does not run.
        while (CBasePacket* p = sink.In()->GetPacketCopyAndRelease()) {
            if (ValueOf(p) != received)
                ++outOfOrder;
            ++received;
            delete p;
        }
        if (received >= kPackets)
            done = true;
    };
    queue = Wire(&processor, generator, {&sink}, 10);
    generator.Initialise();
    sink.Initialise();
    processor.AddNotification(&generator);
    ASSERT_EQ(processor.ThreadStart(), 0);
    ASSERT_TRUE(WaitFor([&] { return done.load(); }, 120s));
    processor.ThreadStop(1000);
    // The packet refused last was never taken by the queue. It is deleted after the stop, when the
    // generator no longer uses it.
    delete kept;

    // The generator does not stop at kPackets, so the sink may well have received more by the time
    // the worker ends.
    EXPECT_GE(received, kPackets);
    EXPECT_EQ(outOfOrder, 0);
    // At most about two queues' worth of deliveries and one step of the generator.
    EXPECT_LE(maxPending, 32u) << "the notification backlog grew with the packets sent";
    EXPECT_TRUE(ui.Texts().empty());
}

TEST(Processor, StepsOfASenderThatSendsSeveralPacketsAtOnceAreMerged)
{
    // Three packets sent in one step to two inputs: a delivery per packet and input, in the
    // order sent; the sender's further steps are merged into the one already waiting, which
    // therefore comes after the first packet's deliveries.
    ScriptedUi ui;
    CLog log;
    CHookNode sender("S", &log), first("A", &log), second("B", &log);
    ReadOne(first, log);
    ReadOne(second, log);
    std::unique_ptr<CPacketQueue> queue;
    CProcessor processor;
    queue = Wire(&processor, sender, {&first, &second});
    for (CHookNode* n : {&sender, &first, &second})
        n->Initialise();
    bool sent = false;
    sender.onProcess = [&] {
        log.Add("S");
        // Returns the old value and sets the flag in one go: the first step goes on to send, and
        // later steps only log.
        if (std::exchange(sent, true))
            return;
        for (int v : {1, 2, 3})
            ASSERT_EQ(Send(sender, v), PLT_OK);
    };
    processor.AddNotification(&sender);
    ASSERT_EQ(processor.ThreadStart(), 0);
    // Eight entries are two steps of S and six deliveries, three packets for two inputs. Without
    // merging, S would appear four times.
    ASSERT_TRUE(WaitFor([&] { return log.Size() >= 8; }));
    std::this_thread::sleep_for(50ms);   // nothing more may follow
    processor.ThreadStop(1000);
    EXPECT_EQ(log.Entries(), (Strings{"S", "A:1", "B:1", "S", "A:2", "B:2", "A:3", "B:3"}));
}

TEST(Processor, ATimedNotificationStepsAWaitingNodeWithoutAnyPacket)
{
    ScriptedUi ui;
    CLog log;
    CHookNode waiter("W", &log);
    CProcessor processor;
    waiter.Initialise();
    int steps = 0;
    bool asked = false;
    waiter.onProcess = [&] {
        log.Add("W" + std::to_string(steps));
        // Only the first step asks for a timed one, so the log ends with W1.
        if (steps++ == 0)
            asked = waiter.ProcessAt(std::chrono::steady_clock::now() + 30ms);
    };
    // Outside the processor's thread no step can be promised.
    EXPECT_FALSE(waiter.ProcessAt(std::chrono::steady_clock::now()));
    processor.AddNotification(&waiter);
    ASSERT_EQ(processor.ThreadStart(), 0);
    ASSERT_TRUE(WaitFor([&] { return log.Size() >= 2; }));
    processor.ThreadStop(1000);
    EXPECT_TRUE(asked);
    // The request refused above, made from the test's thread, must not have left a step behind, or
    // a third entry could appear.
    EXPECT_EQ(log.Entries(), (Strings{"W0", "W1"}));
    EXPECT_TRUE(ui.Texts().empty());
}

// The worker's batch never empties under a producer that never stops: the timed step still
// comes.
TEST(Processor, ATimedNotificationIsNotHeldBackByEndlessTraffic)
{
    ScriptedUi ui;
    CHookNode generator("G", nullptr), sink("K", nullptr), waiter("W", nullptr);
    std::unique_ptr<CPacketQueue> queue;
    CProcessor processor;
    CBasePacket* kept = nullptr;
    std::atomic<bool> stepped{false};
    int waiterSteps = 0;
    // Generator and sink keep each other busy: the generator fills the queue until it is refused,
    // the sink empties it, and the generator is given another step.
    generator.onProcess = [&] {
        for (;;) {
            CBasePacket* packet = kept ? kept : new CDoublePacket(1);
            if (generator.TrySend(packet, generator.Out()) != PLT_OK) {
                kept = packet;
                return;
            }
            kept = nullptr;
        }
    };
    sink.onProcess = [&] {
        while (CBasePacket* p = sink.In()->GetPacketCopyAndRelease())
            delete p;
    };
    waiter.onProcess = [&] {
        // The first step asks for the timed one, and the second can only be that one, since
        // nothing else notifies the waiter.
        if (waiterSteps++ == 0)
            waiter.ProcessAt(std::chrono::steady_clock::now() + 20ms);
        else
            stepped = true;
    };
    queue = Wire(&processor, generator, {&sink}, 10);
    for (CHookNode* n : {&generator, &sink, &waiter})
        n->Initialise();
    processor.AddNotification(&waiter);
    // Queued after the waiter, so the timed request is made before the traffic begins.
    processor.AddNotification(&generator);
    ASSERT_EQ(processor.ThreadStart(), 0);
    ASSERT_TRUE(WaitFor([&] { return stepped.load(); }, 60s));
    processor.ThreadStop(1000);
    delete kept;
    EXPECT_TRUE(ui.Texts().empty());
}

// One timed notification per node, at the earlier time asked for; clearing the node or
// stopping the processor drops it. Timed steps come in the order of their times (those due
// together in the order asked for), so once the later marker has stepped an earlier one that
// was not dropped has stepped too.
TEST(Processor, TimedNotificationsAreOnePerNodeAndGoWithAClearOrAStop)
{
    using Clock = std::chrono::steady_clock;
    for (const char* drop : {"none", "clear", "stop"}) {
        ScriptedUi ui;
        CLog log;
        CHookNode a("A", &log), marker("M", &log);
        CProcessor processor;
        a.Initialise();
        marker.Initialise();
        // The times are all taken from this one point, so their order does not depend on how long
        // the calls in between take.
        const Clock::time_point start = Clock::now();
        processor.AddTimedNotification(&a, start + 60ms);
        processor.AddTimedNotification(&a, start + 20ms);   // the earlier is kept
        // Of 60, 20 and 90 ms the 20 is kept, so A steps before the marker at 40 ms. Had a later
        // request replaced it, M would come first.
        processor.AddTimedNotification(&a, start + 90ms);
        if (std::string(drop) == "clear")
            processor.ClearModuleNotifications(&a);
        // The processor has not been started yet; the stop must drop the timed notification all
        // the same.
        if (std::string(drop) == "stop")
            processor.ThreadStop(1000);
        ASSERT_EQ(processor.ThreadStart(), 0);
        // Added after the clear or stop, so the marker is not dropped with A's notification.
        processor.AddTimedNotification(&marker, start + 40ms);
        // Waits for M as the last entry and not for a size, because the number of entries differs
        // between the rounds.
        ASSERT_TRUE(WaitFor([&] { return log.Size() >= 1 && log.Entries().back() == "M"; }))
            << drop;
        // M came at 40 ms or later, so after this pause the 60 ms of A's first request have passed
        // and a second step of A would be in the log.
        std::this_thread::sleep_for(20ms);
        processor.ThreadStop(1000);
        const Strings expected = std::string(drop) == "none" ? Strings{"A", "M"} : Strings{"M"};
        EXPECT_EQ(log.Entries(), expected) << drop;
        EXPECT_TRUE(ui.Texts().empty());
    }
}
