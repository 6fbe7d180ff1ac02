/*
 * Checks CAccumulation, which folds repeated sweeps of a data vector point by point into an
 * average, minimum, maximum, variance or deviation. The helpers Part and Sweep pass a buffer to
 * Process, which overwrites it in place, and return it for comparison. The accumulator holds state
 * between calls, so the order of sweeps within a test matters and later expected values build on
 * earlier ones.
 */
#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <stdexcept>
#include <vector>

#include "OrbelanCommon/Accumulation.h"

using namespace PLCore;

namespace {

// Runs one part of a sweep and returns what Process wrote back.
std::vector<double> Part(CAccumulation& acc, unsigned length, int offset, std::vector<double> data,
                         std::vector<double>* companions = nullptr)
{
    // data is a by-value copy, so Process can write into it without touching the caller's vector;
    // its size sets the count of this part, while length is that of the full sweep.
    int count = static_cast<int>(data.size());
    acc.Process(length, offset, count, data.data(), companions ? companions->data() : nullptr);
    return data;
}

std::vector<double> Sweep(CAccumulation& acc, std::vector<double> data)
{
    // The whole vector is one part from offset 0, so passing a vector of another size also changes
    // the length the accumulator sees.
    const auto length = static_cast<unsigned>(data.size());
    return Part(acc, length, 0, std::move(data));
}

std::vector<double> Ramp(int n, double base)
{
    std::vector<double> v(static_cast<std::size_t>(n));
    for (int i = 0; i < n; ++i)
        v[static_cast<std::size_t>(i)] = base + i;
    return v;
}

} // namespace

TEST(CAccumulation, AverageOverTheFactorThenRunning)
{
    CAccumulation acc;
    acc.SetFactor(4);
    const double sweeps[] = {10, 20, 30, 40, 50};
    // Up to the factor this is the plain mean, (10 + 20 + 30 + 40) / 4 = 25; after that a new
    // sweep weighs 1/4: 25 × 3/4 + 50 / 4 = 31.25.
    const double expected[] = {10, 15, 20, 25, 31.25};
    const unsigned cycles[] = {1, 2, 3, 4, 4};
    for (int s = 0; s < 5; ++s) {
        EXPECT_EQ(Sweep(acc, {sweeps[s], 2 * sweeps[s], -sweeps[s]}),
                  (std::vector<double>{expected[s], 2 * expected[s], -expected[s]}))
            << "sweep " << s;
        EXPECT_EQ(acc.GetCyclesNumber(), cycles[s]);
    }
}

TEST(CAccumulation, FactorOneLeavesTheDataAlone)
{
    CAccumulation acc;
    EXPECT_EQ(acc.GetMode(), amAverage);
    EXPECT_EQ(acc.GetFactor(), 1u);
    EXPECT_EQ(Sweep(acc, {1, 2}), (std::vector<double>{1, 2}));
    EXPECT_EQ(Sweep(acc, {5, 6}), (std::vector<double>{5, 6}));
    EXPECT_EQ(acc.GetCyclesNumber(), 1u);
    // Nothing was recorded: with a larger factor the next sweep starts afresh.
    acc.SetFactor(2);
    // Had {5, 6} been held, this would give {7, 7.5}; the next sweep then averages (9 + 1) / 2 =
    // 5.
    EXPECT_EQ(Sweep(acc, {9, 9}), (std::vector<double>{9, 9}));
    EXPECT_EQ(Sweep(acc, {1, 1}), (std::vector<double>{5, 5}));
}

TEST(CAccumulation, SweepInTwoParts)
{
    CAccumulation acc;
    acc.SetFactor(3);
    const std::vector<double> a1 = Ramp(50, 0), b1 = Ramp(50, 100);
    const std::vector<double> a2 = Ramp(50, 10), b2 = Ramp(50, 110);
    // The first full sweep after a reset passes unchanged.
    EXPECT_EQ(Part(acc, 100, 0, a1), a1);
    EXPECT_EQ(Part(acc, 100, 50, b1), b1);
    EXPECT_EQ(acc.GetCyclesNumber(), 1u);
    // The cycle count rises when the part at the start offset comes again.
    EXPECT_EQ(Part(acc, 100, 0, a2), Ramp(50, 5));
    EXPECT_EQ(acc.GetCyclesNumber(), 2u);
    EXPECT_EQ(Part(acc, 100, 50, b2), Ramp(50, 105));
    EXPECT_EQ(acc.GetCyclesNumber(), 2u);
}

