// The run wizard node against the instrument emulator through the real VISA and device nodes:
// its commands go to the device node's "command" input and the device node's echoes come back.

#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QPushButton>
#include <QTimer>
#include <memory>

#include "CalibrationToolWindow.h"
#include "OrbelanComponents/CustomWizard.h"
#include "Platform/AutomationObject.h"
#include "Platform/UiDispatcher.h"
#include "RunWizardAutomation.h"
#include "RunWizardScheme.h"
#include "TestSupport/EmulatorInstrument.h"
#include "TestSupport/MainWindow.h"
#include "TestSupport/QtTestApp.h"

#ifdef EMULATOR_PROGRAM

namespace runwizardtest {
namespace {

using devicetest::EmulatorInstrument;

// The instrument, the run wizard "rw" on the device node's "command" link (its commands pass the
// capturing node "rwcap"), the device node's data to the sink "data", and "act" gating the
// device node; "grid" gives the device node its frequency grid.
struct EmulatorScheme : EmulatorInstrument {
    explicit EmulatorScheme(const std::string& parameters)
        : EmulatorInstrument({}, {}, {}, false, {NodeClass()})
    {
        scheme.Node("rw", "TNodeRunWizard", parameters)
            .Node("act", "TTestSource")
            .Node("data", "TTestSink")
            .Node("grid", "TTestSource")
            .Wire("grid.out", "dev.command")
            .Wire("act.out", "dev.active")
            .Node("rwcap", "TCapture")
            .Wire("rw.command", "rwcap.in")
            .Wire("rwcap.out", "dev.command")
            .Wire("dev.command", "rw.command")
            .Wire("dev.data", "data.in");
    }

