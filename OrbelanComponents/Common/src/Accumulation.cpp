/*
 * Folds repeated passes over a vector of points into a running minimum, maximum, average, variance
 * or deviation and writes the result back into the caller's buffer. A pass may arrive in several
 * parts, told apart by their offsets. Reset only marks a restart; the next Process call that gets
 * past its early returns carries it out and takes its own offset as the start of a pass. Changing
 * the mode discards what was accumulated.
 */
#include "OrbelanCommon/Accumulation.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>
#include <string>

namespace PLCore {

CAccumulation::CAccumulation()
    : m_nFactor(1), m_nCycles(1), m_nStatCount(0), m_Mode(amAverage), m_bRestart(true),
      m_bResetPending(false), m_nStartOffset(0)
{
    Reset();
}

CAccumulation::~CAccumulation() = default;

void CAccumulation::SetMode(eAccMode mode)
{
    // An out-of-range mode is ignored, yet the accumulation is still reset.
    if (mode <= amDeviation)
        m_Mode = mode;
    Reset();
}

eAccMode CAccumulation::GetMode() const
{
    return m_Mode;
}

unsigned CAccumulation::SetFactor(unsigned factor)
{
    m_nFactor = std::clamp(factor, 1u, 1024u);
    // Held values survive a lower factor: after 10 cycles, going from 16 to 4 leaves m_nCycles at
    // 4, so the next pass weighs the old average by 3/4.
    if (m_nCycles > m_nFactor)
        m_nCycles = m_nFactor;
    return m_nFactor;
}

unsigned CAccumulation::GetFactor() const
{
    return m_nFactor;
}

unsigned CAccumulation::GetCyclesNumber() const
{
    return m_nCycles;
}

void CAccumulation::Reset()
{
    m_bResetPending = true;
    m_Values.clear();
    m_Companions.clear();
    m_nCycles = 1;
    if (m_pStat)
        for (unsigned i = 0; i < m_nStatCount; ++i)
            m_pStat[i].Reset();
}

void CAccumulation::Process(unsigned length, int& offset, int& count, double* data,
                            double* companions)
{
    if (count == 0)
        return;
    if (m_Mode == amAverage && m_nFactor == 1)
        return;
    // Every mode indexes the held values (or the statistics) by offset + i: a part that does
    // not lie inside the vector is refused before anything changes.
    if (offset < 0 || count < 0 ||
        static_cast<long long>(offset) + count > static_cast<long long>(length))
        throw std::out_of_range("CAccumulation::Process: points " + std::to_string(offset) +
                                " + " + std::to_string(count) + " outside a vector of " +
                                std::to_string(length));

    bool restarted = false;
    if (length != m_Values.size() || m_bResetPending) {
        m_bRestart = true;
        m_nStartOffset = offset;
        m_nCycles = 0;
        restarted = true;
    }
    if (length != m_nStatCount) {
        m_pStat.reset();
        m_nStatCount = length;
    }
    if (length != m_Values.size()) {
        m_Values.resize(length, 0.0);
        m_Companions.resize(length, 0.0);
    }
    // A restart lasts until a later part begins where it began.
    if (!m_bResetPending && !restarted && offset == m_nStartOffset)
        m_bRestart = false;
    m_bResetPending = false;

    const auto first = static_cast<std::size_t>(offset);
    const auto n = static_cast<std::size_t>(count);
    // During a restart each part overwrites its range: parts at offsets 0 and 50 are both copied,
    // and the next part at 0 is the first to be combined. Variance and deviation skip this, as
    // their statistics need the first values too.
    if (m_bRestart && m_Mode <= amAverage) {
        std::copy(data, data + n, m_Values.begin() + static_cast<std::ptrdiff_t>(first));
        if (companions)
            std::copy(companions, companions + n,
                      m_Companions.begin() + static_cast<std::ptrdiff_t>(first));
        m_nCycles = 1;
        return;
    }

    switch (m_Mode) {
    case amMinimum:
    case amMaximum:
        for (std::size_t i = 0; i < n; ++i) {
            const std::size_t k = first + i;
            // When the new value wins, the caller's buffer already holds the result and only the
            // store changes; otherwise the held value and its companion go back to the caller.
            const bool take = m_Mode == amMinimum ? m_Values[k] > data[i] : m_Values[k] < data[i];
            if (take) {
                m_Values[k] = data[i];
                if (companions)
                    m_Companions[k] = companions[i];
            } else {
                data[i] = m_Values[k];
                if (companions)
                    companions[i] = m_Companions[k];
            }
        }
        break;
    case amAverage:
        for (std::size_t i = 0; i < n; ++i) {
            const std::size_t k = first + i;
            // The count grows once per pass, at the starting point, and stops at m_nFactor, after
            // which old values fade. With factor 2, inputs 10, 20, 30 give 10, 15 and (15 * 1 +
            // 30) / 2 = 22.5.
            if (k == static_cast<std::size_t>(m_nStartOffset) && m_nCycles < m_nFactor)
                ++m_nCycles;
            const double v = (m_Values[k] * (m_nCycles - 1) + data[i]) / m_nCycles;
            m_Values[k] = v;
            data[i] = v;
        }
        break;
    case amVariance:
    case amDeviation:
        if (!m_pStat)
            m_pStat = std::make_unique<CStatStorage[]>(m_nStatCount);
        for (std::size_t i = 0; i < n; ++i) {
            CStatStorage& stat = m_pStat[first + i];
            stat.AddValue(data[i]);
            const SStatInfo info = stat.GetStatInfo();
            const double v = m_Mode == amVariance ? info.dVariance : info.dDeviation;
            // An undefined statistic (NaN) is delivered as 0.
            data[i] = std::isnan(v) ? 0.0 : v;
        }
        break;
    }
}

} // namespace PLCore
