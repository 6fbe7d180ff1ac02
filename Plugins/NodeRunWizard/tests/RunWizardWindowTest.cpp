// The run wizard node under a main window (offscreen): the set-up of its wizard form, step
// docks, toolbar or tool window, and the tool window's answers to the nodes of its group.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include <QApplication>
#include <QCheckBox>
#include <QLabel>
#include <QPushButton>
#include <QTimer>
#include <chrono>
#include <functional>
#include <memory>

#include "CalibrationToolWindow.h"
#include "Controller/RootSchemeManager.h"
#include "FlowCore/Environment.h"
#include "FlowCoreGui/Docking.h"
#include "FlowCoreGui/GUIPlugin.h"
#include "FlowCoreGui/MainFrame.h"
#include "FlowCoreGui/ToolWinSwitcher.h"
#include "OrbelanComponents/CustomWizard.h"
#include "RunWizardScheme.h"
#include "TestSupport/MainWindow.h"
#include "TestSupport/QtTestApp.h"

namespace runwizardtest {
namespace {

using FlowCore::CDoublePacket;
using FlowCore::CStringPacket;
using RunWizard::CCalibrationPropertyToolWindow;

// Each test builds its scheme either with One, which leaves a single node "rw" in `rw`, or with
// Group, which leaves several nodes in `scheme`; the helpers Node, Send and Sent below work on
// `scheme` only, while tests that use One go through the methods of `rw`. Both kinds of scheme run
// under the one main window held in `main`.
class RunWizardWindow : public ::testing::Test {
public:
    void SetUp() override
    {
        // Qt needs its application object before the first widget is made, so this comes ahead of
        // the main window.
        QtTestApp();
        main = std::make_unique<nodetest::TestMainWindow>();
        frame = main->frame.get();
    }
    void TearDown() override
    {
        // The schemes go before the main window: stopping a node takes its docks out of the frame,
        // as StepRecordsAndTheirDocks checks, so the frame has to outlive the nodes.
        rw.reset();
        scheme.reset();
        main.reset();
    }

    // Builds and starts a scheme with the one node "rw". The reference returned, and each node or
    // window taken from it, ends with the next rw.reset() or the next call.
    RunWizardScheme& One(const std::string& parameters, std::vector<std::string> inputs = {},
                         std::vector<std::string> outputs = {"command"})
    {
        // The right side is built before the old scheme is destroyed, so tests that call One again
        // reset `rw` first to keep the two from overlapping.
        rw = std::make_unique<RunWizardScheme>(parameters, std::move(inputs), std::move(outputs));
        rw->Start();
        // Delivers the Qt events that the start left pending, so a test sees the window in its
        // settled state.
        QApplication::processEvents();
        return *rw;
    }

    // Nodes "a", "b" ... with the same parameters, each with its echo source "<n>_echo" and
    // sink "<n>_cmd" on "command" and the extra inputs given.
    NodeScheme& Group(const std::vector<std::string>& names, const std::string& parameters,
                      const std::vector<std::string>& inputs = {})
    {
        scheme = std::make_unique<NodeScheme>(std::vector<std::string>{},
                                              std::vector<nodetest::SNodeClass>{NodeClass()});
        for (const std::string& n : names) {
            // "command" is the name of an input and of an output: the echo source feeds the one
            // and the sink records the other. What a node sends therefore never comes back by
            // itself; a test has to play the device and send the echo.
            scheme->Node(n, "TNodeRunWizard", parameters)
                .Node(n + "_echo", "TTestSource")
                .Node(n + "_cmd", "TTestSink")
                .Wire(n + "_echo.out", n + ".command")
                .Wire(n + ".command", n + "_cmd.in");
            // For the node "a" and the input "active" this makes the source "a_active", the name
            // that tests pass to Send.
            for (const std::string& input : inputs)
                scheme->Node(n + "_" + input, "TTestSource")
                    .Wire(n + "_" + input + ".out", n + "." + input);
        }
        // EXPECT is used because the ASSERT macros return without a value and so cannot stand in a
        // function that returns a reference.
        EXPECT_EQ(scheme->Open(), 0);
        scheme->Start();
        EXPECT_TRUE(scheme->Settle());
        return *scheme;
    }
    // Precondition: Group has run and `name` is one of the names given to it, not one of the
    // sources or sinks beside them.
    TNodeRunWizard& Node(const std::string& name)
    {
        return *dynamic_cast<TNodeRunWizard*>(scheme->Find(name));
    }
    // `source` is the full name of the source node, such as "a_echo". The scheme settles first and
    // the Qt events follow, so changes that the packet causes in the window can be checked right
    // after the call.
    void Send(const std::string& source, FlowCore::CBasePacket* packet)
    {
        scheme->Source(source).Send(packet);
        EXPECT_TRUE(scheme->Settle());
        QApplication::processEvents();
    }
    // Gives the whole record since the start, not just what is new since the last call: a frame
    // seen once is there again in later calls.
    Texts Sent(const std::string& node)
    {
        EXPECT_TRUE(scheme->Settle());
        Texts frames = Frames(*scheme, node + "_cmd");
        // Only a leading OB_TEST, the start's own frame, is dropped: {"OB_TEST", "OB_RUN 0x7"}
        // becomes {"OB_RUN 0x7"}. One sent later would stay in the list and show up in the
        // comparison.
        if (!frames.empty() && frames.front() == "OB_TEST")
            frames.erase(frames.begin());
        return frames;
    }

