// The processing of a trace's blocks: the source ring, the dynamic filters, the series, the
// static filters and markers, the replay, and the measuring trace's hand-over.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "DiagramKit/Markers.h"
#include "DiagramKit/Measurement.h"
#include "DiagramKit/TraceData.h"
#include "DiagramKitTestSupport/FakeDiagram.h"
#include "DiagramKitTestSupport/FakePlugins.h"
#include "TestSupport/AssertCapture.h"
#include "TestSupport/ScriptedUi.h"

namespace {

using namespace DiagramKit;
using namespace DiagramKitTest;

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

// Hands one block to the trace as the data trace does (new[] arrays, released afterwards).
void Block(CTrace& trace, int size, int offset, const std::vector<double>& x,
           const std::vector<double>& y, const std::vector<double>* z = nullptr,
           bool restart = false)
{
    HandBlock(trace, restart, size, offset, x, y, z);
}

std::vector<double> Ys(const CTrace& trace)
{
    const SeriesData& s = trace.GetSeries();
    std::vector<double> ys;
    for (std::size_t i = 0; i < s.Count(); ++i)
        ys.push_back(s.Null[i] ? kNaN : s.Y[i]);
    return ys;
}

MATCHER_P(SameValues, expected, "")
{
    if (arg.size() != expected.size())
        return false;
    for (std::size_t i = 0; i < arg.size(); ++i)
        if (!(std::isnan(arg[i]) && std::isnan(expected[i])) && arg[i] != expected[i])
            return false;
    return true;
}

// On its first block it sets the block's extra response fraction to 3 and then has its trace
// replay the ring (as a filter does that switches itself off); the replay's blocks set nothing.
class ReplayingFilter : public CDynamicFilter {
public:
    void ProcessDataEx(bool&, int&, int&, int&, double*&, double*&, double*&,
                       IPropertiesList* properties) override
    {
        if (m_replayed)
            return;
        m_replayed = true;
        properties->SetDoubleProperty(kBlockExtraResponseFraction, 3.0);
        FilterParametersUpdated(true);
    }

private:
    bool m_replayed = false;
};

// A diagram with the test filters as in-process libraries, a recording markers manager and
// a trace of the given type in it with the included filters.
struct Pipeline {
    explicit Pipeline(const char* included, const char* type = "Measuring")
        : markers(nullptr)
    {
        loader.Add("Flt1.so", DIAGRAMKIT_FAKE_LIBRARY(DoublingFilter, "QUANTITY", "FILTER_DYNAMIC"));
        loader.Add("Flt2.so", DIAGRAMKIT_FAKE_LIBRARY(StaticTestFilter, "STATISTICS", "FILTER_STATIC"));
        loader.Add("Flt3.so", DIAGRAMKIT_FAKE_LIBRARY(HoldBackFilter, "GATING", "FILTER_DYNAMIC"));
        loader.Add("Flt4.so", DIAGRAMKIT_FAKE_LIBRARY(ThrowingFilter, "TIME_DOMAIN", "FILTER_DYNAMIC"));
        loader.Add("Flt5.so", DIAGRAMKIT_FAKE_LIBRARY(ReplayingFilter, "SMOOTHING", "FILTER_DYNAMIC"));
        factory = std::make_unique<CModulesFactory>("FILTER", loader.folder.path().c_str(),
                                                    "/Flt*.so");
        diagram.filterFactory = factory.get();
        diagram.includedFilters = included;
        diagram.markers = &markers;
        g_filterJournal = &journal;
        trace = std::make_unique<TestTrace>(&diagram, type);
        trace->SetDiagram(&diagram);
        trace->SetSweepEndedHandler([this] { ++sweepsEnded; });
        journal.clear();
    }
    ~Pipeline()
    {
        trace.reset();
        g_filterJournal = nullptr;
    }
    std::vector<std::string> Processed() const
    {
        std::vector<std::string> lines;
        for (const std::string& line : journal)
            if (line.rfind("process", 0) == 0)
                lines.push_back(line);
        return lines;
    }