TEST(CAccumulation, StartOffsetIsWhereTheStartBegan)
{
    CAccumulation acc;
    acc.SetFactor(2);
    // After a reset the first part arrives at offset 50: the start lasts until 50 comes again.
    EXPECT_EQ(Part(acc, 100, 50, Ramp(50, 100)), Ramp(50, 100));
    EXPECT_EQ(Part(acc, 100, 0, Ramp(50, 0)), Ramp(50, 0));
    EXPECT_EQ(acc.GetCyclesNumber(), 1u);
    // Offset 50 comes round again and opens the second cycle, (100 + 110) / 2 = 105; the part at
    // offset 0 is then averaged with the same weight, (0 + 20) / 2 = 10.
    EXPECT_EQ(Part(acc, 100, 50, Ramp(50, 110)), Ramp(50, 105));
    EXPECT_EQ(acc.GetCyclesNumber(), 2u);
    EXPECT_EQ(Part(acc, 100, 0, Ramp(50, 20)), Ramp(50, 10));
}

TEST(CAccumulation, FactorIsClampedAndLowersTheCycleCount)
{
    CAccumulation acc;
    EXPECT_EQ(acc.SetFactor(0), 1u);
    EXPECT_EQ(acc.SetFactor(5000), 1024u);
    EXPECT_EQ(acc.GetFactor(), 1024u);
    // Below the factor the five sweeps average to 3, which is the value held when the factor
    // drops.
    for (double v : {1.0, 2.0, 3.0, 4.0, 5.0})
        Sweep(acc, {v});
    EXPECT_EQ(acc.GetCyclesNumber(), 5u);
    EXPECT_EQ(acc.SetFactor(3), 3u);
    EXPECT_EQ(acc.GetCyclesNumber(), 3u);
    // The running average now weighs a new sweep with 1/3: (3 × 2 + 6) / 3.
    EXPECT_EQ(Sweep(acc, {6}), (std::vector<double>{4}));
    EXPECT_EQ(acc.GetCyclesNumber(), 3u);
}

TEST(CAccumulation, MinimumAndMaximumCarryTheirCompanions)
{
    // Companions go in as ten times the value, so the number coming out tells which sweep won.
    struct Case { eAccMode mode; double values[3]; double expected[3]; double companions[3]; };
    const Case cases[] = {
        {amMinimum, {5, 3, 4}, {5, 3, 3}, {50, 30, 30}},
        {amMaximum, {5, 3, 7}, {5, 5, 7}, {50, 50, 70}},
    };
    for (const Case& c : cases) {
        CAccumulation acc;
        acc.SetMode(c.mode);
        for (int s = 0; s < 3; ++s) {
            std::vector<double> companions{10 * c.values[s]};
            EXPECT_EQ(Part(acc, 1, 0, {c.values[s]}, &companions)[0], c.expected[s]);
            // In minimum mode the third sweep brings 4 with 40 but returns 3 with 30: the
            // companion follows the held value, not the incoming one.
            EXPECT_EQ(companions[0], c.companions[s]) << "sweep " << s;
            EXPECT_EQ(acc.GetCyclesNumber(), 1u);
        }
        // Without a companion buffer the held value still applies.
        EXPECT_EQ(Sweep(acc, {c.mode == amMinimum ? 100.0 : -100.0})[0], c.expected[2]);
    }
}

