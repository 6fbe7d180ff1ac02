// The diagram's pop-up menus as a menu builder receives them, their states and tags, and what
// their items do.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "DiagramFixture.h"
#include "DiagramKit/Diagram.h"
#include "DiagramKit/Markers.h"
#include "DiagramKit/Measurement.h"
#include "DiagramKit/TraceMath.h"
#include "DiagramKitTestSupport/MenuRecorder.h"

namespace {

using namespace DiagramKit;
using namespace DiagramKitTest;

class DiagramMenuTest : public DiagramFixture {
protected:
    // Two memory traces, "A" and "B".
    void AddTwoTraces()
    {
        // A failed ASSERT leaves only this helper, not the test that called it. With no source
        // trace given, the names and the order are fixed: "A" is index 0 and "B" is index 1.
        ASSERT_NE(diagram->RememberTrace(nullptr, "A"), nullptr);
        ASSERT_NE(diagram->RememberTrace(nullptr, "B"), nullptr);
    }
};

TEST_F(DiagramMenuTest, DiagramMenuHoldsTheActionsAndTheAxisSubmenusWithTheirTags)
{
    AddTwoTraces();
    // Binding "B" on the left moves the tick there from the selected-trace item, while the right
    // axis keeps its "off" item ticked.
    diagram->SetBoundTrace(baLeft, diagram->GetTrace(1), true);
    std::vector<std::string> lines;
    MenuRecorder menu(&lines);
    diagram->PrepareMenu(menu);
    // Each submenu level indents by two spaces, ">" opens a submenu and "-" is a separator. The
    // number after a caption is the item's tag and a trailing star is its tick. Left-axis tags are
    // the trace's index, right-axis tags are 30 plus the index, so "B" is 1 on the left and 31 on
    // the right; -1 and -2 are the items that bind no trace.
    const std::vector<std::string> expected = {
        "Создать &измерительную трассу 0 #2",
        "Создать &математическую трассу 0 #9",
        "-",
        "Создать &диаграмму 0 #0",
        "&Закрыть диаграмму 0 disabled #1",
        "-",
        ">Маркеры #13",
        "-",
        "-",
        "-",
        ">Вид",
        "  >Левая ось",
        "    Выделенная трасса -1",
        "    -",
        "    A 0",
        "    B 1 *",
        "  >Правая ось",
        "    Выключена -2 *",
        "    -",
        "    A 30",
        "    B 31",
        "  Подпи&сь нижней оси 0",
        "  &Развернуть окно 0 disabled",
        "  -",
        "  &Заголовки столбцов 0 *",
        "  &Автовысота списка трасс 0 *",
        "-",
        "С&войства... 0 #8",
    };
    EXPECT_EQ(lines, expected);
    // The markers fill their own submenu.
    auto* markers = dynamic_cast<CRecordingMarkersManager*>(diagram->Markers());
    ASSERT_NE(markers, nullptr);
    // The manager records other calls as well, so the request is looked for anywhere in the list
    // rather than at a fixed place.
    bool asked = false;
    for (const auto& call : markers->Calls())
        asked = asked || call.name == "PrepareMenu";
    EXPECT_TRUE(asked);
}

TEST_F(DiagramMenuTest, StatesFollowTheDiagramCountAndTheBlockedProperties)
{
    struct Case {
        int diagrams;
        bool create, close, stretch;
    };
    // With one diagram there is nothing to close or stretch, with two everything is allowed, and
    // with four no further one can be created.
    for (const Case& c :
         {Case{1, true, false, false}, Case{2, true, true, true}, Case{4, false, true, true}}) {
        // Only the number reported by the fake control changes; no diagrams are created.
        control.diagramCount = c.diagrams;
        std::vector<std::string> lines;
        MenuRecorder menu(&lines);
        diagram->PrepareMenu(menu);
        // The whole line must match, so an item that is present but disabled counts as missing:
        // its line has "disabled" before the image number or at its end.
        const auto has = [&](const std::string& line) {
            return std::find(lines.begin(), lines.end(), line) != lines.end();
        };
        EXPECT_EQ(has("Создать &диаграмму 0 #0"), c.create) << c.diagrams;
        EXPECT_EQ(has("&Закрыть диаграмму 0 #1"), c.close) << c.diagrams;
        EXPECT_EQ(has("  &Развернуть окно 0"), c.stretch) << c.diagrams;
    }
    diagram->BlockPropPagesMenu(true);
    std::vector<std::string> lines;
    MenuRecorder menu(&lines);
    diagram->PrepareMenu(menu);
    // Blocking removes the separator along with the properties item, so the recording now ends
    // inside the view submenu.
    EXPECT_EQ(lines.back(), "  &Автовысота списка трасс 0 *");
}

TEST_F(DiagramMenuTest, AxisItemsBindAndUnbindTheStrips)
{
    AddTwoTraces();
    diagram->SelectTrace(0);
    // The menu is built anew for each choice, so it reflects the bindings left by the previous
    // one. The view submenu is the last one of the menu, and in it the left axis comes first and
    // the right axis second.
    auto choose = [&](const std::string& submenu, const std::string& caption) {
        std::vector<std::string> lines;
        MenuRecorder menu(&lines);
        diagram->PrepareMenu(menu);
        MenuRecorder* view = menu.m_subs.back().get();
        EXPECT_TRUE(view->m_subs[submenu == "left" ? 0 : 1]->Choose(caption)) << caption;
    };
    CTrace* a = diagram->GetTrace(0);
    CTrace* b = diagram->GetTrace(1);

    choose("right", "A"); // tag 30
    EXPECT_EQ(diagram->BoundStripTrace(baRight), a);
    EXPECT_EQ(diagram->BoundStripTrace(baLeft), nullptr);
    // A trace bound on the right moves to the left strip.
    choose("left", "A");
    EXPECT_EQ(diagram->BoundStripTrace(baLeft), a);
    EXPECT_EQ(diagram->BoundStripTrace(baRight), nullptr);
    choose("right", "B");
    EXPECT_EQ(diagram->BoundStripTrace(baRight), b);
    choose("right", "Выключена");
    EXPECT_EQ(diagram->BoundStripTrace(baRight), nullptr);
    // "Выделенная трасса" unbinds the left strip and leaves every trace inactive but the one
    // that drives the axes again.
    choose("left", "Выделенная трасса");
    EXPECT_EQ(diagram->BoundStripTrace(baLeft), nullptr);
    // Trace "A" is still the selected one from the start of the test, so it takes over the axes
    // once the left strip is free.
    EXPECT_TRUE(a->IsActive());
    EXPECT_FALSE(b->IsActive());

    // Tags by number; past the traces nothing happens.
    diagram->BindAxis(31);
    EXPECT_EQ(diagram->BoundStripTrace(baRight), b);
    // With two traces, 2 is the first index past the end on the left, and 59 stands for index 29
    // on the right. Both must leave the bindings alone.
    diagram->BindAxis(2);
    diagram->BindAxis(59);
    EXPECT_EQ(diagram->BoundStripTrace(baLeft), nullptr);
    EXPECT_EQ(diagram->BoundStripTrace(baRight), b);

    // The strips bind the first selected trace; the bound one again unbinds it.
    diagram->BindAxisStrip(baLeft);
    EXPECT_EQ(diagram->BoundStripTrace(baLeft), a);
    // The same call works as a switch: "A" is already bound on this strip, so it is released.
    diagram->BindAxisStrip(baLeft);
    EXPECT_EQ(diagram->BoundStripTrace(baLeft), nullptr);
}

TEST_F(DiagramMenuTest, ViewItemsToggleTheListAndTheBarAndFireTheirEvents)
{
    int stretched = 0, closed = 0, pages = 0;
    diagram->OnStretch = [&](CDiagram*) { ++stretched; };
    // The diagram only raises the event and leaves the closing to its owner. The handler here just
    // counts, so the diagram lives on and its menu can be built again.
    diagram->OnDestroy = [&](CDiagram*) { ++closed; };
    diagram->OnShowPropPages = [&](CDiagram*) { ++pages; };
    // With a single diagram the close and stretch items are disabled, so the count has to be
    // raised before they are chosen.
    control.diagramCount = 2;
    auto run = [&](const std::string& caption, bool inView) {
        std::vector<std::string> lines;
        MenuRecorder menu(&lines);
        diagram->PrepareMenu(menu);
        // Choose is called on the menu that holds the item itself, so items of the view submenu
        // need that submenu's recorder.
        MenuRecorder& owner = inView ? *menu.m_subs.back() : menu;
        EXPECT_TRUE(owner.Choose(caption)) << caption;
    };
    run("&Заголовки столбцов", true);
    EXPECT_FALSE(diagram->TraceList().HeaderShown());
    run("&Автовысота списка трасс", true);
    EXPECT_FALSE(diagram->TraceList().AutoResize());
    run("Подпи&сь нижней оси", true);
    // This item works in reverse: choosing it turns the bar off and ticks the item.
    EXPECT_FALSE(diagram->GetMeasurementBarVisibility());
    run("&Развернуть окно", true);
    run("&Закрыть диаграмму", false);
    run("С&войства...", false);
    EXPECT_EQ(stretched, 1);
    EXPECT_EQ(closed, 1);
    EXPECT_EQ(pages, 1);

    std::vector<std::string> lines;
    MenuRecorder menu(&lines);
    diagram->PrepareMenu(menu);
    EXPECT_NE(std::find(lines.begin(), lines.end(), "  &Заголовки столбцов 0"), lines.end());
    // Ticked: the axis' own labels are shown, the bar is off.
    EXPECT_NE(std::find(lines.begin(), lines.end(), "  Подпи&сь нижней оси 0 *"), lines.end());
}

TEST_F(DiagramMenuTest, CreateDataTraceCopiesTheSelectedTracesChannelAndScale)
{
    CMeasurement other;
    SetUpS21(other);
    other.SetName("S11");
    // The first trace copies nothing: it follows the first channel.
    diagram->CreateDataTrace();
    ASSERT_EQ(diagram->GetTraceCount(), 1);
    CTrace* first = diagram->GetTrace(0);
    EXPECT_EQ(first->Measurement(), &channel);
    // The trace is moved off the first channel and given an unusual scale, so that a copy can be
    // told from a trace with default settings.
    first->SetMeasurement(&other);
    first->SetScale(-30.0, 7.0);
    diagram->SelectTrace(0);

    diagram->CreateDataTrace();
    ASSERT_EQ(diagram->GetTraceCount(), 2);
    CTrace* second = diagram->GetTrace(1);
    EXPECT_EQ(second->Measurement(), &other);
    EXPECT_EQ(second->GetScaleRef(), -30.0);
    EXPECT_EQ(second->GetScaleDiv(), 7.0);
    auto* markers = dynamic_cast<CRecordingMarkersManager*>(diagram->Markers());
    ASSERT_NE(markers, nullptr);
    // The last thing the markers hear is that trace 1, the new one, is shown.
    EXPECT_EQ(markers->Calls().back(), (CRecordingMarkersManager::SCall{"ShowTrace", "1"}));

    // Nothing selected: the new trace keeps the first channel.
    diagram->RequestRowSelected(1, false);
    diagram->FlushSelection();
    ASSERT_EQ(diagram->SelectedTrace(0), nullptr);
    diagram->CreateDataTrace();
    EXPECT_EQ(diagram->GetTrace(2)->Measurement(), &channel);
}

TEST_F(DiagramMenuTest, TraceMenuIsTheRowTracesOwn)
{
    ASSERT_NE(diagram->RememberTrace(nullptr, "A"), nullptr);
    ASSERT_TRUE(diagram->AddMathTrace());
    std::vector<std::string> lines;
    MenuRecorder menu(&lines);
    diagram->PrepareTraceMenu(menu, 1);
    // Row 1 is the math trace, and its own menu offers the memory trace "A" as a submenu.
    EXPECT_NE(std::find(lines.begin(), lines.end(), ">Трасса &A"), lines.end());
    // The recorder keeps writing into the same list, so it is emptied first; the row past the last
    // trace must then add nothing.
    lines.clear();
    diagram->PrepareTraceMenu(menu, 2);
    EXPECT_TRUE(lines.empty());
}

} // namespace
