/*
 * Builds a table of weights for one of three window shapes and hands them out by index. Prepare
 * fills m_table for a type and length, and Window then only looks values up. Hamming and Nuttall
 * windows are centred on the table and scaled to a mean near 1 over a long table, while the Kaiser
 * window takes its centre and width from the caller and peaks at 1. Without a prepared window each
 * weight is 1.
 */
#include "OrbelanCommon/WeightWindow.h"

#include <cmath>

namespace PLCore {
namespace WeightWindow {

namespace {

constexpr double kPi = 3.14159265358979323846;

// Modified Bessel function of order 0 (Abramowitz and Stegun 9.8.1 and 9.8.2).
double BesselI0(double x)
{
    const double ax = std::fabs(x);
    const double t = ax / 3.75;
    if (ax <= 3.75) {
        const double t2 = t * t;
        return 1.0 +
               t2 * (3.5156229 +
                     t2 * (3.0899424 +
                           t2 * (1.2067492 + t2 * (0.2659732 + t2 * (0.0360768 + t2 * 0.0045813)))));
    }
    const double r = 1.0 / t;
    return std::exp(ax) / std::sqrt(ax) *
           (0.39894228 +
            r * (0.01328592 +
                 r * (0.00225319 +
                      r * (-0.00157565 +
                           r * (0.00916281 +
                                r * (-0.02057706 +
                                     r * (0.02635537 + r * (-0.01647633 + r * 0.00392377))))))));
}

// The Kaiser shape on u in [0, 1]: 1 at u = 0, 1/I0(beta) at u = 1.
double Kaiser(double beta, double u)
{
    // u must stay within [-1, 1], or the square root gets a negative argument; HalfHeight and
    // Prepare keep to that.
    return BesselI0(beta * std::sqrt(1.0 - u * u)) / BesselI0(beta);
}

// The argument where the Kaiser shape falls to one half, by at most ten steps of regula falsi.
double HalfHeight(double beta)
{
    double lo = 0.0, hi = 1.0;
    double kLo = Kaiser(beta, lo), kHi = Kaiser(beta, hi);
    double u = 1.0;
    // With a small beta the shape is still at or above one half at u = 1, so no step runs and the
    // result is 1. Otherwise kLo > 0.5 > kHi brackets the answer and keeps the divisor positive;
    // for beta = 6 the first step gives u of about 0.51.
    for (int step = 0; step < 10 && kHi < 0.5; ++step) {
        u = lo + (hi - lo) * (kLo - 0.5) / (kLo - kHi);
        const double k = Kaiser(beta, u);
        if (k > 0.5) {
            lo = u;
            kLo = k;
        } else {
            hi = u;
            kHi = k;
        }
    }
    return u;
}

} // namespace

CWeightWindow::CWeightWindow() : m_type(twNone), m_beta(6.0), m_centre(6.0), m_width(6.0) {}

CWeightWindow::~CWeightWindow() = default;

void CWeightWindow::Prepare(ETypeWindow type, int n, double beta, double centre, double width,
                            bool reuse)
{
    const std::size_t size = n > 0 ? static_cast<std::size_t>(n) : 0;
    // The shape parameters count only for Kaiser, since the other types ignore them.
    if (reuse && size == m_table.size() && type == m_type &&
        (type != twKaiser || (beta == m_beta && centre == m_centre && width == m_width)))
        return;

    if (type != twHamming && type != twNuttall && type != twKaiser) {
        m_type = twNone;
        m_table.clear();
        return;
    }
    m_type = type;
    m_table.assign(size, 0.0);
    const double N = static_cast<double>(size) - 1.0;

    switch (type) {
    case twHamming:
        for (std::size_t i = 0; i < size; ++i) {
            // A single point is the centre of the window.
            const double x = size > 1 ? (static_cast<double>(i) - N / 2.0) / N : 0.0;
            m_table[i] = 1.0 + (23.0 / 27.0) * std::cos(2.0 * kPi * x);
        }
        break;
    case twNuttall:
        for (std::size_t i = 0; i < size; ++i) {
            const double x = size > 1 ? std::fabs(static_cast<double>(i) - N / 2.0) / N : 0.0;
            m_table[i] = 2.75 * (0.3635819 + 0.4891775 * std::cos(2.0 * kPi * x) +
                                 0.1365995 * std::cos(4.0 * kPi * x) +
                                 0.0106411 * std::cos(6.0 * kPi * x));
        }
        break;
    case twKaiser: {
        m_beta = beta;
        m_centre = centre;
        m_width = width;
        // Scaling by uHalf makes width the full width at half height, provided beta is large
        // enough for the shape to fall that far: with centre 6 and width 6, points 3 and 9 get x =
        // -uHalf and uHalf, so about 0.5.
        const double uHalf = HalfHeight(beta);
        for (std::size_t i = 0; i < size; ++i) {
            const double offset = static_cast<double>(i) - centre;
            // The centre itself is 1 whatever the width (a zero width would give 0/0).
            const double x = offset == 0.0 ? 0.0 : offset * 2.0 * uHalf / width;
            const double x2 = x * x;
            m_table[i] = x2 >= 1.0 ? 0.0 : Kaiser(beta, std::sqrt(x2));
        }
        break;
    }
    default:
        break;
    }
}

double CWeightWindow::Window(int i) const
{
    // An index outside the table is weighted 1, not 0, so it leaves a value unchanged.
    if (m_type == twNone || i < 0 || static_cast<std::size_t>(i) >= m_table.size())
        return 1.0;
    return m_table[static_cast<std::size_t>(i)];
}

} // namespace WeightWindow
} // namespace PLCore
