/*
 * Computes Fourier transforms on top of CFftCore: power-of-two transforms into magnitudes or
 * complex values, and a chirp-z transform giving m evenly spaced frequencies for n samples. The
 * first class checks the size, sizes the core, runs it and collects the result. The second turns
 * the sum into a convolution: PrepareIfNeed builds the chirps and the filter spectrum for one set
 * of parameters, and SData::Run applies pre-chirp, two core transforms and post-chirp. Each object
 * works in its core's buffers, which the next run overwrites.
 */
#include "OrbelanCommon/Fourier.h"

#include <algorithm>
#include <cfloat>
#include <climits>
#include <cmath>
#include <new>
#include <vector>

#include "FftCore.h"
#include "OrbelanCommon/Diagnostics.h"

namespace PLCore {
namespace Fourier {

using detail::CFftCore;
using detail::IsPowerOf2;

namespace {

constexpr double kPi = 3.14159265358979323846;
const char* const kSourceFile = "Fourier";

// |r + i*q|; hypot only where the squares would overflow or lose precision.
inline double Magnitude(double r, double q)
{
    // With r = q = 1e-170 the squares underflow to 0, and with r = 1e200 they overflow to
    // infinity; both fail the range test and go to hypot. Zero and NaN take that path too.
    const double s = r * r + q * q;
    if (s >= DBL_MIN && s <= DBL_MAX)
        return std::sqrt(s);
    return std::hypot(r, q);
}

// Reports a size the transform cannot take; true when the size is usable.
bool CheckSize(long long size, const char* function, const char* expression, int line)
{
    if (IsPowerOf2(size))
        return true;
    AssertFunction(__DATE__, kSourceFile, function, line, expression);
    return false;
}

} // namespace

CFourierTransform::CFourierTransform() : m_core(std::make_unique<CFftCore>()) {}

CFourierTransform::~CFourierTransform() = default;

void CFourierTransform::Transform(int size, const double* input, double* output, bool inverse)
{
    // Size 0 leaves here with the output untouched, whatever CheckSize answers.
    if (!CheckSize(size, "CFourierTransform::Transform", "IsPowerOf2(size)", __LINE__) ||
        size == 0)
        return;
    m_core->Resize(static_cast<std::size_t>(size));
    m_core->RunSplit(input, nullptr, inverse);
    const double* re = m_core->Re();
    const double* im = m_core->Im();
    for (int k = 0; k < size; ++k)
        output[k] = Magnitude(re[k], im[k]);
}

// Leaves the spectrum in the core, where the caller reads it through Re() and Im() before another
// run replaces it. False means that the core was not run, which includes size 0.
bool CFourierTransform::RunSplit(int size, const double* re, const double* im, bool inverse)
{
    if (!CheckSize(size, "CFourierTransform::Transform", "IsPowerOf2(size)", __LINE__) ||
        size == 0)
        return false;
    m_core->Resize(static_cast<std::size_t>(size));
    m_core->RunSplit(re, im, inverse);
    return true;
}

void CFourierTransform::Transform(int size, const double* re, const double* im, double* outRe,
                                  double* outIm, bool inverse)
{
    if (!CheckSize(size, "CFourierTransform::Transform", "IsPowerOf2(size)", __LINE__) ||
        size == 0)
        return;
    m_core->Resize(static_cast<std::size_t>(size));
    m_core->RunSplit(re, im, inverse, outRe, outIm);
}

void CFourierTransform::Transform(int size, const double* re, const double* im, double* output,
                                  bool inverse)
{
    if (!RunSplit(size, re, im, inverse))
        return;
    const double* xr = m_core->Re();
    const double* xi = m_core->Im();
    for (int k = 0; k < size; ++k)
        output[k] = Magnitude(xr[k], xi[k]);
}

// The length comes from input.size(), not from the ignored argument. input is taken by value, so
// resizing output cannot disturb it even when the caller passes one vector as both.
void CFourierTransform::Transform(int /*size*/, complex_vector input, complex_vector& output,
                                  bool inverse)
{
    const std::size_t n = input.size();
    if (!CheckSize(static_cast<long long>(n), "cFFT<complex_vector>", "IsPowerOf2(src.size())",
                   __LINE__))
        return;
    if (output.size() != n)
        output.resize(n);
    if (n == 0)
        return;
    m_core->Resize(n);
    const complex_t* in = &input[0];
    m_core->Run(
        [in](std::size_t j, double& r, double& q) {
            r = in[j].real();
            q = in[j].imag();
        },
        inverse);
    const double* xr = m_core->Re();
    const double* xi = m_core->Im();
    // An inverse run has its imaginary part negated here. The magnitude overloads need no such
    // step, because |r - i*q| equals |r + i*q|.
    const double sign = inverse ? -1.0 : 1.0;
    for (std::size_t k = 0; k < n; ++k)
        output[k] = complex_t(xr[k], sign * xi[k]);
}

// ---------------------------------------------------------------------------------------------

struct CChirpZTransform::SData {
    // Cleared while PrepareIfNeed rebuilds the arrays and set at its end, so a rebuild that throws
    // halfway is not taken for a usable plan.
    bool built = false;
    // First frequency and step in cycles per sample: output k belongs to f0 + k * df.
    double f0 = 0.0;
    double df = 0.0;
    int m = 0;
    int n = 0;
    std::size_t L = 0;
    bool inverse = false;
    // Holds the working buffers of Run, which relies on the size L given to it by PrepareIfNeed.
    CFftCore core;
    std::vector<double> preRe, preIm;     // n values
    std::vector<double> filtRe, filtIm;   // L values: the filter's spectrum H, bit-reversed
    std::vector<double> postRe, postIm;   // m values

