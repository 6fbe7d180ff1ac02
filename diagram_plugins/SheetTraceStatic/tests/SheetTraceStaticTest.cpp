// The memory-trace page as a user meets it: the library loaded by a real area from
// bin/diagram_plugins, memory traces made from traces of real channels, selected in the trace
// list; the toolbar button, Ctrl+U in the trace list and the trace menu's items; boxes and the
// open dialog answered by the script, trace files written by numpy.
#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <QTest>
#include <QToolButton>

#include "DiagramKit/ChartWidget.h"
#include "DiagramKit/Diagram.h"
#include "DiagramKit/DiagramAutomation.h"
#include "DiagramKit/DiagramView.h"
#include "DiagramKit/PropPageView.h"
#include "DiagramKit/Trace.h"
#include "DiagramKit/TraceListView.h"
#include "DiagramKit/TraceStatic.h"
#include "DiagramKitTestSupport/MenuRecorder.h"
#include "FlowCoreGui/Docking.h"
#include "PageFixture.h"
#include "TestSupport/Process.h"
#include "ViewFixture.h"

namespace {

using DiagramKit::CMeasurement;
using DiagramKit::CTrace;
using DiagramKit::CTraceStatic;
using Lines = std::vector<std::string>;
using Platform::MsgResult;

class StaticPage : public ::testing::Test {
protected:
    StaticPage() : area({800, 600}, DIAGRAM_PLUGINS_DIR)
    {
        page = DiagramPluginsTest::PageNamed(area.Control(), "Static trace");
        toolbarParent.resize(900, 40);
    }
    void SetUp() override
    {
        ASSERT_NE(page, nullptr) << "SheetTraceStatic.so did not load from " DIAGRAM_PLUGINS_DIR;
        bar = static_cast<FlowGui::TTBXToolbar*>(page->ToolBar(&toolbarParent, &toolbarParent));
        ASSERT_NE(bar, nullptr);
        ASSERT_EQ(bar->Items()->Count(), 1);
        ASSERT_NE(Button(), nullptr);
    }
    CMeasurement* Measure(const char* name)
    {
        CMeasurement* m = area.Area->CreateMeasurement();
        DiagramKitTest::SetUpS21(*m);
        m->SetName(name);
        return m;
    }
    // A sweep of 11 points into the channel: responses offset + i.
    static void Fill(CMeasurement* m, double offset)
    {
        std::vector<double> x, y;
        for (int i = 0; i < 11; ++i) {
            x.push_back(1 + i * 40);
            y.push_back(offset + i);
        }
        m->SetPointsCount(11);
        m->AddData(0, 11, x.data(), y.data(), nullptr, true);
    }
    // A measuring trace of the channel on diagram d, named.
    CTrace* Trace(CMeasurement* m, const char* name, unsigned d = 0)
    {
        EXPECT_TRUE(area.AddDataTraces(d, 1));
        CTrace* trace = area.Diagram(d).GetTrace(area.Diagram(d).GetTraceCount() - 1);
        trace->AssignMeasurement(m);
        trace->SetName(name);
        return trace;
    }
    CTraceStatic* Remember(CTrace* source)
    {
        auto* memory = dynamic_cast<CTraceStatic*>(area.Diagram(0).RememberTrace(source, ""));
        EXPECT_NE(memory, nullptr);
        return memory;
    }
    void Select(const std::vector<int>& rows) { DiagramPluginsTest::SelectRows(area, rows); }
    // The toolbar's update button as shown now (the toolbar makes its buttons anew).
    QToolButton* Button() { return bar->ButtonOf(bar->Items()->Item(0)); }
    int Row(CTrace* trace) { return area.Diagram(0).GetTraceIndex(trace); }
    void CtrlU()
    {
        area.List(0).setFocus();
        QTest::keyClick(&area.List(0), Qt::Key_U, Qt::ControlModifier);
    }
    static std::vector<double> Responses(CTrace* trace)
    {
        std::vector<double> values;
        for (unsigned i = 0; i < trace->Count(); ++i)
            values.push_back(trace->Value(DiagramKit::dvtResponse, i, false));
        return values;
    }
    static std::vector<double> Ramp(double offset)
    {
        std::vector<double> values;
        for (int i = 0; i < 11; ++i)
            values.push_back(offset + i);
        return values;
    }
    bool WaitPoints(CTrace* trace)
    {
        return DiagramPluginsTest::WaitLong([trace] { return trace->Count() == 11; });
    }
    Lines MenuLines() { return DiagramPluginsTest::MenuLines(*page); }

