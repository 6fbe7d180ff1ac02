// The diagram as its interface's users see it, the traces it creates by kind, its reactions to
// a changed channel, its margins and the bound axes' colours.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "DiagramKit/Diagram.h"
#include "DiagramKit/DiagramControl.h"
#include "DiagramKit/Markers.h"
#include "DiagramKit/Measurement.h"
#include "DiagramFixture.h"

namespace {

using namespace DiagramKit;
using namespace DiagramKitTest;

using DiagramFaceTest = DiagramFixture;

TEST_F(DiagramFaceTest, FaceForwardsToTheDiagram)
{
    DiagramInterface* face = diagram->AsDiagram();
    ASSERT_NE(face, nullptr);
    // The conversion from face to diagram must return the very same object, and null stays null.
    EXPECT_EQ(CDiagram::FromInterface(face), diagram.get());
    EXPECT_EQ(CDiagram::FromInterface(nullptr), nullptr);
    EXPECT_EQ(face->GetName(), "D1");
    face->SetName("D2");
    EXPECT_EQ(diagram->GetName(), "D2");
    EXPECT_EQ(face->GetControl(), &control);
    EXPECT_EQ(face->GetChartControl(), diagram->GetChartModel());
    EXPECT_EQ(face->GetMarkers(), diagram->GetMarkers());
    // The markers manager and the traces know the diagram by its face.
    auto* markers = dynamic_cast<CRecordingMarkersManager*>(diagram->Markers());
    // The cast gives null if the diagram was built with another markers manager, so the test stops
    // before using it.
    ASSERT_NE(markers, nullptr);
    EXPECT_EQ(markers->Diagram(), face);

    EXPECT_TRUE(face->AddDataTrace());
    EXPECT_TRUE(face->AddMathTrace());
    EXPECT_EQ(face->GetTraceCount(), 2u);
    TraceInterface* data = face->Trace(0u);
    ASSERT_NE(data, nullptr);
    EXPECT_EQ(data->GetDiagram(), face);
    // Both lookups, by index and by name, answer null for a trace that is not there: index 2 is
    // just past the two traces.
    EXPECT_EQ(face->Trace(2u), nullptr);
    EXPECT_EQ(face->Trace(data->GetName().c_str()), data);
    EXPECT_EQ(face->Trace("none"), nullptr);
    EXPECT_EQ(face->GetTraceIndex(face->Trace(1u)), 1);

    TraceInterface* memory = face->RememberTrace(data, "");
    ASSERT_NE(memory, nullptr);
    EXPECT_EQ(memory->GetTraceType(), "Memory");
    EXPECT_EQ(face->GetTraceCount(), 3u);
    // RememberTrace leaves the source selected.
    EXPECT_EQ(face->SelectedTrace(0), data);
    EXPECT_TRUE(face->TraceIsSelected(data));
    // Selecting replaces the earlier selection instead of adding to it, so the count stays 1.
    // Index 2 is the memory trace, which shows that it was appended after the data and the math
    // trace.
    face->SelectTrace(2);
    EXPECT_EQ(face->GetSelectedTracesCount(), 1u);
    EXPECT_EQ(face->SelectedTrace(0), memory);
    // Two calls in a row give the same name, so asking for a unique name does not reserve it.
    EXPECT_EQ(face->UniqueTraceName("Tr"), diagram->UniqueTraceName("Tr"));

    // The followed channels, null past them.
    EXPECT_EQ(face->MeasurementCount(), 0u);
    EXPECT_EQ(face->Measurement(0), nullptr);
    // The first channel set by the fixture does not count as followed; the count is 0 until the
    // channel is added explicitly.
    diagram->AddMeasurement(&channel);
    EXPECT_EQ(face->MeasurementCount(), 1u);
    EXPECT_EQ(face->Measurement(0), &channel);
    EXPECT_EQ(face->Measurement(1), nullptr);

    face->SetActive(true);
    EXPECT_TRUE(face->GetActive());
    face->LockChart(true);
    EXPECT_TRUE(diagram->GetChartModel()->IsLocked());
    face->LockChart(false);

    // The memory trace is still the only selected one, so the count drops from 3 to 2.
    face->DeleteSelectedTraces();
    EXPECT_EQ(face->GetTraceCount(), 2u);
}

TEST_F(DiagramFaceTest, ControlGivesTheFacesOfItsDiagrams)
{
    // This test needs a real control, which starts with one diagram of its own; the fixture's fake
    // control is not involved.
    CDiagramControl real(800, 600);
    ASSERT_NE(real.GetDiagram(0), nullptr);
    EXPECT_EQ(real.GetDiagram(0), real.Diagram(0)->AsDiagram());
    DiagramInterface* added = real.AddDiagram();
    ASSERT_NE(added, nullptr);
    EXPECT_EQ(CDiagram::FromInterface(added), real.Diagram(1));
    // The default name carries the diagram's number counted from one, so index 1 is named with a
    // 2.
    EXPECT_EQ(real.GetDiagram(1)->GetName(), "Диаграмма2");
}

TEST_F(DiagramFaceTest, CreateDiagramPutsItsTraceOnAChannelNoDiagramUses)
{
    CDiagramControl real(800, 600);
    CMeasurement* first = real.CreateMeasurement();
    first->SetName("S11");
    first->SetParameter("channel", "1");
    CMeasurement* second = real.CreateMeasurement();
    second->SetName("S21");
    second->SetParameter("channel", "2");
    CDiagram* d1 = real.Diagram(0);
    ASSERT_TRUE(d1->AddDataTrace());
    // The rest depends on this start: the first trace sits on the first channel and marks it as
    // used, leaving only the second one free.
    ASSERT_EQ(d1->GetTrace(0)->Measurement(), first);
    ASSERT_TRUE(first->GetUsing());

    // The new diagram comes with a trace already in it. The search passes over the used first
    // channel and settles on the second.
    d1->CreateDiagram();
    ASSERT_EQ(real.GetDiagramCount(), 2);
    CDiagram* d2 = real.Diagram(1);
    ASSERT_EQ(d2->GetTraceCount(), 1);
    EXPECT_EQ(d2->GetTrace(0)->Measurement(), second);

    // Every channel in use: the new trace stays on the first channel.
    d2->CreateDiagram();
    ASSERT_EQ(real.GetDiagramCount(), 3);
    EXPECT_EQ(real.Diagram(2)->GetTrace(0)->Measurement(), first);
}

TEST_F(DiagramFaceTest, CreateTraceMakesTheKindOrNothing)
{
    const std::pair<const char*, const char*> kinds[] = {
        {"Measuring", "Measuring"}, {"Math", "Math"}, {"Memory", "Memory"}};
    for (const auto& [type, made] : kinds) {
        // CreateTrace also puts the trace into the diagram, at the end of the list, so the caller
        // has nothing to add.
        CTrace* trace = diagram->CreateTrace(type);
        ASSERT_NE(trace, nullptr) << type;
        EXPECT_EQ(trace->GetTraceType(), made);
        EXPECT_EQ(diagram->GetTraceIndex(trace), diagram->GetTraceCount() - 1) << type;
    }
    // The kind is matched with its case, so a lower-case spelling is unknown. An unknown or empty
    // kind gives null and leaves the three traces as they were.
    EXPECT_EQ(diagram->CreateTrace("measuring"), nullptr);
    EXPECT_EQ(diagram->CreateTrace(""), nullptr);
    EXPECT_EQ(diagram->GetTraceCount(), 3);
}

// The markers manager is told of every listed change exactly once, whether or not the diagram
// reports an update.
TEST_F(DiagramFaceTest, ChangedChannelUpdatesForAllButRangeInfoAndPointKinds)
{
    int updated = 0;
    diagram->OnTraceUpdated = [&](CDiagram*) { ++updated; };
    auto* markers = dynamic_cast<CRecordingMarkersManager*>(diagram->Markers());
    ASSERT_NE(markers, nullptr);
    struct Case {
        EMeasureParam what;
        const char* parameter;
        bool update;
    };
    const Case cases[] = {
        {mpAll, "", true},
        {mpStimulusRange, "", false},
        {mpName, "", true},
        {mpInfo, "", false},
        {mpStimulusQuantity, "", true},
        {mpResponseQuantity, "", true},
        {mpPointsCount, "", false},
        {mpParameter, "channel", true},
        {mpParameter, "FrequencyCounter", false},
        {mpParameter, "PhaseNoiseCarrier", false},
        {mpDisplayRange, "", true},
        {mpNewSweep, "", true},
    };
    for (const Case& c : cases) {
        // The callback carries only the kind of change, not the parameter's name, so the parameter
        // has to be set on the channel first for the diagram to tell "channel" from
        // "FrequencyCounter". An empty name skips this step.
        if (*c.parameter)
            channel.SetParameter(c.parameter, "1");
        // Both records are cleared after SetParameter, so that anything it may have triggered is
        // not counted with the direct callback below.
        updated = 0;
        markers->ClearCalls();
        diagram->CallbackChanged(&channel, c.what);
        EXPECT_EQ(updated, c.update ? 1 : 0) << c.what << " " << c.parameter;
        // This is an ASSERT because the next line reads the first call and must not do so on an
        // empty list.
        ASSERT_EQ(markers->Calls().size(), 1u) << c.what;
        EXPECT_EQ(markers->Calls()[0].name, "CallbackChanged");
    }
}

// Two conditions have to hold together: the diagram is the current one, and a selected trace
// measures the channel.
TEST_F(DiagramFaceTest, ChannelIsActiveThroughTheCurrentDiagramsSelectedTraces)
{
    CMeasurement other;
    SetUpS21(other);
    ASSERT_TRUE(diagram->AddDataTrace());
    ASSERT_TRUE(diagram->AddDataTrace());
    // Each trace now has its own channel, so moving the selection from one to the other also moves
    // the activity.
    diagram->GetTrace(1)->SetMeasurement(&other);
    diagram->AddMeasurement(&channel);
    diagram->SelectTrace(0);
    EXPECT_FALSE(diagram->IsMeasurementActive(&channel));
    diagram->SetActive(true);
    EXPECT_TRUE(diagram->IsMeasurementActive(&channel));
    EXPECT_FALSE(diagram->IsMeasurementActive(&other));
    EXPECT_TRUE(channel.GetActive());
    // Selecting trace 1 drops trace 0 from the selection, and with it the activity of its channel.
    diagram->SelectTrace(1);
    EXPECT_TRUE(diagram->IsMeasurementActive(&other));
    EXPECT_FALSE(diagram->IsMeasurementActive(&channel));
}

TEST_F(DiagramFaceTest, MarginsFollowTheLeftAxisTheWidthAndTheBar)
{
    ChartModel& chart = *diagram->GetChartModel();
    AxisModel& left = *chart.Axis(kLeftAxis);
    EXPECT_EQ(chart.MarginTop, 2);
    struct Case {
        double min, max, increment;
        int width;
        bool bar;
        bool axesOn;
        double marginLeft, marginRight, marginBottom;
    };
    // For example, an increment of 0.25 has more decimals than the ends 0 and 1, so the left
    // margin is 1, while 0.1 between 0.5 and 1.5 needs no more than the ends and gives 0. On the
    // right, 1500 / 500 is 3 and 2500 / 500 is 5; 1500 / 100 is 15, cut to 10, and 1500 / 2000 is
    // 0.75, raised to 1. Zero width also gives 1.
    const Case cases[] = {
        // Increment with no more digits than the ends: 0; with more: 1.
        {0, 10, 1, 500, true, true, 0, 3, 0},
        {0, 1, 0.25, 500, true, true, 1, 3, 0},
        {-50, 50, 10, 500, false, true, 0, 5, 0},
        {-1, 1, 0.5, 500, false, true, 1, 5, 0},
        // Ends with as many digits as the increment or more.
        {0.5, 1.5, 0.1, 500, false, true, 0, 5, 0},
        {0.123, 1.123, 0.1, 500, true, true, 0, 3, 0},
        // The right margin: 1500 (bar) or 2500 per width, within 1..10.
        {0, 10, 1, 100, true, true, 0, 10, 0},
        {0, 10, 1, 2000, true, true, 0, 1, 0},
        {0, 10, 1, 0, true, true, 0, 1, 0},
        // No trace drives the axes.
        {0, 10, 1, 500, true, false, 2, 3, 1},
    };
    for (const Case& c : cases) {
        left.Min = c.min;
        left.Max = c.max;
        left.DesiredIncrement = c.increment;
        chart.AxesVisible = c.axesOn;
        diagram->SetMeasurementBarVisibility(c.bar);
        // The size is set last, after the axis, the axes' visibility and the bar, because the
        // margins checked below depend on all of them.
        diagram->SetChartSize(c.width, 300);
        EXPECT_EQ(chart.MarginLeft, c.marginLeft)
            << c.min << ".." << c.max << " by " << c.increment;
        EXPECT_EQ(chart.MarginRight, c.marginRight) << c.width << (c.bar ? " bar" : "");
        EXPECT_EQ(chart.MarginBottom, c.marginBottom) << c.axesOn;
    }
    // A hidden left axis: the axes are off and the right margin is 1.
    chart.AxesVisible = true;
    left.Visible = false;
    // The axis was changed directly in the chart model, so the margins are recomputed by an
    // explicit call. The width is still 500 with the bar on, which would give a right margin of 3
    // if the axis were shown.
    diagram->SetMargins();
    EXPECT_EQ(chart.MarginLeft, 2);
    EXPECT_EQ(chart.MarginRight, 1);
}

TEST_F(DiagramFaceTest, BoundAxesTakeTheirTracesColour)
{
    ASSERT_NE(diagram->RememberTrace(nullptr, "A"), nullptr);
    CTrace* a = diagram->GetTrace(0);
    ChartModel& chart = *diagram->GetChartModel();
    // The bottom axis' colour is kept as the reference, since an unbound right axis falls back to
    // it.
    const TColor bottom = chart.Axis(kBottomAxis)->AxisPen.Color;
    a->SetColor(0x123456);
    diagram->SetBoundTrace(baRight, a, true);
    EXPECT_EQ(chart.Axis(kRightAxis)->AxisPen.Color, TColor{0x123456});
    // The axis follows a later change of the trace's colour without being bound again.
    a->SetColor(0x00FF00);
    EXPECT_EQ(chart.Axis(kRightAxis)->AxisPen.Color, TColor{0x00FF00});
    diagram->SetBoundTrace(baRight, a, true); // again: unbinds
    EXPECT_EQ(chart.Axis(kRightAxis)->AxisPen.Color, bottom);
    diagram->SetBoundTrace(baLeft, a, true);
    EXPECT_EQ(chart.Axis(kLeftAxis)->AxisPen.Color, TColor{0x00FF00});
}

} // namespace
