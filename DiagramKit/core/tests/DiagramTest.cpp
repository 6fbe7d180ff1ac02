// The diagram model: limits and their boxes, names, colours, selection, removal, moves and
// drops between diagrams, and the zoom records of traces that go away.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "DiagramKit/DiagCommonLib.h"
#include "DiagramKit/Diagram.h"
#include "DiagramKit/Markers.h"
#include "DiagramKit/Measurement.h"
#include "DiagramKit/TraceData.h"
#include "DiagramKit/TraceMath.h"
#include "DiagramKit/TraceStatic.h"
#include "DiagramKitTestSupport/FakeDiagram.h"
#include "Platform/Dialogs.h"
#include "Platform/UiDispatcher.h"

namespace {

using namespace DiagramKit;
using DiagramKitTest::SetUpS21;

// Compared in full, so a change of wording in the diagram has to be repeated here.
constexpr const char* kTooManyTraces =
    "Достигнуто максимальное количество трасс на диаграмме. Удалите неиспользуемые трассы.";
constexpr const char* kTooManyDataTraces = "Достигнуто максимальное количество измерительных "
                                           "трасс на диаграмме. Удалите неиспользуемые трассы.";

// Tests that build their diagrams themselves, without a control, over one shared channel. The
// diagrams are locals of the test body, so they are gone before TearDown takes the dispatcher and
// the dialogs away.
class DiagramTest : public ::testing::Test {
protected:
    Platform::HeadlessDispatcher ui;
    Platform::ScriptedBackend dialogs;
    CMeasurement channel;

