// The smoothing filter: its window and clamping rules, the pieces of a sweep (delay, flush,
// ring step of a restarted last piece), phase traces, the XML and the automation object, on
// the filter alone and on real traces whose filters came from bin/diagram_plugins.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "DiagramKit/DiagramAutomation.h"
#include "FilterFixture.h"
#include "FltQuantity.h"
#include "FltSmoothing.h"
#include "FltSmoothingAutomation.h"
#include "OrbelanCommon/XMLLibrary.h"
#include "OrbelanCommon/XmlDom.h"

namespace {

using namespace DiagramKit;
using namespace DiagramPluginsTest;
using namespace Platform;

// The truncated centred moving average: point i is the mean of the points i - h .. i + h
// that exist, added in index order.
std::vector<double> CentredMean(const std::vector<double>& y, int W)
{
    // W is odd, so h points lie on each side of the centre: W = 11 gives h = 5.
    const int h = (W - 1) / 2;
    const int n = static_cast<int>(y.size());
    std::vector<double> out;
    for (int i = 0; i < n; ++i) {
        double sum = 0;
        int used = 0;
        // The bounds cut the window at the ends of the sweep instead of padding it, so with h = 5
        // point 0 is the mean of the six points 0..5, and the divisor has to be counted in used
        // rather than taken from W.
        for (int k = std::max(0, i - h); k <= std::min(n - 1, i + h); ++k, ++used)
            sum += y[static_cast<std::size_t>(k)];
        out.push_back(sum / used);
    }
    return out;
}

// The function is a plain pointer, so a lambda passed here must capture nothing. The x values are
// all different, which lets a test see from x alone whether a point was lost, repeated or moved.
Sweep Ramp(int n, double (*f)(int))
{
    Sweep s;
    for (int i = 0; i < n; ++i) {
        s.x.push_back(1e7 + 1e6 * i);
        s.y.push_back(f(i));
    }
    return s;
}

// The sine and the growing square term keep the curve free of a repeating pattern, so a window
// shifted by a point or cut at the wrong place changes the means.
double Wavy(int i)
{
    return std::sin(0.37 * i) * 10.0 + 0.01 * i * i - 40.0;
}

// The reference adds in index order and the filter from the newest point to the oldest, so the
// sums may differ in their last bits; hence a relative tolerance, which becomes absolute below 1.
// A size mismatch ends only this helper, and the calling test goes on.
void ExpectNear(const std::vector<double>& got, const std::vector<double>& want,
                const std::string& what)
{
    ASSERT_EQ(got.size(), want.size()) << what;
    for (std::size_t i = 0; i < got.size(); ++i)
        EXPECT_NEAR(got[i], want[i], 1e-12 * std::max(1.0, std::fabs(want[i])))
            << what << " point " << i;
}

// One call of ProcessData on new[] copies; what it emitted.
struct Piece {
    int offset = 0;
    int count = 0;
    std::vector<double> x, y;
};

// ProcessData takes its arguments by reference: offset and count come back describing the emitted
// points, and X and Y are read and freed through whatever pointers the call leaves. The sweep
// passed in stays untouched, so tests can compare against it. Z is null because these sweeps have
// no extra response.
Piece Call(CFltSmoothing& filter, bool restart, int size, int offset, const Sweep& s)
{
    int count = s.Size();
    double* X = new double[s.x.size()];
    double* Y = new double[s.y.size()];
    std::copy(s.x.begin(), s.x.end(), X);
    std::copy(s.y.begin(), s.y.end(), Y);
    double* Z = nullptr;
    filter.ProcessData(restart, size, offset, count, X, Y, Z);
    Piece p;
    p.offset = offset;
    p.count = count;
    p.x.assign(X, X + count);
    p.y.assign(Y, Y + count);
    delete[] X;
    delete[] Y;
    return p;
}

// The range from .. from + n - 1 must lie inside the sweep; nothing here checks it.
Sweep Slice(const Sweep& s, int from, int n)
{
    Sweep part;
    part.x.assign(s.x.begin() + from, s.x.begin() + from + n);
    part.y.assign(s.y.begin() + from, s.y.begin() + from + n);
    return part;
}

CFltSmoothing* S(TraceInterface& trace)
{
    return FilterFixture::FilterOf<CFltSmoothing>(trace, "SMOOTHING");
}

// ---------------------------------------------------------------- sizes and clamps

TEST(SmoothingRulesTest, WindowWidthBandWidthAndPhaseFolding)
{
    // 200 points at 5 % give 10, which is even and so becomes 11; 10 points give 0.5 and an empty
    // sweep gives 0, and both end at the least width of 1.
    struct {
        int size, aperture;
        unsigned W;
    } const widths[] = {{201, 5, 11}, {100, 30, 31}, {10, 5, 1}, {200, 5, 11}, {10001, 5, 501},
                        {0, 5, 1}};
    for (const auto& c : widths)
        EXPECT_EQ(CFltSmoothing::WindowWidth(c.size, c.aperture), c.W)
            << c.size << " points at " << c.aperture << " %";

    CFltSmoothing filter;
    struct {
        int in, out;
    } const clamps[] = {{0, 1}, {31, 30}, {-7, 1}, {12, 12}, {30, 30}, {1, 1}};
    for (const auto& c : clamps) {
        EXPECT_EQ(filter.SetBandWidth(c.in), c.out) << c.in;
        EXPECT_EQ(filter.GetBandWidth(), c.out) << c.in;
    }

    // A half turn lands on the opposite end, so 180 and -180 swap. Whole turns drop out: 725 - 2 x
    // 360 = 5, and 540 - 360 = 180, which then folds to -180.
    struct {
        double in, out;
    } const phases[] = {{180, -180}, {-180, 180}, {540, -180}, {190, -170}, {-190, 170},
                        {10, 10},    {725, 5}};
    for (const auto& c : phases)
        EXPECT_NEAR(CFltSmoothing::WrapPhase(c.in), c.out, 1e-9) << c.in;
}

// Converting 1e20 or infinity to int is undefined in C++, so the limits 1..30 must be applied
// while the value is still a double. NaN has no place in that range and gives the default 5, as do
// text that is no number and a missing attribute.
TEST(SmoothingRulesTest, BandWidthReadFromXmlIsTruncatedAndClampedBeforeConversion)
{
    struct {
        const char* text; // null: no attribute
        int want;
    } const cases[] = {{"7.9", 7}, {nullptr, 5}, {"nan", 5}, {"NaN", 5}, {"1e20", 30},
                       {"-1e20", 1}, {"INF", 30}, {"abc", 5}, {"12", 12}};
    for (const auto& c : cases) {
        PLCore::CXmlDom doc;
        PLCore::CXmlNode e = PLCore::AddElement(doc.DocumentNode(), "filter");
        e.SetAttribute("enabled", "true");
        if (c.text)
            e.SetAttribute("band_width", c.text);
        CFltSmoothing filter;
        filter.Deserialize(e, nullptr);
        EXPECT_TRUE(filter.GetEnabled()) << (c.text ? c.text : "(none)");
        EXPECT_EQ(filter.GetBandWidth(), c.want) << (c.text ? c.text : "(none)");
        // Deserialize must also refresh the status line; the test makes no UpdateStatus call of
        // its own.
        EXPECT_EQ(std::string(filter.GetStatusLine()), "Сгл" + std::to_string(c.want));
    }
}

TEST(SmoothingRulesTest, XmlWritesTheApertureOnlyWhenEnabled)
{
    PLCore::CXmlDom doc;
    PLCore::CXmlNode root = PLCore::AddElement(doc.DocumentNode(), "t");
    CFltSmoothing filter;
    filter.SetBandWidth(12);
    PLCore::CXmlNode off = PLCore::AddElement(root, "filter");
    filter.Serialize(off, nullptr);
    // The aperture is 12 at this point, yet only "enabled" is written, so a disabled filter does
    // not carry its aperture through the XML.
    EXPECT_EQ(off.Attributes().size(), 1u);
    EXPECT_EQ(off.GetAttribute("enabled").value_or(""), "false");
    EXPECT_STREQ(filter.GetStatusLine(), "");

    filter.SetEnabled(true, false);
    PLCore::CXmlNode on = PLCore::AddElement(root, "filter");
    filter.Serialize(on, nullptr);
    EXPECT_EQ(on.GetAttribute("enabled").value_or(""), "true");
    EXPECT_EQ(on.GetAttribute("band_width").value_or(""), "12");

    CFltSmoothing back;
    back.Deserialize(on, nullptr);
    EXPECT_TRUE(back.GetEnabled());
    EXPECT_EQ(back.GetBandWidth(), 12);
    // A null node counts as a filter without settings: it disables and puts the aperture back to
    // 5, even though 12 was loaded just before.
    back.Deserialize(PLCore::CXmlNode(), nullptr);
    EXPECT_FALSE(back.GetEnabled());
    EXPECT_EQ(back.GetBandWidth(), 5);

    CFltSmoothing copy;
    copy.Assign(&filter);
    EXPECT_TRUE(copy.GetEnabled());
    EXPECT_EQ(copy.GetBandWidth(), 12);
    EXPECT_STREQ(copy.GetStatusLine(), "Сгл12");
}

// ---------------------------------------------------------------- pieces

TEST(SmoothingPiecesTest, PiecesAreDelayedByHalfTheWindowAndFlushedAtTheEnd)
{
    const Sweep sweep = Ramp(200, Wavy);
    const std::vector<double> want = CentredMean(sweep.y, 11);
    CFltSmoothing filter;
    filter.SetEnabled(true, false);
    // The second round reuses the same filter. Its first piece restarts the sweep, so any point
    // left in the window from round one would spoil the first means.
    for (int round = 0; round < 2; ++round) {
        // 200 points at 5 % give W = 11 and h = 5. The first piece holds back 5 points, the middle
        // ones emit 50 each but start 5 points early, and the last adds the held 5: 45 + 50 + 50 +
        // 55 = 200.
        const struct {
            int offset, count;
        } expected[] = {{0, 45}, {45, 50}, {95, 50}, {145, 55}};
        std::vector<double> joined, xs;
        for (int k = 0; k < 4; ++k) {
            const Piece p = Call(filter, k == 0, 200, 50 * k, Slice(sweep, 50 * k, 50));
            EXPECT_EQ(p.offset, expected[k].offset) << "round " << round << " piece " << k;
            EXPECT_EQ(p.count, expected[k].count) << "round " << round << " piece " << k;
            joined.insert(joined.end(), p.y.begin(), p.y.end());
            xs.insert(xs.end(), p.x.begin(), p.x.end());
        }
        ExpectNear(joined, want, "round " + std::to_string(round));
        EXPECT_EQ(xs, sweep.x);
        // The room is for W + 1 = 12 points at least, one more than the window holds.
        EXPECT_GE(filter.BufferCapacity(), 12u);
    }
}

TEST(SmoothingPiecesTest, OnePieceIsTheTruncatedCentredMeanAndANarrowWindowChangesNothing)
{
    // At 5 % these sizes give windows of 1, 11 and 51 points.
    for (int size : {10, 201, 1000}) {
        const Sweep sweep = Ramp(size, Wavy);
        CFltSmoothing filter;
        filter.SetEnabled(true, false);
        const int W = static_cast<int>(CFltSmoothing::WindowWidth(size, 5));
        const Piece p = Call(filter, true, size, 0, sweep);
        EXPECT_EQ(p.offset, 0);
        EXPECT_EQ(p.count, size);
        ExpectNear(p.y, CentredMean(sweep.y, W), std::to_string(size) + " points");
        if (W == 1) {
            // A window of one point must return the input bit for bit, so no tolerance is allowed
            // here.
            EXPECT_EQ(p.y, sweep.y);
        }
    }
}

// The window follows from the sweep size of 200, not from the 50 points in the piece: W = 11, and
// room for 12.
TEST(SmoothingPiecesTest, DisabledFilterLeavesTheDataAlone)
{
    const Sweep sweep = Ramp(50, Wavy);
    CFltSmoothing filter;
    const Piece p = Call(filter, true, 200, 0, sweep);
    EXPECT_EQ(p.count, 50);
    EXPECT_EQ(p.y, sweep.y);
    EXPECT_EQ(filter.BufferCapacity(), 12u); // reserved even when disabled
}

// A memory trace's restarted last piece: its first h points follow the end of the next
// sweep's first piece, and the next piece goes on from the saved tail.
TEST(SmoothingPiecesTest, RestartedLastPieceFeedsItsHeadIntoTheNextFirstPiece)
{
    // Squares make the members of a window visible in its mean; on a straight line, different
    // windows could share one.
    auto y = [](int i) { return static_cast<double>(i * i); };
    const Sweep sweep = Ramp(20, [](int i) { return static_cast<double>(i * i); });
    auto mean = [&](std::initializer_list<int> idx) {
        double s = 0;
        for (int i : idx)
            s += y(i);
        return s / static_cast<double>(idx.size());
    };
    CFltSmoothing filter;
    filter.SetEnabled(true, false);
    filter.SetBandWidth(25); // 20 points: W 5, h 2

    // A restart at offset 15 with 5 points reaches the sweep's end at 20, so this piece is both
    // first and last: it flushes all 5 points at once, and its first h = 2 points stay in the head
    // store.
    const Piece last = Call(filter, true, 20, 15, Slice(sweep, 15, 5));
    EXPECT_EQ(filter.HeadStoreSize(), 2u);
    EXPECT_EQ(last.offset, 15);
    ASSERT_EQ(last.count, 5);
    const double wantLast[] = {mean({15, 16, 17}), mean({15, 16, 17, 18}),
                               mean({15, 16, 17, 18, 19}), mean({16, 17, 18, 19}),
                               mean({17, 18, 19})};
    for (int j = 0; j < 5; ++j)
        EXPECT_DOUBLE_EQ(last.y[j], wantLast[j]) << j;

    // Without a restart the stored points 15 and 16 act as the right-hand neighbours of points 3
    // and 4, so all 5 points come out instead of 3. Point 3 becomes (1 + 4 + 9 + 16 + 225) / 5 =
    // 51. The head store is used up by this.
    const Piece first = Call(filter, false, 20, 0, Slice(sweep, 0, 5));
    EXPECT_EQ(filter.HeadStoreSize(), 0u);
    EXPECT_EQ(first.offset, 0);
    ASSERT_EQ(first.count, 5);
    EXPECT_EQ(first.x, Slice(sweep, 0, 5).x);
    const double wantFirst[] = {mean({0, 1, 2}), mean({0, 1, 2, 3}), mean({0, 1, 2, 3, 4}),
                                mean({1, 2, 3, 4, 15}), mean({2, 3, 4, 15, 16})};
    for (int j = 0; j < 5; ++j)
        EXPECT_DOUBLE_EQ(first.y[j], wantFirst[j]) << j;

    // From the saved tail (3, 4) on, each point is the mean of the window ending at it.
    const Piece next = Call(filter, false, 20, 5, Slice(sweep, 5, 5));
    EXPECT_EQ(next.offset, 5);
    ASSERT_EQ(next.count, 5);
    const double wantNext[] = {mean({3, 4, 5}), mean({3, 4, 5, 6}), mean({3, 4, 5, 6, 7}),
                               mean({4, 5, 6, 7, 8}), mean({5, 6, 7, 8, 9})};
    for (int j = 0; j < 5; ++j) {
        EXPECT_DOUBLE_EQ(next.x[j], sweep.x[5 + j]) << j;
        EXPECT_DOUBLE_EQ(next.y[j], wantNext[j]) << j;
    }
}

// ---------------------------------------------------------------- on real traces

class SmoothingTraceTest : public ::testing::Test {
protected:
    // GoogleTest builds a new fixture for each test, so no trace or filter state passes from one
    // test to the next.
    FilterFixture f{"QUANTITY|SMOOTHING"};
};

TEST_F(SmoothingTraceTest, PiecesThroughTheTraceShowTheOnePieceResult)
{
    f.SetResponse("dB", 200);
    CTraceData& trace = f.AddDataTrace();
    ASSERT_NE(S(trace), nullptr);
    S(trace)->SetEnabled(true, false);
    S(trace)->UpdateFilter();
    const Sweep sweep = Ramp(200, Wavy);
    const std::vector<double> want = CentredMean(sweep.y, 11);
    // The repeated 50 feeds a sweep right after a finished one of the same split. 33 does not
    // divide 200: six such pieces make 198 and leave 2 points, fewer than h = 5.
    for (int piece : {0, 50, 50, 33}) {
        f.Feed(sweep, piece);
        const Shown shown = FilterFixture::ShownValues(trace);
        ExpectNear(shown.y, want, "pieces of " + std::to_string(piece));
        EXPECT_EQ(shown.x, sweep.x);
    }
    EXPECT_STREQ(S(trace)->GetStatusLine(), "Сгл5");
    EXPECT_TRUE(f.asserts.Expressions().empty());
}

// The folded input starts 170, -170, -150. A plain mean of the first two would be 0, while the
// unwrapped 170 and 190 give 180, shown as -180. With pieces of 4, the turn found at point 1 must
// be remembered for the later pieces, or the windows across a join would mix values 360 degrees
// apart.
TEST_F(SmoothingTraceTest, PhaseIsUnwrappedBeforeTheMeanAndFoldedAfter)
{
    f.SetResponse("phase", 10);
    CTraceData& trace = f.AddDataTrace();
    ASSERT_EQ(trace.GetQuantity(dvtResponse), "phase");
    S(trace)->SetEnabled(true, false);
    S(trace)->SetBandWidth(30); // 10 points: W 3
    S(trace)->UpdateFilter();
    Sweep sweep;
    std::vector<double> unwrapped;
    for (int i = 0; i < 10; ++i) {
        unwrapped.push_back(170.0 + 20.0 * i);
        sweep.x.push_back(1e7 + 1e6 * i);
        sweep.y.push_back(CFltSmoothing::WrapPhase(unwrapped.back()));
    }
    ASSERT_DOUBLE_EQ(sweep.y[1], -170.0);
    ASSERT_DOUBLE_EQ(sweep.y[2], -150.0);
    std::vector<double> want = CentredMean(unwrapped, 3);
    for (double& v : want)
        v = CFltSmoothing::WrapPhase(v);
    for (int piece : {0, 4}) {
        f.Feed(sweep, piece);
        const Shown shown = FilterFixture::ShownValues(trace);
        ExpectNear(shown.y, want, "pieces of " + std::to_string(piece));
        EXPECT_DOUBLE_EQ(shown.y[0], -180.0); // mean of 170 and 190
        EXPECT_DOUBLE_EQ(shown.y[1], -170.0); // mean of 170, 190, 210
    }
}

// Leaving "Smith" lifts the block but does not switch the filter back on; that takes another
// SetEnabled.
TEST_F(SmoothingTraceTest, SmithDisablesAndFlagsAnotherQuantityOnlyClearsTheFlag)
{
    f.SetResponse("Cmplx", 5);
    CTraceData& trace = f.AddDataTrace();
    CFltSmoothing* s = S(trace);
    s->SetEnabled(true, false);
    s->UpdateStatus();
    trace.SetQuantity(dvtResponse, "Smith");
    s->TraceChanged();
    EXPECT_FALSE(s->GetEnabled());
    EXPECT_TRUE(s->m_blocked);
    EXPECT_STREQ(s->GetStatusLine(), "");
    trace.SetQuantity(dvtResponse, "CMag(dB)");
    s->TraceChanged();
    EXPECT_FALSE(s->m_blocked);
    EXPECT_FALSE(s->GetEnabled());
}

TEST_F(SmoothingTraceTest, AutomationReadsOneAndAnswersEPointerAfterTheTraceGoes)
{
    f.SetResponse("dB", 100);
    CTraceData& trace = f.AddDataTrace();
    Ptr<ITrace_COM> traceObject;
    // GetAutomationInterface hands over a reference of the caller's, so adopt takes it without
    // adding another.
    ASSERT_EQ(Query(Ptr<IDispatch>::adopt(trace.GetAutomationInterface()), traceObject), S_OK);
    Ptr<IDispatch> dispatch;
    ASSERT_EQ(traceObject->get_Filter("SMOOTHING", &dispatch), S_OK);
    Ptr<IFltSmoothing_COM> object;
    ASSERT_EQ(Query(dispatch, object), S_OK);

    // Any non-zero value enables, but the state always reads back as 1, not as the -1 that was
    // put.
    ASSERT_EQ(object->put_Enabled(-1), S_OK);
    VARIANT_BOOL enabled = 0;
    ASSERT_EQ(object->get_Enabled(&enabled), S_OK);
    EXPECT_EQ(enabled, 1);
    // An aperture out of range is clamped and still answers S_OK, so a client learns the stored
    // value only by reading it.
    ASSERT_EQ(object->put_Bandwidth(45), S_OK);
    std::int32_t width = 0;
    ASSERT_EQ(object->get_Bandwidth(&width), S_OK);
    EXPECT_EQ(width, 30);
    EXPECT_STREQ(S(trace)->GetStatusLine(), "Сгл30");
    // By DISPID, as a late-bound client calls it.
    Variant result;
    ErrorInfo error;
    std::vector<Variant> none;
    ASSERT_EQ(dispatch->Invoke(1, IFltSmoothing_COM::iid, InvokeKind::Get, none, &result,
                               &error),
              S_OK);
    EXPECT_EQ(result.boolValue(), 1);
    ASSERT_EQ(object->put_Enabled(0), S_OK);
    ASSERT_EQ(object->get_Enabled(&enabled), S_OK);
    EXPECT_EQ(enabled, 0);

    // The references held here keep the object alive after its filter is destroyed; it has been
    // detached by then, so gets and puts answer E_POINTER instead of reaching the dead filter.
    f.RemoveTrace(&trace);
    EXPECT_EQ(object->get_Enabled(&enabled), E_POINTER);
    EXPECT_EQ(object->put_Bandwidth(3), E_POINTER);
}

} // namespace
