// The quantity filter as the display runs it: the library loaded from bin/diagram_plugins by
// the trace's filter factory, real channels and traces, blocks through CMeasurement::AddData.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <numbers>
#include <string>
#include <vector>


#include "DiagramKit/PropertiesList.h"
#include "FilterFixture.h"
#include "FltQuantity.h"
#include "OrbelanCommon/Units.h"
#include "OrbelanCommon/XMLLibrary.h"
#include "OrbelanCommon/XmlDom.h"
#include "TestSupport/XmlLint.h"

namespace {

using namespace DiagramKit;
using namespace DiagramPluginsTest;

// Multiplying by this turns degrees into radians and dividing by it goes the other way, as the
// expected phase atan2(4, 3) / kRad of the component table does.
constexpr double kRad = std::numbers::pi / 180.0;
const double kNaN = std::nan("");
// The factory of these suites loads this library alone.
constexpr const char* kQuantityOnly = "/FltQuantity.so";

// The 1-based row of the conversion table from source to destination.
int Row(const char* source, const char* destination)
{
    // The table is read with indices from 0, but a mode is the index plus 1, because mode 0 means
    // no conversion. Code that goes back from a mode to the table, such as GetModeSrc(row - 1),
    // has to take the 1 off again.
    for (int i = 0; i < PLCore::GetModeCount(); ++i)
        if (PLCore::GetModeSrc(i) == source && PLCore::GetModeDst(i) == destination)
            return i + 1;
    // The failure is not fatal and the caller goes on with 0, which is the valid mode "no
    // conversion". A misspelt unit therefore fails here first, and later checks of the same test
    // may fail as a consequence.
    ADD_FAILURE() << "no row " << source << " -> " << destination;
    return 0;
}

// Complex points of the given magnitudes and phases in degrees (NaN phase: a NaN point).
Sweep Polar(const std::vector<double>& magnitude, const std::vector<double>& degrees,
            double start = 1e7, double step = 1e6)
{
    // The length comes from the phases, so there must be at least as many magnitudes. A NaN phase
    // makes both sine and cosine NaN, and so both components, even at magnitude 0.
    Sweep s;
    for (std::size_t i = 0; i < degrees.size(); ++i) {
        s.x.push_back(start + step * static_cast<double>(i));
        s.y.push_back(magnitude[i] * std::cos(degrees[i] * kRad));
        s.z.push_back(magnitude[i] * std::sin(degrees[i] * kRad));
    }
    return s;
}

Sweep Scalar(const std::vector<double>& values, double start = 1e7, double step = 1e6)
{
    // The extra response z stays empty, unlike in Polar. Scalar sources are fed this way, and so
    // is a complex mode that is meant to miss its second component.
    Sweep s;
    for (std::size_t i = 0; i < values.size(); ++i) {
        s.x.push_back(start + step * static_cast<double>(i));
        s.y.push_back(values[i]);
    }
    return s;
}

CFltQuantity* Q(TraceInterface& trace)
{
    return FilterFixture::FilterOf<CFltQuantity>(trace, "QUANTITY");
}

// A filter element as a profile holds it.
PLCore::CXmlNode FilterElement(PLCore::CXmlDom& doc, const char* enabled, const char* units)
{
    PLCore::CXmlNode filter = PLCore::AddElement(doc.DocumentNode(), "filter");
    filter.SetAttribute("type", "QUANTITY");
    filter.SetAttribute("enabled", enabled);
    // A null units pointer leaves the attribute out altogether instead of writing an empty one.
    // The disabled profile is built like that, with enabled="false" and no units.
    if (units)
        filter.SetAttribute("units", units);
    return filter;
}

// A memory trace with a source of the test's choice.
class SourcedMemoryTrace : public CTraceStatic {
public:
    // The source is only pointed to, never owned, so the trace passed in has to outlive its use
    // here. The member is public so that a test can change or clear the source on a living trace.
    SourcedMemoryTrace(ITraceHost* diagram, TraceInterface* from)
        : CTraceStatic(diagram), source(from)
    {
    }
    TraceInterface* GetSource() override { return source; }
    TraceInterface* source;
};

// Tests over one fixture; the tables (QuantityTableTest) make one fixture per case.
class QuantityTest : public ::testing::Test {
protected:
    // A measuring trace of the channel with the response quantity and sweep length.
    CTraceData& DataTrace(const char* response, int points)
    {
        // The channel gets its quantity before the trace is made. The filter then knows its source
        // at the trace's first measurement notice and has already picked a mode when the caller
        // gets the trace back, for example "dBm" for "mW".
        f.SetResponse(response, points);
        return f.AddDataTrace();
    }

