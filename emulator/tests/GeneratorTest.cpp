// The measurement generator: settings and their limits, timing, interpolation, added noise and
// the data of every mode.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <vector>

#include "EmulatorTestSupport.h"
#include "Emulator/Generator.h"

using Emulator::CEmulator;
using Emulator::GeneratedData;

namespace {

// Passed as a model it gives empty vectors in modes 0, 2 and 3 and zeros at each point in mode 1;
// passed as a trace to read, it raises std::out_of_range.
const PLCore::CSimpleMatrix kNoRows;

// Two rows of a 9-column model, for the modes that only need the model to have rows.
PLCore::CSimpleMatrix AnyModel()
{
    return GridMatrix(9, 2, 1e7, 1e9);
}

// Noise traces over 0 .. 1000 MHz in steps of 100 MHz: level = base + r.
PLCore::CSimpleMatrix Trace(double base)
{
    // Column 0 is in MHz although the generator's sweeps are set in Hz, so a point at 2e8 Hz lands
    // on row 2. With base -104 the level there is -102.
    PLCore::CSimpleMatrix m;
    m.SetSize(2, 11);
    for (std::uint32_t r = 0; r < 11; ++r) {
        m.SetValue(0, r, 100.0 * r);
        m.SetValue(1, r, base + r);
    }
    return m;
}

double Amplitude(double db)
{
    // 10^(db/10) is the power ratio and the root turns it into an amplitude: -20 dB gives
    // sqrt(0.01) = 0.1.
    return std::sqrt(std::pow(10.0, db * 0.1));
}

// Settings before any command arrived used to be undefined; they now start at the lower
// frequency limit, one point, noise generator off.
TEST(Generator, FreshSettings)
{
    CEmulator gen;
    // Mode 4 is the state before the first SetMode. Generate has nothing to produce in it, as the
    // check on the prefilled output below shows.
    EXPECT_EQ(gen.Mode(), 4);
    EXPECT_EQ(gen.SweepType(), 0);
    EXPECT_EQ(gen.GetIfBandwidth(), 10000u);
    EXPECT_EQ(gen.GetVideoBandwidth(), 0u);
    EXPECT_EQ(gen.StartFrequency(), 1e7);
    EXPECT_EQ(gen.StopFrequency(), 1e7);
    EXPECT_EQ(gen.Points(), 1);
    EXPECT_EQ(gen.RrsStart(), 1e7);
    EXPECT_EQ(gen.RrsStop(), 1e7);
    EXPECT_EQ(gen.RrsPoints(), 1);
    EXPECT_EQ(gen.Power(), 0.0);
    EXPECT_EQ(gen.StopPower(), 0.0);
    EXPECT_EQ(gen.Averaging(), 1);
    EXPECT_EQ(gen.NoiseGen(), 0);
    EXPECT_EQ(gen.MeasureTime(), 1);
    EXPECT_EQ(gen.OptimumPoints(), 1);

    // No mode yet: RUN produces nothing and leaves the output alone.
    GeneratedData out = {{1.0, 2.0}};
    gen.Generate(out, AnyModel(), Trace(-95), Trace(-104), 1, false);
    EXPECT_EQ(out, (GeneratedData{{1.0, 2.0}}));

    // The first RUN after P_MODE sweeps one point at 10 MHz.
    gen.SetMode(0, 2e10);
    // The first row sits at 10 MHz, the fresh start frequency, so the single point falls exactly
    // on row 0, where column c holds c * 100. The fresh power of 0 dB leaves those values
    // unscaled.
    const PLCore::CSimpleMatrix model = GridMatrix(9, 3, 1e7, 1e6);
    gen.Generate(out, model, Trace(-95), Trace(-104), 1, false);
    ASSERT_EQ(out.size(), 6u);
    for (std::size_t j = 0; j < 6; ++j)
        EXPECT_EQ(out[j], std::vector<double>{(j + 1) * 100.0}) << j;

    gen.SetMode(2, 2e10);
    gen.Generate(out, model, Trace(-95), Trace(-104), 1, false);
    ASSERT_EQ(out.size(), 2u);
    ASSERT_EQ(out[0].size(), 1u);
    // The cold trace (noise generator off) at 10 MHz.
    EXPECT_DOUBLE_EQ(out[0][0], Amplitude(CEmulator::Interpolate(Trace(-104), 0, 1, 10.0)));
    // A check that does not lean on Interpolate: 10 MHz is a tenth of the way from -104 to -103.
    // The first row is repeated below the grid, so the curve is not quite straight there and gives
    // about -103.94, which is 0.5 % off in amplitude and inside the 1 % allowed.
    EXPECT_NEAR(out[0][0], Amplitude(-103.9), 0.01 * Amplitude(-103.9));
}

// `stored` is checked twice: as the value the setter writes back into its argument and as the
// value the getter returns.
struct BandwidthCase {
    std::uint8_t mode;
    std::uint32_t request;
    std::uint32_t stored;
};

class IfBandwidth : public ::testing::TestWithParam<BandwidthCase> {};

TEST_P(IfBandwidth, RoundedUpToSeriesAndLimited)
{
    const BandwidthCase& c = GetParam();
    CEmulator gen;
    // The mode has to come first, because the upper limit applied to the bandwidth depends on it:
    // 5 MHz becomes 3 MHz in mode 0 but 10 MHz in mode 2.
    gen.SetMode(c.mode, 2e10);
    std::uint32_t bw = c.request;
    gen.SetIfBandwidth(bw);
    EXPECT_EQ(bw, c.stored);
    EXPECT_EQ(gen.GetIfBandwidth(), c.stored);
}

// The steps run 1, 3, 10, 30 and so on. A request on a step stays (300), one between steps goes up
// (10001 to 30000), 0 is lifted to 1, and a request above the mode's top step comes down to it.
INSTANTIATE_TEST_SUITE_P(
    Series, IfBandwidth,
    ::testing::Values(BandwidthCase{0, 25000, 30000}, BandwidthCase{0, 5000000, 3000000},
                      BandwidthCase{2, 5000000, 10000000}, BandwidthCase{0, 0, 1},
                      BandwidthCase{0, 1, 1}, BandwidthCase{0, 2, 3}, BandwidthCase{1, 3, 3},
                      BandwidthCase{1, 10001, 30000}, BandwidthCase{3, 300, 300},
                      BandwidthCase{0, 40000000, 3000000}, BandwidthCase{2, 40000000, 10000000},
                      BandwidthCase{2, 10000000, 10000000}));

// The averaging is the IF bandwidth divided by the stored video bandwidth, rounded by adding half
// the divisor first, and at least 1. With the fresh 10000 Hz, 3000 gives (10000 + 1500) / 3000 =
// 3, while 30000 gives 25000 / 30000 = 0, lifted to 1.
TEST(Generator, VideoBandwidthSetsAveraging)
{
    struct {
        std::uint32_t request, stored;
        int averaging;
    } cases[] = {{3000, 3000, 3}, {30000, 30000, 1}, {0, 1, 10000}, {2500, 3000, 3},
                 {20000000, 10000000, 1}, {7000, 10000, 1}, {6000, 10000, 1}, {4000, 10000, 1},
                 {1000, 1000, 10}};
    for (const auto& c : cases) {
        // A new emulator for each case keeps the IF bandwidth at its fresh 10000 Hz, on which the
        // expected averaging values rest.
        CEmulator gen;
        std::uint32_t bw = c.request;
        gen.SetVideoBandwidth(bw);
        EXPECT_EQ(bw, c.stored) << c.request;
        EXPECT_EQ(gen.GetVideoBandwidth(), c.stored) << c.request;
        EXPECT_EQ(gen.Averaging(), c.averaging) << c.request;
    }

    // A new IF bandwidth makes the averaging follow the ratio; averaging clears the video
    // bandwidth.
    CEmulator gen;
    std::uint32_t video = 3000, ifBw = 30000;
    gen.SetVideoBandwidth(video);
    gen.SetIfBandwidth(ifBw);
    EXPECT_EQ(gen.Averaging(), 10);   // (30000 + 1500) / 3000
    int exponent = 3;
    // SetAveraging takes an exponent of two, so 3 means 2^3 = 8 and replaces the 10 that followed
    // from the bandwidths.
    EXPECT_EQ(gen.SetAveraging(exponent), 8);
    EXPECT_EQ(gen.GetVideoBandwidth(), 0u);
}

// `exponent` is the limited value the setter writes back into its argument, and `averaging` is two
// to that power.
struct AveragingCase {
    std::uint8_t mode;
    int request;
    int exponent;
    int averaging;
};

class Averaging : public ::testing::TestWithParam<AveragingCase> {};

TEST_P(Averaging, ExponentLimitedByMode)
{
    const AveragingCase& c = GetParam();
    CEmulator gen;
    // Mode 4 is not set by command here: that case checks the limit that holds before any SetMode.
    if (c.mode != 4)
        gen.SetMode(c.mode, 2e10);
    int exponent = c.request;
    EXPECT_EQ(gen.SetAveraging(exponent), c.averaging);
    EXPECT_EQ(exponent, c.exponent);
    EXPECT_EQ(gen.Averaging(), c.averaging);
}

// The largest exponent is 12 in modes 0, 1 and 4, 24 in mode 2 and 20 in mode 3. Mode 2 accepts 0,
// which is no averaging, whereas modes 0, 1 and 3 lift 0 or less to 1, so averaging is at least 2
// once set there.
INSTANTIATE_TEST_SUITE_P(
    Caps, Averaging,
    ::testing::Values(AveragingCase{0, 30, 12, 4096}, AveragingCase{1, 30, 12, 4096},
                      AveragingCase{2, 30, 24, 1 << 24}, AveragingCase{3, 30, 20, 1 << 20},
                      AveragingCase{4, 30, 12, 4096}, AveragingCase{2, 0, 0, 1},
                      AveragingCase{1, 0, 1, 2}, AveragingCase{0, -5, 1, 2},
                      AveragingCase{3, 0, 1, 2}, AveragingCase{2, 7, 7, 128}));

TEST(Generator, LevelAndFrequencyLimits)
{
    CEmulator gen;
    double level = 40;
    gen.SetPower(level);
    EXPECT_EQ(level, 25.0);
    level = -100;
    gen.SetPower(level);
    EXPECT_EQ(gen.Power(), -60.0);

    // A power sweep whose start lies above its stop is replaced by the whole range, -60 to 25. A
    // descending frequency sweep further down keeps its order instead.
    double start = 10, stop = -10;
    int points = 11;
    gen.SetPowerSweep(start, stop, points);
    EXPECT_EQ(start, -60.0);
    EXPECT_EQ(stop, 25.0);
    EXPECT_EQ(gen.SweepType(), 1);
    start = -70, stop = 30, points = 0;
    gen.SetPowerSweep(start, stop, points);
    EXPECT_EQ(start, -60.0);
    EXPECT_EQ(stop, 25.0);
    EXPECT_EQ(points, 1);

    // The setters write the limited values back into their arguments, which is why the locals are
    // checked after the call and must be assigned again before the next one.
    start = 1e6, stop = 3e10, points = 6000;
    gen.SetFrequencySweep(start, stop, points);
    EXPECT_EQ(start, 1e7);
    EXPECT_EQ(stop, 2e10);
    EXPECT_EQ(points, 5001);
    // Setting a frequency sweep also switches the sweep type back from power (1) to frequency (0).
    EXPECT_EQ(gen.SweepType(), 0);
    start = 5e9, stop = 1e9, points = 3;   // descending: kept
    gen.SetFrequencySweep(start, stop, points);
    EXPECT_EQ(gen.StartFrequency(), 5e9);
    EXPECT_EQ(gen.StopFrequency(), 1e9);

    // The second argument of SetMode becomes the upper frequency limit, so the 10 GHz asked for
    // below ends at 4 GHz.
    gen.SetMode(1, 4e9);
    double f = 1e10;
    gen.SetFrequency(f);
    EXPECT_EQ(f, 4e9);
    EXPECT_EQ(gen.StartFrequency(), 4e9);
    EXPECT_EQ(gen.MinFrequency(), 1e7);

    double f3 = 1, f4 = 1e12;
    int count2 = 200000;
    start = 3e9, stop = 2e9, points = 7;   // descending receiver sweep: the whole range
    gen.SetRrsSweep(start, stop, points, f3, f4, count2);
    EXPECT_EQ(start, 1e7);
    EXPECT_EQ(stop, 4e9);
    EXPECT_EQ(f3, 1e7);
    EXPECT_EQ(f4, 4e9);
    // The second count of the receiver sweep has its own limits, 1 to 100001, apart from the 5001
    // points of the frequency sweep.
    EXPECT_EQ(count2, 100001);
    EXPECT_EQ(gen.RrsPoints(), 7);
    count2 = 0;
    gen.SetRrsSweep(start, stop, points, f3, f4, count2);
    EXPECT_EQ(count2, 1);
}

// In mode 0 the time is 250 * points * averaging * 0.001 / 3, cut to a whole number and held
// between 1 and 3000.
TEST(Generator, MeasureTime)
{
    CEmulator gen;
    gen.SetMode(0, 2e10);
    double start = 1e9, stop = 2e9;
    int points = 201;
    gen.SetFrequencySweep(start, stop, points);
    EXPECT_EQ(gen.MeasureTime(), 16);   // 250 * 201 * 0.001 / 3 = 16.75
    points = 1;
    gen.SetFrequencySweep(start, stop, points);
    EXPECT_EQ(gen.MeasureTime(), 1);    // 0.08 truncates to 0
    int exponent = 12;
    points = 5001;
    gen.SetAveraging(exponent);
    gen.SetFrequencySweep(start, stop, points);
    // 250 * 5001 * 4096 * 0.001 / 3 is about 1.7 million, far over the upper limit.
    EXPECT_EQ(gen.MeasureTime(), 3000);

    gen.SetMode(2, 2e10);
    // Exponent 0, which mode 2 accepts, puts the averaging back to 1, so the times worked out
    // below carry no averaging factor.
    exponent = 0;
    gen.SetAveraging(exponent);
    std::uint32_t ifBw = 10000000;
    gen.SetIfBandwidth(ifBw);
    double f3 = 1e9, f4 = 2e9;
    int count2 = 1;
    points = 101;
    gen.SetRrsSweep(start, stop, points, f3, f4, count2);
    // The receiver modes also weigh the span per point, 1e9 / (101 + 1), against the IF bandwidth
    // of 1e7, which gives a factor of about 0.98.
    EXPECT_EQ(gen.MeasureTime(), 8);   // 250 * 101 * (1e9 / 102 / 1e7) * 0.001 / 3 = 8.25
    gen.SetMode(3, 2e10);
    EXPECT_EQ(gen.MeasureTime(), 6);   // 201 * 101 * ... = 6.63
    exponent = 20;
    gen.SetAveraging(exponent);        // products beyond 32 bits
    EXPECT_EQ(gen.MeasureTime(), 3000);
}

// Mode 0 returns the sweep points as they are. Mode 2 returns the smaller of the receiver points
// and 5000 / k, at least 1, where k grows as the IF bandwidth narrows: 3 at 10 MHz, 81 at 10 kHz
// and 6561 at 1 Hz.
TEST(Generator, OptimumPoints)
{
    CEmulator gen;
    gen.SetMode(0, 2e10);
    double start = 1e9, stop = 2e9, f3 = 1e9, f4 = 2e9;
    int points = 301, count2 = 1;
    gen.SetFrequencySweep(start, stop, points);
    EXPECT_EQ(gen.OptimumPoints(), 301);

    gen.SetMode(2, 2e10);
    points = 1001;
    gen.SetRrsSweep(start, stop, points, f3, f4, count2);
    EXPECT_EQ(gen.OptimumPoints(), 61);   // k = 3^4 = 81, 5000 / 81
    points = 50;
    gen.SetRrsSweep(start, stop, points, f3, f4, count2);
    EXPECT_EQ(gen.OptimumPoints(), 50);
    std::uint32_t bw = 1;
    gen.SetIfBandwidth(bw);
    EXPECT_EQ(gen.OptimumPoints(), 1);    // k = 6561: 5000 / k is 0
    bw = 10000000;
    points = 5001;
    gen.SetIfBandwidth(bw);
    gen.SetRrsSweep(start, stop, points, f3, f4, count2);
    EXPECT_EQ(gen.OptimumPoints(), 1666);   // k = 3
}

// ---------------------------------------------------------------------------------------------
// Interpolation

TEST(Interpolate, CubicConvolution)
{
    const PLCore::CSimpleMatrix grid =
        MatrixOfRows({{0, 0}, {1, 1}, {2, 2}, {3, 3}});
    // Halfway between rows the four samples weigh -1/16, 9/16, 9/16 and -1/16: (0 + 9 + 18 - 3) /
    // 16 = 1.5.
    EXPECT_DOUBLE_EQ(CEmulator::Interpolate(grid, 0, 1, 1.5), 1.5);
    for (int r = 0; r < 4; ++r)
        EXPECT_DOUBLE_EQ(CEmulator::Interpolate(grid, 0, 1, r), r);
    // Past the last row the samples repeat it: rows 2, 3, 3, 3 around 3.5.
    EXPECT_DOUBLE_EQ(CEmulator::Interpolate(grid, 0, 1, 3.5), 3.0625);
    EXPECT_DOUBLE_EQ(CEmulator::Interpolate(grid, 0, 1, 4.0), 3.0);
    EXPECT_DOUBLE_EQ(CEmulator::Interpolate(grid, 0, 1, 1e6), 3.0);
    EXPECT_DOUBLE_EQ(CEmulator::Interpolate(grid, 0, 1, -1e6), 0.0);

    // Exact for a straight line away from the edges, on any spacing.
    PLCore::CSimpleMatrix line;
    line.SetSize(2, 10);
    for (std::uint32_t r = 0; r < 10; ++r) {
        line.SetValue(0, r, 5e6 + r * 2.5e6);
        line.SetValue(1, r, 3.0 - 0.5 * r);
    }
    // A point between rows i and i + 1 uses rows i - 1 to i + 2. With s from 1 to 7 these are real
    // rows of the ten, so no repeated edge row bends the line.
    for (double s : {1.0, 1.25, 3.7, 6.5, 7.0}) {
        const double x = 5e6 + s * 2.5e6;
        EXPECT_NEAR(CEmulator::Interpolate(line, 0, 1, x), 3.0 - 0.5 * s, 1e-12) << s;
    }
}

TEST(Interpolate, OneRowAndInfiniteSamples)
{
    const PLCore::CSimpleMatrix one = MatrixOfRows({{100, -95}});
    // With one row the four samples are the same value, and the result must equal it exactly at
    // any distance, hence EXPECT_EQ.
    for (double x : {-1e9, 0.0, 100.0, 1e9})
        EXPECT_EQ(CEmulator::Interpolate(one, 0, 1, x), -95.0);

    const double inf = std::numeric_limits<double>::infinity();
    const PLCore::CSimpleMatrix withInf =
        MatrixOfRows({{0, 1}, {1, 2}, {2, -inf}, {3, 4}, {4, 5}, {5, 6}, {6, 7}});
    // Around 1.5 the samples are rows 0 to 3, so the infinite row 2 takes part. Around 4.5 they
    // are rows 3 to 6 and the result is finite again.
    EXPECT_EQ(CEmulator::Interpolate(withInf, 0, 1, 1.5), -inf);
    EXPECT_EQ(CEmulator::Interpolate(withInf, 0, 1, 2.0), -inf);
    EXPECT_DOUBLE_EQ(CEmulator::Interpolate(withInf, 0, 1, 4.5), 5.5);

    EXPECT_THROW(CEmulator::Interpolate(kNoRows, 0, 1, 0.0), std::out_of_range);
}

// Below the grid the distances used to be measured from the first row while the samples
// repeat it from one row further down: one step below the grid the weights summed to zero.
TEST(Interpolate, BelowTheGridRepeatsTheFirstRow)
{
    const PLCore::CSimpleMatrix grid = MatrixOfRows({{0, 0}, {1, 1}, {2, 2}, {3, 3}});
    EXPECT_DOUBLE_EQ(CEmulator::Interpolate(grid, 0, 1, -1.0), 0.0);
    // Samples 0, 0, 0, 1 at distances 1.5, 0.5, 0.5, 1.5.
    EXPECT_DOUBLE_EQ(CEmulator::Interpolate(grid, 0, 1, -0.5), -0.0625);
    // Scans the whole step below the grid. Only row 1 is non-zero among the samples, and its
    // weight there goes no lower than about -0.074, so the bound of 0.1 holds while a vanishing
    // sum of weights would show up at once.
    for (double x = -1.0; x < 0.0; x += 0.01) {
        const double v = CEmulator::Interpolate(grid, 0, 1, x);
        EXPECT_TRUE(std::isfinite(v)) << x;
        EXPECT_LE(std::fabs(v), 0.1) << x;
    }
}

// ---------------------------------------------------------------------------------------------
// Added noise

// The C library's generator the noise draws from.
struct ReferenceRandom {
    std::uint32_t state;
    int Next()
    {
        // The unsigned state wraps modulo 2^32, which is part of the sequence. Bits 16 to 30 are
        // returned, a value from 0 to 32767.
        state = state * 214013u + 2531011u;
        return static_cast<int>((state >> 16) & 0x7FFF);
    }
};

TEST(AddNoise, ExactDrawsUpToSixtyFour)
{
    for (int n : {1, 2, 7, 64}) {
        CEmulator gen;
        gen.Seed(12345);
        ReferenceRandom ref{12345};
        // Repeated calls check that each AddNoise uses up exactly n draws, since one draw too many
        // or too few would put the following calls out of step with the reference.
        for (int k = 0; k < 5; ++k) {
            double sum = 0;
            for (int i = 0; i < n; ++i)
                sum += ref.Next() / 32767.0 - 0.5;
            // Each draw lies in -0.5 to 0.5, and their mean is scaled by 10^(level / 20): a level
            // of -50 gives a factor of about 0.00316.
            const double expected = 1.0 + sum * std::pow(10.0, -50 * 0.05) / n;
            EXPECT_DOUBLE_EQ(gen.AddNoise(1.0, -50, n), expected) << n;
        }
    }
    // n below 1 counts as 1.
    CEmulator gen;
    gen.Seed(9);
    ReferenceRandom ref{9};
    EXPECT_DOUBLE_EQ(gen.AddNoise(0.0, 0.0, 0), ref.Next() / 32767.0 - 0.5);
}

// Above 64 draws the mean comes from its distribution at once: it must spread like the mean of
// that many draws.
TEST(AddNoise, LargeAveragingHasTheSpreadOfTheMean)
{
    // The standard deviation of one draw: 32768 equally likely whole numbers, scaled by 1 / 32767,
    // give about 0.2887.
    const double sigma = std::sqrt((32768.0 * 32768.0 - 1.0) / 12.0) / 32767.0;
    // 64 is the last count drawn one by one and 65 the first taken from the distribution, so both
    // sides of the switch must meet the same bounds.
    for (int n : {64, 65, 4096, 1 << 20, 1 << 24}) {
        CEmulator gen;
        gen.Seed(77);
        const int count = 20000;
        double sum = 0, sum2 = 0, largest = 0;
        for (int i = 0; i < count; ++i) {
            const double v = gen.AddNoise(0.0, 0.0, n);
            sum += v;
            sum2 += v * v;
            largest = std::max(largest, std::fabs(v));
        }
        const double expected = sigma / std::sqrt(double(n));
        const double mean = sum / count;
        const double spread = std::sqrt(sum2 / count - mean * mean);
        // With 20000 samples the measured spread itself varies by about 0.5 %, so 3 % leaves ample
        // room. The mean is held to four of its own standard errors.
        EXPECT_NEAR(spread, expected, 0.03 * expected) << n;
        EXPECT_LT(std::fabs(mean), 4 * expected / std::sqrt(double(count))) << n;
        // A mean of draws within -0.5 to 0.5 cannot leave that range, and the shortcut for large n
        // must respect this too.
        EXPECT_LE(largest, 0.5);
    }
}

// ---------------------------------------------------------------------------------------------
// Generate

class Generate : public ::testing::Test {
protected:
    CEmulator gen;
    GeneratedData out;
    // The two traces differ by 9 dB at each frequency, so a result tells which of them was read.
    PLCore::CSimpleMatrix hot = Trace(-95), cold = Trace(-104);

