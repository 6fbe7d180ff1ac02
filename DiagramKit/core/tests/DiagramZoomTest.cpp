// Zoom and pan gestures of a diagram replayed as pixel drags against a fixed plot rectangle,
// the zoom history and its undo, and what reaches the host.
#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "DiagramKit/Diagram.h"
#include "DiagramKit/Measurement.h"
#include "DiagramKit/Seams.h"
#include "DiagramKitTestSupport/FakeControl.h"
#include "DiagramKitTestSupport/FakeDiagram.h"
#include "Platform/Dialogs.h"
#include "Platform/UiDispatcher.h"

namespace {

using namespace DiagramKit;
using namespace DiagramKitTest;

// Time stands still until a test writes to now, so the gap between two presses is exactly what the
// test sets and no run depends on the real clock.
class FakeClock : public IClock {
public:
    std::uint32_t TickCount() const override { return now; }
    std::uint32_t DoubleClickTime() const override { return 500; }
    std::uint32_t now = 100000;
};

// The plot rectangle is (40, 10, 440, 310) in a chart of 480 x 340.
class DiagramZoomTest : public ::testing::Test {
protected:
    Platform::HeadlessDispatcher ui;
    Platform::ScriptedBackend dialogs;
    FakeControl control;
    FakeClock clock;
    CMeasurement channel;
    std::unique_ptr<CDiagram> diagram;
    std::unique_ptr<FixedPlotGeometry> geometry;