    // Declared ahead of the schemes, so it is also destroyed after them, as members go in reverse
    // order.
    std::unique_ptr<nodetest::TestMainWindow> main;
    // Not owned: it points into `main` and is valid from SetUp to TearDown.
    FlowGui::TMainFrame* frame = nullptr;
    std::unique_ptr<RunWizardScheme> rw;
    std::unique_ptr<NodeScheme> scheme;
};

// The steps cover the cases of the defaults: no index, an index alone, an index with a run mode of
// -1, and a run mode without an index. In a raw string the \n in the first text is a backslash and
// a letter, not a line break.
constexpr const char* kSteps = R"(<parameters caption="Мастер" width="640" height="320">
  <steps>
    <step caption="Подготовка" text="Подключите\nнагрузку" name="StepDock1"/>
    <step caption="Нагрузка" index="5"/>
    <step caption="КЗ" index="6" runmode="-1" final="true" allowskip="2" msg_skip="Пропустить"/>
    <step caption="Итог" runmode="3" done="true"/>
  </steps>
</parameters>)";

// Checks what the node makes of kSteps, then follows the named dock from its creation to its
// removal by the stop.
TEST_F(RunWizardWindow, StepRecordsAndTheirDocks)
{
    TNodeRunWizard& node = One(kSteps).Node();
    const auto& steps = node.Steps();
    ASSERT_EQ(steps.size(), 4u);
    // The expected run modes show the defaults: the step with index 5 and no runmode gets 2, a
    // step with neither gets 0, a runmode of -1 is stored as 0, and 3 is kept although that step
    // has no index (-1).
    struct SCase {
        int index;
        int runMode;
        const char* caption;
        bool done;
        bool final;
        int allowSkip;
    } cases[] = {
        {-1, 0, "Подготовка", false, false, 0},
        {5, 2, "Нагрузка", false, false, 0},
        {6, 0, "КЗ", false, true, 2},
        {-1, 3, "Итог", true, false, 0},
    };
    for (std::size_t i = 0; i < steps.size(); ++i) {
        EXPECT_EQ(steps[i].Index, cases[i].index) << i;
        EXPECT_EQ(steps[i].RunMode, cases[i].runMode) << i;
        EXPECT_EQ(steps[i].Caption, cases[i].caption) << i;
        EXPECT_EQ(steps[i].Done, cases[i].done) << i;
        EXPECT_EQ(steps[i].Final, cases[i].final) << i;
        EXPECT_EQ(steps[i].AllowSkip, cases[i].allowSkip) << i;
    }
    // Here \n is a real line break, so this holds only if the node turns the two characters of the
    // attribute into one.
    EXPECT_EQ(steps[0].Text, "Подключите\nнагрузку");
    EXPECT_EQ(steps[2].MsgSkip, "Пропустить");
    QWidget* dock = FlowGui::FindWinControl(frame, "StepDock1");
    ASSERT_NE(dock, nullptr);
    // The step keeps a pointer to the very widget that the frame finds by name. It starts hidden,
    // and a step without a name has a null Dock.
    EXPECT_EQ(steps[0].Dock, dock);
    EXPECT_TRUE(dock->isHidden());
    EXPECT_EQ(steps[1].Dock, nullptr);
    ASSERT_NE(node.Wizard(), nullptr);
    EXPECT_EQ(node.Wizard()->windowTitle(), "Мастер");
    // The stop alone must remove the dock; the scheme and its nodes still exist at the check
    // below.
    rw->scheme.Stop();
    EXPECT_EQ(FlowGui::FindWinControl(frame, "StepDock1"), nullptr);
}

// Takes the size of a form without any attributes as the measure, then compares a form with width
// and height but no steps (same size) and one with both (another size).
TEST_F(RunWizardWindow, WidthAndHeightWithoutStepsChangeNothing)
{
    // A copy of the size, since the form it is read from is gone after the reset.
    QSize plain;
    {
        TNodeRunWizard& node = One("<parameters/>").Node();
        ASSERT_NE(node.Wizard(), nullptr);
        plain = node.Wizard()->size();
        rw.reset();
    }
    TNodeRunWizard& sized = One(R"(<parameters width="640" height="320"/>)").Node();
    EXPECT_EQ(sized.Wizard()->size(), plain);
    rw.reset();
    TNodeRunWizard& wizard = One(kSteps).Node();
    EXPECT_NE(wizard.Wizard()->size(), plain);
}

// The first level of the menu path is the parent of the tool window's menu item 0. With no
// menuitem attribute it depends on whether there are steps. In the third case the path is cut at
// the backslash: "&Прибор\Пуск" gives the parent "&Прибор", where the XML entity stands for a
// plain ampersand.
TEST_F(RunWizardWindow, DefaultMenuPaths)
{
    struct SCase {
        const char* parameters;
        const char* menu;
    } cases[] = {
        {"<parameters/>", "&Управление"},
        {R"(<parameters><steps><step/></steps></parameters>)", "&Калибровка"},
        {R"(<parameters menuitem="&amp;Прибор\Пуск"/>)", "&Прибор"},
    };
    for (const SCase& c : cases) {
        TNodeRunWizard& node = One(c.parameters).Node();
        ASSERT_NE(node.ToolWindow(), nullptr) << c.parameters;
        FlowGui::TTBCustomItem* item = node.ToolWindow()->GetMenuItem(0);
        ASSERT_NE(item, nullptr) << c.parameters;
        ASSERT_NE(item->Parent(), nullptr);
        EXPECT_EQ(item->Parent()->Caption().toStdString(), c.menu) << c.parameters;
        rw.reset();
    }
}

// Goes through the three layouts: without steps a toolbar that can float, with steps but no wired
// "correction" a fixed toolbar, and with both a tool window that has a check box and a button and
// no toolbar.
TEST_F(RunWizardWindow, ToolbarOrToolWindow)
{
    {
        TNodeRunWizard& node =
            One(R"(<parameters buttoncaption="Пуск" hint="Запуск" hotkey="Ctrl+R" caption="Измерение"/>)")
                .Node();
        CCalibrationPropertyToolWindow* window = node.ToolWindow();
        ASSERT_NE(window, nullptr);
        ASSERT_NE(window->ToolBar(), nullptr);
        ASSERT_NE(window->StartItem(), nullptr);
        EXPECT_EQ(window->StartItem()->Caption(), "Пуск");
        EXPECT_EQ(window->StartItem()->Hint(), "Запуск");
        // One item on the bar: the menu entry with the caption and the hotkey is a separate item,
        // reached through StartMenuItem.
        EXPECT_EQ(window->ToolBar()->Items()->Count(), 1);
        ASSERT_NE(window->StartMenuItem(), nullptr);
        EXPECT_EQ(window->StartMenuItem()->Caption(), "Измерение");
        EXPECT_EQ(window->StartMenuItem()->ShortCut(), QKeySequence("Ctrl+R"));
        EXPECT_EQ(window->ToolBar()->DockMode(), FlowGui::TTBDockMode::dmCanFloat);
        rw.reset();
    }
    {
        // Steps without a wired "correction": a toolbar that cannot float.
        TNodeRunWizard& node = One(R"(<parameters><steps><step/></steps></parameters>)").Node();
        ASSERT_NE(node.ToolWindow()->ToolBar(), nullptr);
        EXPECT_EQ(node.ToolWindow()->ToolBar()->DockMode(),
                  FlowGui::TTBDockMode::dmCannotFloatOrChangeDocks);
        rw.reset();
    }
    TNodeRunWizard& node =
        One(R"(<parameters><steps><step/></steps></parameters>)", {}, {"command", "correction"})
            .Node();
    CCalibrationPropertyToolWindow* window = node.ToolWindow();
    // A null ToolBar() is how callers tell the tool window from the toolbar layouts; StartPictures
    // chooses by it too.
    EXPECT_EQ(window->ToolBar(), nullptr);
    ASSERT_EQ(window->GetControlCount(), 2u);
    auto* box = dynamic_cast<QCheckBox*>(window->GetControl(0u));
    auto* button = dynamic_cast<QPushButton*>(window->GetControl(1u));
    ASSERT_NE(box, nullptr);
    ASSERT_NE(button, nullptr);
    EXPECT_EQ(box->width(), 120);
    EXPECT_EQ(button->width(), 110);
    EXPECT_EQ(button->text(), "Калибр.");
    EXPECT_EQ(box->x(), 1);
    EXPECT_EQ(box->y(), 1);
    // The button ends at the right edge of its parent, whatever width the parent has.
    EXPECT_EQ(button->x() + button->width(), button->parentWidget()->width());
    // Menu items follow the order of the controls: 0 is the correction, 1 the calibration. Other
    // tests here rely on these indices.
    EXPECT_EQ(window->GetMenuItem(0)->Caption(), "Коррекция");
    EXPECT_EQ(window->GetMenuItem(1)->ImageIndex(), RunWizard::kImageCalibration);
}

// A caption packet may carry a path: the part before the backslash names the menu, the part after
// it the item. "\\" in these literals is a single backslash.
TEST_F(RunWizardWindow, CaptionWithAMenuPathMovesTheMenuItems)
{
    {
        TNodeRunWizard& node = One("<parameters/>", {"caption"}).Node();
        rw->Handle("caption", new CStringPacket("&Измерение\\&Пуск"));
        QApplication::processEvents();
        FlowGui::TTBCustomItem* item = node.ToolWindow()->StartMenuItem();
        ASSERT_NE(item, nullptr);
        EXPECT_EQ(item->Caption(), "&Пуск");
        EXPECT_EQ(item->Parent()->Caption(), "&Измерение");
        rw.reset();
    }
    TNodeRunWizard& node = One(R"(<parameters><steps><step/></steps></parameters>)", {"caption"},
                               {"command", "correction"})
                               .Node();
    rw->Handle("caption", new CStringPacket("&Измерение\\&Калибровка"));
    QApplication::processEvents();
    CCalibrationPropertyToolWindow* window = node.ToolWindow();
    // With steps the item opens the wizard, and the caption gets "..." added; the plain start item
    // above keeps its text as sent.
    EXPECT_EQ(window->GetMenuItem(1)->Caption(), "&Калибровка...");
    EXPECT_EQ(window->GetMenuItem(0)->Caption(), "&Коррекция");
    // The correction item was not named in the packet, yet it moves along to the same menu.
    EXPECT_EQ(window->GetMenuItem(0)->Parent(), window->GetMenuItem(1)->Parent());
    EXPECT_EQ(window->GetMenuItem(1)->Parent()->Caption(), "&Измерение");
}

// Each case names the picture index for one set of parameters. mode="power" gives 5 with and
// without steps, so it wins over the 2 that steps alone give.
TEST_F(RunWizardWindow, StartPictures)
{
    struct SCase {
        const char* parameters;
        std::vector<std::string> outputs;
        int image; // start action, or the tool window's menu item 1
    } cases[] = {
        {R"(<parameters mode="power"/>)", {"command"}, 5},
        {R"(<parameters sweepall="true"/>)", {"command"}, 3},
        {R"(<parameters runmode="2"/>)", {"command"}, 7},
        {R"(<parameters runmode="3"/>)", {"command"}, 0},
        {R"(<parameters mode="power"><steps><step/></steps></parameters>)",
         {"command", "correction"},
         5},
        {R"(<parameters><steps><step/></steps></parameters>)", {"command", "correction"}, 2},
    };
    for (const SCase& c : cases) {
        TNodeRunWizard& node = One(c.parameters, {}, c.outputs).Node();
        CCalibrationPropertyToolWindow* window = node.ToolWindow();
        // The tool window layout has no start button on a bar, so its picture is read from the
        // calibration menu item.
        const int image =
            window->ToolBar() ? window->StartImage() : window->GetMenuItem(1)->ImageIndex();
        EXPECT_EQ(image, c.image) << c.parameters;
        rw.reset();
    }
}

TEST_F(RunWizardWindow, PicturesHaveTheirSizes)
{
    const RunWizard::TRunWizardGraphDataModule pictures;
    ASSERT_EQ(pictures.Images.size(), 8);
    for (const QPixmap& p : pictures.Images)
        EXPECT_EQ(p.size(), QSize(16, 16));
    ASSERT_EQ(pictures.ImageButton.size(), 2);
    for (const QPixmap& p : pictures.ImageButton)
        EXPECT_EQ(p.size(), QSize(32, 16));
}

// The wired "command" input has had no echo yet, so the node counts as not connected and the start
// is disabled; one OB_INIT echo is enough to enable it.
TEST_F(RunWizardWindow, StatusTextLocksTheWindowUntilTheFirstEcho)
{
    TNodeRunWizard& node = One("<parameters/>", {"command"}).Node();
    CCalibrationPropertyToolWindow* window = node.ToolWindow();
    EXPECT_EQ(window->GetStatus(), "не осуществлено подключение к прибору");
    EXPECT_FALSE(window->ActionStart()->isEnabled());
    rw->Echo(new FlowCore::CDevCommand(FlowCore::OB_INIT));
    QApplication::processEvents();
    EXPECT_EQ(window->GetStatus(), "");
    EXPECT_TRUE(window->ActionStart()->isEnabled());
}

// The run state follows the echoes from the device: an echoed OB_RUN makes the node running
// although it sent no such frame itself.
TEST_F(RunWizardWindow, PicturesFollowTheRunState)
{
    TNodeRunWizard& node = One("<parameters/>", {"command"}).Node();
    CCalibrationPropertyToolWindow* window = node.ToolWindow();
    EXPECT_EQ(window->StartImage(), RunWizard::kImageStart);
    rw->Echo(RunWizard::MakeRunFrame(3));
    QApplication::processEvents();
    EXPECT_EQ(window->StartImage(), RunWizard::kImageRunning);
    EXPECT_TRUE(window->ActionStart()->isChecked());
    window->ActionStart()->trigger(); // stop
    // The stop is the only frame, since the run above came in as an echo and was never sent by the
    // node.
    EXPECT_EQ(rw->Sent(), Texts{"OB_RESET"});
    // The device's answer to the stop; the idle picture and the unchecked action are looked for
    // only after it.
    rw->Echo(RunWizard::MakeResetFrame());
    QApplication::processEvents();
    EXPECT_EQ(window->StartImage(), RunWizard::kImageStart);
    EXPECT_FALSE(window->ActionStart()->isChecked());
}

// Nodes with the same group text get the same tool window object: two controllers, but still one
// start button.
TEST_F(RunWizardWindow, GroupShareOneToolbarWithOneStartButton)
{
    Group({"a", "b"}, R"(<parameters group="g"/>)");
    TNodeRunWizard& a = Node("a");
    TNodeRunWizard& b = Node("b");
    ASSERT_NE(a.ToolWindow(), nullptr);
    EXPECT_EQ(a.ToolWindow(), b.ToolWindow());
    EXPECT_EQ(a.ToolWindow()->ToolBar()->Items()->Count(), 1);
    EXPECT_EQ(FlowGui::GetControllerCount(a.ToolWindow()), 2);
    scheme->Stop();
    // The stopped node still exists here, so its address can be looked up; it is the registration
    // that must be gone.
    EXPECT_FALSE(FlowGui::IsRegistered(&a));
}

// Without a group attribute the group text is the node's name after its first dot, or the whole
// name if there is none: "x.a" would give "a".
TEST_F(RunWizardWindow, GroupFromTheNameWithActiveWired)
{
    Group({"a"}, "<parameters/>", {"active"});
    TNodeRunWizard& a = Node("a");
    const std::string name = a.Name();
    const std::size_t dot = name.find('.');
    EXPECT_EQ(a.GetGroupText(), dot == std::string::npos ? name : name.substr(dot + 1));
    EXPECT_FALSE(FlowGui::IsActive(a.ToolWindow(), &a)); // the input decides
    Send("a_active", new CDoublePacket(1));
    EXPECT_TRUE(FlowGui::IsActive(a.ToolWindow(), &a));
}

// With two active nodes a click would have no single target, so the start is disabled; once "b" is
// inactive it is enabled and acts on "a" alone.
TEST_F(RunWizardWindow, WithoutSweepAllOnlyOneActiveNodeLeadsTheControls)
{
    Group({"a", "b"}, R"(<parameters group="g"/>)", {"active"});
    CCalibrationPropertyToolWindow* window = Node("a").ToolWindow();
    Send("a_active", new CDoublePacket(1));
    Send("b_active", new CDoublePacket(1));
    // Both nodes need an echo first. Otherwise the missing connection alone could keep the start
    // disabled, and the check below would prove nothing about the two active nodes.
    Send("a_echo", new FlowCore::CDevCommand(FlowCore::OB_INIT));
    Send("b_echo", new FlowCore::CDevCommand(FlowCore::OB_INIT));
    EXPECT_EQ(window->GetStatus(), "");
    EXPECT_FALSE(window->ActionStart()->isEnabled());
    Send("b_active", new CDoublePacket(0));
    EXPECT_TRUE(window->ActionStart()->isEnabled());
    window->ActionStart()->trigger();
    EXPECT_EQ(Sent("a"), Texts{"OB_RUN 0x7"});
    EXPECT_EQ(Sent("b"), Texts{});
}

// One running node turns the action into a stop: only "b" gets a frame and the idle nodes are not
// started. With none running the nodes are started in turn, until one reports an error.
TEST_F(RunWizardWindow, SweepAllStopsEveryRunningNodeOrStartsEveryActiveOne)
{
    Group({"a", "b", "c"}, R"(<parameters group="g" sweepall="true"/>)", {"err_msg"});
    CCalibrationPropertyToolWindow* window = Node("a").ToolWindow();
    for (const char* n : {"a_err_msg", "b_err_msg", "c_err_msg"})
        Send(n, new CStringPacket(""));
    Send("b_echo", RunWizard::MakeRunFrame(3));
    // The handler is called directly, because QAction::trigger does nothing on a disabled action.
    window->InternalOnValidate(window->ActionStart());
    EXPECT_EQ(Sent("a"), Texts{});
    EXPECT_EQ(Sent("b"), Texts{"OB_RESET"});
    EXPECT_EQ(Sent("c"), Texts{});
    Send("b_echo", RunWizard::MakeResetFrame());
    Send("b_err_msg", new CStringPacket("Нет связи"));
    // Counted beforehand, so that boxes shown earlier do not matter and exactly one new one is
    // required.
    const std::size_t boxes = scheme->Boxes().size();
    window->InternalOnValidate(window->ActionStart());
    EXPECT_EQ(Sent("a"), Texts{"OB_RUN 0x7"});
    // Sent gives the whole record, so this is the OB_RESET of the first round: "b" got nothing in
    // the second.
    EXPECT_EQ(Sent("b"), Texts{"OB_RESET"});
    EXPECT_EQ(Sent("c"), Texts{}); // the loop ended at b's error
    ASSERT_EQ(scheme->Boxes().size(), boxes + 1);
    EXPECT_EQ(scheme->Boxes().back().text, "Нет связи");
    EXPECT_EQ(scheme->Boxes().back().caption, "Внимание");
}

// Index 0 is the correction box and takes the value; index 1 is the button and ignores it. In the
// toolbar layout there is no such box, so index 0 must change nothing either.
TEST_F(RunWizardWindow, SetControlValueTakesOnlyTheCorrectionBox)
{
    TNodeRunWizard& node =
        One(R"(<parameters><steps><step/></steps></parameters>)", {}, {"command", "correction"})
            .Node();
    CCalibrationPropertyToolWindow* window = node.ToolWindow();
    window->SetControlValue(1, 1.0, true, nullptr);
    EXPECT_EQ(window->GetValue(1), 0.0);
    EXPECT_EQ(window->GetValue(0), 0.0);
    window->SetControlValue(0, 1.0, true, nullptr);
    EXPECT_EQ(window->GetValue(0), 1.0);
    rw.reset();
    TNodeRunWizard& bar = One("<parameters/>").Node();
    // Compared with the value read before the call, so the test does not depend on what a toolbar
    // reports.
    const double before = bar.ToolWindow()->GetValue(0);
    bar.ToolWindow()->SetControlValue(0, 1.0, true, nullptr);
    EXPECT_EQ(bar.ToolWindow()->GetValue(0), before);
}

TEST_F(RunWizardWindow, CorrectionActionTogglesTheCorrection)
{
    TNodeRunWizard& node = One(R"(<parameters><steps><step/></steps></parameters>)", {"correction"},
                               {"command", "correction"})
                               .Node();
    // A 1 on the input "correction" allows the correction and so enables the box, but does not
    // switch it on.
    rw->Handle("correction", new CDoublePacket(1));
    QApplication::processEvents();
    CCalibrationPropertyToolWindow* window = node.ToolWindow();
    EXPECT_TRUE(window->GetControl(0u)->isEnabled());
    window->ActionCorrection()->trigger();
    EXPECT_TRUE(node.Correction());
    EXPECT_TRUE(rw->scheme.Settle());
    // The 0 was sent before the toggle and the 1 by it, so the output shows the state from the
    // beginning and then each change.
    EXPECT_EQ(rw->scheme.Packets("out_correction"), (Texts{"CDoublePacket 0", "CDoublePacket 1"}));
}

// Fault: after the wizard the correction was ticked but greyed, so the user could not switch it
// off. A correction that is on can always be switched off; one that is off cannot be switched
// on before the input "correction" allows it; `disablecheckbox` locks the box either way.
TEST_F(RunWizardWindow, ACorrectionThatIsOnCanBeSwitchedOff)
{
    TNodeRunWizard& node =
        One(R"(<parameters><steps><step/></steps></parameters>)", {}, {"command", "correction"})
            .Node();
    CCalibrationPropertyToolWindow* window = node.ToolWindow();
    EXPECT_FALSE(window->GetControl(0u)->isEnabled());
    node.SetCorrection(true);   // as the wizard's final step does
    QApplication::processEvents();
    EXPECT_TRUE(window->ActionCorrection()->isChecked());
    ASSERT_TRUE(window->GetControl(0u)->isEnabled());
    window->ActionCorrection()->trigger();
    QApplication::processEvents();
    EXPECT_FALSE(node.Correction());
    // Switched off and with nothing on the input "correction", the box is locked again: it was
    // enabled only because the correction was on.
    EXPECT_FALSE(window->GetControl(0u)->isEnabled());
    rw.reset();

    TNodeRunWizard& locked = One(R"(<parameters disablecheckbox="true"><steps><step/></steps>)"
                                 R"(</parameters>)",
                                 {"correction"}, {"command", "correction"})
                                 .Node();
    // This value would enable the box in the other layout, so it is the attribute that keeps it
    // disabled here.
    rw->Handle("correction", new CDoublePacket(1));
    QApplication::processEvents();
    EXPECT_FALSE(locked.ToolWindow()->GetControl(0u)->isEnabled());
}

// Fault: the idle start button showed the theme's pale outline and looked disabled. The start
// glyph stands out against a light and a dark toolbar alike.
TEST_F(RunWizardWindow, TheStartGlyphReadsOnLightAndDarkBars)
{
    const RunWizard::TRunWizardGraphDataModule pictures;
    // In this format the colours are not multiplied by alpha, so each pixel gives its true colour
    // and opacity.
    const QImage glyph = pictures.Images.at(0).toImage().convertToFormat(QImage::Format_ARGB32);
    // Relative luminance as WCAG defines it: each sRGB channel is made linear, then weighted. The
    // light bar 0xef gives about 0.863, the dark bar 0x30 about 0.030.
    const auto luminance = [](const QColor& c) {
        const auto channel = [](double v) {
            v /= 255.0;
            return v <= 0.03928 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4);
        };
        return 0.2126 * channel(c.red()) + 0.7152 * channel(c.green()) +
               0.0722 * channel(c.blue());
    };
    // The WCAG contrast ratio, from 1 for equal colours to 21 for black on white; the order of the
    // arguments does not matter.
    const auto contrast = [](double a, double b) {
        return (std::max(a, b) + 0.05) / (std::min(a, b) + 0.05);
    };
    int opaque = 0;
    double light = 0, dark = 0;
    for (int y = 0; y < glyph.height(); ++y)
        for (int x = 0; x < glyph.width(); ++x) {
            const QColor c = glyph.pixelColor(x, y);
            // Soft edge pixels blend with the bar behind them, so their own colour says little
            // about how the glyph reads.
            if (c.alpha() < 200)
                continue;
            ++opaque;
            light += contrast(luminance(c), luminance(QColor(0xef, 0xef, 0xef)));
            dark += contrast(luminance(c), luminance(QColor(0x30, 0x30, 0x30)));
        }
    // Must be an ASSERT placed ahead of the averages: it also rules out a division by zero. 30 is
    // roughly an eighth of the 256 pixels of a 16x16 picture.
    ASSERT_GE(opaque, 30);   // a solid glyph, not an outline
    // Both limits together ask for a middle tone: a glyph of one colour passes with a luminance of
    // about 0.15 to 0.31. White would reach only 1.05 / 0.913 = 1.15 on the light bar.
    EXPECT_GE(light / opaque, 2.5);
    EXPECT_GE(dark / opaque, 2.5);
}