    FakePluginLoader loader;
    std::unique_ptr<CModulesFactory> factory;
    FakeDiagram diagram;
    CRecordingMarkersManager markers;
    std::vector<std::string> journal;
    std::unique_ptr<TestTrace> trace;
    int sweepsEnded = 0;
};

TEST(PipelineTest, FirstBlockRestartsAndBlocksThatDoNotContinueRestartExceptForMath)
{
    const struct {
        const char* type;
        bool secondRestarts;
    } cases[] = {{"Measuring", true}, {"Memory", true}, {"Math", false}};
    for (const auto& c : cases) {
        Pipeline p("STATISTICS", c.type);
        Block(*p.trace, 6, 0, {1, 2}, {10, 20});
        Block(*p.trace, 6, 4, {5, 6}, {50, 60}); // expected at 2
        const std::vector<std::string> expected{
            "process 1 6 0 2", std::string("process ") + (c.secondRestarts ? "1" : "0") + " 6 4 2"};
        EXPECT_EQ(p.Processed(), expected) << c.type;
        if (c.secondRestarts)
            EXPECT_THAT(Ys(*p.trace), SameValues(std::vector<double>{kNaN, kNaN, kNaN, kNaN, 50, 60}));
        else
            EXPECT_THAT(Ys(*p.trace), SameValues(std::vector<double>{10, 20, 50, 60}));
    }
}

TEST(PipelineTest, PaddingNullsAndKeptExtraResponse)
{
    Pipeline p("");
    const std::vector<double> z{7, 8};
    Block(*p.trace, 6, 3, {4, 5}, {40, 50}, &z);
    EXPECT_THAT(Ys(*p.trace), SameValues(std::vector<double>{kNaN, kNaN, kNaN, 40, 50}));
    // A NaN response is a null point; a block without z keeps the stored z.
    Block(*p.trace, 6, 5, {6}, {kNaN});
    EXPECT_THAT(Ys(*p.trace), SameValues(std::vector<double>{kNaN, kNaN, kNaN, 40, 50, kNaN}));
    Block(*p.trace, 6, 0, {1, 2}, {10, 20});
    Block(*p.trace, 6, 2, {3, 4}, {30, 41});
    EXPECT_EQ(p.trace->SrcValue(dvtExtraResponse, 3), 7.0);
    EXPECT_EQ(p.trace->SrcValue(dvtResponse, 3), 41.0);
}

// Overwriting a sweep: a NaN response keeps the point it meets, in the copied line path and in
// the point-by-point path of the other kinds.
TEST(PipelineTest, OverwriteKeepsThePointWhereTheResponseIsNaN)
{
    for (const ECoorSystemType kind : {cstLinear, cstSmith}) {
        Pipeline p("");
        p.trace->SetCoorSystemType(kind);
        Block(*p.trace, 5, 0, {1, 2, 3, 4, 5}, {10, 20, 30, 40, 50});
        Block(*p.trace, 5, 0, {1, 2, 3, 4, 5}, {11, kNaN, 31, 41, 51});
        Block(*p.trace, 5, 0, {1, 2, 3, 4, 5}, {12, 22, 32, 42, 52});
        Block(*p.trace, 5, 0, {1, 2, 3, 4, 5}, {13, kNaN, 33, kNaN, 53});
        std::vector<double> values;
        for (unsigned i = 0; i < p.trace->Count(); ++i)
            values.push_back(p.trace->Value(dvtResponse, i, false));
        EXPECT_THAT(values, SameValues(std::vector<double>{13, 22, 33, 42, 53})) << kind;
    }
}

// The block write of every coordinate system gives the series that point by point calls
// (AddNull, AddPoint, SetPoint) give: padding, appended points and nulls, overwritten points,
// blocks with and without null points and an extra response, blocks that overwrite and append
// at once (a math trace continues at any offset), on a plain and on a zero-span range.
TEST(PipelineTest, BlockWriteEqualsPointByPointWrite)
{
    struct SBlock {
        int offset;
        std::vector<double> x, y;
        std::vector<double> z; // empty: no extra response
        bool restart = false;
    };
    const std::vector<SBlock> blocks{
        {2, {3, 4, 5}, {30, 40, 50}, {0.3, 0.4, 0.5}},
        {5, {6, 7, 8}, {60, kNaN, 80}, {}},
        {0, {1, 2, 3, 4, 5, 6, 7, 8}, {11, kNaN, 31, 41, kNaN, 61, 71, 81}, {}},
        {0, {1, 2, 3, 4}, {12, 22, 32, 42}, {0.12, 0.22, 0.32, 0.42}},
        {4, {5, 6, 7, 8}, {52, 62, 72, 82}, {}},
        {0, {1, 2, 3, 4, 5}, {13, 23, 33, 43, 53}, {}, true},
        {0, {1, 2, 3, 4, 5}, {14, 24, 34, 44, 54}, {0.14, 0.24, 0.34, 0.44, 0.54}, true},
    };
    // A math trace continues at any offset: these overwrite two points and append the rest.
    const std::vector<SBlock> mathBlocks{
        {3, {4, 5, 6, 7, 8}, {45, 55, 65, 75, 85}, {}},
        {0, {1, 2, 3, 4, 5}, {16, 26, 36, 46, 56}, {}, true},
        {3, {4, 5, 6, 7, 8}, {47, kNaN, 67, kNaN, 87}, {0.47, 0.57, 0.67, 0.77, 0.87}},
    };
    constexpr int kSize = 8;
    const struct {
        ECoorSystemType system;
        bool zeroSpan;
    } cases[] = {{cstLinear, false},      {cstLinear, true}, {cstLogarithmic, true},
                 {cstSmith, false},       {cstSmith, true},  {cstPoints, false},
                 {cstLogarithmic, false}};
    const auto same = [](const std::vector<double>& a, const std::vector<double>& b) {
        return testing::Value(a, SameValues(b));
    };
    for (const char* type : {"Measuring", "Math"}) {
        std::vector<SBlock> sequence = blocks;
        if (std::string(type) == "Math")
            sequence.insert(sequence.end(), mathBlocks.begin(), mathBlocks.end());
        for (const auto& c : cases) {
            Pipeline byBlocks("", type);
            Pipeline byPoints("", type);
            for (Pipeline* p : {&byBlocks, &byPoints}) {
                p->trace->SetCoorSystemType(c.system);
                if (c.zeroSpan)
                    p->trace->SetStimulusRange(5e9, 5e9);
            }
            // The ring's size (and a zero span's step) without points, then point by point.
            Block(*byPoints.trace, kSize, 0, {}, {});
            for (std::size_t b = 0; b < sequence.size(); ++b) {
                const SBlock& block = sequence[b];
                Block(*byBlocks.trace, kSize, block.offset, block.x, block.y,
                      block.z.empty() ? nullptr : &block.z, block.restart);
                CTrace& t = *byPoints.trace;
                if (block.restart)
                    Block(t, kSize, 0, {}, {}, nullptr, true);
                while (static_cast<int>(t.Count()) < block.offset)
                    t.AddNull();
                for (std::size_t i = 0; i < block.x.size(); ++i) {
                    const int index = block.offset + static_cast<int>(i);
                    const double z = block.z.empty() ? kNaN : block.z[i];
                    if (index < static_cast<int>(t.Count()))
                        t.SetPoint(index, block.x[i], block.y[i], z);
                    else if (std::isnan(block.y[i]))
                        t.AddNull();
                    else
                        t.AddPoint(block.x[i], block.y[i], z);
                }
                const SeriesData& got = byBlocks.trace->GetSeries();
                const SeriesData& want = t.GetSeries();
                const std::string name = std::string(type) + " system " +
                                         std::to_string(c.system) + " zero span " +
                                         std::to_string(c.zeroSpan) + " block " +
                                         std::to_string(b);
                EXPECT_TRUE(same(got.X, want.X)) << name;
                EXPECT_TRUE(same(got.Y, want.Y)) << name;
                EXPECT_TRUE(same(got.Z, want.Z)) << name;
                EXPECT_EQ(got.Null, want.Null) << name;
                EXPECT_TRUE(same(got.Stimuli, want.Stimuli)) << name;
            }
        }
    }
}

// A replay that a filter starts inside a block has properties of its own: the block it
// interrupted still reads what its filters wrote.
TEST(PipelineTest, ReplayInsideABlockLeavesTheBlocksProperties)
{
    Pipeline p("SMOOTHING");
    Block(*p.trace, 3, 0, {1, 2, 3}, {10, 20, 30});
    EXPECT_EQ(p.trace->GetFractionSize(dvtExtraResponse), 3);
    EXPECT_THAT(Ys(*p.trace), SameValues(std::vector<double>{10, 20, 30}));
    // The next block's list starts empty again: the trace's starting value.
    Block(*p.trace, 3, 0, {1, 2, 3}, {11, 21, 31});
    EXPECT_EQ(p.trace->GetFractionSize(dvtExtraResponse), 6);
}

TEST(PipelineTest, HoldBackLeavesTheSeriesAndEndsNoSweep)
{
    Pipeline p("STATISTICS");
    Block(*p.trace, 2, 0, {1, 2}, {10, 20});
    EXPECT_EQ(p.sweepsEnded, 1);

    Pipeline held("GATING|STATISTICS");
    Block(*held.trace, 2, 0, {1, 2}, {10, 20});
    EXPECT_EQ(held.trace->Count(), 0u);
    EXPECT_EQ(held.sweepsEnded, 0);
    EXPECT_EQ(held.Processed(), std::vector<std::string>{"process 1 2 0 0"});
    // The source ring has the block all the same.
    EXPECT_EQ(held.trace->SrcValue(dvtResponse, 1), 20.0);
}

TEST(PipelineTest, SweepEndedOncePerSweepAndMarkersUpdated)
{
    Pipeline p("");
    for (int sweep = 0; sweep < 3; ++sweep) {
        Block(*p.trace, 4, 0, {1, 2}, {10, 20});
        Block(*p.trace, 4, 2, {3, 4}, {30, 40});
    }
    EXPECT_EQ(p.sweepsEnded, 3);
    int updates = 0, stats = 0;
    for (const auto& call : p.markers.Calls()) {
        updates += call.name == "Update";
        stats += call.name == "UpdateStat";
    }
    EXPECT_EQ(updates, 6);
    EXPECT_EQ(stats, 3);
}

TEST(PipelineTest, ReplayOfAWrappedRingInOrderThroughTheFilters)
{
    Pipeline p("QUANTITY|STATISTICS");
    Block(*p.trace, 4, 2, {3, 4}, {30, 40}); // the sweep starts at 2
    Block(*p.trace, 4, 0, {1, 2}, {10, 20});
    EXPECT_THAT(Ys(*p.trace), SameValues(std::vector<double>{20, 40, 60, 80}));
    p.journal.clear();
    p.trace->FilterParametersUpdated(true);
    EXPECT_EQ(p.Processed(), (std::vector<std::string>{"process 1 4 2 2", "process 0 4 0 2"}));
    EXPECT_THAT(Ys(*p.trace), SameValues(std::vector<double>{20, 40, 60, 80}));

    // Without reprocessing the series is emptied and the source kept for a later replay.
    p.trace->FilterParametersUpdated(false);
    EXPECT_EQ(p.trace->Count(), 0u);
    EXPECT_EQ(p.trace->SrcSize(), 4u);
    p.trace->FilterParametersUpdated(true);
    EXPECT_THAT(Ys(*p.trace), SameValues(std::vector<double>{20, 40, 60, 80}));
}

TEST(PipelineTest, OnePointSwitchesToTheReadOutAndBack)
{
    Pipeline p("");
    p.trace->SetCoorSystemType(cstSmith);
    Block(*p.trace, 1, 0, {1}, {10});
    EXPECT_EQ(p.trace->GetCoorSystemType(), cstDigital);
    Block(*p.trace, 3, 0, {1, 2, 3}, {10, 20, 30});
    EXPECT_EQ(p.trace->GetCoorSystemType(), cstSmith);
    EXPECT_EQ(p.diagram.Calls("UpdatePropPages"), 2);
}

TEST(PipelineTest, ThrowingFilterIsReportedOncePerBlockAndTheOthersRun)
{
    ScriptedUi ui;
    Pipeline p("TIME_DOMAIN|QUANTITY");
    Block(*p.trace, 2, 0, {1, 2}, {10, 20});
    Block(*p.trace, 2, 0, {1, 2}, {11, 21});
    EXPECT_THAT(Ys(*p.trace), SameValues(std::vector<double>{22, 42}));
    const auto boxes = ui.Messages();
    ASSERT_EQ(boxes.size(), 2u);
    EXPECT_EQ(boxes[0].caption, "Ошибка");
    EXPECT_EQ(boxes[0].text, "Исключение в функции ProcessDataEx фильтр "
                             "\"DiagramKitTest::ThrowingFilter\":\r\nbroken block");
}

// A block that would run past the ring is reported, then cut at the ring's end; one that
// starts outside it is dropped. Under AddressSanitizer an overrun fails the test.
TEST(PipelineTest, BlocksPastTheRingAreCut)
{
    AssertCapture asserts;
    Pipeline p("STATISTICS");
    Block(*p.trace, 4, 2, {3, 4, 5, 6, 7}, {30, 40, 50, 60, 70});
    EXPECT_EQ(asserts.Expressions(), std::vector<std::string>{"Cnt + Offset <= Size"});
    EXPECT_EQ(p.trace->SrcSize(), 4u);
    EXPECT_EQ(p.trace->SrcValue(dvtResponse, 3), 40.0);
    EXPECT_THAT(Ys(*p.trace), SameValues(std::vector<double>{kNaN, kNaN, 30, 40}));
    EXPECT_EQ(p.Processed(), std::vector<std::string>{"process 1 4 2 2"});

    const struct {
        int offset;
        int count;
    } dropped[] = {{-1, 2}, {4, 1}, {9, 0}};
    for (const auto& d : dropped) {
        p.journal.clear();
        bool restart = false;
        int size = 4, offset = d.offset, count = d.count;
        double* x = new double[2]{1, 2};
        double* y = new double[2]{1, 2};
        double* z = nullptr;
        p.trace->ProcessData(restart, size, offset, count, x, y, z);
        delete[] x;
        delete[] y;
        EXPECT_TRUE(p.Processed().empty()) << d.offset;
    }
    bool restart = false;
    int size = 4, offset = 0, count = -3;
    double *x = nullptr, *y = nullptr, *z = nullptr;
    p.trace->ProcessData(restart, size, offset, count, x, y, z);
    EXPECT_EQ(p.trace->SrcSize(), 4u);
}

// More points received than the ring holds (a math trace continues at any offset): the replay
// sends the ring from its oldest point, then its first points once more, never past its end.
TEST(PipelineTest, ReplayStaysInsideTheRing)
{
    AssertCapture asserts;
    Pipeline p("QUANTITY|STATISTICS", "Math");
    Block(*p.trace, 4, 2, {3, 4}, {30, 40});
    Block(*p.trace, 4, 0, {1}, {10});
    Block(*p.trace, 4, 0, {1, 2, 3, 4}, {11, 21, 31, 41});
    p.journal.clear();
    p.trace->FilterParametersUpdated(true);
    EXPECT_EQ(p.Processed(), (std::vector<std::string>{"process 1 4 2 2", "process 0 4 0 4"}));
    EXPECT_THAT(Ys(*p.trace), SameValues(std::vector<double>{22, 42, 62, 82}));
    EXPECT_TRUE(asserts.Expressions().empty());
}

TEST(PipelineTest, DataTraceScalesXAndClearsOnANewSweep)
{
    AssertCapture asserts;
    FakeDiagram diagram;
    CMeasurement channel;
    channel.SetStimulusQuantity("GHz");
    channel.SetPointsCount(2);
    channel.SetStimulusRange(1, 2, true);
    diagram.firstMeasurement = &channel;
    CTraceData trace(&diagram);
    EXPECT_EQ(trace.GetTraceType(), "Measuring");
    EXPECT_EQ(trace.GetName(), "Трс1");
    double x[] = {1.5, 2};
    double y[] = {-3, -4};
    channel.AddData(0, 2, x, y, nullptr, false);
    ASSERT_EQ(trace.SrcSize(), 2u);
    EXPECT_EQ(trace.SrcValue(dvtStimulus, 0), 1.5e9);
    EXPECT_EQ(trace.GetSeries().Y[1], -4.0);
    channel.AddData(0, 1, x, y, nullptr, true); // a new sweep empties the trace first
    EXPECT_EQ(trace.Count(), 1u);

    EXPECT_FALSE(trace.IsFixedRef());
    channel.SetParameter("reference_level", "-10");
    EXPECT_TRUE(trace.IsFixedRef());
    channel.SetParameter("reference_level", "");
    EXPECT_FALSE(trace.IsFixedRef());

    CTraceData named(&diagram);
    EXPECT_EQ(named.GetName(), "Трс2");
}

} // namespace
