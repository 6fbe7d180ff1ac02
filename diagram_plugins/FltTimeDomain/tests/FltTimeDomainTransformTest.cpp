// The transform as a trace runs it: sweeps through CMeasurement::AddData in pieces, the shown
// points against direct sums, the window clamps, auto zero, the step response and its ohms,
// the scalar branch, the trace's own axis, failed checks and the replay after an adjustment.
#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <numbers>
#include <string>
#include <vector>

#include "DiagramKit/PropertiesList.h"
#include "FltQuantity.h"
#include "OrbelanCommon/WeightWindow.h"
#include "TimeDomainFixture.h"

namespace {

using namespace DiagramKit;
using namespace DiagramPluginsTest;
using namespace TimeDomainTest;
using PLCore::WeightWindow::ctBandPass;
using PLCore::WeightWindow::ctLowPass;
using cd = std::complex<double>;

constexpr double kPi = std::numbers::pi;

// The responses the trace shows (a linear chart shows no extra response).
std::vector<double> Values(CTrace& trace)
{
    std::vector<double> v;
    for (unsigned i = 0; i < trace.Count(); ++i)
        v.push_back(trace.Value(dvtResponse, i, false));
    return v;
}

// What the piece that completes a sweep returns: the filter's ProcessDataEx called as a trace
// calls it, the sweep in pieces (the first one restarts).
struct Output {
    std::vector<double> x;
    std::vector<cd> v;
    // Stays 0, with x and v empty, when no piece returned points.
    int count = 0;
};

// A piece of 0 or less sends the whole sweep in one call. Without a list from the caller, a local
// one receives the properties and is dropped at the end. Only the last non-empty result is kept.
Output RunFilter(CFltTimeDomain& td, const Sweep& s, int piece = 0, CPropertiesList* list = nullptr)
{
    Output out;
    CPropertiesList own;
    if (!list)
        list = &own;
    const int n = s.Size();
    if (piece <= 0)
        piece = n;
    for (int offset = 0; offset < n; offset += piece) {
        // ProcessDataEx may change these arguments, as it does when it returns 201 points for a
        // last piece of one, so each call gets fresh copies and the loop steps by its own offset.
        // The last piece is cut to what is left: 201 points in pieces of 37 end with one of 16.
        int count = std::min(piece, n - offset), at = offset, size = n;
        bool restart = offset == 0;
        // The arrays come from new[] because the filter may take them and hand back others, or
        // null. Stack arrays or vector storage would break that exchange.
        double* x = new double[static_cast<std::size_t>(count)];
        double* y = new double[static_cast<std::size_t>(count)];
        // An empty s.z marks a scalar sweep, which the filter recognises by a null z.
        double* z = s.z.empty() ? nullptr : new double[static_cast<std::size_t>(count)];
        std::copy(s.x.begin() + offset, s.x.begin() + offset + count, x);
        std::copy(s.y.begin() + offset, s.y.begin() + offset + count, y);
        if (z)
            std::copy(s.z.begin() + offset, s.z.begin() + offset + count, z);
        td.ProcessDataEx(restart, size, at, count, x, y, z, list);
        // Pieces that only fill the filter's buffer come back with count 0 and are skipped, so the
        // result of the completing piece remains.
        if (count > 0) {
            out.count = count;
            out.x.assign(x, x + count);
            out.v.clear();
            for (int k = 0; k < count; ++k)
                out.v.emplace_back(y[k], z ? z[k] : 0.0);
        }
        // Whatever the pointers hold after the call belongs to this function, whether the original
        // arrays or replacements; delete[] on null does nothing.
        delete[] x;
        delete[] y;
        delete[] z;
    }
    return out;
}

std::vector<double> Stimuli(CTrace& trace)
{
    std::vector<double> x;
    for (unsigned i = 0; i < trace.Count(); ++i)
        x.push_back(trace.Value(dvtStimulus, i, false));
    return x;
}

// The low-pass sum written out: input 0 is the 0 Hz value, input i the point i - 1 weighted
// by the right half of a 2N + 1 window; 1/(N + 1) times the sum at each output time.
std::vector<cd> LowPassBySum(const Sweep& s, double t0, double t1, double zero,
                             PLCore::WeightWindow::ETypeWindow type, bool step)
{
    const int n = s.Size();
    // The mean spacing, so at least two points are needed. The sum below places input j at j * df,
    // which fits the sweep only if its first frequency equals df.
    const double df = (s.x.back() - s.x.front()) / (n - 1);
    PLCore::WeightWindow::CWeightWindow window;
    window.Prepare(type, 2 * n + 1, 6, 6, 6, false);
    // The smallest power of two that is at least 2N: 100 points give 256, 128 still give 256, 129
    // give 512 and 3 give 8.
    int m = 1;
    while (m < 2 * n)
        m *= 2;
    // An extra factor on the windowed points, used for the step response only; the impulse
    // response keeps 1 for every window type.
    const double gain = !step ? 1.0 : type == 1 ? 0.54 : type == 2 ? 4.0 / 11.0 : 1.0;
    std::vector<cd> in(static_cast<std::size_t>(n + 1));
    // The 0 Hz value gets neither window nor gain. In a step it is multiplied by floor(M / 4) and
    // finally by 2 / M: with M = 256 that is 64 / 128, so half the value remains.
    in[0] = zero * (step ? std::floor(m / 4.0) : 1.0);
    // Index N is the centre of the 2N + 1 window and belongs to 0 Hz, so input i takes index N + i
    // and the last point takes the window's last value, 2N.
    for (int i = 1; i <= n; ++i) {
        cd v = cd(s.y[i - 1], s.z[i - 1]) * window.Window(n + i) * gain;
        // Even harmonics drop out of a step, odd ones get 1 - j cot(pi i / M). As i is at least 1
        // and at most M / 2, the tangent is never zero here.
        if (step)
            v *= i % 2 == 0 ? cd(0) : cd(1.0, -1.0 / std::tan(kPi * i / m));
        in[static_cast<std::size_t>(i)] = v;
    }
    std::vector<cd> out;
    for (int k = 0; k < n; ++k) {
        // Both ends of the window are output points, hence N - 1 intervals for N points.
        const double t = t0 + k * (t1 - t0) / (n - 1);
        cd sum = 0;
        for (int j = 0; j <= n; ++j)
            sum += in[static_cast<std::size_t>(j)] * std::polar(1.0, 2 * kPi * j * df * t);
        sum /= static_cast<double>(n + 1);
        // Cancels the division by N + 1 just above and leaves 2 / M as the scale of the step.
        if (step)
            sum *= 2.0 * (n + 1) / m;
        out.push_back(sum);
    }
    return out;
}

// Gives the tolerances their scale. Many output points are close to zero, where an error relative
// to the point itself would be meaningless.
double Largest(const std::vector<cd>& v)
{
    double m = 0;
    for (const cd& x : v)
        m = std::max(m, std::abs(x));
    return m;
}

class TimeDomainTransformTest : public ::testing::Test {
protected:
    // An enabled filter on a measuring trace of the channel.
    CFltTimeDomain* Enabled(CTraceData*& trace, const char* name = "S21", int points = 201,
                            const char* response = "Cmplx")
    {
        // Name and response are set before the trace is added, because the trace passes its units
        // to its filters when it takes the channel.
        f.channel.SetName(name);
        f.SetResponse(response, points);
        trace = &f.AddControlledTrace();
        CFltTimeDomain* td = TD(*trace);
        td->SetEnabled(true, false);
        return td;
    }
    TimeDomainFixture f;
};

// The first frequency equals the step of 10 MHz, so the grid is harmonic and low pass applies. The
// unset window opens to plus and minus half of 1 / 10 MHz, that is 50 ns each way, and 200
// intervals over 100 ns make 0.5 ns steps.
TEST_F(TimeDomainTransformTest, AHarmonicSweepGivesTheFullWindowInHalfNanosecondSteps)
{
    CTraceData* trace = nullptr;
    CFltTimeDomain* td = Enabled(trace);
    const Sweep s = Grid(201, 1e7, 1e7, Line(2.5e-9));
    f.Feed(s, 37);
    ASSERT_EQ(trace->Count(), 201u);
    const std::vector<double> x = Stimuli(*trace);
    for (int k = 0; k < 201; ++k)
        ASSERT_NEAR(x[k], -50e-9 + 0.5e-9 * k, 1e-20) << k;
    EXPECT_EQ(td->GetStartTime(), -50e-9);
    EXPECT_EQ(td->GetStopTime(), 50e-9);
    EXPECT_EQ(trace->GetQuantity(dvtStimulus), "s");
    EXPECT_TRUE(trace->GetOwnHorizAxis());
    EXPECT_DOUBLE_EQ(trace->GetStimulusStart(), -50e-9);
    EXPECT_DOUBLE_EQ(trace->GetStimulusStop(), 50e-9);
    // The line's impulse at 2.5 ns: output point 105.
    const std::vector<double> v = Values(*trace);
    int peak = 0;
    for (int k = 0; k < 201; ++k)
        if (v[k] > v[peak])
            peak = k;
    // -50 ns + 105 * 0.5 ns = 2.5 ns, the delay of the line.
    EXPECT_EQ(peak, 105);
    // The 0 Hz value is read back after the sweep because auto zero, on unless switched off,
    // derives it from the data.
    const std::vector<cd> want = LowPassBySum(s, -50e-9, 50e-9, td->GetResponseZeroValue(),
                                              PLCore::WeightWindow::twNone, false);
    for (int k = 0; k < 201; ++k)
        ASSERT_NEAR(v[k], want[k].real(), 1e-9 * Largest(want)) << k;
    // The imaginary parts too, from the filter itself.
    const Output out = RunFilter(*td, s, 50);
    ASSERT_EQ(out.count, 201);
    for (int k = 0; k < 201; ++k)
        ASSERT_LT(std::abs(out.v[k] - want[k]), 1e-9 * Largest(want)) << k;
    // The list holds the text of failed checks; an empty one means that the sweeps raised none.
    EXPECT_EQ(f.asserts.Expressions(), std::vector<std::string>{});
}

TEST_F(TimeDomainTransformTest, PiecesBeforeTheLastReturnNoPoints)
{
    CTraceData* trace = nullptr;
    CFltTimeDomain* td = Enabled(trace);
    const Sweep s = Grid(201, 1e7, 1e7, Line(2.5e-9));
    bool restart = true;
    int size = 201;
    CPropertiesList list;
    // The offsets are 0, 50, 100, 150 and 200, so the completing piece carries a single point.
    for (int offset = 0; offset < 201; offset += 50) {
        int count = std::min(50, 201 - offset), at = offset;
        double* x = new double[count];
        double* y = new double[count];
        double* z = new double[count];
        std::copy(s.x.begin() + offset, s.x.begin() + offset + count, x);
        std::copy(s.y.begin() + offset, s.y.begin() + offset + count, y);
        std::copy(s.z.begin() + offset, s.z.begin() + offset + count, z);
        td->ProcessDataEx(restart, size, at, count, x, y, z, &list);
        // Only the first piece restarts; a restart on a later one would begin a new sweep and the
        // buffer would not fill.
        restart = false;
        // The quantity is expected after each piece, including those that return no points.
        EXPECT_STREQ(list.GetStringProperty("stimulus_quantity"), "s");
        if (offset + 50 < 201) {
            EXPECT_EQ(count, 0) << offset;
            EXPECT_EQ(x, nullptr);
        } else {
            // One point went in and 201 come out, so the arrays must have been replaced by larger
            // ones; the offset goes back to 0 because the result is a whole sweep.
            EXPECT_EQ(count, 201);
            EXPECT_EQ(at, 0);
            EXPECT_DOUBLE_EQ(x[200], 50e-9);
            EXPECT_DOUBLE_EQ(list.GetDoubleProperty("stimulus_start"), -50e-9);
            EXPECT_DOUBLE_EQ(list.GetDoubleProperty("stimulus_stop"), 50e-9);
        }
        delete[] x;
        delete[] y;
        delete[] z;
    }
}

TEST_F(TimeDomainTransformTest, ANonHarmonicComplexSweepFallsBackToBandPassAndReplaysOnce)
{
    CTraceData* trace = nullptr;
    CFltTimeDomain* td = Enabled(trace);
    // 15 MHz is not a multiple of the 10 MHz step, so the points are not harmonics of it and low
    // pass cannot be used.
    const Sweep s = Grid(201, 1.5e7, 1e7, Line(2.5e-9));
    // Calls are counted from here so that UpdateTrace calls made while the trace was set up do not
    // enter the comparison.
    const int before = f.host.Calls("UpdateTrace");
    f.Feed(s, 37);
    EXPECT_TRUE(td->IsBlockedLowPass());
    EXPECT_EQ(td->GetConversionType(), ctBandPass);
    // A second, equal sweep changes nothing more and replays nothing.
    const int first = f.host.Calls("UpdateTrace") - before;
    f.Feed(s, 37);
    const int second = f.host.Calls("UpdateTrace") - before - first;
    // The first sweep must cause more updates than the equal second one; exact counts are left
    // open.
    EXPECT_GT(first, second);
    // The band-pass transform: the magnitude peaks at 2.5 ns.
    ASSERT_EQ(trace->Count(), 201u);
    const Output out = RunFilter(*td, s, 37);
    ASSERT_EQ(out.count, 201);
    int peak = 0;
    for (int k = 0; k < 201; ++k)
        if (std::abs(out.v[k]) > std::abs(out.v[peak]))
            peak = k;
    EXPECT_EQ(peak, 105);
    // At the line's own delay the terms of the sum add in phase, so the normalised magnitude is 1.
    EXPECT_NEAR(std::abs(out.v[105]), 1.0, 1e-9);
    EXPECT_EQ(f.asserts.Expressions(), std::vector<std::string>{});

    // The harmonic grid asked for by SetLowPass brings low pass back.
    td->SetLowPass();
    f.Feed(Grid(201, 1e7, 1e7, Line(2.5e-9)), 37);
    EXPECT_FALSE(td->IsBlockedLowPass());
    EXPECT_EQ(td->GetConversionType(), ctLowPass);
    // The request made by SetLowPass is over once a harmonic sweep has arrived.
    EXPECT_FALSE(td->IsSettingLowPass());
}

TEST(TimeDomainTransformTableTest, TheWindowIsClampedToWhatTheStepAllows)
{
    // NaN stands for a limit that is not set; it becomes the matching end of the allowed range,
    // here -50 ns or 50 ns.
    const double nan = std::nan("");
    // Limits outside plus and minus 50 ns, infinite ones included, are pulled to the range's ends.
    // A start beyond the upper end becomes 49 ns instead of 50 ns, which keeps it below the stop:
    // 60 and 80 ns give 49 and 50 ns.
    struct Case {
        double start, stop;       // set, seconds
        double wantStart, wantStop;
    } cases[] = {
        {60e-9, 80e-9, 49e-9, 50e-9},   {-70e-9, 80e-9, -50e-9, 50e-9},
        {nan, nan, -50e-9, 50e-9},      {-10e-9, 20e-9, -10e-9, 20e-9},
        {nan, 20e-9, -50e-9, 20e-9},    {-90e-9, 20e-9, -50e-9, 20e-9},
        {0.5e-9, nan, 0.5e-9, 50e-9},   {60e-9, nan, 49e-9, 50e-9},
        {-INFINITY, INFINITY, -50e-9, 50e-9},
    };
    // Each case gets a new fixture, so a window clamped by one case cannot leak into the next.
    for (const Case& c : cases) {
        TimeDomainFixture f;
        f.channel.SetName("S21");
        f.SetResponse("Cmplx", 201);
        CTraceData& trace = f.AddControlledTrace();
        CFltTimeDomain* td = TD(trace);
        td->SetEnabled(true, false);
        td->SetStart(c.start);
        td->SetStop(c.stop);
        f.Feed(Grid(201, 1e7, 1e7, Line(2.5e-9)), 50);
        EXPECT_NEAR(td->GetStartTime(), c.wantStart, 1e-21) << c.start << " " << c.stop;
        EXPECT_NEAR(td->GetStopTime(), c.wantStop, 1e-21) << c.start << " " << c.stop;
        ASSERT_EQ(trace.Count(), 201u);
        // The shown axis must end at the clamped limits as well, not just the filter's getters.
        EXPECT_NEAR(trace.Value(dvtStimulus, 0, false), c.wantStart, 1e-21);
        EXPECT_NEAR(trace.Value(dvtStimulus, 200, false), c.wantStop, 1e-21);
    }
}

TEST(TimeDomainTransformTableTest, AutoZeroExtrapolatesTheRealPartToTwoDigits)
{
    // A straight line through the real parts at 10 and 20 MHz is carried back to 0 Hz, giving 2 *
    // y0 - y1, then rounded to two digits: 0.301 and 0.35 give 0.252, hence 0.25. The third point
    // has no part in it.
    struct Case {
        double y0, y1, zero;
    } cases[] = {{0.30, 0.35, 0.25}, {0.301, 0.35, 0.25}, {-0.2, 0.1, -0.5}, {0.5, 0.5, 0.5}};
    for (const Case& c : cases) {
        TimeDomainFixture f;
        f.channel.SetName("S11");
        f.SetResponse("Cmplx", 3);
        CFltTimeDomain* td = TD(f.AddControlledTrace());
        td->SetEnabled(true, false);
        Sweep s;
        s.x = {1e7, 2e7, 3e7};
        s.y = {c.y0, c.y1, 0.0};
        s.z = {0.0, 0.0, 0.0};
        f.Feed(s);
        EXPECT_NEAR(td->GetResponseZeroValue(), c.zero, 1e-15) << c.y0 << " " << c.y1;
        // Off, the value stays.
        td->SetAutoZeroMode(false);
        td->SetResponseZeroValue(0.7);
        // The same sweep would give c.zero again if auto zero were still on, so 0.7 surviving
        // shows that the mode is respected.
        f.Feed(s);
        EXPECT_EQ(td->GetResponseZeroValue(), 0.7);
    }
}

TEST_F(TimeDomainTransformTest, StepResponseOnAHundredPointsMatchesTheSum)
{
    CTraceData* trace = nullptr;
    CFltTimeDomain* td = Enabled(trace, "S11", 100);
    td->SetWindowType(PLCore::WeightWindow::twHamming);
    td->UseStepResponse(true);
    // With auto zero left on, the sweep would overwrite the 0.2 that the direct sum is given.
    td->SetAutoZeroMode(false);
    td->SetResponseZeroValue(0.2);
    const Sweep s = Grid(100, 1e7, 1e7, [](double f) {
        return 0.2 + 0.3 * std::polar(1.0, -2 * kPi * f * 5e-9) + cd(0.01 * std::sin(f * 1e-8));
    });
    f.Feed(s, 30);
    ASSERT_EQ(trace->Count(), 100u);
    const std::vector<double> shown = Values(*trace);
    const std::vector<cd> want = LowPassBySum(s, td->GetStartTime(), td->GetStopTime(), 0.2,
                                              PLCore::WeightWindow::twHamming, true);
    const Output out = RunFilter(*td, s, 30);
    ASSERT_EQ(out.count, 100);
    for (int k = 0; k < 100; ++k) {
        ASSERT_NEAR(shown[k], want[k].real(), 1e-9 * Largest(want)) << k;
        ASSERT_LT(std::abs(out.v[k] - want[k]), 1e-9 * Largest(want)) << k;
    }
    // The table: odd entries 0, entry t = 1 - j cot(pi (t + 1) / 256).
    const auto& table = td->GetStepTable();
    ASSERT_EQ(table.size(), 100u);
    // Entry t serves harmonic t + 1, so the even entries are the odd harmonics. 256 is the
    // smallest power of two not below 2 * 100.
    for (std::size_t t = 0; t < 100; ++t) {
        const cd expected = t % 2 ? cd(0) : cd(1, -1 / std::tan(kPi * (t + 1) / 256));
        ASSERT_LT(std::abs(table[t] - expected), 1e-12) << t;
    }
}

TEST(TimeDomainTransformTableTest, StepResponseScalesSingleHarmonics)
{
    // No window, 0 Hz value 0: one harmonic h of amplitude 1 gives, at time 0,
    // (1 - j cot(pi h / M)) * 2 / M for odd h and 0 for even h; the 0 Hz value alone gives
    // floor(M / 4) * 2 / M of itself.
    struct Case {
        int points;
        int harmonic; // 0: the 0 Hz value 1 alone
        // The expected transform length. 128 and 129 points lie on either side of the jump from
        // 256 to 512, and 3 points test a very short one.
        int m;
    } cases[] = {{100, 1, 256}, {100, 2, 256}, {100, 3, 256}, {100, 0, 256},
                 {128, 1, 256}, {129, 1, 512}, {129, 0, 512}, {3, 1, 8}};
    for (const Case& c : cases) {
        TimeDomainFixture f;
        f.channel.SetName("S11");
        f.SetResponse("Cmplx", c.points);
        CTraceData& trace = f.AddControlledTrace();
        CFltTimeDomain* td = TD(trace);
        td->SetEnabled(true, false);
        td->UseStepResponse(true);
        td->SetAutoZeroMode(false);
        td->SetResponseZeroValue(c.harmonic == 0 ? 1.0 : 0.0);
        // Output point 0 then lies at time 0, where every phase factor is 1, so out.v[0] is the
        // scaled harmonic itself.
        td->SetStart(0);
        td->SetStop(1e-9);
        // The lowest frequency is harmonic 1, so with c.harmonic 0 the sweep is all zeros and only
        // the 0 Hz value contributes.
        const Output out = RunFilter(*td, Grid(c.points, 1e7, 1e7, [&](double fr) {
            return std::lround(fr / 1e7) == c.harmonic ? cd(1) : cd(0);
        }));
        ASSERT_EQ(out.count, c.points);
        (void)trace;
        const cd got = out.v[0];
        cd want;
        if (c.harmonic == 0)
            want = std::floor(c.m / 4.0) * 2.0 / c.m;
        else if (c.harmonic % 2 == 0)
            want = 0;
        else
            want = cd(1, -1 / std::tan(kPi * c.harmonic / c.m)) * 2.0 / static_cast<double>(c.m);
        EXPECT_LT(std::abs(got - want), 1e-12) << c.points << " points, harmonic " << c.harmonic;
    }
}

TEST(TimeDomainTransformTableTest, OhmsUseThePortsReferenceImpedance)
{
    // A step s is shown as Z * (1 + s) / (1 - s). A 0 Hz value of 2/3 gives s = 1/3 and a factor
    // of 2, so 75 becomes 150. S11 and S21 take port 1's impedance, S22 port 2's; text that is
    // empty or not a number counts as 50 ohms.
    struct Case {
        const char* name;
        const char* port1;
        const char* port2;
        double zero;  // 0 Hz value; the step then is half of it
        double ohms;
    } cases[] = {
        {"S11", "75", "", 0.0, 75},     {"S11", "75", "", 2.0 / 3, 150},
        {"S21", "75", "", 0.0, 75},     {"S22", "75", "60", 0.0, 60},
        {"S11", "", "", 0.0, 50},       {"S11", "abc", "", 2.0 / 3, 100},
    };
    for (const Case& c : cases) {
        TimeDomainFixture f;
        f.channel.SetName(c.name);
        f.channel.SetParameter("reference_impedance_re_port1", c.port1);
        f.channel.SetParameter("reference_impedance_re_port2", c.port2);
        f.SetResponse("Cmplx", 100);
        CTraceData& trace = f.AddControlledTrace();
        CFltTimeDomain* td = TD(trace);
        td->SetEnabled(true, false);
        td->UseStepResponse(true);
        td->ShowStepResponseInOhms(true);
        td->SetAutoZeroMode(false);
        td->SetResponseZeroValue(c.zero);
        // With all points zero the step comes from the 0 Hz value alone and is flat, so the start,
        // middle and end of the trace must show the same ohms.
        f.Feed(Grid(100, 1e7, 1e7, [](double) { return cd(0); }));
        ASSERT_EQ(trace.Count(), 100u);
        for (unsigned k : {0u, 50u, 99u})
            EXPECT_NEAR(trace.Value(dvtResponse, k, false), c.ohms, 1e-9)
                << c.name << " " << c.port1 << " zero " << c.zero;
    }
}

TEST_F(TimeDomainTransformTest, ScalarDataAreWindowedAndTransformedAsMagnitudes)
{
    CTraceData* trace = nullptr;
    CFltTimeDomain* td = Enabled(trace, "S21", 64, "dB");
    td->TraceChanged();
    ASSERT_FALSE(td->IsInComplexMode());
    ASSERT_FALSE(td->m_blocked);
    td->SetWindowType(PLCore::WeightWindow::twHamming);
    // Not harmonic: the conversion type does not matter for scalar data.
    const Sweep s = Grid(64, 1.5e7, 1e7, [](double fr) { return cd(1 + std::cos(fr * 3e-9)); },
                         false);
    f.Feed(s, 20);
    ASSERT_EQ(trace->Count(), 64u);
    EXPECT_FALSE(td->IsBlockedLowPass());
    EXPECT_EQ(td->GetConversionType(), ctLowPass);
    // Scalar data take the whole window over their 64 points, unlike low pass, which uses the
    // right half of a longer one.
    PLCore::WeightWindow::CWeightWindow window;
    window.Prepare(PLCore::WeightWindow::twHamming, 64, 6, 6, 6, false);
    const double df = 1e7, t0 = td->GetStartTime(), t1 = td->GetStopTime();
    for (int k = 0; k < 64; ++k) {
        const double t = t0 + k * (t1 - t0) / 63;
        cd sum = 0;
        // The sum starts at j = 0 although the sweep starts at 15 MHz: the start frequency only
        // turns the phase of the whole sum, which the magnitude removes.
        for (int j = 0; j < 64; ++j)
            sum += s.y[j] * window.Window(j) * std::polar(1.0, 2 * kPi * j * df * t);
        ASSERT_NEAR(trace->Value(dvtResponse, k, false), 2.0 / 64 * std::abs(sum), 1e-9) << k;
    }
}

// The analyser's scalar quantities: the trace tells its filters of its units when it takes
// the channel, so a scalar sweep is transformed (low pass blocked), never reported as complex
// data without their extra response, and each sweep ends.
TEST(TimeDomainScalarTraceTest, ScalarChannelsAreTransformedWithoutBeingToldByHand)
{
    for (const char* quantity : {"T(dB)", "R(dB)", "dB"}) {
        TimeDomainFixture f;
        f.channel.SetName("S21");
        f.SetResponse(quantity, 32);
        CTraceData& trace = f.AddControlledTrace();
        CFltTimeDomain* td = TD(trace);
        ASSERT_NE(td, nullptr) << quantity;
        td->SetEnabled(true, false);
        // Counts completed sweeps; two are fed in pieces of 10, 10, 10 and 2, and only the last
        // piece of each may raise it.
        int ended = 0;
        trace.SetSweepEndedHandler([&] { ++ended; });
        EXPECT_FALSE(td->IsInComplexMode()) << quantity;
        EXPECT_FALSE(td->m_blocked) << quantity;
        const Sweep s =
            Grid(32, 1e7, 1e7, [](double fr) { return cd(-20 + std::cos(fr * 2e-9)); }, false);
        for (int sweep = 0; sweep < 2; ++sweep)
            f.Feed(s, 10);
        EXPECT_TRUE(f.asserts.Expressions().empty()) << quantity;
        EXPECT_EQ(ended, 2) << quantity;
        ASSERT_EQ(trace.Count(), 32u) << quantity;
        const std::vector<double> x = Stimuli(trace);
        EXPECT_NEAR(x.front(), -td->GetStopTime(), 1e-18) << quantity;
        // 31 intervals over a span of 31 * 10 MHz give 100 ns, and half of that is the 50 ns
        // limit.
        EXPECT_NEAR(td->GetStopTime(), 31 / (31 * 1e7) * 0.5, 1e-18) << quantity;
        EXPECT_TRUE(td->GetEnabled()) << quantity;
    }
}

// A trace in the time domain ends each sweep once, on the piece that completes it.
TEST_F(TimeDomainTransformTest, ATransformedTraceEndsEachOfItsSweeps)
{
    CTraceData* trace = nullptr;
    CFltTimeDomain* td = Enabled(trace, "S21", 20);
    ASSERT_TRUE(td->IsInComplexMode());
    int ended = 0;
    trace->SetSweepEndedHandler([&] { ++ended; });
    const Sweep complex = Grid(20, 1e7, 1e7, Line(1e-9));
    // Pieces of 7, 7 and 6 points must end the sweep once, not three times; the next feed does it
    // in a single piece.
    f.Feed(complex, 7);
    EXPECT_EQ(ended, 1);
    EXPECT_EQ(trace->Count(), 20u);
    f.Feed(complex, 20);
    EXPECT_EQ(ended, 2);
    EXPECT_TRUE(f.asserts.Expressions().empty());
}

TEST_F(TimeDomainTransformTest, ADisabledFilterChangesNothingAndWritesNothing)
{
    CTraceData* trace = nullptr;
    CFltTimeDomain* td = Enabled(trace);
    td->SetEnabled(false, false);
    const Sweep s = Grid(201, 1e7, 1e7, Line(2.5e-9));
    CPropertiesList list;
    bool restart = true;
    int size = 201, offset = 0, count = 201;
    double* x = new double[201];
    double* y = new double[201];
    double* z = new double[201];
    std::copy(s.x.begin(), s.x.end(), x);
    std::copy(s.y.begin(), s.y.end(), y);
    std::copy(s.z.begin(), s.z.end(), z);
    // Keeps the original address, since equal contents alone would not show that the array was
    // left in place.
    double* const xs = x;
    td->ProcessDataEx(restart, size, offset, count, x, y, z, &list);
    EXPECT_EQ(x, xs);
    EXPECT_EQ(count, 201);
    EXPECT_EQ(x[7], s.x[7]);
    EXPECT_EQ(y[7], s.y[7]);
    for (const char* key : {"stimulus_quantity", "stimulus_start", "stimulus_stop"})
        EXPECT_FALSE(list.HasProperty(key)) << key;
    delete[] x;
    delete[] y;
    delete[] z;
    EXPECT_FALSE(td->GetEnabled());
    // No limit was set and the disabled filter adjusted none, so the start is still NaN.
    EXPECT_TRUE(std::isnan(td->GetStartTime()));
}

TEST(TimeDomainTransformTableTest, TheTraceTakesItsOwnAxisInSecondsOrMetres)
{
    // Metres are time times the speed of light, 50 ns giving 14.989623 m. S11 is a reflection
    // whose signal travels there and back, so its distance is half of that, 7.494811 m.
    struct Case {
        const char* name;
        EStimulusType type;
        const char* quantity;
        double stop;
    } cases[] = {{"S11", stTime, "s", 50e-9},
                 {"S11", stDistance, "m", 7.494811},
                 {"S21", stDistance, "m", 14.989623}};
    for (const Case& c : cases) {
        TimeDomainFixture f;
        f.channel.SetName(c.name);
        f.SetResponse("Cmplx", 201);
        CTraceData& trace = f.AddControlledTrace();
        CFltTimeDomain* td = TD(trace);
        td->SetEnabled(true, false);
        td->SetStimulusType(c.type);
        f.Feed(Grid(201, 1e7, 1e7, Line(2.5e-9)), 40);
        EXPECT_EQ(trace.GetQuantity(dvtStimulus), c.quantity) << c.name;
        EXPECT_TRUE(trace.GetOwnHorizAxis());
        // The table's metres are rounded to six decimals, so the comparison is relative, to one
        // part in a million.
        EXPECT_NEAR(trace.GetStimulusStart(), -c.stop, 1e-6 * c.stop) << c.name;
        EXPECT_NEAR(trace.GetStimulusStop(), c.stop, 1e-6 * c.stop) << c.name;
        EXPECT_NEAR(trace.Value(dvtStimulus, 200, false), c.stop, 1e-6 * c.stop);
        // Switched off: the channel's axis again, over the stored sweep.
        td->SetEnabled(false, false);
        td->UpdateFilter();
        EXPECT_EQ(trace.GetQuantity(dvtStimulus), "Hz") << c.name;
        EXPECT_FALSE(trace.GetOwnHorizAxis());
        ASSERT_EQ(trace.Count(), 201u);
        // 10 MHz + 200 * 10 MHz, the last frequency of the sweep that was fed before switching
        // off.
        EXPECT_EQ(trace.Value(dvtStimulus, 200, false), 2.01e9);
    }
}

TEST_F(TimeDomainTransformTest, AZeroSpanSwitchesTheFilterOff)
{
    CTraceData* trace = nullptr;
    CFltTimeDomain* td = Enabled(trace, "S21", 5);
    // All five points lie at 1 GHz. With a step of 0 the time range, half of 1 / step, has no
    // value, so the filter disables itself without a failed check.
    f.Feed(Grid(5, 1e9, 0.0, Line(1e-9)));
    EXPECT_FALSE(td->GetEnabled());
    EXPECT_STREQ(td->GetStatusLine(), "");
    EXPECT_TRUE(f.asserts.Expressions().empty());
}

TEST_F(TimeDomainTransformTest, AComplexPieceIntoAScalarBufferIsReportedOnceAndDropped)
{
    CTraceData* trace = nullptr;
    CFltTimeDomain* td = Enabled(trace, "S21", 10);
    const Sweep s = Grid(10, 1e7, 1e7, Line(1e-9));
    CPropertiesList list;
    for (int round = 0; round < 2; ++round) {
        // The second round starts again at offset 0 without a restart, so the repeated mismatch
        // must not be reported a second time.
        bool restart = round == 0;
        int size = 10, offset = 0, count = 5;
        double* x = new double[5];
        double* y = new double[5];
        // The null z makes the buffer scalar; the second half of the same sweep then brings
        // imaginary parts that have no place in it.
        double* z = nullptr;
        std::copy(s.x.begin(), s.x.begin() + 5, x);
        std::copy(s.y.begin(), s.y.begin() + 5, y);
        td->ProcessDataEx(restart, size, offset, count, x, y, z, &list);
        EXPECT_EQ(count, 0);
        offset = 5;
        count = 5;
        x = new double[5];
        y = new double[5];
        z = new double[5];
        std::copy(s.x.begin() + 5, s.x.end(), x);
        std::copy(s.y.begin() + 5, s.y.end(), y);
        std::copy(s.z.begin() + 5, s.z.end(), z);
        td->ProcessDataEx(restart, size, offset, count, x, y, z, &list);
        EXPECT_EQ(count, 0);
        EXPECT_EQ(x, nullptr);
        EXPECT_EQ(z, nullptr);
    }
    // The text of the check is compared literally, spaces included, so rewording the condition in
    // the filter breaks this test.
    EXPECT_EQ(f.asserts.Expressions(), std::vector<std::string>{"m_z != NULL"});
}

TEST_F(TimeDomainTransformTest, AScalarSweepInComplexModeIsReportedOnceAndShowsNothing)
{
    CTraceData* trace = nullptr;
    CFltTimeDomain* td = Enabled(trace, "S21", 10);
    ASSERT_TRUE(td->IsInComplexMode());
    const Sweep scalar = Grid(10, 1e7, 1e7, Line(1e-9), false);
    f.Feed(scalar, 4);
    f.Feed(scalar, 4);
    // Two sweeps of three pieces each leave one report, and the trace stays empty instead of
    // showing data that were not transformed.
    EXPECT_EQ(f.asserts.Expressions(), std::vector<std::string>{"z!=NULL"});
    EXPECT_EQ(trace->Count(), 0u);
    EXPECT_TRUE(td->GetEnabled());
    // Complex data are transformed as ever.
    f.Feed(Grid(10, 1e7, 1e7, Line(1e-9)));
    EXPECT_EQ(trace->Count(), 10u);
    // Switched off and on again, the filter reports anew.
    td->SetEnabled(false, false);
    td->SetEnabled(true, false);
    f.Feed(scalar, 4);
    // The list collects over the whole test, so the second entry is the one new report after
    // switching on again.
    EXPECT_EQ(f.asserts.Expressions(), (std::vector<std::string>{"z!=NULL", "z!=NULL"}));
}

TEST_F(TimeDomainTransformTest, TheReplayAfterAnAdjustmentLeavesTheOuterSweepIntact)
{
    // Every sweep of an unset window is adjusted (changed) once; an explicit reversed window
    // and a window past L too. Each run replays the trace's filters inside the transform;
    // what the trace shows afterwards is the transform of the fed sweep.
    CTraceData* trace = nullptr;
    CFltTimeDomain* td = Enabled(trace, "S21", 201, "Cmplx");
    const Sweep s = Grid(201, 1e7, 1e7, Line(2.5e-9));
    // The three windows end up as -50 to 50, 49 to 50 and -20 to 50 ns. They share one filter and
    // trace, so each round also starts from the state the previous one left.
    for (const auto& [start, stop] : std::vector<std::pair<double, double>>{
             {std::nan(""), std::nan("")}, {60e-9, 80e-9}, {-20e-9, 90e-9}}) {
        td->SetStart(start);
        td->SetStop(stop);
        f.Feed(s, 67);
        ASSERT_EQ(trace->Count(), 201u);
        // The sum uses the limits read back after the sweep, because the filter has replaced the
        // ones set above.
        const std::vector<cd> want = LowPassBySum(s, td->GetStartTime(), td->GetStopTime(),
                                                  td->GetResponseZeroValue(),
                                                  PLCore::WeightWindow::twNone, false);
        const std::vector<double> v = Values(*trace);
        for (int k = 0; k < 201; ++k)
            ASSERT_NEAR(v[k], want[k].real(), 1e-9 * Largest(want)) << k;
        EXPECT_NEAR(trace->Value(dvtStimulus, 0, false), td->GetStartTime(), 1e-21);
    }
    EXPECT_EQ(f.asserts.Expressions(), std::vector<std::string>{});
}

// ---------------------------------------------------------------- with the quantity filter

TEST(TimeDomainWithQuantityTest, TheImpulseIsShownInTheQuantityFiltersUnits)
{
    // The first fixture has the transform alone and supplies its complex values; the second adds
    // the quantity filter, whose output is compared with them.
    TimeDomainFixture plain("TIME_DOMAIN");
    TimeDomainFixture both("TIME_DOMAIN|QUANTITY");
    const Sweep s = Grid(201, 1e7, 1e7, Line(2.5e-9));
    for (TimeDomainFixture* f : {&plain, &both}) {
        f->channel.SetName("S21");
        f->SetResponse("Cmplx", 201);
    }
    CTraceData& h = plain.AddControlledTrace();
    CTraceData& shown = both.AddControlledTrace();
    TD(h)->SetEnabled(true, false);
    TD(shown)->SetEnabled(true, false);
    const Output out = RunFilter(*TD(h), s, 50);
    both.Feed(s, 50);
    EXPECT_EQ(shown.GetQuantity(dvtResponse), "CMag(dB)");
    ASSERT_EQ(shown.Count(), 201u);
    ASSERT_EQ(out.count, 201);
    // The expected value is 20 log10 of the magnitude, with magnitudes below 1e-10 held at -200 dB
    // so that a zero does not give minus infinity.
    for (unsigned k = 0; k < 201; ++k)
        ASSERT_NEAR(shown.Value(dvtResponse, k, false),
                    20 * std::log10(std::max(std::abs(out.v[k]), 1e-10)), 1e-9)
            << k;
    EXPECT_EQ(shown.GetQuantity(dvtStimulus), "s");

    // The step response turns the quantity filter to "Re", ohms to "Re(Ohm)".
    auto* q = FilterFixture::FilterOf<CFltQuantity>(shown, "QUANTITY");
    ASSERT_NE(q, nullptr);
    both.channel.SetName("S11");
    // As the page does: the setter, then UpdateFilter; the trace's notice of its update
    // lets the quantity filter follow the units.
    TD(shown)->UseStepResponse(true);
    TD(shown)->UpdateFilter();
    shown.FiltersTraceChanged();
    EXPECT_EQ(shown.GetQuantity(dvtResponse), "Re");
    EXPECT_EQ(q->GetMode(), CFltQuantity::FindRow("Cmplx", "Re"));
    TD(shown)->ShowStepResponseInOhms(true);
    TD(shown)->UpdateFilter();
    shown.FiltersTraceChanged();
    // A new sweep is fed before the ohms are checked, so the units must also hold once data have
    // passed through both filters.
    both.Feed(s, 50);
    EXPECT_EQ(shown.GetQuantity(dvtResponse), "Re(Ohm)");
    EXPECT_EQ(q->GetMode(), CFltQuantity::FindRow("Cmplx_Z", "Re(Ohm)"));

    // Shown as Smith: not applicable. Switched off, the filter ends its ohms override, which
    // gives the units "CMag(dB)"; the trace's update tells the filter so.
    q->SetMode(CFltQuantity::FindRow("Cmplx", "Smith"));
    shown.FiltersTraceChanged();
    EXPECT_FALSE(TD(shown)->GetEnabled());
    // The source units are back to plain complex data, so the ohms override has ended.
    EXPECT_EQ(shown.GetSrcQuantity(dvtResponse), "Cmplx");
    EXPECT_EQ(shown.GetQuantity(dvtResponse), "CMag(dB)");
    // Smith again, without the override: the filter stays not applicable.
    q->SetMode(CFltQuantity::FindRow("Cmplx", "Smith"));
    shown.FiltersTraceChanged();
    EXPECT_EQ(shown.GetQuantity(dvtResponse), "Smith");
    // Blocked means that the transform does not apply to what the trace shows; the earlier
    // switch-off also stays in force.
    EXPECT_TRUE(TD(shown)->m_blocked);
    EXPECT_FALSE(TD(shown)->GetEnabled());
}

} // namespace
