// The transforms and windows against numpy and scipy (Debian's python3). Each table is handed
// to one run of tests/fourier_oracle.py.
#include <gtest/gtest.h>

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "OrbelanCommon/Fourier.h"
#include "OrbelanCommon/WeightWindow.h"

// POSIX leaves the declaration of this variable to the program. It hands the test's own
// environment on to the interpreter.
extern char** environ;

namespace fs = std::filesystem;
using namespace PLCore::Fourier;
using namespace PLCore::WeightWindow;

namespace {

const char* const kPython = "/usr/bin/python3";

// Runs the oracle script on `input` and returns its output values.
std::vector<double> RunOracle(const std::string& mode, const std::vector<double>& input)
{
    const fs::path dir = fs::temp_directory_path();
    // The process id and the mode keep test processes that run at the same time from overwriting
    // each other's files.
    const std::string stem = "fourier_oracle_" + std::to_string(::getpid()) + "_" + mode;
    const fs::path in = dir / (stem + ".in"), out = dir / (stem + ".out");
    {
        // The inner block closes the stream, and so flushes it, before the script starts to read
        // the file.
        std::ofstream f(in, std::ios::binary | std::ios::trunc);
        // Raw doubles in the machine's own byte order, with no header. Nothing is rounded on the
        // way, which matters for tolerances near 1e-15.
        f.write(reinterpret_cast<const char*>(input.data()),
                static_cast<std::streamsize>(input.size() * sizeof(double)));
    }
    const std::string script = std::string(PLOTARA_SOURCE_DIR) +
                               "/OrbelanComponents/Common/tests/fourier_oracle.py";
    std::vector<std::string> args = {kPython, script, mode, in.string(), out.string()};
    // The pointers lead into the strings of `args`, so that vector must stay alive and unchanged
    // until the process has been started.
    std::vector<char*> argv;
    for (auto& a : args)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    pid_t pid = 0;
    // Stays empty when the script cannot start or fails. The callers assert the size before they
    // index into it, so they stop there.
    std::vector<double> result;
    // posix_spawn returns the error number itself and does not search PATH, so the interpreter is
    // given by its full path.
    if (::posix_spawn(&pid, kPython, nullptr, nullptr, argv.data(), environ) != 0) {
        ADD_FAILURE() << "cannot start " << kPython;
    } else {
        int status = 0;
        ::waitpid(pid, &status, 0);
        // The exit code has a meaning only after a normal exit, so WIFEXITED is tested first. A
        // child ended by a signal counts as a failure too.
        if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
            ADD_FAILURE() << "the oracle failed, status " << status;
        } else {
            std::ifstream f(out, std::ios::binary);
            f.seekg(0, std::ios::end);
            result.resize(static_cast<std::size_t>(f.tellg()) / sizeof(double));
            f.seekg(0);
            f.read(reinterpret_cast<char*>(result.data()),
                   static_cast<std::streamsize>(result.size() * sizeof(double)));
        }
    }
    // The overloads with an error code do not throw. The output file may be missing after a failed
    // run.
    std::error_code ec;
    fs::remove(in, ec);
    fs::remove(out, ec);
    return result;
}

// The generator is passed by reference and moves on with each call, so the data of a case depends
// on the number and order of the draws before it.
std::vector<double> Uniform(std::mt19937_64& gen, std::size_t n)
{
    std::uniform_real_distribution<double> u(-1.0, 1.0);
    std::vector<double> v(n);
    for (auto& x : v)
        x = u(gen);
    return v;
}

} // namespace

