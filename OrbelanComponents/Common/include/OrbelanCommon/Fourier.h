#pragma once
// Radix-2 fast Fourier transform and chirp-Z transform.
//
// Both keep their tables between calls and rebuild them only when the size (or the chirp-Z line)
// changes. One object is used by one thread at a time.

#include <complex>
#include <cstdint>
#include <memory>
#include <valarray>

#include "OrbelanCommon/Export.h"

namespace PLCore {
namespace Fourier {

using complex_t = std::complex<double>;
using complex_vector = std::valarray<complex_t>;

namespace detail {
class CFftCore;
}

// Unitary discrete Fourier transform of n = 2^b points in both directions:
//   X[k] = 1/sqrt(n) * sum_j x[j] * exp(-/+ 2*pi*i*j*k/n)   (minus forward, plus inverse).
// A size that is not a power of two is reported through AssertFunction; the call then returns
// without writing its output. Every form accepts the same array for input and output.
class ORBCOMMON_API CFourierTransform {
public:
    CFourierTransform();
    ~CFourierTransform();
    CFourierTransform(const CFourierTransform&) = delete;
    CFourierTransform& operator=(const CFourierTransform&) = delete;

    // Real samples (imaginary parts 0); output[k] = |X[k]|.
    void Transform(int size, const double* input, double* output, bool inverse);
    // Complex samples in two arrays; X[k] into the two output arrays.
    void Transform(int size, const double* re, const double* im, double* outRe, double* outIm,
                   bool inverse);
    // Complex samples in two arrays; output[k] = |X[k]|.
    void Transform(int size, const double* re, const double* im, double* output, bool inverse);
    // The whole input valarray is transformed (`size` is the caller's count of it); the output
    // is resized to the input's size when it holds another number of values.
    void Transform(int size, complex_vector input, complex_vector& output, bool inverse);

private:
    // Checks the size and transforms the split input into the core; false when nothing is to
    // be written.
    bool RunSplit(int size, const double* re, const double* im, bool inverse);

    std::unique_ptr<detail::CFftCore> m_core;
};

// Evaluates the spectrum of n samples on m normalised frequencies f0 + k*df (cycles per sample)
// by Bluestein's convolution on an internal FFT of L = 2^b >= m + n - 1 points:
//   Y[k] = 1/n * sum_j x[j] * exp(s*2*pi*i*j*(f0 + k*df)),  s = -1 forward, +1 inverse.
class ORBCOMMON_API CChirpZTransform {
public:
    CChirpZTransform();
    ~CChirpZTransform();
    CChirpZTransform(const CChirpZTransform&) = delete;
    CChirpZTransform& operator=(const CChirpZTransform&) = delete;

    // Builds the tables unless they were built for these very arguments. Negative counts count
    // as 0. Throws std::bad_alloc when the internal transform would exceed 2^30 points.
    int PrepareIfNeed(double f0, double df, int m, int n, bool inverse);

    // Y[k] of the input's n complex values into m real and m imaginary parts.
    int Transform(double f0, double df, const complex_vector& input, unsigned m, double* outRe,
                  double* outIm, bool inverse);
    // output[k] = 2/n * |sum_j x[j] * exp(s*2*pi*i*j*(f0 + k*df))| of n real samples: the
    // single-sided amplitude spectrum.
    int Transform(double f0, double df, unsigned n, const double* input, unsigned m,
                  double* output, bool inverse);

    // The bare chirp-Z step on the tables of the last PrepareIfNeed, without the 1/n scaling (the
    // results carry the factor 1/sqrt(L) of the unitary internal transforms). Input values
    // beyond the prepared n are ignored, missing ones count as 0; the output receives m values.
    int Transform(const std::valarray<double>& input, complex_vector& output);
    int Transform(const complex_vector& input, complex_vector& output);

    // The convolution step: `x` is the pre-chirped input padded to L values (missing values
    // count as 0); the output receives m values.
    int _CZT_(const complex_vector& x, complex_vector& output);

private:
    struct SData;
    std::unique_ptr<SData> m_d;
};

} // namespace Fourier
} // namespace PLCore