    void SetUp() override
    {
        Platform::UiDispatcher::install(&ui);
        Platform::Dialogs::setBackend(&dialogs);
        SetUpS21(channel);
        // Has to come before the first MakeDiagram, because a diagram gets its markers from this
        // factory; the tests on row moves rely on the recording kind.
        SetMarkersManagerFactory(RecordingMarkersFactory());
    }
    void TearDown() override
    {
        // The factory, the dialogs and the dispatcher are global settings, and two of them point
        // at members of this fixture. They are cleared here so that the next test does not find
        // pointers to destroyed objects.
        SetMarkersManagerFactory(nullptr);
        Platform::Dialogs::setBackend(nullptr);
        Platform::UiDispatcher::install(nullptr);
    }
    // A diagram following the channel; the caller owns it.
    std::unique_ptr<CDiagram> MakeDiagram(const std::string& name)
    {
        auto diagram = std::make_unique<CDiagram>();
        diagram->SetName(name);
        diagram->SetFirstMeasurement(&channel);
        return diagram;
    }
    static void AddMemoryTraces(CDiagram& diagram, int n)
    {
        // With no source trace, RememberTrace still adds a memory trace, which makes it the
        // cheapest way to fill the list.
        for (int i = 0; i < n; ++i)
            ASSERT_NE(diagram.RememberTrace(nullptr, ""), nullptr);
    }
    static std::vector<std::string> Names(CDiagram& diagram)
    {
        std::vector<std::string> names;
        for (int i = 0; i < diagram.GetTraceCount(); ++i)
            names.push_back(diagram.GetTrace(i)->GetName());
        return names;
    }
};

// Reaches the limit of 10 measuring traces first and then, with 20 math traces, the limit of 30 in
// all. Every refusal must leave the count as it was.
TEST_F(DiagramTest, EleventhDataTraceAndThirtyFirstTraceAreRefusedWithTheirTexts)
{
    auto diagram = MakeDiagram("D1");
    for (int i = 0; i < 10; ++i)
        ASSERT_TRUE(diagram->AddDataTrace());
    EXPECT_TRUE(dialogs.shown().empty());

    EXPECT_FALSE(diagram->AddDataTrace());
    ASSERT_EQ(dialogs.shown().size(), 1u);
    EXPECT_EQ(dialogs.shown()[0].caption, "Ошибка создания измерительной трассы");
    EXPECT_EQ(dialogs.shown()[0].text, kTooManyDataTraces);
    EXPECT_EQ(dialogs.shown()[0].icon, Platform::MsgIcon::Warning);
    EXPECT_EQ(diagram->GetTraceCount(), 10);

    for (int i = 0; i < 20; ++i)
        ASSERT_TRUE(diagram->AddMathTrace());
    dialogs.clear();
    EXPECT_FALSE(diagram->AddMathTrace());
    // Both limits are reached by now, and the text for the total is the one shown: the total is
    // decided before the number of measuring traces.
    EXPECT_FALSE(diagram->AddDataTrace());
    const auto boxes = dialogs.shown();
    ASSERT_EQ(boxes.size(), 2u);
    EXPECT_EQ(boxes[0].caption, "Ошибка создания математической трассы");
    EXPECT_EQ(boxes[0].text, kTooManyTraces);
    EXPECT_EQ(boxes[1].caption, "Ошибка создания измерительной трассы");
    EXPECT_EQ(boxes[1].text, kTooManyTraces);

    // A memory trace beyond the limit is refused without a box.
    dialogs.clear();
    EXPECT_EQ(diagram->RememberTrace(nullptr, ""), nullptr);
    EXPECT_TRUE(dialogs.shown().empty());
    EXPECT_EQ(diagram->GetTraceCount(), 30);
}

TEST_F(DiagramTest, UniqueTraceNameSkipsEveryPrefixOfAName)
{
    struct Case {
        std::vector<std::string> names;
        std::string expected;
    };
    // A number is passed over when some name merely begins with the candidate. "Tr10" alone begins
    // with "Tr1", so the answer is "Tr2" although no trace is called "Tr1".
    const std::vector<Case> cases = {
        {{}, "Tr1"},
        {{"Tr1", "Tr12"}, "Tr2"},
        {{"Tr10"}, "Tr2"},
        {{"Tr1", "Tr2", "Tr3"}, "Tr4"},
        {{"Other"}, "Tr1"},
    };
    for (const Case& c : cases) {
        auto diagram = MakeDiagram("D");
        for (const std::string& name : c.names)
            diagram->RememberTrace(nullptr, name);
        EXPECT_EQ(diagram->UniqueTraceName("Tr"), c.expected) << testing::PrintToString(c.names);
    }
}

TEST_F(DiagramTest, ColoursComeFromTheThemeAndWrapWhenAllAreTaken)
{
    const SColorTheme* theme = GetColorTheme(0);
    auto diagram = MakeDiagram("D");
    CTrace* first = diagram->RememberTrace(nullptr, "");
    EXPECT_EQ(first->GetColor(), TColor{0x0000FF});
    CTrace* second = diagram->RememberTrace(nullptr, "");
    // The comparison serves as an index: 1 if the first trace already holds the theme's first
    // colour, otherwise 0. The second trace thus gets the first theme colour that is still free.
    EXPECT_EQ(second->GetColor(), theme->TraceColors[first->GetColor() == theme->TraceColors[0]]);

    // Twelve traces holding the twelve colours: the thirteenth takes (13 - 1) mod 12 = 0,
    // the fourteenth colour 1.
    auto full = MakeDiagram("F");
    for (int i = 0; i < 12; ++i)
        full->RememberTrace(nullptr, "")->SetColor(theme->TraceColors[i]);
    EXPECT_EQ(full->RememberTrace(nullptr, "")->GetColor(), theme->TraceColors[0]);
    EXPECT_EQ(full->RememberTrace(nullptr, "")->GetColor(), theme->TraceColors[1]);
    // A colour freed is found again.
    full->GetTrace(4)->SetColor(clBlack);
    // Only the fifth trace held this colour, since the two extra traces took colours 0 and 1.
    // Painting it black therefore frees the colour, and the search finds it again.
    EXPECT_EQ(full->UniqueTraceColor(clNone), theme->TraceColors[4]);
}

TEST_F(DiagramTest, RowChangesApplyOnFlushInOneUpdate)
{
    auto diagram = MakeDiagram("D");
    AddMemoryTraces(*diagram, 4);
    int reselected = 0;
    diagram->OnTraceReselect = [&](CDiagram*) { ++reselected; };
    // Selecting directly takes effect at once, with one callback, unlike the row requests below,
    // which wait for the flush.
    diagram->SelectTrace(1);
    EXPECT_EQ(reselected, 1);
    ASSERT_EQ(diagram->GetSelectedTracesCount(), 1u);
    EXPECT_EQ(diagram->SelectedTrace(0), diagram->GetTrace(1));
    EXPECT_TRUE(diagram->GetTrace(1)->IsActive());

    // Requested out of order, row 3 before row 0, to show that the selection follows the list and
    // not the requests.
    diagram->RequestRowSelected(3, true);
    diagram->RequestRowSelected(0, true);
    diagram->RequestRowSelected(1, false);
    EXPECT_EQ(diagram->GetSelectedTracesCount(), 1u) << "applied before the flush";
    diagram->FlushSelection();
    // Nothing is pending any more, so the second flush must not call back: the counter stands at
    // 2, once for SelectTrace and once for the first flush.
    diagram->FlushSelection();
    EXPECT_EQ(reselected, 2);
    ASSERT_EQ(diagram->GetSelectedTracesCount(), 2u);
    EXPECT_EQ(diagram->SelectedTrace(0), diagram->GetTrace(0)); // list order
    EXPECT_EQ(diagram->SelectedTrace(1), diagram->GetTrace(3));
    EXPECT_EQ(diagram->SelectedTrace(2), nullptr);
    EXPECT_FALSE(diagram->GetTrace(1)->IsActive());
    EXPECT_TRUE(diagram->TraceIsSelected(diagram->GetTrace(3)));

    diagram->SelectTrace(7); // past the rows: nothing
    EXPECT_EQ(diagram->GetSelectedTracesCount(), 2u);
}

// Deletes two traces that are not neighbours, A and C, so removing the first shifts the place of
// the second. What is left must be B and D.
TEST_F(DiagramTest, DeleteSelectedTracesSelectsTheFirstOfTheRest)
{
    auto diagram = MakeDiagram("D");
    for (const char* name : {"A", "B", "C", "D"})
        diagram->RememberTrace(nullptr, name);
    diagram->SelectTrace(0);
    diagram->RequestRowSelected(2, true);
    diagram->FlushSelection();
    diagram->DeleteSelectedTraces();
    EXPECT_EQ(Names(*diagram), (std::vector<std::string>{"B", "D"}));
    ASSERT_EQ(diagram->GetSelectedTracesCount(), 1u);
    EXPECT_EQ(diagram->SelectedTrace(0)->GetName(), "B");

    // B is already selected after the first deletion; adding D selects the whole list, and the
    // diagram is emptied.
    diagram->RequestRowSelected(1, true);
    diagram->FlushSelection();
    diagram->DeleteSelectedTraces();
    EXPECT_EQ(diagram->GetTraceCount(), 0);
    EXPECT_EQ(diagram->GetSelectedTracesCount(), 0u);
    EXPECT_FALSE(diagram->GetChartModel()->FrameVisible);
}

TEST_F(DiagramTest, SwapTracesMovesOneTraceAndShiftsTheOthers)
{
    struct Case {
        unsigned from, to;
        int result;
        std::vector<std::string> order;
    };
    // The trace at the first index is taken out and lands at the second; those between move up by
    // one place. Moving A from 0 to 2 gives B, C, A, D, where an exchange of two would give C, B,
    // A, D. An index of 4, one past the last, returns -1 and changes nothing, while equal indices
    // count as success.
    const std::vector<Case> cases = {
        {0, 2, 0, {"B", "C", "A", "D"}},
        {3, 1, 0, {"A", "D", "B", "C"}},
        {1, 2, 0, {"A", "C", "B", "D"}},
        {2, 2, 0, {"A", "B", "C", "D"}},
        {4, 0, -1, {"A", "B", "C", "D"}},
        {0, 4, -1, {"A", "B", "C", "D"}},
    };
    for (const Case& c : cases) {
        auto diagram = MakeDiagram("D");
        for (const char* name : {"A", "B", "C", "D"})
            diagram->RememberTrace(nullptr, name);
        EXPECT_EQ(diagram->SwapTraces(c.from, c.to), c.result);
        EXPECT_EQ(Names(*diagram), c.order) << c.from << "->" << c.to;
    }
}

// A zoom step with one record per trace.
SZoomStep StepOf(std::initializer_list<CTrace*> traces)
{
    SZoomStep step;
    for (CTrace* trace : traces)
        step.push_back({trace, 0.0, 10.0, 1.0, 2.0, 1});
    return step;
}

TEST_F(DiagramTest, ATraceThatGoesLeavesNoZoomRecord)
{
    auto diagram = MakeDiagram("D");
    AddMemoryTraces(*diagram, 2);
    CTrace* kept = diagram->GetTrace(0);
    CTrace* doomed = diagram->GetTrace(1);
    // The first step names both traces and the second only the doomed one, so the deletion has to
    // thin out one step and empty the other.
    diagram->AddZoomStep(StepOf({kept, doomed}));
    diagram->AddZoomStep(StepOf({doomed}));

    delete doomed; // as a profile load or a dying channel destroys it
    const auto& history = diagram->ZoomHistory();
    ASSERT_EQ(history.size(), 2u) << "steps stay, emptied or not";
    ASSERT_EQ(history[0].size(), 1u);
    EXPECT_EQ(history[0][0].Trace, kept);
    EXPECT_TRUE(history[1].empty());
}

// Drops three of four traces, a2 to a4, on a diagram that already has two. The objects themselves
// change diagrams, together with their chart series.
TEST_F(DiagramTest, DropMovesTheSelectedTracesToTheEnd)
{
    auto target = MakeDiagram("B");
    auto source = MakeDiagram("A");
    AddMemoryTraces(*target, 2);
    for (const char* name : {"a1", "a2", "a3", "a4"})
        source->RememberTrace(nullptr, name);
    source->SelectTrace(1);
    source->RequestRowSelected(2, true);
    source->RequestRowSelected(3, true);
    source->FlushSelection();
    CTrace* zoomed = source->GetTrace(2);
    source->AddZoomStep(StepOf({zoomed}));

    EXPECT_TRUE(target->DropTraces(*source));
    EXPECT_EQ(Names(*source), (std::vector<std::string>{"a1"}));
    ASSERT_EQ(target->GetTraceCount(), 5);
    // The same object as before: a3, second of the dropped traces, stands after the target's two
    // traces and a2, which is index 3.
    EXPECT_EQ(target->GetTrace(3), zoomed);
    ASSERT_EQ(target->GetSelectedTracesCount(), 3u);
    EXPECT_EQ(target->SelectedTrace(0)->GetName(), "a2");
    EXPECT_EQ(target->SelectedTrace(2)->GetName(), "a4");
    // The source has lost its whole selection to the target, so the first trace left there is
    // selected instead.
    EXPECT_EQ(source->SelectedTrace(0)->GetName(), "a1");
    // The trace lives on but belongs to another diagram, so undoing a zoom here must not touch it.
    // The emptied step itself remains.
    EXPECT_TRUE(source->ZoomHistory()[0].empty());
    EXPECT_EQ(target->GetChartModel()->IndexOfSeries(&zoomed->GetSeries()) >= 0, true);
}

TEST_F(DiagramTest, DropLeavesOnlyTheDroppedTracesActive)
{
    auto target = MakeDiagram("B");
    auto source = MakeDiagram("A");
    AddMemoryTraces(*target, 2);
    // Gives the target an active trace of its own, so that the drop has something to switch off.
    target->SelectTrace(1);
    ASSERT_TRUE(target->GetTrace(1)->IsActive());
    AddMemoryTraces(*source, 2);
    source->SelectTrace(0);
    CTrace* dropped = source->GetTrace(0);
    ASSERT_TRUE(dropped->IsActive());

    ASSERT_TRUE(target->DropTraces(*source));
    ASSERT_EQ(target->GetTraceCount(), 3);
    for (int i = 0; i < 2; ++i)
        EXPECT_FALSE(target->GetTrace(i)->IsActive()) << "former trace " << i;
    EXPECT_TRUE(dropped->IsActive());
    ASSERT_EQ(target->GetSelectedTracesCount(), 1u);
    EXPECT_EQ(target->SelectedTrace(0), dropped);
}

// Each case passes just one of the two limits. The check has to come before the first trace is
// moved, since both lists and the source's selection must be unchanged afterwards.
TEST_F(DiagramTest, DropPastEitherLimitIsRefusedAndMovesNothing)
{
    struct Case {
        int targetMemory, targetData, sourceMemory, sourceData;
    };
    // 27 + 5 traces; 8 + 3 measuring traces (11 > 10) within 30 in all.
    for (const Case& c : {Case{27, 0, 5, 0}, Case{0, 8, 0, 3}}) {
        auto target = MakeDiagram("B");
        auto source = MakeDiagram("A");
        AddMemoryTraces(*target, c.targetMemory);
        for (int i = 0; i < c.targetData; ++i)
            target->AddDataTrace();
        AddMemoryTraces(*source, c.sourceMemory);
        for (int i = 0; i < c.sourceData; ++i)
            source->AddDataTrace();
        // A drop takes the selected traces only, so all rows are selected to make the full number
        // count against the limit.
        for (unsigned i = 0; i < static_cast<unsigned>(source->GetTraceCount()); ++i)
            source->RequestRowSelected(i, true);
        source->FlushSelection();
        const auto before = source->GetSelectedTracesCount();
        ASSERT_EQ(before, static_cast<unsigned>(c.sourceMemory + c.sourceData));
        dialogs.clear();

        EXPECT_FALSE(target->DropTraces(*source));
        ASSERT_EQ(dialogs.shown().size(), 1u);
        EXPECT_EQ(dialogs.shown()[0].caption, "Ошибка перемещения трасс(-ы)");
        // The text is the same for both cases: the one about measuring traces also appears when
        // only the total of 30 would be passed.
        EXPECT_EQ(dialogs.shown()[0].text, kTooManyDataTraces);
        EXPECT_EQ(target->GetTraceCount(), c.targetMemory + c.targetData);
        EXPECT_EQ(source->GetTraceCount(), c.sourceMemory + c.sourceData);
        EXPECT_EQ(source->GetSelectedTracesCount(), before);
    }
}

TEST_F(DiagramTest, DropOfTheOneSelectedTraceOnItsOwnListMovesItThere)
{
    struct Case {
        const char* what;
        std::vector<unsigned> selected;
        unsigned row;
        bool moved;
        std::vector<std::string> order;
    };
    const std::vector<std::string> kept{"t0", "t1", "t2", "t3"};
    // The row is the place the trace has after the move: t1 dropped on row 3 gives t0, t2, t3, t1.
    // A move needs exactly one selected trace and a row that exists and is not its own; row 4 lies
    // just past the four traces.
    const Case cases[] = {
        {"down", {1}, 3, true, {"t0", "t2", "t3", "t1"}},
        {"up", {3}, 0, true, {"t3", "t0", "t1", "t2"}},
        {"neighbour", {2}, 1, true, {"t0", "t2", "t1", "t3"}},
        {"own row", {2}, 2, false, kept},
        {"past the end", {0}, 4, false, kept},
        {"two selected", {0, 1}, 3, false, kept},
        {"none selected", {}, 3, false, kept},
    };
    for (const Case& c : cases) {
        auto diagram = MakeDiagram("D");
        for (const std::string& name : kept)
            diagram->RememberTrace(nullptr, name);
        // Adding traces may leave some row selected, so every row is cleared first and each case
        // begins with exactly the rows it lists.
        for (unsigned row = 0; row < kept.size(); ++row)
            diagram->RequestRowSelected(row, false);
        for (unsigned row : c.selected)
            diagram->RequestRowSelected(row, true);
        diagram->FlushSelection();
        ASSERT_EQ(diagram->GetSelectedTracesCount(), c.selected.size()) << c.what;
        auto* markers = static_cast<CRecordingMarkersManager*>(diagram->Markers());
        // Drops the calls recorded while the diagram was being filled, so that only those of the
        // move are counted.
        markers->ClearCalls();

        EXPECT_EQ(diagram->MoveSelectedTrace(c.row), c.moved) << c.what;
        EXPECT_EQ(Names(*diagram), c.order) << c.what;
        // The markers must hear of the move by its two places, so the "down" case expects "1, 3".
        // With nothing selected the 0 only fills the text, as no such call is expected then.
        const CRecordingMarkersManager::SCall swap{
            "SwapTraces",
            std::to_string(c.selected.empty() ? 0 : c.selected[0]) + ", " + std::to_string(c.row)};
        const auto& calls = markers->Calls();
        EXPECT_EQ(std::count(calls.begin(), calls.end(), swap), c.moved ? 1 : 0) << c.what;
        if (!c.moved) {
            EXPECT_EQ(diagram->GetSelectedTracesCount(), c.selected.size()) << c.what;
            continue;
        }
        ASSERT_EQ(diagram->GetSelectedTracesCount(), 1u) << c.what;
        // The selection goes with the trace to its new row instead of staying on the old one.
        EXPECT_EQ(diagram->SelectedTrace(0), diagram->GetTrace(static_cast<int>(c.row))) << c.what;
        EXPECT_EQ(diagram->SelectedTrace(0)->GetName(), kept[c.selected[0]]) << c.what;
        for (unsigned row = 0; row < kept.size(); ++row)
            EXPECT_EQ(diagram->IsRowSelected(row), row == c.row) << c.what << " row " << row;
    }
}

// Binding works as a switch: another trace replaces the bound one, and the same trace given again
// frees the axis.
TEST_F(DiagramTest, BindingTheBoundTraceAgainUnbindsIt)
{
    auto diagram = MakeDiagram("D");
    AddMemoryTraces(*diagram, 2);
    CTrace* a = diagram->GetTrace(0);
    CTrace* b = diagram->GetTrace(1);
    diagram->SetBoundTrace(baLeft, a, true);
    EXPECT_EQ(diagram->BoundStripTrace(baLeft), a);
    diagram->SetBoundTrace(baLeft, b, true);
    EXPECT_EQ(diagram->BoundStripTrace(baLeft), b);
    diagram->SetBoundTrace(baLeft, b, true);
    EXPECT_EQ(diagram->BoundStripTrace(baLeft), nullptr);
    diagram->SetBoundTrace(baRight, a, true);
    // A deleted trace must also leave its axis, or the axis would keep a pointer to freed memory.
    delete a;
    EXPECT_EQ(diagram->BoundStripTrace(baRight), nullptr);
}

} // namespace

