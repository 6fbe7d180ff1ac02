// Drags on the chart widget against the diagram model driven directly with the same pixel
// paths: the same scales, history and host parameters, and the cursor back to normal after
// every gesture, an aborted one too.
#include <cmath>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <QTest>

#include "DiagramKit/ChartWidget.h"
#include "DiagramKitTestSupport/FakeControl.h"
#include "ViewFixture.h"

using namespace DiagramKit;
using DiagramKitTest::FakeControl;
using DiagramKitTest::FixedPlotGeometry;
using DiagramKitTest::TestTrace;
using DiagramKitViewTest::AreaFixture;

namespace {

// The time stands still until a test moves it. It starts at 100000, and the gestures below add
// 1000 before they press, twice the 500 given as the double-click time, so two presses in a row
// lie too far apart for a double click.
class FakeClock : public IClock {
public:
    std::uint32_t TickCount() const override { return now; }
    std::uint32_t DoubleClickTime() const override { return 500; }
    std::uint32_t now = 100000;
};

// Both sides are built by this one function, so they start from the same state: 401 points at
// stimulus 1 to 401 with response 0, then the scale, then trace 0 selected. A difference found
// later therefore comes from the gesture and not from the set-up.
TestTrace* AddTrace(CDiagram& diagram, double ref, double div)
{
    auto* trace = new TestTrace(nullptr);
    trace->SetDiagram(&diagram);
    for (int i = 1; i <= 401; ++i)
        trace->AddSource(i, 0.0);
    trace->SetScale(ref, div);
    diagram.SetActiveMeasurements();
    diagram.SelectTrace(0);
    return trace;
}

// One side: a diagram with its trace, its channel and the parameters it sent.
struct Side {
    // Neither pointer owns anything: the view's diagram belongs to the fixture `f`, the twin's to
    // `twinDiagram`. The clock is held by value and the diagram gets its address.
    CDiagram* diagram = nullptr;
    TestTrace* trace = nullptr;
    FakeClock clock;
};

struct Path {
    const char* name;
    // A negative x starts left of the plot, which is how the axis pan is reached: {-5, 100} is
    // five pixels left of the plot's edge.
    QPoint from, via, to; // relative to the plot's top left corner
};

class GestureTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        f.Channel->SetParameter("channel", "1");
        chart = f.View(0).Chart();
        view.diagram = &f.Diagram(0);
        view.diagram->SetClock(&view.clock);
        view.trace = AddTrace(*view.diagram, -20, 5);

