// Ports of nested schemes, driven by hand against real queues: forwarding, holding one packet
// in front of a full queue, dropping without a wire, and what finalisation does with a packet.

#include <gtest/gtest.h>

#include <mutex>
#include <string>
#include <vector>

#include "TestSupport/AssertCapture.h"
#include "Controller/PacketQueue.h"
#include "Controller/PluginSchemePort.h"
#include "FlowCore/PacketTypes.h"
#include "OrbelanCommon/Diagnostics.h"
#include "OrbelanCommon/XmlDom.h"

using namespace Controller;

namespace {

// Takes notifications without acting on them.
class CIdleProcessor : public IProcessor {
public:
    void AddNotification(FlowCore::ISubscriber*) override {}
    void AddNotification(FlowCore::IBasePluginInterface*) override {}
    void ClearModuleNotifications(FlowCore::IBasePluginInterface*) override {}
    bool ModuleWaitsPostMessage(FlowCore::IBasePluginInterface*) override { return false; }
};

// Event texts logged while it lives.
class EventLog {
public:
    EventLog() { PLCore::LogEventSubscribe(&EventLog::Add, this); }
    ~EventLog() { PLCore::LogEventUnsubscribe(&EventLog::Add, this); }
    std::vector<std::string> texts;

private:
    // Static because the subscription takes a plain function and a context pointer; the context
    // brings back the log that subscribed. A null text is recorded as an empty string, so it still
    // counts as an event.
    static int Add(const char* text, void* self, std::int16_t)
    {
        static_cast<EventLog*>(self)->texts.push_back(text ? text : "");
        return 0;
    }
};

// A number that counts the live instances.
class CCountedPacket : public FlowCore::CDoublePacket {
public:
    explicit CCountedPacket(double value) : CDoublePacket(value) { ++live; }
    ~CCountedPacket() override { --live; }
    // Shared by all tests in the program, so they compare it with a value taken earlier instead of
    // with zero.
    static inline int live = 0;
};

// Empties the input from the front and returns the values in arrival order. Each value is read
// before ReleasePacket, since the reference is not to be used after that. A packet that is not a
// number shows up as -1, so it fails a comparison instead of vanishing.
std::vector<double> Drain(FlowCore::CInLinkPoint& input)
{
    std::vector<double> values;
    while (input.GetPacketReady()) {
        auto* number = dynamic_cast<FlowCore::CDoublePacket*>(input.GetPacketRef());
        values.push_back(number ? number->GetValue() : -1);
        input.ReleasePacket();
    }
    return values;
}

// An inner sender -> output port -> outer output -> outer receiver.
struct OutputPortRig {
    CIdleProcessor processor;
    TPluginSchemePort port{true};
    FlowCore::COutLinkPoint innerOut{"out", SchemePortClasses(), nullptr, FlowCore::lptData};
    FlowCore::COutLinkPoint outerOut{"y", SchemePortClasses(), nullptr, FlowCore::lptData};
    FlowCore::CInLinkPoint outerReceiver{"in", SchemePortClasses(), nullptr, FlowCore::lptData};
    // Room for 30, more than the 25 packets the largest test sends, so no Send is refused. The
    // outer queue takes 10 and is the one that fills up.
    CPacketQueue innerQueue{30, &processor, &innerOut};
    CPacketQueue outerQueue{10, &processor, &outerOut};