    DiagramKitViewTest::AreaFixture area;
    DiagramKit::CPropPageView* page = nullptr;
    FlowGui::TTBXToolbar* bar = nullptr;
    QWidget toolbarParent;
};

TEST_F(StaticPage, LoadsAsAToolbarPageWithoutFrameOrAutomationObject)
{
    EXPECT_EQ(page->GetFrame(), nullptr);
    EXPECT_EQ(page->GetType(), "Трасса");
    EXPECT_EQ(bar->Caption(), "Трасса памяти");
    EXPECT_EQ(bar->property("tag").toInt(), 1);
    EXPECT_FALSE(Button()->isEnabled()); // nothing selected
    Platform::Ptr<DiagramKit::IDiagramControl_COM> control;
    Platform::Ptr<Platform::IDispatch> object =
        Platform::Ptr<Platform::IDispatch>::adopt(area.Control().GetAutomationInterface());
    ASSERT_EQ(Platform::Query(object, control), Platform::S_OK);
    Platform::Ptr<Platform::IDispatch> pageObject;
    EXPECT_EQ(control->get_PropPage("Static trace", &pageObject), Platform::S_OK);
    EXPECT_FALSE(pageObject);
}

// A memory trace without a source: the update command is disabled in the toolbar and in the
// menu, and Ctrl+U does nothing; fixing stays possible.
TEST_F(StaticPage, NoSourceDisablesTheUpdate)
{
    CTrace* a = Trace(area.Channel, "A");
    Fill(area.Channel, 0);
    ASSERT_TRUE(WaitPoints(a));
    CTraceStatic* memory = Remember(a);
    area.Diagram(0).DeleteSelectedTraces(); // the source selected by Remember goes
    ASSERT_EQ(area.Diagram(0).GetTraceCount(), 1);
    ASSERT_EQ(memory->GetSource(), nullptr);
    Select({0});
    EXPECT_FALSE(Button()->isEnabled());
    EXPECT_EQ(MenuLines(), (Lines{"-", ">Загрузить данные pic", "  Из файла... 0", "  -",
                                  "Закрепить ось 0 pic"}));
    CtrlU();
    EXPECT_TRUE(area.Ui.dialogs.shown().empty());
    EXPECT_EQ(Responses(memory), Ramp(0));
}

// A measured trace among memory traces disables both the update and the fix.
TEST_F(StaticPage, AMixedSelectionDisablesUpdateAndFix)
{
    CTrace* a = Trace(area.Channel, "A");
    Fill(area.Channel, 0);
    ASSERT_TRUE(WaitPoints(a));
    CTraceStatic* memory = Remember(a);
    Select({Row(memory)});
    EXPECT_TRUE(Button()->isEnabled());
    EXPECT_EQ(MenuLines().front(), "-");
    EXPECT_EQ(MenuLines()[1], "Обновить данные 0 [Ctrl+U] pic");
    EXPECT_EQ(MenuLines().back(), "Закрепить ось 0 pic");
    for (const std::vector<int>& rows :
         {std::vector<int>{Row(memory), Row(a)}, std::vector<int>{Row(a), Row(memory)}}) {
        Select(rows);
        EXPECT_FALSE(Button()->isEnabled()) << rows[0];
        EXPECT_EQ(MenuLines(), Lines{"-"}) << rows[0];
    }
}

// Sources A (filled), B and C (empty): A's copy is refreshed, one box names B and C.
TEST_F(StaticPage, UpdateRefreshesFilledSourcesAndNamesTheEmptyOnes)
{
    CMeasurement* mb = Measure("S11");
    CMeasurement* mc = Measure("S12");
    CTrace* a = Trace(area.Channel, "A");
    CTrace* b = Trace(mb, "B");
    CTrace* c = Trace(mc, "C");
    Fill(area.Channel, 0);
    ASSERT_TRUE(WaitPoints(a));
    CTraceStatic* ma = Remember(a);
    CTraceStatic* mB = Remember(b);
    CTraceStatic* mC = Remember(c);
    Fill(area.Channel, 100);
    ASSERT_TRUE(DiagramPluginsTest::WaitLong([&] { return Responses(a) == Ramp(100); }));
    ASSERT_EQ(Responses(ma), Ramp(0));
    Select({Row(ma), Row(mB), Row(mC)});
    ASSERT_TRUE(Button()->isEnabled());
    Button()->click();
    EXPECT_EQ(Responses(ma), Ramp(100));
    ASSERT_EQ(area.Ui.dialogs.shown().size(), 1u);
    Platform::MessageRequest box = area.Ui.dialogs.shown()[0];
    EXPECT_EQ(box.caption, "Ошибка обновления данных трасс памяти");
    EXPECT_EQ(box.text, "Трассы \"B\", \"C\" не заполнены данными");
    EXPECT_EQ(box.icon, Platform::MsgIcon::Warning);
    EXPECT_EQ(box.owner, static_cast<QWidget*>(area.View(0).Chart()));

    // One empty source: the box of one trace; the key does the same as the button.
    Fill(area.Channel, 200);
    ASSERT_TRUE(DiagramPluginsTest::WaitLong([&] { return Responses(a) == Ramp(200); }));
    Select({Row(ma), Row(mB)});
    area.Ui.dialogs.clear();
    CtrlU();
    EXPECT_EQ(Responses(ma), Ramp(200));
    ASSERT_EQ(area.Ui.dialogs.shown().size(), 1u);
    EXPECT_EQ(area.Ui.dialogs.shown()[0].caption, "Ошибка обновления данных трассы памяти");
    EXPECT_EQ(area.Ui.dialogs.shown()[0].text, "Трасса \"B\" не заполнена данными");
}

// "Загрузить данные": the own diagram's traces but the selected one, then every other
// diagram's in a submenu of its name; the own source refreshes without asking, another trace
// asks first, an empty one is refused.
TEST_F(StaticPage, DataFromAnotherTrace)
{
    CMeasurement* md = Measure("S11");
    CMeasurement* me = Measure("S12");
    CTrace* a = Trace(area.Channel, "A");
    CTrace* d = Trace(md, "D");
    ASSERT_NE(area.Control().AddDiagram(), nullptr);
    area.Area->SyncDiagrams();
    area.Diagram(1).SetName("Вторая");
    CTrace* e = Trace(me, "E", 1);
    Fill(area.Channel, 0);
    Fill(md, 50);
    ASSERT_TRUE(WaitPoints(a));
    ASSERT_TRUE(WaitPoints(d));
    CTraceStatic* memory = Remember(a);
    memory->SetName("M");
    Select({Row(memory)});
    Lines lines;
    DiagramKitTest::MenuRecorder menu(&lines);
    page->PrepareMenu(&menu);
    EXPECT_EQ(lines, (Lines{"-", "Обновить данные 0 [Ctrl+U] pic", ">Загрузить данные pic",
                            "  Из файла... 0", "  -", "  A 0", "  D 1", "  >Вторая", "    E 0",
                            "Закрепить ось 0 pic"}));
    DiagramKitTest::MenuRecorder* load = menu.Sub("Загрузить данные");
    ASSERT_NE(load, nullptr);

    // The own source: refreshed, no box.
    Fill(area.Channel, 100);
    ASSERT_TRUE(DiagramPluginsTest::WaitLong([&] { return Responses(a) == Ramp(100); }));
    ASSERT_TRUE(load->Choose("A"));
    EXPECT_TRUE(area.Ui.dialogs.shown().empty());
    EXPECT_EQ(Responses(memory), Ramp(100));

    // Another trace: asked; No keeps, Yes takes D's points.
    area.Ui.dialogs.pushAnswer(MsgResult::No);
    ASSERT_TRUE(load->Choose("D"));
    ASSERT_EQ(area.Ui.dialogs.shown().size(), 1u);
    Platform::MessageRequest box = area.Ui.dialogs.shown()[0];
    EXPECT_EQ(box.caption, "Загрузка данных из трассы");
    EXPECT_EQ(box.text, "Текущие данные трассы \"M\" будут утеряны. Продолжить?");
    EXPECT_EQ(box.buttons, Platform::MsgButtons::YesNo);
    EXPECT_EQ(box.icon, Platform::MsgIcon::Warning);
    EXPECT_EQ(Responses(memory), Ramp(100));
    area.Ui.dialogs.pushAnswer(MsgResult::Yes);
    ASSERT_TRUE(load->Choose("D"));
    EXPECT_EQ(Responses(memory), Ramp(50));

    // E of the other diagram holds no data: refused with its name.
    area.Ui.dialogs.clear();
    ASSERT_TRUE(load->Sub("Вторая")->Choose("E"));
    ASSERT_EQ(area.Ui.dialogs.shown().size(), 1u);
    EXPECT_EQ(area.Ui.dialogs.shown()[0].caption, "Ошибка копирования данных трассы памяти");
    EXPECT_EQ(area.Ui.dialogs.shown()[0].text, "Трасса \"E\" не заполнена данными");
    EXPECT_EQ(Responses(memory), Ramp(50));
    (void)e;
}

// A trace file written by numpy: ".trc" (exactly) holds the stimulus in the channel's display
// unit, anything else (".TRC" too) in hertz; Yes loads and keeps the folder, No or a cancel
// change nothing.
TEST_F(StaticPage, LoadFromAFile)
{
    area.Channel->SetStimulusQuantity("MHz");
    CTrace* a = Trace(area.Channel, "A");
    Fill(area.Channel, 0);
    ASSERT_TRUE(WaitPoints(a));
    CTraceStatic* memory = Remember(a);
    memory->SetName("M");
    Select({Row(memory)});
    const std::filesystem::path dir =
        std::filesystem::temp_directory_path() / ("sheettracestatic_" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir / "files");
    area.Control().SetDiagramString("WorkingDir", dir.string() + "/");
    // Three points: stimulus 2, 3, 4, responses -1, -2, -3.
    for (const char* name : {"p.trc", "p.TRC"}) {
        const RunResult r =
            RunProgram({"/usr/bin/python3", "-c",
                        "import sys, numpy\n"
                        "numpy.savetxt(sys.argv[1], numpy.array([[2, -1], [3, -2], [4, -3]]),"
                        " delimiter='\\t', newline='\\r\\n', fmt='%.13g')\n",
                        (dir / "files" / name).string()});
        ASSERT_EQ(r.exitCode, 0) << r.out;
    }
    auto choose = [this](const std::optional<std::string>& file, MsgResult answer) {
        area.Ui.dialogs.clear();
        area.Ui.dialogs.pushFileAnswer(file);
        area.Ui.dialogs.pushAnswer(answer);
        Lines lines;
        DiagramKitTest::MenuRecorder menu(&lines);
        page->PrepareMenu(&menu);
        ASSERT_TRUE(menu.Sub("Загрузить данные")->Choose("Из файла..."));
    };
    // Cancelled, then No: nothing changes.
    choose(std::nullopt, MsgResult::Yes);
    ASSERT_EQ(area.Ui.dialogs.fileDialogs().size(), 1u);
    const Platform::FileDialogRequest request = area.Ui.dialogs.fileDialogs()[0];
    EXPECT_FALSE(request.save);
    EXPECT_EQ(request.caption, "Загрузка данных из файла");
    EXPECT_EQ(request.filter, "Файлы трасс (*.tr;*.trc)|*.tr;*.trc");
    EXPECT_EQ(request.defaultExt, "tr");
    EXPECT_EQ(request.initialDir, dir.string() + "/");
    EXPECT_EQ(request.owner, static_cast<QWidget*>(area.View(0).Chart()));
    EXPECT_TRUE(area.Ui.dialogs.shown().empty());
    choose((dir / "files" / "p.trc").string(), MsgResult::No);
    ASSERT_EQ(area.Ui.dialogs.shown().size(), 1u);
    EXPECT_EQ(area.Ui.dialogs.shown()[0].caption, "Загрузка данных из файла");
    EXPECT_EQ(area.Ui.dialogs.shown()[0].text,
              "Текущие данные трассы \"M\" будут утеряны. Продолжить?");
    EXPECT_EQ(memory->Count(), 11u);
    EXPECT_EQ(area.Control().GetDiagramString("WorkingDir"), dir.string() + "/");

    // Yes: the points of the file.
    struct Case {
        const char* name;
        double stimulus; // of the first point
    };
    for (const Case& c : {Case{"p.trc", 2e6}, Case{"p.TRC", 2}}) {
        choose((dir / "files" / c.name).string(), MsgResult::Yes);
        ASSERT_EQ(memory->SrcSize(), 3u) << c.name;
        EXPECT_DOUBLE_EQ(memory->SrcValue(DiagramKit::dvtStimulus, 0), c.stimulus) << c.name;
        EXPECT_DOUBLE_EQ(memory->SrcValue(DiagramKit::dvtResponse, 2), -3) << c.name;
        EXPECT_EQ(area.Control().GetDiagramString("WorkingDir"), (dir / "files").string() + "/");
    }
    std::filesystem::remove_all(dir);
}

// Fixing: the menu's check item fixes and frees the axis of every selected memory trace and
// shows the common state.
TEST_F(StaticPage, FixAndFreeTheAxis)
{
    CTrace* a = Trace(area.Channel, "A");
    Fill(area.Channel, 0);
    ASSERT_TRUE(WaitPoints(a));
    CTraceStatic* m1 = Remember(a);
    CTraceStatic* m2 = Remember(a);
    Select({Row(m1), Row(m2)});
    Lines lines;
    DiagramKitTest::MenuRecorder menu(&lines);
    page->PrepareMenu(&menu);
    ASSERT_EQ(lines.back(), "Закрепить ось 0 pic");
    ASSERT_TRUE(menu.Choose("Закрепить ось"));
    EXPECT_TRUE(m1->IsFixedHorizAxis());
    EXPECT_TRUE(m2->IsFixedHorizAxis());
    EXPECT_EQ(MenuLines().back(), "Закрепить ось 0 * pic");
    m2->FixHorizAxis(false);
    Select({Row(m1), Row(m2)});
    EXPECT_EQ(MenuLines().back(), "Закрепить ось 0 pic"); // not common
    Select({Row(m1)});
    DiagramKitTest::MenuRecorder again(&lines);
    page->PrepareMenu(&again);
    ASSERT_TRUE(again.Choose("Закрепить ось"));
    EXPECT_FALSE(m1->IsFixedHorizAxis());
}

} // namespace