        DiagramKitTest::SetUpS21(twinChannel);
        twinChannel.SetParameter("channel", "1");
        twinDiagram = std::make_unique<CDiagram>(&control);
        twin.diagram = twinDiagram.get();
        // The chart is painted once before its plot rectangle is read, so the twin's geometry
        // starts from a rectangle that belongs to a painted chart.
        chart->grab();
        geometry = std::make_unique<FixedPlotGeometry>(*twin.diagram->GetChartModel(),
                                                       f.View(0).GetPlotRect());
        twin.diagram->SetPlotGeometry(geometry.get());
        twin.diagram->SetChartSize(chart->width(), chart->height());
        twin.diagram->SetClock(&twin.clock);
        twin.diagram->SetFirstMeasurement(&twinChannel);
        twin.trace = AddTrace(*twin.diagram, -20, 5);
        // Recording starts after both traces are in place. ExpectSame() compares the list with the
        // whole of `control.sent`, so the two match only if building the twin sent nothing either.
        f.Area->OnSendParameter = [this](MeasurementInterface*, const char* p, double a,
                                         double b) { sent.push_back(Text(p, a, b)); };
        plot = f.View(0).GetPlotRect();
        // The paths reach x = 280 and y = 170 from the plot's corner. With more than 300 by 200
        // pixels those points stay inside the plot, whatever room the axis labels take.
        ASSERT_GT(plot.right - plot.left, 300);
        ASSERT_GT(plot.bottom - plot.top, 200);
    }
    // The twin diagram was given the addresses of `geometry`, `twinChannel` and the clock.
    // `geometry` is declared after `twinDiagram` and would be destroyed first, so the diagram is
    // dropped here while everything it points to still exists.
    void TearDown() override { twinDiagram.reset(); }

    static std::string Text(const char* p, double a, double b)
    {
        // std::to_string writes six decimals, so sent values count as equal when they agree to
        // that precision; the parameter names and their order must match exactly.
        return std::string(p) + " " + std::to_string(a) + " " + std::to_string(b);
    }
    QPoint At(QPoint relative) const { return {plot.left + relative.x(), plot.top + relative.y()}; }

    // The same path with the mouse on the widget and as calls on the twin. The plot follows
    // the widths of the axis labels: the twin takes the rectangle the chart was last painted
    // with, as the diagram does.
    void Drag(const Path& path)
    {
        chart->grab();
        plot = f.View(0).GetPlotRect();
        geometry->SetRect(plot);
        view.clock.now += 1000;
        twin.clock.now += 1000;
        QTest::mousePress(chart, Qt::LeftButton, {}, At(path.from));
        QTest::mouseMove(chart, At(path.via));
        QTest::mouseMove(chart, At(path.to));
        // Read between the last move and the release, because the release brings the normal cursor
        // back.
        cursorDuring = chart->cursor().shape();
        QTest::mouseRelease(chart, Qt::LeftButton, {}, At(path.to));
        twin.diagram->ZoomStart(At(path.from).x(), At(path.from).y());
        twin.diagram->ZoomUpdate(At(path.via).x(), At(path.via).y());
        twin.diagram->ZoomUpdate(At(path.to).x(), At(path.to).y());
        twin.diagram->ZoomFinish(At(path.to).x(), At(path.to).y());
    }
    void ExpectSame(const char* name)
    {
        EXPECT_DOUBLE_EQ(view.trace->GetScaleRef(), twin.trace->GetScaleRef()) << name;
        EXPECT_DOUBLE_EQ(view.trace->GetScaleDiv(), twin.trace->GetScaleDiv()) << name;
        const auto& a = view.diagram->ZoomHistory();
        const auto& b = twin.diagram->ZoomHistory();
        // Fatal, because the loops below index both histories with the sizes of `a`. Nothing is
        // cleared between paths, so after the last drag the complete history and the complete list
        // of sent parameters are compared again.
        ASSERT_EQ(a.size(), b.size()) << name;
        for (std::size_t i = 0; i < a.size(); ++i) {
            ASSERT_EQ(a[i].size(), b[i].size()) << name << " step " << i;
            for (std::size_t j = 0; j < a[i].size(); ++j) {
                EXPECT_EQ(a[i][j].Kind, b[i][j].Kind) << name;
                EXPECT_DOUBLE_EQ(a[i][j].ResponseBottom, b[i][j].ResponseBottom) << name;
                EXPECT_DOUBLE_EQ(a[i][j].ResponseTop, b[i][j].ResponseTop) << name;
                EXPECT_DOUBLE_EQ(a[i][j].StimulusStart, b[i][j].StimulusStart) << name;
                EXPECT_DOUBLE_EQ(a[i][j].StimulusStop, b[i][j].StimulusStop) << name;
            }
        }
        std::vector<std::string> twinSent;
        for (const auto& s : control.sent)
            twinSent.push_back(Text(s.parameter.c_str(), s.value1, s.value2));
        EXPECT_EQ(sent, twinSent) << name;
    }

    AreaFixture f;
    ChartWidget* chart = nullptr;
    Side view, twin;
    FakeControl control;
    CMeasurement twinChannel;
    std::unique_ptr<CDiagram> twinDiagram;
    std::unique_ptr<FixedPlotGeometry> geometry;
    std::vector<std::string> sent;
    TRect plot{};
    Qt::CursorShape cursorDuring = Qt::ArrowCursor;
};

} // namespace