    // The third argument limits the factory to this one library. The table tests leave it out and
    // build a fixture for each case, so no trace or filter state passes from one case to the next.
    FilterFixture f{"QUANTITY", DIAGRAM_PLUGINS_DIR, kQuantityOnly};
};

// ---------------------------------------------------------------- loading and modes

TEST_F(QuantityTest, TheFactoryLoadsTheLibraryAndTheTraceGetsItsFilter)
{
    // The folder holds the other filter libraries too; the trace takes only "QUANTITY".
    int found = -1;
    // The position in the factory's list depends on what else is loaded, so the entry is found by
    // name and its index is then used to ask for the type.
    for (int i = 0; i < f.factory.Count(); ++i)
        if (f.factory.GetName(i) == "QUANTITY")
            found = i;
    ASSERT_GE(found, 0);
    EXPECT_EQ(f.factory.GetType(found), "FILTER_DYNAMIC");
    CTraceData& trace = DataTrace("Cmplx", 3);
    ASSERT_EQ(trace.GetFilterCount(), 1u);
    ASSERT_NE(Q(trace), nullptr);
    // A new complex trace picked "CMag(dB)" on its first MeasurementChanged.
    EXPECT_EQ(Q(trace)->GetMode(), Row("Cmplx", "CMag(dB)"));
    EXPECT_STREQ(Q(trace)->GetStatusLine(), PLCore::GetDescriptionString("CMag(dB)").c_str());
    EXPECT_TRUE(f.asserts.Expressions().empty());
}

TEST(QuantityTableTest, SetModeSetsUnitsCoordinateSystemAndEnabledState)
{
    // A case gives the source quantity and a mode, then what the trace and the filter must show:
    // the displayed quantity, the coordinate system and whether the filter is on. In mode 0 the
    // units are the source's own and the filter is off, but the coordinate system still follows
    // the quantity: cstPoints for "IQ", cstSmith for "Smith".
    struct Case {
        const char* source;
        int mode;
        const char* units;
        ECoorSystemType system;
        bool enabled;
    } cases[] = {
        {"Cmplx", 32, "CMag(dB)", cstLinear, true},
        {"Cmplx", 38, "Smith", cstSmith, true},
        {"Mag/Ph", 48, "Smith", cstSmith, true},
        {"IQ", 0, "IQ", cstPoints, false},
        {"Smith", 0, "Smith", cstSmith, false},
        {"tms(P)/Hz", 18, "dBc/Hz", cstLogarithmic, true},
        {"mW", 0, "mW", cstLinear, false},
    };
    for (const Case& c : cases) {
        FilterFixture fixture("QUANTITY");
        fixture.SetResponse(c.source, 3);
        CTraceData& trace = fixture.AddDataTrace();
        CFltQuantity* q = Q(trace);
        ASSERT_NE(q, nullptr);
        // The filter has already chosen a mode by itself when the trace was made, and for "Cmplx"
        // that is the very mode 32 of the first case. Going through another mode first makes sure
        // that the checks see the effect of the next call and not the state left by the automatic
        // choice.
        q->SetMode(c.mode == 0 ? 1 : 0); // another state first
        q->SetMode(c.mode);
        EXPECT_EQ(q->GetMode(), c.mode) << c.source << " " << c.mode;
        EXPECT_EQ(trace.GetQuantity(dvtResponse), c.units) << c.source << " " << c.mode;
        EXPECT_EQ(trace.GetCoorSystemType(), c.system) << c.source << " " << c.mode;
        EXPECT_EQ(q->GetEnabled(), c.enabled) << c.source << " " << c.mode;
    }
    // Row 32 converts "Cmplx" to "CMag(dB)", row 38 to "Smith".
    EXPECT_EQ(Row("Cmplx", "CMag(dB)"), 32);
    // The case table above uses bare mode numbers. These two checks tie them to the units they
    // stand for, so a row inserted earlier in the conversion table shows here as a shifted number.
    EXPECT_EQ(Row("Cmplx", "Smith"), 38);
}

TEST(QuantityTableTest, AutoUnitsProposesTheModeForTheSource)
{
    // The expected modes are looked up by unit names, so they follow the table if its rows move.
    // The 0 for "dB" means that no conversion is proposed and the filter stays off.
    struct Case {
        const char* source;
        int expected;
    } cases[] = {
        {"Cmplx", Row("Cmplx", "CMag(dB)")},
        {"Cmplx_Z", Row("Cmplx_Z", "Re(Ohm)")},
        {"Cmplx_Y", Row("Cmplx_Y", "Re(S)")},
        {"mW", Row("mW", "dBm")},
        {"tms(P)", Row("tms(P)", "dB(P)")},
        {"tms(P)/Hz", Row("tms(P)/Hz", "dBc/Hz")},
        {"dB", 0},
    };
    for (const Case& c : cases) {
        FilterFixture fixture("QUANTITY");
        fixture.SetResponse(c.source, 3);
        CTraceData& trace = fixture.AddDataTrace();
        CFltQuantity* q = Q(trace);
        ASSERT_NE(q, nullptr);
        // The filter must be off before the call. An enabled filter whose row still fits the
        // source keeps its mode and AutoUnits answers -1 instead of a proposal.
        q->SetMode(0);
        EXPECT_EQ(q->AutoUnits(), c.expected) << c.source;
        EXPECT_EQ(q->GetMode(), c.expected) << c.source;
        // What the trace got on its measurement.
        q->SetMode(0);
        // The flag is passed by reference and the filter may write to it. It goes in as true and
        // has to come back as true, also for "dB", where no conversion is chosen.
        bool changed = true;
        q->MeasurementChanged(changed, mpAll);
        EXPECT_TRUE(changed);
        EXPECT_EQ(q->GetMode(), c.expected) << c.source;
        EXPECT_EQ(q->GetEnabled(), c.expected != 0) << c.source;
    }
}

TEST_F(QuantityTest, AutoUnitsKeepsAFittingModeAndLeavesMathAndRememberedTracesUnconverted)
{
    CTraceData& trace = DataTrace("mW", 3);
    CFltQuantity* q = Q(trace);
    ASSERT_NE(q, nullptr);
    // "V" is a valid target for "mW" but not the one AutoUnits proposes, which is "dBm". If the
    // call chose afresh instead of keeping the fitting mode, the mode checked below would change.
    q->SetMode(Row("mW", "V"));
    EXPECT_EQ(q->AutoUnits(), -1); // enabled, and the row still fits "mW"
    EXPECT_EQ(q->GetMode(), Row("mW", "V"));

    // A math trace of a power channel.
    DiagramKitTest::TestTrace math(&f.diagram, "Math");
    // The math trace reads the same power channel, and its source quantity is checked to be "mW".
    // The 0 from AutoUnits therefore comes from the kind of trace and not from an unknown source,
    // since a data trace with "mW" gets the "dBm" row.
    math.AssignMeasurement(&f.channel);
    CFltQuantity* mq = Q(math);
    ASSERT_NE(mq, nullptr);
    mq->SetMode(0);
    EXPECT_EQ(math.GetSrcQuantity(dvtResponse), "mW");
    EXPECT_EQ(mq->AutoUnits(), 0);

    // A memory trace that names the power trace as its source (the fake diagram is no
    // DiagramInterface in which the trace could look its source up by name).
    SourcedMemoryTrace memory(&f.diagram, &trace);
    CFltQuantity* memoryQ = Q(memory);
    ASSERT_NE(memoryQ, nullptr);
    memoryQ->SetMode(0);
    // The memory trace has no channel assigned here, so its source quantity is set by hand. With
    // the same "mW" the result depends on GetSource alone: 0 while it returns the power trace, the
    // "dBm" row once it returns null.
    memory.SetSrcQuantity(dvtResponse, "mW");
    EXPECT_EQ(memoryQ->AutoUnits(), 0);
    // Without a source it is converted as any power trace.
    memory.source = nullptr;
    EXPECT_EQ(memoryQ->AutoUnits(), Row("mW", "dBm"));
    // Both traces are locals and are destroyed before the fixture that owns the diagram. They are
    // taken off the diagram first, in the order in which they will be destroyed.
    memory.SetDiagram(nullptr);
    math.SetDiagram(nullptr);
}

TEST_F(QuantityTest, APowerProfileSavedDisabledStaysInMilliwatts)
{
    CTraceData& trace = DataTrace("mW", 3);
    CFltQuantity* q = Q(trace);
    ASSERT_NE(q, nullptr);
    // The starting point matters: the filter has already converted to "dBm" by itself, so loading
    // the profile has to undo a running conversion and not merely leave an idle filter alone.
    EXPECT_EQ(q->GetMode(), Row("mW", "dBm"));
    PLCore::CXmlDom doc;
    q->Deserialize(FilterElement(doc, "false", nullptr), nullptr);
    EXPECT_TRUE(q->GetLoadedDisabled());
    EXPECT_EQ(q->GetMode(), 0);
    EXPECT_FALSE(q->GetEnabled());
    EXPECT_EQ(trace.GetQuantity(dvtResponse), "mW");
    // The same source gave "dBm" a moment ago. The remembered state from the profile, seen through
    // GetLoadedDisabled, now makes the proposal 0, so the user's saved choice of milliwatts is not
    // overridden by the automatic one.
    EXPECT_EQ(q->AutoUnits(), 0);
    // The channel announcing its quantity again changes nothing.
    f.channel.SetResponseQuantity("mW");
    // A measurement notice is the path on which a new trace gets its automatic mode. Sending one
    // by hand after the channel's own announcement shows that this path respects the disabled
    // profile too.
    bool changed = true;
    q->MeasurementChanged(changed, mpResponseQuantity);
    EXPECT_EQ(q->GetMode(), 0);
    EXPECT_EQ(trace.GetQuantity(dvtResponse), "mW");
}

// ---------------------------------------------------------------- phase

struct UnwrapCase {
    const char* name;
    // The three lists run in parallel, one entry a point, with phases in degrees. Expected values
    // are the unwrapped phases shifted by whole turns so that the reference point shows its own
    // raw phase.
    std::vector<double> magnitude, degrees, expected;
};

TEST(QuantityTableTest, UnwrappedPhase)
{
    // In the first case 170 to -170 is a drop of 340, more than 180, so a turn is added and the
    // points read 170, 190, 210. In the second the last point is twice as large and becomes the
    // reference: its unwrapped 210 must read -150, so 360 is taken from every point, giving -190,
    // -170, -150. In the fourth the same 360 also comes off the (0, 0) point, which turns its 0
    // into -360.
    const UnwrapCase cases[] = {
        {"equal magnitudes", {1, 1, 1}, {170, -170, -150}, {170, 190, 210}},
        {"the reference moves to a larger point", {1, 1, 2}, {170, -170, -150}, {-190, -170, -150}},
        // The point (0, 0) gives 0 minus the offset and keeps the last phase.
        {"a (0, 0) point", {1, 0, 1}, {170, 0, -170}, {170, 0, 190}},
        {"a (0, 0) point after the reference moved", {1, 2, 0, 1}, {170, -170, 0, -150},
         {-190, -170, -360, -150}},
        // A NaN point counts no turns and keeps the last phase.
        {"a NaN point", {1, 1, 1, 1}, {170, kNaN, -170, -150}, {170, kNaN, 190, 210}},
    };
    for (const UnwrapCase& c : cases) {
        FilterFixture fixture("QUANTITY");
        const int n = static_cast<int>(c.degrees.size());
        // The channel's sweep length equals the number of points in the case, so the single feed
        // below is one complete sweep.
        fixture.SetResponse("Cmplx", n);
        CTraceData& trace = fixture.AddDataTrace();
        CFltQuantity* q = Q(trace);
        ASSERT_NE(q, nullptr);
        q->SetMode(Row("Cmplx", "exPhase"));
        Sweep sweep = Polar(c.magnitude, c.degrees);
        for (int i = 0; i < n; ++i)
            if (std::isnan(c.degrees[static_cast<std::size_t>(i)]))
                sweep.y[static_cast<std::size_t>(i)] = sweep.z[static_cast<std::size_t>(i)] = kNaN;
        fixture.Feed(sweep);
        const Shown shown = FilterFixture::ShownValues(trace);
        ASSERT_EQ(shown.y.size(), c.expected.size()) << c.name;
        for (std::size_t i = 0; i < c.expected.size(); ++i) {
            // NaN is unequal to everything including itself, so a NaN point needs a check of its
            // own; a comparison with a tolerance would fail even when the filter is right.
            if (std::isnan(c.expected[i]))
                EXPECT_TRUE(std::isnan(shown.y[i])) << c.name << " point " << i;
            else
                EXPECT_NEAR(shown.y[i], c.expected[i], 1e-9) << c.name << " point " << i;
        }
        EXPECT_EQ(fixture.asserts.Expressions(), std::vector<std::string>{}) << c.name;
    }
}

TEST_F(QuantityTest, ANaNPointKeepsTurnsAndLastPhase)
{
    CTraceData& trace = DataTrace("Cmplx", 2);
    CFltQuantity* q = Q(trace);
    ASSERT_NE(q, nullptr);
    q->SetMode(Row("Cmplx", "exPhase"));
    bool restart = true;
    // The sweep has four points and comes in two pieces of two. The turn count and the last phase
    // have to survive from the first call to the second, as the unwrapping continues across the
    // border.
    int size = 4, offset = 0, count = 2;
    double* x = new double[2]{1e6, 2e6};
    // The second point is (-cos 10, -sin 10), which lies at -170 degrees. Coming from 170 the
    // phase drops by 340, so the filter counts one turn and remembers -170 as the last raw phase.
    double* y = new double[2]{std::cos(170 * kRad), -std::cos(10 * kRad)};
    double* z = new double[2]{std::sin(170 * kRad), -std::sin(10 * kRad)};
    CPropertiesList properties;
    // The arrays are passed as references to raw pointers, and the filter may put other arrays or
    // null in their place. That is why the caller allocates them with new[] and frees whatever the
    // pointers hold after the call.
    q->ProcessDataEx(restart, size, offset, count, x, y, z, &properties);
    EXPECT_EQ(q->GetPhaseTurns(), 1);
    EXPECT_NEAR(q->GetLastPhase(), -170, 1e-9);
    delete[] x;
    delete[] y;
    delete[] z;
    offset = 2;
    count = 2;
    // The point after the NaN is at -160. Against the remembered -170 this is a step of 10 degrees
    // and no new turn, so it reads 360 - 160 = 200. Had the NaN counted as a turn or replaced the
    // last phase, this value would be off.
    x = new double[2]{3e6, 4e6};
    y = new double[2]{kNaN, std::cos(-160 * kRad)};
    z = new double[2]{kNaN, std::sin(-160 * kRad)};
    q->ProcessDataEx(restart, size, offset, count, x, y, z, &properties);
    EXPECT_TRUE(std::isnan(y[0]));
    EXPECT_NEAR(y[1], 200, 1e-9);
    EXPECT_EQ(q->GetPhaseTurns(), 1);
    EXPECT_NEAR(q->GetLastPhase(), -160, 1e-9);
    delete[] x;
    delete[] y;
    delete[] z;
}

TEST_F(QuantityTest, PhaseTracesAreFoldedAlsoWithTheFilterOff)
{
    CTraceData& trace = DataTrace("phase", 3);
    CFltQuantity* q = Q(trace);
    ASSERT_NE(q, nullptr);
    EXPECT_FALSE(q->GetEnabled());
    // The values lie outside -180 to 180 on both sides: 190 becomes 190 - 360 = -170 and -190
    // becomes 170, while 45 is already in range and stays.
    f.Feed(Scalar({190, -190, 45}));
    const Shown shown = FilterFixture::ShownValues(trace);
    ASSERT_EQ(shown.y.size(), 3u);
    EXPECT_NEAR(shown.y[0], -170, 1e-9);
    EXPECT_NEAR(shown.y[1], 170, 1e-9);
    EXPECT_NEAR(shown.y[2], 45, 1e-9);
}

// ---------------------------------------------------------------- group delay

// A phase falling 36 degrees per 1 MHz step: 100 ns.
Sweep FallingPhase(int n)
{
    // The phases are wrapped as a real measurement would give them, for instance -216 at point 6
    // becomes 144, so the delay comes out constant only if the filter unwraps them first. The
    // delay is 36 / 360 of a turn over 1e6 Hz, which is 1e-7 s or 100 ns.
    std::vector<double> magnitude(static_cast<std::size_t>(n), 1.0), degrees;
    for (int i = 0; i < n; ++i)
        degrees.push_back(std::remainder(-36.0 * i, 360.0));
    return Polar(magnitude, degrees);
}

TEST_F(QuantityTest, GroupDelayOfALinearPhaseIsConstant)
{
    CTraceData& trace = DataTrace("Cmplx", 200);
    Q(trace)->SetMode(Row("Cmplx", "ns"));
    f.Feed(FallingPhase(200));
    const Shown whole = FilterFixture::ShownValues(trace);
    // 200 phases have only 199 differences between neighbours, yet 200 delays are expected, each
    // at its original stimulus. The first and last points get their value from a one-sided
    // difference.
    ASSERT_EQ(whole.y.size(), 200u);
    for (std::size_t i = 0; i < whole.y.size(); ++i) {
        EXPECT_NEAR(whole.y[i], 100.0, 1e-7) << i;
        EXPECT_DOUBLE_EQ(whole.x[i], 1e7 + 1e6 * static_cast<double>(i)) << i;
    }
    // The same sweep in pieces of 50 shows the same points.
    f.Feed(FallingPhase(200), 50);
    const Shown pieces = FilterFixture::ShownValues(trace);
    ASSERT_EQ(pieces.y.size(), 200u);
    for (std::size_t i = 0; i < 200; ++i) {
        EXPECT_DOUBLE_EQ(pieces.x[i], whole.x[i]) << i;
        EXPECT_DOUBLE_EQ(pieces.y[i], whole.y[i]) << i;
    }
}

TEST_F(QuantityTest, GroupDelayPiecesLagOnePointBehind)
{
    CTraceData& trace = DataTrace("Cmplx", 200);
    CFltQuantity* q = Q(trace);
    q->SetMode(Row("Cmplx", "ns"));
    const Sweep sweep = FallingPhase(200);
    // A delay at one point needs the phase of the next, so a piece cannot finish its own last
    // point. The first piece gives 49 points, the following ones begin one index earlier, and the
    // last one also delivers the point held back: 49 + 50 + 50 + 51 = 200.
    const int expectedCount[] = {49, 50, 50, 51};
    const int expectedOffset[] = {0, 49, 99, 149};
    std::vector<double> stimuli;
    for (int piece = 0; piece < 4; ++piece) {
        // Only the first piece restarts the sweep. On the later ones the filter must use the phase
        // and the stimuli it kept from the piece before.
        bool restart = piece == 0;
        int size = 200, offset = 50 * piece, count = 50;
        double* x = new double[50];
        double* y = new double[50];
        double* z = new double[50];
        for (int i = 0; i < 50; ++i) {
            x[i] = sweep.x[static_cast<std::size_t>(offset + i)];
            y[i] = sweep.y[static_cast<std::size_t>(offset + i)];
            z[i] = sweep.z[static_cast<std::size_t>(offset + i)];
        }
        CPropertiesList properties;
        q->ProcessDataEx(restart, size, offset, count, x, y, z, &properties);
        EXPECT_EQ(count, expectedCount[piece]) << piece;
        EXPECT_EQ(offset, expectedOffset[piece]) << piece;
        // The delay is a single value a point, so the extra response is consumed and its pointer
        // comes back null. The delete[] below then does nothing for it.
        EXPECT_EQ(z, nullptr);
        // The loop runs over the returned count. The last piece returns 51 points although 50 were
        // handed in, so the arrays must be read as the filter left them and not by the size
        // allocated above.
        for (int i = 0; i < count; ++i) {
            EXPECT_NEAR(y[i], 100.0, 1e-7) << piece << " " << i;
            stimuli.push_back(x[i]);
        }
        delete[] x;
        delete[] y;
        delete[] z;
    }
    // Put end to end, the pieces must give each stimulus of the sweep once and in order. A point
    // lost or doubled at a border would shift everything after it.
    ASSERT_EQ(stimuli.size(), 200u);
    for (std::size_t i = 0; i < 200; ++i)
        EXPECT_DOUBLE_EQ(stimuli[i], sweep.x[i]) << i;
}

// ---------------------------------------------------------------- one pass against two passes

// The straightforward form of the unwrapping and the streaming group delay, kept as the
// reference the filter's faster loops must equal bit for bit: every point unwrapped with its
// magnitude measured, the offset subtracted in a second pass; the history shifted point by point.
struct ReferencePhase {
    // A marker for "no start of a sweep seen yet". The first usable point that meets it sets the
    // turns to 0 without comparing phases, because there is no earlier phase to compare with.
    static constexpr int kNone = 666;
    static constexpr double kDeg = 180.0 / std::numbers::pi;
    int turns = kNone;
    // The last raw phase in degrees, before turns are added, and the multiple of whole turns
    // subtracted from each point. The offset is found in the piece that starts at 0 and then holds
    // for the rest of the sweep.
    double last = 0.0, phaseOffset = 0.0;
    // The two latest points as pairs of stimulus and unwrapped phase, the older in row 0 and the
    // newer in row 1.
    double history[2][2] = {};

