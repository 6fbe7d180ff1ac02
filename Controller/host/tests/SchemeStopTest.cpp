// Stopping a scheme: packets a node hands on while the stop waits for readiness still arrive.
#include <gtest/gtest.h>

#include <atomic>

#include "FlowCore/PacketTypes.h"
#include "FlowCore/Plugin.h"
#include "TestSupport/NodeScheme.h"

namespace {

using nodetest::NodeScheme;

// Sends one farewell text the first time it is asked whether it may be finalised, as a node
// that returns its queued packets at the stop does.
class TFarewell : public FlowCore::CBasePlugin {
    PL_NODE_CLASS(TFarewell)
public:
    bool GetReadyFinalize() override
    {
        if (!m_sent.exchange(true))
            TrySend(new FlowCore::CStringPacket("farewell"), GetOutLinkPoint("out"));
        return true;
    }

protected:
    int Register(PLCore::CXmlNode) override
    {
        RegisterOutLinkPoint("out", {FlowCore::MetaClassOf<FlowCore::CStringPacket>()});
        return 0;
    }
    int Initialize(PLCore::CXmlNode) override { return 0; }
    int Finalize() override { return 0; }
    void Process() override {}

private:
    std::atomic<bool> m_sent{false};
};

TEST(SchemeStop, PacketsSentWhileWaitingForReadinessAreDelivered)
{
    NodeScheme scheme({}, {{TFarewell::StaticClassName(), [] { return new TFarewell(); }}});
    // The sink comes after the sender, so a single readiness pass asks it first.
    scheme.Node("bye", "TFarewell").Node("out", "TTestSink").Wire("bye.out", "out.in");
    ASSERT_EQ(scheme.Open(), 0);
    scheme.Start();
    scheme.Stop();
    EXPECT_TRUE(scheme.PumpUntil([&] { return scheme.Sink("out").Count() == 1; },
                                 std::chrono::milliseconds(500)));
    EXPECT_EQ(scheme.Packets("out"), nodetest::Texts{"CStringPacket farewell"});
}

} // namespace
