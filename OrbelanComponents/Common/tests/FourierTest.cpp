/*
 * Checks the Fourier and chirp-z transforms against sums worked out in long double straight from
 * their definitions, without an outside program. Helpers make repeatable random samples, compute
 * the reference and convert between complex, split and valarray storage. The tests then send the
 * same samples through the different call forms, in place and apart, and compare the results with
 * the reference or with each other. Transform objects are also reused across sizes and arguments
 * and compared with fresh ones, which shows whether tables left from an earlier call leak into a
 * later one. Rejected sizes are followed through scripted dialogs and through sentinel values in
 * the output arrays.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <random>
#include <string>
#include <valarray>
#include <vector>

#include "OrbelanCommon/Fourier.h"
#include "TestSupport/ScriptedUi.h"

using namespace PLCore::Fourier;

namespace {

constexpr double kPi = 3.14159265358979323846;

// The seed alone decides the samples, and in the braces the real part is drawn before the
// imaginary one. The same seed and count therefore give the same data in each run.
std::vector<complex_t> RandomSamples(std::size_t n, unsigned seed)
{
    std::mt19937_64 gen(seed);
    std::uniform_real_distribution<double> u(-1.0, 1.0);
    std::vector<complex_t> x(n);
    for (auto& v : x)
        v = {u(gen), u(gen)};
    return x;
}

// The unitary DFT by its defining sum, in long double.
std::vector<complex_t> DirectDft(const std::vector<complex_t>& x, bool inverse)
{
    const std::size_t n = x.size();
    const long double s = inverse ? 1.0L : -1.0L;
    std::vector<complex_t> X(n);
    for (std::size_t k = 0; k < n; ++k) {
        std::complex<long double> sum = 0;
        for (std::size_t j = 0; j < n; ++j) {
            // The phase repeats after n steps, so j * k is reduced in exact integer arithmetic
            // before it is turned into an angle. For n = 8 and j = k = 7, 49 % 8 = 1 leaves an
            // eighth of a turn.
            const long double a = s * 2.0L * kPi * static_cast<long double>((j * k) % n) / n;
            sum += std::complex<long double>(x[j].real(), x[j].imag()) *
                   std::complex<long double>(std::cos(a), std::sin(a));
        }
        // Dividing by sqrt(n) in both directions makes the transform unitary, so forward and
        // inverse together return the samples with no further factor.
        sum /= std::sqrt(static_cast<long double>(n));
        X[k] = {static_cast<double>(sum.real()), static_cast<double>(sum.imag())};
    }
    return X;
}

// Y[k] = 1/n * sum_j x[j] e^(s*2*pi*i*j*(f0 + k*df)) by the defining sum, in long double.
std::vector<complex_t> DirectChirpZ(const std::vector<complex_t>& x, double f0, double df,
                                    unsigned m, bool inverse)
{
    const long double s = inverse ? 1.0L : -1.0L;
    std::vector<complex_t> Y(m);
    for (unsigned k = 0; k < m; ++k) {
        std::complex<long double> sum = 0;
        for (std::size_t j = 0; j < x.size(); ++j) {
            // f0 and df need not be multiples of 1/n, so the phase cannot be reduced with integers
            // as in DirectDft.
            const long double a = s * 2.0L * kPi * j * (f0 + static_cast<long double>(k) * df);
            sum += std::complex<long double>(x[j].real(), x[j].imag()) *
                   std::complex<long double>(std::cos(a), std::sin(a));
        }
        // The chirp-z line is a mean over the samples, not a unitary sum: n equal samples of 1
        // give 1 at frequency zero, where DirectDft would give sqrt(n).
        sum /= static_cast<long double>(x.size());
        Y[k] = {static_cast<double>(sum.real()), static_cast<double>(sum.imag())};
    }
    return Y;
}

void Split(const std::vector<complex_t>& x, std::vector<double>& re, std::vector<double>& im)
{
    re.resize(x.size());
    im.resize(x.size());
    for (std::size_t i = 0; i < x.size(); ++i) {
        re[i] = x[i].real();
        im[i] = x[i].imag();
    }
}

complex_vector ToValarray(const std::vector<complex_t>& x)
{
    // This valarray constructor copies the given number of elements, so the result does not depend
    // on the vector's lifetime.
    return complex_vector(x.data(), x.size());
}

} // namespace

TEST(FourierTransform, ImpulseSpreadsEvenlyAndComesBack)
{
    CFourierTransform fft;
    const double re[4] = {1, 0, 0, 0}, im[4] = {0, 0, 0, 0};
    double xr[4], xi[4];
    fft.Transform(4, re, im, xr, xi, false);
    for (int k = 0; k < 4; ++k) {
        // A single 1 among four samples contributes 1 to each sum, and 1 / sqrt(4) = 0.5.
        EXPECT_DOUBLE_EQ(xr[k], 0.5) << k;
        EXPECT_NEAR(xi[k], 0.0, 1e-16) << k;
    }
    double yr[4], yi[4];
    fft.Transform(4, xr, xi, yr, yi, true);
    const double expected[4] = {1, 0, 0, 0};
    for (int k = 0; k < 4; ++k) {
        // Going back, four values of 0.5 add up to 2 at index 0, and 2 / sqrt(4) = 1. At the other
        // indices the terms cancel.
        EXPECT_NEAR(yr[k], expected[k], 1e-15) << k;
        EXPECT_NEAR(yi[k], 0.0, 1e-15) << k;
    }
}

TEST(FourierTransform, RealFormGivesMagnitudesInPlace)
{
    CFourierTransform fft;
    double x[4] = {1, 1, 1, 1};
    fft.Transform(4, x, x, false);
    // Four ones sum to 4 at index 0, and 4 / sqrt(4) = 2. The other sums cancel.
    const double expected[4] = {2, 0, 0, 0};
    for (int k = 0; k < 4; ++k)
        EXPECT_NEAR(x[k], expected[k], 1e-15) << k;

    // A longer block, one array for input and output, against the complex form.
    const auto samples = RandomSamples(512, 7);
    std::vector<double> re, im;
    Split(samples, re, im);
    const std::vector<double> zeros(re.size(), 0.0);
    for (bool inverse : {false, true}) {
        std::vector<double> xr(re.size()), xi(re.size());
        fft.Transform(512, re.data(), zeros.data(), xr.data(), xi.data(), inverse);
        // The transform overwrites its input here, so it works on a copy and `re` stays intact for
        // the second direction.
        std::vector<double> inPlace = re;
        fft.Transform(512, inPlace.data(), inPlace.data(), inverse);
        for (std::size_t k = 0; k < re.size(); ++k)
            EXPECT_NEAR(inPlace[k], std::hypot(xr[k], xi[k]), 1e-14) << k;
    }
}

TEST(FourierTransform, EveryFormMatchesTheDefiningSum)
{
    const int sizes[] = {1, 2, 4, 8, 16, 32, 64, 128, 256};
    CFourierTransform fft;
    unsigned seed = 1;
    for (int n : sizes) {
        for (bool inverse : {false, true}) {
            SCOPED_TRACE("n=" + std::to_string(n) + (inverse ? " inverse" : " forward"));
            // A new seed for each size and direction, so no two cases share their samples.
            const auto x = RandomSamples(static_cast<std::size_t>(n), seed++);
            const auto X = DirectDft(x, inverse);
            std::vector<double> re, im;
            Split(x, re, im);
            // Grows with the number of stages. The factor 2 inside the logarithm keeps the limit
            // at 1e-14 for n = 1, where log2(n) alone would be zero.
            const double tol = 1e-14 * std::log2(2.0 * n);

            std::vector<double> xr(n), xi(n), mag(n);
            fft.Transform(n, re.data(), im.data(), xr.data(), xi.data(), inverse);
            fft.Transform(n, re.data(), im.data(), mag.data(), inverse);
            // The valarray form gets its output at full size here;
            // ValarrayOutputTakesTheInputsSize covers an empty one.
            complex_vector out(static_cast<std::size_t>(n));
            fft.Transform(n, ToValarray(x), out, inverse);
            for (int k = 0; k < n; ++k) {
                EXPECT_NEAR(xr[k], X[k].real(), tol) << k;
                EXPECT_NEAR(xi[k], X[k].imag(), tol) << k;
                EXPECT_NEAR(mag[k], std::abs(X[k]), tol) << k;
                EXPECT_NEAR(out[k].real(), X[k].real(), tol) << k;
                EXPECT_NEAR(out[k].imag(), X[k].imag(), tol) << k;
            }

            // Real samples: the real parts alone.
            std::vector<complex_t> real(x.size());
            // `re` already holds these values for the transform. The complex copy is needed only
            // because DirectDft takes complex input.
            for (std::size_t j = 0; j < x.size(); ++j)
                real[j] = {x[j].real(), 0.0};
            const auto R = DirectDft(real, inverse);
            std::vector<double> rmag(n);
            fft.Transform(n, re.data(), rmag.data(), inverse);
            for (int k = 0; k < n; ++k)
                EXPECT_NEAR(rmag[k], std::abs(R[k]), tol) << k;
        }
    }
}

TEST(FourierTransform, InPlaceComplexFormAndRoundTrip)
{
    CFourierTransform fft;
    const int n = 4096;
    const auto x = RandomSamples(n, 42);
    std::vector<double> re, im;
    Split(x, re, im);
    // `re` and `im` keep the original samples for the energy sum and for the comparison after the
    // round trip.
    std::vector<double> r = re, i = im;
    fft.Transform(n, r.data(), i.data(), r.data(), i.data(), false);
    // Parseval: the unitary transform keeps the energy.
    double e0 = 0, e1 = 0;
    for (int k = 0; k < n; ++k) {
        e0 += re[k] * re[k] + im[k] * im[k];
        e1 += r[k] * r[k] + i[k] * i[k];
    }
    // The tolerance is relative to the energy, which grows with n: about 4096 * 2/3 for samples
    // spread evenly over -1 to 1 in both parts.
    EXPECT_NEAR(e1, e0, 1e-10 * e0);
    // Starts from the forward result in the same arrays, so an error in either direction or in the
    // scaling shows up as a difference from the samples.
    fft.Transform(n, r.data(), i.data(), r.data(), i.data(), true);
    for (int k = 0; k < n; ++k) {
        EXPECT_NEAR(r[k], re[k], 1e-14) << k;
        EXPECT_NEAR(i[k], im[k], 1e-14) << k;
    }
}

// Outputs apart from the inputs hold the work themselves; outputs that are the input arrays,
// as they are or swapped, take the internal arrays: all give the same values. The valarray
// form, which loads its values its own way, agrees with them.
TEST(FourierTransform, OutputsInPlaceOrApartGiveTheSameValues)
{
    CFourierTransform fft;
    for (int n : {64, 256, 8192, 131072})
        for (bool inverse : {false, true}) {
            SCOPED_TRACE("n=" + std::to_string(n) + (inverse ? " inverse" : " forward"));
            std::vector<double> re, im;
            Split(RandomSamples(static_cast<std::size_t>(n), unsigned(n)), re, im);
            std::vector<double> xr(re.size()), xi(re.size());
            // The reference for the block: outputs in arrays of their own. The in-place and the
            // swapped calls below are compared with it.
            fft.Transform(n, re.data(), im.data(), xr.data(), xi.data(), inverse);

            std::vector<double> r = re, i = im;
            fft.Transform(n, r.data(), i.data(), r.data(), i.data(), inverse);
            // Compared without a tolerance: where the results are stored must not change a single
            // value.
            EXPECT_EQ(r, xr);
            EXPECT_EQ(i, xi);

            // The valarray form loads its values its own way (the split forms do their first
            // stages while loading, where the compiler may fuse operations differently).
            complex_vector in(re.size()), out(re.size());
            for (std::size_t k = 0; k < re.size(); ++k)
                in[k] = {re[k], im[k]};
            fft.Transform(n, in, out, inverse);
            for (std::size_t k = 0; k < re.size(); ++k) {
                ASSERT_NEAR(out[k].real(), xr[k], 1e-14) << k;
                ASSERT_NEAR(out[k].imag(), xi[k], 1e-14) << k;
            }

            // The call above has replaced the samples with results, so they are restored first.
            r = re;
            i = im;
            // The real results go to the array of the imaginary samples and the other way round. A
            // transform that wrote one output before it had read both inputs would destroy samples
            // here. The two comparisons are crossed to match.
            fft.Transform(n, r.data(), i.data(), i.data(), r.data(), inverse);
            EXPECT_EQ(i, xr);
            EXPECT_EQ(r, xi);

            // The real parts alone, apart and in place.
            const std::vector<double> zeros(re.size(), 0.0);
            // This overwrites the complex results in `xr` and `xi`, so the comparisons that use
            // them have to stay above.
            fft.Transform(n, re.data(), zeros.data(), xr.data(), xi.data(), inverse);
            std::vector<double> mag(re.size());
            fft.Transform(n, re.data(), mag.data(), inverse);
            r = re;
            fft.Transform(n, r.data(), r.data(), inverse);
            EXPECT_EQ(r, mag);
            // Magnitudes of the real form against those built from the split results. The two take
            // different arithmetic paths, hence a tolerance here and exact equality in the line
            // above.
            for (std::size_t k = 0; k < mag.size(); ++k)
                ASSERT_NEAR(mag[k], std::hypot(xr[k], xi[k]), 1e-14) << k;
        }
}

TEST(FourierTransform, ChangingSizesRebuildsTheTables)
{
    CFourierTransform shared;
    // The list goes up and down, comes back to 8 and 1024 after other sizes and passes through 1,
    // so tables are needed both larger and smaller than those of the call before.
    const int sizes[] = {8, 16, 8, 1024, 2, 1, 1024, 64};
    unsigned seed = 100;
    for (int n : sizes) {
        const auto x = RandomSamples(static_cast<std::size_t>(n), seed++);
        std::vector<double> re, im;
        Split(x, re, im);
        std::vector<double> ar(n), ai(n), br(n), bi(n);
        shared.Transform(n, re.data(), im.data(), ar.data(), ai.data(), false);
        CFourierTransform fresh;
        fresh.Transform(n, re.data(), im.data(), br.data(), bi.data(), false);
        // The same size and samples must lead to the same arithmetic, so even the last bit has to
        // agree. A table kept from the previous size would show here.
        EXPECT_EQ(ar, br) << n;
        EXPECT_EQ(ai, bi) << n;
    }
}

TEST(FourierTransform, SizeNotPowerOfTwoIsReportedAndWritesNothing)
{
    ScriptedUi ui;
    CFourierTransform fft;
    struct Case {
        const char* form;
        int size;
    };
    // The sizes cover odd numbers, even numbers that are no power of two, and a negative one.
    const Case cases[] = {{"real", 3}, {"real", 12}, {"complex", 6}, {"complex", -4},
                          {"magnitude", 5}, {"valarray", 3}, {"valarray", 12}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.form) + " " + std::to_string(c.size));
        ui.dialogs.clear();
        // An answer is queued anew for each case, because each rejected call is expected to show
        // one dialog.
        ui.dialogs.pushAnswer(Platform::MsgResult::No);
        // A negative size cannot dimension an array, so -4 runs with four elements and the
        // pointers passed are still valid.
        const std::size_t count = c.size > 0 ? static_cast<std::size_t>(c.size) : 4;
        const std::vector<double> in(count, 1.0);
        // Sentinels behind the arrays' ends show writes past them too.
        std::vector<double> out1(count + 4, -7.0), out2(count + 4, -7.0);
        // The valarray constructor takes the value first and the count second, the reverse of
        // std::vector.
        complex_vector vin(complex_t(1.0, 0.0), count), vout(complex_t(-7.0, 0.0), count);
        const std::string form = c.form;
        if (form == "real")
            fft.Transform(c.size, in.data(), out1.data(), false);
        else if (form == "complex")
            fft.Transform(c.size, in.data(), in.data(), out1.data(), out2.data(), true);
        else if (form == "magnitude")
            fft.Transform(c.size, in.data(), in.data(), out1.data(), false);
        else
            fft.Transform(c.size, vin, vout, false);

        for (double v : out1)
            EXPECT_EQ(v, -7.0);
        for (double v : out2)
            EXPECT_EQ(v, -7.0);
        for (const complex_t& v : std::valarray<complex_t>(vout))
            EXPECT_EQ(v, complex_t(-7.0, 0.0));
        const auto shown = ui.dialogs.shown();
        // Exactly one report for each rejected call. The ASSERT also protects the access to
        // shown[0] below.
        ASSERT_EQ(shown.size(), 1u);
        // The valarray form checks the length of its source, not the size argument, and reports
        // from a function of its own. The texts searched for end before the line number, so moving
        // that code does not break the test.
        if (form == "valarray") {
            EXPECT_NE(shown[0].text.find("функция cFFT<complex_vector> строка "),
                      std::string::npos);
            EXPECT_NE(shown[0].text.find("\r\nIsPowerOf2(src.size())\r\n"), std::string::npos);
        } else {
            EXPECT_NE(shown[0].text.find("функция CFourierTransform::Transform строка "),
                      std::string::npos);
            EXPECT_NE(shown[0].text.find("\r\nIsPowerOf2(size)\r\n"), std::string::npos);
        }
    }

    // An empty transform is no error and writes nothing.
    ui.dialogs.clear();
    double sentinel = -7.0;
    // Zero is no power of two either, yet it must pass without a dialog. Input and output are one
    // variable, whose value shows that nothing was stored.
    fft.Transform(0, &sentinel, &sentinel, false);
    EXPECT_EQ(sentinel, -7.0);
    EXPECT_TRUE(ui.dialogs.shown().empty());
}

TEST(FourierTransform, ValarrayOutputTakesTheInputsSize)
{
    CFourierTransform fft;
    const auto x = RandomSamples(32, 5);
    complex_vector out;   // empty: resized rather than written past
    fft.Transform(32, ToValarray(x), out, false);
    ASSERT_EQ(out.size(), 32u);
    const auto X = DirectDft(x, false);
    // The magnitude of the complex difference covers both parts in one comparison.
    for (std::size_t k = 0; k < X.size(); ++k)
        EXPECT_NEAR(std::abs(out[k] - X[k]), 0.0, 1e-14) << k;
}

// ---------------------------------------------------------------------------------------------

TEST(ChirpZTransform, DftLineOfConstantSamples)
{
    CChirpZTransform czt;
    const complex_vector ones(complex_t(1.0, 0.0), 4);
    double re[4], im[4];
    // Starting at 0 with a step of 1/4, the four points are the DFT frequencies 0, 0.25, 0.5 and
    // 0.75. The mean of the ones is 1 at the first, and at the others the terms cancel.
    EXPECT_EQ(czt.Transform(0.0, 0.25, ones, 4, re, im, false), 0);
    const double expected[4] = {1, 0, 0, 0};
    for (int k = 0; k < 4; ++k) {
        EXPECT_NEAR(re[k], expected[k], 1e-15) << k;
        EXPECT_NEAR(im[k], 0.0, 1e-15) << k;
    }
    const double real[4] = {1, 1, 1, 1};
    double amp[4];
    // The real form returns amplitudes, twice the magnitude. The factor holds at frequency zero as
    // well, so the first value is 2.
    EXPECT_EQ(czt.Transform(0.0, 0.25, 4, real, 4, amp, false), 0);
    for (int k = 0; k < 4; ++k)
        EXPECT_NEAR(amp[k], 2 * expected[k], 1e-15) << k;
}

TEST(ChirpZTransform, MatchesTheDefiningSum)
{
    struct Case {
        double f0, df;
        unsigned m, n;
        bool inverse;
    };
    // Besides ordinary lines these hold a zero step, which repeats one frequency, single inputs
    // and outputs, negative steps, and frequencies and steps beyond a full cycle.
    const Case cases[] = {
        {0.0, 1.0 / 16, 16, 16, false},  {0.1, 0.01, 7, 33, false},  {-0.3, 0.002, 100, 9, true},
        {0.25, -0.013, 64, 64, true},    {0.4, 0.0, 5, 20, false},   {0.0, 0.5, 1, 1, false},
        {0.7, 0.003, 1, 50, true},       {0.0, 0.031, 50, 1, false}, {1.3, 2.25, 30, 17, false},
    };
    CChirpZTransform czt;
    unsigned seed = 300;
    for (const Case& c : cases) {
        SCOPED_TRACE("f0=" + std::to_string(c.f0) + " df=" + std::to_string(c.df) +
                     " m=" + std::to_string(c.m) + " n=" + std::to_string(c.n) +
                     (c.inverse ? " inverse" : " forward"));
        const auto x = RandomSamples(c.n, seed++);
        const auto Y = DirectChirpZ(x, c.f0, c.df, c.m, c.inverse);
        std::vector<double> re(c.m), im(c.m);
        czt.Transform(c.f0, c.df, ToValarray(x), c.m, re.data(), im.data(), c.inverse);
        for (unsigned k = 0; k < c.m; ++k) {
            EXPECT_NEAR(re[k], Y[k].real(), 1e-13) << k;
            EXPECT_NEAR(im[k], Y[k].imag(), 1e-13) << k;
        }

        std::vector<complex_t> real(c.n);
        std::vector<double> samples(c.n);
        for (unsigned j = 0; j < c.n; ++j) {
            // The real form is tested with the real parts of the same samples, and its reference
            // is computed anew from them.
            samples[j] = x[j].real();
            real[j] = samples[j];
        }
        const auto R = DirectChirpZ(real, c.f0, c.df, c.m, c.inverse);
        std::vector<double> amp(c.m);
        czt.Transform(c.f0, c.df, c.n, samples.data(), c.m, amp.data(), c.inverse);
        // Both the values and the tolerance are twice those of the complex form.
        for (unsigned k = 0; k < c.m; ++k)
            EXPECT_NEAR(amp[k], 2 * std::abs(R[k]), 2e-13) << k;
    }
}

// m + n - 1 = 199999: an internal transform of 2^18 points, whose larger passes run in groups,
// in both directions. Checked at a few points against the sum in long double, the phase
// reduced to one turn before the angle is formed.
TEST(ChirpZTransform, LongLineMatchesTheDefiningSum)
{
    const unsigned n = 100000, m = 100000;
    const double f0 = 0.05, df = 1e-7;
    const auto x = RandomSamples(n, 77);
    const long double pi = 3.141592653589793238462643383279502884L;
    CChirpZTransform czt;
    for (bool inverse : {false, true}) {
        SCOPED_TRACE(inverse ? "inverse" : "forward");
        std::vector<double> re(m), im(m);
        czt.Transform(f0, df, ToValarray(x), m, re.data(), im.data(), inverse);
        // Each direct value costs 100000 terms, so only six of the outputs are checked, among them
        // the first and the last.
        for (unsigned k : {0u, 1u, 4321u, 50000u, 77777u, m - 1}) {
            std::complex<long double> sum = 0;
            for (unsigned j = 0; j < n; ++j) {
                long double turns = j * (static_cast<long double>(f0) +
                                         static_cast<long double>(k) * df);
                // The phase reaches nearly 100000 * 0.06 = 6000 turns. Dropping the whole turns
                // keeps the angle below 2*pi, so the rounding of pi is not multiplied by
                // thousands.
                turns -= std::floor(turns);
                const long double a = (inverse ? 2 : -2) * pi * turns;
                sum += std::complex<long double>(x[j].real(), x[j].imag()) *
                       std::complex<long double>(std::cos(a), std::sin(a));
            }
            sum /= static_cast<long double>(n);
            EXPECT_NEAR(re[k], static_cast<double>(sum.real()), 1e-13) << k;
            EXPECT_NEAR(im[k], static_cast<double>(sum.imag()), 1e-13) << k;
        }
    }
}

TEST(ChirpZTransform, ChangedArgumentsRebuildTheTables)
{
    // Each line differs from the previous one in one argument only; a reused object must give
    // what a fresh one gives.
    struct Line {
        double f0, df;
        unsigned m;
        bool inverse;
    };
    // The second line repeats the first, which covers a call whose tables could simply be kept.
    // After it the direction, f0, df, m and the direction again change in turn.
    const Line lines[] = {{0.1, 0.01, 20, false}, {0.1, 0.01, 20, false}, {0.1, 0.01, 20, true},
                          {0.2, 0.01, 20, true},  {0.2, 0.02, 20, true},  {0.2, 0.02, 21, true},
                          {0.2, 0.02, 21, false}};
    const auto x = RandomSamples(24, 9);
    CChirpZTransform shared;
    std::vector<double> previous;
    for (const Line& l : lines) {
        std::vector<double> ar(l.m), ai(l.m), br(l.m), bi(l.m);
        shared.Transform(l.f0, l.df, ToValarray(x), l.m, ar.data(), ai.data(), l.inverse);
        CChirpZTransform fresh;
        fresh.Transform(l.f0, l.df, ToValarray(x), l.m, br.data(), bi.data(), l.inverse);
        // The comparison is exact, since both objects should end up with the same tables for the
        // same arguments.
        EXPECT_EQ(ar, br);
        EXPECT_EQ(ai, bi);
    }
    // The input size is part of the line too.
    const auto y = RandomSamples(25, 10);
    std::vector<double> ar(20), ai(20), br(20), bi(20);
    shared.Transform(0.1, 0.01, ToValarray(y), 20, ar.data(), ai.data(), false);
    CChirpZTransform fresh;
    fresh.Transform(0.1, 0.01, ToValarray(y), 20, br.data(), bi.data(), false);
    EXPECT_EQ(ar, br);
    EXPECT_EQ(ai, bi);
}

TEST(ChirpZTransform, StepFormsWorkOnThePreparedTables)
{
    const double f0 = 0.05, df = 0.004;
    const unsigned m = 40, n = 30;
    const bool inverse = true;
    std::size_t L = 1;
    // The smallest power of two that holds the whole convolution: m + n - 1 = 69 gives L = 128.
    while (L < m + n - 1)
        L *= 2;
    const auto x = RandomSamples(n, 77);
    std::vector<double> re(m), im(m);
    CChirpZTransform czt;
    // The complete call supplies the reference values for the steps below.
    czt.Transform(f0, df, ToValarray(x), m, re.data(), im.data(), inverse);

    CChirpZTransform steps;
    complex_vector out;
    steps.Transform(ToValarray(x), out);   // nothing prepared yet: no values
    EXPECT_EQ(out.size(), 0u);

    // Fixes f0, df, m, n and the direction for the step calls that follow, which take only samples
    // and an output.
    EXPECT_EQ(steps.PrepareIfNeed(f0, df, m, n, inverse), 0);
    // The step form leaves its result unscaled. A convolution made with unitary transforms of L
    // points comes out divided by sqrt(L), and the line's definition asks for 1/n. Here the factor
    // is sqrt(128) / 30, about 0.377.
    const double factor = std::sqrt(static_cast<double>(L)) / n;
    EXPECT_EQ(steps.Transform(ToValarray(x), out), 0);
    ASSERT_EQ(out.size(), m);
    for (unsigned k = 0; k < m; ++k) {
        EXPECT_NEAR(out[k].real() * factor, re[k], 1e-14) << k;
        EXPECT_NEAR(out[k].imag() * factor, im[k], 1e-14) << k;
    }

    // The convolution step takes the pre-chirped input e^(i*pi*j*(j*df + 2*f0)) * x[j].
    complex_vector pre(L);
    // Only the first n elements are filled. The rest stay zero and give the convolution its
    // padding. The plus sign in the exponent belongs to the inverse direction chosen above.
    for (unsigned j = 0; j < n; ++j)
        pre[j] = x[j] * std::polar(1.0, kPi * j * (j * df + 2 * f0));
    complex_vector conv;
    EXPECT_EQ(steps._CZT_(pre, conv), 0);
    ASSERT_EQ(conv.size(), m);
    // Full complex values are compared, not magnitudes, so the phase factors on the output side
    // must be part of this step too.
    for (unsigned k = 0; k < m; ++k)
        EXPECT_NEAR(std::abs(conv[k] - out[k]), 0.0, 1e-14) << k;

    // Real samples through the step form against the amplitude form.
    std::valarray<double> samples(n);
    for (unsigned j = 0; j < n; ++j)
        samples[j] = x[j].real();
    std::vector<double> amp(m);
    // A valarray stores its elements one after another, so the address of the first serves as a
    // plain array.
    czt.Transform(f0, df, n, &samples[0], m, amp.data(), inverse);
    // Runs on the tables prepared above, as the number of samples is still n, and replaces the
    // earlier content of `out`.
    steps.Transform(samples, out);
    // The amplitude form doubles the magnitude, so the factor 2 is applied here on top of the
    // scaling.
    for (unsigned k = 0; k < m; ++k)
        EXPECT_NEAR(2 * factor * std::abs(out[k]), amp[k], 1e-14) << k;
}

TEST(ChirpZTransform, EmptyInputGivesZerosAndNoOutputWritesNothing)
{
    CChirpZTransform czt;
    // The sentinel -7 tells a written zero from an element that was left alone.
    std::vector<double> re(3, -7.0), im(3, -7.0), amp(3, -7.0);
    czt.Transform(0.1, 0.01, complex_vector(), 3, re.data(), im.data(), false);
    // With no samples the input pointer may be null. The three outputs must still be set to zero,
    // not to the 0/0 that a plain mean over nothing would give.
    czt.Transform(0.1, 0.01, 0, nullptr, 3, amp.data(), false);
    EXPECT_EQ(re, std::vector<double>(3, 0.0));
    EXPECT_EQ(im, std::vector<double>(3, 0.0));
    EXPECT_EQ(amp, std::vector<double>(3, 0.0));

    const double samples[4] = {1, 2, 3, 4};
    // With no outputs requested a null output pointer is accepted, and the call still returns 0.
    EXPECT_EQ(czt.Transform(0.1, 0.01, 4, samples, 0, nullptr, false), 0);
}
