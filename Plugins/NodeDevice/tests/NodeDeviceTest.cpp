// The device node in a scheme with a scripted instrument on its "devcmd" link: the handshake
// as the instrument sees it, the start gate of "active", the client commands the node answers
// itself, the readiness to finish during a run, and a stop while a box of the worker is open.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <thread>
#include <string>

#include "DeviceSchemeSupport.h"
#include "FlowCore/PacketTypes.h"
#include "Platform/Dialogs.h"

namespace {

using namespace devicetest;
using nodetest::NodeScheme;

TEST(NodeDevice, LibraryExports)
{
    nodetest::ExpectLibraryExports("NodeDevice", "TNodeDevice");
}

TEST(NodeDeviceHandshake, K4tSequenceOnTheDevcmdOutput)
{
    DeviceScheme s(Instrument());
    s.Start();
    ASSERT_TRUE(s.WaitOut(3));
    ASSERT_TRUE(s.scheme.Settle());
    EXPECT_EQ(s.device->Seen(), kK4tHandshake);
    EXPECT_EQ(s.Out(), kClientsAfterHandshake);
    EXPECT_EQ(s.scheme.Reports(), Texts{});
    s.scheme.Stop();
}

TEST(NodeDeviceHandshake, ModesAndRetries)
{
    struct Case {
        const char* parameters;
        std::vector<int> refused;
        Texts modes;        // the P_MODE frames the instrument saw
        Texts tail;         // what follows the P_IF probe
        std::string notice; // the mode notice to the clients
        bool errorBox;
    };
    const Case cases[] = {
        {R"(<parameters mode="K6T"/>)", {}, {"OB_SET P_MODE 23"}, {"OB_SET P_IF_AMPLIFY 1 1 1 1 1"},
         "OB_SET P_MODE 16", false},
        {R"(<parameters mode="K6T"/>)", {23}, {"OB_SET P_MODE 23", "OB_SET P_MODE 16"},
         {"OB_SET P_IF_AMPLIFY 1 1 1 1 1"}, "OB_SET P_MODE 16", false},
        // A J5W is never retried: the refusal is shown in the device error box.
        {R"(<parameters mode="J5W"/>)", {1}, {"OB_SET P_MODE 1"}, {}, "OB_SET P_MODE 2", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.parameters);
        DeviceScheme s(Instrument(c.refused), c.parameters);
        s.Start();
        ASSERT_TRUE(s.WaitOut(3));
        ASSERT_TRUE(s.scheme.Settle());
        Texts modes;
        const Texts seen = s.device->Seen();
        for (const std::string& t : seen)
            if (t.rfind("OB_SET P_MODE", 0) == 0)
                modes.push_back(t);
        EXPECT_EQ(modes, c.modes);
        const auto ifProbe = std::find(seen.begin(), seen.end(), "OB_GET P_IF");
        ASSERT_NE(ifProbe, seen.end());
        EXPECT_EQ(Texts(ifProbe + 1, seen.end()), c.tail);
        EXPECT_EQ(s.Out().back(), c.notice);
        bool box = false;
        for (const auto& b : s.scheme.Boxes())
            if (b.caption == "Ошибка" &&
                b.text.rfind("Ошибка в приборе (код ошибки -32765)\r\n", 0) == 0 &&
                b.text.find("Прервать выполнение программы?") != std::string::npos)
                box = true;
        EXPECT_EQ(box, c.errorBox);
        s.scheme.Stop();
    }
}

TEST(NodeDeviceHandshake, RepliesBeforeTheModeReplyAreSkipped)
{
    auto base = Instrument();
    DeviceScheme s([base](const CDevCommand& c) {
        std::vector<CDevCommand*> replies = base(c);
        if (c.Command() == FlowCore::OB_SET && CDevParameter(&c).ParameterID() == FlowCore::P_MODE)
            replies.insert(replies.begin(),
                           Reply(FlowCore::OB_GET, FlowCore::P_AVERAGING, {3}, 1, 0));
        return replies;
    });
    s.Start();
    ASSERT_TRUE(s.WaitOut(3));
    ASSERT_TRUE(s.scheme.Settle());
    EXPECT_EQ(s.device->Seen(), kK4tHandshake);
    int skipped = 0;
    for (const std::string& e : s.scheme.Events())
        if (e.find("K4T: skip command before P_MODE") != std::string::npos)
            ++skipped;
    EXPECT_EQ(skipped, 2);
    s.scheme.Stop();
}

TEST(NodeDeviceSettings, UnknownModeIsReportedAndK4tUsed)
{
    DeviceScheme s(Instrument(), R"(<parameters mode="k4t"/>)");
    s.Start();
    ASSERT_TRUE(s.WaitOut(3));
    ASSERT_TRUE(s.scheme.Settle());
    EXPECT_EQ(s.scheme.Reports(),
              Texts{"Неизвестный режим работы прибора, будет использоваться режим K4T"});
    EXPECT_EQ(s.device->Seen(), kK4tHandshake);
    s.scheme.Stop();
}

TEST(NodeDeviceActive, WiredActiveGatesTheStart)
{
    DeviceScheme s(Instrument(), {}, true);
    s.Start();
    ASSERT_TRUE(s.scheme.Settle());
    s.scheme.Source("act").Send(nodetest::Number(0.0));
    ASSERT_TRUE(s.scheme.Settle());
    // Not a number: reported, nothing changes.
    s.scheme.Source("act").Send(new FlowCore::CStringPacket("1"));
    ASSERT_TRUE(s.scheme.Settle());
    EXPECT_EQ(s.scheme.Reports(), Texts{"(pkt = dynamic_cast<CDoublePacket*>(Packet))!=NULL"});
    // A notice that arrives before the start is dropped unread.
    s.scheme.Source("notices").Send(new CDevCommand(FlowCore::OB_INIT));
    ASSERT_TRUE(s.scheme.PumpUntil([&] {
        return !s.scheme.Find("dev")->GetInLinkPoint(0u)->GetPacketReady();
    }));
    EXPECT_EQ(s.device->SeenCount(), 0);
    EXPECT_EQ(s.Out(), Texts{});

    s.scheme.Source("act").Send(nodetest::Number(1.0));
    ASSERT_TRUE(s.WaitOut(3));
    // A later 0 does not stop a running node.
    s.scheme.Source("act").Send(nodetest::Number(0.0));
    s.Send(new CDevCommand(FlowCore::OB_TEST));
    ASSERT_TRUE(s.WaitOut(4));
    EXPECT_EQ(s.Out().back(), "OB_RESET");
    EXPECT_EQ(s.device->Seen(), kK4tHandshake);
    s.scheme.Stop();
}

TEST(NodeDeviceClients, CommandsTheNodeAnswers)
{
    DeviceScheme s(Instrument());
    s.Start();
    ASSERT_TRUE(s.WaitOut(3));
    s.Send(new CDevCommand(FlowCore::OB_TEST));
    s.Send(new CDevCommand(FlowCore::OB_INIT, 0, 0, 0, 77));
    // A grid below the range with more points than a list may hold: answered, corrected.
    auto* grid = new CDevParameter(FlowCore::P_FREQUENCY, 4, 6, 0, FlowCore::OB_SET);
    grid->SetValues(1e6, 3000, 1e6, 3e9);
    s.Send(grid);
    // A single frequency goes to the device.
    auto* single = new CDevParameter(FlowCore::P_FREQUENCY, 1, 6, 0, FlowCore::OB_SET);
    single->SetValue(0, 2e9);
    s.Send(single);
    ASSERT_TRUE(s.WaitOut(7));
    // A notice of the device while idle is passed on unchanged.
    auto* notice = Reply(FlowCore::OB_GET, FlowCore::P_MODE, {2}, 2, 0);
    s.scheme.Source("notices").Send(notice);
    ASSERT_TRUE(s.WaitOut(8));
    ASSERT_TRUE(s.scheme.Settle());
    const Texts out = s.Out();
    EXPECT_EQ(Texts(out.begin() + 3, out.end()),
              (Texts{"OB_RESET", "OB_INIT id=77",
                     // start raised to 10 MHz, points cut to 2001; the step spreads them from
                     // the start to the stop asked for, which the device keeps
                     "OB_SET P_FREQUENCY 10000000 2001 1495000 3000000000 status=1",
                     "OB_SET P_FREQUENCY 2000000000 status=0", "OB_GET P_MODE 2 status=0"}));
    EXPECT_EQ(s.device->Seen().size(), kK4tHandshake.size() + 1);
    EXPECT_EQ(s.device->Seen().back(), "OB_SET P_FREQUENCY 2000000000");
    EXPECT_EQ(s.scheme.Reports(), Texts{});
    s.scheme.Stop();
}

TEST(NodeDeviceRun, ReadinessDuringARunAndTheRfOutputOnAndOff)
{
    DeviceScheme s(Instrument());
    s.Start();
    ASSERT_TRUE(s.WaitOut(3));
    s.Send(new CDevCommand(FlowCore::OB_RUN, 0, 0, 0, 0x402));
    ASSERT_TRUE(s.WaitOut(4));
    s.Send(new CDevCommand(FlowCore::OB_TEST));
    ASSERT_TRUE(s.WaitOut(5));
    EXPECT_EQ(s.Out()[3], "OB_RUN id=1026");
    EXPECT_EQ(s.Out()[4], "OB_RUN id=2");
    // The RF output went on at the start of the run.
    ASSERT_TRUE(s.WaitSeen(static_cast<int>(kK4tHandshake.size()) + 1));
    EXPECT_EQ(s.device->Seen()[kK4tHandshake.size()], "OB_SET P_RF_OUT2 1 0 0 0 0");

    // The run is on: not ready until the worker switched the output off.
    FlowCore::IBasePluginInterface* dev = s.scheme.Find("dev");
    ASSERT_TRUE(s.scheme.Settle());
    // The worker enters its pass right after the answer went out.
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    EXPECT_FALSE(dev->GetReadyFinalize());
    ASSERT_TRUE(s.scheme.PumpUntil([&] { return dev->GetReadyFinalize(); }));
    EXPECT_EQ(s.device->Seen().back(), "OB_SET P_RF_OUT2 0 0 0 0 0");
    s.scheme.Stop();
    EXPECT_EQ(s.scheme.Reports(), Texts{});
}

TEST(NodeDeviceRun, ResetEndsTheRunAndNoStepStartsNone)
{
    DeviceScheme s(Instrument());
    s.Start();
    ASSERT_TRUE(s.WaitOut(3));
    // Bit 7 only, without the low-noise amplifier: no step, the run is aborted with a box.
    s.Send(new CDevCommand(FlowCore::OB_RUN, 0, 0, 0, 0x80));
    ASSERT_TRUE(s.WaitOut(4));
    EXPECT_EQ(s.Out()[3], "OB_RESET");
    bool box = false;
    for (const auto& b : s.scheme.Boxes())
        if (b.caption == "Ошибка при сканировании" &&
            b.text.rfind("Функция измерения коэффициента шума не поддерживается", 0) == 0 &&
            b.text.find("Сканирование будет остановлено.") != std::string::npos)
            box = true;
    EXPECT_TRUE(box);
    s.Send(new CDevCommand(FlowCore::OB_TEST));
    ASSERT_TRUE(s.WaitOut(5));
    EXPECT_EQ(s.Out()[4], "OB_RESET");

    // A run, then OB_RESET: the output goes off and the reset is the answer.
    s.Send(new CDevCommand(FlowCore::OB_RUN, 0, 0, 0, 7));
    s.Send(new CDevCommand(FlowCore::OB_RESET));
    s.Send(new CDevCommand(FlowCore::OB_TEST));
    ASSERT_TRUE(s.WaitOut(8));
    const Texts out = s.Out();
    EXPECT_EQ(Texts(out.begin() + 5, out.end()),
              (Texts{"OB_RUN id=7", "OB_RESET", "OB_RESET"}));
    EXPECT_EQ(s.device->Seen().back(), "OB_SET P_RF_OUT2 0 0 0 0 0");
    s.scheme.Stop();
}

TEST(NodeDeviceClients, EveryClientCommandGetsOneAnswer)
{
    // A client behind the virtual device is matched to its answers by their order: a command
    // left unanswered hands every later answer to the wrong client.
    DeviceScheme s(Instrument());
    s.Start();
    ASSERT_TRUE(s.WaitOut(3));
    // Run bit 3 alone (what the virtual device's channel 8 sends) measures no step.
    s.Send(new CDevCommand(FlowCore::OB_RUN, 0, 0, 0, 8));
    // The level form of P_RF_OUT is not served by the node.
    auto* level = new CDevParameter(FlowCore::P_RF_OUT, 2, 2, 1, FlowCore::OB_SET);
    level->SetValues(1, -10);
    s.Send(level);
    s.Send(new CDevCommand(FlowCore::OB_TEST));
    ASSERT_TRUE(s.WaitOut(6)) << ::testing::PrintToString(s.Out());
    ASSERT_TRUE(s.scheme.Settle());
    const Texts out = s.Out();
    EXPECT_EQ(Texts(out.begin() + 3, out.end()),
              (Texts{"OB_RESET id=8", "OB_SET P_RF_OUT 1 -10 status=-32766", "OB_RESET"}));
    // Neither reached the instrument, and no run started.
    EXPECT_EQ(s.device->Seen(), kK4tHandshake);
    s.scheme.Stop();
}

TEST(NodeDeviceRun, AttachedGeneratorFollowsTheRfOutput)
{
    TCapture* generator = nullptr;
    auto base = Instrument();
    NodeScheme scheme({"NodeDevice"},
                      {{"TScriptedDevice", [&] { return new TScriptedDevice(base); }},
                       {"TCapture", [&] {
                            generator = new TCapture();
                            return generator;
                        }}});
    // The generator's commands come back as its answers through the capturing node.
    scheme.Node("dev", "TNodeDevice")
        .Node("inst", "TScriptedDevice")
        .Node("cmds", "TTestSource")
        .Node("gensrc", "TTestSource")
        .Node("gen", "TCapture")
        .Node("out", "TTestSink")
        .Wire("dev.devcmd", "inst.in")
        .Wire("inst.out", "dev.devcmd")
        .Wire("cmds.out", "dev.command")
        .Wire("dev.command", "out.in")
        .Wire("dev.gen_cmd", "gen.in")
        .Wire("gen.out", "dev.gen_cmd")
        .Wire("gensrc.out", "dev.gen_cmd");
    ASSERT_EQ(scheme.Open(), 0);
    scheme.Start();
    ASSERT_TRUE(scheme.WaitForPackets("out", 3));
    FlowCore::IInLinkPoint* genInput = scheme.Find("dev")->GetInLinkPoint(5u);
    ASSERT_STREQ(genInput->GetName(), "gen_cmd");
    scheme.Source("gensrc").Send(new CDevCommand(FlowCore::OB_RESET));
    ASSERT_TRUE(scheme.PumpUntil([&] { return !genInput->GetPacketReady(); }));
    scheme.Source("cmds").Send(new CDevCommand(FlowCore::OB_RUN, 0, 0, 0, 0x402));
    ASSERT_TRUE(scheme.WaitForPackets("out", 4));
    EXPECT_EQ(generator->Seen(), Texts{"OB_SET P_RF_OUT2 1"});

    // The run's end switches it off too.
    scheme.Source("cmds").Send(new CDevCommand(FlowCore::OB_RESET));
    ASSERT_TRUE(scheme.WaitForPackets("out", 5));
    EXPECT_EQ(generator->Seen(), (Texts{"OB_SET P_RF_OUT2 1", "OB_SET P_RF_OUT2 0"}));

    // OB_RESET with the id -1 detaches it: the next switch leaves the generator alone.
    scheme.Source("gensrc").Send(new CDevCommand(FlowCore::OB_RESET, 0, 0, 0, 0xFFFFFFFF));
    ASSERT_TRUE(scheme.PumpUntil([&] { return !genInput->GetPacketReady(); }));
    scheme.Source("cmds").Send(new CDevCommand(FlowCore::OB_RUN, 0, 0, 0, 0x402));
    ASSERT_TRUE(scheme.WaitForPackets("out", 6));
    ASSERT_TRUE(scheme.Settle());
    EXPECT_EQ(generator->Seen(), (Texts{"OB_SET P_RF_OUT2 1", "OB_SET P_RF_OUT2 0"}));
    EXPECT_EQ(scheme.Reports(), Texts{});
    scheme.Stop();
}

TEST(NodeDeviceClients, PulseSetUpOnK6t)
{
    DeviceScheme s(Instrument(), R"(<parameters mode="K6T"/>)");
    s.Start();
    ASSERT_TRUE(s.WaitOut(3));
    const int before = s.device->SeenCount();
    auto pulse = [](double step) {
        auto* p = new CDevParameter(FlowCore::P_IMPULSE_MEASURE_K6T, 12, 4, 0, FlowCore::OB_SET);
        p->SetValues(1, 100, 0, 0, 0, 0);
        p->SetValue(7, 2);
        p->SetValue(8, 1000);
        p->SetValue(9, step);
        return p;
    };
    s.Send(pulse(100));
    // A zero time step: one point, no division by zero.
    s.Send(pulse(0));
    ASSERT_TRUE(s.WaitOut(5));
    ASSERT_TRUE(s.scheme.Settle());
    const Texts seen = s.device->Seen();
    EXPECT_EQ(Texts(seen.begin() + before, seen.end()),
              (Texts{"OB_SET P_IF_PROCESSING 3 100 0 0 100 0 1", "OB_SET P_TIME 100 10 100",
                     "OB_SET P_IF_PROCESSING 3 100 0 0 100 0 1", "OB_SET P_TIME 100 1 0"}));
    const Texts out = s.Out();
    EXPECT_EQ(out[3], "OB_SET P_IMPULSE_MEASURE_K6T 1 100 0 0 100 0 1 2 1000 100 10 0 status=0");
    EXPECT_EQ(out[4], "OB_SET P_IMPULSE_MEASURE_K6T 1 100 0 0 100 0 1 2 100 0 1 0 status=0");
    EXPECT_EQ(s.scheme.Reports(), Texts{});
    s.scheme.Stop();
}

TEST(NodeDeviceClients, FrequencyListIsExchangedAsAList)
{
    DeviceScheme s(Instrument());
    s.Start();
    ASSERT_TRUE(s.WaitOut(3));
    auto* list = new CDevParameter(FlowCore::P_FREQUENCY_LIST2, 5, 6, 0, FlowCore::OB_SET);
    list->SetValues(0, 3, 1e9, 2e9, 3e9);
    s.Send(list);
    ASSERT_TRUE(s.WaitOut(4));
    EXPECT_EQ(s.Out()[3], "OB_SET P_FREQUENCY_LIST2 0 3 1000000000 2000000000 3000000000 status=0");
    EXPECT_EQ(s.device->Seen().back(), "OB_SET P_FREQUENCY_LIST2 0 3 1000000000 2000000000 3000000000");
    EXPECT_EQ(s.scheme.Reports(), Texts{});
    s.scheme.Stop();
}

// Answers boxes unattended, but stops the scheme while the device error box is open.
class StoppingBackend : public Platform::IDialogBackend {
public:
    Platform::MsgResult show(const Platform::MessageRequest& request) override
    {
        shown.push_back(request);
        if (request.caption == "Ошибка" && onDeviceError) {
            auto hook = std::move(onDeviceError);
            onDeviceError = nullptr;
            hook();
            return Platform::MsgResult::No;
        }
        return Platform::UnattendedAnswer(request.buttons);
    }
    std::function<void()> onDeviceError;
    std::vector<Platform::MessageRequest> shown;
};

TEST(NodeDeviceLife, StopWhileTheDeviceErrorBoxIsOpen)
{
    DeviceScheme s(Instrument({1}), R"(<parameters mode="J5W"/>)");
    StoppingBackend backend;
    bool stopped = false;
    backend.onDeviceError = [&] {
        s.scheme.Stop();
        stopped = true;
    };
    Platform::Dialogs::setBackend(&backend);
    s.Start();
    ASSERT_TRUE(s.scheme.PumpUntil([&] { return stopped; }));
    // The box of the worker ended with the stop: the worker ended in time and nothing more
    // reached the instrument after the refused mode.
    EXPECT_EQ(s.device->Seen(), (Texts{"OB_RESET", "OB_SET P_MODE 1"}));
    for (const auto& box : backend.shown) {
        EXPECT_EQ(box.text.find("Вышло время ожидания завершения потока"), std::string::npos);
        EXPECT_EQ(box.text.find("Вышло время ожидания готовности"), std::string::npos);
    }
    Platform::Dialogs::setBackend(nullptr);
}


TEST(NodeDeviceLife, RfOffAtTheStopDropsRepliesThatAreNotItsOwn)
{
    // Before its answer to the RF off of the stop, the instrument sends a stray run reply and a
    // mode notice.
    const TScriptedDevice::Script instrument = Instrument();
    DeviceScheme s([instrument](const CDevCommand& c) {
        std::vector<CDevCommand*> replies;
        const bool rfOff = c.Command() == FlowCore::OB_SET &&
                           CDevParameter(&c).ParameterID() == FlowCore::P_RF_OUT2 &&
                           CDevParameter(&c).Value(0) == 0;
        if (rfOff) {
            replies.push_back(new CDevCommand(FlowCore::OB_RUN, 0, 0, 0x41, 7));
            replies.push_back(Reply(FlowCore::OB_SET, FlowCore::P_MODE, {2}, 2, 0));
        }
        for (CDevCommand* reply : instrument(c))
            replies.push_back(reply);
        return replies;
    });
    s.Start();
    ASSERT_TRUE(s.WaitOut(3));
    // A repeated run with nothing to sweep: it waits, the output switched on.
    s.Send(new CDevCommand(FlowCore::OB_RUN, 0, 0, 0, 3));
    ASSERT_TRUE(s.WaitOut(4));
    ASSERT_TRUE(s.WaitSeen(static_cast<int>(kK4tHandshake.size()) + 1));
    ASSERT_TRUE(s.scheme.Settle());
    s.scheme.Stop();
    EXPECT_EQ(s.device->Seen().back(), "OB_SET P_RF_OUT2 0 0 0 0 0");
    // No report of a reply of another command, and no box of a stop that waited too long.
    EXPECT_EQ(s.scheme.Reports(), Texts{});
    EXPECT_TRUE(s.scheme.Boxes().empty());
}

} // namespace