// ---------------------------------------------------------------- the wizard shown

constexpr const char* kWalk = R"(<parameters caption="Мастер">
  <steps>
    <step caption="Подготовка" text="Подключите нагрузку" name="StepDock1"/>
    <step caption="Выбор" allowskip="1" msg_skip="Пропустить"/>
    <step caption="Итог" text="Готово"/>
  </steps>
</parameters>)";

// Runs `actions` one by one while the wizard is shown (each when the previous one is done and
// the wizard is visible); the start comes from the tool window's "Калибр." button.
class WizardShown : public RunWizardWindow {
public:
    // Null when there is no scheme, no node or no visible form. It is looked up afresh on each
    // call, because an action may end the wizard or close the scheme, which then sets `rw->node`
    // to null.
    OrbComp::TCustomWizard* Shown() const
    {
        OrbComp::TCustomWizard* wizard = rw && rw->node ? rw->node->Wizard() : nullptr;
        return wizard && wizard->isVisible() ? wizard : nullptr;
    }
    // Finds a control of the form by its Qt object name. It gives null while the wizard is hidden,
    // so it is meant for use inside actions.
    template <class T>
    T* Control(const char* name) const
    {
        OrbComp::TCustomWizard* wizard = Shown();
        return wizard ? wizard->findChild<T*>(QString::fromLatin1(name)) : nullptr;
    }