    // Connects, lets the device node shake hands and waits until the node saw its first echo.
    TNodeRunWizard* Start()
    {
        if (!StartAndConnect())
            return nullptr;
        auto* node = dynamic_cast<TNodeRunWizard*>(scheme.Find("rw"));
        if (!node)
            return nullptr;
        scheme.Source("act").Send(nodetest::Number(1.0));
        if (!scheme.PumpUntil([node] { return node->GetStatusString().empty(); },
                              std::chrono::seconds(30)))
            return nullptr;
        return node;
    }
    // Waits until the run wizard sent `frame` ("OB_RUN id=7").
    bool Sent(const std::string& frame)
    {
        auto* sent = dynamic_cast<devicetest::TCapture*>(scheme.Find("rwcap"));
        return sent && scheme.PumpUntil(
                           [&] {
                               for (const std::string& f : sent->Seen())
                                   if (f == frame)
                                       return true;
                               return false;
                           },
                           std::chrono::seconds(30));
    }
};

TEST(RunWizardEmulator, RunModeStartsAndStopsTheSweepsByTheEchoes)
{
    EmulatorScheme s("<parameters/>");
    TNodeRunWizard* node = s.Start();
    ASSERT_NE(node, nullptr);
    EXPECT_FALSE(node->IsSweeping());
    auto* grid = new FlowCore::CDevParameter(FlowCore::P_FREQUENCY, 4, 6, 0, FlowCore::OB_SET);
    grid->SetValues(4e9, 201, 1e7, 6e9);
    s.scheme.Source("grid").Send(grid);
    node->Validate(nullptr); // the start control
    ASSERT_TRUE(s.Sent("OB_RUN id=7"));
    ASSERT_TRUE(
        s.scheme.PumpUntil([node] { return node->IsSweeping(); }, std::chrono::seconds(30)));
    ASSERT_TRUE(s.scheme.PumpUntil([&] { return s.scheme.Sink("data").Count() > 0; },
                                   std::chrono::seconds(30)));
    node->Validate(nullptr); // the start control again: stop
    ASSERT_TRUE(s.Sent("OB_RESET"));
    ASSERT_TRUE(
        s.scheme.PumpUntil([node] { return !node->IsSweeping(); }, std::chrono::seconds(30)));
    EXPECT_EQ(s.scheme.Reports(), Texts{});
}

TEST(RunWizardEmulator, PowerModeSwitchesTheRFOutputByTheEchoes)
{
    EmulatorScheme s(R"(<parameters mode="power"/>)");
    TNodeRunWizard* node = s.Start();
    ASSERT_NE(node, nullptr);
    // Power mode takes the output as on until an echo tells otherwise.
    node->Validate(nullptr); // off
    ASSERT_TRUE(s.Sent("OB_SET P_RF_OUT 0"));
    ASSERT_TRUE(
        s.scheme.PumpUntil([node] { return !node->IsSweeping(); }, std::chrono::seconds(30)));
    node->Validate(nullptr); // on
    ASSERT_TRUE(s.Sent("OB_SET P_RF_OUT 1"));
    ASSERT_TRUE(
        s.scheme.PumpUntil([node] { return node->IsSweeping(); }, std::chrono::seconds(30)));
    node->Validate(nullptr); // off again
    ASSERT_TRUE(
        s.scheme.PumpUntil([node] { return !node->IsSweeping(); }, std::chrono::seconds(30)));
    EXPECT_EQ(s.scheme.Reports(), Texts{});
}

// ---------------------------------------------------------------- a calibration

constexpr const char* kCalibration = R"(<parameters caption="Калибровка">
  <steps>
    <step caption="Начало" text="Калибровка порта 1"/>
    <step caption="КЗ" text="Подключите меру короткого замыкания"/>
    <step caption="Измерение КЗ" index="1"/>
    <step caption="ХХ" text="Подключите меру холостого хода"/>
    <step caption="Измерение ХХ" index="2"/>
    <step caption="Нагрузка" text="Подключите нагрузку" allowskip="1"/>
    <step caption="Измерение нагрузки" index="3"/>
    <step caption="Итог" text="Калибровка завершена"/>
  </steps>
</parameters>)";

class StopCounter final : public Platform::DispatchObject<RunWizard::IRunWizard_COMEvents> {
public:
    Platform::HRESULT WizardStopEvent() override
    {
        ++count;
        return Platform::S_OK;
    }
    int count = 0;
};

// The calibration wizard node under a main window (offscreen) against the instrument: its
// "vector" the stimulus column of the device node's data through the unpack node, its "reset"
// the device node's "data_reset", its "index" echoed back to it by the relay "echo" (as a
// calibration node would; a node cannot be wired to itself), "index" and "correction" recorded
// by the sinks "idx" and "corr".
struct CalibrationScheme {
    CalibrationScheme() : s(kCalibration) {}

    struct Instrument : EmulatorInstrument {
        explicit Instrument(const std::string& parameters)
            : EmulatorInstrument({"NodeUnpack"}, {}, {}, false, {NodeClass()})
        {
            scheme.Node("rw", "TNodeRunWizard", parameters)
                .Node("act", "TTestSource")
                .Node("grid", "TTestSource")
                .Node("unpack", "TNodeUnpack", R"(<parameters count="1"/>)")
                .Node("idx", "TTestSink")
                .Node("corr", "TTestSink")
                .Node("rwcap", "TCapture")
                .Wire("grid.out", "dev.command")
                .Wire("act.out", "dev.active")
                .Wire("rw.command", "rwcap.in")
                .Wire("rwcap.out", "dev.command")
                .Wire("dev.command", "rw.command")
                .Node("echoes", "TTestSink")
                .Wire("dev.command", "echoes.in")
                .Wire("dev.data", "unpack.matrix")
                .Wire("unpack.vector1", "rw.vector")
                .Wire("dev.data_reset", "rw.reset")
                .Node("echo", "TCapture")
                .Wire("rw.index", "echo.in")
                .Wire("echo.out", "rw.index")
                .Wire("rw.index", "idx.in")
                .Wire("rw.correction", "corr.in");
        }
    };

