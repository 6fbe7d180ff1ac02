// The time-domain filter on a real diagram area: the trace's own stimulus axis reaches the
// chart. With the filter on, the diagram's bottom axis labels the trace's range in seconds or
// metres (the measurement bar's setting is hidden for it) while the bar keeps showing the
// sweep the instrument runs; with the filter off the axis returns to the channel's frequencies.
#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <string>
#include <vector>

#include "DiagramKit/ChartModel.h"
#include "DiagramKit/DiagramView.h"
#include "DiagramKit/MeasurementBar.h"
#include "DiagramKit/MeasurementBarWidget.h"
#include "DiagramKit/Trace.h"
#include "FltTimeDomain.h"
#include "Platform/Dialogs.h"
#include "ViewFixture.h"

namespace {

using namespace DiagramKit;
using DiagramKitViewTest::AreaFixture;

constexpr int kPoints = 201;

// An area with one complex channel of 201 points, 10 .. 2010 MHz, and one measuring trace.
struct Display {
    explicit Display(const char* channel)
    {
        f.Control().SetDiagramString("IncludedFilters", "TIME_DOMAIN");
        f.Channel->SetName(channel);
        f.Channel->SetResponseQuantity("Cmplx");
        f.Channel->SetStimulusRange(1e7, 2.01e9, true);
        f.Channel->SetPointsCount(kPoints);
        EXPECT_TRUE(D().AddDataTrace());
        trace = D().GetTrace(D().GetTraceCount() - 1);
    }
    CDiagram& D() { return f.Diagram(0); }
    // A 2.5 ns line, one sweep.
    void Feed()
    {
        std::vector<double> x, re, im;
        for (int i = 1; i <= kPoints; ++i) {
            const double frequency = 1e7 * i;
            const std::complex<double> v = std::polar(1.0, -2 * M_PI * frequency * 2.5e-9);
            x.push_back(frequency);
            re.push_back(v.real());
            im.push_back(v.imag());
        }
        f.Channel->AddData(0, kPoints, x.data(), re.data(), im.data(), true);
    }
    const AxisModel& Bottom() { return *D().GetChartModel()->Axis(kBottomAxis); }
    std::string BarStart()
    {
        const auto& bars = f.View(0).LowerBarWidgets();
        return bars.empty() ? std::string() : bars.at(0)->Bar()->StimulusItems()[0].Text;
    }

    AreaFixture f{{900, 700}, DIAGRAM_PLUGINS_DIR};
    CTrace* trace = nullptr;
};

bool Has(const std::string& text, const std::string& part)
{
    return text.find(part) != std::string::npos;
}

TEST(TimeDomainAxisTest, BottomAxisLabelsTheTransformsRangeAndReturnsToTheSweep)
{
    // Low pass on 201 points at 10 MHz steps: -50 .. 50 ns; in distance the light's way there
    // and back on a reflection (7.49 m), one way on a transmission (14.99 m).
    struct {
        const char* channel;
        EStimulusType type;
        double limit; // the axis' end in the shown units
        const char* unit;
    } const cases[] = {{"S21", stTime, 50.0, "нс"},
                       {"S21", stDistance, 14.9896229, "м"},
                       {"S11", stDistance, 7.49481145, "м"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.channel) + (c.type == stTime ? " time" : " distance"));
        Display d(c.channel);
        ASSERT_NE(d.trace, nullptr);
        CTrace& t = *d.trace;
        auto* filter = dynamic_cast<CFltTimeDomain*>(t.GetFilter("TIME_DOMAIN"));
        ASSERT_NE(filter, nullptr);
        d.Feed();
        ASSERT_TRUE(d.D().GetMeasurementBarVisibility());
        ASSERT_FALSE(d.Bottom().LabelsVisible);
        const std::string sweepStart = d.BarStart();
        ASSERT_TRUE(Has(sweepStart, "10")) << sweepStart;

        filter->SetStimulusType(c.type);
        filter->SetEnabled(true, false);
        filter->UpdateFilter();
        EXPECT_TRUE(t.GetOwnHorizAxis());
        EXPECT_EQ(t.GetQuantity(dvtStimulus), c.type == stTime ? "s" : "m");
        EXPECT_FALSE(d.D().GetMeasurementBarVisibility());
        EXPECT_TRUE(d.Bottom().LabelsVisible);
        EXPECT_NEAR(d.Bottom().Min, -c.limit, 1e-6 * c.limit);
        EXPECT_NEAR(d.Bottom().Max, c.limit, 1e-6 * c.limit);
        EXPECT_EQ(d.Bottom().Title,
                  std::string(c.type == stTime ? "Время, " : "Расстояние, ") + c.unit);
        // The bar still shows the sweep, which its drag changes.
        EXPECT_EQ(d.BarStart(), sweepStart);

        filter->SetEnabled(false, false);
        filter->UpdateFilter();
        d.Feed();
        EXPECT_FALSE(t.GetOwnHorizAxis());
        EXPECT_EQ(t.GetQuantity(dvtStimulus), "Hz");
        EXPECT_TRUE(d.Bottom().LabelsVisible);
        EXPECT_NEAR(d.Bottom().Min, 10, 1e-9);
        EXPECT_NEAR(d.Bottom().Max, 2010, 1e-6);
        EXPECT_TRUE(Has(d.Bottom().Title, ", МГц")) << d.Bottom().Title;
        EXPECT_EQ(d.BarStart(), sweepStart);
    }
}

