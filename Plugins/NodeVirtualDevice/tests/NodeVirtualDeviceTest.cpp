// The virtual device in a scheme with test clients and a fake device peer: links and settings,
// channel numbers in the header id, hand-overs, the reset before common commands during a run,
// mode reports, context restores, reply routing and its faults.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "VirtualDeviceScheme.h"

namespace {

using namespace vdtest;
using namespace FlowCore;

bool Has(const Texts& texts, const std::string& text)
{
    return std::find(texts.begin(), texts.end(), text) != texts.end();
}

bool AnyContains(const Texts& texts, const std::string& part)
{
    return std::any_of(texts.begin(), texts.end(),
                       [&](const std::string& t) { return t.find(part) != std::string::npos; });
}

TEST(NodeVirtualDevice, LibraryExports)
{
    nodetest::ExpectLibraryExports("NodeVirtualDevice", "TNodeVirtualDevice");
}

TEST(NodeVirtualDevice, LinksFollowTheChannelCount)
{
    struct Case {
        std::string parameters;
        unsigned clients;   // N: channels 0..N
    };
    const std::vector<Case> cases = {
        {"", 4},                                     // no parameters element
        {"<parameters/>", 8},                        // @count absent
        {R"(<parameters count="2"/>)", 2},
        {R"(<parameters count="10"/>)", 10},
        {R"(<parameters count="0"/>)", 1},           // below 1: one client channel
        {R"(<parameters count="-3"/>)", 1},
    };
    for (const Case& c : cases) {
        NodeScheme scheme({"NodeVirtualDevice"});
        scheme.Node("vd", "TNodeVirtualDevice", c.parameters);
        ASSERT_EQ(scheme.Open(), 0);
        IBasePluginInterface* vd = scheme.Find("vd");
        ASSERT_NE(vd, nullptr);
        Texts inputs, outputs;
        for (unsigned i = 0; i < vd->GetInLinkPointsCount(); ++i)
            inputs.push_back(vd->GetInLinkPoint(i)->GetName());
        for (unsigned i = 0; i < vd->GetOutLinkPointsCount(); ++i)
            outputs.push_back(vd->GetOutLinkPoint(i)->GetName());
        Texts expectedIn{"devcmd"}, expectedOut{"devcmd"};
        for (unsigned i = 0; i <= c.clients; ++i) {
            expectedIn.push_back("command" + std::to_string(i));
            expectedOut.push_back("command" + std::to_string(i));
        }
        expectedOut.push_back("device");
        EXPECT_EQ(inputs, expectedIn) << c.parameters;
        EXPECT_EQ(outputs, expectedOut) << c.parameters;
    }
}

TEST(NodeVirtualDevice, CountBelowOneServesOneClientChannelAndSaysSo)
{
    VirtualDeviceScheme s(R"(<parameters count="0"/>)", 1);
    ASSERT_TRUE(s.Open());
    s.Send(1, Set(P_AVERAGING, {4}));
    s.Send(0, Set(P_INTERVAL, {2}));
    ASSERT_TRUE(s.WaitOut(1, 1));
    ASSERT_TRUE(s.WaitOut(0, 1));
    EXPECT_EQ(s.Out(1), Texts{"OB_SET P_AVERAGING 4 id=1 status=0"});
    EXPECT_EQ(s.Out(0), Texts{"OB_SET P_INTERVAL 2 id=0 status=0"});
    EXPECT_TRUE(AnyContains(s.scheme.Events(), "count 0 below 1"));
    EXPECT_EQ(s.scheme.Reports(), Texts{});
}

TEST(NodeVirtualDevice, HeaderIdsCarryChannelNumbersAndRepliesGoBack)
{
    VirtualDeviceScheme s(R"(<parameters count="3"/>)", 3);
    ASSERT_TRUE(s.Open());
    for (int c = 0; c <= 3; ++c)
        s.Send(c, Set(P_AVERAGING, {10.0 + c}));
    for (int c = 0; c <= 3; ++c)
        ASSERT_TRUE(s.WaitOut(c, 1)) << c;
    ASSERT_TRUE(s.scheme.Settle());
    // Each command went out once with its channel number; nothing else but restores of
    // contexts already learnt (which carry the channel number too).
    const Texts seen = s.Seen();
    for (int c = 0; c <= 3; ++c) {
        const std::string value = std::to_string(10 + c);
        EXPECT_TRUE(Has(seen, "OB_SET P_AVERAGING " + value + " id=" + std::to_string(c))) << c;
        for (const std::string& line : seen) {
            if (line.find("P_AVERAGING " + value + " ") != std::string::npos) {
                EXPECT_EQ(line, "OB_SET P_AVERAGING " + value + " id=" + std::to_string(c));
            }
        }
        EXPECT_EQ(s.Out(c), Texts{"OB_SET P_AVERAGING " + value + " id=" + std::to_string(c) +
                                  " status=0"});
    }
    EXPECT_EQ(s.scheme.Reports(), Texts{});
    EXPECT_TRUE(s.scheme.Boxes().empty());
}

TEST(NodeVirtualDevice, RunHandsTheDeviceToTheNextWaitingChannelBeforeItsReply)
{
    VirtualDeviceScheme s(R"(<parameters count="3"/>)", 3);
    s.holdFromRun = true;
    ASSERT_TRUE(s.Open());
    s.Send(2, Set(P_AVERAGING, {20}));
    ASSERT_TRUE(s.WaitOut(2, 1));   // channel 2 has the device
    s.Send(3, Set(P_AVERAGING, {30}));
    s.Send(2, RunCommand());
    ASSERT_TRUE(s.WaitSeen(3));
    EXPECT_EQ(s.Seen(), (Texts{"OB_SET P_AVERAGING 20 id=2", "OB_RUN id=2", "OB_SET P_AVERAGING 30 id=3"}));
    // The position output named channel 2 (first hand-over) and then channel 3.
    ASSERT_TRUE(s.WaitFor([&] { return s.scheme.Sink("pos").Count() >= 2; }));
    EXPECT_EQ(s.scheme.Packets("pos"), (Texts{"CDoublePacket 2", "CDoublePacket 3"}));

    s.device->ReleaseHeld();
    ASSERT_TRUE(s.WaitOut(3, 1));
    ASSERT_TRUE(s.WaitOut(2, 2));
    EXPECT_EQ(s.Out(2), (Texts{"OB_SET P_AVERAGING 20 id=2 status=0", "OB_RUN id=2 status=0"}));
    EXPECT_EQ(s.Out(3), Texts{"OB_SET P_AVERAGING 30 id=3 status=0"});
    EXPECT_TRUE(s.scheme.Boxes().empty());
}

TEST(NodeVirtualDevice, CurrentChannelKeepsTheDeviceUntilItIsIdle)
{
    VirtualDeviceScheme s(R"(<parameters count="2"/>)", 2);
    ASSERT_TRUE(s.Open());
    s.Send(1, Set(P_AVERAGING, {11}));
    ASSERT_TRUE(s.WaitOut(1, 1));
    // Channel 2 waits first, but channel 1 is busy and keeps the device.
    s.Send(2, Set(P_AVERAGING, {21}));
    ASSERT_TRUE(s.scheme.Settle());
    s.Send(1, Set(P_AVERAGING, {12}));
    ASSERT_TRUE(s.WaitOut(1, 2));
    // Once channel 1 has been quiet long enough, channel 2 gets the device, with channel 2's
    // context restored first (empty: nothing sent).
    ASSERT_TRUE(s.WaitOut(2, 1));
    EXPECT_EQ(s.Seen(), (Texts{"OB_SET P_AVERAGING 11 id=1", "OB_SET P_AVERAGING 12 id=1",
                               "OB_SET P_AVERAGING 21 id=2"}));
    EXPECT_EQ(s.scheme.Packets("pos"), Texts{"CDoublePacket 2"});
}

TEST(NodeVirtualDevice, OnlyChannelOneInUseNeverSwitches)
{
    VirtualDeviceScheme s(R"(<parameters count="3"/>)", 3);
    ASSERT_TRUE(s.Open());
    s.Send(1, Set(P_AVERAGING, {1}));
    s.Send(1, RunCommand());
    s.Send(0, Set(P_INTERVAL, {5}));
    s.Send(1, Set(P_AVERAGING, {2}));
    ASSERT_TRUE(s.WaitOut(1, 3));
    ASSERT_TRUE(s.WaitOut(0, 1));
    ASSERT_TRUE(s.scheme.Settle());
    EXPECT_EQ(s.scheme.Packets("pos"), Texts{});
    EXPECT_EQ(s.Out(1), (Texts{"OB_SET P_AVERAGING 1 id=1 status=0", "OB_RUN id=1 status=0",
                               "OB_SET P_AVERAGING 2 id=1 status=0"}));
}

TEST(NodeVirtualDevice, ResetGoesOutBeforeCommonCommandsWhileARunIsOutstanding)
{
    VirtualDeviceScheme s(R"(<parameters count="2"/>)", 2);
    s.holdFromRun = true;
    ASSERT_TRUE(s.Open());
    s.Send(1, RunCommand());
    ASSERT_TRUE(s.WaitSeen(1));
    s.Send(0, Prm(OB_GET, P_AVERAGING));    // a read needs no reset
    ASSERT_TRUE(s.WaitSeen(2));
    s.Send(0, Set(P_INTERVAL, {3}));
    ASSERT_TRUE(s.WaitSeen(4));
    EXPECT_EQ(s.Seen(), (Texts{"OB_RUN id=1", "OB_GET P_AVERAGING id=0", "OB_RESET id=0",
                               "OB_SET P_INTERVAL 3 id=0"}));

    s.device->ReleaseHeld();
    ASSERT_TRUE(s.WaitOut(0, 2));
    ASSERT_TRUE(s.WaitOut(1, 1));
    ASSERT_TRUE(s.scheme.Settle());
    // The reset's reply is dropped; every other reply reaches its channel.
    EXPECT_EQ(s.Out(1), Texts{"OB_RUN id=1 status=0"});
    EXPECT_EQ(s.Out(0), (Texts{"OB_GET P_AVERAGING id=0 status=0", "OB_SET P_INTERVAL 3 id=0 status=0"}));
    EXPECT_TRUE(s.scheme.Boxes().empty());

    // With the run answered, common commands go out alone again.
    s.Send(0, Set(P_INTERVAL, {4}));
    ASSERT_TRUE(s.WaitOut(0, 3));
    EXPECT_EQ(s.SeenFrom(4), Texts{"OB_SET P_INTERVAL 4 id=0"});
}

TEST(NodeVirtualDevice, ModeReportRestoresCommonAndCurrentContextsInFull)
{
    VirtualDeviceScheme s(R"(<parameters count="2"/>)", 2);
    s.holdFromRun = true;
    ASSERT_TRUE(s.Open());
    s.Send(0, Set(P_RF_OUT, {7}));
    s.Send(1, Set(P_FREQUENCY, {100, 200}));
    s.Send(1, Set(P_AVERAGING, {3}));
    s.Send(1, Prm(OB_GET, P_INTERVAL));   // a read teaches the context nothing
    ASSERT_TRUE(s.WaitOut(0, 1));
    ASSERT_TRUE(s.WaitOut(1, 3));
    s.Send(1, RunCommand());
    ASSERT_TRUE(s.WaitSeen(5));

    // A report with a non-zero value re-sends nothing.
    s.Notice(Answer(OB_GET, P_MODE, {18}, 0));
    ASSERT_TRUE(s.scheme.Settle());
    // Value 0: the transport cleared the connection; both contexts go out in full, each
    // announced on "device", while the run still waits for its reply.
    s.Notice(Answer(OB_GET, P_MODE, {0}, 0));
    ASSERT_TRUE(s.WaitSeen(8));
    EXPECT_EQ(s.SeenFrom(5), (Texts{"OB_SET P_RF_OUT 7 id=0", "OB_SET P_FREQUENCY 100 200 id=1",
                                    "OB_SET P_AVERAGING 3 id=1"}));
    ASSERT_TRUE(s.WaitFor([&] { return s.scheme.Sink("pos").Count() >= 2; }));
    EXPECT_EQ(s.scheme.Packets("pos"), (Texts{"CDoublePacket 0", "CDoublePacket 1"}));

    // The reports consumed no entry: the run's reply still reaches channel 1, and the replies to
    // the restore copies reach nobody.
    s.device->ReleaseHeld();
    ASSERT_TRUE(s.WaitOut(1, 4));
    ASSERT_TRUE(s.scheme.Settle());
    EXPECT_EQ(s.Out(1).back(), "OB_RUN id=1 status=0");
    EXPECT_EQ(s.Out(1).size(), 4u);
    EXPECT_EQ(s.Out(0).size(), 1u);
    EXPECT_EQ(s.SeenFrom(8), Texts{});
    EXPECT_TRUE(s.scheme.Boxes().empty());
}

TEST(NodeVirtualDevice, ClientsOwnModeReadIsAnOrdinaryReply)
{
    // The device answers a read of P_MODE with the mode 0, as after clearing the connection.
    VirtualDeviceScheme s(R"(<parameters count="2"/>)", 2, [](const CDevCommand& c) {
        std::uint16_t id = 0;
        if (c.Command() == OB_GET && NodeVirtualDevice::ParameterFrame(c, id) && id == P_MODE)
            return std::vector<CDevCommand*>{Answer(OB_GET, P_MODE, {0}, NodeVirtualDevice::HeaderId(c))};
        return std::vector<CDevCommand*>{devicetest::Echo(c, 0)};
    });
    ASSERT_TRUE(s.Open());
    s.Send(1, Set(P_AVERAGING, {2}));
    s.Send(1, Prm(OB_GET, P_MODE));
    s.Send(1, Set(P_AVERAGING, {4}));
    ASSERT_TRUE(s.WaitOut(1, 3));
    ASSERT_TRUE(s.scheme.Settle());
    EXPECT_EQ(s.Out(1), (Texts{"OB_SET P_AVERAGING 2 id=1 status=0", "OB_GET P_MODE 0 id=1 status=0",
                               "OB_SET P_AVERAGING 4 id=1 status=0"}));
    // Nothing was restored and no reply went astray.
    EXPECT_EQ(s.Seen(), (Texts{"OB_SET P_AVERAGING 2 id=1", "OB_GET P_MODE id=1",
                               "OB_SET P_AVERAGING 4 id=1"}));
    EXPECT_EQ(s.scheme.Packets("pos"), Texts{});
    EXPECT_TRUE(s.scheme.Boxes().empty());
}

TEST(NodeVirtualDevice, ReplyWithoutCommandIsDroppedAndLogged)
{
    VirtualDeviceScheme s(R"(<parameters count="2"/>)", 2);
    ASSERT_TRUE(s.Open());
    s.Notice(Answer(OB_SET, P_AVERAGING, {9}, 1));
    ASSERT_TRUE(s.WaitFor([&] { return AnyContains(s.scheme.Events(), "reply without a command dropped (OB_SET P_AVERAGING)"); }));
    // The node goes on routing as before.
    s.Send(1, Set(P_AVERAGING, {1}));
    ASSERT_TRUE(s.WaitOut(1, 1));
    ASSERT_TRUE(s.scheme.Settle());
    EXPECT_EQ(s.Out(1), Texts{"OB_SET P_AVERAGING 1 id=1 status=0"});
    EXPECT_EQ(s.Out(0), Texts{});
    EXPECT_EQ(s.Out(2), Texts{});
    EXPECT_TRUE(s.scheme.Boxes().empty());
}

TEST(NodeVirtualDevice, ReplyOfAnotherParameterShowsTheWarningAndIsStillRouted)
{
    struct Case {
        std::function<CDevCommand*()> command;
        std::string text;
    };
    const std::vector<Case> cases = {
        {[] { return Set(P_AVERAGING, {1}); },
         "Получен ответ на параметр P_INTERVAL (ID 1), когда ожидается P_AVERAGING."},
        {[] { return RunCommand(); },
         "Получен ответ на параметр P_INTERVAL (ID 1), когда ожидается команда OB_RUN."},
    };
    for (const Case& c : cases) {
        VirtualDeviceScheme s(R"(<parameters count="2"/>)", 2, [](const CDevCommand& cmd) {
            return std::vector<CDevCommand*>{
                Answer(OB_SET, P_INTERVAL, {5}, NodeVirtualDevice::HeaderId(cmd))};
        });
        ASSERT_TRUE(s.Open());
        s.Send(1, c.command());
        ASSERT_TRUE(s.WaitOut(1, 1));
        EXPECT_EQ(s.Out(1), Texts{"OB_SET P_INTERVAL 5 id=1 status=0"});
        const auto boxes = s.scheme.Boxes();
        ASSERT_EQ(boxes.size(), 1u);
        EXPECT_EQ(boxes[0].caption, "Ошибка потока команд VirtualDevice");
        EXPECT_EQ(boxes[0].text, c.text);
        EXPECT_EQ(boxes[0].icon, Platform::MsgIcon::Warning);
        EXPECT_TRUE(boxes[0].systemModal);
    }
}

// The device answers the second P_AVERAGING 9 it sees (the restore copy) with a corrected
// value, which must not be learnt.
TFakeDevice::Script CorrectingSecondNine()
{
    auto nines = std::make_shared<int>(0);
    return [nines](const CDevCommand& c) {
        const CDevParameter p(&c);
        std::uint16_t id = 0;
        if (NodeVirtualDevice::ParameterFrame(c, id) && id == P_AVERAGING && c.Command() == OB_SET &&
            p.Value(0) == 9 && ++*nines == 2)
            return std::vector<CDevCommand*>{
                Answer(OB_SET, P_AVERAGING, {99}, NodeVirtualDevice::HeaderId(c), OB_PARAMETER_CORRECTED)};
        return std::vector<CDevCommand*>{devicetest::Echo(c, 0)};
    };
}

TEST(NodeVirtualDevice, HandOverSendsOnlyTheSettingsThatDiffer)
{
    VirtualDeviceScheme s(R"(<parameters count="2"/>)", 2, CorrectingSecondNine());
    ASSERT_TRUE(s.Open());
    // Channel 2 first.
    s.Send(2, Set(P_FREQUENCY, {100, 200}));
    s.Send(2, Set(P_AVERAGING, {9}));
    s.Send(2, RunCommand());
    ASSERT_TRUE(s.WaitOut(2, 3));
    // Channel 1: the same frequency byte for byte, an output-power group, another averaging.
    s.Send(1, Set(P_FREQUENCY, {100, 200}));
    s.Send(1, Set(P_RF_OUT_LIST2, {5}));
    s.Send(1, Set(P_RF_OUT2, {6}));
    s.Send(1, Set(P_AVERAGING, {3}));
    s.Send(1, RunCommand());
    ASSERT_TRUE(s.WaitOut(1, 5));
    const std::size_t mark = s.Seen().size();
    EXPECT_EQ(mark, 8u);   // both contexts were empty at their first hand-over

    // Back to channel 2: only its averaging differs from channel 1's settings.
    s.Send(2, Set(P_INTERVAL, {1}));
    ASSERT_TRUE(s.WaitOut(2, 4));
    EXPECT_EQ(s.SeenFrom(mark), (Texts{"OB_SET P_AVERAGING 9 id=2", "OB_SET P_INTERVAL 1 id=2"}));
    EXPECT_EQ(s.Out(2).back(), "OB_SET P_INTERVAL 1 id=2 status=0");   // the restore reply dropped

    // Back to channel 1: the output power (one place for the whole group) and the averaging.
    s.Send(2, RunCommand());
    ASSERT_TRUE(s.WaitOut(2, 5));
    s.Send(1, Set(P_INTERVAL, {2}));
    ASSERT_TRUE(s.WaitOut(1, 6));
    EXPECT_EQ(s.SeenFrom(mark + 3), (Texts{"OB_SET P_RF_OUT2 6 id=1", "OB_SET P_AVERAGING 3 id=1",
                                           "OB_SET P_INTERVAL 2 id=1"}));

    // The corrected reply to channel 2's restore copy was not learnt: a full restore of
    // channel 2 still sends 9.
    s.Send(1, RunCommand());
    ASSERT_TRUE(s.WaitOut(1, 7));
    s.Send(2, Prm(OB_GET, P_INTERVAL));
    ASSERT_TRUE(s.WaitOut(2, 6));
    const std::size_t before = s.Seen().size();
    s.Notice(Answer(OB_GET, P_MODE, {0}, 0));
    ASSERT_TRUE(s.WaitSeen(static_cast<int>(before) + 3));
    EXPECT_EQ(s.SeenFrom(before), (Texts{"OB_SET P_FREQUENCY 100 200 id=2", "OB_SET P_AVERAGING 9 id=2",
                                         "OB_SET P_INTERVAL 1 id=2"}));
    ASSERT_TRUE(s.scheme.Settle());
    EXPECT_TRUE(s.scheme.Boxes().empty());
    EXPECT_EQ(s.scheme.Reports(), Texts{});
}

TEST(NodeVirtualDevice, RestartsWithEmptyContexts)
{
    VirtualDeviceScheme s(R"(<parameters count="2"/>)", 2);
    ASSERT_TRUE(s.Open());
    s.Send(1, Set(P_AVERAGING, {3}));
    ASSERT_TRUE(s.WaitOut(1, 1));
    s.scheme.Stop();
    s.scheme.Start();
    const std::size_t before = s.Seen().size();
    s.Notice(Answer(OB_GET, P_MODE, {0}, 0));
    ASSERT_TRUE(s.WaitFor([&] { return s.scheme.Sink("pos").Count() >= 2; }));
    ASSERT_TRUE(s.scheme.Settle());
    EXPECT_EQ(s.SeenFrom(before), Texts{});
}

} // namespace