TEST_F(GestureTest, DragsGiveTheScalesAndHistoryOfTheModelsOwnGestures)
{
    const Path paths[] = {
        {"small", {100, 100}, {110, 105}, {120, 120}},
        {"right-down", {60, 40}, {120, 90}, {260, 160}},
        {"left-down", {260, 40}, {200, 60}, {100, 170}},
        {"right-up", {50, 170}, {100, 150}, {280, 60}},
        {"left-up", {280, 170}, {200, 120}, {40, 30}},
        {"left-up again", {280, 170}, {200, 120}, {40, 30}},
        {"left axis pan", {-5, 100}, {-5, 120}, {-5, 160}},
    };
    // Runs parallel to `paths`, index by index. The 20 by 20 pixel drag keeps the arrow, the
    // larger ones show the cross, and the drag that starts at x = -5 shows the vertical size
    // cursor.
    const Qt::CursorShape during[] = {Qt::ArrowCursor, Qt::CrossCursor, Qt::CrossCursor,
                                      Qt::CrossCursor, Qt::CrossCursor, Qt::CrossCursor,
                                      Qt::SizeVerCursor};
    const double ref = view.trace->GetScaleRef();
    for (std::size_t i = 0; i < std::size(paths); ++i) {
        Drag(paths[i]);
        ExpectSame(paths[i].name);
        EXPECT_EQ(cursorDuring, during[i]) << paths[i].name;
        // QWidget::setCursor() sets this attribute and unsetCursor() clears it. The cursor must be
        // given back, not merely set to an arrow.
        EXPECT_FALSE(chart->testAttribute(Qt::WA_SetCursor)) << paths[i].name;
        EXPECT_EQ(chart->cursor().shape(), Qt::ArrowCursor) << paths[i].name;
        EXPECT_FALSE(view.diagram->ZoomTracking()) << paths[i].name;
    }
    // The zooms changed something and were undone; the pan moved the reference.
    EXPECT_NE(view.trace->GetScaleRef(), ref);
    EXPECT_FALSE(sent.empty());
}

TEST_F(GestureTest, TheWheelDoesNothing)
{
    const double ref = view.trace->GetScaleRef();
    // An angle delta of 120 is one notch of an ordinary wheel, sent without buttons or modifiers.
    QWheelEvent wheel(QPointF(At({100, 100})), chart->mapToGlobal(QPointF(At({100, 100}))),
                      {}, {0, 120}, Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(chart, &wheel);
    EXPECT_EQ(view.trace->GetScaleRef(), ref);
    EXPECT_TRUE(view.diagram->ZoomHistory().empty());
}

TEST_F(GestureTest, AnAbortedGestureEndsWithoutAChangeAndTheNormalCursor)
{
    struct Case {
        const char* name;
        QPoint from, to;
        Qt::CursorShape during;
    };
    // A zoom and an axis pan, each far enough to be tracking when the window is deactivated; the
    // ASSERT on ZoomTracking() below makes sure there is a gesture to abort.
    const Case cases[] = {{"zoom", {60, 40}, {260, 160}, Qt::CrossCursor},
                          {"pan", {-5, 100}, {-5, 170}, Qt::SizeVerCursor}};
    for (const Case& c : cases) {
        view.clock.now += 1000;
        const double ref = view.trace->GetScaleRef();
        const double div = view.trace->GetScaleDiv();
        QTest::mousePress(chart, Qt::LeftButton, {}, At(c.from));
        QTest::mouseMove(chart, At(c.to));
        ASSERT_TRUE(view.diagram->ZoomTracking()) << c.name;
        EXPECT_EQ(chart->cursor().shape(), c.during) << c.name;
        // The window loses the mouse: no release will come.
        QEvent deactivate(QEvent::WindowDeactivate);
        QApplication::sendEvent(chart, &deactivate);
        EXPECT_FALSE(view.diagram->ZoomTracking()) << c.name;
        EXPECT_EQ(chart->cursor().shape(), Qt::ArrowCursor) << c.name;
        EXPECT_FALSE(chart->testAttribute(Qt::WA_SetCursor)) << c.name;
        EXPECT_TRUE(view.diagram->ZoomHistory().empty()) << c.name;
        // The reference may differ by rounding, as the pan case drags along the axis; the division
        // must be exactly the old one.
        EXPECT_NEAR(view.trace->GetScaleRef(), ref, 1e-9) << c.name;
        EXPECT_EQ(view.trace->GetScaleDiv(), div) << c.name;
        // The late release changes nothing either.
        QTest::mouseRelease(chart, Qt::LeftButton, {}, At(c.to));
        EXPECT_TRUE(view.diagram->ZoomHistory().empty()) << c.name;
    }
    // Covers both cases together: neither the abort nor the late release sent a parameter to the
    // host.
    EXPECT_TRUE(sent.empty());
}
