/*
 * Checks the tables of weighting factors for Hamming, Nuttall and Kaiser windows, and when a
 * prepared table may be kept. Prepare fills the table from type, size, beta, centre and width, and
 * Window then reads one factor by index. The last argument of Prepare is true in tests that allow
 * reuse and false where a table is to be computed anew. Kaiser is placed by its centre and its
 * width at half height, while the cosine windows are checked by size alone.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "OrbelanCommon/WeightWindow.h"

using namespace PLCore::WeightWindow;

namespace {

// Copies the first n factors, so that whole tables can be compared with one expectation.
std::vector<double> Table(const CWeightWindow& w, int n)
{
    std::vector<double> t(static_cast<std::size_t>(n));
    for (int i = 0; i < n; ++i)
        t[static_cast<std::size_t>(i)] = w.Window(i);
    return t;
}

} // namespace

TEST(WeightWindow, CosineWindowsOfFivePoints)
{
    // The Hamming values are 0.54 - 0.46 cos(2πi/4) divided by the mean term 0.54. The ends give
    // 0.08 / 0.54 = 0.148148, the quarter points 1 and the middle 1 / 0.54 = 1.851852.
    struct Case {
        ETypeWindow type;
        double expected[5];
    };
    const Case cases[] = {
        {twHamming, {0.148148, 1.0, 1.851852, 1.0, 0.148148}},
        {twNuttall, {0.000998, 0.624202, 2.75, 0.624202, 0.000998}},
    };
    CWeightWindow w;
    for (const Case& c : cases) {
        w.Prepare(c.type, 5, 6.0, 6.0, 6.0, true);
        for (int i = 0; i < 5; ++i)
            EXPECT_NEAR(w.Window(i), c.expected[i], 5e-7) << int(c.type) << " " << i;
    }
    // The same values as exact fractions, 0.08 / 0.54 = 4/27 and 1 / 0.54 = 50/27, allow a much
    // tighter tolerance than the rounded table.
    w.Prepare(twHamming, 5, 6.0, 6.0, 6.0, false);
    EXPECT_NEAR(w.Window(0), 4.0 / 27.0, 1e-15);
    EXPECT_NEAR(w.Window(2), 50.0 / 27.0, 1e-15);
}

TEST(WeightWindow, KaiserPlacedByHalfHeight)
{
    CWeightWindow w;
    // Centre 6 and width 6 put the half-height points at 6 - 3 and 6 + 3, that is at samples 3 and
    // 9.
    w.Prepare(twKaiser, 13, 6.0, 6.0, 6.0, true);
    const auto t = Table(w, 13);
    EXPECT_DOUBLE_EQ(t[6], 1.0);
    EXPECT_NEAR(t[3], 0.5, 1e-9);
    EXPECT_NEAR(t[9], 0.5, 1e-9);
    EXPECT_NEAR(t[0], 0.021495, 5e-7);
    for (int i = 0; i < 13; ++i)
        EXPECT_DOUBLE_EQ(t[i], t[12 - i]) << i;
    for (int i = 0; i < 6; ++i)
        EXPECT_LT(t[i], t[i + 1]) << i;

    // A fractional centre between samples; the half-height points move with it.
    w.Prepare(twKaiser, 20, 6.0, 9.5, 7.0, true);
    EXPECT_NEAR(w.Window(6), 0.5, 1e-9);   // 9.5 - 3.5
    EXPECT_NEAR(w.Window(13), 0.5, 1e-9);  // 9.5 + 3.5
    // Samples 9 and 10 both lie 0.5 from the centre 9.5, so symmetry makes them equal.
    EXPECT_DOUBLE_EQ(w.Window(9), w.Window(10));
}

TEST(WeightWindow, FlatKaiserReachesZeroAtTheHalfWidth)
{
    // With beta = 1 the shape never falls to one half: the whole width is the support.
    CWeightWindow w;
    // The edge of this shape is 1 / I0(1), about 0.79, which is above one half. Width 4 therefore
    // means a support of 2 on either side of centre 4, and samples 3 and 5 lie at x = 1/2.
    w.Prepare(twKaiser, 9, 1.0, 4.0, 4.0, true);
    const auto t = Table(w, 9);
    EXPECT_DOUBLE_EQ(t[4], 1.0);
    EXPECT_EQ(t[0], 0.0);
    EXPECT_EQ(t[1], 0.0);
    EXPECT_EQ(t[2], 0.0);   // x = 1 exactly: outside
    EXPECT_EQ(t[8], 0.0);
    // x = 1/2: I0(sqrt(3)/2) / I0(1), from the series sum (x/2)^(2k) / (k!)^2.
    auto i0 = [](double x) {
        double sum = 0, term = 1;
        // Multiplying by (x/2)^2 / k^2 turns one term of the series into the next, so no factorial
        // is computed. For arguments up to 1 the terms vanish long before k = 30.
        for (int k = 1; k < 30; ++k) {
            sum += term;
            term *= (x / 2) * (x / 2) / (k * k);
        }
        return sum;
    };
    EXPECT_NEAR(t[3], i0(std::sqrt(0.75)) / i0(1.0), 5e-7);
    EXPECT_NEAR(t[5], t[3], 1e-15);
}

TEST(WeightWindow, NoWindowAndUnknownTypesGiveOnes)
{
    CWeightWindow w;
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(w.Window(i), 1.0) << "constructed";
    for (int type : {0, 4, 200}) {
        // Filling the table with Hamming first makes leftovers visible: its first factor is 4/27,
        // so a Prepare that kept the old table would not read as ones.
        w.Prepare(twHamming, 8, 6.0, 6.0, 6.0, false);
        ASSERT_NE(w.Window(0), 1.0);
        w.Prepare(static_cast<ETypeWindow>(type), 8, 6.0, 6.0, 6.0, true);
        for (int i = 0; i < 8; ++i)
            EXPECT_EQ(w.Window(i), 1.0) << type << " " << i;
    }
}

TEST(WeightWindow, ReuseKeepsOnlyAnEqualTable)
{
    CWeightWindow w;
    CWeightWindow fresh;
    struct Step {
        ETypeWindow type;
        int n;
        double beta, centre, width;
    };
    // Each step changes one thing the table depends on.
    const Step steps[] = {{twKaiser, 13, 6.0, 6.0, 6.0}, {twKaiser, 13, 3.0, 6.0, 6.0},
                          {twKaiser, 13, 3.0, 5.0, 6.0}, {twKaiser, 13, 3.0, 5.0, 4.0},
                          {twKaiser, 15, 3.0, 5.0, 4.0}, {twNuttall, 15, 3.0, 5.0, 4.0},
                          {twHamming, 15, 3.0, 5.0, 4.0}, {twHamming, 7, 3.0, 5.0, 4.0},
                          {twKaiser, 7, 3.0, 5.0, 4.0}};
    // w may reuse its table from the step before, while fresh is asked to compute. Exact equality
    // shows that a change of type, size, beta, centre or width is noticed.
    for (const Step& s : steps) {
        w.Prepare(s.type, s.n, s.beta, s.centre, s.width, true);
        fresh.Prepare(s.type, s.n, s.beta, s.centre, s.width, false);
        EXPECT_EQ(Table(w, s.n), Table(fresh, s.n)) << int(s.type) << " n=" << s.n;
    }
}

TEST(WeightWindow, DegenerateSizesStayFinite)
{
    CWeightWindow w;
    // One point is the centre of the cosine windows.
    w.Prepare(twHamming, 1, 6.0, 6.0, 6.0, false);
    EXPECT_DOUBLE_EQ(w.Window(0), 50.0 / 27.0);
    w.Prepare(twNuttall, 1, 6.0, 6.0, 6.0, false);
    EXPECT_NEAR(w.Window(0), 2.75, 1e-12);
    // A zero width keeps only the centre.
    w.Prepare(twKaiser, 5, 6.0, 2.0, 0.0, false);
    // Sample 2 is the centre and keeps 1; the division by a zero half-width must not put NaN into
    // the table.
    EXPECT_EQ(Table(w, 5), (std::vector<double>{0, 0, 1, 0, 0}));
    // No table at all, and indexes outside the table, weigh nothing.
    w.Prepare(twHamming, 0, 6.0, 6.0, 6.0, false);
    // The factor is 1.0 here, which leaves a sample unchanged when multiplied.
    EXPECT_EQ(w.Window(0), 1.0);
    w.Prepare(twHamming, 4, 6.0, 6.0, 6.0, false);
    EXPECT_EQ(w.Window(-1), 1.0);
    EXPECT_EQ(w.Window(4), 1.0);
}
