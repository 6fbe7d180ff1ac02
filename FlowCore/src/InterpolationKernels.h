#pragma once
// Interpolation kernels over read-only views. A view answers size() and operator[](index); the
// packet-facing functions wrap vectors and matrix axes in views and call these.
//
// Every kernel stays inside its views whatever the data: abscissae that are not monotonic, all
// NaN or too few give some end value or NaN, never an access outside a view.

#include <cmath>
#include <complex>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <numbers>

namespace FlowCore::Interp {

// A plain array as a view.
struct CArrayView {
    const double* data;
    std::size_t count;
    std::size_t size() const { return count; }
    double operator[](std::size_t i) const { return data[i]; }
};

// y = Y[a]·w + Y[b]·(1 − w).
struct SInterval {
    std::size_t a = 0;
    std::size_t b = 0;
    double w = 0.5;
};

inline constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

// Position guess from the ratio of x to the whole range, kept inside [lo, hi] (a NaN ratio gives
// lo).
inline std::size_t GuessIndex(std::size_t first, std::size_t last, double ratio, std::size_t lo,
                              std::size_t hi)
{
    const double pos = static_cast<double>(first) + static_cast<double>(last - first) * ratio + 0.5;
    if (!(pos >= static_cast<double>(lo)))
        return lo;
    if (pos >= static_cast<double>(hi))
        return hi;
    return static_cast<std::size_t>(pos);
}

// The interval of x in X (size at least 1).
template <typename View>
SInterval FindInterpolationInterval(const View& X, double x)
{
    const std::size_t n = X.size();
    std::size_t first = 0;
    if (std::isnan(X[0]) && n > 2) {
        for (std::size_t i = 1; i < n; ++i) {
            if (!std::isnan(X[i])) {
                first = i;
                break;
            }
        }
    }
    const std::size_t last = n - 1;
    SInterval r;
    if (first == last) {   // one point, or a single usable one after NaNs
        r.a = r.b = first;
        return r;
    }
    const double xf = X[first];
    const double xl = X[last];
    const bool ascending = xl >= xf;
    if (ascending) {
        if (xf > x) {
            r.a = r.b = first;
            return r;
        }
        if (xl < x || std::isnan(x)) {
            r.a = r.b = last;
            return r;
        }
    } else {
        if (xf < x || std::isnan(x)) {
            r.a = r.b = first;
            return r;
        }
        if (xl > x) {
            r.a = r.b = last;
            return r;
        }
    }

    if (x == xf) {
        r.a = first;
        r.b = first + 1;
    } else if (x == xl) {
        r.a = last - 1;
        r.b = last;
    } else if (ascending) {
        // The walks stop at the ends even when X is not monotonic or holds NaNs.
        std::size_t g = GuessIndex(first, last, (x - xf) / (xl - xf), first, last - 1);
        while (g > first && X[g] > x)
            --g;
        while (g + 1 < last && !(X[g + 1] > x))
            ++g;
        r.a = g;
        r.b = g + 1;
    } else {
        std::size_t g = GuessIndex(first, last, (xf - x) / (xf - xl), first + 1, last);
        while (g < last && X[g] > x)
            ++g;
        while (g > first + 1 && !(X[g - 1] > x))
            --g;
        r.a = g;
        r.b = g - 1;
    }

    const double xa = X[r.a];
    const double xb = X[r.b];
    if (xa != xb && !std::isnan(xa) && !std::isnan(xb))
        r.w = (xb - x) / (xb - xa);
    else
        r.w = 0.5;
    return r;
}

// Linear value; `interpolated` (optional) tells whether x fell strictly between two distinct
// grid points other than their midpoint. NaN when X is empty or Y shorter than X.
template <typename XView, typename YView>
double LinearValue(const XView& X, const YView& Y, double x, bool* interpolated)
{
    if (interpolated)
        *interpolated = false;
    if (X.size() == 0 || Y.size() < X.size())
        return kNaN;
    const SInterval r = FindInterpolationInterval(X, x);
    const long double w = r.w;
    const long double y =
        static_cast<long double>(Y[r.a]) * w + static_cast<long double>(Y[r.b]) * (1.0L - w);
    if (interpolated)
        *interpolated = r.w != 1.0 && r.w != 0.5 && r.w != 0.0 && !std::isnan(r.w);
    return static_cast<double>(y);
}

// t − the nearest whole turn (halves away from zero): the shorter way, |result| ≤ π.
inline double WrapPhase(double t)
{
    constexpr double turn = 2.0 * std::numbers::pi;
    const double s = t / turn;
    return turn * (s - std::round(s));
}

// Magnitude and phase interpolated separately, the phase along the shorter way. A phase counts as
// 0 when both parts are exactly 0, or with `nearZeroIsZero` when both are below 1e-12 in size.
inline std::complex<double> PolarBlend(double re1, double im1, double re2, double im2, double w,
                                       bool nearZeroIsZero)
{
    auto phase = [nearZeroIsZero](double re, double im) {
        const bool zero = nearZeroIsZero ? (std::fabs(re) < 1e-12 && std::fabs(im) < 1e-12)
                                         : (re == 0.0 && im == 0.0);
        return zero ? 0.0 : std::atan2(im, re);
    };
    const double m1 = std::hypot(re1, im1);
    const double m2 = std::hypot(re2, im2);
    const double p1 = phase(re1, im1);
    const double p2 = phase(re2, im2);
    const double m = w * m1 + (1.0 - w) * m2;
    const double p = p1 + (1.0 - w) * WrapPhase(p2 - p1);
    return {m * std::cos(p), m * std::sin(p)};
}

// Complex value at x; (NaN, NaN) when X is empty or Re or Im is shorter than X.
template <typename XView, typename V>
std::complex<double> ComplexValue(const XView& X, const V& Re, const V& Im, double x)
{
    if (X.size() == 0 || Re.size() < X.size() || Im.size() < X.size())
        return {kNaN, kNaN};
    const SInterval r = FindInterpolationInterval(X, x);
    return PolarBlend(Re[r.a], Im[r.a], Re[r.b], Im[r.b], r.w, false);
}

// Complex value between two given indexes with weight w of the first; the caller checks the
// indexes. (NaN, NaN) when any part is NaN.
template <typename V>
std::complex<double> IndexValue(const V& Re, const V& Im, std::size_t i1, std::size_t i2, double w)
{
    const double re1 = Re[i1], im1 = Im[i1], re2 = Re[i2], im2 = Im[i2];
    if (std::isnan(re1) || std::isnan(im1) || std::isnan(re2) || std::isnan(im2))
        return {kNaN, kNaN};
    return PolarBlend(re1, im1, re2, im2, w, true);
}

// Bilinear value from a table: `columns` and `rows` are the two abscissa axes, cell(c, r) the
// value at column abscissa c and row abscissa r. NaN when an axis is empty.
template <typename ColView, typename RowView, typename Cell>
double BilinearValue(const ColView& columns, const RowView& rows, const Cell& cell, double u,
                     double v)
{
    if (columns.size() == 0 || rows.size() == 0)
        return kNaN;
    const SInterval c = FindInterpolationInterval(columns, u);
    const SInterval r = FindInterpolationInterval(rows, v);
    return c.w * (r.w * cell(c.a, r.a) + (1.0 - r.w) * cell(c.a, r.b)) +
           (1.0 - c.w) * (r.w * cell(c.b, r.a) + (1.0 - r.w) * cell(c.b, r.b));
}

// Cubic convolution kernel (Keys, a = −0.5) at distance d ≥ 0 in steps.
inline double KeysWeight(double d)
{
    return d <= 1.0 ? 1.0 - 2.5 * d * d + 1.5 * d * d * d
                    : 2.0 - 4.0 * d + 2.5 * d * d - 0.5 * d * d * d;
}

// Cubic convolution over equally spaced abscissae (step X[1] − X[0]). Beyond the last abscissa
// by a step or more the value is the last ordinate; below the first one the samples are weighted
// by their distances from x, so the weights add up to 1 there too and the curve runs into the
// first ordinate. NaN when X is empty, Y is shorter than X, or x gives no position (NaN).
template <typename XView, typename YView>
double CubicValue(const XView& X, const YView& Y, double x)
{
    const std::size_t n = X.size();
    if (n == 0 || Y.size() < n)
        return kNaN;
    if (n == 1)
        return Y[0];
    const double h = X[1] - X[0];
    const double s = (x - X[0]) / h;
    if (std::isnan(s))
        return kNaN;
    if (s >= static_cast<double>(n))
        return Y[n - 1];
    if (s < -1.0)
        return Y[0];

    const double fs = std::floor(s);
    const long long k = static_cast<long long>(fs) - 1;
    // Offset of x from the position of sample 1, in steps.
    double t;
    if (s >= 0.0) {
        const std::size_t j = static_cast<std::size_t>(s);   // below n here
        t = (x - X[j]) / h;
    } else {
        t = s - fs;
    }
    const long long maxIndex = static_cast<long long>(n) - 1;
    double sum = 0.0;
    double weights = 0.0;
    for (int i = 0; i < 4; ++i) {
        long long idx = k + i;
        idx = idx < 0 ? 0 : (idx > maxIndex ? maxIndex : idx);
        const double value = Y[static_cast<std::size_t>(idx)];
        if (std::isinf(value))
            return value;
        const double weight = KeysWeight(std::fabs(static_cast<double>(i - 1) - t));
        sum += weight * value;
        weights += weight;
    }
    return sum / weights;
}

} // namespace FlowCore::Interp
