/*
 * Gathers statistics of a series without storing it: AddValue updates sums and extremes, and
 * GetStatInfo derives the results on request.
 */
#include "OrbelanCommon/Statistics.h"

#include <chrono>
#include <cmath>
#include <limits>

namespace PLCore {

namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

// Milliseconds of a monotonic clock, wrapping at 2^32 like the system tick count.
std::uint32_t TickCount()
{
    const auto now = std::chrono::steady_clock::now().time_since_epoch();
    return static_cast<std::uint32_t>(
        std::chrono::duration_cast<std::chrono::milliseconds>(now).count());
}

} // namespace

CStatStorage::CStatStorage()
    : m_dFirst(0), m_dMin(0), m_dMax(0), m_dSum(0), m_dSum2(0), m_nCount(0), m_nInterval(0),
      m_nLastTime(0)
{
    Reset();
}

void CStatStorage::Reset()
{
    // The sums need no clearing here, as the first AddValue restarts them.
    m_nCount = 0;
    m_dMin = std::numeric_limits<double>::infinity();
    m_dMax = -std::numeric_limits<double>::infinity();
}

void CStatStorage::AddValue(double x)
{
    if (std::isnan(x))
        return;
    const std::uint32_t now = TickCount();
    if (m_nCount == 0) {
        m_dFirst = x;
        m_dMin = x;
        m_dMax = x;
        m_dSum = 0;
        m_dSum2 = 0;
    } else {
        if (x < m_dMin)
            m_dMin = x;
        if (x > m_dMax)
            m_dMax = x;
        // Sums run over distances from the first value, which keeps the squares small and the
        // precision high. For 1000001, 1000002, 1000003 they end at 3 and 5.
        const long double d = static_cast<long double>(x) - m_dFirst;
        m_dSum += d;
        m_dSum2 += d * d;
        // Unsigned subtraction stays right across one wrap of the counter.
        m_nInterval = now - m_nLastTime;
    }
    m_nLastTime = now;
    ++m_nCount;
}

SStatInfo CStatStorage::GetStatInfo() const
{
    SStatInfo info;
    const std::uint32_t n = m_nCount;
    info.dMin = n ? m_dMin : kNaN;
    info.dMax = n ? m_dMax : kNaN;
    // In that example 3 / 3 + 1000001 = 1000002.
    info.dMean = n ? static_cast<double>(m_dSum / n + m_dFirst) : kNaN;
    if (std::isnan(info.dMin) || std::isnan(info.dMax))
        info.dVariance = kNaN;
    else if (n == 1 || m_dMin == m_dMax)
        info.dVariance = 0;
    else
        info.dVariance = static_cast<double>(std::fabs(m_dSum2 - m_dSum * m_dSum / n) / (n - 1));
    info.dDeviation = n < 2 ? kNaN : std::sqrt(info.dVariance);
    info.dCount = n;
    info.dInterval = n < 2 ? kNaN : m_nInterval * 0.001;
    return info;
}

} // namespace PLCore
