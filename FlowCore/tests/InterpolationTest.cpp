// Interpolation of vectors and tables: hand-checked tables.
#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <limits>
#include <memory>
#include <numbers>
#include <string>
#include <vector>

#include "TestSupport/AssertCapture.h"
#include "FlowCore/Interpolation.h"
#include "FlowCore/PacketTypes.h"

using FlowCore::CDoubleVector;
using FlowCore::GetCubeInterpolationValue;
using FlowCore::GetInterpolationValue;

namespace {

constexpr double NaN = std::numeric_limits<double>::quiet_NaN();
// Used for cubic samples, where a plain weighted sum could turn into NaN.
constexpr double Inf = std::numeric_limits<double>::infinity();
constexpr double Pi = std::numbers::pi;

std::unique_ptr<CDoubleVector> Vec(const std::vector<double>& values)
{
    auto v = std::make_unique<CDoubleVector>(static_cast<std::uint32_t>(values.size()));
    for (std::size_t i = 0; i < values.size(); ++i)
        v->SetValue(static_cast<std::uint32_t>(i), values[i]);
    return v;
}

// Lets the tables give phases in degrees. The parts carry rounding errors, so Polar(2, 180) has a
// tiny non-zero imaginary part and results are compared with a tolerance.
std::complex<double> Polar(double magnitude, double degrees)
{
    return std::polar(magnitude, degrees * Pi / 180.0);
}

// ---------------------------------------------------------------- linear

struct LinearCase {
    const char* name;
    std::vector<double> X;
    std::vector<double> Y;
    double x;
    double y;
    // Expected flag: true only for a position strictly between two points and off their midpoint.
    // Grid points, midpoints, clamped positions and averages expect false.
    bool interpolated;
};

TEST(LinearInterpolation, Table)
{
    const std::vector<double> up{1, 2, 3}, upY{10, 20, 30};
    const std::vector<double> down{3, 2, 1}, downY{30, 20, 10};
    const std::vector<double> lead{NaN, 1, 2, 3}, leadY{0, 10, 20, 30};
    // For "between", 2.25 lies a quarter of the way from 2 to 3, giving 20 + 0.25 * 10 = 22.5. In
    // "uneven steps", 55.5 is the midpoint of 11 and 100, hence 3.5 and no flag. A NaN position
    // gets the ordinate of the largest abscissa in both directions: the last when ascending, the
    // first when descending. A two-point table is not stripped of its NaN; its ordinates 5 and 7
    // average to 6.
    const LinearCase cases[] = {
        {"between", up, upY, 2.25, 22.5, true},
        {"grid point", up, upY, 2, 20, false},
        {"first point", up, upY, 1, 10, false},
        {"last point", up, upY, 3, 30, false},
        {"midpoint", up, upY, 1.5, 15, false},
        {"below", up, upY, 0, 10, false},
        {"above", up, upY, 9, 30, false},
        {"NaN x takes the last", up, upY, NaN, 30, false},
        {"descending between", down, downY, 2.25, 22.5, true},
        {"descending near end", down, downY, 1.2, 12, true},
        {"descending grid point", down, downY, 2, 20, false},
        {"descending last point", down, downY, 1, 10, false},
        {"descending below", down, downY, 0, 10, false},
        {"descending above", down, downY, 5, 30, false},
        {"descending NaN x takes the first", down, downY, NaN, 30, false},
        {"leading NaN first usable", lead, leadY, 1, 10, false},
        {"leading NaN midpoint", lead, leadY, 1.5, 15, false},
        {"leading NaN between", lead, leadY, 2.75, 27.5, true},
        {"leading NaN below", lead, leadY, -4, 10, false},
        {"several leading NaNs", {NaN, NaN, 4, 6}, {1, 2, 40, 60}, 5.5, 55, true},
        {"two points keep a leading NaN", {NaN, 1}, {5, 7}, 1, 6, false},
        {"equal abscissae average", {2, 2}, {4, 6}, 2, 5, false},
        {"one point", {5}, {7}, -100, 7, false},
        {"uneven steps", {0, 1, 10, 11, 100}, {0, 1, 2, 3, 4}, 55.5, 3.5, false},
        {"uneven steps between", {0, 1, 10, 11, 100}, {0, 1, 2, 3, 4}, 4, 1 + 1.0 / 3, true},
        {"long grid walk", {0, 0.001, 0.002, 0.003, 1000}, {0, 1, 2, 3, 4}, 999, 3 + 998.997 / 999.997, true},
    };
    for (const auto& c : cases) {
        auto X = Vec(c.X);
        auto Y = Vec(c.Y);
        // Starts as the opposite of the expected value, so a call that leaves the flag untouched
        // fails.
        bool flag = !c.interpolated;
        EXPECT_NEAR(GetInterpolationValue(*X, *Y, c.x, &flag), c.y, 1e-12) << c.name;
        EXPECT_EQ(flag, c.interpolated) << c.name;
        EXPECT_NEAR(GetInterpolationValue(*X, *Y, c.x), c.y, 1e-12) << c.name << " without flag";
    }
}

TEST(LinearInterpolation, InvalidInputGivesNaNWithoutReadingOutside)
{
    auto empty = Vec({});
    auto one = Vec({1});
    auto X = Vec({1, 2, 3});
    auto shortY = Vec({10, 20});
    // Set to true before each call, to prove that the failing path clears it.
    bool flag = true;
    EXPECT_TRUE(std::isnan(GetInterpolationValue(*empty, *one, 1.0, &flag)));
    EXPECT_FALSE(flag);
    flag = true;
    // Position 2.5 would need the third ordinate, which shortY does not have; the sizes must be
    // compared before any ordinate is read.
    EXPECT_TRUE(std::isnan(GetInterpolationValue(*X, *shortY, 2.5, &flag)));
    EXPECT_FALSE(flag);
}

TEST(LinearInterpolation, UnusableAbscissaeStayBetweenTheOrdinates)
{
    // For abscissae in no usable order the exact result is not fixed, only its range: NaN or a
    // value within 10 to 50. A weighted mean of two ordinates stays there, while a weight outside
    // 0 to 1 could leave it.
    auto Y = Vec({10, 20, 30, 40, 50});
    const std::vector<std::vector<double>> grids{
        {NaN, NaN, NaN, NaN, NaN},   // nothing usable
        {NaN, NaN, NaN, NaN, 3},     // one usable point after the NaNs
        {1, 5, 2, 7, 3},             // not monotonic
        {1, NaN, 2, NaN, 3},         // NaNs inside
        {4, 3, NaN, 5, 1},           // descending ends, disorder inside
        {1, 2, 3, 4, NaN},           // trailing NaN
    };
    for (const auto& grid : grids) {
        auto X = Vec(grid);
        for (double x : {-10.0, 0.5, 1.0, 1.5, 2.5, 3.0, 4.5, 6.0, 100.0, NaN}) {
            const double y = GetInterpolationValue(*X, *Y, x);
            if (!std::isnan(y)) {
                EXPECT_GE(y, 10.0) << "x=" << x;
                EXPECT_LE(y, 50.0) << "x=" << x;
            }
        }
    }
    // With one usable abscissa left, its own ordinate, 50, is returned on either side of it.
    auto single = Vec({NaN, NaN, NaN, NaN, 3});
    EXPECT_EQ(GetInterpolationValue(*single, *Y, -1.0), 50.0);
    EXPECT_EQ(GetInterpolationValue(*single, *Y, 9.0), 50.0);
}

// ---------------------------------------------------------------- complex

struct ComplexCase {
    const char* name;
    std::vector<double> X;
    std::vector<std::complex<double>> c;
    double x;
    std::complex<double> expected;
};

TEST(ComplexInterpolation, Table)
{
    // Magnitude and phase are interpolated apart, the phase by the shorter way. From 170 to -170
    // degrees, a quarter of the way is 170 + 0.25 * 20 = 175 with magnitude 1 + 0.25 * 2 = 1.5. On
    // the descending grid, 2.25 gives 90 - 0.25 * 90 = 67.5. For (-0.0, -0.0) the standard arg
    // returns -180 degrees, which would lead to -135; the expected -45 needs phase 0 for zero
    // whatever its signs.
    const ComplexCase cases[] = {
        {"quarter turn", {0, 1}, {{1, 0}, {0, 1}}, 0.5, Polar(1, 45)},
        {"across 180 degrees", {0, 1}, {Polar(1, 170), Polar(3, -170)}, 0.5, Polar(2, 180)},
        {"across 180 degrees off centre", {0, 1}, {Polar(1, 170), Polar(3, -170)}, 0.25,
         Polar(1.5, 175)},
        {"across 0 degrees", {0, 1}, {Polar(2, -10), Polar(2, 30)}, 0.75, Polar(2, 20)},
        {"zero takes phase 0", {0, 1}, {{0, 0}, {0, 2}}, 0.5, Polar(1, 45)},
        {"opposite signs of zero", {0, 1}, {{-0.0, -0.0}, {0, -4}}, 0.5, Polar(2, -45)},
        {"descending grid", {3, 2, 1}, {Polar(3, 0), Polar(2, 90), Polar(1, 180)}, 2.25,
         Polar(2.25, 67.5)},
        {"leading NaN", {NaN, 0, 1, 2}, {{9, 9}, Polar(1, 0), Polar(1, 120), Polar(1, 240)},
         1.5, Polar(1, 180)},
        {"grid point", {0, 1, 2}, {Polar(1, 10), Polar(5, -100), Polar(1, 10)}, 1,
         Polar(5, -100)},
        {"below", {0, 1}, {Polar(2, 50), Polar(4, 0)}, -3, Polar(2, 50)},
        {"above", {0, 1}, {Polar(2, 50), Polar(4, 0)}, 3, Polar(4, 0)},
    };
    for (const auto& c : cases) {
        auto X = Vec(c.X);
        std::vector<double> re, im;
        for (auto z : c.c) {
            re.push_back(z.real());
            im.push_back(z.imag());
        }
        auto Re = Vec(re);
        auto Im = Vec(im);
        const std::complex<double> got = GetInterpolationValue(*X, *Re, *Im, c.x);
        // Comparing parts instead of phases avoids the jump at half a turn, where 180 and -180
        // degrees mean the same direction.
        EXPECT_NEAR(got.real(), c.expected.real(), 1e-12) << c.name;
        EXPECT_NEAR(got.imag(), c.expected.imag(), 1e-12) << c.name;
    }
}

TEST(ComplexInterpolation, InvalidInputGivesNaN)
{
    auto empty = Vec({});
    auto X = Vec({0, 1, 2});
    auto full = Vec({1, 2, 3});
    auto shortV = Vec({1, 2});
    // One call each for empty abscissae, a short real part and a short imaginary part.
    for (auto got : {GetInterpolationValue(*empty, *full, *full, 0.5),
                     GetInterpolationValue(*X, *shortV, *full, 0.5),
                     GetInterpolationValue(*X, *full, *shortV, 0.5)}) {
        // Both parts must be NaN, so a caller may test either one.
        EXPECT_TRUE(std::isnan(got.real()));
        EXPECT_TRUE(std::isnan(got.imag()));
    }
}

struct IndexCase {
    const char* name;
    std::complex<double> c1, c2;
    // Weight of c1, not of c2: 0.75 with magnitudes 4 and 2 gives 0.75 * 4 + 0.25 * 2 = 3.5, and
    // phases 0 and 90 give 22.5 degrees.
    double w;
    std::complex<double> expected;
};

TEST(IndexInterpolation, Table)
{
    const IndexCase cases[] = {
        {"quarter turn", {1, 0}, {0, 1}, 0.5, Polar(1, 45)},
        {"weight of the first", Polar(4, 0), Polar(2, 90), 0.75, Polar(3.5, 22.5)},
        {"weight 1 is the first", Polar(4, 30), Polar(2, 90), 1, Polar(4, 30)},
        {"shorter way", Polar(1, 170), Polar(1, -170), 0.5, Polar(1, 180)},
        {"zero takes phase 0", {0, 0}, {0, 2}, 0.5, Polar(1, 45)},
        // Below 1e-12 in both parts a phase counts as 0: the first phase is 0, not 45 degrees.
        {"tiny takes phase 0", {1e-13, 1e-13}, Polar(2, 90), 0.5, Polar(1, 45)},
        {"small keeps its phase", {1e-11, 1e-11}, Polar(2, 90), 0.0, Polar(2, 90)},
    };
    for (const auto& c : cases) {
        // The pair sits at indices 1 and 2 behind an unrelated 7, so a result that ignored the
        // given indices would differ.
        auto Re = Vec({7, c.c1.real(), c.c2.real()});
        auto Im = Vec({7, c.c1.imag(), c.c2.imag()});
        const std::complex<double> got = GetInterpolationValue(*Re, *Im, 1, 2, c.w);
        EXPECT_NEAR(got.real(), c.expected.real(), 1e-12) << c.name;
        EXPECT_NEAR(got.imag(), c.expected.imag(), 1e-12) << c.name;
    }

    // Compared with the value form: there a tiny value keeps its own phase.
    auto X = Vec({0, 1});
    auto Re = Vec({1e-13, 0});
    auto Im = Vec({1e-13, 2});
    const auto byValue = GetInterpolationValue(*X, *Re, *Im, 0.5);
    // The phases 45 and 90 degrees average to 67.5 here, whereas the index form counts the tiny
    // value as phase 0 and gives 45. The two forms must not be merged without keeping this
    // difference.
    EXPECT_NEAR(std::arg(byValue), Pi * (45.0 + 90.0) / 2 / 180.0, 1e-9);
}

TEST(IndexInterpolation, NaNPartGivesNaN)
{
    // part selects the one component set to NaN: 0 and 1 are re[0] and re[1], 2 and 3 are im[0]
    // and im[1]. Any one of them must spoil both parts of the result.
    for (int part = 0; part < 4; ++part) {
        std::vector<double> re{1, 2}, im{3, 4};
        (part < 2 ? re : im)[part % 2] = NaN;
        auto Re = Vec(re);
        auto Im = Vec(im);
        const auto got = GetInterpolationValue(*Re, *Im, 0, 1, 0.5);
        EXPECT_TRUE(std::isnan(got.real())) << part;
        EXPECT_TRUE(std::isnan(got.imag())) << part;
    }
}

TEST(IndexInterpolation, IndexOutsideIsReportedAndGivesNaN)
{
    auto Re = Vec({1, 2, 3});
    auto Im = Vec({0, 0, 0});
    // Each index is tried once at the size, one past the last valid, and once negative.
    const int pairs[][2] = {{3, 0}, {0, 3}, {-1, 0}, {1, -2}};
    for (const auto& p : pairs) {
        // A fresh capture for each pair, so the lists below hold the reports of this one call.
        AssertCapture capture;
        const auto got = GetInterpolationValue(*Re, *Im, p[0], p[1], 0.5);
        EXPECT_TRUE(std::isnan(got.real()));
        EXPECT_TRUE(std::isnan(got.imag()));
        // Exactly one report is expected, with this text word for word, for negative indices as
        // well; rewording the asserted condition means changing it here too.
        EXPECT_EQ(capture.Expressions(),
                  std::vector<std::string>{"index1 < (int)re.Size() && index2 < (int)re.Size()"})
            << p[0] << "," << p[1];
        EXPECT_EQ(capture.Files(), std::vector<std::string>{"Interpolation"});
    }
    {
        AssertCapture capture;
        // Index 2 is valid for the real part but not for the shorter imaginary part. This gives
        // NaN without a report, unlike a bad index into re.
        auto shortIm = Vec({0, 0});
        const auto got = GetInterpolationValue(*Re, *shortIm, 2, 0, 0.5);
        EXPECT_TRUE(std::isnan(got.real()));
        EXPECT_TRUE(capture.Expressions().empty());
    }
    {
        AssertCapture capture;
        // The indices may come in descending order: weight 0.25 belongs to index 2, so the result
        // is 1.5. All phases are 0, which makes this plain linear mixing.
        const auto got = GetInterpolationValue(*Re, *Im, 2, 0, 0.25);
        EXPECT_NEAR(got.real(), 0.25 * 3 + 0.75 * 1, 1e-12);
        EXPECT_TRUE(capture.Expressions().empty());
    }
}

// ---------------------------------------------------------------- tables

// Column abscissae in row 0, row abscissae in column 0, values T(c, r) at (c + 1, r + 1).
std::unique_ptr<FlowCore::CDoubleMatrix> Table(const std::vector<double>& columns,
                                               const std::vector<double>& rows,
                                               const std::vector<std::vector<double>>& T)
{
    // T needs one inner vector per column, each with an entry for every row abscissa, NaN ones
    // included. The corner (0, 0) is not set here.
    auto m = std::make_unique<FlowCore::CDoubleMatrix>();
    m->SetSize(static_cast<std::uint32_t>(columns.size() + 1),
               static_cast<std::uint32_t>(rows.size() + 1));
    for (std::size_t c = 0; c < columns.size(); ++c)
        m->SetValue(static_cast<std::uint32_t>(c + 1), 0, columns[c]);
    for (std::size_t r = 0; r < rows.size(); ++r)
        m->SetValue(0, static_cast<std::uint32_t>(r + 1), rows[r]);
    for (std::size_t c = 0; c < columns.size(); ++c)
        for (std::size_t r = 0; r < rows.size(); ++r)
            m->SetValue(static_cast<std::uint32_t>(c + 1), static_cast<std::uint32_t>(r + 1),
                        T[c][r]);
    return m;
}

struct TableCase {
    const char* name;
    double u, v, expected;
};

TEST(BilinearInterpolation, Table)
{
    // Column 1 holds 1, 2 over the rows; column 2 holds 3, 4.
    auto m = Table({1, 2}, {10, 20}, {{1, 2}, {3, 4}});
    // "centre" is the mean of all four values, 2.5. Positions outside are clamped on each axis
    // separately: -5 goes to column 1 and 100 to row 20, where the value is 2. A NaN u behaves as
    // in the linear form and takes the largest column abscissa.
    const TableCase cases[] = {
        {"centre", 1.5, 15, 2.5},
        {"corner", 1, 10, 1},
        {"opposite corner", 2, 20, 4},
        {"along rows", 1, 17.5, 1.75},
        {"along columns", 1.25, 20, 2.5},
        {"off centre", 1.75, 12, 0.25 * (0.8 * 1 + 0.2 * 2) + 0.75 * (0.8 * 3 + 0.2 * 4)},
        {"clamped both", -5, 100, 2},
        {"clamped column", 7, 15, 3.5},
        {"NaN u takes the last column", NaN, 10, 3},
    };
    for (const auto& c : cases)
        EXPECT_NEAR(GetInterpolationValue(*m, c.u, c.v), c.expected, 1e-12) << c.name;
}

TEST(BilinearInterpolation, DescendingAndNaNLedAxes)
{
    // The same surface f(u, v) = 10·u + 10·v written with descending columns and rows led by NaNs.
    auto m = Table({3, 2, 1}, {NaN, NaN, 0, 1, 2}, {{0, 0, 30, 40, 50}, {0, 0, 20, 30, 40},
                                                    {0, 0, 10, 20, 30}});
    // "other cell" is 10 * 1.2 + 10 * 1.7 = 29. "clamped" moves 9 to column 3 and -9 to the first
    // usable row, 0, which gives 30.
    const TableCase cases[] = {
        {"inside", 2.5, 0.5, 2.5 * 10 + 5},
        {"other cell", 1.2, 1.7, 12 + 17},
        {"row grid line", 1.5, 1, 15 + 10},
        {"clamped", 9, -9, 30},
    };
    for (const auto& c : cases)
        EXPECT_NEAR(GetInterpolationValue(*m, c.u, c.v), c.expected, 1e-12) << c.name;
}

TEST(BilinearInterpolation, AnyMatrixImplementation)
{
    // The table may be another matrix class than CDoubleMatrix. With a single row, v has no
    // influence, so 123 is accepted; u = 1 lies a quarter of the way from 0 to 4 and gives 1 +
    // 0.25 * 8 = 3.
    PLCore::CSimpleMatrix m;
    m.SetSize(3, 2);
    m.SetValue(1, 0, 0);
    m.SetValue(2, 0, 4);
    m.SetValue(0, 1, 7);   // a single row abscissa
    m.SetValue(1, 1, 1);
    m.SetValue(2, 1, 9);
    EXPECT_DOUBLE_EQ(GetInterpolationValue(m, 1, 123), 3);
}

TEST(BilinearInterpolation, TableWithoutAbscissaeGivesNaN)
{
    FlowCore::CDoubleMatrix empty;
    EXPECT_TRUE(std::isnan(GetInterpolationValue(empty, 1, 1)));
    FlowCore::CDoubleMatrix oneColumn;
    // The only column holds the row abscissae, so there is no data column; the 3 by 1 table below
    // has no data row instead.
    oneColumn.SetSize(1, 3);
    EXPECT_TRUE(std::isnan(GetInterpolationValue(oneColumn, 1, 1)));
    FlowCore::CDoubleMatrix oneRow;
    oneRow.SetSize(3, 1);
    EXPECT_TRUE(std::isnan(GetInterpolationValue(oneRow, 1, 1)));
}

// ---------------------------------------------------------------- cubic

struct CubicCase {
    const char* name;
    double x;
    double y;
};

TEST(CubicInterpolation, SquaresTable)
{
    auto X = Vec({0, 1, 2, 3, 4, 5});
    auto Y = Vec({0, 1, 4, 9, 16, 25});
    // Missing neighbours are replaced by the nearest end sample. At 0.5 the samples are 0, 0, 1,
    // 4, giving 0.3125 rather than the square 0.25. At 5.5 they are 16, 25, 25, 25 and the result,
    // 25.5625, overshoots the last value. From one step beyond either end the end value itself is
    // expected. 1e300 fits no integer type, so the range has to be decided before a step number is
    // converted.
    const CubicCase cases[] = {
        {"grid point", 2, 4},
        {"first point", 0, 0},
        {"last point", 5, 25},
        {"halfway", 2.5, 6.25},   // weights -1/16, 9/16, 9/16, -1/16
        {"quarter", 1.25, 1.5625},   // quadratics are reproduced
        {"first step, edge sample doubled", 0.5, 0.5625 * 1 - 0.0625 * 4},
        {"last step beyond, samples 16 25 25 25", 5.5, -0.0625 * 16 + 0.5625 * 25 * 2 - 0.0625 * 25},
        {"one step beyond", 6, 25},
        {"two steps beyond", 7, 25},
        {"far beyond", 9, 25},
        {"very far beyond", 1e300, 25},
        {"one step below", -1, 0},
        {"half a step below, samples 0 0 0 1", -0.5, -0.0625},
        {"far below", -3, 0},
        {"very far below", -1e300, 0},
    };
    for (const auto& c : cases)
        EXPECT_NEAR(GetCubeInterpolationValue(*X, *Y, c.x), c.y, 1e-12) << c.name;
}

TEST(CubicInterpolation, WeightsAtAQuarterStep)
{
    // t = 0.25: distances 1.25, 0.25, 0.75, 1.75 give -0.0703125, 0.8671875, 0.2265625, -0.0234375.
    auto X = Vec({0, 1, 2, 3});
    // With a single sample of 1 and the rest 0, the result is the weight of that sample. The four
    // weights add up to 1.
    for (int i = 0; i < 4; ++i) {
        std::vector<double> y(4, 0.0);
        y[i] = 1;
        auto Y = Vec(y);
        const double expected[] = {-0.0703125, 0.8671875, 0.2265625, -0.0234375};
        // The weights are multiples of 1/128 and exact in binary, which is why the tolerance can
        // be this tight.
        EXPECT_NEAR(GetCubeInterpolationValue(*X, *Y, 1.25), expected[i], 1e-15) << i;
    }
}

TEST(CubicInterpolation, BeyondTheEndOfAnyGridIsTheLastValue)
{
    // Steps beyond the end where the four weights would add up to 0.
    auto X = Vec({10, 10.5, 11, 11.5});
    auto Y = Vec({1, -2, 8, -3.5});
    // The step is 0.5, so 12.0 is already one full step past the last abscissa, 11.5. The
    // comparison is exact: the last sample itself must come back, not a weighted sum.
    for (double x : {12.0, 12.5, 13.0, 13.25, 14.5, 50.0})
        EXPECT_EQ(GetCubeInterpolationValue(*X, *Y, x), -3.5) << x;
    // On a descending grid the far end is the low side, so positions below 1 count as beyond the
    // last point.
    auto down = Vec({4, 3, 2, 1});
    for (double x : {0.0, -1.0, -5.5})
        EXPECT_EQ(GetCubeInterpolationValue(*down, *Y, x), -3.5) << x;
}

TEST(CubicInterpolation, BelowTheFirstAbscissaRunsIntoTheFirstValue)
{
    auto X = Vec({0, 1, 2, 3});
    auto Y = Vec({2, 6, 3, 7});
    // Weights over the samples 2, 2, 2, 6 at their own distances: they add up to 1.
    const double t = 0.75;   // x = -0.25
    // Distances from x, in steps, to the samples at -2, -1, 0 and 1: 1.75, 0.75, 0.25 and 1.25.
    // Only the last sample differs from 2, so the result is 2 + 4 * -0.0703125 = 1.71875.
    const double d[] = {1 + t, t, 1 - t, 2 - t};
    double expected = 0;
    for (int i = 0; i < 4; ++i) {
        // The kernel has one cubic up to distance 1 and another from 1 to 2. Both are 0 at
        // distance 1, so the weights are continuous there.
        const double w = d[i] <= 1 ? 1 - 2.5 * d[i] * d[i] + 1.5 * d[i] * d[i] * d[i]
                                   : 2 - 4 * d[i] + 2.5 * d[i] * d[i] - 0.5 * d[i] * d[i] * d[i];
        expected += w * (i == 3 ? 6 : 2);
    }
    EXPECT_NEAR(GetCubeInterpolationValue(*X, *Y, -0.25), expected, 1e-12);
    // Just below 0 and just above -1 the curve must already be close to 2, so there is no jump at
    // either border of the extra step.
    EXPECT_NEAR(GetCubeInterpolationValue(*X, *Y, -1e-9), 2, 1e-6);
    EXPECT_EQ(GetCubeInterpolationValue(*X, *Y, -1), 2);
    EXPECT_NEAR(GetCubeInterpolationValue(*X, *Y, -1 + 1e-9), 2, 1e-6);
    EXPECT_EQ(GetCubeInterpolationValue(*X, *Y, -1.5), 2);
}

TEST(CubicInterpolation, DescendingGrid)
{
    // The squares table in reverse: 2.5 must again give 6.25, the same as on the ascending grid.
    auto X = Vec({5, 4, 3, 2, 1, 0});
    auto Y = Vec({25, 16, 9, 4, 1, 0});
    EXPECT_NEAR(GetCubeInterpolationValue(*X, *Y, 2.5), 6.25, 1e-12);
    EXPECT_NEAR(GetCubeInterpolationValue(*X, *Y, 3), 9, 1e-12);
}

TEST(CubicInterpolation, InfiniteSampleIsReturned)
{
    auto X = Vec({0, 1, 2, 3, 4, 5});
    auto oneInf = Vec({0, 1, 4, Inf, 16, 25});
    // The samples used are 1, 4, Inf and 16. An infinite one is returned as it is, because 0 * Inf
    // in a weighted sum would give NaN.
    EXPECT_EQ(GetCubeInterpolationValue(*X, *oneInf, 2.5), Inf);
    // Even with weight 0 (x on a grid point): sample 3 of x = 1 is Y[3].
    EXPECT_EQ(GetCubeInterpolationValue(*X, *oneInf, 1), Inf);
    // Here the samples are Y[0] twice, Y[1] and Y[2]; the infinity at index 3 is out of reach and
    // the result is finite.
    EXPECT_NEAR(GetCubeInterpolationValue(*X, *oneInf, 0.5), 0.5625 - 0.0625 * 4, 1e-12);
    auto two = Vec({0, -Inf, 4, Inf, 16, 25});
    // Both infinities are among the four samples and their sum could be NaN; the one at the lower
    // index, -Inf, is expected.
    EXPECT_EQ(GetCubeInterpolationValue(*X, *two, 2.5), -Inf);
}

TEST(CubicInterpolation, DegenerateInput)
{
    auto empty = Vec({});
    auto one = Vec({3});
    auto seven = Vec({7});
    auto X = Vec({0, 1, 2});
    auto shortY = Vec({0, 1});
    auto Y = Vec({0, 1, 4});
    // A single point gives its ordinate at any distance; no step can be derived from it.
    EXPECT_EQ(GetCubeInterpolationValue(*one, *seven, 100), 7);
    EXPECT_TRUE(std::isnan(GetCubeInterpolationValue(*empty, *seven, 0)));
    EXPECT_TRUE(std::isnan(GetCubeInterpolationValue(*X, *shortY, 0.5)));
    // A NaN position gives NaN here, unlike the linear form, which returns an end ordinate for it.
    EXPECT_TRUE(std::isnan(GetCubeInterpolationValue(*X, *Y, NaN)));
    auto flat = Vec({2, 2, 2});   // no step: beyond on either side
    // Equal abscissae give a step of 0, so no division by it may decide the result: above 2 the
    // last ordinate is returned, below 2 the first.
    EXPECT_EQ(GetCubeInterpolationValue(*flat, *Y, 3), 4);
    EXPECT_EQ(GetCubeInterpolationValue(*flat, *Y, 1), 0);
}

} // namespace