    TNodeRunWizard* Start()
    {
        if (!s.StartAndConnect()) {
            for (const std::string& r : s.scheme.Reports())
                ADD_FAILURE() << r;
            for (const auto& box : s.scheme.Boxes())
                ADD_FAILURE() << box.caption << ": " << box.text;

            return nullptr;
        }
        node = dynamic_cast<TNodeRunWizard*>(s.scheme.Find("rw"));
        if (!node)
            return nullptr;
        s.scheme.Source("act").Send(nodetest::Number(1.0));
        auto* grid = new FlowCore::CDevParameter(FlowCore::P_FREQUENCY, 4, 6, 0, FlowCore::OB_SET);
        grid->SetValues(4e9, 51, 4e7, 6e9);
        s.scheme.Source("grid").Send(grid);
        // The device answers the node's first frame (OB_TEST) with OB_RESET, which would end a
        // step's run that started before it: the node itself must have taken that echo, not
        // only the sink "echoes" (the node's processing step may come later).
        auto answered = [this] {
            for (const std::string& frame : Frames(s.scheme, "echoes"))
                if (frame == "OB_RESET")
                    return node->WaitingForStart();
            return false;
        };
        if (!s.scheme.PumpUntil(answered, std::chrono::seconds(30)) ||
            !s.scheme.PumpUntil([this] { return node->GetStatusString().empty(); },
                                std::chrono::seconds(30)))
            return nullptr;
        return node;
    }
    OrbComp::TCustomWizard* Shown() const
    {
        OrbComp::TCustomWizard* wizard = node ? node->Wizard() : nullptr;
        return wizard && wizard->isVisible() ? wizard : nullptr;
    }
    std::string Caption() const
    {
        auto* label = Shown() ? Shown()->findChild<QLabel*>("LabelCaption") : nullptr;
        return label ? label->text().toStdString() : std::string();
    }
    Texts Commands()
    {
        auto* sent = dynamic_cast<devicetest::TCapture*>(s.scheme.Find("rwcap"));
        return sent ? sent->Seen() : Texts{};
    }
    // Starts the wizard from the tool window's start and runs `tick` every 5 ms while it is
    // shown; true when it closed within the time.
    bool Run(const std::function<void()>& tick)
    {
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        bool late = false;
        bool opened = false;
        QTimer timer;
        QObject::connect(&timer, &QTimer::timeout, [&] {
            // The test scheme's dispatcher is not Qt's: the wizard's loop serves it here (the
            // program's dispatcher runs inside any Qt loop).
            Platform::UiDispatcher::current().pump();
            if (!Shown())
                return;
            opened = true;
            if (std::chrono::steady_clock::now() > end) {
                // Inside the wizard's loop: report where it stands and cancel it.
                if (!late) {
                    late = true;
                    ADD_FAILURE() << "step " << node->CurrentStep() << " (" << Caption()
                                  << "), notices " << node->WizardController()->Notices()
                                  << ", last " << node->WizardController()->LastPercent()
                                  << "%, commands " << ::testing::PrintToString(Commands())
                                  << ", indexes " << ::testing::PrintToString(s.scheme.Packets("idx"))
                                  << ", pending " << node->PendingCommands();
                    Shown()->close();
                }
                return;
            }
            tick();
        });
        timer.start(5);
        auto* start = dynamic_cast<QPushButton*>(node->ToolWindow()->GetControl(1u));
        if (!start)
            return false;
        start->click(); // "Калибр."
        while (!opened || Shown()) {
            if (std::chrono::steady_clock::now() > end)
                return false;
            s.scheme.PumpUntil([] { return false; }, std::chrono::milliseconds(5));
            QApplication::processEvents();
        }
        return !late;
    }

