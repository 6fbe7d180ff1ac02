#pragma once
// Helpers of the sweep suites: little-endian words written into a reply body, and one column
// of a sweep's matrix.

#include <cstdint>

#include "FlowCore/PacketTypes.h"

namespace sweeptest {

inline void PutLE(std::uint8_t* at, std::uint64_t value, unsigned bytes)
{
    for (unsigned i = 0; i < bytes; ++i)
        at[i] = static_cast<std::uint8_t>(value >> (8 * i));
}

inline const FlowCore::CDoubleVectorPart& Column(const FlowCore::CDoubleMatrix& m, unsigned i)
{
    return dynamic_cast<const FlowCore::CDoubleVectorPart&>(*m[i]);
}

} // namespace sweeptest
