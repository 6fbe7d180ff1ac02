#pragma once
// Reports of the packet classes name their unit "PacketTypes":
// PLCore::Assert(expression, kPacketUnit, "Class::Function").

#include "OrbelanCommon/Diagnostics.h"

namespace FlowCore {

inline constexpr const char* kPacketUnit = "PacketTypes";

} // namespace FlowCore