    OutputPortRig()
    {
        port.SetName("N.y");
        port.DoRegister({});
        port.DoInitialize(nullptr, {});
        innerOut.SetDispatcher(&innerQueue);
        // An output port's link point 0 is its own input, on the inner side. Subscribing it to the
        // inner queue completes the path from innerOut to the port; the outer queue is left for
        // each test to attach, because one of them needs it absent.
        dynamic_cast<FlowCore::CInLinkPoint*>(port.GetInLinkPoint(0))->AddSubscription(&innerQueue);
        port.SetOutput(&outerOut);
    }
    ~OutputPortRig()
    {
        // The destructor body runs before any member is destroyed, so both queues are emptied
        // while the processor and the link points they refer to still exist.
        innerQueue.Reset();
        outerQueue.Reset();
    }
    void Send(double value)
    {
        FlowCore::CBasePacket* packet = new CCountedPacket(value);
        // A failed ASSERT leaves only Send, not the calling test, which would go on with fewer
        // packets.
        ASSERT_EQ(innerOut.AddPacket(packet), 0);
    }
};

TEST(SchemePort, OutputPortFacingFullQueueHoldsExactlyOnePacketAndKeepsOrder)
{
    AssertCapture asserts;
    OutputPortRig rig;
    rig.outerOut.SetDispatcher(&rig.outerQueue);
    rig.outerReceiver.AddSubscription(&rig.outerQueue);

    for (int i = 1; i <= 25; ++i)
        rig.Send(i);
    // One step forwards until the outer queue refuses. Of 25 packets, 1 to 10 fill that queue, 11
    // is taken from the input and held by the port, and 12 to 25 stay behind: 25 - 10 - 1 = 14.
    rig.port.DoProcess();
    EXPECT_EQ(rig.outerQueue.QueueLen(), 10);
    EXPECT_TRUE(rig.port.HasPendingPacket());
    EXPECT_EQ(rig.innerQueue.QueueLen(), 14) << "the rest waits in the port's own input";

    rig.port.DoProcess();   // still full: nothing moves
    EXPECT_EQ(rig.innerQueue.QueueLen(), 14);

    // Draining makes room for 10 more. The next step has to send the held 11 first, then 12 to 20,
    // and holds 21; the last step sends 21 to 25. If the held packet were not sent first, the
    // order compared below would break.
    std::vector<double> received = Drain(rig.outerReceiver);
    rig.port.DoProcess();
    std::vector<double> more = Drain(rig.outerReceiver);
    received.insert(received.end(), more.begin(), more.end());
    rig.port.DoProcess();
    more = Drain(rig.outerReceiver);
    received.insert(received.end(), more.begin(), more.end());

    std::vector<double> expected;
    for (int i = 1; i <= 25; ++i)
        expected.push_back(i);
    EXPECT_EQ(received, expected);
    EXPECT_FALSE(rig.port.HasPendingPacket());
    EXPECT_TRUE(asserts.Expressions().empty());
}

TEST(SchemePort, FinalisingWithPendingPacketDropsItAndLogsThePort)
{
    AssertCapture asserts;
    OutputPortRig rig;
    rig.outerOut.SetDispatcher(&rig.outerQueue);
    rig.outerReceiver.AddSubscription(&rig.outerQueue);
    // Eleven is the smallest number that leaves a packet held: ten fill the outer queue and the
    // eleventh is refused.
    for (int i = 1; i <= 11; ++i)
        rig.Send(i);
    rig.port.DoProcess();
    ASSERT_TRUE(rig.port.HasPendingPacket());

    // Taken after the step, when the queued packets and the held one are all alive, so a drop of
    // exactly one means finalisation destroyed the held packet and left the ten queued ones alone.
    const int live = CCountedPacket::live;
    EventLog log;
    EXPECT_EQ(rig.port.DoFinalize(), 0);
    EXPECT_FALSE(rig.port.Initialized());
    EXPECT_EQ(CCountedPacket::live, live - 1) << "the held packet is destroyed";
    EXPECT_EQ(log.texts, std::vector<std::string>{"Неотправленный пакет в модуле порта \"N.y\""});

    log.texts.clear();
    // Finalising a second time is allowed, and the message is tied to a held packet, not to the
    // call itself.
    rig.port.DoFinalize();
    EXPECT_TRUE(log.texts.empty()) << "nothing held, nothing logged";
}

TEST(SchemePort, OutputPortWithoutOuterWireDropsWhatArrives)
{
    AssertCapture asserts;
    OutputPortRig rig;   // outer output without queue
    // Taken before sending, so equality at the end means that all five packets created below were
    // also destroyed.
    const int live = CCountedPacket::live;
    for (int i = 1; i <= 5; ++i)
        rig.Send(i);
    rig.port.DoProcess();
    EXPECT_EQ(rig.innerQueue.QueueLen(), 0);
    EXPECT_FALSE(rig.port.HasPendingPacket());
    EXPECT_EQ(CCountedPacket::live, live) << "every packet was destroyed";
}

TEST(SchemePort, InputPortForwardsIntoTheInnerSchemeOrDropsWithoutInnerWire)
{
    AssertCapture asserts;
    CIdleProcessor processor;
    FlowCore::COutLinkPoint outerSender{"x", SchemePortClasses(), nullptr, FlowCore::lptData};
    FlowCore::CInLinkPoint outerInput{"x", SchemePortClasses(), nullptr, FlowCore::lptData};
    CPacketQueue outerQueue{10, &processor, &outerSender};
    outerSender.SetDispatcher(&outerQueue);
    outerInput.AddSubscription(&outerQueue);

    TPluginSchemePort port(false);
    port.SetName("N.x");
    port.DoRegister({});
    port.DoRegister({});   // once only
    port.DoInitialize(nullptr, {});
    port.SetInput(&outerInput);
    EXPECT_EQ(outerInput.GetPlugin(), &port);
    // The counts cover only the port's own link points. The bound outer input is not counted, yet
    // index 0 below still returns it, so a count of 0 does not mean that there is no input to ask
    // for. The single output also shows that the second DoRegister added nothing.
    EXPECT_EQ(port.GetInLinkPointsCount(), 0u);
    EXPECT_EQ(port.GetOutLinkPointsCount(), 1u);
    EXPECT_EQ(port.GetInLinkPoint(0), &outerInput);
    EXPECT_STREQ(port.GetOutLinkPoint(0)->GetName(), "link");
    EXPECT_EQ(port.GetClassNameA(), "TPluginSchemeInput");

    auto send = [&](double v) {
        FlowCore::CBasePacket* p = new FlowCore::CDoublePacket(v);
        ASSERT_EQ(outerSender.AddPacket(p), 0);
    };
    // No inner wire: taken and dropped, never held.
    send(1);
    send(2);
    port.DoProcess();
    EXPECT_EQ(outerQueue.QueueLen(), 0);
    EXPECT_FALSE(port.HasPendingPacket());

    // Wired: the packets reach the inner receiver.
    auto* link = dynamic_cast<FlowCore::COutLinkPoint*>(port.GetOutLinkPoint(0));
    FlowCore::CInLinkPoint innerReceiver{"in", SchemePortClasses(), nullptr, FlowCore::lptData};
    CPacketQueue innerQueue{10, &processor, link};
    // The wire is attached after the port was initialised and has already processed packets; the
    // next step picks it up without a new registration.
    link->SetDispatcher(&innerQueue);
    innerReceiver.AddSubscription(&innerQueue);
    send(3);
    send(4);
    port.DoProcess();
    // Only 3 and 4 arrive: 1 and 2 were dropped while the wire was missing and are not sent later.
    EXPECT_EQ(Drain(innerReceiver), (std::vector<double>{3, 4}));

    PLCore::CXmlDom dom;
    PLCore::CXmlNode element = dom.CreateElement("parameters");
    // A port has no state to save: both calls answer -1, and the element must stay without
    // attributes or children.
    EXPECT_EQ(port.DoSerialize(element, nullptr), -1);
    EXPECT_TRUE(element.Attributes().empty() && element.Children().empty());
    EXPECT_EQ(port.DoDeserialize(element, nullptr), -1);

    // The wrong kind of binding is reported and ignored.
    FlowCore::COutLinkPoint stray{"s", SchemePortClasses(), nullptr, FlowCore::lptData};
    // The port was built with false, as an input port, so binding an output trips its check.
    // AssertCapture collects the failed expression, and the inner link must still be in place
    // afterwards.
    port.SetOutput(&stray);
    EXPECT_EQ(asserts.Expressions(), std::vector<std::string>{"bOutput==true"});
    EXPECT_STREQ(port.GetOutLinkPoint(0)->GetName(), "link");
    innerQueue.Reset();
}

} // namespace
