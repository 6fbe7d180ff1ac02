#pragma once
// The radix-2 FFT shared by the Fourier and chirp-Z transforms, computed in radix-4 passes (each
// pass does the work of two radix-2 stages).
//
// Data are held as separate arrays of real and imaginary parts so that the butterfly loops
// vectorise. Only the forward direction is computed here; the inverse is its conjugate
// (IFFT(x) = conj(FFT(conj(x)))), which callers fold into their loading and storing loops.

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace PLCore {
namespace Fourier {
namespace detail {

// The largest transform the core builds tables for.
constexpr std::size_t kMaxFftSize = std::size_t(1) << 30;

inline bool IsPowerOf2(long long n)
{
    return n >= 0 && (n & (n - 1)) == 0;
}

class CFftCore {
public:
    // Builds the tables for n = 2^b points (1 <= n <= kMaxFftSize); nothing when n is the
    // current size. Throws std::bad_alloc for any other n.
    void Resize(std::size_t n);
    std::size_t Size() const { return m_n; }

    // The bit-reversal permutation (an involution): the value at index i belongs at Reverse()[i].
    const std::uint32_t* Reverse() const { return m_reverse.data(); }

    // Work arrays of Size() values each, for the callers' loading and storing.
    double* Re() { return m_re.data(); }
    double* Im() { return m_im.data(); }

    // Forward transform without scaling, in place: from bit-reversed to natural order
    // (decimation in time) ...
    void ForwardFromReversed(double* re, double* im) const;
    // ... or from natural to bit-reversed order (decimation in frequency).
    void ForwardToReversed(double* re, double* im) const;

    // Unitary transform of the values given by `load(j, re, im)` for the natural index j, the
    // result in natural order in Re()/Im(). For the inverse, Im() holds the imaginary parts
    // negated: the callers' storing loops conjugate them (magnitudes need nothing).
    template <typename Load>
    void Run(Load&& load, bool inverse);

private:
    struct SPass {
        std::size_t quarter;   // h: the pass combines four transforms of h points
        std::size_t offset;    // into m_twiddles: W^j, W^2j, W^3j (W = e^(-2*pi*i/4h)), j < h,
                               // as six arrays of h values: re1, im1, re2, im2, re3, im3
    };

    void Pass(const SPass& p, bool dit, double* re, double* im, std::size_t n) const;

    std::size_t m_n = 0;
    unsigned m_bits = 0;
    bool m_oddStage = false;   // log2(n) odd: one radix-2 stage besides the radix-4 passes
    std::vector<SPass> m_passes;   // in time-decimation order (growing quarter)
    std::vector<double> m_twiddles;
    std::vector<std::uint32_t> m_reverse;
    std::vector<double> m_re;
    std::vector<double> m_im;
};

template <typename Load>
void CFftCore::Run(Load&& load, bool inverse)
{
    const std::size_t n = m_n;
    const double scale = 1.0 / std::sqrt(static_cast<double>(n));
    const double imScale = inverse ? -scale : scale;
    double* re = m_re.data();
    double* im = m_im.data();
    const std::uint32_t* rev = m_reverse.data();
    if (m_bits < 6) {
        for (std::size_t i = 0; i < n; ++i) {
            double r, q;
            load(rev[i], r, q);
            re[i] = r * scale;
            im[i] = q * imScale;
        }
    } else {
        // In tiles of 8 x 8 values: with j = (a, middle, c) in bits (3, b - 6, 3), the value
        // goes to (reversed c, reversed middle, reversed a). A tile is read as eight whole
        // cache lines and written as eight others; line by line, the power-of-two strides
        // cannot thrash the cache.
        static constexpr std::uint8_t kRev3[8] = {0, 4, 2, 6, 1, 5, 3, 7};
        const unsigned top = m_bits - 3;
        const std::size_t middles = n >> 6;
        double tileRe[64], tileIm[64];
        for (std::size_t mid = 0; mid < middles; ++mid) {
            for (std::size_t a = 0; a < 8; ++a) {
                const std::size_t src = (a << top) | (mid << 3);
                for (std::size_t c = 0; c < 8; ++c)
                    load(src | c, tileRe[a * 8 + c], tileIm[a * 8 + c]);
            }
            const std::size_t revMid = rev[mid << 3];
            for (std::size_t c = 0; c < 8; ++c) {
                double* __restrict lineRe = re + ((std::size_t(kRev3[c]) << top) | revMid);
                double* __restrict lineIm = im + ((std::size_t(kRev3[c]) << top) | revMid);
                for (std::size_t p = 0; p < 8; ++p) {
                    lineRe[p] = tileRe[kRev3[p] * 8 + c] * scale;
                    lineIm[p] = tileIm[kRev3[p] * 8 + c] * imScale;
                }
            }
        }
    }
    ForwardFromReversed(re, im);
}

} // namespace detail
} // namespace Fourier
} // namespace PLCore
