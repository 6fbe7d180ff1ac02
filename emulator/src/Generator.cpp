/*
 * Computes the columns of one simulated sweep from a model table and two noise traces. Setters
 * that take references limit the argument in place, so the caller sees the value that was stored.
 * Generate walks the sweep point by point, reads the tables through Interpolate, applies the level
 * where the mode uses it and, on request, adds noise that shrinks as m_Averaging grows. m_Mode
 * decides the limits, which sweep settings count and how the output is laid out, so SetMode
 * belongs before the setters whose bounds depend on it.
 */
#include "Emulator/Generator.h"

#include <chrono>
#include <cmath>
#include <limits>
#include <stdexcept>
#include <string>

namespace Emulator {

namespace {

// Averaging exponent caps by mode (index 4: no mode set).
constexpr int kAveragingCap[5] = {12, 12, 24, 20, 12};

// Added-noise levels in dB.
constexpr double kNetworkNoiseDb = -50.0;
// As amplitudes, -50 dB is about 0.00316 and -100 dB is 0.00001; AddNoise multiplies a mean
// between -0.5 and 0.5 by this.
constexpr double kReceiverNoiseDb = -100.0;

// Standard deviation of one draw r / 32767 - 0.5, r uniform in 0..32767.
const double kDrawSigma = std::sqrt((32768.0 * 32768.0 - 1.0) / 12.0) / 32767.0;

// The first member of 1, 3, 10, 30, ... 1e7, 3e7 that is not below bw (0 for 0; 3e7 for
// anything above it).
std::uint32_t RoundUpToSeries(std::uint32_t bw)
{
    // For bw = 20 the loop steps through 1, 3, 10 and 30 and returns 30. The stop at 30000000 also
    // keeps decade from overflowing 32 bits for very large requests.
    std::uint32_t a = 0;
    std::uint32_t decade = 1;
    bool three = false;
    while (a < bw) {
        a = three ? 3 * decade : decade;
        if (three)
            decade *= 10;
        three = !three;
        if (a == 30000000)
            break;
    }
    return a;
}

[[noreturn]] void ThrowMissing(const std::string& what)
{
    throw std::out_of_range(what);
}

} // namespace

// NaN fails both comparisons and is returned unchanged.
double Clamp(double x, double lo, double hi)
{
    if (x < lo)
        return lo;
    if (x > hi)
        return hi;
    return x;
}

int ClampInt(int x, int lo, int hi)
{
    if (x < lo)
        return lo;
    if (x > hi)
        return hi;
    return x;
}

std::uint32_t ClampUnsigned(std::uint32_t x, std::uint32_t lo, std::uint32_t hi)
{
    if (x < lo)
        return lo;
    if (x > hi)
        return hi;
    return x;
}

CEmulator::CEmulator()
{
    const auto now = std::chrono::system_clock::now().time_since_epoch().count();
    // Folds the upper half of the clock count into the lower 32 bits, so both halves affect the
    // seed.
    Seed(static_cast<std::uint32_t>(now ^ (now >> 32)));
}

void CEmulator::Seed(std::uint32_t seed)
{
    // Both random sources start from the same seed, so one seed repeats the noise of a run for
    // short and long averaging alike, given the same settings and calls.
    m_RandomState = seed;
    m_GaussianSource.seed(seed);
}

// ---------------------------------------------------------------------------------------------
// Settings

void CEmulator::SetFrequency(double& f)
{
    f = Clamp(f, m_MinFrequency, m_MaxFrequency);
    m_StartFrequency = f;
}

void CEmulator::SetFrequencySweep(double& start, double& stop, int& points)
{
    // Type 0 steps the frequency and type 1 the level; Generate looks at it in modes 0 and 1 only.
    m_SweepType = 0;
    start = Clamp(start, m_MinFrequency, m_MaxFrequency);
    stop = Clamp(stop, m_MinFrequency, m_MaxFrequency);
    points = ClampInt(points, m_MinPoints, static_cast<int>(m_MaxPoints));
    m_StartFrequency = start;
    m_StopFrequency = stop;
    m_Points = points;
}

void CEmulator::SetRrsSweep(double& start, double& stop, int& points, double& f3, double& f4,
                            int& count2)
{
    start = Clamp(start, m_MinRrsFrequency, m_MaxRrsFrequency);
    stop = Clamp(stop, m_MinRrsFrequency, m_MaxRrsFrequency);
    f3 = Clamp(f3, m_MinRrsFrequency, m_MaxRrsFrequency);
    f4 = Clamp(f4, m_MinRrsFrequency, m_MaxRrsFrequency);
    // Limits in the wrong order are not swapped: the sweep falls back to the full allowed band.
    if (start > stop) {
        start = m_MinRrsFrequency;
        stop = m_MaxRrsFrequency;
    }
    points = ClampInt(points, m_MinPoints, static_cast<int>(m_MaxPoints));
    count2 = ClampInt(count2, m_MinPoints, kMaxCount2);
    // Only start, stop and points are stored; f3, f4 and count2 go back to the caller limited.
    m_RrsStart = start;
    m_RrsStop = stop;
    m_RrsPoints = points;
}

void CEmulator::SetPower(double& level)
{
    level = Clamp(level, kMinLevel, kMaxLevel);
    m_Power = level;
}

void CEmulator::SetPowerSweep(double& start, double& stop, int& points)
{
    m_SweepType = 1;
    start = Clamp(start, kMinLevel, kMaxLevel);
    stop = Clamp(stop, kMinLevel, kMaxLevel);
    if (start > stop) {
        start = kMinLevel;
        stop = kMaxLevel;
    }
    points = ClampInt(points, m_MinPoints, static_cast<int>(m_MaxPoints));
    // m_Power doubles as the first level of the sweep, so a later SetPower moves that start and
    // changes the step, while the stop level stays.
    m_Power = start;
    m_StopPower = stop;
    m_Points = points;
}

int CEmulator::SetAveraging(int& exponent)
{
    // The average count is a power of two: exponent 5 gives 32. Only mode 2 allows exponent 0,
    // that is, no averaging.
    const int lowest = m_Mode == 2 ? 0 : 1;
    exponent = ClampInt(exponent, lowest, kAveragingCap[m_Mode]);
    m_Averaging = 1 << exponent;
    // Zero marks the averaging as set directly, so a later SetIfBandwidth leaves it alone.
    m_VideoBandwidth = 0;
    return m_Averaging;
}

void CEmulator::SetIfBandwidth(std::uint32_t& bw)
{
    // Both upper limits belong to the 1, 3, 10 series, so clamping after the rounding still yields
    // a member of it. A request of 0 becomes 1.
    bw = ClampUnsigned(RoundUpToSeries(bw), 1, m_Mode == 2 ? 10000000u : 3000000u);
    m_IfBandwidth = bw;
    // The averaging derived from the video bandwidth depends on the ratio of the two, so it has to
    // be worked out again.
    if (m_VideoBandwidth != 0) {
        std::uint32_t video = m_VideoBandwidth;
        SetVideoBandwidth(video);
    }
}

void CEmulator::SetVideoBandwidth(std::uint32_t& bw)
{
    bw = ClampUnsigned(RoundUpToSeries(bw), 1, 10000000u);
    m_VideoBandwidth = bw;
    // The ratio is rounded to nearest: 3000 over 100 gives (3000 + 50) / 100 = 30. A video
    // bandwidth far above the IF one gives 0, which becomes 1. The clamp above keeps bw at 1 or
    // more, so the division is defined.
    const std::uint32_t ratio = (m_IfBandwidth + bw / 2) / bw;
    m_Averaging = ratio == 0 ? 1 : static_cast<std::int32_t>(ratio);
}

void CEmulator::SetNoiseGen(int on)
{
    m_NoiseGen = on;
}

void CEmulator::SetMode(std::uint8_t mode, double maxFrequency)
{
    // Anything above 4 becomes 4, the state without a mode, which also keeps the index into
    // kAveragingCap in range. Settings stored earlier are not limited again to the new maximum.
    m_Mode = mode > 4 ? 4 : mode;
    m_MaxFrequency = maxFrequency;
    m_MaxRrsFrequency = maxFrequency;
}

int CEmulator::OptimumPoints() const
{
    if (m_Mode != 2)
        return m_Points;
    // The divisor triples for each decade the bandwidth falls: at 1000000 it is 3^2 = 9, giving
    // 5000 / 9 = 555 points; at 1 it is 6561, giving 0, which becomes 1. m_RrsPoints is the upper
    // bound.
    long long k = static_cast<long long>(std::pow(3.0, 8.0 - std::log10(double(m_IfBandwidth))));
    if (k < 1)
        k = 1;
    const long long r = 5000 / k;
    if (r > m_RrsPoints)
        return m_RrsPoints;
    if (r == 0)
        return 1;
    return static_cast<int>(r);
}

int CEmulator::MeasureTime() const
{
    const long long a = m_Averaging;
    double t;
    if (m_Mode == 2 || m_Mode == 3) {
        // In modes 2 and 3 the estimate also grows with the step between points divided by the IF
        // bandwidth. In the other modes only averaging and points count: 1 average and 401 points
        // give 250 * 401 * 0.001 / 3, cut to 33.
        const long long perPoint = m_Mode == 2 ? 50 * a + 200 : a + 200;
        const double product = static_cast<double>(perPoint * m_RrsPoints);
        t = product * ((m_RrsStop - m_RrsStart) / (m_RrsPoints + 1.0) / m_IfBandwidth) * 0.001 /
            3.0;
    } else {
        t = static_cast<double>((50 * a + 200) * m_Points) * 0.001 / 3.0;
    }
    t = std::trunc(t);
    // Written as a negation so that NaN also ends in 1; converting NaN to int would be undefined.
    if (!(t >= 1.0))
        return 1;
    if (t > 3000.0)
        return 3000;
    return static_cast<int>(t);
}

// ---------------------------------------------------------------------------------------------
// Noise and interpolation

int CEmulator::NextRandom()
{
    // A linear congruential step modulo 2^32. The result is taken from bits 16 to 30 because the
    // low bits of such a generator repeat quickly. From state 1 the first result is 41.
    m_RandomState = m_RandomState * 214013u + 2531011u;
    return static_cast<int>((m_RandomState >> 16) & 0x7FFF);
}

double CEmulator::NextGaussian()
{
    // Box-Muller transform: two uniform numbers make one normal number. Adding 1 keeps u1 above 0,
    // where the logarithm would be infinite.
    const double u1 = (double(m_GaussianSource() >> 11) + 1.0) * 0x1p-53;   // (0, 1]
    const double u2 = double(m_GaussianSource() >> 11) * 0x1p-53;           // [0, 1)
    return std::sqrt(-2.0 * std::log(u1)) * std::cos(2.0 * M_PI * u2);
}

// Adds the mean of n draws centred on 0, scaled by the level taken as an amplitude in dB. The
// spread falls with the square root of n, so 100 averages give a tenth of the noise of one. Above
// kExactNoiseDraws the mean is drawn in one step and clamped to the range that a real mean could
// have.
double CEmulator::AddNoise(double value, double levelDb, int n)
{
    if (n < 1)
        n = 1;
    double mean;
    if (n <= kExactNoiseDraws) {
        double sum = 0.0;
        for (int i = 0; i < n; ++i)
            sum += NextRandom() / 32767.0 - 0.5;
        mean = sum / n;
    } else {
        // The mean of so many draws is normal to well within the resolution that matters;
        // drawing it at once keeps a RUN at the largest averaging as fast as any other.
        mean = Clamp(NextGaussian() * kDrawSigma / std::sqrt(double(n)), -0.5, 0.5);
    }
    return value + mean * std::pow(10.0, levelDb * 0.05);
}

// Cubic convolution over the four rows around x. The step between the first two rows stands for
// the whole table, so the x column has to be evenly spaced. On a grid row the result is that row's
// value, and past the ends the edge row is repeated.
double CEmulator::Interpolate(const Matrix& m, std::uint32_t xColumn, std::uint32_t yColumn,
                              double x)
{
    const std::uint32_t n = m.Rows();
    if (n == 0)
        ThrowMissing("interpolation over a column without rows");
    if (n == 1)
        return m.GetValue(yColumn, 0);
    const double x0 = m.GetValue(xColumn, 0);
    const double dx = m.GetValue(xColumn, 1) - x0;
    double s;
    if (dx == 0)
        s = x > x0 ? std::numeric_limits<double>::infinity()
                   : (x < x0 ? -std::numeric_limits<double>::infinity() : 0.0);
    else
        s = (x - x0) / dx;
    // Has to come before the conversion to an integer below, which is undefined for NaN.
    if (std::isnan(s))
        return std::numeric_limits<double>::quiet_NaN();
    // Beyond one step below the grid, or at or beyond the row after the last, all four
    // samples are the edge row.
    if (s < -1.0)
        return m.GetValue(yColumn, 0);
    if (s >= double(n))
        return m.GetValue(yColumn, n - 1);

    const long long last = static_cast<long long>(n) - 1;
    // For s = 2.25 in a table of ten rows, fl is 2, d is 1 and g is 2. Rows 1 to 4 are used, at
    // distances 1.25, 0.25, 0.75 and 1.75.
    const long long fl = static_cast<long long>(std::floor(s));
    const long long d = fl - 1;
    const long long g = fl < 0 ? 0 : (fl > last ? last : fl);
    // Distances from x to the sample positions d .. d + 3, measured from the grid row g.
    const double fromG = (m.GetValue(xColumn, static_cast<std::uint32_t>(g)) - x) / dx;
    double weighted = 0.0, weights = 0.0;
    for (long long i = 0; i < 4; ++i) {
        const long long row = d + i < 0 ? 0 : (d + i > last ? last : d + i);
        const double y = m.GetValue(yColumn, static_cast<std::uint32_t>(row));
        // An infinite sample is passed on at once, even where its weight would be 0, because the
        // weighted sum could turn it into NaN.
        if (std::isinf(y))
            return y;
        const double t = std::fabs(fromG + double(d + i - g));
        // Halfway between two rows the inner weights are 0.5625 and the outer ones -0.0625. Both
        // formulas give 0 at t = 1, so the curve has no jump there.
        const double w = t <= 1.0 ? 1.0 - 2.5 * t * t + 1.5 * t * t * t
                                  : 2.0 - 4.0 * t + 2.5 * t * t - 0.5 * t * t * t;
        weighted += w * y;
        weights += w;
    }
    return weighted / weights;
}

// ---------------------------------------------------------------------------------------------
// Generate

void CEmulator::Generate(GeneratedData& out, const Matrix& model, const Matrix& hot,
                         const Matrix& cold, int port, bool addNoise)
{
    // Without a mode, out keeps whatever it held before.
    if (m_Mode == 4)
        return;

    // Mode 0 fills six columns, mode 1 four pairs, and mode 3 a hot and a cold column. Mode 2 also
    // gets two but fills only the first.
    std::size_t vectors = m_Mode == 0 ? 6 : (m_Mode == 1 ? 8 : 2);
    out.assign(vectors, {});
    try {
        // The sweep: frequency (and level) of the first point, the step and the point count.
        double f, level = m_Power, fStep = 0.0, levelStep = 0.0;
        int points;
        if (m_Mode <= 1) {
            f = m_StartFrequency;
            points = m_Points;
            // The step divides by the number of intervals, so the last point falls on the stop
            // value: 11 points from 1000 to 2000 step by 100. A single point has no interval and
            // keeps step 0.
            if (points > 1) {
                if (m_SweepType == 0)
                    fStep = (m_StopFrequency - m_StartFrequency) / (points - 1);
                else
                    levelStep = (m_StopPower - m_Power) / (points - 1);
            }
        } else {
            f = m_RrsStart;
            points = m_RrsPoints;
            if (points > 1)
                fStep = (m_RrsStop - m_RrsStart) / (points - 1);
        }
        if (points < 1)
            points = 1;
        const bool haveModel = model.Rows() > 0;
        const std::uint32_t cols = model.Cols();
        for (auto& v : out)
            v.reserve(static_cast<std::size_t>(points));

        // Mode 1: the model columns of pairs 0 .. 3 (0 for a fixed pair), and their unit.
        std::uint32_t pairColumn[4] = {0, 0, 0, 0};
        // The column count alone tells the two layouts apart: nine columns mean Touchstone.
        bool touchstone = cols == 9;
        if (m_Mode == 0 && haveModel && cols < 7)
            ThrowMissing("the S-parameter model has " + std::to_string(cols) +
                         " columns; 7 are needed");
        if (m_Mode == 1) {
            if (port < 1)
                ThrowMissing("port " + std::to_string(port) + " does not exist");
            if (haveModel) {
                const long long p = port;
                if (touchstone) {
                    // Each port takes four of the eight data columns: port 2 gets columns 5 and 7
                    // for pairs 1 and 3, and port 3 would need twelve.
                    if (4 * (p - 1) + 4 > 8)
                        ThrowMissing("the S-parameter model has no port " + std::to_string(p));
                    pairColumn[1] = static_cast<std::uint32_t>(4 * (p - 1) + 1);
                    pairColumn[3] = static_cast<std::uint32_t>(4 * (p - 1) + 3);
                } else {
                    // Each port takes eight columns after the x column. With 17 columns, port 2
                    // just fits and its pairs start at 9, 11, 13 and 15.
                    if (8 * (p - 1) + 8 > static_cast<long long>(cols) - 1)
                        ThrowMissing("the receiver table has no port " + std::to_string(p));
                    for (std::uint32_t k = 0; k < 4; ++k)
                        pairColumn[k] = static_cast<std::uint32_t>(8 * (p - 1) + 2 * k + 1);
                }
            }
        }

        for (int point = 0; point < points; ++point) {
            const double scale = std::pow(10.0, level * 0.05);
            switch (m_Mode) {
            case 0:
                // Without a model no point is added, so the columns stay empty; mode 1 writes
                // zeros instead.
                if (!haveModel)
                    break;
                for (std::uint32_t j = 0; j < 6; ++j) {
                    double v = Interpolate(model, 0, j + 1, f) * scale;
                    if (addNoise)
                        v = AddNoise(v, kNetworkNoiseDb, m_Averaging);
                    out[j].push_back(v);
                }
                break;
            case 1:
                for (std::uint32_t k = 0; k < 4; ++k) {
                    double first = 0.0, second = 0.0;
                    if (haveModel) {
                        // A Touchstone table has no data for pairs 0 and 2. They are a constant 1
                        // and 0, without level or noise.
                        if (touchstone && (k == 0 || k == 2)) {
                            first = 1.0;
                        } else {
                            // The x column of the receiver table is a millionth of the unit of f,
                            // as in the noise traces; a Touchstone model uses f as it is.
                            const double at = touchstone ? f : f * 1e-6;
                            first = Interpolate(model, 0, pairColumn[k], at) * scale;
                            second = Interpolate(model, 0, pairColumn[k] + 1, at) * scale;
                            if (addNoise) {
                                first = AddNoise(first, kNetworkNoiseDb, m_Averaging);
                                second = AddNoise(second, kNetworkNoiseDb, m_Averaging);
                            }
                        }
                    }
                    out[2 * k].push_back(first);
                    out[2 * k + 1].push_back(second);
                }
                break;
            case 2: {
                if (!haveModel)
                    break;
                const Matrix& trace = m_NoiseGen != 0 ? hot : cold;
                // The trace is power in dB and the output is amplitude: -95 dB gives about
                // 0.0000178. An infinite sample counts as no signal.
                const double t = Interpolate(trace, 0, 1, f * 1e-6);
                double v = std::isinf(t) ? 0.0 : std::sqrt(std::pow(10.0, t * 0.1));
                if (addNoise)
                    v = AddNoise(v, kReceiverNoiseDb, m_Averaging);
                out[0].push_back(v);
                break;
            }
            default: {   // mode 3
                if (!haveModel)
                    break;
                const Matrix* traces[2] = {&hot, &cold};
                for (std::size_t k = 0; k < 2; ++k) {
                    const double t = Interpolate(*traces[k], 0, 1, f * 1e-6);
                    double v = std::sqrt(std::pow(10.0, t * 0.1));
                    if (addNoise)
                        v = AddNoise(v, kReceiverNoiseDb, m_Averaging);
                    out[k].push_back(v);
                }
                break;
            }
            }
            f += fStep;
            level += levelStep;
        }
    } catch (...) {
        // Points made before the failure are dropped, so the columns cannot be left with unequal
        // lengths.
        out.assign(vectors, {});
        throw;
    }
}

} // namespace Emulator
