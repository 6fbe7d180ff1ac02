// The diagram's side of editing a trace in its list (which cell opens which editor, what a
// value does) and the rules of showing and hiding the chart's frame.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>
#include <string>

#include "DiagramKit/DiagCommonLib.h"
#include "DiagramKit/Diagram.h"
#include "DiagramKit/Measurement.h"
#include "DiagramKitTestSupport/FakeDiagram.h"
#include "OrbelanCommon/Units.h"
#include "Platform/Dialogs.h"
#include "Platform/UiDispatcher.h"

namespace {

using namespace DiagramKit;
using DiagramKitTest::SetUpS21;
using EKind = CDiagram::SInplaceEdit::EKind;

// Members are destroyed in reverse order, so the diagram goes before the channels it was pointed
// at, and both before the dispatcher and the dialog backend.
class DiagramEditingTest : public ::testing::Test {
protected:
    Platform::HeadlessDispatcher ui;
    Platform::ScriptedBackend dialogs;
    CMeasurement channel;
    CMeasurement fixedChannel; // its traces have a fixed reference level
    CDiagram diagram;

    void SetUp() override
    {
        // The channels and the diagram are already constructed at this point. The dispatcher and
        // the backend serve only what runs from here until TearDown uninstalls them.
        Platform::UiDispatcher::install(&ui);
        Platform::Dialogs::setBackend(&dialogs);
        SetUpS21(channel);
        SetUpS21(fixedChannel);
        fixedChannel.SetName("S11");
        // Both channels get the same S21 setup, so the name and this parameter are the only
        // differences that can give the traces of fixedChannel their fixed reference.
        fixedChannel.SetParameter("reference_level", "0");
        diagram.SetFirstMeasurement(&channel);
        diagram.SetColorTheme(*GetColorTheme(1));
    }
    void TearDown() override
    {
        // The loop relies on a deleted trace leaving the diagram's list, since it rereads the
        // count each time. It runs while the dispatcher and the dialog backend are still
        // installed.
        while (diagram.GetTraceCount() > 0)
            delete diagram.GetTrace(diagram.GetTraceCount() - 1);
        Platform::Dialogs::setBackend(nullptr);
        Platform::UiDispatcher::install(nullptr);
    }
    // A new data trace takes the diagram's first channel, so m has to be set before the trace is
    // added, and it stays the first channel afterwards. The reference -20, 5 per division and
    // position 7 are the starting values that the case tables expect.
    CTrace* AddTrace(CMeasurement& m)
    {
        diagram.SetFirstMeasurement(&m);
        EXPECT_TRUE(diagram.AddDataTrace());
        CTrace* trace = diagram.GetTrace(diagram.GetTraceCount() - 1);
        trace->SetScaleRef(-20);
        trace->SetScaleDiv(5);
        trace->SetRefPosition(7);
        return trace;
    }
    // One answer stands for the left axis, the bottom axis and the frame, because the checks
    // require all three to agree. They are EXPECTs since a gtest ASSERT cannot be used in a
    // function that returns a value.
    bool AxesShown()
    {
        const ChartModel& chart = *diagram.GetChartModel();
        // The diagram draws no top or right axis.
        EXPECT_FALSE(chart.Axis(kTopAxis)->Visible);
        EXPECT_FALSE(chart.Axis(kRightAxis)->Visible);
        const bool left = chart.Axis(kLeftAxis)->Visible;
        EXPECT_EQ(chart.Axis(kBottomAxis)->Visible, left);
        EXPECT_EQ(chart.FrameVisible, left);
        return left;
    }
};

TEST_F(DiagramEditingTest, EachCellOpensItsEditorWithTheLimitsOfItsValue)
{
    AddTrace(channel);
    ASSERT_FALSE(diagram.GetTrace(0)->IsFixedRef());
    AddTrace(fixedChannel);
    ASSERT_TRUE(diagram.GetTrace(1)->IsFixedRef());
    // The expected units come from the same lookup for every case. If it gave an empty string, a
    // missing unit would pass unnoticed.
    const std::string dB = PLCore::GetUnitsString("dB");
    ASSERT_FALSE(dB.empty());

    // The limits, the value and the units are compared for Number cases only; in the other rows
    // they are filler.
    struct Case {
        unsigned row;
        int column;
        EKind kind;
        double min, max, value;
        std::string units;
    };
    // Columns 3, 4 and 5 carry the reference, the scale per division and the reference position,
    // so their values are the -20, 5 and 7 set by AddTrace. The scale cannot go below 0, and the
    // position runs from 0 to 10 without units.
    const Case cases[] = {
        {0, -1, EKind::None, 0, 0, 0, ""},
        {0, 0, EKind::Text, 0, 0, 0, ""},
        {0, 1, EKind::None, 0, 0, 0, ""},
        {0, 2, EKind::None, 0, 0, 0, ""},
        {0, 3, EKind::Number, -1e9, 1e9, -20, dB},
        {0, 4, EKind::Number, 0, 1e9, 5, dB},
        {0, 5, EKind::Number, 0, 10, 7, ""},
        {0, 6, EKind::None, 0, 0, 0, ""},
        {0, 7, EKind::None, 0, 0, 0, ""},
        {0, 8, EKind::None, 0, 0, 0, ""},
        // A fixed reference: only the name and the scale per division.
        {1, 0, EKind::Text, 0, 0, 0, ""},
        {1, 3, EKind::None, 0, 0, 0, ""},
        {1, 4, EKind::Number, 0, 1e9, 5, dB},
        {1, 5, EKind::None, 0, 0, 0, ""},
        // Past the traces.
        {2, 0, EKind::None, 0, 0, 0, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("row " + std::to_string(c.row) + " column " + std::to_string(c.column));
        const CDiagram::SInplaceEdit edit = diagram.InplaceEdit(c.row, c.column);
        EXPECT_EQ(edit.Kind, c.kind);
        if (c.kind == EKind::Text)
            EXPECT_EQ(edit.Text, diagram.GetTrace(static_cast<int>(c.row))->GetName());
        if (c.kind != EKind::Number)
            continue;
        EXPECT_EQ(edit.MinValue, c.min);
        EXPECT_EQ(edit.MaxValue, c.max);
        EXPECT_EQ(edit.Value, c.value);
        EXPECT_EQ(edit.Units, c.units);
    }
}

TEST_F(DiagramEditingTest, AValueGoesToItsColumnsSettingAndNaNChangesNothing)
{
    CTrace* trace = AddTrace(channel);
    // NaN is tried on the position too, where converting it to int would be undefined behaviour in
    // C++.
    const double nan = std::numeric_limits<double>::quiet_NaN();
    struct Case {
        int column;
        double value;
        double ref, div;
        int position;
    };
    // The cases build on each other: each row lists the state after all the rows before it. Thus
    // -35.5 from the first row is still expected in the last, and 3.9 leaves position 3 for the
    // rest. Reordering the rows breaks the expectations.
    const Case cases[] = {
        {3, -35.5, -35.5, 5, 7}, {4, 2.5, -35.5, 2.5, 7}, {5, 3.9, -35.5, 2.5, 3}, // truncated
        {3, nan, -35.5, 2.5, 3}, {4, nan, -35.5, 2.5, 3}, {5, nan, -35.5, 2.5, 3},
        {0, 11, -35.5, 2.5, 3},  {2, 11, -35.5, 2.5, 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("column " + std::to_string(c.column) + " value " + std::to_string(c.value));
        diagram.ApplyInplaceValue(0, c.column, c.value);
        EXPECT_EQ(trace->GetScaleRef(), c.ref);
        EXPECT_EQ(trace->GetScaleDiv(), c.div);
        EXPECT_EQ(trace->GetRefPosition(), c.position);
    }
    diagram.ApplyInplaceValue(1, 3, 1.0); // no such row
    EXPECT_EQ(trace->GetScaleRef(), -35.5);
}

TEST_F(DiagramEditingTest, TheFrameIsNeverHiddenWhileATraceShowsNorShownWhileNoneDoes)
{
    const TColor background = GetColorTheme(1)->Background;
    CTrace* a = AddTrace(channel);
    CTrace* b = AddTrace(channel);
    ASSERT_TRUE(AxesShown());

    // The result tells a refusal from an accepted request: -1 when the wish contradicts the
    // traces' visibility, 0 when it agrees with it.
    EXPECT_EQ(diagram.ShowChartFrame(false), -1);
    EXPECT_TRUE(AxesShown());
    EXPECT_EQ(diagram.GetChartModel()->BackColor, background);

    a->SetVisible(false); // b still shows: the frame stays
    EXPECT_TRUE(AxesShown());
    b->SetVisible(false); // the last visible trace hides it
    EXPECT_FALSE(AxesShown());
    EXPECT_EQ(diagram.GetChartModel()->BackColor, clDefault);

    EXPECT_EQ(diagram.ShowChartFrame(true), -1);
    EXPECT_FALSE(AxesShown());
    // The frame is already hidden here, and asking for the state it is in still counts as
    // accepted.
    EXPECT_EQ(diagram.ShowChartFrame(false), 0);

    a->SetVisible(true);
    EXPECT_TRUE(AxesShown());
    // Showing one trace is enough to bring back the theme's background, which had given way to
    // clDefault while no trace showed.
    EXPECT_EQ(diagram.GetChartModel()->BackColor, background);
    EXPECT_EQ(diagram.ShowChartFrame(true), 0);
}

} // namespace
