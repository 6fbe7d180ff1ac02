// The VISA node in real schemes against a scripted instrument on 127.0.0.1: connection, the
// synchronous exchange and its recovery, error reports, and the SCPI text mode.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <memory>
#include <string>

#include "FakeInstrument.h"
#include "FlowCore/DevCommand.h"
#include "FlowCore/DeviceNames.h"
#include "Platform/Dialogs.h"
#include "TestSupport/NodeScheme.h"
#include "VisaLibrary.h"

namespace {

using fake::Bytes;
using nodetest::NodeScheme;
using nodetest::Texts;

const std::string kUnreachable =
    "Прибор недоступен.\n- Проверьте корректность адреса прибора, наличие подключения и "
    "настройки соединения.\n- В случае прямого подключения прибора убедитесь, что компьютер "
    "получил сетевой адрес (это может занять около минуты).";

// Answers every frame with itself and status 0.
Bytes EchoAll(const Bytes& request)
{
    return fake::Echo(request, 0);
}

bool IsModeSet(const Bytes& r) { return fake::Command(r) == FlowCore::OB_SET && fake::Id(r) == 3; }
bool IsModeGet(const Bytes& r) { return fake::Command(r) == FlowCore::OB_GET && fake::Id(r) == 3; }

// Address source -> VISA node <- command source; its three outputs into sinks.
class VisaScheme {
public:
    explicit VisaScheme(const std::string& parameters = {})
    {
        scheme.Node("addr", "TTestSource")
            .Node("cmds", "TTestSource")
            .Node("visa", "TNodeVISA", parameters)
            .Node("out", "TTestSink")
            .Node("err", "TTestSink")
            .Node("disp", "TTestSink")
            .Node("connected", "TTestSink")
            .Wire("addr.out", "visa.address")
            .Wire("cmds.out", "visa.command")
            .Wire("visa.command", "out.in")
            .Wire("visa.error", "err.in")
            .Wire("visa.disp_address", "disp.in")
            .Wire("visa.connected", "connected.in");
    }
    void StartAt(const std::string& address)
    {
        ASSERT_EQ(scheme.Open(), 0);
        scheme.Start();
        scheme.Source("addr").Send(new FlowCore::CStringPacket(address.c_str()));
    }
    void Send(FlowCore::CBasePacket* packet) { scheme.Source("cmds").Send(packet); }
    bool WaitForError(const std::string& text)
    {
        return scheme.PumpUntil([&] {
            for (const std::string& e : scheme.Packets("err"))
                if (e == "CStringPacket " + text)
                    return true;
            return false;
        });
    }
    // The frames the node handed on, in order.
    std::vector<std::unique_ptr<FlowCore::CDevCommand>> Frames()
    {
        std::vector<std::unique_ptr<FlowCore::CDevCommand>> frames;
        for (auto& packet : scheme.Sink("out").Copies())
            if (auto* frame = dynamic_cast<FlowCore::CDevCommand*>(packet.get())) {
                packet.release();
                frames.emplace_back(frame);
            }
        return frames;
    }
    bool HasBoxContaining(const std::string& text)
    {
        for (const auto& box : scheme.Boxes())
            if (box.text.find(text) != std::string::npos)
                return true;
        return false;
    }