    // Starts the wizard and plays `actions`; true when every action ran and the start's call
    // returned.
    bool Play(std::vector<std::function<void()>> actions)
    {
        // Shared by reference with the timer's function; the timer is a local too, so no action
        // can run after Play has returned.
        std::size_t next = 0;
        QTimer timer;
        QObject::connect(&timer, &QTimer::timeout, [&] {
            // `next` is moved on before the action is called, so an event loop that runs inside an
            // action cannot start the same action again.
            if (next < actions.size() && Shown())
                actions[next++]();
        });
        timer.start(5);
        // Control 1 is the calibration button of the tool window layout, so the scheme needs steps
        // and a wired "correction"; with a toolbar there is no button to click here.
        auto* button = dynamic_cast<QPushButton*>(rw->node->ToolWindow()->GetControl(1u));
        if (!button)
            return false;
        button->click(); // posts the opening: the wizard's loop runs inside the pump below
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        // Waits for both: the last action may have run while the form is still open, and the form
        // is not yet open in the first rounds.
        while (next < actions.size() || Shown()) {
            if (std::chrono::steady_clock::now() > end)
                return false;
            // The condition is never met, so the pump serves the scheme for its 5 ms and then lets
            // the Qt events have their turn.
            if (rw)
                rw->scheme.PumpUntil([] { return false; }, std::chrono::milliseconds(5));
            QApplication::processEvents();
        }
        return true;
    }
};

