#pragma once
// Running statistics of a series of values.

#include <cstdint>

#include "OrbelanCommon/Export.h"

namespace PLCore {

// A value not defined for the current count is NaN.
struct SStatInfo {
    double dMin;
    double dMax;
    double dMean;
    double dVariance;   // sample variance (n - 1)
    double dDeviation;  // its square root
    double dCount;
    double dInterval;   // seconds between the two most recent values
};

// Not locked: one object belongs to one thread at a time.
class ORBCOMMON_API CStatStorage {
public:
    CStatStorage();

    void Reset();
    // NaN is ignored.
    void AddValue(double x);
    SStatInfo GetStatInfo() const;

private:
    // Values enter the sums shifted by the first one, which keeps the variance exact for
    // series far from zero.
    double m_dFirst;
    double m_dMin;
    double m_dMax;
    long double m_dSum;
    long double m_dSum2;
    std::uint32_t m_nCount;
    std::uint32_t m_nInterval;   // milliseconds
    std::uint32_t m_nLastTime;   // tick count of the most recent value
};

} // namespace PLCore
