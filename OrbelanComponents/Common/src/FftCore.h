#pragma once
// The radix-2 FFT shared by the Fourier and chirp-Z transforms, computed in radix-4 passes (each
// pass does the work of two radix-2 stages).
//
// Data are held as separate arrays of real and imaginary parts so that the butterfly loops
// vectorise. Only the forward direction is computed here; the inverse is its conjugate
// (IFFT(x) = conj(FFT(conj(x)))), which callers fold into their loading and storing loops.

#include <array>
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

    // Passes whose blocks fit in 2^kBlockBits points run block by block, so that a block stays
    // in the processor's cache through all of them.
    static constexpr unsigned kBlockBits = 10;

    // Run for the values of two arrays of Size() values (`im` may be null: imaginary parts 0).
    void RunSplit(const double* re, const double* im, bool inverse);
    // The same with the result stored into outRe/outIm (two separate arrays of Size() values),
    // conjugated back for the inverse. The outputs may be the input arrays.
    void RunSplit(const double* re, const double* im, bool inverse, double* outRe,
                  double* outIm);

    // One radix-4 pass (public for the pass kernels).
    struct SPass {
        std::size_t quarter;   // h: the pass combines four transforms of h points
        std::size_t offset;    // into m_twiddles: W^j, W^2j, W^3j (W = e^(-2*pi*i/4h)), j < h,
                               // as six arrays of h values: re1, im1, re2, im2, re3, im3
    };

private:
    // Passes m_passes[first .. last] that run together, column chunk by column chunk.
    struct SGroup {
        std::size_t first;
        std::size_t last;
    };

    // The bit-reversed loading moves tiles of 2^kLargeTileBits x 2^kLargeTileBits values.
    static constexpr unsigned kLargeTileBits = 4;

    // The tile of LoadTiles for one middle index.
    template <unsigned K, typename Load>
    void LoadTile(Load& load, std::size_t mid, double scale, double imScale);

    // Run's part before the groups: loading, then the block-by-block passes.
    template <typename Load>
    void LoadAndRunBlocks(Load& load, bool inverse);

    // LoadAndRunBlocks for RunSplit, into the work arrays given (Re()/Im() or the outputs).
    void LoadSplitAndRunBlocks(const double* re, const double* im, bool inverse,
                               double* workRe, double* workIm);

    // The block-by-block stages (the radix-2 stage when there is one, then the passes) on the
    // block of `length` points from `start`, but for the first `done` of them.
    void RunBlock(double* re, double* im, std::size_t start, std::size_t length,
                  unsigned done) const;
    // The groups of passes after the block-by-block ones; with outRe given, the result stored
    // there (any two separate arrays, also re/im themselves), the imaginary parts multiplied
    // by imSign (1 or -1).
    void RunGroups(double* re, double* im, double* outRe, double* outIm, double imSign) const;

    // The bit-reversed loading of Run, in tiles of 2^K x 2^K values.
    template <unsigned K, typename Load>
    void LoadTiles(Load& load, double scale, double imScale);

    // The loading of Run: the scaled values in bit-reversed order into Re()/Im().
    template <typename Load>
    void LoadReversed(Load& load, bool inverse);

    void Pass(const SPass& p, bool dit, double* re, double* im, std::size_t n) const;
    // One group in place, or with outRe given, its result stored there (as RunGroups); true
    // when it was stored.
    bool Group(const SGroup& g, bool dit, double* re, double* im, double* outRe = nullptr,
               double* outIm = nullptr, double imSign = 1.0) const;

    std::size_t m_n = 0;
    unsigned m_bits = 0;
    bool m_oddStage = false;   // log2(n) odd: one radix-2 stage besides the radix-4 passes
    std::vector<SPass> m_passes;   // in time-decimation order (growing quarter)
    std::size_t m_blocked = 0;     // passes m_passes[0 .. m_blocked) run block by block
    std::vector<SGroup> m_groups;  // the larger passes, in time-decimation order
    std::vector<double> m_twiddles;
    std::vector<std::uint32_t> m_reverse;
    std::vector<double> m_re;
    std::vector<double> m_im;
    mutable std::vector<double> m_chunk;   // a column chunk of a group, real then imaginary
};