    // Replaces the real parts in y by unwrapped phases in degrees, using the imaginary parts in z.
    // Turns, last phase and offset stay in the object, so pieces have to come in sweep order;
    // offset 0 starts a new sweep.
    void Unwrap(int offset, std::vector<double>& y, const std::vector<double>& z)
    {
        const int count = static_cast<int>(y.size());
        if (offset == 0) {
            turns = 0;
            last = 0.0;
        }
        double best = 0.0, referencePhase = 0.0;
        int reference = 0;
        // The search for the reference begins with the first point's magnitude. A NaN there would
        // make every later comparison false, so it is replaced by 0 and the next point with a
        // magnitude takes over as reference.
        if (offset == 0) {
            best = std::hypot(y[0], z[0]);
            if (std::isnan(best))
                best = 0.0;
        }
        for (int i = 0; i < count; ++i) {
            const auto k = static_cast<std::size_t>(i);
            // A point without magnitude has no phase. It gets 0, from which the offset is still
            // subtracted below, and it leaves turns and last phase alone so that the next real
            // point is compared with the last real one.
            if (y[k] == 0.0 && z[k] == 0.0) {
                y[k] = 0.0;
                continue;
            }
            const double p = std::atan2(z[k], y[k]) * kDeg;
            // This exit comes before the turn count. The second comparison there is negated and
            // would be true for a NaN difference, so letting the point through would take a turn
            // away and spoil the last phase.
            if (std::isnan(p)) {
                y[k] = p;
                continue;
            }
            if (i > 0 || offset > 0) {
                if (turns == kNone) {
                    turns = 0;
                } else {
                    // A drop of more than 180 degrees between neighbours is read as a wrap
                    // upwards: 170 to -170 gives 340 and one turn more, -170 to 170 gives -340 and
                    // one turn less. Differences of exactly 180 or -180 change nothing.
                    const double d = last - p;
                    if (d > 180.0)
                        ++turns;
                    if (!(d >= -180.0))
                        --turns;
                }
            } else {
                referencePhase = p;
            }
            last = p;
            const double m = std::hypot(y[k], z[k]);
            y[k] = turns * 360.0 + p;
            // The reference moves only to a point more than 10 percent larger than the present
            // one. Exactly 1.1 times is not enough, so small variations in magnitude do not make
            // it wander.
            if (m > 1.1 * best) {
                best = m;
                reference = i;
                referencePhase = p;
            }
        }
        // The offset is fixed once, at the end of the piece that starts the sweep. Later pieces
        // may hold larger points, but moving the reference then would make a jump at the piece
        // border, so their search has no effect.
        if (offset == 0) {
            // Unwrapped minus raw phase of the reference, in effect its turns times 360. With 210
            // unwrapped and -150 raw it is 360. It becomes NaN when the reference is still a first
            // point that is itself NaN, and then nothing is subtracted.
            phaseOffset = y[static_cast<std::size_t>(reference)] - referencePhase;
            if (std::isnan(phaseOffset))
                phaseOffset = 0.0;
        }
        for (double& v : y)
            v -= phaseOffset;
    }