namespace {

TEST_F(DiagramTest, ThemeColoursTheChartAndTheBoundAxis)
{
    auto diagram = MakeDiagram("D");
    AddMemoryTraces(*diagram, 2);
    CTrace* bound = diagram->GetTrace(1);
    // A colour set by hand, so the left axis can be told apart from those that take the text
    // colour.
    bound->SetColor(0x123456);
    diagram->SetBoundTrace(baLeft, bound, true);
    for (unsigned index : {0u, 1u}) {
        const SColorTheme& theme = *GetColorTheme(index);
        diagram->SetColorTheme(theme);
        ChartModel& chart = *diagram->GetChartModel();
        // The expected text colour depends on the background: black on a bright one, a light grey
        // on a dark one. The bottom and the unbound right axis take it, while the left axis keeps
        // the colour of its trace under both themes.
        const TColor text = IsBrightColor(theme.Background) ? clBlack : TColor{0xF2F2F2};
        EXPECT_EQ(chart.BackColor, theme.Background);
        EXPECT_EQ(chart.Axis(kBottomAxis)->LabelColor, text);
        EXPECT_EQ(chart.Axis(kBottomAxis)->AxisPen.Color, text);
        EXPECT_EQ(chart.Axis(kRightAxis)->AxisPen.Color, text);
        EXPECT_EQ(chart.Axis(kLeftAxis)->AxisPen.Color, TColor{0x123456});
        EXPECT_EQ(chart.Axis(kTopAxis)->GridPen.Color, theme.Grid);
    }
}

} // namespace