TEST(CAccumulation, VarianceAndDeviationPerPoint)
{
    CAccumulation variance;
    variance.SetMode(amVariance);
    EXPECT_EQ(Sweep(variance, {1, 10}), (std::vector<double>{0, 0}));
    EXPECT_EQ(variance.GetCyclesNumber(), 0u);
    // The sum of squares is divided by n - 1: for 1 and 3 the mean is 2, so (1 + 1) / 1 = 2. A
    // single sweep gives 0.
    EXPECT_EQ(Sweep(variance, {3, 10}), (std::vector<double>{2, 0}));

    CAccumulation deviation;
    deviation.SetMode(amDeviation);
    EXPECT_EQ(Sweep(deviation, {1}), (std::vector<double>{0}));
    EXPECT_DOUBLE_EQ(Sweep(deviation, {3})[0], std::sqrt(2.0));

    // Reset starts the statistics again; so does a change of length.
    variance.Reset();
    EXPECT_EQ(Sweep(variance, {5, 5}), (std::vector<double>{0, 0}));
    EXPECT_EQ(Sweep(variance, {7, 5}), (std::vector<double>{2, 0}));
    EXPECT_EQ(Sweep(variance, {1, 2, 3}), (std::vector<double>{0, 0, 0}));
    EXPECT_EQ(Sweep(variance, {3, 2, 3}), (std::vector<double>{2, 0, 0}));
}

TEST(CAccumulation, ChangeOfLengthStartsAfresh)
{
    CAccumulation acc;
    acc.SetFactor(4);
    Sweep(acc, Ramp(201, 0));
    Sweep(acc, Ramp(201, 100));
    EXPECT_EQ(acc.GetCyclesNumber(), 2u);
    // The first sweep of the new length passes unchanged and is held.
    EXPECT_EQ(Sweep(acc, Ramp(401, 1000)), Ramp(401, 1000));
    EXPECT_EQ(acc.GetCyclesNumber(), 1u);
    // (1000 + 2000) / 2 = 1500 at the first point, so nothing of the two shorter sweeps has
    // entered the average.
    EXPECT_EQ(Sweep(acc, Ramp(401, 2000)), Ramp(401, 1500));
}

TEST(CAccumulation, UnknownModeIsIgnoredButResets)
{
    CAccumulation acc;
    acc.SetMode(amMinimum);
    Sweep(acc, {5});
    EXPECT_EQ(Sweep(acc, {9})[0], 5);
    acc.SetMode(static_cast<eAccMode>(7));
    EXPECT_EQ(acc.GetMode(), amMinimum);
    EXPECT_EQ(Sweep(acc, {9})[0], 9);   // taken over as a new start
    // The minimum of 9 and 12 is 9, so the old mode is still at work, now without the earlier 5.
    EXPECT_EQ(Sweep(acc, {12})[0], 9);
}

TEST(CAccumulation, PartsOutsideTheVectorAreRefusedInEveryMode)
{
    struct Bad { int offset; int count; };
    // For a vector of 10: running past the end, starting right behind it, a negative offset, a
    // negative count, an offset where adding the count overflows int, and one value too many.
    const Bad bad[] = {{8, 5}, {10, 1}, {-1, 2}, {0, -3}, {INT_MAX, 1}, {0, 11}};
    for (eAccMode mode : {amMinimum, amMaximum, amAverage, amVariance, amDeviation}) {
        for (bool afterStart : {false, true}) {
            CAccumulation acc;
            acc.SetMode(mode);
            acc.SetFactor(2);
            if (afterStart)
                Sweep(acc, Ramp(10, 0));
            // Two values more than the vector length, so that a part of 11 still has memory behind
            // it and a write by a refused part can show.
            std::vector<double> data(12, 42.0);
            for (const Bad& b : bad) {
                int offset = b.offset;
                int count = b.count;
                EXPECT_THROW(acc.Process(10, offset, count, data.data(), nullptr), std::out_of_range)
                    << int(mode) << " " << b.offset << "+" << b.count;
            }
            EXPECT_EQ(data, std::vector<double>(12, 42.0)) << "refused parts are left alone";

            // Nothing was recorded: the accumulation goes on as if the parts never came.
            CAccumulation reference;
            reference.SetMode(mode);
            reference.SetFactor(2);
            if (afterStart)
                Sweep(reference, Ramp(10, 0));
            EXPECT_EQ(Sweep(acc, Ramp(10, 4)), Sweep(reference, Ramp(10, 4))) << int(mode);
            EXPECT_EQ(acc.GetCyclesNumber(), reference.GetCyclesNumber()) << int(mode);
        }
    }
}
