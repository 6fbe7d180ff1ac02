#include "FftCore.h"

#include <algorithm>
#include <functional>
#include <new>

// The butterfly loops are compiled twice, for AVX2 with FMA and for the baseline, and chosen
// at load time by the processor. ThreadSanitizer builds take the baseline only: the load-time
// resolvers run before its runtime is up.
#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__)) && !defined(__SANITIZE_THREAD__)
#define FFT_KERNEL __attribute__((target_clones("arch=x86-64-v3", "default")))
#else
#define FFT_KERNEL
#endif

namespace PLCore {
namespace Fourier {
namespace detail {

namespace {

constexpr double kPi = 3.14159265358979323846;

// Radix-2 stage of half-size 1 (twiddle 1).
FFT_KERNEL void Radix2Trivial(double* __restrict re, double* __restrict im, std::size_t n)
{
    for (std::size_t i = 0; i < n; i += 2) {
        const double r0 = re[i], i0 = im[i], r1 = re[i + 1], i1 = im[i + 1];
        re[i] = r0 + r1;
        im[i] = i0 + i1;
        re[i + 1] = r0 - r1;
        im[i + 1] = i0 - i1;
    }
}

// Radix-4 pass of quarter 1 (twiddles 1) in time decimation: the four inputs of a block are the
// transforms of the residues 0, 2, 1, 3.
FFT_KERNEL void Radix4TrivialDit(double* __restrict re, double* __restrict im, std::size_t n)
{
    for (std::size_t i = 0; i < n; i += 4) {
        const double b0r = re[i], b0i = im[i];
        const double b2r = re[i + 1], b2i = im[i + 1];
        const double b1r = re[i + 2], b1i = im[i + 2];
        const double b3r = re[i + 3], b3i = im[i + 3];
        const double sr = b0r + b2r, si = b0i + b2i, dr = b0r - b2r, di = b0i - b2i;
        const double pr = b1r + b3r, pi = b1i + b3i, qr = b1r - b3r, qi = b1i - b3i;
        re[i] = sr + pr;
        im[i] = si + pi;
        re[i + 2] = sr - pr;
        im[i + 2] = si - pi;
        re[i + 1] = dr + qi;   // d - i*q
        im[i + 1] = di - qr;
        re[i + 3] = dr - qi;   // d + i*q
        im[i + 3] = di + qr;
    }
}

// One block of a radix-4 pass in time decimation: r0..r3 (and i0..i3) are its four quarters of h
// values, w the pass's twiddles. The parameters, unlike local pointers, let the compiler rely
// on `__restrict` and vectorise the loop.
inline __attribute__((always_inline)) void Radix4DitBlock(
    double* __restrict r0, double* __restrict i0, double* __restrict r1, double* __restrict i1,
    double* __restrict r2, double* __restrict i2, double* __restrict r3, double* __restrict i3,
    const double* __restrict w1r, const double* __restrict w1i, const double* __restrict w2r,
    const double* __restrict w2i, const double* __restrict w3r, const double* __restrict w3i,
    std::size_t h)
{
    for (std::size_t j = 0; j < h; ++j) {
        const double b0r = r0[j], b0i = i0[j];
        // residue 2 (second quarter) by W^2j, residue 1 (third quarter) by W^j, 3 by W^3j
        const double b2r = w2r[j] * r1[j] - w2i[j] * i1[j];
        const double b2i = w2r[j] * i1[j] + w2i[j] * r1[j];
        const double b1r = w1r[j] * r2[j] - w1i[j] * i2[j];
        const double b1i = w1r[j] * i2[j] + w1i[j] * r2[j];
        const double b3r = w3r[j] * r3[j] - w3i[j] * i3[j];
        const double b3i = w3r[j] * i3[j] + w3i[j] * r3[j];
        const double sr = b0r + b2r, si = b0i + b2i, dr = b0r - b2r, di = b0i - b2i;
        const double pr = b1r + b3r, pi = b1i + b3i, qr = b1r - b3r, qi = b1i - b3i;
        r0[j] = sr + pr;
        i0[j] = si + pi;
        r2[j] = sr - pr;
        i2[j] = si - pi;
        r1[j] = dr + qi;
        i1[j] = di - qr;
        r3[j] = dr - qi;
        i3[j] = di + qr;
    }
}

// Radix-4 pass of quarter h in time decimation.
FFT_KERNEL void Radix4Dit(double* re, double* im, std::size_t n, std::size_t h, const double* tw)
{
    for (std::size_t base = 0; base < n; base += 4 * h)
        Radix4DitBlock(re + base, im + base, re + base + h, im + base + h, re + base + 2 * h,
                       im + base + 2 * h, re + base + 3 * h, im + base + 3 * h, tw, tw + h,
                       tw + 2 * h, tw + 3 * h, tw + 4 * h, tw + 5 * h, h);
}

// Radix-4 pass of quarter 1 (twiddles 1) in frequency decimation.
FFT_KERNEL void Radix4TrivialDif(double* __restrict re, double* __restrict im, std::size_t n)
{
    for (std::size_t i = 0; i < n; i += 4) {
        const double sr = re[i] + re[i + 2], si = im[i] + im[i + 2];
        const double dr = re[i] - re[i + 2], di = im[i] - im[i + 2];
        const double pr = re[i + 1] + re[i + 3], pi = im[i + 1] + im[i + 3];
        const double qr = im[i + 1] - im[i + 3], qi = re[i + 3] - re[i + 1];
        re[i] = sr + pr;
        im[i] = si + pi;
        re[i + 1] = sr - pr;
        im[i + 1] = si - pi;
        re[i + 2] = dr + qr;
        im[i + 2] = di + qi;
        re[i + 3] = dr - qr;
        im[i + 3] = di - qi;
    }
}

// One block of a radix-4 pass in frequency decimation, as Radix4DitBlock.
inline __attribute__((always_inline)) void Radix4DifBlock(
    double* __restrict r0, double* __restrict i0, double* __restrict r1, double* __restrict i1,
    double* __restrict r2, double* __restrict i2, double* __restrict r3, double* __restrict i3,
    const double* __restrict w1r, const double* __restrict w1i, const double* __restrict w2r,
    const double* __restrict w2i, const double* __restrict w3r, const double* __restrict w3i,
    std::size_t h)
{
    for (std::size_t j = 0; j < h; ++j) {
        const double sr = r0[j] + r2[j], si = i0[j] + i2[j];
        const double dr = r0[j] - r2[j], di = i0[j] - i2[j];
        const double pr = r1[j] + r3[j], pi = i1[j] + i3[j];
        const double qr = i1[j] - i3[j], qi = r3[j] - r1[j];   // -i * (a1 - a3)
        const double y0r = sr + pr, y0i = si + pi;
        const double y2r = sr - pr, y2i = si - pi;
        const double y1r = dr + qr, y1i = di + qi;
        const double y3r = dr - qr, y3i = di - qi;
        r0[j] = y0r;
        i0[j] = y0i;
        r1[j] = w2r[j] * y2r - w2i[j] * y2i;
        i1[j] = w2r[j] * y2i + w2i[j] * y2r;
        r2[j] = w1r[j] * y1r - w1i[j] * y1i;
        i2[j] = w1r[j] * y1i + w1i[j] * y1r;
        r3[j] = w3r[j] * y3r - w3i[j] * y3i;
        i3[j] = w3r[j] * y3i + w3i[j] * y3r;
    }
}

// Radix-4 pass of quarter h in frequency decimation; the outputs of a block are the transforms
// of the residues 0, 2, 1, 3.
FFT_KERNEL void Radix4Dif(double* re, double* im, std::size_t n, std::size_t h, const double* tw)
{
    for (std::size_t base = 0; base < n; base += 4 * h)
        Radix4DifBlock(re + base, im + base, re + base + h, im + base + h, re + base + 2 * h,
                       im + base + 2 * h, re + base + 3 * h, im + base + 3 * h, tw, tw + h,
                       tw + 2 * h, tw + 3 * h, tw + 4 * h, tw + 5 * h, h);
}

constexpr std::size_t kCacheBlock = std::size_t(1) << CFftCore::kBlockBits;

// The larger passes run in pairs (one group of three where their number is odd), each group
// column chunk by column chunk: for the group's smallest quarter h, the points whose indices
// agree modulo h only ever meet each other, so kColumns neighbouring residues of all rows of a
// group block are copied into a small buffer, transformed there through every pass of the
// group and copied back. The whole array is then read and written once per group instead of
// once per pass, the rows are read as runs long enough for the processor's prefetching, and
// the buffer's short strides cannot thrash the cache the way the power-of-two distances of
// the array do.
constexpr std::size_t kColumns = 64;
constexpr std::size_t kChunkPad = 8;   // keeps the imaginary chunk off the real one's cache sets

static_assert(kCacheBlock / 4 >= kColumns, "a group's quarter holds at least one chunk");

// One pass of a group on a chunk of `rows` rows of kColumns values; `first` is the group's
// smallest quarter and c0 the chunk's first column.
inline __attribute__((always_inline)) void ChunkPass(
    bool dit, double* cr, double* ci, std::size_t rows, const CFftCore::SPass& pass,
    std::size_t first, std::size_t c0, const double* twiddles)
{
    const std::size_t h = pass.quarter;
    const std::size_t hr = h / first;   // the pass's quarter in rows
    const double* tw = twiddles + pass.offset;
    for (std::size_t rb = 0; rb < rows; rb += 4 * hr)
        for (std::size_t rr = 0; rr < hr; ++rr) {
            const std::size_t at = (rb + rr) * kColumns;
            const std::size_t step = hr * kColumns;
            const std::size_t j = rr * first + c0;   // the twiddle index of the first column
            if (dit)
                Radix4DitBlock(cr + at, ci + at, cr + at + step, ci + at + step,
                               cr + at + 2 * step, ci + at + 2 * step, cr + at + 3 * step,
                               ci + at + 3 * step, tw + j, tw + h + j, tw + 2 * h + j,
                               tw + 3 * h + j, tw + 4 * h + j, tw + 5 * h + j, kColumns);
            else
                Radix4DifBlock(cr + at, ci + at, cr + at + step, ci + at + step,
                               cr + at + 2 * step, ci + at + 2 * step, cr + at + 3 * step,
                               ci + at + 3 * step, tw + j, tw + h + j, tw + 2 * h + j,
                               tw + 3 * h + j, tw + 4 * h + j, tw + 5 * h + j, kColumns);
        }
}

inline __attribute__((always_inline)) void CopyColumns(double* __restrict toRe,
                                                       double* __restrict toIm,
                                                       const double* __restrict fromRe,
                                                       const double* __restrict fromIm)
{
    for (std::size_t t = 0; t < kColumns; ++t) {
        toRe[t] = fromRe[t];
        toIm[t] = fromIm[t];
    }
}

// CopyColumns back, with the imaginary parts multiplied by imSign.
inline __attribute__((always_inline)) void StoreColumns(double* __restrict toRe,
                                                        double* __restrict toIm,
                                                        const double* __restrict fromRe,
                                                        const double* __restrict fromIm,
                                                        double imSign)
{
    for (std::size_t t = 0; t < kColumns; ++t) {
        toRe[t] = fromRe[t];
        toIm[t] = fromIm[t] * imSign;
    }
}

// The passes `passes[0 .. count)` of growing quarter, column chunk by column chunk: in that
// order in time decimation, in the reverse order in frequency decimation.
// With outRe given, the result goes there instead, its imaginary parts multiplied by imSign.
FFT_KERNEL void GroupPasses(bool dit, double* re, double* im, std::size_t n,
                            const CFftCore::SPass* passes, std::size_t count,
                            const double* twiddles, double* chunk, double* outRe, double* outIm,
                            double imSign)
{
    if (!outRe) {
        outRe = re;
        outIm = im;
    }
    const std::size_t first = passes[0].quarter;
    const std::size_t span = 4 * passes[count - 1].quarter;
    const std::size_t rows = span / first;
    double* cr = chunk;
    double* ci = chunk + rows * kColumns + kChunkPad;
    for (std::size_t base = 0; base < n; base += span)
        for (std::size_t c0 = 0; c0 < first; c0 += kColumns) {
            for (std::size_t r = 0; r < rows; ++r)
                CopyColumns(cr + r * kColumns, ci + r * kColumns, re + base + r * first + c0,
                            im + base + r * first + c0);
            if (dit)
                for (std::size_t p = 0; p < count; ++p)
                    ChunkPass(true, cr, ci, rows, passes[p], first, c0, twiddles);
            else
                for (std::size_t p = count; p-- > 0;)
                    ChunkPass(false, cr, ci, rows, passes[p], first, c0, twiddles);
            for (std::size_t r = 0; r < rows; ++r)
                StoreColumns(outRe + base + r * first + c0, outIm + base + r * first + c0,
                             cr + r * kColumns, ci + r * kColumns, imSign);
        }
}

// The bit-reversed loading of split arrays (srcIm may be null: zeros), scaled, in tiles of
// 16 x 16 values as CFftCore::LoadTiles; for at least 2^8 points. Each run of 16 values written
// holds whole blocks of the first stages, which are done on the way: with `oddStage` the
// radix-2 stage, else the radix-4 passes of quarters 1 and 4 (as Radix2Trivial,
// Radix4TrivialDit and Radix4Dit); `tw` holds the twiddles of the pass of quarter 4.
FFT_KERNEL void PermuteSplit(const double* __restrict srcRe, const double* __restrict srcIm,
                             double* __restrict dstRe, double* __restrict dstIm,
                             const std::uint32_t* rev, unsigned bits, double scale,
                             double imScale, bool oddStage, const double* tw)
{
    constexpr unsigned K = 4;
    constexpr std::size_t T = std::size_t(1) << K;
    static constexpr std::uint8_t kRev[T] = {0, 8, 4, 12, 2, 10, 6, 14,
                                             1, 9, 5, 13, 3, 11, 7, 15};
    const unsigned top = bits - K;
    const std::size_t middles = (std::size_t(1) << bits) >> (2 * K);
    alignas(64) double tileRe[T * T];
    alignas(64) double tileIm[T * T];
    for (std::size_t mid = 0; mid < middles; ++mid) {
        for (std::size_t a = 0; a < T; ++a) {
            const std::size_t src = (a << top) | (mid << K);
            for (std::size_t c = 0; c < T; ++c) {
                tileRe[a * T + c] = srcRe[src + c];
                tileIm[a * T + c] = srcIm ? srcIm[src + c] : 0.0;
            }
        }
        const std::size_t revMid = rev[mid << K];
        for (std::size_t c = 0; c < T; ++c) {
            double* lineRe = dstRe + ((std::size_t(kRev[c]) << top) | revMid);
            double* lineIm = dstIm + ((std::size_t(kRev[c]) << top) | revMid);
            double vr[T], vi[T], wr[T], wi[T];
            for (std::size_t p = 0; p < T; ++p) {
                vr[p] = tileRe[kRev[p] * T + c] * scale;
                vi[p] = tileIm[kRev[p] * T + c] * imScale;
            }
            if (oddStage) {
                for (std::size_t p = 0; p < T; p += 2) {
                    wr[p] = vr[p] + vr[p + 1];
                    wi[p] = vi[p] + vi[p + 1];
                    wr[p + 1] = vr[p] - vr[p + 1];
                    wi[p + 1] = vi[p] - vi[p + 1];
                }
            } else {
                for (std::size_t p = 0; p < T; p += 4) {
                    const double sr = vr[p] + vr[p + 1], si = vi[p] + vi[p + 1];
                    const double dr = vr[p] - vr[p + 1], di = vi[p] - vi[p + 1];
                    const double pr = vr[p + 2] + vr[p + 3], pi = vi[p + 2] + vi[p + 3];
                    const double qr = vr[p + 2] - vr[p + 3], qi = vi[p + 2] - vi[p + 3];
                    wr[p] = sr + pr;
                    wi[p] = si + pi;
                    wr[p + 2] = sr - pr;
                    wi[p + 2] = si - pi;
                    wr[p + 1] = dr + qi;
                    wi[p + 1] = di - qr;
                    wr[p + 3] = dr - qi;
                    wi[p + 3] = di + qr;
                }
                Radix4DitBlock(wr, wi, wr + 4, wi + 4, wr + 8, wi + 8, wr + 12, wi + 12, tw,
                               tw + 4, tw + 8, tw + 12, tw + 16, tw + 20, 4);
            }
            for (std::size_t p = 0; p < T; ++p) {
                lineRe[p] = wr[p];
                lineIm[p] = wi[p];
            }
        }
    }
}

} // namespace

void CFftCore::LoadSplitAndRunBlocks(const double* re, const double* im, bool inverse,
                                     double* workRe, double* workIm)
{
    unsigned done = 0;   // stages done on the way
    if (m_bits < 8) {
        const auto load = [re, im](std::size_t j, double& r, double& q) {
            r = re[j];
            q = im ? im[j] : 0.0;
        };
        LoadReversed(load, inverse);
        if (workRe != m_re.data()) {
            std::copy(m_re.begin(), m_re.end(), workRe);
            std::copy(m_im.begin(), m_im.end(), workIm);
        }
    } else {
        const double scale = 1.0 / std::sqrt(static_cast<double>(m_n));
        PermuteSplit(re, im, workRe, workIm, m_reverse.data(), m_bits, scale,
                     inverse ? -scale : scale, m_oddStage,
                     m_oddStage ? nullptr : m_twiddles.data() + m_passes[1].offset);
        done = m_oddStage ? 1 : 2;
    }
    const std::size_t block = std::min(m_n, kCacheBlock);
    for (std::size_t b = 0; b < m_n; b += block)
        RunBlock(workRe, workIm, b, block, done);
}

void CFftCore::RunSplit(const double* re, const double* im, bool inverse)
{
    LoadSplitAndRunBlocks(re, im, inverse, m_re.data(), m_im.data());
    RunGroups(m_re.data(), m_im.data(), nullptr, nullptr, 1.0);
}

void CFftCore::RunSplit(const double* re, const double* im, bool inverse, double* outRe,
                        double* outIm)
{
    // Outputs apart from the inputs hold the work themselves: the transform then keeps fewer
    // arrays in the cache.
    const auto apart = [n = m_n](const double* a, const double* b) {
        return !a || !b || std::less<const double*>()(a + n - 1, b) ||
               std::less<const double*>()(b + n - 1, a);
    };
    if (apart(outRe, re) && apart(outRe, im) && apart(outIm, re) && apart(outIm, im)) {
        LoadSplitAndRunBlocks(re, im, inverse, outRe, outIm);
        RunGroups(outRe, outIm, outRe, outIm, inverse ? -1.0 : 1.0);
        return;
    }
    LoadSplitAndRunBlocks(re, im, inverse, m_re.data(), m_im.data());
    RunGroups(m_re.data(), m_im.data(), outRe, outIm, inverse ? -1.0 : 1.0);
}

void CFftCore::Resize(std::size_t n)
{
    if (n == m_n)
        return;
    if (n == 0 || n > kMaxFftSize || !IsPowerOf2(static_cast<long long>(n)))
        throw std::bad_alloc();
    unsigned bits = 0;
    while ((std::size_t(1) << bits) < n)
        ++bits;

    // Radix-4 passes cover pairs of stages; an odd stage is the trivial first (or last) one.
    const bool odd = (bits & 1) != 0;
    std::vector<SPass> passes;
    std::size_t total = 0;
    for (std::size_t h = odd ? 2 : 1; 4 * h <= n; h *= 4) {
        passes.push_back({h, total});
        total += 6 * h;
    }
    std::vector<double> twiddles(total);
    for (const SPass& p : passes) {
        const std::size_t h = p.quarter;
        double* t = twiddles.data() + p.offset;
        for (std::size_t r = 1; r <= 3; ++r)
            for (std::size_t j = 0; j < h; ++j) {
                // e^(-2*pi*i*r*j/(4h)), the angle reduced to the first turn exactly
                const double a = kPi * static_cast<double>(r * j) / static_cast<double>(2 * h);
                t[(2 * r - 2) * h + j] = std::cos(a);
                t[(2 * r - 1) * h + j] = -std::sin(a);
            }
    }
    std::vector<std::uint32_t> reverse(n);
    for (std::size_t i = 1; i < n; ++i)
        reverse[i] = (reverse[i >> 1] >> 1) | (static_cast<std::uint32_t>(i & 1) << (bits - 1));
    std::vector<double> re(n), im(n);

    const std::size_t block = std::min(n, kCacheBlock);
    std::size_t blocked = 0;
    while (blocked < passes.size() && 4 * passes[blocked].quarter <= block)
        ++blocked;
    std::vector<SGroup> groups;
    std::size_t chunkRows = 0;
    for (std::size_t i = blocked; i < passes.size();) {
        const std::size_t left = passes.size() - i;
        const std::size_t count = left == 1 ? 1 : left % 2 == 1 ? 3 : 2;
        const SGroup g{i, i + count - 1};
        chunkRows = std::max(chunkRows, 4 * passes[g.last].quarter / passes[i].quarter);
        groups.push_back(g);
        i = g.last + 1;
    }
    std::vector<double> chunk(chunkRows ? 2 * chunkRows * kColumns + kChunkPad : 0);

    m_blocked = blocked;
    m_groups.swap(groups);
    m_chunk.swap(chunk);
    m_passes.swap(passes);
    m_twiddles.swap(twiddles);
    m_reverse.swap(reverse);
    m_re.swap(re);
    m_im.swap(im);
    m_oddStage = odd;
    m_bits = bits;
    m_n = n;
}

void CFftCore::Pass(const SPass& p, bool dit, double* re, double* im, std::size_t n) const
{
    if (p.quarter == 1)
        dit ? Radix4TrivialDit(re, im, n) : Radix4TrivialDif(re, im, n);
    else if (dit)
        Radix4Dit(re, im, n, p.quarter, m_twiddles.data() + p.offset);
    else
        Radix4Dif(re, im, n, p.quarter, m_twiddles.data() + p.offset);
}

// A group of one pass sweeps the whole array in place, unless its result is to be stored
// elsewhere.
bool CFftCore::Group(const SGroup& g, bool dit, double* re, double* im, double* outRe,
                     double* outIm, double imSign) const
{
    if (g.first == g.last && !outRe) {
        Pass(m_passes[g.first], dit, re, im, m_n);
        return false;
    }
    GroupPasses(dit, re, im, m_n, m_passes.data() + g.first, g.last - g.first + 1,
                m_twiddles.data(), m_chunk.data(), outRe, outIm, imSign);
    return outRe != nullptr;
}

void CFftCore::RunBlock(double* re, double* im, std::size_t start, std::size_t length,
                        unsigned done) const
{
    // The stages: the radix-2 stage when there is one, then the passes.
    if (m_oddStage && done == 0)
        Radix2Trivial(re + start, im + start, length);
    const std::size_t first = m_oddStage ? (done > 0 ? done - 1 : 0) : done;
    for (std::size_t i = first; i < m_blocked; ++i)
        Pass(m_passes[i], true, re + start, im + start, length);
}

void CFftCore::RunGroups(double* re, double* im, double* outRe, double* outIm,
                         double imSign) const
{
    bool stored = false;
    for (std::size_t i = 0; i < m_groups.size(); ++i)
        stored = outRe && i + 1 == m_groups.size()
                     ? Group(m_groups[i], true, re, im, outRe, outIm, imSign)
                     : Group(m_groups[i], true, re, im);
    if (outRe && !stored)
        for (std::size_t k = 0; k < m_n; ++k) {
            outRe[k] = re[k];
            outIm[k] = imSign * im[k];
        }
}

void CFftCore::ForwardFromReversed(double* re, double* im) const
{
    const std::size_t block = std::min(m_n, kCacheBlock);
    for (std::size_t b = 0; b < m_n; b += block)
        RunBlock(re, im, b, block, 0);
    RunGroups(re, im, nullptr, nullptr, 1.0);
}

void CFftCore::ForwardToReversed(double* re, double* im) const
{
    const std::size_t n = m_n;
    const std::size_t block = std::min(n, kCacheBlock);
    for (std::size_t i = m_groups.size(); i-- > 0;)
        Group(m_groups[i], false, re, im);
    for (std::size_t b = 0; b < n; b += block) {
        for (std::size_t i = m_blocked; i-- > 0;)
            Pass(m_passes[i], false, re + b, im + b, block);
        if (m_oddStage)
            Radix2Trivial(re + b, im + b, block);
    }
}

} // namespace detail
} // namespace Fourier
} // namespace PLCore
