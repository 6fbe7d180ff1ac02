/*
 * Feeds values to CStatStorage one at a time and compares the snapshots from GetStatInfo with
 * figures worked out by hand. The storage keeps running sums, so a snapshot can be taken between
 * values and Reset must clear whatever has accumulated. NaN stands both for a figure that does not
 * exist yet and for an input to be ignored.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <limits>
#include <thread>

#include "OrbelanCommon/Statistics.h"
#include "TestSupport/NaN.h"

using namespace PLCore;

namespace {
using TestSupport::kNaN;
}

TEST(CStatStorage, EmptyAndSingleValue)
{
    CStatStorage s;
    SStatInfo i = s.GetStatInfo();
    for (double v : {i.dMin, i.dMax, i.dMean, i.dVariance, i.dDeviation, i.dInterval})
        EXPECT_TRUE(std::isnan(v));
    EXPECT_EQ(i.dCount, 0);

    s.AddValue(4.5);
    i = s.GetStatInfo();
    EXPECT_EQ(i.dMin, 4.5);
    EXPECT_EQ(i.dMax, 4.5);
    EXPECT_EQ(i.dMean, 4.5);
    EXPECT_EQ(i.dVariance, 0);
    // One value has variance 0 but no deviation or interval yet, so these two stay NaN.
    EXPECT_TRUE(std::isnan(i.dDeviation));
    EXPECT_TRUE(std::isnan(i.dInterval));
    EXPECT_EQ(i.dCount, 1);
}

TEST(CStatStorage, MeanAndSampleVariance)
{
    struct Case { std::vector<double> values; double mean; double variance; };
    // Variance divides by n - 1. For the eight values the mean is 40 / 8 = 5 and the squared
    // distances add up to 9+1+1+1+0+0+4+16 = 32, giving 32 / 7. With NaN skipped, -3 and 3 give (9
    // + 9) / 1 = 18.
    const Case cases[] = {
        {{1, 0, 2}, 1, 1},
        {{5, 5}, 5, 0},
        {{2, 4, 4, 4, 5, 5, 7, 9}, 5, 32.0 / 7},
        {{-3, kNaN, 3}, 0, 18},                    // NaN is skipped
        // Far from zero: the shift by the first value keeps the small spread exact.
        {{1e9 + 1, 1e9 + 2, 1e9 + 3}, 1e9 + 2, 1},
    };
    for (const Case& c : cases) {
        CStatStorage s;
        for (double v : c.values)
            s.AddValue(v);
        const SStatInfo i = s.GetStatInfo();
        EXPECT_NEAR(i.dMean, c.mean, 1e-9) << c.values.size();
        EXPECT_NEAR(i.dVariance, c.variance, 1e-9) << c.values.size();
        EXPECT_NEAR(i.dDeviation, std::sqrt(c.variance), 1e-9);
    }
}

TEST(CStatStorage, NaNChangesNothingAndResetStartsAfresh)
{
    CStatStorage s;
    s.AddValue(kNaN);
    EXPECT_EQ(s.GetStatInfo().dCount, 0);
    s.AddValue(1);
    s.AddValue(3);
    s.AddValue(kNaN);
    SStatInfo i = s.GetStatInfo();
    EXPECT_EQ(i.dCount, 2);
    EXPECT_EQ(i.dMin, 1);
    EXPECT_EQ(i.dMax, 3);
    EXPECT_EQ(i.dVariance, 2);

    s.Reset();
    s.AddValue(10);
    i = s.GetStatInfo();
    EXPECT_EQ(i.dCount, 1);
    EXPECT_EQ(i.dMin, 10);
    EXPECT_EQ(i.dMax, 10);
    EXPECT_EQ(i.dMean, 10);   // nothing of the earlier values remains in the sums
}

TEST(CStatStorage, IntervalBetweenTheTwoLatestValues)
{
    CStatStorage s;
    s.AddValue(1);
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    s.AddValue(2);
    const double interval = s.GetStatInfo().dInterval;
    // In seconds: 200 ms of sleep, less 1 ms of slack.
    EXPECT_GE(interval, 0.199);
    s.AddValue(3);   // at once: the interval is now the short one
    EXPECT_LT(s.GetStatInfo().dInterval, interval);
}
