#pragma once
// A packet's double vector as a std::vector, for comparisons in the packet suites.

#include <vector>

#include "FlowCore/PacketTypes.h"

namespace packettest {

inline std::vector<double> Values(const FlowCore::CDoubleVector& v)
{
    return std::vector<double>(v.Data(), v.Data() + v.Size());
}

} // namespace packettest