    void SetUp() override
    {
        Platform::UiDispatcher::install(&ui);
        Platform::Dialogs::setBackend(&dialogs);
        SetUpS21(channel);
        channel.SetParameter("channel", "1");
        diagram = std::make_unique<CDiagram>(&control);
        // The geometry is built from the diagram's own chart model, so the diagram has to exist
        // first. The diagram is then given a bare pointer to it, while the fixture keeps
        // ownership.
        geometry = std::make_unique<FixedPlotGeometry>(*diagram->GetChartModel(),
                                                       TRect{40, 10, 440, 310});
        diagram->SetPlotGeometry(geometry.get());
        diagram->SetChartSize(480, 340);
        diagram->SetClock(&clock);
        diagram->SetFirstMeasurement(&channel);
    }
    void TearDown() override
    {
        // Members are destroyed in reverse order of declaration, which would free the geometry
        // before the diagram that points to it. Resetting here ends the diagram while its
        // geometry, clock, channel and control still exist and the dispatcher and dialog backend
        // are still installed.
        diagram.reset();
        Platform::Dialogs::setBackend(nullptr);
        Platform::UiDispatcher::install(nullptr);
    }
    // A visible trace of the channel with points 1..401.
    TestTrace* AddTrace(double ref = 0.0, double div = 10.0)
    {
        auto* trace = new TestTrace(nullptr);
        trace->SetDiagram(diagram.get());
        // 401 points across a plot 400 px wide: on a linear axis one pixel is one stimulus unit,
        // with x = 40 at 1 and x = 440 at 401.
        for (int i = 1; i <= 401; ++i)
            trace->AddSource(i, 0.0);
        trace->SetScale(ref, div);
        diagram->SetActiveMeasurements();
        return trace;
    }
    void Drag(int x0, int y0, int x1, int y1)
    {
        // Steps past the 500 ms double-click time, so that consecutive drags count as separate
        // presses. Without it the second ZoomStart would be ignored.
        clock.now += 1000;
        diagram->ZoomStart(x0, y0);
        diagram->ZoomUpdate(x1, y1);
        diagram->ZoomFinish(x1, y1);
    }
    // Counts the messages logged for one parameter since the log was last cleared; the comparison
    // adds 0 or 1 per entry.
    int Sent(const std::string& parameter) const
    {
        int n = 0;
        for (const auto& s : control.sent)
            n += s.parameter == parameter;
        return n;
    }
};

TEST_F(DiagramZoomTest, SmallDragIsNoGesture)
{
    TestTrace* t = AddTrace();
    diagram->SelectTrace(0);
    // 20 px along both axes still counts as a click, whichever of the tried directions it takes.
    // State 0, an empty history and an unchanged scale together show that nothing was applied and
    // then taken back.
    for (auto [dx, dy] : {std::pair{20, 20}, {-20, 20}, {20, -20}, {0, 0}}) {
        Drag(200, 150, 200 + dx, 150 + dy);
        EXPECT_EQ(diagram->ZoomState(), 0);
    }
    EXPECT_TRUE(diagram->ZoomHistory().empty());
    EXPECT_EQ(t->GetScaleRef(), 0.0);
    EXPECT_EQ(t->GetScaleDiv(), 10.0);
    EXPECT_TRUE(control.sent.empty());
}

TEST_F(DiagramZoomTest, RightDownZoomsBothAxesAndLeftUpUndoes)
{
    TestTrace* t = AddTrace();
    diagram->SelectTrace(0);
    // The expected limits are read from the pixels before the drag, because the zoom changes the
    // scale that converts them. On a linear 1..401 axis x = 100 gives 61 and x = 300 gives 261.
    const double top = t->CalcValueYPos(100);
    const double bottom = t->CalcValueYPos(200);
    const double start = t->CalcValueXPos(100);
    const double stop = t->CalcValueXPos(300);
    const double ref = t->GetScaleRef();
    const double div = t->GetScaleDiv();

    Drag(100, 100, 300, 200);
    EXPECT_EQ(diagram->ZoomState(), 1);
    ASSERT_EQ(diagram->ZoomHistory().size(), 1u);
    ASSERT_EQ(diagram->ZoomHistory()[0].size(), 1u);
    EXPECT_EQ(diagram->ZoomHistory()[0][0].Trace, t);
    // Rebuilds the visible range from the scale: the bottom lies GetRefPosition() divisions below
    // the reference, and the top ten divisions above the bottom. The response may differ by 0.5
    // from the dragged limits, while the stimulus has to match to 1e-9.
    const double newBottom = t->GetScaleRef() - t->GetRefPosition() * t->GetScaleDiv();
    const double newTop = newBottom + 10 * t->GetScaleDiv();
    EXPECT_NEAR(newTop, top, 0.5);
    EXPECT_NEAR(newBottom, bottom, 0.5);
    ASSERT_EQ(Sent("Stimulus"), 1);
    EXPECT_NEAR(control.sent[0].value1, start, 1e-9);
    EXPECT_NEAR(control.sent[0].value2, stop, 1e-9);

    control.sent.clear();
    // The same rectangle dragged from its lower right to its upper left corner is an undo. It pops
    // the entry, restores the saved scale and sends the full 1..401 to the host again. The log was
    // cleared first, so sent[0] belongs to the undo.
    Drag(300, 200, 100, 100);
    EXPECT_EQ(diagram->ZoomState(), 4);
    EXPECT_TRUE(diagram->ZoomHistory().empty());
    EXPECT_DOUBLE_EQ(t->GetScaleRef(), ref);
    EXPECT_DOUBLE_EQ(t->GetScaleDiv(), div);
    ASSERT_EQ(Sent("Stimulus"), 1);
    EXPECT_DOUBLE_EQ(control.sent[0].value1, 1.0);
    EXPECT_DOUBLE_EQ(control.sent[0].value2, 401.0);
}

TEST_F(DiagramZoomTest, GestureDirectionsGiveTheirStates)
{
    AddTrace();
    diagram->SelectTrace(0);
    struct Case {
        int x1, y1, state;
        bool history;
    };
    // The drags start at (200, 100) and go right-down, left-down and right-up. None is undone, so
    // the history grows by one entry each time and is compared with its size just before the drag.
    for (const Case& c : {Case{300, 200, 1, true}, Case{100, 200, 2, true}, Case{300, 50, 3, true}}) {
        const auto before = diagram->ZoomHistory().size();
        Drag(200, 100, c.x1, c.y1);
        EXPECT_EQ(diagram->ZoomState(), c.state);
        EXPECT_EQ(diagram->ZoomHistory().size(), before + 1);
    }
    // Left-down zooms the response only: nothing is sent for the stimulus.
    control.sent.clear();
    Drag(200, 100, 100, 200);
    EXPECT_EQ(Sent("Stimulus"), 0);
}

TEST_F(DiagramZoomTest, SecondPressWithinTheDoubleClickTimeIsIgnoredAlsoAcrossTheWrap)
{
    AddTrace();
    diagram->SelectTrace(0);
    struct Case {
        std::uint32_t first, second;
        bool accepted;
    };
    const std::vector<Case> cases = {
        {100000, 100200, false},
        {200000, 200600, true},
        {0xFFFFFF00u, 0x00000010u, false}, // 272 ms across the wrap
        {0xFFFFF000u, 0x00001000u, true},  // 8 s across the wrap
    };
    // The elapsed time has to be an unsigned 32-bit difference: 0x10 - 0xFFFFFF00 wraps to 0x110,
    // which is 272 and below 500. Comparing the raw tick values would fail, as the later one is
    // smaller. The first press of a case is far enough from the previous case to be accepted,
    // which the ASSERT confirms.
    for (const Case& c : cases) {
        clock.now = c.first;
        diagram->ZoomStart(200, 100);
        ASSERT_TRUE(diagram->ZoomTracking()) << c.first;
        // Releasing on the pressed pixel ends the tracking without a zoom, so the next check sees
        // the second press alone.
        diagram->ZoomFinish(200, 100);
        clock.now = c.second;
        diagram->ZoomStart(200, 100);
        EXPECT_EQ(diagram->ZoomTracking(), c.accepted) << c.first << " " << c.second;
        diagram->ZoomFinish(200, 100);
    }
}

TEST_F(DiagramZoomTest, PanOnTheLeftAxisZoneMovesTheReferenceWithoutHistory)
{
    TestTrace* t = AddTrace();
    diagram->SelectTrace(0);
    const double ref = t->GetScaleRef();
    // Values fall as y grows, so step is negative and ref - step raises the reference: the trace
    // follows the pointer down. If the 300 px height shows ten divisions of 10, a 30 px drag moves
    // the reference from 0 to 10.
    const double step = t->CalcValueYPos(130) - t->CalcValueYPos(100);
    clock.now += 1000;
    // x = 20 lies left of the plot edge at 40, which makes this a pan and not a zoom. The new
    // reference is checked before ZoomFinish, since the pan takes effect while the pointer moves.
    diagram->ZoomStart(20, 100);
    diagram->ZoomUpdate(20, 130);
    EXPECT_EQ(diagram->ZoomState(), 6);
    EXPECT_DOUBLE_EQ(t->GetScaleRef(), ref - step);
    diagram->ZoomFinish(20, 130);
    EXPECT_TRUE(diagram->ZoomHistory().empty());
    EXPECT_TRUE(control.sent.empty());
}

TEST_F(DiagramZoomTest, TraceWithItsOwnAxisBlocksGestures)
{
    TestTrace* t = AddTrace();
    diagram->SelectTrace(0);
    t->SetStimulusRange(10, 20);
    t->SetOwnHorizAxis(true);
    ASSERT_TRUE(t->GetOwnHorizAxis());
    clock.now += 1000;
    diagram->ZoomStart(100, 100);
    EXPECT_FALSE(diagram->ZoomTracking());
    // Tried again 1000 ms later as a whole drag, so the double-click time cannot be what refuses
    // it.
    Drag(100, 100, 300, 200);
    EXPECT_TRUE(diagram->ZoomHistory().empty());
}

TEST_F(DiagramZoomTest, UnZoomOverTwoTracesOfOneChannelSendsOneStimulusSwappedWhenFalling)
{
    for (bool falling : {false, true}) {
        control.sent.clear();
        channel.SetStimulusRange(falling ? 401 : 1, falling ? 1 : 401, true);
        TestTrace* a = AddTrace();
        TestTrace* b = AddTrace(5.0, 2.0);
        diagram->SelectTrace(0);
        // Adds the second row to the selection. The request is pending until FlushSelection, so
        // the count is checked only after that call.
        diagram->RequestRowSelected(1, true);
        diagram->FlushSelection();
        ASSERT_EQ(diagram->GetSelectedTracesCount(), 2u);
        // One gesture gives one history entry with a record per selected trace, but a single
        // stimulus message, because both traces show the same channel.
        Drag(100, 100, 300, 200);
        ASSERT_EQ(diagram->ZoomHistory().back().size(), 2u);
        EXPECT_EQ(Sent("Stimulus"), 1);
        control.sent.clear();
        diagram->UnZoom();
        ASSERT_EQ(Sent("Stimulus"), 1) << falling;
        EXPECT_DOUBLE_EQ(control.sent[0].value1, falling ? 401.0 : 1.0);
        EXPECT_DOUBLE_EQ(control.sent[0].value2, falling ? 1.0 : 401.0);
        // b starts with 2.0 per division and a with 10.0, so a record restored to the wrong trace
        // would show here.
        EXPECT_DOUBLE_EQ(b->GetScaleDiv(), 2.0);
        // Both traces go before the next pass, where rows 0 and 1 have to be the new pair.
        delete a;
        delete b;
    }
}

TEST_F(DiagramZoomTest, ResponseLevelIsSentInDbm)
{
    channel.SetResponseQuantity("V");
    channel.SetParameter("impedance", "50");
    TestTrace* t = AddTrace();
    // The level is set in volts but sent as power: 1 V squared over 50 ohm is 0.02 W, or 20 mW,
    // and 10 * log10(20) = 13.0103 dBm.
    EXPECT_TRUE(diagram->SetTraceRefLevel(t, 1.0));
    ASSERT_EQ(Sent("Response"), 1);
    EXPECT_EQ(control.sent[0].measurement, &channel);
    EXPECT_EQ(control.sent[0].value1, 0.0);
    EXPECT_NEAR(control.sent[0].value2, 13.0103, 0.01); // 1 V over 50 ohm
}

TEST_F(DiagramZoomTest, DestroyingAZoomedTraceThenUndoingIsClean)
{
    TestTrace* a = AddTrace();
    TestTrace* b = AddTrace();
    diagram->SelectTrace(0);
    diagram->RequestRowSelected(1, true);
    diagram->FlushSelection();
    Drag(100, 100, 300, 200);
    ASSERT_EQ(diagram->ZoomHistory().back().size(), 2u);
    delete a; // as a dying channel destroys its traces
    // The entry has to outlive a with a record left in it, or back()[0] would be invalid. It is
    // read before UnZoom, which removes the entry.
    const double div = diagram->ZoomHistory().back()[0].ResponseTop;
    diagram->UnZoom(); // reads only b's record (AddressSanitizer watches)
    EXPECT_TRUE(diagram->ZoomHistory().empty());
    EXPECT_GT(div, 0.0);
    EXPECT_DOUBLE_EQ(b->GetScaleDiv(), 10.0);
}

} // namespace