TEST_F(DiagramTest, TheStimulusAxisIsShownInTheSubMultiplierOfItsEnds)
{
    // The ends 1e9 and 3e9 are shown as 1 and 3 when divided by 1e9, and as 1000 and 3000 when
    // divided by 1e6; the two cases below expect one of these pairs each.
    channel.SetStimulusRange(1e9, 3e9, true);
    auto diagram = MakeDiagram("D1");
    ASSERT_TRUE(diagram->AddDataTrace());
    DiagramKit::CTrace* trace = diagram->GetTrace(0);
    diagram->SelectTrace(0);
    ASSERT_TRUE(trace->IsActive());
    // A reference to the diagram's own axis, so each pass of the loop reads the values left by its
    // own update.
    const DiagramKit::AxisModel& bottom = *diagram->GetChartModel()->Axis(DiagramKit::kBottomAxis);
    struct Case {
        bool bar;
        double min, max;
        const char* title;
    };
    // With the bar, which shows the range itself, the ends' own sub-multiplier and no title;
    // without it, the axis is read in MHz until its ends reach 100 and titled.
    for (const Case& c : {Case{true, 1, 3, ""}, Case{false, 1000, 3000, "Частота, МГц"}}) {
        SCOPED_TRACE(c.bar);
        diagram->SetMeasurementBarVisibility(c.bar);
        // Called after the bar is switched, because the sub-multiplier and the title depend on
        // whether the bar is shown.
        diagram->UpdateAxes(trace, DiagramKit::auStimulus);
        EXPECT_DOUBLE_EQ(bottom.Min, c.min);
        EXPECT_DOUBLE_EQ(bottom.Max, c.max);
        EXPECT_EQ(bottom.Title, c.title);
        // The bar shows the values in place of the axis' labels.
        EXPECT_EQ(bottom.LabelsVisible, !c.bar);
    }
}
