#pragma once
// Point-by-point accumulation of successive sweeps of one vector: running minimum, maximum or
// average, or the variance or standard deviation of the values seen at each point.

#include <cstdint>
#include <memory>
#include <vector>

#include "OrbelanCommon/Export.h"
#include "OrbelanCommon/Statistics.h"

namespace PLCore {

enum eAccMode : std::uint8_t {
    amMinimum = 0,
    amMaximum = 1,
    amAverage = 2,     // over at most `factor` sweeps
    amVariance = 3,
    amDeviation = 4,
};

// Used from one thread; takes no lock.
class ORBCOMMON_API CAccumulation {
public:
    CAccumulation();
    ~CAccumulation();
    CAccumulation(const CAccumulation&) = delete;
    CAccumulation& operator=(const CAccumulation&) = delete;

    // A mode outside 0..4 is ignored; the accumulation starts afresh either way.
    void SetMode(eAccMode mode);
    eAccMode GetMode() const;
    // Clamps the factor to 1..1024 and returns it.
    unsigned SetFactor(unsigned factor);
    unsigned GetFactor() const;
    // Sweeps in the current average.
    unsigned GetCyclesNumber() const;
    // Starts afresh: the next full sweep is taken over unchanged.
    void Reset();

    // One part of a sweep of `length` points: `count` points from `offset`. `data` is read and
    // overwritten with the accumulated values; `companions` (optional) travel with the held
    // minimum or maximum. A part outside the vector throws std::out_of_range and changes
    // nothing.
    void Process(unsigned length, int& offset, int& count, double* data, double* companions);

private:
    unsigned m_nFactor;
    unsigned m_nCycles;
    unsigned m_nStatCount;
    eAccMode m_Mode;
    bool m_bRestart;
    bool m_bResetPending;
    int m_nStartOffset;
    std::vector<double> m_Values;
    std::vector<double> m_Companions;
    std::unique_ptr<CStatStorage[]> m_pStat;
};

} // namespace PLCore