    NodeScheme scheme{{"NodeVISA"}};
};

FlowCore::CDevCommand* RunCommand(std::uint32_t timeout = FlowCore::CDevCommand::kNoTimeOut)
{
    auto* run = new FlowCore::CDevCommand(FlowCore::OB_RUN, 4);
    run->SetTimeOut(timeout);
    return run;
}

TEST(NodeVISAConnection, SendsResetWithOneSecondTimeOutAndReportsASilentDevice)
{
    // The reset is never answered; the mode query of the clear after its time-out is.
    fake::Instrument instrument([](const Bytes& r) {
        return fake::Command(r) == FlowCore::OB_RESET ? Bytes() : fake::Echo(r, 0);
    });
    VisaScheme s;
    s.StartAt(instrument.Address());
    // With the packet's own 1000 ms the clear and its mode query come long before the 10 s an
    // exchange without a time-out would wait.
    ASSERT_TRUE(instrument.WaitFor(
        [](const std::vector<Bytes>& r) { return r.size() >= 2 && IsModeGet(r[1]); }, 5000));
    const auto requests = instrument.Requests();
    EXPECT_EQ(fake::Command(requests[0]), FlowCore::OB_RESET);
    EXPECT_EQ(requests[0].size(), 16u);
    ASSERT_TRUE(s.WaitForError(kUnreachable));
    EXPECT_TRUE(instrument.WaitForClosed(1));
    EXPECT_TRUE(s.HasBoxContaining("При выполнении команды OB_RESET возникла ошибка:\n"
                                   "Вышло время ожидания ответа от прибора."));
    s.scheme.Stop();
}

TEST(NodeVISAConnection, ResetRefusedByTheDeviceDisconnectsWithItsText)
{
    fake::Instrument instrument([](const Bytes& r) { return fake::Echo(r, FlowCore::OB_PLD_ERROR); });
    VisaScheme s;
    s.StartAt(instrument.Address());
    ASSERT_TRUE(s.WaitForError(FlowCore::GetErrorString(FlowCore::OB_PLD_ERROR)));
    EXPECT_TRUE(instrument.WaitForClosed(1));
    // Never connected: a command waits instead of being written.
    s.Send(new FlowCore::CDevCommand(FlowCore::OB_TEST));
    ASSERT_TRUE(s.scheme.Settle());
    EXPECT_EQ(instrument.Requests().size(), 1u);
    s.scheme.Stop();
    // The stop hands the waiting command back cancelled.
    const auto frames = s.Frames();
    ASSERT_EQ(frames.size(), 1u);
    EXPECT_EQ(frames[0]->Status(), FlowCore::SE_OPERATION_CANCELED);
}

TEST(NodeVISAConnection, ModeRefusalMeansAnIncompatibleDevice)
{
    fake::Instrument instrument([](const Bytes& r) {
        return fake::Echo(r, IsModeSet(r) ? FlowCore::OB_PARAMETER_INCORRECT : 0);
    });
    VisaScheme s(R"(<parameters mode="5"/>)");
    s.StartAt(instrument.Address());
    ASSERT_TRUE(s.WaitForError("Несовместимый тип прибора"));
    EXPECT_TRUE(instrument.WaitForClosed(1));
    // The refusal is a device error, so the device was reset before the session closed.
    const auto requests = instrument.Requests();
    ASSERT_EQ(requests.size(), 3u);
    EXPECT_TRUE(IsModeSet(requests[1]));
    EXPECT_EQ(static_cast<std::uint8_t>(requests[1][18]), 5);
    EXPECT_EQ(fake::Command(requests[2]), FlowCore::OB_RESET);
    s.scheme.Stop();
}

TEST(NodeVISAConnection, ReservedWord127MarksTheDeviceWhoseRunsAreNotAborted)
{
    // With the mark, a run being read is not aborted by a reset queued behind it.
    for (const bool marked : {false, true}) {
        SCOPED_TRACE(marked ? "reserved 127" : "reserved 0");
        enum { kWait, kAnswer, kDrop };
        std::atomic<int> run{kWait};
        fake::Instrument instrument([&](const Bytes& r) -> Bytes {
            if (fake::Command(r) == FlowCore::OB_RUN) {
                for (int i = 0; i < 1000 && run == kWait; ++i)
                    std::this_thread::sleep_for(std::chrono::milliseconds(5));
                return run == kAnswer ? fake::Echo(r, 0) : Bytes();
            }
            return fake::Echo(r, 0, marked ? 127 : 0);
        });
        VisaScheme s;
        s.StartAt(instrument.Address());
        s.Send(RunCommand(20000));
        ASSERT_TRUE(instrument.WaitFor([](const std::vector<Bytes>& r) {
            return !r.empty() && fake::Command(r.back()) == FlowCore::OB_RUN;
        }));
        s.Send(new FlowCore::CDevCommand(FlowCore::OB_RESET));
        ASSERT_TRUE(s.scheme.Settle());
        if (!marked) {
            ASSERT_TRUE(s.scheme.WaitForPackets("out", 1));
            run = kDrop;
        } else {
            std::this_thread::sleep_for(std::chrono::milliseconds(200));
            EXPECT_EQ(s.scheme.Sink("out").Count(), 0);
            run = kAnswer;
        }
        ASSERT_TRUE(s.scheme.WaitForPackets("out", 2));
        const auto frames = s.Frames();
        EXPECT_EQ(frames[0]->Command(), FlowCore::OB_RUN);
        EXPECT_EQ(frames[0]->Status(), marked ? 0 : FlowCore::SE_OPERATION_CANCELED);
        EXPECT_EQ(frames[1]->Command(), FlowCore::OB_RESET);
        s.scheme.Stop();
    }
}

TEST(NodeVISAExchange, ReplyWithABadSignatureIsClearedAndResent)
{
    std::atomic<int> modeSets{0};
    fake::Instrument instrument([&](const Bytes& r) {
        if (IsModeSet(r) && modeSets++ == 0)
            return Bytes(16, 'x');
        return fake::Echo(r, 0);
    });
    VisaScheme s(R"(<parameters mode="5"/>)");
    s.StartAt(instrument.Address());
    s.Send(new FlowCore::CDevCommand(FlowCore::OB_TEST));
    ASSERT_TRUE(s.scheme.WaitForPackets("out", 1));
    std::vector<std::uint16_t> commands;
    for (const Bytes& r : instrument.Requests())
        commands.push_back(fake::Command(r));
    // Reset at connection, the mode, its garbage reply cleared, the device reset (the packet
    // still carried its pending status), the mode again, then the client's command.
    EXPECT_EQ(commands, (std::vector<std::uint16_t>{FlowCore::OB_RESET, FlowCore::OB_SET,
                                                    FlowCore::OB_RESET, FlowCore::OB_SET,
                                                    FlowCore::OB_TEST}));
    EXPECT_TRUE(s.WaitForError("При установке параметра P_MODE возникла ошибка:\n"
                               "Сбой потока команд от прибора"));
    EXPECT_EQ(s.Frames()[0]->Status(), 0);
    s.scheme.Stop();
}

TEST(NodeVISAExchange, StreamFailureIsReportedOnceUntilAFrameComes)
{
    // A hostile peer: while `hostile` holds, every reply starts with a bad signature.
    std::atomic<bool> hostile{true};
    fake::Instrument instrument([&](const Bytes& r) {
        Bytes reply = fake::Echo(r, 0);
        if (hostile && reply.size() >= 16)
            fake::SetWord(reply, 0, 0x1234);
        return reply;
    });
    VisaScheme s;
    const std::string failure = "Сбой потока команд от прибора";
    // How often the failure reached the user: boxes, texts on "error" and the event log.
    const auto reports = [&] {
        int boxes = 0, errors = 0, events = 0;
        for (const auto& box : s.scheme.Boxes())
            boxes += box.text.find(failure) != std::string::npos;
        for (const std::string& e : s.scheme.Packets("err"))
            errors += e.find(failure) != std::string::npos;
        for (const std::string& e : s.scheme.Events())
            events += e.find(failure) != std::string::npos;
        return std::vector<int>{boxes, errors, events};
    };
    s.StartAt(instrument.Address());
    // The connection's reset: each reply is cleared and the reset sent again, many times.
    // (The waits pump the user-interface loop, where the boxes are shown.)
    ASSERT_TRUE(s.scheme.PumpUntil([&] { return instrument.Requests().size() >= 8; }));
    ASSERT_TRUE(s.scheme.Settle());
    EXPECT_EQ(reports(), (std::vector<int>{1, 1, 1}));
    EXPECT_TRUE(s.WaitForError("При выполнении команды OB_RESET возникла ошибка:\n" + failure));

    // Good frames: the connection is made and the error is over.
    hostile = false;
    ASSERT_TRUE(s.WaitForError(""));
    // A failure after good frames is reported again, once for the commands that meet it.
    hostile = true;
    for (std::uint32_t i = 1; i <= 3; ++i)
        s.Send(new FlowCore::CDevCommand(FlowCore::OB_TEST, 0, 0, 0, i));
    ASSERT_TRUE(s.scheme.WaitForPackets("out", 3));
    ASSERT_TRUE(s.scheme.Settle());
    EXPECT_EQ(reports(), (std::vector<int>{2, 2, 2}));
    EXPECT_TRUE(s.WaitForError("При выполнении команды OB_TEST возникла ошибка:\n" + failure));
    s.scheme.Stop();
}

// A well-formed frame that answers another command is a stream failure like any reply that is no
// frame: the exchange reports it, clears and sends its packet again; the queue hands the
// client's packet back as it was sent. No internal check fails.
TEST(NodeVISAExchange, ReplyToAnotherCommandIsAStreamFailure)
{
    std::atomic<int> modeSets{0};
    std::atomic<int> tests{0};
    fake::Instrument instrument([&](const Bytes& r) {
        Bytes reply = fake::Echo(r, 0);
        if ((IsModeSet(r) && modeSets++ == 0) ||
            (fake::Command(r) == FlowCore::OB_TEST && tests++ == 0))
            fake::SetWord(reply, 2, FlowCore::OB_GET);
        return reply;
    });
    VisaScheme s(R"(<parameters mode="5"/>)");
    s.StartAt(instrument.Address());
    const std::string failure = "Сбой потока команд от прибора";
    ASSERT_TRUE(s.WaitForError("При установке параметра P_MODE возникла ошибка:\n" + failure));
    ASSERT_TRUE(s.scheme.PumpUntil([&] { return modeSets >= 2; }));

    // After a whole frame the next failure is reported again.
    s.Send(new FlowCore::CDevCommand(FlowCore::OB_TEST, 0, 0, 0, 1));
    ASSERT_TRUE(s.scheme.WaitForPackets("out", 1));
    EXPECT_TRUE(s.WaitForError("При выполнении команды OB_TEST возникла ошибка:\n" + failure));
    s.Send(new FlowCore::CDevCommand(FlowCore::OB_TEST, 0, 0, 0, 2));
    ASSERT_TRUE(s.scheme.WaitForPackets("out", 2));
    ASSERT_TRUE(s.scheme.Settle());
    const auto frames = s.Frames();
    ASSERT_GE(frames.size(), 2u);
    EXPECT_EQ(frames[frames.size() - 2]->Command(), FlowCore::OB_TEST);
    EXPECT_EQ(frames.back()->Command(), FlowCore::OB_TEST);
    EXPECT_EQ(frames.back()->Status(), 0);
    EXPECT_EQ(s.scheme.Reports(), Texts{});
    s.scheme.Stop();
}

// A peer that answers garbage is not flooded: each resend waits twice as long as the one before
// (from 10 ms up to a second), and a whole frame starts the waits again from the shortest.
TEST(NodeVISAExchange, ResendsToAGarbagePeerBackOff)
{
    std::atomic<bool> hostile{true};
    std::atomic<int> garbageResets{0};   // garbage answers to resets still to give
    fake::Instrument instrument([&](const Bytes& r) {
        Bytes reply = fake::Echo(r, 0);
        if (fake::Command(r) == FlowCore::OB_RESET && garbageResets > 0) {
            --garbageResets;
            fake::SetWord(reply, 0, 0x1234);
        } else if (hostile && reply.size() >= 16) {
            fake::SetWord(reply, 0, 0x1234);
        } else if (fake::Command(r) == FlowCore::OB_TEST) {
            reply = fake::Echo(r, FlowCore::OB_PLD_ERROR);   // a device error: the device is reset
        }
        return reply;
    });
    VisaScheme s;
    s.StartAt(instrument.Address());
    // Three seconds of garbage: about nine resends (10 + 20 + ... + 640 + 1000 ms), never a flood.
    // (The waits pump the user-interface loop, where the boxes are shown.)
    ASSERT_TRUE(s.scheme.PumpUntil([&] { return instrument.Requests().size() >= 2; }));
    s.scheme.PumpUntil([] { return false; }, std::chrono::seconds(3));
    const std::size_t flood = instrument.Requests().size();
    EXPECT_GE(flood, 5u);
    EXPECT_LE(flood, 16u);

    // The peer answers: the connection is made.
    hostile = false;
    ASSERT_TRUE(s.WaitForError(""));
    // A device error resets the device; the reset meets garbage four times. The waits start
    // again at 10 ms (10 + 20 + 40 + 80), not at the second the last failure had reached.
    garbageResets = 4;
    const std::size_t before = instrument.Requests().size();
    s.Send(new FlowCore::CDevCommand(FlowCore::OB_TEST));
    EXPECT_TRUE(s.scheme.PumpUntil(
        [&] {
            const std::vector<Bytes> r = instrument.Requests();
            std::size_t resets = 0;
            for (std::size_t i = before; i < r.size(); ++i)
                resets += fake::Command(r[i]) == FlowCore::OB_RESET;
            return resets >= 5;
        },
        std::chrono::milliseconds(2000)))
        << garbageResets << " garbage answers left";
    s.scheme.Stop();
}

TEST(NodeVISAExchange, UnansweredRunTimesOutWithReadTimeOut)
{
    fake::Instrument instrument([](const Bytes& r) {
        return fake::Command(r) == FlowCore::OB_RUN ? Bytes() : fake::Echo(r, 0);
    });
    VisaScheme s;
    s.StartAt(instrument.Address());
    s.Send(RunCommand(300));
    const std::string text = "При выполнении команды OB_RUN возникла ошибка:\n"
                             "Вышло время ожидания ответа от прибора.";
    ASSERT_TRUE(s.WaitForError(text));
    ASSERT_TRUE(s.scheme.PumpUntil([&] {
        for (const auto& f : s.Frames())
            if (f->Command() == FlowCore::OB_RUN)
                return true;
        return false;
    }));
    bool modeReport = false;
    for (const auto& f : s.Frames()) {
        if (f->Command() == FlowCore::OB_RUN) {
            EXPECT_EQ(f->Status(), FlowCore::SE_READ_TIMEOUT);
        }
        if (f->Command() == FlowCore::OB_GET)
            modeReport = true;
    }
    // The clear after the time-out asked the device for its mode and passed the answer on.
    EXPECT_TRUE(modeReport);
    EXPECT_TRUE(s.HasBoxContaining(text));
    s.scheme.Stop();
}

TEST(NodeVISAExchange, DeviceStatusReportsAndResets)
{
    const struct {
        std::int16_t status;
        bool reported;
        bool reset;
    } cases[] = {
        {0, false, false},
        {20479, false, false},
        {20480, true, false},
        {20481, true, true},
        {FlowCore::OB_UNKNOWN_PARAMETER, false, true},
        {FlowCore::OB_PLD_ERROR, true, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.status);
        fake::Instrument instrument([&](const Bytes& r) {
            return fake::Echo(r, IsModeSet(r) ? c.status : 0);
        });
        VisaScheme s(R"(<parameters mode="5"/>)");
        s.StartAt(instrument.Address());
        s.Send(new FlowCore::CDevCommand(FlowCore::OB_TEST));
        ASSERT_TRUE(s.scheme.WaitForPackets("out", 1));
        const auto requests = instrument.Requests();
        ASSERT_GE(requests.size(), 3u);
        EXPECT_EQ(fake::Command(requests[2]) == FlowCore::OB_RESET, c.reset);
        const std::string hex = c.status == 20480 ? "0x5000" : c.status == 20481 ? "0x5001" : "0x8006";
        const std::string reportText = "При установке параметра P_MODE возникла ошибка " +
                                       std::to_string(c.status) + " (" + hex + ")\nОписание: ";
        EXPECT_EQ(s.HasBoxContaining(reportText), c.reported);
        bool logged = false;
        for (const std::string& e : s.scheme.Events())
            logged = logged || e.rfind(reportText, 0) == 0;
        EXPECT_EQ(logged, c.reported);
        s.scheme.Stop();
    }
}

TEST(NodeVISAConnection, EmptyAddressDisconnectsOnTheUsersBehalf)
{
    fake::Instrument instrument(EchoAll);
    VisaScheme s;
    s.StartAt(instrument.Address());
    s.Send(new FlowCore::CDevCommand(FlowCore::OB_TEST));
    ASSERT_TRUE(s.scheme.WaitForPackets("out", 1));
    s.scheme.Source("addr").Send(new FlowCore::CStringPacket(""));
    ASSERT_TRUE(s.WaitForError("Соединение прервано пользователем"));
    EXPECT_TRUE(instrument.WaitForClosed(1));
    // The connection cleared the error display once before.
    EXPECT_EQ(s.scheme.Packets("err").front(), "CStringPacket ");
    // Nothing is sent on disp_address without an automation Connect; "connected" carries the
    // whole address of the connection made.
    EXPECT_EQ(s.scheme.Sink("disp").Count(), 0);
    EXPECT_EQ(s.scheme.Packets("connected"), Texts{"CStringPacket " + instrument.Address()});
    s.scheme.Stop();
}

TEST(NodeVISAScpi, QueryReturnsTheReplyAndOtherTextsAreDropped)
{
    fake::Instrument instrument(
        [](const Bytes& line) { return line == "*IDN?" ? Bytes("FAKE,K4T,0,1.0\n") : Bytes(); },
        true);
    VisaScheme s(R"(<parameters system="SCPI"/>)");
    s.StartAt(instrument.Address());
    s.Send(new FlowCore::CStringPacket("SYST:BEEP\n"));
    s.Send(new FlowCore::CStringPacket("*IDN?\n"));
    ASSERT_TRUE(s.scheme.WaitForPackets("out", 1));
    ASSERT_TRUE(s.scheme.Settle());
    EXPECT_EQ(s.scheme.Packets("out"), (Texts{"CStringPacket FAKE,K4T,0,1.0"}));
    EXPECT_EQ(instrument.Requests(), (std::vector<Bytes>{"SYST:BEEP", "*IDN?"}));
    s.scheme.Stop();
}

TEST(NodeVISAScpi, ReplyFillingTheWholeBufferEndsInsideIt)
{
    const std::size_t bufferSize = 0xFA300;
    fake::Instrument instrument(
        [&](const Bytes& line) {
            return line == "DATA?" ? Bytes(bufferSize, 'A') + "\n" : Bytes("0\n");
        },
        true);
    VisaScheme s(R"(<parameters system="SCPI"/>)");
    s.StartAt(instrument.Address());
    s.Send(new FlowCore::CStringPacket("DATA?\n"));
    ASSERT_TRUE(s.scheme.WaitForPackets("out", 1));
    const auto copies = s.scheme.Sink("out").Copies();
    auto* text = dynamic_cast<FlowCore::CStringPacket*>(copies[0].get());
    ASSERT_NE(text, nullptr);
    EXPECT_EQ(std::string(text->GetString()), std::string(bufferSize - 1, 'A'));
    s.scheme.Stop();
}

TEST(NodeVISAScpi, ReplyLongerThanTheBufferLeavesNothingForTheNextQuery)
{
    const std::size_t bufferSize = 0xFA300;
    fake::Instrument instrument(
        [&](const Bytes& line) {
            if (line == "DATA?")
                return Bytes(bufferSize + 1000, 'A') + "\n";
            return line == "*IDN?" ? Bytes("FAKE,K4T,0,1.0\n") : Bytes();
        },
        true);
    VisaScheme s(R"(<parameters system="SCPI"/>)");
    s.StartAt(instrument.Address());
    s.Send(new FlowCore::CStringPacket("DATA?\n"));
    s.Send(new FlowCore::CStringPacket("*IDN?\n"));
    ASSERT_TRUE(s.scheme.WaitForPackets("out", 2));
    const auto copies = s.scheme.Sink("out").Copies();
    auto* first = dynamic_cast<FlowCore::CStringPacket*>(copies[0].get());
    auto* second = dynamic_cast<FlowCore::CStringPacket*>(copies[1].get());
    ASSERT_NE(first, nullptr);
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(std::string(first->GetString()), std::string(bufferSize - 1, 'A'));
    EXPECT_EQ(std::string(second->GetString()), "FAKE,K4T,0,1.0");
    s.scheme.Stop();
}

TEST(NodeVISAScpi, ReplyWithAPauseLongerThanTheSessionTimeOutArrivesWhole)
{
    fake::Instrument instrument(
        [](const Bytes& line) { return line == "VAL?" ? "1." + fake::kPause + "5\n" : Bytes(); }, true);
    VisaScheme s(R"(<parameters system="SCPI"/>)");
    s.StartAt(instrument.Address());
    s.Send(new FlowCore::CStringPacket("VAL?\n"));
    ASSERT_TRUE(s.scheme.WaitForPackets("out", 1));
    EXPECT_EQ(s.scheme.Packets("out"), (Texts{"CStringPacket 1.5"}));
    s.scheme.Stop();
}

// Answers every box as the scripted one would, but runs `onConnectionError` (once) while the
// first connection error box is open: the user stops the scheme with the box on screen.
class StoppingBackend : public Platform::IDialogBackend {
public:
    Platform::MsgResult show(const Platform::MessageRequest& request) override
    {
        shown.push_back(request);
        if (request.caption.rfind("Ошибка соединения с прибором", 0) == 0 && onConnectionError) {
            auto hook = std::move(onConnectionError);
            onConnectionError = nullptr;
            hook();
            return Platform::MsgResult::Ok;
        }
        return Platform::UnattendedAnswer(request.buttons);
    }
    std::function<void()> onConnectionError;
    std::vector<Platform::MessageRequest> shown;
};

TEST(NodeVISALife, StopWhileAnErrorBoxIsOpenEndsCleanly)
{
    // Hangs at the run: only the mode query of the clear is answered from then on.
    std::atomic<bool> hung{false};
    fake::Instrument instrument([&](const Bytes& r) {
        if (fake::Command(r) == FlowCore::OB_RUN)
            hung = true;
        return hung && !IsModeGet(r) ? Bytes() : fake::Echo(r, 0);
    });
    VisaScheme s;
    StoppingBackend backend;
    bool stopped = false;
    backend.onConnectionError = [&] {
        s.scheme.Stop();
        stopped = true;
    };
    s.StartAt(instrument.Address());
    Platform::Dialogs::setBackend(&backend);
    s.Send(RunCommand(300));
    for (int i = 0; i < 3; ++i)
        s.Send(new FlowCore::CDevCommand(FlowCore::OB_TEST));
    ASSERT_TRUE(s.scheme.PumpUntil([&] { return stopped; })) << [&] {
        std::string all;
        for (const auto& box : backend.shown)
            all += box.caption + ": " + box.text + "\n";
        return all;
    }();
    // Every packet came back cancelled; nobody waited for the box to be answered.
    const auto frames = s.Frames();
    int cancelled = 0;
    for (const auto& f : frames)
        if (f->Status() == FlowCore::SE_OPERATION_CANCELED)
            ++cancelled;
    EXPECT_EQ(cancelled, 4);
    for (const auto& box : backend.shown) {
        EXPECT_EQ(box.text.find("Вышло время ожидания завершения потока"), std::string::npos);
        EXPECT_EQ(box.text.find("Вышло время ожидания готовности"), std::string::npos);
        EXPECT_EQ(box.caption.find("Завершения работы схемы"), std::string::npos);
    }
    Platform::Dialogs::setBackend(nullptr);
}

} // namespace