TEST(FourierOracle, FftEqualsNumpyOrthoUpTo65536Points)
{
    struct Case {
        int n;
        bool inverse;
        bool real;
        std::vector<double> re, im;
    };
    std::mt19937_64 gen(2024);
    std::vector<Case> cases;
    // 17 sizes from 2^0 to 2^16, each in both directions with real and complex samples: 68 cases,
    // all sent to one run of the script.
    for (int n = 1; n <= 65536; n *= 2)
        for (bool inverse : {false, true})
            for (bool real : {false, true}) {
                // A braced initializer is evaluated from left to right, so the real parts are
                // drawn before the imaginary ones and the data are repeatable.
                Case c{n, inverse, real, Uniform(gen, n), Uniform(gen, n)};
                // The imaginary parts were drawn all the same, so the later cases receive the same
                // numbers whether this one is real or not.
                if (real)
                    c.im.assign(static_cast<std::size_t>(n), 0.0);
                cases.push_back(std::move(c));
            }
    std::vector<double> input;
    for (const Case& c : cases) {
        // A case is sent as its size, the direction flag, n real parts and n imaginary parts: 10
        // doubles for n = 4. The script's answer has no header, just n real and n imaginary parts.
        input.push_back(c.n);
        input.push_back(c.inverse ? 1 : 0);
        input.insert(input.end(), c.re.begin(), c.re.end());
        input.insert(input.end(), c.im.begin(), c.im.end());
    }
    const std::vector<double> expected = RunOracle("fft", input);
    std::size_t total = 0;
    for (const Case& c : cases)
        total += 2 * static_cast<std::size_t>(c.n);
    // Must hold before the loop takes pointers into `expected`. It also catches a run that failed
    // and returned nothing.
    ASSERT_EQ(expected.size(), total);

    // One object serves all the cases, so its changes from size to size are tested along the way.
    CFourierTransform fft;
    std::size_t pos = 0;
    double worst = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE("n=" + std::to_string(c.n) + (c.inverse ? " inverse" : " forward") +
                     (c.real ? " real" : " complex"));
        const std::size_t n = static_cast<std::size_t>(c.n);
        const double* er = &expected[pos];
        const double* ei = &expected[pos + n];
        pos += 2 * n;
        // Rounding errors grow with the number of stages, which is log2(n). The limit goes from
        // 4e-15 for one point to 2e-14 for 65536.
        const double tol = 1e-15 * (4 + std::log2(static_cast<double>(n)));
        double err = 0;
        // The real form returns magnitudes only, so the reference's two parts are joined by hypot
        // before the comparison.
        if (c.real) {
            std::vector<double> mag = c.re;   // in place, as callers use it
            fft.Transform(c.n, mag.data(), mag.data(), c.inverse);
            for (std::size_t k = 0; k < n; ++k)
                err = std::max(err, std::fabs(mag[k] - std::hypot(er[k], ei[k])));
        } else {
            // The same samples go through the split form, the magnitude form and the valarray
            // form. The largest error of the three is held against the limit.
            std::vector<double> xr(n), xi(n), mag(n);
            fft.Transform(c.n, c.re.data(), c.im.data(), xr.data(), xi.data(), c.inverse);
            fft.Transform(c.n, c.re.data(), c.im.data(), mag.data(), c.inverse);
            complex_vector in(n), out(n);
            for (std::size_t j = 0; j < n; ++j)
                in[j] = {c.re[j], c.im[j]};
            fft.Transform(c.n, in, out, c.inverse);
            for (std::size_t k = 0; k < n; ++k) {
                err = std::max(err, std::abs(complex_t(xr[k], xi[k]) - complex_t(er[k], ei[k])));
                err = std::max(err, std::abs(out[k] - complex_t(er[k], ei[k])));
                err = std::max(err, std::fabs(mag[k] - std::hypot(er[k], ei[k])));
            }
        }
        EXPECT_LE(err, tol);
        // A ratio of 1 means that the limit was just reached. The recorded property shows how much
        // room is left while the test still passes.
        worst = std::max(worst, err / tol);
    }
    RecordProperty("worst_error_to_tolerance", std::to_string(worst));
}