    void Sweep(double start, double stop, int points)
    {
        gen.SetFrequencySweep(start, stop, points);
    }
    // The parameters are copies, so limits written back by the setter stay in here. The second
    // range and count just repeat the first.
    void RrsSweep(double start, double stop, int points)
    {
        double f3 = start, f4 = stop;
        int count2 = points;
        gen.SetRrsSweep(start, stop, points, f3, f4, count2);
    }
};

TEST_F(Generate, NoiseOffGivesIdenticalData)
{
    const PLCore::CSimpleMatrix model = GridMatrix(9, 50, 1e9, 1e8);
    for (std::uint8_t mode : {0, 1, 2, 3}) {
        gen.SetMode(mode, 2e10);
        Sweep(1e9, 5e9, 101);
        // Both sweeps are set because modes 0 and 1 run over the frequency sweep and modes 2 and 3
        // over the receiver sweep.
        RrsSweep(1e9, 5e9, 101);
        int exponent = 3;
        gen.SetAveraging(exponent);
        GeneratedData first, second, noisy;
        gen.Generate(first, model, hot, cold, 1, false);
        gen.Generate(second, model, hot, cold, 1, false);
        EXPECT_EQ(first, second) << int(mode);
        gen.Generate(noisy, model, hot, cold, 1, true);
        EXPECT_NE(first, noisy) << int(mode);
        ASSERT_EQ(noisy.size(), first.size());
        // A mean of draws is at most 0.5 in size and is scaled by -50 dB in modes 0 and 1 and by
        // -100 dB in modes 2 and 3: about 1.6e-3 and 5e-6.
        const double bound = 0.5 * std::pow(10.0, (mode <= 1 ? -50 : -100) * 0.05);
        for (std::size_t v = 0; v < first.size(); ++v) {
            ASSERT_EQ(noisy[v].size(), first[v].size());
            for (std::size_t p = 0; p < first[v].size(); ++p)
                EXPECT_LE(std::fabs(noisy[v][p] - first[v][p]), bound);
        }
    }
}

TEST_F(Generate, ScalarModeScalesTheFirstSixColumns)
{
    gen.SetMode(0, 2e10);
    Sweep(1e9, 2e9, 11);
    // -20 dB is an amplitude factor of 10^(-20/20) = 0.1, so column 1 of row 3, which holds 103,
    // comes out as 10.3.
    double level = -20;
    gen.SetPower(level);
    const PLCore::CSimpleMatrix model = GridMatrix(9, 11, 1e9, 1e8);
    gen.Generate(out, model, hot, cold, 1, false);
    ASSERT_EQ(out.size(), 6u);
    for (std::size_t j = 0; j < 6; ++j) {
        ASSERT_EQ(out[j].size(), 11u);
        for (std::size_t p = 0; p < 11; ++p)
            EXPECT_NEAR(out[j][p], ((j + 1) * 100.0 + p) * 0.1, 1e-9) << j << "," << p;
    }

    gen.Generate(out, kNoRows, hot, cold, 1, false);
    EXPECT_EQ(out, GeneratedData(6));

    // A model without the columns: an error and no data.
    EXPECT_THROW(gen.Generate(out, GridMatrix(5, 11, 1e9, 1e8), hot, cold, 1, false),
                 std::out_of_range);
    EXPECT_EQ(out, GeneratedData(6));
}

TEST_F(Generate, DescendingFrequencySweep)
{
    gen.SetMode(0, 2e10);
    // Three points from 5 to 1 GHz make a step of (1e9 - 5e9) / 2 = -2e9.
    Sweep(5e9, 1e9, 3);
    PLCore::CSimpleMatrix model;   // column 1 is the frequency itself
    model.SetSize(9, 11);
    for (std::uint32_t r = 0; r < 11; ++r) {
        model.SetValue(0, r, r * 1e9);
        model.SetValue(1, r, r * 1e9);
    }
    gen.Generate(out, model, hot, cold, 1, false);
    ASSERT_EQ(out[0].size(), 3u);
    EXPECT_NEAR(out[0][0], 5e9, 1e-3);
    EXPECT_NEAR(out[0][1], 3e9, 1e-3);
    EXPECT_NEAR(out[0][2], 1e9, 1e-3);
}

TEST_F(Generate, PowerSweepStepsTheLevel)
{
    gen.SetMode(0, 2e10);
    double f = 2e9, start = -20, stop = 0;
    int points = 3;
    // The frequency stays at 2 GHz while the level steps through -20, -10 and 0 dB, so the model
    // value 101 is scaled by 0.1, 0.316 and 1.
    gen.SetFrequency(f);
    gen.SetPowerSweep(start, stop, points);
    const PLCore::CSimpleMatrix model = GridMatrix(9, 11, 1e9, 1e9);   // row 1 at 2 GHz
    gen.Generate(out, model, hot, cold, 1, false);
    ASSERT_EQ(out[0].size(), 3u);
    EXPECT_NEAR(out[0][0], 101.0 * 0.1, 1e-9);
    EXPECT_NEAR(out[0][1], 101.0 * std::pow(10.0, -0.5), 1e-9);
    EXPECT_NEAR(out[0][2], 101.0, 1e-9);
}

TEST_F(Generate, VectorModeTouchstonePorts)
{
    gen.SetMode(1, 2e10);
    Sweep(1e9, 2e9, 11);
    const PLCore::CSimpleMatrix model = GridMatrix(9, 11, 1e9, 1e8);
    // Port 1: S11 (columns 1, 2) and S21 (3, 4); port 2: S12 (5, 6) and S22 (7, 8).
    const std::uint32_t columns[2][2] = {{1, 3}, {5, 7}};
    for (int port : {1, 2}) {
        gen.Generate(out, model, hot, cold, port, false);
        ASSERT_EQ(out.size(), 8u);
        for (std::size_t p = 0; p < 11; ++p) {
            // The eight vectors form four pairs. The first and third are a constant 1 and 0
            // because a 9-column model holds no data for them; the second and fourth come from the
            // port's columns, for port 2 columns 5, 6 and 7, 8.
            EXPECT_EQ(out[0][p], 1.0);
            EXPECT_EQ(out[1][p], 0.0);
            EXPECT_EQ(out[4][p], 1.0);
            EXPECT_EQ(out[5][p], 0.0);
            const std::uint32_t a = columns[port - 1][0], b = columns[port - 1][1];
            EXPECT_NEAR(out[2][p], a * 100.0 + p, 1e-9);
            EXPECT_NEAR(out[3][p], (a + 1) * 100.0 + p, 1e-9);
            EXPECT_NEAR(out[6][p], b * 100.0 + p, 1e-9);
            EXPECT_NEAR(out[7][p], (b + 1) * 100.0 + p, 1e-9);
        }
    }

    // Without model rows: zeros at every point.
    gen.Generate(out, kNoRows, hot, cold, 1, false);
    ASSERT_EQ(out.size(), 8u);
    // Mode 1 keeps the 11 points of the sweep here, unlike mode 0, which returns empty vectors for
    // a model without rows.
    for (const auto& v : out)
        EXPECT_EQ(v, std::vector<double>(11, 0.0));
}

TEST_F(Generate, VectorModeReceiverTableInMegahertz)
{
    gen.SetMode(1, 2e10);
    Sweep(1e9, 2e9, 6);
    const PLCore::CSimpleMatrix table = GridMatrix(17, 6, 1000.0, 200.0);   // MHz
    for (int port : {1, 2}) {
        gen.Generate(out, table, hot, cold, port, false);
        ASSERT_EQ(out.size(), 8u);
        for (std::uint32_t k = 0; k < 4; ++k)
            for (std::size_t p = 0; p < 6; ++p) {
                // A 17-column table has eight columns for each port after the frequency, and all
                // four pairs are read from it. For port 2 and k = 1 the first column is 8 + 2 + 1
                // = 11.
                const std::uint32_t first = 8 * (port - 1) + 2 * k + 1;
                EXPECT_NEAR(out[2 * k][p], first * 100.0 + p, 1e-9);
                EXPECT_NEAR(out[2 * k + 1][p], (first + 1) * 100.0 + p, 1e-9);
            }
    }
}

// Port 0 and ports the model lacks used to read outside the model.
TEST_F(Generate, PortsTheModelLacksAreErrors)
{
    gen.SetMode(1, 2e10);
    Sweep(1e9, 2e9, 6);
    const PLCore::CSimpleMatrix touchstone = GridMatrix(9, 6, 1e9, 2e8);
    const PLCore::CSimpleMatrix table = GridMatrix(17, 6, 1000.0, 200.0);
    EXPECT_THROW(gen.Generate(out, touchstone, hot, cold, 0, false), std::out_of_range);
    EXPECT_THROW(gen.Generate(out, touchstone, hot, cold, 3, false), std::out_of_range);
    EXPECT_THROW(gen.Generate(out, table, hot, cold, 3, false), std::out_of_range);
    EXPECT_THROW(gen.Generate(out, table, hot, cold, -1, false), std::out_of_range);
    // After the error the output has the eight vectors of mode 1, all empty, so no part of a
    // result is left in it.
    EXPECT_EQ(out, GeneratedData(8));
}

TEST_F(Generate, NoiseModes)
{
    const PLCore::CSimpleMatrix model = AnyModel();
    gen.SetMode(2, 2e10);
    RrsSweep(1e8, 5e8, 5);   // 100 .. 500 MHz: trace rows 1 .. 5
    gen.Generate(out, model, hot, cold, 1, false);
    ASSERT_EQ(out.size(), 2u);
    EXPECT_TRUE(out[1].empty());
    ASSERT_EQ(out[0].size(), 5u);
    for (std::size_t p = 0; p < 5; ++p)
        EXPECT_NEAR(out[0][p], Amplitude(-104.0 + p + 1), 1e-15) << p;

    // In mode 2 the noise generator setting picks the trace: off reads the cold one, on the hot
    // one.
    gen.SetNoiseGen(1);
    gen.Generate(out, model, hot, cold, 1, false);
    for (std::size_t p = 0; p < 5; ++p)
        EXPECT_NEAR(out[0][p], Amplitude(-95.0 + p + 1), 1e-15) << p;

    // Mode 3 delivers both traces in one run, hot in the first vector and cold in the second.
    gen.SetMode(3, 2e10);
    gen.Generate(out, model, hot, cold, 1, false);
    ASSERT_EQ(out.size(), 2u);
    ASSERT_EQ(out[1].size(), 5u);
    for (std::size_t p = 0; p < 5; ++p) {
        EXPECT_NEAR(out[0][p], Amplitude(-95.0 + p + 1), 1e-15) << p;
        EXPECT_NEAR(out[1][p], Amplitude(-104.0 + p + 1), 1e-15) << p;
    }

    // The noise modes need model rows too.
    gen.Generate(out, kNoRows, hot, cold, 1, false);
    EXPECT_EQ(out, GeneratedData(2));
}

TEST_F(Generate, InfiniteTraceLevel)
{
    const double inf = std::numeric_limits<double>::infinity();
    PLCore::CSimpleMatrix silent = Trace(-104);
    silent.SetValue(1, 2, -inf);   // 200 MHz
    gen.SetMode(2, 2e10);
    // Start and stop are both 200 MHz, which hits the altered row exactly. A level of minus
    // infinity must become an amplitude of 0, not NaN.
    RrsSweep(2e8, 2e8, 1);
    gen.Generate(out, AnyModel(), hot, silent, 1, false);
    EXPECT_EQ(out[0], std::vector<double>{0.0});
    gen.SetMode(3, 2e10);
    gen.Generate(out, AnyModel(), hot, silent, 1, false);
    EXPECT_EQ(out[1], std::vector<double>{0.0});   // sqrt(10^-inf)
}

TEST_F(Generate, TraceWithoutRowsIsAnError)
{
    gen.SetMode(2, 2e10);
    // The noise generator is off in a fresh fixture, so mode 2 reads the cold trace, the one
    // without rows.
    EXPECT_THROW(gen.Generate(out, AnyModel(), hot, kNoRows, 1, false), std::out_of_range);
    EXPECT_EQ(out, GeneratedData(2));
}

} // namespace
