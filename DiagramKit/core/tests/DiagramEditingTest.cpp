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
#include "FakeDiagram.h"
#include "OrbelanCommon/Units.h"
#include "Platform/Dialogs.h"
#include "Platform/UiDispatcher.h"

namespace {

using namespace DiagramKit;
using DiagramKitTest::SetUpS21;

class DiagramEditingTest : public ::testing::Test {
protected:
    Platform::HeadlessDispatcher ui;
    Platform::ScriptedBackend dialogs;
    CMeasurement channel;
    CMeasurement fixedChannel; // its traces have a fixed reference level
    CDiagram diagram;

    void SetUp() override
    {
        Platform::UiDispatcher::install(&ui);
        Platform::Dialogs::setBackend(&dialogs);
        SetUpS21(channel);
        SetUpS21(fixedChannel);
        fixedChannel.SetName("S11");
        fixedChannel.SetParameter("reference_level", "0");
        diagram.SetFirstMeasurement(&channel);
        diagram.SetColorTheme(*GetColorTheme(1));
    }
    void TearDown() override
    {
        while (diagram.GetTraceCount() > 0)
            delete diagram.GetTrace(diagram.GetTraceCount() - 1);
        Platform::Dialogs::setBackend(nullptr);
        Platform::UiDispatcher::install(nullptr);
    }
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

TEST_F(DiagramEditingTest, TheFrameIsNeverHiddenWhileATraceShowsNorShownWhileNoneDoes)
{
    const TColor background = GetColorTheme(1)->Background;
    CTrace* a = AddTrace(channel);
    CTrace* b = AddTrace(channel);
    ASSERT_TRUE(AxesShown());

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
    EXPECT_EQ(diagram.ShowChartFrame(false), 0);

    a->SetVisible(true);
    EXPECT_TRUE(AxesShown());
    EXPECT_EQ(diagram.GetChartModel()->BackColor, background);
    EXPECT_EQ(diagram.ShowChartFrame(true), 0);
}

} // namespace