// Sizes whose larger passes run in groups of two and three, column chunk by column chunk.
TEST(FourierOracle, FftEqualsNumpyOrthoAtLargeSizes)
{
    std::mt19937_64 gen(4711);
    std::vector<double> input;
    struct Case {
        int n;
        bool inverse;
        std::vector<double> re, im;
    };
    std::vector<Case> cases;
    // Both directions of these four sizes make 7864320 sample values, about 63 MB, in the input
    // file.
    for (int n : {1 << 17, 1 << 18, 1 << 19, 1 << 20})
        for (bool inverse : {false, true}) {
            cases.push_back({n, inverse, Uniform(gen, n), Uniform(gen, n)});
            input.push_back(n);
            input.push_back(inverse ? 1 : 0);
            // Copied from the stored case, not drawn again: the script and the transform must see
            // the same samples.
            input.insert(input.end(), cases.back().re.begin(), cases.back().re.end());
            input.insert(input.end(), cases.back().im.begin(), cases.back().im.end());
        }
    const std::vector<double> expected = RunOracle("fft", input);
    std::size_t total = 0;
    for (const Case& c : cases)
        total += 2 * static_cast<std::size_t>(c.n);
    ASSERT_EQ(expected.size(), total);
    CFourierTransform fft;
    std::size_t pos = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE("n=" + std::to_string(c.n) + (c.inverse ? " inverse" : " forward"));
        const std::size_t n = static_cast<std::size_t>(c.n);
        const double* er = &expected[pos];
        const double* ei = &expected[pos + n];
        pos += 2 * n;
        std::vector<double> xr(n), xi(n), mag(n);
        fft.Transform(c.n, c.re.data(), c.im.data(), xr.data(), xi.data(), c.inverse);
        fft.Transform(c.n, c.re.data(), c.im.data(), mag.data(), c.inverse);
        double err = 0;
        for (std::size_t k = 0; k < n; ++k) {
            err = std::max(err, std::abs(complex_t(xr[k], xi[k]) - complex_t(er[k], ei[k])));
            err = std::max(err, std::fabs(mag[k] - std::hypot(er[k], ei[k])));
        }
        EXPECT_LE(err, 1e-15 * (4 + std::log2(static_cast<double>(n))));
    }
}

TEST(FourierOracle, ChirpZEqualsScipyCztOverAGrid)
{
    // f0 is the first frequency and df the step, both in cycles per sample. n samples go in and m
    // points come out, and the two numbers are independent.
    struct Case {
        double f0, df;
        int m, n;
        bool inverse, real;
        std::vector<double> re, im;
    };
    std::mt19937_64 gen(77);
    std::vector<Case> cases;
    // The grid has 4 * 4 * 4 * 5 sizes and steps in both directions with real and complex samples,
    // 1280 cases. It includes negative steps and lines with far more outputs than inputs.
    for (double f0 : {0.0, 0.1, -0.27, 0.5})
        for (double df : {0.001, 1.0 / 64, -0.0037, 0.25})
            for (int m : {1, 16, 100, 333})
                for (int n : {1, 8, 64, 257, 1000})
                    for (bool inverse : {false, true})
                        for (bool real : {false, true}) {
                            Case c{f0, df, m, n, inverse, real, Uniform(gen, n), Uniform(gen, n)};
                            if (real)
                                c.im.assign(static_cast<std::size_t>(n), 0.0);
                            cases.push_back(std::move(c));
                        }
    // Long lines: internal transforms of 2^14 and 2^15 points.
    for (bool inverse : {false, true})
        for (bool real : {false, true}) {
            // m + n - 1 is 8999 for this line and 20999 for the next one, which round up to 16384
            // and 32768 points.
            cases.push_back({0.1, 1e-4, 4000, 5000, inverse, real, Uniform(gen, 5000),
                             std::vector<double>(5000, 0.0)});
            cases.push_back({-0.2, 3e-5, 1000, 20000, inverse, real, Uniform(gen, 20000),
                             std::vector<double>(20000, 0.0)});
        }
    // The two loops above add 2 * 2 * 2 = 8 lines, all with zero imaginary parts. Here the complex
    // ones among them get theirs. The 8 must follow if long lines are added or removed.
    for (std::size_t i = cases.size() - 8; i < cases.size(); ++i)
        if (!cases[i].real)
            cases[i].im = Uniform(gen, cases[i].im.size());
    std::vector<double> input;
    std::size_t total = 0;
    for (const Case& c : cases) {
        // Five header numbers come before the samples. The script finds the next case by m and n
        // alone, so the order here and in the script must agree.
        input.insert(input.end(), {c.f0, c.df, double(c.m), double(c.n), c.inverse ? 1.0 : 0.0});
        input.insert(input.end(), c.re.begin(), c.re.end());
        input.insert(input.end(), c.im.begin(), c.im.end());
        total += 2 * static_cast<std::size_t>(c.m);
    }
    const std::vector<double> expected = RunOracle("czt", input);
    ASSERT_EQ(expected.size(), total);

    CChirpZTransform czt;
    std::size_t pos = 0;
    double worst = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE("f0=" + std::to_string(c.f0) + " df=" + std::to_string(c.df) +
                     " m=" + std::to_string(c.m) + " n=" + std::to_string(c.n) +
                     (c.inverse ? " inverse" : " forward") + (c.real ? " real" : " complex"));
        const std::size_t m = static_cast<std::size_t>(c.m);
        const double* er = &expected[pos];
        const double* ei = &expected[pos + m];
        pos += 2 * m;
        // scipy's chirp w^(k^2/2) loses phase accuracy in proportion to df * k^2 (1e-11 on the
        // longest line here, against a long double sum; ours stays near 1e-14 there).
        const double tol = 1e-13 + 3e-15 * std::fabs(c.df) * double(c.n + c.m) * (c.n + c.m);
        double err = 0;
        if (c.real) {
            std::vector<double> amp(m);
            czt.Transform(c.f0, c.df, c.n, c.re.data(), c.m, amp.data(), c.inverse);
            // The real form gives amplitudes, twice the magnitude. Halving the difference brings
            // it back to the scale on which the limit was set.
            for (std::size_t k = 0; k < m; ++k)
                err = std::max(err, std::fabs(amp[k] - 2 * std::hypot(er[k], ei[k])) / 2);
        } else {
            complex_vector in(static_cast<std::size_t>(c.n));
            for (std::size_t j = 0; j < in.size(); ++j)
                in[j] = {c.re[j], c.im[j]};
            std::vector<double> yr(m), yi(m);
            czt.Transform(c.f0, c.df, in, c.m, yr.data(), yi.data(), c.inverse);
            for (std::size_t k = 0; k < m; ++k)
                err = std::max(err, std::abs(complex_t(yr[k], yi[k]) - complex_t(er[k], ei[k])));
        }
        EXPECT_LE(err, tol);
        worst = std::max(worst, err / tol);
    }
    RecordProperty("worst_error_to_tolerance", std::to_string(worst));
}