    // The convolution: value(j) for j < count is the pre-chirped input (zeros up to L);
    // y[k] * post[k] * factor goes to store(k, re, im), k < m. The forward transform leaves its
    // spectrum bit-reversed, which is the order the inverse transform takes: no permutation.
    template <typename Value, typename Store>
    void Run(std::size_t count, Value&& value, double factor, Store&& store);

    // The full transform of `inputSize` samples, sample(j) giving the complex input, into a
    // complex output of m values (resized; zeros before any preparation).
    template <typename Sample>
    void RunToComplex(std::size_t inputSize, Sample&& sample, complex_vector& output);
};

template <typename Sample>
void CChirpZTransform::SData::RunToComplex(std::size_t inputSize, Sample&& sample,
                                           complex_vector& output)
{
    if (output.size() != static_cast<std::size_t>(m))
        output.resize(static_cast<std::size_t>(m));
    if (!built)
        return;
    // Samples beyond the prepared n are ignored, as they have no chirp value, and missing ones
    // count as zeros. With n = 8, an input of 10 uses 8 samples and an input of 5 is padded.
    const std::size_t count = std::min(inputSize, static_cast<std::size_t>(n));
    const double* pr = preRe.data();
    const double* pi = preIm.data();
    // The factor 1.0 leaves in the result the 1/sqrt(L) that Run produces: for L = 16 the values
    // are a quarter of the plain sum. The overloads taking f0 and df remove it.
    Run(
        count,
        [&sample, pr, pi](std::size_t j, double& r, double& q) {
            const complex_t x = sample(j);
            r = x.real() * pr[j] - x.imag() * pi[j];
            q = x.real() * pi[j] + x.imag() * pr[j];
        },
        1.0, [&output](int k, double r, double q) { output[k] = complex_t(r, q); });
}

template <typename Value, typename Store>
void CChirpZTransform::SData::Run(std::size_t count, Value&& value, double factor, Store&& store)
{
    const std::size_t size = L;
    // The input and the product take this factor once each, and the filter took its own in
    // PrepareIfNeed. What comes out is the convolution divided by sqrt(L).
    const double scale = 1.0 / std::sqrt(static_cast<double>(size));
    double* xr = core.Re();
    double* xi = core.Im();
    for (std::size_t j = 0; j < count; ++j) {
        double r, q;
        value(j, r, q);
        xr[j] = r * scale;
        xi[j] = q * scale;
    }
    // The core still holds values of the previous run, which would enter this convolution if the
    // tail were not zeroed.
    for (std::size_t j = count; j < size; ++j)
        xr[j] = xi[j] = 0.0;
    core.ForwardToReversed(xr, xi);
    // conj(X * H) / sqrt(L); its forward transform conjugated back is the unitary inverse.
    const double* hr = filtRe.data();
    const double* hi = filtIm.data();
    for (std::size_t i = 0; i < size; ++i) {
        const double r = xr[i] * hr[i] - xi[i] * hi[i];
        const double q = xr[i] * hi[i] + xi[i] * hr[i];
        xr[i] = r * scale;
        xi[i] = -q * scale;
    }
    core.ForwardFromReversed(xr, xi);
    for (int k = 0; k < m; ++k) {
        const double yr = xr[k];
        const double yi = -xi[k];
        store(k, (yr * postRe[k] - yi * postIm[k]) * factor,
              (yr * postIm[k] + yi * postRe[k]) * factor);
    }
}

CChirpZTransform::CChirpZTransform() : m_d(std::make_unique<SData>()) {}

CChirpZTransform::~CChirpZTransform() = default;

// Keeps the existing plan when the parameters are exactly equal, otherwise rebuilds it. A NaN in
// f0 or df never compares equal and so forces a rebuild.
int CChirpZTransform::PrepareIfNeed(double f0, double df, int m, int n, bool inverse)
{
    if (m < 0)
        m = 0;
    if (n < 0)
        n = 0;
    SData& d = *m_d;
    if (d.built && d.f0 == f0 && d.df == df && d.m == m && d.n == n && d.inverse == inverse)
        return 0;

    // An empty input still needs room for the m lags of the filter.
    const long long need = static_cast<long long>(m) + std::max(n, 1) - 1;
    // m = 5 and n = 8 need 12 slots, so L becomes 16. In a shorter line the wrapped negative lags
    // would overlap the positive ones. The limit is tested before built is cleared, so a refused
    // size leaves the old plan in force.
    std::size_t L = 1;
    while (static_cast<long long>(L) < need) {
        if (L >= detail::kMaxFftSize)
            throw std::bad_alloc();
        L *= 2;
    }

    d.built = false;
    d.core.Resize(L);
    const double s = inverse ? 1.0 : -1.0;

    d.preRe.resize(static_cast<std::size_t>(n));
    d.preIm.resize(static_cast<std::size_t>(n));
    for (int j = 0; j < n; ++j) {
        const double jd = j;
        // Since 2*j*k = j^2 + k^2 - (k-j)^2, the phase 2*pi*j*(f0 + k*df) splits into parts for j,
        // for k and for the lag k - j; this is the part for j. Forward with f0 = 0.25, df = 0 and
        // j = 1, a is -pi/2 and the sample is multiplied by -i.
        const double a = s * kPi * jd * (jd * df + 2.0 * f0);
        d.preRe[j] = std::cos(a);
        d.preIm[j] = std::sin(a);
    }

    // The filter h, whose spectrum is kept: e^(-i*s*pi*df*i^2) for the lags 0 .. m-1 and,
    // wrapped to the end, -(n-1) .. -1.
    // Built in place of the previous spectrum: its memory is reused for a line of equal L.
    std::vector<double>& hRe = d.filtRe;
    std::vector<double>& hIm = d.filtIm;
    hRe.assign(L, 0.0);
    hIm.assign(L, 0.0);
    auto chirp = [&](std::size_t slot, long long lag) {
        const double sq = static_cast<double>(lag * lag);
        const double a = -s * kPi * df * sq;
        hRe[slot] = std::cos(a);
        hIm[slot] = std::sin(a);
    };
    for (int i = 0; i < m; ++i)
        chirp(static_cast<std::size_t>(i), i);
    // With m = 5, n = 8 and L = 16, slots 0 .. 4 hold lags 0 .. 4, slots 9 .. 15 hold lags -7 ..
    // -1, and 5 .. 8 stay zero. The sign of a lag drops out in the square. For n = 0 the start is
    // L + 1 and nothing is written.
    for (std::size_t i = L - static_cast<std::size_t>(n) + 1; i < L; ++i)
        chirp(i, static_cast<long long>(L - i));

    d.postRe.resize(static_cast<std::size_t>(m));
    d.postIm.resize(static_cast<std::size_t>(m));
    // Has to come before the filter is scaled and transformed in place: the post-chirp is the
    // conjugate of the raw h at lags 0 .. m-1.
    for (int k = 0; k < m; ++k) {
        d.postRe[k] = hRe[k];
        d.postIm[k] = -hIm[k];
    }

    // H = the unitary forward transform of h, kept in bit-reversed order.
    const double scale = 1.0 / std::sqrt(static_cast<double>(L));
    for (std::size_t i = 0; i < L; ++i) {
        hRe[i] *= scale;
        hIm[i] *= scale;
    }
    d.core.ForwardToReversed(hRe.data(), hIm.data());

    d.f0 = f0;
    d.df = df;
    d.m = m;
    d.n = n;
    d.L = L;
    d.inverse = inverse;
    d.built = true;
    return 0;
}

int CChirpZTransform::Transform(double f0, double df, const complex_vector& input, unsigned m,
                                double* outRe, double* outIm, bool inverse)
{
    if (m > static_cast<unsigned>(INT_MAX) || input.size() > static_cast<std::size_t>(INT_MAX))
        throw std::bad_alloc();
    const int n = static_cast<int>(input.size());
    PrepareIfNeed(f0, df, static_cast<int>(m), n, inverse);
    SData& d = *m_d;
    // Zeros are the result for an empty input; going on would divide by n = 0 in the factor below.
    if (n == 0) {
        for (unsigned k = 0; k < m; ++k)
            outRe[k] = outIm[k] = 0.0;
        return 0;
    }
    const complex_t* in = &input[0];
    const double* pr = d.preRe.data();
    const double* pi = d.preIm.data();
    // sqrt(L) takes back the scaling left by Run, and 1/n turns the sum into a mean. With n = 8
    // and L = 16 the factor is 0.5: eight ones at frequency 0 come out of the convolution as 2 and
    // are stored as 1.
    d.Run(
        static_cast<std::size_t>(n),
        [in, pr, pi](std::size_t j, double& r, double& q) {
            r = in[j].real() * pr[j] - in[j].imag() * pi[j];
            q = in[j].real() * pi[j] + in[j].imag() * pr[j];
        },
        std::sqrt(static_cast<double>(d.L)) / n,
        [outRe, outIm](int k, double r, double q) {
            outRe[k] = r;
            outIm[k] = q;
        });
    return 0;
}

int CChirpZTransform::Transform(double f0, double df, unsigned n, const double* input,
                                unsigned m, double* output, bool inverse)
{
    if (m > static_cast<unsigned>(INT_MAX) || n > static_cast<unsigned>(INT_MAX))
        throw std::bad_alloc();
    PrepareIfNeed(f0, df, static_cast<int>(m), static_cast<int>(n), inverse);
    SData& d = *m_d;
    if (n == 0) {
        for (unsigned k = 0; k < m; ++k)
            output[k] = 0.0;
        return 0;
    }
    const double* pr = d.preRe.data();
    const double* pi = d.preIm.data();
    // Twice the mean, because a real sine over whole periods has half its amplitude at the
    // positive frequency and half at the negative one. A constant is doubled too: ones give 2 at
    // frequency 0.
    d.Run(
        n,
        [input, pr, pi](std::size_t j, double& r, double& q) {
            r = input[j] * pr[j];
            q = input[j] * pi[j];
        },
        2.0 * std::sqrt(static_cast<double>(d.L)) / n,
        [output](int k, double r, double q) { output[k] = Magnitude(r, q); });
    return 0;
}

int CChirpZTransform::Transform(const std::valarray<double>& input, complex_vector& output)
{
    // Works with the plan of the last PrepareIfNeed, so f0, df and the direction are whatever was
    // set there. Before the first preparation m is 0 and output becomes empty.
    m_d->RunToComplex(
        input.size(), [&input](std::size_t j) { return complex_t(input[j], 0.0); }, output);
    return 0;
}

int CChirpZTransform::Transform(const complex_vector& input, complex_vector& output)
{
    m_d->RunToComplex(input.size(), [&input](std::size_t j) { return input[j]; }, output);
    return 0;
}

// Applies the prepared filter and post-chirp but not the pre-chirp, which x must already carry.
int CChirpZTransform::_CZT_(const complex_vector& x, complex_vector& output)
{
    SData& d = *m_d;
    if (output.size() != static_cast<std::size_t>(d.m))
        output.resize(static_cast<std::size_t>(d.m));
    if (!d.built)
        return 0;
    const std::size_t count = std::min(x.size(), d.L);
    d.Run(
        count,
        [&x](std::size_t j, double& r, double& q) {
            r = x[j].real();
            q = x[j].imag();
        },
        1.0, [&output](int k, double r, double q) { output[k] = complex_t(r, q); });
    return 0;
}

} // namespace Fourier
} // namespace PLCore
