// The run wizard node without a display: starts, stops, echoes, handlers and the data path in
// schemes of test nodes.

#include <gtest/gtest.h>

#include <thread>

#include "FlowCore/Environment.h"
#include "FlowCore/PacketTypes.h"
#include "RunWizardScheme.h"
#include "TestSupport/NodeScheme.h"

namespace runwizardtest {
namespace {

using FlowCore::CDoublePacket;
using FlowCore::CStringPacket;
using RunWizard::MakeResetFrame;
using RunWizard::MakeRFOutFrame;
using RunWizard::MakeRunFrame;

TEST(NodeRunWizardLibrary, Exports)
{
    nodetest::ExpectLibraryExports("NodeRunWizard", "TNodeRunWizard");
}

// The sweep count sits from bit 10 up: 5 << 10 is 0x1400, and with 0x7 below it the word is
// 0x1407. A count of -1 and a count of 0 both leave these bits clear. Run mode 2 gives 0x6 and run
// mode 3 gives 0x7, so bit 0 follows the mode.
TEST(NodeRunWizardRun, StartSendsTheRunWordOfModeMaskAndSweeps)
{
    struct SCase {
        const char* parameters;
        short sweeps;
        const char* frame;
    } cases[] = {
        {R"(<parameters/>)", -1, "OB_RUN 0x7"},
        {R"(<parameters/>)", 5, "OB_RUN 0x1407"},
        {R"(<parameters runmode="2"/>)", -1, "OB_RUN 0x6"},
        {R"(<parameters runmode="3"/>)", 0, "OB_RUN 0x7"},
    };
    for (const SCase& c : cases) {
        RunWizardScheme rw(c.parameters, {"command"});
        rw.Start().Start(c.sweeps);
        EXPECT_EQ(rw.Sent(), Texts{c.frame}) << c.parameters << " sweeps " << c.sweeps;
        // The node sends OB_TEST before anything else; Sent() leaves it out, which is why the line
        // above expects a single frame.
        EXPECT_EQ(Frames(rw.scheme, "out_command").front(), "OB_TEST");
    }
}

// The running state is taken from the instrument's echoes: a run frame with an id other than 0
// sets it, even -1, while id 0 or a reset clears it. An RF-off echo belongs to power mode and
// changes nothing here.
TEST(NodeRunWizardRun, EchoesAloneDecideWhetherItRuns)
{
    // The rows hold functions, not frames, so that a new frame is made at the moment it is echoed.
    struct SCase {
        const char* name;
        std::vector<FlowCore::CDevCommand* (*)()> echoes;
        bool running;
    } cases[] = {
        {"OB_RUN id 0", {[] { return MakeRunFrame(0); }}, false},
        {"OB_RUN id 2", {[] { return MakeRunFrame(2); }}, true},
        {"OB_RUN id -1", {[] { return MakeRunFrame(-1); }}, true},
        {"run then OB_RESET",
         {[] { return MakeRunFrame(3); }, [] { return MakeResetFrame(); }},
         false},
        {"run then OB_RUN id 0",
         {[] { return MakeRunFrame(3); }, [] { return MakeRunFrame(0); }},
         false},
        {"run then RF off",
         {[] { return MakeRunFrame(3); }, [] { return MakeRFOutFrame(false); }},
         true},
    };
    for (const SCase& c : cases) {
        RunWizardScheme rw("<parameters/>", {"command"});
        TNodeRunWizard& node = rw.Start();
        for (auto make : c.echoes)
            rw.Echo(make());
        EXPECT_EQ(node.IsSweeping(), c.running) << c.name;
    }
}

// A sent run word is only a request. Until the instrument echoes it the node counts as stopped, so
// Stop finds nothing to stop and returns 1 without an OB_RESET.
TEST(NodeRunWizardRun, OwnSendsDoNotChangeTheRunState)
{
    RunWizardScheme rw("<parameters/>", {"command"});
    TNodeRunWizard& node = rw.Start();
    node.Start(-1);
    EXPECT_FALSE(node.IsSweeping());
    EXPECT_EQ(node.Stop(), 1); // nothing ran: nothing sent
    EXPECT_EQ(rw.Sent(), Texts{"OB_RUN 0x7"});
}

// A plain start (-1) is pointless while the instrument runs and is dropped, but a counted start
// has to reach it to set the count: 2 << 10 is 0x800, with 0x7 below it 0x807.
TEST(NodeRunWizardRun, PlainStartWhileRunningSendsNothingCountedStartDoes)
{
    RunWizardScheme rw("<parameters/>", {"command"});
    TNodeRunWizard& node = rw.Start();
    rw.Echo(MakeRunFrame(7));
    node.Start(-1);
    EXPECT_EQ(rw.Sent(), Texts{});
    node.Start(2);
    EXPECT_EQ(rw.Sent(), Texts{"OB_RUN 0x807"});
    // Here Stop returns 0, since a reset was really sent; the state still waits for the echo
    // below.
    EXPECT_EQ(node.Stop(), 0);
    EXPECT_EQ(rw.Sent(), (Texts{"OB_RUN 0x807", "OB_RESET"}));
    rw.Echo(MakeResetFrame());
    EXPECT_FALSE(node.IsSweeping());
}

// Validate plays the user's control. The same call starts or stops depending on the echoed state,
// so the echo between the two calls is what turns the second one into a reset.
TEST(NodeRunWizardRun, TheStartControlTogglesStartAndStopInRunMode)
{
    RunWizardScheme rw("<parameters/>", {"command"});
    TNodeRunWizard& node = rw.Start();
    node.Validate(nullptr);
    rw.Echo(MakeRunFrame(7));
    node.Validate(nullptr);
    EXPECT_EQ(rw.Sent(), (Texts{"OB_RUN 0x7", "OB_RESET"}));
}

// With the index wired a start has two stages: it sends the index and holds the run word back
// until the index is echoed. Each send is good for one run, so an echo before the send or a second
// one after it must not start anything.
TEST(NodeRunWizardRun, IndexHandshakeSendsTheIndexAndRunsOnItsEcho)
{
    RunWizardScheme rw(R"(<parameters index="4"/>)", {"command", "index"}, {"command", "index"});
    TNodeRunWizard& node = rw.Start();
    rw.Handle("index", new CDoublePacket(4)); // an echo without a send: ignored
    EXPECT_EQ(rw.Sent(), Texts{});
    node.Start(-1);
    EXPECT_EQ(rw.Sent(), Texts{});
    EXPECT_EQ(rw.scheme.Packets("out_index"), Texts{"CDoublePacket 4"});
    rw.Handle("index", new CDoublePacket(4));
    EXPECT_EQ(rw.Sent(), Texts{"OB_RUN 0x7"});
    rw.Handle("index", new CDoublePacket(4)); // answered once only
    EXPECT_EQ(rw.Sent(), Texts{"OB_RUN 0x7"});
    EXPECT_EQ(rw.scheme.Reports(), Texts{});
}

// With no index input wired an echo could never arrive; waiting for it would block the start for
// good, so the run word goes out directly.
TEST(NodeRunWizardRun, IndexWithoutIndexWireRunsAtOnce)
{
    RunWizardScheme rw(R"(<parameters index="4"/>)", {"command"});
    rw.Start().Start(-1);
    EXPECT_EQ(rw.Sent(), Texts{"OB_RUN 0x7"});
}

// In power mode a start sends the opposite of the last echoed RF state, not of the last sent one.
// Two starts after an "off" echo therefore both send 1, and 0 follows only after the "on" echo.
TEST(NodeRunWizardPower, StartsToggleByTheLastEcho)
{
    RunWizardScheme rw(R"(<parameters mode="power"/>)", {"command"});
    TNodeRunWizard& node = rw.Start();
    EXPECT_TRUE(node.IsSweeping()); // power mode starts "on" until an echo says otherwise
    rw.Echo(MakeRFOutFrame(false));
    EXPECT_FALSE(node.IsSweeping());
    node.Start(-1);
    node.Start(-1); // no echo yet: "on" again
    EXPECT_EQ(rw.Sent(), (Texts{"OB_SET P_RF_OUT 1", "OB_SET P_RF_OUT 1"}));
    rw.Echo(MakeRFOutFrame(true));
    EXPECT_TRUE(node.IsSweeping());
    rw.Echo(MakeRunFrame(0)); // not a power echo
    EXPECT_TRUE(node.IsSweeping());
    node.Start(-1);
    EXPECT_EQ(rw.Sent().back(), "OB_SET P_RF_OUT 0");
}

// A new mask takes effect on a running instrument only through a new run word, so a real change
// while running sends one. An equal mask, or a change while stopped, sends nothing. In wizard mode
// the input is ignored and the mask stays 3.
TEST(NodeRunWizardRun, MaskChangeWhileRunningRestartsWizardIgnoresIt)
{
    {
        RunWizardScheme rw("<parameters/>", {"command", "mask"});
        TNodeRunWizard& node = rw.Start();
        rw.Handle("mask", new CDoublePacket(1)); // not running: kept only
        EXPECT_EQ(rw.Sent(), Texts{});
        rw.Echo(MakeRunFrame(3));
        rw.Handle("mask", new CDoublePacket(1));      // unchanged
        // 8 + 16 is 24, and its low four bits are 8. That differs from the kept 1, so the run
        // starts again; this mask contributes 0x80 to the word, where the initial mask 3
        // contributes 0x6.
        rw.Handle("mask", new CDoublePacket(8 + 16)); // low four bits: 8
        EXPECT_EQ(rw.Sent(), Texts{"OB_RUN 0x81"});
        EXPECT_EQ(node.Mask(), 8);
    }
    {
        RunWizardScheme rw(R"(<parameters><steps><step caption="a"/></steps></parameters>)",
                           {"command", "mask"});
        TNodeRunWizard& node = rw.Start();
        rw.Echo(MakeRunFrame(3));
        rw.Handle("mask", new CDoublePacket(1));
        EXPECT_EQ(node.Mask(), 3);
        EXPECT_EQ(rw.Sent(), Texts{});
    }
}

// Until the instrument has answered, the "not connected" text serves both as the status and as the
// error message. Any echoed command proves the connection, so OB_INIT clears the text although it
// says nothing about running.
TEST(NodeRunWizardRun, FirstEchoOfAnyCommandEmptiesTheStatus)
{
    RunWizardScheme rw("<parameters/>", {"command", "err_msg"});
    TNodeRunWizard& node = rw.Start();
    EXPECT_EQ(node.GetStatusString(), "не осуществлено подключение к прибору");
    EXPECT_EQ(node.GetErrorMessage(), "не осуществлено подключение к прибору");
    rw.Echo(new FlowCore::CDevCommand(FlowCore::OB_INIT));
    EXPECT_EQ(node.GetStatusString(), "");
    EXPECT_FALSE(node.IsSweeping());
}

// Without a command input no answer is expected, so a missing connection is not reported either
// and a start is not blocked by it.
TEST(NodeRunWizardRun, StatusIsEmptyWithoutCommandWire)
{
    RunWizardScheme rw("<parameters/>", {});
    EXPECT_EQ(rw.Start().GetStatusString(), "");
    EXPECT_EQ(rw.node->GetErrorMessage(), "");
}

// An error text that arrives during a run stops the instrument by itself, and the kept text then
// blocks later starts.
TEST(NodeRunWizardRun, ErrorMessageWhileRunningStopsAndBlocksAStart)
{
    RunWizardScheme rw("<parameters/>", {"command", "err_msg"});
    TNodeRunWizard& node = rw.Start();
    rw.Handle("err_msg", new CStringPacket(""));
    rw.Echo(MakeRunFrame(3));
    rw.Handle("err_msg", new CStringPacket("Нет связи"));
    EXPECT_EQ(rw.Sent(), Texts{"OB_RESET"});
    // The reset echo must come first: with the node still counted as running, Validate would be a
    // stop and the error box would not be tested.
    rw.Echo(MakeResetFrame());
    node.Validate(nullptr); // a user start with an error text: the box, nothing sent
    EXPECT_EQ(rw.Sent(), Texts{"OB_RESET"});
    const auto boxes = rw.scheme.Boxes();
    ASSERT_FALSE(boxes.empty());
    EXPECT_EQ(boxes.back().caption, "Внимание");
    EXPECT_EQ(boxes.back().text, "Нет связи");
}

// The correction caption reuses the menu path of the start caption: the part up to the last
// backslash is kept and "&Коррекция" put after it. "А\Б\Калибровка" gives "А\Б\&Коррекция".
// Without a backslash there is no path and the correction caption is empty. Wizard mode adds "..."
// to the shown caption only.
TEST(NodeRunWizardRun, CaptionWithBackslashSetsTheCorrectionCaption)
{
    struct SCase {
        const char* parameters;
        const char* caption;
        const char* shown;
        const char* correction;
    } cases[] = {
        {"<parameters/>", "Измерение\\Пуск", "Измерение\\Пуск", "Измерение\\&Коррекция"},
        {"<parameters/>", "Пуск", "Пуск", ""},
        {R"(<parameters><steps><step/></steps></parameters>)", "А\\Б\\Калибровка",
         "А\\Б\\Калибровка...", "А\\Б\\&Коррекция"},
    };
    for (const SCase& c : cases) {
        RunWizardScheme rw(c.parameters, {"caption"});
        TNodeRunWizard& node = rw.Start();
        rw.Handle("caption", new CStringPacket(c.caption));
        EXPECT_EQ(node.GetCaption(), c.shown) << c.caption;
        EXPECT_EQ(node.GetCorrectionCaption(), c.correction) << c.caption;
    }
}

TEST(NodeRunWizardRun, ChannelNameInWizardModeIsPrefixed)
{
    RunWizardScheme rw(R"(<parameters><steps><step/></steps></parameters>)", {"channel"});
    TNodeRunWizard& node = rw.Start();
    rw.Handle("channel", new CStringPacket("Канал 1"));
    EXPECT_EQ(node.GetChannelName(), "Калибровка Канал 1");
}

// A wired "using" input counts as off until its first packet, so the first start is dropped
// without a frame. The value 1.7 shows that "on" need not be exactly 1.
TEST(NodeRunWizardRun, UsingInputGatesTheStart)
{
    RunWizardScheme rw("<parameters/>", {"command", "using"});
    TNodeRunWizard& node = rw.Start();
    EXPECT_FALSE(node.Using());
    node.Start(-1);
    EXPECT_EQ(rw.Sent(), Texts{});
    rw.Handle("using", new CDoublePacket(1.7));
    node.Start(-1);
    EXPECT_EQ(rw.Sent(), Texts{"OB_RUN 0x7"});
}

// One node serves all the rows, so their order matters: the second row switches the flag back, and
// the last two would show up as a wrong "off" if a foreign text or a foreign message name were
// taken for the button.
TEST(NodeRunWizardRun, StatusBarMessagesFollowTheRFButton)
{
    RunWizardScheme rw("<parameters/>", {});
    TNodeRunWizard& node = rw.Start();
    FlowCore::CCommandMessenger* messenger = FlowCore::GetEnvironment()->GetMessenger();
    struct SCase {
        const char* name;
        const char* data;
        bool off;
    } cases[] = {
        {"status_bar", "Кнопка СВЧ: ВЫКЛ", true},
        {"status_bar2", "Кнопка СВЧ: ВКЛ", false},
        {"status_bar", "Прочее ВЫКЛ", false}, // not about the button: unchanged
        {"status", "Кнопка СВЧ ВЫКЛ", false}, // not a status bar message: unchanged
    };
    for (const SCase& c : cases) {
        messenger->ProcessMessage(c.name, c.data);
        EXPECT_EQ(node.RFButtonOff(), c.off) << c.name << " " << c.data;
    }
    // The messenger belongs to the environment and is still there after the scheme stops, so the
    // node has to end its subscription on stop.
    rw.scheme.Stop();
    messenger->ProcessMessage("status_bar", "Кнопка СВЧ ВЫКЛ"); // unsubscribed: no call
    EXPECT_FALSE(node.RFButtonOff());
}

// The output gets the state once at the start, so that its receiver knows it without waiting for a
// change, and again on each change shown here. The input is a permission: 1 allows the correction,
// while 0 forbids it and also switches it off, which sends a further 0.
TEST(NodeRunWizardCorrection, StateIsSentOnceAtStartAndOnChange)
{
    RunWizardScheme rw("<parameters/>", {"correction"}, {"correction"});
    TNodeRunWizard& node = rw.Start();
    EXPECT_EQ(rw.scheme.Packets("out_correction"), Texts{"CDoublePacket 0"});
    node.SetCorrection(true);
    EXPECT_TRUE(rw.scheme.Settle());
    EXPECT_EQ(rw.scheme.Packets("out_correction"), (Texts{"CDoublePacket 0", "CDoublePacket 1"}));
    EXPECT_EQ(node.GetControlValue(0), 1.0);
    rw.Handle("correction", new CDoublePacket(1));
    EXPECT_FALSE(node.GetCorrectionDisallowing());
    rw.Handle("correction", new CDoublePacket(0)); // disallowed: the correction goes off
    EXPECT_TRUE(node.GetCorrectionDisallowing());
    EXPECT_FALSE(node.Correction());
    EXPECT_EQ(rw.scheme.Packets("out_correction").back(), "CDoublePacket 0");
}

// With the check box disabled, the permission on the input has no effect and the switch stays off.
// The output still receives a second 0, so a caller that tried to set the switch sees the state
// that really holds.
TEST(NodeRunWizardCorrection, DisableCheckBoxKeepsTheSwitch)
{
    RunWizardScheme rw(R"(<parameters disablecheckbox="true"/>)", {"correction"}, {"correction"});
    TNodeRunWizard& node = rw.Start();
    rw.Handle("correction", new CDoublePacket(1));
    EXPECT_TRUE(node.GetCorrectionDisallowing());
    node.SetCorrection(true);
    EXPECT_FALSE(node.Correction());
    EXPECT_TRUE(rw.scheme.Settle());
    EXPECT_EQ(rw.scheme.Packets("out_correction"), (Texts{"CDoublePacket 0", "CDoublePacket 0"}));
}

// ---------------------------------------------------------------- data and progress

struct DataScheme : RunWizardScheme {
    // The single step is also the last one and therefore final, so a finished sweep does not
    // advance the wizard and step 0 stays current through a whole test.
    explicit DataScheme(std::vector<std::string> inputs = {"command", "vector", "reset"},
                        const std::string& parameters =
                            R"(<parameters><steps><step index="1"/></steps></parameters>)")
        : RunWizardScheme(parameters, std::move(inputs))
    {
    }
    // Sends a vector together with its reset value, one packet on each wire, and waits until the
    // scheme is quiet, so that the notice counters can be read right afterwards.
    void Part(FlowCore::CBasePacket* vector, double reset = 0)
    {
        Send("vector", vector);
        Send("reset", new CDoublePacket(reset));
        EXPECT_TRUE(scheme.Settle());
    }
};

// The arguments of the free Part are offset, length and full size. The percentage comes from where
// a part ends: (0 + 10) / 100 gives 10 and (90 + 10) / 100 gives 100, although only 20 points have
// arrived for the step.
TEST(NodeRunWizardData, PartsOfACurrentStepPostProgress)
{
    DataScheme rw;
    TNodeRunWizard& node = rw.Start();
    rw.Part(Part(0, 10, 100)); // no step is current: nothing
    EXPECT_EQ(node.WizardController()->Notices(), 0);
    node.SetCurrentStep(0);
    rw.Part(Part(0, 10, 100));
    EXPECT_EQ(node.WizardController()->Notices(), 1);
    EXPECT_EQ(node.WizardController()->LastPercent(), 10);
    EXPECT_FALSE(node.WizardController()->LastFinished());
    rw.Part(Part(90, 10, 100));
    EXPECT_EQ(node.WizardController()->LastPercent(), 100);
    EXPECT_TRUE(node.WizardController()->LastFinished());
    // A plain vector is a whole sweep.
    rw.Part(nodetest::Vector({1, 2, 3}));
    EXPECT_EQ(node.WizardController()->Notices(), 3);
    EXPECT_TRUE(node.WizardController()->LastFinished());
}

// Parts of the broken-off sweep may still be under way after a reset. The one at offset 50 is
// dropped; the one at offset 0 marks a new sweep, after which offset 10 counts as usual and ends
// at 20 percent.
TEST(NodeRunWizardData, AfterAResetOnlyAPartAtOffsetZeroCounts)
{
    DataScheme rw;
    TNodeRunWizard& node = rw.Start();
    node.SetCurrentStep(0);
    rw.Echo(MakeResetFrame());
    rw.Part(Part(50, 10, 100));
    EXPECT_EQ(node.WizardController()->Notices(), 0);
    rw.Part(Part(0, 10, 100));
    rw.Part(Part(10, 10, 100));
    EXPECT_EQ(node.WizardController()->Notices(), 2);
    EXPECT_EQ(node.WizardController()->LastPercent(), 20);
}

// With the index wired, data may still belong to the previous index until the step's own run has
// started. The flag set here by hand is otherwise set by WizardIndexEcho, and HaveDataNotify
// clears it when a sweep is finished.
TEST(NodeRunWizardData, WithIndexWiredPartsBeforeTheStepRunGiveNoProgress)
{
    DataScheme rw({"command", "vector", "reset", "index"});
    TNodeRunWizard& node = rw.Start();
    node.SetCurrentStep(0);
    rw.Part(Part(0, 10, 100));
    EXPECT_EQ(node.WizardController()->Notices(), 0);
    node.SetStepRunStarted(true);
    rw.Part(Part(0, 10, 100));
    EXPECT_EQ(node.WizardController()->Notices(), 1);
}

// StartMeasuringStep sets this flag so that data measured before the step's run is not counted. A
// reset value of 0 keeps it set; a value other than 0 clears it, and the part that comes with it
// already counts.
TEST(NodeRunWizardData, IgnoredDataCountAgainAfterANonZeroReset)
{
    DataScheme rw;
    TNodeRunWizard& node = rw.Start();
    node.SetCurrentStep(0);
    node.SetIgnoreData(true);
    rw.Part(Part(0, 10, 100), 0);
    EXPECT_EQ(node.WizardController()->Notices(), 0);
    rw.Part(Part(0, 10, 100), 1);
    EXPECT_EQ(node.WizardController()->Notices(), 1);
}

// An empty vector has a full size of 0, from which no percentage can be formed. It must neither
// post a notice nor disturb the parts that follow.
TEST(NodeRunWizardData, APartOfFullSizeZeroPostsNothing)
{
    DataScheme rw({"command", "vector", "reset"});
    TNodeRunWizard& node = rw.Start();
    node.SetCurrentStep(0);
    rw.Part(new FlowCore::CDoubleVector(0));
    EXPECT_EQ(node.WizardController()->Notices(), 0);
    rw.Part(Part(0, 10, 100));
    EXPECT_EQ(node.WizardController()->Notices(), 1);
}

// ---------------------------------------------------------------- full queues

TEST(NodeRunWizardQueue, HeldCommandSinkKeepsTheUiRunningAndFramesLeaveInOrder)
{
    // Sixteen commands go to a held sink, more than its queue takes. The calls must return 0 at
    // once all the same, and the frames must leave in the order of the calls, because a run and a
    // reset that changed places would leave the instrument in the wrong state.
    RunWizardScheme rw("<parameters/>", {"command"});
    TNodeRunWizard& node = rw.Start();
    rw.scheme.Sink("out_command").Hold();
    // The queue holds 10: the rest waits with the node, and no call waits for the queue.
    Texts expected;
    for (int i = 0; i < 15; ++i) {
        if (i % 2) {
            // Unlike Stop, CancelRun sends its reset even though no echo has reported a run.
            EXPECT_EQ(node.CancelRun(), 0);
            expected.push_back("OB_RESET");
        } else {
            // The loop counter serves as the sweep count to make each run word different: i = 2
            // gives 0x800 | 0x6, that is 0x806. Bit 0 stays clear because the mode passed in has
            // it clear.
            EXPECT_EQ(node.Run(static_cast<RunWizard::ERunMode>(i << 10)), 0);
            char text[32];
            std::snprintf(text, sizeof text, "OB_RUN 0x%X", (i << 10) | 0x6);
            expected.push_back(text);
        }
    }
    EXPECT_EQ(node.RFOut(true), 0);
    expected.push_back("OB_SET P_RF_OUT 1");
    EXPECT_GT(node.PendingCommands(), 0);
    rw.scheme.Sink("out_command").Resume();
    // 17 is the OB_TEST of the start, the 15 frames of the loop and the RF command.
    ASSERT_TRUE(rw.scheme.WaitForPackets("out_command", 17));
    EXPECT_EQ(rw.Sent(), expected);
    EXPECT_EQ(node.PendingCommands(), 0);
}

TEST(NodeRunWizardQueue, HeldIndexSinkDoesNotBlockTheStart)
{
    RunWizardScheme rw(R"(<parameters index="2"/>)", {"command", "index"}, {"command", "index"});
    TNodeRunWizard& node = rw.Start();
    rw.scheme.Sink("out_index").Hold();
    // Ten of the twelve sends fill the queue and the eleventh waits with the node. The twelfth
    // takes its place, since only the latest index matters, so 11 packets arrive. Commands, by
    // contrast, are all kept.
    for (int i = 0; i < 12; ++i)
        node.SendIndex(2);
    rw.scheme.Sink("out_index").Resume();
    ASSERT_TRUE(rw.scheme.WaitForPackets("out_index", 11));
    EXPECT_TRUE(rw.scheme.Settle());
    EXPECT_EQ(rw.scheme.Sink("out_index").Count(), 11); // the waiting one was replaced
}

// The end of the warm-up is noticed while data is processed, so the step's run word is sent from a
// processing step. With the queue full it must be set aside, not waited for, or Settle would not
// succeed while the sink is held.
TEST(NodeRunWizardQueue, RunStartedByAProcessingStepNeverSpins)
{
    DataScheme rw(
        {"command", "vector", "reset"},
        R"(<parameters heating="1"><steps><step index="1" runmode="5"/></steps></parameters>)");
    TNodeRunWizard& node = rw.Start();
    rw.scheme.Sink("out_command").Hold();
    for (int i = 0; i < 10; ++i) // the queue is full
        node.CancelRun();
    node.SetCurrentStep(0);
    node.StartHeating();
    std::this_thread::sleep_for(std::chrono::milliseconds(5)); // the warm-up is over
    rw.Part(Part(0, 10, 100)); // the processing step runs the step's measurement
    EXPECT_TRUE(rw.scheme.Settle());
    // The ten resets occupy the queue, so the one command left with the node is the run.
    EXPECT_EQ(node.PendingCommands(), 1);
    rw.scheme.Sink("out_command").Resume();
    // 12 is the OB_TEST, the ten resets and the run. Run mode 5 on top of the mask's 0x6 gives the
    // word 0x7.
    ASSERT_TRUE(rw.scheme.WaitForPackets("out_command", 12));
    EXPECT_EQ(rw.Sent().back(), "OB_RUN 0x7");
}

// A missing command output is a mistake in the scheme: Run returns an error code instead of
// dropping the frame silently, and files exactly one report that names the output.
TEST(NodeRunWizardRun, UnwiredCommandOutputIsReported)
{
    RunWizardScheme rw("<parameters/>", {}, {});
    TNodeRunWizard& node = rw.Start();
    EXPECT_EQ(node.Run(1), FlowCore::PLT_ERROR_NO_LINK);
    const Texts reports = rw.scheme.Reports();
    // An ASSERT, because the next line reads the first report and there must be one.
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_EQ(reports[0], "outLP->IsLinked()\r\n(Не подключен обязательный выход \"command\")");
}

// The echo before the stop both marks the node as running and clears the "not connected" text.
// After the restart the instrument has not answered yet, so neither may carry over from the
// earlier run.
TEST(NodeRunWizardRun, RestartStartsAgainFromTheInitialState)
{
    RunWizardScheme rw("<parameters/>", {"command"});
    TNodeRunWizard& node = rw.Start();
    rw.Echo(MakeRunFrame(3));
    EXPECT_TRUE(node.IsSweeping());
    rw.scheme.Stop();
    rw.scheme.Start();
    EXPECT_TRUE(rw.scheme.Settle());
    EXPECT_FALSE(node.IsSweeping());
    EXPECT_EQ(node.GetStatusString(), "не осуществлено подключение к прибору");
}

} // namespace
} // namespace runwizardtest