TEST(FourierOracle, WindowsEqualScipy)
{
    struct Case {
        ETypeWindow type;
        int n;
        double beta, centre, width;
    };
    std::vector<Case> cases;
    for (int n : {1, 2, 3, 5, 13, 64, 101, 1024}) {
        cases.push_back({twHamming, n, 6, 6, 6});
        cases.push_back({twNuttall, n, 6, 6, 6});
    }
    // With N = n - 1 these sizes keep the Kaiser widths above zero: for n = 5 they are 2, 1.3 and
    // 4.
    for (int n : {5, 13, 64, 101, 1024})
        for (double beta : {0.5, 1.0, 2.0, 6.0, 10.0, 20.0}) {
            const double N = n - 1;
            cases.push_back({twKaiser, n, beta, N / 2, N / 2});
            // An off-centre window: 13 points give centre 4 and width 3.3. The next case puts the
            // centre on the first sample.
            cases.push_back({twKaiser, n, beta, N / 3, N / 4 + 0.3});
            cases.push_back({twKaiser, n, beta, 0.0, N});
        }
    cases.push_back({twKaiser, 13, 6.0, 6.0, 6.0});

    std::vector<double> input;
    std::size_t total = 0;
    for (const Case& c : cases) {
        // The window type travels as its enum number, so the script depends on the numbering of
        // ETypeWindow.
        input.insert(input.end(), {double(c.type), double(c.n), c.beta, c.centre, c.width});
        // A window is real, so a case returns n values and not the 2n of the transforms.
        total += static_cast<std::size_t>(c.n);
    }
    const std::vector<double> expected = RunOracle("window", input);
    ASSERT_EQ(expected.size(), total);

    CWeightWindow w;
    std::size_t pos = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE("type=" + std::to_string(int(c.type)) + " n=" + std::to_string(c.n) +
                     " beta=" + std::to_string(c.beta) + " centre=" + std::to_string(c.centre) +
                     " width=" + std::to_string(c.width));
        w.Prepare(c.type, c.n, c.beta, c.centre, c.width, true);
        // The Kaiser shape uses the polynomial approximations of I0 (relative error < 2e-7).
        const double tol = c.type == twKaiser ? 1e-6 : 1e-12;
        for (int i = 0; i < c.n; ++i)
            EXPECT_NEAR(w.Window(i), expected[pos + static_cast<std::size_t>(i)], tol) << i;
        pos += static_cast<std::size_t>(c.n);
    }
}