template <unsigned K, typename Load>
void CFftCore::LoadTile(Load& load, std::size_t mid, double scale, double imScale)
{
    // With j = (a, middle, c) in bits (K, b - 2K, K), the value goes to (reversed c, reversed
    // middle, reversed a). A tile of 2^K x 2^K values is read as 2^K runs of 2^K neighbouring
    // values and written as 2^K others, so that the power-of-two strides of the permutation
    // touch whole cache lines.
    constexpr std::size_t T = std::size_t(1) << K;
    static constexpr auto kRev = [] {
        std::array<std::uint8_t, T> r{};
        for (std::size_t i = 0; i < T; ++i)
            for (unsigned bit = 0; bit < K; ++bit)
                if (i & (std::size_t(1) << bit))
                    r[i] |= std::uint8_t(1u << (K - 1 - bit));
        return r;
    }();
    const unsigned top = m_bits - K;
    alignas(64) double tileRe[T * T];
    alignas(64) double tileIm[T * T];
    for (std::size_t a = 0; a < T; ++a) {
        const std::size_t src = (a << top) | (mid << K);
        for (std::size_t c = 0; c < T; ++c)
            load(src | c, tileRe[a * T + c], tileIm[a * T + c]);
    }
    const std::size_t revMid = m_reverse[mid << K];
    for (std::size_t c = 0; c < T; ++c) {
        double* __restrict lineRe = m_re.data() + ((std::size_t(kRev[c]) << top) | revMid);
        double* __restrict lineIm = m_im.data() + ((std::size_t(kRev[c]) << top) | revMid);
        for (std::size_t p = 0; p < T; ++p) {
            lineRe[p] = tileRe[kRev[p] * T + c] * scale;
            lineIm[p] = tileIm[kRev[p] * T + c] * imScale;
        }
    }
}

template <unsigned K, typename Load>
void CFftCore::LoadTiles(Load& load, double scale, double imScale)
{
    const std::size_t middles = m_n >> (2 * K);
    for (std::size_t mid = 0; mid < middles; ++mid)
        LoadTile<K>(load, mid, scale, imScale);
}

template <typename Load>
void CFftCore::LoadAndRunBlocks(Load& load, bool inverse)
{
    LoadReversed(load, inverse);
    const std::size_t block = std::min(m_n, std::size_t(1) << kBlockBits);
    for (std::size_t b = 0; b < m_n; b += block)
        RunBlock(m_re.data(), m_im.data(), b, block, 0);
}

template <typename Load>
void CFftCore::Run(Load&& load, bool inverse)
{
    LoadAndRunBlocks(load, inverse);
    RunGroups(m_re.data(), m_im.data(), nullptr, nullptr, 1.0);
}

template <typename Load>
void CFftCore::LoadReversed(Load& load, bool inverse)
{
    const std::size_t n = m_n;
    const double scale = 1.0 / std::sqrt(static_cast<double>(n));
    const double imScale = inverse ? -scale : scale;
    double* re = m_re.data();
    double* im = m_im.data();
    const std::uint32_t* rev = m_reverse.data();
    if (m_bits >= 2 * kLargeTileBits + 2)
        LoadTiles<kLargeTileBits>(load, scale, imScale);
    else if (m_bits >= 6)
        LoadTiles<3>(load, scale, imScale);
    else
        for (std::size_t i = 0; i < n; ++i) {
            double r, q;
            load(rev[i], r, q);
            re[i] = r * scale;
            im[i] = q * imScale;
        }
}

} // namespace detail
} // namespace Fourier
} // namespace PLCore