// The axis title names what the axis shows, also when the bar's hiding does not redraw the
// axis: the bar hidden beforehand, or a switch between time and distance while the filter is on.
TEST(TimeDomainAxisTest, AxisTitleNamesTimeOrDistanceWhateverTheBarDid)
{
    struct {
        const char* name;
        bool barHiddenFirst;
        EStimulusType first, then;
        const char* title;
    } const cases[] = {{"bar hidden, time", true, stTime, stTime, "Время, нс"},
                       {"bar hidden, distance", true, stDistance, stDistance, "Расстояние, м"},
                       {"time, then distance", false, stTime, stDistance, "Расстояние, м"},
                       {"distance, then time", false, stDistance, stTime, "Время, нс"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Display d("S21");
        ASSERT_NE(d.trace, nullptr);
        auto* filter = dynamic_cast<CFltTimeDomain*>(d.trace->GetFilter("TIME_DOMAIN"));
        ASSERT_NE(filter, nullptr);
        d.Feed();
        if (c.barHiddenFirst) {
            d.D().SetMeasurementBarVisibility(false);
            ASSERT_EQ(d.Bottom().Title, "Частота, МГц");
        }

        filter->SetStimulusType(c.first);
        filter->SetEnabled(true, false);
        filter->UpdateFilter();
        if (c.then != c.first) {
            filter->SetStimulusType(c.then);
            filter->UpdateFilter();
        }
        EXPECT_EQ(d.Bottom().Title, c.title);
        EXPECT_TRUE(d.Bottom().LabelsVisible);
    }
}

// A report box runs the event loop, in which a remote command may delete the trace whose filter
// is reporting: the trace and its filters outlive the block they are processing, then go.
TEST(TimeDomainAxisTest, TraceDeletedWhileItsFilterReportsGoesWhenProcessingReturns)
{
    Display d("S21");
    ASSERT_NE(d.trace, nullptr);
    auto* filter = dynamic_cast<CFltTimeDomain*>(d.trace->GetFilter("TIME_DOMAIN"));
    ASSERT_NE(filter, nullptr);
    filter->SetEnabled(true, false);
    filter->UpdateFilter();
    ASSERT_TRUE(filter->IsInComplexMode());

    // The box's answer deletes the trace, as the delete command served meanwhile does.
    struct DeletingBackend : Platform::ScriptedBackend {
        CDiagram* diagram = nullptr;
        int tracesAtReport = -1;
        Platform::MsgResult show(const Platform::MessageRequest& request) override
        {
            tracesAtReport = diagram->GetTraceCount();
            diagram->SelectTrace(0);
            diagram->DeleteSelectedTraces();
            return Platform::ScriptedBackend::show(request);
        }
    } backend;
    backend.diagram = &d.D();
    Platform::Dialogs::setBackend(&backend);
    // A follower of the channel after the trace: it still gets the block the trace left in.
    struct Follower : CMeasurementSubscriber {
        int points = 0, done = 0;
        void CallbackData(CMeasurement*, int, int count, double*, double*, double*) override
        {
            points += count;
        }
        void CallbackDataDone(CMeasurement*) override { ++done; }
    } follower;
    follower.AddMeasurement(d.f.Channel);

    // A scalar sweep in complex mode: the filter reports it.
    std::vector<double> x, y;
    for (int i = 1; i <= kPoints; ++i) {
        x.push_back(1e7 * i);
        y.push_back(1.0);
    }
    d.f.Channel->AddData(0, kPoints, x.data(), y.data(), nullptr, true);
    Platform::Dialogs::setBackend(&d.f.Ui.dialogs);

    ASSERT_EQ(backend.shown().size(), 1u);
    EXPECT_NE(backend.shown()[0].text.find("z!=NULL"), std::string::npos);
    EXPECT_EQ(backend.tracesAtReport, 1);
    EXPECT_EQ(d.D().GetTraceCount(), 0);
    EXPECT_EQ(follower.points, kPoints);
    EXPECT_EQ(follower.done, 1);
    // The channel goes on without the trace.
    d.Feed();
    EXPECT_EQ(d.D().GetTraceCount(), 0);
}

} // namespace
