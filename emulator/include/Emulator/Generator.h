#pragma once
// The measurement generator of one emulated instrument: it keeps the sweep settings that SET
// commands give (limited in place, so the caller can answer with the values applied) and
// synthesises the data of a RUN from the instrument's models.
//
// Modes: 0 and 1 read the S-parameter model (scalar and vector network analysis), 2 and 3 the
// noise traces (noise power with the noise generator on or off, and both at once); 4 means
// that no mode is set yet, and Generate then leaves its output alone.
//
// Models, as Generate reads them (columns first):
//   S-parameter model: column 0 the frequency grid, equally spaced and ascending. With 9
//     columns it is a 2-port Touchstone model (frequency in Hz, then S11, S21, S12, S22 as
//     (real, imaginary) pairs); any other column count is a receiver table whose frequency is
//     in MHz and where source port p owns columns 8(p-1)+1 .. 8(p-1)+8, four receivers as
//     (first, second) pairs.
//   Noise traces: column 0 the frequency in MHz (equally spaced, ascending), column 1 the
//     noise level in dB.
//
// Not thread-safe: the owner calls it under its device lock.

#include <cstdint>
#include <random>
#include <vector>

#include "OrbelanCommon/Matrix.h"

namespace Emulator {

using Matrix = PLCore::ICustomMatrix<double>;
using GeneratedData = std::vector<std::vector<double>>;

// Limits x to [lo, hi].
double Clamp(double x, double lo, double hi);
int ClampInt(int x, int lo, int hi);
std::uint32_t ClampUnsigned(std::uint32_t x, std::uint32_t lo, std::uint32_t hi);

class CEmulator {
public:
    static constexpr double kMinLevel = -60.0;   // dBm
    static constexpr double kMaxLevel = 25.0;    // dBm
    static constexpr int kMaxCount2 = 100001;
    // Averaging counts up to this many are drawn one by one; above it the mean of the draws
    // is taken from its (normal) distribution at once.
    static constexpr int kExactNoiseDraws = 64;

    // Seeded from the clock.
    CEmulator();

    // Restarts the pseudo-random sequence of the added noise.
    void Seed(std::uint32_t seed);

    // Setters: every argument is limited in place, then stored.
    void SetFrequency(double& f);
    void SetFrequencySweep(double& start, double& stop, int& points);
    void SetRrsSweep(double& start, double& stop, int& points, double& f3, double& f4,
                     int& count2);
    void SetPower(double& level);
    void SetPowerSweep(double& start, double& stop, int& points);
    // exponent limited to [0 (mode 2) or 1, cap of the mode]; averaging = 2^exponent, video
    // bandwidth cleared. Returns the new averaging count.
    int SetAveraging(int& exponent);
    void SetIfBandwidth(std::uint32_t& bw);
    void SetVideoBandwidth(std::uint32_t& bw);
    void SetNoiseGen(int on);
    // A mode above 4 is taken as 4 (none).
    void SetMode(std::uint8_t mode, double maxFrequency);

    std::uint32_t GetIfBandwidth() const { return m_IfBandwidth; }
    std::uint32_t GetVideoBandwidth() const { return m_VideoBandwidth; }
    int OptimumPoints() const;
    // Emulated duration of one sweep, 1 to 3000 ms.
    int MeasureTime() const;

    // Fills `out` with the data of one sweep (see the source for each mode). Errors (a model
    // or trace without the columns or rows the mode reads, a port the model lacks or a port
    // below 1 in mode 1) throw std::out_of_range and leave `out` empty.
    void Generate(GeneratedData& out, const Matrix& model, const Matrix& hot, const Matrix& cold,
                  int port, bool addNoise);

    // value plus the mean of n draws uniform in [-0.5, 0.5], scaled to 10^(levelDb / 20);
    // n below 1 counts as 1.
    double AddNoise(double value, double levelDb, int n);
    // Cubic convolution (kernel a = -0.5) of column yColumn over the equally spaced grid in
    // column xColumn, at x. Rows beyond the grid repeat the edge rows; an infinite sample among
    // the four is returned as it is. A matrix without rows throws std::out_of_range.
    static double Interpolate(const Matrix& m, std::uint32_t xColumn, std::uint32_t yColumn,
                              double x);

    // The settings, for the instrument and for tests.
    std::uint8_t SweepType() const { return m_SweepType; }
    std::uint8_t Mode() const { return m_Mode; }
    double MinFrequency() const { return m_MinFrequency; }
    double MaxFrequency() const { return m_MaxFrequency; }
    double MaxRrsFrequency() const { return m_MaxRrsFrequency; }
    double StartFrequency() const { return m_StartFrequency; }
    double StopFrequency() const { return m_StopFrequency; }
    int Points() const { return m_Points; }
    double Power() const { return m_Power; }
    double StopPower() const { return m_StopPower; }
    int Averaging() const { return m_Averaging; }
    double RrsStart() const { return m_RrsStart; }
    double RrsStop() const { return m_RrsStop; }
    int RrsPoints() const { return m_RrsPoints; }
    int NoiseGen() const { return m_NoiseGen; }

private:
    // The classic C library generator (a linear congruential sequence): values 0 to 32767.
    int NextRandom();
    // A standard normal deviate.
    double NextGaussian();

    std::uint8_t m_SweepType = 0;
    std::uint8_t m_Mode = 4;
    double m_MinFrequency = 1e7;
    double m_MaxFrequency = 2e10;
    std::uint32_t m_MaxPoints = 5001;
    std::int32_t m_MinPoints = 1;
    double m_MinRrsFrequency = 1e7;
    double m_MaxRrsFrequency = 2e10;
    double m_StartFrequency = 1e7;
    double m_StopFrequency = 1e7;
    std::int32_t m_Points = 1;
    double m_Power = 0.0;
    double m_StopPower = 0.0;
    std::int32_t m_Averaging = 1;
    double m_RrsStart = 1e7;
    double m_RrsStop = 1e7;
    std::int32_t m_RrsPoints = 1;
    std::uint32_t m_IfBandwidth = 10000;
    std::uint32_t m_VideoBandwidth = 0;
    std::int32_t m_NoiseGen = 0;

    std::uint32_t m_RandomState = 1;
    std::mt19937_64 m_GaussianSource;
};

} // namespace Emulator
