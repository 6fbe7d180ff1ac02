#pragma once
// Reports of the packet classes name their unit "PacketTypes".

#include "OrbelanCommon/Diagnostics.h"

#define PACKET_ASSERT(function, expression)                                                     \
    ::PLCore::AssertFunction(__DATE__, "PacketTypes", (function), __LINE__, (expression))