    double Slope(double x, double y) const
    {
        // Equal stimuli would divide by zero, so the delay is 0 there. The slope runs from the
        // older history point to the point given, which makes it a central difference for the
        // newer history point lying between them.
        if (x == history[0][0])
            return 0.0;
        // The factor turns degrees per hertz into nanoseconds: -36 degrees over 1e6 Hz times -1e9
        // / 360 gives 100.
        return (y - history[0][1]) / (x - history[0][0]) * (-1e9 / 360.0);
    }

    // The piece's delay points; `offset` becomes the first one's index.
    void Delay(int size, int& offset, std::vector<double>& x, std::vector<double>& y)
    {
        std::vector<double> outX, outY;
        const int count = static_cast<int>(x.size());
        for (int i = 0; i < count; ++i) {
            const auto k = static_cast<std::size_t>(i);
            // The index within the whole sweep decides what a point can do: index 0 only fills the
            // history, and from index 1 on each point completes the delay of its predecessor.
            const long long index = static_cast<long long>(offset) + i;
            double slopeX = 0.0, slopeY = 0.0;
            // This has to happen before the history is shifted below. At this moment row 1 is the
            // predecessor, whose delay is being made, and row 0 is the point before that.
            if (index > 0) {
                slopeX = history[1][0];
                slopeY = Slope(x[k], y[k]);
            }
            // The sweep's first point goes into both rows. The delay made by the second point is
            // then a one-sided difference, since there is nothing before the first point.
            if (index == 0) {
                history[0][0] = history[1][0] = x[k];
                history[0][1] = history[1][1] = y[k];
            } else {
                history[0][0] = history[1][0];
                history[0][1] = history[1][1];
                history[1][0] = x[k];
                history[1][1] = y[k];
            }
            if (index > 0) {
                outX.push_back(slopeX);
                outY.push_back(slopeY);
            }
        }
        // Output lags input by one point. A piece at offset 150 with 50 points of 200 starts at
        // 149 and holds 50 - 0 + 1 = 51 points, while the piece at offset 0 loses one point unless
        // it is also the last.
        const int newOffset = offset - (offset > 0 ? 1 : 0);
        const int newCount = count - (offset == 0 ? 1 : 0) +
                             (static_cast<long long>(offset) + count == size ? 1 : 0);
        // True for the piece that ends the sweep. Its final point has no successor, so its delay
        // is made from the last two points in the history, as a one-sided difference like that of
        // the first point.
        if (newOffset + static_cast<long long>(outX.size()) == size - 1LL &&
            static_cast<int>(outX.size()) < newCount) {
            outX.push_back(history[1][0]);
            outY.push_back(Slope(history[1][0], history[1][1]));
        }
        offset = newOffset;
        x = outX;
        y = outY;
    }
};

bool SameBits(double a, double b)
{
    // The bytes are compared, so 0.0 and -0.0 count as different although == calls them equal. NaN
    // values match each other whatever their bits, because only their being NaN matters.
    return (std::isnan(a) && std::isnan(b)) || std::memcmp(&a, &b, sizeof a) == 0;
}

// A sweep that turns through many wraps, with points where the magnitude grows by just under,
// exactly and just over 1.1 times, (0, 0) and NaN points, huge and tiny magnitudes, and runs of
// equal stimuli.
Sweep AwkwardSweep(int n)
{
    Sweep s;
    // The magnitude carries over from point to point until a case below changes it, so a factor of
    // 1.1 acts on what the earlier cases left.
    double magnitude = 1.0;
    for (int i = 0; i < n; ++i) {
        // The phase falls by about 47 degrees a point, with a sine that varies the step by less
        // than 5. It therefore wraps roughly every eight points and never at a fixed place.
        const double degrees = std::fmod(-47.3 * i + 13.0 * std::sin(0.37 * i), 360.0);
        switch (i % 37) {
        case 3:
            magnitude *= 1.1;
            break;
        case 7:
            // nextafter gives the neighbouring double, here towards 0 and so just below the 1.1
            // times limit. Case 11 takes the neighbour on the other side.
            magnitude = std::nextafter(magnitude * 1.1, 0.0);
            break;
        case 11:
            magnitude = std::nextafter(magnitude * 1.1, 1e300);
            break;
        case 17:
            magnitude *= 0.5;
            break;
        case 23:
            // Even blocks of 37 points get 1e155 and odd ones 1e-160, for example at points 23 and
            // 60. The square of the first overflows a double and that of the second loses most of
            // its digits, so a magnitude test done with squares has to treat such points apart to
            // agree with hypot.
            magnitude = (i / 37) % 2 ? 1e-160 : 1e155;
            break;
        case 29:
            magnitude = 1.0 + 0.01 * i;
            break;
        default:
            break;
        }
        // Points 5, 46, 87 and so on repeat the stimulus of the point before, so neighbouring
        // stimuli are not always different.
        const double x = 1e7 + 1e6 * static_cast<double>(i - (i % 41 == 5 ? 1 : 0));
        s.x.push_back(x);
        // The intervals 37, 41, 53 and 61 are all prime, so the special points fall together with
        // one another only rarely and in changing combinations. Where a zero and a NaN point would
        // coincide, the zero wins.
        if (i % 53 == 19) {
            s.y.push_back(0.0);
            s.z.push_back(0.0);
        } else if (i % 61 == 31) {
            s.y.push_back(kNaN);
            s.z.push_back(kNaN);
        } else {
            s.y.push_back(magnitude * std::cos(degrees * kRad));
            s.z.push_back(magnitude * std::sin(degrees * kRad));
        }
    }
    return s;
}

// Points on the axes (exact magnitudes) falling 90 degrees a point, all of magnitude 1 but one
// of exactly 1.1 (not larger by the rule) and, later, one a unit above it (the reference): the
// reference's turns set every value, so a magnitude test that misjudges either point shows.
Sweep EdgeSweep(int n)
{
    Sweep s;
    // Real and imaginary parts for 0, -90, 180 and 90 degrees. Multiplying by 1, -1 or 0 adds no
    // rounding, so the magnitude of a point is exactly the value chosen in the loop.
    const double axes[4][2] = {{1, 0}, {0, -1}, {-1, 0}, {0, 1}};
    for (int i = 0; i < n; ++i) {
        double magnitude = 1.0;
        // With 600 points this is point 150, with 1.1 exactly, and point 301 lies one step above
        // it. The right reference is 301, where the unwrapped phase is -27090 against -90 raw, an
        // offset of -27000. Taking 150 by mistake would give -13500 - 180 = -13680 and shift the
        // whole sweep.
        if (i == n / 4)
            magnitude = 1.1 * 1.0;
        if (i == n / 2 + 1)
            magnitude = std::nextafter(1.1 * 1.0, 2.0);
        s.x.push_back(1e7 + 1e6 * static_cast<double>(i));
        s.y.push_back(magnitude * axes[i % 4][0]);
        s.z.push_back(magnitude * axes[i % 4][1]);
    }
    return s;
}

struct PieceRun {
    const char* name;
    // The lengths need not add up to one sweep. A piece that would pass the end is cut short
    // there, and the next one starts again at 0.
    std::vector<int> pieces; // lengths in order; a sweep restarts when they pass its end
    int firstOffset;         // where the first piece starts (not 0: the filter met no start)
};

TEST_F(QuantityTest, FastUnwrapAndDelayEqualTheTwoPassFormBitForBit)
{
    constexpr int kN = 600;
    for (const Sweep& sweep : {AwkwardSweep(kN), EdgeSweep(kN)}) {
        // The pieces of 7 do not divide 600, so each sweep ends with a piece of 5 after 85 full
        // ones. The uneven lengths add up to exactly 600. The run starting at 200 reaches the end
        // with 100 + 200 + 100 points without the filter ever getting index 0, so it exercises the
        // marker for a missing start.
        const PieceRun runs[] = {
            {"one piece", {kN}, 0},
            {"pieces of 1", std::vector<int>(kN, 1), 0},
            {"pieces of 7, two sweeps", std::vector<int>(2 * kN / 7 + 2, 7), 0},
            {"uneven pieces", {1, 2, 150, 3, 97, 200, 147}, 0},
            {"a start the filter never saw", {100, 200, 100}, 200},
            {"whole sweeps again and again", {kN, kN, kN}, 0},
        };
        for (const char* destination : {"exPhase", "ns"}) {
            const bool delay = std::string(destination) == "ns";
            for (const PieceRun& run : runs) {
                SCOPED_TRACE(std::string(destination) + ": " + run.name);
                // Both the filter and the reference keep state between pieces, so each run gets a
                // new fixture and a new reference. With a used filter the run that begins in the
                // middle of a sweep would find the turns and offset of the run before.
                FilterFixture fixture("QUANTITY", DIAGRAM_PLUGINS_DIR, kQuantityOnly);
                fixture.SetResponse("Cmplx", kN);
                CFltQuantity* q = Q(fixture.AddDataTrace());
                ASSERT_NE(q, nullptr);
                q->SetMode(Row("Cmplx", destination));
                ReferencePhase reference;
                int start = run.firstOffset;
                std::size_t compared = 0;
                for (const int length : run.pieces) {
                    if (start >= kN)
                        start = 0;
                    // Cuts the piece at the end of the sweep: with length 7 and start 595 only 5
                    // points are left.
                    const int n = std::min(length, kN - start);
                    const auto from = sweep.x.begin() + start;
                    std::vector<double> rx(from, from + n);
                    std::vector<double> ry(sweep.y.begin() + start, sweep.y.begin() + start + n);
                    const std::vector<double> rz(sweep.z.begin() + start,
                                                 sweep.z.begin() + start + n);
                    int referenceOffset = start;
                    // The order matters: the delay is made from unwrapped phases, and Delay
                    // changes its offset, the arrays and their lengths. Unwrap therefore runs
                    // first and with the untouched start.
                    reference.Unwrap(start, ry, rz);
                    if (delay)
                        reference.Delay(kN, referenceOffset, rx, ry);

                    bool restart = start == 0;
                    // The filter works on its own copies and changes offset, count and pointers
                    // through references. The sweep position stays in start and n, which move on
                    // by input points and not by what the filter returns.
                    int size = kN, offset = start, count = n;
                    auto* x = new double[static_cast<std::size_t>(n)];
                    auto* y = new double[static_cast<std::size_t>(n)];
                    auto* z = new double[static_cast<std::size_t>(n)];
                    std::copy(from, from + n, x);
                    std::copy(sweep.y.begin() + start, sweep.y.begin() + start + n, y);
                    std::copy(rz.begin(), rz.end(), z);
                    CPropertiesList properties;
                    q->ProcessDataEx(restart, size, offset, count, x, y, z, &properties);
                    EXPECT_EQ(offset, referenceOffset) << "piece at " << start;
                    EXPECT_EQ(count, static_cast<int>(ry.size())) << "piece at " << start;
                    // When the counts differ the check above has already failed without stopping
                    // the test, so the smaller one limits the loop and keeps it inside both
                    // results.
                    for (int i = 0; i < std::min<int>(count, static_cast<int>(ry.size())); ++i) {
                        const auto k = static_cast<std::size_t>(i);
                        EXPECT_TRUE(SameBits(x[i], rx[k])) << "x at " << offset + i;
                        EXPECT_TRUE(SameBits(y[i], ry[k]))
                            << "y at " << offset + i << ": " << y[i] << " against " << ry[k];
                        ++compared;
                    }
                    delete[] x;
                    delete[] y;
                    delete[] z;
                    start += n;
                }
                // Some pieces rightly give nothing, such as a first piece of one point in delay
                // mode. Counting over the whole run shows that points were compared and the loops
                // did not pass just by being empty.
                EXPECT_GT(compared, 0u);
            }
        }
    }
}

TEST_F(QuantityTest, MinimumPhaseDelayWaitsForTheWholeSweep)
{
    CTraceData& trace = DataTrace("T(dB)", 8);
    CFltQuantity* q = Q(trace);
    q->SetMode(Row("T(dB)", "ns"));
    ASSERT_TRUE(q->GetEnabled());
    // The delay is computed here from the magnitude alone, with no extra response. The filter
    // collects the pieces, so the first call returns no points and null arrays and the second
    // returns all 8 from offset 0, more than the 4 handed in.
    for (int piece = 0; piece < 2; ++piece) {
        bool restart = piece == 0;
        int size = 8, offset = 4 * piece, count = 4;
        double* x = new double[4];
        double* y = new double[4];
        for (int i = 0; i < 4; ++i) {
            x[i] = 1e6 * (offset + i + 1);
            y[i] = -0.5 * (offset + i);
        }
        double* z = nullptr;
        CPropertiesList properties;
        q->ProcessDataEx(restart, size, offset, count, x, y, z, &properties);
        if (piece == 0) {
            EXPECT_EQ(count, 0);
            EXPECT_EQ(x, nullptr);
            EXPECT_EQ(y, nullptr);
        } else {
            EXPECT_EQ(count, 8);
            EXPECT_EQ(offset, 0);
            ASSERT_NE(x, nullptr);
            for (int i = 0; i < 8; ++i) {
                EXPECT_DOUBLE_EQ(x[i], 1e6 * (i + 1)) << i;
                // Only finite values are asked for, not particular delays; the exact check is on
                // the stimuli, which must include those collected from the first piece.
                EXPECT_TRUE(std::isfinite(y[i])) << i;
            }
        }
        delete[] x;
        delete[] y;
    }
    // Equal stimuli: nothing, restart, the filter switches itself off.
    bool restart = true;
    int size = 4, offset = 0, count = 4;
    // A sweep whose stimuli are all the same has no width to compute a delay over. The filter then
    // returns no points and turns itself off.
    double* x = new double[4]{5e6, 5e6, 5e6, 5e6};
    double* y = new double[4]{1, 2, 3, 4};
    double* z = nullptr;
    CPropertiesList properties;
    q->ProcessDataEx(restart, size, offset, count, x, y, z, &properties);
    restart = false;
    EXPECT_EQ(count, 0);
    EXPECT_FALSE(q->GetEnabled());
    delete[] x;
    delete[] y;
    x = new double[4]{5e6, 5e6, 5e6, 5e6};
    y = new double[4]{1, 2, 3, 4};
    // The first attempt switched the filter off and set the count to 0, and its arrays are freed.
    // Mode, count and arrays all have to be set up again before the same condition can be met a
    // second time.
    q->SetMode(Row("T(dB)", "ns"));
    count = 4;
    // An assignment yields the variable itself in C++, so the filter still gets a reference to
    // restart. The variable was set to false before, which makes the check below depend on this
    // call.
    q->ProcessDataEx(restart = true, size, offset, count, x, y, z, &properties);
    EXPECT_TRUE(restart);
    delete[] x;
    delete[] y;
    EXPECT_TRUE(f.asserts.Expressions().empty());
}

// ---------------------------------------------------------------- Smith and complex rows

TEST_F(QuantityTest, SmithKeepsMagnitudeAndPhaseInDegreesWithTwoDigits)
{
    CTraceData& trace = DataTrace("Cmplx", 4);
    Q(trace)->SetMode(38);
    // The sweep comes in pieces of two points, and the values include a negative phase, the border
    // value 180 and a point with no magnitude, whose phase must read 0.
    f.Feed(Polar({0.5, 1, 0.25, 0}, {30, -120, 180, 0}), 2);
    const Shown shown = FilterFixture::ShownValues(trace);
    const double magnitude[] = {0.5, 1, 0.25, 0}, phase[] = {30, -120, 180, 0};
    ASSERT_EQ(shown.y.size(), 4u);
    for (std::size_t i = 0; i < 4; ++i) {
        EXPECT_NEAR(shown.y[i], magnitude[i], 1e-12) << i;
        EXPECT_NEAR(shown.z[i], phase[i], 1e-9) << i;
    }
    // The extra response is now a phase in degrees, and the mode sets its display to two decimals
    // on the trace.
    EXPECT_EQ(trace.GetFractionSize(dvtExtraResponse), 2);
    EXPECT_EQ(trace.GetCoorSystemType(), cstSmith);
}

TEST_F(QuantityTest, MagnitudeAndPhaseRowsReadThePhaseInRadians)
{
    // Row 44 ("Mag/Ph" -> "phase") and row 48 ("Mag/Ph" -> "Smith").
    EXPECT_EQ(Row("Mag/Ph", "phase"), 44);
    EXPECT_EQ(Row("Mag/Ph", "Smith"), 48);
    Sweep sweep;
    sweep.x = {1e6, 2e6, 3e6};
    sweep.y = {2, 0.5, 1};
    // The second component of this source is in radians, so pi / 2 must come out as 90 and -pi / 4
    // as -45. If it were taken for degrees, the first would read about 1.57.
    sweep.z = {std::numbers::pi / 2, -std::numbers::pi / 4, 0};
    CTraceData& trace = DataTrace("Mag/Ph", 3);
    Q(trace)->SetMode(44);
    f.Feed(sweep);
    Shown shown = FilterFixture::ShownValues(trace);
    ASSERT_EQ(shown.y.size(), 3u);
    EXPECT_NEAR(shown.y[0], 90, 1e-9);
    EXPECT_NEAR(shown.y[1], -45, 1e-9);
    EXPECT_NEAR(shown.y[2], 0, 1e-9);

    // The same trace changes mode between two sweeps. Mode 44 put the phase into the response;
    // mode 48 keeps the magnitude there and gives the phase in degrees as the extra response.
    Q(trace)->SetMode(48);
    f.Feed(sweep);
    shown = FilterFixture::ShownValues(trace);
    ASSERT_EQ(shown.y.size(), 3u);
    EXPECT_NEAR(shown.y[0], 2, 1e-12);
    EXPECT_NEAR(shown.z[0], 90, 1e-9);
    EXPECT_NEAR(shown.y[1], 0.5, 1e-12);
    EXPECT_NEAR(shown.z[1], -45, 1e-9);
    EXPECT_EQ(trace.GetFractionSize(dvtExtraResponse), 2);
    EXPECT_TRUE(f.asserts.Expressions().empty());
}

TEST(QuantityTableTest, ComplexRowsKeepOrSwapTheComponents)
{
    struct Case {
        const char* source;
        const char* destination;
        // Magnitude 5, or 20 * log10(5), about 13.98 dB, and a phase of about 53.13 degrees. As
        // the two components differ, a row that took the wrong one would show 3 instead of 4.
        double expected; // of the point (3, 4)
    } cases[] = {
        {"Cmplx", "Re", 3}, {"Cmplx", "Im", 4}, {"Cmplx_Z", "Re(Ohm)", 3},
        {"Cmplx_Z", "Im(Ohm)", 4}, {"Cmplx_Y", "Re(S)", 3}, {"Cmplx_Y", "Im(S)", 4},
        {"Cmplx", "CMag(tms)", 5}, {"Cmplx", "CMag(dB)", 20 * std::log10(5.0)},
        {"Cmplx_Z", "CMag(Ohm)", 5}, {"Cmplx", "phase", std::atan2(4, 3) / kRad},
    };
    for (const Case& c : cases) {
        FilterFixture fixture("QUANTITY");
        fixture.SetResponse(c.source, 2);
        CTraceData& trace = fixture.AddDataTrace();
        Q(trace)->SetMode(Row(c.source, c.destination));
        Sweep sweep;
        sweep.x = {1e6, 2e6};
        sweep.y = {3, 3};
        sweep.z = {4, 4};
        fixture.Feed(sweep);
        const Shown shown = FilterFixture::ShownValues(trace);
        ASSERT_EQ(shown.y.size(), 2u) << c.destination;
        // Both points are equal, so checking the second one is enough to see that the row is
        // applied beyond the first point.
        EXPECT_NEAR(shown.y[1], c.expected, 1e-9) << c.source << " -> " << c.destination;
        EXPECT_TRUE(fixture.asserts.Expressions().empty()) << c.destination;
    }
}

// A piece without extra response in a mode that needs one: one report until the mode changes,
// the piece passes unchanged.
TEST(QuantityTableTest, AMissingExtraResponseIsReportedOnceAndThePiecePasses)
{
    const int rows[] = {Row("Cmplx", "ns"), Row("Cmplx", "Smith"), Row("Cmplx", "Im"),
                        Row("Cmplx", "exPhase"), Row("Mag/Ph", "phase")};
    for (int row : rows) {
        FilterFixture fixture("QUANTITY");
        // The rows count from 1 and the table function from 0. Each channel gets the source
        // quantity that belongs to its row, so the mode fits and only the extra response is
        // missing.
        fixture.SetResponse(PLCore::GetModeSrc(row - 1).c_str(), 3);
        CTraceData& trace = fixture.AddDataTrace();
        Q(trace)->SetMode(row);
        // The second and third sweeps come in pieces of one point, so the filter meets the missing
        // response six more times after the first sweep. A report for each piece would fill the
        // list checked below.
        for (int sweep = 0; sweep < 3; ++sweep)
            fixture.Feed(Scalar({1, 2, 3}), sweep == 0 ? 0 : 1);
        EXPECT_EQ(fixture.asserts.Expressions(), std::vector<std::string>{"Z!=NULL"}) << row;
        const Shown shown = FilterFixture::ShownValues(trace);
        ASSERT_EQ(shown.y.size(), 3u) << row;
        EXPECT_EQ(shown.y, (std::vector<double>{1, 2, 3})) << row;
        // A new mode reports again.
        Q(trace)->SetMode(row);
        // Setting the mode again clears the note that the report was made, even though the row is
        // the same. This sweep adds one report to the first, hence two.
        fixture.Feed(Scalar({1, 2, 3}));
        EXPECT_EQ(fixture.asserts.Expressions().size(), 2u) << row;
    }
}

// ---------------------------------------------------------------- power and voltage

TEST(QuantityTableTest, PowerAndVoltageRowsUseTheImpedance)
{
    auto volts = [](double mW, double ohm) { return std::sqrt(0.001 * mW * ohm); };
    struct Case {
        const char* source;
        const char* destination;
        // Plain function pointers, to which lambdas without captures convert. They get the fed
        // value and the impedance in ohms; at 50 ohms, 40 mW give sqrt(0.001 * 40 * 50) = 1.41 V.
        double (*expected)(double value, double ohm);
    } cases[] = {
        {"mW", "V", [](double v, double r) { return std::sqrt(0.001 * v * r); }},
        {"mW", "mV", [](double v, double r) { return 1e3 * std::sqrt(0.001 * v * r); }},
        {"mW", "uV", [](double v, double r) { return 1e6 * std::sqrt(0.001 * v * r); }},
        {"mW", "nV", [](double v, double r) { return 1e9 * std::sqrt(0.001 * v * r); }},
        {"mW", "dBV", [](double v, double r) { return 20 * std::log10(std::sqrt(0.001 * v * r)); }},
        {"mW", "dBmV",
         [](double v, double r) { return 20 * std::log10(std::sqrt(0.001 * v * r)) + 60; }},
        {"mW", "dBuV",
         [](double v, double r) { return 20 * std::log10(std::sqrt(0.001 * v * r)) + 120; }},
        {"mV", "mW", [](double v, double r) { return (0.001 * v) * (0.001 * v) / r * 1000; }},
    };
    (void)volts;
    struct Impedance {
        const char* text;
        double ohm;
    } impedances[] = {{"75", 75}, {"", 50}, {"abc", 50}};
    for (const Case& c : cases) {
        for (const Impedance& z : impedances) {
            FilterFixture fixture("QUANTITY");
            fixture.SetResponse(c.source, 2);
            // The impedance reaches the filter as text through a channel parameter, which is set
            // before the trace exists.
            fixture.channel.SetParameter("impedance", z.text);
            CTraceData& trace = fixture.AddDataTrace();
            Q(trace)->SetMode(Row(c.source, c.destination));
            fixture.Feed(Scalar({2.5, 40}));
            const Shown shown = FilterFixture::ShownValues(trace);
            ASSERT_EQ(shown.y.size(), 2u);
            // The tolerance is relative because the results differ by many powers of ten: 2.5 mV
            // at 50 ohms is 1.25e-4 mW, while 40 mW at 75 ohms is about 1.7e9 nV. One fixed
            // tolerance could not suit both.
            EXPECT_NEAR(shown.y[0], c.expected(2.5, z.ohm), 1e-9 * std::fabs(c.expected(2.5, z.ohm)))
                << c.destination << " impedance '" << z.text << "'";
            EXPECT_NEAR(shown.y[1], c.expected(40, z.ohm), 1e-9 * std::fabs(c.expected(40, z.ohm)))
                << c.destination << " impedance '" << z.text << "'";
            EXPECT_TRUE(fixture.asserts.Expressions().empty());
        }
    }
}

TEST(QuantityTableTest, NoiseDensityUsesTheFilterBandwidth)
{
    // A bandwidth that is empty or no number counts as 1 Hz, which leaves the power undivided.
    // With 1000 Hz, 2.5 mW becomes 10 * log10(0.0025), about -26.02.
    struct Case {
        const char* text;
        double hertz;
    } cases[] = {{"1000", 1000}, {"", 1}, {"x", 1}};
    for (const Case& c : cases) {
        FilterFixture fixture("QUANTITY");
        fixture.SetResponse("mW", 2);
        fixture.channel.SetParameter("filter_bandwidth", c.text);
        CTraceData& trace = fixture.AddDataTrace();
        Q(trace)->SetMode(Row("mW", "dBm(noise)"));
        fixture.Feed(Scalar({2.5, 40}));
        const Shown shown = FilterFixture::ShownValues(trace);
        ASSERT_EQ(shown.y.size(), 2u);
        EXPECT_NEAR(shown.y[0], 10 * std::log10(2.5 / c.hertz), 1e-9) << c.text;
        EXPECT_NEAR(shown.y[1], 10 * std::log10(40 / c.hertz), 1e-9) << c.text;
    }
}

// ---------------------------------------------------------------- the trace's scale and units

TEST_F(QuantityTest, ThePowerTraceFollowsTheReferenceLevel)
{
    f.channel.SetParameter("reference_level", "10");
    CTraceData& trace = DataTrace("mW", 3);
    CFltQuantity* q = Q(trace);
    ASSERT_TRUE(trace.IsFixedRef());
    q->SetMode(Row("mW", "dBm"));
    EXPECT_EQ(Row("mW", "dBm"), 8);
    // The scale is moved away from the channel's level on purpose. TraceChanged has to bring the
    // reference back to 10 and put it at position 10, but leave the 5 a division alone.
    trace.SetScale(-20, 5);
    q->TraceChanged();
    EXPECT_DOUBLE_EQ(trace.GetScaleRef(), 10.0);
    EXPECT_DOUBLE_EQ(trace.GetScaleDiv(), 5.0);
    EXPECT_EQ(trace.GetRefPosition(), 10);

    q->SetMode(0);
    // The same wrong scale again, now without conversion. The reference returns to 10 as before,
    // but in this mode the division is reset as well, from 5 to 1.
    trace.SetScale(-20, 5);
    q->TraceChanged();
    EXPECT_DOUBLE_EQ(trace.GetScaleRef(), 10.0);
    EXPECT_DOUBLE_EQ(trace.GetScaleDiv(), 1.0);

    // A level that is no number leaves the scale as it was.
    f.channel.SetParameter("reference_level", "x");
    trace.SetScale(-20, 5);
    // The text cannot be read as a number, and this must neither throw nor touch the scale. The
    // next line sends the same notice by way of the trace, which reaches its filters through
    // FiltersTraceChanged.
    EXPECT_NO_THROW(q->TraceChanged());
    EXPECT_NO_THROW(trace.FiltersTraceChanged());
    EXPECT_DOUBLE_EQ(trace.GetScaleRef(), -20.0);
    EXPECT_DOUBLE_EQ(trace.GetScaleDiv(), 5.0);
}

TEST_F(QuantityTest, UnitsChangedElsewhereMoveTheMode)
{
    CTraceData& trace = DataTrace("Cmplx", 3);
    CFltQuantity* q = Q(trace);
    q->SetMode(32);
    // The quantity is changed on the trace itself, past the filter. Only the notice that follows
    // makes the filter look for the row from its source to the new units and take it as its mode.
    trace.SetQuantity(dvtResponse, "phase");
    trace.FiltersTraceChanged();
    EXPECT_EQ(q->GetMode(), Row("Cmplx", "phase"));
    EXPECT_TRUE(q->GetEnabled());
    // Units no row reaches leave the mode.
    trace.SetQuantity(dvtResponse, "dBm");
    // No row leads from "Cmplx" to "dBm", so the filter stays at "phase" although the trace now
    // names other units.
    trace.FiltersTraceChanged();
    EXPECT_EQ(q->GetMode(), Row("Cmplx", "phase"));
    // Back to the source's own units: no conversion.
    trace.SetQuantity(dvtResponse, "Cmplx");
    trace.FiltersTraceChanged();
    EXPECT_EQ(q->GetMode(), 0);
    EXPECT_FALSE(q->GetEnabled());
}

// ---------------------------------------------------------------- XML

TEST_F(QuantityTest, DisabledWritesOnlyEnabledFalse)
{
    CTraceData& trace = DataTrace("mW", 3);
    CFltQuantity* q = Q(trace);
    q->SetMode(0);
    PLCore::CXmlDom doc;
    PLCore::CXmlNode element = PLCore::AddElement(doc.DocumentNode(), "filter");
    EXPECT_EQ(q->Serialize(element, nullptr), 0);
    // The element must hold this one attribute and no units. The type attribute seen in a saved
    // trace is therefore not written by the filter's own Serialize.
    const auto attributes = element.Attributes();
    ASSERT_EQ(attributes.size(), 1u);
    EXPECT_EQ(attributes[0].Name(), "enabled");
    EXPECT_EQ(attributes[0].Value(), "false");

    q->SetMode(Row("mW", "dBuV"));
    PLCore::CXmlDom doc2;
    PLCore::CXmlNode enabled = PLCore::AddElement(doc2.DocumentNode(), "filter");
    q->Serialize(enabled, nullptr);
    EXPECT_EQ(enabled.GetAttribute("enabled"), "true");
    // The units are saved by name and not as a mode number, so a profile does not depend on the
    // order of the rows in the table.
    EXPECT_EQ(enabled.GetAttribute("units"), "dBuV");
}

TEST(QuantityTableTest, ProfileUnitsWaitForTheChannelsQuantities)
{
    const EMeasureParam notices[] = {mpAll, mpStimulusQuantity, mpResponseQuantity};
    for (EMeasureParam notice : notices) {
        FilterFixture fixture("QUANTITY");
        // Only the number of points is set, no response quantity. The source is therefore unknown
        // when the profile is loaded, no row can be chosen, and the units are kept as pending
        // while the mode stays 0.
        fixture.channel.SetPointsCount(3);
        CTraceData& trace = fixture.AddDataTrace();
        CFltQuantity* q = Q(trace);
        PLCore::CXmlDom doc;
        q->Deserialize(FilterElement(doc, "true", "dBuV"), nullptr);
        EXPECT_EQ(q->GetMode(), 0) << notice;
        EXPECT_EQ(q->GetPendingUnits(), "dBuV") << notice;
        // The source becomes known; a notice of another kind changes nothing.
        trace.SetSrcQuantity(dvtResponse, "mW");
        bool changed = true;
        q->MeasurementChanged(changed, mpStimulusRange);
        EXPECT_EQ(q->GetMode(), 0) << notice;
        q->MeasurementChanged(changed, notice);
        EXPECT_TRUE(changed);
        EXPECT_EQ(q->GetMode(), Row("mW", "dBuV")) << notice;
        // Once applied, the pending units are cleared, so a later notice does not apply the
        // profile a second time over a mode chosen since.
        EXPECT_EQ(q->GetPendingUnits(), "") << notice;
        EXPECT_EQ(trace.GetQuantity(dvtResponse), "dBuV") << notice;
    }
}

TEST_F(QuantityTest, ProfileRoundTripThroughTheTraceIsWellFormed)
{
    CTraceData& trace = DataTrace("Cmplx", 3);
    Q(trace)->SetMode(Row("Cmplx", "exPhase"));
    PLCore::CXmlDom doc;
    PLCore::CXmlNode root = PLCore::AddElement(doc.DocumentNode(), "trace");
    // The whole trace is saved, which wraps the filter's element in filters/filter and adds the
    // type by which it is recognised on loading.
    ASSERT_EQ(trace.Serialize(root, nullptr), 0);
    EXPECT_EQ(PLCore::GetNodeStringValue(root, "filters/filter/@type", nullptr), "QUANTITY");
    EXPECT_EQ(PLCore::GetNodeStringValue(root, "filters/filter/@units", nullptr), "exPhase");

    CTraceData& back = f.AddDataTrace();
    // The second trace starts with the mode picked for a new complex trace, which differs from the
    // saved one. The change to "exPhase" below can then only come from the loaded profile.
    ASSERT_EQ(Q(back)->GetMode(), Row("Cmplx", "CMag(dB)"));
    back.Deserialize(root, nullptr);
    EXPECT_EQ(Q(back)->GetMode(), Row("Cmplx", "exPhase"));
    EXPECT_EQ(back.GetQuantity(dvtResponse), "exPhase");

    const XmlLintResult lint = XmlLint(doc.Xml());
    EXPECT_EQ(lint.status, 0) << lint.output;
    EXPECT_EQ(lint.output, "");
}

TEST_F(QuantityTest, AssignTakesTheOtherQuantityFiltersModeOnly)
{
    CTraceData& a = DataTrace("Cmplx", 3);
    CTraceData& b = f.AddDataTrace();
    Q(a)->SetMode(Row("Cmplx", "Smith"));
    // The target still has its automatic "CMag(dB)" here. Taking over the mode must also set the
    // units' side effects on its own trace, such as the Smith coordinate system.
    Q(b)->Assign(Q(a));
    EXPECT_EQ(Q(b)->GetMode(), Row("Cmplx", "Smith"));
    EXPECT_TRUE(Q(b)->GetEnabled());
    EXPECT_EQ(b.GetCoorSystemType(), cstSmith);
    // A plain filter of the base type has no mode to copy. Assigning it must leave the mode as it
    // is and not reset it to 0.
    CFilter other;
    Q(b)->Assign(&other);
    EXPECT_EQ(Q(b)->GetMode(), Row("Cmplx", "Smith"));
}

} // namespace
