// The accumulation filter: each mode over blocks with and without the extra response, the
// starts (switching on, a restart, a new point count, ResetData), the XML, the status line, and
// on real traces whose filters came from bin/diagram_plugins: sweeps in pieces and the memory
// trace remembered from it.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "DiagramKit/PropertiesList.h"
#include "FilterFixture.h"
#include "FltAccumulation.h"
#include "OrbelanCommon/XMLLibrary.h"
#include "OrbelanCommon/XmlDom.h"

namespace {

using namespace DiagramKit;
using namespace DiagramPluginsTest;

// What one block left in the arrays, and the block's "acc_data".
struct Out {
    // z stays empty when the block was fed without an extra response.
    std::vector<double> y, z;
    // Holds 1.0 when the filter declared the block as accumulated data, 0.0 when it left the
    // property as Block set it.
    double accumulated = 0.0;
};

// One block of the whole vector (offset 0) on new[] copies.
Out Block(CFltAccumulation& filter, const std::vector<double>& y, const std::vector<double>& z,
          bool restart = false)
{
    // Size and count are equal and the offset is 0, so the filter sees one complete sweep in a
    // single block. They are variables because ProcessDataEx takes them by reference.
    int size = static_cast<int>(y.size()), offset = 0, count = size;
    // The stimulus is zero-filled, as these tests look only at the responses. The arrays come from
    // new[] because the filter gets the pointers by reference; whatever they point to after the
    // call is read and then released with delete[].
    double* X = new double[y.size()]();
    double* Y = new double[y.size()];
    std::copy(y.begin(), y.end(), Y);
    // A null pointer stands for a block without an extra response.
    double* Z = nullptr;
    if (!z.empty()) {
        Z = new double[z.size()];
        std::copy(z.begin(), z.end(), Z);
    }
    // The property is preset to 0, so a 1 read back after the call can only have been written
    // during it.
    CPropertiesList properties;
    properties.SetDoubleProperty(kBlockAccumulatedData, 0.0);
    filter.ProcessDataEx(restart, size, offset, count, X, Y, Z, &properties);
    // The results are read through Y, Z and count as the call left them, not through the input
    // vectors.
    Out out;
    out.y.assign(Y, Y + count);
    if (Z)
        out.z.assign(Z, Z + count);
    out.accumulated = properties.GetDoubleProperty(kBlockAccumulatedData);
    delete[] X;
    delete[] Y;
    delete[] Z;
    return out;
}

// ---------------------------------------------------------------- modes

struct ModeCase {
    // Printed with a failing expectation to tell the table rows apart.
    const char* name;
    PLCore::eAccMode mode;
    // Response and extra response of each sweep at two points, and what the filter leaves.
    std::vector<std::vector<double>> y, z, wantY, wantZ;
    // Expected "acc_data" after each sweep of the case, the first included.
    double accumulated;
};

// Feeds the sweeps of a row one after another to one filter and compares the result after each, so
// both the first sweep and the later accumulation are covered.
TEST(AccumulationFilterTest, EachModeOverSweeps)
{
    // Deviation of 1 and 3: the mean is 2, the squared differences add up to 2, and dividing by n
    // - 1 = 1 gives variance 2, whose root is this value.
    const double r2 = std::sqrt(2.0);
    // At the first point the minimum sees 5, 3, 4 and holds 5, 3, 3, with the extra response 50,
    // 30, 30 following the held value. The variance of 1, 3, 5 is (4 + 0 + 4) / 2 = 4 and the
    // deviation 2, while the second point stays at 7 and so gives 0 throughout.
    const ModeCase cases[] = {
        {"minimum: the extra response of the held value stays with it",
         PLCore::amMinimum,
         {{5, 1}, {3, 2}, {4, 0}},
         {{50, 10}, {30, 20}, {40, 0}},
         {{5, 1}, {3, 1}, {3, 0}},
         {{50, 10}, {30, 10}, {30, 0}},
         1.0},
        {"maximum",
         PLCore::amMaximum,
         {{5, 1}, {3, 2}, {6, 0}},
         {{50, 10}, {30, 20}, {60, 0}},
         {{5, 1}, {5, 2}, {6, 2}},
         {{50, 10}, {50, 20}, {60, 20}},
         1.0},
        {"variance: 0 for one value; the extra response passes",
         PLCore::amVariance,
         {{1, 7}, {3, 7}, {5, 7}},
         {{50, 10}, {30, 20}, {40, 0}},
         {{0, 0}, {2, 0}, {4, 0}},
         {{50, 10}, {30, 20}, {40, 0}},
         1.0},
        {"deviation",
         PLCore::amDeviation,
         {{1, 7}, {3, 7}, {5, 7}},
         {{50, 10}, {30, 20}, {40, 0}},
         {{0, 0}, {r2, 0}, {2, 0}},
         {{50, 10}, {30, 20}, {40, 0}},
         1.0},
        {"average: factor 1, nothing changes and nothing is accumulated",
         PLCore::amAverage,
         {{1, 7}, {3, 8}},
         {{50, 10}, {30, 20}},
         {{1, 7}, {3, 8}},
         {{50, 10}, {30, 20}},
         0.0},
    };
    // A new filter for each row, so nothing held by one mode can reach the next.
    for (const ModeCase& c : cases) {
        CFltAccumulation filter;
        filter.SetMode(c.mode);
        filter.SetEnabled(true, false);
        EXPECT_EQ(filter.GetMode(), c.mode) << c.name;
        for (std::size_t k = 0; k < c.y.size(); ++k) {
            const Out out = Block(filter, c.y[k], c.z[k]);
            for (std::size_t i = 0; i < out.y.size(); ++i) {
                // The response is compared with a tolerance because the deviation takes a root;
                // the extra response is copied or passed on and has to match exactly.
                EXPECT_NEAR(out.y[i], c.wantY[k][i], 1e-12) << c.name << " sweep " << k;
                EXPECT_EQ(out.z[i], c.wantZ[k][i]) << c.name << " sweep " << k;
            }
            EXPECT_EQ(out.accumulated, c.accumulated) << c.name;
        }
    }
}

// The filter is never switched on. A running maximum over these two blocks would give 1 and 2, so
// getting 0 and 0 back shows that the first block was not held.
TEST(AccumulationFilterTest, OffPassesTheDataAndClaimsNothing)
{
    CFltAccumulation filter;
    filter.SetMode(PLCore::amMaximum);
    Block(filter, {1, 2}, {});
    const Out out = Block(filter, {0, 0}, {});
    EXPECT_EQ(out.y, (std::vector<double>{0, 0}));
    EXPECT_EQ(out.accumulated, 0.0);
}

// Each way to a start: the block after it is held unchanged.
TEST(AccumulationFilterTest, StartsAfresh)
{
    // The start is a plain function pointer, which the lambdas in the table convert to because
    // they capture nothing.
    struct StartCase {
        const char* name;
        void (*start)(CFltAccumulation&);
        // Its values lie below the 5 and 9 fed before, so a maximum left over from those blocks
        // would show.
        std::vector<double> next; // the block after the start
    };
    // The first row has an empty action: its block of three points after blocks of two is itself
    // the start.
    const StartCase cases[] = {
        {"a new point count", [](CFltAccumulation&) {}, {1, 1, 1}},
        {"ResetData", [](CFltAccumulation& f) { f.ResetData(false); }, {1, 1}},
        {"switched off and on",
         [](CFltAccumulation& f) {
             f.SetEnabled(false, false);
             f.SetEnabled(true, false);
         },
         {1, 1}},
        {"a mode", [](CFltAccumulation& f) { f.SetMode(PLCore::amMaximum); }, {1, 1}},
        {"a new measurement",
         [](CFltAccumulation& f) {
             // MeasurementChanged takes the flag by reference, so it needs a variable.
             bool changed = true;
             f.MeasurementChanged(changed, mpAll);
         },
         {1, 1}},
        {"a stimulus range",
         [](CFltAccumulation& f) {
             bool changed = true;
             f.MeasurementChanged(changed, mpStimulusRange);
         },
         {1, 1}},
    };
    // Before the start the held maximum is 9 at both points. The next block must come back as 1,
    // not 9. The block of zeros after it must again give 1, which shows that the filter is
    // accumulating from the new start and not just passing data through.
    for (const StartCase& c : cases) {
        CFltAccumulation filter;
        filter.SetMode(PLCore::amMaximum);
        filter.SetEnabled(true, false);
        Block(filter, {5, 5}, {});
        Block(filter, {9, 9}, {});
        c.start(filter);
        EXPECT_EQ(Block(filter, c.next, {}).y, c.next) << c.name;
        EXPECT_EQ(Block(filter, std::vector<double>(c.next.size(), 0.0), {}).y, c.next)
            << c.name << ": the start is held";
    }
    // The opposite check: events that must not start afresh. After 5 is held, a block of 1 still
    // comes back as 5.
    CFltAccumulation filter;
    filter.SetMode(PLCore::amMaximum);
    filter.SetEnabled(true, false);
    Block(filter, {5, 5}, {});
    bool changed = true;
    filter.MeasurementChanged(changed, mpName);
    EXPECT_EQ(Block(filter, {1, 1}, {}).y, (std::vector<double>{5, 5})) << "a new name";
    // The same holds for a block that carries the restart flag; were it a start, each new sweep
    // would wipe the accumulation.
    EXPECT_EQ(Block(filter, {1, 1}, {}, true).y, (std::vector<double>{5, 5}))
        << "the restart flag of a sweep's first block";
}

// The rejected mode leaves the minimum in place. Had the accumulation gone on, the block of 4
// would come back as the held 1; getting 4 back shows the start.
TEST(AccumulationFilterTest, ModeOutsideTheTableIsIgnoredAndStillStarts)
{
    CFltAccumulation filter;
    filter.SetMode(PLCore::amMinimum);
    filter.SetEnabled(true, false);
    Block(filter, {1, 1}, {});
    filter.SetMode(static_cast<PLCore::eAccMode>(7));
    EXPECT_EQ(filter.GetMode(), PLCore::amMinimum);
    EXPECT_EQ(Block(filter, {4, 4}, {}).y, (std::vector<double>{4, 4}));
}

// ---------------------------------------------------------------- XML, status, Assign

TEST(AccumulationFilterTest, XmlStatusAndAssign)
{
    PLCore::CXmlDom doc;
    PLCore::CXmlNode root = PLCore::AddElement(doc.DocumentNode(), "t");
    // Settings of a newly built filter: mode 1, off, and therefore an empty status line.
    CFltAccumulation fresh;
    EXPECT_EQ(fresh.GetMode(), PLCore::amMaximum);
    EXPECT_FALSE(fresh.GetEnabled());
    EXPECT_STREQ(fresh.GetStatusLine(), "");

    struct StatusCase {
        PLCore::eAccMode mode;
        const char* status;
    };
    // Each row goes through the status line, a write and read of the XML, and Assign, so a mode
    // has to survive each of these ways.
    for (const StatusCase& c : {StatusCase{PLCore::amMinimum, "Нак Мин"},
                                StatusCase{PLCore::amMaximum, "Нак Макс"},
                                StatusCase{PLCore::amAverage, "Нак Сред"},
                                StatusCase{PLCore::amVariance, "Нак Дисп"},
                                StatusCase{PLCore::amDeviation, "Нак СКО"}}) {
        CFltAccumulation filter;
        // Switched on before the mode is chosen, the reverse of the tests above: the status line
        // has to follow a mode set while the filter is already on.
        filter.SetEnabled(true, false);
        filter.SetMode(c.mode);
        EXPECT_STREQ(filter.GetStatusLine(), c.status);
        // Each row gets its own element below the shared root and keeps the handle, so elements of
        // the same name do not get mixed up.
        PLCore::CXmlNode element = PLCore::AddElement(root, "filter");
        filter.Serialize(element, nullptr);
        EXPECT_EQ(element.GetAttribute("enabled").value_or(""), "true");
        // The mode is stored as the number of the enumerator, not as its short name.
        EXPECT_EQ(element.GetAttribute("mode").value_or(""), std::to_string(c.mode));
        CFltAccumulation back;
        back.Deserialize(element, nullptr);
        EXPECT_TRUE(back.GetEnabled()) << c.status;
        EXPECT_EQ(back.GetMode(), c.mode) << c.status;
        EXPECT_STREQ(back.GetStatusLine(), c.status);
        CFltAccumulation copy;
        copy.Assign(&filter);
        EXPECT_TRUE(copy.GetEnabled());
        EXPECT_EQ(copy.GetMode(), c.mode);
        // Switching off has to clear the status line by itself; UpdateFilter is not called here.
        filter.SetEnabled(false, false);
        EXPECT_STREQ(filter.GetStatusLine(), "");
    }

    // A null pointer for an attribute means that it is not written to the element.
    struct LoadCase {
        const char* enabled;
        const char* mode;
        bool wantEnabled;
        PLCore::eAccMode wantMode;
    };
    // The first row shows that the mode is loaded even for a filter that is off. 9 and -1 lie on
    // either side of 0..4 and give mode 1, without touching the enabled state.
    for (const LoadCase& c : {LoadCase{"false", "0", false, PLCore::amMinimum},
                              LoadCase{"true", "9", true, PLCore::amMaximum},
                              LoadCase{"true", "-1", true, PLCore::amMaximum},
                              LoadCase{nullptr, nullptr, false, PLCore::amMaximum}}) {
        PLCore::CXmlNode element = PLCore::AddElement(root, "filter");
        if (c.enabled)
            PLCore::AddAttribute(element, "enabled", c.enabled);
        if (c.mode)
            PLCore::AddAttribute(element, "mode", c.mode);
        CFltAccumulation filter;
        // Preset to a mode that no row expects, so a Deserialize that left the mode alone would
        // fail.
        filter.SetMode(PLCore::amDeviation);
        filter.Deserialize(element, nullptr);
        EXPECT_EQ(filter.GetEnabled(), c.wantEnabled) << (c.mode ? c.mode : "none");
        EXPECT_EQ(filter.GetMode(), c.wantMode) << (c.mode ? c.mode : "none");
    }
    // A null element must reset a filter already in use, not leave its settings: it was on with
    // mode 4 and ends off with mode 1.
    CFltAccumulation loaded;
    loaded.SetEnabled(true, false);
    loaded.SetMode(PLCore::amDeviation);
    loaded.Deserialize(PLCore::CXmlNode(), nullptr);
    EXPECT_FALSE(loaded.GetEnabled());
    EXPECT_EQ(loaded.GetMode(), PLCore::amMaximum);
}

// ---------------------------------------------------------------- real traces

Sweep Level(int n, double level)
{
    // The stimulus rises from 1e7 in steps of 1e6. The response repeats level, level + 1, level +
    // 2, so neighbouring points differ, yet the point-by-point maximum of several such sweeps is
    // simply the sweep with the highest level.
    Sweep s;
    for (int i = 0; i < n; ++i) {
        s.x.push_back(1e7 + 1e6 * i);
        s.y.push_back(level + (i % 3));
    }
    return s;
}

// The response that a trace must show when it holds the sweep of this level.
std::vector<double> Plus(int n, double level)
{
    return Level(n, level).y;
}

// Runs the filter inside a trace, where the stored sweep, the replay and the copying into a memory
// trace come into play. The steps build on one another: each relies on the sweep and the maximum
// left by the one before.
TEST(AccumulationTraceTest, SweepsInPiecesAndAMemoryTraceOfTheAccumulatedValues)
{
    FilterFixture f("ACCUMULATION");
    f.SetResponse("dBm", 50);
    CTraceData& trace = f.AddDataTrace();
    // The trace hands out its own filter, cast to the concrete class; the assertion below guards
    // the calls through this pointer.
    auto* filter = FilterFixture::FilterOf<CFltAccumulation>(trace, "ACCUMULATION");
    ASSERT_NE(filter, nullptr);
    filter->SetMode(PLCore::amMaximum);
    filter->SetEnabled(true, false);
    // The highest sweep is the middle one, so neither the first nor the last sweep alone could
    // give the expected -10.
    for (double level : {-20.0, -10.0, -30.0})
        f.Feed(Level(50, level), 7);
    EXPECT_EQ(FilterFixture::ShownValues(trace).y, Plus(50, -10.0));
    EXPECT_TRUE(trace.HasAccumulatedData());
    // The memory trace must take the held -10 and not the -30 of the last sweep.
    CTraceStatic& memory = f.AddMemoryTrace(&trace);
    EXPECT_EQ(FilterFixture::ShownValues(memory).y, Plus(50, -10.0));

    // ResetData(true): the stored last sweep is the new start at once.
    filter->ResetData(true);
    // No sweep was fed since the reset, so -30 can only come from the trace's stored last sweep,
    // which the filter had not overwritten with the held maximum.
    EXPECT_EQ(FilterFixture::ShownValues(trace).y, Plus(50, -30.0));
    // -40 is below the new start, so the trace must go on showing -30.
    f.Feed(Level(50, -40.0), 7);
    EXPECT_EQ(FilterFixture::ShownValues(trace).y, Plus(50, -30.0));

    // A new point count starts afresh.
    f.SetResponse("dBm", 20);
    // -50 is below what was held at 50 points; seeing it shows that nothing was carried over. The
    // sweep of -60 after it shows that holding works at the new length too.
    f.Feed(Level(20, -50.0), 7);
    EXPECT_EQ(FilterFixture::ShownValues(trace).y, Plus(20, -50.0));
    f.Feed(Level(20, -60.0), 7);
    EXPECT_EQ(FilterFixture::ShownValues(trace).y, Plus(20, -50.0));

    // Switched off: the last sweep as it came, and a memory trace of the raw data.
    filter->SetEnabled(false, false);
    // The call makes the trace replay its stored sweep through the filter, now off, so the raw -60
    // appears without feeding anything.
    filter->UpdateFilter();
    EXPECT_EQ(FilterFixture::ShownValues(trace).y, Plus(20, -60.0));
    EXPECT_FALSE(trace.HasAccumulatedData());
    // None of the steps above may have raised an assertion.
    EXPECT_TRUE(f.asserts.Expressions().empty());
}

} // namespace