// Each action checks one step and ends with a click that leads to the next. The dock of step 1
// moves into the form while that step is shown and goes back to the main frame afterwards.
TEST_F(WizardShown, TheButtonsWalkTheStepsAndTheStepDockIsLent)
{
    TNodeRunWizard& node = One(kWalk, {"command"}, {"command", "correction"}).Node();
    rw->Echo(new FlowCore::CDevCommand(FlowCore::OB_INIT)); // unlocks the tool window
    QApplication::processEvents();
    QWidget* dock = FlowGui::FindWinControl(frame, "StepDock1");
    ASSERT_NE(dock, nullptr);
    // Another node's tool window in the step's dock: fixed in place while the step lends it.
    auto* tool = new FlowGui::TTBXToolWindow(dock);
    tool->SetCurrentDock(dynamic_cast<FlowGui::TTBDock*>(dock));
    // A child deep inside the lent dock: Qt calls it visible only if all its parents are, so it
    // proves that the whole chain is shown.
    auto* label = new QLabel(QStringLiteral("Мощность"), tool->Client());
    std::vector<std::string> captions;
    auto caption = [&] { captions.push_back(Control<QLabel>("LabelCaption")->text().toStdString()); };
    const std::vector<std::function<void()>> actions{
        [&] {
            caption();
            EXPECT_EQ(Control<QLabel>("LabelText")->text(), "Подключите нагрузку");
            EXPECT_FALSE(Control<QPushButton>("ButtonBack")->isEnabled());
            EXPECT_EQ(dock->parentWidget(), Shown()->PanelDock);
            EXPECT_TRUE(dock->isVisible());
            EXPECT_TRUE(label->isVisible());
            EXPECT_EQ(tool->DragHandleStyle(), FlowGui::TTBDragHandleStyle::dhNone);
            EXPECT_EQ(tool->BorderStyle(), FlowGui::TTBBorderStyle::bsNone);
            EXPECT_EQ(tool->DockMode(), FlowGui::TTBDockMode::dmCannotFloatOrChangeDocks);
            EXPECT_TRUE(tool->Stretch());
            Control<QPushButton>("ButtonForward")->click();
        },
        [&] {
            caption();
            // On leaving the step the dock is given back at once, not at the end of the wizard,
            // and is hidden again.
            EXPECT_NE(dock->parentWidget(), Shown()->PanelDock);
            EXPECT_TRUE(dock->isHidden());
            EXPECT_TRUE(Control<QCheckBox>("CheckBox1")->isVisible());
            EXPECT_EQ(Control<QCheckBox>("CheckBox1")->text(), "Пропустить");
            EXPECT_TRUE(Control<QPushButton>("ButtonBack")->isEnabled());
            Control<QPushButton>("ButtonForward")->click();
        },
        [&] {
            caption();
            EXPECT_FALSE(Control<QPushButton>("ButtonCancel")->isEnabled());
            EXPECT_EQ(Control<QPushButton>("ButtonForward")->text(), "&Готово");
            // The correction is already on when the last step appears, before the final click.
            EXPECT_TRUE(node.Correction());
            Control<QPushButton>("ButtonForward")->click();
        },
    };
    ASSERT_TRUE(Play(actions));
    // Each step was shown once and in order; a click that skipped or repeated a step would change
    // this list.
    EXPECT_EQ(captions, (std::vector<std::string>{"Подготовка", "Выбор", "Итог"}));
    EXPECT_EQ(node.CurrentStep(), -1);
    EXPECT_FALSE(node.WizardOpen());
    EXPECT_EQ(dock->parentWidget(), frame);
    EXPECT_EQ(rw->Sent(), Texts{"OB_RESET"}); // idle at the opening: stopped at the end
}

