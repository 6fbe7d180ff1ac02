#pragma once
// The core's user texts: Russian source strings translated in the display's domain
// ("OrbDiagram"). Tr is the core's one binding of that domain.

#include "DiagramKit/Export.h"
#include "Platform/TrIn.h"

namespace DiagramKit {

static constexpr auto& Tr = Platform::TrIn<DIAGRAMKIT_DOMAIN>;

} // namespace DiagramKit
