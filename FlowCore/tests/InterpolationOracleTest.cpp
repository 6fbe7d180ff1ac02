// Interpolation against numpy and scipy on random tables: one Python run per table.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <complex>
#include <cstdio>
#include <limits>
#include <locale>
#include <memory>
#include <numbers>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "FlowCore/Interpolation.h"
#include "FlowCore/PacketTypes.h"
#include "TestSupport/TempHome.h"

using FlowCore::CDoubleVector;

namespace {

// Stands for the unusable abscissae put in front of some linear tables; Line writes it as "nan",
// which Python's float() reads back.
constexpr double NaN = std::numeric_limits<double>::quiet_NaN();

std::unique_ptr<CDoubleVector> Vec(const std::vector<double>& values)
{
    auto v = std::make_unique<CDoubleVector>(static_cast<std::uint32_t>(values.size()));
    for (std::size_t i = 0; i < values.size(); ++i)
        v->SetValue(static_cast<std::uint32_t>(i), values[i]);
    return v;
}

// One input line: the values in round-trip precision ("nan" for NaN).
std::string Line(const std::vector<double>& values)
{
    std::string out;
    // The longest "%.17g" text has 24 characters, sign and three-digit exponent included, so 32
    // bytes leave room for the terminator.
    char buffer[32];
    for (double v : values) {
        // NaN is spelled out by hand because printf may add a sign or a payload to it, depending
        // on the library.
        if (std::isnan(v))
            std::snprintf(buffer, sizeof buffer, "nan");
        else
            std::snprintf(buffer, sizeof buffer, "%.17g", v);
        if (!out.empty())
            out += ' ';
        out += buffer;
    }
    // An empty vector still gives a line of its own, so the fixed number of lines per case that
    // the scripts count on is kept.
    return out + "\n";
}

// Runs the script once over the input file and returns its output, one line of numbers per case.
std::vector<std::vector<double>> RunOracle(const std::string& script, const std::string& input)
{
    // Stays in scope until the return, because the script opens the file while RunProgram is
    // running.
    TempFolder tmp;
    EXPECT_FALSE(tmp.path().empty());
    const std::string file = tmp.path() + "/cases.txt";
    WriteFile(file, input);
    const RunResult python = RunProgram({"/usr/bin/python3", "-c", script, file});
    // EXPECT rather than ASSERT: gtest's fatal macros need a function returning void. After a
    // failed run the callers stop at their own check of the row count.
    EXPECT_EQ(python.exitCode, 0);
    std::vector<std::vector<double>> rows;
    std::istringstream lines(python.out);
    std::string line;
    while (std::getline(lines, line)) {
        std::istringstream items(line);
        // The classic locale reads "." as the decimal point, as Python prints it, whatever the
        // global locale is.
        items.imbue(std::locale::classic());
        std::vector<double> row;
        double v;
        // Reading stops at the first token that is not a plain number, "nan" included. The row
        // then comes out short, and the callers' check of the row length reports it.
        while (items >> v)
            row.push_back(v);
        rows.push_back(std::move(row));
    }
    return rows;
}

// Shared head of the scripts. cases(n) yields the file n lines at a time as arrays, so n must
// equal the number of Line calls per case. out() prints one row with repr, which round-trips a
// double exactly.
const char* const kReadCases =
    "import sys\n"
    "import numpy as np\n"
    "def cases(n):\n"
    "    lines = open(sys.argv[1]).read().splitlines()\n"
    "    for i in range(0, len(lines), n):\n"
    "        yield [np.array([float(t) for t in l.split()]) for l in lines[i:i + n]]\n"
    "def out(values):\n"
    "    print(' '.join(repr(float(v)) for v in values))\n";

// Strictly increasing abscissae with uneven steps.
std::vector<double> RandomGrid(std::mt19937& random, int n)
{
    // Returns n points for n of at least 1. The smallest step is 0.01, large enough at these
    // magnitudes that rounding cannot make two neighbours equal.
    std::uniform_real_distribution<double> start(-50, 50);
    std::uniform_real_distribution<double> step(0.01, 3);
    std::vector<double> X{start(random)};
    for (int i = 1; i < n; ++i)
        X.push_back(X.back() + step(random));
    return X;
}

// Random positions around the grid (a fifth of its span beyond either end), every grid point
// and every midpoint.
std::vector<double> Positions(std::mt19937& random, std::vector<double> grid, int count)
{
    // The grid is taken by value, so sorting leaves the caller's order alone. It must not be
    // empty, since front() and back() are read. The result has count + 2n - 1 entries with the
    // random ones first: 40 and a grid of 2 points give 43.
    std::sort(grid.begin(), grid.end());
    const double span = grid.back() - grid.front();
    std::uniform_real_distribution<double> pick(grid.front() - span / 5, grid.back() + span / 5);
    std::vector<double> xs;
    for (int i = 0; i < count; ++i)
        xs.push_back(pick(random));
    for (std::size_t i = 0; i < grid.size(); ++i) {
        xs.push_back(grid[i]);
        if (i + 1 < grid.size())
            xs.push_back((grid[i] + grid[i + 1]) / 2);
    }
    return xs;
}

// Largest magnitude in the values, but at least 1, so that a tolerance built from it does not
// shrink to nothing for small tables. NaNs are skipped.
double Scale(const std::vector<double>& values)
{
    double m = 1;
    for (double v : values)
        if (!std::isnan(v))
            m = std::max(m, std::fabs(v));
    return m;
}

// ---------------------------------------------------------------- linear: numpy.interp

TEST(InterpolationOracle, LinearEqualsNumpyInterp)
{
    // The seed is fixed, so a failing case number points to the same table on the next run with
    // the same standard library.
    std::mt19937 random(1141);
    std::uniform_int_distribution<int> size(2, 60);
    std::uniform_int_distribution<int> nans(1, 3);
    std::uniform_real_distribution<double> value(-100, 100);

    struct Case {
        std::vector<double> X, Y, xs;
        std::vector<double> usable;   // X without leading NaNs, ascending
    };
    std::vector<Case> cases;
    std::string input;
    for (int i = 0; i < 60; ++i) {
        Case c;
        const int n = size(random);
        c.X = RandomGrid(random, n);
        for (int k = 0; k < n; ++k)
            c.Y.push_back(value(random));
        // Copied before the table is reversed or padded with NaNs, so front() and back() are the
        // lowest and highest usable abscissa in every mode.
        c.usable = c.X;
        c.xs = Positions(random, c.X, 40);
        const int mode = i % 4;   // ascending, descending, leading NaNs, both
        // X and Y are reversed together, which keeps each ordinate with its abscissa: the curve is
        // the same and so are the positions.
        if (mode == 1 || mode == 3) {
            std::reverse(c.X.begin(), c.X.end());
            std::reverse(c.Y.begin(), c.Y.end());
        }
        // The padding comes after the reversal, so the NaNs lead in descending tables too. Their
        // ordinates are random numbers that must not affect the result; the script cuts both off.
        if (mode >= 2) {
            const int lead = nans(random);
            c.X.insert(c.X.begin(), lead, NaN);
            for (int k = 0; k < lead; ++k)
                c.Y.insert(c.Y.begin(), value(random));
        }
        input += Line(c.X) + Line(c.Y) + Line(c.xs);
        cases.push_back(std::move(c));
    }
    // np.interp needs ascending abscissae, hence the cut and the flip. Outside the table it
    // returns the end ordinates, so the positions beyond either end check clamping.
    const std::string script = std::string(kReadCases) +
        "for X, Y, xs in cases(3):\n"
        "    k = 0\n"
        "    while np.isnan(X[k]): k += 1\n"
        "    X, Y = X[k:], Y[k:]\n"
        "    if X[-1] < X[0]: X, Y = X[::-1], Y[::-1]\n"
        "    out(np.interp(xs, X, Y))\n";
    const auto expected = RunOracle(script, input);
    // Fatal, because the loop below indexes expected by case number.
    ASSERT_EQ(expected.size(), cases.size());

    for (std::size_t i = 0; i < cases.size(); ++i) {
        const Case& c = cases[i];
        auto X = Vec(c.X);
        auto Y = Vec(c.Y);
        ASSERT_EQ(expected[i].size(), c.xs.size());
        // Relative to the ordinates: values near 100 allow an error of about 1e-10.
        const double tolerance = 1e-12 * Scale(c.Y);
        for (std::size_t k = 0; k < c.xs.size(); ++k) {
            const double x = c.xs[k];
            bool flag = false;
            EXPECT_NEAR(FlowCore::GetInterpolationValue(*X, *Y, x, &flag), expected[i][k],
                        tolerance)
                << "case " << i << " x=" << x;
            // Random positions (the first 40) lie off the grid and off the midpoints.
            if (k < 40) {
                // The flag must be true strictly between the usable ends and false beyond them.
                // Grid points and midpoints are left out of this check, as they have their own
                // rule and a computed midpoint may be rounded.
                const bool inside = x > c.usable.front() && x < c.usable.back();
                EXPECT_EQ(flag, inside) << "case " << i << " x=" << x;
            }
        }
    }
}

// ---------------------------------------------------------------- complex: magnitude and
// unwrapped phase through numpy.interp

TEST(InterpolationOracle, ComplexEqualsInterpolatedMagnitudeAndUnwrappedPhase)
{
    std::mt19937 random(3114);
    std::uniform_int_distribution<int> size(2, 40);
    std::uniform_real_distribution<double> magnitude(0.1, 5);
    std::uniform_real_distribution<double> phase(-std::numbers::pi, std::numbers::pi);
    std::uniform_int_distribution<int> oneIn(0, 9);

    struct Case {
        std::vector<double> X, Re, Im, xs;
    };
    std::vector<Case> cases;
    std::string input;
    for (int i = 0; i < 40; ++i) {
        Case c;
        const int n = size(random);
        c.X = RandomGrid(random, n);
        for (int k = 0; k < n; ++k) {
            // Phases at random: neighbours often lie more than half a turn apart.
            std::complex<double> z = std::polar(magnitude(random), phase(random));
            // About one sample in ten becomes exactly zero. It has no direction of its own;
            // np.angle gives 0 for it, and the code under test has to agree.
            if (oneIn(random) == 0)
                z = 0;
            c.Re.push_back(z.real());
            c.Im.push_back(z.imag());
        }
        c.xs = Positions(random, c.X, 40);
        // Odd cases are stored descending. Real and imaginary parts must turn round together with
        // X.
        if (i % 2 == 1) {
            std::reverse(c.X.begin(), c.X.end());
            std::reverse(c.Re.begin(), c.Re.end());
            std::reverse(c.Im.begin(), c.Im.end());
        }
        input += Line(c.X) + Line(c.Re) + Line(c.Im) + Line(c.xs);
        cases.push_back(std::move(c));
    }
    // np.unwrap shifts phases by whole turns until neighbours differ by at most half a turn, so
    // interpolation takes the shorter way: 170 and -170 degrees become 170 and 190, with 180
    // halfway. Magnitude is interpolated separately, and the result is printed as alternating real
    // and imaginary parts.
    const std::string script = std::string(kReadCases) +
        "for X, re, im, xs in cases(4):\n"
        "    c = re + 1j * im\n"
        "    if X[-1] < X[0]: X, c = X[::-1], c[::-1]\n"
        "    m = np.interp(xs, X, np.abs(c))\n"
        "    p = np.interp(xs, X, np.unwrap(np.angle(c)))\n"
        "    z = m * np.exp(1j * p)\n"
        "    out(np.column_stack([z.real, z.imag]).ravel())\n";
    const auto expected = RunOracle(script, input);
    ASSERT_EQ(expected.size(), cases.size());

    for (std::size_t i = 0; i < cases.size(); ++i) {
        const Case& c = cases[i];
        auto X = Vec(c.X);
        auto Re = Vec(c.Re);
        auto Im = Vec(c.Im);
        // Two numbers per position: the real part of position k is at 2k, the imaginary part at 2k
        // + 1.
        ASSERT_EQ(expected[i].size(), 2 * c.xs.size());
        for (std::size_t k = 0; k < c.xs.size(); ++k) {
            const auto z = FlowCore::GetInterpolationValue(*X, *Re, *Im, c.xs[k]);
            EXPECT_NEAR(z.real(), expected[i][2 * k], 1e-11) << "case " << i << " x=" << c.xs[k];
            EXPECT_NEAR(z.imag(), expected[i][2 * k + 1], 1e-11)
                << "case " << i << " x=" << c.xs[k];
        }
    }
}

// ---------------------------------------------------------------- bilinear: scipy's
// RegularGridInterpolator, positions clamped to the table

TEST(InterpolationOracle, BilinearEqualsRegularGridInterpolator)
{
    std::mt19937 random(2114);
    std::uniform_int_distribution<int> size(2, 12);
    std::uniform_real_distribution<double> value(-10, 10);

    struct Case {
        std::vector<double> columns, rows, T, us, vs;   // T column by column
    };
    std::vector<Case> cases;
    std::string input;
    for (int i = 0; i < 30; ++i) {
        Case c;
        c.columns = RandomGrid(random, size(random));
        c.rows = RandomGrid(random, size(random));
        for (std::size_t k = 0; k < c.columns.size() * c.rows.size(); ++k)
            c.T.push_back(value(random));
        c.us = Positions(random, c.columns, 60);
        c.vs = Positions(random, c.rows, 60);
        // The lists differ in length when the axes do: 3 columns give 65 positions and 5 rows give
        // 69, so both are cut to 65. They are used in pairs, u with v of the same index.
        c.us.resize(std::min(c.us.size(), c.vs.size()));
        c.vs.resize(c.us.size());
        // Case number modulo 4 selects the descending axes: 1 columns, 2 rows, 3 both, 0 neither.
        // T is not rearranged, so each case simply describes another table.
        if (i % 4 == 1 || i % 4 == 3)
            std::reverse(c.columns.begin(), c.columns.end());
        if (i % 4 >= 2)
            std::reverse(c.rows.begin(), c.rows.end());
        input += Line(c.columns) + Line(c.rows) + Line(c.T) + Line(c.us) + Line(c.vs);
        cases.push_back(std::move(c));
    }
    // reshape fills row by row, which makes T[col, row] the element col * len(rows) + row, as in
    // the C++ loop below. Flipping an axis flips T along it. The clip is needed because
    // RegularGridInterpolator raises an error for positions outside the grid by default.
    const std::string script = std::string(kReadCases) +
        "from scipy.interpolate import RegularGridInterpolator\n"
        "for cols, rows, T, us, vs in cases(5):\n"
        "    T = T.reshape(len(cols), len(rows))\n"
        "    if cols[-1] < cols[0]: cols, T = cols[::-1], T[::-1, :]\n"
        "    if rows[-1] < rows[0]: rows, T = rows[::-1], T[:, ::-1]\n"
        "    f = RegularGridInterpolator((cols, rows), T, method='linear')\n"
        "    out(f(np.column_stack([np.clip(us, cols[0], cols[-1]),\n"
        "                           np.clip(vs, rows[0], rows[-1])])))\n";
    const auto expected = RunOracle(script, input);
    ASSERT_EQ(expected.size(), cases.size());

    for (std::size_t i = 0; i < cases.size(); ++i) {
        const Case& c = cases[i];
        FlowCore::CDoubleMatrix m;
        const auto nc = static_cast<std::uint32_t>(c.columns.size());
        const auto nr = static_cast<std::uint32_t>(c.rows.size());
        m.SetSize(nc + 1, nr + 1);
        // T stays within -10 to 10, so a result that took in this value would be far off.
        m.SetValue(0, 0, 12345);   // unused corner
        for (std::uint32_t k = 0; k < nc; ++k)
            m.SetValue(k + 1, 0, c.columns[k]);
        for (std::uint32_t k = 0; k < nr; ++k)
            m.SetValue(0, k + 1, c.rows[k]);
        // Index 0 of either axis holds abscissae, so the values are shifted by one. With 3 rows,
        // column 2 and row 1 come from T[7] and go to (3, 2).
        for (std::uint32_t col = 0; col < nc; ++col)
            for (std::uint32_t row = 0; row < nr; ++row)
                m.SetValue(col + 1, row + 1, c.T[col * nr + row]);
        ASSERT_EQ(expected[i].size(), c.us.size());
        for (std::size_t k = 0; k < c.us.size(); ++k)
            EXPECT_NEAR(FlowCore::GetInterpolationValue(m, c.us[k], c.vs[k]), expected[i][k],
                        1e-11)
                << "case " << i << " u=" << c.us[k] << " v=" << c.vs[k];
    }
}

// ---------------------------------------------------------------- cubic: the Catmull-Rom
// spline as scipy's CubicHermiteSpline with central-difference slopes (end samples repeated)

TEST(InterpolationOracle, CubicEqualsCatmullRomHermiteSpline)
{
    std::mt19937 random(4114);
    std::uniform_int_distribution<int> size(2, 30);
    std::uniform_int_distribution<int> start(-40, 40);
    std::uniform_real_distribution<double> value(-100, 100);
    // Seven steps over 42 cases, six tables each; the negative ones give descending grids. Being
    // powers of two, they keep the spacing exactly uniform, which the cubic form and the script's
    // single h rely on.
    const double steps[] = {0.25, 0.5, 1, 2, -0.25, -1, -2};

    struct Case {
        std::vector<double> X, Y, xs;
    };
    std::vector<Case> cases;
    std::string input;
    for (int i = 0; i < 42; ++i) {
        Case c;
        const int n = size(random);
        const double h = steps[i % 7];
        const double x0 = start(random) * 0.25;
        for (int k = 0; k < n; ++k) {
            c.X.push_back(x0 + h * k);   // exact in binary
            c.Y.push_back(value(random));
        }
        // Inside the grid only: the spline is defined there.
        std::uniform_real_distribution<double> pick(std::min(c.X.front(), c.X.back()),
                                                    std::max(c.X.front(), c.X.back()));
        for (int k = 0; k < 40; ++k)
            c.xs.push_back(pick(random));
        // The grid points are added too, both ends included; there the spline must pass through
        // the samples.
        c.xs.insert(c.xs.end(), c.X.begin(), c.X.end());
        input += Line(c.X) + Line(c.Y) + Line(c.xs);
        cases.push_back(std::move(c));
    }
    // Repeating the end samples gives the outer points a slope as well: for Y = a, b, c the slopes
    // are (b - a) / 2h, (c - a) / 2h and (c - b) / 2h. h is taken after the flip, so it is
    // positive.
    const std::string script = std::string(kReadCases) +
        "from scipy.interpolate import CubicHermiteSpline\n"
        "for X, Y, xs in cases(3):\n"
        "    if X[-1] < X[0]: X, Y = X[::-1], Y[::-1]\n"
        "    h = X[1] - X[0]\n"
        "    padded = np.concatenate([Y[:1], Y, Y[-1:]])\n"
        "    slopes = (padded[2:] - padded[:-2]) / (2 * h)\n"
        "    out(CubicHermiteSpline(X, Y, slopes)(xs))\n";
    const auto expected = RunOracle(script, input);
    ASSERT_EQ(expected.size(), cases.size());

    for (std::size_t i = 0; i < cases.size(); ++i) {
        const Case& c = cases[i];
        auto X = Vec(c.X);
        auto Y = Vec(c.Y);
        ASSERT_EQ(expected[i].size(), c.xs.size());
        for (std::size_t k = 0; k < c.xs.size(); ++k)
            EXPECT_NEAR(FlowCore::GetCubeInterpolationValue(*X, *Y, c.xs[k]), expected[i][k],
                        1e-10)
                << "case " << i << " x=" << c.xs[k];
    }
}

} // namespace