// A stop or a close of the scheme while the wizard's loop runs ends the wizard as a cancel;
// the loop returns into nothing that is gone (AddressSanitizer watches). The test scheme's
// own dispatcher, which runs the loop here, outlives the close as the program's does.
TEST_F(WizardShown, SchemeStopOrCloseWhileTheWizardIsOpen)
{
    // The two rounds differ in what is left: after a stop the node still exists and can be
    // questioned, after a close it is deleted.
    for (bool close : {false, true}) {
        TNodeRunWizard& node = One(kWalk, {"command"}, {"command", "correction"}).Node();
        rw->Echo(new FlowCore::CDevCommand(FlowCore::OB_INIT));
        QApplication::processEvents();
        // Shows that the action ran to its end and did not just leave the wizard closed.
        bool ended = false;
        const std::vector<std::function<void()>> actions{[&] {
            if (close) {
                // As the Launcher closes a scheme: stopped, then its nodes deleted.
                rw->scheme.Stop();
                rw->scheme.Scheme().Close();
                // The node is deleted by the close, and Play calls Shown() right after this; the
                // null keeps it from touching the old pointer.
                rw->node = nullptr;
            } else {
                rw->scheme.Stop();
                EXPECT_EQ(node.CurrentStep(), -1);
                // The cancel leaves the device stopped and the correction off, so the last packet
                // on each output is checked, whatever came before.
                EXPECT_EQ(Frames(rw->scheme, "out_command").back(), "OB_RESET");
                EXPECT_EQ(rw->scheme.Packets("out_correction").back(), "CDoublePacket 0");
            }
            ended = true;
        }};
        ASSERT_TRUE(Play(actions)) << close;
        EXPECT_TRUE(ended);
        // Lets events still waiting after the wizard's end be delivered before the scheme is
        // destroyed.
        QApplication::processEvents();
        EXPECT_EQ(FlowGui::FindWinControl(frame, "StepDock1"), nullptr);
        rw.reset();
    }
}

} // namespace
} // namespace runwizardtest