    bool app = (QtTestApp(), true);
    nodetest::TestMainWindow main{640, 480};
    Instrument s;
    TNodeRunWizard* node = nullptr;
};

TEST(RunWizardEmulator, CalibrationRunsToTheEnd)
{
    CalibrationScheme c;
    TNodeRunWizard* node = c.Start();
    ASSERT_NE(node, nullptr);
    Platform::Ptr<Platform::IDispatch> object =
        Platform::Ptr<Platform::IDispatch>::adopt(node->GetAutomationInterface());
    Platform::Ptr<StopCounter> stops = Platform::MakeObject<StopCounter>();
    Platform::IConnectionPointContainer* points = nullptr;
    ASSERT_EQ(object->QueryInterface(Platform::IConnectionPointContainer::iid,
                                     reinterpret_cast<void**>(&points)),
              Platform::S_OK);
    std::uint32_t cookie = 0;
    EXPECT_EQ(points->Advise(RunWizard::IRunWizard_COMEvents::iid, stops->dispatch(), &cookie),
              Platform::S_OK);
    points->Release();

    // The information steps the user leaves with Next, and the runs sent by then: a measuring
    // step has no Next and goes on by itself when its sweep is complete.
    std::vector<std::string> clicked;
    std::vector<int> runsAtClick;
    auto runs = [&c] {
        int n = 0;
        for (const std::string& f : c.Commands())
            n += f.rfind("OB_RUN", 0) == 0 ? 1 : 0;
        return n;
    };
    bool correctionAtEnd = false;
    ASSERT_TRUE(c.Run([&] {
        auto* next = c.Shown()->findChild<QPushButton*>("ButtonForward");
        if (!next->isEnabled())
            return;
        const std::string caption = c.Caption();
        if (caption == "Итог") {
            // The final step's index 0 comes back and starts a run with the correction on.
            if (runs() < 4)
                return;
            correctionAtEnd = node->Correction();
        }
        clicked.push_back(caption);
        runsAtClick.push_back(runs());
        next->click();
    }));
    EXPECT_EQ(clicked, (std::vector<std::string>{"Начало", "КЗ", "ХХ", "Нагрузка", "Итог"}));
    EXPECT_EQ(runsAtClick, (std::vector<int>{0, 0, 1, 2, 4}));
    EXPECT_TRUE(correctionAtEnd);
    ASSERT_TRUE(c.s.scheme.Settle());
    EXPECT_EQ(c.s.scheme.Packets("idx"),
              (Texts{"CDoublePacket 1", "CDoublePacket 2", "CDoublePacket 3", "CDoublePacket 0"}));
    EXPECT_EQ(c.s.scheme.Packets("corr"), (Texts{"CDoublePacket 0", "CDoublePacket 1"}));
    EXPECT_EQ(c.Commands(), (Texts{"OB_TEST", "OB_RUN id=6", "OB_RUN id=6", "OB_RUN id=6",
                                   "OB_RUN id=6", "OB_RESET"})); // stopped at the end
    EXPECT_GE(node->WizardController()->Notices(), 3); // at least one per measuring step
    EXPECT_EQ(stops->count, 1);
    EXPECT_EQ(c.s.scheme.Reports(), Texts{});
}

TEST(RunWizardEmulator, SchemeStopWhileAStepMeasures)
{
    CalibrationScheme c;
    TNodeRunWizard* node = c.Start();
    ASSERT_NE(node, nullptr);
    bool stopped = false;
    ASSERT_TRUE(c.Run([&] {
        if (stopped)
            return;
        if (c.Caption() != "Измерение КЗ") {
            auto* next = c.Shown()->findChild<QPushButton*>("ButtonForward");
            if (next->isEnabled())
                next->click();
            return;
        }
        if (c.Commands().empty() || c.Commands().back().rfind("OB_RUN", 0) != 0)
            return; // until the step's run was sent
        c.s.scheme.Stop();
        stopped = true;
    }));
    EXPECT_TRUE(stopped);
    EXPECT_EQ(c.Commands().back(), "OB_RESET");
    EXPECT_EQ(c.s.scheme.Packets("idx"), (Texts{"CDoublePacket 1", "CDoublePacket 0"}));
}

} // namespace
} // namespace runwizardtest

#endif
